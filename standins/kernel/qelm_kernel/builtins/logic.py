"""Comparisons, logic and the tests of what an expression is."""
from ..expr import (Expr, Symbol, Cplx, E, same, is_number, is_exact, is_rational, is_real_number,
                    TRUE, FALSE, boolean)
from .. import numbers as nb
from ..printer import message_form
from ..registry import (has_attribute, NUMERIC_FUNCTION, builtin, HOLD_ALL, LISTABLE, FLAT,
                        ONE_IDENTITY, ORDERLESS, declare, ANY)
from .common import (is_list, free_of_symbols, contains_inexact, conv, sympy_mod, LIBRARY_FAILURES,
                     num_value, n_digits, infinity_sign, inequality_links)


_TESTS = {
    "IntegerQ": lambda x: type(x) is int,
    "NumberQ": is_number,
    "NumericQ": free_of_symbols,
    "StringQ": lambda x: type(x) is str,
    "ListQ": is_list,
    "TrueQ": lambda x: x is TRUE,
    "AtomQ": lambda x: not isinstance(x, Expr),
}


@builtin(tuple(_TESTS), args=1)
def _test(ev, ex):
    if ex.head.name == "NumericQ" and ev.attrs:
        return boolean(_numeric(ev, ex.args[0]))
    return boolean(_TESTS[ex.head.name](ex.args[0]))


def _numeric(ev, e):
    """NumericQ where the user has made functions numeric."""
    if free_of_symbols(e):
        return True
    return type(e) is Expr and type(e.head) is Symbol and \
        (has_attribute(e.head.name, NUMERIC_FUNCTION) or
         NUMERIC_FUNCTION in ev.attrs.get(e.head, ())) and all(_numeric(ev, a) for a in e.args)


# ------------------------------------------------------------------ logic and comparison


def _close(a, b):
    if is_exact(a) and is_exact(b):
        return a == b if type(a) is not Cplx else same(a, b)
    try:
        za, zb = nb.to_complex(a), nb.to_complex(b)
    except nb.Overflow:
        return False
    scale = max(abs(za), abs(zb))
    return abs(za - zb) <= scale * 2.0 ** -45 or za == zb


@builtin(("Equal", "Unequal"), args=ANY)
def _equal(ev, ex):
    a = ex.args
    eq = ex.head.name == "Equal"
    if len(a) < 2:
        return TRUE
    if not eq and len(a) > 2:
        return _all_distinct(ev, a)
    results = []
    for x, y in zip(a, a[1:]):
        r = equal2(ev, x, y)
        if r is None and not (eq and len(a) > 2):
            return None
        results.append(r)
    if eq and None in results:
        return _decided_ends(ex, results)
    if eq:
        return boolean(all(results))
    if len(a) == 2:
        return boolean(not results[0])
    return None


def _all_distinct(ev, a):
    """Unequal of several: every pair differs, not only neighbours."""
    unknown = False
    for i, x in enumerate(a):
        for y in a[i + 1:]:
            r = equal2(ev, x, y)
            if r is True:
                return FALSE
            unknown = unknown or r is None
    return None if unknown else TRUE


def equal2(ev, x, y):
    if same(x, y):
        return True
    if type(x) is str or type(y) is str:
        return False if type(x) is str and type(y) is str else None
    if is_list(x) and is_list(y):
        if len(x.args) != len(y.args):
            return False
        rs = [equal2(ev, p, q) for p, q in zip(x.args, y.args)]
        if any(r is False for r in rs):
            return False
        return True if all(rs) else None
    if infinity_sign(x) or infinity_sign(y):
        # a directed infinity is no real number and no other infinity
        other = y if infinity_sign(x) else x
        real = infinity_sign(other) or is_real_number(other) or \
            _numeric_quantity(other) and type(num_value(ev, other)) is not Cplx
        return False if real else None
    if _exact_quantity(x) and _exact_quantity(y):
        c = exact_compare(x, y)
        return None if c is None else c == 0
    if _big_and_exact(x, y):
        return _close_at_precision(ev, x, y)
    vx, vy = num_value(ev, x), num_value(ev, y)
    if vx is not None and vy is not None:
        return _close(vx, vy)
    if (x is TRUE or x is FALSE) and (y is TRUE or y is FALSE):
        return False
    return None


