"""Simplification: Simplify and FullSimplify, also under assumptions."""
import math
from fractions import Fraction
from ..expr import (Expr, Symbol, Cplx, BigReal, E, S, is_number, is_exact, is_real_number, boolean,
                    TRUE, FALSE)
from .. import numbers as nb
from ..expr import RULE
from ..registry import builtin, rule, HOLD_REST
from .common import (is_list, List, lib, sympy_mod, conv, free_of_symbols, num_value,
                     LIBRARY_FAILURES, inequality_links)


@builtin(("Simplify", "FullSimplify"), args=(1, 2), options=True)
def _simplify(ev, ex):
    a = ex.args
    x = a[0]
    if is_number(x) or type(x) is Symbol or type(x) is str:
        return x
    if is_list(x):
        return List([Expr(ex.head, (y,) + a[1:]) for y in x.args])
    if type(x) is Expr and x.head is S("Equal") and len(x.args) == 2:
        # an identity is True, sides a number apart False
        d = ev.evaluate(Expr(ex.head, (E("Plus", x.args[0], E("Times", -1, x.args[1])),) + a[1:]))
        if is_number(d) and is_exact(d):
            return TRUE if d == 0 else FALSE
    if type(x) is Expr and x.head in (S("Equal"), RULE):
        return Expr(x.head, [Expr(ex.head, (y,) + a[1:]) for y in x.args])
    assumed = assumed_with(ev, a[1] if len(a) == 2 else None)
    decided = decide_relation(ev, x, assumed)
    if decided is None:
        decided = _interval_of(ev, x)
    if decided is not None:
        return decided
    cases = _cases_decided(ev, x, assumed)
    if cases is not None:
        return Expr(ex.head, (cases,) + a[1:])
    # what cannot be used of the assumptions is no reason not to simplify
    assumptions = (assumptions_of(assumed) if assumed is not TRUE else None) or {}
    sp = sympy_mod()
    if _is_logical(x):
        r = _simplify_logic(sp, x)
        return r if r is not None and leaf_count(r) < leaf_count(x) else x

    def simplify(c, y, *rest):
        # each symbol with what is assumed of it; printed under its own name
        subs = {c.to(s): sp.Symbol(s.name, **kw) for s, kw in assumptions.items()}
        y = _big_powers_hidden(sp, c, y.subs(subs))
        forms = [sp.simplify(y)]
        other = _identities(sp, y)
        if other != y:
            forms.append(sp.simplify(other))
        if y.has(sp.Pow):
            forms.append(sp.sqrtdenest(forms[0]))
        return sp.Tuple(*forms)
    r = lib(ev, E("Simplify", x), simplify)
    # a constant wins a tie: ArcSin[x] + ArcCos[x] is Pi/2
    best = min(r.args, key=lambda f: (leaf_count(f), not free_of_symbols(f))) if r is not None else x
    # the language's Simplify gives the simplest form it finds, factored ones
    # among them: Simplify[1 + 2 x + x^2] is (1 + x)^2
    if _has_big_power(best):
        return best
    factored = ev.evaluate(E("Factor", best))
    return factored if leaf_count(factored) < leaf_count(best) else best


def _expansion_is_big(terms, n):
    """Whether a sum of so many terms to the n-th power multiplies out to
    more than a few thousand terms, or to coefficients of many digits."""
    return n > 120 or math.comb(n + terms - 1, terms - 1) > 3000


def _has_big_power(e):
    if type(e) is not Expr:
        return False
    if e.head is S("Power") and len(e.args) == 2 and type(e.args[1]) is int \
            and type(e.args[0]) is Expr and e.args[0].head is S("Plus") \
            and _expansion_is_big(len(e.args[0].args), abs(e.args[1])):
        return True
    return any(_has_big_power(a) for a in e.args)


def _big_powers_hidden(sp, c, y):
    """y with each high power of a sum as an opaque part: the library would
    multiply it out (Simplify[(1 + x)^(10^6)] ran out of memory)."""
    big = [p for p in y.atoms(sp.Pow) if p.base.is_Add and p.exp.is_Integer
           and _expansion_is_big(len(p.base.args), abs(int(p.exp)))]
    return y.xreplace({p: c.hide(c.back(p)) for p in big}) if big else y


