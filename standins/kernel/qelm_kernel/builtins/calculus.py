"""Derivatives, integrals, limits and series, through the algebra library."""
import functools
import math
from fractions import Fraction
from ..expr import norm_rational, Expr, Symbol, E, S, is_number, is_real_number, TIMES, POWER, PLUS, same
from .. import numbers as nb
from ..registry import is_option
from ..expr import RULE
from ..registry import TABLE, builtin, applied, declare, rule, ANY, has_attribute, NUMERIC_FUNCTION
from ..bridge import Opaque
from ..printer import message_form
from ..patterns import substitute
from .common import CONSTANTS, is_list, List, conv, valid_var, sympy_mod, contains_inexact, thread_first, LIBRARY_FAILURES
from .. import integration_rules


def over_first(fn):
    """f[expr, rest...] with f[{y1, y2}, rest...] as {f[y1, rest...], f[y2, rest...]}."""
    @functools.wraps(fn)
    def threaded(ev, ex):
        t = thread_first(ex, ("List",))
        return fn(ev, ex) if t is None else t
    return threaded


@builtin("D", args=(1, None), options=True, only=(2, None))
@over_first
def _d(ev, ex):
    a = ex.args
    f = a[0]
    if len(a) == 2 and _is_series(f) and a[1] is f.args[0]:
        return _termwise(ev, f, False)
    if len(a) == 2 and is_list(a[1]) and len(a[1].args) == 1 and is_list(a[1].args[0]):
        # D[f, {{x, y}}]: the gradient
        return List([E("D", f, v) for v in a[1].args[0].args])
    orders = []
    for v in a[1:]:
        if is_list(v) and len(v.args) == 2 and type(v.args[1]) is int:
            if not valid_var(ev, "D", v.args[0]):
                return None
            orders.append((v.args[0], v.args[1]))
        else:
            if not valid_var(ev, "D", v):
                return None
            orders.append((v, 1))
    if all(type(v) is Symbol for v, _ in orders):
        # the language's rules, one order at a time on the evaluated form:
        # D[x^n, {x, 2}] is (-1 + n)*n*x^(-2 + n), not its expansion
        try:
            for v, n in orders:
                for _ in range(n):
                    f = ev.evaluate(_diff(f, v))
            return f
        except (Opaque, ValueError, TypeError):
            return None
    sp = sympy_mod()
    cv = conv()
    try:
        s = cv.to(f)
        for v, n in orders:
            # one order at a time: the library factors a higher derivative
            for _ in range(n):
                s = sp.diff(s, cv.to(v))
        return cv.back(s)
    except (Opaque, ValueError, TypeError):
        return None


@builtin("Dt", args=(1, None), options=True, only=(1, None))
@over_first
def _dt(ev, ex):
    """The total derivative: every symbol but the variable (and the numeric
    constants) a function of it, Dt[y, x] where nothing more is known."""
    f, vs = ex.args[0], ex.args[1:]
    if type(f) is Symbol or any(not valid_var(ev, "Dt", v) or type(v) is not Symbol for v in vs):
        return None
    try:
        for v in vs or (None,):
            f = ev.evaluate(_diff(f, _Total(v)))
        return f
    except (Opaque, ValueError, TypeError):
        return None


class _Total:
    """The variable of a total derivative (None for the differential)."""

    def __init__(self, var):
        self.var = var

    def of(self, s):
        """Dt of a symbol."""
        if s is self.var:
            return 1
        if s.name in CONSTANTS:
            return 0
        if self.var is not None:
            return E("Dt", s, self.var)
        return E("Dt", s)


def _depends_total(e):
    """e has a symbol other than a numeric constant outside its heads; a Dt
    inside it is beyond what the total derivative sees through."""
    if type(e) is Symbol:
        return e.name not in CONSTANTS
    if type(e) is not Expr:
        return False
    if e.head is S("Dt"):
        raise ValueError(e)
    return any(_depends_total(a) for a in e.args)


def _chain_total(f, v):
    """Dt of h[u1, u2, ...]: each slot's derivative of h at the arguments
    times the total derivative of that argument."""
    slots = [Symbol("Dt$%d" % i) for i in range(1, len(f.args) + 1)]
    back = dict(zip(slots, f.args))
    call = Expr(f.head, slots)
    return E("Plus", *[E("Times", substitute(_diff(call, t), back), _diff(u, v))
                       for t, u in zip(slots, f.args) if _depends_total(u)])


def _u(name):
    return lambda u: E(name, u)