def _exact_quantity(x):
    """An exact number, or a numeric expression with no inexact number in it
    (Sqrt[2], Pi + 1): its comparisons are decided exactly, not in doubles."""
    if is_number(x):
        return is_exact(x)
    return type(x) is not Symbol and _numeric_quantity(x) and not contains_inexact(x)


def _numeric_quantity(x):
    if type(x) is Expr and x.head is ROOT:
        return len(x.args) == 2 and type(x.args[1]) is int
    if type(x) is Expr and type(x.head) is Symbol and has_attribute(x.head.name, NUMERIC_FUNCTION):
        return all(_numeric_quantity(a) for a in x.args)
    return free_of_symbols(x)


NONREAL = 2
ROOT = Symbol("Root")

# Working precisions, in digits, of the numeric part of the zero test; a
# difference smaller than the last can still be decided by the exact part.
_DIGITS = (30, 120)


def exact_compare(x, y):
    """The sign of x - y for exact numeric quantities: -1, 0, 1, or NONREAL
    for a difference that is not real; None when it cannot be decided. A
    sign comes from a numeric value whose digits the library certifies, a
    zero only from an exact proof."""
    if is_rational(x) and is_rational(y):
        return (x > y) - (x < y)
    sp = sympy_mod()
    cv = conv()
    try:
        d = cv.to(x) - cv.to(y)
        if d.is_zero or _root_polynomial_zero(sp, d):
            return 0
        for digits in _DIGITS:
            s = _certified_sign(sp, d, digits)
            if s is not None:
                return s
        return 0 if _proved_zero(sp, d) else None
    except LIBRARY_FAILURES + (sp.PolynomialError, sp.core.evalf.PrecisionExhausted):
        return None


def _certified_sign(sp, d, digits):
    """The sign of d when its value at the given precision has correct
    digits (the library tracks the accuracy of what it returns); for a
    complex d, NONREAL when its imaginary part is certainly not zero."""
    # a bounded search: a zero would otherwise be sought to great precision
    v = d.evalf(digits, maxn=2 * digits)
    re, im = v.as_real_imag()
    if not (re.is_Number and im.is_Number):
        return None

    def sure(part):
        # a zero comes back as a float of no accuracy (a precision of a bit or so)
        return part.is_Float and part._prec >= 20 and part != 0 or part.is_Rational and part != 0

    if sure(im):
        return NONREAL
    if sure(re):
        return 1 if re > 0 else -1
    return None


def _root_polynomial_zero(sp, d):
    """d is a polynomial with rational coefficients in one Root that its
    polynomial divides: zero, the cheap way, before any numeric search."""
    roots = d.atoms(sp.CRootOf)
    if len(roots) != 1:
        return False
    r = next(iter(roots))
    t = sp.Dummy("t")
    try:
        p = sp.Poly(d.subs(r, t), t)
    except sp.PolynomialError:
        return False
    if not (p.domain.is_QQ or p.domain.is_ZZ):
        return False
    return sp.rem(p, r.poly.as_expr().subs(r.poly.gen, t), t) == 0


def _proved_zero(sp, d):
    """d is exactly zero: by the minimal polynomial for an algebraic number
    without Root objects, else by simplification."""
    roots = d.atoms(sp.CRootOf)
    if not roots and d.is_algebraic and sp.count_ops(d) <= 60:
        return sp.minimal_polynomial(d, sp.Dummy("t")).is_Symbol
    return sp.simplify(d) == 0


def _big_and_exact(x, y):
    """Big reals compared with each other or with exact quantities: in
    doubles their digits beyond the sixteenth would be lost."""
    kinds = [nb.kind(v) if is_number(v) else (0 if _exact_quantity(v) else None) for v in (x, y)]
    return None not in kinds and 1 in kinds and 2 not in kinds


def _close_at_precision(ev, x, y):
    """Equal as for the lower precision of the two: all but the last seven
    bits or so agree."""
    d = min(nb.digits_of(v) for v in (x, y) if is_number(v) and nb.kind(v) == 1)
    m = nb.mp()
    vals = []
    for v in (x, y):
        if not is_number(v):
            v = n_digits(ev, v, int(d) + 10)
            if not is_number(v):
                return None
        vals.append((v.re, v.im) if type(v) is Cplx else (v, 0))
    with m.workprec(nb.bits(d + 10)):
        a, b = (m.mpc(nb.to_mpf(re, d + 10), nb.to_mpf(im, d + 10)) for re, im in vals)
        return bool(abs(a - b) <= max(abs(a), abs(b)) * m.mpf(2) ** (7 - nb.bits(d)))


