"""Assignment: Set, SetDelayed, Unset, x++ and its kin, x += y and its kin,
Clear, Options."""
from ..expr import Expr, Symbol, E, S, same, NULL, LIST, FAILED
from ..patterns import option_name, default_of
from ..printer import message_form
from .common import is_list
from ..registry import has_attribute, PROTECTED, builtin, HOLD_ALL, HOLD_FIRST, ANY, KNOWN, SEQUENCE_HOLD


@builtin("Set", HOLD_FIRST, SEQUENCE_HOLD, args=2)
def _set(ev, ex):
    return ev.define(ex.args[0], ex.args[1], False, "Set")


@builtin("SetDelayed", HOLD_ALL, SEQUENCE_HOLD, args=2)
def _setdelayed(ev, ex):
    return ev.define(ex.args[0], ex.args[1], True, "SetDelayed")


@builtin("Unset", HOLD_FIRST, args=1)
def _unset(ev, ex):
    x = ex.args[0]
    if type(x) is Symbol:
        ev.own.pop(x, None)
    elif type(x) is Expr and type(x.head) is Symbol:
        rules = ev.down.get(x.head, [])
        ev.down[x.head] = [(l, r) for l, r in rules if not same(l, x)]
    return NULL


def _inc(ev, ex, delta, pre):
    x = ex.args[0]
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


@builtin(tuple(_STEPS), HOLD_FIRST, args=1)
def _step(ev, ex):
    delta, pre = _STEPS[ex.head.name]
    return _inc(ev, ex, delta, pre)


def _op_assign(ev, ex, make):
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


_UPDATES["AppendTo"] = lambda a, b: E("Append", a, b)
_UPDATES["PrependTo"] = lambda a, b: E("Prepend", a, b)


@builtin(tuple(_UPDATES), HOLD_FIRST, args=2)
def _update(ev, ex):
    x, d = ex.args
    if ex.head.name in ("AppendTo", "PrependTo") and type(x) is Symbol and \
            is_list(ev.own.get(x)) and ev.own[x].packed is None:
        # the list's elements are evaluated already: only the new one is
        old, d = ev.own[x], ev.evaluate(d)
        new = Expr(LIST, old.args + (d,) if ex.head.name == "AppendTo" else (d,) + old.args)
        ev.own[x] = new
        return new
    return _op_assign(ev, ex, _UPDATES[ex.head.name])


def symbols_named(ev, who, items):
    """The symbols items name: symbols, names, and name patterns ("a*")."""
    out = []
    for a in items:
        if type(a) is Symbol:
            out.append(a)
        elif type(a) is str and ("*" in a or "@" in a):
            found = _user_symbols(ev, a)
            if not found and who == "Remove":
                ev.message(who, "rmnsm", 'There are no symbols matching "%s".' % a)
            out.extend(found)
        elif type(a) is str:
            out.append(S(a.split("`")[-1]))
        else:
            ev.message(who, "ssym", "%s is not a symbol or a string." % message_form(a))
    return out


def _user_symbols(ev, p):
    """The user's symbols whose names match the string pattern p, as
    Clear["Global`*"] names them."""
    from ..registry import TABLE
    from .system import name_pattern
    if p.startswith("System`"):
        return []
    rx = name_pattern(p)
    found = set()
    for table in (ev.own, ev.down, ev.up, ev.attrs, ev.options):
        found.update(s for s in table if type(s) is Symbol and s.name not in TABLE
                     and not s.name.startswith("$") and rx.fullmatch(s.name))
    return sorted(found, key=lambda s: s.name)


@builtin(("Clear", "ClearAll", "Remove"), HOLD_ALL, args=ANY)
def _clear(ev, ex):
    for s in symbols_named(ev, ex.head.name, ex.args):
        if ev.protected(s):
            if ex.head.name == "Remove":
                ev.message("Remove", "rmptc", "Symbol %s is Protected and cannot be removed."
                           % s.name)
            else:
                ev.message(ex.head.name, "wrsym", "Symbol %s is Protected." % s.name)
            continue
        ev.clear(s, ex.head.name != "Clear")
    return NULL


