"""Functional programming: Function, Map, MapThread, Scan, Apply, Nest,
Fold, FixedPoint, Thread, Split."""
import itertools
import math

from ..expr import Expr, Symbol, S, same, SEQUENCE, INFINITY, NULL, TRUE, PLUS, RULE, RULED
from ..limits import ReturnSignal
from ..patterns import substitute
from ..printer import message_form
from ..registry import builtin, applied, is_option, FLAT, ONE_IDENTITY, ANY
from .common import is_list, List, MAX_LIST, too_big
from .levels import (levels_of as _levels, at_levels, in_levels, heads_option, INFINITY_LEVEL,
                     parts_at)
from .list_manipulation import edit_at, element_index
from .. import packed_parts


@applied("Function")
def _apply_function(ev, ex):
    f = ex.head
    args = ex.args
    if len(f.args) == 1 or (len(f.args) >= 2 and f.args[0] is NULL):
        missing = []
        out = _slots(f.args[-1] if len(f.args) == 1 else f.args[1], args, f, missing)
        if missing:
            ev.message("Function", "slotn", "Slot number %d in %s cannot be filled from %s."
                       % (missing[0], message_form(f).rstrip(), message_form(ex)))
        return out
    if len(f.args) >= 2:
        params = f.args[0].args if is_list(f.args[0]) else (f.args[0],)
        if len(params) > len(args):
            ev.message("Function", "fpct", "Too many parameters in %s to be filled from %s."
                       % (message_form(f.args[0]), message_form(ex)))
            return None
        b = {}
        for p, v in zip(params, args):
            if type(p) is Symbol:
                b[p] = v
        return substitute(f.args[1], b, scoped=True)
    return None


@builtin("Composition", FLAT, ONE_IDENTITY, args=ANY)
def _composition(ev, ex):
    # Composition[] is Identity; one function is itself
    if not ex.args:
        return S("Identity")
    return None


@applied("Composition")
def _apply_composition(ev, ex):
    fs = ex.head.args
    if not fs:
        return None
    x = Expr(fs[-1], ex.args)
    for f in reversed(fs[:-1]):
        x = Expr(f, (x,))
    return x


def _slots(body, args, f, missing=None):
    t = type(body)
    if t is not Expr:
        return body
    if body.head is S("Slot") and len(body.args) == 1 and type(body.args[0]) is int:
        k = body.args[0]
        if k == 0:
            # the function itself, for a pure function that calls itself
            return f
        if 1 <= k <= len(args):
            return args[k - 1]
        if missing is not None and k > 0:
            missing.append(k)
        return body
    if body.head is S("SlotSequence") and len(body.args) == 1 and type(body.args[0]) is int:
        return Expr(SEQUENCE, args[body.args[0] - 1:])
    if body.head is S("Function"):
        return body
    return Expr(_slots(body.head, args, f, missing), [_slots(a, args, f, missing) for a in body.args])


@builtin("Map", args=(1, 3), options=2)
def _map(ev, ex):
    o = heads_option(ev, ex, ex.args, 2, False)
    if o is None or len(o[0]) < 2:
        return None
    a, heads = o
    f, x = a[0], a[1]
    if len(a) == 3 and is_option(a[2]):
        return None
    if len(a) == 3 or heads:
        levels = _levels(ev, ex, a[2]) if len(a) == 3 else (1, 1)
        if levels is None:
            return None
        return at_levels(lambda y: Expr(f, (y,)), x, *levels, heads=heads)[0]
    if type(x) is not Expr:
        return x
    r = packed_parts.map_listable(ev, f, x)
    if r is not None:
        return r
    return Expr(x.head, [Expr(f, (y,)) for y in x.args])


