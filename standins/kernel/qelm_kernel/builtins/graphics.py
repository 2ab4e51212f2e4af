"""Plots as the language builds them: Graphics[primitives, {options}] and
Graphics3D[...] of plain primitives and directives, sampled at machine
precision."""
import math

from ..expr import Expr, Symbol, E, S, Cplx, is_real_number
from .. import numbers as nb
from ..expr import RULE, RULED
from ..printer import message_form
from ..registry import builtin, declare, value, HOLD_ALL
from .common import is_list, List, numericize
from .iterators import with_binding

GRAPHICS, GRAPHICS3D = S("Graphics"), S("Graphics3D")
GOLDEN = E("Power", S("GoldenRatio"), -1)
PLOT_POINTS, MAX_RECURSION = 50, 6
# Plot's options that shape the sampling or the style, not the graphic.
SAMPLING = frozenset(["PlotStyle", "PlotPoints", "MaxRecursion", "Joined", "Contours",
                      "ContourShading", "ContourStyle", "Filling"])

COLORS = {
    "Red": (1, 0, 0), "Green": (0, 1, 0), "Blue": (0, 0, 1), "Black": (0, 0, 0),
    "White": (1, 1, 1), "Gray": (0.5, 0.5, 0.5), "Cyan": (0, 1, 1), "Magenta": (1, 0, 1),
    "Yellow": (1, 1, 0), "Brown": (0.6, 0.4, 0.2), "Orange": (1, 0.5, 0),
    "Pink": (1, 0.5, 0.5), "Purple": (0.5, 0, 0.5), "LightGray": (0.85, 0.85, 0.85),
}
STYLES = {
    "Thick": E("Thickness", S("Large")), "Thin": E("Thickness", S("Tiny")),
    "Dashed": E("Dashing", List([S("Small"), S("Small")])),
    "Dotted": E("Dashing", List([0, S("Small")])),
    "DotDashed": E("Dashing", List([0, S("Small"), S("Small"), S("Small")])),
}


def _named(name, expr):
    value(name)(lambda ev: expr)


for _n, _rgb in COLORS.items():
    _named(_n, E("RGBColor", *[float(c) if c % 1 else c for c in _rgb]))
for _n, _d in STYLES.items():
    _named(_n, _d)

declare(("Graphics", "Graphics3D", "Line", "Point", "Polygon", "Rectangle", "Circle", "Disk",
         "Text", "Arrow", "RGBColor", "GrayLevel", "Hue", "Thickness", "AbsoluteThickness",
         "PointSize", "AbsolutePointSize", "Dashing", "AbsoluteDashing", "Opacity",
         "EdgeForm", "FaceForm", "Directive",
         "PlotRange", "AxesLabel", "PlotLabel", "AspectRatio", "Frame", "Axes", "GridLines",
         "ImageSize", "PlotStyle", "PlotPoints", "MaxRecursion", "AxesOrigin",
         "PlotRangeClipping", "BoxRatios", "Joined", "Contours", "ContourShading",
         "ContourStyle", "ViewPoint", "Lighting", "Ticks", "FrameLabel", "Filling", "Axis",
         "Bottom", "Top"))


def curve_hue(k):
    """The k-th curve's default colour, a step of the golden angle apart."""
    return E("Hue", (0.67 + 0.236068 * k) % 1, 0.6, 0.6)


def split_options(args):
    """(positional arguments, [(name, value)]) with the trailing rules as
    options; a list of rules counts as rules."""
    pos = list(args)
    opts = []
    while pos and (_is_rule(pos[-1]) or len(pos) > 1 and _rule_list(pos[-1])):
        last = pos.pop()
        rules = last.args if is_list(last) else [last]
        opts = [(_opt_name(r.args[0]), r.args[1]) for r in rules] + opts
    return pos, opts


def _rule_list(x):
    return is_list(x) and all(_is_rule(r) for r in x.args)


def _is_rule(x):
    return type(x) is Expr and x.head in (RULE, RULED) and len(x.args) == 2


def _opt_name(x):
    if type(x) is Symbol:
        return x.name
    return x if type(x) is str else message_form(x)


def option_rules(opts):
    return [E("Rule", S(n), v) for n, v in opts]


def merged(first, *rest):
    """Options in order of precedence, each name once."""
    seen, out = set(), []
    for group in (first,) + rest:
        for n, v in group:
            if n not in seen:
                seen.add(n)
                out.append((n, v))
    return out


def machine(ev, f, var, x):
    """f at var = x as a machine real, or None where it is not real."""
    try:
        r = with_binding(ev, var, x, f)
        if not is_real_number(r) and type(r) is not Cplx:
            r = ev.evaluate(numericize(r, None))
    except nb.Overflow:
        return None
    if type(r) is Cplx:
        if abs(nb.float_of(r.im)) > 1e-10 * max(1.0, abs(nb.float_of(r.re))):
            return None
        r = r.re
    if not is_real_number(r):
        return None
    try:
        v = nb.float_of(r)
    except nb.Overflow:
        return None
    return v if math.isfinite(v) else None


