"""Integers: factorials, primes, divisibility."""
import math
from fractions import Fraction
from ..expr import (Expr, E, S, BigReal, Cplx, is_number, is_inexact, is_rational, is_real_number, FALSE,
                    TRUE, boolean, norm_rational)
from .. import numbers as nb
from ..expr import CINFINITY
from ..printer import message_form
from ..registry import builtin, LISTABLE, NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY, ANY, is_option
from ..bridge import Converter
from .common import (List, is_list, overflow, sympy_mod, free_of_symbols, LIBRARY_FAILURES,
                     n_digits, symbolic, inexact_value, inexact_arguments, Arity,
                     simplest_between, leading_exponent)


@builtin("Factorial", LISTABLE, NUMERIC_FUNCTION, sympy="factorial", args=1)
def _factorial(ev, ex):
    n = ex.args[0]
    if type(n) is int:
        if n < 0:
            return CINFINITY
        if n > 200000:
            return overflow(ev)
        return math.factorial(n)
    if type(n) is float:
        if n < 0 and n == int(n):
            return CINFINITY
        return inexact_value(Arity(None, "factorial"), [n])
    if type(n) is Fraction:
        if n.denominator == 2:
            # (1/2)! is Sqrt[Pi]/2, as Gamma gives it
            return ev.evaluate(E("Gamma", n + 1))
        return symbolic(ev, ex)
    return None


def _double_factorial(m, x):
    # 2^(x/2) Gamma[x/2 + 1] (2/Pi)^((1 - Cos[Pi x])/4), x!! at the integers
    return 2 ** (x / 2) * m.gamma(x / 2 + 1) * (2 / m.pi) ** ((1 - m.cospi(x)) / 4)


@builtin("Factorial2", LISTABLE, NUMERIC_FUNCTION, args=1)
def _factorial2(ev, ex):
    n = ex.args[0]
    if is_inexact(n):
        return inexact_value(Arity(None, _double_factorial), [n])
    if type(n) is int and 0 <= n <= 100000:
        r = 1
        while n > 1:
            r *= n
            n -= 2
        return r
    if type(n) is int and -100000 <= n < 0 and n % 2:
        # n!! = (n + 2)!!/(n + 2) below 1: (-1)!! is 1, (-5)!! is 1/3
        r = Fraction(1)
        for m in range(-1, n, -2):
            r /= m
        return norm_rational(r)
    return None


@builtin("Binomial", LISTABLE, NUMERIC_FUNCTION, sympy="binomial", args=2)
def _binomial(ev, ex):
    n, k = ex.args
    if type(n) is int and type(k) is int:
        if k < 0:
            return 0
        if n >= 0:
            if k > n:
                return 0
            if min(k, n - k) > 1000 and _log2_binomial(n, k) > nb.MAX_BITS:
                return overflow(ev)
            return math.comb(n, k)
    if any(type(x) is int and abs(x) > 200001 for x in (n, k)) and \
            not (type(n) is int and type(k) is int) and is_number(n) and is_number(k):
        # Gamma of a huge integer inside: left as it is
        return None
    if not is_number(n) and (k == 0 and type(k) is int or k == n):
        return 1
    if not is_number(n) and k == 1 and type(k) is int:
        return n
    if is_inexact(n) and is_number(k) or is_inexact(k) and is_number(n):
        # rounded once from mpmath's more precise value, not the library's doubles
        return inexact_value(Arity(None, "binomial"), inexact_arguments(ev, [n, k]))
    if is_number(n) and is_number(k) or type(n) is Expr or type(k) is Expr:
        return symbolic(ev, ex)
    return None


def _log2_binomial(n, k):
    return (math.lgamma(n + 1) - math.lgamma(k + 1) - math.lgamma(n - k + 1)) / math.log(2)


@builtin("Prime", LISTABLE, args=1)
def _prime(ev, ex):
    n = ex.args[0]
    if type(n) is int and n >= 1:
        if n > 10 ** 7:
            return None
        sp = sympy_mod()
        return int(sp.prime(n))
    if is_number(n):
        ev.message("Prime", "intpp", "Positive integer argument expected in %s." % message_form(ex))
    return None


@builtin("PrimeQ", LISTABLE, args=1, options=True)
def _primeq(ev, ex):
    gaussian = _gaussian_option(ex)
    if gaussian is None:
        return None
    n = ex.args[0]
    if type(n) is Cplx and _gaussian_integer(n):
        # a Gaussian integer is tested as one whatever the option says
        return boolean(_gaussian_prime(n.re, n.im))
    if type(n) is int:
        if gaussian:
            return boolean(_gaussian_prime(n, 0))
        if abs(n) < 2:
            return FALSE
        sp = sympy_mod()
        return boolean(sp.isprime(abs(n)))
    return FALSE


def _gaussian_option(ex):
    """The value of GaussianIntegers among the options (False without it);
    None for another option or a value that is not True or False."""
    value = False
    for r in ex.args[1:]:
        for rule in (r.args if is_list(r) else (r,)):
            if rule.args[0] is not S("GaussianIntegers") or rule.args[1] not in (TRUE, FALSE):
                return None
            value = rule.args[1] is TRUE
    return value


