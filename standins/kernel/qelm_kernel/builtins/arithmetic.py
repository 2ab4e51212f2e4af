"""Plus, Times, Power and the arithmetic around them; parts of numbers, Mod and rounding."""
import math
import cmath
from fractions import Fraction
from ..expr import (Expr, Symbol, BigReal, Cplx, E, S, same, is_number, is_exact, is_inexact, is_rational,
    is_real_number, norm_rational)
from .. import numbers as nb
from ..canonical import build_plus, build_times, build_power
from ..expr import INDET, TIMES, INFINITY, CINFINITY
from ..printer import message_form
from ..registry import builtin, LISTABLE, NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY, declare, ANY
from .common import (CONSTANTS, free_of_symbols, overflow, Arity, symbolic, inexact_arguments,
                     inexact_value, numericize, n_digits, infinity_sign)


@builtin("Plus", FLAT, LISTABLE, NUMERIC_FUNCTION, ONE_IDENTITY, ORDERLESS, sorts_itself=True,
         args=ANY)
def _plus(ev, ex):
    a = ex.args
    if not a:
        return 0
    if len(a) == 1:
        return a[0]
    r = numeric_terms(ev, build_plus(a, ev), build_plus)
    return None if same(r, ex) else r


def numeric_terms(ev, r, build):
    """With an inexact number among the terms (or factors), the numeric ones
    become inexact too: 1. + Sqrt[2] is 2.414..., 2. Pi x is 6.28...*x. The
    number comes first in canonical order."""
    if type(r) is not Expr or not r.args or not is_inexact(r.args[0]):
        return r
    digits = nb.digits_of(r.args[0])
    rest = r.args[1:]
    if not any(free_of_symbols(x) for x in rest):
        return r
    out = [r.args[0]]
    for x in rest:
        if free_of_symbols(x):
            v = ev.evaluate(numericize(x, None)) if digits is None else n_digits(ev, x, int(digits))
            out.append(v if v is not None else x)
        else:
            out.append(x)
    return build(out, ev)


@builtin("Times", FLAT, LISTABLE, NUMERIC_FUNCTION, ONE_IDENTITY, ORDERLESS, sorts_itself=True,
         args=ANY)
def _times(ev, ex):
    a = ex.args
    if not a:
        return 1
    if len(a) == 1:
        return a[0]
    try:
        r = numeric_terms(ev, build_times(a, ev), build_times)
    except nb.Overflow:
        return overflow(ev)
    return None if same(r, ex) else r


@builtin("Power", LISTABLE, NUMERIC_FUNCTION, ONE_IDENTITY, args=ANY)
def _power(ev, ex):
    a = ex.args
    if len(a) != 2:
        if len(a) == 1:
            return a[0]
        if len(a) == 0:
            return 1
        return E("Power", a[0], E("Power", *a[1:]))
    b, x = a
    if b is S("E") and is_inexact(x):
        # exp of the exponent itself: E rounded first would lose digits
        return inexact_value(_EXP, [x])
    if is_inexact(b) and type(x) in (int, Fraction):
        pass  # the exact exponent is kept: 1/3 is not a double
    elif is_inexact(b) != is_inexact(x) and free_of_symbols(b) and free_of_symbols(x):
        # E^1. and 2.^Pi are numbers
        args = inexact_arguments(ev, a)
        if args is not None:
            b, x = args
    elif b is S("E"):
        r = _exp_of_i_pi(x)
        if r is not None:
            return r
    elif type(b) is Cplx and type(x) is Cplx and b.re == 0 and b.im in (1, -1) \
            and is_rational(b.im) and x.re == 0 and is_rational(x.re) and is_rational(x.im):
        # I^(c I) is E^(-c Pi/2), (-I)^(c I) is E^(c Pi/2)
        return E("Power", S("E"), E("Times", Fraction(-b.im * x.im, 2), S("Pi")))
    try:
        r = build_power(b, x, ev)
    except nb.Overflow:
        return overflow(ev)
    if r is None:
        return None
    return None if same(r, ex) else r


_I_POWERS = (1, Cplx(0, 1), -1, Cplx(0, -1))
_EXP = Arity(None, "exp", math.exp, cmath.exp)


