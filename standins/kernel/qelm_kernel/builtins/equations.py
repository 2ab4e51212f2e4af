"""Solving equations: Solve with conditions, Reduce, DSolve."""
import math
from ..expr import Expr, Symbol, Cplx, E, S, TRUE, FALSE, is_number
from ..ordering import order_key
from ..printer import message_form
from ..registry import builtin
from ..bridge import Opaque
from ..patterns import substitute
from .common import (is_list, List, conv, valid_var, sympy_mod, free_of_symbols, CONSTANTS,
                     LIBRARY_FAILURES, inequality_links)


@builtin("Solve", args=(1, 3), options=True, only=(1, 3))
def _solve(ev, ex):
    a = ex.args
    eqs = a[0].args if is_list(a[0]) else (a[0],)
    if len(a) >= 2:
        vs = a[1].args if is_list(a[1]) else (a[1],)
    else:
        vs = None
    if len(eqs) == 1 and type(eqs[0]) is Expr and eqs[0].head is S("Or"):
        return _each_alternative(ev, eqs[0].args, a[1:])
    if len(a) == 2 and len(eqs) == 1 and len(vs) == 1:
        r = _by_inverse(ev, eqs[0], vs[0])
        if r is not None:
            return r
    sp = sympy_mod()
    cv = conv()
    domain = a[2] if len(a) == 3 else None
    try:
        seqs, conditions = [], []
        for q in _conjuncts(eqs):
            if q is TRUE:
                continue
            if q is FALSE:
                return List([])
            if type(q) is Expr and q.head is S("Equal") and len(q.args) == 2:
                seqs.append(cv.to(q.args[0]) - cv.to(q.args[1]))
            elif type(q) is Expr and type(q.head) is Symbol and q.head.name in CONDITIONS:
                conditions.append(q)
            else:
                ev.message("Solve", "eqf", "%s is not a well-formed equation." % message_form(q))
                return None
        if vs is None:
            syms = set()
            for s in seqs:
                syms |= s.free_symbols
            svars = sorted(syms, key=lambda s: s.name)
            vs = [cv.back(s) for s in svars]
        else:
            for v in vs:
                if not valid_var(ev, "Solve", v):
                    return None
            svars = [cv.to(v) for v in vs]
        if not seqs:
            return List([List([])])
        sols = _polynomial_roots(sp, seqs, svars)
        if sols is None:
            sols = sp.solve(seqs, svars, dict=True)
            if not sols and _has_roots(sp, seqs, svars):
                # the library found none where there are some: no answer, not "none"
                return None
            # an infinite value is a limit, not a root (Exp[x] == 0)
            sols = [d for d in sols if not any(v.has(sp.zoo, sp.oo, -sp.oo, sp.nan)
                                               for v in d.values())]
    except (Opaque, NotImplementedError, ValueError, TypeError, AttributeError):
        return None
    if domain is S("Reals"):
        conditions += [E("Element", v, domain) for v in vs]
    out = []
    if any(sv not in sol for sol in sols for sv in svars):
        ev.message("Solve", "svars", 'Equations may not give solutions for all "solve" variables.')
    for sol in sols:
        rules = []
        for v, sv in zip(vs, svars):
            if sv in sol:
                rules.append(E("Rule", v, cv.back(_one_fraction(sp, sol[sv]))))
        held = [_holds(ev, c, rules) for c in conditions]
        if None in held:
            # a condition on a parameter: "no solution" would be a wrong answer
            return None
        if all(held):
            out.append(List(rules))
    try:
        out.sort(key=lambda r: [order_key(x.args[1]) for x in r.args])
    except TypeError:
        pass
    return List(out)


def _each_alternative(ev, alternatives, rest):
    """The solutions of each of a || b, once each, in order."""
    out = []
    for q in alternatives:
        sols = ev.evaluate(Expr(S("Solve"), (q,) + tuple(rest)))
        if not is_list(sols):
            return None
        out += [r for r in sols.args if r not in out]
    try:
        out.sort(key=lambda r: [order_key(x.args[1]) for x in r.args])
    except TypeError:
        pass
    return List(out)