def _gaussian_integer(z):
    return type(z.re) is int and type(z.im) is int


def _gaussian_prime(a, b):
    """Whether a + b i is a Gaussian prime."""
    sp = sympy_mod()
    if a == 0 or b == 0:
        m = abs(a) + abs(b)
        return m % 4 == 3 and bool(sp.isprime(m))
    return bool(sp.isprime(a * a + b * b))


def _gaussian_divide(a, b, c, d):
    """(a + b i)/(c + d i) as (re, im) when it is a Gaussian integer, else None."""
    n = c * c + d * d
    re, im = a * c + b * d, b * c - a * d
    if re % n or im % n:
        return None
    return re // n, im // n


def _first_quadrant(a, b):
    """The associate of a + b i with a positive real part and an imaginary
    part that is not negative."""
    while not (a > 0 and b >= 0):
        a, b = b, -a
    return a, b


def _two_squares(p):
    """(x, y) with x^2 + y^2 = p, for a prime p = 1 modulo 4."""
    r = pow(int(sympy_mod().sqrt_mod(p - 1, p)), 1, p)
    a, b = p, r
    while b * b > p:
        a, b = b, a % b
    return b, math.isqrt(p - b * b)


def _gaussian_factors(a, b):
    """The unit and the [(prime, exponent)] of a nonzero Gaussian integer,
    primes in the first quadrant, in the order of their norms; None where
    that order and the others the language might list them in (by the
    rational prime under each, by real part) are not one order."""
    norm = a * a + b * b
    primes = []
    for p, e in sorted(sympy_mod().factorint(norm).items()):
        p = int(p)
        if p == 2:
            candidates = [(1, 1)]
        elif p % 4 == 3:
            candidates = [(p, 0)]
        else:
            x, y = _two_squares(p)
            candidates = sorted({_first_quadrant(x, y), _first_quadrant(y, x)})
        for c, d in candidates:
            k = 0
            while True:
                q = _gaussian_divide(a, b, c, d)
                if q is None:
                    break
                a, b = q
                k += 1
            if k:
                primes.append(((c, d), k, p))
    orders = [sorted(primes, key=key) for key in (
        lambda t: (t[0][0] ** 2 + t[0][1] ** 2, t[0]), lambda t: (t[2], t[0]), lambda t: t[0])]
    if any(o != orders[0] for o in orders):
        return None
    return (a, b), [(g, k) for g, k, _ in orders[0]]


def _gaussian_factor_list(n):
    unit, primes = n
    items = [] if unit == (1, 0) else [List([nb.cpx(*unit), 1])]
    return List(items + [List([nb.cpx(*g), k]) for g, k in primes])


def _int_args(ex):
    return all(type(a) is int for a in ex.args)


@builtin(("GCD", "LCM"), FLAT, LISTABLE, ONE_IDENTITY, ORDERLESS, args=ANY)
def _gcd(ev, ex):
    if not _int_args(ex):
        if all(is_rational(a) for a in ex.args) and ex.args:
            return _symbolic_gcd(ex)
        return None
    a = ex.args
    if ex.head.name == "GCD":
        g = 0
        for x in a:
            g = math.gcd(g, x)
        return g
    if not a:
        return 1
    r = 1
    for x in a:
        if x == 0:
            return 0
        r = abs(r * x) // math.gcd(r, x)
    return r


def _symbolic_gcd(ex):
    sp = sympy_mod()
    c = Converter()
    f = sp.gcd if ex.head.name == "GCD" else sp.lcm
    r = c.to(ex.args[0])
    for x in ex.args[1:]:
        r = f(r, c.to(x))
    return c.back(r)


@builtin("FactorInteger", LISTABLE, args=(1, 2), options=True)
def _factorinteger(ev, ex):
    gaussian = _gaussian_option(ex) if len(ex.args) == 1 or is_option(ex.args[1]) else None
    if gaussian is None:
        # FactorInteger[n, k]: the first k factors, a partial answer
        return None
    n = ex.args[0]
    if type(n) is Cplx and _gaussian_integer(n) or type(n) is int and gaussian and n:
        re, im = (n.re, n.im) if type(n) is Cplx else (n, 0)
        f = _gaussian_factors(re, im)
        return None if f is None else _gaussian_factor_list(f)
    if type(n) is Fraction:
        num = _factorinteger(ev, E("FactorInteger", n.numerator))
        den = _factorinteger(ev, E("FactorInteger", n.denominator))
        items = [x for x in num.args if x.args[0] != 1] + \
            [List([x.args[0], -x.args[1]]) for x in den.args if x.args[0] != 1]
        return List(sorted(items, key=lambda p: p.args[0]))
    if type(n) is not int:
        return None
    if n in (0, 1, -1):
        return List([List([n, 1])])
    sp = sympy_mod()
    f = sp.factorint(abs(n))
    items = [List([int(p), int(k)]) for p, k in sorted(f.items())]
    if n < 0:
        items.insert(0, List([-1, 1]))
    return List(items)