# the derivative of f[u] with respect to u, for the functions whose
# derivative the language writes in elementary form
_CHAIN = {
    "Sin": _u("Cos"),
    "Cos": lambda u: E("Times", -1, E("Sin", u)),
    "Tan": lambda u: E("Power", E("Sec", u), 2),
    "Cot": lambda u: E("Times", -1, E("Power", E("Csc", u), 2)),
    "Sec": lambda u: E("Times", E("Sec", u), E("Tan", u)),
    "Csc": lambda u: E("Times", -1, E("Cot", u), E("Csc", u)),
    "Sinh": _u("Cosh"),
    "Cosh": _u("Sinh"),
    "Tanh": lambda u: E("Power", E("Sech", u), 2),
    "Log": lambda u: E("Power", u, -1),
    "ArcSin": lambda u: E("Power", E("Plus", 1, E("Times", -1, E("Power", u, 2))), Fraction(-1, 2)),
    "ArcCos": lambda u: E("Times", -1, E("Power", E("Plus", 1, E("Times", -1, E("Power", u, 2))),
                                          Fraction(-1, 2))),
    "ArcTan": lambda u: E("Power", E("Plus", 1, E("Power", u, 2)), -1),
    "ArcCot": lambda u: E("Times", -1, E("Power", E("Plus", 1, E("Power", u, 2)), -1)),
    "ArcSinh": lambda u: E("Power", E("Plus", 1, E("Power", u, 2)), Fraction(-1, 2)),
    "ArcTanh": lambda u: E("Power", E("Plus", 1, E("Times", -1, E("Power", u, 2))), -1),
}


def _diff(f, v):
    """D[f, v] by the sum, product, power and chain rules; what they do not
    cover goes to the library."""
    if not _depends(f, v):
        return 0
    if f is v:
        return 1
    if type(v) is _Total and type(f) is Symbol:
        return v.of(f)
    h = f.head if type(f) is Expr else None
    name = h.name if type(h) is Symbol else None
    a = f.args if type(f) is Expr else ()
    if name == "Plus":
        return E("Plus", *[_diff(x, v) for x in a])
    if name == "Times":
        terms = []
        for i, x in enumerate(a):
            if _depends(x, v):
                terms.append(E("Times", *(a[:i] + (_diff(x, v),) + a[i + 1:])))
        return E("Plus", *terms)
    if name == "Power" and len(a) == 2:
        u, w = a
        if not _depends(w, v):
            return E("Times", w, E("Power", u, E("Plus", -1, w)), _diff(u, v))
        if not _depends(u, v):
            return E("Times", f, E("Log", u), _diff(w, v))
        return E("Times", f, E("Plus", E("Times", _diff(w, v), E("Log", u)),
                              E("Times", w, E("Power", u, -1), _diff(u, v))))
    if name in _CHAIN and len(a) == 1:
        return E("Times", _CHAIN[name](a[0]), _diff(a[0], v))
    if name in ("Equal", "List") and a:
        return Expr(h, [_diff(x, v) for x in a])
    if name == "Integrate" and len(a) == 2 and is_list(a[1]) and len(a[1].args) == 3 \
            and type(a[1].args[0]) is Symbol and a[1].args[0] is not v and not _depends(a[0], v):
        # the integrand at the bounds, by the bounds' derivatives
        t, lo, hi = a[1].args
        return E("Plus", E("Times", substitute(a[0], {t: hi}), _diff(hi, v)),
                 E("Times", -1, substitute(a[0], {t: lo}), _diff(lo, v)))
    if type(v) is _Total:
        return _chain_total(f, v)
    orders = _user_function(h, len(a))
    if orders is not None:
        # a function of the user's: f'[g[x]]*g'[x], slot by slot
        fn, ns = orders
        return E("Plus", *[E("Times", Expr(Expr(Expr(S("Derivative"), [n + (j == i) for j, n in enumerate(ns)]),
                                                (fn,)), a), _diff(u, v))
                           for i, u in enumerate(a) if _depends(u, v)])
    sp = sympy_mod()
    cv = conv()
    try:
        s = cv.to(f)
        if any(_depends(x, v) for x in cv.opaque.values()):
            # the library would take a part it cannot see for a constant
            raise Opaque(f)
        return cv.back(sp.diff(s, cv.to(v)))
    except LIBRARY_FAILURES:
        if not (name and has_attribute(name, NUMERIC_FUNCTION) and a):
            raise
    # a numeric function whose derivative is not known in closed form:
    # Derivative[1][Zeta][x], Derivative[1][Abs][x], slot by slot
    return E("Plus", *[E("Times", Expr(Expr(Expr(S("Derivative"), [int(j == i) for j in range(len(a))]),
                                            (h,)), a), _diff(u, v))
                       for i, u in enumerate(a) if _depends(u, v)])


