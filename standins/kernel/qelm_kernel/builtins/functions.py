"""Numeric functions. One registration gives a built-in its attributes, its
counterpart in the algebra library (for exact and symbolic arguments) and in
mpmath (for inexact ones, at the arguments' precision)."""
import math

from ..expr import Expr, Symbol, BigReal, Cplx, E, is_number, is_inexact
from .. import numbers as nb
from ..expr import INFINITY, CINFINITY, INDET
from ..registry import builtin, LISTABLE, NUMERIC_FUNCTION, RegistrationError
from ..bridge import Converter
from .common import CONSTANTS, LIBRARY_FAILURES, free_of_symbols
from .numerics import numericize, n_digits


class Arity:
    """One arity of a numeric function: the library's and mpmath's names (or
    for mpmath a function of the module and the arguments), and for one
    machine-real argument the plain math and cmath functions."""
    __slots__ = ("sympy", "mp", "real", "cplx")

    def __init__(self, sympy, mp, real=None, cplx=None):
        self.sympy, self.mp, self.real, self.cplx = sympy, mp, real, cplx


def numeric_function(name, arities, exact=None, extra=(), args=None):
    """Registers name with arities -> Arity. exact(ev, ex) may answer exact
    arguments before the library is asked (special values that need no
    library); None goes on. args: the counts the language takes, where they
    are more than the arities done here."""
    names = {arity: impl.sympy for arity, impl in arities.items() if impl.sympy}
    if len(arities) == 1:
        # one arity: the library's function whatever the count
        names = next(iter(names.values()), None)
    done = (min(arities), max(arities))
    if len(arities) != done[1] - done[0] + 1:
        raise RegistrationError("%s: its arities are not one range" % name)

    @builtin(name, LISTABLE, NUMERIC_FUNCTION, *extra, sympy=names or None, args=args or done,
             only=done if args else None)
    def evaluate(ev, ex):
        a = ex.args
        impl = arities[len(a)]
        if any(is_inexact(x) for x in a):
            args = inexact_arguments(ev, a)
            if args is None:
                return None
            return inexact_value(impl, args)
        if exact is not None:
            r = exact(ev, ex)
            if r is not None:
                return r
        if all(type(x) is Symbol and x.name not in CONSTANTS for x in a):
            return at_infinity(ev, ex) if INFINITY in a else None
        return symbolic(ev, ex)
    return evaluate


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
        return from_mp(m, v, digits)


def _fast(impl, x):
    try:
        if type(x) is Cplx:
            return nb.from_complex(impl.cplx(nb.to_complex(x))) if impl.cplx else None
        try:
            return from_float(impl.real(nb.float_of(x)))
        except ValueError:
            return nb.from_complex(impl.cplx(complex(nb.float_of(x)))) if impl.cplx else None
    except ZeroDivisionError:
        return CINFINITY
    except (OverflowError, ValueError):
        return None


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
        else:
            return nb.cpx(_real_of(m, v.real, digits), _real_of(m, v.imag, digits))
    return _real_of(m, v, digits)


def _real_of(m, v, digits):
    if m.isnan(v):
        return INDET
    if m.isinf(v):
        return INFINITY if v > 0 else E("Times", -1, INFINITY)
    if digits is None:
        f = float(v)
        if math.isinf(f):
            # beyond the machine's range: a big real of machine precision
            return BigReal(+v, 16.0)
        return f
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


def at_infinity(ev, ex):
    """The library's limit at Infinity when it is a number (ArcTan[Infinity]
    is Pi/2); nothing for an oscillating function, whose value there is a
    range."""
    r = symbolic(ev, ex)
    return r if r is not None and free_of_symbols(r) else None
