"""Graphics, in-process: what the plotting functions build (read back from
their InputForm, as the toolbox reads it), how graphics print, and Export."""
import math
import struct

import pytest

from conftest import Recorder, input_form
from qelm_kernel.expr import Expr, Symbol
from qelm_kernel import numbers as nb
from qelm_kernel.parser import parse


def graphic(k, command):
    """The value of command, through its InputForm text."""
    text = k.result("InputForm[%s]" % command)
    return parse(text)[0]


def name(e):
    return e.head.name if type(e) is Expr and type(e.head) is Symbol else None


def find(e, head):
    """Every subexpression with the given head, in order."""
    out = []
    if type(e) is Expr:
        if name(e) == head:
            out.append(e)
        for a in e.args:
            out.extend(find(a, head))
    return out


def points(line):
    return [tuple(num(c) for c in p.args) for p in line.args[0].args]


def options(g):
    return {r.args[0].name: r.args[1] for r in g.args[1].args}


def num(x):
    return nb.float_of(x)


@pytest.fixture(scope="module")
def km():
    return Recorder()


# ------------------------------------------------------------------ Plot

def test_plot_is_graphics_of_styled_lines_with_its_options(km):
    g = graphic(km, "Plot[Sin[x], {x, 0, Pi}]")
    assert name(g) == "Graphics" and len(g.args) == 2
    curve = g.args[0].args[0]
    assert name(curve) == "List" and name(curve.args[0]) == "Hue"
    o = options(g)
    assert input_form(o["AspectRatio"]) == "GoldenRatio^(-1)"
    assert o["Axes"] is Symbol("True")
    ranges = [[num(v) for v in r.args] for r in o["PlotRange"].args]
    assert ranges[0] == [0.0, pytest.approx(math.pi)]
    assert ranges[1][1] == pytest.approx(1, abs=1e-3)
    ps = points(find(g, "Line")[0])
    assert len(ps) >= 50
    assert all(y == pytest.approx(math.sin(x), abs=1e-15) for x, y in ps)
    assert max(y for _, y in ps) == pytest.approx(1, abs=1e-3)


def test_sampling_adds_points_where_the_curve_bends(km):
    straight = points(find(graphic(km, "Plot[2 x + 1, {x, 0, 1}]"), "Line")[0])
    bent = points(find(graphic(km, "Plot[Sin[20 x], {x, 0, 1}]"), "Line")[0])
    assert len(straight) == 50
    assert len(bent) > 100
    xs = [x for x, _ in bent]
    assert xs == sorted(xs)


@pytest.mark.parametrize("command,runs,gap", [
    # not real below 0: one run that starts near 0
    ("Plot[Sqrt[x], {x, -1, 1}]", 1, None),
    # real outside (-1, 1) only
    ("Plot[Sqrt[x^2 - 1], {x, -2, 2}]", 2, (-1, 1)),
    # a pole: no line across it
    ("Plot[Tan[x], {x, 0, Pi}]", 2, (math.pi / 2, math.pi / 2)),
    ("Plot[1/(x - 1), {x, 0, 3}]", 2, (1, 1)),
    # a jump
    ("Plot[Floor[x], {x, 0, 2.5}]", 3, None),
])
def test_curves_are_split_where_they_are_not_real_or_not_continuous(km, command, runs, gap):
    lines = find(graphic(km, command), "Line")
    assert len(lines) == runs
    if gap:
        assert max(x for x, _ in points(lines[0])) <= gap[0] + 1e-12
        assert min(x for x, _ in points(lines[1])) >= gap[1] - 1e-12


def test_a_pole_does_not_stretch_the_automatic_range(km):
    o = options(graphic(km, "Plot[Tan[x], {x, 0, 3}]"))
    lo, hi = (num(v) for v in o["PlotRange"].args[1].args)
    assert -50 < lo < -5 and 5 < hi < 50


