"""Sum and Product: numeric ranges directly, symbolic ones through the
algebra library."""
from ..expr import Expr, E, S, is_number
from ..canonical import build_plus, build_times
from ..registry import builtin, HOLD_ALL
from ..bridge import Opaque
from .iterators import iterator_values, with_binding, local_variables, too_many
from .common import is_list, TooBig, conv, sympy_mod
from .. import packed_tables


@builtin(("Sum", "Product"), HOLD_ALL, args=(2, None))
@local_variables
def _sum(ev, ex):
    a = ex.args
    name = ex.head.name
    combine = build_plus if name == "Sum" else build_times
    try:
        bounds = a[1]
        if len(a) == 2:
            r = packed_tables.sum_or_product(ev, name, a[0], bounds)
            if r is not None:
                return r
            it = iterator_values(ev, bounds, name)
            if it is False:
                return None
            var, values = it
            if values is not None and not too_many(values, 100000):
                vals = []
                for v in values:
                    vals.append(with_binding(ev, var, v, a[0]))
                return ev.evaluate(combine(vals, ev)) if vals else (0 if name == "Sum" else 1)
            return _symbolic_sum(ev, ex, name)
        inner = Expr(ex.head, (a[0],) + a[2:])
        return E(name, inner, bounds)
    except TooBig:
        return _symbolic_sum(ev, ex, name)


def _symbolic_sum(ev, ex, name):
    a = ex.args
    bounds = a[1]
    if not is_list(bounds) or len(bounds.args) not in (2, 3):
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        f = cv.to(ev.evaluate(a[0]))
        var = cv.to(bounds.args[0])
        if len(bounds.args) == 2:
            lo, hi = sp.Integer(1), cv.to(ev.evaluate(bounds.args[1]))
        else:
            lo, hi = cv.to(ev.evaluate(bounds.args[1])), cv.to(ev.evaluate(bounds.args[2]))
        if hi is sp.oo and f.has(sp.Float):
            # inexact terms: the library's symbolic sum of them recurses without end
            r = ev.evaluate(Expr(S("N" + name), ex.args))
            return r if is_number(r) else None
        fn = sp.summation if name == "Sum" else sp.product
        r = fn(f, (var, lo, hi))
        if r.has(sp.Product) and hi is sp.oo:
            r = _infinite_product(sp, f, var, lo)
        if r is not None and r.has(sp.Piecewise) and not isinstance(r, sp.Piecewise):
            r = sp.piecewise_fold(r)  # a*Piecewise[...] as one case analysis
        if isinstance(r, sp.Piecewise):
            generic = hi is not sp.oo
            r = _generic_case(sp, r) if generic else _where_convergent(sp, r)
            if r is not None and r.is_rational_function() and \
                    any(not q.is_Integer for q in r.atoms(sp.Rational)):
                r = sp.together(r)  # 2/(2 - x), not (1 - x/2)^(-1)
            elif r is not None and generic:
                r = _denominator_rising(sp, r)
        if name == "Sum" and (r is None or r.has(sp.Sum, sp.Piecewise)):
            r = _to_whole_bound(sp, f, var, lo, hi)
        if r is None or r.has(sp.Sum) or r.has(sp.Product) or r.has(sp.Piecewise):
            return None
        if name == "Product":
            r = _as_factorials(sp, r)
            if r.has(sp.factorial) and sp.denom(r).has(sp.factorial):
                r = sp.combsimp(r)  # (1 + n)!/n! is 1 + n
        elif lo.is_Integer and hi.is_Symbol and not r.has(sp.gamma, sp.factorial) and \
                r.is_rational_function(hi) and not r.is_polynomial(hi):
            r = sp.factor(sp.together(r))  # n/(1 + n), not 1 - 1/(1 + n)
        if r.free_symbols and r.is_polynomial() if hasattr(r, "is_polynomial") else False:
            r = sp.factor(r)
        return cv.back(r)
    except (Opaque, NotImplementedError, ValueError, TypeError, AttributeError):
        return None