def _identities(sp, y):
    """y with the functions that sum to a constant written through one of
    them: Erf[x] + Erfc[x] is 1, ArcSin[x] + ArcCos[x] is Pi/2, for every x."""
    return y.replace(sp.erfc, lambda u: 1 - sp.erf(u)).replace(sp.acos, lambda u: sp.pi / 2 - sp.asin(u))


_LOGIC = ("And", "Or", "Not", "Xor", "Implies", "Equivalent", "Nand", "Nor")


def _is_logical(x):
    """A logical expression of symbols only."""
    if type(x) is Symbol:
        return True
    return type(x) is Expr and type(x.head) is Symbol and x.head.name in _LOGIC and \
        all(_is_logical(a) for a in x.args)


def _simplify_logic(sp, x):
    names = {}

    def to(e):
        if type(e) is Symbol:
            if e is TRUE or e is FALSE:
                return sp.true if e is TRUE else sp.false
            return names.setdefault(e.name, sp.Symbol(e.name))
        return getattr(sp, e.head.name)(*[to(a) for a in e.args])

    def back(b):
        if b is sp.true or b is sp.false:
            return TRUE if b is sp.true else FALSE
        if b.is_Symbol:
            return Symbol(b.name)
        return E(type(b).__name__, *[back(a) for a in b.args])
    try:
        r = sp.simplify_logic(to(x))
    except LIBRARY_FAILURES:
        return None
    if not all(type(b).__name__ in ("And", "Or", "Not") for b in r.atoms(sp.logic.boolalg.BooleanFunction)) \
            and not r.is_Symbol:
        return None
    return back(r)


def assumed_with(ev, c):
    """c together with what $Assumptions says (True when neither says
    anything)."""
    outer = ev.own.get(S("$Assumptions"), TRUE)
    if c is None or c is TRUE:
        return outer
    return c if outer is TRUE else E("And", outer, c)


@builtin("Assuming", HOLD_REST, args=2)
def _assuming(ev, ex):
    """expr evaluated with the assumptions added to $Assumptions."""
    dollar = S("$Assumptions")
    both = E("And", dollar, ex.args[0])
    return ev.evaluate(E("Block", E("List", E("Set", dollar, both)), ex.args[1]))


_MEMBERS = {"Integers": "is_integer", "Rationals": "is_rational", "Reals": "is_real",
            "Primes": "is_prime", "Complexes": "is_complex"}


@builtin("Element", args=2)
def _element(ev, ex):
    """True or False for numbers and numeric quantities whose membership is
    known; a list's elements each; else as it is."""
    x, dom = ex.args
    if type(dom) is not Symbol or dom.name not in _MEMBERS and dom.name != "Booleans":
        return None
    xs = x.args if is_list(x) else (x,)
    verdicts = [_member(ev, y, dom.name) for y in xs]
    if FALSE in verdicts:
        return FALSE
    return TRUE if all(v is TRUE for v in verdicts) else None


def _member(ev, y, dom):
    if dom == "Booleans":
        return TRUE if y is TRUE or y is FALSE else FALSE if is_number(y) else None
    if type(y) is float or type(y) is BigReal:
        return boolean(dom in ("Reals", "Complexes"))
    if type(y) is Cplx and not (is_exact(y.re) and is_exact(y.im)):
        return boolean(dom == "Complexes")
    if not free_of_symbols(y):
        return None
    sp = sympy_mod()
    c = conv()
    try:
        v = getattr(c.to(y), _MEMBERS[dom])
    except LIBRARY_FAILURES:
        return None
    if c.opaque:
        return None
    return None if v is None else boolean(v)


def leaf_count(e):
    """The indivisible parts of e: atoms, heads, and a rational's or a
    complex number's two parts with its head."""
    t = type(e)
    if t is Fraction:
        return 3
    if t is Cplx:
        return 1 + leaf_count(e.re) + leaf_count(e.im)
    if t is Expr:
        return leaf_count(e.head) + sum(leaf_count(a) for a in e.args)
    return 1


@builtin("LeafCount", args=1)
def _leaf_count(ev, ex):
    return leaf_count(ex.args[0])


