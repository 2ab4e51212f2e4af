"""Plots as their caller sees them: the answer's text and the messages a
bad range gives. Each row is what the language documents."""
import struct

import pytest

from conftest import Recorder, check, result

PLLN = "Limiting value %s in %s is not a machine-sized real number."
PLLD = "Endpoints for %s in %s must have distinct machine-precision numerical values."
PLLIM = "Range specification %s is not of the form {x, xmin, xmax}."

# The message names the end that is not a number; the input stays unevaluated.
BAD_RANGES = [
    ("Plot[Sin[x], {x, a, 1}]", "Plot::plln: " + PLLN % ("a", "{x, a, 1}")),
    ("Plot[Sin[x], {x, 0, a}]", "Plot::plln: " + PLLN % ("a", "{x, 0, a}")),
    ("Plot[Sin[x], {x, 0, Infinity}]", "Plot::plln: " + PLLN % ("Infinity", "{x, 0, Infinity}")),
    ("Plot[Sin[x], {x, 0, I}]", "Plot::plln: " + PLLN % ("I", "{x, 0, I}")),
    ("ParametricPlot[{Cos[t], Sin[t]}, {t, 0, b}]",
     "ParametricPlot::plln: " + PLLN % ("b", "{t, 0, b}")),
    ("Plot[Sin[x], {x, 1, 1}]", "Plot::plld: " + PLLD % ("x", "{x, 1, 1}")),
    ("ContourPlot[x y, {x, 0, 1}, {y, 2, 2}]", "ContourPlot::plld: " + PLLD % ("y", "{y, 2, 2}")),
    ("Plot[Sin[x], x]", "Plot::pllim: " + PLLIM % "x"),
    ("Plot[Sin[x], {x, 0}]", "Plot::pllim: " + PLLIM % "{x, 0}"),
    ("Plot3D[x y, {x, 0, 1}, y]", "Plot3D::pllim: " + PLLIM % "y"),
]


@pytest.mark.parametrize("command,text", BAD_RANGES, ids=[r[0] for r in BAD_RANGES])
def test_a_bad_range_is_named_and_the_plot_left(command, text):
    k = Recorder()
    pk = k.enter(command)
    assert [a[0] for h, a in pk if h == "TextPacket"] == [text]
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"][-1] == \
        Recorder().result("InputForm[Hold[%s]]" % command)[5:-1]


def test_a_range_given_backwards_draws_the_same():
    assert result("Plot[Sin[x], {x, 1, 0}]") == "-Graphics-"
    assert result("InputForm[Plot[x^2, {x, 2, -1}]] === InputForm[Plot[x^2, {x, -1, 2}]]") == "True"


@check([
    ("Options[Plot, AspectRatio]", "{AspectRatio -> GoldenRatio^(-1)}"),
    ("Options[Plot, PlotRange]", "{PlotRange -> {Full, Automatic}}"),
    ("Options[Plot, Axes]", "{Axes -> True}"),
    ("Options[Plot, PlotPoints]", "{PlotPoints -> Automatic}"),
    ("Options[Graphics, Axes]", "{Axes -> False}"),
    ("Options[Graphics, PlotRange]", "{PlotRange -> All}"),
    ("Options[ListPlot, Joined]", "{Joined -> False}"),
    ("Options[ContourPlot, Frame]", "{Frame -> True}"),
    ("Options[Plot3D, BoxRatios]", "{BoxRatios -> {1, 1, 0.4}}"),
    ("Options[Plot, {Axes, AspectRatio}]", "{Axes -> True, AspectRatio -> GoldenRatio^(-1)}"),
    # the whole list is longer than what is known here: no partial answer
    ("Options[Plot]", "Options[Plot]"),
])
def test_a_plotting_function_s_defaults_by_name(command, answer):
    assert result(command) == answer


@check([
    ("DensityPlot[Sin[x y], {x, 0, 3}, {y, 0, 3}]", "-Graphics-"),
    ("Head[DensityPlot[x y, {x, 0, 1}, {y, 0, 1}]]", "Graphics"),
    ("ParametricPlot3D[{Cos[t], Sin[t], t/5}, {t, 0, 4 Pi}]", "-Graphics3D-"),
    ("ParametricPlot3D[{{t, 0, 0}, {0, t, 0}}, {t, 0, 1}]", "-Graphics3D-"),
    # a surface of two parameters is not drawn here: left as typed, no message
    ("ParametricPlot3D[{Cos[u], Sin[u], v}, {u, 0, 1}, {v, 0, 1}]",
     "ParametricPlot3D[{Cos[u], Sin[u], v}, {u, 0, 1}, {v, 0, 1}]"),
    ("ParametricPlot3D[{t, t}, {t, 0, 1}]", "ParametricPlot3D[{t, t}, {t, 0, 1}]"),
])
def test_density_and_space_curve_plots(command, answer):
    assert result(command) == answer


