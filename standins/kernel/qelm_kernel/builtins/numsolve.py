"""Numerical solvers: FindRoot, NSolve, NIntegrate, NSum, FindMinimum,
NMinimize and NDSolve, on mpmath through a compiled form of the expression.
Results are machine reals, computed with guard bits and rounded once."""
import itertools

from ..expr import Expr, Symbol, Cplx, E, S, is_number
from .. import numbers as nb
from ..evaluator import INFINITY
from ..printer import message_form
from ..registry import builtin, applied, HOLD_ALL, declare
from .common import is_list, List, conv, sympy_mod, LIBRARY_FAILURES
from .functions import from_mp

PREC = 80           # bits while solving; results are rounded to machine reals
ITERATIONS = 100


def equation_lhs(e):
    """lhs - rhs of an equation, or the expression itself."""
    if type(e) is Expr and e.head is S("Equal") and len(e.args) == 2:
        return E("Plus", e.args[0], E("Times", -1, e.args[1]))
    return e


def compiled(ev, exprs, variables):
    """(library converter, callables of the variables) for the expressions,
    evaluated first so that definitions apply; None when one cannot be."""
    sp = sympy_mod()
    cv = conv()
    try:
        syms = [cv.to(v) for v in variables]
        fs = []
        for e in exprs:
            s = cv.to(ev.evaluate(e))
            if s.free_symbols - set(syms) or cv.opaque and s.has(*cv.opaque):
                return None
            fs.append(sp.lambdify(syms, s, modules="mpmath"))
        return cv, fs
    except LIBRARY_FAILURES:
        return None


def machine(v):
    return from_mp(nb.mp(), v, None)


def _point(arg):
    """(variable, start) pairs of {x, x0} or {{x, x0}, {y, y0}}."""
    if is_list(arg) and arg.args and all(is_list(s) for s in arg.args):
        items = arg.args
    else:
        items = (arg,)
    out = []
    for s in items:
        if is_list(s) and len(s.args) >= 2 and type(s.args[0]) is Symbol:
            out.append((s.args[0], list(s.args[1:])))
        elif type(s) is Symbol:
            out.append((s, [1]))
        else:
            return None
    return out


def _numbers(ev, xs):
    out = []
    for x in xs:
        v = ev.evaluate(E("N", x))
        if not is_number(v):
            return None
        out.append(v)
    return out


def _mp_of(m, x):
    if type(x) is Cplx:
        return m.mpc(nb.float_of(x.re), nb.float_of(x.im))
    return m.mpf(nb.float_of(x))


@builtin("FindRoot", HOLD_ALL)
def _find_root(ev, ex):
    if len(ex.args) != 2:
        return None
    eqs, arg = ev.evaluate(ex.args[0]), ev.evaluate(ex.args[1])
    point = _point(arg)
    if point is None:
        return None
    eqs = list(eqs.args) if is_list(eqs) else [eqs]
    names = [v for v, _ in point]
    c = compiled(ev, [equation_lhs(q) for q in eqs], names)
    starts = [_numbers(ev, s) for _, s in point]
    if c is None or any(s is None for s in starts):
        ev.message("FindRoot", "nlnum", "The function value is not a list of numbers with "
                   "dimensions {%d} at %s." % (len(eqs), message_form(List(names))))
        return None
    m = nb.mp()
    fs = c[1]
    with m.workprec(PREC):
        try:
            if len(fs) == 1 and len(names) == 1:
                x0 = [_mp_of(m, x) for x in starts[0]]
                r = m.findroot(fs[0], x0[0] if len(x0) == 1 else tuple(x0[:2]), maxsteps=ITERATIONS)
                roots = [r]
            else:
                x0 = [_mp_of(m, s[0]) for s in starts]
                r = m.findroot(fs, x0, maxsteps=ITERATIONS)
                roots = [r[i] for i in range(len(names))]
        except (ValueError, ZeroDivisionError, TypeError):
            ev.message("FindRoot", "cvmit", "Failed to converge to the requested accuracy or "
                       "precision within %d iterations." % ITERATIONS)
            return None
        return List([E("Rule", v, machine(x)) for v, x in zip(names, roots)])


@builtin("NSolve")
def _nsolve(ev, ex):
    a = ex.args
    if not 1 <= len(a) <= 2:
        return None
    eqs = a[0].args if is_list(a[0]) else (a[0],)
    vs = (a[1].args if is_list(a[1]) else (a[1],)) if len(a) == 2 else None
    if vs is not None and len(vs) == 1 and len(eqs) == 1:
        roots = _polynomial_roots(ev, equation_lhs(eqs[0]), vs[0])
        if roots is not None:
            return List([List([E("Rule", vs[0], r)]) for r in roots])
    sols = ev.evaluate(Expr(S("Solve"), a))
    if not is_list(sols):
        return None
    return ev.evaluate(E("N", sols))