# x != 0 is not among them: for the library a nonzero number is a real one
_RELATIONS = {"Greater": "positive", "GreaterEqual": "nonnegative", "Less": "negative",
              "LessEqual": "nonpositive"}


_DOMAINS = {"Reals": "real", "Integers": "integer", "Complexes": "complex",
            "Rationals": "rational", "Primes": "prime"}


_ORDER = ("Less", "LessEqual", "Greater", "GreaterEqual")


def _real(ev, v):
    """v's real value (a number or a numeric quantity) as one Python compares
    exactly with the others, or None."""
    if free_of_symbols(v) and not is_real_number(v):
        v = num_value(ev, v)
    if type(v) is BigReal:
        return float(v.value)
    return v if is_real_number(v) else None


def _bounds(ev, c):
    """{symbol: [lower, strict, upper, strict]} from the comparisons of a
    symbol with real numbers among the assumptions (And, lists, chains)."""
    out = {}

    def bound(s, lower, v, strict):
        b = out.setdefault(s, [None, False, None, False])
        i = 0 if lower else 2
        if b[i] is None or (v > b[i] if lower else v < b[i]) or (v == b[i] and strict):
            b[i], b[i + 1] = v, strict

    for e in _facts(c):
        name = e.head.name
        if name in _ORDER:
            rising = name in ("Less", "LessEqual")
            strict = name in ("Less", "Greater")
            for u, w in zip(e.args, e.args[1:]):
                lo, hi = (u, w) if rising else (w, u)
                if type(hi) is Symbol and _real(ev, lo) is not None:
                    bound(hi, True, _real(ev, lo), strict)
                if type(lo) is Symbol and _real(ev, hi) is not None:
                    bound(lo, False, _real(ev, hi), strict)
    return out


def _facts(c):
    """The calls an assumption is a conjunction of: through And, lists, chains
    of comparisons and Assumptions -> ...; what is not a call is no fact."""
    if type(c) is not Expr or type(c.head) is not Symbol:
        return
    name = c.head.name
    if name in ("And", "List", "Inequality"):
        for y in inequality_links(c) or c.args:
            yield from _facts(y)
    elif name == "Rule" and c.args[0] is S("Assumptions"):
        yield from _facts(c.args[1])
    else:
        yield c


def _interval_of(ev, x):
    """A conjunction of comparisons of one symbol with real numbers as the
    one interval they leave: x > 2 && x > 3 is x > 3, x > 1 && x < 3 is
    1 < x < 3, an empty one False; None for anything else."""
    if not (type(x) is Expr and x.head is S("And") and len(x.args) >= 2):
        return None
    s, lo, hi = None, None, None      # (value, the number as written, strict)
    for c in x.args:
        if not (type(c) is Expr and c.head.name in _ORDER and len(c.args) == 2):
            return None
        u, w = c.args
        name = c.head.name
        if type(u) is not Symbol:
            u, w = w, u
            name = {"Less": "Greater", "Greater": "Less", "LessEqual": "GreaterEqual",
                    "GreaterEqual": "LessEqual"}[name]
        v = _real(ev, w)
        if type(u) is not Symbol or v is None or (s is not None and u is not s):
            return None
        s, strict = u, name in ("Less", "Greater")
        if name in ("Greater", "GreaterEqual"):
            if lo is None or v > lo[0] or v == lo[0] and strict:
                lo = (v, w, strict)
        elif hi is None or v < hi[0] or v == hi[0] and strict:
            hi = (v, w, strict)
    if lo and hi and (lo[0] > hi[0] or lo[0] == hi[0] and (lo[2] or hi[2])):
        return FALSE
    op = lambda strict: "Less" if strict else "LessEqual"  # noqa: E731
    if lo and hi:
        if lo[0] == hi[0]:
            return E("Equal", s, lo[1])
        if lo[2] == hi[2]:
            return E(op(lo[2]), lo[1], s, hi[1])
        return E("Inequality", lo[1], S(op(lo[2])), s, S(op(hi[2])), hi[1])
    if lo:
        return E("Greater" if lo[2] else "GreaterEqual", s, lo[1])
    return E(op(hi[2]), s, hi[1])


