"""Built-in functions. Each takes the engine and the expression with its
arguments evaluated (unless held) and returns the new expression, or None
to leave it as it stands."""
import math
import cmath
import os
import time
from fractions import Fraction

from .expr import (Expr, Symbol, BigReal, Cplx, E, S, same, is_number, is_exact,
                   is_inexact, is_int, is_rational, is_real_number, head_name,
                   NULL, TRUE, FALSE, LIST, FAILED, ABORTED, boolean, norm_rational)
from . import numbers as nb
from . import evaluator as core
from .evaluator import (build_plus, build_times, build_power, sort_key, order_key,
                        substitute, QuitKernel, Abort, PLUS, TIMES, POWER,
                        SEQUENCE, HOLD, INFINITY, CINFINITY, INDET, RULE, RULED)
from .printer import input_form, to_string, message_form

BUILTINS = {}
MAX_LIST = 10 ** 7

PROTECTED = set()


def builtin(*names):
    def deco(fn):
        for n in names:
            BUILTINS[n] = fn
        return fn
    return deco


def is_list(e):
    return type(e) is Expr and e.head is LIST


def List(items):
    return Expr(LIST, items)


def sympy_mod():
    from .bridge import load
    return load()


def contains_inexact(e):
    if is_number(e):
        return is_inexact(e)
    if type(e) is Expr:
        return any(contains_inexact(a) for a in e.args)
    return False


def free_of_symbols(e):
    """True when e is a numeric quantity: numbers, constants and functions."""
    t = type(e)
    if is_number(e):
        return True
    if t is Symbol:
        return e.name in CONSTANTS
    if t is Expr:
        return type(e.head) is Symbol and all(free_of_symbols(a) for a in e.args) \
            and e.head.name in NUMERIC_HEADS
    return False


CONSTANTS = {"Pi": math.pi, "E": math.e, "EulerGamma": 0.5772156649015329,
             "GoldenRatio": (1 + 5 ** 0.5) / 2, "Degree": math.pi / 180,
             "Catalan": 0.915965594177219}


def argx(ev, ex, n):
    name = ex.head.name
    k = len(ex.args)
    if n == 1:
        ev.message(name, "argx", "%s called with %d arguments; 1 argument is expected." % (name, k))
    else:
        ev.message(name, "argrx", "%s called with %d arguments; %d arguments are expected." % (name, k, n))


# ------------------------------------------------------------------ arithmetic

@builtin("Plus")
def _plus(ev, ex):
    a = ex.args
    if not a:
        return 0
    if len(a) == 1:
        return a[0]
    r = build_plus(a)
    return None if same(r, ex) else r


@builtin("Times")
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


def overflow(ev):
    ev.message("General", "ovfl", "Overflow occurred in computation.")
    return E("Overflow")


@builtin("Power")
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