@builtin("Integrate", args=(2, None), options=True)
@over_first
def _integrate(ev, ex):
    a, options = _split_options(ex.args)
    if options is None:
        return None
    f = a[0]
    if len(a) == 2 and _is_series(f) and a[1] is f.args[0]:
        return _termwise(ev, f, True)
    if len(a) == 2 and type(a[1]) is Symbol:
        if not valid_var(ev, "Integrate", a[1]):
            return None
        r = integration_rules.integrate(ev, f, a[1])
        if r is not None:
            return r
    sp = sympy_mod()
    cv = conv()
    try:
        s = cv.to(f)
        assumed = _assumed_symbols(sp, cv, options)
        if assumed:
            s = s.subs(assumed)
        # the last range is the innermost: its bounds may name the others
        for v in reversed(a[1:]):
            if is_list(v) and len(v.args) == 3:
                if not valid_var(ev, "Integrate", v.args[0]):
                    return None
                var, lo, hi = (cv.to(y).subs(assumed) for y in v.args)
                before = s
                s = sp.integrate(s, (var, lo, hi))
                if _diverges(sp, s):
                    # a divergent integral has no value, infinite or not
                    ev.message("Integrate", "idiv", "Integral of %s does not converge on {%s,%s}."
                               % (_quotient_text(cv.back(before.subs(_unassumed(assumed)))),
                                  message_form(v.args[1]), message_form(v.args[2])))
                    return None
            else:
                if not valid_var(ev, "Integrate", v):
                    return None
                var = cv.to(v).subs(assumed)
                s = _antiderivative(sp, s, var)
                if s.has(sp.Piecewise) and not isinstance(s, sp.Piecewise):
                    s = sp.piecewise_fold(s)
        if isinstance(s, sp.Piecewise):
            s = _first_case(sp, s) if options.get("GenerateConditions") is S("False") \
                else _generic_case(sp, s)
            if s is None:
                return None
        if not any(is_list(v) for v in a[1:]) and not (type(f) is Expr and f.head is PLUS):
            # a sum is integrated term by term
            s = _common_factor(sp, s)
        elif not s.free_symbols and 4 <= sp.count_ops(s) <= 30:
            # a number: the simpler form where there is a much simpler one
            # (Pi/(2*E), not a difference of Cosh[1] and Sinh[1])
            simpler = sp.simplify(s)
            if sp.count_ops(simpler) < sp.count_ops(s) - 1:
                s = simpler
        if s.has(sp.Integral):
            return _numerically(ev, ex)
        r = cv.back(s.subs(_unassumed(assumed)) if assumed else s)
    except (Opaque, ValueError, TypeError, NotImplementedError, AttributeError):
        return _numerically(ev, ex)
    return r


def _antiderivative(sp, f, x):
    """The library's antiderivative in the language's forms: real functions
    of a real integrand where there are (ArcTan[x/a]/a, not logarithms of
    I*a), a denominator's numeric content taken out (-1/(2*(1 + x^2)))."""
    s = sp.integrate(_multiple_angles(sp, f, x), x)
    negated_root = any(p.exp.is_Rational and not p.exp.is_Integer and p.base.could_extract_minus_sign()
                       for p in s.atoms(sp.Pow))
    if (s.has(sp.I) or negated_root) and not f.has(sp.I):
        params = {p: sp.Symbol(p.name, positive=True) for p in f.free_symbols if p != x}
        if params:
            r = sp.integrate(f.subs(params), x).subs({v: k for k, v in params.items()})
            # kept only when it is an antiderivative whatever the parameters
            if not r.has(sp.I, sp.Integral, sp.Piecewise, sp.Abs, sp.sign) and \
                    sp.simplify(sp.diff(r, x) - f) == 0:
                s = r
    s = s.replace(lambda e: isinstance(e, sp.atan) and isinstance(e.args[0], sp.Add),
                  # ArcTan[(1 + 2*x)/Sqrt[3]]: the argument as one fraction
                  lambda e: sp.atan(sp.together(e.args[0])))
    return s.replace(lambda e: isinstance(e, sp.Pow) and e.exp.is_negative and
                     isinstance(e.base, sp.Add),
                     lambda e: sp.Pow(sp.factor_terms(e.base), e.exp))


def _common_factor(sp, s):
    """An exponential or a radical that every term of an antiderivative has,
    in front of the rest: (E^x*(-Cos[x] + Sin[x]))/2, as the language gives
    them; any other sum as it is (-x^2/4 + (x^2*Log[x])/2)."""
    if not isinstance(s, sp.Add):
        return s
    t = sp.factor_terms(s)
    if not isinstance(t, sp.Mul):
        return s
    for f in t.args:
        b, e = f.as_base_exp()
        if f.is_number:
            continue
        if isinstance(f, sp.exp) or b is sp.E or (isinstance(b, sp.Add) and e.is_Rational
                                                   and not e.is_Integer):
            rest = [g for g in t.args if isinstance(g, sp.Add)]
            return t if not any(g.has(sp.exp) for g in rest) else s
    return s