@builtin("Roots", args=(2, 3), options=True, only=2)
def _roots(ev, ex):
    """The roots of a polynomial equation in x, each as often as it is one,
    as x == r1 || x == r2 ..."""
    eq, x = ex.args
    if not (type(eq) is Expr and eq.head is S("Equal") and len(eq.args) == 2) \
            or not valid_var(ev, "Roots", x):
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        if not sp.Poly(cv.to(eq.args[0]) - cv.to(eq.args[1]), cv.to(x)).degree() >= 1 or cv.opaque:
            return None
    except (sp.PolynomialError,) + LIBRARY_FAILURES:
        return None
    sols = ev.evaluate(E("Solve", eq, x))
    if not is_list(sols) or not sols.args or not all(
            is_list(s) and len(s.args) == 1 and s.args[0].head is S("Rule") for s in sols.args):
        return None
    return E("Or", *[E("Equal", x, s.args[0].args[1]) for s in sols.args])


# The inverse the language's Solve takes of a function of the unknown: the
# principal value, and its negative too for the even functions.
_INVERSES = {"Sin": ("ArcSin", False), "Cos": ("ArcCos", True), "Tan": ("ArcTan", False),
             "Cot": ("ArcCot", False), "Sec": ("ArcSec", True), "Csc": ("ArcCsc", False),
             "Sinh": ("ArcSinh", False), "Cosh": ("ArcCosh", True), "Tanh": ("ArcTanh", False)}


def _depends_on(e, x):
    if e is x:
        return True
    return type(e) is Expr and (_depends_on(e.head, x) or any(_depends_on(y, x) for y in e.args))


def _inner_functions(e, x, found):
    """The calls f[u] (and powers E^u) with u depending on x that e reaches
    x through; anything else that holds x marks the search as failed."""
    if not _depends_on(e, x):
        return True
    if type(e) is not Expr:
        return False
    h = e.head
    name = h.name if type(h) is Symbol else None
    if name in _INVERSES and len(e.args) == 1 or \
            name == "Power" and len(e.args) == 2 and e.args[0] is S("E"):
        found.add(e)
        return True
    if name in ("Plus", "Times") or (name == "Power" and not _depends_on(e.args[1], x)):
        return all(_inner_functions(y, x, found) for y in e.args)
    return False


def _by_inverse(ev, eq, x):
    """Solve[lhs == rhs, x] where x is only inside one function f[u] (Sin,
    Cos, E^u, ...): the equation solved for f[u], then u == the inverse of
    f at each value; the language warns that solutions may be lost."""
    if not (type(eq) is Expr and eq.head is S("Equal") and len(eq.args) == 2) or type(x) is not Symbol:
        return None
    found = set()
    if not all(_inner_functions(side, x, found) for side in eq.args) or len(found) != 1:
        return None
    f = found.pop()
    t = Symbol("Solve$t")
    from ..patterns import substitute
    outer = ev.evaluate(E("Solve", E("ReplaceAll", eq, E("Rule", f, t)), t))
    if not is_list(outer) or _depends_on(outer, x) or not all(
            is_list(r) and len(r.args) == 1 for r in outer.args):
        return None
    ev.message("Solve", "ifun", "Inverse functions are being used by Solve, so some solutions "
               "may not be found; use Reduce for complete solution information.")
    out = []
    for r in outer.args:
        value = r.args[0].args[1]
        if f.head is S("Power"):
            targets = [E("Log", value)]
        else:
            inverse, even = _INVERSES[f.head.name]
            targets = [E(inverse, value)]
            if even:
                targets.insert(0, E("Times", -1, E(inverse, value)))
        for target in targets:
            inner = ev.evaluate(E("Solve", E("Equal", f.args[-1], target), x))
            if not is_list(inner):
                return None
            out.extend(inner.args)
    unique = []
    for r in out:
        if r not in unique:
            unique.append(r)
    try:
        unique.sort(key=lambda r: [order_key(y.args[1]) for y in r.args])
    except TypeError:
        pass
    return List(unique)


