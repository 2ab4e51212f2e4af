"""Plus, Times, Power and the arithmetic around them; parts of numbers, Mod and rounding."""
import math
from fractions import Fraction
from ..expr import (Symbol, BigReal, Cplx, E, S, same, is_number, is_exact, is_rational,
    is_real_number, norm_rational)
from .. import numbers as nb
from ..evaluator import build_plus, build_times, build_power, INDET
from ..printer import message_form
from ..registry import (builtin, LISTABLE, NUMERIC_FUNCTION, ORDERLESS, FLAT,
    ONE_IDENTITY, declare, CONSTANT)
from .common import CONSTANTS, free_of_symbols, argx, overflow
from .elementary import symbolic
from .numerics import numericize


@builtin("Plus", FLAT, LISTABLE, NUMERIC_FUNCTION, ONE_IDENTITY, ORDERLESS, sorts_itself=True)
def _plus(ev, ex):
    a = ex.args
    if not a:
        return 0
    if len(a) == 1:
        return a[0]
    r = build_plus(a)
    return None if same(r, ex) else r


@builtin("Times", FLAT, LISTABLE, NUMERIC_FUNCTION, ONE_IDENTITY, ORDERLESS, sorts_itself=True)
def _times(ev, ex):
    a = ex.args
    if not a:
        return 1
    if len(a) == 1:
        return a[0]
    try:
        r = build_times(a)
    except nb.Overflow:
        return overflow(ev)
    return None if same(r, ex) else r


@builtin("Power", LISTABLE, NUMERIC_FUNCTION, ONE_IDENTITY)
def _power(ev, ex):
    a = ex.args
    if len(a) != 2:
        if len(a) == 1:
            return a[0]
        if len(a) == 0:
            return 1
        return E("Power", a[0], E("Power", *a[1:]))
    try:
        r = build_power(a[0], a[1])
    except nb.Overflow:
        return overflow(ev)
    if r is None:
        return None
    return None if same(r, ex) else r


@builtin("Sqrt", LISTABLE, NUMERIC_FUNCTION)
def _sqrt(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    return E("Power", ex.args[0], Fraction(1, 2))


@builtin("Exp", LISTABLE, NUMERIC_FUNCTION)
def _exp(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    return E("Power", S("E"), ex.args[0])


@builtin("Subtract", LISTABLE, NUMERIC_FUNCTION)
def _subtract(ev, ex):
    if len(ex.args) != 2:
        return argx(ev, ex, 2)
    return E("Plus", ex.args[0], E("Times", -1, ex.args[1]))


@builtin("Minus", LISTABLE, NUMERIC_FUNCTION)
def _minus(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    return E("Times", -1, ex.args[0])


@builtin("Divide", LISTABLE, NUMERIC_FUNCTION)
def _divide(ev, ex):
    if len(ex.args) != 2:
        return argx(ev, ex, 2)
    return E("Times", ex.args[0], E("Power", ex.args[1], -1))


@builtin("Abs", LISTABLE, NUMERIC_FUNCTION)
def _abs(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    if is_real_number(x):
        return nb.neg_real(x) if nb.sign(x) < 0 else x
    if type(x) is Cplx:
        if is_exact(x):
            return symbolic(ev, ex)
        return abs(nb.to_complex(x)) if nb.kind(x) == 2 else symbolic(ev, ex)
    if type(x) is Symbol and x.name not in CONSTANTS:
        return None
    return symbolic(ev, ex)


@builtin(("Re", "Im", "Conjugate", "Arg", "Sign"), LISTABLE, NUMERIC_FUNCTION)
def _complex_parts(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    name = ex.head.name
    if is_number(x):
        re, im = nb.parts(x)
        if name == "Re":
            return re
        if name == "Im":
            return im
        if name == "Conjugate":
            return x if type(x) is not Cplx else Cplx(re, nb.neg_real(im))
        if name == "Sign" and is_real_number(x):
            return nb.sign(x)
        if name == "Arg" and is_real_number(x):
            return 0 if nb.sign(x) >= 0 else S("Pi")
    if type(x) is Symbol:
        return None
    return symbolic(ev, ex)


@builtin(("Mod", "Quotient"), LISTABLE, NUMERIC_FUNCTION)
def _mod(ev, ex):
    if len(ex.args) != 2:
        return argx(ev, ex, 2)
    a, b = ex.args
    if not (is_real_number(a) and is_real_number(b)):
        return None
    if nb.is_zero(b):
        ev.message(ex.head.name, "indet", "Indeterminate expression %s encountered." % message_form(ex))
        return INDET
    if is_rational(a) and is_rational(b):
        q = Fraction(a) / Fraction(b)
        fl = q.numerator // q.denominator
        if ex.head.name == "Quotient":
            return fl
        return norm_rational(Fraction(a) - fl * Fraction(b))
    fa, fb = nb.float_of(a), nb.float_of(b)
    if ex.head.name == "Quotient":
        return int(math.floor(fa / fb))
    return fa - math.floor(fa / fb) * fb


@builtin(("Floor", "Ceiling", "Round", "IntegerPart", "FractionalPart"), LISTABLE, NUMERIC_FUNCTION)
def _rounding(ev, ex):
    if len(ex.args) != 1:
        return None
    x = ex.args[0]
    name = ex.head.name
    if is_real_number(x):
        if type(x) is BigReal:
            x = Fraction(nb.mp().nstr(x.value, int(x.digits) + 2)) if False else float(x.value)
        if name == "Floor":
            return math.floor(x)
        if name == "Ceiling":
            return math.ceil(x)
        if name == "Round":
            return round(x) if type(x) is not Fraction else int(round(x))
        if name == "IntegerPart":
            return int(x)
        return norm_rational(x - int(x)) if is_rational(x) else x - int(x)
    if free_of_symbols(x) and name in ("Floor", "Ceiling", "Round"):
        v = numericize(x, None)
        r = ev.evaluate(v)
        if is_real_number(r):
            return _rounding(ev, E(name, r))
    return None


declare(("Pi", "E", "EulerGamma", "GoldenRatio", "Degree", "Catalan"), CONSTANT)
declare(("I", "Infinity", "ComplexInfinity", "Indeterminate", "Integer", "Real",
         "Rational", "Complex"))