class quiet:
    """Messages off while sampling: a point where f fails is left out, as
    the plotting functions do, not reported once per sample."""

    def __init__(self, ev):
        self.ev = ev
        self.before = None

    def __enter__(self):
        # a plot inside a plot's function nests these
        self.before = vars(self.ev).get("message")
        self.ev.message = lambda *a: None

    def __exit__(self, *exc):
        if self.before is None:
            del self.ev.message
        else:
            self.ev.message = self.before


def robust_range(vals, more=()):
    """The range Automatic shows: all values, but far outliers (near a pole)
    cut off. The cut is judged from vals (evenly spaced samples); values in
    more (the samples added where the curve bends) widen the range up to it."""
    v = sorted(vals)
    if not v:
        return (-1.0, 1.0)
    lo, hi = v[0], v[-1]
    if len(v) >= 10:
        q1, q2 = v[len(v) // 20], v[-1 - len(v) // 20]
        w = max(q2 - q1, 1e-12 * max(1.0, abs(q1)))
        cut = (q1 - 0.5 * w, q2 + 0.5 * w)
        kept = [x for x in list(v) + list(more) if cut[0] <= x <= cut[1]]
        lo, hi = min(kept), max(kept)
    elif more:
        lo, hi = min(lo, min(more)), max(hi, max(more))
    if hi - lo <= 1e-14 * max(1.0, abs(lo)):
        pad = abs(lo) * 0.1 if lo else 1.0
        lo, hi = lo - pad, hi + pad
    return (lo, hi)


def sample(point, a, b, refine=MAX_RECURSION):
    """Adaptive sampling of a curve t -> (x, y) (or None) on [a, b]: an even
    grid, then where the curve bends (seen in coordinates scaled to its
    extent) or reaches a point that is not real, each neighbouring interval
    halved, up to refine times. Returns [(t, (x, y) or None)] and the
    grid's points alone, which show the curve's extent without the crowd of
    samples near a pole."""
    ts = [a + (b - a) * i / (PLOT_POINTS - 1) for i in range(PLOT_POINTS)]
    pts = [(t, point(t)) for t in ts]
    even = [p for _, p in pts if p is not None]
    for _ in range(refine):
        good = [p for _, p in pts if p is not None]
        if len(good) < 3:
            sx = sy = 1.0
        else:
            xr, yr = robust_range([p[0] for p in good]), robust_range([p[1] for p in good])
            sx, sy = xr[1] - xr[0], yr[1] - yr[0]
        split = set()
        for i in range(len(pts) - 1):
            if (pts[i][1] is None) != (pts[i + 1][1] is None):
                split.add(i)
        for i in range(1, len(pts) - 1):
            p0, p1, p2 = pts[i - 1][1], pts[i][1], pts[i + 1][1]
            if p0 is None or p1 is None or p2 is None:
                continue
            u = ((p1[0] - p0[0]) / sx, (p1[1] - p0[1]) / sy)
            w = ((p2[0] - p1[0]) / sx, (p2[1] - p1[1]) / sy)
            nu, nw = math.hypot(*u), math.hypot(*w)
            if nu == 0 or nw == 0:
                continue
            cos = (u[0] * w[0] + u[1] * w[1]) / (nu * nw)
            if cos < math.cos(math.radians(5)) and max(nu, nw) > 1e-4:
                split.update((i - 1, i))
        if not split:
            break
        out = []
        for i in range(len(pts)):
            out.append(pts[i])
            if i in split:
                t = (pts[i][0] + pts[i + 1][0]) / 2
                out.append((t, point(t)))
        pts = out
    return pts, even


def runs(pts, point, yspan):
    """The sampled curve as runs of points: broken where it is not real and
    across a pole or jump (a large step whose midpoint does not lie between
    its ends)."""
    out, cur = [], []
    for i, (t, p) in enumerate(pts):
        if p is None:
            if cur:
                out.append(cur)
            cur = []
            continue
        if cur and yspan > 0:
            q = cur[-1]
            if abs(p[1] - q[1]) > 0.2 * yspan:
                m = point((pts[i - 1][0] + t) / 2)
                if m is None or not (min(p[1], q[1]) < m[1] < max(p[1], q[1])):
                    out.append(cur)
                    cur = []
        cur.append(p)
    if cur:
        out.append(cur)
    return [r for r in out if r]


def _fnum(x):
    return float(x)


def points_expr(ps):
    return List([List([_fnum(c) for c in p]) for p in ps])


def range_of(ev, iterator, name):
    """{x, a, b} held: the variable and its machine-real bounds in
    increasing order (a range given backwards draws the same), or None."""
    if not (is_list(iterator) and len(iterator.args) == 3):
        ev.message(name, "pllim", "Range specification %s is not of the form "
                   "{x, xmin, xmax}." % message_form(iterator))
        return None
    if type(iterator.args[0]) is not Symbol:
        return None
    ends = [ev.evaluate(numericize(ev.evaluate(b), None)) for b in iterator.args[1:]]
    for given, v in zip(iterator.args[1:], ends):
        if not _real(v):
            ev.message(name, "plln", "Limiting value %s in %s is not a machine-sized real "
                       "number." % (message_form(given), message_form(iterator)))
            return None
    lo, hi = sorted(nb.float_of(v) for v in ends)
    if lo == hi:
        ev.message(name, "plld", "Endpoints for %s in %s must have distinct machine-precision "
                   "numerical values." % (message_form(iterator.args[0]), message_form(iterator)))
        return None
    return iterator.args[0], lo, hi


def functions_of(ev, f):
    """The functions a plot draws: the items of a literal list (or of
    Evaluate[...]), else f alone."""
    if type(f) is Expr and f.head is S("Evaluate") and len(f.args) == 1:
        f = ev.evaluate(f.args[0])
    return list(f.args) if is_list(f) else [f]


def styles(ev, opts, k):
    """The directives of the k-th curve: its default colour, then PlotStyle's
    (taken in turn, cycling, when it is a list)."""
    d = [curve_hue(k)]
    ps = dict(opts).get("PlotStyle")
    if ps is not None:
        ps = ev.evaluate(ps)
        if is_list(ps) and ps.args:
            ps = ps.args[k % len(ps.args)]
        d.extend(ps.args if is_list(ps) or (type(ps) is Expr and ps.head is S("Directive"))
                 else [ps])
    return d


def plot_range(ev, opts, full, auto):
    """The explicit range a PlotRange option asks for, given the full and
    the Automatic range of the data."""
    pr = dict(opts).get("PlotRange")
    if pr is None or pr is S("Automatic"):
        return auto
    pr = ev.evaluate(numericize(ev.evaluate(pr), None))
    if pr is S("All"):
        return full
    if is_list(pr) and len(pr.args) == 2 and all(is_real_number(x) for x in pr.args):
        return tuple(nb.float_of(x) for x in pr.args)
    if is_real_number(pr):
        return (-abs(nb.float_of(pr)), abs(nb.float_of(pr)))
    return auto


def graphic(head, prims, user, defaults):
    # the plot's own PlotRange is the explicit range it chose from the user's
    opts = merged([(n, v) for n, v in user if n not in SAMPLING and n != "PlotRange"], defaults)
    return E(head, List(prims), List(option_rules(opts)))


def _span(r):
    return List([_fnum(r[0]), _fnum(r[1])])


def sampled(ev, ex, name, point_of, group=None):
    """A one-parameter plot's options, parameter range and curves, each
    (point function, samples, grid points); None when ex is not one."""
    pos, opts = split_options(ex.args)
    if len(pos) != 2:
        return None
    iterator = range_of(ev, pos[1], name)
    if iterator is None:
        return None
    var, a, b = iterator
    fs = functions_of(ev, pos[0])
    curves = []
    with quiet(ev):
        for f in (group(fs) if group else fs):
            point = point_of(ev, f, var)
            curves.append((point,) + sample(point, a, b))
    return opts, (a, b), curves


def curve_lines(ev, opts, curves, yr):
    """Each curve's styles and its runs of points as lines."""
    prims = []
    with quiet(ev):
        for k, (point, pts, _) in enumerate(curves):
            lines = [E("Line", points_expr(r)) for r in runs(pts, point, yr[1] - yr[0])]
            prims.append(List(styles(ev, opts, k) + lines))
    return prims


def _fill_base(ev, v, yr):
    """The height a curve is filled to: Axis, Bottom, Top or a number."""
    if v is S("Axis"):
        return 0.0
    if v is S("Bottom"):
        return yr[0]
    if v is S("Top"):
        return yr[1]
    v = ev.evaluate(numericize(v, None))
    return nb.float_of(v) if _real(v) else None


def fillings(ev, opts, curves, yr):
    """Filling -> base (every curve) or {k -> base, ...}: the region between
    each run of a curve and its base, in the curve's colour at Opacity 0.2,
    under the curves."""
    f = dict(opts).get("Filling")
    if f is None:
        return []
    f = ev.evaluate(f)
    if f in (S("None"), S("False")):
        return []
    if is_list(f) and all(_is_rule(r) for r in f.args):
        bases = {}
        for r in f.args:
            k = ev.evaluate(r.args[0])
            if type(k) is int and 1 <= k <= len(curves):
                bases[k - 1] = _fill_base(ev, r.args[1], yr)
    else:
        b = _fill_base(ev, f, yr)
        bases = {k: b for k in range(len(curves))}
    prims = []
    with quiet(ev):
        for k, (point, pts, _) in enumerate(curves):
            base = bases.get(k)
            if base is None:
                continue
            polys = [list(r) + [(r[-1][0], base), (r[0][0], base)]
                     for r in runs(pts, point, yr[1] - yr[0]) if len(r) >= 2]
            if polys:
                prims.append(List(styles(ev, opts, k) + [E("Opacity", 0.2), E("EdgeForm"),
                                  E("Polygon", List([points_expr(p) for p in polys]))]))
    return prims


def _graph_point(ev, f, var):
    def point(t):
        y = machine(ev, f, var, t)
        return None if y is None else (t, y)
    return point


def _parametric_point(ev, f, var):
    def point(t):
        if not (is_list(f) and len(f.args) == 2):
            return None
        x, y = machine(ev, f.args[0], var, t), machine(ev, f.args[1], var, t)
        return None if x is None or y is None else (x, y)
    return point


def _polar_point(ev, f, var):
    def point(t):
        r = machine(ev, f, var, t)
        return None if r is None else (r * math.cos(t), r * math.sin(t))
    return point


@builtin("Plot", HOLD_ALL, args=2, options=True)
def _plot(ev, ex):
    got = sampled(ev, ex, "Plot", _graph_point)
    if got is None:
        return None
    opts, (a, b), curves = got
    ys = [p[1] for _, pts, _ in curves for _, p in pts if p is not None]
    auto = robust_range([p[1] for _, _, even in curves for p in even], ys)
    full = (min(ys), max(ys)) if ys else auto
    yr = plot_range(ev, opts, full, auto)
    prims = fillings(ev, opts, curves, yr) + curve_lines(ev, opts, curves, yr)
    return graphic("Graphics", prims, opts, [
        ("AspectRatio", GOLDEN), ("Axes", S("True")),
        ("AxesOrigin", List([_fnum(a if a > 0 or b < 0 else 0), 0.0])),
        ("PlotRange", List([_span((a, b)), _span(yr)])), ("PlotRangeClipping", S("True"))])


def _parametric(ev, ex, name, polar):
    # {fx, fy} alone is one curve, not two functions
    got = sampled(ev, ex, name, _polar_point if polar else _parametric_point,
                  None if polar else lambda fs: fs if fs and is_list(fs[0]) else [List(fs)])
    if got is None:
        return None
    opts, _, curves = got
    good = [p for _, pts, _ in curves for _, p in pts if p is not None]
    even = [p for _, _, e in curves for p in e]
    xr = robust_range([p[0] for p in even], [p[0] for p in good])
    yr = robust_range([p[1] for p in even], [p[1] for p in good])
    full_y = (min(p[1] for p in good), max(p[1] for p in good)) if good else yr
    yr = plot_range(ev, opts, full_y, yr)
    return graphic("Graphics", curve_lines(ev, opts, curves, yr), opts, [
        ("AspectRatio", S("Automatic")), ("Axes", S("True")),
        ("PlotRange", List([_span(xr), _span(yr)]))])


@builtin("ParametricPlot", HOLD_ALL, args=(2, 3), options=True)
def _parametric_plot(ev, ex):
    return _parametric(ev, ex, "ParametricPlot", False)


@builtin("PolarPlot", HOLD_ALL, args=2, options=True)
def _polar_plot(ev, ex):
    return _parametric(ev, ex, "PolarPlot", True)


def _real(x):
    return is_real_number(x) and math.isfinite(nb.float_of(x))


def data_sets(ev, data):
    """ListPlot's data as lists of (x, y): {y1, y2, ...} at x = 1, 2, ...,
    {{x1, y1}, ...}, or a list of such lists. None when it is neither."""
    data = ev.evaluate(numericize(data, None))
    if not is_list(data):
        return None

    def one(d):
        if all(_real(y) or not is_list(y) for y in d.args):
            return [(float(i + 1), nb.float_of(y)) for i, y in enumerate(d.args) if _real(y)]
        if all(is_list(p) and len(p.args) == 2 for p in d.args):
            return [(nb.float_of(p.args[0]), nb.float_of(p.args[1])) for p in d.args
                    if _real(p.args[0]) and _real(p.args[1])]
        return None

    if data.args and all(is_list(d) for d in data.args) and \
            not all(len(d.args) == 2 and all(not is_list(c) for c in d.args) for d in data.args):
        sets = [one(d) for d in data.args]
    else:
        sets = [one(data)]
    return None if any(s is None for s in sets) else sets


def _list_plot(ev, ex, joined):
    pos, opts = split_options(ex.args)
    if len(pos) != 1:
        return None
    sets = data_sets(ev, pos[0])
    if sets is None:
        ev.message(ex.head.name, "lpn", "%s is not a list of numbers or pairs of numbers."
                   % message_form(pos[0]))
        return None
    j = dict(opts).get("Joined")
    joined = joined or (j is not None and ev.evaluate(j) is S("True"))
    prims = []
    for k, s in enumerate(sets):
        if not s:
            prims.append(List(styles(ev, opts, k)))
            continue
        prim = E("Line" if joined else "Point", points_expr(s))
        prims.append(List(styles(ev, opts, k) + [prim]))
    xs = [p[0] for s in sets for p in s] or [0.0, 1.0]
    ys = [p[1] for s in sets for p in s] or [0.0, 1.0]
    yr = plot_range(ev, opts, (min(ys), max(ys)), (min(ys), max(ys)))
    return graphic("Graphics", prims, opts, [
        ("AspectRatio", GOLDEN), ("Axes", S("True")),
        ("PlotRange", List([_span((min(xs), max(xs))), _span(yr)]))])


@builtin("ListPlot", args=1, options=True)
def _listplot(ev, ex):
    return _list_plot(ev, ex, False)


@builtin("ListLinePlot", args=1, options=True)
def _listlineplot(ev, ex):
    return _list_plot(ev, ex, True)


def grid(ev, f, xs, ys, xv, yv):
    """f on the grid, at machine precision, None where it is not real."""
    out = []
    for x in xs:
        row = []
        for y in ys:
            try:
                g = with_binding(ev, xv, x, f)
                v = machine(ev, g, yv, y)
            except nb.Overflow:
                v = None
            row.append(v)
        out.append(row)
    return out


def _linspace(a, b, n):
    return [a + (b - a) * i / (n - 1) for i in range(n)]


def _two_ranges(ev, pos, name):
    if len(pos) != 3:
        return None
    rx, ry = range_of(ev, pos[1], name), range_of(ev, pos[2], name)
    return None if rx is None or ry is None else (rx, ry)


def _points(ev, opts, default):
    n = dict(opts).get("PlotPoints")
    n = ev.evaluate(n) if n is not None else default
    return n if type(n) is int and 2 <= n <= 400 else default


def gridded(ev, ex, name, points, prepare=None):
    """A two-parameter plot's options, its grid and the values of its
    function there (prepared first when asked); None when ex is not one."""
    pos, opts = split_options(ex.args)
    r = _two_ranges(ev, pos, name)
    if r is None:
        return None
    (xv, a, b), (yv, c, d) = r
    n = _points(ev, opts, points)
    xs, ys = _linspace(a, b, n), _linspace(c, d, n)
    with quiet(ev):
        z = grid(ev, prepare(pos[0]) if prepare else pos[0], xs, ys, xv, yv)
    return opts, xs, ys, z


def _is_equation(f):
    return type(f) is Expr and f.head is S("Equal") and len(f.args) == 2


def _difference(f):
    return E("Plus", f.args[0], E("Times", -1, f.args[1])) if _is_equation(f) else f


@builtin("Plot3D", HOLD_ALL, args=3, options=True)
def _plot3d(ev, ex):
    got = gridded(ev, ex, "Plot3D", 25)
    if got is None:
        return None
    opts, xs, ys, z = got
    n = len(xs)
    (a, b), (c, d) = (xs[0], xs[-1]), (ys[0], ys[-1])
    polys = []
    for i in range(n - 1):
        for j in range(n - 1):
            corners = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)]
            if all(z[p][q] is not None for p, q in corners):
                polys.append([(xs[p], ys[q], z[p][q]) for p, q in corners])
    zs = [v for row in z for v in row if v is not None]
    zr = robust_range(zs)
    zr = plot_range(ev, opts, (min(zs), max(zs)) if zs else zr, zr)
    style = styles(ev, opts, 0)[1:] or [E("RGBColor", 0.6, 0.7, 1.0)]
    prims = [List([E("EdgeForm", E("GrayLevel", 0.3))] + style +
                  ([E("Polygon", List([points_expr(p) for p in polys]))] if polys else []))]
    return graphic("Graphics3D", prims, opts, [
        ("Axes", S("True")), ("BoxRatios", List([1, 1, 0.4])),
        ("PlotRange", List([_span((a, b)), _span((c, d)), _span(zr)]))])