def _user_function(h, n):
    """(f, orders) of a head f or Derivative[orders...][f] taking n arguments,
    f a symbol the kernel has no definition of; else None."""
    ns = [0] * n
    if type(h) is Expr and type(h.head) is Expr and h.head.head is S("Derivative") and \
            len(h.args) == 1 and len(h.head.args) == n and all(type(k) is int for k in h.head.args):
        ns, h = list(h.head.args), h.args[0]
    if type(h) is Symbol and h.name not in TABLE and n:
        return h, ns
    return None


def _multiple_angles(sp, s, x):
    """A power of Sin or Cos of a linear argument in multiple angles, as the
    language integrates it: Integrate[Sin[x]^2, x] is x/2 - Sin[2*x]/4."""
    hyperbolic = _circular(sp, s, x)
    if hyperbolic is not None:
        # Sinh[u] is -I Sin[I u]: the same reduction, turned back after
        v, t = hyperbolic
        return _multiple_angles(sp, t, v).subs(v, sp.I * x)
    if not _in_multiple_angles(sp, s, x):
        return s
    from sympy.simplify.fu import TR8
    while True:
        r = sp.expand(TR8(s))
        if r == s:
            return r
        s = r


def _circular(sp, s, x):
    """A power (two or more) of Sinh or Cosh of a linear argument in x as
    one of Sin or Cos in a new variable v standing for I x: (v, the power);
    else None."""
    b, e = s.as_coeff_Mul()[1].as_base_exp()
    if not (isinstance(b, (sp.sinh, sp.cosh)) and e.is_Integer and e >= 2):
        return None
    u = b.args[0]
    if not u.has(x) or sp.diff(u, x, 2) != 0:
        return None
    v = sp.Dummy("v")
    # Sinh[z] is -I Sin[I z]; with x = -I v, I z is real for z = a x
    w = sp.expand(sp.I * u.subs(x, -sp.I * v))
    if w.has(sp.I):
        return None
    circular = -sp.I * sp.sin(w) if isinstance(b, sp.sinh) else sp.cos(w)
    return v, s.subs(b, circular)


def _in_multiple_angles(sp, s, x):
    """A power of Sin or Cos, a product of Sin and Cos of different linear
    arguments (Sin[2 x] Cos[3 x] is Cos[x]/2 - Cos[5 x]/10), or one of even
    powers of them of one argument (x/8 - Sin[4 x]/32): the forms the
    language integrates in sums of multiple angles."""
    factors = [f for f in sp.Mul.make_args(s) if not f.is_number]
    powers = []
    for f in factors:
        b, e = f.as_base_exp()
        if not (isinstance(b, (sp.sin, sp.cos)) and e.is_Integer and e >= 1):
            return False
        u = b.args[0]
        if not u.has(x) or sp.diff(u, x, 2) != 0:
            return False
        powers.append((b, int(e)))
    if len(powers) == 1:
        return powers[0][1] >= 2
    if len({b.args[0] for b, _ in powers}) == len(powers) == 2:
        # a symbolic frequency would want its differences factored
        return all(e == 1 and sp.diff(b.args[0], x).is_Rational for b, e in powers)
    return len({b.args[0] for b, _ in powers}) == 1 and all(e % 2 == 0 for _, e in powers)


def _diverges(sp, s):
    """An infinite or undefined value, in the generic case of a case analysis."""
    if isinstance(s, sp.Piecewise):
        s = s.args[0][0]
    # an integral left undone has its infinite bound, not an infinite value;
    # one that keeps oscillating (Sin[x] to Infinity) has none either
    return not s.has(sp.Integral) and s.has(sp.oo, -sp.oo, sp.zoo, sp.nan, sp.AccumBounds)


def _quotient_text(e):
    """A message's text of e with its negative powers under a bar: 1/x^2."""
    factors = e.args if type(e) is Expr and e.head is TIMES else (e,)
    num, den = [], []
    for f in factors:
        if type(f) is Expr and f.head is POWER and is_number(f.args[1]) and \
                is_real_number(f.args[1]) and nb.sign(f.args[1]) < 0:
            x = nb.neg(f.args[1])
            den.append(f.args[0] if x == 1 else Expr(POWER, (f.args[0], x)))
        else:
            num.append(f)
    if not den:
        return message_form(e)

    def part(fs):
        f = Expr(TIMES, fs) if len(fs) > 1 else fs[0]
        t = message_form(f)
        whole = not (type(f) is Expr and f.head in (TIMES, PLUS) or
                     is_real_number(f) and (nb.sign(f) < 0 or type(f) is Fraction))
        return t if whole else "(%s)" % t
    minus = ""
    if num and is_real_number(num[0]) and nb.sign(num[0]) < 0:
        minus, num[0] = "-", nb.neg(num[0])
        if num[0] == 1 and len(num) > 1:
            num.pop(0)
    top = part(num) if num else "1"
    return "%s%s/%s" % (minus, top, part(den))