@builtin("MapThread", args=(1, 3), only=(2, 3))
def _map_thread(ev, ex):
    a = ex.args
    if not is_list(a[1]):
        return None
    f, lists = a[0], a[1].args
    n = a[2] if len(a) == 3 else 1
    if type(n) is not int or n < 0:
        return None
    dims = [_dimensions(y, n) for y in lists]
    for i in range(1, len(dims)):
        if dims[i][:n] != dims[0][:n]:
            show = (lambda d: str(d[0])) if n == 1 else \
                (lambda d: "{%s}" % ", ".join(str(k) for k in d))
            ev.message("MapThread", "mptc", "Incompatible dimensions of objects at positions "
                       "{2, 1} and {2, %d} of %s; dimensions are %s and %s."
                       % (i + 1, message_form(ex), show(dims[0]), show(dims[i])))
            return None
    if any(len(d) < n for d in dims) or (not lists and n > 0):
        return List([]) if not lists else None

    def thread(items, k):
        if k == 0:
            return Expr(f, items)
        return List([thread([y.args[j] for y in items], k - 1) for j in range(len(items[0].args))])
    return thread(list(lists), n)


def _dimensions(x, n):
    """The lengths of x's first n levels, as far as x is that deep."""
    out = []
    while len(out) < n and type(x) is Expr:
        out.append(len(x.args))
        if not x.args:
            break
        x = x.args[0]
    return out


@builtin("MapAll", args=2, options=True)
def _map_all(ev, ex):
    f = ex.args[0]
    return at_levels(lambda y: Expr(f, (y,)), ex.args[1], 0, INFINITY_LEVEL)[0]


@builtin("MapAt", args=(2, 3), only=3)
def _map_at(ev, ex):
    f, x, p = ex.args

    def change(items, k):
        i = element_index(items, k)
        return items[:i] + [Expr(f, (items[i],))] + items[i + 1:]
    return edit_at(ev, ex, x, p, change, "partw", "Part %s of %s does not exist.")


@builtin("MapIndexed", args=(2, 3), options=True)
def _map_indexed(ev, ex):
    a = ex.args
    f = a[0]
    levels = _levels(ev, ex, a[2]) if len(a) == 3 else (1, 1)
    if levels is None:
        return None
    lo, hi = levels

    def walk(y, pos):
        # the parts inside first; returns (new part, depth)
        if type(y) is Expr:
            parts = [walk(z, pos + [i + 1]) for i, z in enumerate(y.args)]
            depth = 1 + max((d for _, d in parts), default=0)
            y = Expr(y.head, [p for p, _ in parts]) if parts else y
        else:
            depth = 1
        if in_levels(lo, hi, len(pos), depth):
            y = Expr(f, (y, List(list(pos))))
        return y, depth
    return walk(a[1], [])[0]


@builtin("Through", args=(1, 2))
def _through(ev, ex):
    x = ex.args[0]
    if not (type(x) is Expr and type(x.head) is Expr):
        return x
    p = x.head
    if len(ex.args) == 2 and not same(p.head, ex.args[1]):
        return x
    return Expr(p.head, [Expr(g, x.args) for g in p.args])


@builtin("Distribute", args=(1, 5))
def _distribute(ev, ex):
    a = ex.args
    x = a[0]
    g = a[1] if len(a) >= 2 else PLUS
    if type(x) is not Expr or (len(a) >= 3 and not same(x.head, a[2])):
        return x
    outer = a[3] if len(a) >= 4 else g
    inner = a[4] if len(a) == 5 else x.head
    pools = [y.args if type(y) is Expr and same(y.head, g) else (y,) for y in x.args]
    if all(len(p) == 1 and not (type(y) is Expr and same(y.head, g))
           for p, y in zip(pools, x.args)):
        return x
    total = 1
    for p in pools:
        total *= len(p)
    if total > MAX_LIST:
        return None
    return Expr(outer, [Expr(inner, t) for t in itertools.product(*pools)])


