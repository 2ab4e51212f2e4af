"""Interval arithmetic on exact endpoints: Interval in canonical form, sums,
products, powers and the monotone and periodic functions of intervals,
Min, Max, IntervalMemberQ, IntervalUnion, IntervalIntersection. An interval
with an inexact endpoint is left as it is: the language rounds those
outward, which is not done here."""
import math
from fractions import Fraction

from ..expr import Expr, E, S, Symbol, INFINITY, is_number, is_exact, is_rational, same, boolean
from ..registry import builtin, rule, ANY
from .common import List, is_list, num_value, n_digits, infinity_sign

INTERVAL = Symbol("Interval")
_ORDER = 20


def _key(ev, x):
    """A value to order the endpoint by: the exact one for rationals, else a
    float (more digits where floats cannot tell two apart)."""
    s = infinity_sign(x)
    if s:
        return math.inf * s
    if is_rational(x):
        return Fraction(x)
    v = num_value(ev, x)
    if type(v) is float:
        return v
    return Fraction(v) if v is not None and is_rational(v) else None


def _endpoint(ev, x):
    """x when it can be an endpoint here: a real exact numeric quantity or
    an infinity."""
    if infinity_sign(x):
        return x
    if not (is_number(x) and is_exact(x) or not is_number(x)):
        return None
    k = _key(ev, x)
    return None if k is None else x


def _less(ev, a, b):
    ka, kb = _key(ev, a), _key(ev, b)
    if ka != kb or same(a, b):
        return ka < kb
    # equal as doubles: decided by more digits
    d = ev.evaluate(E("Plus", a, E("Times", -1, b)))
    v = n_digits(ev, d, 40)
    return is_number(v) and v < 0


def _end(ev, xs, low):
    """The least (low) or the greatest of xs, the first of equal ones."""
    best = xs[0]
    for x in xs[1:]:
        if _less(ev, x, best) if low else _less(ev, best, x):
            best = x
    return best


def _lo(ev, xs):
    return _end(ev, xs, True)


def _hi(ev, xs):
    return _end(ev, xs, False)


def _pieces(ev, iv):
    """[(lo, hi)] of an Interval in canonical form; None for another thing."""
    if not (type(iv) is Expr and iv.head is INTERVAL and iv.args):
        return None
    out = []
    for p in iv.args:
        if not (is_list(p) and len(p.args) == 2):
            return None
        lo, hi = (_endpoint(ev, x) for x in p.args)
        if lo is None or hi is None:
            return None
        out.append((lo, hi))
    return out


def _canonical(ev, pieces):
    """The pieces in order, each low to high, overlapping ones joined."""
    ps = sorted(((_lo(ev, [a, b]), _hi(ev, [a, b])) for a, b in pieces),
                key=lambda p: _key(ev, p[0]))
    out = [ps[0]]
    for lo, hi in ps[1:]:
        plo, phi = out[-1]
        if not _less(ev, phi, lo):
            out[-1] = (plo, _hi(ev, [phi, hi]))
        else:
            out.append((lo, hi))
    return out


def _make(ev, pieces):
    return Expr(INTERVAL, [List([lo, hi]) for lo, hi in _canonical(ev, pieces)])


@builtin("Interval", args=ANY)
def _interval(ev, ex):
    # the session has intervals: their arithmetic's rules apply
    ev.kept["Interval"] = True
    if not ex.args:
        return None
    pieces = []
    for p in ex.args:
        if is_list(p) and len(p.args) == 2:
            pieces.append(tuple(p.args))
        elif not is_list(p):
            # Interval[x] is the point x
            pieces.append((p, p))
        else:
            return None
    if any(_endpoint(ev, x) is None for p in pieces for x in p):
        return None
    r = _make(ev, pieces)
    return None if same(r, ex) else r


def _is_interval(x):
    return type(x) is Expr and x.head is INTERVAL


def _evaluated(ev, e):
    r = ev.evaluate(e)
    return r if _endpoint(ev, r) is not None else None


def _combine(ev, a, b, op):
    """Pieces of a op b, from every pair of pieces; None where an endpoint
    is not a number (an infinity times zero)."""
    out = []
    for alo, ahi in a:
        for blo, bhi in b:
            if op == "Plus":
                lo, hi = _evaluated(ev, E("Plus", alo, blo)), _evaluated(ev, E("Plus", ahi, bhi))
                if lo is None or hi is None:
                    return None
                out.append((lo, hi))
            else:
                if any(infinity_sign(x) for x in (alo, ahi, blo, bhi)):
                    return None
                ps = [_evaluated(ev, E("Times", x, y)) for x in (alo, ahi) for y in (blo, bhi)]
                if any(p is None for p in ps):
                    return None
                out.append((_lo(ev, ps), _hi(ev, ps)))
    return out


