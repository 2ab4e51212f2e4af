#!/usr/bin/env python3
"""End-to-end tests of the toolbox's plots, QELM_matlabcall_plot and
QELM_matlabcall_image, in octave-cli off-screen (figures not visible,
gnuplot) against the staged stand-in kernel. What was drawn is read back:
the graphics objects' data and properties, and printed pictures' pixels.

    plots.py --octave octave-cli --stage BUILD/stage [unittest args, e.g. Curves]"""
import argparse
import os
import sys
import unittest

import e2e
from e2e import Script, oct_str
from values import values

# Figures stay off-screen; octave-cli draws them with gnuplot.
SETUP = "1;\nset(0, 'defaultfigurevisible', 'off');\nwarning('off', 'Octave:gnuplot-graphics');"


def plot(s, var, command):
    """h = QELM_matlabcall_plot(command) on a fresh figure, its warning kept."""
    s.raw("close all; figure; lastwarn(''); %s = QELM_matlabcall_plot(%s); [w_msg, w_id] = lastwarn();"
          % (var, oct_str(command)))
    return s


def check(s, name, expr, want="true"):
    s.raw("qelm_value('%s', @() %s, %s);" % (name, expr, want))
    return s


class Plots(unittest.TestCase):
    maxDiff = None

    def run_checks(self, s, names):
        got = values(Script().raw(SETUP).raw("\n".join(s.lines)).run(timeout=240))
        for name in names:
            with self.subTest(check=name):
                self.assertIn(name, got)
                self.assertTrue(got[name].same, got[name])
        return got


class Curves(Plots):
    def test_a_sine_is_drawn_at_its_own_values(self):
        s = plot(Script(), "h", "Plot[Sin[x], {x, 0, Pi}]")
        s.raw("x = get(h, 'XData'); y = get(h, 'YData');")
        check(s, "one_line", "numel(h) == 1 && strcmp(get(h, 'type'), 'line')")
        check(s, "points", "numel(x) >= 50")
        check(s, "domain", "abs(min(x)) < 1e-12 && abs(max(x) - pi) < 1e-12")
        check(s, "values", "max(abs(y - sin(x))) < 1e-12")
        check(s, "peak", "abs(max(y) - 1) < 1e-3 && abs(x(find(y == max(y), 1)) - pi/2) < 0.05")
        check(s, "no_warning", "isempty(w_id)")
        self.run_checks(s, ["one_line", "points", "domain", "values", "peak", "no_warning"])

    def test_a_pole_splits_the_curve_into_two_lines(self):
        s = plot(Script(), "h", "Plot[Tan[x], {x, 0, Pi}]")
        s.raw("x1 = get(h(1), 'XData'); x2 = get(h(2), 'XData'); y1 = get(h(1), 'YData');")
        check(s, "two_lines", "numel(h) == 2")
        check(s, "sides", "max(x1) <= pi/2 && min(x2) > pi/2")
        check(s, "values", "max(abs(y1 - tan(x1)) ./ max(1, abs(tan(x1)))) < 1e-12")
        check(s, "clipped", "diff(get(gca, 'YLim')) < 100")
        self.run_checks(s, ["two_lines", "sides", "values", "clipped"])

    def test_points_that_are_not_real_are_left_out(self):
        s = plot(Script(), "h", "Plot[Sqrt[x], {x, -1, 1}]")
        s.raw("x = get(h, 'XData'); y = get(h, 'YData');")
        check(s, "one_line", "numel(h) == 1")
        check(s, "real_part_only", "min(x) >= 0 && min(x) < 0.01 && max(x) == 1")
        check(s, "values", "max(abs(y - sqrt(x))) < 1e-12")
        self.run_checks(s, ["one_line", "real_part_only", "values"])

    def test_two_functions_give_two_lines_of_two_colours(self):
        s = plot(Script(), "h", "Plot[{Sin[x], Cos[x]}, {x, 0, 2 Pi}]")
        check(s, "two_lines", "numel(h) == 2")
        check(s, "colours", "norm(get(h(1), 'Color') - get(h(2), 'Color')) > 0.2")
        check(s, "first", "max(abs(get(h(1), 'YData') - sin(get(h(1), 'XData')))) < 1e-12")
        check(s, "second", "max(abs(get(h(2), 'YData') - cos(get(h(2), 'XData')))) < 1e-12")
        self.run_checks(s, ["two_lines", "colours", "first", "second"])

    def test_styles_and_options_become_properties(self):
        s = plot(Script(), "h", 'Plot[{x, 2 x}, {x, 0, 1}, PlotStyle -> {{Red, Dashed}, '
                 'AbsoluteThickness[3]}, PlotRange -> {-1, 3}, AxesLabel -> {"t", "v"}, '
                 'PlotLabel -> "lines"]')
        check(s, "red_dashed", "isequal(get(h(1), 'Color'), [1 0 0]) && "
              "strcmp(get(h(1), 'LineStyle'), '--')")
        check(s, "thick", "get(h(2), 'LineWidth') == 3 && strcmp(get(h(2), 'LineStyle'), '-')")
        check(s, "y_range", "isequal(get(gca, 'YLim'), [-1 3])")
        check(s, "x_range", "isequal(get(gca, 'XLim'), [0 1])")
        check(s, "labels", "strcmp(get(get(gca, 'XLabel'), 'String'), 't') && "
              "strcmp(get(get(gca, 'YLabel'), 'String'), 'v')")
        check(s, "title", "strcmp(get(get(gca, 'Title'), 'String'), 'lines')")
        self.run_checks(s, ["red_dashed", "thick", "y_range", "x_range", "labels", "title"])

    def test_list_parametric_and_combined_plots(self):
        s = plot(Script(), "h", "ListPlot[{1, 4, 9, 16}]")
        check(s, "list_points", "isequal(get(h, 'XData'), 1:4) && isequal(get(h, 'YData'), [1 4 9 16])"
              " && strcmp(get(h, 'LineStyle'), 'none') && ~strcmp(get(h, 'Marker'), 'none')")
        plot(s, "h", "ListLinePlot[{{0, 1}, {1, 3}, {2, 2}}]")
        check(s, "list_line", "isequal(get(h, 'XData'), 0:2) && strcmp(get(h, 'LineStyle'), '-')")
        plot(s, "h", "ParametricPlot[{Cos[t], Sin[t]}, {t, 0, 2 Pi}]")
        check(s, "circle", "max(abs(hypot(get(h, 'XData'), get(h, 'YData')) - 1)) < 1e-12")
        s.raw("QELM_matlabcall('p1 = Plot[x, {x, 0, 1}]; p2 = ListPlot[{{0.5, 2}}];');")
        plot(s, "h", "Show[p1, p2]")
        check(s, "show", "numel(h) == 2 && isequal(get(h(2), 'YData'), 2)")
        self.run_checks(s, ["list_points", "list_line", "circle", "show"])

    def test_the_printed_picture_has_the_curve_where_it_is(self):
        s = Script()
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
        check(s, "not_blank", "nnz(ink) > 200 && right - left > 200 && bottom - top > 150")
        check(s, "on_the_curve", "all(hit)")
        # Below the crest, inside the arch, nothing is drawn.
        s.raw("mid = round((left + right) / 2); inside = round(top + 0.15 * (bottom - top)):"
              "round(bottom - 0.15 * (bottom - top));")
        check(s, "empty_inside", "~any(ink(inside, mid))")
        self.run_checks(s, ["not_blank", "on_the_curve", "empty_inside"])


