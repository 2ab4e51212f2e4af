"""Numerical sums and integrals: NIntegrate and NSum."""

from ..expr import Expr, Symbol, E, S, is_number, INFINITY
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, HOLD_ALL
from .common import is_list
from .iterators import local_variables
from .solver_support import PREC, compiled, machine, mp_of, working_precision, bits_for, result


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
            out.append(mp_of(m, v))
        else:
            return None
    return out


@builtin("NIntegrate", HOLD_ALL, args=(2, None), options=True)
@local_variables
def _nintegrate(ev, ex):
    opts = working_precision(ev, ex.args, 2)
    if opts is None:
        return None
    a, digits = opts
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
    with m.workprec(bits_for(digits)):
        def integrate(k, values):
            lo_f, hi_f = bound_fns[k]
            partial = values + [0] * (len(names) - len(values))
            lo, hi = lo_f(*partial), hi_f(*partial)
            if k == len(names) - 1:
                return m.quad(lambda t: f(*(values + [t])), [lo, hi])
            return m.quad(lambda t: integrate(k + 1, values + [t]), [lo, hi])
        try:
            return result(integrate(0, []), digits)
        except (ValueError, ZeroDivisionError, TypeError):
            return None


@builtin("NSum", HOLD_ALL, args=(2, None), options=True, only=2)
@local_variables
def _nsum(ev, ex):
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
