"""Indefinite integrals found by rule before the algebra library's general
algorithm: a polynomial in x with rational coefficients times one of Sin,
Cos, Sinh, Cosh or E^ of a linear a x + b. Integrating by parts until the
polynomial's derivatives run out gives the closed form at once; each of its
coefficient polynomials is written as the language writes them, its content
and power of x in front and, beside Sin, Cos, Sinh and Cosh, a positive
leading coefficient (x^2 Sin[x] gives -((-2 + x^2) Cos[x]) + 2 x Sin[x],
x E^-x gives E^-x (-1 - x)). And c/(s x^2 + t) with s, t of opposite
signs and a whole root, in the language's two forms: Log[a - x] - Log[a + x]
where x^2 leads, ArcTanh[x/a] where the constant does; c/(a + b x) as the
logarithm of the primitive factor; Tanh, Coth, Sec and Csc of a linear
argument by their logarithms."""
from fractions import Fraction
from math import gcd, isqrt

from .expr import Expr, Symbol, E, PLUS, TIMES, POWER, is_rational

_E = Symbol("E")
_TRIG = {"Sin", "Cos", "Sinh", "Cosh"}


def _add(p, q):
    r = dict(p)
    for k, c in q.items():
        r[k] = r.get(k, 0) + c
        if r[k] == 0:
            del r[k]
    return r


def _mul(p, q):
    r = {}
    for i, a in p.items():
        for j, b in q.items():
            r[i + j] = r.get(i + j, 0) + a * b
    return {k: c for k, c in r.items() if c != 0}


def poly(e, x):
    """e as {power: coefficient} when it is a polynomial in x with rational
    coefficients, else None."""
    if is_rational(e):
        return {0: Fraction(e)} if e != 0 else {}
    if e is x:
        return {1: Fraction(1)}
    if type(e) is not Expr or e.packed is not None:
        return None
    if e.head is PLUS or e.head is TIMES:
        acc = {} if e.head is PLUS else {0: Fraction(1)}
        for a in e.args:
            p = poly(a, x)
            if p is None:
                return None
            acc = _add(acc, p) if e.head is PLUS else _mul(acc, p)
        return acc
    if e.head is POWER and len(e.args) == 2 and type(e.args[1]) is int and 0 <= e.args[1] <= 64:
        b = poly(e.args[0], x)
        if b is None:
            return None
        r = {0: Fraction(1)}
        for _ in range(e.args[1]):
            r = _mul(r, b)
        return r
    return None


def _derivative(p):
    return {k - 1: c * k for k, c in p.items() if k > 0}


def _factors(p, x, positive_lead):
    """The polynomial as the language writes it in a term of a result: its
    content, x^m and the primitive rest (with a positive leading coefficient
    where positive_lead), as a list of factors."""
    m = min(p)
    top = max(p)
    dens = 1
    for c in p.values():
        dens = dens * c.denominator // gcd(dens, c.denominator)
    nums = [int(c * dens) for c in p.values()]
    g = 0
    for n in nums:
        g = gcd(g, n)
    content = Fraction(g, dens) * (1 if p[top] > 0 or not positive_lead else -1)
    terms = []
    for k in sorted(p):
        c = p[k] / content
        c = int(c) if c.denominator == 1 else c
        power = k - m
        mono = 1 if power == 0 else (x if power == 1 else E("Power", x, power))
        terms.append(mono if c == 1 else E("Times", c, mono))
    inner = terms[0] if len(terms) == 1 else E("Plus", *terms)
    factors = []
    if content != 1:
        factors.append(content.numerator if content.denominator == 1 else content)
    if m:
        factors.append(x if m == 1 else E("Power", x, m))
    if inner != 1:
        factors.append(inner)
    return factors


def _split(f, x):
    """(polynomial, kind, a, b, the transcendental factor) of f, or None."""
    factors = list(f.args) if type(f) is Expr and f.head is TIMES else [f]
    found = None
    rest = []
    for g in factors:
        kind, u = None, None
        if type(g) is Expr and type(g.head) is Symbol and g.head.name in _TRIG and len(g.args) == 1:
            kind, u = g.head.name, g.args[0]
        elif type(g) is Expr and g.head is POWER and len(g.args) == 2 and g.args[0] is _E:
            kind, u = "Exp", g.args[1]
        if kind is not None and poly(u, x) is not None and max(poly(u, x) or {0: 0}) == 1:
            if found is not None:
                return None
            lin = poly(u, x)
            found = (kind, lin[1], lin.get(0, Fraction(0)), g)
        else:
            rest.append(g)
    if found is None:
        return None
    p = poly(E("Times", *rest) if rest else 1, x)
    if p is None:
        return None
    return (p,) + found


def _series(p, a, step, sign):
    """Sum over k of sign^k p^(step k + offset) / a^(step k + offset + 1),
    for offsets 0 and 1 when step is 2, 0 when step is 1: the coefficient
    polynomials of integration by parts."""
    out = []
    offsets = (0, 1) if step == 2 else (0,)
    derivs = [p]
    while derivs[-1]:
        derivs.append(_derivative(derivs[-1]))
    for off in offsets:
        acc = {}
        k = 0
        while step * k + off < len(derivs) - 1:
            d = derivs[step * k + off]
            scale = Fraction(sign ** k) / a ** (step * k + off + 1)
            acc = _add(acc, {n: c * scale for n, c in d.items()})
            k += 1
        out.append(acc)
    return out


