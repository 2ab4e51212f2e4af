"""The elementary functions: trigonometric, hyperbolic, their inverses, Log."""
import math
import cmath
from ..expr import Symbol, BigReal, Cplx, E, S, same, is_inexact
from .. import numbers as nb
from ..evaluator import INFINITY
from ..registry import builtin, LISTABLE, NUMERIC_FUNCTION
from ..bridge import Converter, FUNCS, Opaque
from .common import CONSTANTS, argx


MATH = {
    "Sin": (math.sin, cmath.sin, "sin"), "Cos": (math.cos, cmath.cos, "cos"),
    "Tan": (math.tan, cmath.tan, "tan"),
    "Cot": (lambda x: 1 / math.tan(x), lambda z: 1 / cmath.tan(z), "cot"),
    "Sec": (lambda x: 1 / math.cos(x), lambda z: 1 / cmath.cos(z), "sec"),
    "Csc": (lambda x: 1 / math.sin(x), lambda z: 1 / cmath.sin(z), "csc"),
    "ArcSin": (math.asin, cmath.asin, "asin"), "ArcCos": (math.acos, cmath.acos, "acos"),
    "ArcTan": (math.atan, cmath.atan, "atan"),
    "Sinh": (math.sinh, cmath.sinh, "sinh"), "Cosh": (math.cosh, cmath.cosh, "cosh"),
    "Tanh": (math.tanh, cmath.tanh, "tanh"), "ArcSinh": (math.asinh, cmath.asinh, "asinh"),
    "ArcCosh": (math.acosh, cmath.acosh, "acosh"), "ArcTanh": (math.atanh, cmath.atanh, "atanh"),
    "Log": (math.log, cmath.log, "log"), "Gamma": (math.gamma, None, "gamma"),
    "Erf": (math.erf, None, "erf"), "Zeta": (None, None, "zeta"),
    "ArcCot": (lambda x: math.atan(1 / x), lambda z: cmath.atan(1 / z), "acot"),
}


# Heads whose value is a number when their arguments are numbers.
NUMERIC_HEADS = set(MATH) | {"Plus", "Times", "Power", "Sqrt", "Exp", "Abs", "Factorial",
                             "Binomial", "Re", "Im", "Conjugate", "Arg", "Sign", "Floor",
                             "Ceiling", "Round", "Mod", "Quotient", "GCD", "LCM"}


def numeric_call(name, x):
    """A function of one inexact number, or None."""
    real_f, cplx_f, mpname = MATH[name]
    if type(x) is BigReal or (type(x) is Cplx and nb.kind(x) == 1):
        m = nb.mp()
        d = nb.digits_of(x)
        with m.workprec(nb.bits(d)):
            if type(x) is Cplx:
                arg = m.mpc(nb.to_mpf(x.re, d), nb.to_mpf(x.im, d))
            else:
                arg = x.value
            try:
                v = getattr(m, mpname)(arg)
            except (ValueError, ZeroDivisionError):
                return None
            if isinstance(v, m.mpc):
                if v.imag == 0:
                    return BigReal(v.real, d)
                return Cplx(BigReal(v.real, d), BigReal(v.imag, d))
            return BigReal(v, d)
    try:
        if type(x) is Cplx:
            if cplx_f is None:
                return None
            return nb.from_complex(cplx_f(nb.to_complex(x)))
        if real_f is None:
            return None
        try:
            return real_f(nb.float_of(x))
        except ValueError:
            if cplx_f is None:
                return None
            return nb.from_complex(cplx_f(complex(nb.float_of(x))))
    except (ZeroDivisionError, OverflowError, ValueError):
        return None


def sympy_call(name, args):
    cv = Converter()
    f = FUNCS[name]
    try:
        r = f(*[cv.to(a) for a in args])
        return cv.back(r)
    except Opaque:
        return None


@builtin(tuple(MATH), LISTABLE, NUMERIC_FUNCTION)
def _math(ev, ex):
    name = ex.head.name
    a = ex.args
    if name == "Log" and len(a) == 2:
        b, x = a
        if is_inexact(b) or is_inexact(x):
            return E("Times", E("Log", x), E("Power", E("Log", b), -1))
        if type(b) is int and type(x) is int and b > 1 and x > 0:
            k = 0
            v = 1
            while v < x:
                v *= b
                k += 1
            if v == x:
                return k
        return symbolic(ev, ex)
    if len(a) != 1:
        return argx(ev, ex, 1)
    x = a[0]
    if is_inexact(x):
        r = numeric_call(name, x)
        return r
    if type(x) is Symbol and x.name not in CONSTANTS and x is not INFINITY:
        return None
    if name == "Log":
        if x == 0 and type(x) is int:
            return E("Times", -1, INFINITY)
        if x == 1 and type(x) is int:
            return 0
        if x is S("E"):
            return 1
    if name in ("Sin", "Tan", "ArcSin", "ArcTan", "Sinh", "Tanh", "ArcSinh", "ArcTanh", "Erf") \
            and x == 0 and type(x) is int:
        return 0
    if name in ("Cos", "Cosh") and x == 0 and type(x) is int:
        return 1
    return symbolic(ev, ex)


def symbolic(ev, ex):
    try:
        r = sympy_call(ex.head.name, ex.args)
    except (TypeError, ValueError, ZeroDivisionError, AttributeError):
        return None
    if r is None or same(r, ex):
        return None
    return r
