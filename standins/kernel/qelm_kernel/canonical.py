"""The canonical forms of Plus, Times and Power, built without the algebra
library (exact roots aside, which take their perfect powers out)."""
import math
from fractions import Fraction

from .expr import (Expr, Symbol, Cplx, is_number, is_exact, is_real_number, is_rational,
                   norm_rational, PLUS, TIMES, POWER, INFINITY, CINFINITY, INDET)
from . import numbers as nb
from .printer import message_form
from .ordering import order_key, safe_sorted
from .exact_roots import exact_root
from .registry import MACHINE

def message(ev, sym, tag, text):
    # ev: where the builders' messages go (None where none can arise)
    if ev is not None:
        ev.message(sym, tag, text)


def is_inf(x):
    return x is INFINITY or (type(x) is Expr and x.head is TIMES and len(x.args) == 2
                             and is_real_number(x.args[0]) and x.args[1] is INFINITY)


def splice(h, args):
    """Nested calls of h with their arguments in their place: what Flat means."""
    out = []
    for a in args:
        if type(a) is Expr and a.head is h:
            out.extend(a.args)
        else:
            out.append(a)
    return out


def build_plus(args, ev):
    if len(args) > 2 and set(map(type, args)) == {int}:
        # long sums of integers (machine-made commands): one addition
        return sum(args)
    flat = splice(PLUS, args)
    num = 0
    inexact = False
    terms = {}
    order = []
    special = []
    for a in flat:
        if is_number(a):
            if not is_exact(a):
                inexact = True
            num = nb.add(num, a)
            continue
        if a is INDET:
            return INDET
        if a is CINFINITY:
            special.append(a)
            continue
        c, t = split_coeff(a)
        key = t
        if key in terms:
            terms[key] = nb.add(terms[key], c)
        else:
            terms[key] = c
            order.append(key)
    if special:
        if len(special) > 1 or any(t is INFINITY for t in order):
            message(ev, "Infinity", "indet", "Indeterminate expression %s encountered."
                    % message_form(Expr(PLUS, flat)))
            return INDET
        return CINFINITY
    if INFINITY in terms:
        c = terms[INFINITY]
        if nb.is_zero(c):
            message(ev, "Infinity", "indet", "Indeterminate expression %s encountered."
                    % message_form(Expr(PLUS, [t for t in flat if is_inf(t)])))
            return INDET
        if is_real_number(c):
            num = 0
            inexact = False
            terms[INFINITY] = 1 if nb.sign(c) > 0 else -1
    out = []
    for t in order:
        c = terms[t]
        if nb.is_zero(c) and is_exact(c):
            continue
        if nb.is_zero(c):
            inexact = True
            continue
        out.append(make_term(c, t))
    if not (nb.is_zero(num) and is_exact(num)) or (inexact and not out):
        out.append(num)
    elif inexact and is_exact(num):
        pass
    if not out:
        return 0
    if len(out) == 1:
        return out[0]
    return Expr(PLUS, safe_sorted(out, order_key))


def split_coeff(a):
    if type(a) is Expr and a.head is TIMES and a.args and is_number(a.args[0]):
        rest = a.args[1:]
        return a.args[0], rest[0] if len(rest) == 1 else Expr(TIMES, rest)
    return 1, a


def make_term(c, t):
    if c == 1 and type(c) is int:
        return t
    if type(t) is Expr and t.head is TIMES:
        return Expr(TIMES, (c,) + t.args)
    return Expr(TIMES, (c, t))


def split_power(a):
    if type(a) is Expr and a.head is POWER and len(a.args) == 2:
        return a.args[0], a.args[1]
    return a, 1


