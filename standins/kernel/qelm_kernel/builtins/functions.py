"""Numeric functions. One registration gives a built-in its attributes, its
counterpart in the algebra library (for exact and symbolic arguments) and in
mpmath (for inexact ones, at the arguments' precision)."""
from ..expr import Symbol, is_inexact
from ..expr import INFINITY
from ..registry import builtin, LISTABLE, NUMERIC_FUNCTION, RegistrationError
from .common import CONSTANTS, free_of_symbols, inexact_arguments, inexact_value, symbolic, infinity_sign


# name -> the function of one machine real that the scalar code calls first
MACHINE_REAL = {}


def numeric_function(name, arities, exact=None, extra=(), args=None):
    """Registers name with arities -> Arity. exact(ev, ex) may answer exact
    arguments before the library is asked (special values that need no
    library); None goes on. args: the counts the language takes, where they
    are more than the arities done here."""
    names = {arity: impl.sympy for arity, impl in arities.items() if impl.sympy}
    if len(arities) == 1:
        # one arity: the library's function whatever the count
        names = next(iter(names.values()), None)
    if 1 in arities and arities[1].real is not None:
        MACHINE_REAL[name] = arities[1].real
    done = (min(arities), max(arities))
    if len(arities) != done[1] - done[0] + 1:
        raise RegistrationError("%s: its arities are not one range" % name)

    @builtin(name, LISTABLE, NUMERIC_FUNCTION, *extra, sympy=names or None, args=args or done,
             only=done if args else None)
    def evaluate(ev, ex):
        a = ex.args
        impl = arities[len(a)]
        if any(is_inexact(x) for x in a):
            args = inexact_arguments(ev, a)
            if args is None:
                return None
            return inexact_value(impl, args)
        if exact is not None:
            r = exact(ev, ex)
            if r is not None:
                return r
        if all(type(x) is Symbol and x.name not in CONSTANTS for x in a):
            return at_infinity(ev, ex) if INFINITY in a else None
        if name in STAYS_AT_POSITIVE_INTEGERS and type(a[0]) is int and a[0] > 0:
            # transcendental there: no library call to find nothing
            return None
        return symbolic(ev, ex)
    return evaluate


STAYS_AT_POSITIVE_INTEGERS = frozenset(
    ("Sin", "Cos", "Tan", "Cot", "Sec", "Csc", "Sinh", "Cosh", "Tanh", "Coth", "Sech", "Csch"))


def at_infinity(ev, ex):
    """The library's limit at Infinity when it is a number (ArcTan[Infinity]
    is Pi/2); nothing for an oscillating function, whose value there is a
    range."""
    r = symbolic(ev, ex)
    return r if r is not None and (free_of_symbols(r) or infinity_sign(r)) else None
