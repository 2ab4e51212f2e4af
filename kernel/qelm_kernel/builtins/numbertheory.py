"""Integers: factorials, primes, divisibility."""
import math
from fractions import Fraction
from ..expr import Expr, E, is_number, is_rational, FALSE, boolean
from ..evaluator import CINFINITY
from ..printer import message_form
from ..registry import builtin, LISTABLE, NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY
from ..bridge import Converter
from .common import List, argx, overflow, sympy_mod
from .functions import symbolic


@builtin("Factorial", LISTABLE, NUMERIC_FUNCTION)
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
        return symbolic(ev, ex)
    return None


@builtin("Factorial2", LISTABLE, NUMERIC_FUNCTION)
def _factorial2(ev, ex):
    n = ex.args[0] if len(ex.args) == 1 else None
    if type(n) is int and 0 <= n <= 100000:
        r = 1
        while n > 1:
            r *= n
            n -= 2
        return r
    return None


@builtin("Binomial", LISTABLE, NUMERIC_FUNCTION)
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
        return symbolic(ev, ex)
    return None


@builtin("Prime", LISTABLE)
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


@builtin("PrimeQ", LISTABLE)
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


@builtin(("GCD", "LCM"), FLAT, LISTABLE, ONE_IDENTITY, ORDERLESS)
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
    c = Converter()
    f = sp.gcd if ex.head.name == "GCD" else sp.lcm
    r = c.to(ex.args[0])
    for x in ex.args[1:]:
        r = f(r, c.to(x))
    return c.back(r)


@builtin("FactorInteger", LISTABLE)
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


@builtin(("EvenQ", "OddQ"))
def _evenq(ev, ex):
    n = ex.args[0] if len(ex.args) == 1 else None
    if type(n) is not int:
        return FALSE
    return boolean((n % 2 == 0) == (ex.head.name == "EvenQ"))