class Primitives(Plots):
    def test_primitives_and_directives(self):
        s = plot(Script(), "h", 'Graphics[{Red, Disk[{0, 0}, 1], {Blue, Thickness[0.01], '
                 'Circle[{3, 0}, 1, {0, Pi}]}, Rectangle[{5, -1}, {6, 0}], '
                 'GrayLevel[0.5], Text["a, \\"b\\"", {0, 2}], Hue[0.5], AbsolutePointSize[6], '
                 'Point[{{7, 1}, {8, 1}}], Opacity[0.5], Polygon[{{0, -3}, {1, -3}, {1, -2}}], '
                 'Black, Arrow[{{-2, -2}, {-1, -1}}]}, Frame -> True]')
        s.raw("types = get(h, 'type');")
        check(s, "kinds", "strjoin(types.', ',')",
              "'patch,line,patch,text,line,patch,line,patch'")
        check(s, "disk", "isequal(get(h(1), 'FaceColor'), [1 0 0]) && "
              "max(abs(hypot(get(h(1), 'XData'), get(h(1), 'YData')) - 1)) < 1e-12")
        check(s, "arc", "isequal(get(h(2), 'Color'), [0 0 1]) && abs(get(h(2), 'LineWidth') - 3.6) < 1e-9"
              " && min(get(h(2), 'YData')) > -1e-12 && abs(max(get(h(2), 'XData')) - 4) < 1e-12")
        check(s, "rectangle", "isequal(sort(get(h(3), 'XData')).', [5 5 6 6]) && "
              "isequal(get(h(3), 'FaceColor'), [1 0 0])")
        check(s, "text", "strcmp(get(h(4), 'String'), 'a, \"b\"') && "
              "isequal(get(h(4), 'Color'), [0.5 0.5 0.5]) && isequal(get(h(4), 'Position')(1:2), [0 2])")
        check(s, "points", "isequal(get(h(5), 'XData'), [7 8]) && get(h(5), 'MarkerSize') == 6 && "
              "max(abs(get(h(5), 'Color') - hsv2rgb([0.5 1 1]))) < 1e-12")
        check(s, "polygon", "get(h(6), 'FaceAlpha') == 0.5 && size(get(h(6), 'Vertices'), 1) == 3")
        check(s, "arrow", "isequal(get(h(7), 'XData'), [-2 -1]) && isequal(get(h(8), 'FaceColor'), [0 0 0])")
        check(s, "frame", "strcmp(get(gca, 'Box'), 'on')")
        check(s, "equal_scale", "strcmp(get(gca, 'DataAspectRatioMode'), 'manual')")
        check(s, "no_warning", "isempty(w_id)")
        self.run_checks(s, ["kinds", "disk", "arc", "rectangle", "text", "points", "polygon",
                            "arrow", "frame", "equal_scale", "no_warning"])

    def test_what_cannot_be_drawn_is_named_in_one_warning(self):
        s = plot(Script(), "h", "Graphics[{Line[{{0, 0}, {1, 1}}], Raster[{{0, 1}}], "
                 "Inset[x], Raster[{{1}}]}, Ticks -> None]")
        check(s, "rest_drawn", "numel(h) == 1 && isequal(get(h, 'XData'), [0 1])")
        check(s, "id", "w_id", "'QELM_matlabcall_plot:notDrawn'")
        check(s, "text", "w_msg",
              "'QELM_matlabcall_plot: not drawn: Inset[...], Raster[...], Ticks -> None'")
        self.run_checks(s, ["rest_drawn", "id", "text"])

    def test_a_surface_is_drawn_in_three_dimensions(self):
        s = plot(Script(), "h", "Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]")
        s.raw("V = get(h, 'Vertices');")
        check(s, "one_patch", "numel(h) == 1 && strcmp(get(h, 'type'), 'patch')")
        check(s, "heights", "size(V, 2) == 3 && size(V, 1) >= 400 && "
              "max(abs(V(:, 3) - sin(V(:, 1) .* V(:, 2)))) < 1e-12")
        check(s, "grid", "min(V(:, 1)) == 0 && max(V(:, 1)) == 3 && max(V(:, 2)) == 3")
        check(s, "view", "~isequal(get(gca, 'View'), [0 90])")
        self.run_checks(s, ["one_patch", "heights", "grid", "view"])

    def test_a_value_that_is_not_a_graphic_is_an_error(self):
        s = Script()
        for name, command in [("number", "1 + 1"), ("symbol", "undefinedThing"),
                              ("list", "{1, 2}")]:
            s.raw("e = ''; id = ''; try, QELM_matlabcall_plot(%s); catch err, e = err.message; "
                  "id = err.identifier; end" % oct_str(command))
            check(s, name + "_id", "id", "'QELM_matlabcall_plot:notGraphic'")
            check(s, name, "~isempty(strfind(e, 'is not a graphic'))")
        s.raw("e = ''; try, QELM_matlabcall_plot('Plot[x, {x, 0, 1}'); catch err, "
              "e = err.identifier; end")
        check(s, "syntax", "e", "'QELM_matlabcall_plot:kernel'")
        s.raw("e = ''; try, QELM_matlabcall_plot('1 + 1'); catch err, e = err.message; end")
        check(s, "answer_shown", "e", "'QELM_matlabcall_plot: the value of 1 + 1 is not a graphic: 2.'")
        self.run_checks(s, ["number_id", "number", "symbol_id", "symbol", "list_id", "list",
                            "syntax", "answer_shown"])