@builtin(("EvenQ", "OddQ"), args=1)
def _evenq(ev, ex):
    n = ex.args[0]
    if type(n) is not int:
        return FALSE
    return boolean((n % 2 == 0) == (ex.head.name == "EvenQ"))


def fibonacci(n):
    """F(n) by doubling; F(-n) = (-1)^(n+1) F(n)."""
    if n < 0:
        f = fibonacci(-n)
        return f if n % 2 else -f

    def pair(k):
        if k == 0:
            return 0, 1
        a, b = pair(k >> 1)
        c = a * (2 * b - a)
        d = a * a + b * b
        return (d, c + d) if k & 1 else (c, d)
    return pair(n)[0]


def _fibonacci_polynomial(n):
    """The coefficients of F_n(x), lowest first: F_n = x F_(n-1) + F_(n-2),
    F_(-n) = (-1)^(n+1) F_n."""
    a, b = [0], [1]
    for _ in range(abs(n)):
        c = [0] + b
        for i, t in enumerate(a):
            c[i] += t
        a, b = b, c
    return a if n >= 0 or n % 2 else [-c for c in a]


def _polynomial(ev, coeffs, x):
    """Sum of c x^k; its value where x is a number."""
    return ev.evaluate(E("Plus", *(E("Times", c, E("Power", x, k)) for k, c in enumerate(coeffs) if c)))


@builtin("Fibonacci", LISTABLE, NUMERIC_FUNCTION, sympy="fibonacci", args=(1, 2))
def _fibonacci(ev, ex):
    n = ex.args[0]
    if len(ex.args) == 2:
        if type(n) is not int or abs(n) > 2000:
            return None
        return _polynomial(ev, _fibonacci_polynomial(n), ex.args[1])
    if type(n) is int:
        if abs(n) > 10 ** 7:
            return overflow(ev)
        return fibonacci(n)
    if is_number(n) and not is_rational(n):
        # (GoldenRatio^n - Cos[Pi n] GoldenRatio^-n)/Sqrt[5]
        g = S("GoldenRatio")
        return E("Times", E("Plus", E("Power", g, n),
                            E("Times", -1, E("Cos", E("Times", S("Pi"), n)), E("Power", g, E("Times", -1, n)))),
                 E("Power", 5, Fraction(-1, 2)))
    return None


@builtin("Divisors", LISTABLE, args=1, options=True, only=1)
def _divisors(ev, ex):
    if not _int_args(ex) or ex.args[0] == 0:
        return None
    return List([int(d) for d in sympy_mod().divisors(abs(ex.args[0]))])


@builtin("DivisorSigma", LISTABLE, args=2)
def _divisor_sigma(ev, ex):
    if not _int_args(ex) or ex.args[1] == 0 or ex.args[0] < 0:
        return None
    k, n = ex.args
    # of the positive divisors, as Divisors gives them for a negative n too
    return sum(d ** k for d in sympy_mod().divisors(abs(n)))


@builtin("EulerPhi", LISTABLE, args=1)
def _euler_phi(ev, ex):
    if not _int_args(ex):
        return None
    n = abs(ex.args[0])
    return int(sympy_mod().totient(n)) if n else 0


@builtin("MoebiusMu", LISTABLE, args=1)
def _moebius(ev, ex):
    if not _int_args(ex) or ex.args[0] == 0:
        return None
    f = sympy_mod().factorint(abs(ex.args[0]))
    if any(k > 1 for k in f.values()):
        return 0
    return -1 if len(f) % 2 else 1


@builtin("NextPrime", LISTABLE, args=(1, 2))
def _next_prime(ev, ex):
    if not _int_args(ex):
        return None
    n = ex.args[0]
    k = ex.args[1] if len(ex.args) == 2 else 1
    if k == 0 or abs(k) > 10 ** 5:
        return None
    # the kth prime above n, or below it for a negative k
    for _ in range(abs(k)):
        n = _prime_after(n) if k > 0 else -_prime_after(-n)
    return n


def _prime_after(n):
    if n < -2:
        # the negatives of primes count: NextPrime[-5] is -3
        return -int(sympy_mod().prevprime(-n))
    if n < 2:
        return 2
    return int(sympy_mod().nextprime(n))


@builtin("MultiplicativeOrder", args=(2, 3), only=2)
def _multiplicative_order(ev, ex):
    k, n = ex.args
    if type(k) is not int or type(n) is not int or n < 2 or math.gcd(k, n) != 1:
        return None
    return int(sympy_mod().n_order(k % n, n))


@builtin("CarmichaelLambda", LISTABLE, args=1)
def _carmichael_lambda(ev, ex):
    n = ex.args[0]
    if type(n) is not int or n == 0:
        return None
    return int(sympy_mod().reduced_totient(abs(n))) if abs(n) > 1 else 1


@builtin("PrimitiveRoot", LISTABLE, args=1)
def _primitive_root(ev, ex):
    """The least primitive root of a prime or a power of an odd prime (and
    of twice one where that root is odd); else unevaluated."""
    n = ex.args[0]
    if type(n) is not int or n < 2:
        return None
    if n in (2, 4):
        return n - 1
    sp = sympy_mod()
    f = sp.factorint(n)
    odd = [p for p in f if p != 2]
    if len(odd) != 1 or f.get(2, 0) > 1:
        return None
    p = int(odd[0])
    g = int(sp.primitive_root(p))
    if f[p] > 1 and pow(g, p - 1, p * p) == 1:
        return None
    if n % 2 == 0 and g % 2 == 0:
        return None
    return g


