"""Comparisons, logic and the tests of what an expression is."""
from ..expr import Expr, Cplx, same, is_number, is_exact, TRUE, FALSE, boolean
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, HOLD_ALL, LISTABLE, FLAT, ONE_IDENTITY, declare
from .common import is_list, free_of_symbols
from .numerics import num_value


_TESTS = {
    "IntegerQ": lambda x: type(x) is int,
    "NumberQ": is_number,
    "NumericQ": free_of_symbols,
    "StringQ": lambda x: type(x) is str,
    "ListQ": is_list,
    "TrueQ": lambda x: x is TRUE,
}


@builtin(tuple(_TESTS))
def _test(ev, ex):
    return boolean(len(ex.args) == 1 and _TESTS[ex.head.name](ex.args[0]))


# ------------------------------------------------------------------ logic and comparison


def _close(a, b):
    if is_exact(a) and is_exact(b):
        return a == b if type(a) is not Cplx else same(a, b)
    try:
        za, zb = nb.to_complex(a), nb.to_complex(b)
    except nb.Overflow:
        return False
    scale = max(abs(za), abs(zb))
    return abs(za - zb) <= scale * 2.0 ** -45 or za == zb


@builtin(("Equal", "Unequal"))
def _equal(ev, ex):
    a = ex.args
    eq = ex.head.name == "Equal"
    if len(a) < 2:
        return TRUE
    results = []
    for x, y in zip(a, a[1:]):
        r = equal2(ev, x, y)
        if r is None:
            return None
        results.append(r)
    if eq:
        return boolean(all(results))
    if len(a) == 2:
        return boolean(not results[0])
    return None


def equal2(ev, x, y):
    if same(x, y):
        return True
    if type(x) is str or type(y) is str:
        return False if type(x) is str and type(y) is str else None
    if is_list(x) and is_list(y):
        if len(x.args) != len(y.args):
            return False
        rs = [equal2(ev, p, q) for p, q in zip(x.args, y.args)]
        if any(r is False for r in rs):
            return False
        return True if all(rs) else None
    vx, vy = num_value(ev, x), num_value(ev, y)
    if vx is not None and vy is not None:
        return _close(vx, vy)
    if (x is TRUE or x is FALSE) and (y is TRUE or y is FALSE):
        return False
    return None


@builtin(("Less", "Greater", "LessEqual", "GreaterEqual"))
def _less(ev, ex):
    a = ex.args
    name = ex.head.name
    vals = [num_value(ev, x) for x in a]
    if any(v is None or type(v) is Cplx for v in vals):
        for v, x in zip(vals, a):
            if type(v) is Cplx:
                ev.message(name, "nord", "Invalid comparison with %s attempted." % message_form(x))
        return None
    for v, w in zip(vals, vals[1:]):
        c = nb.compare(v, w)
        ok = {"Less": c < 0, "Greater": c > 0, "LessEqual": c <= 0, "GreaterEqual": c >= 0}[name]
        if not ok:
            return FALSE
    return TRUE


@builtin(("SameQ", "UnsameQ"))
def _sameq(ev, ex):
    a = ex.args
    r = all(same(x, y) for x, y in zip(a, a[1:]))
    return boolean(r if ex.head.name == "SameQ" else not r)


@builtin(("And", "Or"), FLAT, HOLD_ALL, ONE_IDENTITY)
def _and(ev, ex):
    is_and = ex.head.name == "And"
    rest = []
    for x in ex.args:
        v = ev.evaluate(x)
        if v is (FALSE if is_and else TRUE):
            return v
        if v is (TRUE if is_and else FALSE):
            continue
        rest.append(v)
    if not rest:
        return TRUE if is_and else FALSE
    if len(rest) == 1:
        return rest[0]
    r = Expr(ex.head, rest)
    return None if same(r, ex) else r


@builtin("Not")
def _not(ev, ex):
    if len(ex.args) != 1:
        return None
    x = ex.args[0]
    if x is TRUE:
        return FALSE
    if x is FALSE:
        return TRUE
    return None


@builtin("Boole", LISTABLE)
def _boole(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    return 1 if x is TRUE else 0 if x is FALSE else None


declare(("Inequality", "Element", "Reals", "Integers", "Complexes", "Rationals", "Primes",
         "Assumptions"))