@builtin(("Less", "Greater", "LessEqual", "GreaterEqual"), args=ANY)
def _less(ev, ex):
    a = ex.args
    name = ex.head.name
    if all(_exact_quantity(x) for x in a) and not all(is_rational(x) for x in a):
        r = _exact_order(ex)
        if r is not None:
            return r
    if any(infinity_sign(x) for x in a):
        return _order_with_infinities(ev, name, a)
    vals = [num_value(ev, x) for x in a]
    if any(v is None or type(v) is Cplx for v in vals):
        for v, x in zip(vals, a):
            if type(v) is Cplx:
                ev.message(name, "nord", "Invalid comparison with %s attempted." % message_form(x))
        if len(a) > 2 and not any(type(v) is Cplx for v in vals):
            return _decided_ends(ex, [_holds_between(name, v, w) for v, w in zip(vals, vals[1:])])
        return None
    for v, w in zip(vals, vals[1:]):
        c = nb.compare(v, w)
        ok = {"Less": c < 0, "Greater": c > 0, "LessEqual": c <= 0, "GreaterEqual": c >= 0}[name]
        if not ok:
            return FALSE
    return TRUE


def _order_with_infinities(ev, name, a):
    """Less and its kin where an argument is a directed infinity: decided
    when every other one is a real number."""
    keys = []
    for x in a:
        s = infinity_sign(x)
        v = None if s else num_value(ev, x)
        if not s and (v is None or type(v) is Cplx):
            return None
        keys.append((s, v))
    for (s, v), (t, w) in zip(keys, keys[1:]):
        c = nb.compare(v, w) if s == t == 0 else (s > t) - (s < t)
        if not {"Less": c < 0, "Greater": c > 0, "LessEqual": c <= 0,
                "GreaterEqual": c >= 0}[name]:
            return FALSE
    return TRUE


def _holds_between(name, v, w):
    if v is None or w is None:
        return None
    c = nb.compare(v, w)
    return {"Less": c < 0, "Greater": c > 0, "LessEqual": c <= 0, "GreaterEqual": c >= 0}[name]


def _decided_ends(ex, results):
    """A chain with some links decided (True, False or None for each):
    False if one is false; the decided links at either end dropped
    (1 < 2 < x is 2 < x, x < 1 < 2 is x < 1); else as it is."""
    if False in results:
        return FALSE
    a = list(ex.args)
    lo, hi = 0, len(results)
    while lo < hi and results[lo]:
        lo += 1
    while hi > lo and results[hi - 1]:
        hi -= 1
    if lo == 0 and hi == len(results):
        return None
    return Expr(ex.head, a[lo:hi + 1])


_ORDERS = frozenset(("Equal", "Unequal", "Less", "Greater", "LessEqual", "GreaterEqual"))


@builtin("Inequality", args=ANY)
def _inequality(ev, ex):
    """a < b <= c: each link compared on its own; decided links at either
    end dropped, as a chain of one relation drops them."""
    a = ex.args
    if len(a) == 1:
        return TRUE
    ops = a[1::2]
    if len(a) % 2 == 0 or not all(type(op) is Symbol and op.name in _ORDERS for op in ops):
        return None
    results = []
    for i, op in enumerate(ops):
        r = ev.evaluate(Expr(op, (a[2 * i], a[2 * i + 2])))
        results.append(True if r is TRUE else False if r is FALSE else None)
    if False in results:
        return FALSE
    lo, hi = 0, len(results)
    while lo < hi and results[lo]:
        lo += 1
    while hi > lo and results[hi - 1]:
        hi -= 1
    if lo == hi:
        return TRUE
    kept = a[2 * lo:2 * hi + 1]
    if all(op is kept[1] for op in kept[1::2]):
        return Expr(kept[1], kept[::2])
    if lo == 0 and hi == len(results):
        return None
    return Expr(ex.head, kept)