def build_times(args, ev):
    flat = splice(TIMES, args)
    num = 1
    bases = {}
    order = []
    zero = None
    cinf = False
    inf = False
    for a in flat:
        if is_number(a):
            if nb.is_zero(a):
                zero = a if zero is None or is_exact(zero) else zero
            num = nb.mul(num, a)
            continue
        if a is INDET:
            return INDET
        if a is CINFINITY:
            cinf = True
            continue
        if a is INFINITY:
            inf = True
            continue
        b, x = split_power(a)
        if is_number(b) and is_number(x) and type(x) is not int:
            key = b
        else:
            key = b
        if key in bases and not (is_number(b) and not is_exact(b)):
            bases[key] = add_exponents(bases[key], x, ev)
        elif key in bases:
            bases[key] = add_exponents(bases[key], x, ev)
        else:
            bases[key] = x
            order.append(key)
    if zero is not None:
        if cinf or inf:
            # the product as it would stand, in canonical order: 0 Infinity
            message(ev, "Infinity", "indet", "Indeterminate expression %s encountered."
                    % message_form(Expr(TIMES, safe_sorted(flat, order_key))))
            return INDET
        # 0 times anything finite; an inexact zero stays inexact, and a
        # complex one among numbers alone (0.*I is 0. + 0.*I)
        if is_exact(zero):
            return 0
        return num if type(num) is Cplx and not order else zero
    out = []
    for b in order:
        x = bases[b]
        if is_exact(x) and x == 0:
            continue
        p = build_power(b, x, ev) if (is_number(b) or type(x) is not int) else \
            (b if x == 1 else Expr(POWER, (b, x)))
        if is_number(p):
            num = nb.mul(num, p)
        elif type(p) is Expr and p.head is TIMES:
            for f in p.args:
                if is_number(f):
                    num = nb.mul(num, f)
                else:
                    out.append(f)
        else:
            out.append(p)
    if cinf:
        return CINFINITY
    if inf:
        if is_real_number(num):
            s = nb.sign(num)
            num = 1 if s > 0 else -1
        out.append(INFINITY)
    if out and is_number(num) and is_exact(num) and (len(out) > 1 or num not in (1, -1)):
        num, out = _join_surds(num, out, ev)
    if is_rational(num) and num not in (1, -1):
        num = _absorb_into_power(num, out, ev)
    if len(out) > 1:
        merged = _trig_quotients(out)
        if merged is not None:
            return build_times([num] + merged, ev)
    if not out:
        return num
    if num == -1 and type(num) is int and len(out) == 1 and type(out[0]) is Expr \
            and out[0].head is PLUS:
        # -(a + b) is -a - b
        return build_plus([build_times([-1, t], ev) for t in out[0].args], ev)
    out = safe_sorted(out, order_key)
    if not (num == 1 and type(num) is int):
        out.insert(0, num)
    if len(out) == 1:
        return out[0]
    return Expr(TIMES, out)


# 1/Sin[x] is Csc[x], 1/Tan[x]^2 is Cot[x]^2: a negative integer power of a
# trigonometric function is a power of its reciprocal
_RECIPROCAL = {"Sin": "Csc", "Cos": "Sec", "Tan": "Cot", "Cot": "Tan", "Sec": "Cos", "Csc": "Sin",
               "Sinh": "Csch", "Cosh": "Sech", "Tanh": "Coth", "Coth": "Tanh", "Sech": "Cosh",
               "Csch": "Sinh"}
# Sin[x]/Cos[x] is Tan[x]: the pairs whose product is a third function
_QUOTIENT = {("Sin", "Sec"): "Tan", ("Cos", "Csc"): "Cot",
             ("Sinh", "Sech"): "Tanh", ("Cosh", "Csch"): "Coth"}


def _trig_power(f):
    """(name, angle, positive integer exponent) of a trigonometric factor."""
    b, x = split_power(f)
    if type(b) is Expr and type(b.head) is Symbol and b.head.name in _RECIPROCAL \
            and len(b.args) == 1 and type(x) is int and x > 0:
        return b.head.name, b.args[0], x
    return None


def _trig_quotients(out):
    """The factors with one pair of _QUOTIENT's made its third function
    (Sin[x]^3*Sec[x] is Sin[x]^2*Tan[x]), or None where there is none."""
    found = {}
    for i, f in enumerate(out):
        t = _trig_power(f)
        if t is not None:
            found[(t[0], t[1])] = (i, t[2])
    for (a, b), c in _QUOTIENT.items():
        for (name, u), (i, m) in found.items():
            if name != a or (b, u) not in found:
                continue
            j, n = found[(b, u)]
            k = min(m, n)
            rest = [f for idx, f in enumerate(out) if idx not in (i, j)]
            for nm, e in ((a, m - k), (b, n - k)):
                if e:
                    rest.append(Expr(POWER, (Expr(Symbol(nm), (u,)), e)) if e > 1 else Expr(Symbol(nm), (u,)))
            rest.append(Expr(POWER, (Expr(Symbol(c), (u,)), k)) if k > 1 else Expr(Symbol(c), (u,)))
            return rest
    return None


def _is_surd(f):
    return type(f) is Expr and f.head is POWER and type(f.args[1]) is Fraction \
        and type(f.args[0]) in (int, Fraction) and f.args[0] > 0