_INTEGRATE_OPTIONS = ("Assumptions", "GenerateConditions", "PrincipalValue")


def _split_options(args):
    """The arguments and the options after them ({name: value}); None for
    an option Integrate does not take or one it does not do."""
    a = list(args)
    options = {}
    while len(a) > 2 and type(a[-1]) is Expr and a[-1].head is RULE and \
            type(a[-1].args[0]) is Symbol and a[-1].args[0].name in _INTEGRATE_OPTIONS:
        options[a[-1].args[0].name] = a[-1].args[1]
        a.pop()
    if options.get("PrincipalValue", S("False")) is not S("False") or is_option(a[-1]):
        return a, None
    return a, options


def _assumed_symbols(sp, cv, options):
    """{symbol: the same symbol with what Assumptions says of it}."""
    c = options.get("Assumptions")
    if c is None:
        return {}
    from .simplification import assumptions_of
    known = assumptions_of(c) or {}
    return {cv.to(x): sp.Symbol(x.name, **kw) for x, kw in known.items()}


def _unassumed(assumed):
    return {v: k for k, v in assumed.items()}


def _first_case(sp, s):
    """The first case of a case analysis, None where it keeps a power of
    zero of a parameter (-0^(1 + n)/(1 + n), the bound left in)."""
    value = s.args[0][0]
    if any(p.base.is_zero and not p.exp.is_number for p in value.atoms(sp.Pow)):
        return None
    return value


def _generic_case(sp, s):
    """The first case of the library's case analysis when it holds for all
    but some values of the parameters (a != 0), as the language answers;
    None when it needs a real condition (Re[a] > 0, which would want a
    ConditionalExpression) or keeps a power of zero of a parameter."""
    value, condition = s.args[0]
    for c in sp.And.make_args(condition):
        generic = isinstance(c, sp.Ne) or \
            (isinstance(c, (sp.StrictGreaterThan, sp.StrictLessThan)) and c.rhs.is_infinite)
        if not generic:
            return None
    if any(p.base.is_zero and not p.exp.is_number for p in value.atoms(sp.Pow)):
        return None
    return value


def _numerically(ev, ex):
    """A definite integral with inexact numbers in it that has no closed
    form is done numerically, as N of an integral is."""
    a = ex.args
    if not (contains_inexact(ex) and all(is_list(v) and len(v.args) == 3 for v in a[1:])):
        return None
    cv = conv()
    try:
        free = cv.to(a[0]).free_symbols
        for v in a[1:]:
            free |= cv.to(v.args[1]).free_symbols | cv.to(v.args[2]).free_symbols
        names = {cv.to(v.args[0]) for v in a[1:]}
    except LIBRARY_FAILURES:
        return None
    if not free <= names:
        return None
    r = ev.evaluate(Expr(S("NIntegrate"), a))
    return r if is_number(r) else None


@builtin("Limit", args=2, options=True)
@over_first
def _limit(ev, ex):
    a = ex.args
    if not (type(a[1]) is Expr and a[1].head is RULE and len(a[1].args) == 2):
        return None
    sp = sympy_mod()
    cv = conv()
    # Direction -> Automatic approaches a finite point from above, as
    # Direction -> -1 does (Limit[1/x, x -> 0] is Infinity)
    direction = "+"
    for opt in a[2:]:
        if type(opt) is Expr and opt.head is RULE and opt.args[0] is S("Direction"):
            d = opt.args[1]
            if d == 1:
                direction = "-"
            elif not (d == -1 or d is S("Automatic")):
                return None
    try:
        f = cv.to(a[0])
        v = cv.to(a[1].args[0])
        p = cv.to(a[1].args[1])
        if f.has(sp.fibonacci, sp.lucas):
            # the library's limits of these are wrong (Fibonacci[n + 1]/Fibonacci[n]: 1)
            return None
        if p.is_infinite:
            r = sp.limit(f, v, p)
        else:
            r = sp.limit(f, v, p, direction)
        if isinstance(r, sp.AccumBounds) and r.min.is_finite and r.max.is_finite:
            # a bounded oscillation: the range of values it keeps taking
            return E("Interval", List([cv.back(r.min), cv.back(r.max)]))
        if isinstance(r, sp.Limit) or r.has(sp.AccumBounds):
            return None
        if contains_inexact(a[0]) and r.is_number and not r.is_infinite:
            # the library made the inexact numbers exact: Sin[0.5 x]/x tends to 0.5
            return ev.evaluate(E("N", cv.back(r)))
        return cv.back(r)
    except LIBRARY_FAILURES:
        return None