@builtin("SetOptions", args=(1, None))
def _set_options(ev, ex):
    f, given = ex.args[0], ex.args[1:]
    if len(given) == 1 and is_list(given[0]):
        given = given[0].args
    if type(f) is not Symbol or f not in ev.options or ev.protected(f) or \
            not all(type(r) is Expr and r.head in (S("Rule"), S("RuleDelayed")) and
                    len(r.args) == 2 for r in given):
        return None
    rules = list(ev.options[f])
    names = [option_name(r.args[0]) for r in rules]
    for r in given:
        key = option_name(r.args[0])
        if key not in names:
            # an option f does not have is not added
            return None
        rules[names.index(key)] = r
    ev.options[f] = tuple(rules)
    ev.touched(f)
    return Expr(LIST, rules)


def _is_option_rules(x):
    if type(x) is Expr and x.head in (S("Rule"), S("RuleDelayed")):
        return len(x.args) == 2
    return is_list(x) and all(_is_option_rules(y) for y in x.args)


@builtin("OptionQ", args=1)
def _option_q(ev, ex):
    return S("True") if _is_option_rules(ex.args[0]) else S("False")


@builtin("OptionValue", args=(1, 3))
def _option_value(ev, ex):
    # inside a definition's right side OptionValue is filled in before it
    # is evaluated; here are the forms that name their function
    a = ex.args
    if len(a) < 2 or type(a[0]) is not Symbol:
        return None
    pools = []
    if len(a) == 3:
        given = a[1].args if is_list(a[1]) else (a[1],)
        pools.append([r for r in given if type(r) is Expr and r.head in (S("Rule"), S("RuleDelayed"))
                      and len(r.args) == 2])
    pools.append(ev.options.get(a[0], ()))
    name = a[-1]

    def value(n):
        key = option_name(n)
        for pool in pools:
            for r in pool:
                if option_name(r.args[0]) == key:
                    return r.args[1]
        ev.message("OptionValue", "optnf", "Option name %s not found in defaults for %s."
                   % (key, a[0].name))
        return n
    if is_list(name):
        return Expr(LIST, [value(n) for n in name.args])
    return value(name)


@builtin("Default", args=(1, 3))
def _default(ev, ex):
    a = tuple(ex.args)
    if type(a[0]) is not Symbol or not all(type(i) is int for i in a[1:]):
        return None
    given = ev.kept.get("Default", {})
    for n in range(len(a), 0, -1):
        if a[:n] in given:
            return given[a[:n]]
    if len(a) == 1:
        return default_of(a[0], 0, 1) if a[0].name in ("Plus", "Times") else None
    return default_of(a[0], a[1] - 1, a[2] if len(a) == 3 else 2)


@builtin("Options", args=(1, 2))
def _options(ev, ex):
    a = ex.args
    from .graphics import options_of_graphic, DEFAULTS  # imported late: graphics loads after the symbols' topics
    if type(a[0]) is Symbol and a[0] not in ev.options and a[0].name in DEFAULTS:
        return options_of_graphic(ex)
    if len(a) == 1 and type(a[0]) is Symbol:
        return Expr(LIST, ev.options.get(a[0], ()))
    if len(a) == 2 and type(a[0]) is Symbol:
        key = option_name(a[1])
        return Expr(LIST, [r for r in ev.options.get(a[0], ()) if option_name(r.args[0]) == key])
    return options_of_graphic(ex)


def _attribute_names(ev, ex, given):
    names = given.args if type(given) is Expr and given.head is LIST else (given,)
    out = []
    for a in names:
        if type(a) is not Symbol or a.name not in KNOWN:
            ev.message(ex.head.name, "attnf", "%s is not a known attribute." % message_form(a))
            return None
        out.append(a.name)
    return out