def test_several_functions_get_their_own_colours_and_styles(km):
    g = graphic(km, "Plot[{Sin[x], Cos[x], x}, {x, 0, 1}, PlotStyle -> {Red, {Blue, Dashed}}]")
    curves = g.args[0].args
    assert len(curves) == 3
    hues = [c.args[0] for c in curves]
    assert len(set(round(num(h.args[0]), 6) for h in hues)) == 3
    assert "RGBColor[1, 0, 0]" in km.result("ToString[InputForm[%s]]" % "Plot[x, {x, 0, 1}, PlotStyle -> Red]")
    assert [name(d) for d in curves[1].args[1:3]] == ["RGBColor", "Dashing"]
    assert name(curves[2].args[1]) == "RGBColor"  # the styles cycle


def test_plot_range_and_labels(km):
    o = options(graphic(km, 'Plot[x^2, {x, -2, 2}, PlotRange -> {0, 1}, AxesLabel -> {"x", "y"}, '
                            'PlotLabel -> "square"]'))
    assert [num(v) for v in o["PlotRange"].args[1].args] == [0, 1]
    assert o["AxesLabel"].args == ("x", "y") and o["PlotLabel"] == "square"
    full = options(graphic(km, "Plot[Tan[x], {x, 0, 3}, PlotRange -> All]"))
    assert num(full["PlotRange"].args[1].args[1]) > 1e3


def test_the_plot_variable_is_local(km):
    assert km.result("x = 5; Plot[x^2, {x, 0, 1}]; x") == "5"
    assert km.result("Clear[x]; x") == "x"


def test_a_plot_inside_a_plotted_function_leaves_messages_on():
    k = Recorder()
    k.result("f[t_] := Length[First[Plot[x, {x, 0, t}]]]")
    assert k.result("Head[Plot[f[t] + 1/t, {t, 1, 2}]]") == "Graphics"
    assert k.messages("1/0") == [("Power", "infy")]


def test_a_range_that_is_not_numeric_is_a_message():
    k = Recorder()
    assert k.messages("Plot[x, {x, 0, a}]") == [("Plot", "plln")]
    assert k.result("Plot[x, {x, 0, a}]") == "Plot[x, {x, 0, a}]"


# ------------------------------------------------------------------ the others

def test_list_plots(km):
    g = graphic(km, "ListPlot[{1, 4, 9}]")
    assert points(find(g, "Point")[0]) == [(1, 1), (2, 4), (3, 9)]
    g = graphic(km, "ListLinePlot[{{0, 1}, {2, 3}}]")
    assert points(find(g, "Line")[0]) == [(0, 1), (2, 3)]
    g = graphic(km, "ListPlot[{{1, 2, 3}, {3, 2, 1}}]")
    assert len(find(g, "Point")) == 2
    assert len(find(graphic(km, "ListPlot[{1, 2}, Joined -> True]"), "Line")) == 1


def test_parametric_and_polar_plots_trace_their_curves(km):
    for command in ["ParametricPlot[{Cos[t], Sin[t]}, {t, 0, 2 Pi}]",
                    "PolarPlot[1, {t, 0, 2 Pi}]"]:
        g = graphic(km, command)
        ps = points(find(g, "Line")[0])
        assert all(math.hypot(x, y) == pytest.approx(1, abs=1e-12) for x, y in ps)
        assert options(g)["AspectRatio"] is Symbol("Automatic")
    ps = points(find(graphic(km, "PolarPlot[t, {t, 0, Pi}]"), "Line")[0])
    assert ps[-1] == pytest.approx((-math.pi, 0), abs=1e-12)


def test_plot3d_is_graphics3d_of_polygons_on_the_surface(km):
    g = graphic(km, "Plot3D[x y, {x, 0, 1}, {y, 0, 2}]")
    assert name(g) == "Graphics3D"
    polys = find(g, "Polygon")[0].args[0].args
    assert len(polys) == 24 * 24
    for poly in polys[:50]:
        for p in poly.args:
            x, y, z = (num(c) for c in p.args)
            assert z == pytest.approx(x * y, abs=1e-15)
    assert [num(v) for v in options(g)["PlotRange"].args[1].args] == [0, 2]
    # a hole where the surface is not real
    holed = find(graphic(km, "Plot3D[Sqrt[x], {x, -1, 1}, {y, 0, 1}]"), "Polygon")[0]
    assert 0 < len(holed.args[0].args) < 24 * 24


