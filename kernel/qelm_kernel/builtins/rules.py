"""Replacement rules."""
from ..expr import Expr, E, same
from ..evaluator import substitute, RULE, RULED
from ..printer import message_form
from ..registry import builtin
from .common import is_list, List


def replace_all(ev, x, rules):
    for lhs, rhs, delayed in rules:
        for b in ev.matcher.match(lhs, x, {}):
            return substitute(rhs, b), True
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


@builtin("ReplaceAll")
def _replaceall(ev, ex):
    if len(ex.args) != 2:
        return None
    x, r = ex.args
    if is_list(r) and r.args and all(is_list(y) for y in r.args):
        return List([E("ReplaceAll", x, y) for y in r.args])
    rules = rule_list(ev, r, "ReplaceAll")
    if rules is None:
        return None
    return replace_all(ev, x, rules)[0]


@builtin("ReplaceRepeated")
def _replacerepeated(ev, ex):
    if len(ex.args) != 2:
        return None
    x, r = ex.args
    rules = rule_list(ev, r, "ReplaceRepeated")
    if rules is None:
        return None
    for _ in range(65536):
        y, changed = replace_all(ev, x, rules)
        y = ev.evaluate(y)
        if not changed or same(y, x):
            return y
        x = y
    ev.message("ReplaceRepeated", "rrlim", "Exiting after %s scanned 65536 times." % message_form(ex.args[0]))
    return x


@builtin("Replace")
def _replace(ev, ex):
    if len(ex.args) != 2:
        return None
    rules = rule_list(ev, ex.args[1], "Replace")
    if rules is None:
        return None
    for lhs, rhs, d in rules:
        for b in ev.matcher.match(lhs, ex.args[0], {}):
            return substitute(rhs, b)
    return ex.args[0]
