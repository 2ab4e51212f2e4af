"""Polynomials and rational functions: expanding, factoring, coefficients
and division, through the algebra library."""
import math
from fractions import Fraction
from ..expr import Expr, Symbol, Cplx, E, is_number, is_exact, is_real_number, is_rational
from .. import numbers as nb
from ..expr import TIMES, POWER
from ..registry import builtin, ANY, LISTABLE
from ..expr import same
from ..printer import split_quotient

S_FIRST = Symbol("First")
S_INFINITY = Symbol("Infinity")
NOT_VARIABLES = (Symbol("ComplexInfinity"), Symbol("Indeterminate"))
SLOT1 = E("Slot", 1)
from .common import (lib, sympy_mod, valid_var, conv, thread_first, is_list, free_of_symbols,
                     infinity_sign, LIBRARY_FAILURES)


def polynomial_only(fn):
    """fn through the library, None where an argument is not a polynomial
    (the call then stays as it is)."""
    def guarded(c, *args):
        sp = sympy_mod()
        if hides_variables(c):
            return None
        try:
            return fn(c, *args)
        except sp.polys.polyerrors.BasePolynomialError:
            return None
    return guarded


def hides_variables(c):
    """True when the converter hid a part with a symbol in it (a list, an
    equation): the library would take it for a constant."""
    return any(not free_of_symbols(o) for o in c.opaque.values())


def _with_variable(ev, ex, fn):
    """fn(library expression, library variable, rest) for f[expr, x, ...]."""
    if not valid_var(ev, ex.head.name, ex.args[1]):
        return None
    return lib(ev, ex, polynomial_only(lambda c, e, x, *rest: fn(e, x, *rest)))


def _with_form(ev, ex, fn):
    """As _with_variable, for the functions whose form may be any
    expression with a symbol in it (Sin[x], x*y)."""
    if free_of_symbols(ex.args[1]):
        return None
    return lib(ev, ex, polynomial_only(lambda c, e, x, *rest: fn(e, x, *rest)))


@builtin("Coefficient", LISTABLE, args=(2, 3))
def _coefficient(ev, ex):
    sp = sympy_mod()

    def coefficient(e, x, n=sp.Integer(1)):
        # x^(1 + n) is a power of its own, not x times x^n
        e = sp.expand(e, power_exp=False)
        return e.coeff(x, n) if n.is_Integer else e.coeff(x ** n)
    if len(ex.args) == 3 and free_of_symbols(ex.args[2]) and type(ex.args[2]) is not int:
        return None
    return _with_form(ev, ex, lambda e, x, *n: coefficient(e, x, *n))


@builtin("CoefficientList", args=(2, 3), only=2)
def _coefficient_list(ev, ex):
    sp = sympy_mod()
    vs = ex.args[1].args if is_list(ex.args[1]) else (ex.args[1],)
    if not vs or not all(valid_var(ev, "CoefficientList", v) for v in vs):
        return None

    def table(c, e):
        xs = [c.to(v) for v in vs]
        p = sp.Poly(e, *xs)
        if p.is_zero:
            return sp.Tuple()
        if len(xs) == 1:
            return sp.Tuple(*reversed(p.all_coeffs()))
        # a nested list, each level as long as the highest power of its
        # variable and one
        degrees = [p.degree(x) for x in xs]
        terms = dict(p.terms())

        def level(prefix):
            k = len(prefix)
            if k == len(xs):
                return terms.get(tuple(prefix), sp.Integer(0))
            return sp.Tuple(*[level(prefix + [i]) for i in range(degrees[k] + 1)])
        return level([])
    return lib(ev, E(ex.head, ex.args[0]), polynomial_only(table))


@builtin("Exponent", LISTABLE, args=(2, 3))
def _exponent(ev, ex):
    """The highest power of x among the terms of the expanded expression (a
    symbolic one too: Max[1, 1 + n]); with h, h of the distinct powers;
    -Infinity for 0."""
    sp = sympy_mod()

    def powers(e, x):
        terms = [t for t in sp.Add.make_args(sp.expand(e)) if t != 0]
        if not terms:
            return None
        found = []
        for t in terms:
            k = sum((f.exp if f.is_Pow and f.base == x else 1 if f == x else 0)
                    for f in sp.Mul.make_args(t))
            if k not in found:
                found.append(k)
        return sp.Tuple(*sorted(found, key=sp.default_sort_key))
    found = _with_variable(ev, E(ex.head, *ex.args[:2]), powers)
    if found is None:
        e = ev.evaluate(E("Expand", ex.args[0]))
        return E("Times", -1, S_INFINITY) if e == 0 and type(e) is int else None
    if not is_list(found):
        found = E("List", found)
    return Expr(ex.args[2] if len(ex.args) == 3 else Symbol("Max"), found.args)


