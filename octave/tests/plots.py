#!/usr/bin/env python3
"""End-to-end tests of the toolbox's plots, QELM_matlabcall_plot and
QELM_matlabcall_image, in octave-cli off-screen (figures not visible,
gnuplot) against the staged stand-in kernel. What was drawn is read back:
the graphics objects' data and properties, and printed pictures' pixels.

    plots.py --octave octave-cli --stage BUILD/stage [unittest args, e.g. Curves]"""
import os
import shutil
import subprocess
import tempfile
import unittest

import e2e
import values
from e2e import Script, oct_str

# Figures stay off-screen; octave-cli draws them with gnuplot.
SETUP = "1;\nset(0, 'defaultfigurevisible', 'off');\nwarning('off', 'Octave:gnuplot-graphics');"
# for the checks' scripts: a line object's data as a cell, one or many
HELPERS = "function c = cellify(x)\n if iscell(x), c = x; else, c = {x}; end\nend"


class Checks(Script):
    """A script of checks, each reported by name through qelm_value."""

    def __init__(self):
        super().__init__()
        self.names = []

    def check(self, name, expr, want="true"):
        self.names.append(name)
        return self.raw("qelm_value('%s', @() %s, %s);" % (name, expr, want))


def plot(s, var, command):
    """h = QELM_matlabcall_plot(command) on a fresh figure, its warning kept."""
    s.raw("close all; figure; lastwarn(''); %s = QELM_matlabcall_plot(%s); [w_msg, w_id] = lastwarn();"
          % (var, oct_str(command)))
    return s


class Plots(unittest.TestCase):
    maxDiff = None

    def run_checks(self, s, env=None):
        got = values.values(Script().raw(SETUP).raw(HELPERS).raw("\n".join(s.lines))
                            .run(env=env, timeout=240))
        for name in s.names:
            with self.subTest(check=name):
                self.assertIn(name, got)
                self.assertTrue(got[name].same, got[name])
        return got


# Curves read back against the function's own values: the command, and
# checks of its handles h (the lines' data as x1, y1, x2, y2).
CURVES = [
    ("sine", "Plot[Sin[x], {x, 0, Pi}]", [
        "numel(h) == 1 && strcmp(get(h, 'type'), 'line')",
        "numel(x1) >= 50",
        "abs(min(x1)) < 1e-12 && abs(max(x1) - pi) < 1e-12",
        "max(abs(y1 - sin(x1))) < 1e-12",
        "abs(max(y1) - 1) < 1e-3 && abs(x1(find(y1 == max(y1), 1)) - pi/2) < 0.05",
        "isempty(w_id)"]),
    ("pole split into two lines", "Plot[Tan[x], {x, 0, Pi}]", [
        "numel(h) == 2",
        "max(x1) <= pi/2 && min(x2) > pi/2",
        "max(abs(y1 - tan(x1)) ./ max(1, abs(tan(x1)))) < 1e-12",
        "diff(get(gca, 'YLim')) < 100"]),
    ("not real below 0: left out", "Plot[Sqrt[x], {x, -1, 1}]", [
        "numel(h) == 1",
        "min(x1) >= 0 && min(x1) < 0.01 && max(x1) == 1",
        "max(abs(y1 - sqrt(x1))) < 1e-12"]),
    ("two functions, two colours", "Plot[{Sin[x], Cos[x]}, {x, 0, 2 Pi}]", [
        "numel(h) == 2",
        "norm(get(h(1), 'Color') - get(h(2), 'Color')) > 0.2",
        "max(abs(y1 - sin(x1))) < 1e-12 && max(abs(y2 - cos(x2))) < 1e-12"]),
]