@builtin("Scan", args=(1, 3), options=2)
def _scan(ev, ex):
    o = heads_option(ev, ex, ex.args, 2, False)
    if o is None or len(o[0]) < 2:
        return None
    a, heads = o
    f, x = a[0], a[1]
    if len(a) == 3:
        levels = _levels(ev, ex, a[2])
        if levels is None:
            return None
    else:
        levels = (1, 1)
    if type(x) is not Expr and levels[0] != 0:
        return NULL
    try:
        if levels == (1, 1) and not heads:
            for y in x.args:
                ev.evaluate(Expr(f, (y,)))
        else:
            # the parts in the order Level lists them
            for _, y in list(parts_at(x, *levels, heads=heads)):
                ev.evaluate(Expr(f, (y,)))
    except ReturnSignal as ret:
        return ret.value
    return NULL


@builtin("Split", args=(1, 2))
def _split(ev, ex):
    a = ex.args
    if type(a[0]) is not Expr:
        return None
    x = a[0]
    runs = []
    for y in x.args:
        if runs:
            prev = runs[-1][-1]
            together = same(prev, y) if len(a) == 1 else \
                ev.evaluate(Expr(a[1], (prev, y))) is TRUE
            if together:
                runs[-1].append(y)
                continue
        runs.append([y])
    return List([Expr(x.head, r) for r in runs])


@builtin("Apply", args=(1, 3), options=2, only=(2, 3))
def _apply(ev, ex):
    a = ex.args
    if len(a) == 3:
        levels = _levels(ev, ex, a[2])
        if levels is None:
            return None
        f = a[0]

        def applied(y):
            if type(y) is not Expr:
                return y
            r = packed_parts.apply_plus(f, y)
            return Expr(f, y.args) if r is None else r
        return at_levels(applied, a[1], *levels)[0]
    f, x = a
    if type(x) is not Expr:
        return x
    r = packed_parts.apply_plus(f, x)
    if r is not None:
        return r
    return Expr(f, x.args)


@builtin("Nest", args=3)
def _nest(ev, ex):
    a = ex.args
    if not _count_at(ev, ex, 2):
        return None
    x = a[1]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
    return x


def _count_at(ev, ex, i):
    """Whether argument i is a count of steps; the language's message if not."""
    n = ex.args[i]
    if type(n) is int and 0 <= n < 1 << 63:
        return True
    ev.message(ex.head.name, "intnm", "Non-negative machine-sized integer expected at "
               "position %d in %s." % (i + 1, message_form(ex)))
    return False


@builtin("NestList", args=3)
def _nestlist(ev, ex):
    a = ex.args
    if not _count_at(ev, ex, 2) or a[2] > MAX_LIST:
        return None
    x = a[1]
    out = [x]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
        out.append(x)
    return List(out)


FIXED_POINT_LIMIT = 65536
ALL = S("All")


def _recent_counts(given):
    """(least, most) results NestWhile's test is given; most None for all."""
    if type(given) is int and given >= 1:
        return given, given
    if given is ALL:
        return 1, None
    if is_list(given) and len(given.args) == 2:
        lo, hi = given.args
        if type(lo) is int and lo >= 1 and (hi is ALL or type(hi) is int and hi >= lo):
            return lo, (None if hi is ALL else hi)
    return None


@builtin(("NestWhile", "NestWhileList"), args=(3, 6))
def _nest_while(ev, ex):
    a = ex.args
    f, x, test = a[0], a[1], a[2]
    counts = _recent_counts(a[3]) if len(a) > 3 else (1, 1)
    most = a[4] if len(a) > 4 else INFINITY
    extra = a[5] if len(a) > 5 else 0
    if counts is None or not (most is INFINITY or type(most) is int and most >= 0) \
            or type(extra) is not int:
        return None
    lo, hi = counts
    out = [x]
    steps = 0
    while most is INFINITY or steps < most:
        if len(out) >= lo:
            given = out[-hi:] if hi is not None else out
            if ev.evaluate(Expr(test, tuple(given))) is not TRUE:
                break
        if len(out) > MAX_LIST:
            return too_big(ev)
        out.append(ev.evaluate(Expr(f, (out[-1],))))
        steps += 1
    for _ in range(max(extra, 0)):
        out.append(ev.evaluate(Expr(f, (out[-1],))))
    if extra < 0:
        # the result of -extra applications fewer
        out = out[:max(len(out) + extra, 0)]
    if ex.head.name == "NestWhile":
        return out[-1] if out else a[1]
    return List(out)


