"""The canonical order of expressions: the arguments of Orderless heads,
the terms of a sum, Sort."""
from .expr import Expr, Symbol, BigReal, Cplx, is_number, TIMES, POWER, PLUS
from . import numbers as nb


def _name_key(s):
    return tuple((c.lower(), c.isupper()) for c in s)


def order_key(e):
    """Sort key approximating the canonical order of Orderless heads."""
    if is_number(e):
        if type(e) is Cplx:
            return (0, _num_key(e.re), _num_key(e.im))
        return (0, _num_key(e), 0)
    if type(e) is Expr and e.head is TIMES and e.args and is_number(e.args[0]):
        return (1, factor_key(e), order_key(e.args[0]))
    return (1, factor_key(e), (0, 1, 0))


def _num_key(x):
    if type(x) is BigReal:
        return float(x.value)
    if type(x) is Cplx:
        return float(nb.float_of(x.re))
    return x


def factor_key(e):
    """A term as its (base, exponent) pairs from the last factor on, which
    puts x before x*y, x^2 before y and x^2*y before x*y^2."""
    if type(e) is Expr and e.head is TIMES:
        return tuple(_pair(f) for f in reversed(e.args) if not is_number(f))
    return (_pair(e),)


def _pair(f):
    if type(f) is Expr and f.head is POWER and len(f.args) == 2:
        return (atom_key(f.args[0]), order_key(f.args[1]))
    return (atom_key(f), (0, 1, 0))


def atom_key(e):
    t = type(e)
    if is_number(e):
        return (0, order_key(e))
    if t is str:
        return (1, _name_key(e))
    if t is Symbol:
        return (2, _name_key(e.name), 0)
    if t is Expr:
        if e.head is POWER or e.head is TIMES:
            # a power or product inside another ranks by its last factor's
            # base, as at the top: Cos[t] - Sqrt[-Sin[t]^2], Sqrt[-x] + y
            pairs = factor_key(e)
            if not pairs:
                return (3, pairs)
            base, exponent = pairs[0]
            return base + (exponent, 2, pairs)
        full = (4, atom_key(e.head), len(e.args), tuple(order_key(a) for a in e.args))
        if e.head is PLUS and e.args:
            # a sum among factors ranks by its last term's last factor, after
            # that factor itself: x*(1 + y), (a + b)*x, (4 + 4*a)*x^3
            base, exponent = factor_key(e.args[-1])[0]
            if type(e.args[-1]) is Symbol and is_number(e.args[0]) and type(e.args[0]) is not Cplx \
                    and nb.sign(e.args[0]) < 0:
                # -1 + x goes before x, 1 + x after it: (-1 + x)*x*(1 + x)
                return base[:2] + (-1, exponent, 1, full)
            return base + (exponent, 1, full)
        return full
    return (5, str(e))



def sort_key(e):
    """General canonical order (Sort, Orderless)."""
    return order_key(e)


def safe_sorted(items, key):
    try:
        return sorted(items, key=key)
    except TypeError:
        return sorted(items, key=lambda x: repr(key(x)))