def test_contour_plot_of_an_equation_lies_on_the_level_set(km):
    g = graphic(km, "ContourPlot[x^2 + y^2 == 1, {x, -2, 2}, {y, -2, 2}]")
    # one closed line, its pieces chained
    (circle,) = find(g, "Line")[0].args[0].args
    ps = [tuple(num(c) for c in p.args) for p in circle.args]
    assert len(ps) > 50 and ps[0] == ps[-1]
    assert all(math.hypot(*p) == pytest.approx(1, abs=0.01) for p in ps)
    assert not find(g, "Polygon")
    assert len(find(graphic(km, "ContourPlot[x y, {x, -1, 1}, {y, -1, 1}]"), "Line")) == 10


def _area(poly):
    ps = [tuple(num(c) for c in p.args) for p in poly.args]
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ps, ps[1:] + ps[:1]))) / 2


def _bands(g):
    """(colour, polygons) of each band, in order."""
    out = []
    for part in find(g, "List"):
        heads = [name(a) for a in part.args]
        if "Polygon" in heads:
            colour = part.args[heads.index("RGBColor")] if "RGBColor" in heads else None
            out.append((colour, part.args[heads.index("Polygon")].args[0].args))
    return out


def test_contour_plot_is_shaded_bands_between_levels_under_its_lines(km):
    g = graphic(km, "ContourPlot[x y, {x, -1, 1}, {y, -1, 1}]")
    bands = _bands(g)
    levels = [-1 + 2 * (i + 1) / 11 for i in range(10)]
    bounds = [-1.0] + levels + [1.0]
    assert len(bands) == 11
    # the bands tile the plot's square, each where x y lies between its
    # levels (up to the grid's linear interpolation, in the cut cells)
    assert sum(_area(p) for _, ps in bands for p in ps) == pytest.approx(4, abs=1e-9)
    for k, (_, ps) in enumerate(bands):
        for p in ps:
            for q in p.args:
                x, y = (num(c) for c in q.args)
                assert bounds[k] - 1e-3 <= x * y <= bounds[k + 1] + 1e-3
    # dark for low values, light for high
    shades = [sum(num(c) for c in colour.args) for colour, _ in bands]
    assert shades == sorted(shades) and shades[0] < shades[-1]
    # the lines come after the bands, a level's pieces chained into a few lines
    top = [name(x.args[-1]) for x in g.args[0].args]
    assert top[0] == "List" and name(g.args[0].args[0].args[0]) == "EdgeForm"
    lines = find(g, "Line")
    assert len(lines) == 10 and all(len(line.args[0].args) <= 2 for line in lines)
    assert "ContourShading" not in options(g) and "Contours" not in options(g)


@pytest.mark.parametrize("opts,bands,lines", [
    ("Contours -> {0}, ContourShading -> None, ContourStyle -> Red", 0, ["Red"]),
    ("Contours -> 1, ContourShading -> {Red, Blue}", 2, ["Opacity"]),
    ("Contours -> {-0.5, 0.5}, ContourStyle -> None", 3, []),
    ("Contours -> 0", 1, []),
])
def test_contour_plot_options(km, opts, bands, lines):
    g = graphic(km, "ContourPlot[x y, {x, -1, 1}, {y, -1, 1}, %s]" % opts)
    assert len(_bands(g)) == bands
    styles = [message_head(x.args[0]) for x in g.args[0].args if name(x.args[-1]) == "Line"]
    assert styles == lines


def message_head(x):
    return name(x) if name(x) != "RGBColor" else {(1, 0, 0): "Red"}.get(
        tuple(num(c) for c in x.args), "RGBColor")


def test_contour_plot_shading_by_list_cycles_and_a_bad_contours_is_a_message(km):
    g = graphic(km, "ContourPlot[x, {x, 0, 1}, {y, 0, 1}, Contours -> 1, ContourShading -> {Red, Blue}]")
    (red, left), (blue, right) = _bands(g)
    assert [num(c) for c in red.args] == [1, 0, 0] and [num(c) for c in blue.args] == [0, 0, 1]
    assert all(num(q.args[0]) <= 0.5 + 1e-12 for p in left for q in p.args)
    assert km.messages("ContourPlot[x, {x, 0, 1}, {y, 0, 1}, Contours -> a]") == [("ContourPlot", "ctrs")]