def _exact_order(ex):
    """Less and its kin of exact quantities; None when a sign is undecided
    or a difference is not real (the numeric way then says why)."""
    signs = [exact_compare(v, w) for v, w in zip(ex.args, ex.args[1:])]
    if any(c is None or c == NONREAL for c in signs):
        return None
    ok = {"Less": lambda c: c < 0, "Greater": lambda c: c > 0,
          "LessEqual": lambda c: c <= 0, "GreaterEqual": lambda c: c >= 0}[ex.head.name]
    return boolean(all(ok(c) for c in signs))


@builtin(("SameQ", "UnsameQ"), args=ANY)
def _sameq(ev, ex):
    a = ex.args
    if ex.head.name == "SameQ":
        return boolean(all(same(x, y) for x, y in zip(a, a[1:])))
    # UnsameQ: no two of them the same
    return boolean(all(not same(x, y) for i, x in enumerate(a) for y in a[i + 1:]))


@builtin(("And", "Or"), FLAT, HOLD_ALL, ONE_IDENTITY, args=ANY)
def _and(ev, ex):
    is_and = ex.head.name == "And"
    rest = []
    for x in ex.args:
        v = ev.evaluate(x)
        if v is (FALSE if is_and else TRUE):
            return v
        if v is (TRUE if is_and else FALSE):
            continue
        rest.append(v)
    if not rest:
        return TRUE if is_and else FALSE
    if len(rest) == 1:
        return rest[0]
    r = Expr(ex.head, rest)
    return None if same(r, ex) else r


@builtin("Not", args=1)
def _not(ev, ex):
    x = ex.args[0]
    if x is TRUE:
        return FALSE
    if x is FALSE:
        return TRUE
    if type(x) is Expr and type(x.head) is Symbol:
        name = x.head.name
        if name == "Not" and len(x.args) == 1:
            return x.args[0]
        if name in _NEGATED and len(x.args) == 2:
            # !(a < b) is a >= b
            return Expr(Symbol(_NEGATED[name]), x.args)
        links = inequality_links(x) if name == "Inequality" else \
            [Expr(x.head, p) for p in zip(x.args, x.args[1:])] \
            if name in _NEGATED and name != "Unequal" and len(x.args) > 2 else None
        if links and all(type(y.head) is Symbol and y.head.name in _NEGATED for y in links):
            # !(a < b <= c) is a >= b || b > c
            return Expr(Symbol("Or"), [Expr(Symbol(_NEGATED[y.head.name]), y.args) for y in links])
    return None


def _truth_values(args):
    """The number of Trues among args and what is not True or False."""
    trues = sum(1 for x in args if x is TRUE)
    return trues, [x for x in args if x is not TRUE and x is not FALSE]


@builtin("Xor", FLAT, ONE_IDENTITY, ORDERLESS, args=ANY)
def _xor(ev, ex):
    trues, rest = _truth_values(ex.args)
    if not rest:
        return boolean(trues % 2)
    if len(rest) == 1 and len(ex.args) > 1:
        return rest[0] if trues % 2 == 0 else E("Not", rest[0])
    return None


@builtin("ValueQ", HOLD_ALL, args=1)
def _value_q(ev, ex):
    x = ex.args[0]
    if type(x) is Symbol and x in ev.own:
        return TRUE
    # an expression has a value when evaluating it changes it
    return boolean(not same(ev.evaluate(x), x))


@builtin(("Nand", "Nor"), args=ANY)
def _nand(ev, ex):
    # Nand: False once any is False; Nor: False once any is True
    stop = FALSE if ex.head.name == "Nand" else TRUE
    if any(x is stop for x in ex.args):
        return boolean(ex.head.name == "Nand")
    trues, rest = _truth_values(ex.args)
    if not rest:
        return boolean(ex.head.name == "Nor")
    if len(rest) == 1:
        return E("Not", rest[0])
    return None


@builtin("Implies", args=2)
def _implies(ev, ex):
    p, q = ex.args
    if p is FALSE or q is TRUE:
        return TRUE
    if p is TRUE:
        return q
    if q is FALSE:
        return E("Not", p)
    return None