@builtin("Collect", args=(2, 3))
def _collect(ev, ex):
    """The terms with the same power of x together; with a list of
    variables, each coefficient collected in the next; with h, h applied to
    each coefficient."""
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    sp = sympy_mod()
    vs = ex.args[1].args if is_list(ex.args[1]) else (ex.args[1],)
    h = ex.args[2] if len(ex.args) == 3 else None
    if not vs or any(free_of_symbols(v) for v in vs):
        return None
    if len(vs) == 1 and h is None:
        return _with_form(ev, ex, lambda e, x: _collect_in(sp, e, x))
    c = conv()

    def collect(e, rest):
        if not rest:
            return c.back(e) if h is None else E(h, c.back(e))
        x = c.to(rest[0])
        parts = _collect_in(sp, e, x, evaluate=False)
        return E("Plus", *[E("Times", collect(k, rest[1:]), c.back(p)) for p, k in parts.items()])
    try:
        return collect(c.to(ex.args[0]), list(vs))
    except LIBRARY_FAILURES:
        return None


def _collect_in(sp, e, x, evaluate=True):
    """The terms of e multiplied out, gathered by their power of x; a power
    of a symbol by its whole exponent (x^(1 + n) apart from x), other forms
    as the library gathers them."""
    e = sp.expand(e, power_exp=False)
    if not x.is_Symbol:
        return sp.collect(e, x, evaluate=evaluate)
    groups = {}
    for t in sp.Add.make_args(e):
        power = [f for f in sp.Mul.make_args(t) if f == x or f.is_Pow and f.base == x]
        key = sp.Mul(*power)
        groups[key] = groups.get(key, 0) + t / key
    if not evaluate:
        return groups
    return sp.Add(*[k * v for k, v in groups.items()])


@builtin(("PolynomialQuotient", "PolynomialRemainder", "PolynomialQuotientRemainder"), args=3,
         options=True, only=3)
def _polynomial_division(ev, ex):
    if not valid_var(ev, ex.head.name, ex.args[2]):
        return None
    sp = sympy_mod()
    name = ex.head.name
    if name == "PolynomialQuotientRemainder":
        return lib(ev, ex, polynomial_only(lambda c, p, q, x: sp.Tuple(*sp.div(p, q, x))))
    which = 0 if name == "PolynomialQuotient" else 1
    return lib(ev, ex, polynomial_only(lambda c, p, q, x: sp.div(p, q, x)[which]))


@builtin(("FactorTermsList", "FactorTerms"), args=(1, 2), only=1)
def _factor_terms_list(ev, ex):
    """{the numerical factor, the rest}: the rational content of a polynomial
    with rational coefficients, positive where the leading coefficient is;
    FactorTerms gives their product."""
    sp = sympy_mod()
    if ex.head.name == "FactorTerms":
        parts = ev.evaluate(E("FactorTermsList", ex.args[0]))
        return E("Times", *parts.args) if is_list(parts) else None

    def content(c, e):
        p = sp.Poly(e, *sorted(e.free_symbols, key=sp.default_sort_key))
        if not p.domain.is_QQ and not p.domain.is_ZZ:
            return None
        coeffs = [Fraction(int(q.p), int(q.q)) for q in p.coeffs()]
        if not coeffs or coeffs[0] < 0:
            return None
        num = math.gcd(*[q.numerator for q in coeffs])
        den = math.lcm(*[q.denominator for q in coeffs])
        k = sp.Rational(num, den)
        return sp.Tuple(k, sp.expand(e / k))
    return lib(ev, ex, polynomial_only(content))


@builtin("Resultant", args=3, options=True, only=3)
def _resultant(ev, ex):
    if not valid_var(ev, "Resultant", ex.args[2]):
        return None
    sp = sympy_mod()
    return lib(ev, ex, polynomial_only(lambda c, p, q, x: sp.expand(sp.resultant(p, q, x))))


@builtin("Discriminant", args=2, options=True, only=2)
def _discriminant(ev, ex):
    if not valid_var(ev, "Discriminant", ex.args[1]):
        return None
    sp = sympy_mod()
    return lib(ev, ex, polynomial_only(lambda c, p, x: sp.expand(sp.discriminant(p, x))))


@builtin("PolynomialGCD", args=ANY, only=(1, None))
def _polynomial_gcd(ev, ex):
    """The factors the arguments are written with, each to its least power,
    where any two of them are the same or coprime; else the divisor the
    library finds, multiplied out."""
    sp = sympy_mod()

    def gcd(c, *ps):
        given = _given_factors(sp, ps)
        if given is None:
            return sp.gcd_list(list(ps))
        contents, powers = given
        return sp.Mul(sp.gcd_list(contents), *[b ** min(ns) for b, ns in powers])
    return lib(ev, ex, polynomial_only(gcd))


