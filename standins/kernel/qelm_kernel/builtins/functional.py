"""Functional programming: Function, Map, Apply, Nest, Fold, FixedPoint,
Thread."""
from ..expr import Expr, Symbol, S, same, SEQUENCE
from ..patterns import substitute
from ..printer import message_form
from ..registry import builtin, applied
from .common import is_list, List, MAX_LIST


@applied("Function")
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
