"""TrigToExp and ExpToTrig: trigonometric and hyperbolic functions as
exponentials and back, on the kernel's own expressions."""
from fractions import Fraction

from ..expr import Expr, Symbol, Cplx, E, S, POWER, PLUS
from ..registry import builtin

_I = Cplx(0, 1)


def _exp(u, c):
    """E^(c*u)."""
    return E("Power", S("E"), E("Times", c, u))


def _to_exp(name, u, trig):
    """f[u] in exponentials; trig picks the circular functions' I*u."""
    c = _I if trig else 1
    minus, plus = _exp(u, E("Times", -1, c)), _exp(u, c)
    if name in ("Sin", "Sinh"):
        # Sin[u] is (I/2)/E^(I*u) - (I/2)*E^(I*u); Sinh[u] is -1/(2*E^u) + E^u/2
        k = Cplx(0, Fraction(1, 2)) if trig else Fraction(-1, 2)
        return E("Plus", E("Times", k, minus), E("Times", -1, k, plus))
    if name in ("Cos", "Cosh"):
        return E("Plus", E("Times", Fraction(1, 2), minus), E("Times", Fraction(1, 2), plus))
    diff = E("Plus", minus, E("Times", -1, plus))  # -2 I Sin or -2 Sinh
    total = E("Plus", minus, plus)                  # 2 Cos or 2 Cosh
    sign = _I if trig else -1
    over = lambda a, b: E("Times", a, E("Power", b, -1))
    return {
        "Tan": lambda: over(E("Times", sign, diff), total),
        "Tanh": lambda: over(E("Times", sign, diff), total),
        "Cot": lambda: over(E("Times", -1, sign, total), diff) if trig else over(E("Times", -1, total), diff),
        "Coth": lambda: over(E("Times", -1, total), diff),
        "Sec": lambda: over(2, total),
        "Sech": lambda: over(2, total),
        "Csc": lambda: over(E("Times", 2, sign), diff),
        "Csch": lambda: over(-2, diff),
    }[name]()


_TRIG = {"Sin", "Cos", "Tan", "Cot", "Sec", "Csc"}
_HYPERBOLIC = {"Sinh", "Cosh", "Tanh", "Coth", "Sech", "Csch"}


def _log_form(name, u):
    """An inverse function of u as logarithms, as the language writes it."""
    half, i_half = Fraction(1, 2), Cplx(0, Fraction(1, 2))
    root = E("Power", E("Plus", 1, E("Times", -1, E("Power", u, 2))), half)     # Sqrt[1 - u^2]
    arcsin = E("Times", Cplx(0, -1), E("Log", E("Plus", E("Times", _I, u), root)))
    forms = {
        "ArcSin": lambda: arcsin,
        "ArcCos": lambda: E("Plus", E("Times", half, S("Pi")), E("Times", -1, arcsin)),
        "ArcTan": lambda: E("Plus", E("Times", i_half, E("Log", E("Plus", 1, E("Times", Cplx(0, -1), u)))),
                            E("Times", -1, i_half, E("Log", E("Plus", 1, E("Times", _I, u))))),
        "ArcCot": lambda: E("Plus", E("Times", i_half, E("Log", E("Plus", 1, E("Times", Cplx(0, -1),
                                                                                E("Power", u, -1))))),
                            E("Times", -1, i_half, E("Log", E("Plus", 1, E("Times", _I, E("Power", u, -1)))))),
        "ArcSinh": lambda: E("Log", E("Plus", u, E("Power", E("Plus", 1, E("Power", u, 2)), half))),
        "ArcCosh": lambda: E("Log", E("Plus", u, E("Times", E("Power", E("Plus", -1, u), half),
                                                   E("Power", E("Plus", 1, u), half)))),
        "ArcTanh": lambda: E("Plus", E("Times", -half, E("Log", E("Plus", 1, E("Times", -1, u)))),
                             E("Times", half, E("Log", E("Plus", 1, u)))),
        "ArcCoth": lambda: E("Plus", E("Times", -half, E("Log", E("Plus", 1, E("Times", -1, E("Power", u, -1))))),
                             E("Times", half, E("Log", E("Plus", 1, E("Power", u, -1))))),
    }
    f = forms.get(name)
    return f() if f else None


def _trig_to_exp(x):
    if type(x) is not Expr:
        return x
    args = tuple(_trig_to_exp(a) for a in x.args)
    h = x.head
    if type(h) is Symbol and len(args) == 1 and (h.name in _TRIG or h.name in _HYPERBOLIC):
        return _to_exp(h.name, args[0], h.name in _TRIG)
    if type(h) is Symbol and len(args) == 1:
        r = _log_form(h.name, args[0])
        if r is not None:
            return r
    return Expr(_trig_to_exp(h), args)


@builtin("TrigToExp", args=1)
def _trig_to_exp_builtin(ev, ex):
    return ev.evaluate(_trig_to_exp(ex.args[0]))


def _has_complex(e):
    if type(e) is Cplx:
        return True
    return type(e) is Expr and (_has_complex(e.head) or any(_has_complex(a) for a in e.args))


def _exp_to_trig(ev, x):
    if type(x) is not Expr:
        return x
    args = tuple(_exp_to_trig(ev, a) for a in x.args)
    if x.head is POWER and args[0] is S("E"):
        a = args[1]
        terms = a.args if type(a) is Expr and a.head is PLUS else (a,)
        if not any(_has_complex(t) for t in terms):
            return E("Plus", E("Cosh", a), E("Sinh", a))
        u = ev.evaluate(E("Times", Cplx(0, -1), a))
        if not _has_complex(u):
            return E("Plus", E("Cos", u), E("Times", _I, E("Sin", u)))
    return Expr(x.head, args)


def _leaves(e):
    if type(e) is Expr:
        return _leaves(e.head) + sum(_leaves(a) for a in e.args)
    return 1


@builtin("ExpToTrig", args=1)
def _exp_to_trig_builtin(ev, ex):
    r = ev.evaluate(_exp_to_trig(ev, ex.args[0]))
    # the parts of a sum of exponentials combine only once expanded:
    # (I/2)/E^(I*x) - (I/2)*E^(I*x) is Sin[x]
    expanded = ev.evaluate(E("Expand", r))
    return expanded if _leaves(expanded) < _leaves(r) else r
