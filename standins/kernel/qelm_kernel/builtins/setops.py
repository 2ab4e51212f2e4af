"""Lists as sets and their combinations: Union, Intersection, Complement,
Tally, Subsets, Permutations, Tuples."""
import bisect
import itertools
import math

from fractions import Fraction

from ..expr import Expr, hkey, S, INFINITY, TRUE, LIST, RULE, RULED, same, is_rational, norm_rational
from ..ordering import sort_key, safe_sorted
from ..printer import message_form
from ..registry import builtin, is_option, FLAT, ONE_IDENTITY, ORDERLESS, ANY
from .common import is_list, List, MAX_LIST, too_big, TooBig
from .list_manipulation import classes, distinct

ALL = S("All")


def _key(x):
    return hkey(x) if type(x) is not Expr else x


SAME_TEST = S("SameTest")


def _lists(ev, ex):
    """(the sets, their head, the SameTest given or None) of a call; None
    when it stays as it is."""
    a, test = list(ex.args), None
    # options may stand anywhere: Intersection sorts its arguments; a list
    # of other rules is a set
    for x in [x for x in a if _rules(x)]:
        a.remove(x)
        test = _rules(x)[-1].args[1]
    if any(type(x) is Expr and x.head in (RULE, RULED) for x in a):
        return None
    if test is not None and test in (S("Automatic"), S("SameQ")):
        test = None
    if not a:
        return None
    for i, x in enumerate(a):
        if type(x) is not Expr:
            ev.message(ex.head.name, "normal", "Nonatomic expression expected at position %d "
                       "in %s." % (i + 1, message_form(ex)))
            return None
    for i, x in enumerate(a[1:]):
        if not same(x.head, a[0].head):
            ev.message(ex.head.name, "heads", "Heads %s and %s at positions 1 and %d are "
                       "expected to be the same." % (message_form(a[0].head),
                                                     message_form(x.head), i + 2))
            return None
    return a, a[0].head, test


def _rules(option):
    """The SameTest rules of an option argument; None for anything else."""
    rules = option.args if is_list(option) else (option,)
    if rules and all(is_option(r) and not is_list(r) and r.args[0] is SAME_TEST for r in rules):
        return rules
    return None


def _passes(ev, test, x, y):
    return ev.evaluate(Expr(test, (x, y))) is TRUE


def _distinct_by(ev, items, test):
    """The items without those test finds the same as one kept before."""
    kept = []
    for y in items:
        if not any(_passes(ev, test, k, y) for k in kept):
            kept.append(y)
    return kept


def _sorted_set(ev, head, items, test):
    items = safe_sorted(distinct(items), sort_key)
    return Expr(head, items if test is None else _distinct_by(ev, items, test))


@builtin("Union", FLAT, ONE_IDENTITY, args=ANY)
def _union(ev, ex):
    if not ex.args:
        return List([])
    r = _lists(ev, ex)
    if r is None:
        return None
    a, head, test = r
    return _sorted_set(ev, head, [x for l in a for x in l.args], test)


@builtin("Intersection", FLAT, ONE_IDENTITY, ORDERLESS, args=ANY)
def _intersection(ev, ex):
    r = _lists(ev, ex)
    if r is None:
        return None
    a, head, test = r
    if test is not None:
        kept = [x for x in a[0].args
                if all(any(_passes(ev, test, x, y) for y in l.args) for l in a[1:])]
        return _sorted_set(ev, head, kept, test)
    common = {_key(x) for x in a[0].args}
    for l in a[1:]:
        common &= {_key(x) for x in l.args}
    return _sorted_set(ev, head, [x for x in a[0].args if _key(x) in common], None)


@builtin("Complement", args=ANY)
def _complement(ev, ex):
    r = _lists(ev, ex)
    if r is None:
        return None
    a, head, test = r
    if test is not None:
        kept = [x for x in a[0].args
                if not any(_passes(ev, test, x, y) for l in a[1:] for y in l.args)]
        return _sorted_set(ev, head, kept, test)
    drop = {_key(x) for l in a[1:] for x in l.args}
    return _sorted_set(ev, head, [x for x in a[0].args if _key(x) not in drop], None)