def _analytic_at_zero(sp, g, t):
    """True when g is built only of functions analytic wherever they are
    defined, and defined at t = 0: its Taylor polynomial is then its series."""
    if not g.has(t):
        return True
    if g is t:
        return True
    if isinstance(g, (sp.Add, sp.Mul)):
        return all(_analytic_at_zero(sp, a, t) for a in g.args)
    if isinstance(g, sp.Pow):
        b, e = g.args
        if e.has(t) or not e.is_Integer or not _analytic_at_zero(sp, b, t):
            return False
        b0 = b.subs(t, 0)
        return bool(e >= 0 or (b0.is_number and b0 != 0))
    if isinstance(g, (sp.exp, sp.sin, sp.cos, sp.sinh, sp.cosh)):
        return _analytic_at_zero(sp, g.args[0], t)
    return False


def _taylor(sp, g, t, n):
    """The series of g at t = 0 to order n from its derivatives, where that is
    sure to be it (the library's own series is much slower); else None."""
    if n < 0 or n > 30 or not _analytic_at_zero(sp, g, t):
        return None
    out, d, fact = 0, g, 1
    for k in range(n + 1):
        if k:
            d = sp.diff(d, t)
            fact *= k
        c = d.subs(t, 0)
        if c.has(sp.zoo, sp.nan, sp.oo, -sp.oo):
            return None
        out += c / fact * t**k
    return out


@builtin("Series", args=(2, None), options=True, only=2)
def _series(ev, ex):
    a = ex.args
    if not (is_list(a[1]) and len(a[1].args) == 3 and type(a[1].args[2]) is int):
        return None
    sp = sympy_mod()
    cv = conv()
    xv, x0, n = a[1].args
    try:
        f = cv.to(a[0])
        x = cv.to(xv)
        p = cv.to(x0)
        t = sp.Dummy("t")
        if p is sp.oo:
            # about Infinity: in powers of 1/x
            g = f.subs(x, 1 / t)
        elif p.is_infinite:
            return None
        else:
            g = f.subs(x, p + t)
        s = _taylor(sp, g, t, n)
        if s is None:
            s = sp.series(g, t, 0, n + 1).removeO()
            # the library's series is one-sided; the language's is not at a
            # finite point (Abs[x] is no x on the left)
            if p is not sp.oo and sp.expand(s - sp.series(g, t, 0, n + 1, dir="-").removeO()) != 0:
                return None
        terms = {}
        dens = [1]
        for term in sp.Add.make_args(sp.expand(s)):
            c, k = term.as_coeff_exponent(t)
            if c.has(t) or not k.is_Rational:
                return None
            k = Fraction(int(k.p), int(k.q))
            dens.append(k.denominator)
            terms[k] = terms.get(k, 0) + c
        den = 1
        for d in dens:
            den = den * d // math.gcd(den, d)
        if not terms:
            nmin = n + 1
        else:
            nmin = min(k for k in terms)
        nmin_i = int(nmin * den)
        nmax_i = (n + 1) * den
        coeffs = []
        for i in range(nmin_i, nmax_i):
            k = Fraction(i, den)
            c = terms.get(k, 0)
            coeffs.append(cv.back(_factored(sp, sp.sympify(c))) if c != 0 else 0)
        while coeffs and coeffs[-1] == 0 and type(coeffs[-1]) is int:
            coeffs.pop()
        while coeffs and coeffs[0] == 0 and type(coeffs[0]) is int:
            coeffs.pop(0)
            nmin_i += 1
        if not coeffs:
            nmin_i = nmax_i
        return E("SeriesData", xv, x0, List(coeffs), nmin_i, nmax_i, den)
    except (Opaque, ValueError, TypeError, NotImplementedError):
        return None


def _factored(sp, c):
    """A coefficient that is a polynomial in parameters, factored as the
    language gives it: ((-1 + a)*a)/2 in the series of (1 + x)^a."""
    if isinstance(c, sp.Add) and c.free_symbols and c.is_polynomial() and \
            all(q.is_Rational for q in sp.Poly(c).coeffs()):
        # only a true product: 1/4 + a/2 keeps its terms
        _, factors = sp.factor_list(c)
        if sum(m for _, m in factors) >= 2:
            return sp.factor(c)
    return c