class Image(Plots):
    def test_the_kernels_picture_comes_back_at_the_asked_size(self):
        s = Script()
        s.raw("before = dir(tempdir); img = QELM_matlabcall_image("
              "'Plot[Sin[x], {x, 0, Pi}]', [300 200]); after = dir(tempdir);")
        check(s, "size", "size(img)", "[200 300 3]")
        check(s, "class", "class(img)", "'uint8'")
        check(s, "ink", "nnz(any(img < 200, 3)) > 300")
        check(s, "background", "isequal(squeeze(img(2, 2, :)).', uint8([255 255 255]))")
        check(s, "cleaned", "numel(after) == numel(before)")
        s.raw("before = dir(tempdir); id = ''; try, QELM_matlabcall_image('1 + 1'); "
              "catch err, id = err.identifier; end; after = dir(tempdir);")
        check(s, "failed", "id", "'QELM_matlabcall_image:export'")
        check(s, "cleaned_after_failure", "numel(after) == numel(before)")
        s.raw("close all; QELM_matlabcall_image('Plot3D[x y, {x, 0, 1}, {y, 0, 1}]');")
        check(s, "shown", "numel(findobj(gcf, 'type', 'image')) == 1")
        s.raw("id = ''; try, QELM_matlabcall_image('x', [0 5]); catch err, id = err.identifier; end")
        check(s, "bad_size", "id", "'QELM_matlabcall_image:input'")
        self.run_checks(s, ["size", "class", "ink", "background", "cleaned", "failed",
                            "cleaned_after_failure", "shown", "bad_size"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", default="octave-cli")
    ap.add_argument("--stage", required=True)
    args, rest = ap.parse_known_args()
    e2e.OCTAVE = args.octave
    e2e.STAGE = os.path.abspath(args.stage)
    for need in [os.path.join(e2e.STAGE, "toolbox", "QELM_matlabcall_plot.m"),
                 os.path.join(e2e.STAGE, "bin", "MathKernel")]:
        if not os.path.exists(need):
            sys.exit("missing %s: build first" % need)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