@builtin(("Fold", "FoldList"), args=(2, 3))
def _fold(ev, ex):
    a = ex.args
    if len(a) == 2 and is_list(a[1]) and a[1].args:
        a = (a[0], a[1].args[0], List(a[1].args[1:]))
    if len(a) == 2:
        return None
    if type(a[2]) is not Expr:
        ev.message(ex.head.name, "normal", "Nonatomic expression expected at position 3 in %s."
                   % message_form(ex))
        return None
    f, x, items = a
    out = [x]
    for y in items.args:
        x = ev.evaluate(Expr(f, (x, y)))
        out.append(x)
    return x if ex.head.name == "Fold" else List(out)


@builtin(("FixedPoint", "FixedPointList"), args=(2, 3), options=True)
def _fixed_point(ev, ex):
    a = list(ex.args)
    test = None
    while len(a) > 2 and type(a[-1]) is Expr and a[-1].head is RULE and \
            a[-1].args[0] is SAME_TEST:
        test = a.pop().args[1]
    if len(a) > 3 or any(type(x) is Expr and x.head in (RULE, RULED) for x in a[2:]):
        return None
    f, x = a[0], a[1]
    limit = FIXED_POINT_LIMIT
    if len(a) == 3:
        if type(a[2]) is int and a[2] >= 0:
            limit = a[2]
        elif a[2] is not INFINITY:
            return None
    out = [x]
    for _ in range(limit):
        y = ev.evaluate(Expr(f, (x,)))
        out.append(y)
        if (ev.evaluate(Expr(test, (x, y))) is TRUE) if test is not None else _alike(x, y):
            break
        x = y
    return out[-1] if ex.head.name == "FixedPoint" else List(out)


SAME_TEST = S("SameTest")


def _alike(x, y):
    """SameQ as the iteration tests it: machine reals alike when they differ
    in their last binary digit at most."""
    if same(x, y):
        return True
    if type(x) is float and type(y) is float:
        return x == y or math.nextafter(x, y) == y
    return False


@builtin("Thread", args=(1, 3), only=1)
def _thread(ev, ex):
    x = ex.args[0]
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


_PAIRS = [("Sin", "ArcSin"), ("Cos", "ArcCos"), ("Tan", "ArcTan"), ("Cot", "ArcCot"),
          ("Sec", "ArcSec"), ("Csc", "ArcCsc"), ("Sinh", "ArcSinh"), ("Cosh", "ArcCosh"),
          ("Tanh", "ArcTanh"), ("Coth", "ArcCoth"), ("Sech", "ArcSech"), ("Csch", "ArcCsch"),
          ("Exp", "Log")]
_INVERSES = dict(_PAIRS + [(b, a) for a, b in _PAIRS] + [("Identity", "Identity")])


@builtin("InverseFunction", args=(1, 3), only=1)
def _inverse_function(ev, ex):
    f = ex.args[0]
    if type(f) is Symbol and f.name in _INVERSES:
        return S(_INVERSES[f.name])
    return None


@builtin("Operate", args=(2, 3))
def _operate(ev, ex):
    a = ex.args
    p, x = a[0], a[1]
    n = a[2] if len(a) == 3 else 1
    if type(n) is not int or n < 0:
        return None

    def at(y, k):
        # p applied to the head k levels down
        if k == 0:
            return Expr(p, (y,))
        if type(y) is not Expr:
            return y
        return Expr(at(y.head, k - 1), y.args)
    return at(x, n)


@builtin("ComposeList", args=2)
def _compose_list(ev, ex):
    fs, x = ex.args
    if not is_list(fs):
        return None
    out = [x]
    for f in fs.args:
        out.append(Expr(f, (out[-1],)))
    return List(out)
