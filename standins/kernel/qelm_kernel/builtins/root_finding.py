"""Root finding: FindRoot and NSolve."""

from ..expr import Expr, E, S
from .. import numbers as nb
from ..printer import message_form
from ..patterns import substitute
from ..registry import builtin, HOLD_ALL
from .iterators import local_variables
from .common import is_list, List, conv, sympy_mod, LIBRARY_FAILURES
from .solver_support import (ITERATIONS, equation_lhs, compiled, start_points, numeric_values,
                             mp_of, working_precision, bits_for, result)


@builtin("FindRoot", HOLD_ALL, args=(2, None), options=True)
@local_variables
def _find_root(ev, ex):
    opts = working_precision(ev, ex.args, 2)
    if opts is None or len(opts[0]) != 2:
        return None
    (eqs, arg), digits = opts
    eqs, arg = ev.evaluate(eqs), ev.evaluate(arg)
    point = start_points(arg)
    if point is None:
        return None
    eqs = list(eqs.args) if is_list(eqs) else [eqs]
    names = [v for v, _ in point]
    c = compiled(ev, [equation_lhs(q) for q in eqs], names)
    starts = [numeric_values(ev, s) for _, s in point]
    if c is None or any(s is None for s in starts):
        _not_numbers(ev, eqs, names, starts)
        return None
    m = nb.mp()
    fs = c[1]
    with m.workprec(bits_for(digits)):
        try:
            if len(fs) == 1 and len(names) == 1:
                x0 = [mp_of(m, x) for x in starts[0]]
                r = m.findroot(fs[0], x0[0] if len(x0) == 1 else tuple(x0[:2]), maxsteps=ITERATIONS)
                roots = [r]
            else:
                x0 = [mp_of(m, s[0]) for s in starts]
                r = m.findroot(fs, x0, maxsteps=ITERATIONS)
                roots = [r[i] for i in range(len(names))]
        except (ValueError, ZeroDivisionError, TypeError):
            ev.message("FindRoot", "cvmit", "Failed to converge to the requested accuracy or "
                       "precision within %d iterations." % ITERATIONS)
            return None
        return List([E("Rule", v, result(x, digits)) for v, x in zip(names, roots)])


def _not_numbers(ev, eqs, names, starts):
    """FindRoot::nlnum, with the function's value at the start where the start is numeric."""
    at = List(names)
    value = List([equation_lhs(q) for q in eqs])
    if all(s is not None for s in starts):
        point = [ev.evaluate(E("N", s[0])) for s in starts]
        value = ev.evaluate(substitute(value, dict(zip(names, point))))
        at = "%s = %s" % (message_form(at), message_form(List(point)))
    else:
        at = message_form(at)
    ev.message("FindRoot", "nlnum", "The function value %s is not a list of numbers with "
               "dimensions {%d} at %s." % (message_form(value), len(eqs), at))


@builtin("NSolve", args=(1, 3), options=True)
def _nsolve(ev, ex):
    opts = working_precision(ev, ex.args, 1)
    if opts is None:
        return None
    a, digits = opts
    if len(a) == 3:
        # NSolve[eqns, vars, n]: the results to n digits
        if not (type(a[2]) is int and a[2] >= 1):
            return None
        a, digits = a[:2], a[2]
    eqs = a[0].args if is_list(a[0]) else (a[0],)
    vs = (a[1].args if is_list(a[1]) else (a[1],)) if len(a) == 2 else None
    if vs is not None and len(vs) == 1 and len(eqs) == 1:
        roots = _polynomial_roots(ev, equation_lhs(eqs[0]), vs[0], digits)
        if roots is not None:
            return List([List([E("Rule", vs[0], r)]) for r in roots])
    sols = ev.evaluate(Expr(S("Solve"), a))
    if not is_list(sols):
        return None
    return ev.evaluate(E("N", sols) if digits is None else E("N", sols, digits))


def _polynomial_roots(ev, e, x, digits=None):
    """The roots of a polynomial in x, each rounded once to a machine number
    (or a big real of the digits), in the language's order (by real part,
    then imaginary part)."""
    sp = sympy_mod()
    cv = conv()
    try:
        p = sp.Poly(cv.to(ev.evaluate(e)), cv.to(x))
        if p.degree() < 1 or p.free_symbols - {cv.to(x)}:
            return None
        roots = p.nroots(n=30 if digits is None else digits + 10, maxsteps=200)
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
    m = nb.mp()
    out = []
    for r in roots:
        re, im = r.as_real_imag()
        work = 100 if digits is None else nb.bits(digits) + 40
        with m.workprec(work):
            v = m.mpc(re._to_mpmath(work), im._to_mpmath(work))
            out.append(result(v, digits))
    return sorted(out, key=lambda z: (nb.float_of(nb.parts(z)[0]), nb.float_of(nb.parts(z)[1])))