def _given_factors(sp, ps):
    """([integer content of each], [(factor, [its power in each])]) for
    polynomials written as products of factors any two of which are the
    same or coprime; None otherwise."""
    contents, powers = [], []
    for i, p in enumerate(ps):
        k, rest = p.as_content_primitive()
        if not k.is_Integer:
            return None
        contents.append(abs(k))
        for f in sp.Mul.make_args(rest):
            base, n = f.as_base_exp()
            if not (n.is_Integer and n > 0) or base.is_number:
                return None
            for b, ns in powers:
                if sp.expand(b - base) == 0:
                    ns[i] += n
                    break
                if not sp.gcd(b, base).is_number:
                    return None
            else:
                powers.append((base, [0] * len(ps)))
                powers[-1][1][i] = n
    return contents, powers


@builtin("FactorList", args=1, options=True, only=1)
def _factor_list(ev, ex):
    """{{the numerical factor, 1}, {factor, exponent}...}, the factors in
    the order of their product."""
    sp = sympy_mod()

    def factors(c, e):
        k, fs = sp.factor_list(e)
        return sp.Tuple(sp.Tuple(k, 1), *[sp.Tuple(f, n) for f, n in fs])
    r = lib(ev, ex, polynomial_only(factors))
    if r is None:
        return None
    head, rest = r.args[0], ev.evaluate(E("SortBy", E("List", *r.args[1:]), S_FIRST))
    return E("List", head, *rest.args)


@builtin("PolynomialMod", args=2, options=True, only=2)
def _polynomial_mod(ev, ex):
    """Coefficients reduced modulo an integer (to 0..m-1), or the remainder
    modulo a polynomial in one variable whose leading coefficient is a
    unit, where no division is needed."""
    sp = sympy_mod()
    m = ex.args[1]

    def mod(c, e, q):
        if type(m) is int:
            return _residues(sp, sp.expand(e), abs(m)) if m else None
        xs = list(q.free_symbols)
        if len(xs) != 1:
            return None
        mq = sp.Poly(q, xs[0])
        if mq.LC() not in (1, -1):
            return None
        return sp.expand(sp.rem(sp.expand(e), q, xs[0]))
    return lib(ev, ex, polynomial_only(mod))


@builtin("GroebnerBasis", args=(2, 3), options=True, only=2)
def _groebner_basis(ev, ex):
    """The reduced basis in the lexicographic order of the variables given,
    each polynomial with coprime integer coefficients and a positive
    leading one, the one of least leading term first."""
    sp = sympy_mod()
    ps, vs = ex.args
    if not is_list(ps) or not is_list(vs) or not vs.args or \
            not all(valid_var(ev, "GroebnerBasis", v) for v in vs.args):
        return None
    eqs = [E("Plus", p.args[0], E("Times", -1, p.args[1]))
           if type(p) is Expr and p.head.name == "Equal" and len(p.args) == 2 else p for p in ps.args]

    c = conv()
    try:
        polys, xs = [c.to(p) for p in eqs], [c.to(v) for v in vs.args]
        if c.opaque:
            return None
        out = []
        for q in reversed(list(sp.groebner(polys, *xs, order="lex").exprs)):
            q = sp.Poly(q, *xs)
            q = q.clear_denoms()[1].primitive()[1]
            out.append((-q if q.LC() < 0 else q).as_expr())
        return E("List", *[c.back(q) for q in out])
    except sp.polys.polyerrors.BasePolynomialError:
        return None
    except LIBRARY_FAILURES:
        return None


@builtin("CoefficientRules", args=(1, 3), options=True, only=(1, 2))
def _coefficient_rules(ev, ex):
    """{exponents -> coefficient} for the terms, in the lexicographic order
    of the variables, highest first."""
    sp = sympy_mod()
    vs = ex.args[1] if len(ex.args) == 2 else ev.evaluate(E("Variables", ex.args[0]))
    vs = vs.args if is_list(vs) else (vs,)
    if not vs or not all(valid_var(ev, "CoefficientRules", v) for v in vs):
        return None
    c = conv()
    try:
        p = sp.Poly(c.to(ex.args[0]), *[c.to(v) for v in vs])
        if hides_variables(c):
            return None
        terms = [] if p.is_zero else p.terms()
        return E("List", *[E("Rule", E("List", *m), c.back(k)) for m, k in terms])
    except sp.polys.polyerrors.BasePolynomialError:
        return None
    except LIBRARY_FAILURES:
        return None