def _polynomial_roots(ev, e, x):
    """The roots of a polynomial in x, each rounded once to a machine number,
    in the language's order (by real part, then imaginary part)."""
    sp = sympy_mod()
    cv = conv()
    try:
        p = sp.Poly(cv.to(ev.evaluate(e)), cv.to(x))
        if p.degree() < 1 or p.free_symbols - {cv.to(x)}:
            return None
        roots = p.nroots(n=30, maxsteps=200)
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
    m = nb.mp()
    out = []
    for r in roots:
        re, im = r.as_real_imag()
        v = m.mpc(re._to_mpmath(100), im._to_mpmath(100))
        out.append(machine(v))
    return sorted(out, key=lambda z: (nb.float_of(nb.parts(z)[0]), nb.float_of(nb.parts(z)[1])))


def _bounds(ev, arg, name):
    """(variable, lo, hi) with numeric or infinite bounds as mpmath values."""
    if not (is_list(arg) and len(arg.args) == 3 and type(arg.args[0]) is Symbol):
        return None
    m = nb.mp()
    out = [arg.args[0]]
    for b in arg.args[1:]:
        v = ev.evaluate(E("N", b))
        if v is INFINITY:
            out.append(m.inf)
        elif type(v) is Expr and v.head is S("Times") and v.args == (-1, INFINITY):
            out.append(-m.inf)
        elif is_number(v):
            out.append(_mp_of(m, v))
        else:
            return None
    return out