@builtin("DeleteDuplicates", args=(1, 2))
def _delete_duplicates(ev, ex):
    x = ex.args[0]
    if not is_list(x):
        return None
    if len(ex.args) == 1:
        return List(distinct(x.args))
    return List([g[0] for g in classes(ev, x.args, ex.args[1])])


@builtin("Tally", args=(1, 2))
def _tally(ev, ex):
    x = ex.args[0]
    if not is_list(x):
        return None
    if len(ex.args) == 2:
        return List([List([g[0], len(g)]) for g in classes(ev, x.args, ex.args[1])])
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


@builtin("Subsets", args=(1, 3))
def _subsets(ev, ex):
    a = ex.args
    if type(a[0]) is not Expr:
        return None
    x = a[0]
    items = x.args
    n = len(items)
    sizes = _subset_sizes(a[1] if len(a) >= 2 else ALL, n)
    if sizes is None:
        return None
    total = sum(_choose(n, k) for k in sizes)
    every = itertools.chain.from_iterable(itertools.combinations(items, k) for k in sizes)
    if len(a) == 3:
        # which of them: the first k, {k}, {m, k} or {m, k, step}
        pick = span_of(a[2], total)
        if pick is None:
            return None
        lo, hi, step = pick
        if not _bounded(ev, max(0, (hi - lo) // step + 1)):
            return None
        if lo > MAX_LIST:
            # too many to pass over one by one
            return None
        every = itertools.islice(every, lo - 1, hi, step)
    elif not _bounded(ev, total):
        return None
    return List([Expr(x.head, c) for c in every])


def _subset_sizes(given, n):
    """The sizes of subsets that All, k, {k}, {m, k} or {m, k, step} name."""
    if given is ALL or given is INFINITY:
        return range(n + 1)
    if type(given) is int and given >= 0:
        return range(min(given, n) + 1)
    if is_list(given) and 1 <= len(given.args) <= 3:
        ends = [n if k is INFINITY or k is ALL else k for k in given.args]
        if not all(type(k) is int for k in ends):
            return None
        lo, hi = ends[0], ends[1] if len(ends) > 1 else ends[0]
        step = ends[2] if len(ends) == 3 else 1
        if lo < 0 or step == 0:
            return None
        return [k for k in range(lo, hi + (1 if step > 0 else -1), step) if 0 <= k <= n]
    return None


def span_of(given, total):
    """(first, last, step), counted from 1, of k (the first k), {k}, {m, k}
    or {m, k, step}; None for anything else."""
    if type(given) is int and given >= 0:
        return 1, min(given, total), 1
    if is_list(given) and 1 <= len(given.args) <= 3 and all(type(k) is int for k in given.args):
        ends = given.args
        lo, hi = ends[0], ends[1] if len(ends) > 1 else ends[0]
        step = ends[2] if len(ends) == 3 else 1
        if lo >= 1 and step >= 1:
            return lo, min(hi, total), step
    return None


@builtin("IntegerPartitions", args=(1, 4))
def _integer_partitions(ev, ex):
    a = ex.args
    n = a[0]
    if not is_rational(n):
        return None
    sizes = a[1] if len(a) >= 2 else ALL
    if sizes is ALL or sizes is INFINITY:
        least, most = 0, None
    elif type(sizes) is int and sizes >= 0:
        least, most = 0, sizes
    elif is_list(sizes) and len(sizes.args) in (1, 2) and \
            all(type(k) is int and k >= 0 for k in sizes.args):
        least, most = sizes.args[0], sizes.args[-1]
    else:
        return None
    if len(a) >= 3 and a[2] is not ALL:
        parts = a[2].args if is_list(a[2]) else None
        if parts is None or not all(is_rational(p) and p > 0 for p in parts):
            return None
        parts = sorted(set(parts), reverse=True)
    else:
        if type(n) is not int:
            return List([])
        if n >= 1 << 62:
            # parts of every size up to n: more than a range can count
            return None
        parts = range(n, 0, -1) if n > 0 else range(0)
    first = a[3] if len(a) == 4 else None
    if first is not None and not (type(first) is int and first >= 0):
        return None
    if n < 0:
        return List([])
    n = Fraction(n) if type(n) is not int else n
    try:
        if not (type(n) is int and n <= 60) and (first is None or first > MAX_LIST):
            # count them first: a list too long is refused before it is made
            _partitions(n, parts, least, most, MAX_LIST + 1, lambda c: None)
        out = []
        _partitions(n, parts, least, most, first, lambda c: out.append(
            List([norm_rational(p) for p in c])))
    except TooBig:
        return too_big(ev)
    return List(out)


def _partitions(n, parts, least, most, first, emit):
    """emit(parts of a partition) for the partitions of n into least to
    most (None: any number of) parts from parts (descending), the largest
    parts first: the language's reverse lexicographic order; the first
    `first` of them (None: all). TooBig once there are first when first is
    MAX_LIST + 1, or the search runs too long."""
    negated = range(-parts[0], -parts[-1] + 1) if type(parts) is range and parts else \
        [-p for p in parts]
    chosen, count, steps = [], 0, 0
    frames = [[n, 0]]            # what is left and the next part to try
    while frames:
        steps += 1
        if steps > 2 * MAX_LIST:
            raise TooBig()
        frame = frames[-1]
        left, i = frame
        if left == 0 or (most is not None and len(chosen) >= most) or i >= len(parts):
            if left == 0 and len(chosen) >= least:
                if first is not None and count >= first:
                    if first == MAX_LIST + 1:
                        raise TooBig()
                    return
                emit(chosen)
                count += 1
            frames.pop()
            if chosen:
                chosen.pop()
            continue
        # the largest part from i on that fits
        i = bisect.bisect_left(negated, -left, i)
        room = None if most is None else most - len(chosen)
        if i >= len(parts) or (room is not None and parts[i] * room < left):
            frame[1] = len(parts)
            continue
        frame[1] = i + 1
        chosen.append(parts[i])
        frames.append([left - parts[i], i])


def _choose(n, k):
    return math.comb(n, k) if 0 <= k <= n else 0


@builtin("Permutations", args=(1, 2))
def _permutations(ev, ex):
    a = ex.args
    if type(a[0]) is not Expr:
        return None
    x = a[0]
    items = x.args
    sizes = [len(items)]
    if len(a) == 2:
        # n: all of at most n elements; {n}: of n; {m, n}: of m through n
        sizes = _subset_sizes(a[1], len(items))
        if sizes is None or type(a[1]) is not int and not is_list(a[1]) or \
                is_list(a[1]) and len(a[1].args) > 2:
            return None
    if not _bounded(ev, sum(_falling(len(items), k) for k in sizes)):
        return None
    return List([Expr(x.head, p) for k in sizes
                 for p in distinct_tuples(itertools.permutations(items, k))])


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
    shape = None
    if len(a) == 2 and type(a[0]) is Expr and is_list(a[1]) and a[1].args and \
            all(type(k) is int and k >= 0 for k in a[1].args):
        # {n1, n2...}: the tuples as n1 by n2... arrays
        shape = list(a[1].args)
        pools = _pools(a[0], math.prod(shape))
    elif len(a) == 2 and type(a[0]) is Expr and type(a[1]) is int and a[1] >= 0:
        pools = _pools(a[0], a[1])
    elif len(a) == 1 and is_list(a[0]) and all(is_list(x) for x in a[0].args):
        pools = [x.args for x in a[0].args]
    else:
        return None
    if pools is None:
        return too_big(ev)
    head = a[0].head if len(a) == 2 else LIST
    total = 1
    for p in pools:
        total *= len(p)
    if not _bounded(ev, total):
        return None
    if shape is None:
        return List([Expr(head, t) for t in itertools.product(*pools)])
    return List([_shaped(head, list(t), shape) for t in itertools.product(*pools)])


def _pools(x, n):
    """n times the elements of x: the places of a tuple; None when one
    tuple would be too long to make."""
    if not x.args:
        return [()] if n else []
    return None if n > MAX_LIST else [x.args] * n


def _shaped(head, items, shape):
    if len(shape) == 1:
        return Expr(head, items)
    step = len(items) // shape[0] if shape[0] else 0
    return Expr(head, [_shaped(head, items[i * step:(i + 1) * step], shape[1:])
                       for i in range(shape[0])])
