"""What the topic modules share: list helpers, the constants' values, the
way into the algebra library, and numbers: numeric values of expressions
(numericize, N's digits) and the numeric functions' evaluation at inexact
arguments (Arity, through math and mpmath)."""
import math
from fractions import Fraction

from ..expr import (Expr, Symbol, BigReal, Cplx, LIST, ABORTED, NULL, POWER, TIMES, RULE, INFINITY,
                    CINFINITY, INDET, S, E, is_number, is_inexact, make_complex)
from .. import numbers as nb
from ..canonical import build_plus, build_times, build_power
from ..registry import TABLE, MACHINE, has_attribute, NUMERIC_FUNCTION
from ..printer import message_form
from ..bridge import Converter, Opaque, load
from ..expr import same
from ..limits import recursion_limit  # noqa: F401  (the topics take it from here)
from ..parser import show

MAX_LIST = 10 ** 7

# The numeric constants' machine values (see constants.py).
CONSTANTS = MACHINE


def is_list(e):
    return type(e) is Expr and e.head is LIST


def inequality_links(e):
    """Inequality[a, Less, b, LessEqual, c] as its links (a < b, b <= c);
    None for anything else."""
    if type(e) is not Expr or e.head is not _INEQUALITY or len(e.args) < 3 \
            or len(e.args) % 2 == 0:
        return None
    a = e.args
    return [Expr(a[i], (a[i - 1], a[i + 1])) for i in range(1, len(a), 2)]


_INEQUALITY = Symbol("Inequality")


def thread_first(ex, heads):
    """f[h[a, b], rest...] as h[f[a, rest...], f[b, rest...]] when h is one of
    heads (names); None for anything else."""
    x = ex.args[0] if ex.args else None
    if type(x) is Expr and type(x.head) is Symbol and x.head.name in heads:
        return Expr(x.head, [Expr(ex.head, (y,) + ex.args[1:]) for y in x.args])
    return None


def List(items):
    return Expr(LIST, items)


def contains_inexact(e):
    if is_number(e):
        return is_inexact(e)
    if type(e) is Expr:
        return any(contains_inexact(a) for a in e.args)
    return False


def free_of_symbols(e):
    """True when e is a numeric quantity: numbers, constants and numeric
    functions of them."""
    t = type(e)
    if is_number(e):
        return True
    if t is Symbol:
        return e.name in CONSTANTS
    if t is Expr:
        return type(e.head) is Symbol and has_attribute(e.head.name, NUMERIC_FUNCTION) \
            and all(free_of_symbols(a) for a in e.args)
    return False


def infinity_sign(x):
    """1 for Infinity, -1 for -Infinity, else 0."""
    if x is INFINITY:
        return 1
    if type(x) is Expr and x.head is TIMES and len(x.args) == 2 and x.args[0] == -1 \
            and type(x.args[0]) is int and x.args[1] is INFINITY:
        return -1
    return 0


def evaluate_all(ev, exprs):
    """Each in turn, as lines of input are; the last one's value."""
    r = NULL
    for e in exprs:
        r = ev.evaluate(e)
    return r


def overflow(ev):
    ev.message("General", "ovfl", "Overflow occurred in computation.")
    return E("Overflow")


class TooBig(Exception):
    pass


def too_big(ev):
    ev.message("General", "nomem", "The current computation was aborted because there was "
               "insufficient memory available.")
    return ABORTED


def show_short(x):
    s = show(x)
    return s if len(s) <= 60 else s[:57] + "..."


def conv():
    return Converter()


# What the library raises when it cannot do a thing; anything else is a
# fault of ours and goes up.
LIBRARY_FAILURES = (Opaque, NotImplementedError, ValueError, TypeError, AttributeError,
                    ZeroDivisionError, RecursionError)


def lib(ev, ex, fn):
    """fn(converter, *arguments in the library's form) through the library;
    None when it fails or gives the expression back."""
    c = conv()
    try:
        args = [c.to(a) for a in ex.args]
        r = fn(c, *args)
        if r is None:
            return None
        out = c.back(r) if not isinstance(r, (Expr, int, Fraction, Symbol, str)) else r
    except LIBRARY_FAILURES:
        return None
    if same(out, ex):
        return None
    return out


def valid_var(ev, name, v):
    if type(v) is Symbol and v.name not in CONSTANTS:
        return True
    if type(v) is Expr and type(v.head) is Symbol and v.head.name not in TABLE:
        return True
    ev.message(name, "ivar", "%s is not a valid variable." % message_form(v))
    return False


