"""Descriptive statistics of lists of numbers: Mean, Median, Variance,
StandardDeviation, Quantile."""
import math
from fractions import Fraction

from ..expr import Cplx, E, is_number, is_rational, norm_rational
from .. import numbers as nb
from ..registry import builtin
from ..printer import message_form
from .common import is_list, List, free_of_symbols, num_value
from .. import packed_tables


def _data(ev, ex, least=1):
    """The list argument, or None with the language's message."""
    x = ex.args[0]
    if is_list(x) and len(x.args) >= least:
        return x.args
    if is_list(x):
        ev.message(ex.head.name, "shlen", "The argument %s should have at least %d elements."
                   % (message_form(x), least))
    return None


@builtin("Mean", args=1)
def _mean(ev, ex):
    r = packed_tables.mean(ex.args[0])
    if r is not None:
        return r
    xs = _data(ev, ex)
    if xs is None:
        return None
    return E("Times", E("Plus", *xs), Fraction(1, len(xs)))


@builtin("Variance", args=1)
def _variance(ev, ex):
    xs = _data(ev, ex, 2)
    if xs is None or not all(free_of_symbols(x) or is_list(x) for x in xs):
        return None
    mean = ev.evaluate(E("Mean", List(xs)))
    # the differences' squares: Abs^2 would be Conjugate for complex data
    dev = [E("Power", E("Abs", E("Plus", x, E("Times", -1, mean))), 2) for x in xs]
    return E("Times", E("Plus", *dev), Fraction(1, len(xs) - 1))


@builtin("StandardDeviation", args=1)
def _standard_deviation(ev, ex):
    xs = _data(ev, ex, 2)
    if xs is None or not all(free_of_symbols(x) or is_list(x) for x in xs):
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