def _whole_root(r):
    """The positive integer a with a^2 == r (a Fraction), or None."""
    if r <= 0 or r.denominator != 1:
        return None
    a = isqrt(r.numerator)
    return a if a * a == r.numerator else None


def _rational_factor(f):
    """(c, g) of f == c g with c rational."""
    if type(f) is Expr and f.head is TIMES and len(f.args) == 2 and is_rational(f.args[0]):
        return Fraction(f.args[0]), f.args[1]
    return Fraction(1), f


def _number(k):
    return int(k) if k.denominator == 1 else k


def _reciprocal_quadratic(ev, f, x):
    """c/(s x^2 + t) by rule when s t < 0 and -t/s is a whole square; None
    for every other form (the library's answer stands)."""
    c, g = _rational_factor(f)
    if not (type(g) is Expr and g.head is POWER and len(g.args) == 2 and g.args[1] == -1
            and type(g.args[1]) is int):
        return None
    q = poly(g.args[0], x)
    if q is None or set(q) != {0, 2}:
        return None
    s, t = q[2], q[0]
    if s * t >= 0 or c < 0:
        # a negative factor's form is not known for sure: the library's
        return None
    a = _whole_root(-t / s)
    if a is None:
        return None
    if s > 0:
        k = _number(c / (2 * a * s))
        return ev.evaluate(E("Plus", E("Times", k, E("Log", E("Plus", a, E("Times", -1, x)))),
                             E("Times", -k, E("Log", E("Plus", a, x)))))
    k = _number(c / (-s * a))
    u = x if a == 1 else E("Times", Fraction(1, a), x)
    return ev.evaluate(E("Times", k, E("ArcTanh", u)))


def _reciprocal_linear(ev, f, x):
    """c/(a + b x) as (c/(g b)) Log[(a + b x)/g], g the linear factor's
    positive content: the logarithm of the factor as written, its whole
    content dropped (1/(2 + 2 x) gives Log[1 + x]/2, 1/(1 - x) gives
    -Log[1 - x]). Both a and b negative is left to the library."""
    c, g = _rational_factor(f)
    if not (type(g) is Expr and g.head is POWER and len(g.args) == 2 and type(g.args[1]) is int
            and g.args[1] == -1):
        return None
    q = poly(g.args[0], x)
    if q is None or set(q) != {0, 1} or (q[0] < 0 and q[1] < 0):
        return None
    # the content's logarithm is a constant of integration
    primitive = _factors(q, x, False)[-1]
    return ev.evaluate(E("Times", _number(c / q[1]), E("Log", primitive)))


def _half(u):
    return E("Times", Fraction(1, 2), u)


# the antiderivatives of these at u, in the language's form
_LOG_FORMS = {
    "Tanh": lambda u: E("Log", E("Cosh", u)),
    "Coth": lambda u: E("Log", E("Sinh", u)),
    "Sec": lambda u: E("Plus", E("Times", -1, E("Log", E("Plus", E("Cos", _half(u)),
                                                         E("Times", -1, E("Sin", _half(u)))))),
                       E("Log", E("Plus", E("Cos", _half(u)), E("Sin", _half(u))))),
    "Csc": lambda u: E("Plus", E("Times", -1, E("Log", E("Cos", _half(u)))),
                       E("Log", E("Sin", _half(u)))),
}


def _log_form(ev, f, x):
    """c F[a x + b] for F among Tanh, Coth, Sec and Csc, a and c rational."""
    c, g = _rational_factor(f)
    if not (type(g) is Expr and type(g.head) is Symbol and g.head.name in _LOG_FORMS
            and len(g.args) == 1):
        return None
    u = poly(g.args[0], x)
    if u is None or max(u or {0: 0}) != 1:
        return None
    return ev.evaluate(E("Times", _number(c / u[1]), _LOG_FORMS[g.head.name](g.args[0])))


def integrate(ev, f, x):
    """The antiderivative of f in x by rule, evaluated, or None."""
    if type(x) is not Symbol:
        return None
    r = _reciprocal_quadratic(ev, f, x)
    if r is not None:
        return r
    r = _reciprocal_linear(ev, f, x)
    if r is None:
        r = _log_form(ev, f, x)
    if r is not None:
        return r
    found = _split(f, x)
    if found is None:
        return None
    p, kind, a, b, g = found
    if not p:
        return None
    if kind == "Exp":
        (c,) = _series(p, a, 1, -1)
        # E^-x (-1 - x): the exponential's polynomial keeps its signs
        return ev.evaluate(E("Times", g, *_factors(c, x, False)))
    u = g.args[0]
    if kind in ("Sin", "Cos"):
        even, odd = _series(p, a, 2, -1)
        if kind == "Sin":
            # -Cos[u] (p/a - p''/a^3 + ...) + Sin[u] (p'/a^2 - ...)
            first, second = (E("Cos", u), {n: -c for n, c in even.items()}), (E("Sin", u), odd)
        else:
            first, second = (E("Sin", u), even), (E("Cos", u), odd)
    else:
        even, odd = _series(p, a, 2, 1)
        other = "Cosh" if kind == "Sinh" else "Sinh"
        # Cosh[u] (p/a + p''/a^3 + ...) - Sinh[u] (p'/a^2 + ...) for Sinh
        first, second = (E(other, u), even), (E(kind, u), {n: -c for n, c in odd.items()})
    terms = [E("Times", *_factors(c, x, True), t) for t, c in (first, second) if c]
    return ev.evaluate(E("Plus", *terms))