@builtin("Sqrt")
def _sqrt(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    return E("Power", ex.args[0], Fraction(1, 2))


@builtin("Exp")
def _exp(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    return E("Power", S("E"), ex.args[0])


@builtin("Subtract")
def _subtract(ev, ex):
    if len(ex.args) != 2:
        return argx(ev, ex, 2)
    return E("Plus", ex.args[0], E("Times", -1, ex.args[1]))


@builtin("Minus")
def _minus(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    return E("Times", -1, ex.args[0])


@builtin("Divide")
def _divide(ev, ex):
    if len(ex.args) != 2:
        return argx(ev, ex, 2)
    return E("Times", ex.args[0], E("Power", ex.args[1], -1))


# ------------------------------------------------------------------ numeric functions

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
    from .bridge import Converter, FUNCS, Opaque
    conv = Converter()
    f = FUNCS[name]
    try:
        r = f(*[conv.to(a) for a in args])
        return conv.back(r)
    except Opaque:
        return None


@builtin(*MATH.keys())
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
        return _symbolic(ev, ex)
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
    return _symbolic(ev, ex)


def _symbolic(ev, ex):
    try:
        r = sympy_call(ex.head.name, ex.args)
    except (TypeError, ValueError, ZeroDivisionError, AttributeError):
        return None
    if r is None or same(r, ex):
        return None
    return r


@builtin("Abs")
def _abs(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    if is_real_number(x):
        return nb.neg_real(x) if nb.sign(x) < 0 else x
    if type(x) is Cplx:
        if is_exact(x):
            return _symbolic(ev, ex)
        return abs(nb.to_complex(x)) if nb.kind(x) == 2 else _symbolic(ev, ex)
    if type(x) is Symbol and x.name not in CONSTANTS:
        return None
    return _symbolic(ev, ex)


@builtin("Re", "Im", "Conjugate", "Arg", "Sign")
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
    return _symbolic(ev, ex)


@builtin("Factorial")
def _factorial(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    n = ex.args[0]
    if type(n) is int:
        if n < 0:
            return CINFINITY
        if n > 200000:
            return overflow(ev)
        return math.factorial(n)
    if type(n) is float:
        try:
            return math.gamma(n + 1)
        except (ValueError, OverflowError):
            return CINFINITY if n < 0 else None
    if type(n) is Fraction:
        return _symbolic(ev, ex)
    return None


@builtin("Factorial2")
def _factorial2(ev, ex):
    n = ex.args[0] if len(ex.args) == 1 else None
    if type(n) is int and 0 <= n <= 100000:
        r = 1
        while n > 1:
            r *= n
            n -= 2
        return r
    return None


@builtin("Binomial")
def _binomial(ev, ex):
    if len(ex.args) != 2:
        return argx(ev, ex, 2)
    n, k = ex.args
    if type(n) is int and type(k) is int:
        if k < 0:
            return 0
        if n >= 0:
            return math.comb(n, k) if k <= n else 0
    if is_number(n) and is_number(k) or type(n) is Expr or type(k) is Expr:
        return _symbolic(ev, ex)
    return None


@builtin("Gamma")
def _gamma(ev, ex):
    return _math(ev, ex)


@builtin("Prime")
def _prime(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    n = ex.args[0]
    if type(n) is int and n >= 1:
        if n > 10 ** 7:
            return None
        sp = sympy_mod()
        return int(sp.prime(n))
    if is_number(n):
        ev.message("Prime", "intpp", "Positive integer argument expected in %s." % message_form(ex))
    return None


@builtin("PrimeQ")
def _primeq(ev, ex):
    n = ex.args[0] if len(ex.args) == 1 else None
    if type(n) is int:
        if abs(n) < 2:
            return FALSE
        sp = sympy_mod()
        return boolean(sp.isprime(abs(n)))
    return FALSE


def _int_args(ex):
    return all(type(a) is int for a in ex.args)


@builtin("GCD", "LCM")
def _gcd(ev, ex):
    if not _int_args(ex):
        if all(is_rational(a) for a in ex.args) and ex.args:
            return _symbolic_gcd(ex)
        return None
    a = ex.args
    if ex.head.name == "GCD":
        g = 0
        for x in a:
            g = math.gcd(g, x)
        return g
    if not a:
        return 1
    r = 1
    for x in a:
        if x == 0:
            return 0
        r = abs(r * x) // math.gcd(r, x)
    return r


def _symbolic_gcd(ex):
    sp = sympy_mod()
    from .bridge import Converter
    c = Converter()
    f = sp.gcd if ex.head.name == "GCD" else sp.lcm
    r = c.to(ex.args[0])
    for x in ex.args[1:]:
        r = f(r, c.to(x))
    return c.back(r)


@builtin("Mod", "Quotient")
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


@builtin("Floor", "Ceiling", "Round", "IntegerPart", "FractionalPart")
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
        r = ev_value(ev, v)
        if is_real_number(r):
            return _rounding(ev, E(name, r))
    return None


def ev_value(ev, e):
    return ev.evaluate(e)


@builtin("FactorInteger")
def _factorinteger(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    n = ex.args[0]
    if type(n) is Fraction:
        num = _factorinteger(ev, E("FactorInteger", n.numerator))
        den = _factorinteger(ev, E("FactorInteger", n.denominator))
        items = [x for x in num.args if x.args[0] != 1] + \
            [List([x.args[0], -x.args[1]]) for x in den.args if x.args[0] != 1]
        return List(sorted(items, key=lambda p: p.args[0]))
    if type(n) is not int:
        return None
    if n in (0, 1, -1):
        return List([List([n, 1])])
    sp = sympy_mod()
    f = sp.factorint(abs(n))
    items = [List([int(p), int(k)]) for p, k in sorted(f.items())]
    if n < 0:
        items.insert(0, List([-1, 1]))
    return List(items)


@builtin("EvenQ", "OddQ")
def _evenq(ev, ex):
    n = ex.args[0] if len(ex.args) == 1 else None
    if type(n) is not int:
        return FALSE
    return boolean((n % 2 == 0) == (ex.head.name == "EvenQ"))


@builtin("IntegerQ")
def _integerq(ev, ex):
    return boolean(len(ex.args) == 1 and type(ex.args[0]) is int)


@builtin("NumberQ")
def _numberq(ev, ex):
    return boolean(len(ex.args) == 1 and is_number(ex.args[0]))


@builtin("NumericQ")
def _numericq(ev, ex):
    return boolean(len(ex.args) == 1 and free_of_symbols(ex.args[0]))


@builtin("StringQ")
def _stringq(ev, ex):
    return boolean(len(ex.args) == 1 and type(ex.args[0]) is str)


@builtin("ListQ")
def _listq(ev, ex):
    return boolean(len(ex.args) == 1 and is_list(ex.args[0]))


# ------------------------------------------------------------------ N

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
    from .bridge import Converter, Opaque
    if is_list(x):
        return List([n_digits(ev, y, d) for y in x.args])
    if type(x) is Expr and x.head in (RULE, S("Equal")):
        return Expr(x.head, [n_digits(ev, y, d) for y in x.args])
    sp = sympy_mod()
    conv = Converter()
    try:
        s = conv.to(x)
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
        r = _back_with(conv, v, fix)
    except Opaque:
        return None
    return r


def _back_with(conv, s, fix):
    sp = sympy_mod()
    if s.is_Float:
        return fix(s)
    if s.is_Add or s.is_Mul or s.is_Pow:
        parts = [_back_with(conv, a, fix) for a in s.args]
        if s.is_Add:
            return build_plus(parts)
        if s.is_Mul:
            return build_times(parts)
        return build_power(parts[0], parts[1])
    if s is sp.I:
        return Cplx(0, 1)
    return conv.back(s)


# ------------------------------------------------------------------ algebra via the library

def _conv():
    from .bridge import Converter
    return Converter()


def _lib(ev, ex, fn):
    from .bridge import Opaque
    conv = _conv()
    try:
        args = [conv.to(a) for a in ex.args]
        r = fn(conv, *args)
        if r is None:
            return None
        out = conv.back(r) if not isinstance(r, (Expr, int, Symbol, str, Fraction)) else r
    except Opaque:
        return None
    except (NotImplementedError, ValueError, TypeError, AttributeError, ZeroDivisionError,
            RecursionError) as err:
        return None
    if same(out, ex):
        return None
    return out


@builtin("Expand")
def _expand(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    if is_number(ex.args[0]) or type(ex.args[0]) is Symbol:
        return ex.args[0]
    r = _lib(ev, ex, lambda c, x: sympy_mod().expand(x))
    return r if r is not None else ex.args[0]


@builtin("Factor")
def _factor(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    if is_number(ex.args[0]) or type(ex.args[0]) is Symbol:
        return ex.args[0]
    r = _lib(ev, ex, lambda c, x: sympy_mod().factor(x))
    return r if r is not None else ex.args[0]


@builtin("Simplify", "FullSimplify")
def _simplify(ev, ex):
    if not ex.args:
        return None
    x = ex.args[0]
    if is_number(x) or type(x) is Symbol or type(x) is str:
        return x
    if is_list(x):
        return List([E(ex.head.name, y) for y in x.args])
    if type(x) is Expr and x.head in (S("Equal"), RULE):
        return Expr(x.head, [E(ex.head.name, y) for y in x.args])
    r = _lib(ev, E("Simplify", x), lambda c, y: sympy_mod().simplify(y))
    return r if r is not None else x


@builtin("Together")
def _together(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    sp = sympy_mod()
    r = _lib(ev, ex, lambda c, x: sp.factor_terms(sp.together(x)))
    return r if r is not None else ex.args[0]


@builtin("Apart")
def _apart(ev, ex):
    if not ex.args:
        return None
    sp = sympy_mod()
    r = _lib(ev, ex, lambda c, x, *v: sp.apart(x, *v))
    return r if r is not None else ex.args[0]


@builtin("Cancel")
def _cancel(ev, ex):
    sp = sympy_mod()
    r = _lib(ev, ex, lambda c, x: sp.cancel(x))
    return r if r is not None else (ex.args[0] if ex.args else None)


def _valid_var(ev, name, v):
    if type(v) is Symbol and v.name not in CONSTANTS:
        return True
    if type(v) is Expr and type(v.head) is Symbol and v.head.name not in BUILTINS:
        return True
    ev.message(name, "ivar", "%s is not a valid variable." % message_form(v))
    return False


@builtin("D")
def _d(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    f = a[0]
    if is_list(f):
        return List([Expr(ex.head, (y,) + a[1:]) for y in f.args])
    specs = []
    for v in a[1:]:
        if is_list(v) and len(v.args) == 2 and type(v.args[1]) is int:
            if not _valid_var(ev, "D", v.args[0]):
                return None
            specs.append((v.args[0], v.args[1]))
        else:
            if not _valid_var(ev, "D", v):
                return None
            specs.append((v, 1))
    sp = sympy_mod()
    from .bridge import Opaque
    conv = _conv()
    try:
        s = conv.to(f)
        for v, n in specs:
            s = sp.diff(s, conv.to(v), n)
        return conv.back(s)
    except (Opaque, ValueError, TypeError):
        return None


@builtin("Integrate")
def _integrate(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    f = a[0]
    if is_list(f):
        return List([Expr(ex.head, (y,) + a[1:]) for y in f.args])
    sp = sympy_mod()
    from .bridge import Opaque
    conv = _conv()
    try:
        s = conv.to(f)
        for v in a[1:]:
            if is_list(v) and len(v.args) == 3:
                if not _valid_var(ev, "Integrate", v.args[0]):
                    return None
                var, lo, hi = (conv.to(y) for y in v.args)
                s = sp.integrate(s, (var, lo, hi))
            else:
                if not _valid_var(ev, "Integrate", v):
                    return None
                s = sp.integrate(s, conv.to(v))
        if s.has(sp.Integral):
            return None
        if isinstance(s, sp.Piecewise):
            s = s.args[0][0]
        r = conv.back(s)
    except (Opaque, ValueError, TypeError, NotImplementedError, AttributeError):
        return None
    return r


@builtin("Limit")
def _limit(ev, ex):
    a = ex.args
    if len(a) < 2 or not (type(a[1]) is Expr and a[1].head is RULE and len(a[1].args) == 2):
        return None
    sp = sympy_mod()
    from .bridge import Opaque
    conv = _conv()
    direction = "+-"
    for opt in a[2:]:
        if type(opt) is Expr and opt.head is RULE and opt.args[0] is S("Direction"):
            d = opt.args[1]
            direction = "-" if d == 1 else "+" if d == -1 else "+-"
    try:
        f = conv.to(a[0])
        v = conv.to(a[1].args[0])
        p = conv.to(a[1].args[1])
        if p.is_infinite:
            direction = "+" if direction == "+-" else direction
            r = sp.limit(f, v, p)
        elif direction == "+-":
            r1 = sp.limit(f, v, p, "+")
            r2 = sp.limit(f, v, p, "-")
            r = r1 if r1 == r2 else (sp.zoo if r1.is_infinite and r2.is_infinite else None)
            if r is None:
                return INDET
        else:
            r = sp.limit(f, v, p, direction)
        if isinstance(r, sp.Limit):
            return None
        return conv.back(r)
    except (Opaque, ValueError, TypeError, NotImplementedError):
        return None


@builtin("Series")
def _series(ev, ex):
    a = ex.args
    if len(a) != 2 or not (is_list(a[1]) and len(a[1].args) == 3 and type(a[1].args[2]) is int):
        return None
    sp = sympy_mod()
    from .bridge import Opaque
    conv = _conv()
    xv, x0, n = a[1].args
    try:
        f = conv.to(a[0])
        x = conv.to(xv)
        p = conv.to(x0)
        t = sp.Dummy("t")
        g = f.subs(x, p + t)
        s = sp.series(g, t, 0, n + 1).removeO()
        terms = {}
        dens = [1]
        for term in sp.Add.make_args(sp.expand(s)):
            c, k = term.as_coeff_exponent(t)
            if c.has(t) or not k.is_Rational:
                return None
            k = Fraction(int(k.p), int(k.q))
            dens.append(k.denominator)
            terms[k] = terms.get(k, 0) + c
        den = 1
        for d in dens:
            den = den * d // math.gcd(den, d)
        if not terms:
            nmin = n + 1
        else:
            nmin = min(k for k in terms)
        nmin_i = int(nmin * den)
        nmax_i = (n + 1) * den
        coeffs = []
        for i in range(nmin_i, nmax_i):
            k = Fraction(i, den)
            c = terms.get(k, 0)
            coeffs.append(conv.back(sp.sympify(c)) if c != 0 else 0)
        while coeffs and coeffs[-1] == 0 and type(coeffs[-1]) is int:
            coeffs.pop()
        while coeffs and coeffs[0] == 0 and type(coeffs[0]) is int:
            coeffs.pop(0)
            nmin_i += 1
        if not coeffs:
            nmin_i = nmax_i
        return E("SeriesData", xv, x0, List(coeffs), nmin_i, nmax_i, den)
    except (Opaque, ValueError, TypeError, NotImplementedError):
        return None


@builtin("Normal")
def _normal(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    if type(x) is Expr and x.head is S("SeriesData") and len(x.args) == 6:
        xv, x0, coeffs, nmin, nmax, den = x.args
        base = xv if x0 == 0 else E("Plus", xv, E("Times", -1, x0))
        return E("Plus", *[E("Times", c, E("Power", base, Fraction(nmin + i, den)))
                           for i, c in enumerate(coeffs.args)])
    return x


@builtin("Solve")
def _solve(ev, ex):
    a = ex.args
    if len(a) < 1:
        return None
    eqs = a[0].args if is_list(a[0]) else (a[0],)
    if len(a) >= 2:
        vs = a[1].args if is_list(a[1]) else (a[1],)
    else:
        vs = None
    sp = sympy_mod()
    from .bridge import Opaque
    conv = _conv()
    try:
        seqs = []
        for q in eqs:
            if q is TRUE:
                continue
            if q is FALSE:
                return List([])
            if type(q) is Expr and q.head is S("Equal") and len(q.args) == 2:
                seqs.append(conv.to(q.args[0]) - conv.to(q.args[1]))
            elif type(q) is Expr and q.head is S("And"):
                seqs.extend(conv.to(z.args[0]) - conv.to(z.args[1]) for z in q.args)
            else:
                ev.message("Solve", "eqf", "%s is not a well-formed equation." % message_form(q))
                return None
        if vs is None:
            syms = set()
            for s in seqs:
                syms |= s.free_symbols
            svars = sorted(syms, key=lambda s: s.name)
            vs = [conv.back(s) for s in svars]
        else:
            for v in vs:
                if not _valid_var(ev, "Solve", v):
                    return None
            svars = [conv.to(v) for v in vs]
        if not seqs:
            return List([List([])])
        sols = sp.solve(seqs, svars, dict=True)
    except (Opaque, NotImplementedError, ValueError, TypeError, AttributeError):
        return None
    out = []
    for sol in sols:
        rules = []
        for v, sv in zip(vs, svars):
            if sv in sol:
                rules.append(E("Rule", v, conv.back(sol[sv])))
        out.append(List(rules))
    try:
        out.sort(key=lambda r: [order_key(x.args[1]) for x in r.args])
    except TypeError:
        pass
    return List(out)


# ------------------------------------------------------------------ iteration

def iterator_values(ev, bounds, name):
    """(variable or None, list of values) for an iterator, or None."""
    if not is_list(bounds):
        n = ev.evaluate(bounds)
        if is_real_number(n):
            k = int(math.floor(nb.float_of(n)))
            return None, list(range(1, k + 1))
        ev.message(name, "itform", "Argument %s at position 2 does not have the correct form "
                   "for an iterator." % message_form(bounds))
        return False
    parts = bounds.args
    if len(parts) == 1:
        n = ev.evaluate(parts[0])
        if is_real_number(n):
            return None, list(range(1, int(math.floor(nb.float_of(n))) + 1))
        return False
    var = parts[0]
    if type(var) is not Symbol:
        ev.message(name, "itraw", "Raw object %s cannot be used as an iterator." % message_form(var))
        return False
    vals = [ev.evaluate(p) for p in parts[1:]]
    if len(vals) == 1:
        if is_list(vals[0]):
            return var, list(vals[0].args)
        lo, hi, step = 1, vals[0], 1
    elif len(vals) == 2:
        lo, hi, step = vals[0], vals[1], 1
    else:
        lo, hi, step = vals[0], vals[1], vals[2]
    if not (is_real_number(lo) and is_real_number(hi) and is_real_number(step)):
        return var, None
    if nb.is_zero(step):
        return False
    count = nb.float_of(build_plus([hi, build_times([-1, lo])])) / nb.float_of(step)
    if count > MAX_LIST:
        raise TooBig()
    out = []
    v = lo
    k = int(math.floor(count + 1e-12)) + 1
    for _ in range(max(k, 0)):
        out.append(v)
        v = nb.add(v, step)
    return var, out


class TooBig(Exception):
    pass


def with_binding(ev, var, value, body):
    if var is None:
        return ev.evaluate(body)
    saved = ev.own.get(var)
    ev.own[var] = value
    try:
        return ev.evaluate(body)
    finally:
        if saved is None:
            ev.own.pop(var, None)
        else:
            ev.own[var] = saved


def iterate(ev, body, specs, name, combine):
    if not specs:
        return [ev.evaluate(body)]
    it = iterator_values(ev, specs[0], name)
    if it is False:
        return None
    var, values = it
    if values is None:
        return None
    out = []
    for v in values:
        if len(specs) == 1:
            out.append(with_binding(ev, var, v, body))
        else:
            def inner():
                return iterate(ev, body, specs[1:], name, combine)
            saved = ev.own.get(var) if var is not None else None
            if var is not None:
                ev.own[var] = v
            try:
                r = inner()
            finally:
                if var is not None:
                    if saved is None:
                        ev.own.pop(var, None)
                    else:
                        ev.own[var] = saved
            if r is None:
                return None
            out.append(combine(r))
    return out


@builtin("Table")
def _table(ev, ex):
    a = ex.args
    if len(a) < 1:
        return None
    if len(a) == 1:
        return ev.evaluate(a[0])
    try:
        r = iterate(ev, a[0], list(a[1:]), "Table", List)
    except TooBig:
        return too_big(ev)
    return None if r is None else List(r)


def too_big(ev):
    ev.message("General", "nomem", "The current computation was aborted because there was "
               "insufficient memory available.")
    return ABORTED


@builtin("Do")
def _do(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    try:
        r = iterate(ev, a[0], list(a[1:]), "Do", lambda r: NULL)
    except TooBig:
        return too_big(ev)
    except _Break:
        return NULL
    return None if r is None else NULL


class _Break(Exception):
    pass


@builtin("Sum", "Product")
def _sum(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    name = ex.head.name
    combine = build_plus if name == "Sum" else build_times
    try:
        bounds = a[1]
        if len(a) == 2:
            it = iterator_values(ev, bounds, name)
            if it is False:
                return None
            var, values = it
            if values is not None and len(values) <= 100000:
                vals = []
                for v in values:
                    vals.append(with_binding(ev, var, v, a[0]))
                return ev.evaluate(combine(vals)) if vals else (0 if name == "Sum" else 1)
            return _symbolic_sum(ev, ex, name)
        inner = Expr(ex.head, (a[0],) + a[2:])
        return E(name, inner, bounds)
    except TooBig:
        return _symbolic_sum(ev, ex, name)


def _symbolic_sum(ev, ex, name):
    a = ex.args
    bounds = a[1]
    if not is_list(bounds) or len(bounds.args) not in (2, 3):
        return None
    sp = sympy_mod()
    from .bridge import Opaque
    conv = _conv()
    try:
        f = conv.to(ev.evaluate(a[0]))
        var = conv.to(bounds.args[0])
        if len(bounds.args) == 2:
            lo, hi = sp.Integer(1), conv.to(ev.evaluate(bounds.args[1]))
        else:
            lo, hi = conv.to(ev.evaluate(bounds.args[1])), conv.to(ev.evaluate(bounds.args[2]))
        fn = sp.summation if name == "Sum" else sp.product
        r = fn(f, (var, lo, hi))
        if r.has(sp.Sum) or r.has(sp.Product):
            return None
        if r.free_symbols and r.is_polynomial() if hasattr(r, "is_polynomial") else False:
            r = sp.factor(r)
        return conv.back(r)
    except (Opaque, NotImplementedError, ValueError, TypeError, AttributeError):
        return None


@builtin("Range")
def _range(ev, ex):
    a = ex.args
    if not 1 <= len(a) <= 3 or not all(is_real_number(x) for x in a):
        return None
    if len(a) == 1:
        lo, hi, step = 1, a[0], 1
    elif len(a) == 2:
        lo, hi, step = a[0], a[1], 1
    else:
        lo, hi, step = a
    if nb.is_zero(step):
        ev.message("Range", "range", "Range specification in %s does not have appropriate bounds."
                   % message_form(ex))
        return None
    count = (nb.float_of(hi) - nb.float_of(lo)) / nb.float_of(step)
    if count > MAX_LIST:
        return too_big(ev)
    out = []
    v = lo
    for _ in range(max(int(math.floor(count + 1e-12)) + 1, 0)):
        out.append(v)
        v = nb.add(v, step)
    return List(out)


@builtin("While")
def _while(ev, ex):
    a = ex.args
    if not a:
        return None
    try:
        while ev.evaluate(a[0]) is TRUE:
            if len(a) > 1:
                ev.evaluate(a[1])
    except _Break:
        pass
    return NULL


@builtin("For")
def _for(ev, ex):
    a = ex.args
    if len(a) < 3:
        return None
    ev.evaluate(a[0])
    try:
        while ev.evaluate(a[1]) is TRUE:
            if len(a) > 3:
                ev.evaluate(a[3])
            ev.evaluate(a[2])
    except _Break:
        pass
    return NULL


@builtin("Break")
def _break(ev, ex):
    raise _Break()


@builtin("Nest")
def _nest(ev, ex):
    a = ex.args
    if len(a) != 3 or type(a[2]) is not int or a[2] < 0:
        return None
    x = a[1]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
    return x


@builtin("NestList")
def _nestlist(ev, ex):
    a = ex.args
    if len(a) != 3 or type(a[2]) is not int or a[2] < 0 or a[2] > MAX_LIST:
        return None
    x = a[1]
    out = [x]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
        out.append(x)
    return List(out)


# ------------------------------------------------------------------ lists

@builtin("Length")
def _length(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    return len(x.args) if type(x) is Expr else 0


def part_of(ev, x, k, whole):
    if type(k) is int:
        if type(x) is not Expr:
            raise PartError("partd", "Part specification %s is longer than depth of object." % message_form(whole))
        n = len(x.args)
        if k == 0:
            return x.head
        if not 1 <= abs(k) <= n:
            raise PartError("partw", "Part %d of %s does not exist." % (k, message_form(x)))
        return x.args[k - 1] if k > 0 else x.args[n + k]
    if is_list(k):
        return Expr(x.head if type(x) is Expr else LIST, [part_of(ev, x, i, whole) for i in k.args])
    if k is S("All"):
        return x
    raise PartError("pkspec1", "The expression %s cannot be used as a part specification." % message_form(k))


class PartError(Exception):
    def __init__(self, tag, text):
        Exception.__init__(self, text)
        self.tag, self.text = tag, text


@builtin("Part")
def _part(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    x = a[0]
    try:
        return _part_rec(ev, x, list(a[1:]), ex)
    except PartError as e:
        ev.message("Part", e.tag, e.text)
        return None


def _part_rec(ev, x, specs, whole):
    if not specs:
        return x
    k = specs[0]
    if k is S("All") or is_list(k):
        items = x.args if k is S("All") else [part_of(ev, x, i, whole) for i in k.args]
        if type(x) is not Expr:
            raise PartError("partd", "Part specification %s is longer than depth of object."
                            % message_form(whole))
        return Expr(x.head, [_part_rec(ev, y, specs[1:], whole) for y in items])
    return _part_rec(ev, part_of(ev, x, k, whole), specs[1:], whole)


def _need_list(ev, ex, x):
    if type(x) is Expr:
        return True
    ev.message(ex.head.name, "normal", "Nonatomic expression expected at position 1 in %s."
               % message_form(ex))
    return False


@builtin("First", "Last", "Rest", "Most")
def _first(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    if not _need_list(ev, ex, x):
        return None
    name = ex.head.name
    if not x.args:
        ev.message(name, "nofirst" if name == "First" else "nolast" if name == "Last" else "norest",
                   "%s has zero length and no %s element." % (message_form(x), name.lower())
                   if name in ("First", "Last") else "Cannot take %s of expression %s with length zero."
                   % (name, message_form(x)))
        return None
    if name == "First":
        return x.args[0]
    if name == "Last":
        return x.args[-1]
    if name == "Rest":
        return Expr(x.head, x.args[1:])
    return Expr(x.head, x.args[:-1])


@builtin("Append", "Prepend")
def _append(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not Expr:
        return None
    x, y = ex.args
    return Expr(x.head, x.args + (y,) if ex.head.name == "Append" else (y,) + x.args)


@builtin("Join")
def _join(ev, ex):
    if not all(is_list(x) for x in ex.args):
        return None
    items = []
    for x in ex.args:
        items.extend(x.args)
    return List(items)


@builtin("Reverse")
def _reverse(ev, ex):
    if len(ex.args) != 1 or type(ex.args[0]) is not Expr:
        return None
    x = ex.args[0]
    return Expr(x.head, reversed(x.args))


@builtin("Sort")
def _sort(ev, ex):
    if len(ex.args) != 1 or type(ex.args[0]) is not Expr:
        return None
    x = ex.args[0]
    return Expr(x.head, core._safe_sorted(x.args, sort_key))


@builtin("Total")
def _total(ev, ex):
    if len(ex.args) != 1 or not is_list(ex.args[0]):
        return None
    return Expr(PLUS, ex.args[0].args)


@builtin("Max", "Min")
def _max(ev, ex):
    items = []
    for x in ex.args:
        if is_list(x):
            items.extend(x.args)
        else:
            items.append(x)
    if not items:
        return E("Times", -1 if ex.head.name == "Max" else 1, INFINITY)
    if all(is_real_number(x) for x in items):
        best = items[0]
        for x in items[1:]:
            c = nb.compare(x, best)
            if (c > 0) if ex.head.name == "Max" else (c < 0):
                best = x
        return best
    return None


@builtin("Flatten")
def _flatten(ev, ex):
    if len(ex.args) != 1 or type(ex.args[0]) is not Expr:
        return None
    x = ex.args[0]
    out = []

    def walk(y):
        for z in y.args:
            if type(z) is Expr and same(z.head, x.head):
                walk(z)
            else:
                out.append(z)
    walk(x)
    return Expr(x.head, out)


@builtin("Take", "Drop")
def _take(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not Expr or type(ex.args[1]) is not int:
        return None
    x, n = ex.args
    items = x.args
    if abs(n) > len(items):
        ev.message(ex.head.name, "take", "Cannot take positions %s through %s in %s."
                   % ((1, n) if n > 0 else (n, -1)) + (message_form(x),))
        return None
    if ex.head.name == "Take":
        return Expr(x.head, items[:n] if n >= 0 else items[n:])
    return Expr(x.head, items[n:] if n >= 0 else items[:n])


@builtin("Map")
def _map(ev, ex):
    if len(ex.args) != 2:
        return None
    f, x = ex.args
    if type(x) is not Expr:
        return x
    return Expr(x.head, [Expr(f, (y,)) for y in x.args])


@builtin("Apply")
def _apply(ev, ex):
    a = ex.args
    if len(a) == 3 and same(a[2], List([1])):
        f, x = a[0], a[1]
        if type(x) is not Expr:
            return x
        return Expr(x.head, [Expr(f, y.args) if type(y) is Expr else y for y in x.args])
    if len(a) != 2:
        return None
    f, x = a
    if type(x) is not Expr:
        return x
    return Expr(f, x.args)


@builtin("Select")
def _select(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not Expr:
        return None
    x, f = ex.args
    return Expr(x.head, [y for y in x.args if ev.evaluate(Expr(f, (y,))) is TRUE])


@builtin("Head")
def _head(ev, ex):
    if len(ex.args) != 1:
        return None
    x = ex.args[0]
    if type(x) is Expr:
        return x.head
    return S(head_name(x))


@builtin("MemberQ")
def _memberq(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not Expr:
        return None
    x, p = ex.args
    return boolean(any(next(ev.matcher.match(p, y, {}), None) is not None for y in x.args))


@builtin("FreeQ")
def _freeq(ev, ex):
    if len(ex.args) != 2:
        return None
    x, p = ex.args

    def has(y):
        if next(ev.matcher.match(p, y, {}), None) is not None:
            return True
        if type(y) is Expr:
            return has(y.head) or any(has(z) for z in y.args)
        return False
    return boolean(not has(x))


@builtin("Dimensions")
def _dimensions(ev, ex):
    x = ex.args[0] if ex.args else None
    dims = []
    while is_list(x):
        dims.append(len(x.args))
        if not x.args or not all(is_list(y) and len(y.args) == len(x.args[0].args) for y in x.args):
            break
        x = x.args[0]
    return List(dims)


@builtin("Dot")
def _dot(ev, ex):
    if len(ex.args) != 2:
        return None
    a, b = ex.args
    if is_list(a) and is_list(b) and len(a.args) == len(b.args) and \
            not any(is_list(x) for x in a.args) and not any(is_list(x) for x in b.args):
        return E("Plus", *[E("Times", x, y) for x, y in zip(a.args, b.args)])
    return None


# ------------------------------------------------------------------ logic and comparison

def num_value(ev, x):
    """A real number for x when it is numeric, else None."""
    if is_number(x):
        return x
    if free_of_symbols(x):
        v = ev.evaluate(numericize(x, None))
        if is_number(v):
            return v
    return None


def _close(a, b):
    if is_exact(a) and is_exact(b):
        return a == b if type(a) is not Cplx else same(a, b)
    try:
        za, zb = nb.to_complex(a), nb.to_complex(b)
    except nb.Overflow:
        return False
    scale = max(abs(za), abs(zb))
    return abs(za - zb) <= scale * 2.0 ** -45 or za == zb


@builtin("Equal", "Unequal")
def _equal(ev, ex):
    a = ex.args
    eq = ex.head.name == "Equal"
    if len(a) < 2:
        return TRUE
    results = []
    for x, y in zip(a, a[1:]):
        r = equal2(ev, x, y)
        if r is None:
            return None
        results.append(r)
    if eq:
        return boolean(all(results))
    if len(a) == 2:
        return boolean(not results[0])
    return None


def equal2(ev, x, y):
    if same(x, y):
        return True
    if type(x) is str or type(y) is str:
        return False if type(x) is str and type(y) is str else None
    if is_list(x) and is_list(y):
        if len(x.args) != len(y.args):
            return False
        rs = [equal2(ev, p, q) for p, q in zip(x.args, y.args)]
        if any(r is False for r in rs):
            return False
        return True if all(rs) else None
    vx, vy = num_value(ev, x), num_value(ev, y)
    if vx is not None and vy is not None:
        return _close(vx, vy)
    if (x is TRUE or x is FALSE) and (y is TRUE or y is FALSE):
        return False
    return None


@builtin("Less", "Greater", "LessEqual", "GreaterEqual")
def _less(ev, ex):
    a = ex.args
    name = ex.head.name
    vals = [num_value(ev, x) for x in a]
    if any(v is None or type(v) is Cplx for v in vals):
        for v, x in zip(vals, a):
            if type(v) is Cplx:
                ev.message(name, "nord", "Invalid comparison with %s attempted." % message_form(x))
        return None
    for v, w in zip(vals, vals[1:]):
        c = nb.compare(v, w)
        ok = {"Less": c < 0, "Greater": c > 0, "LessEqual": c <= 0, "GreaterEqual": c >= 0}[name]
        if not ok:
            return FALSE
    return TRUE


@builtin("SameQ", "UnsameQ")
def _sameq(ev, ex):
    a = ex.args
    r = all(same(x, y) for x, y in zip(a, a[1:]))
    return boolean(r if ex.head.name == "SameQ" else not r)


@builtin("And", "Or")
def _and(ev, ex):
    is_and = ex.head.name == "And"
    rest = []
    for x in ex.args:
        v = ev.evaluate(x)
        if v is (FALSE if is_and else TRUE):
            return v
        if v is (TRUE if is_and else FALSE):
            continue
        rest.append(v)
    if not rest:
        return TRUE if is_and else FALSE
    if len(rest) == 1:
        return rest[0]
    r = Expr(ex.head, rest)
    return None if same(r, ex) else r


@builtin("Not")
def _not(ev, ex):
    if len(ex.args) != 1:
        return None
    x = ex.args[0]
    if x is TRUE:
        return FALSE
    if x is FALSE:
        return TRUE
    return None


@builtin("TrueQ")
def _trueq(ev, ex):
    return boolean(len(ex.args) == 1 and ex.args[0] is TRUE)


@builtin("If")
def _if(ev, ex):
    a = ex.args
    if not 2 <= len(a) <= 4:
        return None
    c = a[0]
    if c is TRUE:
        return a[1]
    if c is FALSE:
        return a[2] if len(a) >= 3 else NULL
    if len(a) == 4:
        return a[3]
    return None


@builtin("Which")
def _which(ev, ex):
    a = ex.args
    for i in range(0, len(a) - 1, 2):
        c = ev.evaluate(a[i])
        if c is TRUE:
            return a[i + 1]
        if c is not FALSE:
            return None
    return NULL


@builtin("Boole")
def _boole(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    return 1 if x is TRUE else 0 if x is FALSE else None


# ------------------------------------------------------------------ rules

def replace_all(ev, x, rules):
    for lhs, rhs, delayed in rules:
        for b in ev.matcher.match(lhs, x, {}):
            return substitute(rhs, b), True
    if type(x) is Expr:
        changed = False
        h, ch = replace_all(ev, x.head, rules)
        changed = ch
        args = []
        for a in x.args:
            r, c = replace_all(ev, a, rules)
            changed = changed or c
            args.append(r)
        if changed:
            return Expr(h, args), True
    return x, False


def rule_list(ev, r, name):
    items = r.args if is_list(r) else (r,)
    out = []
    for it in items:
        if type(it) is Expr and (it.head is RULE or it.head is RULED) and len(it.args) == 2:
            out.append((it.args[0], it.args[1], it.head is RULED))
        else:
            ev.message(name, "reps", "%s is not a list of replacement rules." % message_form(r))
            return None
    return out


@builtin("ReplaceAll")
def _replaceall(ev, ex):
    if len(ex.args) != 2:
        return None
    x, r = ex.args
    if is_list(r) and r.args and all(is_list(y) for y in r.args):
        return List([E("ReplaceAll", x, y) for y in r.args])
    rules = rule_list(ev, r, "ReplaceAll")
    if rules is None:
        return None
    return replace_all(ev, x, rules)[0]


@builtin("ReplaceRepeated")
def _replacerepeated(ev, ex):
    if len(ex.args) != 2:
        return None
    x, r = ex.args
    rules = rule_list(ev, r, "ReplaceRepeated")
    if rules is None:
        return None
    for _ in range(65536):
        y, changed = replace_all(ev, x, rules)
        y = ev.evaluate(y)
        if not changed or same(y, x):
            return y
        x = y
    ev.message("ReplaceRepeated", "rrlim", "Exiting after %s scanned 65536 times." % message_form(ex.args[0]))
    return x


@builtin("Replace")
def _replace(ev, ex):
    if len(ex.args) != 2:
        return None
    rules = rule_list(ev, ex.args[1], "Replace")
    if rules is None:
        return None
    for lhs, rhs, d in rules:
        for b in ev.matcher.match(lhs, ex.args[0], {}):
            return substitute(rhs, b)
    return ex.args[0]


# ------------------------------------------------------------------ assignments

@builtin("Set")
def _set(ev, ex):
    if len(ex.args) != 2:
        return None
    return ev.define(ex.args[0], ex.args[1], False, "Set")


@builtin("SetDelayed")
def _setdelayed(ev, ex):
    if len(ex.args) != 2:
        return None
    return ev.define(ex.args[0], ex.args[1], True, "SetDelayed")


@builtin("Unset")
def _unset(ev, ex):
    x = ex.args[0] if ex.args else None
    if type(x) is Symbol:
        ev.own.pop(x, None)
    elif type(x) is Expr and type(x.head) is Symbol:
        rules = ev.down.get(x.head, [])
        ev.down[x.head] = [(l, r) for l, r in rules if not same(l, x)]
    return NULL


def _inc(ev, ex, delta, pre):
    x = ex.args[0] if ex.args else None
    if type(x) is not Symbol or x not in ev.own:
        ev.message(ex.head.name, "rvalue", "%s is not a variable with a value, so its value cannot be changed."
                   % message_form(x))
        return None
    old = ev.own[x]
    new = ev.evaluate(E("Plus", old, delta))
    ev.own[x] = new
    return new if pre else old


BUILTINS["Increment"] = lambda ev, ex: _inc(ev, ex, 1, False)
BUILTINS["Decrement"] = lambda ev, ex: _inc(ev, ex, -1, False)
BUILTINS["PreIncrement"] = lambda ev, ex: _inc(ev, ex, 1, True)
BUILTINS["PreDecrement"] = lambda ev, ex: _inc(ev, ex, -1, True)


def _op_assign(ev, ex, make):
    if len(ex.args) != 2:
        return None
    x, d = ex.args
    if type(x) is not Symbol or x not in ev.own:
        ev.message(ex.head.name, "rvalue", "%s is not a variable with a value, so its value cannot be changed."
                   % message_form(x))
        return None
    new = ev.evaluate(make(ev.own[x], d))
    ev.own[x] = new
    return new


BUILTINS["AddTo"] = lambda ev, ex: _op_assign(ev, ex, lambda a, b: E("Plus", a, b))
BUILTINS["SubtractFrom"] = lambda ev, ex: _op_assign(ev, ex, lambda a, b: E("Plus", a, E("Times", -1, b)))
BUILTINS["TimesBy"] = lambda ev, ex: _op_assign(ev, ex, lambda a, b: E("Times", a, b))
BUILTINS["DivideBy"] = lambda ev, ex: _op_assign(ev, ex, lambda a, b: E("Times", a, E("Power", b, -1)))


def _symbols_of(ev, ex):
    out = []
    for a in ex.args:
        if type(a) is Symbol:
            out.append(a)
        elif type(a) is str:
            out.append(S(a))
        else:
            ev.message(ex.head.name, "ssym", "%s is not a symbol or a string." % message_form(a))
    return out


@builtin("Clear", "ClearAll", "Remove")
def _clear(ev, ex):
    for s in _symbols_of(ev, ex):
        if s.name in PROTECTED:
            ev.message(ex.head.name, "wrsym", "Symbol %s is Protected." % s.name)
            continue
        ev.clear(s, ex.head.name != "Clear")
    return NULL


@builtin("CompoundExpression")
def _compound(ev, ex):
    r = NULL
    for a in ex.args:
        r = ev.evaluate(a)
    return r


_module_counter = [0]


@builtin("Module", "Block", "With")
def _module(ev, ex):
    a = ex.args
    if len(a) != 2 or not is_list(a[0]):
        return None
    name = ex.head.name
    binding = {}
    inits = []
    for bounds in a[0].args:
        if type(bounds) is Symbol:
            var, init = bounds, None
        elif type(bounds) is Expr and bounds.head in (S("Set"), S("SetDelayed")) and \
                len(bounds.args) == 2 and type(bounds.args[0]) is Symbol:
            var, init = bounds.args[0], bounds.args[1]
        else:
            ev.message(name, "lvset", "Local variable specification %s contains %s, which is not "
                       "a symbol or an assignment to a symbol." % (message_form(a[0]), message_form(bounds)))
            return None
        inits.append((var, init))
    if name == "With":
        for var, init in inits:
            binding[var] = ev.evaluate(init) if init is not None else var
        return substitute(a[1], binding)
    if name == "Block":
        saved = {}
        for var, init in inits:
            saved[var] = ev.own.get(var)
            ev.own.pop(var, None)
            if init is not None:
                ev.own[var] = ev.evaluate(init)
        try:
            return ev.evaluate(a[1])
        finally:
            for var, v in saved.items():
                if v is None:
                    ev.own.pop(var, None)
                else:
                    ev.own[var] = v
    _module_counter[0] += 1
    for var, init in inits:
        local = S("%s$%d" % (var.name, _module_counter[0]))
        binding[var] = local
    for var, init in inits:
        if init is not None:
            ev.own[binding[var]] = ev.evaluate(init)
    return substitute(a[1], binding)


@builtin("#Function")
def _apply_function(ev, ex):
    f = ex.head
    args = ex.args
    if len(f.args) == 1:
        return _slots(f.args[0], args)
    if len(f.args) >= 2:
        params = f.args[0].args if is_list(f.args[0]) else (f.args[0],)
        b = {}
        for p, v in zip(params, args):
            if type(p) is Symbol:
                b[p] = v
        return substitute(f.args[1], b)
    return None


def _slots(body, args):
    t = type(body)
    if t is not Expr:
        return body
    if body.head is S("Slot") and len(body.args) == 1 and type(body.args[0]) is int:
        k = body.args[0]
        if k == 0:
            return body
        return args[k - 1] if 1 <= k <= len(args) else body
    if body.head is S("SlotSequence") and len(body.args) == 1 and type(body.args[0]) is int:
        return Expr(SEQUENCE, args[body.args[0] - 1:])
    if body.head is S("Function"):
        return body
    return Expr(_slots(body.head, args), [_slots(a, args) for a in body.args])


@builtin("#Derivative")
def _derivative_apply(ev, ex):
    # f'[x] for a function with a definition or a pure function
    d = ex.head
    if type(d.head) is not Expr or not ex.args:
        return None
    return None


@builtin("Derivative")
def _derivative(ev, ex):
    return None


# ------------------------------------------------------------------ strings and I/O

@builtin("ToString")
def _tostring(ev, ex):
    if not ex.args:
        return None
    x = ex.args[0]
    if len(ex.args) >= 2 and ex.args[1] is S("InputForm"):
        return input_form(x)
    return to_string(x)


@builtin("ToExpression")
def _toexpression(ev, ex):
    if not ex.args:
        return None
    x = ex.args[0]
    if type(x) is not str:
        return x
    from .parser import parse, SyntaxErr, TooDeep
    try:
        exprs = parse(x)
    except SyntaxErr as e:
        ev.message("ToExpression", "sntx", 'Invalid syntax in or before "%s".' % show_short(x))
        return FAILED
    except TooDeep:
        ev.message("$RecursionLimit", "reclim", "Recursion depth of 1024 exceeded.")
        return FAILED
    r = NULL
    for e in exprs:
        r = ev.evaluate(e)
    return r


def show_short(x):
    from .parser import show
    s = show(x)
    return s if len(s) <= 60 else s[:57] + "..."


@builtin("StringJoin")
def _stringjoin(ev, ex):
    parts = []

    def walk(items):
        for i, y in enumerate(items):
            if type(y) is str:
                parts.append(y)
            elif is_list(y):
                if not walk(y.args):
                    return False
            else:
                ev.message("StringJoin", "string", "String expected at position %d in %s."
                           % (i + 1, message_form(ex)))
                return False
        return True
    if not walk(ex.args):
        return None
    return "".join(parts)


@builtin("StringLength")
def _stringlength(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    if type(x) is str:
        return len(x)
    ev.message("StringLength", "string", "String expected at position 1 in %s." % message_form(ex))
    return None


@builtin("StringReverse")
def _stringreverse(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    return x[::-1] if type(x) is str else None


@builtin("ToUpperCase", "ToLowerCase")
def _case(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    if type(x) is not str:
        return None
    return x.upper() if ex.head.name == "ToUpperCase" else x.lower()


@builtin("Characters")
def _characters(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    return List(list(x)) if type(x) is str else None


@builtin("StringTake")
def _stringtake(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not str or type(ex.args[1]) is not int:
        return None
    s, n = ex.args
    if abs(n) > len(s):
        return None
    return s[:n] if n >= 0 else s[n:]


@builtin("Print")
def _print(ev, ex):
    ev.hooks.print_text("".join(to_string(a) for a in ex.args))
    return NULL


@builtin("Message")
def _message(ev, ex):
    if not ex.args:
        return None
    m = ex.args[0]
    if type(m) is Expr and m.head is S("MessageName") and len(m.args) == 2:
        sym = to_string(m.args[0])
        tag = m.args[1]
        text = ev.evaluate(m)
        if type(text) is str:
            body = text
            for i, a in enumerate(ex.args[1:]):
                body = body.replace("`%d`" % (i + 1), message_form(a))
        else:
            body = "-- Message text not found --"
        ev.message(sym, tag, body)
        return NULL
    return None


@builtin("Plot", "Plot3D", "ParametricPlot", "ListPlot", "Graphics")
def _plot(ev, ex):
    if ex.head.name == "Graphics":
        return None
    return E("Graphics")


@builtin("Show")
def _show(ev, ex):
    return ex.args[0] if ex.args else None


def _file_arg(ev, ex, i):
    if len(ex.args) <= i:
        return None
    f = ex.args[i]
    if type(f) is Symbol:
        f = f.name
    if type(f) is not str:
        ev.message(ex.head.name, "strs", "String expected at position %d in %s." % (i + 1, message_form(ex)))
        return None
    return f


@builtin("Get")
def _get(ev, ex):
    name = _file_arg(ev, ex, 0)
    if name is None:
        return None
    try:
        with open(name, "rb") as fh:
            data = fh.read()
    except OSError:
        ev.message("Get", "noopen", "Cannot open %s." % show_short(name))
        return FAILED
    text = data.decode("utf-8", "surrogateescape")
    from .parser import parse, SyntaxErr, TooDeep
    try:
        exprs = parse(text)
    except SyntaxErr as e:
        line = text.count("\n", 0, e.pos) + 1
        ev.message("Syntax", e.tag, "%s (line %d of \"%s\")" % (e.text, line, show_short(name)))
        return FAILED
    except TooDeep:
        ev.message("$RecursionLimit", "reclim", "Recursion depth of 1024 exceeded.")
        return FAILED
    r = NULL
    for x in exprs:
        r = ev.evaluate(x)
    return r


@builtin("Put", "PutAppend")
def _put(ev, ex):
    if not ex.args:
        return None
    name = _file_arg(ev, ex, len(ex.args) - 1)
    if name is None:
        return None
    text = "".join(input_form(x) + "\n" for x in ex.args[:-1])
    try:
        with open(name, "a" if ex.head.name == "PutAppend" else "w",
                  encoding="utf-8", errors="surrogateescape") as fh:
            fh.write(text)
    except OSError:
        ev.message(ex.head.name, "noopen", "Cannot open %s." % show_short(name))
        return FAILED
    return NULL


@builtin("InputString")
def _inputstring(ev, ex):
    prompt = to_string(ex.args[0]) if ex.args else ""
    return ev.hooks.input_string(prompt)


@builtin("Input")
def _input(ev, ex):
    prompt = to_string(ex.args[0]) if ex.args else ""
    text = ev.hooks.input(prompt)
    from .parser import parse, SyntaxErr, TooDeep
    try:
        exprs = parse(text)
    except (SyntaxErr, TooDeep):
        ev.message("Input", "sntx", 'Invalid syntax in or before "%s".' % show_short(text))
        return FAILED
    r = NULL
    for e in exprs:
        r = ev.evaluate(e)
    return r


@builtin("Quit", "Exit")
def _quit(ev, ex):
    raise QuitKernel()


@builtin("Abort")
def _abort(ev, ex):
    raise Abort()


@builtin("Out")
def _out(ev, ex):
    a = ex.args
    if not a:
        k = ev.line - 1
    elif type(a[0]) is int:
        k = a[0] if a[0] > 0 else ev.line + a[0]
    else:
        return None
    if k in ev.outs:
        return ev.outs[k]
    return None


@builtin("In")
def _in(ev, ex):
    a = ex.args
    if len(a) == 1 and type(a[0]) is int:
        k = a[0] if a[0] > 0 else ev.line + a[0]
        if k in ev.ins:
            return ev.ins[k]
    return None


@builtin("Timing", "AbsoluteTiming")
def _timing(ev, ex):
    if len(ex.args) != 1:
        return None
    t0 = time.process_time() if ex.head.name == "Timing" else time.perf_counter()
    r = ev.evaluate(ex.args[0])
    t1 = time.process_time() if ex.head.name == "Timing" else time.perf_counter()
    return List([round(t1 - t0, 6), r])


@builtin("Evaluate", "Identity")
def _evaluate(ev, ex):
    return ex.args[0] if len(ex.args) == 1 else None


@builtin("ReleaseHold")
def _releasehold(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    if type(x) is Expr and x.head in (HOLD, S("HoldForm")):
        return x.args[0] if len(x.args) == 1 else Expr(SEQUENCE, x.args)
    return x


@builtin("FullForm")
def _fullform(ev, ex):
    return None


@builtin("Directory")
def _directory(ev, ex):
    return os.getcwd()


@builtin("Length")
def _length2(ev, ex):
    return _length(ev, ex)


@builtin("Attributes")
def _attributes(ev, ex):
    return List([])


# Symbols that the user may not redefine.
PROTECTED.update(n for n in BUILTINS if not n.startswith("#"))
PROTECTED.update(["Pi", "E", "I", "Infinity", "ComplexInfinity", "Indeterminate", "True",
                  "False", "Null", "List", "Rule", "RuleDelayed", "Hold", "HoldForm",
                  "EulerGamma", "GoldenRatio", "Degree", "Catalan", "$Failed", "$Aborted",
                  "Graphics", "SeriesData", "O", "Sequence", "Pattern", "Blank", "Function",
                  "Slot", "Integer", "Real", "Rational", "Complex", "String", "Symbol"])