def decide_relation(ev, x, assumed):
    """True or False for a comparison of a symbol with a real number that
    the assumed bounds of the symbol decide (x > 0 where x > 1); else None."""
    if assumed is TRUE or not (type(x) is Expr and x.head.name in _ORDER and len(x.args) == 2):
        return None
    name, (u, w) = x.head.name, x.args
    if type(u) is not Symbol:
        u, w = w, u
        name = {"Less": "Greater", "Greater": "Less", "LessEqual": "GreaterEqual",
                "GreaterEqual": "LessEqual"}[name]
    v = _real(ev, w)
    b = _bounds(ev, assumed).get(u)
    if type(u) is not Symbol or v is None or b is None:
        return None
    lo, lo_strict, hi, hi_strict = b

    def above(strict):     # is u > v (strict) or u >= v known?
        return lo is not None and (lo > v or lo == v and (lo_strict or not strict))

    def below(strict):
        return hi is not None and (hi < v or hi == v and (hi_strict or not strict))
    if name in ("Greater", "GreaterEqual"):
        strict = name == "Greater"
        if above(strict):
            return TRUE
        if below(not strict):
            return FALSE
    else:
        strict = name == "Less"
        if below(strict):
            return TRUE
        if above(not strict):
            return FALSE
    return None


def _cases_decided(ev, x, assumed):
    """A Piecewise with the conditions the assumptions decide replaced by
    True or False, evaluated; None when none is decided."""
    if not (type(x) is Expr and x.head is S("Piecewise") and x.args and is_list(x.args[0])):
        return None
    changed, cases = False, []
    for c in x.args[0].args:
        d = decide_relation(ev, c.args[1], assumed) if is_list(c) and len(c.args) == 2 else None
        changed = changed or d is not None
        cases.append(c if d is None else E("List", c.args[0], d))
    return ev.evaluate(Expr(x.head, (E("List", *cases),) + x.args[1:])) if changed else None


def assumptions_of(c):
    """{symbol: library assumptions} for x > 0, x >= 0, x < 0, Element[x, Reals]
    and their conjunctions; None when the condition says nothing we can use."""
    out = {}

    def add(s, key):
        if type(s) is Symbol:
            out.setdefault(s, {})[key] = True

    for e in _facts(c):
        name = e.head.name
        if name in _RELATIONS and len(e.args) == 2:
            s, b = e.args
            if type(s) is not Symbol and type(b) is Symbol:
                s, b = b, s
                name = {"Greater": "Less", "Less": "Greater", "GreaterEqual": "LessEqual",
                        "LessEqual": "GreaterEqual"}.get(name, name)
            if is_number(b) and nb.is_zero(b):
                add(s, _RELATIONS[name])
            elif is_real_number(b) and ((name in ("Greater", "GreaterEqual") and nb.sign(b) > 0) or
                                        (name in ("Less", "LessEqual") and nb.sign(b) < 0)):
                add(s, "positive" if nb.sign(b) > 0 else "negative")
            else:
                add(s, "real")
        elif name == "Element" and len(e.args) == 2 and type(e.args[1]) is Symbol:
            key = _DOMAINS.get(e.args[1].name)
            xs = e.args[0].args if is_list(e.args[0]) else (e.args[0],)
            for s in xs:
                if key:
                    add(s, key)
    return out if out else None


@builtin("ComplexExpand", args=(1, 2), options=True, only=(1, 2))
def _complex_expand(ev, ex):
    """Real and imaginary parts, the variables taken as real (those named
    in the second argument as complex, in Re and Im)."""
    a = ex.args
    x = a[0]
    if is_list(x):
        return List([Expr(ex.head, (y,) + a[1:]) for y in x.args])
    complex_vars = []
    if len(a) == 2:
        complex_vars = list(a[1].args) if is_list(a[1]) else [a[1]]
        if not all(type(v) is Symbol for v in complex_vars):
            return None
    sp = sympy_mod()
    if not complex_vars:
        r = _complex_power(ev, sp, x)
        if r is None:
            r = _complex_log_arg(sp, x)
        if r is not None:
            return r

    def expand(c, y, *rest):
        subs, back = {}, {}
        for s in y.free_symbols:
            if isinstance(s, sp.Dummy):
                continue
            if Symbol(s.name) in complex_vars:
                re_, im_ = sp.Dummy("re", real=True), sp.Dummy("im", real=True)
                subs[s] = re_ + sp.I * im_
                back[re_], back[im_] = sp.re(s), sp.im(s)
            else:
                r = sp.Dummy(s.name, real=True)
                subs[s] = r
                back[r] = s
        y = y.subs(subs)
        # a positive number to a complex power: E to the power times its Log
        y = y.replace(lambda p: p.is_Pow and p.base.is_number and p.base.is_positive
                      and p.exp.is_real is not True, lambda p: sp.exp(p.exp * sp.log(p.base), evaluate=False))
        out = sp.expand_complex(sp.expand(y)).replace(lambda e: isinstance(e, sp.exp), _as_power)
        if out.has(sp.re, sp.im) and not complex_vars:
            return None
        return out.xreplace(back)
    out = lib(ev, E("ComplexExpand", x), expand)
    return out


