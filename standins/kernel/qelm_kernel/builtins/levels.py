"""Level specifications (n, {n}, {m, n}, Infinity, All, negative levels
counted from the leaves) and the parts of an expression they take, for Map,
Apply, Cases, Position, Level..."""
from ..expr import Expr, S, INFINITY, RULE, TRUE, FALSE
from .. import packed
from ..printer import message_form
from .common import is_list

INFINITY_LEVEL = 1 << 62
ALL = S("All")


def level_range(given):
    """(lowest, highest) levels that n, {n}, {m, n}, Infinity or All name;
    None for anything else."""
    if type(given) is int:
        return 1, given
    if given is INFINITY:
        return 1, INFINITY_LEVEL
    if given is ALL:
        return 0, INFINITY_LEVEL
    if is_list(given) and 1 <= len(given.args) <= 2:
        ends = [INFINITY_LEVEL if x is INFINITY else x for x in given.args]
        if all(type(x) is int for x in ends):
            return ends[0], ends[-1]
    return None


def levels_of(ev, ex, given):
    """level_range, with the language's message when given is none."""
    levels = level_range(given)
    if levels is None:
        ev.message(ex.head.name, "level", "Level specification %s is not of the form n, {n}, "
                   "or {m, n}." % message_form(given))
    return levels


def in_levels(lo, hi, level, depth):
    # a negative level -k is that of the parts of depth k
    above = level >= lo if lo >= 0 else depth <= -lo
    below = level <= hi if hi >= 0 else depth >= -hi
    return above and below


NUMBERS = (packed.INT, packed.RAT, packed.REAL, packed.MIXED)


def at_levels(change, x, lo, hi, level=0, heads=False):
    """(x with change done to its parts at the levels, x's depth); the
    parts inside are done first."""
    if type(x) is Expr and x.packed is not None and x.packed.kind in NUMBERS and \
            len(x.packed) and not in_levels(lo, hi, level + 1, 1):
        # a packed list's elements are numbers, at no level wanted: as they are
        h = at_levels(change, x.head, lo, hi, level + 1, heads)[0] if heads else x.head
        y, depth = (x if h is x.head else Expr(h, x.args)), 2
    elif type(x) is Expr:
        parts = [at_levels(change, y, lo, hi, level + 1, heads) for y in x.args]
        depth = 1 + max((d for _, d in parts), default=0)
        h = at_levels(change, x.head, lo, hi, level + 1, heads)[0] if heads else x.head
        y = Expr(h, [p for p, _ in parts]) if parts or heads else x
    else:
        y, depth = x, 1
    return (change(y) if in_levels(lo, hi, level, depth) else y), depth


def parts_at(x, lo, hi, heads=False):
    """(position, part) of x's parts at the levels, one by one, depth first
    with the parts before the whole, as the language lists them; a head's
    position is 0 (a head counts no depth)."""
    def walk(y, pos):
        d = 1
        if type(y) is Expr:
            if heads:
                yield from walk(y.head, pos + (0,))
            for i, z in enumerate(y.args):
                d = max(d, 1 + (yield from walk(z, pos + (i + 1,))))
        if in_levels(lo, hi, len(pos), d):
            yield pos, y
        return d
    return walk(x, ())


def depth(x):
    if type(x) is not Expr:
        return 1
    return 1 + max((depth(y) for y in x.args), default=0)


def heads_option(ev, ex, args, first, default):
    """(the arguments before the options, Heads' value) when options after
    the first `first` arguments name nothing but Heads; None otherwise."""
    a = list(args)
    heads = default
    while len(a) > first and type(a[-1]) is Expr and a[-1].head is RULE and \
            len(a[-1].args) == 2 and a[-1].args[0] is S("Heads"):
        v = a.pop().args[1]
        if v not in (TRUE, FALSE):
            return None
        heads = v is TRUE
    return a, heads
