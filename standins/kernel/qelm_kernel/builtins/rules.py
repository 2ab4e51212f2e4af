"""Replacement rules."""
from ..expr import Expr, E, S, same, boolean, TRUE
from ..expr import RULE, RULED
from ..printer import message_form
from ..registry import builtin
from .common import is_list, List
from .levels import (levels_of, level_range, parts_at, in_levels, at_levels, depth, heads_option,
                     INFINITY_LEVEL)


def replace_all(ev, x, rules):
    for lhs, rhs, delayed in rules:
        r = ev.matcher.apply(lhs, rhs, x)
        if r is not None:
            return r, True
    for lhs, rhs, delayed in rules:
        r = ev.matcher.apply_to_terms(lhs, rhs, x)
        if r is not None:
            return r, True
    if type(x) is Expr:
        changed = False
        h, ch = replace_all(ev, x.head, rules)
        changed = ch
        args = []
        for a in x.args:
            r, c = replace_all(ev, a, rules)
            changed = changed or c
            args.append(r)
        if changed:
            return Expr(h, args), True
    return x, False


def rule_list(ev, r, name):
    items = r.args if is_list(r) else (r,)
    out = []
    for it in items:
        if type(it) is Expr and (it.head is RULE or it.head is RULED) and len(it.args) == 2:
            out.append((it.args[0], it.args[1], it.head is RULED))
        else:
            ev.message(name, "reps", "%s is not a list of replacement rules." % message_form(r))
            return None
    return out


@builtin("ReplaceAll", args=(1, 2), only=2)
def _replaceall(ev, ex):
    x, r = ex.args
    if is_list(r) and r.args and all(is_list(y) for y in r.args):
        return List([E("ReplaceAll", x, y) for y in r.args])
    rules = rule_list(ev, r, "ReplaceAll")
    if rules is None:
        return None
    return replace_all(ev, x, rules)[0]


@builtin("ReplaceRepeated", args=(1, 2), options=2)
def _replacerepeated(ev, ex):
    if len(ex.args) < 2:
        return None
    x, r = ex.args[:2]
    most = _max_iterations(ex.args[2:])
    if most is None:
        return None
    rules = rule_list(ev, r, "ReplaceRepeated")
    if rules is None:
        return None
    for _ in range(most):
        y, changed = replace_all(ev, x, rules)
        y = ev.evaluate(y)
        if not changed or same(y, x):
            return y
        x = y
    ev.message("ReplaceRepeated", "rrlim", "Exiting after %s scanned %d times."
               % (message_form(ex.args[0]), most))
    return x


def _max_iterations(options):
    """The MaxIterations of ReplaceRepeated's options (65536 by default), or
    None for another option or a value it cannot take."""
    most = 65536
    for o in options:
        for rule in (o.args if o.head is S("List") else (o,)):
            if rule.args[0] is not S("MaxIterations"):
                return None
            v = rule.args[1]
            if v is S("Infinity"):
                # unbounded in name; the abort still stops it
                v = 1 << 62
            if type(v) is not int or v < 1:
                return None
            most = v
    return most


@builtin("Replace", args=(1, 3), options=2, only=(2, 3))
def _replace(ev, ex):
    rules = rule_list(ev, ex.args[1], "Replace")
    if rules is None:
        return None

    def replaced(x):
        for lhs, rhs, d in rules:
            r = ev.matcher.apply(lhs, rhs, x)
            if r is not None:
                return r
        return x
    if len(ex.args) == 2:
        return replaced(ex.args[0])
    # at the levels given, the parts inside first
    levels = level_range(ex.args[2])
    if levels is None:
        return None
    return at_levels(replaced, ex.args[0], *levels)[0]


@builtin("ReplaceList", args=(1, 3), only=(2, 3))
def _replace_list(ev, ex):
    a = ex.args
    most = a[2] if len(a) == 3 else None
    if most is not None and not (type(most) is int and most >= 0):
        return None
    rules = rule_list(ev, a[1], "ReplaceList")
    if rules is None:
        return None
    out = []
    for lhs, rhs, d in rules:
        for b in ev.matcher.match(lhs, a[0], {}):
            if most is not None and len(out) >= most:
                return List(out)
            r = ev.matcher.right_side(lhs, rhs, b)
            if r is not None:
                out.append(r)
    return List(out)


