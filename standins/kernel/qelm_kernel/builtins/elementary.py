"""The elementary functions: trigonometric, hyperbolic, their inverses, Log."""
import math
import cmath

from fractions import Fraction

from ..expr import Expr, S, E, Cplx, TIMES, is_exact, is_number, is_rational, is_real_number, norm_rational
from .. import numbers as nb
from ..parser import parse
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
        if is_rational(x) and x < 0:
            # Cos[-1] is Cos[1]
            return Expr(ex.head, (-x,))
        return exact(ev, ex)
    return even


_EVEN = {"Cos", "Sec", "Cosh", "Sech"}

# Sin and Tan at r Pi in the first quadrant, in the forms the language gives
# them; the library's forms of these are sums where the language has products.
_SIN_AT = {
    Fraction(1, 12): "(-1 + Sqrt[3])/(2*Sqrt[2])", Fraction(5, 12): "(1 + Sqrt[3])/(2*Sqrt[2])",
    Fraction(1, 10): "(-1 + Sqrt[5])/4", Fraction(3, 10): "(1 + Sqrt[5])/4",
    Fraction(1, 5): "Sqrt[5/8 - Sqrt[5]/8]", Fraction(2, 5): "Sqrt[5/8 + Sqrt[5]/8]",
    Fraction(1, 8): "Sqrt[2 - Sqrt[2]]/2", Fraction(3, 8): "Sqrt[2 + Sqrt[2]]/2",
}
_TAN_AT = {
    Fraction(1, 12): "2 - Sqrt[3]", Fraction(5, 12): "2 + Sqrt[3]",
    Fraction(1, 10): "Sqrt[1 - 2/Sqrt[5]]", Fraction(3, 10): "Sqrt[1 + 2/Sqrt[5]]",
    Fraction(1, 5): "Sqrt[5 - 2*Sqrt[5]]", Fraction(2, 5): "Sqrt[5 + 2*Sqrt[5]]",
    Fraction(1, 8): "-1 + Sqrt[2]", Fraction(3, 8): "1 + Sqrt[2]",
}


def _pi_multiple(x):
    if x is S("Pi"):
        return Fraction(1)
    if (type(x) is Expr and x.head is S("Times") and len(x.args) == 2 and x.args[1] is S("Pi")
            and is_rational(x.args[0])):
        return Fraction(x.args[0])
    return None


def _tabled(ev, table, r, sign):
    text = table.get(r)
    if text is None:
        return None
    v = parse(text)[0]
    return ev.evaluate(v if sign > 0 else E("Times", -1, v))


def _trig_exact(name, zero):
    at_zero = _zero_at_zero(zero)

    def exact(ev, ex):
        r = _pi_multiple(ex.args[0])
        if r is None:
            return at_zero(ev, ex)
        sign = 1
        if name == "Tan":
            r %= 1
            if r > Fraction(1, 2):
                r, sign = 1 - r, -1
            return _tabled(ev, _TAN_AT, r, sign)
        if name == "Cos":
            r = Fraction(1, 2) - r
        r %= 2
        if r >= 1:
            r, sign = r - 1, -1
        if r > Fraction(1, 2):
            r = 1 - r
        return _tabled(ev, _SIN_AT, r, sign)
    return exact


# f[x + r Pi] for r a multiple of 1/2: (sign, function of x) by r modulo 2
_SHIFTS = {
    "Sin": ((1, "Sin"), (1, "Cos"), (-1, "Sin"), (-1, "Cos")),
    "Cos": ((1, "Cos"), (-1, "Sin"), (-1, "Cos"), (1, "Sin")),
    "Tan": ((1, "Tan"), (-1, "Cot"), (1, "Tan"), (-1, "Cot")),
    "Cot": ((1, "Cot"), (-1, "Tan"), (1, "Cot"), (-1, "Tan")),
    "Sec": ((1, "Sec"), (-1, "Csc"), (-1, "Sec"), (1, "Csc")),
    "Csc": ((1, "Csc"), (1, "Sec"), (-1, "Csc"), (-1, "Sec")),
}


def _shifted(name, exact):
    """Sin[x + 2 Pi] is Sin[x], Tan[x + Pi] is Tan[x], Sin[Pi - x] is
    Sin[x]: a term that is a multiple of Pi/2 in the argument comes out."""
    def shifted(ev, ex):
        x = ex.args[0]
        if type(x) is Expr and x.head is S("Plus"):
            for i, t in enumerate(x.args):
                r = _pi_multiple(t)
                if r is not None and (2 * r).denominator == 1:
                    sign, f = _SHIFTS[name][int(2 * r) % 4]
                    rest = E("Plus", *(x.args[:i] + x.args[i + 1:]))
                    return ev.evaluate(E("Times", sign, E(f, rest)))
        return exact(ev, ex)
    return shifted


for _name, (_sp, _mp, _real, _cplx, _zero) in TABLE.items():
    if _name in ("Sin", "Cos", "Tan"):
        _exact = _trig_exact(_name, _zero)
    else:
        _exact = _zero_at_zero(_zero) if _zero is not None else (lambda ev, ex: None)
    if _name in _SHIFTS:
        _exact = _shifted(_name, _exact)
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
    2: Arity("atan2", lambda m, x, y: _arctan2(m, x, y)),
}, exact=_arctan_exact)


def _arctan2(m, x, y):
    if isinstance(x, m.mpc) or isinstance(y, m.mpc):
        # -I Log[(x + I y)/Sqrt[x^2 + y^2]], as the language defines it
        return -1j * m.log((x + 1j * y) / m.sqrt(x * x + y * y))
    return m.atan2(y, x)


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
        if type(x) is Cplx and is_exact(x) and x.re != 0 and x.im != 0:
            # Log[1 + I] stays: only ComplexExpand takes it apart
            return ex
        if x is INFINITY or x is S("ComplexInfinity") or type(x) is Expr and x.head is TIMES \
                and len(x.args) == 2 and x.args[1] is INFINITY and is_number(x.args[0]):
            # the logarithm of any infinity goes to Infinity
            return INFINITY
        return None
    b, x = a
    (rb, eb), (rx, ex_) = _rational_power(b), _rational_power(x)
    if rb is None or rb == 1:
        return None
    if rx is None:
        if type(x) is int and x == 0:
            return E("Times", -1, INFINITY)
        if not (is_rational(x) or type(x) is Cplx and is_exact(x)):
            return None
    else:
        r = _rational_log(rb, rx)
        if r is not None:
            # Log[Sqrt[2], 8] is 6
            return norm_rational(Fraction(r) * ex_ / eb)
    # Log[2, 10] is Log[10]/Log[2], as the language defines it
    return E("Times", E("Log", x), E("Power", E("Log", b), -1))


def _rational_power(x):
    """(r, e) for a positive rational r to a rational power e, else (None, None)."""
    e = Fraction(1)
    if type(x) is Expr and x.head is S("Power") and is_rational(x.args[1]):
        x, e = x.args[0], Fraction(x.args[1])
    if is_rational(x) and x > 0:
        return Fraction(x), e
    return None, None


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