@pytest.mark.parametrize("filling,area", [
    ("Axis", 2.0), ("Bottom", 2.0), ("Top", math.pi - 2), ("0.5", None), ("{1 -> Axis}", 2.0),
])
def test_plot_filling_is_translucent_polygons_under_the_curve(km, filling, area):
    g = graphic(km, "Plot[Sin[x], {x, 0, Pi}, Filling -> %s]" % filling)
    (fill,) = find(g, "Polygon")
    part = [x for x in g.args[0].args if find(x, "Polygon")][0]
    assert [name(a) for a in part.args][:3] == ["Hue", "Opacity", "EdgeForm"]
    assert num(part.args[1].args[0]) == 0.2
    # below the curve's line in the list of primitives
    assert g.args[0].args.index(part) < [i for i, x in enumerate(g.args[0].args) if find(x, "Line")][0]
    if area is not None:
        assert _area(fill.args[0].args[0]) == pytest.approx(area, rel=1e-3)
    assert "Filling" not in options(g)
    assert not find(graphic(km, "Plot[Sin[x], {x, 0, Pi}, Filling -> None]"), "Polygon")


def test_the_pictures_description_has_the_view_ticks_grid_and_frame_labels():
    from qelm_kernel.builtins.export import picture
    d = picture(parse("Graphics3D[{}, {BoxRatios -> {1, 1, 0.4}}]")[0], {})
    assert d["view"] == [1.3, -2.4, 2.0] and d["lit"] and d["box"] == [1.0, 1.0, 0.4]
    d = picture(parse("Graphics3D[{}, ViewPoint -> {0, -2, 0}, Lighting -> None]")[0], {})
    assert d["view"] == [0.0, -2.0, 0.0] and not d["lit"]
    d = picture(parse('Graphics[{}, Ticks -> {{1, {2, "two"}}, None}, GridLines -> Automatic, '
                      'Frame -> True, FrameLabel -> {"b", "l"}]')[0], {})
    assert d["ticks"] == [[(1.0, None), (2.0, "two")], None]
    assert d["grid"] == ["auto", "auto"] and d["framelabel"] == ["b", "l"]
    assert picture(parse("Graphics[{}]")[0], {})["grid"] == [None, None]


def test_show_combines_and_overrides_options(km):
    km.result("a = Plot[x, {x, 0, 1}]; b = Graphics[{Red, Disk[{0, 0}, 1]}, Frame -> True];")
    g = graphic(km, 'Show[a, b, PlotLabel -> "both", Axes -> False]')
    assert len(find(g, "Line")) == 1 and len(find(g, "Disk")) == 1
    o = options(g)
    assert o["PlotLabel"] == "both" and o["Axes"] is Symbol("False")
    assert o["Frame"] is Symbol("True") and "PlotRange" in o
    assert km.result("Show[a] === a") == "True"
    assert km.messages("Show[a, Plot3D[x, {x, 0, 1}, {y, 0, 1}]]") == [("Show", "gcomb")]


def test_options_of_a_graphic(km):
    assert km.result("Options[Graphics[{}, {Frame -> True, Axes -> False}]]") == \
        "{Frame -> True, Axes -> False}"
    assert km.result("Options[Graphics[{}, Frame -> True, Axes -> False], Axes]") == "{Axes -> False}"


def test_graphics_are_inert_and_named_styles_are_directives(km):
    assert km.result("InputForm[Graphics[{Red, Thick, Dashed, Line[{{0, 0}, {1, 1}}]}]]") == \
        "Graphics[{RGBColor[1, 0, 0], Thickness[Large], Dashing[{Small, Small}], " \
        "Line[{{0, 0}, {1, 1}}]}]"


# ------------------------------------------------------------------ printing

