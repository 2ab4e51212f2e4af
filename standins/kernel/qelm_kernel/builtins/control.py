"""Assignments, clearing, scoping and pure functions."""
from ..expr import Expr, Symbol, E, S, same, NULL
from ..evaluator import substitute, SEQUENCE
from ..printer import message_form
from ..registry import (has_attribute, PROTECTED, builtin, applied, HOLD_ALL, HOLD_FIRST,
    declare, HOLD_ALL_COMPLETE, HOLD_REST)
from .common import is_list


@builtin("Set", HOLD_FIRST)
def _set(ev, ex):
    if len(ex.args) != 2:
        return None
    return ev.define(ex.args[0], ex.args[1], False, "Set")


@builtin("SetDelayed", HOLD_ALL)
def _setdelayed(ev, ex):
    if len(ex.args) != 2:
        return None
    return ev.define(ex.args[0], ex.args[1], True, "SetDelayed")


@builtin("Unset", HOLD_FIRST)
def _unset(ev, ex):
    x = ex.args[0] if ex.args else None
    if type(x) is Symbol:
        ev.own.pop(x, None)
    elif type(x) is Expr and type(x.head) is Symbol:
        rules = ev.down.get(x.head, [])
        ev.down[x.head] = [(l, r) for l, r in rules if not same(l, x)]
    return NULL


def _inc(ev, ex, delta, pre):
    x = ex.args[0] if ex.args else None
    if type(x) is not Symbol or x not in ev.own:
        ev.message(ex.head.name, "rvalue", "%s is not a variable with a value, so its value cannot be changed."
                   % message_form(x))
        return None
    old = ev.own[x]
    new = ev.evaluate(E("Plus", old, delta))
    ev.own[x] = new
    return new if pre else old


_STEPS = {"Increment": (1, False), "Decrement": (-1, False),
          "PreIncrement": (1, True), "PreDecrement": (-1, True)}


@builtin(tuple(_STEPS), HOLD_FIRST)
def _step(ev, ex):
    delta, pre = _STEPS[ex.head.name]
    return _inc(ev, ex, delta, pre)


def _op_assign(ev, ex, make):
    if len(ex.args) != 2:
        return None
    x, d = ex.args
    if type(x) is not Symbol or x not in ev.own:
        ev.message(ex.head.name, "rvalue", "%s is not a variable with a value, so its value cannot be changed."
                   % message_form(x))
        return None
    new = ev.evaluate(make(ev.own[x], d))
    ev.own[x] = new
    return new


_UPDATES = {
    "AddTo": lambda a, b: E("Plus", a, b),
    "SubtractFrom": lambda a, b: E("Plus", a, E("Times", -1, b)),
    "TimesBy": lambda a, b: E("Times", a, b),
    "DivideBy": lambda a, b: E("Times", a, E("Power", b, -1)),
}


@builtin(tuple(_UPDATES), HOLD_FIRST)
def _update(ev, ex):
    return _op_assign(ev, ex, _UPDATES[ex.head.name])


def _symbols_of(ev, ex):
    out = []
    for a in ex.args:
        if type(a) is Symbol:
            out.append(a)
        elif type(a) is str:
            out.append(S(a))
        else:
            ev.message(ex.head.name, "ssym", "%s is not a symbol or a string." % message_form(a))
    return out


@builtin(("Clear", "ClearAll", "Remove"), HOLD_ALL)
def _clear(ev, ex):
    for s in _symbols_of(ev, ex):
        if has_attribute(s.name, PROTECTED):
            ev.message(ex.head.name, "wrsym", "Symbol %s is Protected." % s.name)
            continue
        ev.clear(s, ex.head.name != "Clear")
    return NULL


@builtin("CompoundExpression", HOLD_ALL)
def _compound(ev, ex):
    r = NULL
    for a in ex.args:
        r = ev.evaluate(a)
    return r


_module_counter = [0]


@builtin(("Module", "Block", "With"), HOLD_ALL)
def _module(ev, ex):
    a = ex.args
    if len(a) != 2 or not is_list(a[0]):
        return None
    name = ex.head.name
    binding = {}
    inits = []
    for bounds in a[0].args:
        if type(bounds) is Symbol:
            var, init = bounds, None
        elif type(bounds) is Expr and bounds.head in (S("Set"), S("SetDelayed")) and \
                len(bounds.args) == 2 and type(bounds.args[0]) is Symbol:
            var, init = bounds.args[0], bounds.args[1]
        else:
            ev.message(name, "lvset", "Local variable specification %s contains %s, which is not "
                       "a symbol or an assignment to a symbol." % (message_form(a[0]), message_form(bounds)))
            return None
        inits.append((var, init))
    if name == "With":
        for var, init in inits:
            binding[var] = ev.evaluate(init) if init is not None else var
        return substitute(a[1], binding)
    if name == "Block":
        saved = {}
        for var, init in inits:
            saved[var] = ev.own.get(var)
            ev.own.pop(var, None)
            if init is not None:
                ev.own[var] = ev.evaluate(init)
        try:
            return ev.evaluate(a[1])
        finally:
            for var, v in saved.items():
                if v is None:
                    ev.own.pop(var, None)
                else:
                    ev.own[var] = v
    _module_counter[0] += 1
    for var, init in inits:
        local = S("%s$%d" % (var.name, _module_counter[0]))
        binding[var] = local
    for var, init in inits:
        if init is not None:
            ev.own[binding[var]] = ev.evaluate(init)
    return substitute(a[1], binding)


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


declare(("Hold", "HoldForm", "Function", "Condition", "UpSetDelayed", "TagSetDelayed",
         "Protect", "Unprotect", "Defer", "Definition", "Information"), HOLD_ALL)
declare(("HoldComplete", "Unevaluated"), HOLD_ALL_COMPLETE)
declare(("Pattern", "UpSet", "MessageName"), HOLD_FIRST)
declare("RuleDelayed", HOLD_REST)
declare(("Rule", "List", "Sequence", "Blank", "BlankSequence", "BlankNullSequence",
         "Optional", "Alternatives", "PatternTest", "Slot", "SlotSequence", "Symbol",
         "String", "True", "False", "Null", "$Failed", "$Aborted"))
