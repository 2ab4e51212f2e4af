"""Lists of numbers taken as data: the elements nearest a number, counts
and lists of those in bins, convolution and correlation with a kernel."""
import math

from fractions import Fraction

from ..expr import Expr, E, PLUS, norm_rational
from ..registry import builtin
from .common import is_list, List, MAX_LIST, too_big


def _real(x):
    """x when it is an integer, a rational or a machine real (the numbers
    whose differences are compared exactly as they are), else None."""
    t = type(x)
    return x if t is int or t is Fraction or t is float else None


def _point(x):
    """A number or a vector of them as a tuple; None for anything else."""
    if _real(x) is not None:
        return (x,)
    if is_list(x) and x.args and all(_real(y) is not None for y in x.args):
        return tuple(x.args)
    return None


def _distance2(p, q):
    return sum((a - b) * (a - b) for a, b in zip(p, q))


@builtin("Nearest", args=(2, 3))
def _nearest(ev, ex):
    a = ex.args
    if not is_list(a[0]) or not a[0].args:
        return None
    points = [_point(y) for y in a[0].args]
    at = _point(a[1])
    if at is None or any(p is None or len(p) != len(at) for p in points):
        return None
    d = [_distance2(p, at) for p in points]
    if len(a) == 2:
        # all of those as near as the nearest
        least = min(d)
        return List([y for y, e in zip(a[0].args, d) if e == least])
    n = a[2]
    if type(n) is not int or n < 0:
        return None
    order = sorted(range(len(d)), key=lambda i: d[i])
    return List([a[0].args[i] for i in order[:n]])


def _bins(bins, data):
    """The edges of the bins so named: dx, {min, max, dx} or
    {{b1, b2, ...}}; None for anything else. Bins of dx start at a multiple
    of dx and go on to the largest datum."""
    if _real(bins) is not None:
        if not data or bins <= 0:
            return None
        lo = math.floor(min(data) / bins) * bins
        hi = (math.floor(max(data) / bins) + 1) * bins
        bins = List([lo, hi, bins])
    if not is_list(bins):
        return None
    if len(bins.args) == 1 and is_list(bins.args[0]):
        edges = list(bins.args[0].args)
        if not all(_real(b) is not None for b in edges) or edges != sorted(edges):
            return None
        return edges
    if len(bins.args) != 3 or not all(_real(b) is not None for b in bins.args):
        return None
    lo, hi, dx = bins.args
    if dx <= 0 or hi < lo:
        return None
    n = math.ceil((hi - lo) / dx)
    if n > MAX_LIST:
        return False
    return [norm_rational(lo + k * dx) if type(lo + k * dx) is Fraction else lo + k * dx
            for k in range(n + 1)]


def _binned(ev, ex):
    """The data of each bin [b_k, b_k+1) in their order; None when the call
    stays as it is."""
    a = ex.args
    if not is_list(a[0]) or not all(_real(x) is not None for x in a[0].args):
        return None
    data = list(a[0].args)
    edges = _bins(a[1] if len(a) == 2 else 1, data)
    if edges is False:
        return too_big(ev)
    if edges is None:
        return None
    out = [[] for _ in range(max(0, len(edges) - 1))]
    for x in data:
        lo, hi = 0, len(edges) - 1
        if not out or x < edges[0] or x >= edges[-1]:
            continue
        # the last edge not above x
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if edges[mid] <= x:
                lo = mid
            else:
                hi = mid
        out[lo].append(x)
    return out


@builtin("BinCounts", args=(1, 2))
def _bin_counts(ev, ex):
    r = _binned(ev, ex)
    return None if r is None else List([len(b) for b in r])


@builtin("BinLists", args=(1, 2))
def _bin_lists(ev, ex):
    r = _binned(ev, ex)
    return None if r is None else List([List(b) for b in r])


@builtin(("ListConvolve", "ListCorrelate"), args=(2, 4), only=2)
def _list_convolve(ev, ex):
    kernel, x = ex.args
    if not (is_list(kernel) and is_list(x)) or not kernel.args or \
            any(is_list(y) for y in kernel.args + x.args):
        return None
    k, items = list(kernel.args), x.args
    if len(k) > len(items):
        return None
    if ex.head.name == "ListConvolve":
        k.reverse()
    m = len(k)
    # the kernel laid over the list wherever it fits whole
    return List([ev.evaluate(Expr(PLUS, [E("Times", k[j], items[i + j]) for j in range(m)]))
                 for i in range(len(items) - m + 1)])
