"""Lists taken apart, reordered and combined: Length, Part, First, Append,
Join, Take, Flatten, Select, Sort, Partition, Gather, Max..."""
import functools
import math

from ..expr import (Expr, Cplx, E, S, same, TRUE, FALSE, LIST, boolean, PLUS, INFINITY, hkey,
                    RULE, RULED, SEQUENCE)
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY, ANY
from .common import is_list, List, free_of_symbols, num_value, MAX_LIST, too_big, infinity_sign
from ..ordering import sort_key, safe_sorted
from ..patterns import substitute
from .levels import levels_of, parts_at, depth, heads_option, at_levels, INFINITY_LEVEL
from .. import packed_tables, packed_parts
from .linalg import list_length


@builtin("Length", args=1)
def _length(ev, ex):
    x = ex.args[0]
    return len(x.args) if type(x) is Expr else 0


def part_of(ev, x, k, whole):
    if type(k) is int:
        if type(x) is not Expr:
            raise PartError("partd", "Part specification %s is longer than depth of object." % message_form(whole))
        n = len(x.args)
        if k == 0:
            return x.head
        if not 1 <= abs(k) <= n:
            raise PartError("partw", "Part %d of %s does not exist." % (k, message_form(x)))
        return x.args[k - 1] if k > 0 else x.args[n + k]
    if is_list(k):
        return Expr(x.head if type(x) is Expr else LIST, [part_of(ev, x, i, whole) for i in k.args])
    if k is S("All"):
        return x
    if type(k) is Expr and k.head is SPAN:
        return Expr(x.head if type(x) is Expr else LIST, [x.args[i] for i in _part_span(x, k, whole)])
    raise PartError("pkspec1", "The expression %s cannot be used as a part specification." % message_form(k))


def _part_span(x, k, whole):
    if type(x) is not Expr:
        raise PartError("partd", "Part specification %s is longer than depth of object."
                        % message_form(whole))
    try:
        idx = span_indices(list_length(x), k, x)
    except SpanError as e:
        raise PartError("take", "Cannot take positions %s through %s in %s."
                        % (message_form(e.lo), message_form(e.hi), message_form(x)))
    if idx is None:
        raise PartError("pkspec1", "The expression %s cannot be used as a part specification."
                        % message_form(k))
    return idx


class PartError(Exception):
    def __init__(self, tag, text):
        Exception.__init__(self, text)
        self.tag, self.text = tag, text


