"""Arithmetic on number atoms, done natively so that plain arithmetic never
waits for the computer-algebra library to load."""
import math
from fractions import Fraction

from .expr import BigReal, Cplx, is_exact, norm_rational, make_complex

LOG2_10 = math.log2(10)
# Exact results larger than this many bits are refused as an overflow
# rather than left to exhaust memory.
MAX_BITS = 1 << 26


# Beyond the doubles' normal range a machine computation gives a number of
# machine precision that is not a double (10.^-400, 2.^1100), as the language
# does; its digits mark it.
MIN_NORMAL = 2.2250738585072014e-308
MACHINE_DIGITS = 53 * math.log10(2)


class Overflow(Exception):
    pass


def machine_number(v):
    """The mpf v as a machine real: a double within the normal range, else a
    number of machine precision."""
    f = float(v)
    if f == 0 and v == 0 or MIN_NORMAL <= abs(f) < math.inf:
        return f
    m = mp()
    # a few guard bits, as the language's own numbers of machine precision have
    with m.workprec(64):
        return BigReal(+v, MACHINE_DIGITS)


def out_of_range(f):
    """True for a double that stands for no machine number: an overflow, an
    underflow (zero or denormal), not a number."""
    return not (MIN_NORMAL <= abs(f) < math.inf)


_mp = None


def mp():
    global _mp
    if _mp is None:
        import mpmath
        _mp = mpmath
    return _mp


def bits(digits):
    return max(int(math.ceil(digits * LOG2_10)) + 4, 8)


def make_bigreal(mant, exp, digits):
    """A literal of many digits, rounded once from its decimal form. The
    guard bits make it convert to exactly the double that the same text
    names (17-digit numbers from a caller that prints doubles)."""
    m = mp()
    with m.workprec(bits(digits) + 64):
        v = m.mpf("%se%d" % (mant, exp))
    return BigReal(v, float(digits))


def to_mpf(x, digits):
    m = mp()
    with m.workprec(bits(digits)):
        if type(x) is BigReal:
            return +x.value
        if type(x) is Fraction:
            return m.mpf(x.numerator) / x.denominator
        return m.mpf(x)


def kind(x):
    """0 exact, 1 big real, 2 machine real."""
    t = type(x)
    if t is float:
        return 2
    if t is BigReal:
        return 1
    if t is Cplx:
        return max(kind(x.re), kind(x.im))
    return 0


def digits_of(x):
    t = type(x)
    if t is BigReal:
        return x.digits
    if t is Cplx:
        ds = [digits_of(p) for p in (x.re, x.im) if type(p) is BigReal]
        return min(ds) if ds else None
    return None


def _prec(a, b):
    ds = [d for d in (digits_of(a), digits_of(b)) if d is not None]
    return min(ds) if ds else None


def _real_op(a, b, op):
    ka, kb = kind(a), kind(b)
    k = max(ka, kb)
    if k == 0:
        if op == "+":
            return norm_rational(Fraction(a) + Fraction(b)) if type(a) is Fraction or type(b) is Fraction else a + b
        return norm_rational(Fraction(a) * Fraction(b)) if type(a) is Fraction or type(b) is Fraction else a * b
    if k == 2:
        r = _machine_op(a, b, op)
        if r is not None:
            return r
        d = MACHINE_DIGITS
    else:
        d = _prec(a, b)
    m = mp()
    with m.workprec(bits(d) + 8):
        va, vb = to_mpf(a, d + 3), to_mpf(b, d + 3)
        v = va + vb if op == "+" else va * vb
        if d == MACHINE_DIGITS:
            return machine_number(v)
    with m.workprec(bits(d)):
        return BigReal(+v, d)


def _machine_op(a, b, op):
    """a op b in doubles; None when that leaves the machine range (the
    result is then computed with more range)."""
    try:
        if op == "*" and (type(a) is Fraction or type(b) is Fraction):
            # x*(p/q) as (x*p)/q: 7.*(1/3) is 7./3, rounded once
            q, x = (a, b) if type(a) is Fraction else (b, a)
            r = float_of(x) * q.numerator / q.denominator
        else:
            fa, fb = float_of(a), float_of(b)
            r = fa + fb if op == "+" else fa * fb
    except (OverflowError, Overflow):
        return None
    if not out_of_range(r):
        return r
    if type(a) is BigReal or type(b) is BigReal:
        return None
    if op == "+" or r != r or is_zero(a) or is_zero(b):
        # a sum of doubles that is zero or denormal is exact
        return r if r == r and abs(r) < math.inf else None
    return None