@builtin("PolynomialLCM", args=(1, None), options=True, only=(1, None))
def _polynomial_lcm(ev, ex):
    """The least common multiple as a product of the factors the arguments
    are written with, each to its highest power; only where any two of
    those factors are the same or have no common factor."""
    sp = sympy_mod()

    def lcm(c, *ps):
        if any(p.has(sp.Float) or any(not q.exp.is_Integer for q in p.atoms(sp.Pow) if not q.base.is_number)
               for p in ps):
            return None
        given = _given_factors(sp, ps)
        if given is None:
            return None
        contents, powers = given
        return sp.Mul(sp.lcm_list(contents), *[b ** max(ns) for b, ns in powers])
    return lib(ev, ex, polynomial_only(lcm))


@builtin("PolynomialQ", args=2)
def _polynomial_q(ev, ex):
    """Whether expr is a polynomial in the variable (or each of a list):
    sums, products and nonnegative integer powers of it, with coefficients
    free of it."""
    e, v = ex.args
    vs = v.args if is_list(v) else (v,)

    def free(x):
        if any(same(x, u) for u in vs):
            return False
        return type(x) is not Expr or (free(x.head) and all(free(a) for a in x.args))

    def poly(x):
        if free(x) or any(same(x, u) for u in vs):
            return True
        if type(x) is Expr and x.head.name in ("Plus", "Times"):
            return all(poly(a) for a in x.args)
        if type(x) is Expr and x.head is POWER and type(x.args[1]) is int and x.args[1] >= 0:
            return poly(x.args[0])
        return False
    return Symbol("True") if poly(e) else Symbol("False")


@builtin("Decompose", args=2, options=True, only=2)
def _decompose(ev, ex):
    """{f1, f2, ...} with the polynomial f1[f2[...]]; a polynomial that is no
    composition as the one element."""
    if not valid_var(ev, "Decompose", ex.args[1]):
        return None
    sp = sympy_mod()
    return lib(ev, ex, polynomial_only(lambda c, p, x: sp.Tuple(*sp.decompose(p, x))
                                       if sp.Poly(p, x).domain.is_QQ or sp.Poly(p, x).domain.is_ZZ
                                       else None))


@builtin("HornerForm", args=(1, 2), only=(1, 2))
def _horner_form(ev, ex):
    """The polynomial nested in Horner's way, in its one variable or the
    variable given."""
    sp = sympy_mod()

    def horner(c, p, *x):
        gens = list(x) or list(p.free_symbols)
        if len(gens) != 1 or not p.is_polynomial(gens[0]):
            return None
        return sp.horner(sp.expand(p), wrt=gens[0])
    if len(ex.args) == 2 and not valid_var(ev, "HornerForm", ex.args[1]):
        return None
    return lib(ev, ex, polynomial_only(horner))


@builtin("Variables", args=1)
def _variables(ev, ex):
    """The variables of a polynomial: its symbols and the parts that are not
    polynomials themselves (Sin[x]), in canonical order."""
    found = []

    def walk(e):
        if free_of_symbols(e) or infinity_sign(e) or e in NOT_VARIABLES:
            return
        if type(e) is Expr and e.head.name in ("Plus", "Times", "List"):
            for a in e.args:
                walk(a)
        elif type(e) is Expr and e.head is POWER and is_rational(e.args[1]):
            walk(e.args[0])
        elif not any(same(e, f) for f in found):
            found.append(e)
    walk(ex.args[0])
    return ev.evaluate(E("Sort", E("List", *found)))


@builtin(("Numerator", "Denominator"), LISTABLE, args=1, options=True, only=1)
def _numerator(ev, ex):
    num, den = split_fraction(ex.args[0])
    return num if ex.head.name == "Numerator" else den


def split_fraction(x):
    """(numerator, denominator) as the language reads them off the form:
    the factors with negative exponents and a rational's denominator below,
    as the form prints them."""
    if type(x) is Fraction:
        return x.numerator, x.denominator
    num, den = split_quotient(x.args if type(x) is Expr and x.head is TIMES else (x,))
    return E("Times", *num), E("Times", *den)


def together(sp, e):
    """One fraction, its numerator expanded, the factors it shares with the
    denominator cancelled; the numerator's positive content taken out, its
    sign left in: Together[-1/2 - Sqrt[5]/2] is (-1 - Sqrt[5])/2."""
    n, d = sp.fraction(sp.together(e))
    n, d = _cancel_factors(sp, n, d)
    n = _expand_top(sp, n)
    c, rest = n.as_content_primitive()
    # unevaluated: the library would spread a rational over the sum again
    return sp.Mul(c, rest, sp.Pow(d, -1), evaluate=False)