def _one_fraction(sp, r):
    """A root by square roots as one fraction, as the language gives it:
    (-b - Sqrt[b^2 - 4*a*c])/(2*a), a lone square root of a negated
    symbol as I*Sqrt[b]; other roots as they are."""
    # Sqrt[1 - x^2], not the library's Sqrt[-((-1 + x)*(1 + x))]
    r = r.replace(lambda e: isinstance(e, sp.Pow) and e.exp in (sp.S.Half, -sp.S.Half)
                  and isinstance(e.base, sp.Mul) and e.base.has(sp.Add)
                  and e.base.as_coeff_Mul()[0].is_negative,
                  lambda e: sp.Pow(sp.expand(e.base), e.exp))
    m = -r if r.could_extract_minus_sign() else r
    if isinstance(m, sp.Pow) and m.exp == sp.S.Half and (-m.base).is_Symbol:
        return r.subs(m, sp.I * sp.sqrt(-m.base))
    if r.has(sp.I) or any(not (p.exp.is_Integer or p.exp in (sp.S.Half, -sp.S.Half))
                          for p in r.atoms(sp.Pow)):
        return r
    from .polynomials import together
    return together(sp, r)


def _polynomial_roots(sp, seqs, svars):
    """Every root, with its multiplicity, of one polynomial equation in one
    variable with rational coefficients: by radicals up to degree four, as
    Root objects beyond; None for any other equation. (The library's solver
    can give no solutions at all for an irreducible quintic.)"""
    if len(seqs) != 1 or len(svars) != 1:
        return None
    x = svars[0]
    try:
        p = sp.Poly(sp.together(seqs[0]).as_numer_denom()[0], x)
    except sp.PolynomialError:
        return None
    if not (p.domain.is_ZZ or p.domain.is_QQ) or p.degree() < 1:
        return None
    out = []
    for f, m in p.factor_list()[1]:
        n = f.degree()
        rs = _roots_of_unity(sp, f, x)
        if rs is None:
            rs = sp.roots(f, multiple=True) if n <= 4 else []
        if len(rs) != n:
            rs = [sp.CRootOf(f.as_expr(), x, i) for i in range(n)]
        out += [{x: r} for r in rs for _ in range(m)]
    return out


def _roots_of_unity(sp, f, x):
    """The roots of a cyclotomic factor as the language writes roots of
    unity, E^(I Pi q) with -1 < q <= 1: (-1)^q, or -(-1)^(q + 1) for q < 0
    (x^3 == 1 has -(-1)^(1/3) and (-1)^(2/3)); None for another factor."""
    n = f.degree()
    if n < 2 or f.LC() != 1:
        return None
    scale = _scale(sp, f, x)
    if scale != 1:
        # a^n times a cyclotomic polynomial of x/a: a times its roots (x^5 == 32)
        inner = _roots_of_unity(sp, sp.Poly(sp.expand(f.as_expr().subs(x, scale * x) / scale ** n), x), x)
        return None if inner is None else [scale * r for r in inner]
    if not f.is_cyclotomic:
        return None
    from sympy.polys.specialpolys import cyclotomic_poly
    for order in range(3, 4 * n * n + 10):
        if sp.totient(order) == n and sp.Poly(cyclotomic_poly(order, x), x).all_coeffs() == f.all_coeffs():
            break
    else:
        return None
    out = []
    for k in range(1, order):
        if math.gcd(k, order) != 1:
            continue
        q = sp.Rational(2 * k, order)
        if q > 1:
            out.append(-sp.Pow(-1, q - 1))
        else:
            out.append(sp.Pow(-1, q))
    return out


def _scale(sp, f, x):
    """The positive rational a with a^n == |f(0)|, else 1."""
    n = f.degree()
    c = abs(f.as_expr().subs(x, 0))
    if not c.is_Rational or c == 0:
        return 1
    a = sp.Rational(sp.integer_nthroot(c.p, n)[0], sp.integer_nthroot(c.q, n)[0])
    return a if a ** n == c else 1


