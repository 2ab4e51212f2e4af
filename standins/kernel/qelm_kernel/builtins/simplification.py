"""Simplification: Simplify and FullSimplify, also under assumptions."""
from ..expr import Expr, Symbol, E, S, is_number, is_real_number
from .. import numbers as nb
from ..expr import RULE
from ..registry import builtin
from .common import is_list, List, lib, sympy_mod


@builtin(("Simplify", "FullSimplify"))
def _simplify(ev, ex):
    a = ex.args
    if not a or len(a) > 2:
        return None
    x = a[0]
    if is_number(x) or type(x) is Symbol or type(x) is str:
        return x
    if is_list(x):
        return List([Expr(ex.head, (y,) + a[1:]) for y in x.args])
    if type(x) is Expr and x.head in (S("Equal"), RULE):
        return Expr(x.head, [Expr(ex.head, (y,) + a[1:]) for y in x.args])
    assumptions = _assumptions(a[1]) if len(a) == 2 else {}
    if assumptions is None:
        return x
    sp = sympy_mod()

    def simplify(c, y, *rest):
        # each symbol with what is assumed of it; printed under its own name
        subs = {c.to(s): sp.Symbol(s.name, **kw) for s, kw in assumptions.items()}
        return sp.simplify(y.subs(subs))
    r = lib(ev, E("Simplify", x), simplify)
    return r if r is not None else x


_RELATIONS = {"Greater": "positive", "GreaterEqual": "nonnegative", "Less": "negative",
              "LessEqual": "nonpositive", "Unequal": "nonzero"}


_DOMAINS = {"Reals": "real", "Integers": "integer", "Complexes": "complex",
            "Rationals": "rational", "Primes": "prime"}


def _assumptions(c):
    """{symbol: library assumptions} for x > 0, x >= 0, x < 0, Element[x, Reals]
    and their conjunctions; None when the condition says nothing we can use."""
    out = {}

    def add(s, key):
        if type(s) is Symbol:
            out.setdefault(s, {})[key] = True

    def walk(e):
        if type(e) is not Expr or type(e.head) is not Symbol:
            return
        name = e.head.name
        if name == "And" or name == "List":
            for y in e.args:
                walk(y)
        elif name in _RELATIONS and len(e.args) == 2:
            s, b = e.args
            if type(s) is not Symbol and type(b) is Symbol:
                s, b = b, s
                name = {"Greater": "Less", "Less": "Greater", "GreaterEqual": "LessEqual",
                        "LessEqual": "GreaterEqual"}.get(name, name)
            if is_number(b) and nb.is_zero(b) or name == "Unequal":
                add(s, _RELATIONS[name])
            elif is_real_number(b) and ((name in ("Greater", "GreaterEqual") and nb.sign(b) > 0) or
                                        (name in ("Less", "LessEqual") and nb.sign(b) < 0)):
                add(s, "positive" if nb.sign(b) > 0 else "negative")
            else:
                add(s, "real")
        elif name == "Element" and len(e.args) == 2 and type(e.args[1]) is Symbol:
            key = _DOMAINS.get(e.args[1].name)
            xs = e.args[0].args if is_list(e.args[0]) else (e.args[0],)
            for s in xs:
                if key:
                    add(s, key)
        elif name == "Rule" and e.args[0] is S("Assumptions"):
            walk(e.args[1])
    walk(c)
    return out if out else None