def float_of(x):
    t = type(x)
    if t is float:
        return x
    if t is BigReal:
        return float(x.value)
    if t is Fraction:
        try:
            return float(x)
        except OverflowError:
            raise Overflow()
    try:
        return float(x)
    except OverflowError:
        raise Overflow()


def cpx(re, im):
    """A complex number whose parts share one kind, as the reference system
    keeps them (1.5 + 2 I has an inexact imaginary part)."""
    kr, ki = kind(re), kind(im)
    if kr != ki:
        if kr == 2 or ki == 2:
            re, im = float_of(re), float_of(im)
        else:
            d = _prec(re, im)
            re = re if kr == 1 else BigReal(to_mpf(re, d), d)
            im = im if ki == 1 else BigReal(to_mpf(im, d), d)
    return make_complex(re, im)


def is_zero(x):
    if type(x) is Cplx:
        return False
    if type(x) is BigReal:
        return x.value == 0
    return x == 0


def add(a, b):
    if type(a) is Cplx or type(b) is Cplx:
        ar, ai = parts(a)
        br, bi = parts(b)
        return cpx(_real_op(ar, br, "+"), _real_op(ai, bi, "+"))
    return _real_op(a, b, "+")


def parts(x):
    if type(x) is Cplx:
        return x.re, x.im
    return x, 0


def neg(x):
    return mul(-1, x)


def mul(a, b):
    if type(a) is Cplx or type(b) is Cplx:
        ar, ai = parts(a)
        br, bi = parts(b)
        re = _real_op(_real_op(ar, br, "*"), neg_real(_real_op(ai, bi, "*")), "+")
        im = _real_op(_real_op(ar, bi, "*"), _real_op(ai, br, "*"), "+")
        return cpx(re, im)
    return _real_op(a, b, "*")


def neg_real(x):
    if type(x) is BigReal:
        # negation rounds to the working precision: at least the value's own
        with mp().workprec(max(x.value._mpf_[3], 53)):
            return BigReal(-x.value, x.digits)
    return -x


def sign(x):
    """Sign of a real number atom."""
    if type(x) is BigReal:
        return (x.value > 0) - (x.value < 0)
    return (x > 0) - (x < 0)


def compare(a, b):
    """-1, 0, 1 for real numbers."""
    ka, kb = kind(a), kind(b)
    if ka == 1 or kb == 1:
        d = _prec(a, b)
        va, vb = to_mpf(a, d), to_mpf(b, d)
    else:
        va, vb = a, b
    return (va > vb) - (va < vb)


def to_complex(x):
    r, i = parts(x)
    return complex(float_of(r), float_of(i))


def from_complex(z):
    if z.imag == 0:
        return z.real
    return Cplx(z.real, z.imag)


def int_power(base, n):
    """Exact base to an integer power; None when the result would be zero
    over zero."""
    if type(base) is Cplx:
        if base.re == 0 and base.im in (1, -1) and type(base.im) is int:
            # a power of I by its exponent modulo 4
            return (1, base, -1, neg(base))[n % 4]
        size = max(Fraction(p).numerator.bit_length() + Fraction(p).denominator.bit_length()
                   for p in (base.re, base.im))
        if size * abs(n) > MAX_BITS:
            raise Overflow()
        result = 1
        b = base
        k = abs(n)
        while k:
            if k & 1:
                result = mul(result, b)
            b = mul(b, b)
            k >>= 1
        if n < 0:
            return reciprocal(result)
        return result
    if base in (0, 1, -1):
        if base == 0:
            return 0 if n > 0 else None
        return base ** abs(n) if base == 1 else (1 if n % 2 == 0 else -1)
    q = Fraction(base)
    size = max(abs(q.numerator).bit_length(), q.denominator.bit_length())
    if size * abs(n) > MAX_BITS:
        raise Overflow()
    if n >= 0:
        return norm_rational(q ** n)
    return norm_rational(Fraction(1) / q ** (-n))


def reciprocal(x):
    if type(x) is Cplx:
        r, i = x.re, x.im
        den = add(mul(r, r), mul(i, i))
        inv = reciprocal(den)
        return make_complex(mul(r, inv), mul(neg_real(i), inv))
    if type(x) is float:
        return 1.0 / x
    if type(x) is BigReal:
        m = mp()
        with m.workprec(bits(x.digits)):
            return BigReal(1 / x.value, x.digits)
    return norm_rational(Fraction(1) / Fraction(x))


