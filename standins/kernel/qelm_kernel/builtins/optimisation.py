"""Optimisation: FindMinimum, NMinimize and NMaximize."""
import itertools

from ..expr import Symbol, Cplx, E
from .. import numbers as nb
from ..registry import builtin, HOLD_ALL
from .common import is_list, List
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
def _local_minimum(ev, f, names, x0):
    """Descent from x0 to a local minimum of f: Newton steps where the
    Hessian is positive definite, steepest descent elsewhere, each step
    halved until f decreases. (point, value, status): status "ok", "zero"
    (the gradient vanished at the start where f is not a minimum) or
    "cvmit" (no convergence)."""
    n = len(names)
    c = compiled(ev, [f], names)
    if c is None:
        return None
    m = nb.mp()
    fn = c[1][0]
    d1 = _derivatives(ev, [E("D", f, v) for v in names], names, x0)
    d2 = _derivatives(ev, [E("D", f, u, v) for u in names for v in names], names, x0)
    with m.workprec(PREC):
        def value(p):
            v = fn(*p)
            if isinstance(v, m.mpc):
                if v.imag != 0:
                    raise ValueError
                v = v.real
            return v

        def flat(*q):
            return value(list(q))

        def grad(p):
            if d1 is not None:
                return [m.re(g(*p)) for g in d1[1]]
            return [m.diff(lambda t: value(p[:i] + [t] + p[i + 1:]), p[i]) for i in range(n)]

        def hess(p):
            if d2 is None:
                return None
            return m.matrix([[m.re(d2[1][i * n + j](*p)) for j in range(n)] for i in range(n)])

        def done(k, p, fp):
            return p, fp, ("ok" if k or _is_minimum(flat, p, fp, m) else "zero")
        p = [m.mpf(v) for v in x0]
        try:
            fp = value(p)
            tol = m.mpf(2) ** (-PREC // 2 - 8)
            for k in range(ITERATIONS * 5):
                g = grad(p)
                if m.sqrt(sum(t * t for t in g)) <= tol * (1 + abs(fp)):
                    return done(k, p, fp)
                step = None
                H = hess(p)
                if H is not None:
                    try:
                        m.cholesky(H)
                        step = list(m.lu_solve(H, m.matrix([-t for t in g])))
                    except (ZeroDivisionError, ValueError):
                        step = None
                if step is None:
                    step = [-t for t in g]
                slope = sum(u * t for u, t in zip(step, g))
                t = m.mpf(1)
                while True:
                    q = [a + t * u for a, u in zip(p, step)]
                    try:
                        fq = value(q)
                    except (ValueError, ZeroDivisionError, OverflowError):
                        fq = None
                    if fq is not None and fq <= fp + t * slope / 10000:
                        break
                    t /= 2
                    if t < m.mpf(2) ** -PREC:
                        # no descent left along the step: as far as f can be told apart
                        return done(k, p, fp)
                p, fp = q, fq
        except (ValueError, ZeroDivisionError, TypeError, OverflowError):
            return None
        return p, fp, "cvmit"


def _derivatives(ev, exprs, names, x0):
    # a derivative the library cannot compile is taken numerically instead
    try:
        c = compiled(ev, exprs, names)
        if c is not None:
            m = nb.mp()
            for g in c[1]:
                g(*[m.mpf(v) for v in x0])
        return c
    except (NameError, TypeError, ValueError, ZeroDivisionError):
        return None


@builtin(("FindMinimum", "FindMaximum"), HOLD_ALL)
def _find_minimum(ev, ex):
    if len(ex.args) != 2:
        return None
    name = ex.head.name
    f = ev.evaluate(ex.args[0])
    point = start_points(ev.evaluate(ex.args[1]))
    if point is None or is_list(f) or any(len(s) > 2 for _, s in point):
        return None
    starts = [numeric_values(ev, s[:1]) for _, s in point]
    if any(s is None or type(s[0]) is Cplx for s in starts):
        return None
    names = [v for v, _ in point]
    sign = -1 if name == "FindMaximum" else 1
    r = _local_minimum(ev, E("Times", sign, f), names, [nb.float_of(s[0]) for s in starts])
    if r is None:
        return None
    p, v, status = r
    if status == "zero":
        ev.message(name, "fmgz", "Encountered a gradient that is effectively zero. The "
                   "result returned may not be a %s; it may be a %s or a saddle point."
                   % (("minimum", "maximum") if sign > 0 else ("maximum", "minimum")))
    elif status == "cvmit":
        ev.message(name, "cvmit", "Failed to converge to the requested accuracy or precision "
                   "within %d iterations." % ITERATIONS)
        return None
    return List([machine(sign * v), List([E("Rule", x, machine(y)) for x, y in zip(names, p)])])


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