class Curves(Plots):
    def test_curves_are_drawn_at_the_functions_own_values(self):
        s = Checks()
        for label, command, checks in CURVES:
            plot(s, "h", command)
            s.raw("x1 = get(h(1), 'XData'); y1 = get(h(1), 'YData'); "
                  "x2 = get(h(end), 'XData'); y2 = get(h(end), 'YData');")
            for i, c in enumerate(checks):
                s.check("%s:%d" % (label.replace(" ", "_").replace(":", ""), i), c)
        self.run_checks(s)

    def test_styles_and_options_become_properties(self):
        s = plot(Checks(), "h", 'Plot[{x, 2 x}, {x, 0, 1}, PlotStyle -> {{Red, Dashed}, '
                 'AbsoluteThickness[3]}, PlotRange -> {-1, 3}, AxesLabel -> {"t", "v"}, '
                 'PlotLabel -> "lines"]')
        s.check("red_dashed", "isequal(get(h(1), 'Color'), [1 0 0]) && "
              "strcmp(get(h(1), 'LineStyle'), '--')")
        s.check("thick", "get(h(2), 'LineWidth') == 3 && strcmp(get(h(2), 'LineStyle'), '-')")
        s.check("y_range", "isequal(get(gca, 'YLim'), [-1 3])")
        s.check("x_range", "isequal(get(gca, 'XLim'), [0 1])")
        s.check("labels", "strcmp(get(get(gca, 'XLabel'), 'String'), 't') && "
              "strcmp(get(get(gca, 'YLabel'), 'String'), 'v')")
        s.check("title", "strcmp(get(get(gca, 'Title'), 'String'), 'lines')")
        self.run_checks(s)

    def test_list_parametric_and_combined_plots(self):
        s = plot(Checks(), "h", "ListPlot[{1, 4, 9, 16}]")
        s.check("list_points", "isequal(get(h, 'XData'), 1:4) && isequal(get(h, 'YData'), [1 4 9 16])"
              " && strcmp(get(h, 'LineStyle'), 'none') && ~strcmp(get(h, 'Marker'), 'none')")
        plot(s, "h", "ListLinePlot[{{0, 1}, {1, 3}, {2, 2}}]")
        s.check("list_line", "isequal(get(h, 'XData'), 0:2) && strcmp(get(h, 'LineStyle'), '-')")
        plot(s, "h", "ParametricPlot[{Cos[t], Sin[t]}, {t, 0, 2 Pi}]")
        s.check("circle", "max(abs(hypot(get(h, 'XData'), get(h, 'YData')) - 1)) < 1e-12")
        s.raw("QELM_matlabcall('p1 = Plot[x, {x, 0, 1}]; p2 = ListPlot[{{0.5, 2}}];');")
        plot(s, "h", "Show[p1, p2]")
        s.check("show", "numel(h) == 2 && isequal(get(h(2), 'YData'), 2)")
        self.run_checks(s)

    def test_axes_grid_ticks_frame_and_filling_as_the_kernel_draws_them(self):
        s = plot(Checks(), "h", 'Plot[Sin[x], {x, -Pi, Pi}, AxesLabel -> {"x", "y"}, '
                 'GridLines -> Automatic, Ticks -> {{-Pi, {0, "zero"}, Pi}, Automatic}]')
        s.raw("ax = findobj(gca, 'Tag', 'QELM_matlabcall_plot:axes', 'type', 'line'); "
              "X = get(ax, 'XData'); Y = get(ax, 'YData'); "
              "words = get(findobj(gca, 'Tag', 'QELM_matlabcall_plot:axes', 'type', 'text'), 'String'); "
              "g = findobj(gca, 'Tag', 'QELM_matlabcall_plot:grid'); kids = get(gca, 'Children');")
        # The axes cross at the origin, inside the box, not at its edges.
        s.check("x_axis_at_0", "numel(ax) == 1 && X(1) == -pi && X(2) == pi && all(Y(1:2) == 0)")
        s.check("y_axis_at_0", "any(X == 0 & Y == -1) && any(X == 0 & Y == 1)")
        s.check("box_axes_hidden", "isequal(get(gca, 'XColor'), get(gcf, 'Color')) && strcmp(get(gca, 'Box'), 'off')")
        s.check("ticks_as_given", "max(abs(get(gca, 'XTick') - [-pi 0 pi])) < 1e-12")
        s.check("tick_words", "all(ismember({'-3.1416', 'zero', '3.1416', 'x', 'y'}, words))")
        s.check("grid_light_behind", "numel(g) == 1 && isequal(get(g, 'Color'), [0.85 0.85 0.85]) && "
                "kids(end) == g && strcmp(get(g, 'LineStyle'), '-')")
        s.check("no_warning", "isempty(w_id)")
        # in the printed picture, the x axis a row of ink through the middle
        s.raw("set(gcf, 'position', [0 0 400 300]); file = [tempname '.png']; "
              "print(gcf, '-dpng', '-r100', file); img = double(imread(file)); delete(file); "
              "dark = all(img < 100, 3); [r, c] = find(any(img < 200, 3)); rows = find(sum(dark, 2) > 0.6 * (max(c) - min(c))); "
              "cols = find(sum(dark, 1) > 0.5 * (max(r) - min(r)));")
        s.check("axis_rows_in_the_middle", "~isempty(rows) && abs(mean(rows) - (min(r) + max(r)) / 2) < 0.1 * (max(r) - min(r))")
        s.check("axis_column_in_the_middle", "~isempty(cols) && abs(mean(cols) - (min(c) + max(c)) / 2) < 0.1 * (max(c) - min(c))")
        plot(s, "h", 'Graphics[{Opacity[0.5], Red, Disk[], Blue, Thickness[0.01], Line[{{0, 0}, {1, 1}}]}, '
             'Frame -> True, FrameLabel -> {"bottom", "left"}]')
        s.check("frame_labels", "strcmp(get(gca, 'Box'), 'on') && strcmp(get(get(gca, 'XLabel'), 'String'), 'bottom')"
                " && strcmp(get(get(gca, 'YLabel'), 'String'), 'left')")
        s.check("translucent_face", "get(h(1), 'FaceAlpha') == 0.5 && isequal(get(h(1), 'FaceColor'), [1 0 0])")
        s.check("translucent_line_blended", "isequal(get(h(2), 'Color'), [0.5 0.5 1])")
        plot(s, "h", "Plot[{Sin[x], 2}, {x, 0, Pi}, Filling -> Axis]")
        s.raw("V = get(h(1), 'Vertices');")
        s.check("filling", "numel(h) == 4 && strcmp(get(h(1), 'type'), 'patch') && get(h(1), 'FaceAlpha') == 0.2 "
                "&& isequal(get(h(1), 'FaceColor'), get(h(3), 'Color')) && min(V(:, 2)) == 0 && "
                "max(abs(V(V(:, 2) > 0, 2) - sin(V(V(:, 2) > 0, 1)))) < 1e-12")
        plot(s, "h", "Plot[{Sin[x], 2}, {x, 0, Pi}, Filling -> {2 -> 1}]")
        s.check("filling_one_curve", "numel(h) == 3 && min(get(h(1), 'Vertices')(:, 2)) == 1")
        self.run_checks(s)

    def test_the_printed_picture_has_the_curve_where_it_is(self):
        s = Checks()
        s.raw("close all; f = figure('position', [0 0 400 300]); "
              "h = QELM_matlabcall_plot('Plot[Sin[x], {x, 0, Pi}]'); axis(gca, 'off'); "
              "file = [tempname '.png']; print(f, '-dpng', '-r100', file); img = imread(file); "
              "delete(file);")
        # Where the ink is, in the picture's own scale: the curve spans it.
        s.raw("ink = any(img < 200, 3); [r, c] = find(ink); top = min(r); bottom = max(r); "
              "left = min(c); right = max(c); hit = true(1, 9); "
              "for k = 1:9, t = k * pi / 10; col = round(left + t / pi * (right - left)); "
              "row = round(bottom - sin(t) * (bottom - top)); "
              "band = max(1, row - 8):min(size(img, 1), row + 8); "
              "hit(k) = any(ink(band, col)); end")
        s.check("not_blank", "nnz(ink) > 200 && right - left > 200 && bottom - top > 150")
        s.check("on_the_curve", "all(hit)")
        # Below the crest, inside the arch, nothing is drawn.
        s.raw("mid = round((left + right) / 2); inside = round(top + 0.15 * (bottom - top)):"
              "round(bottom - 0.15 * (bottom - top));")
        s.check("empty_inside", "~any(ink(inside, mid))")
        self.run_checks(s)