def _exp_of_i_pi(x):
    """E^(I Pi k/2) for an integer k: a power of I; E^(a + I Pi k/2) is
    that power times E^a."""
    if type(x) is Expr and x.head is S("Plus"):
        for i, t in enumerate(x.args):
            r = _exp_of_i_pi(t)
            if r is not None:
                rest = x.args[:i] + x.args[i + 1:]
                return E("Times", r, E("Power", S("E"), E("Plus", *rest)))
        return None
    if type(x) is Expr and x.head is TIMES and len(x.args) == 2 and x.args[1] is S("Pi"):
        c = x.args[0]
        if type(c) is Cplx and is_rational(c.im) and c.re == 0 and type(c.re) is int:
            k = c.im * 2
            if k == int(k):
                return _I_POWERS[int(k) % 4]
    return None


@builtin("Sqrt", LISTABLE, NUMERIC_FUNCTION, args=1)
def _sqrt(ev, ex):
    return E("Power", ex.args[0], Fraction(1, 2))


@builtin("Exp", LISTABLE, NUMERIC_FUNCTION, sympy="exp", args=1)
def _exp(ev, ex):
    return E("Power", S("E"), ex.args[0])


@builtin("Subtract", LISTABLE, NUMERIC_FUNCTION, args=2)
def _subtract(ev, ex):
    return E("Plus", ex.args[0], E("Times", -1, ex.args[1]))


@builtin("Minus", LISTABLE, NUMERIC_FUNCTION, args=1)
def _minus(ev, ex):
    return E("Times", -1, ex.args[0])


@builtin("Divide", LISTABLE, NUMERIC_FUNCTION, args=2)
def _divide(ev, ex):
    return E("Times", ex.args[0], E("Power", ex.args[1], -1))


@builtin("Abs", LISTABLE, NUMERIC_FUNCTION, sympy="Abs", args=1)
def _abs(ev, ex):
    x = ex.args[0]
    if is_real_number(x):
        return nb.neg_real(x) if nb.sign(x) < 0 else x
    if infinity_sign(x) or x is CINFINITY:
        return INFINITY
    if type(x) is Cplx:
        if is_exact(x):
            return symbolic(ev, ex)
        return abs(nb.to_complex(x)) if nb.kind(x) == 2 else symbolic(ev, ex)
    if type(x) is Symbol and x.name not in CONSTANTS:
        return None
    return symbolic(ev, ex)


@builtin(("Re", "Im", "Conjugate", "Arg", "Sign"), LISTABLE, NUMERIC_FUNCTION,
          sympy=("re", "im", "conjugate", "arg", "sign"), args=1)
def _complex_parts(ev, ex):
    x = ex.args[0]
    name = ex.head.name
    s = infinity_sign(x)
    if s and name in ("Sign", "Arg"):
        return s if name == "Sign" else (0 if s > 0 else S("Pi"))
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
            if nb.sign(x) >= 0:
                return 0
            if type(x) is float:
                return math.pi
            return S("Pi") if is_exact(x) else ev.evaluate(E("N", S("Pi"), x.digits))
        if name in ("Arg", "Sign") and type(x) is Cplx and nb.kind(x) == 2:
            # from the parts themselves: the library reads -1. + 0.*I as -1.
            z = nb.to_complex(x)
            return math.atan2(z.imag, z.real) if name == "Arg" else \
                Cplx(z.real / abs(z), z.imag / abs(z)) if z else x
        if name == "Sign" and type(x) is Cplx and is_exact(x):
            # the number over its modulus: Sign[3 + 4 I] is 3/5 + (4*I)/5
            return ev.evaluate(E("Times", x, E("Power", E("Abs", x), -1)))
        if name == "Arg" and type(x) is Cplx and not is_exact(x):
            # the angle of the number's own precision, not the exact one of its parts
            return inexact_value(_ARG, [re, im])
    if type(x) is Symbol and x.name not in CONSTANTS or not (free_of_symbols(x) or _parted_linearly(x)):
        # Re[Sin[x]], Im[x^2] stay: their parts are ComplexExpand's
        return None
    return symbolic(ev, ex)


_ARG = Arity(None, lambda m, re, im: m.atan2(im, re))


def _parted_linearly(x):
    """A sum of numbers times a symbol, whose parts are the symbols' parts."""
    for t in (x.args if type(x) is Expr and x.head is S("Plus") else (x,)):
        if type(t) is Expr and t.head is TIMES:
            rest = [f for f in t.args if not is_number(f)]
            if len(rest) != 1 or len(t.args) != 2:
                return False
            t = rest[0]
        if not (type(t) is Symbol or is_number(t)):
            return False
    return True


