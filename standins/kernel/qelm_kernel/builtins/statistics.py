"""Descriptive statistics of lists of numbers: Mean, Median, Variance,
StandardDeviation, Quantile."""
import math
from fractions import Fraction

from ..expr import Cplx, E, is_number
from .. import numbers as nb
from ..registry import builtin
from ..printer import message_form
from .common import is_list, List, free_of_symbols
from .numerics import num_value


def _data(ev, ex, least=1):
    """The list argument, or None with the language's message."""
    x = ex.args[0] if ex.args else None
    if is_list(x) and len(x.args) >= least:
        return x.args
    if is_list(x):
        ev.message(ex.head.name, "shlen", "The argument %s should have at least %d elements."
                   % (message_form(x), least))
    return None


@builtin("Mean")
def _mean(ev, ex):
    xs = _data(ev, ex) if len(ex.args) == 1 else None
    if xs is None:
        return None
    return E("Times", E("Plus", *xs), Fraction(1, len(xs)))


@builtin("Variance")
def _variance(ev, ex):
    xs = _data(ev, ex, 2) if len(ex.args) == 1 else None
    if xs is None or not all(free_of_symbols(x) or is_list(x) for x in xs):
        return None
    mean = ev.evaluate(E("Mean", List(xs)))
    # the differences' squares: Abs^2 would be Conjugate for complex data
    dev = [E("Power", E("Abs", E("Plus", x, E("Times", -1, mean))), 2) for x in xs]
    return E("Times", E("Plus", *dev), Fraction(1, len(xs) - 1))


@builtin("StandardDeviation")
def _standard_deviation(ev, ex):
    if len(ex.args) != 1 or _data(ev, ex, 2) is None:
        return None
    return E("Sqrt", E("Variance", ex.args[0]))


def _sorted_numbers(ev, xs):
    keyed = []
    for x in xs:
        v = num_value(ev, x)
        if v is None or type(v) is Cplx:
            return None
        keyed.append((nb.exact_value(v), x))
    keyed.sort(key=lambda p: p[0])
    return [x for _, x in keyed]


@builtin("Median")
def _median(ev, ex):
    xs = _data(ev, ex) if len(ex.args) == 1 else None
    if xs is None:
        return None
    s = _sorted_numbers(ev, xs)
    if s is None:
        return None
    n = len(s)
    if n % 2:
        return s[n // 2]
    return E("Times", E("Plus", s[n // 2 - 1], s[n // 2]), Fraction(1, 2))


@builtin("Quantile")
def _quantile(ev, ex):
    if len(ex.args) != 2:
        return None
    xs = _data(ev, ex)
    if xs is None:
        return None
    s = _sorted_numbers(ev, xs)
    q = ex.args[1]
    if s is None:
        return None
    if is_list(q):
        return List([_quantile_at(s, p) for p in q.args])
    return _quantile_at(s, q)


def _quantile_at(s, q):
    """The element at position Ceiling[n q] (the first for q = 0)."""
    if not is_number(q) or type(q) is Cplx:
        return E("Quantile", List(s), q)
    v = nb.exact_value(q)
    if not 0 <= v <= 1:
        return E("Quantile", List(s), q)
    k = max(math.ceil(len(s) * v), 1)
    return s[k - 1]