def sympy_mod():
    return load()


# ------------------------------------------------------------------ numeric values

def numericize(e, digits):
    """e with its numbers and numeric constants as inexact numbers: machine
    ones (digits None) or of the digits; None where a constant has no value
    of those digits here (n_digits gives it)."""
    t = type(e)
    if is_number(e):
        return nb.numeric(e, digits)
    if t is Symbol:
        if e.name in CONSTANTS:
            if digits is None:
                return CONSTANTS[e.name]
            return None
        return e
    if t is Expr:
        if e.head is ROOT:
            return _root_value(e, digits)
        if e.head is INTEGRATE and digits is None and len(e.args) >= 2 and \
                all(is_list(v) and len(v.args) == 3 and free_of_symbols(v.args[1])
                    and free_of_symbols(v.args[2]) for v in e.args[1:]):
            # a definite integral with no closed form is done numerically
            return Expr(S("NIntegrate"), e.args)
        if e.head in (SUM, PRODUCT) and digits is None and len(e.args) == 2 and \
                is_list(e.args[1]) and len(e.args[1].args) == 3 and \
                all(free_of_symbols(b) or b is S("Infinity") for b in e.args[1].args[1:]):
            # and a sum or a product with none
            return Expr(S("N" + e.head.name), e.args)
        if e.head is POWER and len(e.args) == 2 and type(e.args[1]) is int:
            return Expr(e.head, (numericize(e.args[0], digits), e.args[1]))
        args = [numericize(a, digits) for a in e.args]
        if any(a is None for a in args):
            return None
        return Expr(e.head, args)
    return e


ROOT, INTEGRATE, SUM, PRODUCT = Symbol("Root"), Symbol("Integrate"), Symbol("Sum"), Symbol("Product")


def _root_value(e, digits):
    """A Root's value to the digits (a double for None), rounded once from
    more; the Root itself when it is not one the library knows."""
    cv = Converter()
    try:
        s = cv.to(e)
        sp = sympy_mod()
        if not isinstance(s, sp.CRootOf):
            return e
        v = s.evalf((digits or 16) + 10)
        re, im = v.as_real_imag()
    except (Opaque, ValueError, TypeError):
        return e

    def part(p):
        m = nb.mp()
        with m.workprec(nb.bits((digits or 16) + 10)):
            x = +p._to_mpmath(p._prec) if p.is_Float else m.mpf(int(p))
        return float(x) if digits is None else BigReal(x, float(digits))
    return part(re) if im == 0 else make_complex(part(re), part(im))


def num_value(ev, x):
    """A real number for x when it is numeric, else None."""
    if is_number(x):
        return x
    if free_of_symbols(x):
        # a probe: what x says of itself it said when it was evaluated
        ev.quieted.append(None)
        try:
            v = ev.evaluate(numericize(x, None))
        finally:
            ev.quieted.pop()
        if is_number(v):
            return v
    return None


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
            return build_plus(parts, None)
        if s.is_Mul:
            return build_times(parts, None)
        return build_power(parts[0], parts[1], None)
    if s is sp.I:
        return Cplx(0, 1)
    return cv.back(s)


def leading_exponent(q, base):
    """e with base^(e-1) <= q < base^e, for a rational q > 0."""
    e = 0
    p = Fraction(1)
    while q >= p:
        p *= base
        e += 1
    while q < p / base:
        p /= base
        e -= 1
    return e


def simplest_between(lo, hi):
    """The rational with the smallest denominator in [lo, hi]."""
    if hi < 0:
        return -simplest_between(-hi, -lo)
    if lo <= 0:
        return Fraction(0)
    n = lo.numerator // lo.denominator
    if n == lo or n + 1 <= hi:
        return Fraction(n if n == lo else n + 1)
    return n + 1 / simplest_between(1 / (hi - n), 1 / (lo - n))


# ------------------------------------------------------------------ numeric functions at inexact arguments

class Arity:
    """One arity of a numeric function: the library's and mpmath's names (or
    for mpmath a function of the module and the arguments), and for one
    machine-real argument the plain math and cmath functions."""
    __slots__ = ("sympy", "mp", "real", "cplx")

    def __init__(self, sympy, mp, real=None, cplx=None):
        self.sympy, self.mp, self.real, self.cplx = sympy, mp, real, cplx