@builtin(("Mod", "Quotient"), LISTABLE, NUMERIC_FUNCTION, args=(2, 3))
def _mod(ev, ex):
    a, b = ex.args[:2]
    d = ex.args[2] if len(ex.args) == 3 else 0
    if not all(is_real_number(x) or free_of_symbols(x) and not is_number(x) for x in (a, b, d)):
        return None
    if is_number(b) and nb.is_zero(b):
        ev.message(ex.head.name, "indet", "Indeterminate expression %s encountered." % message_form(ex))
        return INDET
    quotient = ex.head.name == "Quotient"
    if not all(is_real_number(x) for x in (a, b, d)):
        # a numeric quantity: m - n Floor[(m - d)/n], the floor from its value
        q = ev.evaluate(E("Floor", E("Times", E("Plus", a, E("Times", -1, d)), E("Power", b, -1))))
        if type(q) is not int:
            return None
        return q if quotient else ev.evaluate(E("Plus", a, E("Times", -q, b)))
    if is_rational(a) and is_rational(b) and is_rational(d):
        q = (Fraction(a) - Fraction(d)) / Fraction(b)
        fl = q.numerator // q.denominator
        if quotient:
            return fl
        return norm_rational(Fraction(a) - fl * Fraction(b))
    fa, fb, fd = nb.float_of(a), nb.float_of(b), nb.float_of(d)
    fl = math.floor((fa - fd) / fb)
    if quotient:
        return int(fl)
    return fa - fl * fb


@builtin(("Floor", "Ceiling", "Round", "IntegerPart", "FractionalPart"), LISTABLE, NUMERIC_FUNCTION,
          sympy=("floor", "ceiling", None, None, None),
          args={"Floor": (1, 2), "Ceiling": (1, 2), "Round": (1, 2), "IntegerPart": 1,
                "FractionalPart": 1})
def _rounding(ev, ex):
    a = ex.args
    name = ex.head.name
    if len(a) == 2:
        # to a multiple of the second argument
        x, step = a
        if (free_of_symbols(x) and free_of_symbols(step) and not (is_number(step) and nb.is_zero(step))
                and not any(type(y) is Expr and y.head.name in ("List", "DirectedInfinity") for y in (x, step))):
            q = ev.evaluate(E(name, E("Times", x, E("Power", step, -1))))
            if type(q) is int or type(q) is Cplx:
                return ev.evaluate(E("Times", q, step))
        return None
    x = a[0]
    if type(x) is Cplx:
        return nb.cpx(_round_real(name, x.re), _round_real(name, x.im))
    if is_real_number(x):
        return _round_real(name, x)
    if free_of_symbols(x):
        v = ev.evaluate(numericize(x, None))
        if type(v) is float and abs(v) > 2 ** 50:
            # enough digits for the integer part
            v = n_digits(ev, x, int(math.log10(abs(v))) + 20)
        if not is_real_number(v):
            return None
        if name == "FractionalPart":
            return ev.evaluate(E("Plus", x, -_round_real("IntegerPart", v)))
        return _round_real(name, v)
    return None


def _round_real(name, x):
    """Floor and its kin of a real number atom; the fractional part keeps
    the number's kind."""
    if type(x) is BigReal:
        q = nb.exact_value(x)
        if name != "FractionalPart":
            return _round_real(name, q)
        return nb.add(x, -math.trunc(q))
    if type(x) is float and (math.isinf(x) or math.isnan(x)):
        return None
    if name == "Floor":
        return math.floor(x)
    if name == "Ceiling":
        return math.ceil(x)
    if name == "Round":
        return round(x)     # half to even, as the language rounds
    ip = math.trunc(x)
    if name == "IntegerPart":
        return ip
    return norm_rational(x - ip) if is_rational(x) else x - ip


declare(("Integer", "Real"))


@builtin("Rational", args=ANY, only=2)
def _rational(ev, ex):
    # Rational[4, 2] is the number 2
    p, q = ex.args
    if type(p) is not int or type(q) is not int or q == 0:
        return None
    return norm_rational(Fraction(p, q))


@builtin("Complex", args=ANY, only=2)
def _complex(ev, ex):
    # Complex[1, 2/3] is the number 1 + (2*I)/3
    re, im = ex.args
    if not (is_real_number(re) and is_real_number(im)):
        return None
    return nb.add(re, nb.mul(Cplx(0, 1), im))