@builtin("Median", args=1)
def _median(ev, ex):
    xs = _data(ev, ex)
    if xs is None:
        return None
    if all(is_list(x) for x in xs):
        # of a matrix, column by column
        cols = _columns(ex.args[0])
        return None if cols is None else List([E("Median", c) for c in cols])
    s = _sorted_numbers(ev, xs)
    if s is None:
        return None
    n = len(s)
    if n % 2:
        return s[n // 2]
    return E("Times", E("Plus", s[n // 2 - 1], s[n // 2]), Fraction(1, 2))


@builtin("Quantile", args=(2, 4), only=(2, 3))
def _quantile(ev, ex):
    xs = _data(ev, ex)
    if xs is None:
        return None
    params = _quantile_parameters(ex.args[2]) if len(ex.args) == 3 else _CEILING
    if params is None:
        return None
    s = _sorted_numbers(ev, xs)
    q = ex.args[1]
    if s is None:
        return None
    if is_list(q):
        if not all(_fraction_of_one(p) is not None for p in q.args):
            return None
        return List([_quantile_at(s, _fraction_of_one(p), params) for p in q.args])
    v = _fraction_of_one(q)
    return None if v is None else _quantile_at(s, v, params)


# {{a, b}, {c, d}}: the element at Ceiling[n q], the language's default
_CEILING = (0, 0, 1, 0)


def _quantile_parameters(p):
    if not (is_list(p) and len(p.args) == 2 and all(is_list(r) and len(r.args) == 2 for r in p.args)):
        return None
    ps = [x for r in p.args for x in r.args]
    return tuple(Fraction(x) for x in ps) if all(is_rational(x) for x in ps) else None


def _fraction_of_one(q):
    if not is_number(q) or type(q) is Cplx:
        return None
    v = nb.exact_value(q)
    return v if 0 <= v <= 1 else None


def _quantile_at(s, q, params):
    """s[Floor[x]] + (s[Ceiling[x]] - s[Floor[x]]) (c + d FractionalPart[x]),
    x = a + (n + b) q, the positions kept within the list."""
    a, b, c, d = params
    n = len(s)
    x = a + (n + b) * q
    lo, hi = math.floor(x), math.ceil(x)
    f = c + d * (x - lo)
    below, above = s[min(max(lo, 1), n) - 1], s[min(max(hi, 1), n) - 1]
    if f == 0 or below is above:
        return below
    if f == 1:
        return above
    return E("Plus", below, E("Times", norm_rational(f), E("Plus", above, E("Times", -1, below))))


@builtin("InterquartileRange", args=(1, 2), only=1)
def _interquartile_range(ev, ex):
    q = ev.evaluate(E("Quartiles", ex.args[0]))
    if not (is_list(q) and len(q.args) == 3):
        return None
    return E("Plus", q.args[2], E("Times", -1, q.args[0]))


def _numeric_vector(x, least):
    return is_list(x) and len(x.args) >= least and all(free_of_symbols(y) for y in x.args)


def _columns(m):
    """The columns of a numeric matrix given as a list of rows, or None."""
    if not is_list(m) or len(m.args) < 2 or not all(is_list(r) for r in m.args):
        return None
    k = len(m.args[0].args)
    if k == 0 or any(len(r.args) != k for r in m.args) or \
            not all(free_of_symbols(y) for r in m.args for y in r.args):
        return None
    return [List([r.args[j] for r in m.args]) for j in range(k)]


def _deviations(x):
    mean = E("Mean", x)
    return [E("Plus", y, E("Times", -1, mean)) for y in x.args]


def _covariance(x, y):
    n = len(x.args)
    terms = [E("Times", d, E("Conjugate", e)) for d, e in zip(_deviations(x), _deviations(y))]
    return E("Times", E("Plus", *terms), Fraction(1, n - 1))


def _correlation(x, y):
    return E("Times", _covariance(x, y), E("Power", E("StandardDeviation", x), -1),
             E("Power", E("StandardDeviation", y), -1))


def _pairwise(ev, ex, of):
    a = ex.args
    if len(a) == 2 and _numeric_vector(a[0], 2) and _numeric_vector(a[1], 2):
        return of(a[0], a[1]) if len(a[0].args) == len(a[1].args) else None
    cols = _columns(a[0])
    if cols is None:
        return None
    return List([List([of(c, d) for d in cols]) for c in cols])


@builtin("Covariance", args=(1, 2))
def _covariance_b(ev, ex):
    return _pairwise(ev, ex, _covariance)


@builtin("Correlation", args=(1, 2))
def _correlation_b(ev, ex):
    return _pairwise(ev, ex, _correlation)


def _central_moment(x, k):
    return E("Times", E("Plus", *[E("Power", d, k) for d in _deviations(x)]),
             Fraction(1, len(x.args)))


@builtin("CentralMoment", args=2)
def _central_moment_b(ev, ex):
    x, r = ex.args
    if _columns(x) is not None:
        return List([E("CentralMoment", c, r) for c in _columns(x)])
    return _central_moment(x, r) if _numeric_vector(x, 1) else None


@builtin(("MeanDeviation", "MedianDeviation", "RootMeanSquare"), args=1)
def _spread(ev, ex):
    x = ex.args[0]
    name = ex.head.name
    if _columns(x) is not None:
        return List([E(name, c) for c in _columns(x)])
    if not _numeric_vector(x, 1):
        return None
    if name == "RootMeanSquare":
        return E("Sqrt", E("Times", E("Plus", *[E("Power", E("Abs", y), 2) for y in x.args]),
                           Fraction(1, len(x.args))))
    centre = E("Mean" if name == "MeanDeviation" else "Median", x)
    return E(name[:-len("Deviation")], List([E("Abs", E("Plus", y, E("Times", -1, centre)))
                                             for y in x.args]))


@builtin(("Skewness", "Kurtosis"), args=1)
def _shape(ev, ex):
    x = ex.args[0]
    if _columns(x) is not None:
        return List([E(ex.head.name, c) for c in _columns(x)])
    if not _numeric_vector(x, 1) or any(type(num_value(ev, y)) is Cplx for y in x.args):
        return None
    m2 = _central_moment(x, 2)
    if ex.head.name == "Skewness":
        return E("Times", _central_moment(x, 3), E("Power", m2, Fraction(-3, 2)))
    return E("Times", _central_moment(x, 4), E("Power", m2, -2))


@builtin("Quartiles", args=(1, 2), only=1)
def _quartiles(ev, ex):
    xs = _data(ev, ex)
    s = _sorted_numbers(ev, xs) if xs is not None else None
    if s is None:
        return None
    n = len(s)
    out = []
    for q in (Fraction(1, 4), Fraction(1, 2), Fraction(3, 4)):
        # linear between the order statistics around position n q + 1/2
        pos = min(max(n * q + Fraction(1, 2), 1), n)
        k = int(pos)
        f = pos - k
        lo = s[k - 1]
        out.append(lo if f == 0 else
                   E("Plus", lo, E("Times", f, E("Plus", s[k], E("Times", -1, lo)))))
    return List(out)