def _as_power(e):
    """E^(a Log[b]) back as b^a."""
    arg = e.args[0]
    for f in arg.as_ordered_factors():
        if type(f).__name__ == "log" and f.args[0].is_number and f.args[0].is_positive:
            return f.args[0] ** (arg / f)
    return e


def _real_parts(sp, c, y):
    """(Re, Im) of y in the library's form, its symbols taken as real."""
    subs, back = {}, {}
    for s in y.free_symbols:
        if isinstance(s, sp.Dummy):
            return None
        r = sp.Dummy(s.name, real=True)
        subs[s], back[r] = r, s
    re_, im_ = sp.expand_complex(sp.expand(y.subs(subs))).as_real_imag()
    if re_.has(sp.re, sp.im) or im_.has(sp.re, sp.im):
        return None
    return re_.xreplace(back), im_.xreplace(back)


def _complex_log_arg(sp, x):
    """Log[z] as Log[Re^2 + Im^2]/2 + I Arg[z], Arg[z] as ArcTan[Re, Im],
    for a z with an imaginary part."""
    if not (type(x) is Expr and x.head in (S("Log"), S("Arg")) and len(x.args) == 1):
        return None
    c = conv()
    try:
        parts = _real_parts(sp, c, c.to(x.args[0]))
        if parts is None or c.opaque or parts[1] == 0:
            return None
        re_, im_ = (c.back(p) for p in parts)
        modsq = c.back(sp.expand(parts[0] ** 2 + parts[1] ** 2))
    except LIBRARY_FAILURES:
        return None
    if x.head is S("Arg"):
        return E("ArcTan", re_, im_)
    return E("Plus", E("Times", Fraction(1, 2), E("Log", modsq)), E("Times", Cplx(0, 1), E("Arg", x.args[0])))


def _complex_power(ev, sp, x):
    """z^w for a real w that is not an integer: |z|^w (Cos[w Arg[z]] + I Sin[w Arg[z]]),
    with |z|^w as (Re[z]^2 + Im[z]^2)^(w/2), as the language writes it."""
    if not (type(x) is Expr and x.head is S("Power") and len(x.args) == 2):
        return None
    z, w = x.args
    if z is S("E") or type(w) is int or not (is_real_number(w) and is_exact(w) or not is_number(w)):
        return None
    c = conv()
    try:
        sw = c.to(w)
        if sw.has(sp.I) or c.opaque:
            return None
        parts = _real_parts(sp, c, c.to(z))
        if parts is None or c.opaque:
            return None
        if parts[1] == 0 and parts[0].is_positive:
            return None
        modsq = c.back(sp.expand(parts[0] ** 2 + parts[1] ** 2))
    except LIBRARY_FAILURES:
        return None
    size = E("Power", modsq, E("Times", Fraction(1, 2), w))
    angle = E("Times", w, E("Arg", z))
    return E("Plus", E("Times", size, E("Cos", angle)), E("Times", Cplx(0, 1), size, E("Sin", angle)))


def _sample_points(n):
    # fixed points off every axis: a branch cut or a special value at 0, 1,
    # I is not mistaken for a zero
    base = [(0.7390851332151607, 0.5772156649015329), (-1.3247179572447460, 0.6180339887498949),
            (2.5029078750958928, -1.2020569031595942), (0.3183098861837907, 1.6180339887498949)]
    return base[:n]