def contour_lines(z, xs, ys, level):
    """Marching squares: where z crosses level, as polylines. A crossing is
    named by its grid edge and computed once, so that the pieces of
    neighbouring cells meet exactly and chain into lines."""
    def crossing(e):
        (i, j), (k, m) = e
        p, q = z[i][j], z[k][m]
        s = (level - p) / (q - p)
        return (xs[i] + s * (xs[k] - xs[i]), ys[j] + s * (ys[m] - ys[j]))

    ends = {}
    segs = []
    for i in range(len(xs) - 1):
        for j in range(len(ys) - 1):
            c = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)]
            if any(z[p][q] is None for p, q in c):
                continue
            cross = []
            for k in range(4):
                a, b = sorted((c[k], c[(k + 1) % 4]))
                # a value on the level counts as above it
                if (z[a[0]][a[1]] >= level) != (z[b[0]][b[1]] >= level):
                    cross.append((a, b))
            for k in range(0, len(cross) - 1, 2):
                seg = [cross[k], cross[k + 1]]
                for e in seg:
                    ends.setdefault(e, []).append(len(segs))
                segs.append(seg)
    used = [False] * len(segs)
    lines = []

    def follow(line, e):
        while True:
            nxt = [n for n in ends[e] if not used[n]]
            if not nxt:
                return
            used[nxt[0]] = True
            seg = segs[nxt[0]]
            e = seg[1] if seg[0] == e else seg[0]
            line.append(e)

    for n, seg in enumerate(segs):
        if used[n]:
            continue
        used[n] = True
        line = [seg[0], seg[1]]
        follow(line, seg[1])
        line.reverse()
        follow(line, seg[0])
        lines.append([crossing(e) for e in line])
    return lines