@builtin("PrimePowerQ", LISTABLE, args=1)
def _prime_power_q(ev, ex):
    n = ex.args[0]
    if type(n) is not int or abs(n) < 2:
        return FALSE
    return boolean(len(sympy_mod().factorint(abs(n))) == 1)


@builtin("SquareFreeQ", LISTABLE, args=1)
def _square_free_q(ev, ex):
    n = ex.args[0]
    if type(n) is not int:
        return None
    if n == 0:
        return FALSE
    return boolean(all(e == 1 for e in sympy_mod().factorint(abs(n)).values()))


@builtin("Subfactorial", LISTABLE, NUMERIC_FUNCTION, args=1)
def _subfactorial(ev, ex):
    n = ex.args[0]
    if type(n) is not int or not 0 <= n <= 100000:
        return None
    # !n = n !(n - 1) + (-1)^n
    r = 1
    for m in range(1, n + 1):
        r = m * r + (-1) ** m
    return r


@builtin("KroneckerSymbol", LISTABLE, args=2)
def _kronecker_symbol(ev, ex):
    a, n = ex.args
    if type(a) is not int or type(n) is not int:
        return None
    if n == 0:
        return 1 if abs(a) == 1 else 0
    r = 1
    if n < 0:
        n = -n
        if a < 0:
            r = -1
    v = (n & -n).bit_length() - 1
    n >>= v
    if v:
        if a % 2 == 0:
            return 0
        if v % 2 and a % 8 in (3, 5):
            r = -r
    return r * (int(sympy_mod().jacobi_symbol(a % n, n)) if n > 1 else 1)


@builtin("PrimePi", LISTABLE, args=1)
def _prime_pi(ev, ex):
    x = ex.args[0]
    if type(x) is not int and not (is_number(x) and is_real_number(x)):
        return None
    n = math.floor(nb.float_of(x)) if type(x) is not int else x
    if n > 10 ** 9:
        return None
    return int(sympy_mod().primepi(n)) if n >= 2 else 0


@builtin("PowerMod", LISTABLE, args=3)
def _power_mod(ev, ex):
    if not _int_args(ex) or ex.args[2] == 0:
        return None
    a, b, m = ex.args
    try:
        return pow(a, b, m)
    except ValueError:
        ev.message("PowerMod", "ninv", "%d is not invertible modulo %d." % (a, m))
        return None


@builtin("ExtendedGCD", LISTABLE, args=ANY)
def _extended_gcd(ev, ex):
    if not ex.args or not all(type(a) is int for a in ex.args):
        return None
    g, coeffs = ex.args[0], [1]
    if g < 0:
        g, coeffs = -g, [-1]
    for x in ex.args[1:]:
        d, s, t = _egcd(g, x)
        coeffs = [c * s for c in coeffs] + [t]
        g = d
    return List([g, List(coeffs)])


def _egcd(a, b):
    """(d, s, t) with s a + t b = d = gcd(a, b) >= 0."""
    x0, x1, y0, y1 = 1, 0, 0, 1
    while b:
        q, r = divmod(a, b)
        a, b = b, r
        x0, x1 = x1, x0 - q * x1
        y0, y1 = y1, y0 - q * y1
    if a < 0:
        a, x0, y0 = -a, -x0, -y0
    return a, x0, y0


@builtin("IntegerDigits", LISTABLE, args=(1, 3))
def _integer_digits(ev, ex):
    a = ex.args
    if not all(type(x) is int for x in a):
        return None
    n, base = abs(a[0]), (a[1] if len(a) >= 2 else 10)
    if base < 2:
        return None
    digits = []
    while n:
        n, d = divmod(n, base)
        digits.append(d)
    digits = list(reversed(digits)) or [0]
    if len(a) == 3:
        width = a[2]
        digits = ([0] * (width - len(digits)) + digits)[-width:] if width > 0 else []
    return List(digits)


@builtin("FromDigits", args=(1, 2))
def _from_digits(ev, ex):
    a = ex.args
    base = a[1] if len(a) == 2 else 10
    d = a[0]
    if type(d) is str:
        try:
            return int(d, base) if type(base) is int else None
        except ValueError:
            return None
    if not is_list(d):
        return None
    r = 0
    for x in d.args:
        r = E("Plus", E("Times", base, r), x)
    return r


@builtin("IntegerLength", LISTABLE, args=(1, 2))
def _integer_length(ev, ex):
    if not all(type(a) is int for a in ex.args):
        return None
    n, base = abs(ex.args[0]), (ex.args[1] if len(ex.args) == 2 else 10)
    if base < 2:
        return None
    if n == 0:
        return 0
    return _digit_count(n, base)


