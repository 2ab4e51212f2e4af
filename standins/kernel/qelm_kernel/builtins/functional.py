"""Functional programming: Function, Map, MapThread, Scan, Apply, Nest,
Fold, FixedPoint, Thread, Split."""
import math

from ..expr import Expr, Symbol, S, same, SEQUENCE, INFINITY, NULL, TRUE, RULE, RULED
from ..limits import ReturnSignal
from ..patterns import substitute
from ..printer import message_form
from ..registry import builtin, applied, FLAT, ONE_IDENTITY, ANY
from .common import is_list, List, MAX_LIST, too_big


@applied("Function")
def _apply_function(ev, ex):
    f = ex.head
    args = ex.args
    if len(f.args) == 1:
        return _slots(f.args[0], args, f)
    if len(f.args) >= 2:
        params = f.args[0].args if is_list(f.args[0]) else (f.args[0],)
        b = {}
        for p, v in zip(params, args):
            if type(p) is Symbol:
                b[p] = v
        return substitute(f.args[1], b)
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
    if not fs or len(ex.args) != 1:
        return None
    x = Expr(fs[-1], ex.args)
    for f in reversed(fs[:-1]):
        x = Expr(f, (x,))
    return x


def _slots(body, args, f):
    t = type(body)
    if t is not Expr:
        return body
    if body.head is S("Slot") and len(body.args) == 1 and type(body.args[0]) is int:
        k = body.args[0]
        if k == 0:
            # the function itself, for a pure function that calls itself
            return f
        return args[k - 1] if 1 <= k <= len(args) else body
    if body.head is S("SlotSequence") and len(body.args) == 1 and type(body.args[0]) is int:
        return Expr(SEQUENCE, args[body.args[0] - 1:])
    if body.head is S("Function"):
        return body
    return Expr(_slots(body.head, args, f), [_slots(a, args, f) for a in body.args])


def level_range(given):
    """(lowest, highest) levels that n, {n} or {m, n} name, negative ones
    counted from the leaves; None for anything else."""
    if type(given) is int:
        return 1, given
    if given is INFINITY:
        return 1, INFINITY_LEVEL
    if is_list(given) and 1 <= len(given.args) <= 2:
        ends = [INFINITY_LEVEL if x is INFINITY else x for x in given.args]
        if all(type(x) is int for x in ends):
            return ends[0], ends[-1]
    return None


INFINITY_LEVEL = 1 << 62


def _in_levels(lo, hi, level, depth):
    # a negative level -k is that of the parts of depth k
    above = level >= lo if lo >= 0 else depth <= -lo
    below = level <= hi if hi >= 0 else depth >= -hi
    return above and below


def at_levels(change, x, lo, hi, level=0):
    """(x with change done to its parts at the levels, x's depth); the
    parts inside are done first."""
    if type(x) is Expr:
        parts = [at_levels(change, y, lo, hi, level + 1) for y in x.args]
        depth = 1 + max((d for _, d in parts), default=0)
        y = Expr(x.head, [p for p, _ in parts]) if parts else x
    else:
        y, depth = x, 1
    return (change(y) if _in_levels(lo, hi, level, depth) else y), depth


def _levels(ev, ex, given):
    levels = level_range(given)
    if levels is None:
        ev.message(ex.head.name, "level", "Level specification %s is not of the form n, {n}, "
                   "or {m, n}." % message_form(given))
    return levels


@builtin("Map", args=(1, 3), options=2, only=(2, 3))
def _map(ev, ex):
    if len(ex.args) == 3:
        levels = _levels(ev, ex, ex.args[2])
        if levels is None:
            return None
        f = ex.args[0]
        return at_levels(lambda y: Expr(f, (y,)), ex.args[1], *levels)[0]
    f, x = ex.args
    if type(x) is not Expr:
        return x
    return Expr(x.head, [Expr(f, (y,)) for y in x.args])


@builtin("MapThread", args=(1, 3), only=2)
def _map_thread(ev, ex):
    a = ex.args
    if not is_list(a[1]):
        return None
    f, lists = a
    if not all(type(y) is Expr for y in lists.args):
        return None
    lengths = [len(y.args) for y in lists.args]
    for i in range(1, len(lengths)):
        if lengths[i] != lengths[0]:
            ev.message("MapThread", "mptc", "Incompatible dimensions of objects at positions "
                       "{2, 1} and {2, %d} of %s; dimensions are %d and %d."
                       % (i + 1, message_form(ex), lengths[0], lengths[i]))
            return None
    n = lengths[0] if lengths else 0
    return List([Expr(f, [y.args[k] for y in lists.args]) for k in range(n)])


@builtin("Scan", args=(1, 3), only=2)
def _scan(ev, ex):
    f, x = ex.args
    if type(x) is not Expr:
        return NULL
    try:
        for y in x.args:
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
        return at_levels(lambda y: Expr(f, y.args) if type(y) is Expr else y, a[1], *levels)[0]
    f, x = a
    if type(x) is not Expr:
        return x
    return Expr(f, x.args)


@builtin("Nest", args=3)
def _nest(ev, ex):
    a = ex.args
    if type(a[2]) is not int or a[2] < 0:
        return None
    x = a[1]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
    return x


@builtin("NestList", args=3)
def _nestlist(ev, ex):
    a = ex.args
    if type(a[2]) is not int or a[2] < 0 or a[2] > MAX_LIST:
        return None
    x = a[1]
    out = [x]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
        out.append(x)
    return List(out)


FIXED_POINT_LIMIT = 65536
ALL = S("All")


def _recent_counts(spec):
    """(least, most) results NestWhile's test is given; most None for all."""
    if type(spec) is int and spec >= 1:
        return spec, spec
    if spec is ALL:
        return 1, None
    if is_list(spec) and len(spec.args) == 2:
        lo, hi = spec.args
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
    if len(a) == 2 or type(a[2]) is not Expr:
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