def _expand_top(sp, n):
    """n multiplied out, its functions' arguments as they are."""
    def power(f):
        if f.is_Pow and f.exp.is_Integer and f.exp > 0 and f.base.is_Add:
            return sp.expand_multinomial(f, deep=False)
        return f
    return sp.Add(*[sp.expand_mul(sp.Mul(*[power(f) for f in sp.Mul.make_args(t)]), deep=False)
                    for t in sp.Add.make_args(n)])


def _cancel_factors(sp, n, d):
    """n/d with the common factors out, the denominator's factors kept as
    they were written: Together[x^2/(x^2 - 1) + x/(x^2 - 1)] is x/(-1 + x)."""
    try:
        g = sp.gcd(n, d)
        if g.is_number:
            return n, d
        left, out, kept = g, sp.Integer(1), []
        for f in sp.Mul.make_args(d):
            base, k = f.as_base_exp()
            while k.is_Integer and k > 0 and not left.is_number:
                h = sp.gcd(base, left)
                if h.is_number:
                    break
                left, out, k = sp.quo(left, h), out * h, k - 1
                rest = sp.cancel(base / h)
                if not rest.is_number:
                    # part of the factor stays, written out
                    kept.append(rest)
                    break
                kept.append(rest)
            kept.append(base ** k)
        q, r = sp.div(n, out)
        if not left.is_number or r != 0:
            return n, d
        return q, sp.Mul(*kept)
    except sp.polys.polyerrors.BasePolynomialError:
        return n, d


def _trig_reduce(sp, e):
    """Products and powers of the circular functions as sums of them of
    multiple angles, to the end (Cos[x]^4 has Cos[4*x]); the hyperbolic ones
    by way of the circular ones."""
    from sympy.simplify.fu import TR8, hyper_as_trig
    back = lambda r: r  # noqa: E731
    if e.has(sp.sinh, sp.cosh, sp.tanh, sp.coth, sp.sech, sp.csch):
        if e.has(sp.sin, sp.cos, sp.tan, sp.cot, sp.sec, sp.csc):
            return e
        e, back = hyper_as_trig(e)
    for _ in range(16):
        r = sp.expand(TR8(e))
        if r == e:
            break
        e = r
    return sp.factor_terms(back(e))


def _power_expand(sp, e):
    # a denested power may be a product's power again: (a b)^c is a^c b^c
    e = sp.powdenest(sp.expand_power_base(e, force=True), force=True)
    e = sp.expand_power_base(e, force=True)
    return sp.expand_log(e, force=True)


# Rewritings of one expression by the library; what it cannot rewrite stays.


REWRITES = {
    "Factor": lambda sp, e: sp.factor(e),
    "FactorSquareFree": lambda sp, e: sp.sqf(e),
    "TrigReduce": _trig_reduce,
    "TrigFactor": lambda sp, e: sp.factor(sp.trigsimp(e)),
    "PowerExpand": _power_expand,
    "Together": lambda sp, e: together(sp, e),
    "Cancel": lambda sp, e: sp.cancel(e),
}


# What these functions go through to the parts: lists, equations,
# inequalities and logic.
THREADED = frozenset(("List", "Equal", "Unequal", "Less", "Greater", "LessEqual", "GreaterEqual",
                      "And", "Or", "Not"))


@builtin(tuple(REWRITES),
         args={"PowerExpand": (1, 2)}, options=True,
         only={n: 1 for n in REWRITES if n != "Factor"})