@builtin(("SetAttributes", "ClearAttributes"), HOLD_FIRST, args=2)
def _set_attributes(ev, ex):
    target, given = ex.args
    syms = target.args if type(target) is Expr and target.head is LIST else (target,)
    names = _attribute_names(ev, ex, given)
    if names is None:
        return None
    for s in syms:
        if type(s) is str:
            s = S(s)
        if type(s) is not Symbol:
            ev.message(ex.head.name, "sym", "Argument %s at position 1 is expected to be a symbol."
                       % message_form(s))
            return None
        if has_attribute(s.name, PROTECTED):
            ev.message(ex.head.name, "write", "Tag %s in %s is Protected."
                       % (s.name, message_form(ex)))
            continue
        old = ev.attrs.get(s, frozenset())
        ev.set_attributes(s, old | set(names) if ex.head.name == "SetAttributes"
                          else old - set(names))
    return NULL


@builtin("UpSet", HOLD_FIRST, SEQUENCE_HOLD, args=2)
def _upset(ev, ex):
    return ev.define_up(None, ex.args[0], ex.args[1], False, "UpSet")


@builtin("UpSetDelayed", HOLD_ALL, SEQUENCE_HOLD, args=2)
def _upsetdelayed(ev, ex):
    return ev.define_up(None, ex.args[0], ex.args[1], True, "UpSetDelayed")


@builtin(("TagSet", "TagSetDelayed"), HOLD_ALL, SEQUENCE_HOLD, args=3)
def _tagset(ev, ex):
    f, lhs, rhs = ex.args
    delayed = ex.head.name == "TagSetDelayed"
    who = ex.head.name
    if not delayed:
        rhs = ev.evaluate(rhs)
    if type(f) is not Symbol:
        ev.message(who, "sym", "Argument %s at position 1 is expected to be a symbol."
                   % message_form(f))
        return None
    inner = lhs.args[0] if type(lhs) is Expr and lhs.head is S("HoldPattern") and \
        len(lhs.args) == 1 else lhs
    owner = inner
    while type(owner) is Expr:
        owner = owner.head
    if owner is f:
        return ev.define(lhs, rhs, delayed, who)
    if ev.protected(f):
        ev.message(who, "write", "Tag %s in %s is Protected." % (f.name, message_form(lhs)))
        return FAILED if delayed else rhs
    from ..evaluation import up_tag  # the evaluator loads the builtins
    if type(inner) is not Expr or not any(up_tag(a) is f for a in inner.args):
        ev.message(who, "tagnf", "Tag %s not found in %s." % (f.name, message_form(lhs)))
        return FAILED if delayed else rhs
    return ev.define_up([f], lhs, rhs, delayed, who)


@builtin(("DownValues", "UpValues", "OwnValues"), HOLD_ALL, args=1)
def _values(ev, ex):
    f = ex.args[0]
    if type(f) is str:
        f = S(f)
    if type(f) is not Symbol:
        return None
    if ex.head.name == "OwnValues":
        return Expr(LIST, [E("RuleDelayed", E("HoldPattern", f), ev.own[f])] if f in ev.own else [])
    table = ev.down if ex.head.name == "DownValues" else ev.up
    return Expr(LIST, [E("RuleDelayed", l if type(l) is Expr and l.head is S("HoldPattern")
                   else E("HoldPattern", l), r) for l, r in table.get(f, ())])


@builtin(("Protect", "Unprotect"), HOLD_ALL, args=ANY)
def _protect(ev, ex):
    syms = symbols_named(ev, ex.head.name, ex.args)
    protect = ex.head.name == "Protect"
    changed = []
    for s in syms:
        if has_attribute(s.name, PROTECTED):
            # a builtin takes the user's definitions while it is open
            if protect == (s in ev.unprotected):
                (ev.unprotected.discard if protect else ev.unprotected.add)(s)
                ev.touched(s)
                changed.append(s.name)
            continue
        old = ev.attrs.get(s, frozenset())
        if protect and PROTECTED not in old:
            ev.set_attributes(s, old | {PROTECTED})
            changed.append(s.name)
        elif not protect and PROTECTED in old:
            ev.set_attributes(s, old - {PROTECTED})
            changed.append(s.name)
    return Expr(LIST, changed)
