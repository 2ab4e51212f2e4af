"""Lists as sets and their combinations: Union, Intersection, Complement,
Tally, Subsets, Permutations, Tuples."""
import itertools
import math

from ..expr import Expr, hkey
from ..ordering import sort_key, safe_sorted
from ..printer import message_form
from ..registry import builtin, FLAT, ONE_IDENTITY, ORDERLESS, ANY
from .common import is_list, List, MAX_LIST, too_big


def _key(x):
    return hkey(x) if type(x) is not Expr else x


def distinct(items):
    """The items without repeats (SameQ), in their first order."""
    seen, out = set(), []
    for x in items:
        k = _key(x)
        if k not in seen:
            seen.add(k)
            out.append(x)
    return out


def _lists(ev, ex):
    a = ex.args
    if not a or not all(is_list(x) for x in a):
        for i, x in enumerate(a):
            if not is_list(x):
                ev.message(ex.head.name, "normal", "Nonatomic expression expected at position %d "
                           "in %s." % (i + 1, message_form(ex)))
                break
        return None
    return a


@builtin("Union", FLAT, ONE_IDENTITY, args=ANY)
def _union(ev, ex):
    a = _lists(ev, ex)
    if a is None:
        return None
    return List(safe_sorted(distinct(x for l in a for x in l.args), sort_key))


@builtin("Intersection", FLAT, ONE_IDENTITY, ORDERLESS, args=ANY)
def _intersection(ev, ex):
    a = _lists(ev, ex)
    if a is None:
        return None
    common = {_key(x) for x in a[0].args}
    for l in a[1:]:
        common &= {_key(x) for x in l.args}
    return List(safe_sorted([x for x in distinct(a[0].args) if _key(x) in common], sort_key))


@builtin("Complement", args=ANY)
def _complement(ev, ex):
    a = _lists(ev, ex)
    if a is None:
        return None
    drop = {_key(x) for l in a[1:] for x in l.args}
    return List(safe_sorted([x for x in distinct(a[0].args) if _key(x) not in drop], sort_key))


@builtin("DeleteDuplicates", args=(1, 2), only=1)
def _delete_duplicates(ev, ex):
    x = ex.args[0]
    return List(distinct(x.args)) if is_list(x) else None


@builtin("Tally", args=(1, 2), only=1)
def _tally(ev, ex):
    x = ex.args[0]
    if not is_list(x):
        return None
    counts = {}
    for y in x.args:
        k = _key(y)
        counts[k] = counts.get(k, 0) + 1
    return List([List([y, counts[_key(y)]]) for y in distinct(x.args)])


def _bounded(ev, n):
    if n > MAX_LIST:
        too_big(ev)
        return False
    return True


@builtin("Subsets", args=(1, 3), only=(1, 2))
def _subsets(ev, ex):
    a = ex.args
    if not is_list(a[0]):
        return None
    items = a[0].args
    n = len(items)
    if len(a) == 1:
        sizes = range(n + 1)
    elif type(a[1]) is int:
        sizes = range(min(a[1], n) + 1)
    elif is_list(a[1]) and len(a[1].args) == 1 and type(a[1].args[0]) is int:
        sizes = [a[1].args[0]] if a[1].args[0] <= n else []
    elif is_list(a[1]) and len(a[1].args) == 2 and all(type(k) is int for k in a[1].args):
        sizes = range(a[1].args[0], min(a[1].args[1], n) + 1)
    else:
        return None
    if not _bounded(ev, sum(_choose(n, k) for k in sizes)):
        return None
    return List([List(c) for k in sizes for c in itertools.combinations(items, k)])


def _choose(n, k):
    return math.comb(n, k) if 0 <= k <= n else 0


@builtin("Permutations", args=(1, 2))
def _permutations(ev, ex):
    a = ex.args
    if not is_list(a[0]):
        return None
    items = a[0].args
    k = len(items)
    if len(a) == 2:
        if is_list(a[1]) and len(a[1].args) == 1 and type(a[1].args[0]) is int:
            k = a[1].args[0]
        else:
            return None
    if not _bounded(ev, _falling(len(items), k)):
        return None
    return List([List(p) for p in distinct_tuples(itertools.permutations(items, k))])


def _falling(n, k):
    r = 1
    for i in range(k):
        r *= n - i
    return r


def distinct_tuples(ts):
    seen, out = set(), []
    for t in ts:
        k = tuple(_key(x) for x in t)
        if k not in seen:
            seen.add(k)
            out.append(t)
    return out


@builtin("Tuples", args=(1, 2))
def _tuples(ev, ex):
    a = ex.args
    if len(a) == 2 and is_list(a[0]) and type(a[1]) is int and a[1] >= 0:
        pools = [a[0].args] * a[1]
    elif len(a) == 1 and is_list(a[0]) and all(is_list(x) for x in a[0].args):
        pools = [x.args for x in a[0].args]
    else:
        return None
    total = 1
    for p in pools:
        total *= len(p)
    if not _bounded(ev, total):
        return None
    return List([List(t) for t in itertools.product(*pools)])