@builtin("Equivalent", ORDERLESS, args=ANY)
def _equivalent(ev, ex):
    """True when all are True or all False; a True among them makes the
    rest all True, a False all False."""
    trues, rest = _truth_values(ex.args)
    falses = len(ex.args) - trues - len(rest)
    if trues and falses:
        return FALSE
    if not rest:
        return TRUE
    if trues or falses:
        parts = rest if trues else [E("Not", y) for y in rest]
        return parts[0] if len(parts) == 1 else E("And", *parts)
    unique = []
    for y in rest:
        if not any(same(y, u) for u in unique):
            unique.append(y)
    if len(unique) == 1:
        return TRUE
    return None if len(unique) == len(rest) else E("Equivalent", *unique)


def _literal(x):
    return not (type(x) is Expr and type(x.head) is Symbol and
                x.head.name in ("And", "Or", "Not", "Xor", "Implies", "Nand", "Nor", "Equivalent"))


def _dnf(x, negated=False):
    """x (or its negation) as a list of conjunctions, each a list of
    literals, in the order the terms are written; None for a form not
    known here."""
    if x is TRUE or x is FALSE:
        return [[]] if (x is TRUE) != negated else []
    if _literal(x):
        return [[E("Not", x) if negated else x]]
    name, a = x.head.name, x.args
    if name == "Not" and len(a) == 1:
        return _dnf(a[0], not negated)
    if name == "Implies" and len(a) == 2:
        return _dnf(E("Or", E("Not", a[0]), a[1]), negated)
    if name in ("Nand", "Nor"):
        return _dnf(E("And" if name == "Nand" else "Or", *a), not negated)
    if name == "Equivalent":
        return _dnf(E("Or", E("And", *a), E("And", *[E("Not", y) for y in a])), negated)
    if name == "Xor":
        if not a:
            return _dnf(FALSE, negated)
        first, rest = a[0], (a[1] if len(a) == 2 else E("Xor", *a[1:]))
        both = E("Or", E("And", first, E("Not", rest)), E("And", E("Not", first), rest))
        return _dnf(both, negated)
    conj = (name == "And") != negated
    parts = [_dnf(y, negated) for y in a]
    if any(p is None for p in parts):
        return None
    if not conj:
        return [c for p in parts for c in p]
    out = [[]]
    for p in parts:
        out = [c + d for c in out for d in p]
        if len(out) > 4096:
            return None
    return out


@builtin("LogicalExpand", args=1)
def _logical_expand(ev, ex):
    terms = _dnf(ex.args[0])
    if terms is None:
        return None
    out = []
    for c in terms:
        lits = []
        for x in c:
            if not any(same(x, y) for y in lits):
                lits.append(x)
        # a term with a literal and its negation is never true
        if any(same(E("Not", x), y) for x in lits for y in lits):
            continue
        if not any(same(E("And", *lits), E("And", *o)) for o in out):
            out.append(lits)
    if not out:
        return FALSE
    if any(not c for c in out):
        return TRUE
    ands = [c[0] if len(c) == 1 else E("And", *c) for c in out]
    return ev.evaluate(ands[0] if len(ands) == 1 else E("Or", *ands))


_NEGATED = {"Less": "GreaterEqual", "GreaterEqual": "Less", "Greater": "LessEqual",
            "LessEqual": "Greater", "Equal": "Unequal", "Unequal": "Equal"}


@builtin("Boole", LISTABLE, args=1)
def _boole(ev, ex):
    x = ex.args[0]
    return 1 if x is TRUE else 0 if x is FALSE else None


declare(("Reals", "Integers", "Complexes", "Rationals", "Primes",
         "Assumptions"))


@builtin("Piecewise", args=(1, 2))
def _piecewise(ev, ex):
    """Cases whose condition is False go, a True one ends the list as the
    default; with no case left the default is the value. The default 0 is
    made explicit."""
    cases = ex.args[0]
    default = ex.args[1] if len(ex.args) == 2 else 0
    if not is_list(cases) or not all(is_list(c) and len(c.args) == 2 for c in cases.args):
        return None
    kept = []
    for c in cases.args:
        value, cond = c.args
        if cond is FALSE:
            continue
        if cond is TRUE:
            default = value
            break
        kept.append(c)
    if not kept:
        return default
    r = E("Piecewise", E("List", *kept), default)
    return None if same(r, ex) else r