@builtin("SeriesCoefficient", args=2)
def _series_coefficient(ev, ex):
    """The coefficient of (x - x0)^n of a series, or of the series of an
    expression about x0 (an integer power within the series' order)."""
    s, about = ex.args
    if is_list(about):
        if not (len(about.args) == 3 and type(about.args[2]) is int):
            return None
        s = ev.evaluate(E("Series", s, about))
        n = about.args[2]
    else:
        n = about
    if not (type(s) is Expr and s.head is S("SeriesData") and len(s.args) == 6 and is_number(n)
            and is_real_number(n) and type(n) in (int, Fraction)):
        return None
    coeffs, nmin, nmax, den = s.args[2:]
    if not (is_list(coeffs) and all(type(k) is int for k in (nmin, nmax, den))):
        return None
    i = Fraction(n) * den - nmin
    if i.denominator != 1 or i < 0:
        return 0
    if Fraction(n) * den >= nmax:
        return None
    i = int(i)
    return coeffs.args[i] if i < len(coeffs.args) else 0


@builtin("InverseSeries", args=(1, 2))
def _inverse_series(ev, ex):
    """The series g with s(g(y)) == y, of a series s = a1 x + a2 x^2 + ...
    about 0 with a1 != 0, to s's order; in s's variable or the one given."""
    s = ex.args[0]
    if not _is_series(s) or s.args[1] != 0 or s.args[3] != 1 or s.args[5] != 1 or \
            not s.args[2].args or s.args[2].args[0] == 0:
        return None
    xv = ex.args[1] if len(ex.args) == 2 else s.args[0]
    if type(xv) is not Symbol:
        return None
    sp = sympy_mod()
    cv = conv()
    n = s.args[4]
    try:
        a = [sp.Integer(0)] + [cv.to(c) for c in s.args[2].args]
        y = sp.Dummy("y")
        g = y / a[1]
        for k in range(2, n):
            composed = sp.expand(sum(a[i] * g ** i for i in range(1, min(len(a), k + 1))))
            g = g - sp.simplify(composed.coeff(y, k) / a[1]) * y ** k
        coeffs = [cv.back(_factored(sp, sp.simplify(g.coeff(y, k)))) for k in range(1, n)]
    except LIBRARY_FAILURES:
        return None
    while coeffs and coeffs[-1] == 0 and type(coeffs[-1]) is int:
        coeffs.pop()
    return E("SeriesData", xv, 0, List(coeffs), 1, n, 1)


@builtin("Normal", args=(1, 2), only=1)
def _normal(ev, ex):
    x = ex.args[0]
    if type(x) is Expr and x.head is S("SeriesData") and len(x.args) == 6:
        xv, x0, coeffs, nmin, nmax, den = x.args
        base = xv if x0 == 0 else E("Power", xv, -1) if x0 is S("Infinity") else \
            E("Plus", xv, E("Times", -1, x0))
        return E("Plus", *[E("Times", c, E("Power", base, norm_rational(Fraction(nmin + i, den))))
                           for i, c in enumerate(coeffs.args)])
    return x


@applied("Derivative")
def _derivative_apply(ev, ex):
    """Derivative[n...][f] as a pure function, taken with respect to f's
    slots, where f is a pure function or evaluates at symbols: Sin' is
    Cos[#1] &, (#^3 &)' is 3*#1^2 &. f'[x] then applies it."""
    ns = ex.head.args
    if len(ex.args) != 1 or not ns or not all(type(n) is int and n >= 0 for n in ns):
        return None
    f = ex.args[0]
    if all(n == 0 for n in ns):
        return f
    slots = [Symbol("Derivative$%d" % i) for i in range(1, len(ns) + 1)]
    call = Expr(f, slots)
    body = ev.evaluate(call)
    if not (type(f) is Expr and f.head is S("Function")) and same(body, call) \
            and not (type(f) is Symbol and f.name in _CHAIN and len(ns) == 1):
        return None
    try:
        for v, n in zip(slots, ns):
            for _ in range(n):
                body = ev.evaluate(_diff(body, v))
    except LIBRARY_FAILURES:
        return None
    if _has_head(body, S("D")):
        return None
    return E("Function", substitute(body, {v: E("Slot", i) for i, v in enumerate(slots, 1)}))


def _has_head(x, h):
    return type(x) is Expr and (x.head is h or _has_head(x.head, h) or
                                any(_has_head(a, h) for a in x.args))


@builtin("Derivative", args=ANY)
def _derivative(ev, ex):
    return None


declare(("O",))


# ------------------------------------------------------------------ arithmetic of series
# Sums, products and powers with a SeriesData in them are series again, to
# the order the operands determine; the rest of Plus, Times and Power is
# left as it is.

SERIES = S("SeriesData")


def _is_series(x):
    return type(x) is Expr and x.head is SERIES and len(x.args) == 6 and \
        is_list(x.args[2]) and all(type(k) is int for k in x.args[3:])