def _arithmetic(ev, ex):
    """Plus and Times of intervals and numbers: one interval, the symbolic
    terms left beside it."""
    if not any(_is_interval(a) for a in ex.args):
        return None
    name = ex.head.name
    acc, rest, count = None, [], 0
    for a in ex.args:
        if _is_interval(a):
            ps = _pieces(ev, a)
        elif _endpoint(ev, a) is not None and not infinity_sign(a):
            ps = [(a, a)]
        else:
            rest.append(a)
            continue
        if ps is None:
            return None
        count += 1
        acc = ps if acc is None else _combine(ev, acc, ps, name)
        if acc is None:
            return None
    if count < 2:
        return None
    r = _make(ev, acc)
    return E(name, r, *rest) if rest else r


def _power(ev, ex):
    if len(ex.args) != 2:
        return None
    b, k = ex.args
    if b is S("E") and _is_interval(k):
        return _monotone(ev, k, lambda x: E("Power", S("E"), x))
    if not _is_interval(b) or not is_rational(k) or k == 0:
        return None
    ps = _pieces(ev, b)
    if ps is None:
        return None
    out = []
    for lo, hi in ps:
        if any(infinity_sign(x) for x in (lo, hi)):
            return None
        if type(k) is Fraction:
            if _less(ev, lo, 0):
                return None
            out.append((_evaluated(ev, E("Power", lo, k)), _evaluated(ev, E("Power", hi, k))))
        elif k > 0:
            a, c = _evaluated(ev, E("Power", lo, k)), _evaluated(ev, E("Power", hi, k))
            if k % 2 == 0 and _less(ev, lo, 0) and _less(ev, 0, hi):
                out.append((0, _hi(ev, [a, c])))
            else:
                out.append((_lo(ev, [a, c]), _hi(ev, [a, c])))
        elif k < 0:
            r = _reciprocal(ev, lo, hi)
            if r is None:
                return None
            for rlo, rhi in r:
                out.extend(_pieces(ev, ev.evaluate(E("Power", Expr(INTERVAL, [List([rlo, rhi])]), -k))))
        if any(x is None for p in out for x in p):
            return None
    return _make(ev, out)


def _reciprocal(ev, lo, hi):
    inf, minus = INFINITY, E("Times", -1, INFINITY)
    zero_lo, zero_hi = same(lo, 0), same(hi, 0)
    if zero_lo and zero_hi:
        return None
    if zero_lo:
        return [(ev.evaluate(E("Power", hi, -1)), inf)]
    if zero_hi:
        return [(minus, ev.evaluate(E("Power", lo, -1)))]
    if _less(ev, lo, 0) and _less(ev, 0, hi):
        return [(minus, ev.evaluate(E("Power", lo, -1))), (ev.evaluate(E("Power", hi, -1)), inf)]
    return [(ev.evaluate(E("Power", hi, -1)), ev.evaluate(E("Power", lo, -1)))]


def _monotone(ev, iv, f, domain_lo=None):
    """f of each piece, f increasing; None where a piece leaves its domain."""
    ps = _pieces(ev, iv)
    if ps is None or any(infinity_sign(x) for p in ps for x in p):
        return None
    if domain_lo is not None and any(_less(ev, lo, domain_lo) or same(lo, domain_lo) for lo, _ in ps):
        return None
    out = [(_evaluated(ev, f(lo)), _evaluated(ev, f(hi))) for lo, hi in ps]
    return None if any(x is None for p in out for x in p) else _make(ev, out)


for _name, _arith in (("Plus", _arithmetic), ("Times", _arithmetic), ("Power", _power)):
    rule(_name, _ORDER, gate="Interval")(_arith)


def _function_of_interval(f):
    def of_interval(ev, ex):
        if len(ex.args) == 1 and _is_interval(ex.args[0]):
            return f(ev, ex.args[0])
        return None
    return of_interval


def _log(ev, iv):
    return _monotone(ev, iv, lambda x: E("Log", x), domain_lo=0)


def _arctan(ev, iv):
    return _monotone(ev, iv, lambda x: E("ArcTan", x))


