"""Polynomials and rational functions: expanding, factoring, coefficients
and division, through the algebra library."""
from fractions import Fraction
from ..expr import Expr, Symbol, E, is_number, is_real_number
from .. import numbers as nb
from ..expr import TIMES, POWER
from ..registry import builtin, ANY
from ..expr import same
from .common import lib, sympy_mod, valid_var, conv, thread_first, LIBRARY_FAILURES


def _with_variable(ev, ex, fn):
    """fn(library expression, library variable, rest) for f[expr, x, ...]."""
    if not valid_var(ev, ex.head.name, ex.args[1]):
        return None
    return lib(ev, ex, lambda c, e, x, *rest: fn(e, x, *rest))


@builtin("Coefficient", args=(2, 3))
def _coefficient(ev, ex):
    sp = sympy_mod()
    if len(ex.args) == 3 and type(ex.args[2]) is not int:
        return None
    r = _with_variable(ev, ex, lambda e, x, n=1: sp.expand(e).coeff(x, n))
    return r if r is not None else 0


@builtin("CoefficientList", args=(2, 3), only=2)
def _coefficient_list(ev, ex):
    sp = sympy_mod()
    r = _with_variable(ev, ex, lambda e, x: sp.Tuple(*reversed(sp.Poly(e, x).all_coeffs())))
    return r


@builtin("Exponent", args=(2, 3), only=2)
def _exponent(ev, ex):
    sp = sympy_mod()

    def exponent(e, x):
        terms = sp.Add.make_args(sp.expand(e))
        powers = [t.as_coeff_exponent(x)[1] for t in terms if t.has(x)]
        return sp.Max(*powers) if powers else sp.Integer(0)
    return _with_variable(ev, ex, exponent)


@builtin("Collect", args=(2, 3), only=2)
def _collect(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    sp = sympy_mod()
    return _with_variable(ev, ex, lambda e, x: sp.collect(sp.expand(e), x))


@builtin(("PolynomialQuotient", "PolynomialRemainder"), args=3, options=True, only=3)
def _polynomial_division(ev, ex):
    if not valid_var(ev, ex.head.name, ex.args[2]):
        return None
    sp = sympy_mod()
    which = 0 if ex.head.name == "PolynomialQuotient" else 1
    return lib(ev, ex, lambda c, p, q, x: sp.div(p, q, x)[which])


@builtin("PolynomialGCD", args=ANY, only=(2, None))
def _polynomial_gcd(ev, ex):
    sp = sympy_mod()
    return lib(ev, ex, lambda c, *ps: sp.factor(sp.gcd_list(list(ps))))


@builtin("Variables", args=1)
def _variables(ev, ex):
    sp = sympy_mod()
    return lib(ev, ex, lambda c, e: sp.Tuple(*sorted(e.free_symbols, key=lambda s: s.name)))


@builtin(("Numerator", "Denominator"), args=1, options=True, only=1)
def _numerator(ev, ex):
    num, den = split_fraction(ex.args[0])
    return num if ex.head.name == "Numerator" else den


def split_fraction(x):
    """(numerator, denominator) as the language reads them off the form:
    the factors with negative exponents and a rational's denominator below."""
    if type(x) is Fraction:
        return x.numerator, x.denominator
    factors = x.args if type(x) is Expr and x.head is TIMES else (x,)
    num, den = [], []
    for f in factors:
        if type(f) is Fraction:
            num.append(f.numerator)
            den.append(f.denominator)
        elif type(f) is Expr and f.head is POWER and len(f.args) == 2 and \
                is_real_number(f.args[1]) and nb.sign(f.args[1]) < 0:
            den.append(E("Power", f.args[0], nb.neg(f.args[1])))
        else:
            num.append(f)
    return E("Times", *num), E("Times", *den)


def _trig_reduce(sp, e):
    from sympy.simplify.fu import TR8
    return sp.factor_terms(sp.expand(TR8(e)))


def _power_expand(sp, e):
    e = sp.powdenest(sp.expand_power_base(e, force=True), force=True)
    return sp.expand_log(e, force=True)


# Rewritings of one expression by the library; what it cannot rewrite stays.


REWRITES = {
    "Expand": lambda sp, e: sp.expand(e),
    "Factor": lambda sp, e: sp.factor(e),
    "TrigExpand": lambda sp, e: sp.expand(sp.expand_trig(e)),
    "TrigReduce": _trig_reduce,
    "TrigFactor": lambda sp, e: sp.factor(sp.trigsimp(e)),
    "PowerExpand": _power_expand,
    "Together": lambda sp, e: sp.factor_terms(sp.together(e)),
    "Cancel": lambda sp, e: sp.cancel(e),
}


# What these functions go through to the parts: lists, equations,
# inequalities and logic.
THREADED = frozenset(("List", "Equal", "Unequal", "Less", "Greater", "LessEqual", "GreaterEqual",
                      "And", "Or", "Not"))


@builtin(tuple(REWRITES),
         args={"Expand": (1, 2), "PowerExpand": (1, 2)}, options=True,
          only=1)
def _rewrite(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    x = ex.args[0]
    if is_number(x) or type(x) is Symbol:
        return x
    sp = sympy_mod()
    f = REWRITES[ex.head.name]
    r = lib(ev, ex, lambda c, e: f(sp, e))
    return r if r is not None else ex.args[0]


@builtin("Apart", args=(1, 2))
def _apart(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    sp = sympy_mod()
    r = lib(ev, ex, lambda c, x, *v: sp.apart(x, *v))
    return r if r is not None else ex.args[0]


@builtin("MinimalPolynomial", args=(1, 2), options=True, only=2)
def _minimal_polynomial(ev, ex):
    if not valid_var(ev, "MinimalPolynomial", ex.args[1]):
        return None
    sp = sympy_mod()

    def minpoly(c, s, x):
        if s.free_symbols:
            return None
        try:
            return sp.minimal_polynomial(s, x)
        except sp.polys.polyerrors.BasePolynomialError:
            return None
    return lib(ev, ex, minpoly)


@builtin("Root", args=ANY)
def _root(ev, ex):
    """The k-th root of a polynomial: radicals for degree one and two, else
    the root itself with its polynomial in canonical form."""
    sp = sympy_mod()
    c = conv()
    try:
        r = c.to(ex)
        if not isinstance(r, sp.CRootOf):
            return None
        if r.poly.degree() <= 2:
            r = _as_radical(sp, r)
        out = c.back(r)
    except LIBRARY_FAILURES:
        return None
    return None if same(out, ex) else out


def _as_radical(sp, r):
    """The root of a linear or quadratic polynomial as radicals: the one of
    them that is nearest to it numerically (they are apart)."""
    v = r.evalf(30)
    return min(sp.roots(r.poly, multiple=True), key=lambda q: abs((q - v).evalf(30)))