def _clip(poly, level, above):
    """The part of a polygon of (x, y, z) on one side of z = level."""
    out = []
    for k, p in enumerate(poly):
        q = poly[(k + 1) % len(poly)]
        pin, qin = [v[2] >= level if above else v[2] <= level for v in (p, q)]
        if pin:
            out.append(p)
        if pin != qin and p[2] != q[2]:
            s = (level - p[2]) / (q[2] - p[2])
            if 0 < s < 1:
                out.append((p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1]), level))
    return out


def contour_bands(z, xs, ys, levels):
    """The regions between consecutive levels (below the first, above the
    last) as lists of polygons, band by band. A run of cells in one band
    along a row is one rectangle; a cell that a contour crosses is cut into
    two triangles, each clipped to the bands it spans."""
    bands = [[] for _ in range(len(levels) + 1)]

    def band(v):
        return sum(1 for lv in levels if v >= lv)

    for j in range(len(ys) - 1):
        run = None
        for i in range(len(xs)):
            c = None
            if i < len(xs) - 1:
                c = [(xs[i], ys[j], z[i][j]), (xs[i + 1], ys[j], z[i + 1][j]),
                     (xs[i + 1], ys[j + 1], z[i + 1][j + 1]), (xs[i], ys[j + 1], z[i][j + 1])]
                if any(v[2] is None for v in c):
                    c = None
            same = c is not None and len(set(band(v[2]) for v in c)) == 1
            b = band(c[0][2]) if same else None
            if run is not None and (not same or b != run[0]):
                x0, x1 = xs[run[1]], xs[i]
                bands[run[0]].append([(x0, ys[j]), (x1, ys[j]), (x1, ys[j + 1]), (x0, ys[j + 1])])
                run = None
            if same:
                run = run or (b, i)
                continue
            if c is None:
                continue
            for tri in ([c[0], c[1], c[2]], [c[0], c[2], c[3]]):
                lo, hi = min(band(v[2]) for v in tri), max(band(v[2]) for v in tri)
                for k in range(lo, hi + 1):
                    piece = tri
                    if k > 0:
                        piece = _clip(piece, levels[k - 1], True)
                    if k < len(levels) and piece:
                        piece = _clip(piece, levels[k], False)
                    if len(piece) >= 3:
                        bands[k].append([(p[0], p[1]) for p in piece])
    return bands


