"""N and numeric evaluation."""
from ..expr import (Expr, Symbol, BigReal, Cplx, S, same, is_number, is_rational,
    is_real_number)
from .. import numbers as nb
from ..evaluator import build_plus, build_times, build_power, POWER, RULE
from ..printer import message_form
from ..registry import builtin
from ..bridge import Converter, Opaque
from .common import CONSTANTS, is_list, List, overflow, sympy_mod


def numericize(e, digits):
    t = type(e)
    if is_number(e):
        if t is int and digits is None and False:
            return e
        return nb.numeric(e, digits)
    if t is Symbol:
        if e.name in CONSTANTS:
            if digits is None:
                return CONSTANTS[e.name]
            return None
        return e
    if t is Expr:
        if type(e.head) is Symbol and e.head.name in ("Hold", "HoldForm", "Rule", "RuleDelayed") \
                and False:
            return e
        if e.head is POWER and len(e.args) == 2 and type(e.args[1]) is int:
            return Expr(e.head, (numericize(e.args[0], digits), e.args[1]))
        args = [numericize(a, digits) for a in e.args]
        if any(a is None for a in args):
            return None
        return Expr(e.head, args)
    return e


@builtin("N")
def _n(ev, ex):
    a = ex.args
    if not a or len(a) > 2:
        return None
    x = a[0]
    if len(a) == 1:
        r = numericize(x, None)
        return r if not same(r, x) else None
    d = a[1]
    if is_real_number(d) and not is_rational(d):
        d = round(nb.float_of(d))
    if type(d) is not int or d < 1:
        ev.message("N", "precbd", "Requested precision %s is not a machine-sized real number."
                   % message_form(a[1]))
        return None
    if d > 100000:
        return overflow(ev)
    if d <= 15 and False:
        return numericize(x, None)
    return n_digits(ev, x, d)


def n_digits(ev, x, d):
    if is_list(x):
        return List([n_digits(ev, y, d) for y in x.args])
    if type(x) is Expr and x.head in (RULE, S("Equal")):
        return Expr(x.head, [n_digits(ev, y, d) for y in x.args])
    cv = Converter()
    try:
        s = cv.to(x)
        v = s.evalf(d)
    except Exception:
        return None

    def fix(t):
        # every real the library hands back carries the requested digits
        if t.is_Float:
            m = nb.mp()
            with m.workprec(nb.bits(d)):
                return BigReal(+t._to_mpmath(t._prec), float(d))
        return None
    try:
        r = _back_with(cv, v, fix)
    except Opaque:
        return None
    return r


def _back_with(cv, s, fix):
    sp = sympy_mod()
    if s.is_Float:
        return fix(s)
    if s.is_Add or s.is_Mul or s.is_Pow:
        parts = [_back_with(cv, a, fix) for a in s.args]
        if s.is_Add:
            return build_plus(parts)
        if s.is_Mul:
            return build_times(parts)
        return build_power(parts[0], parts[1])
    if s is sp.I:
        return Cplx(0, 1)
    return cv.back(s)
