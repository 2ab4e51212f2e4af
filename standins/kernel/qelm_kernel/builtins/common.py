"""What the topic modules share: list helpers, the constants' values and
the way into the algebra library."""
from fractions import Fraction

from ..expr import Expr, Symbol, LIST, ABORTED, NULL, is_number, is_inexact, E
from ..registry import TABLE, MACHINE, has_attribute, NUMERIC_FUNCTION
from ..printer import message_form
from ..bridge import Converter, Opaque, load
from ..expr import same
from ..limits import RECURSION_LIMIT
from ..parser import show

MAX_LIST = 10 ** 7

# The numeric constants' machine values (see constants.py).
CONSTANTS = MACHINE


def is_list(e):
    return type(e) is Expr and e.head is LIST


def thread_first(ex, heads):
    """f[h[a, b], rest...] as h[f[a, rest...], f[b, rest...]] when h is one of
    heads (names); None for anything else."""
    x = ex.args[0] if ex.args else None
    if type(x) is Expr and type(x.head) is Symbol and x.head.name in heads:
        return Expr(x.head, [Expr(ex.head, (y,) + ex.args[1:]) for y in x.args])
    return None


def List(items):
    return Expr(LIST, items)


def contains_inexact(e):
    if is_number(e):
        return is_inexact(e)
    if type(e) is Expr:
        return any(contains_inexact(a) for a in e.args)
    return False


def free_of_symbols(e):
    """True when e is a numeric quantity: numbers, constants and numeric
    functions of them."""
    t = type(e)
    if is_number(e):
        return True
    if t is Symbol:
        return e.name in CONSTANTS
    if t is Expr:
        return type(e.head) is Symbol and has_attribute(e.head.name, NUMERIC_FUNCTION) \
            and all(free_of_symbols(a) for a in e.args)
    return False


def recursion_limit(ev):
    ev.message("$RecursionLimit", "reclim", "Recursion depth of %d exceeded." % RECURSION_LIMIT)


def evaluate_all(ev, exprs):
    """Each in turn, as lines of input are; the last one's value."""
    r = NULL
    for e in exprs:
        r = ev.evaluate(e)
    return r


def overflow(ev):
    ev.message("General", "ovfl", "Overflow occurred in computation.")
    return E("Overflow")


class TooBig(Exception):
    pass


def too_big(ev):
    ev.message("General", "nomem", "The current computation was aborted because there was "
               "insufficient memory available.")
    return ABORTED


def show_short(x):
    s = show(x)
    return s if len(s) <= 60 else s[:57] + "..."


def conv():
    return Converter()


# What the library raises when it cannot do a thing; anything else is a
# fault of ours and goes up.
LIBRARY_FAILURES = (Opaque, NotImplementedError, ValueError, TypeError, AttributeError,
                    ZeroDivisionError, RecursionError)


def lib(ev, ex, fn):
    """fn(converter, *arguments in the library's form) through the library;
    None when it fails or gives the expression back."""
    c = conv()
    try:
        args = [c.to(a) for a in ex.args]
        r = fn(c, *args)
        if r is None:
            return None
        out = c.back(r) if not isinstance(r, (Expr, int, Fraction, Symbol, str)) else r
    except LIBRARY_FAILURES:
        return None
    if same(out, ex):
        return None
    return out


def valid_var(ev, name, v):
    if type(v) is Symbol and v.name not in CONSTANTS:
        return True
    if type(v) is Expr and type(v.head) is Symbol and v.head.name not in TABLE:
        return True
    ev.message(name, "ivar", "%s is not a valid variable." % message_form(v))
    return False


def sympy_mod():
    return load()