@pytest.mark.parametrize("command,text", [
    ("Plot[Sin[x], {x, 0, Pi}]", "-Graphics-"),
    ("Plot3D[x y, {x, 0, 1}, {y, 0, 1}]", "-Graphics3D-"),
    ("Graphics[{Point[{0, 0}]}]", "-Graphics-"),
    ("ToString[Graphics[{}]]", "-Graphics-"),
    ("{Graphics[{}], 1}", "{-Graphics-, 1}"),
    ("InputForm[Graphics[{Point[{0, 0}]}]]", "Graphics[{Point[{0, 0}]}]"),
    ("ToString[Graphics[{Point[{0, 0}]}], InputForm]", "Graphics[{Point[{0, 0}]}]"),
    ("ToString[InputForm[Graphics3D[{}]]]", "Graphics3D[{}]"),
    ("Head[Plot[x, {x, 0, 1}]]", "Graphics"),
])
def test_text_output_shows_a_graphic_by_its_head(command, text):
    assert Recorder().result(command) == text


# ------------------------------------------------------------------ Export

MAGIC = {"png": b"\x89PNG\r\n\x1a\n", "svg": b"<?xml", "pdf": b"%PDF-", "eps": b"%!PS-Adobe"}


@pytest.mark.parametrize("ext", sorted(MAGIC))
def test_export_draws_a_picture_in_each_format(km, tmp_path, ext):
    f = str(tmp_path / ("plot." + ext))
    assert km.result('Export["%s", Plot[Sin[x], {x, 0, Pi}]]' % f) == f
    data = open(f, "rb").read()
    assert data.startswith(MAGIC[ext]) and len(data) > 1000
    if ext == "svg":
        assert b"<svg" in data


def test_export_png_has_the_image_size_asked_for(km, tmp_path):
    f = str(tmp_path / "p")
    assert km.result('Export["%s", Plot3D[x y, {x, 0, 1}, {y, 0, 1}], "PNG", '
                     'ImageSize -> {300, 200}]' % f) == f
    data = open(f, "rb").read()
    assert data[:8] == MAGIC["png"]
    assert struct.unpack(">II", data[16:24]) == (300, 200)


def test_primitives_with_their_default_arguments_are_drawn():
    from qelm_kernel.builtins.export import picture
    g = parse("Graphics[{Disk[], Circle[], Rectangle[], Rectangle[{2, 0}]}]")[0]
    d = picture(g, {})
    assert d["missed"] == []
    kinds = [(it["kind"], it.get("center"), it.get("radii"), it.get("pts")) for it in d["items"]]
    assert kinds == [("disk", [0.0, 0.0], [1.0, 1.0], None),
                     ("circle", [0.0, 0.0], [1.0, 1.0], None),
                     ("polygon", None, None, [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0]]),
                     ("polygon", None, None, [[2.0, 0.0], [3.0, 0.0], [3.0, 1.0], [2.0, 1.0]])]


def test_export_of_data(km, tmp_path):
    cases = [
        ("t.csv", '{{1, 2.5}, {"a,b", x}}', None, '1,2.5\n"a,b",x\n'),
        ("t.dat", "{{1, 2}, {3, 4}}", None, "1\t2\n3\t4\n"),
        ("t.x", "{1/2, 3}", '"List"', "1/2\n3\n"),
        ("t.txt", '"hello\\nworld"', None, "hello\nworld"),
        ("u.txt", "{1, 2}", '"Text"', "{1, 2}\n"),
        ("t.tsv", "{{0.1, 1.*^20}}", None, "0.1\t1e+20\n"),
    ]
    for fname, data, fmt, text in cases:
        f = str(tmp_path / fname)
        extra = ", " + fmt if fmt else ""
        assert km.result('Export["%s", %s%s]' % (f, data, extra)) == f, fname
        assert open(f).read() == text, fname


@pytest.mark.parametrize("command,tag", [
    ('Export["%s/a.xyz", {1}]', "infer"),
    ('Export["%s/a.png", Plot[x, {x, 0, 1}], "GIFX"]', "fmt"),
    ('Export["%s/none/a.png", Plot[x, {x, 0, 1}]]', "nffil"),
    ('Export["%s", Plot[x, {x, 0, 1}], "PNG"]', "nffil"),
    ('Export["%s/a.png", {1, 2}]', "type"),
    ('Export["%s/a.csv", Plot[x, {x, 0, 1}]]', "type"),
    ('Export[1, {1}]', "chtype"),
])
def test_export_failures_are_messages_and_failed(km, tmp_path, command, tag):
    command = command % tmp_path if "%s" in command else command
    assert km.messages(command) == [("Export", tag)]
    assert km.result(command) == "$Failed"