def _has_roots(sp, seqs, svars):
    """One polynomial equation of positive degree in one variable: it has
    roots, whatever its coefficients."""
    if len(seqs) != 1 or len(svars) != 1:
        return False
    try:
        return sp.Poly(sp.together(seqs[0]).as_numer_denom()[0], svars[0]).degree() >= 1
    except sp.PolynomialError:
        return False


CONDITIONS = {"Less", "Greater", "LessEqual", "GreaterEqual", "Unequal", "Element"}


def _conjuncts(eqs):
    for q in eqs:
        if type(q) is Expr and q.head in (S("And"), S("List")):
            yield from _conjuncts(q.args)
        elif inequality_links(q):
            yield from inequality_links(q)
        else:
            yield q


def _holds(ev, condition, rules):
    """Whether the condition holds at the solution, None when it stays
    undecided; Element[x, Reals] means a real value (a number with no
    imaginary part)."""
    c = ev.evaluate(E("ReplaceAll", condition, List(rules)))
    if type(c) is Expr and c.head is S("Element") and len(c.args) == 2:
        v = ev.evaluate(E("N", c.args[0]))
        if c.args[1] is S("Reals"):
            return is_number(v) and type(v) is not Cplx
        if c.args[1] is S("Integers"):
            return type(c.args[0]) is int
        return False
    return True if c is TRUE else False if c is FALSE else None


_RELATION = {"Less": "<", "Greater": ">", "LessEqual": "<=", "GreaterEqual": ">="}


@builtin("Reduce", args=(1, 3), options=True, only=(2, 3))
def _reduce(ev, ex):
    a = ex.args
    xs = a[1].args if is_list(a[1]) else (a[1],)
    if not xs or not all(valid_var(ev, "Reduce", x) for x in xs):
        return None
    x = xs[0]
    parts = list(_conjuncts([a[0]]))
    if all(type(q) is Expr and q.head is S("Equal") for q in parts):
        if not _polynomials_in(parts, xs):
            # parameters want a case analysis, other functions a family of roots
            return None
        sols = ev.evaluate(E("Quiet", E("Solve", a[0], List(xs)) if len(a) == 2 else
                             E("Solve", a[0], List(xs), a[2])))
        if not is_list(sols) or any(len(r.args) != len(xs) for r in sols.args):
            return None
        options = []
        for r in sols.args:
            eqs = [E("Equal", q.args[0], q.args[1]) for q in r.args]
            o = eqs[0] if len(eqs) == 1 else E("And", *eqs)
            if not any(o == p for p in options):
                options.append(o)
        if not options:
            return FALSE
        return options[0] if len(options) == 1 else E("Or", *options)
    if len(xs) != 1:
        return None
    if all(type(q) is Expr and type(q.head) is Symbol and q.head.name in _RELATION for q in parts):
        return _reduce_inequalities(ev, parts, x)
    return None


def _polynomials_in(eqs, xs):
    """The equations are polynomial in the variables and have no other symbol."""
    sp = sympy_mod()
    cv = conv()
    try:
        vs = [cv.to(x) for x in xs]
        for q in eqs:
            d = cv.to(q.args[0]) - cv.to(q.args[1])
            if not d.free_symbols <= set(vs) or not d.is_polynomial(*vs):
                return False
    except LIBRARY_FAILURES:
        return False
    return True