def _digit_count(n, base):
    """Digits of n > 0 in the base, from its logarithm to 100 bits; the power
    of the base is computed only when n is too close to one to tell
    (dividing digit by digit is quadratic in the length, and so, nearly,
    is a power of the size of n)."""
    m = nb.mp()
    with m.workprec(100):
        t = m.log(m.mpf(n)) / m.log(base)
        k = int(m.floor(t))
        near = t - k < m.mpf(2) ** -60 or k + 1 - t < m.mpf(2) ** -60
    if near:
        while k > 0 and base ** k > n:
            k -= 1
        while base ** (k + 1) <= n:
            k += 1
    return k + 1


@builtin("CoprimeQ", args=ANY)
def _coprime_q(ev, ex):
    if len(ex.args) < 2 or not all(type(a) is int for a in ex.args):
        return None
    a = ex.args
    return boolean(all(math.gcd(x, y) == 1 for i, x in enumerate(a) for y in a[i + 1:]))


@builtin("QuotientRemainder", LISTABLE, args=2)
def _quotient_remainder(ev, ex):
    if not all(is_real_number(a) for a in ex.args):
        return None
    m, n = ex.args
    if n == 0:
        ev.message("QuotientRemainder", "divz", "The argument 0 in %s should be nonzero."
                   % message_form(ex))
        return None
    return List([E("Quotient", m, n), E("Mod", m, n)])


@builtin("PartitionsP", LISTABLE, args=1)
def _partitions_p(ev, ex):
    if type(ex.args[0]) is not int:
        return None
    n = ex.args[0]
    if n > 10 ** 11:
        # beyond what the library counts
        return None
    return 0 if n < 0 else int(sympy_mod().npartitions(n))


@builtin("BernoulliB", LISTABLE, args=(1, 2))
def _bernoulli_b(ev, ex):
    a = ex.args
    if type(a[0]) is not int or a[0] < 0:
        return None
    sp = sympy_mod()
    n = a[0]
    if n > 20000:
        # B_n of an odd n > 1 is 0; the others are too long to compute
        return 0 if len(a) == 1 and n % 2 else None
    if len(a) == 1:
        # B1 is -1/2 here whichever convention the library follows
        return Fraction(-1, 2) if n == 1 else Converter().back(sp.bernoulli(n))
    c = Converter()
    try:
        x = c.to(a[1])
        return c.back(sp.expand(sp.bernoulli(n, sp.Symbol("x")).subs(sp.Symbol("x"), x)
                                if n != 1 else x - sp.Rational(1, 2)))
    except LIBRARY_FAILURES:
        return None


@builtin("ContinuedFraction", args=(1, 2))
def _continued_fraction(ev, ex):
    a = ex.args
    if len(a) == 2 and (type(a[1]) is not int or a[1] < 1):
        return None
    x, n = a[0], (a[1] if len(a) == 2 else None)
    if _negative(ev, x):
        # the terms of -x, each negated: ContinuedFraction[-Pi, 2] is {-3, -7}
        minus = nb.neg(x) if is_number(x) else ev.evaluate(E("Times", -1, x))
        r = _continued_fraction(ev, Expr(ex.head, (minus,) + a[1:]))
        return None if r is None else _negated(r)
    if is_rational(x):
        terms = _cf_of(Fraction(x))
        return List(terms if n is None else terms[:n])
    if type(x) is float or type(x) is BigReal:
        return List(_cf_of_inexact(x, n))
    if not free_of_symbols(x):
        return None
    if n is None:
        return _cf_periodic(x)
    return _cf_exact(ev, x, n)


@builtin("FromContinuedFraction", args=1)
def _from_continued_fraction(ev, ex):
    terms = ex.args[0]
    if is_list(terms) and terms.args and is_list(terms.args[-1]) and \
            not any(is_list(t) for t in terms.args[:-1]):
        return _periodic_value(ev, terms.args[:-1], terms.args[-1].args)
    if not is_list(terms) or not terms.args or any(is_list(t) for t in terms.args):
        return None
    r = terms.args[-1]
    for t in reversed(terms.args[:-1]):
        r = E("Plus", t, E("Power", r, -1))
    return ev.evaluate(r)


def _moebius_of(terms):
    """((h, h1), (k, k1)): [t0; t1, ..., tn, y] is (h y + h1)/(k y + k1)."""
    h, h1, k, k1 = 1, 0, 0, 1
    for t in terms:
        h, h1, k, k1 = t * h + h1, h, t * k + k1, k
    return h, h1, k, k1


