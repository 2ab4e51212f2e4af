"""The elementary functions: trigonometric, hyperbolic, their inverses, Log."""
import math
import cmath

from fractions import Fraction

from ..expr import Expr, S, E, TIMES, is_rational, is_real_number, norm_rational
from .. import numbers as nb
from ..expr import INFINITY, INDET
from .common import Arity
from .functions import numeric_function


def _recip(f):
    return lambda x: 1 / f(x)


def _zero_at_zero(value):
    def exact(ev, ex):
        x = ex.args[0]
        if type(x) is int and x == 0:
            return value
        return None
    return exact


# name: (library, mpmath, math, cmath, value at exact 0 or None)
TABLE = {
    "Sin": ("sin", "sin", math.sin, cmath.sin, 0),
    "Cos": ("cos", "cos", math.cos, cmath.cos, 1),
    "Tan": ("tan", "tan", math.tan, cmath.tan, 0),
    "Cot": ("cot", "cot", _recip(math.tan), _recip(cmath.tan), None),
    "Sec": ("sec", "sec", _recip(math.cos), _recip(cmath.cos), 1),
    "Csc": ("csc", "csc", _recip(math.sin), _recip(cmath.sin), None),
    "ArcSin": ("asin", "asin", math.asin, cmath.asin, 0),
    "ArcCos": ("acos", "acos", math.acos, cmath.acos, None),
    "ArcCot": ("acot", "acot", lambda x: math.copysign(math.atan2(1, abs(x)), x),
               lambda z: cmath.atan(1 / z), None),
    "ArcSec": ("asec", "asec", None, None, None),
    "ArcCsc": ("acsc", "acsc", None, None, None),
    "Sinh": ("sinh", "sinh", math.sinh, cmath.sinh, 0),
    "Cosh": ("cosh", "cosh", math.cosh, cmath.cosh, 1),
    "Tanh": ("tanh", "tanh", math.tanh, cmath.tanh, 0),
    "Coth": ("coth", "coth", _recip(math.tanh), _recip(cmath.tanh), None),
    "Sech": ("sech", "sech", _recip(math.cosh), _recip(cmath.cosh), 1),
    "Csch": ("csch", "csch", _recip(math.sinh), _recip(cmath.sinh), None),
    "ArcSinh": ("asinh", "asinh", math.asinh, cmath.asinh, 0),
    "ArcCosh": ("acosh", "acosh", math.acosh, cmath.acosh, None),
    "ArcTanh": ("atanh", "atanh", math.atanh, cmath.atanh, 0),
    "ArcCoth": ("acoth", "acoth", None, None, None),
    "ArcSech": ("asech", "asech", None, None, None),
    "ArcCsch": ("acsch", "acsch", None, None, None),
}

def _even(exact):
    """Cos[-x] is Cos[x]: an even function drops a negative coefficient (the
    library's own answer would only rewrite the argument, which is left)."""
    def even(ev, ex):
        x = ex.args[0]
        if type(x) is Expr and x.head is TIMES and is_real_number(x.args[0]) and \
                nb.sign(x.args[0]) < 0:
            return ev.evaluate(Expr(ex.head, (E("Times", -1, x),)))
        return exact(ev, ex)
    return even


_EVEN = {"Cos", "Sec", "Cosh", "Sech"}

for _name, (_sp, _mp, _real, _cplx, _zero) in TABLE.items():
    _exact = _zero_at_zero(_zero) if _zero is not None else (lambda ev, ex: None)
    numeric_function(_name, {1: Arity(_sp, _mp, _real, _cplx)},
                     exact=_even(_exact) if _name in _EVEN else _exact)


def _arctan_exact(ev, ex):
    a = ex.args
    if all(type(x) is int and x == 0 for x in a):
        if len(a) == 1:
            return 0
        ev.message("ArcTan", "indet", "Indeterminate expression ArcTan[0, 0] encountered.")
        return INDET
    return None


numeric_function("ArcTan", {
    1: Arity("atan", "atan", math.atan, cmath.atan),
    2: Arity("atan2", lambda m, x, y: m.atan2(y, x)),
}, exact=_arctan_exact)


def _log_exact(ev, ex):
    a = ex.args
    if len(a) == 1:
        x = a[0]
        if type(x) is int and x == 0:
            return E("Times", -1, INFINITY)
        if type(x) is int and x == 1:
            return 0
        if x is S("E"):
            return 1
        return None
    b, x = a
    if is_rational(b) and is_rational(x) and b > 0 and x > 0 and b != 1:
        return _rational_log(Fraction(b), Fraction(x))
    return None


def _rational_log(b, x):
    """Log[b, x] when x is a rational power of b (Log[4, 2] is 1/2), tested
    exactly: b^p == x^q for the p/q that the doubles suggest."""
    if x == 1:
        return 0
    try:
        guess = Fraction(math.log(x) / math.log(b)).limit_denominator(64)
    except (ValueError, OverflowError):
        return None
    p, q = guess.numerator, guess.denominator
    size = max(b.numerator.bit_length() + b.denominator.bit_length(),
               x.numerator.bit_length() + x.denominator.bit_length())
    if p == 0 or size * max(abs(p), q) > 1 << 20:
        return None
    if b ** p == x ** q:
        return norm_rational(guess)
    return None


numeric_function("Log", {
    1: Arity("log", "log", math.log, cmath.log),
    2: Arity(None, lambda m, b, x: m.log(x) / m.log(b)),
}, exact=_log_exact)