def band_colour(t):
    """The default shading of a band at t in [0, 1] of the range: from a
    dark slate blue for the lowest values to a pale cream for the highest."""
    lo, hi = (0.26, 0.26, 0.55), (0.98, 0.95, 0.8)
    return E("RGBColor", *[round(a + (b - a) * t, 6) for a, b in zip(lo, hi)])


def _levels(ev, opts, zs, name):
    """Contours -> n (n evenly spaced levels inside the range) or a list of
    levels; None for a value of neither kind."""
    c = dict(opts).get("Contours")
    c = ev.evaluate(c) if c is not None else 10
    if is_list(c):
        c = ev.evaluate(numericize(c, None))
    lo, hi = min(zs), max(zs)
    if type(c) is int and 0 <= c <= 200:
        return [lo + (hi - lo) * (i + 1) / (c + 1) for i in range(c)]
    if is_list(c) and all(is_real_number(v) for v in c.args):
        return sorted(nb.float_of(v) for v in c.args)
    ev.message(name, "ctrs", "Value of option Contours -> %s is not a positive integer "
               "or a list of real numbers." % message_form(c))
    return None


def _cycled(ev, opts, name, k, default):
    """The k-th of an option's values (a list is taken in turn, cycling);
    None when the option says None or False."""
    v = dict(opts).get(name)
    if v is None or v is S("Automatic"):
        return default(k)
    v = ev.evaluate(v)
    if v in (S("None"), S("False")):
        return None
    if is_list(v):
        if not v.args:
            return None
        v = v.args[k % len(v.args)]
    return list(v.args) if is_list(v) else [v]