def _abs(ev, iv):
    ps = _pieces(ev, iv)
    if ps is None:
        return None
    out = []
    for lo, hi in ps:
        if _less(ev, hi, 0) or same(hi, 0):
            out.append((ev.evaluate(E("Times", -1, hi)), ev.evaluate(E("Times", -1, lo))))
        elif _less(ev, lo, 0):
            out.append((0, _hi(ev, [ev.evaluate(E("Times", -1, lo)), hi])))
        else:
            out.append((lo, hi))
    return _make(ev, out)


def _periodic(shift):
    """Sin (shift 0) or Cos (shift 1/2): the values at the ends and at the
    multiples of Pi/2 between them where the function is 1 or -1."""
    name = "Sin" if shift == 0 else "Cos"

    def of(ev, iv):
        ps = _pieces(ev, iv)
        if ps is None or any(infinity_sign(x) for p in ps for x in p):
            return None
        out = []
        for lo, hi in ps:
            a, b = _key(ev, lo), _key(ev, hi)
            if b - a >= 2 * math.pi:
                out.append((-1, 1))
                continue
            vals = [ev.evaluate(E(name, lo)), ev.evaluate(E(name, hi))]
            # the extrema at Pi/2 + k Pi (Sin), k Pi (Cos)
            k = math.ceil(float(a) / math.pi - 0.5 + shift)
            while True:
                c = E("Times", Fraction(2 * k + 1, 2) - shift, S("Pi"))
                if _less(ev, hi, c):
                    break
                if not _less(ev, c, lo):
                    vals.append(ev.evaluate(E(name, c)))
                k += 1
            if any(_endpoint(ev, v) is None for v in vals):
                return None
            out.append((_lo(ev, vals), _hi(ev, vals)))
        return _make(ev, out)
    return of


for _name, _f in (("Log", _log), ("ArcTan", _arctan), ("Abs", _abs),
                  ("Sin", _periodic(0)), ("Cos", _periodic(Fraction(1, 2)))):
    rule(_name, _ORDER, gate="Interval")(_function_of_interval(_f))


def _extreme(ev, ex):
    """Min and Max of intervals (and numbers) among their arguments."""
    if not any(_is_interval(a) for a in ex.args):
        return None
    ends, rest = [], []
    for a in ex.args:
        ps = _pieces(ev, a) if _is_interval(a) else None
        if ps is not None:
            ends.append(ps[0][0] if ex.head.name == "Min" else ps[-1][1])
        else:
            rest.append(a)
    if not ends:
        return None
    return E(ex.head.name, *(ends + rest))


for _name in ("Min", "Max"):
    rule(_name, _ORDER, gate="Interval")(_extreme)


def _inside(ev, pieces, x):
    return any(not _less(ev, x, lo) and not _less(ev, hi, x) for lo, hi in pieces)


@builtin("IntervalMemberQ", args=2)
def _interval_member_q(ev, ex):
    iv, x = ex.args
    ps = _pieces(ev, iv)
    if ps is None:
        return None
    if _is_interval(x):
        qs = _pieces(ev, x)
        if qs is None:
            return None
        return boolean(all(any(not _less(ev, lo, plo) and not _less(ev, phi, hi) for plo, phi in ps)
                           for lo, hi in qs))
    if _endpoint(ev, x) is None or not (is_number(x) or _key(ev, x) is not None):
        return None
    return boolean(_inside(ev, ps, x))


@builtin("IntervalUnion", args=ANY)
def _interval_union(ev, ex):
    pieces = []
    for a in ex.args:
        ps = _pieces(ev, a)
        if ps is None:
            return None
        pieces += ps
    return _make(ev, pieces) if pieces else Expr(INTERVAL, [])


@builtin("IntervalIntersection", args=ANY)
def _interval_intersection(ev, ex):
    if not ex.args:
        return None
    acc = _pieces(ev, ex.args[0])
    for a in ex.args[1:]:
        ps = _pieces(ev, a)
        if acc is None or ps is None:
            return None
        out = []
        for alo, ahi in acc:
            for blo, bhi in ps:
                lo, hi = _hi(ev, [alo, blo]), _lo(ev, [ahi, bhi])
                if not _less(ev, hi, lo):
                    out.append((lo, hi))
        acc = out
    if acc is None:
        return None
    return _make(ev, acc) if acc else Expr(INTERVAL, [])