class Primitives(Plots):
    def test_primitives_and_directives(self):
        s = plot(Checks(), "h", 'Graphics[{Red, Disk[{0, 0}, 1], {Blue, Thickness[0.01], '
                 'Circle[{3, 0}, 1, {0, Pi}]}, Rectangle[{5, -1}, {6, 0}], '
                 'GrayLevel[0.5], Text["a, \\"b\\"", {0, 2}], Hue[0.5], AbsolutePointSize[6], '
                 'Point[{{7, 1}, {8, 1}}], Opacity[0.5], Polygon[{{0, -3}, {1, -3}, {1, -2}}], '
                 'Black, Arrow[{{-2, -2}, {-1, -1}}]}, Frame -> True]')
        s.raw("types = get(h, 'type');")
        s.check("kinds", "strjoin(types.', ',')",
              "'patch,line,patch,text,line,patch,line,patch'")
        s.check("disk", "isequal(get(h(1), 'FaceColor'), [1 0 0]) && "
              "max(abs(hypot(get(h(1), 'XData'), get(h(1), 'YData')) - 1)) < 1e-12")
        s.check("arc", "isequal(get(h(2), 'Color'), [0 0 1]) && abs(get(h(2), 'LineWidth') - 3.6) < 1e-9"
              " && min(get(h(2), 'YData')) > -1e-12 && abs(max(get(h(2), 'XData')) - 4) < 1e-12")
        s.check("rectangle", "isequal(sort(get(h(3), 'XData')).', [5 5 6 6]) && "
              "isequal(get(h(3), 'FaceColor'), [1 0 0])")
        s.check("text", "strcmp(get(h(4), 'String'), 'a, \"b\"') && "
              "isequal(get(h(4), 'Color'), [0.5 0.5 0.5]) && isequal(get(h(4), 'Position')(1:2), [0 2])")
        s.check("points", "isequal(get(h(5), 'XData'), [7 8]) && get(h(5), 'MarkerSize') == 6 && "
              "max(abs(get(h(5), 'Color') - hsv2rgb([0.5 1 1]))) < 1e-12")
        s.check("polygon", "get(h(6), 'FaceAlpha') == 0.5 && size(get(h(6), 'Vertices'), 1) == 3")
        s.check("arrow", "isequal(get(h(7), 'XData'), [-2 -1]) && isequal(get(h(8), 'FaceColor'), [0 0 0])")
        s.check("frame", "strcmp(get(gca, 'Box'), 'on')")
        s.check("equal_scale", "strcmp(get(gca, 'DataAspectRatioMode'), 'manual')")
        s.check("no_warning", "isempty(w_id)")
        self.run_checks(s)

    def test_what_cannot_be_drawn_is_named_in_one_warning(self):
        s = plot(Checks(), "h", "Graphics[{Opacity[], Line[{{0, 0}, {1, 1}}], Raster[{{0, 1}}], "
                 "Inset[x], Raster[{{1}}], Line[], Circle[{0, 0}, {1, 2, 3}]}, Ticks -> x]")
        s.check("rest_drawn", "numel(h) == 1 && isequal(get(h, 'XData'), [0 1])")
        s.check("id", "w_id", "'QELM_matlabcall_plot:notDrawn'")
        s.check("text", "w_msg",
              "'QELM_matlabcall_plot: not drawn: Circle[...], Inset[...], Line[...], Raster[...], "
              "Ticks -> x'")
        self.run_checks(s)

    def test_primitives_with_their_default_arguments(self):
        # The unit disk and circle about {0, 0}, the unit square {0, 0}-{1, 1}
        s = plot(Checks(), "h", "Graphics[{Disk[], Circle[], Rectangle[], Rectangle[{2, 0}]}]")
        s.check("kinds", "strjoin(get(h, 'type').', ',')", "'patch,line,patch,patch'")
        for i, what in [(1, "disk"), (2, "circle")]:
            s.check(what, "max(abs(hypot(get(h(%d), 'XData'), get(h(%d), 'YData')) - 1)) < 1e-12 && "
                    "abs(mean(get(h(%d), 'XData'))) < 0.02" % (i, i, i))
        s.check("square", "isequal(sort(get(h(3), 'XData')).', [0 0 1 1]) && "
                "isequal(sort(get(h(3), 'YData')).', [0 0 1 1])")
        s.check("corner", "isequal(sort(get(h(4), 'XData')).', [2 2 3 3])")
        s.check("no_warning", "isempty(w_id)")
        self.run_checks(s)

    def test_graphics_in_the_structure_a_kernel_of_version_6_gives(self):
        s = plot(Checks(), "h", "Graphics[{{{}, {}, {Hue[0.67, 0.6, 0.6], Line[{{0, 0}, {1, 0.5}, "
                 "{2, 1}}]}}}, {AspectRatio -> GoldenRatio^(-1), Axes -> True, AxesOrigin -> {0, 0}, "
                 "PlotRange -> {{0, 2}, {0., 1.}}, PlotRangeClipping -> True, "
                 "PlotRangePadding -> {Scaled[0.02], Scaled[0.02]}}]")
        s.check("line", "numel(h) == 1 && isequal(get(h, 'XData'), [0 1 2])")
        s.check("hue", "max(abs(get(h, 'Color') - hsv2rgb([0.67 0.6 0.6]))) < 1e-12")
        s.check("range", "isequal(get(gca, 'XLim'), [0 2]) && isequal(get(gca, 'YLim'), [0 1])")
        s.check("aspect", "abs(get(gca, 'PlotBoxAspectRatio')(2) - 0.6180339887498948) < 1e-12")
        s.check("no_warning", "isempty(w_id)")
        plot(s, "h", "Graphics3D[{EdgeForm[], GraphicsGroup[{Polygon[{{0, 0, 0}, {1, 0, 0}, "
             "{1, 1, 1}}], Polygon[{{0, 0, 0}, {1, 1, 1}, {0, 1, 0}}]}]}, {Boxed -> True, "
             "Lighting -> Automatic}]")
        s.check("faces", "numel(h) == 2 && isequal(get(h(2), 'Vertices'), [0 0 0; 1 1 1; 0 1 0]) && "
                "all(strcmp(get(h, 'EdgeColor'), 'none'))")
        s.check("no_warning_3d", "isempty(w_id)")
        s.check("no_axes_unless_asked", "strcmp(get(gca, 'Visible'), 'off')")
        self.run_checks(s)

    def test_a_surface_is_drawn_in_three_dimensions(self):
        s = plot(Checks(), "h", "Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]")
        # gnuplot's axes hold the box's coordinates: [0 1] x [0 1] x [0 0.4]
        # for the data's [0 3] x [0 3] x ZLim, labelled with the data's.
        s.raw("V = get(h(1), 'Vertices'); z = str2double(get(gca, 'ZTickLabel')); "
              "zt = get(gca, 'ZTick'); zl = zt(1) - z(1) * (zt(end) - zt(1)) / (z(end) - z(1)); "
              "zs = (zt(end) - zt(1)) / (z(end) - z(1)); "
              "D = [V(:, 1) * 3, V(:, 2) * 3, (V(:, 3) - zl) / zs];")
        s.check("patch_and_mesh", "numel(h) == 2 && strcmp(get(h(1), 'type'), 'patch') && "
                "strcmp(get(h(2), 'type'), 'line') && strcmp(get(h(1), 'EdgeColor'), 'none') && "
                "max(abs(get(h(2), 'Color') - 0.3)) < 1e-12")
        s.check("box", "isequal(get(gca, 'XLim'), [0 1]) && isequal(get(gca, 'YLim'), [0 1]) && "
                "abs(diff(get(gca, 'ZLim')) - 0.4) < 1e-12 && isequal(get(gca, 'DataAspectRatio'), [1 1 1])")
        s.check("x_labels", "isequal(str2double(get(gca, 'XTickLabel')).' * 1, get(gca, 'XTick') * 3)")
        s.check("heights", "size(V, 2) == 3 && size(V, 1) >= 400 && "
                "max(abs(D(:, 3) - sin(D(:, 1) .* D(:, 2)))) < 1e-9")
        s.check("grid", "abs(min(D(:, 1))) < 1e-12 && abs(max(D(:, 1)) - 3) < 1e-12")
        # from the kernel's ViewPoint {1.3, -2.4, 2}
        s.check("view", "max(abs(get(gca, 'View') - [atan2(1.3, 2.4), atan2(2, hypot(1.3, 2.4))] "
                "* 180 / pi)) < 1e-9")
        # lit: faces turned to the light brighter, in the surface's own colour
        s.raw("C = get(h(1), 'FaceVertexCData');")
        s.check("shaded", "strcmp(get(h(1), 'FaceColor'), 'flat') && size(C, 1) == size(get(h(1), 'Faces'), 1) "
                "&& max(C(:, 3)) - min(C(:, 3)) > 0.3 && max(abs(C(:, 1) ./ C(:, 3) - 0.6)) < 1e-9")
        plot(s, "h", "Plot3D[x + y, {x, 0, 1}, {y, 0, 1}, ViewPoint -> {0, -2, 0}, "
             "BoxRatios -> {1, 2, 1}, Lighting -> None]")
        s.check("view_point", "max(abs(get(gca, 'View') - [0 0])) < 1e-9")
        s.check("box_ratios", "abs(diff(get(gca, 'YLim')) - 1) < 1e-12 && abs(diff(get(gca, 'XLim')) - 0.5) < 1e-12")
        s.check("unlit", "isequal(get(h(1), 'FaceColor'), [0.6 0.7 1])")
        s.check("no_warning", "isempty(w_id)")
        self.run_checks(s)

    def test_the_printed_surface_is_the_kernels_shape_not_edge_on(self):
        # The surface's ink (its bluish faces) in the printed figure and in
        # the kernel's own picture of the same size: same proportions, in
        # the middle; edge-on, it was a strip four times as wide as high.
        s = Checks()
        cmd = "Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]"
        s.raw("close all; f = figure('position', [0 0 400 300]); QELM_matlabcall_plot(%s); "
              "file = [tempname '.png']; print(f, '-dpng', '-r100', file); a = double(imread(file)); "
              "delete(file); k = double(QELM_matlabcall_image(%s, [400 300]));" % (oct_str(cmd), oct_str(cmd)))
        s.raw("boxes = {}; for img = {a, k}, m = img{1}(:, :, 3) - img{1}(:, :, 1) > 25; "
              "[r, c] = find(m); boxes{end + 1} = [min(c), max(c), min(r), max(r), "
              "size(m, 2), size(m, 1)]; end; "
              "ratio = cellfun(@(b) (b(4) - b(3)) / (b(2) - b(1)), boxes); "
              "middle = cellfun(@(b) [(b(1) + b(2)) / 2 / b(5), (b(3) + b(4)) / 2 / b(6)], boxes, "
              "'UniformOutput', false); width = cellfun(@(b) (b(2) - b(1)) / b(5), boxes);")
        s.check("upright", "ratio(1) > 0.5 && ratio(1) < 0.9")
        s.check("as_the_kernel", "abs(ratio(1) - ratio(2)) < 0.1")
        s.check("centred", "all(abs(middle{1} - 0.5) < 0.12)")
        s.check("large", "width(1) > 0.4")
        self.run_checks(s)

    def test_a_contour_plot_is_shaded_bands_under_its_lines(self):
        s = plot(Checks(), "h", "ContourPlot[x y, {x, -1, 1}, {y, -1, 1}]")
        s.raw("t = get(h, 'type'); p = h(strcmp(t, 'patch')); l = h(strcmp(t, 'line')); "
              "kids = get(gca, 'Children');")
        s.check("bands_then_lines", "numel(p) >= 11 && numel(l) >= 10 && "
                "find(strcmp(t, 'line'), 1) > find(strcmp(t, 'patch'), 1, 'last')")
        # the bands shade from dark (low) to light (high); the lines grey
        s.raw("lum = @(q) sum(get(q, 'FaceColor')); "
              "at = @(x, y) p(arrayfun(@(q) any(all(abs(get(q, 'Vertices') - [x y]) < 1e-9, 2)), p));")
        s.raw("all_lum = arrayfun(lum, p);")
        s.check("low_dark_high_light", "lum(at(1, -1)(1)) == min(all_lum) && lum(at(1, 1)(1)) == max(all_lum) "
                "&& numel(unique(all_lum)) == 11")
        s.check("lines_grey", "all(arrayfun(@(q) max(abs(get(q, 'Color') - 0.5)) < 1e-12, l))")
        s.check("no_warning", "isempty(w_id)")
        # a printed band fills the frame: no white inside it
        s.raw("f = gcf; set(f, 'position', [0 0 300 300]); axis(gca, 'off'); file = [tempname '.png']; "
              "print(f, '-dpng', '-r100', file); img = double(imread(file)); delete(file); "
              "ink = any(img < 245, 3); [r, c] = find(ink); "
              "inner = img(round(min(r) + 0.1 * (max(r) - min(r))):round(max(r) - 0.1 * (max(r) - min(r))), "
              "round(min(c) + 0.1 * (max(c) - min(c))):round(max(c) - 0.1 * (max(c) - min(c))), :);")
        s.check("filled", "mean(reshape(all(inner > 245, 3), [], 1)) < 0.02")
        plot(s, "h", "ContourPlot[x y, {x, -1, 1}, {y, -1, 1}, Contours -> {0}, ContourShading -> None, "
             "ContourStyle -> Red]")
        s.raw("X = get(h, 'XData'); Y = get(h, 'YData');")
        s.check("one_level", "numel(h) >= 1 && all(strcmp(get(h, 'type'), 'line'))")
        s.check("on_the_level", "max(abs(cellfun(@(x, y) max(abs(x .* y)), "
                "cellify(X), cellify(Y)))) < 1e-12")
        s.check("styled", "isequal(get(h(1), 'Color'), [1 0 0])")
        plot(s, "h", "ContourPlot[x, {x, 0, 1}, {y, 0, 1}, Contours -> 1, "
             "ContourShading -> {Red, Blue}, ContourStyle -> None]")
        s.raw("red = arrayfun(@(q) isequal(get(q, 'FaceColor'), [1 0 0]), h); "
              "blue = arrayfun(@(q) isequal(get(q, 'FaceColor'), [0 0 1]), h); "
              "xs = @(q) get(q, 'Vertices')(:, 1);")
        s.check("shading_colours", "all(strcmp(get(h, 'type'), 'patch')) && all(red | blue) && "
                "any(red) && any(blue) && all(arrayfun(@(q) max(xs(q)), h(red)) <= 0.5 + 1e-12) && "
                "all(arrayfun(@(q) min(xs(q)), h(blue)) >= 0.5 - 1e-12)")
        self.run_checks(s)

    def test_a_value_that_is_not_a_graphic_is_an_error(self):
        s = Checks()
        for name, command in [("number", "1 + 1"), ("symbol", "undefinedThing"),
                              ("list", "{1, 2}")]:
            s.raw("e = ''; id = ''; try, QELM_matlabcall_plot(%s); catch err, e = err.message; "
                  "id = err.identifier; end" % oct_str(command))
            s.check(name + "_id", "id", "'QELM_matlabcall_plot:notGraphic'")
            s.check(name, "~isempty(strfind(e, 'is not a graphic'))")
        # A syntax error is shown in the user's command, never in the request
        # made of it; so too where the command holds a file-type marker (>).
        for name, command in [("syntax", "Plot[x, {x, 0, 1}"),
                              ("syntax_marker", "Plot[x, {x, 0, 1}, PlotStyle -> Red")]:
            s.raw("e = ''; out = evalc('try, QELM_matlabcall_plot(%s); catch err, "
                  "e = err.identifier; end');" % oct_str(command).replace("'", "''"))
            s.check(name, "e", "'QELM_matlabcall_plot:kernel'")
            s.check(name + "_shown", "~isempty(strfind(out, %s))" % oct_str('"%s"' % command))
            s.check(name + "_no_wrapper", "isempty(strfind(out, 'With[')) && "
                    "isempty(strfind(out, 'ToString')) && isempty(strfind(out, 'ToExpression['))")
        s.raw("e = ''; try, QELM_matlabcall_plot('1 + 1'); catch err, e = err.message; end")
        s.check("answer_shown", "e", "'QELM_matlabcall_plot: the value of 1 + 1 is not a graphic: 2'")
        s.raw("e = ''; try, QELM_matlabcall_plot('Abort[]'); catch err, e = err.message; end")
        s.check("aborted", "e", "'QELM_matlabcall_plot: the value of Abort[] is not a graphic: $Aborted'")
        self.run_checks(s)