def _rewrite(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    x = ex.args[0]
    if is_number(x) or type(x) is Symbol:
        return x
    if ex.head.name == "TrigFactor":
        r = _sum_to_product(x)
        if r is not None:
            return r
    if ex.head.name == "Cancel" and type(x) is Expr and x.head is Symbol("Plus") and len(ex.args) == 1:
        # each term on its own: bringing them over one denominator is Together's
        return E("Plus", *[E("Cancel", t) for t in x.args])
    sp = sympy_mod()
    f = REWRITES[ex.head.name]
    if len(ex.args) > 1:
        f = _factor_with(_rules(ex.args[1:]))
        if f is None:
            return None
        return lib(ev, E(ex.head, x), lambda c, e: f(sp, e))
    r = lib(ev, ex, lambda c, e: f(sp, e))
    return r if r is not None else x


def _sum_to_product(x):
    """Two sines or two cosines of different angles, added or subtracted, as
    a product: Sin[x] + Sin[y] is 2*Cos[x/2 - y/2]*Sin[x/2 + y/2]."""
    if not (type(x) is Expr and x.head is Symbol("Plus") and len(x.args) == 2):
        return None
    parts = []
    for t in x.args:
        k, f = (t.args[0], t.args[1]) if type(t) is Expr and t.head is TIMES and len(t.args) == 2 \
            and is_rational(t.args[0]) else (1, t)
        if not (type(f) is Expr and f.head.name in ("Sin", "Cos") and len(f.args) == 1):
            return None
        parts.append((k, f.head.name, f.args[0]))
    (k1, f1, a), (k2, f2, b) = parts
    # angles that are sums or multiples are split up first, as TrigExpand does
    if f1 != f2 or abs(k1) != abs(k2) or _split_angle(a) or _split_angle(b):
        return None
    half = lambda u, v: E("Plus", E("Times", Fraction(1, 2), u), E("Times", Fraction(1, 2), v))  # noqa: E731
    s, d = half(a, b), half(a, E("Times", -1, b))
    if f1 == "Sin":
        pair = ("Sin", "Cos") if k1 == k2 else ("Cos", "Sin")
        return E("Times", 2 * k1, E(pair[0], s), E(pair[1], d))
    if k1 == k2:
        return E("Times", 2 * k1, E("Cos", s), E("Cos", d))
    return E("Times", -2 * k1, E("Sin", s), E("Sin", d))


def _rules(opts):
    """{name: value} of options; None for anything else among them."""
    out = {}
    for o in opts:
        if not (type(o) is Expr and o.head.name in ("Rule", "RuleDelayed") and len(o.args) == 2
                and type(o.args[0]) is Symbol):
            return None
        out[o.args[0].name] = o.args[1]
    return out


def _modulus(opts):
    """The Modulus option's prime-or-not integer p > 1, 0 for none; None for
    a value the functions here do not take."""
    p = opts.get("Modulus", 0)
    return p if type(p) is int and (p == 0 or p > 1) else None


def _factor_with(opts):
    """Factor under its options: Modulus -> p, GaussianIntegers -> True
    (and Extension -> I, the same); None for what is not done here."""
    if opts is None or not set(opts) <= {"Modulus", "GaussianIntegers", "Extension"}:
        return None
    p = _modulus(opts)
    ext = opts.get("Extension", Symbol("None"))
    gaussian = opts.get("GaussianIntegers", Symbol("False"))
    if p is None or gaussian not in (Symbol("True"), Symbol("False")) or \
            not (ext is Symbol("None") or same(ext, Cplx(0, 1))):
        return None
    gaussian = gaussian is Symbol("True") or ext is not Symbol("None")
    if p and gaussian:
        return None
    if p:
        return lambda sp, e: _factor_modulo(sp, e, p)
    return lambda sp, e: sp.factor(e, gaussian=gaussian)


def _residues(sp, e, p):
    """A polynomial with integer coefficients, each as its residue 0..p-1;
    None for any other expression."""
    gens = sorted(e.free_symbols, key=sp.default_sort_key)
    if e.is_Integer:
        return sp.Integer(int(e) % p)
    try:
        poly = sp.Poly(e, *gens)
    except sp.polys.polyerrors.BasePolynomialError:
        return None
    if not poly.domain.is_ZZ:
        return None
    return sp.Add(*[(int(c) % p) * sp.Mul(*[g ** k for g, k in zip(gens, m)])
                    for m, c in poly.terms()])


def _factor_modulo(sp, e, p):
    """The factors of a polynomial in one variable modulo p, their
    coefficients as residues 0..p-1 (the library's are balanced)."""
    gens = list(e.free_symbols)
    if len(gens) != 1:
        return None
    poly = sp.Poly(e, gens[0])
    if not poly.domain.is_ZZ:
        return None
    c, factors = sp.Poly(e, gens[0], modulus=p).factor_list()
    lead = int(c) % p
    if lead == 0:
        return sp.Integer(0)
    return sp.Mul(lead, *[sp.Pow(_residues(sp, f.as_expr(), p), k) for f, k in factors])


@builtin("Apart", args=(1, 2))
def _apart(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    if len(ex.args) == 2 and free_of_symbols(ex.args[1]):
        valid_var(ev, "Apart", ex.args[1])
        return None
    sp = sympy_mod()

    def apart(c, x, *v):
        if not v or v[0].is_Symbol:
            return sp.apart(x, *v)
        # in a form such as Sin[x], as in a variable that stands for it
        t = sp.Dummy("t")
        return sp.apart(x.subs(v[0], t), t).subs(t, v[0])
    r = lib(ev, ex, polynomial_only(apart))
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


@builtin("RootReduce", args=1)
def _root_reduce(ev, ex):
    """An algebraic number as the one Root object of its minimal polynomial
    that it equals (a rational as itself)."""
    x = ex.args[0]
    if is_rational(x) or not free_of_symbols(x):
        return x if is_rational(x) else None
    sp = sympy_mod()
    c = conv()
    try:
        a = c.to(x)
        if c.opaque:
            return None
        t = sp.Dummy("t")
        p = sp.Poly(sp.minimal_polynomial(a, t), t)
        v = a.evalf(40)
        k = min(range(p.degree()), key=lambda i: abs((sp.CRootOf(p, i).evalf(40) - v)))
        body = c.back(p.as_expr().subs(t, c.hide(SLOT1)))
    except sp.polys.polyerrors.BasePolynomialError:
        return None
    except LIBRARY_FAILURES:
        return None
    return ev.evaluate(E("Root", E("Function", body), k + 1))


@builtin("ToRadicals", args=1)
def _to_radicals(ev, ex):
    """What has no Root object in it is already in radicals; Roots of degree
    one and two are radicals once evaluated. Others stay as they are."""
    def has_root(e):
        return type(e) is Expr and (e.head is Symbol("Root") or any(has_root(a) for a in e.args))
    return None if has_root(ex.args[0]) else ex.args[0]


@builtin("Root", args=ANY)
def _root(ev, ex):
    """The k-th root of a polynomial: radicals for degree one and two, else
    the root itself with its polynomial in canonical form."""
    sp = sympy_mod()
    c = conv()
    try:
        r = c.to(ex)
        if not r.is_number or any(not same(o, SLOT1) for o in c.opaque.values()):
            return None
        # a rational root comes out as the number (Root[#^3 - # &, 2] is 0)
        if isinstance(r, sp.CRootOf) and r.poly.degree() <= 2:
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


# ------------------------------------------------------------------ Expand
# The language's Expand multiplies out products and positive integer powers
# in numerators and distributes the result over each term's denominator,
# which it leaves as it is: Expand[(1 + x)^2/(2 + x)^2] has (2 + x)^2 below
# each term. It does not go into functions or other powers.

def _polynomial_part(c, x, free):
    """x in the library's form, with what Expand leaves alone hidden (and
    what free(part) says is free of Expand's pattern)."""
    sp = sympy_mod()
    if is_number(x) and not is_exact(x):
        # an inexact coefficient multiplied as the language multiplies it:
        # (x + 1.5)^2 has x^2, not 1.*x^2
        return c.hide(x)
    if type(x) is not Expr or is_number(x):
        return c.to(x)
    if free is not None and free(x):
        return c.hide(x)
    h = x.head
    if h is Symbol("Plus"):
        return sp.Add(*[_polynomial_part(c, a, free) for a in x.args])
    if h is TIMES:
        return sp.Mul(*[_polynomial_part(c, a, free) for a in x.args])
    if h is POWER and len(x.args) == 2 and type(x.args[1]) is int and x.args[1] > 0:
        return sp.Pow(_polynomial_part(c, x.args[0], free), x.args[1])
    return c.hide(x)


def expand_numerators(x, free=None):
    """Expand[x], or None where the library cannot take it."""
    sp = sympy_mod()
    c = conv()
    try:
        # deep is safe: all the library sees is a polynomial
        return c.back(sp.expand(_polynomial_part(c, x, free), power_exp=False, power_base=False,
                                log=False))
    except LIBRARY_FAILURES:
        return None


@builtin("Expand", args=(1, 2), options=True)
def _expand(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    x, rest = ex.args[0], ex.args[1:]
    free = None
    if rest and not (type(rest[0]) is Expr and rest[0].head.name in ("Rule", "RuleDelayed")):
        # Expand[x, patt] leaves the parts free of patt as they are
        patt, rest = rest[0], rest[1:]
        free = lambda part: ev.evaluate(E("FreeQ", part, patt)) is Symbol("True")  # noqa: E731
    opts = _rules(rest)
    if opts is None or not set(opts) <= {"Trig", "Modulus"}:
        return None
    trig, p = opts.get("Trig", Symbol("False")) is Symbol("True"), _modulus(opts)
    if p is None:
        return None
    if trig:
        x = ev.evaluate(trig_expand(x))
    if is_number(x) or type(x) is Symbol:
        return x if not p else ev.evaluate(E("Mod", x, p)) if is_rational(x) else None
    r = expand_numerators(x, free)
    if p:
        sp = sympy_mod()
        return lib(ev, E("Expand", r), lambda c, e: _residues(sp, e, p)) if r is not None else None
    return r if r is not None else x


@builtin("ExpandAll", args=(1, 2), options=True, only=1)
def _expand_all(ev, ex):
    """Expand in every part, from the innermost out; a power with a negative
    exponent has its base's power expanded below the line."""
    def walk(x):
        if type(x) is not Expr or is_number(x):
            return x
        x = ev.evaluate(Expr(x.head, [walk(a) for a in x.args]))
        if type(x) is Expr and x.head is POWER and type(x.args[1]) is int and x.args[1] < -1:
            below = expand_numerators(ev.evaluate(E("Power", x.args[0], -x.args[1])))
            if below is not None:
                x = ev.evaluate(E("Power", below, -1))
        if type(x) is not Expr or is_number(x):
            return x
        r = expand_numerators(x)
        return ev.evaluate(r) if r is not None else x
    return walk(ex.args[0])


@builtin(("ExpandNumerator", "ExpandDenominator"), args=1)
def _expand_parts(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    x = ex.args[0]
    terms = x.args if type(x) is Expr and x.head is Symbol("Plus") else (x,)
    out = []
    for term in terms:
        num, den = (ev.evaluate(p) for p in split_fraction(term))
        if ex.head.name == "ExpandNumerator":
            num = expand_numerators(num)
        else:
            den = expand_numerators(den)
        if num is None or den is None:
            return None
        out.append(E("Times", num, E("Power", den, -1)))
    return E("Plus", *out)


# ------------------------------------------------------------------ TrigExpand
# Sums of angles by the addition theorems and integer multiples by de
# Moivre's formula, then Expand: TrigExpand[Cos[2 x]] is Cos[x]^2 - Sin[x]^2.

_TRIG_PAIR = {"Sin": ("Sin", "Cos", -1), "Cos": ("Sin", "Cos", -1),
              "Sinh": ("Sinh", "Cosh", 1), "Cosh": ("Sinh", "Cosh", 1)}
_QUOTIENTS = {"Tan": ("Sin", "Cos"), "Cot": ("Cos", "Sin"), "Sec": (None, "Cos"), "Csc": (None, "Sin"),
              "Tanh": ("Sinh", "Cosh"), "Coth": ("Cosh", "Sinh"), "Sech": (None, "Cosh"),
              "Csch": (None, "Sinh")}


def _split_angle(u):
    """(a, b) with u = a + b, or (n, t) with u = n t for an integer n > 1;
    None for an angle that does not split."""
    if type(u) is Expr and u.head is Symbol("Plus") and len(u.args) >= 2:
        b = u.args[1] if len(u.args) == 2 else E("Plus", *u.args[1:])
        return "sum", u.args[0], b
    if type(u) is Expr and u.head is TIMES and type(u.args[0]) is int and u.args[0] > 1:
        t = u.args[1] if len(u.args) == 2 else E("Times", *u.args[1:])
        return "multiple", u.args[0], t
    return None


def _trig_of(name, u):
    """Sin, Cos, Sinh or Cosh of u with its angle taken apart."""
    s_name, c_name, sign = _TRIG_PAIR[name]
    if type(u) is Expr and u.head is TIMES and is_real_number(u.args[0]) and nb.sign(u.args[0]) < 0:
        # Sin[-t] is -Sin[t], Cos[-t] is Cos[t]
        t = E("Times", nb.neg(u.args[0]), *u.args[1:])
        return E("Times", -1, _trig_of(name, t)) if name == s_name else _trig_of(name, t)
    split = _split_angle(u)
    if split is None:
        return E(name, u)
    kind, p, q = split
    if kind == "sum":
        sa, ca, sb, cb = _trig_of(s_name, p), _trig_of(c_name, p), _trig_of(s_name, q), _trig_of(c_name, q)
        if name == s_name:
            return E("Plus", E("Times", sa, cb), E("Times", ca, sb))
        return E("Plus", E("Times", ca, cb), E("Times", sign, sa, sb))
    n, t = p, q
    s, c = _trig_of(s_name, t), _trig_of(c_name, t)
    terms = []
    for k in range(n + 1):
        if (k % 2 == 1) != (name == s_name):
            continue
        # i^k for the circular functions, 1 for the hyperbolic ones
        unit = (-1) ** (k // 2) if sign < 0 else 1
        terms.append(E("Times", unit * math.comb(n, k), E("Power", c, n - k), E("Power", s, k)))
    return E("Plus", *terms)


def _trig_parts(x):
    if type(x) is not Expr:
        return x
    a = tuple(_trig_parts(y) for y in x.args)
    name = x.head.name if type(x.head) is Symbol else None
    if name in _TRIG_PAIR and len(a) == 1:
        return _trig_of(name, a[0])
    if name in _QUOTIENTS and len(a) == 1 and _split_angle(a[0]) is not None:
        top, bottom = _QUOTIENTS[name]
        num = 1 if top is None else _trig_of(top, a[0])
        return E("Times", num, E("Power", _trig_of(bottom, a[0]), -1))
    return Expr(x.head, a)


def trig_expand(x):
    return _trig_parts(x)


@builtin("TrigExpand", args=1)
def _trig_expand(ev, ex):
    t = thread_first(ex, THREADED)
    if t is not None:
        return t
    x = ev.evaluate(trig_expand(ex.args[0]))
    if is_number(x) or type(x) is Symbol:
        return x
    r = expand_numerators(x)
    return r if r is not None else x