def _reduce_inequalities(ev, parts, x):
    """The real x where every inequality holds, as chained inequalities."""
    sp = sympy_mod()
    cv = conv()
    try:
        sx = cv.to(x)
        ops = {"Less": sp.Lt, "Greater": sp.Gt, "LessEqual": sp.Le, "GreaterEqual": sp.Ge}
        rels = [ops[q.head.name](cv.to(q.args[0]), cv.to(q.args[1])) for q in parts]
        region = sp.S.Reals
        for r in rels:
            region = region.intersect(sp.solve_univariate_inequality(r, sx, relational=False))
    except LIBRARY_FAILURES:
        return None
    pieces = list(region.args) if isinstance(region, sp.Union) else [region]
    out = []
    for p in pieces:
        if p is sp.S.EmptySet:
            continue
        if p == sp.S.Reals:
            return TRUE
        if isinstance(p, sp.FiniteSet):
            out.extend(E("Equal", x, cv.back(v)) for v in p)
            continue
        if not isinstance(p, sp.Interval):
            return None
        lo, hi = p.start, p.end
        if lo.is_infinite:
            out.append(E("LessEqual" if not p.right_open else "Less", x, cv.back(hi)))
        elif hi.is_infinite:
            out.append(E("GreaterEqual" if not p.left_open else "Greater", x, cv.back(lo)))
        else:
            out.append(E("Inequality", cv.back(lo), S("LessEqual" if not p.left_open else "Less"), x,
                         S("LessEqual" if not p.right_open else "Less"), cv.back(hi)))
    if not out:
        return FALSE
    return out[0] if len(out) == 1 else E("Or", *out)


@builtin("DSolve", args=3, options=True, only=3)
def _dsolve(ev, ex):
    a = ex.args
    if type(a[2]) is not Symbol:
        return None
    eqs = list(a[0].args) if is_list(a[0]) else [a[0]]
    target = a[1]
    x = a[2]
    if is_list(target):
        return _linear_system(ev, eqs, target.args, x)
    pure = type(target) is Symbol
    y = target if pure else target.head if type(target) is Expr else None
    if type(y) is not Symbol:
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        sx = cv.to(x)
        f = sp.Function(y.name)
        odes, ics = [], {}
        for q in eqs:
            if not (type(q) is Expr and q.head is S("Equal") and len(q.args) == 2):
                ev.message("DSolve", "deqn", "Equation or list of equations expected instead of "
                           "%s in the first argument %s." % (message_form(q), message_form(a[0])))
                return None
            point = _condition_point(q.args[0], y)
            if point is not None:
                n, p = point
                at = f(cv.to(p)) if n == 0 else f(sx).diff(sx, n).subs(sx, cv.to(p))
                ics[at] = cv.to(q.args[1])
            else:
                odes.append(sp.Eq(cv.to(q.args[0]), cv.to(q.args[1])))
        ode = odes[0] if len(odes) == 1 else odes
        sols = sp.dsolve(ode, f(sx), ics=ics or None)
        sols = sols if isinstance(sols, list) else [sols]
        if any(q.has(sp.I) for q in sols) and not any(q.has(sp.I) for q in odes):
            # the parameters taken as positive: C[1] Cos[w x], not E^(I w x)
            real = _positive_parameters(sp, sp.dsolve, ode, f(sx), ics, sx)
            sols = real if real is not None else sols
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
    out = []
    for s in sols:
        rhs = _numbered_constants(sp, s.rhs)
        value = _constants_added(ev, cv.back(rhs))
        if pure:
            out.append(List([E("Rule", y, E("Function", List([x]), value))]))
        else:
            out.append(List([E("Rule", target, value)]))
    return List(out)


def _positive_parameters(sp, dsolve, ode, y, ics, x):
    """The solutions with the other symbols positive, where they are free
    of I; else None."""
    eqs = ode if isinstance(ode, list) else [ode]
    params = set().union(*(q.free_symbols for q in eqs)) - {x}
    if not params:
        return None
    pos = {p: sp.Symbol(p.name, positive=True) for p in params}
    sols = dsolve([q.subs(pos) for q in eqs] if isinstance(ode, list) else ode.subs(pos), y,
                  ics={k.subs(pos): v.subs(pos) for k, v in ics.items()} or None)
    sols = sols if isinstance(sols, list) else [sols]
    if any(q.has(sp.I) for q in sols):
        return None
    back = {v: k for k, v in pos.items()}
    return [q.subs(back) for q in sols]