class Image(Plots):
    def test_the_kernels_picture_comes_back_at_the_asked_size(self):
        s = Checks()
        s.raw("before = dir(tempdir); img = QELM_matlabcall_image("
              "'Plot[Sin[x], {x, 0, Pi}]', [300 200]); after = dir(tempdir);")
        s.check("size", "size(img)", "[200 300 3]")
        s.check("class", "class(img)", "'uint8'")
        s.check("ink", "nnz(any(img < 200, 3)) > 300")
        s.check("background", "isequal(squeeze(img(2, 2, :)).', uint8([255 255 255]))")
        s.check("cleaned", "numel(after) == numel(before)")
        s.raw("before = dir(tempdir); id = ''; try, QELM_matlabcall_image('1 + 1'); "
              "catch err, id = err.identifier; end; after = dir(tempdir);")
        s.check("failed", "id", "'QELM_matlabcall_image:export'")
        s.check("cleaned_after_failure", "numel(after) == numel(before)")
        s.raw("close all; QELM_matlabcall_image('Plot3D[x y, {x, 0, 1}, {y, 0, 1}]');")
        s.check("shown", "numel(findobj(gcf, 'type', 'image')) == 1")
        # into the current figure, as plot draws, not a new one
        s.raw("close all; f = figure; QELM_matlabcall_image('Plot[x, {x, 0, 1}]');")
        s.check("current_figure", "numel(findobj(0, 'type', 'figure')) == 1 && gcf == f && "
                "numel(findobj(f, 'type', 'image')) == 1")
        # Samples all 0 or full read as logical in Octave; still RGB bytes.
        s.raw("img = QELM_matlabcall_image('Graphics[{Red, Rectangle[{0, 0}, {1, 1}]}]'); "
              "px = reshape(img, [], 3);")
        s.check("two_colours_class", "class(img)", "'uint8'")
        s.check("two_colours_size", "ndims(img) == 3 && size(img, 3) == 3")
        s.check("two_colours", "isequal(unique(px, 'rows'), uint8([255 0 0; 255 255 255]))")
        s.raw("id = ''; out = evalc('try, QELM_matlabcall_image(''Plot[x, {x, 0, 1}''); "
              "catch err, id = err.identifier; end');")
        s.check("syntax", "id", "'QELM_matlabcall_image:kernel'")
        s.check("syntax_shown", "~isempty(strfind(out, '\"Plot[x, {x, 0, 1}\"')) && "
                "isempty(strfind(out, 'Export[')) && isempty(strfind(out, 'graphic.png'))")
        s.raw("id = ''; try, QELM_matlabcall_image('x', [0 5]); catch err, id = err.identifier; end")
        s.check("bad_size", "id", "'QELM_matlabcall_image:input'")
        # Octave's tempdir is a folder of this test's own, so nothing else
        # comes and goes there.
        with tempfile.TemporaryDirectory(prefix="qelm-plots-") as tmp:
            env = e2e.octave_env()
            env["TMPDIR"] = tmp
            self.run_checks(s, env)
            self.assertEqual(os.listdir(tmp), [])