def inexact_power(base, e):
    """Power where at least one side is inexact; None when it is not a
    number (for instance 0. to a negative power)."""
    d = _prec(base, e)
    work = d
    if kind(base) == 2 or kind(e) == 2 or d is None:
        try:
            return _machine_real_power(base, e)
        except ZeroDivisionError:
            return None
        except OverflowError:
            # beyond the machine range: a machine-precision number, from
            # enough digits that it is the rounded true value
            d, work = MACHINE_DIGITS, 24
    m = mp()
    with m.workprec(bits(work)):
        if type(base) is Cplx or type(e) is Cplx:
            br, bi = parts(base)
            er, ei = parts(e)
            v = m.power(m.mpc(to_mpf(br, work), to_mpf(bi, work)),
                        m.mpc(to_mpf(er, work), to_mpf(ei, work)))
        else:
            vb, ve = to_mpf(base, work), to_mpf(e, work)
            if vb == 0 and ve < 0:
                return None
            v = m.power(vb, ve)
    with m.workprec(bits(d)):
        big = machine_number if d == MACHINE_DIGITS else (lambda y: BigReal(+y, d))
        if isinstance(v, m.mpc):
            if v.imag == 0:
                return big(v.real)
            return make_complex(big(v.real), big(v.imag))
        return big(v)




def _machine_real_power(base, e):
    if type(base) is Cplx or type(e) is Cplx:
        return _machine_power(to_complex(base), to_complex(e))
    b = float_of(base)
    x = float_of(e)
    if x == 0.5:
        # the square root is correctly rounded; the power of doubles is not
        r = math.sqrt(abs(b))
        return r if b >= 0 else Cplx(0.0, r)
    if b < 0 and x != int(x):
        if (2 * x) == int(2 * x):
            # (-1)^(k + 1/2) is +-I exactly: no rounding noise in the real part
            r = (-b) ** x
            if out_of_range(r):
                m = mp()
                with m.workprec(64):
                    r = machine_number(m.mpf(-b) ** m.mpf(x))
            return Cplx(0.0, r if int(2 * x) % 4 == 1 else neg_real(r))
        return _machine_power(complex(b), e if type(e) is Fraction else x)
    if type(e) is Fraction and e.denominator & (e.denominator - 1) and b > 0:
        # an exact exponent such as 1/3 is not a double: from its exact value
        return _machine_power(b, e)
    r = b ** x
    if out_of_range(r) and b != 0:
        raise OverflowError
    return r


def _machine_power(b, x):
    """A power of doubles (or of a double to an exact rational), rounded once
    from a more precise value: the machine's complex power is some units in
    the last place off."""
    if b == 0:
        return from_complex(b ** x)
    m = mp()
    with m.workprec(96):
        v = m.power(m.mpc(b) if type(b) is complex else m.mpf(b),
                    m.mpc(x) if type(x) is complex else
                    m.mpf(x.numerator) / x.denominator if type(x) is Fraction else m.mpf(x))
        z = complex(v)
        re, im = (v.real, v.imag) if isinstance(v, m.mpc) else (v, 0)
    if re != 0 and out_of_range(z.real) or im != 0 and out_of_range(z.imag):
        # beyond the machine range either way: the caller has more range
        raise OverflowError
    # a complex machine number stays one: (1. + 0.*I)^2 is 1. + 0.*I
    return Cplx(z.real, z.imag) if type(b) is complex or type(x) is complex else from_complex(z)


def numeric(x, digits=None):
    """The number as a machine real (digits None) or a big real."""
    if type(x) is Cplx:
        return make_complex(numeric(x.re, digits), numeric(x.im, digits)) \
            if not is_exact(x) or True else x
    if digits is None:
        if type(x) is BigReal:
            return x if x.digits == MACHINE_DIGITS else machine_number(x.value)
        try:
            f = float_of(x)
        except Overflow:
            f = math.inf
        if out_of_range(f) and x != 0 and type(x) is not float:
            return machine_number(to_mpf(x, MACHINE_DIGITS + 3))
        return f
    if type(x) is float:
        return x
    if type(x) is BigReal and x.digits <= digits:
        return x
    return BigReal(to_mpf(x, digits), float(digits))


def exact_value(x):
    """The exact rational value of a real number atom."""
    if type(x) is BigReal:
        man, exp = x.value.man_exp
        # the mantissa comes without its sign
        if x.value < 0:
            man = -man
        return Fraction(int(man)) * Fraction(2) ** int(exp)
    return Fraction(x)
