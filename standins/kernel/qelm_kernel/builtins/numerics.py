"""N and numeric evaluation, Chop and Rationalize."""
import math
import sys
from fractions import Fraction
from ..expr import (Expr, Symbol, E, INFINITY, BigReal, Cplx, is_number, is_exact, is_rational,
    is_real_number, norm_rational, make_complex, same, TRUE, FALSE, boolean)
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, value, LISTABLE, ORDERLESS, ANY
from .common import (List, is_list, infinity_sign, num_value, leading_exponent, overflow,
                     free_of_symbols, numericize, n_digits, simplest_between, ROOT)


@builtin("N", args=(1, 2), options=True, only=(1, 2))
def _n(ev, ex):
    a = ex.args
    x = a[0]
    if len(a) == 1:
        r = _rounded_once(ev, x)
        if r is not None:
            return r
        r = numericize(x, None)
        # what has nothing numeric to change is its own value: N[x] is x
        return r if r is not None else x
    d = a[1]
    if d is MACHINE_PRECISION:
        return _n(ev, E("N", x))
    if is_real_number(d) and not is_rational(d):
        d = round(nb.float_of(d))
    if type(d) is not int or d < 1:
        ev.message("N", "precbd", "Requested precision %s is not a machine-sized real number."
                   % message_form(a[1]))
        return None
    if d > 100000:
        return overflow(ev)
    r = n_digits(ev, x, d)
    if r is None:
        return _own_digits(ev, x, d)
    if type(r) is Expr and not is_number(r):
        # what the library left (BesselJZero[0, 1] + Pi is 3.14... + BesselJZero[0, 1])
        done = _own_digits(ev, r, d)
        return done if done is not None else r
    return r


def _own_digits(ev, x, d):
    """The numeric quantities in x that the library does not know
    (BesselJZero) at the digits, by their own numeric evaluation; None
    when nothing changed."""
    changed = [False]

    def walk(e):
        if type(e) is not Expr:
            return e
        if _numeric_leaves(e):
            v = numericize(e, d)
            v = None if v is None else ev.evaluate(v)
            if is_number(v):
                changed[0] = True
                return v
        return Expr(e.head, [walk(a) for a in e.args])
    r = walk(x)
    return ev.evaluate(r) if changed[0] else None


def _rounded_once(ev, x):
    """A numeric expression (E^Pi, GoldenRatio^10) as the double nearest its
    value, from more digits: in doubles each step would round, and the
    errors add up. None for anything else, or a big one."""
    if not (type(x) is Expr and x.head is not ROOT and free_of_symbols(x)) or _size(x) > 200:
        return None
    v = n_digits(ev, x, 30)
    if not is_number(v):
        return None
    if type(v) is Cplx:
        return make_complex(_machine(v.re), _machine(v.im))
    return _machine(v)


def _machine(v):
    """The double nearest v; beyond the range of doubles, a big real of
    machine precision, as a machine computation that leaves the range gives."""
    return nb.machine_number(v.value) if type(v) is BigReal else nb.float_of(v)


def _size(e, limit=200):
    n, todo = 0, [e]
    while todo and n <= limit:
        t = todo.pop()
        n += 1
        if type(t) is Expr:
            todo.extend(t.args)
    return n


def map_numbers(e, f):
    """e with f applied to every inexact number in it."""
    if is_number(e):
        return f(e) if not is_exact(e) else e
    if type(e) is Expr:
        return Expr(map_numbers(e.head, f), [map_numbers(a, f) for a in e.args])
    return e


@builtin("Chop", args=(1, 2))
def _chop(ev, ex):
    a = ex.args
    delta = nb.float_of(a[1]) if len(a) == 2 and is_real_number(a[1]) else 1e-10

    def small(x):
        return 0 if abs(nb.float_of(x)) < delta else x

    def chop(x):
        if type(x) is Cplx:
            return make_complex(small(x.re), small(x.im))
        return small(x)
    return map_numbers(a[0], chop)