class Toolkits(Plots):
    """The figure in Octave's qt toolkit, which draws 3-D axes as MATLAB
    does: in octave (not octave-cli) under a virtual display."""

    def setUp(self):
        octave = shutil.which("octave")
        xvfb = shutil.which("xvfb-run")
        if not octave or not xvfb:
            self.skipTest("needs octave and xvfb-run (Debian's xvfb)")
        work = tempfile.mkdtemp(prefix="qelm-plots-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        wrapper = os.path.join(work, "octave-qt")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec "%s" -a "%s" --no-gui "$@"\n' % (xvfb, octave))
        os.chmod(wrapper, 0o755)
        probe = subprocess.run([wrapper, "--norc", "--quiet", "--eval",
                                "disp(any(strcmp(available_graphics_toolkits(), 'qt')))"],
                               capture_output=True, timeout=120)
        if probe.stdout.strip()[-1:] != b"1":
            self.skipTest("octave has no qt toolkit here")
        self.addCleanup(setattr, e2e, "OCTAVE", e2e.OCTAVE)
        e2e.OCTAVE = wrapper

    def test_a_surface_in_its_box_in_data_coordinates(self):
        s = Checks()
        s.raw("graphics_toolkit('qt');")
        plot(s, "h", "Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]")
        s.raw("V = get(h, 'Vertices');")
        s.check("one_patch_with_its_mesh", "numel(h) == 1 && max(abs(get(h, 'EdgeColor') - 0.3)) < 1e-12")
        s.check("data_coordinates", "max(abs(V(:, 3) - sin(V(:, 1) .* V(:, 2)))) < 1e-12 && "
                "max(V(:, 1)) == 3 && isequal(get(gca, 'XLim'), [0 3])")
        s.check("box", "max(abs(get(gca, 'PlotBoxAspectRatio') - [1 1 0.4])) < 1e-12")
        s.check("view", "max(abs(get(gca, 'View') - [atan2(1.3, 2.4), atan2(2, hypot(1.3, 2.4))] "
                "* 180 / pi)) < 1e-9")
        cmd = "Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]"
        s.raw("set(gcf, 'position', [0 0 400 300]); file = [tempname '.png']; "
              "print(gcf, '-dpng', '-r100', file); a = double(imread(file)); delete(file); "
              "k = double(QELM_matlabcall_image(%s, [400 300])); ratio = [];"
              "for img = {a, k}, m = img{1}(:, :, 3) - img{1}(:, :, 1) > 25; [r, c] = find(m); "
              "ratio(end + 1) = (max(r) - min(r)) / (max(c) - min(c)); end" % oct_str(cmd))
        s.check("printed_as_the_kernel", "abs(ratio(1) - ratio(2)) < 0.12")
        # faces blend with each other here, as in the kernel's picture
        plot(s, "h", "Graphics[{Opacity[0.5], Red, Disk[{0, 0}, 1], Blue, Disk[{1, 0}, 1]}]")
        s.raw("set(gcf, 'position', [0 0 300 200]); file = [tempname '.png']; "
              "print(gcf, '-dpng', '-r100', file); img = double(imread(file)); delete(file); "
              "px = reshape(img, [], 3); mixed = px(:, 1) > 80 & px(:, 1) < 200 & px(:, 3) > 80 & "
              "px(:, 3) < 230 & px(:, 2) < 100;")
        s.check("blended", "nnz(mixed) > 500")
        self.run_checks(s)


class Interrupt(unittest.TestCase):
    """Ctrl-C typed at octave-cli during a plot."""

    def test_ctrl_c_gives_the_modules_own_error(self):
        events = e2e.KernelEvents(self)
        with tempfile.TemporaryDirectory(prefix="qelm-plots-") as tmp:
            env = e2e.stand_in_env(events)
            env["TMPDIR"] = tmp
            t = e2e.Terminal(env=env)
            self.addCleanup(t.close)
            t.run(SETUP.replace("\n", " ") + " QELM_matlabcall('a = 3');")
            kernels = t.kernels()
            for fn in ["QELM_matlabcall_plot", "QELM_matlabcall_image"]:
                with self.subTest(fn):
                    events.drain()
                    t.send("try, %s('While[True]'), catch err, disp(['id=' err.identifier]), "
                           "disp(err.message), end" % fn)
                    events.wait("evaluating")
                    t.interrupt()
                    out = t.expect_prompt(15)
                    self.assertIn(b"id=QELM_matlabcall:interrupted\r\n", out)
                    self.assertIn(b"%s: While[True] failed:" % fn.encode(), out)
                    t.after_interrupt()
            # The kernel and its definitions stay; the picture's folder is gone.
            self.assertIn(b"r = 4", t.run("r = QELM_matlabcall('a + 1')"))
            self.assertEqual(t.kernels(), kernels)
            self.assertEqual(os.listdir(tmp), [])


if __name__ == "__main__":
    values.main("QELM_matlabcall_plot.m")
