"""Applying functions across lists: Fold, FixedPoint, Array, Thread,
Accumulate, Partition, SortBy, GatherBy and their kin."""
import functools

from ..expr import Expr, E, same, hkey, TRUE
from ..evaluator import sort_key, _safe_sorted
from ..printer import message_form
from ..registry import builtin
from .common import is_list, List, MAX_LIST, too_big

FIXED_POINT_LIMIT = 65536


@builtin(("Fold", "FoldList"))
def _fold(ev, ex):
    a = ex.args
    if len(a) == 2 and is_list(a[1]) and a[1].args:
        a = (a[0], a[1].args[0], List(a[1].args[1:]))
    if len(a) != 3 or type(a[2]) is not Expr:
        return None
    f, x, items = a
    out = [x]
    for y in items.args:
        x = ev.evaluate(Expr(f, (x, y)))
        out.append(x)
    return x if ex.head.name == "Fold" else List(out)


@builtin(("FixedPoint", "FixedPointList"))
def _fixed_point(ev, ex):
    a = ex.args
    if len(a) not in (2, 3):
        return None
    f, x = a[0], a[1]
    limit = a[2] if len(a) == 3 and type(a[2]) is int else FIXED_POINT_LIMIT
    out = [x]
    for _ in range(limit):
        y = ev.evaluate(Expr(f, (x,)))
        out.append(y)
        if same(y, x) or _equal_numbers(x, y):
            break
        x = y
    return out[-1] if ex.head.name == "FixedPoint" else List(out)


def _equal_numbers(x, y):
    return type(x) is float and type(y) is float and x == y


@builtin("Array")
def _array(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    f, dims = a[0], a[1]
    dims = list(dims.args) if is_list(dims) else [dims]
    origin = a[2] if len(a) == 3 and type(a[2]) is int else 1
    if not all(type(n) is int and n >= 0 for n in dims):
        return None
    total = 1
    for n in dims:
        total *= n
    if total > MAX_LIST:
        return too_big(ev)

    def build(k, index):
        if k == len(dims):
            return Expr(f, index)
        return List([build(k + 1, index + [origin + i]) for i in range(dims[k])])
    return build(0, [])


@builtin("ConstantArray")
def _constant_array(ev, ex):
    if len(ex.args) != 2:
        return None
    c, dims = ex.args
    dims = list(dims.args) if is_list(dims) else [dims]
    if not all(type(n) is int and n >= 0 for n in dims):
        return None
    r = c
    for n in reversed(dims):
        r = List([r] * n)
    return r


@builtin("Thread")
def _thread(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    if type(x) is not Expr:
        return x
    lengths = {len(y.args) for y in x.args if is_list(y)}
    if not lengths:
        return x
    if len(lengths) > 1:
        ev.message("Thread", "tdlen", "Objects of unequal length in %s cannot be combined."
                   % message_form(x))
        return None
    n = lengths.pop()
    return List([Expr(x.head, [y.args[i] if is_list(y) else y for y in x.args]) for i in range(n)])


@builtin("Accumulate")
def _accumulate(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    if not is_list(x):
        return None
    out, total = [], None
    for y in x.args:
        total = y if total is None else ev.evaluate(E("Plus", total, y))
        out.append(total)
    return List(out)


@builtin("Partition")
def _partition(ev, ex):
    a = ex.args
    if len(a) not in (2, 3) or not is_list(a[0]) or type(a[1]) is not int or a[1] < 1:
        return None
    items, n = a[0].args, a[1]
    d = a[2] if len(a) == 3 else n
    if type(d) is not int or d < 1:
        return None
    return List([List(items[i:i + n]) for i in range(0, len(items) - n + 1, d)])


def _keyed(ev, f, items):
    return [(ev.evaluate(Expr(f, (y,))), y) for y in items]


@builtin("SortBy")
def _sort_by(ev, ex):
    if len(ex.args) != 2 or not is_list(ex.args[0]):
        return None
    pairs = _keyed(ev, ex.args[1], ex.args[0].args)
    return List([y for _, y in _safe_sorted(pairs, lambda p: (sort_key(p[0]), sort_key(p[1])))])


@builtin(("GatherBy", "Gather"))
def _gather_by(ev, ex):
    a = ex.args
    if not a or not is_list(a[0]) or len(a) > 2 or (ex.head.name == "GatherBy") != (len(a) == 2):
        return None
    pairs = _keyed(ev, a[1], a[0].args) if len(a) == 2 else [(y, y) for y in a[0].args]
    groups, order = {}, []
    for k, y in pairs:
        key = hkey(k) if type(k) is not Expr else k
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(y)
    return List([List(groups[k]) for k in order])


@builtin("Sort")
def _sort(ev, ex):
    a = ex.args
    if not a or len(a) > 2 or type(a[0]) is not Expr:
        return None
    x = a[0]
    if len(a) == 1:
        return Expr(x.head, _safe_sorted(x.args, sort_key))
    p = a[1]

    def order(u, v):
        # p[u, v] True puts u first
        if ev.evaluate(Expr(p, (u, v))) is TRUE:
            return -1
        return 1 if ev.evaluate(Expr(p, (v, u))) is TRUE else 0
    return Expr(x.head, sorted(x.args, key=functools.cmp_to_key(order)))
