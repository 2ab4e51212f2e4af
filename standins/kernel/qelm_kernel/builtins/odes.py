"""Ordinary differential equations solved numerically: NDSolve and the
InterpolatingFunction it gives."""

from ..expr import Expr, Symbol, Cplx, E, S, is_number
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, applied, declare
from .common import is_list, List, conv, sympy_mod, LIBRARY_FAILURES
from .solver_support import equation_lhs, numeric_values, working_precision, bits_for, result


def _solutions(ev):
    """The solvers of InterpolatingFunction[domain, k]: the session's own, so
    they go with it."""
    return ev.kept.setdefault("InterpolatingFunction", [])


def _unknowns(arg, x):
    """The unknown functions and whether each was named as applied, y[x]."""
    items = arg.args if is_list(arg) else (arg,)
    out = []
    for y in items:
        if type(y) is Symbol:
            out.append((y, False))
        elif type(y) is Expr and type(y.head) is Symbol and y.args == (x,):
            out.append((y.head, True))
        else:
            return None
    return out


def _orders(e, names, out):
    """The highest derivative of each unknown in e."""
    if type(e) is Expr:
        h = e.head
        if type(h) is Expr and type(h.head) is Expr and h.head.head is S("Derivative") \
                and h.args and h.args[0] in names and len(h.head.args) == 1:
            out[h.args[0]] = max(out.get(h.args[0], 0), h.head.args[0])
        for x in (e.head,) + e.args:
            _orders(x, names, out)


@builtin("NDSolve", args=(2, None), options=True)
def _ndsolve(ev, ex):
    opts = working_precision(ev, ex.args, 3)
    if opts is None or len(opts[0]) != 3:
        return None
    a, digits = opts
    if not is_list(a[0]):
        return None
    dom = a[2]
    if not (is_list(dom) and len(dom.args) == 3 and type(dom.args[0]) is Symbol):
        return None
    x = dom.args[0]
    named = _unknowns(a[1], x)
    if named is None:
        return None
    ys = [y for y, _ in named]
    lo, hi = numeric_values(ev, dom.args[1:])
    orders = {}
    for q in a[0].args:
        _orders(q, ys, orders)
    if set(orders) != set(ys):
        ev.message("NDSolve", "deqn", "Equation or list of equations expected instead of %s in "
                   "the first argument %s." % (message_form(a[0]), message_form(a[0])))
        return None
    system = _first_order_system(ev, a[0].args, ys, orders, x, digits)
    if system is None:
        return None
    F, x0, y0 = system
    m = nb.mp()
    with m.workprec(53 if digits is None else bits_for(digits)):
        try:
            forward = m.odefun(F, x0, y0)
            backward = m.odefun(lambda t, y: [-v for v in F(-t, y)], -x0, y0)
        except (ValueError, ZeroDivisionError, TypeError):
            return None
    out = []
    k = 0
    for y, applied_to in named:
        solutions = _solutions(ev)
        solutions.append((forward, backward, x0, k, digits))
        ident = len(solutions) - 1
        k += orders[y]
        f = E("InterpolatingFunction", List([List([lo, hi])]), ident)
        out.append(E("Rule", E(y, x), E(f, x)) if applied_to else E("Rule", y, f))
    return List([List(out)])


def _first_order_system(ev, eqs, ys, orders, x, digits):
    """F(t, state) with the state y, y', ... of each unknown, and the initial
    point and state; None when the equations do not give it."""
    sp = sympy_mod()
    cv = conv()
    initial, odes = {}, []
    for q in eqs:
        ic = _initial_value(ev, q, ys, digits)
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
    x0 = nb.to_mpf(initial[state[0]][0], digits or 16)
    y0 = [nb.to_mpf(initial[s][1], digits or 16) for s in state]
    return (lambda tt, yy: f(tt, *yy)), x0, y0


def _initial_value(ev, q, ys, digits):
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
    p, v = (ev.evaluate(E("N", y) if digits is None else E("N", y, digits))
            for y in (lhs.args[0], rhs))
    if not (is_number(p) and is_number(v)) or type(p) is Cplx or type(v) is Cplx:
        return None
    return y, n, p, v


@applied("InterpolatingFunction")
def _interpolating(ev, ex):
    h = ex.head
    solutions = _solutions(ev)
    if len(h.args) != 2 or type(h.args[1]) is not int or not 0 <= h.args[1] < len(solutions):
        return None
    if len(ex.args) != 1:
        return None
    t = ev.evaluate(E("N", ex.args[0]))
    if not is_number(t) or type(t) is Cplx:
        return None
    forward, backward, x0, k, digits = solutions[h.args[1]]
    (lo, hi), = [(d.args[0], d.args[1]) for d in h.args[0].args]
    if nb.compare(t, lo) < 0 or nb.compare(t, hi) > 0:
        ev.message("InterpolatingFunction", "dmval", "Input value {%s} lies outside the range "
                   "of data in the interpolating function. Extrapolation will be used."
                   % message_form(t))
    m = nb.mp()
    with m.workprec(53 if digits is None else bits_for(digits)):
        v = nb.to_mpf(t, digits or 16)
        try:
            y = forward(v) if v >= x0 else backward(-v)
        except (ValueError, ZeroDivisionError, TypeError):
            return None
        return result(y[k], digits)


declare("InterpolatingFunction")