@builtin("NIntegrate", HOLD_ALL)
def _nintegrate(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    ranges = [ev.evaluate(s) for s in a[1:]]
    names = [s.args[0] if is_list(s) and s.args else None for s in ranges]
    if any(type(v) is not Symbol for v in names):
        return None
    c = compiled(ev, [a[0]], names)
    if c is None:
        ev.message("NIntegrate", "inumr", "The integrand %s has evaluated to non-numerical values "
                   "for all sampling points in the region." % message_form(ev.evaluate(a[0])))
        return None
    f = c[1][0]
    m = nb.mp()
    bound_fns = []
    for s in ranges:
        # bounds may depend on the variables before them
        lim = compiled(ev, list(s.args[1:]), names)
        if lim is None:
            return None
        bound_fns.append(lim[1])
    with m.workprec(PREC):
        def integrate(k, values):
            lo_f, hi_f = bound_fns[k]
            partial = values + [0] * (len(names) - len(values))
            lo, hi = lo_f(*partial), hi_f(*partial)
            if k == len(names) - 1:
                return m.quad(lambda t: f(*(values + [t])), [lo, hi])
            return m.quad(lambda t: integrate(k + 1, values + [t]), [lo, hi])
        try:
            return machine(integrate(0, []))
        except (ValueError, ZeroDivisionError, TypeError):
            return None


@builtin("NSum", HOLD_ALL)
def _nsum(ev, ex):
    if len(ex.args) != 2:
        return None
    b = _bounds(ev, ev.evaluate(ex.args[1]), "NSum")
    if b is None:
        return None
    c = compiled(ev, [ex.args[0]], [b[0]])
    if c is None:
        return None
    m = nb.mp()
    with m.workprec(PREC):
        try:
            return machine(m.nsum(c[1][0], [b[1], b[2]]))
        except (ValueError, ZeroDivisionError, TypeError):
            return None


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
def _find_minimum(ev, ex):
    if len(ex.args) != 2:
        return None
    f = ev.evaluate(ex.args[0])
    point = _point(ev.evaluate(ex.args[1]))
    if point is None:
        return None
    starts = [_numbers(ev, s[:1]) for _, s in point]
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


# ------------------------------------------------------------------ NDSolve

SOLUTIONS = []      # the solvers of InterpolatingFunction[domain, k]


def _unknowns(arg):
    items = arg.args if is_list(arg) else (arg,)
    return list(items) if all(type(y) is Symbol for y in items) else None


def _orders(e, names, out):
    """The highest derivative of each unknown in e."""
    if type(e) is Expr:
        h = e.head
        if type(h) is Expr and type(h.head) is Expr and h.head.head is S("Derivative") \
                and h.args and h.args[0] in names and len(h.head.args) == 1:
            out[h.args[0]] = max(out.get(h.args[0], 0), h.head.args[0])
        for x in (e.head,) + e.args:
            _orders(x, names, out)


@builtin("NDSolve")
def _ndsolve(ev, ex):
    a = ex.args
    if len(a) != 3 or not is_list(a[0]):
        return None
    ys = _unknowns(a[1])
    dom = a[2]
    if ys is None or not (is_list(dom) and len(dom.args) == 3 and type(dom.args[0]) is Symbol):
        return None
    x = dom.args[0]
    lo, hi = _numbers(ev, dom.args[1:])
    orders = {}
    for q in a[0].args:
        _orders(q, ys, orders)
    if set(orders) != set(ys):
        ev.message("NDSolve", "deqn", "Equation or list of equations expected instead of %s in "
                   "the first argument %s." % (message_form(a[0]), message_form(a[0])))
        return None
    system = _first_order_system(ev, a[0].args, ys, orders, x)
    if system is None:
        return None
    F, x0, y0 = system
    m = nb.mp()
    with m.workprec(53):
        try:
            forward = m.odefun(F, x0, y0)
            backward = m.odefun(lambda t, y: [-v for v in F(-t, y)], -x0, y0)
        except (ValueError, ZeroDivisionError, TypeError):
            return None
    out = []
    k = 0
    for y in ys:
        SOLUTIONS.append((forward, backward, x0, k))
        ident = len(SOLUTIONS) - 1
        k += orders[y]
        out.append(E("Rule", y, E("InterpolatingFunction", List([List([lo, hi])]), ident)))
    return List([List(out)])


def _first_order_system(ev, eqs, ys, orders, x):
    """F(t, state) with the state y, y', ... of each unknown, and the initial
    point and state; None when the equations do not give it."""
    sp = sympy_mod()
    cv = conv()
    initial, odes = {}, []
    for q in eqs:
        ic = _initial_value(ev, q, ys)
        if ic is not None:
            y, n, p, v = ic
            initial[(y, n)] = (p, v)
        else:
            odes.append(q)
    state = [(y, n) for y in ys for n in range(orders[y])]
    if any(s not in initial for s in state) or len({initial[s][0] for s in state}) != 1:
        return None
    try:
        t = cv.to(x)
        funcs = {y: sp.Function(y.name) for y in ys}
        highest = [sp.Derivative(funcs[y](t), (t, orders[y])) for y in ys]
        hs = [sp.Symbol("h%d" % i) for i in range(len(ys))]
        exprs = [cv.to(equation_lhs(ev.evaluate(q))).subs(dict(zip(highest, hs))) for q in odes]
        sol = sp.solve(exprs, hs, dict=True)
        if not sol:
            return None
        svars = [sp.Symbol("s%d" % i) for i in range(len(state))]
        # the highest derivatives first, so that y' is not taken for y
        subs = [(sp.Derivative(funcs[y](t), (t, n)) if n else funcs[y](t), s)
                for (y, n), s in sorted(zip(state, svars), key=lambda p: -p[0][1])]
        rates = []
        for y, n in state:
            if n + 1 < orders[y]:
                rates.append(svars[state.index((y, n + 1))])
            else:
                rates.append(sol[0][hs[ys.index(y)]].subs(subs))
        f = sp.lambdify([t] + svars, rates, modules="mpmath")
    except LIBRARY_FAILURES + (KeyError, IndexError):
        return None
    m = nb.mp()
    x0 = m.mpf(nb.float_of(initial[state[0]][0]))
    y0 = [m.mpf(nb.float_of(initial[s][1])) for s in state]
    return (lambda tt, yy: f(tt, *yy)), x0, y0


def _initial_value(ev, q, ys):
    """(y, n, point, value) of an equation y[p] == v or y'[p] == v."""
    if not (type(q) is Expr and q.head is S("Equal") and len(q.args) == 2):
        return None
    lhs, rhs = q.args
    if type(lhs) is not Expr or len(lhs.args) != 1:
        return None
    h = lhs.head
    if h in ys:
        y, n = h, 0
    elif type(h) is Expr and type(h.head) is Expr and h.head.head is S("Derivative") \
            and len(h.args) == 1 and h.args[0] in ys and len(h.head.args) == 1:
        y, n = h.args[0], h.head.args[0]
    else:
        return None
    p, v = ev.evaluate(E("N", lhs.args[0])), ev.evaluate(E("N", rhs))
    if not (is_number(p) and is_number(v)) or type(p) is Cplx or type(v) is Cplx:
        return None
    return y, n, p, v


@applied("InterpolatingFunction")
def _interpolating(ev, ex):
    h = ex.head
    if len(h.args) != 2 or type(h.args[1]) is not int or not 0 <= h.args[1] < len(SOLUTIONS):
        return None
    if len(ex.args) != 1:
        return None
    t = ev.evaluate(E("N", ex.args[0]))
    if not is_number(t) or type(t) is Cplx:
        return None
    forward, backward, x0, k = SOLUTIONS[h.args[1]]
    (lo, hi), = [(d.args[0], d.args[1]) for d in h.args[0].args]
    if nb.compare(t, lo) < 0 or nb.compare(t, hi) > 0:
        ev.message("InterpolatingFunction", "dmval", "Input value {%s} lies outside the range "
                   "of data in the interpolating function. Extrapolation will be used."
                   % message_form(t))
    m = nb.mp()
    with m.workprec(53):
        v = m.mpf(nb.float_of(t))
        try:
            y = forward(v) if v >= x0 else backward(-v)
        except (ValueError, ZeroDivisionError, TypeError):
            return None
    return machine(y[k])


declare("InterpolatingFunction")
