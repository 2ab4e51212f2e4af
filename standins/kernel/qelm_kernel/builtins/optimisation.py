"""Optimisation: FindMinimum, NMinimize and NMaximize."""
import itertools

from ..expr import Symbol, E
from .. import numbers as nb
from ..registry import builtin, HOLD_ALL
from .common import is_list, List
from .iterators import local_variables
from .solver_support import PREC, ITERATIONS, compiled, machine, start_points, numeric_values


def _critical_points(ev, f, names, starts):
    """Points where the gradient of f vanishes, found from each start."""
    grad = [E("D", f, v) for v in names]
    c = compiled(ev, grad, names)
    if c is None:
        return []
    m = nb.mp()
    found = []
    with m.workprec(PREC):
        for x0 in starts:
            try:
                if len(names) == 1:
                    r = [m.findroot(c[1][0], m.mpf(x0[0]), maxsteps=ITERATIONS)]
                else:
                    r = m.findroot(c[1], [m.mpf(v) for v in x0], maxsteps=ITERATIONS)
                    r = [r[i] for i in range(len(names))]
            except (ValueError, ZeroDivisionError, TypeError):
                continue
            if all(m.im(v) == 0 for v in r):
                found.append([m.re(v) for v in r])
    return found


def _minimum(ev, f, names, points):
    """{value, {x -> ...}} at the point of least value that is a minimum."""
    c = compiled(ev, [f], names)
    if c is None or not points:
        return None
    m = nb.mp()
    with m.workprec(PREC):
        best = None
        for p in points:
            v = c[1][0](*p)
            if _is_minimum(c[1][0], p, v, m) and (best is None or v < best[0]):
                best = (v, p)
        if best is None:
            return None
        v, p = best
        return List([machine(v), List([E("Rule", x, machine(y)) for x, y in zip(names, p)])])


def _is_minimum(f, p, v, m):
    h = m.mpf(2) ** -20
    for i in range(len(p)):
        for d in (h, -h):
            q = list(p)
            q[i] += d
            if f(*q) < v:
                return False
    return True


@builtin("FindMinimum", HOLD_ALL)
@local_variables
def _find_minimum(ev, ex):
    if len(ex.args) != 2:
        return None
    f = ev.evaluate(ex.args[0])
    point = start_points(ev.evaluate(ex.args[1]))
    if point is None:
        return None
    starts = [numeric_values(ev, s[:1]) for _, s in point]
    if any(s is None for s in starts):
        return None
    names = [v for v, _ in point]
    x0 = [nb.float_of(s[0]) for s in starts]
    r = _minimum(ev, f, names, _critical_points(ev, f, names, [x0]))
    if r is None:
        ev.message("FindMinimum", "fmgz", "Encountered a gradient that is effectively zero. The "
                   "result returned may not be a minimum; it may be a maximum or a saddle point.")
    return r


@builtin(("NMinimize", "NMaximize"), HOLD_ALL)
def _nminimize(ev, ex):
    if len(ex.args) != 2:
        return None
    f = ev.evaluate(ex.args[0])
    vs = ev.evaluate(ex.args[1])
    names = list(vs.args) if is_list(vs) else [vs]
    if not all(type(v) is Symbol for v in names) or len(names) > 3:
        return None
    sign = -1 if ex.head.name == "NMaximize" else 1
    g = E("Times", sign, f)
    # from a grid of starts: the smooth cases of one, two or three variables
    grid = [-9.3, -4.1, -1.7, -0.6, 0.2, 0.9, 2.3, 5.2, 8.7]
    starts = [list(p) for p in itertools.product(grid, repeat=len(names))]
    r = _minimum(ev, g, names, _critical_points(ev, g, names, starts))
    if r is None:
        return None
    if sign < 0:
        return List([nb.neg(r.args[0]), r.args[1]])
    return r