@builtin("ContourPlot", HOLD_ALL, args=3, options=True)
def _contourplot(ev, ex):
    got = gridded(ev, ex, "ContourPlot", 60, _difference)
    if got is None:
        return None
    opts, xs, ys, z = got
    (a, b), (c, d) = (xs[0], xs[-1]), (ys[0], ys[-1])
    zs = [v for row in z for v in row if v is not None] or [0.0]
    prims = []
    if _is_equation(ex.args[0]):
        # the curve alone, no bands
        levels = [0.0]
        lines = [_cycled(ev, opts, "ContourStyle", 0, lambda k: [curve_hue(0)])]
    else:
        levels = _levels(ev, opts, zs, "ContourPlot")
        if levels is None:
            return None
        lo, hi = min(zs), max(zs)
        bands = contour_bands(z, xs, ys, levels)
        bounds = [lo] + [min(max(v, lo), hi) for v in levels] + [hi]
        filled = []
        for k, polys in enumerate(bands):
            mid = (bounds[k] + bounds[k + 1]) / 2
            shade = _cycled(ev, opts, "ContourShading", k, lambda k: [
                band_colour((mid - lo) / (hi - lo) if hi > lo else 0.5)])
            if shade is None:
                filled = []
                break
            if polys:
                filled.append(List(shade + [E("Polygon", List([points_expr(p) for p in polys]))]))
        if filled:
            prims.append(List([E("EdgeForm")] + filled))
        lines = [_cycled(ev, opts, "ContourStyle", k, lambda k: [
            E("Opacity", 0.5), E("GrayLevel", 0)]) for k in range(len(levels))]
    for level, style in zip(levels, lines):
        segs = contour_lines(z, xs, ys, level) if style is not None else []
        if segs:
            prims.append(List(style + [E("Line", List([points_expr(s) for s in segs]))]))
    return graphic("Graphics", prims, opts, [
        ("AspectRatio", 1), ("Frame", S("True")), ("Axes", S("False")),
        ("PlotRange", List([_span((a, b)), _span((c, d))]))])


