"""What the numerical solvers share: the expression compiled to mpmath,
the working precision, the start points. Results are machine reals,
computed with guard bits and rounded once."""

from ..expr import Expr, Symbol, Cplx, E, S, is_number
from .. import numbers as nb
from .common import is_list, conv, sympy_mod, LIBRARY_FAILURES, from_mp

PREC = 80           # bits while solving; results are rounded to machine reals
ITERATIONS = 100


def equation_lhs(e):
    """lhs - rhs of an equation, or the expression itself."""
    if type(e) is Expr and e.head is S("Equal") and len(e.args) == 2:
        return E("Plus", e.args[0], E("Times", -1, e.args[1]))
    return e


def compiled(ev, exprs, variables):
    """(library converter, callables of the variables) for the expressions,
    evaluated first so that definitions apply; None when one cannot be."""
    sp = sympy_mod()
    cv = conv()
    try:
        syms = [cv.to(v) for v in variables]
        fs = []
        for e in exprs:
            s = cv.to(ev.evaluate(e))
            # a function nothing is known of has no numeric value either
            if s.free_symbols - set(syms) or cv.opaque and s.has(*cv.opaque) or \
                    s.atoms(sp.core.function.AppliedUndef):
                return None
            fs.append(sp.lambdify(syms, s, modules="mpmath"))
        return cv, fs
    except LIBRARY_FAILURES:
        return None


def machine(v):
    return from_mp(nb.mp(), v, None)


def start_points(arg):
    """(variable, start) pairs of {x, x0} or {{x, x0}, {y, y0}}."""
    if is_list(arg) and arg.args and all(is_list(s) for s in arg.args):
        items = arg.args
    else:
        items = (arg,)
    out = []
    for s in items:
        if is_list(s) and len(s.args) >= 2 and type(s.args[0]) is Symbol:
            out.append((s.args[0], list(s.args[1:])))
        elif type(s) is Symbol:
            out.append((s, [1]))
        else:
            return None
    return out


def numeric_values(ev, xs):
    out = []
    for x in xs:
        v = ev.evaluate(E("N", x))
        if not is_number(v):
            return None
        out.append(v)
    return out


def mp_of(m, x):
    if type(x) is Cplx:
        return m.mpc(nb.float_of(x.re), nb.float_of(x.im))
    return m.mpf(nb.float_of(x))


# Options the solvers take without their changing the answer here: the
# goals are met by the guard bits, the method is the solver's own.
QUIET_OPTIONS = ("AccuracyGoal", "PrecisionGoal", "MaxIterations", "MaxRecursion", "Method",
                 "MaxSteps", "MinRecursion")


def working_precision(ev, args, least):
    """(the arguments before the options, digits) where the options after
    the first least arguments are rules; digits is what WorkingPrecision
    asks for (None: machine precision). None when an option is not one done
    here or its value is not a precision."""
    a = list(args)
    digits = None
    while len(a) > least and type(a[-1]) is Expr and a[-1].head in (S("Rule"), S("RuleDelayed")) \
            and type(a[-1].args[0]) is Symbol:
        name, value = a[-1].args[0].name, ev.evaluate(a[-1].args[1])
        a.pop()
        if name == "WorkingPrecision":
            if value is S("MachinePrecision"):
                continue
            if not (nb.kind(value) != 1 and type(value) in (int, float) and 1 <= value <= 10000):
                return None
            digits = int(round(value))
        elif name not in QUIET_OPTIONS:
            return None
    return a, digits


def bits_for(digits):
    """Working bits for a result of the digits (None: a machine one)."""
    return PREC if digits is None else nb.bits(digits) + 16


def result(v, digits):
    """An mpmath value as a machine number, or a big real of the digits."""
    return machine(v) if digits is None else from_mp(nb.mp(), v, digits)
