"""Optimisation: FindMinimum, NMinimize and NMaximize."""
import itertools

from ..expr import Expr, Symbol, Cplx, E
from .. import numbers as nb
from ..registry import builtin, HOLD_ALL
from .common import is_list, List, conv, sympy_mod, LIBRARY_FAILURES, inequality_links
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
            tol = m.mpf(2) ** (16 - PREC)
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


@builtin(("FindMinimum", "FindMaximum"), HOLD_ALL, args=(2, None), options=True, only=2)
@local_variables
def _find_minimum(ev, ex):
    name = ex.head.name
    f = ev.evaluate(ex.args[0])
    point = start_points(ev.evaluate(ex.args[1]))
    # {x, x0, x1} starts from x0; {x, x0, xmin, xmax} would need a search within bounds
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


@builtin(("NMinimize", "NMaximize"), HOLD_ALL, args=(2, 3), options=True, only=2)
def _nminimize(ev, ex):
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


# ------------------------------------------------------------------ exact global extrema

def _real_interval(sp, cons, x):
    """The interval of x that the constraints allow (an Interval of the
    library), or None when they are not one interval in x."""
    if cons is None:
        return sp.Interval(-sp.oo, sp.oo)
    try:
        s = cons.as_set() if cons.free_symbols == {x} else None
    except (NotImplementedError, ValueError, TypeError):
        return None
    return s if isinstance(s, sp.Interval) else None


def _univariate(sp, f, x, iv):
    """(value, point) of the least value of the polynomial f on iv; None
    when it is not attained or cannot be shown exactly."""
    p = sp.Poly(f, x)
    if not all(c.is_rational for c in p.all_coeffs()):
        return None
    lc, d = p.LC(), p.degree()
    if d > 0:
        # unbounded below towards an open end of the interval
        if iv.end is sp.oo and lc < 0:
            return None
        if iv.start is -sp.oo and (lc < 0 if d % 2 == 0 else lc > 0):
            return None
    points = [r for r in sp.real_roots(p.diff(x)) if iv.contains(r) is sp.true] if d > 1 else []
    for e, open_ in ((iv.start, iv.left_open), (iv.end, iv.right_open)):
        if e.is_finite:
            points.append((e, open_))
    points = [q if isinstance(q, tuple) else (q, False) for q in points]
    if not points:
        return (f, (iv.start if iv.start.is_finite else 0)) if d == 0 else None
    if any(q.has(sp.CRootOf) for q, _ in points):
        return None
    scored = sorted(((sp.N(p.eval(q), 40), q, o) for q, o in points), key=lambda t: t[0])
    best, q, open_ = scored[0]
    if open_:
        return None     # approached at an end the constraints leave out
    return sp.radsimp(sp.expand(p.eval(q))), q


def _quadratic(sp, f, xs):
    """The least value of a quadratic with a positive definite Hessian, and
    where it is; None for any other f."""
    try:
        p = sp.Poly(f, *xs)
    except sp.PolynomialError:
        return None
    if p.total_degree() != 2 or not all(c.is_rational for c in p.coeffs()):
        return None
    H = sp.hessian(f, xs)
    if not H.is_positive_definite:
        return None
    g = sp.Matrix([sp.diff(f, v) for v in xs])
    sol = sp.solve(list(g), xs, dict=True)
    if len(sol) != 1:
        return None
    at = [sol[0][v] for v in xs]
    return sp.expand(f.subs(dict(zip(xs, at)))), at


_RELATIONS = {"Less": "Lt", "LessEqual": "Le", "Greater": "Gt", "GreaterEqual": "Ge", "Equal": "Eq"}


def _relation(sp, cv, c):
    """Inequalities, chained and joined by And, as the library's."""
    if type(c) is Expr and type(c.head) is Symbol:
        name = c.head.name
        if name in ("And", "Inequality"):
            return sp.And(*[_relation(sp, cv, a) for a in inequality_links(c) or c.args])
        if name in _RELATIONS and len(c.args) >= 2:
            rel = getattr(sp, _RELATIONS[name])
            a = [cv.to(x) for x in c.args]
            return sp.And(*[rel(u, v) for u, v in zip(a, a[1:])])
    raise ValueError("not an inequality")


def _on_linear_equations(sp, f, c, xs):
    """The least value of f where linear equations hold: some variables
    solved for, the rest free, then as without constraints. (value, point)
    or None."""
    eqs = sp.And.make_args(c)
    if not all(isinstance(q, sp.Eq) for q in eqs):
        return None
    lhs = [q.lhs - q.rhs for q in eqs]
    if not all(sp.Poly(e, *xs).total_degree() <= 1 for e in lhs):
        return None
    sol = sp.solve(lhs, xs, dict=True)
    if len(sol) != 1:
        return None
    sol = sol[0]
    free = [x for x in xs if x not in sol]
    g = sp.expand(f.subs(sol))
    if free and not g.has(*free):
        # constant on the constraint: no one point is the answer
        return None
    if not free:
        value, at = g, []
    elif len(free) == 1 and g.is_polynomial(free[0]):
        r = _univariate(sp, g, free[0], sp.Interval(-sp.oo, sp.oo))
        if r is None:
            return None
        value, at = r[0], [r[1]]
    else:
        r = _quadratic(sp, g, free)
        if r is None:
            return None
        value, at = r[0], list(r[1])
    chosen = dict(zip(free, at))
    return value, [chosen[x] if x in chosen else sol[x].subs(chosen) for x in xs]


@builtin(("Minimize", "Maximize"), args=(2, 3), options=True, only=2)
def _minimize(ev, ex):
    obj, vs = ex.args
    cons = None
    if is_list(obj):
        if len(obj.args) != 2:
            return None
        obj, cons = obj.args
    xs = list(vs.args) if is_list(vs) else [vs]
    if not xs or not all(type(v) is Symbol for v in xs):
        return None
    sign = -1 if ex.head.name == "Maximize" else 1
    sp = sympy_mod()
    cv = conv()
    try:
        reals = [sp.Dummy(v.name, real=True) for v in xs]
        back = dict(zip(reals, [cv.to(v) for v in xs]))
        swap = {cv.to(v): r for v, r in zip(xs, reals)}
        f = sign * cv.to(obj).subs(swap)
        c = _relation(sp, cv, cons).subs(swap) if cons is not None else None
        if f.free_symbols - set(reals) or (c is not None and c.free_symbols - set(reals)):
            return None
        if len(xs) == 1 and f.is_polynomial(reals[0]):
            iv = _real_interval(sp, c, reals[0])
            r = _univariate(sp, f, reals[0], iv) if iv is not None else None
            point = [r[1]] if r is not None else None
        elif c is None:
            r = _quadratic(sp, f, reals)
            point = r[1] if r is not None else None
        else:
            r = _on_linear_equations(sp, f, c, reals)
            point = r[1] if r is not None else None
        if r is None:
            return None
        value = cv.back((sign * r[0]).subs(back))
        rules = [E("Rule", v, cv.back(sp.sympify(q).subs(back))) for v, q in zip(xs, point)]
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
    out = List([value, List(rules)])
    return out