def _constants_added(ev, e):
    """An arbitrary constant that only ever comes subtracted, added instead:
    Tan[x + C[1]], not Tan[x - C[1]]."""
    uses = {}

    def scan(x, negated):
        if type(x) is not Expr:
            return
        if x.head is S("C") and len(x.args) == 1:
            uses.setdefault(x.args[0], []).append(negated)
            return
        for a in x.args:
            scan(a, x.head is S("Times") and len(x.args) == 2 and x.args[0] == -1)
    scan(e, False)
    flips = [E("Rule", E("C", k), E("Times", -1, E("C", k))) for k, ns in uses.items() if all(ns)]
    return ev.evaluate(E("ReplaceAll", e, List(flips))) if flips else e


def _linear_system(ev, eqs, targets, x):
    """A system y' == A y of first order with constant coefficients, by
    MatrixExp[A x] . {C[1], ..., C[n]} (C[i] is the i-th unknown at 0),
    the constants fixed by values at one point if they are given; None for
    any other system."""
    ys = [t if type(t) is Symbol else t.head if type(t) is Expr and t.args == (x,) else None
          for t in targets]
    if not ys or any(type(y) is not Symbol for y in ys) or len(set(ys)) != len(ys):
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        t = cv.to(x)
        fs = [sp.Function(y.name)(t) for y in ys]
        us, ds = sp.symbols("u0:%d" % len(ys)), sp.symbols("d0:%d" % len(ys))
        rows, ics = [], []
        for q in eqs:
            if not (type(q) is Expr and q.head is S("Equal") and len(q.args) == 2):
                return None
            point = next((p for p in (_condition_point(q.args[0], y) for y in ys) if p), None)
            if point is not None:
                if point[0] != 0:
                    return None
                ics.append((ys.index(q.args[0].head), point[1], q.args[1]))
                continue
            e = cv.to(q.args[0]) - cv.to(q.args[1])
            e = e.subs({f.diff(t): d for f, d in zip(fs, ds)}).subs(dict(zip(fs, us)))
            if e.has(t, sp.Derivative) or cv.opaque and e.has(*cv.opaque):
                return None
            p = sp.Poly(e, *(ds + us))
            if p.total_degree() > 1 or p.coeff_monomial(1) != 0 or \
                    any(not c.is_Rational for c in p.coeffs()):
                return None
            rows.append([p.coeff_monomial(v) for v in ds + us])
        n = len(ys)
        if len(rows) != n:
            return None
        P = sp.Matrix([r[:n] for r in rows])
        Q = sp.Matrix([r[n:] for r in rows])
        if P.det() == 0:
            return None
        A = -P.inv() * Q
        A = List([List([cv.back(A[i, j]) for j in range(n)]) for i in range(n)])
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
    flow = ev.evaluate(E("MatrixExp", E("Times", A, x)))
    if not (is_list(flow) and len(flow.args) == n):
        return None
    cs = [E("C", i) for i in range(1, n + 1)]
    values = [E("Plus", *[E("Times", flow.args[i].args[j], cs[j]) for j in range(n)])
              for i in range(n)]
    if ics:
        if sorted(k for k, _, _ in ics) != list(range(n)):
            # some constants left free would want renumbering
            return None
        fixed = _fixed_constants(ev, values, ics, cs, x)
        if fixed is None:
            return None
        values = [E("ReplaceAll", v, fixed) for v in values]
    values = [ev.evaluate(v) for v in values]
    return List([List([E("Rule", t, E("Function", List([x]), v) if type(t) is Symbol else v)
                       for t, v in zip(targets, values)])])


def _fixed_constants(ev, values, ics, cs, x):
    """The rules {C[i] -> value} from the conditions y_k[p] == v on the solution."""
    eqs = [E("Equal", substitute(values[k], {x: p}), v) for k, p, v in ics]
    sol = ev.evaluate(E("Solve", List(eqs), List(cs)))
    if not (is_list(sol) and len(sol.args) == 1 and is_list(sol.args[0])):
        return None
    return sol.args[0]


