"""Expanding, factoring and simplifying, through the algebra library."""
from ..expr import Expr, Symbol, E, S, is_number
from ..evaluator import RULE
from ..registry import builtin
from .common import is_list, List, argx, lib, sympy_mod


@builtin("Expand")
def _expand(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    if is_number(ex.args[0]) or type(ex.args[0]) is Symbol:
        return ex.args[0]
    r = lib(ev, ex, lambda c, x: sympy_mod().expand(x))
    return r if r is not None else ex.args[0]


@builtin("Factor")
def _factor(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    if is_number(ex.args[0]) or type(ex.args[0]) is Symbol:
        return ex.args[0]
    r = lib(ev, ex, lambda c, x: sympy_mod().factor(x))
    return r if r is not None else ex.args[0]


@builtin(("Simplify", "FullSimplify"))
def _simplify(ev, ex):
    if not ex.args:
        return None
    x = ex.args[0]
    if is_number(x) or type(x) is Symbol or type(x) is str:
        return x
    if is_list(x):
        return List([E(ex.head.name, y) for y in x.args])
    if type(x) is Expr and x.head in (S("Equal"), RULE):
        return Expr(x.head, [E(ex.head.name, y) for y in x.args])
    r = lib(ev, E("Simplify", x), lambda c, y: sympy_mod().simplify(y))
    return r if r is not None else x


@builtin("Together")
def _together(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    sp = sympy_mod()
    r = lib(ev, ex, lambda c, x: sp.factor_terms(sp.together(x)))
    return r if r is not None else ex.args[0]


@builtin("Apart")
def _apart(ev, ex):
    if not ex.args:
        return None
    sp = sympy_mod()
    r = lib(ev, ex, lambda c, x, *v: sp.apart(x, *v))
    return r if r is not None else ex.args[0]


@builtin("Cancel")
def _cancel(ev, ex):
    sp = sympy_mod()
    r = lib(ev, ex, lambda c, x: sp.cancel(x))
    return r if r is not None else (ex.args[0] if ex.args else None)
