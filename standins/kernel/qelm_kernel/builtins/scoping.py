"""Scoping: Module, Block, With."""
from contextlib import contextmanager

from ..expr import Expr, Symbol, S
from ..patterns import substitute
from ..printer import message_form
from ..registry import builtin, value, HOLD_ALL
from .common import is_list


@contextmanager
def block(ev, variables):
    """The variables' values put aside while the body runs, as Block does."""
    saved = {}
    for var in variables:
        if var not in saved:
            saved[var] = ev.own.pop(var, None)
    try:
        yield
    finally:
        for var, v in saved.items():
            if v is None:
                ev.own.pop(var, None)
            else:
                ev.own[var] = v


@builtin(("Module", "Block", "With"), HOLD_ALL, args=2)
def _module(ev, ex):
    a = ex.args
    if not is_list(a[0]):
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
        return substitute(a[1], binding, scoped=True)
    if name == "Block":
        # the initial values are evaluated before the variables are cleared
        values = [(var, ev.evaluate(init)) for var, init in inits if init is not None]
        with block(ev, [var for var, _ in inits]):
            for var, v in values:
                ev.own[var] = v
            return ev.evaluate(a[1])
    n = _next_number(ev)
    for var, init in inits:
        local = S("%s$%d" % (var.name, n))
        binding[var] = local
    for var, init in inits:
        if init is not None:
            ev.own[binding[var]] = ev.evaluate(init)
    return substitute(a[1], binding, scoped=True)


def _next_number(ev):
    """The session's count of the local symbols made ($ModuleNumber)."""
    n = ev.kept["ModuleNumber"] = ev.kept.get("ModuleNumber", 0) + 1
    return n


@value("$ModuleNumber")
def _module_number(ev):
    return ev.kept.get("ModuleNumber", 0) + 1


@builtin("Unique", args=(0, 2), only=(0, 1))
def _unique(ev, ex):
    a = ex.args
    if not a:
        return S("$%d" % _next_number(ev))
    names = a[0].args if is_list(a[0]) else (a[0],)
    if not all(type(x) is Symbol for x in names):
        return None
    made = [S("%s$%d" % (x.name, _next_number(ev))) for x in names]
    return Expr(a[0].head, made) if is_list(a[0]) else made[0]