# ------------------------------------------------------------------ searching by pattern

def matches(ev, p, x):
    return next(ev.matcher.match(p, x, {}), None) is not None


def _pattern_and_rule(p):
    """(pattern, rhs or None, delayed) for Cases' pattern or lhs -> rhs."""
    if type(p) is Expr and (p.head is RULE or p.head is RULED) and len(p.args) == 2:
        return p.args[0], p.args[1]
    return p, None


def _search(ev, ex, default_levels, default_heads):
    """(expression, pattern, (lowest, highest) levels, Heads, the count
    argument or None) of Cases, DeleteCases, Count and Position; None when
    the call stays."""
    o = heads_option(ev, ex, ex.args, 2, default_heads)
    if o is None:
        return None
    a, heads = o
    if len(a) < 2:
        return None
    levels = levels_of(ev, ex, a[2]) if len(a) >= 3 else default_levels
    most = a[3] if len(a) >= 4 else None
    if levels is None or not (most is None or type(most) is int and most >= 0):
        return None
    return a[0], a[1], levels, heads, most


@builtin("Cases", args=(1, 4), options=2)
def _cases(ev, ex):
    r = _search(ev, ex, (1, 1), False)
    if r is None or type(r[0]) is not Expr:
        return None
    x, p, (lo, hi), heads, most = r
    p, rhs = _pattern_and_rule(p)
    out = []
    for _, y in parts_at(x, lo, hi, heads):
        if most is not None and len(out) >= most:
            break
        if rhs is None:
            if matches(ev, p, y):
                out.append(y)
            continue
        v = ev.matcher.apply(p, rhs, y)
        if v is not None:
            out.append(v)
    return List(out)


@builtin("MatchQ", args=(1, 2), only=2)
def _matchq(ev, ex):
    return boolean(matches(ev, ex.args[1], ex.args[0]))


@builtin("Pick", args=(2, 3))
def _pick(ev, ex):
    a = ex.args
    pattern = a[2] if len(a) == 3 else TRUE

    def pick(x, sel):
        # nested lists are picked from level by level
        if matches(ev, pattern, sel):
            return x
        if type(x) is Expr and type(sel) is Expr and len(x.args) == len(sel.args):
            kept = []
            for y, s in zip(x.args, sel.args):
                r = pick(y, s)
                if r is not None:
                    kept.append(r)
            return Expr(x.head, kept)
        return None
    if type(a[0]) is not Expr or type(a[1]) is not Expr or len(a[0].args) != len(a[1].args):
        return None
    return pick(a[0], a[1])


@builtin("DeleteCases", args=(1, 4), options=2)
def _delete_cases(ev, ex):
    r = _search(ev, ex, (1, 1), False)
    if r is None or type(r[0]) is not Expr:
        return None
    x, p, (lo, hi), heads, most = r
    left = [INFINITY_LEVEL if most is None else most]

    def keep(y, level):
        # the parts of y at the levels that match go (looked at before
        # anything inside them is)
        if type(y) is not Expr:
            return y
        kept = []
        for z in y.args:
            if left[0] > 0 and in_levels(lo, hi, level + 1, depth(z)) and matches(ev, p, z):
                left[0] -= 1
                continue
            kept.append(keep(z, level + 1))
        return Expr(y.head, kept)
    return keep(x, 0)


@builtin("Count", args=(1, 3), options=2)
def _count(ev, ex):
    r = _search(ev, ex, (1, 1), False)
    if r is None or len(ex.args) > 3 or type(r[0]) is not Expr:
        return None
    x, p, (lo, hi), heads, _ = r
    return sum(1 for _, y in parts_at(x, lo, hi, heads) if matches(ev, p, y))


@builtin("Position", args=(1, 4), options=2)
def _position(ev, ex):
    r = _search(ev, ex, (0, INFINITY_LEVEL), True)
    if r is None:
        return None
    x, p, (lo, hi), heads, most = r
    out = []
    for at, y in parts_at(x, lo, hi, heads):
        if most is not None and len(out) >= most:
            break
        if matches(ev, p, y):
            out.append(List(list(at)))
    return List(out)