def _denominator_rising(sp, r):
    """A quotient whose denominator falls in its variable, both sides
    negated: (-1 + x^(1 + n))/(-1 + x), as the language sums a geometric
    series."""
    num, den = sp.fraction(sp.together(r))
    xs = den.free_symbols
    if len(xs) != 1 or not den.is_polynomial(*xs):
        return r
    if sp.Poly(den, *xs).LC() < 0:
        num, den = sp.expand(-num), sp.expand(-den)
        # x*(-1 + x^n): a power of the variable common to the terms in front
        common = sp.factor_terms(sp.expand_power_exp(num))
        if isinstance(common, sp.Mul) and any(a.is_Symbol or a.is_Pow and a.base.is_Symbol
                                              for a in common.args):
            num = sp.Mul(*[sp.powsimp(a) for a in common.args])
        return sp.Mul(num, sp.Pow(den, -1), evaluate=False)
    return r


def _to_whole_bound(sp, f, var, lo, hi):
    """The sum to a symbolic bound n taken as a whole number (Sum[Binomial[n, k],
    {k, 0, n}] is 2^n), kept only when it is the sum's value at n = 0, ..., 5
    and has no factorials to be written another way."""
    if not (lo.is_Integer and hi.is_Symbol and f.has(hi)):
        return None
    n = sp.Dummy("n", integer=True, nonnegative=True)
    r = sp.summation(f.subs(hi, n), (var, lo, n))
    if r.has(sp.Sum, sp.Piecewise, sp.gamma, sp.factorial, sp.binomial):
        return None
    for j in range(0, 6):
        direct = sum((f.subs({hi: j, var: i}) for i in range(int(lo), j + 1)), sp.Integer(0))
        if sp.simplify(r.subs(n, j) - direct) != 0:
            return None
    return r.subs(n, hi)


def _infinite_product(sp, f, var, lo):
    """The limit of the partial products, which the library finds for the
    factored terms where it finds no infinite product itself."""
    n = sp.Dummy("n", integer=True, positive=True)
    partial = sp.product(sp.factor(f), (var, lo, n))
    if partial.has(sp.Product):
        return None
    r = sp.limit(sp.simplify(partial), n, sp.oo)
    return None if r.has(sp.Limit) else r


def _as_factorials(sp, r):
    """Pochhammer[2, n - 1] is n!: a rising factorial from an integer is a
    ratio of factorials, as the language gives products of integers."""
    def rewrite(a, m):
        return sp.factorial(a + m - 1) / sp.factorial(a - 1)
    return r.replace(lambda e: isinstance(e, sp.RisingFactorial) and e.args[0].is_Integer
                     and e.args[0] > 0, lambda e: rewrite(*e.args))


def _where_convergent(sp, r):
    """An infinite sum's value where it converges, |x| < 1 (the language
    answers Sum[x^k, {k, 0, Infinity}] with 1/(1 - x)); None for any other
    condition."""
    value, condition = r.args[0]
    for c in sp.And.make_args(condition):
        # |x| < 1, or s > 1 of Sum[1/k^s, ...] (Zeta[s])
        bounded = isinstance(c, (sp.StrictLessThan, sp.LessThan)) and isinstance(c.lhs, sp.Abs)
        beyond = isinstance(c, sp.StrictGreaterThan) and c.lhs.is_Symbol
        if isinstance(c, sp.Ne) and c.rhs.is_number:
            continue  # x != 1 of -Log[1 - x]: the generic case
        if not ((bounded or beyond) and c.rhs.is_number):
            return None
    return value


def _generic_case(sp, r):
    """The case for all but some values (x != 1 of a geometric sum), as the
    language answers; None when another case needs a real condition."""
    *special, (value, last) = r.args
    if last is not sp.true or not all(isinstance(c, sp.Eq) for _, c in special):
        return None
    return value