def inexact_arguments(ev, args):
    """The arguments as numbers of the lowest precision among them, or None
    when one of them is not numeric."""
    machine = any(nb.kind(x) == 2 for x in args)
    digits = None if machine else min(nb.digits_of(x) for x in args if is_inexact(x))
    out = []
    for x in args:
        if is_number(x):
            out.append(nb.numeric(x, digits))
        elif free_of_symbols(x):
            v = ev.evaluate(numericize(x, None)) if machine else n_digits(ev, x, int(digits))
            if not is_number(v):
                return None
            out.append(nb.numeric(v, digits) if digits is not None else v)
        else:
            return None
    return out


def inexact_value(impl, args):
    machine = any(nb.kind(x) == 2 for x in args)
    if machine and len(args) == 1 and impl.real is not None:
        r = _fast(impl, args[0])
        if r is not None:
            return r
    digits = None if machine else min(nb.digits_of(x) for x in args)
    m = nb.mp()
    f = impl.mp if callable(impl.mp) else getattr(m, impl.mp)
    # a few guard bits, so that the machine result is the rounded true value
    prec = 64 if digits is None else nb.bits(digits)
    with m.workprec(prec):
        try:
            xs = [_to_mp(m, x, digits) for x in args]
            v = f(m, *xs) if callable(impl.mp) else f(*xs)
        except ZeroDivisionError:
            return CINFINITY
        except ValueError as err:
            return CINFINITY if "pole" in str(err) else None
        except (OverflowError, m.libmp.NoConvergence):
            # beyond what mpmath's method takes (Erfc[1.*^300]): left as it is
            return None
        if isinstance(v, m.mpc) and v.imag == 0 and any(type(x) is Cplx for x in args):
            return nb.cpx(_real_of(m, v.real, digits), _real_of(m, v.imag, digits))
        return from_mp(m, v, digits)


def _fast(impl, x):
    try:
        if type(x) is Cplx:
            # a complex argument gives a complex value: Exp[0.*I] is 1. + 0.*I
            return _machine_complex(impl.cplx(nb.to_complex(x))) if impl.cplx else None
        try:
            f = nb.float_of(x)
            r = impl.real(f)
        except ValueError:
            # outside the real domain: mpmath, whose branch cuts are the
            # exact values' (ArcSin[2.] is N[ArcSin[2]])
            return None
        if nb.out_of_range(r) and not (r == 0 and f == 0):
            # an underflow or overflow is not its double: mpmath has the range
            return None
        return from_float(r)
    except ZeroDivisionError:
        return CINFINITY
    except (OverflowError, ValueError):
        return None


def _machine_complex(z):
    z = complex(z)
    return Cplx(z.real, z.imag)


def _to_mp(m, x, digits):
    if type(x) is Cplx:
        return m.mpc(nb.to_mpf(x.re, digits or 16), nb.to_mpf(x.im, digits or 16))
    if type(x) is BigReal:
        return x.value
    if type(x) is float:
        return m.mpf(x)
    return nb.to_mpf(x, digits or 16)


def from_float(x):
    if math.isnan(x):
        return INDET
    if math.isinf(x):
        return INFINITY if x > 0 else E("Times", -1, INFINITY)
    return x


def from_mp(m, v, digits):
    """An mpmath result as a machine number (digits None) or a big real."""
    if isinstance(v, m.mpc):
        if v.imag == 0:
            v = v.real
        elif m.isnan(v.real) or m.isnan(v.imag):
            return INDET
        elif m.isinf(v.real) or m.isinf(v.imag):
            # a number's parts are numbers: an infinite one has no direction here
            return CINFINITY
        else:
            return nb.cpx(_real_of(m, v.real, digits), _real_of(m, v.imag, digits))
    return _real_of(m, v, digits)


def _real_of(m, v, digits):
    if m.isnan(v):
        return INDET
    if m.isinf(v):
        return INFINITY if v > 0 else E("Times", -1, INFINITY)
    if digits is None or digits == nb.MACHINE_DIGITS:
        # beyond the machine's range: a big real of machine precision
        return nb.machine_number(v)
    return BigReal(+v, digits)


def symbolic(ev, ex):
    """The library's value of an exact or symbolic call; None when it has
    nothing to say."""
    cv = Converter()
    try:
        r = cv.back(cv.to(ex))
    except LIBRARY_FAILURES:
        return None
    if type(r) is Expr and r.head is ex.head and len(r.args) == len(ex.args):
        # only the arguments rewritten (Degree as Pi/180): leave the call as it was
        return None
    return r