@builtin("PossibleZeroQ", args=1, options=True, only=1)
def _possible_zero_q(ev, ex):
    x = ex.args[0]
    if is_number(x):
        return boolean(nb.is_zero(x))
    sp = sympy_mod()
    c = conv()
    try:
        e = c.to(x)
        if c.opaque and e.has(*c.opaque):
            return FALSE
        if sp.simplify(e) == 0:
            return TRUE
        syms = sorted(e.free_symbols, key=lambda s: s.name)
        for k in range(4 if syms else 1):
            pts = _sample_points(4)
            subs = {s: sp.Float(pts[(k + i) % 4][0], 30) + sp.I * sp.Float(pts[(k + i) % 4][1], 30)
                    for i, s in enumerate(syms)}
            v = sp.N(e.subs(subs), 40)
            if not v.is_number or v.has(sp.nan, sp.zoo, sp.oo):
                return FALSE
            if abs(v) > sp.Float(10) ** -25:
                return FALSE
        return TRUE
    except LIBRARY_FAILURES:
        return FALSE


@builtin("Refine", args=(1, 2), options=True)
def _refine(ev, ex):
    """What the assumptions make of x, with no simplification besides."""
    a = ex.args
    x = a[0]
    assumed = assumed_with(ev, a[1] if len(a) == 2 else None)
    if assumed is TRUE or is_number(x) or type(x) is str:
        return x
    if is_list(x):
        return List([Expr(ex.head, (y,) + a[1:]) for y in x.args])
    decided = decide_relation(ev, x, assumed)
    if decided is not None:
        return decided
    cases = _cases_decided(ev, x, assumed)
    if cases is not None:
        return Expr(ex.head, (cases,) + a[1:])
    assumptions = assumptions_of(assumed)
    if assumptions is None:
        return None
    sp = sympy_mod()

    def refine(c, y, *rest):
        subs = {c.to(s): sp.Symbol(s.name, **kw) for s, kw in assumptions.items()}
        r = y.subs(subs)
        return r.subs({v: k for k, v in subs.items()})
    r = lib(ev, E("Refine", x), refine)
    return r if r is not None else x


@rule("Abs", 10)
def _abs_of_product(ev, ex):
    """A numeric factor comes out of Abs: Abs[-f] is Abs[f], Abs[-2 x] is
    2*Abs[x], Abs[I x] is Abs[x]."""
    x = ex.args[0]
    if not (type(x) is Expr and x.head is S("Times") and len(x.args) >= 2
            and (is_real_number(x.args[0]) or type(x.args[0]) is Cplx)):
        return None
    c = x.args[0]
    rest = x.args[1] if len(x.args) == 2 else E("Times", *x.args[1:])
    if type(c) is Cplx:
        return E("Times", E("Abs", c), E("Abs", rest))
    return E("Times", nb.neg_real(c) if nb.sign(c) < 0 else c, E("Abs", rest))


def _function_expand(x):
    """Binomial and Pochhammer of an integer count as products, Beta as
    Gammas; what has no such form stays."""
    if type(x) is not Expr:
        return x
    a = tuple(_function_expand(y) for y in x.args)
    name = x.head.name if type(x.head) is Symbol else None
    if name == "Binomial" and len(a) == 2 and type(a[1]) is int and a[1] >= 0:
        n, k = a
        return E("Times", Fraction(1, _factorial(k)), *[E("Plus", n, -i) for i in range(k)])
    if name == "Pochhammer" and len(a) == 2 and type(a[1]) is int:
        u, m = a
        if m >= 0:
            return E("Times", *[E("Plus", u, i) for i in range(m)])
        return E("Power", E("Times", *[E("Plus", u, -i) for i in range(1, -m + 1)]), -1)
    if name == "Beta" and len(a) == 2:
        return E("Times", E("Gamma", a[0]), E("Gamma", a[1]), E("Power", E("Gamma", E("Plus", *a)), -1))
    return Expr(x.head, a)


def _factorial(k):
    out = 1
    for i in range(2, k + 1):
        out *= i
    return out


@builtin("FunctionExpand", args=(1, 2), options=True, only=1)
def _function_expand_builtin(ev, ex):
    return ev.evaluate(_function_expand(ex.args[0]))