def _periodic_value(ev, head, period):
    """The quadratic irrational whose continued fraction is head followed by
    period repeated, as (a + b Sqrt[d])/c."""
    if not period or not all(type(t) is int for t in tuple(head) + tuple(period)) or \
            any(t < 1 for t in period) or any(t < 1 for t in head[1:]):
        return None
    # y = [p1; ..., pm, y]: k y^2 + (k1 - h) y - h1 = 0, its root above 1
    h, h1, k, k1 = _moebius_of(period)
    disc = (k1 - h) ** 2 + 4 * k * h1
    y = (Fraction(h - k1, 2 * k), Fraction(1, 2 * k))     # y = y0 + y1 Sqrt[disc]
    # x = (A y + B)/(C y + D) = N/M, times the conjugate of M over its norm
    A, B, C, D = _moebius_of(head)
    n0, n1 = A * y[0] + B, A * y[1]
    m0, m1 = C * y[0] + D, C * y[1]
    norm = m0 * m0 - m1 * m1 * disc
    r = (n0 * m0 - n1 * m1 * disc) / norm
    s = (n1 * m0 - n0 * m1) / norm
    root, square = 1, disc
    for p, e in sympy_mod().factorint(disc).items():
        root *= int(p) ** (e // 2)
        square //= int(p) ** (e - e % 2)
    s *= root
    if square == 1 or s == 0:
        return norm_rational(r + s * (1 if square == 1 else 0))
    c = math.lcm(r.denominator, s.denominator)
    return ev.evaluate(E("Times", Fraction(1, c), E("Plus", int(r * c),
                                                      E("Times", int(s * c), E("Sqrt", square)))))


def _negative(ev, x):
    if is_real_number(x):
        return nb.sign(x) < 0
    return free_of_symbols(x) and ev.evaluate(E("Less", x, 0)) is S("True")


def _negated(e):
    if is_list(e):
        return List([_negated(y) for y in e.args])
    return -e


def _cf_of(q, limit=None):
    out = []
    while limit is None or len(out) < limit:
        f = q.numerator // q.denominator
        out.append(f)
        q -= f
        if q == 0:
            break
        q = 1 / q
    return out


def _cf_common(lo, hi, n):
    """The terms that every number between lo and hi shares."""
    a, b = _cf_of(lo, n), _cf_of(hi, n)
    out = []
    for i, (s, t) in enumerate(zip(a, b)):
        if s != t:
            break
        out.append(s)
        # the last term of a finite fraction is shared only as a bound
        if i == len(a) - 1 or i == len(b) - 1:
            if len(a) != len(b):
                out.pop()
            break
    return out


def _cf_of_inexact(x, n):
    """The fraction of the simplest rational the number cannot be told
    apart from."""
    if type(x) is float:
        v, bits = Fraction(x), 53
    else:
        v, bits = Fraction(*_mpf_ratio(x.value)), int(x.digits * 3.3219)
    eps = abs(v) * Fraction(1, 2 ** bits)
    return _cf_of(simplest_between(v - eps, v + eps), n)


def _mpf_ratio(v):
    man, exp = v.man_exp
    # plain ints, whichever integers the library computes with
    man, exp = int(man), int(exp)
    if v < 0:
        # the mantissa comes without its sign
        man = -man
    return (man * 2 ** exp, 1) if exp >= 0 else (man, 2 ** -exp)


def _cf_exact(ev, x, n):
    """n terms of a numeric quantity, from values at two precisions that
    must agree on them; unevaluated when they do not."""
    digits = 30 + 2 * n
    for _ in range(4):
        lo = n_digits(ev, x, digits)
        if type(lo) is not BigReal:
            return None
        v = Fraction(*_mpf_ratio(lo.value))
        eps = abs(v) * Fraction(1, 10 ** (digits - 5)) + Fraction(1, 10 ** (digits - 5))
        terms = _cf_common(v - eps, v + eps, n)
        if len(terms) >= n:
            return List(terms[:n])
        digits *= 2
    return None


def _cf_periodic(x):
    """The whole fraction of a quadratic irrational: {a0, ..., {period}}."""
    sp = sympy_mod()
    c = Converter()
    try:
        from sympy.ntheory.continued_fraction import continued_fraction
        v = c.to(x)
        if not v.is_real or v.is_rational or sp.minimal_polynomial(v, sp.Symbol("t")).as_poly().degree() != 2:
            return None
        terms = continued_fraction(v)
    except LIBRARY_FAILURES + (sp.polys.polyerrors.BasePolynomialError,):
        return None
    return List([List([int(t) for t in y]) if isinstance(y, list) else int(y) for y in terms])


def _stirling_rows(n, k, first):
    """Row n of the Stirling numbers up to column k, by the recurrence:
    the first kind signed, s(i+1, j) = s(i, j-1) - i s(i, j); the second
    kind S(i+1, j) = S(i, j-1) + j S(i, j)."""
    row = [1] + [0] * k
    for i in range(n):
        new = [0] * (k + 1)
        for j in range(1, k + 1):
            new[j] = row[j - 1] + (-i * row[j] if first else j * row[j])
        row = new
    return row[k]


@builtin(("StirlingS1", "StirlingS2"), LISTABLE, args=2)
def _stirling(ev, ex):
    n, k = ex.args
    if type(n) is not int or type(k) is not int or n < 0 or n > 3000:
        return None
    if k < 0 or k > n:
        return 0
    return _stirling_rows(n, k, ex.head.name == "StirlingS1")


@builtin("JacobiSymbol", LISTABLE, args=2)
def _jacobi_symbol(ev, ex):
    n, m = ex.args
    if type(n) is not int or type(m) is not int or m < 1 or m % 2 == 0:
        return None
    n %= m
    r = 1
    while n:
        while n % 2 == 0:
            n //= 2
            if m % 8 in (3, 5):
                r = -r
        n, m = m, n
        if n % 4 == 3 and m % 4 == 3:
            r = -r
        n %= m
    return r if m == 1 else 0


@builtin("RealDigits", args=(1, 4))
def _real_digits(ev, ex):
    """{digits, exponent}: the digits of |x| from its leading one, and how
    many of them are before the point; a rational's repeating digits as a
    list at the end."""
    a = ex.args
    x = a[0]
    base = a[1] if len(a) >= 2 else 10
    length = a[2] if len(a) >= 3 else None
    start = a[3] if len(a) == 4 else None
    if type(base) is not int or base < 2 or length is not None and (type(length) is not int
                                                                   or length < 1):
        return None
    if start is not None and (type(start) is not int or length is None):
        return None
    if is_list(x):
        return List([Expr(ex.head, (y,) + a[1:]) for y in x.args])
    if is_rational(x):
        q = abs(Fraction(x))
        if q == 0:
            return List([List([0] * (length or 1)), 1 if start is None else start + 1])
        if length is None:
            return _repeating_digits(q, base)
        return _digits_of(q, base, length, start, None)
    if type(x) is float or type(x) is BigReal:
        if nb.is_zero(x):
            return None
        digits = nb.MACHINE_DIGITS if type(x) is float else x.digits
        avail = int(math.ceil(digits * math.log(10) / math.log(base) - 1e-9))
        return _digits_of(abs(nb.exact_value(x)), base, length or avail, start, avail)
    if not free_of_symbols(x):
        return None
    if length is None:
        ev.message("RealDigits", "ndig", "The number of digits to return cannot be determined.")
        return None
    # enough decimal digits of the value for the digits asked for
    lead = _exponent_of(ev, x, base)
    if lead is None:
        return None
    last = (start + 1 - length) if start is not None else lead - length
    need = int((max(lead, 0) - last) * math.log10(base)) + 25
    v = n_digits(ev, x, need)
    if type(v) is not BigReal or nb.is_zero(v):
        return None
    return _digits_of(abs(nb.exact_value(v)), base, length, start, None)


def _exponent_of(ev, x, base):
    v = n_digits(ev, x, 30)
    if type(v) is not BigReal or nb.is_zero(v):
        return None
    return leading_exponent(abs(nb.exact_value(v)), base)


def _int_digits(n, base, width):
    out = []
    for _ in range(width):
        n, d = divmod(n, base)
        out.append(d)
    return out[::-1]


def _digits_of(q, base, length, start, avail):
    """length digits of q > 0 from its leading one (or from the coefficient
    of base^start); those past the number's own avail digits Indeterminate."""
    e = leading_exponent(q, base) if q else 1
    top = e if start is None else start + 1
    scaled = q * Fraction(base) ** (length - top)
    if avail is None:
        n = scaled.numerator // scaled.denominator
        return List([List(_int_digits(n, base, length)), top])
    # an inexact number: its own digits rounded, the rest unknown
    own = min(length, avail - (e - top))
    shift = Fraction(base) ** (length - own)
    n = round(scaled / shift) if own > 0 else 0
    if start is None and n >= base ** own:
        return _digits_of(q * (1 + Fraction(1, 10 ** 20)), base, length, start, avail)
    digits = _int_digits(n, base, own) if own > 0 else []
    return List([List(digits + [S("Indeterminate")] * (length - len(digits))), top])


def _repeating_digits(q, base):
    """All the digits of the rational q > 0: those that end or, as a list at
    the end, those that repeat."""
    e = leading_exponent(q, base)
    y = q / Fraction(base) ** e
    num, den = y.numerator, y.denominator
    seen, digits = {}, []
    while num and num not in seen:
        if len(digits) >= e:
            # the digits that repeat are the fraction's
            seen[num] = len(digits)
        d, num = divmod(num * base, den)
        digits.append(d)
    if num:
        i = seen[num]
        digits = digits[:i] + [List(digits[i:])]
    else:
        # an integer part shows its zeros: 100 is {1, 0, 0}
        digits += [0] * (e - len(digits))
    return List([List(digits), e])


@builtin("DigitCount", LISTABLE, args=(1, 3))
def _digit_count_of(ev, ex):
    """How often each digit 1, 2, ..., b-1, 0 stands in |n| in base b (or
    how often the digit d)."""
    a = ex.args
    if not all(type(x) is int for x in a):
        return None
    n, base = abs(a[0]), (a[1] if len(a) >= 2 else 10)
    if base < 2 or len(a) == 3 and not 0 <= a[2] < base:
        return None
    counts = [0] * base
    while True:
        n, d = divmod(n, base)
        counts[d] += 1
        if not n:
            break
    if len(a) == 3:
        return counts[a[2]]
    return List(counts[1:] + counts[:1])


@builtin("EulerE", LISTABLE, args=(1, 2))
def _euler_e(ev, ex):
    n = ex.args[0]
    if type(n) is not int or n < 0 or n > 5000:
        return None
    if len(ex.args) == 2:
        if n > 500:
            return None
        sp = sympy_mod()
        t = sp.Symbol("t")
        coeffs = sp.Poly(sp.euler(n, t), t).all_coeffs()[::-1]
        return _polynomial(ev, [norm_rational(Fraction(int(c.p), int(c.q))) for c in coeffs], ex.args[1])
    return 0 if n % 2 else int(sympy_mod().euler(n))


@builtin("LucasL", LISTABLE, NUMERIC_FUNCTION, args=(1, 2))
def _lucas_l(ev, ex):
    n = ex.args[0]
    if type(n) is not int:
        return None
    if len(ex.args) == 2:
        if abs(n) > 2000:
            return None
        # L_n = F_(n-1) + F_(n+1)
        lo, hi = _fibonacci_polynomial(n - 1), _fibonacci_polynomial(n + 1)
        lo += [0] * (len(hi) - len(lo))
        hi += [0] * (len(lo) - len(hi))
        return _polynomial(ev, [a + b for a, b in zip(lo, hi)], ex.args[1])
    if abs(n) > 10 ** 7:
        return overflow(ev)
    return fibonacci(n - 1) + fibonacci(n + 1)


@builtin("Multinomial", LISTABLE, NUMERIC_FUNCTION, ORDERLESS, args=ANY)
def _multinomial(ev, ex):
    a = ex.args
    if not all(type(x) is int and 0 <= x <= 100000 for x in a):
        return None
    r, total = 1, 0
    for x in a:
        total += x
        r *= math.comb(total, x)
    return r


@builtin("CatalanNumber", LISTABLE, NUMERIC_FUNCTION, args=1)
def _catalan_number(ev, ex):
    n = ex.args[0]
    if type(n) is not int or n < 0 or n > 100000:
        return None
    return math.comb(2 * n, n) // (n + 1)


@builtin("PartitionsQ", LISTABLE, args=1)
def _partitions_q(ev, ex):
    """Partitions of n into distinct parts, each part taken at most once."""
    n = ex.args[0]
    if type(n) is not int or n > 20000:
        return None
    if n < 0:
        return 0
    q = [1] + [0] * n
    for part in range(1, n + 1):
        for m in range(n, part - 1, -1):
            q[m] += q[m - part]
    return q[n]


@builtin("IntegerExponent", LISTABLE, args=(1, 2))
def _integer_exponent(ev, ex):
    a = ex.args
    if not all(type(x) is int for x in a):
        return None
    n, base = abs(a[0]), (a[1] if len(a) == 2 else 10)
    if base < 2:
        return None
    if n == 0:
        return S("Infinity")
    k = 0
    while n % base == 0:
        n //= base
        k += 1
    return k


@builtin("ChineseRemainder", args=(2, 3), only=2)
def _chinese_remainder(ev, ex):
    """The smallest x >= 0 with x = r_i modulo each m_i; unevaluated when
    there is none."""
    rs, ms = ex.args
    if not (is_list(rs) and is_list(ms) and len(rs.args) == len(ms.args) and rs.args and
            all(type(x) is int for x in rs.args + ms.args) and all(m > 0 for m in ms.args)):
        return None
    x, m = 0, 1
    for r, n in zip(rs.args, ms.args):
        g, s, _ = _egcd(m, n)
        if (r - x) % g:
            return None
        x += m * ((r - x) // g * s % (n // g))
        m = m * n // g
        x %= m
    return x


def _bits(name, a):
    r = {"BitAnd": -1, "BitOr": 0, "BitXor": 0}[name]
    for x in a:
        r = r & x if name == "BitAnd" else r | x if name == "BitOr" else r ^ x
    return r


@builtin(("BitAnd", "BitOr", "BitXor"), FLAT, LISTABLE, ONE_IDENTITY, ORDERLESS, args=ANY)
def _bit_op(ev, ex):
    if not _int_args(ex):
        return None
    return _bits(ex.head.name, ex.args)


@builtin("BitNot", LISTABLE, args=1)
def _bit_not(ev, ex):
    n = ex.args[0]
    return ~n if type(n) is int else None


@builtin(("BitShiftLeft", "BitShiftRight"), LISTABLE, args=(1, 2))
def _bit_shift(ev, ex):
    if not _int_args(ex):
        return None
    n, k = ex.args if len(ex.args) == 2 else (ex.args[0], 1)
    if ex.head.name == "BitShiftRight":
        k = -k
    if k > 1 << 26:
        return overflow(ev)
    return n << k if k >= 0 else n >> -k


@builtin("BitLength", LISTABLE, args=1)
def _bit_length(ev, ex):
    n = ex.args[0]
    # of a negative n, the bits of its complement: BitLength[-1] is 0
    return (n if n >= 0 else ~n).bit_length() if type(n) is int else None


@builtin(("BitGet", "BitSet", "BitClear"), LISTABLE, args=2)
def _bit_at(ev, ex):
    n, k = ex.args
    if type(n) is not int or type(k) is not int or k < 0:
        return None
    if k > 1 << 26:
        return overflow(ev)
    name = ex.head.name
    if name == "BitGet":
        return (n >> k) & 1
    return n | (1 << k) if name == "BitSet" else n & ~(1 << k)