def test_a_density_plot_shades_low_values_dark():
    # the shade of the cells nearest the lowest and the highest value
    k = Recorder()
    k.enter("g = DensityPlot[x, {x, 0, 1}, {y, 0, 1}]; "
            "cs = Cases[g, {RGBColor[r_, _, _], Polygon[p_]} :> {r, Mean[Flatten[p, 1]][[1]]}, "
            "Infinity];")
    assert k.result("First[SortBy[cs, Last]][[1]] < Last[SortBy[cs, Last]][[1]]") == "True"


SHOW = [
    ("Show[1]", ["Show::gtype: 1 is not a type of graphics."], "Show[1]"),
    ("Show[Graphics[Circle[]], x]", ["Show::gtype: x is not a type of graphics."],
     "Show[-Graphics-, x]"),
    # nothing to show: left as typed, not a failure of the kernel
    ("Show[{}]", [], "Show[{}]"),
    ("Show[{Graphics[Circle[]], Graphics[Disk[]]}]", [], "-Graphics-"),
]


@pytest.mark.parametrize("command,shown,answer", SHOW, ids=[r[0] for r in SHOW])
def test_show_of_what_is_not_a_graphic(command, shown, answer):
    pk = Recorder().enter(command)
    assert [a[0] for h, a in pk if h == "TextPacket"] == shown
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"][-1] == answer


BITMAPS = [("plot.jpg", None, b"\xff\xd8\xff"), ("plot.jpeg", None, b"\xff\xd8\xff"),
           ("plot", '"JPEG"', b"\xff\xd8\xff"), ("plot.tif", None, (b"II*\x00", b"MM\x00*")),
           ("plot", '"TIFF"', (b"II*\x00", b"MM\x00*")), ("plot.gif", None, b"GIF8"),
           ("plot", '"GIF"', b"GIF8"), ("plot.bmp", None, b"BM")]


@pytest.mark.parametrize("fname,fmt,magic", BITMAPS, ids=[b[0] + str(b[1]) for b in BITMAPS])
def test_export_draws_jpeg_and_tiff(tmp_path, fname, fmt, magic):
    f = str(tmp_path / fname)
    command = 'Export["%s", Plot[Sin[x], {x, 0, Pi}]%s]' % (f, ", " + fmt if fmt else "")
    assert Recorder().result(command) == f
    assert open(f, "rb").read().startswith(magic)


@check([
    ("Options[Plot[Sin[x], {x, 0, Pi}], AspectRatio]", "{AspectRatio -> GoldenRatio^(-1)}"),
    ("Options[ListPlot[{1, 3, 2}], AspectRatio]", "{AspectRatio -> GoldenRatio^(-1)}"),
])
def test_a_plot_s_aspect_ratio_is_exact(command, answer):
    assert result(command) == answer


def test_a_plot_s_picture_keeps_the_golden_ratio(tmp_path):
    f = str(tmp_path / "p.png")
    assert Recorder().result('Export["%s", Plot[Sin[x], {x, 0, 2 Pi}]]' % f) == f
    head = open(f, "rb").read(24)
    assert struct.unpack(">II", head[16:24]) == (360, 222)


@pytest.mark.parametrize("graphic,size", [
    ("Graphics[{Red, Disk[]}]", (360, 360)),
    ("Graphics[Rectangle[{0, 0}, {4, 1}]]", (360, 90)),
    ("Graphics[{Circle[{0, 0}, 1], Line[{{0, 0}, {3, 0}}]}]", (360, 180)),
])
def test_a_graphic_s_picture_takes_the_shape_of_what_it_shows(tmp_path, graphic, size):
    f = str(tmp_path / "g.png")
    assert Recorder().result('Export["%s", %s]' % (f, graphic)) == f
    assert struct.unpack(">II", open(f, "rb").read(24)[16:24]) == size