def _condition_point(lhs, y):
    """(order, point) of y[p] or y'[p] with p free of the variable."""
    if type(lhs) is not Expr or len(lhs.args) != 1 or not free_of_symbols(lhs.args[0]):
        return None
    h = lhs.head
    if h is y:
        return 0, lhs.args[0]
    if type(h) is Expr and type(h.head) is Expr and h.head.head is S("Derivative") \
            and h.args == (y,) and len(h.head.args) == 1:
        return h.head.args[0], lhs.args[0]
    return None


def _numbered_constants(sp, e):
    """The library's C1, C2, ... as the language's C[1], C[2], ..."""
    c = sp.Function("C")
    consts = sorted((s for s in e.free_symbols if s.name.startswith("C") and s.name[1:].isdigit()),
                    key=lambda s: int(s.name[1:]))
    e, consts = _constants_in_order(sp, e, consts)
    return e.subs({s: c(i + 1) for i, s in enumerate(consts)})


def _constants_in_order(sp, e, consts):
    """A solution linear in its constants, as the sum of each constant times
    its function, the constants numbered in the canonical order of those
    functions (C[1]*Cos[x] + C[2]*Sin[x]); any other as it is."""
    if len(consts) < 2:
        return e, consts
    expanded = sp.expand_mul(e)
    basis = [expanded.coeff(s) for s in consts]
    rest = sp.expand_mul(expanded - sum(b * s for b, s in zip(basis, consts)))
    if any(b.has(*consts) or b == 0 for b in basis) or rest.has(*consts):
        return e, consts
    cv = conv()
    try:
        keys = [order_key(cv.back(b)) for b in basis]
        order = sorted(range(len(consts)), key=lambda i: keys[i])
    except (Opaque, TypeError):
        return e, consts
    return rest + sum(basis[i] * consts[i] for i in order), [consts[i] for i in order]


@builtin("Eliminate", args=2)
def _eliminate(ev, ex):
    """Polynomial equations with the variables to eliminate taken out (a
    lexicographic basis); each equation left solved for the first variable,
    in the order they stand, that it holds linearly with a numeric
    coefficient (Eliminate[{x == 2 + y, y == z}, y] is x == 2 + z). None
    where an equation left is not of that kind."""
    eqs, gone = ex.args
    eqs = list(_conjuncts(eqs.args if is_list(eqs) else (eqs,)))
    gone = list(gone.args) if is_list(gone) else [gone]
    if not all(type(q) is Expr and q.head is S("Equal") and len(q.args) == 2 for q in eqs) or \
            not all(type(v) is Symbol for v in gone):
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        polys = [sp.expand(cv.to(q.args[0]) - cv.to(q.args[1])) for q in eqs]
        out = [cv.to(v) for v in gone]
        order = _appearance(eqs, cv)
        keep = [s for s in order if s not in out]
        domains = [sp.Poly(p, *(out + keep)).domain for p in polys]
        if cv.opaque or not keep or not all(d.is_QQ or d.is_ZZ for d in domains):
            return None
        basis = sp.groebner(polys, *(out + keep), order="lex")
        left = [g for g in basis.exprs if not g.has(*out)]
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
    if any(g.is_number for g in left):
        return FALSE  # the equations have no solution at all
    result = []
    for g in left:
        v = next((s for s in keep if sp.degree(g, s) == 1 and sp.diff(g, s).is_number), None)
        if v is None:
            return None
        c = sp.diff(g, v)
        result.append(E("Equal", cv.back(v), cv.back(sp.expand(-(g - c * v) / c))))
    if not result:
        return TRUE  # nothing is left to hold among the others
    return result[0] if len(result) == 1 else E("And", *result)


def _appearance(eqs, cv):
    """The library's symbols of the equations' symbols, in the order they first stand."""
    found = []

    def walk(x):
        if type(x) is Symbol and x not in found and x.name not in CONSTANTS:
            found.append(x)
        elif type(x) is Expr:
            for a in x.args:
                walk(a)
    for q in eqs:
        walk(q)
    return [cv.to(s) for s in found]
