"""The elementary functions: trigonometric, hyperbolic, their inverses, Log."""
import math
import cmath

from ..expr import S, E
from ..expr import INFINITY
from .functions import Arity, numeric_function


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
    "ArcCot": ("acot", "acot", lambda x: math.atan(1 / x), lambda z: cmath.atan(1 / z), None),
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
}

for _name, (_sp, _mp, _real, _cplx, _zero) in TABLE.items():
    numeric_function(_name, {1: Arity(_sp, _mp, _real, _cplx)},
                     exact=_zero_at_zero(_zero) if _zero is not None else None)


numeric_function("ArcTan", {
    1: Arity("atan", "atan", math.atan, cmath.atan),
    2: Arity("atan2", lambda m, x, y: m.atan2(y, x)),
}, exact=lambda ev, ex: 0 if len(ex.args) == 1 and type(ex.args[0]) is int and ex.args[0] == 0
   else None)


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
    if type(b) is int and type(x) is int and b > 1 and x > 0:
        k, v = 0, 1
        while v < x:
            v *= b
            k += 1
        if v == x:
            return k
    return None


numeric_function("Log", {
    1: Arity("log", "log", math.log, cmath.log),
    2: Arity(None, lambda m, b, x: m.log(x) / m.log(b)),
}, exact=_log_exact)