@builtin("Rationalize", args=(1, 2))
def _rationalize(ev, ex):
    a = ex.args
    if len(a) == 2 and not (is_real_number(a[1]) and nb.sign(a[1]) >= 0):
        return None
    dx = None if len(a) == 1 else Fraction(nb.float_of(a[1])) if not is_rational(a[1]) \
        else Fraction(a[1])

    def rat(x):
        if type(x) is Cplx:
            return nb.cpx(rat(x.re), rat(x.im))
        return rationalize(x, dx)

    def walk(x):
        if is_list(x):
            return List([walk(y) for y in x.args])
        if dx and type(x) in (Expr, Symbol) and free_of_symbols(x):
            r = _rationalize_exact(ev, x, dx)
            if r is not None:
                return r
        return map_numbers(x, rat)
    return walk(a[0])


def _rationalize_exact(ev, x, dx):
    """An exact real quantity (Pi, Sqrt[2]) within dx > 0: from enough digits
    of its value that the interval's ends are known well past dx."""
    digits = max(30, 20 - (dx.numerator.bit_length() - dx.denominator.bit_length()) * 3 // 10)
    v = n_digits(ev, x, digits)
    if type(v) is not BigReal:
        return None
    exact = nb.exact_value(v)
    return norm_rational(simplest_between(exact - dx, exact + dx))


def rationalize(x, dx):
    """The rational the language gives for the real x: within dx of it, the
    one with the smallest denominator; with no dx, a rational p/q closer than
    10^-4/q^2 if there is one (else x itself); dx 0, the simplest rational
    that is the same number at x's precision."""
    exact = nb.exact_value(x)
    if dx is None:
        bound = Fraction(1, 10 ** 4)
        for p, q in _convergents(exact):
            if q >= 1 << 26:
                break
            if abs(exact - Fraction(p, q)) < bound / (q * q):
                return norm_rational(Fraction(p, q))
        return x
    if dx == 0:
        dx = _half_ulp(x, exact)
    return norm_rational(simplest_between(exact - dx, exact + dx))


def _half_ulp(x, exact):
    if type(x) is BigReal:
        return abs(exact) * Fraction(10) ** -int(x.digits) / 2
    return Fraction(math.ulp(x)) / 2


def _convergents(q):
    p0, q0, p1, q1 = 0, 1, 1, 0
    while True:
        a = q.numerator // q.denominator
        p0, q0, p1, q1 = p1, q1, a * p1 + p0, a * q1 + q0
        yield p1, q1
        frac = q - a
        if frac == 0:
            return
        q = 1 / frac




MACHINE_PRECISION = Symbol("MachinePrecision")


def _precisions(e, out):
    """The precision of each inexact number in e (None: a machine one)."""
    if is_number(e):
        if type(e) is Cplx:
            _precisions(e.re, out)
            _precisions(e.im, out)
        elif type(e) is float or type(e) is BigReal and e.digits == nb.MACHINE_DIGITS:
            out.append((None, e))
        elif type(e) is BigReal:
            out.append((e.digits, e))
    elif type(e) is Expr:
        _precisions(e.head, out)
        for a in e.args:
            _precisions(a, out)
    return out


@builtin("Precision", args=1)
def _precision(ev, ex):
    ps = _precisions(ex.args[0], [])
    if not ps:
        return INFINITY
    if any(d is None for d, _ in ps):
        return MACHINE_PRECISION
    # a zero has an accuracy and no significant digits: Precision[0``20] is 0.
    return float(min(0 if x.value == 0 else d for d, x in ps))


@builtin("MachineNumberQ", args=1)
def _machine_number_q(ev, ex):
    # a double, not a number of machine precision beyond the doubles' range
    x = ex.args[0]
    parts = (x.re, x.im) if type(x) is Cplx else (x,)
    return boolean(all(type(p) is float for p in parts))


@builtin(("ExactNumberQ", "InexactNumberQ"), args=1)
def _exactness_q(ev, ex):
    x = ex.args[0]
    return boolean(is_number(x) and is_exact(x) == (ex.head.name == "ExactNumberQ"))


@builtin("Accuracy", args=1)
def _accuracy(ev, ex):
    ps = _precisions(ex.args[0], [])
    if not ps:
        return INFINITY
    return min(_accuracy_of(d, x) for d, x in ps)


def _accuracy_of(d, x):
    """Digits after the point: the precision less the magnitude; a zero's
    is the smallest machine number's."""
    m = nb.mp()
    d = nb.MACHINE_DIGITS if d is None else d
    v = x.value if type(x) is BigReal else m.mpf(x)
    if v == 0:
        return -math.log10(nb.MIN_NORMAL) if type(x) is float else float(d)
    with m.workprec(64):
        return float(d - m.log10(abs(v)))


@builtin("SetPrecision", args=2)
def _set_precision(ev, ex):
    x, p = ex.args
    if p is MACHINE_PRECISION:
        return _n(ev, E("N", x))
    if is_real_number(p) and not is_rational(p):
        p = nb.float_of(p)
    if not (is_real_number(p) and 0 < nb.float_of(p) < 100000):
        ev.message("SetPrecision", "precbd", "Requested precision %s is not a machine-sized "
                   "real number." % message_form(p))
        return None
    d = float(p)

    def to(y):
        if type(y) is Cplx:
            return nb.cpx(to(y.re), to(y.im))
        m = nb.mp()
        with m.workprec(nb.bits(d)):
            v = m.mpf(y) if type(y) is float else \
                (+y.value if type(y) is BigReal else nb.to_mpf(y, d))
        return BigReal(v, d)

    def walk(y):
        if is_number(y):
            return to(y)
        if type(y) in (Expr, Symbol) and free_of_symbols(y):
            v = n_digits(ev, _exact(y), max(int(math.ceil(d)), 1))
            if is_number(v):
                return to(v)
        if type(y) is Expr:
            return Expr(walk(y.head), [walk(a) for a in y.args])
        return y
    return walk(x)


def _numeric_leaves(e):
    """Numbers and numeric constants under any heads (HypergeometricPFQ of
    lists)."""
    if type(e) is Expr:
        return type(e.head) is Symbol and all(_numeric_leaves(a) for a in e.args)
    return is_number(e) or free_of_symbols(e)


def _exact(e):
    """e with its inexact numbers as the exact rationals they are."""
    return map_numbers(e, lambda y: nb.cpx(norm_rational(nb.exact_value(y.re)),
                                           norm_rational(nb.exact_value(y.im)))
                       if type(y) is Cplx else norm_rational(nb.exact_value(y)))


_SIGN_TESTS = {"Positive": "Greater", "Negative": "Less", "NonNegative": "GreaterEqual",
               "NonPositive": "LessEqual"}


@builtin(tuple(_SIGN_TESTS), LISTABLE, args=1)
def _sign_test(ev, ex):
    """True or False for a real number or numeric quantity, decided as the
    comparison with 0 is; a complex number is none of them."""
    x = ex.args[0]
    if type(x) is Cplx:
        return FALSE
    if not (is_number(x) or free_of_symbols(x) or infinity_sign(x)):
        return None
    r = ev.evaluate(E(_SIGN_TESTS[ex.head.name], x, 0))
    return r if r is TRUE or r is FALSE else None


@value("$MachineEpsilon")
def _machine_epsilon(ev):
    return 2.0 ** -52


@value("$MaxMachineNumber")
def _max_machine_number(ev):
    return sys.float_info.max


@value("$MinMachineNumber")
def _min_machine_number(ev):
    return nb.MIN_NORMAL


def _real_value(ev, x):
    """x as a real number when it is one or a numeric quantity, else None."""
    if is_real_number(x):
        return x
    if type(x) is not Cplx and (free_of_symbols(x) or infinity_sign(x)):
        s = infinity_sign(x)
        if s:
            return math.inf * s
        v = num_value(ev, x)
        return v if is_real_number(v) else None
    return None


@builtin("UnitStep", LISTABLE, ORDERLESS, args=ANY)
def _unit_step(ev, ex):
    vs = [_real_value(ev, x) for x in ex.args]
    if any(v is not None and nb.sign(v) < 0 for v in vs):
        return 0
    return 1 if all(v is not None for v in vs) else None


@builtin(("KroneckerDelta", "DiscreteDelta"), ORDERLESS, args=ANY)
def _delta(ev, ex):
    a = ex.args
    if ex.head.name == "KroneckerDelta" and len(a) == 1 or ex.head.name == "DiscreteDelta":
        a = a + (0,)
    if all(same(x, a[0]) for x in a):
        return 1
    numbers = [x for x in a if is_number(x)]
    if any(ev.evaluate(E("Equal", x, numbers[0])) is FALSE for x in numbers):
        return 0
    return None


@builtin("Clip", args=(1, 3))
def _clip(ev, ex):
    a = ex.args
    x = a[0]
    lo, hi = (a[1].args if len(a) >= 2 and is_list(a[1]) and len(a[1].args) == 2
              else (-1, 1) if len(a) == 1 else (None, None))
    if lo is None:
        return None
    below, above = (a[2].args if len(a) == 3 and is_list(a[2]) and len(a[2].args) == 2
                    else (lo, hi) if len(a) < 3 else (None, None))
    if below is None:
        return None

    def clip(y):
        if is_list(y):
            return List([clip(z) for z in y.args])
        v, vl, vh = (_real_value(ev, t) for t in (y, lo, hi))
        if v is None or vl is None or vh is None:
            raise ValueError
        return below if nb.compare(v, vl) < 0 else above if nb.compare(v, vh) > 0 else y
    try:
        return clip(x)
    except ValueError:
        return None


@builtin("Rescale", args=(1, 3))
def _rescale(ev, ex):
    """(x - min)/(max - min), carried on to [ymin, ymax]; a list alone by
    its own least and greatest."""
    a = ex.args
    x = a[0]
    if len(a) == 1:
        if not is_list(x) or not x.args:
            return None
        lo, hi = ev.evaluate(E("Min", x)), ev.evaluate(E("Max", x))
    elif is_list(a[1]) and len(a[1].args) == 2:
        lo, hi = a[1].args
    else:
        return None
    y0, y1 = a[2].args if len(a) == 3 and is_list(a[2]) and len(a[2].args) == 2 else (0, 1)
    if len(a) == 3 and not (is_list(a[2]) and len(a[2].args) == 2):
        return None

    def scale(t):
        if is_list(t):
            return List([scale(z) for z in t.args])
        return E("Plus", y0, E("Times", E("Plus", y1, E("Times", -1, y0)),
                               E("Plus", t, E("Times", -1, lo)),
                               E("Power", E("Plus", hi, E("Times", -1, lo)), -1)))
    return ev.evaluate(scale(x))


@builtin("MantissaExponent", LISTABLE, args=(1, 2))
def _mantissa_exponent(ev, ex):
    """{m, e} with x = m b^e and 1/b <= |m| < 1."""
    a = ex.args
    x, base = a[0], (a[1] if len(a) == 2 else 10)
    if type(base) is not int or base < 2 or not is_real_number(x) or nb.is_zero(x):
        return None
    e = leading_exponent(abs(nb.exact_value(x)), base)
    m = nb.exact_value(x) / Fraction(base) ** e
    if is_rational(x):
        return List([norm_rational(m), e])
    return List([nb.numeric(m, None if type(x) is float else x.digits), e])