@builtin("Part", args=ANY)
def _part(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    x = a[0]
    try:
        return _part_rec(ev, x, list(a[1:]), ex)
    except PartError as e:
        ev.message("Part", e.tag, e.text)
        return None


def _part_rec(ev, x, indices, whole):
    if not indices:
        return x
    k = indices[0]
    spans = type(k) is Expr and k.head is SPAN
    if (k is S("All") or is_list(k) or spans) and type(x) is not Expr:
        raise PartError("partd", "Part specification %s is longer than depth of object."
                        % message_form(whole))
    if k is S("All") or is_list(k) or spans:
        if spans:
            idx = _part_span(x, k, whole)
            r = packed_parts.pick(x, idx) if len(indices) == 1 else None
            if r is not None:
                return r
            items = [x.args[i] for i in idx]
        else:
            r = packed_parts.pick_at(x, k) if len(indices) == 1 and is_list(k) else None
            if r is not None:
                return r
            items = x.args if k is S("All") else [part_of(ev, x, i, whole) for i in k.args]
        if type(x) is not Expr:
            raise PartError("partd", "Part specification %s is longer than depth of object."
                            % message_form(whole))
        return Expr(x.head, [_part_rec(ev, y, indices[1:], whole) for y in items])
    return _part_rec(ev, part_of(ev, x, k, whole), indices[1:], whole)


def _need_list(ev, ex, x):
    if type(x) is Expr:
        return True
    ev.message(ex.head.name, "normal", "Nonatomic expression expected at position 1 in %s."
               % message_form(ex))
    return False


@builtin(("First", "Last", "Rest", "Most"),
         args={"First": (1, 2), "Last": (1, 2), "Rest": 1, "Most": 1},
          only=1)
def _first(ev, ex):
    x = ex.args[0]
    if not _need_list(ev, ex, x):
        return None
    name = ex.head.name
    if not x.args:
        ev.message(name, "first" if name == "First" else "nolast" if name == "Last" else "norest",
                   "%s has a length of zero and no %s element." % (message_form(x), name.lower())
                   if name in ("First", "Last") else "Cannot take %s of expression %s with length zero."
                   % (name, message_form(x)))
        return None
    if name == "First":
        return x.args[0]
    if name == "Last":
        return x.args[-1]
    if name == "Rest":
        return Expr(x.head, x.args[1:])
    return Expr(x.head, x.args[:-1])


@builtin(("Append", "Prepend"), args=(1, 2), only=2)
def _append(ev, ex):
    if type(ex.args[0]) is not Expr:
        ev.message(ex.head.name, "normal", "Nonatomic expression expected at position 1 in %s."
                   % message_form(ex))
        return None
    x, y = ex.args
    return Expr(x.head, x.args + (y,) if ex.head.name == "Append" else (y,) + x.args)


@builtin("Join", FLAT, ONE_IDENTITY, args=ANY)
def _join(ev, ex):
    a = ex.args
    if not a:
        return List([])
    level = 1
    if len(a) >= 2 and type(a[-1]) is int and a[-1] >= 1:
        a, level = a[:-1], a[-1]
    for i, x in enumerate(a):
        if type(x) is not Expr:
            ev.message("Join", "normal", "Nonatomic expression expected at position %d in %s."
                       % (i + 1, message_form(ex)))
            return None
        if level == 1 and not same(x.head, a[0].head):
            ev.message("Join", "heads", "Heads %s and %s at positions 1 and %d are expected "
                       "to be the same." % (message_form(a[0].head), message_form(x.head), i + 1))
            return None

    def join(xs, k):
        if k == 1 and xs and type(xs[0]) is Expr and \
                all(type(x) is Expr and same(x.head, xs[0].head) for x in xs):
            # any head, as long as all have it
            return Expr(xs[0].head, [y for x in xs for y in x.args])
        if not all(is_list(x) for x in xs):
            raise ValueError
        n = {len(x.args) for x in xs}
        if len(n) != 1:
            raise ValueError
        return List([join([x.args[i] for x in xs], k - 1) for i in range(n.pop())])
    try:
        return join(a, level)
    except ValueError:
        return None


@builtin(("TakeWhile", "LengthWhile"), args=2)
def _take_while(ev, ex):
    x, f = ex.args
    if type(x) is not Expr:
        return None
    n = 0
    for y in x.args:
        if ev.evaluate(Expr(f, (y,))) is not TRUE:
            break
        n += 1
    return Expr(x.head, x.args[:n]) if ex.head.name == "TakeWhile" else n


@builtin("Ratios", args=(1, 2))
def _ratios(ev, ex):
    x = ex.args[0]
    n = ex.args[1] if len(ex.args) == 2 else 1
    if not is_list(x) or type(n) is not int or n < 0:
        return None
    items = list(x.args)
    for _ in range(n):
        items = [ev.evaluate(E("Times", v, E("Power", u, -1))) for u, v in zip(items, items[1:])]
    return List(items)


@builtin("Reverse", args=(1, 2))
def _reverse(ev, ex):
    x = ex.args[0]
    if not _need_list(ev, ex, x):
        return None
    given = ex.args[1] if len(ex.args) == 2 else 1
    levels = set(given.args) if is_list(given) else {given}
    if not all(type(k) is int and k >= 1 for k in levels):
        return None
    if not levels:
        return x
    r = packed_parts.reverse(x) if levels == {1} else None
    if r is not None:
        return r

    def rev(y, level):
        if type(y) is not Expr:
            return y
        items = [rev(z, level + 1) for z in y.args] if level < max(levels) else list(y.args)
        return Expr(y.head, items[::-1] if level in levels else items)
    return rev(x, 1)


@builtin("Total", args=(1, 2))
def _total(ev, ex):
    x = ex.args[0]
    if not is_list(x):
        return None
    if len(ex.args) == 1:
        r = packed_tables.total(x)
        if r is not None:
            return r
        return Expr(PLUS, x.args)
    n = ex.args[1]
    if n is INFINITY:
        leaves = []

        def walk(y):
            for z in y.args:
                walk(z) if is_list(z) else leaves.append(z)
        walk(x)
        return Expr(PLUS, leaves)
    if type(n) is int and n >= 0:
        # over levels 1 to n: the sums of sums
        for _ in range(n):
            if not is_list(x):
                break
            x = ev.evaluate(Expr(PLUS, x.args))
        return x
    if is_list(n) and len(n.args) == 1 and type(n.args[0]) is int and n.args[0] >= 1:
        k = n.args[0]
        return at_levels(lambda y: Expr(PLUS, y.args) if is_list(y) else y, x, k - 1, k - 1)[0]
    return None


@builtin(("Max", "Min"), FLAT, NUMERIC_FUNCTION, ONE_IDENTITY, ORDERLESS, args=ANY)
def _max(ev, ex):
    if len(ex.args) == 1:
        r = packed_tables.extreme(ex.args[0], ex.head.name == "Max")
        if r is not None:
            return r
    items = []

    def collect(x):
        if is_list(x):
            for y in x.args:
                collect(y)
        else:
            items.append(x)
    for x in ex.args:
        collect(x)
    is_max = ex.head.name == "Max"
    if not items:
        return E("Times", -1 if is_max else 1, INFINITY)
    # an infinity wins or drops out; numeric quantities compare by value and
    # the best of them stands for all; a repeated term counts once
    best, best_v, rest = None, None, []
    for x in items:
        inf = infinity_sign(x)
        if inf:
            if (inf > 0) == is_max:
                return x
            continue
        if any(same(x, y) for y in rest):
            continue
        v = num_value(ev, x) if free_of_symbols(x) else None
        if v is None or type(v) is Cplx:
            rest.append(x)
            continue
        if best is None or ((nb.compare(v, best_v) > 0) if is_max else (nb.compare(v, best_v) < 0)):
            best, best_v = x, v
    if best is not None:
        rest.append(best)
    if not rest:
        return E("Times", -1, INFINITY) if is_max else INFINITY
    if len(rest) == 1:
        return rest[0]
    r = Expr(ex.head, rest)
    return None if len(rest) == len(ex.args) and not any(is_list(x) for x in ex.args) else r


def distinct(items):
    """The items without repeats (SameQ), in their first order."""
    seen, out = set(), []
    for x in items:
        k = hkey(x) if type(x) is not Expr else x
        if k not in seen:
            seen.add(k)
            out.append(x)
    return out


@builtin("Flatten", args=(1, 3))
def _flatten(ev, ex):
    a = ex.args
    if not _need_list(ev, ex, a[0]):
        return None
    x = a[0]
    h = a[2] if len(a) == 3 else x.head
    n = a[1] if len(a) >= 2 else INFINITY
    if is_list(n) and len(a) == 2:
        return _flatten_levels(x, n)
    if n is INFINITY:
        n = -1
    elif type(n) is not int or n < 0:
        return None
    r = packed_parts.flatten_rows(x) if n != 0 and h is LIST else None
    if r is not None:
        return r
    out = []

    def walk(y, left):
        for z in y.args:
            if left != 0 and type(z) is Expr and same(z.head, h):
                walk(z, left - 1)
            else:
                out.append(z)
    walk(x, n)
    return Expr(x.head, out)


def _flatten_levels(x, groups_given):
    """Flatten[x, {{s11, s12...}, {s21...}...}]: the levels of each inner
    list made one level of the result, in that order; levels named by none
    of them follow in their own order."""
    if len(groups_given.args) == 1 and type(groups_given.args[0]) is int:
        # {n} is the one group {{n}}
        groups_given = List([groups_given])
    if not all(is_list(g) for g in groups_given.args):
        return None
    groups = [list(g.args) for g in groups_given.args]
    named = [k for g in groups for k in g]
    if not all(type(k) is int and k >= 1 for k in named) or len(set(named)) != len(named):
        return None
    deep = max(named, default=0)
    groups += [[k] for k in range(1, deep + 1) if k not in named]
    leaves = []

    def walk(y, pos):
        if len(pos) == deep:
            leaves.append((pos, y))
            return True
        if not (type(y) is Expr and same(y.head, x.head)):
            return False
        return all(walk(z, pos + (i,)) for i, z in enumerate(y.args))
    if not walk(x, ()):
        return None

    def build(items, g):
        if g == len(groups):
            return items[0][1]
        by = {}
        for pos, y in items:
            by.setdefault(tuple(pos[k - 1] for k in groups[g]), []).append((pos, y))
        return Expr(x.head, [build(by[key], g + 1) for key in sorted(by)])
    return build(leaves, 0) if leaves else Expr(x.head, ())


@builtin("FlattenAt", args=2)
def _flatten_at(ev, ex):
    x, p = ex.args
    ps = position_lists(p)
    if ps is None:
        return None

    def splice(items, k):
        i = element_index(items, k)
        if type(items[i]) is not Expr:
            return items
        return items[:i] + list(items[i].args) + items[i + 1:]
    return edit_at(ev, ex, x, p, splice, "partw", "Part %s of %s does not exist.")


@builtin("Level", args=(2, 3), options=True)
def _level(ev, ex):
    o = heads_option(ev, ex, ex.args, 2, False)
    if o is None:
        return None
    a, heads = o
    levels = levels_of(ev, ex, a[1])
    if levels is None:
        return None
    parts = [y for _, y in parts_at(a[0], levels[0], levels[1], heads)]
    return Expr(a[2], parts) if len(a) == 3 else List(parts)


@builtin("Depth", args=1)
def _depth(ev, ex):
    return depth(ex.args[0])


@builtin("Differences", args=(1, 2))
def _differences(ev, ex):
    a = ex.args
    orders = a[1] if len(a) == 2 else 1
    orders = list(orders.args) if is_list(orders) else [orders]
    if not is_list(a[0]) or not orders or not all(type(k) is int and k >= 0 for k in orders):
        return None

    def diff(x, ks):
        if not ks:
            return x
        if not is_list(x):
            raise ValueError
        k = ks[0]
        if len(ks) == 1:
            # a packed list's differences on the whole array
            while k > 0 and list_length(x):
                r = packed_tables.differences(x)
                if r is None:
                    break
                x, k = r, k - 1
            if k == 0:
                return x
        items = list(x.args)
        # each order takes one element away: past the length nothing is left
        for _ in range(min(k, len(items))):
            items = [E("Plus", v, E("Times", -1, u)) for u, v in zip(items, items[1:])]
        return List([diff(ev.evaluate(y), ks[1:]) for y in items])
    try:
        return diff(a[0], orders)
    except ValueError:
        return None


@builtin("Ordering", args=(1, 3))
def _ordering(ev, ex):
    a = ex.args
    if type(a[0]) is not Expr:
        return None
    items = list(a[0].args)
    index = list(range(len(items)))
    if len(a) == 3:
        p = a[2]

        def order(i, j):
            if ev.evaluate(Expr(p, (items[i], items[j]))) is TRUE:
                return -1
            return 1 if ev.evaluate(Expr(p, (items[j], items[i]))) is TRUE else i - j
        ranked = sorted(index, key=functools.cmp_to_key(order))
    else:
        # ties keep their order
        ranked = safe_sorted(index, lambda i: (sort_key(items[i]), i))
    out = List([i + 1 for i in ranked])
    if len(a) == 1 or a[1] is ALL:
        return out
    try:
        idx = span_indices(len(ranked), a[1], out)
    except SpanError:
        return None
    return None if idx is None else List([ranked[i] + 1 for i in idx])


@builtin("SplitBy", args=2)
def _split_by(ev, ex):
    x, f = ex.args
    if type(x) is not Expr:
        return None
    fs = list(f.args) if is_list(f) else [f]

    def split(items, k):
        if k == len(fs):
            return Expr(x.head, items)
        runs, last = [], None
        for y in items:
            v = ev.evaluate(Expr(fs[k], (y,)))
            if runs and same(v, last):
                runs[-1].append(y)
            else:
                runs.append([y])
            last = v
        return List([split(r, k + 1) for r in runs])
    return split(list(x.args), 0)


@builtin(("PadLeft", "PadRight"), args=(1, 4))
def _pad(ev, ex):
    a = ex.args
    x = a[0]
    if not is_list(x):
        return None
    left = ex.head.name == "PadLeft"
    if len(a) == 1:
        dims = _full_dimensions(x)
        if dims is None:
            return None
    else:
        dims = list(a[1].args) if is_list(a[1]) else [a[1]]
    if not dims or not all(type(n) is int and n >= 0 for n in dims):
        return None
    if math.prod(dims) > MAX_LIST:
        return too_big(ev)
    background = a[2] if len(a) >= 3 else 0
    margins = a[3] if len(a) == 4 else 0
    margins = list(margins.args) if is_list(margins) else [margins] * len(dims)
    if len(margins) != len(dims) or not all(type(m) is int for m in margins):
        return None
    cyclic = is_list(background)
    if cyclic and _array_depth(background) < len(dims):
        return None

    def fill(path):
        if not cyclic:
            return background
        b = background
        for i, n in zip(path, dims):
            k = len(b.args)
            if k == 0:
                return None
            # the padding cycles from the first position (PadRight), so that
            # it ends at the last (PadLeft)
            b = b.args[(i - n - 1) % k if left else (i - 1) % k]
        return b

    def block(path):
        if len(path) == len(dims):
            return fill(path)
        return List([block(path + [i]) for i in range(1, dims[len(path)] + 1)])

    def pad(y, path):
        d = len(path)
        n, m = dims[d], margins[d]
        items = y.args
        start = n - m - len(items) + 1 if left else m + 1
        out = []
        for i in range(1, n + 1):
            k = i - start
            if 0 <= k < len(items):
                z = items[k]
                if d + 1 < len(dims):
                    if not is_list(z):
                        raise ValueError
                    z = pad(z, path + [i])
                out.append(z)
            else:
                out.append(block(path + [i]))
        return List(out)
    try:
        r = pad(x, [])
    except ValueError:
        return None
    return r


def _array_depth(x):
    d = 0
    while is_list(x) and x.args:
        d += 1
        x = x.args[0]
    return d


def _full_dimensions(x):
    """The longest length at each level of a nested list (PadRight[x])."""
    dims = []
    level = [x]
    while level and all(is_list(y) for y in level):
        dims.append(max((len(y.args) for y in level), default=0))
        level = [z for y in level for z in y.args]
        if not level:
            break
        if any(is_list(z) for z in level) and not all(is_list(z) for z in level):
            return None
    return dims


@builtin(("Take", "Drop"), args=(2, None))
def _take(ev, ex):
    if not _need_list(ev, ex, ex.args[0]):
        return None
    name = ex.head.name
    try:
        return _take_levels(ex.args[0], ex.args[1:], name == "Take")
    except SpanError as e:
        verb = "take" if name == "Take" else "drop"
        ev.message(name, verb, "Cannot %s positions %s through %s in %s."
                   % (verb, message_form(e.lo), message_form(e.hi), message_form(e.whole)))
        return None
    except ValueError:
        return None


def _take_levels(x, wanted, take):
    if not wanted:
        return x
    if type(x) is not Expr:
        raise ValueError
    idx = span_indices(list_length(x), wanted[0], x)
    if idx is None:
        raise ValueError
    if len(wanted) == 1:
        r = packed_parts.pick(x, idx) if take else packed_parts.drop(x, idx)
        if r is not None:
            return r
    if take:
        kept = [x.args[i] for i in idx]
    else:
        gone = set(idx)
        kept = [y for i, y in enumerate(x.args) if i not in gone]
    return Expr(x.head, [_take_levels(y, wanted[1:], take) for y in kept])


class SpanError(Exception):
    """Positions lo through hi that the expression whole does not have."""

    def __init__(self, lo, hi, whole):
        Exception.__init__(self)
        self.lo, self.hi, self.whole = lo, hi, whole


SPAN = S("Span")
ALL, NONE = S("All"), S("None")


def span_indices(n, wanted, whole):
    """The zero-based positions that wanted picks out of n elements: k, -k,
    All, None, {k}, {m, k}, {m, k, step} or m;;k;;step.
    None when wanted is none of those; SpanError when it does not fit."""
    if wanted is ALL:
        return list(range(n))
    if wanted is NONE:
        return []
    if type(wanted) is int:
        lo, hi, step = (1, wanted, 1) if wanted >= 0 else (wanted, -1, 1)
    elif is_list(wanted) and 1 <= len(wanted.args) <= 3 and all(type(k) is int for k in wanted.args):
        a = wanted.args
        lo, hi, step = a[0], a[1] if len(a) > 1 else a[0], a[2] if len(a) > 2 else 1
    elif type(wanted) is Expr and wanted.head is SPAN and 2 <= len(wanted.args) <= 3:
        a = wanted.args
        lo, hi = a[0], (-1 if a[1] is ALL else a[1])
        step = a[2] if len(a) > 2 else 1
        if not all(type(k) is int for k in (lo, hi, step)):
            return None
    else:
        return None
    if step == 0:
        return None

    def pos(k):
        return k if k >= 0 else n + k + 1
    p, q = pos(lo), pos(hi)
    if step > 0:
        ok = 1 <= p <= n + 1 and 0 <= q <= n and p <= q + 1
    else:
        ok = 0 <= q <= n and 1 <= p <= n and q <= p + 1
    if not ok or lo == 0 and not (type(wanted) is int):
        raise SpanError(lo, hi, whole)
    return range(p - 1, q - 1 + (1 if step > 0 else -1), step)


@builtin("Select", args=(1, 3))
def _select(ev, ex):
    a = ex.args
    if len(a) < 2 or not _need_list(ev, ex, a[0]):
        return None
    x, f = a[0], a[1]
    most = a[2] if len(a) == 3 else None
    if most is not None and not (type(most) is int and most >= 0):
        return None
    out = []
    for y in x.args:
        if most is not None and len(out) >= most:
            break
        if ev.evaluate(Expr(f, (y,))) is TRUE:
            out.append(y)
    return Expr(x.head, out)


@builtin(("MemberQ", "FreeQ"), args=(1, 3), options=2)
def _memberq(ev, ex):
    member = ex.head.name == "MemberQ"
    o = heads_option(ev, ex, ex.args, 2, not member)
    if o is None or len(o[0]) < 2:
        return None
    a, heads = o
    x, p = a[0], a[1]
    if member and type(x) is not Expr:
        return FALSE
    levels = levels_of(ev, ex, a[2]) if len(a) == 3 else (1, 1) if member else (0, INFINITY_LEVEL)
    if levels is None:
        return None
    found = any(next(ev.matcher.match(p, y, {}), None) is not None
                for _, y in parts_at(x, levels[0], levels[1], heads))
    return boolean(found == member)


@builtin("Dimensions", args=(1, 2), options=True, only=(1, 2))
def _dimensions(ev, ex):
    x = ex.args[0]
    most = ex.args[1] if len(ex.args) == 2 else None
    if most is not None and (type(most) is not int or most < 0):
        return None
    # any head counts, as long as every level keeps the outer one
    head = x.head if isinstance(x, Expr) else None
    dims = []
    while isinstance(x, Expr) and same(x.head, head) and (most is None or len(dims) < most):
        dims.append(list_length(x))
        # a packed row's elements are not made for it
        if x.packed is not None or not x.args:
            break
        n = list_length(x.args[0]) if isinstance(x.args[0], Expr) else None
        if not all(isinstance(y, Expr) and same(y.head, head) and list_length(y) == n for y in x.args):
            break
        x = x.args[0]
    return List(dims)


@builtin("Accumulate", args=1)
def _accumulate(ev, ex):
    x = ex.args[0]
    if not is_list(x):
        return None
    r = packed_tables.accumulate(x)
    if r is not None:
        return r
    out, total = [], None
    for y in x.args:
        total = y if total is None else ev.evaluate(E("Plus", total, y))
        out.append(total)
    return List(out)


@builtin("Partition", args=(2, 6), only=(2, 5))
def _partition(ev, ex):
    a = ex.args
    if type(a[0]) is not Expr:
        return None
    if is_list(a[1]) and len(a) <= 3:
        return _blocks(a[0], a[1], a[2] if len(a) == 3 else a[1])
    if type(a[1]) is not int or a[1] < 1:
        return None
    items, n, head = a[0].args, a[1], a[0].head
    d = a[2] if len(a) >= 3 else n
    if type(d) is not int or d < 1:
        return None
    if len(a) == 3 or len(a) == 2:
        return Expr(head, [Expr(head, items[i:i + n]) for i in range(0, len(items) - n + 1, d)])
    if not is_list(a[0]):
        return None
    k = a[3]
    ks = list(k.args) if is_list(k) else [k, k]
    if len(ks) != 2 or not all(type(x) is int and x != 0 for x in ks) or not items:
        return None
    k_left, k_right = (x if x > 0 else n + x + 1 for x in ks)
    pad = a[4] if len(a) == 5 else None
    if is_list(pad) and pad.args:
        return None
    size = len(items)
    # the first element at position k_left of the first sublist, the last one
    # at k_right or after in the last
    first, last = 1 - k_left, size - k_right
    if max(0, (last - first) // d + 1) * n > MAX_LIST:
        return too_big(ev)
    out = []
    for start in range(first, last + 1, d):
        row = []
        for t in range(start, start + n):
            if 0 <= t < size:
                row.append(items[t])
            elif pad is None:
                row.append(items[t % size])
            elif not is_list(pad):
                row.append(pad)
        out.append(List(row))
    return List(out)


def _blocks(x, sizes, offsets):
    """Partition[x, {n1, n2...}, {d1, d2...}]: the blocks of an array, as
    an array of blocks."""
    ns = sizes.args
    # one offset is the offset at every level
    ds = offsets.args if is_list(offsets) else (offsets,) * len(ns)
    if not ns or len(ds) != len(ns) or not all(type(k) is int and k >= 1 for k in ns + ds):
        return None
    if _full_levels(x)[0] < len(ns) if is_list(x) else True:
        return None

    def split(y, k):
        n, d = ns[k], ds[k]
        runs = [list(y.args[i:i + n]) for i in range(0, len(y.args) - n + 1, d)]
        if k + 1 == len(ns):
            return List([List(r) for r in runs])
        # the rows of each run split alike, their block index brought out
        return List([first_inward([split(row, k + 1) for row in r], len(ns) - k - 1)
                     for r in runs])

    def first_inward(rows, depth):
        if depth == 0:
            return List(rows)
        return List([first_inward([row.args[i] for row in rows], depth - 1)
                     for i in range(len(rows[0].args))])
    return split(x, 0)


def _keyed(ev, f, items):
    return [(ev.evaluate(Expr(f, (y,))), y) for y in items]


@builtin("SortBy", args=(1, 3), only=2)
def _sort_by(ev, ex):
    if not is_list(ex.args[0]):
        return None
    pairs = _keyed(ev, ex.args[1], ex.args[0].args)
    return List([y for _, y in safe_sorted(pairs, lambda p: (sort_key(p[0]), sort_key(p[1])))])


@builtin(("GatherBy", "Gather"), args={"GatherBy": 2, "Gather": (1, 2)})
def _gather_by(ev, ex):
    a = ex.args
    if not is_list(a[0]):
        return None
    if ex.head.name == "Gather" and len(a) == 2:
        return List([List(g) for g in classes(ev, a[0].args, a[1])])
    if len(a) == 1:
        return _gathered([(y, y) for y in a[0].args])
    fs = list(a[1].args) if is_list(a[1]) else [a[1]]

    def gather(items, k):
        # a list of functions gathers each class again by the next one
        if k == len(fs):
            return List(items)
        return List([gather(list(g.args), k + 1)
                     for g in _gathered(_keyed(ev, fs[k], items)).args])
    return gather(list(a[0].args), 0)


def _gathered(pairs):
    """The items of (key, item) pairs in classes of the same key, in their
    first order."""
    groups, order = {}, []
    for k, y in pairs:
        key = hkey(k) if type(k) is not Expr else k
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(y)
    return List([List(groups[k]) for k in order])


def classes(ev, items, test):
    """The items in classes of those test[first of the class, item] holds
    for, in their first order."""
    out = []
    for y in items:
        for g in out:
            if ev.evaluate(Expr(test, (g[0], y))) is TRUE:
                g.append(y)
                break
        else:
            out.append([y])
    return out


@builtin("Sort", args=(1, 2))
def _sort(ev, ex):
    a = ex.args
    if not _need_list(ev, ex, a[0]):
        return None
    x = a[0]
    if len(a) == 1:
        r = packed_tables.sort(x)
        if r is not None:
            return r
        return Expr(x.head, safe_sorted(x.args, sort_key))
    p = a[1]

    def order(u, v):
        # p[u, v] True puts u first
        if ev.evaluate(Expr(p, (u, v))) is TRUE:
            return -1
        return 1 if ev.evaluate(Expr(p, (v, u))) is TRUE else 0
    return Expr(x.head, sorted(x.args, key=functools.cmp_to_key(order)))


@builtin("ReplacePart", args=(1, 4), only=(2, 3))
def _replace_part(ev, ex):
    if len(ex.args) == 3:
        # the older form: ReplacePart[expr, new, positions]
        x, new, where = ex.args
        if _positions(where) is None:
            return None
        rules = E("Rule", where, new)
    else:
        x, rules = ex.args
    rules = rules.args if is_list(rules) else (rules,)
    if not rules or not all(_is_rule(r) for r in rules):
        return None
    # (position, rule) in the rules' order; position None: a pattern
    named = []
    for r in rules:
        positions = _positions(r.args[0])
        named.extend([(p, r) for p in positions] if positions is not None else [(None, r)])
    return _replace_in(ev, x, (), named)


def _is_rule(r):
    return type(r) is Expr and r.head in (RULE, RULED) and len(r.args) == 2


def _positions(lhs):
    """The positions a rule's left side names: n, {i, j, ...}, or a list of
    those; None for a pattern."""
    if type(lhs) is int:
        return [(lhs,)]
    if is_list(lhs) and lhs.args and all(type(k) is int for k in lhs.args):
        return [tuple(lhs.args)]
    if is_list(lhs) and lhs.args and all(is_list(p) and p.args and
                                         all(type(k) is int for k in p.args) for p in lhs.args):
        return [tuple(p.args) for p in lhs.args]
    return None


def _replace_in(ev, x, here, named):
    """x, at position here, with its parts replaced. named holds what is
    left of each position below here; the first rule for a part wins and a
    part replaced is not looked into. Positions that do not exist are left
    alone."""
    if type(x) is not Expr or not named:
        return x
    n = len(x.args)
    parts = [x.head] + list(x.args)
    out = []
    for i, y in enumerate(parts):
        where = here + (i,)
        below, new = [], None
        for p, r in named:
            if p is None:
                if new is None and below == [] and i > 0:
                    new = _by_pattern(ev, r, where)
                below.append((None, r))
            elif p[0] == i or (i > 0 and p[0] == i - n - 1):
                if len(p) == 1:
                    if new is None and not below:
                        new = r.args[1]
                else:
                    below.append((p[1:], r))
        out.append(new if new is not None else _replace_in(ev, y, where, below) if i > 0 else y)
    return Expr(out[0], out[1:])


def _by_pattern(ev, r, where):
    spot = where[0] if len(where) == 1 else List(list(where))
    m = next(ev.matcher.match(r.args[0], spot, {}), None)
    return None if m is None else substitute(r.args[1], m)


@builtin("Riffle", args=(2, 3))
def _riffle(ev, ex):
    x, y = ex.args[:2]
    if not is_list(x):
        return None
    items = x.args
    if len(ex.args) == 3:
        return _riffle_at(items, y, ex.args[2])
    if is_list(y):
        # {x1, ..., xn-1} goes between, {x1, ..., xn} after each
        if len(y.args) not in (len(items), len(items) - 1) or not items:
            return None
        out = []
        for i, e in enumerate(items):
            out.append(e)
            if i < len(y.args):
                out.append(y.args[i])
        return List(out)
    out = []
    for i, e in enumerate(items):
        if i:
            out.append(y)
        out.append(e)
    return List(out)


def _riffle_at(items, y, where):
    """Riffle[list, x, n] (x at every n-th place, never last) and
    Riffle[list, x, {imin, imax, n}]: as many x as fit at imin, imin + n...
    up to imax of the result."""
    if type(where) is int:
        where = List([where, -2, where])
    if is_list(y) or not (is_list(where) and len(where.args) == 3 and
                          all(type(k) is int for k in where.args)):
        return None
    lo, hi, n = where.args
    if lo < 1 or n < 2 or hi == 0:
        return None
    k = 0
    while True:
        size = len(items) + k + 1
        last = hi if hi > 0 else size + hi + 1
        if lo + k * n > min(last, size):
            break
        k += 1
    at = {lo + j * n for j in range(k)}
    rest = iter(items)
    return List([y if i in at else next(rest) for i in range(1, len(items) + k + 1)])


@builtin(("RotateLeft", "RotateRight"), args=(1, 2))
def _rotate(ev, ex):
    x = ex.args[0]
    n = ex.args[1] if len(ex.args) == 2 else 1
    ns = list(n.args) if is_list(n) else [n]
    if not all(type(k) is int for k in ns):
        return None
    sign = 1 if ex.head.name == "RotateLeft" else -1
    if not _need_list(ev, ex, x):
        return None

    def rotate(y, ks):
        if not ks:
            return y
        if type(y) is not Expr:
            raise ValueError
        items = list(y.args)
        if items:
            k = (sign * ks[0]) % len(items)
            items = items[k:] + items[:k]
        return Expr(y.head, [rotate(z, ks[1:]) for z in items])
    try:
        return rotate(x, ns)
    except ValueError:
        return None


def position_lists(p):
    """The positions p names: n, {i, j, ...} or {{i, ...}, {j, ...}}; None
    for anything else."""
    if type(p) is int:
        return [[p]]
    if is_list(p) and p.args and all(type(k) is int for k in p.args):
        return [list(p.args)]
    if is_list(p) and all(is_list(q) and q.args and all(type(k) is int for k in q.args)
                          for q in p.args):
        return [list(q.args) for q in p.args]
    return None


def at_position(x, pos, change):
    """x with the part at pos (a list of indices, the last one where the
    change is made) given by change(items, index)."""
    if type(x) is not Expr:
        raise ValueError
    items = list(x.args)
    k = pos[0]
    if len(pos) == 1:
        return Expr(x.head, change(items, k))
    i = element_index(items, k)
    items[i] = at_position(items[i], pos[1:], change)
    return Expr(x.head, items)


def edit_at(ev, ex, x, p, change, tag, text, shown=None):
    """x with change(items, k) made at each position p names, the later
    ones first so that each names its place in x as given; None with the
    message tag: text (of p, or shown, and x) where one does not exist."""
    ps = position_lists(p)
    if ps is None:
        return None
    whole = x
    try:
        for q in sorted(ps, key=lambda q: [abs(k) for k in q], reverse=True):
            x = at_position(x, q, change)
    except ValueError:
        ev.message(ex.head.name, tag, text % (message_form(p if shown is None else shown),
                                              message_form(whole)))
        return None
    return x


def element_index(items, k):
    """The index of element k (-1 the last) of items; ValueError if none."""
    i = k - 1 if k > 0 else len(items) + k
    if k == 0 or not 0 <= i < len(items):
        raise ValueError
    return i


@builtin("Insert", args=(2, 3), only=3)
def _insert(ev, ex):
    x, y, p = ex.args

    def put(items, k):
        # -1 is after the last
        i = k - 1 if k > 0 else len(items) + k + 1
        if k == 0 or not 0 <= i <= len(items):
            raise ValueError
        return items[:i] + [y] + items[i:]
    return edit_at(ev, ex, x, p, put, "ins", "Cannot insert at position %s in %s.")


@builtin("Delete", args=(1, 2), only=2)
def _delete(ev, ex):
    x, p = ex.args

    def drop(items, k):
        i = element_index(items, k)
        return items[:i] + items[i + 1:]
    ps = position_lists(p)
    if ps is not None and len(ps) == 1 and ps[0][-1] == 0 and type(x) is Expr:
        # a head deleted leaves its elements as a sequence
        if len(ps[0]) == 1:
            return Expr(SEQUENCE, x.args)

        def unhead(items, k):
            i = element_index(items, k)
            if type(items[i]) is not Expr:
                raise ValueError
            return items[:i] + [Expr(SEQUENCE, items[i].args)] + items[i + 1:]
        return edit_at(ev, ex, x, List(ps[0][:-1]), unhead, "partw",
                       "Part %s of %s does not exist.", p)
    return edit_at(ev, ex, x, p, drop, "partw", "Part %s of %s does not exist.")


@builtin("Extract", args=(1, 3), only=(2, 3))
def _extract(ev, ex):
    a = ex.args
    if a[1] == List([]):
        # no index: the whole expression
        return a[0] if len(a) == 2 else Expr(a[2], (a[0],))
    ps = position_lists(a[1])
    if ps is None:
        return None
    try:
        got = [_part_rec(ev, a[0], q, ex) for q in ps]
    except PartError as e:
        ev.message("Extract", e.tag, e.text)
        return None
    if len(a) == 3:
        got = [Expr(a[2], (g,)) for g in got]
    many = is_list(a[1]) and a[1].args and is_list(a[1].args[0])
    return List(got) if many else got[0]


@builtin("Commonest", args=(1, 2))
def _commonest(ev, ex):
    x = ex.args[0]
    n = ex.args[1] if len(ex.args) == 2 else None
    if not is_list(x) or not x.args or not (n is None or type(n) is int and n >= 0):
        return None
    counts, order = {}, []
    for y in x.args:
        k = hkey(y) if type(y) is not Expr else y
        if k not in counts:
            counts[k] = 0
            order.append((k, y))
        counts[k] += 1
    if n is not None:
        # the n most common, those as common in their first order
        ranked = sorted(order, key=lambda p: -counts[p[0]])
        return List([y for _, y in ranked[:n]])
    top = max(counts.values())
    return List([y for k, y in order if counts[k] == top])


@builtin("ArrayFlatten", args=(1, 2), only=1)
def _array_flatten(ev, ex):
    x = ex.args[0]
    if not is_list(x) or not x.args or not all(is_list(r) for r in x.args) or \
            len({len(r.args) for r in x.args}) != 1:
        return None
    rows = [list(r.args) for r in x.args]
    # a block's rows and columns must fit its neighbours'; a scalar fills
    # a block of the size they give (1 by 1 with none)
    heights, widths = [None] * len(rows), [None] * len(rows[0])
    for i, r in enumerate(rows):
        for j, b in enumerate(r):
            if not is_list(b):
                continue
            d, _ = _full_levels(b)
            if d != 2:
                return None
            h, w = len(b.args), len(b.args[0].args)
            if heights[i] not in (None, h) or widths[j] not in (None, w):
                return None
            heights[i], widths[j] = h, w
    heights = [1 if h is None else h for h in heights]
    widths = [1 if w is None else w for w in widths]
    out = []
    for i, r in enumerate(rows):
        for k in range(heights[i]):
            line = []
            for j, b in enumerate(r):
                line.extend(b.args[k].args if is_list(b) else [b] * widths[j])
            out.append(List(line))
    return List(out)


def _full_levels(x):
    """(how many levels of x are lists of one length, whether below them
    there is nothing but atoms)."""
    d, level = 0, [x]
    while level and all(is_list(y) for y in level) and len({len(y.args) for y in level}) == 1:
        d += 1
        level = [z for y in level for z in y.args]
    return d, not any(is_list(y) for y in level)


@builtin("ArrayDepth", args=1)
def _array_depth_of(ev, ex):
    return _full_levels(ex.args[0])[0]


@builtin(("VectorQ", "MatrixQ"), args=(1, 2))
def _vectorq(ev, ex):
    x = ex.args[0]
    test = ex.args[1] if len(ex.args) == 2 else None
    if ex.head.name == "VectorQ":
        elements = list(x.args) if is_list(x) and not any(is_list(y) for y in x.args) else None
    else:
        rows = x.args if is_list(x) else None
        ok = rows is not None and rows and all(is_list(r) for r in rows) and \
            len({len(r.args) for r in rows}) == 1 and \
            not any(is_list(y) for r in rows for y in r.args)
        elements = [y for r in rows for y in r.args] if ok else None
    if elements is None:
        return FALSE
    if test is not None:
        return boolean(all(ev.evaluate(Expr(test, (y,))) is TRUE for y in elements))
    return TRUE


@builtin("ArrayQ", args=(1, 3), only=1)
def _arrayq(ev, ex):
    x = ex.args[0]
    return boolean(is_list(x) and _full_levels(x)[1])