@builtin("DensityPlot", HOLD_ALL, args=3, options=True)
def _densityplot(ev, ex):
    got = gridded(ev, ex, "DensityPlot", 40)
    if got is None:
        return None
    opts, xs, ys, z = got
    zs = [v for row in z for v in row if v is not None] or [0.0]
    lo, hi = min(zs), max(zs)
    # cells of one shade (of a few dozen) are one primitive
    shades = {}
    for i in range(len(xs) - 1):
        for j in range(len(ys) - 1):
            c = [z[i][j], z[i + 1][j], z[i + 1][j + 1], z[i][j + 1]]
            if any(v is None for v in c):
                continue
            t = (sum(c) / 4 - lo) / (hi - lo) if hi > lo else 0.5
            shades.setdefault(round(t * 31), []).append(
                [(xs[i], ys[j]), (xs[i + 1], ys[j]), (xs[i + 1], ys[j + 1]), (xs[i], ys[j + 1])])
    prims = [List([band_colour(k / 31), E("Polygon", List([points_expr(p) for p in polys]))])
             for k, polys in sorted(shades.items())]
    return graphic("Graphics", [List([E("EdgeForm")] + prims)], opts, [
        ("AspectRatio", 1), ("Frame", S("True")), ("Axes", S("False")),
        ("PlotRange", List([_span((xs[0], xs[-1])), _span((ys[0], ys[-1]))]))])


@builtin("ParametricPlot3D", HOLD_ALL, args=(2, 3), options=True)
def _parametricplot3d(ev, ex):
    """A space curve {fx, fy, fz} of one parameter (a surface of two is not
    drawn here)."""
    pos, opts = split_options(ex.args)
    if len(pos) != 2:
        return None
    fs = functions_of(ev, pos[0])
    if fs and not is_list(fs[0]):
        fs = [List(fs)]
    if not all(is_list(f) and len(f.args) == 3 for f in fs):
        return None
    iterator = range_of(ev, pos[1], "ParametricPlot3D")
    if iterator is None:
        return None
    var, a, b = iterator
    prims, pts = [], []
    with quiet(ev):
        for k, f in enumerate(fs):
            runs3, run = [], []
            for i in range(4 * PLOT_POINTS):
                t = a + (b - a) * i / (4 * PLOT_POINTS - 1)
                p = [machine(ev, c, var, t) for c in f.args]
                if None in p:
                    if len(run) > 1:
                        runs3.append(run)
                    run = []
                    continue
                run.append(p)
                pts.append(p)
            if len(run) > 1:
                runs3.append(run)
            prims.append(List(styles(ev, opts, k) + [E("Line", points_expr(r)) for r in runs3]))
    spans = [robust_range([p[c] for p in pts]) for c in range(3)]
    return graphic("Graphics3D", prims, opts, [
        ("Axes", S("True")), ("PlotRange", List([_span(r) for r in spans]))])