def _termwise(ev, s, integrate):
    """The derivative or the integral (no constant) of a series in its own
    variable, term by term, its order moved with it; None about Infinity or
    where a term would integrate to a logarithm."""
    xv, x0, coeffs, nmin, nmax, den = s.args
    if x0 is S("Infinity"):
        return None
    step = den if integrate else -den
    out = []
    for i, c in enumerate(coeffs.args):
        k = Fraction(nmin + i, den)
        if integrate and k == -1 and c != 0:
            return None
        out.append(E("Times", c, 1 / (k + 1)) if integrate else E("Times", c, k))
    out = [ev.evaluate(c) for c in out]
    lo = nmin + step
    while out and out[0] == 0 and type(out[0]) is int:
        out.pop(0)
        lo += 1
    while out and out[-1] == 0 and type(out[-1]) is int:
        out.pop()
    hi = nmax + step
    return E("SeriesData", xv, x0, List(out), lo if out else hi, hi, den)


def _series_parts(xs):
    """(variable, point) shared by the series among xs, and each one's
    (valuation, order); None when they are not series in the same place
    with integer powers."""
    series = [x for x in xs if _is_series(x)]
    place = {(x.args[0], x.args[1]) for x in series}
    if len(place) != 1 or any(x.args[5] != 1 for x in series):
        return None
    return place.pop()


def _valuation(s):
    coeffs = s.args[2].args
    nmin = s.args[3]
    for i, c in enumerate(coeffs):
        if c != 0:
            return nmin + i
    return s.args[4]


def _depends(x, v):
    if type(v) is _Total:
        return _depends_total(x)
    if x is v or (type(x) is not Expr):
        return x is v
    return _depends(x.head, v) or any(_depends(a, v) for a in x.args)


def _as_series(ev, x, v, x0, order):
    """x as a series to the given order (x itself when it is a series or
    free of the variable)."""
    if _is_series(x) or not _depends(x, v):
        return x
    s = ev.evaluate(E("Series", x, List([v, x0, order - 1])))
    return s if _is_series(s) else None


def _expand_to(ev, expr, v, x0, order):
    s = ev.evaluate(E("Series", expr, List([v, x0, order - 1])))
    if _is_series(s):
        return s
    return None


def _series_place(xs):
    """(variable, point, the least order) of the series among xs, or None."""
    place = _series_parts(xs)
    if place is None:
        return None
    return place + (min(x.args[4] for x in xs if _is_series(x)),)


def _series_plus(ev, ex):
    place = _series_place(ex.args)
    if place is None:
        return None
    v, x0, order = place
    terms = [E("Normal", x) if _is_series(x) else x for x in ex.args]
    return _expand_to(ev, E("Plus", *terms), v, x0, order)


def _series_times(ev, ex):
    place = _series_place(ex.args)
    if place is None:
        return None
    v, x0, base = place
    val, order, factors = 0, None, []
    for x in ex.args:
        s = _as_series(ev, x, v, x0, base)
        if s is None:
            return None
        if _is_series(s):
            # what each factor leaves unknown, shifted by the others' leading powers
            sv, so = _valuation(s), s.args[4]
            order = so + val if order is None else min(order + sv, so + val)
            val += sv
            factors.append(E("Normal", s))
        else:
            factors.append(s)
    return _expand_to(ev, E("Times", *factors), v, x0, order)


def _series_power(ev, ex):
    if len(ex.args) != 2:
        # Power[a, b, c] is nested first
        return None
    b, k = ex.args
    if not _is_series(b) or b.args[5] != 1 or not (type(k) is int or type(k) is Fraction):
        return None
    v, x0 = b.args[0], b.args[1]
    val = _valuation(b)
    if k * val != int(k * val) or (val >= b.args[4]):
        return None
    order = b.args[4] + (k - 1) * val
    if order != int(order):
        return None
    return _expand_to(ev, E("Power", E("Normal", b), k), v, x0, int(order))


@builtin("SeriesData", args=ANY)
def _series_data(ev, ex):
    # the session has made a series: the rules of series arithmetic apply
    ev.kept["SeriesData"] = True
    return None


def _series_rule(arith):
    def with_a_series(ev, ex):
        if Expr in set(map(type, ex.args)) and any(_is_series(a) for a in ex.args):
            return arith(ev, ex)
        return None
    return with_a_series


# Arithmetic of series, before Plus, Times and Power's own, once the session
# has made a series
SERIES_ORDER = 10
for _name, _arith in (("Plus", _series_plus), ("Times", _series_times),
                      ("Power", _series_power)):
    rule(_name, SERIES_ORDER, gate="SeriesData")(_series_rule(_arith))
