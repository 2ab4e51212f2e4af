"""Lists taken apart, reordered and combined: Length, Part, First, Append,
Join, Take, Flatten, Select, Sort, Partition, Gather, Max..."""
import functools

from ..expr import Expr, Cplx, E, S, same, TRUE, LIST, boolean, PLUS, INFINITY, hkey, RULE, RULED
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY, ANY
from .common import is_list, List, free_of_symbols, num_value, infinity_sign
from ..ordering import sort_key, safe_sorted
from ..patterns import substitute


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
        idx = span_indices(len(x.args), k, x)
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
    if k is S("All") or is_list(k) or spans:
        if spans:
            items = [x.args[i] for i in _part_span(x, k, whole)]
        else:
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
        ev.message(name, "nofirst" if name == "First" else "nolast" if name == "Last" else "norest",
                   "%s has zero length and no %s element." % (message_form(x), name.lower())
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
        return None
    x, y = ex.args
    return Expr(x.head, x.args + (y,) if ex.head.name == "Append" else (y,) + x.args)


@builtin("Join", FLAT, ONE_IDENTITY, args=ANY)
def _join(ev, ex):
    if not all(is_list(x) for x in ex.args):
        return None
    items = []
    for x in ex.args:
        items.extend(x.args)
    return List(items)


@builtin("Reverse", args=(1, 2), only=1)
def _reverse(ev, ex):
    if type(ex.args[0]) is not Expr:
        return None
    x = ex.args[0]
    return Expr(x.head, reversed(x.args))


@builtin("Total", args=(1, 2), only=1)
def _total(ev, ex):
    if not is_list(ex.args[0]):
        return None
    return Expr(PLUS, ex.args[0].args)


@builtin(("Max", "Min"), FLAT, NUMERIC_FUNCTION, ONE_IDENTITY, ORDERLESS, args=ANY)
def _max(ev, ex):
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


@builtin("Flatten", args=(1, 3), only=1)
def _flatten(ev, ex):
    if type(ex.args[0]) is not Expr:
        return None
    x = ex.args[0]
    out = []

    def walk(y):
        for z in y.args:
            if type(z) is Expr and same(z.head, x.head):
                walk(z)
            else:
                out.append(z)
    walk(x)
    return Expr(x.head, out)


@builtin(("Take", "Drop"), args=(2, None))
def _take(ev, ex):
    if type(ex.args[0]) is not Expr:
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
    idx = span_indices(len(x.args), wanted[0], x)
    if idx is None:
        raise ValueError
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
    return [k - 1 for k in range(p, q + (1 if step > 0 else -1), step)]


@builtin("Select", args=(1, 3), only=2)
def _select(ev, ex):
    if type(ex.args[0]) is not Expr:
        return None
    x, f = ex.args
    return Expr(x.head, [y for y in x.args if ev.evaluate(Expr(f, (y,))) is TRUE])


@builtin("MemberQ", args=(1, 3), options=2, only=2)
def _memberq(ev, ex):
    if type(ex.args[0]) is not Expr:
        return None
    x, p = ex.args
    return boolean(any(next(ev.matcher.match(p, y, {}), None) is not None for y in x.args))


@builtin("FreeQ", args=(1, 3), options=2, only=2)
def _freeq(ev, ex):
    x, p = ex.args

    def has(y):
        if next(ev.matcher.match(p, y, {}), None) is not None:
            return True
        if type(y) is Expr:
            return has(y.head) or any(has(z) for z in y.args)
        return False
    return boolean(not has(x))


@builtin("Dimensions", args=(1, 2), options=True, only=1)
def _dimensions(ev, ex):
    x = ex.args[0]
    dims = []
    while is_list(x):
        dims.append(len(x.args))
        if not x.args or not all(is_list(y) and len(y.args) == len(x.args[0].args) for y in x.args):
            break
        x = x.args[0]
    return List(dims)


@builtin("Accumulate", args=1)
def _accumulate(ev, ex):
    x = ex.args[0]
    if not is_list(x):
        return None
    out, total = [], None
    for y in x.args:
        total = y if total is None else ev.evaluate(E("Plus", total, y))
        out.append(total)
    return List(out)


@builtin("Partition", args=(2, 6), only=(2, 3))
def _partition(ev, ex):
    a = ex.args
    if not is_list(a[0]) or type(a[1]) is not int or a[1] < 1:
        return None
    items, n = a[0].args, a[1]
    d = a[2] if len(a) == 3 else n
    if type(d) is not int or d < 1:
        return None
    return List([List(items[i:i + n]) for i in range(0, len(items) - n + 1, d)])


def _keyed(ev, f, items):
    return [(ev.evaluate(Expr(f, (y,))), y) for y in items]


@builtin("SortBy", args=(1, 3), only=2)
def _sort_by(ev, ex):
    if not is_list(ex.args[0]):
        return None
    pairs = _keyed(ev, ex.args[1], ex.args[0].args)
    return List([y for _, y in safe_sorted(pairs, lambda p: (sort_key(p[0]), sort_key(p[1])))])


@builtin(("GatherBy", "Gather"), args={"GatherBy": 2, "Gather": (1, 2)}, only={"Gather": 1})
def _gather_by(ev, ex):
    a = ex.args
    if not is_list(a[0]):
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


@builtin("Sort", args=(1, 2))
def _sort(ev, ex):
    a = ex.args
    if type(a[0]) is not Expr:
        return None
    x = a[0]
    if len(a) == 1:
        return Expr(x.head, safe_sorted(x.args, sort_key))
    p = a[1]

    def order(u, v):
        # p[u, v] True puts u first
        if ev.evaluate(Expr(p, (u, v))) is TRUE:
            return -1
        return 1 if ev.evaluate(Expr(p, (v, u))) is TRUE else 0
    return Expr(x.head, sorted(x.args, key=functools.cmp_to_key(order)))


@builtin("ReplacePart", args=(1, 2), only=2)
def _replace_part(ev, ex):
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