def _content(num):
    """(P, d) with num = z/d, z a Gaussian integer whose parts have the
    greatest common divisor P: what a root's base can share with an exact
    rational or complex rational coefficient."""
    if type(num) is Cplx:
        re, im = Fraction(num.re), Fraction(num.im)
        d = re.denominator * im.denominator // math.gcd(re.denominator, im.denominator)
        return math.gcd(int(re * d), int(im * d)), d
    q = Fraction(num)
    return abs(q.numerator), q.denominator


def _surd_coefficient(num, f, ev):
    """num*f with one form for every way of writing it (Sqrt[2]/2 and
    1/Sqrt[2], (I/2)*Sqrt[2] and I/Sqrt[2], 2/Sqrt[6] and Sqrt[2/3]): a root
    in the numerator takes in what its base shares with the coefficient's
    denominator, one in the denominator what it shares with the
    coefficient's numerator, so no form is left that another reduces to."""
    b, e = f.args
    p, d = _content(num)
    if type(b) is int and 0 < e < 1 and d % b == 0:
        # 2^(1/3)/2 is 2^(-2/3), 2^(1/3)/4 is 1/(2*2^(2/3))
        return nb.mul(num, b), Expr(POWER, (b, e - 1))
    if type(b) is int and -1 < e < 0 and p % b == 0:
        # 4/2^(1/3) is 2*2^(2/3)
        return nb.mul(num, Fraction(1, b)), Expr(POWER, (b, e + 1))
    if e not in (Fraction(1, 2), Fraction(-1, 2)):
        return num, f
    r = Fraction(b) if e > 0 else 1 / Fraction(b)
    g = math.gcd(d, r.numerator)
    h = math.gcd(p, r.denominator)
    if g == 1 and h == 1:
        return num, f
    # Sqrt[6]/2 is Sqrt[3/2], Sqrt[2/3]/2 is 1/Sqrt[6], 2/Sqrt[6] is Sqrt[2/3]
    r = Fraction(r.numerator // g * h, r.denominator // h * g)
    num = nb.mul(num, norm_rational(Fraction(g, h)))
    root = build_power(norm_rational(r), Fraction(1, 2), ev)
    if type(root) is Expr and root.head is TIMES:
        return nb.mul(num, root.args[0]), root.args[1]
    return num, root


def _join_surds(num, out, ev):
    """Sqrt[2]*Sqrt[3] is Sqrt[6], Sqrt[3]/Sqrt[2] is Sqrt[3/2]: roots of
    positive rationals of one degree are one root; each root left takes
    its share of the coefficient (_surd_coefficient)."""
    surds = [i for i, f in enumerate(out) if _is_surd(f)]
    if not surds:
        return num, out
    if len(surds) > 1:
        groups = {}
        rest = []
        for f in out:
            if _is_surd(f):
                groups.setdefault(abs(f.args[1]), []).append(f)
            else:
                rest.append(f)
        if any(len(g) > 1 for g in groups.values()):
            joined = [num]
            for e, g in groups.items():
                base = Fraction(1)
                for f in g:
                    base *= Fraction(f.args[0]) if f.args[1] > 0 else 1 / Fraction(f.args[0])
                joined.append(build_power(norm_rational(base), e, ev))
            r = build_times(joined + rest, ev)
            if type(r) is Expr and r.head is TIMES and is_number(r.args[0]):
                return r.args[0], list(r.args[1:])
            return (r, []) if is_number(r) else (1, list(r.args) if type(r) is Expr and r.head is TIMES else [r])
    out = list(out)
    for i in surds:
        num, out[i] = _surd_coefficient(num, out[i], ev)
    return num, out


def _absorb_into_power(num, out, ev):
    """2*2^x is 2^(1 + x) and 2^x/2 is 2^(-1 + x): a rational coefficient
    whose numerator or denominator is the base of a power of a symbolic
    exponent joins it. What is left of the coefficient is returned."""
    q = Fraction(num)
    for i, f in enumerate(out):
        if not (type(f) is Expr and f.head is POWER and type(f.args[0]) is int
                and f.args[0] > 1 and not is_number(f.args[1])):
            continue
        b, x = f.args
        if abs(q.numerator) == b:
            step, q = 1, Fraction(1 if q > 0 else -1, q.denominator)
        elif q.denominator == b:
            step, q = -1, Fraction(q.numerator)
        else:
            continue
        out[i] = build_power(b, build_plus([step, x], ev), ev)
        break
    return norm_rational(q)


def add_exponents(a, b, ev):
    if is_number(a) and is_number(b):
        return nb.add(a, b)
    return build_plus([a, b], ev)


def build_power(b, x, ev):
    """Power with the simplifications that need no algebra library, or the
    library's answer for exact roots."""
    if type(x) is int:
        if x == 1:
            return b
        if x == 0:
            if is_number(b) and nb.is_zero(b):
                message(ev, "Power", "indet", "Indeterminate expression 0^0 encountered.")
                return INDET
            if b is INFINITY or b is CINFINITY or is_inf(b):
                message(ev, "Power", "indet", "Indeterminate expression %s encountered."
                        % message_form(Expr(POWER, (b, 0))))
                return INDET
            return 1 if is_exact(b) or not is_number(b) else nb.numeric(1, nb.digits_of(b))
    if is_number(b) and is_number(x):
        if nb.is_zero(b):
            if type(x) is Cplx:
                return None
            s = nb.sign(x)
            if s < 0:
                message(ev, "Power", "infy", "Infinite expression %s encountered."
                        % ("1/" + message_form(b if x == -1 else Expr(POWER, (b, nb.neg(x))))))
                return CINFINITY
            if s == 0:
                message(ev, "Power", "indet", "Indeterminate expression %s encountered."
                        % message_form(Expr(POWER, (b, x))))
                return INDET
            return b if is_exact(x) else (0.0 if type(b) is int else b)
        if is_exact(b) and type(x) is int:
            return nb.int_power(b, x)
        if not is_exact(b) or not is_exact(x):
            r = nb.inexact_power(b, x)
            if r is not None:
                return r
        if is_exact(b) and type(x) is Fraction and type(b) is not Cplx:
            return exact_root(b, x)
        if type(x) is Fraction and type(b) is Cplx and b.re == 0 and type(b.im) is int \
                and b.im in (1, -1):
            # a root of I is a root of -1: Sqrt[I] is (-1)^(1/4)
            return build_power(-1, x * b.im / 2, ev)
        return Expr(POWER, (b, x))
    if x is INFINITY or is_inf(x) and x.args[0] == -1:
        r = _to_infinity(b, 1 if x is INFINITY else -1, ev)
        if r is not None:
            return r
    if b is INFINITY and is_real_number(x):
        s = nb.sign(x)
        return INFINITY if s > 0 else 0
    if b is CINFINITY and is_real_number(x):
        return CINFINITY if nb.sign(x) > 0 else 0
    if type(x) is int and x < 0 and type(b) is Expr and type(b.head) is Symbol \
            and b.head.name in _RECIPROCAL and len(b.args) == 1:
        r = Expr(Symbol(_RECIPROCAL[b.head.name]), b.args)
        return r if x == -1 else Expr(POWER, (r, -x))
    if type(b) is Expr and b.head is POWER and type(x) is int:
        return build_power(b.args[0], mul_exponents(b.args[1], x, ev), ev)
    if type(b) is Expr and b.head is POWER and is_number(x) and is_real_number(b.args[1]) \
            and is_rational(b.args[1]) and -1 < b.args[1] <= 1 and is_real_number(x):
        # (x^a)^b = x^(a b) for -1 < a <= 1 and real b; not for a = -1, where
        # Sqrt[1/x] and 1/Sqrt[x] differ at the negative reals
        return build_power(b.args[0], mul_exponents(b.args[1], x, ev), ev)
    if type(b) is Expr and b.head is TIMES and type(x) is int:
        return build_times([build_power(f, x, ev) for f in b.args], ev)
    if type(b) is Expr and b.head is TIMES and is_rational(b.args[0]) and b.args[0] < 0 \
            and type(x) is Fraction and x.denominator == 2 and all(_is_constant(f) for f in b.args[1:]):
        # Sqrt[-Pi] is I*Sqrt[Pi]: a negative numeric quantity's square root
        return build_times([build_power(-1, x, ev),
                            build_power(build_times([-b.args[0]] + list(b.args[1:]), ev), x, ev)], ev)
    if type(b) is Expr and b.head is TIMES and is_rational(b.args[0]) and b.args[0] not in (1, -1) \
            and is_rational(x):
        # Sqrt[2 x] is Sqrt[2]*Sqrt[x], Sqrt[-4 x] is 2*Sqrt[-x]: the rational
        # factor's size comes out of a root, its sign stays in
        c, rest = b.args[0], list(b.args[1:])
        r = _root_of_constants(c, rest, x, ev)
        if r is not None:
            return r
        if c < 0:
            c, rest = -c, [-1] + rest
        return build_times([build_power(c, x, ev), build_power(build_times(rest, ev), x, ev)], ev)
    if b == 1 and type(b) is int:
        return 1
    if type(b) is Fraction and b.numerator == 1 and b > 0:
        # (1/2)^x is 2^-x
        return build_power(b.denominator, build_times([-1, x], ev), ev)
    if b is Symbol("E") and type(x) is Expr and x.head is Symbol("Log") and len(x.args) == 1:
        return x.args[0]
    if b is Symbol("E") and type(x) is Expr and x.head is TIMES and len(x.args) == 2 \
            and is_rational(x.args[0]) and type(x.args[1]) is Expr \
            and x.args[1].head is Symbol("Log") and len(x.args[1].args) == 1:
        # E^(2 Log[x]) is x^2
        return build_power(x.args[1].args[0], x.args[0], ev)
    return Expr(POWER, (b, x))


def _to_infinity(b, s, ev):
    """b^Infinity (s = 1) or b^-Infinity (s = -1) for an exact number or a
    numeric constant b: Infinity, 0 or ComplexInfinity by the size of b;
    None for anything else."""
    if type(b) is Symbol and b.name in MACHINE:
        # the constants are positive
        size, positive = MACHINE[b.name], True
    elif is_number(b) and is_exact(b):
        size, positive = abs(nb.to_complex(b)), type(b) is not Cplx and b > 0
    else:
        return None
    if size == 1:
        message(ev, "Power", "indet", "Indeterminate expression %s encountered."
                % message_form(Expr(POWER, (b, INFINITY if s > 0 else Expr(TIMES, (-1, INFINITY))))))
        return INDET
    if size == 0:
        if s > 0:
            return 0
        message(ev, "Power", "infy", "Infinite expression 1/0^Infinity encountered.")
        return CINFINITY
    if (size > 1) == (s > 0):
        return INFINITY if positive else CINFINITY
    return 0


def _root_of_constants(c, rest, x, ev):
    """Sqrt[2 Pi] stays whole, as the language keeps a root of a numeric
    product; only the rational's perfect powers come out (Sqrt[8 Pi] is
    2*Sqrt[2*Pi]). None where the product has symbols or the exponent is
    not 1/n or -1/n."""
    if c < 0 or x.numerator not in (1, -1) or not all(_is_constant(f) for f in rest):
        return None
    root = exact_root(c, Fraction(1, x.denominator))
    k = root if is_rational(root) else (
        root.args[0] if type(root) is Expr and root.head is TIMES and is_rational(root.args[0]) else 1)
    inner = build_times([nb.mul(c, nb.reciprocal(nb.int_power(k, x.denominator)))] + rest, ev)
    factors = [nb.int_power(k, x.numerator), Expr(POWER, (inner, x))]
    return build_times(factors, ev) if k != 1 else factors[1]


def _is_constant(f):
    # Pi, E... and their powers: what a root keeps whole
    if type(f) is Expr and f.head is POWER and is_rational(f.args[1]):
        f = f.args[0]
    return type(f) is Symbol and f.name in MACHINE


def mul_exponents(a, b, ev):
    if is_number(a) and is_number(b):
        return nb.mul(a, b)
    return build_times([a, b], ev)


_HALF = Fraction(1, 2)
_POSITIVE_CONSTANTS = frozenset(Symbol(n) for n in ("Pi", "E", "EulerGamma", "GoldenRatio",
                                                    "Catalan", "Degree"))


def join_constant_roots(r, ev):
    """A product of the library's with a square root of a rational and square
    roots of positive constants as one root, as the language writes its
    answers: Sqrt[2]*Sqrt[Pi] is Sqrt[2*Pi], Sqrt[2]/Sqrt[Pi] is Sqrt[2/Pi]."""
    if not (type(r) is Expr and r.head is TIMES):
        return r
    surds, consts, rest = [], [], []
    for f in r.args:
        b, x = split_power(f)
        if x in (_HALF, -_HALF) and _is_surd(f):
            surds.append(f)
        elif x in (_HALF, -_HALF) and b in _POSITIVE_CONSTANTS:
            consts.append(f)
        else:
            rest.append(f)
    if len(surds) != 1 or not consts:
        return r
    e = consts[0].args[1]
    inner = build_times([build_power(f.args[0], 1 if f.args[1] == e else -1, ev)
                         for f in surds + consts], ev)
    return build_times(rest + [build_power(inner, e, ev)], ev)
