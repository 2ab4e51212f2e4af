"""Exact roots of rationals, with the perfect powers taken out."""
from fractions import Fraction

from .expr import Expr, Cplx, norm_rational, POWER, TIMES
from . import numbers as nb


_KNOWN = {}


def exact_root(b, x):
    """exact_root's answers for small bases are kept: Sqrt[2] in a long
    table is reduced once (expressions are never changed in place)."""
    key = (type(b), b, x)
    r = _KNOWN.get(key)
    if r is None:
        r = _exact_root(b, x)
        if len(_KNOWN) < 4096 and abs(b.numerator) < 1 << 64 and b.denominator < 1 << 64:
            _KNOWN[key] = r
    return r


def _exact_root(b, x):
    """A rational to a non-integer rational power, with the perfect powers
    taken out as the language does: 8^(1/2) is 2*2^(1/2), (-8)^(1/3) is
    2*(-1)^(1/3), 4^(1/3) is 2^(2/3), (2/3)^(1/2) stays."""
    q = Fraction(b)
    if q > 0 and x < 0:
        b, x, q = nb.reciprocal(b), -x, 1 / q
    k = x.numerator // x.denominator
    f = x - k
    cn, mn = _take_powers(abs(q.numerator), f.denominator)
    cd, md = _take_powers(q.denominator, f.denominator)
    coeff = nb.mul(nb.int_power(b, k), norm_rational(Fraction(cn, cd) ** f.numerator))
    factors = []
    if q < 0:
        # (-c^n m)^f is c^(n f) (-m)^f for c > 0; the sign stays with what is left
        if f.denominator == 2:
            coeff = nb.mul(coeff, Cplx(0, 1))
        else:
            factors.append(Expr(POWER, (-norm_rational(Fraction(mn, md)), f)))
            mn = md = 1
    if md == 1 and mn != 1:
        coeff = _reduced_power(mn, f, 1, coeff, factors)
    elif mn == 1 and md != 1:
        coeff = _reduced_power(md, f, -1, coeff, factors)
    elif mn != 1:
        factors.append(Expr(POWER, (Fraction(mn, md), f)))
    if not factors:
        return coeff
    if coeff == 1 and type(coeff) is int:
        return factors[0] if len(factors) == 1 else Expr(TIMES, factors)
    return Expr(TIMES, [coeff] + factors)


def _reduced_power(m, f, sign, coeff, factors):
    """m^(sign*f), m a perfect power rewritten on its root; gives the new
    coefficient and appends the power that is left."""
    c, j = _perfect_power(m)
    e = f * j
    k = e.numerator // e.denominator
    e -= k
    coeff = nb.mul(coeff, nb.int_power(c, sign * k))
    if e:
        cn, mn = _take_powers(c, e.denominator)
        coeff = nb.mul(coeff, nb.int_power(cn, sign * e.numerator))
        if mn != 1 and mn != c:
            return _reduced_power(mn, e, sign, coeff, factors)
        if mn != 1:
            factors.append(Expr(POWER, (mn, sign * e)))
    return coeff


_SMALL_PRIMES = [p for p in range(2, 1000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def _take_powers(n, q):
    """(a, m) with n = a^q * m: the q-th powers of small primes and a cofactor
    that is a q-th power go into a."""
    a, m = 1, n
    for p in _SMALL_PRIMES:
        pq = p ** q
        if pq > m:
            break
        while m % pq == 0:
            m //= pq
            a *= p
    r = int_root(m, q)
    if r is not None and r > 1:
        return a * r, 1
    return a, m


def _perfect_power(n):
    """(c, j) with n = c^j and j as large as it can be."""
    limit = n.bit_length() if n.bit_length() <= 2000 else 64
    for j in _SMALL_PRIMES:
        if j > limit:
            break
        r = int_root(n, j)
        if r is not None and r > 1:
            c, i = _perfect_power(r)
            return c, i * j
    return n, 1


def int_root(n, k):
    """The exact k-th root of n >= 0, or None."""
    if n < 2:
        return n
    if n.bit_length() <= 900 and n.bit_length() // k < 50:
        r = int(round(n ** (1.0 / k)))
    else:
        r = 1 << -(-n.bit_length() // k)
        while True:
            s = ((k - 1) * r + n // r ** (k - 1)) // k
            if s >= r:
                break
            r = s
    for c in (r - 1, r, r + 1):
        if c >= 0 and c ** k == n:
            return c
    return None