def is_graphic(x):
    return type(x) is Expr and x.head in (GRAPHICS, GRAPHICS3D) and len(x.args) >= 1


def graphic_options(g):
    return split_options((None,) + g.args[1:])[1]


@builtin("Show", args=(1, None), options=True)
def _show(ev, ex):
    pos, opts = split_options(ex.args)
    gs = []
    for p in pos:
        gs.extend(p.args if is_list(p) else [p])
    if not gs:
        return None
    bad = [g for g in gs if not is_graphic(g)]
    if bad:
        ev.message("Show", "gtype", "%s is not a type of graphics." % message_form(bad[0]))
        return None
    heads = set(g.head for g in gs)
    if len(heads) > 1:
        ev.message("Show", "gcomb", "Could not combine the graphics objects in %s."
                   % message_form(ex))
        return None
    if len(gs) == 1 and not opts:
        return gs[0]
    prims = [g.args[0] for g in gs]
    rules = merged(opts, *[graphic_options(g) for g in gs])
    return E(gs[0].head, List(prims) if len(prims) > 1 else prims[0], List(option_rules(rules)))


_AUTO, _NONE, _FULL = S("Automatic"), S("None"), S("Full")
_COMMON = {"Axes": S("True"), "AxesLabel": _NONE, "AxesOrigin": _AUTO, "Frame": S("False"),
           "GridLines": _NONE, "ImageSize": _AUTO, "PlotLabel": _NONE, "Ticks": _AUTO}
_CURVES = dict(_COMMON, AspectRatio=GOLDEN, PlotStyle=_AUTO,
               Filling=_NONE, PlotRange=_AUTO)
_SAMPLED = {"PlotPoints": _AUTO, "MaxRecursion": _AUTO}
# The defaults a user looks up by name, as the language documents them;
# the full lists are longer, so Options[f] alone is left unevaluated.
DEFAULTS = {
    "Graphics": dict(_COMMON, Axes=S("False"), AspectRatio=_AUTO, PlotRange=S("All")),
    "Graphics3D": dict(_COMMON, Axes=S("False"), AspectRatio=_AUTO, PlotRange=S("All"),
                       BoxRatios=_AUTO, Boxed=S("True")),
    "Plot": dict(_CURVES, **_SAMPLED, PlotRange=List([_FULL, _AUTO]), Mesh=_NONE),
    "ListPlot": dict(_CURVES, Joined=S("False")),
    "ListLinePlot": dict(_CURVES),
    "ParametricPlot": dict(_COMMON, **_SAMPLED, AspectRatio=_AUTO, PlotStyle=_AUTO,
                           PlotRange=_AUTO),
    "PolarPlot": dict(_COMMON, **_SAMPLED, AspectRatio=_AUTO, PlotStyle=_AUTO, PlotRange=_AUTO),
    "ContourPlot": dict(_COMMON, **_SAMPLED, Axes=S("False"), Frame=S("True"), AspectRatio=1,
                        Contours=_AUTO, PlotRange=List([_FULL, _FULL, _AUTO])),
    "DensityPlot": dict(_COMMON, **_SAMPLED, Axes=S("False"), Frame=S("True"), AspectRatio=1),
    "Plot3D": dict(_COMMON, **_SAMPLED, AspectRatio=_AUTO, BoxRatios=List([1, 1, 0.4]),
                   Mesh=_AUTO, PlotRange=List([_FULL, _FULL, _AUTO])),
}


def _default_options(ex):
    table = DEFAULTS.get(ex.args[0].name)
    if table is None or len(ex.args) != 2:
        return None
    asked = ex.args[1].args if is_list(ex.args[1]) else [ex.args[1]]
    names = [_opt_name(n) for n in asked]
    if not all(n in table for n in names):
        return None
    return List(option_rules([(n, table[n]) for n in names]))


def options_of_graphic(ex):
    """Options[g] and Options[g, name] of a graphic, Options[f, name] of a
    plotting function, or None for anything else (Options itself is
    registered with the symbols' options)."""
    if type(ex.args[0]) is Symbol:
        return _default_options(ex)
    if not is_graphic(ex.args[0]):
        return None
    opts = graphic_options(ex.args[0])
    if len(ex.args) == 2:
        name = _opt_name(ex.args[1])
        opts = [(n, v) for n, v in opts if n == name]
    return List(option_rules(opts))
