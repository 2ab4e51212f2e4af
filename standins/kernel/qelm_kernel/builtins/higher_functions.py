"""Higher transcendental functions: Gamma and its kin, Zeta, the error functions, Bessel
functions, the classical orthogonal polynomials and a few more."""
import math

from fractions import Fraction

from ..expr import Expr, E, S, Cplx, is_number, is_rational, norm_rational, same
from ..registry import builtin, NUMERIC_FUNCTION
from ..expr import is_inexact
from .common import Arity, is_list, inexact_arguments, inexact_value, symbolic, overflow
from .functions import numeric_function


def _gamma_real(x):
    if x <= 0 and x == int(x):
        raise ZeroDivisionError
    return math.gamma(x)


# Beyond these integers an exact value is a factorial or a sum too long to
# compute: Gamma overflows as Factorial does, the others stay.
_FACTORIAL_LIMIT = 200001
_SUM_LIMIT = 20000


def _big_integer(x, limit):
    return type(x) is int and x > limit


def _incomplete_gamma_exact(ev, ex):
    """Gamma[n, x] for a positive integer n is E^-x times a polynomial of
    integer coefficients; only a positive half-integer order goes on to the
    library (Erfc forms); the others stay (Gamma[0, x] is not rewritten)."""
    if len(ex.args) == 1:
        return overflow(ev) if _big_integer(ex.args[0], _FACTORIAL_LIMIT) else None
    if len(ex.args) == 3:
        # Gamma[a, z0, z1] is Gamma[a, z0] - Gamma[a, z1]
        a, z0, z1 = ex.args
        if type(a) is not int or not 1 <= a <= 1000:
            return None
        return ev.evaluate(E("Plus", E("Gamma", a, z0), E("Times", -1, E("Gamma", a, z1))))
    if len(ex.args) != 2:
        return None
    a, x = ex.args
    if type(x) is int and x == 0 and is_rational(a) and a > 0:
        # Gamma[a, 0] is Gamma[a]
        return E("Gamma", a)
    if type(a) is int and 1 <= a <= 1000:
        f = math.factorial(a - 1)
        poly = E("Plus", f, *(E("Times", f // math.factorial(k), E("Power", x, k)) for k in range(1, a)))
        return ev.evaluate(E("Times", poly, E("Power", S("E"), E("Times", -1, x))))
    if is_rational(a) and a > 0 and (a.denominator == 2 or type(x) is int and x == 0):
        return None
    return ex if is_rational(a) else None


numeric_function("Gamma", {
    1: Arity("gamma", "gamma", _gamma_real),
    2: Arity("uppergamma", "gammainc"),
    3: Arity(None, lambda m, a, z0, z1: m.gammainc(a, z0, z1)),
}, exact=_incomplete_gamma_exact)
numeric_function("LogGamma", {1: Arity("loggamma", "loggamma")},
                 exact=lambda ev, ex: ex if _big_integer(ex.args[0], _FACTORIAL_LIMIT) else None)
def _beta_exact(ev, ex):
    if len(ex.args) == 3:
        # the incomplete Beta[z, a, b]: numbers only
        return ex
    a, b = ex.args
    if all(is_rational(x) and 0 < x < _FACTORIAL_LIMIT and (2 * x) == int(2 * x) for x in (a, b)):
        return E("Times", E("Gamma", a), E("Gamma", b), E("Power", E("Gamma", E("Plus", a, b)), -1))
    return None


numeric_function("Beta", {2: Arity("beta", "beta"),
                          3: Arity(None, lambda m, z, a, b: m.betainc(a, b, 0, z))}, exact=_beta_exact)


def _hurwitz_exact(ev, ex):
    """Zeta[s, k] at a positive integer k or at 1/2, for an integer s > 1:
    Zeta[s] less the first terms, (2^s - 1) Zeta[s]."""
    if len(ex.args) != 2:
        n = ex.args[0]
        # Pi to a huge power, or a huge Bernoulli number: stays
        return ex if type(n) is int and (n > 5000 or n < -5000 and n % 2) else None
    s, a = ex.args
    if type(a) is int and abs(a) > 1000:
        return ex
    if type(s) is not int or not 2 <= s <= 1000:
        return None
    if type(a) is int and 1 <= a <= 1000:
        h = sum(Fraction(1, j ** s) for j in range(1, a))
        return ev.evaluate(E("Plus", E("Zeta", s), norm_rational(-h)))
    if a == Fraction(1, 2):
        return ev.evaluate(E("Times", 2 ** s - 1, E("Zeta", s)))
    return None


numeric_function("Zeta", {1: Arity("zeta", "zeta"), 2: Arity("zeta", "zeta")}, exact=_hurwitz_exact)


def _polygamma_exact(ev, ex):
    """PolyGamma[n, k] at a positive integer or one half, n >= 1: a
    multiple of Zeta[n + 1] and a rational (PolyGamma[2, 1] is -2*Zeta[3])."""
    if len(ex.args) != 2:
        return ex if _big_integer(ex.args[0], _SUM_LIMIT) else None
    n, k = ex.args
    if _big_integer(k, _SUM_LIMIT) or _big_integer(n, _SUM_LIMIT):
        return ex
    if type(n) is not int or not 1 <= n <= 200:
        return None
    c = (-1) ** (n + 1) * math.factorial(n)
    if type(k) is int and 1 <= k <= 1000:
        h = sum(Fraction(1, j ** (n + 1)) for j in range(1, k))
        return ev.evaluate(E("Plus", E("Times", c, E("Zeta", n + 1)), norm_rational(-c * h)))
    if k == Fraction(1, 2):
        return ev.evaluate(E("Times", c * (2 ** (n + 1) - 1), E("Zeta", n + 1)))
    return None


def _psi(m, n, z):
    # mpmath's orders are integers; a huge one would not end
    if type(n).__name__ == "mpc" or n != int(n) or abs(n) > _SUM_LIMIT:
        raise ValueError("an order mpmath does not take")
    return m.psi(int(n), z)


numeric_function("PolyGamma", {1: Arity("digamma", "digamma"), 2: Arity("polygamma", _psi)},
                 exact=_polygamma_exact)


def _pochhammer_exact(ev, ex):
    a, n = ex.args
    if is_number(a):
        return None
    # a product only under FunctionExpand
    return 1 if type(n) is int and n == 0 else ex


def _pochhammer_stays(ev, ex):
    # a product of more factors than a factorial here has
    n = ex.args[1]
    return ex if type(n) is int and abs(n) > _FACTORIAL_LIMIT else _pochhammer_exact(ev, ex)


numeric_function("Pochhammer", {2: Arity("RisingFactorial", "rf")}, exact=_pochhammer_stays)
numeric_function("FactorialPower", {2: Arity("FallingFactorial", "ff")}, args=(2, 3))
numeric_function("HarmonicNumber", {
    1: Arity("harmonic", "harmonic"),
    2: Arity("harmonic", lambda m, n, r: m.zeta(r) - m.zeta(r, n + 1)),
}, exact=lambda ev, ex: ex if _big_integer(ex.args[0], _SUM_LIMIT) else None)


numeric_function("Erf", {1: Arity("erf", "erf", math.erf)},
                 exact=lambda ev, ex: 0 if type(ex.args[0]) is int and ex.args[0] == 0 else None,
                 args=(1, 2))
numeric_function("Erfc", {1: Arity("erfc", "erfc", math.erfc)},
                 exact=lambda ev, ex: 1 if type(ex.args[0]) is int and ex.args[0] == 0 else None)
numeric_function("ExpIntegralEi", {1: Arity("Ei", "ei")})


def _inverse_erf_exact(ev, ex):
    # where Erf is 0 and +-1 (Erfc 1, 0 and 2)
    x = ex.args[0]
    if type(x) is not int:
        return None
    at = {0: 0, 1: S("Infinity"), -1: E("Times", -1, S("Infinity"))}
    return at.get(x if ex.head.name == "InverseErf" else 1 - x)


numeric_function("InverseErf", {1: Arity("erfinv", "erfinv")}, exact=_inverse_erf_exact)
def _erfcinv(m, x):
    # 1 - x exact first: near 0 the difference is where the digits are
    with m.extraprec(max(0, -int(m.floor(m.log(abs(x), 2)))) + 10 if x else 0):
        return +m.erfinv(1 - x)


numeric_function("InverseErfc", {1: Arity("erfcinv", _erfcinv)}, exact=_inverse_erf_exact)


def _branch(m, k, z):
    if isinstance(k, m.mpc) or k != int(k):
        raise ValueError("not a branch")
    return m.lambertw(z, int(k))


def _product_log_exact(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not int:
        return None
    k, z = ex.args
    if k == 0:
        return E("ProductLog", z)
    if k == -1 and same(z, _MINUS_1_OVER_E):
        return -1
    return None


_MINUS_1_OVER_E = Expr(S("Times"), (-1, Expr(S("Power"), (S("E"), -1))))


numeric_function("ProductLog", {1: Arity("LambertW", "lambertw"), 2: Arity("LambertW", _branch)},
                 exact=_product_log_exact)

def _half_integer_bessel(ev, ex):
    """BesselJ and BesselI at a half-integer order in elementary form:
    Sqrt[2] P[z]/(Sqrt[Pi] Sqrt[z]), P from Sin and Cos (Sinh and Cosh) by the
    recurrence in the order."""
    nu, z = ex.args
    if type(nu) is not Fraction or nu.denominator != 2 or abs(nu) > 21 or \
            is_number(z) and not is_rational(z) and type(z) is not Cplx or same(z, 0):
        return _bessel_symmetry(ev, ex)
    first = ex.head.name == "BesselJ"
    lo, hi = (E("Cos", z), E("Sin", z)) if first else (E("Cosh", z), E("Sinh", z))
    sign = -1 if first else 1
    order = Fraction(1, 2)
    while order < nu:
        # J[v+1] = (2v/z) J[v] - J[v-1];  I[v+1] = I[v-1] - (2v/z) I[v]
        lo, hi = hi, E("Plus", E("Times", -sign * 2 * order, E("Power", z, -1), hi), E("Times", sign, lo))
        order += 1
    order = Fraction(-1, 2)
    while order > nu:
        # J[v-1] = (2v/z) J[v] - J[v+1];  I[v-1] = (2v/z) I[v] + I[v+1]
        lo, hi = E("Plus", E("Times", 2 * order, E("Power", z, -1), lo), E("Times", sign, hi)), lo
        order -= 1
    p = hi if nu > 0 else lo
    p = ev.evaluate(E("Expand", p)) if abs(nu) > 1 else p
    half = Fraction(1, 2)
    return E("Times", E("Power", E("Times", 2, E("Power", S("Pi"), -1)), half), p, E("Power", z, -half))


def _half_integer_bessel_k(ev, ex):
    """BesselK at order 1/2 or -1/2: Sqrt[Pi/2]/(E^z Sqrt[z])."""
    nu, z = ex.args
    if type(nu) is not Fraction or abs(nu) != Fraction(1, 2) or \
            is_number(z) and not is_rational(z) and type(z) is not Cplx or same(z, 0):
        return None
    half = Fraction(1, 2)
    return E("Times", E("Power", E("Times", S("Pi"), half), half),
             E("Power", S("E"), E("Times", -1, z)), E("Power", z, -half))


def _bessel_symmetry(ev, ex):
    """J and I of a negative integer order are those of the positive one
    (J times (-1)^n); of -z, (-1)^n times those of z."""
    n, z = ex.args
    if type(n) is not int:
        return None
    sign = -1 if n % 2 else 1
    if n < 0:
        return E("Times", sign if ex.head.name == "BesselJ" else 1, E(ex.head.name, -n, z))
    if is_rational(z) and z < 0 or \
            type(z) is Expr and z.head is S("Times") and is_rational(z.args[0]) and z.args[0] < 0:
        return E("Times", sign, E(ex.head.name, n, E("Times", -1, z)))
    return None


_HALF_INTEGER = {"BesselJ": _half_integer_bessel, "BesselI": _half_integer_bessel,
                 "BesselK": _half_integer_bessel_k}
for _name, _sp, _mp in [("BesselJ", "besselj", "besselj"), ("BesselY", "bessely", "bessely"),
                        ("BesselI", "besseli", "besseli"), ("BesselK", "besselk", "besselk")]:
    numeric_function(_name, {2: Arity(_sp, _mp)}, exact=_HALF_INTEGER.get(_name))

numeric_function("AiryAi", {1: Arity("airyai", "airyai")})
numeric_function("AiryBi", {1: Arity("airybi", "airybi")})
numeric_function("EllipticK", {1: Arity("elliptic_k", "ellipk")})
numeric_function("EllipticE", {1: Arity("elliptic_e", "ellipe")}, args=(1, 2))

def _over_common_denominator(ev, ex):
    """LegendreP[3, x] is (-3*x + 5*x^3)/2: a polynomial of rational
    coefficients comes with their common denominator outside."""
    n, x = ex.args
    if type(n) is int and n > _SUM_LIMIT:
        return ex
    if type(n) is not int or n < 0 or is_number(x):
        return None
    r = symbolic(ev, ex)
    if not (type(r) is Expr and r.head is S("Plus")):
        return r
    coeffs = []
    for t in r.args:
        c = t.args[0] if type(t) is Expr and t.head is S("Times") else t
        if not is_rational(c):
            c = 1
        coeffs.append(Fraction(c))
    d = math.lcm(*(c.denominator for c in coeffs))
    if d == 1:
        return r
    return E("Times", Fraction(1, d), E("Plus", *(E("Times", d, t) for t in r.args)))


def _degree(n):
    # a polynomial's degree: the sums below are its terms (a complex n is none)
    return type(n).__name__ != "mpc" and n == int(n) and 0 <= n <= 10000


def _legendre_pm(m, n, k, x):
    """P_n^k(x) = (-1)^k (1 - x^2)^(k/2) D[P_n(x), {x, k}], from the terms
    of P_n; the library's series does not converge at its zeros."""
    if not (_degree(n) and _degree(k)):
        return m.legenp(n, k, x)
    n, k = int(n), int(k)
    total = 0
    for j in range(n // 2 + 1):
        e = n - 2 * j
        if e < k:
            break
        c = (-1) ** j * math.comb(n, j) * math.comb(2 * n - 2 * j, n)
        total += c * math.factorial(e) // math.factorial(e - k) * x ** (e - k)
    return (-1) ** k * m.power(1 - x * x, m.mpf(k) / 2) * total / 2 ** n


def _laguerre(m, n, a, x):
    # by the three-term recurrence for an integer degree (the library's
    # series does not converge at a zero)
    if not _degree(n):
        return m.laguerre(n, a, x)
    lo, hi = 1, 1 + a - x
    if n == 0:
        return m.mpf(1) if not isinstance(x, m.mpc) else m.mpc(1)
    for k in range(1, int(n)):
        lo, hi = hi, ((2 * k + 1 + a - x) * hi - (k + a) * lo) / (k + 1)
    return hi


def _gegenbauer(m, n, a, x):
    if not _degree(n):
        return m.gegenbauer(n, a, x)
    lo, hi = 1, 2 * a * x
    if n == 0:
        return m.mpf(1)
    for k in range(2, int(n) + 1):
        lo, hi = hi, (2 * x * (k + a - 1) * hi - (k + 2 * a - 2) * lo) / k
    return hi


def _jacobi(m, n, a, b, x):
    if not _degree(n):
        return m.jacobi(n, a, b, x)
    n = int(n)
    return m.fsum(m.binomial(n + a, n - s) * m.binomial(n + b, s) * ((x - 1) / 2) ** s
                  * ((x + 1) / 2) ** (n - s) for s in range(n + 1))


def _legendre_exact(ev, ex):
    return _over_common_denominator(ev, ex) if len(ex.args) == 2 else _numbers_only(ev, ex)


numeric_function("LegendreP", {2: Arity("legendre", "legendre"),
                               3: Arity("assoc_legendre", _legendre_pm)}, args=(2, 4),
                 exact=_legendre_exact)
def _degree_stays(ev, ex):
    # a polynomial of more terms than are worth writing out
    n = ex.args[0]
    return ex if type(n) is int and abs(n) > _SUM_LIMIT else None


def _chebyshev(kind):
    """T_n(x) = Cos[n ArcCos[x]] and U_n(x) = Sin[(n + 1) t]/Sin[t] (their
    hyperbolic forms beyond [-1, 1]) for an integer n and a real x: the
    library's series takes long for a large n, and does not end for some."""
    def value(m, n, x):
        if isinstance(x, m.mpc) or isinstance(n, m.mpc) or n != int(n):
            if abs(n) > 10 ** 6:
                raise ValueError("a degree too large for the series")
            return m.chebyt(n, x) if kind == "T" else m.chebyu(n, x)
        n = int(n)
        if 0 <= n <= 10 ** 5:
            # the three-term recurrence, exact where the polynomial is (its zeros)
            with m.extraprec(max(n, 1).bit_length() + 10):
                lo, hi = 1, (x if kind == "T" else 2 * x)
                for _ in range(n - 1):
                    lo, hi = hi, 2 * x * hi - lo
                return +(hi if n else m.mpf(lo))
        sign = 1
        if x < -1:
            x, sign = -x, (-1) ** (n % 2)
        with m.extraprec(max(abs(n), 1).bit_length() + 10):
            if kind == "T":
                r = m.cosh(n * m.acosh(x)) if x > 1 else m.cos(n * m.acos(x))
            elif abs(x) == 1:
                r = (n + 1) * x ** n
            elif x > 1:
                t = m.acosh(x)
                r = m.sinh((n + 1) * t) / m.sinh(t)
            else:
                t = m.acos(x)
                r = m.sin((n + 1) * t) / m.sin(t)
        return sign * r
    return value


numeric_function("HermiteH", {2: Arity("hermite", "hermite")}, exact=_degree_stays)
numeric_function("ChebyshevT", {2: Arity("chebyshevt", _chebyshev("T"))}, exact=_degree_stays)
numeric_function("ChebyshevU", {2: Arity("chebyshevu", _chebyshev("U"))}, exact=_degree_stays)
def _numbers_only(ev, ex):
    # a closed form of symbols here would not be the language's
    return None if all(is_number(x) for x in ex.args) else ex


def _laguerre_exact(ev, ex):
    return _over_common_denominator(ev, ex) if len(ex.args) == 2 else _numbers_only(ev, ex)


numeric_function("LaguerreL", {2: Arity("laguerre", lambda m, n, x: _laguerre(m, n, 0, x)),
                               3: Arity("assoc_laguerre", _laguerre)},
                 exact=_laguerre_exact)
numeric_function("GegenbauerC", {3: Arity("gegenbauer", _gegenbauer)}, args=(2, 3),
                 exact=_numbers_only)
numeric_function("JacobiP", {4: Arity("jacobi", _jacobi)}, exact=_numbers_only)
numeric_function("SphericalHarmonicY", {4: Arity(None, "spherharm")}, exact=_numbers_only)


def _bessel_j_zero(m, v, k):
    # the k-th positive zero: k a positive integer
    if k != int(k) or k < 1:
        raise ValueError("not a zero's index")
    return m.besseljzero(v, int(k))


numeric_function("BesselJZero", {2: Arity(None, _bessel_j_zero)}, args=(2, 3))


def _hypergeometric_exact(ev, top, bottom, z):
    """1 at z = 0, and the elementary or simpler functions the library
    reduces it to (Hypergeometric1F1[1, 2, x] is (E^x - 1)/x)."""
    from .common import conv, sympy_mod, LIBRARY_FAILURES
    if type(z) is int and z == 0:
        return 1
    sp = sympy_mod()
    c = conv()
    try:
        r = sp.hyperexpand(sp.hyper([c.to(a) for a in top], [c.to(b) for b in bottom], c.to(z)))
        if r.has(sp.hyper, sp.meijerg, sp.Piecewise, sp.Integral) or r.has(sp.lowergamma, sp.uppergamma):
            return None
        if r.has(sp.I) and not any(c.to(x).has(sp.I) for x in tuple(top) + tuple(bottom) + (z,)):
            # a real function of real arguments through complex ones: not the language's form
            return None
        out = c.back(sp.simplify(r) if r.free_symbols else r)
    except LIBRARY_FAILURES:
        return None
    return out


numeric_function("Hypergeometric1F1", {3: Arity(None, "hyp1f1")},
                 exact=lambda ev, ex: _hypergeometric_exact(ev, ex.args[:1], ex.args[1:2], ex.args[2]))
numeric_function("Hypergeometric0F1", {2: Arity(None, "hyp0f1")},
                 exact=lambda ev, ex: _hypergeometric_exact(ev, (), ex.args[:1], ex.args[1]))
numeric_function("Hypergeometric2F1", {4: Arity(None, "hyp2f1")},
                 exact=lambda ev, ex: _hypergeometric_exact(ev, ex.args[:2], ex.args[2:3], ex.args[3]))


@builtin("HypergeometricPFQ", NUMERIC_FUNCTION, args=3)
def _hypergeometric_pfq(ev, ex):
    top, bottom, z = ex.args
    if not (is_list(top) and is_list(bottom)):
        return None
    params = list(top.args) + list(bottom.args) + [z]
    if any(is_inexact(x) for x in params):
        args = inexact_arguments(ev, params)
        if args is None:
            return None
        p = len(top.args)
        impl = Arity(None, lambda m, *xs: m.hyper(list(xs[:p]), list(xs[p:-1]), xs[-1]))
        return inexact_value(impl, args)
    if len(top.args) > 2 or len(bottom.args) > 1:
        # beyond 2F1 the library's closed forms are not the language's
        return None
    return _hypergeometric_exact(ev, top.args, bottom.args, z)


# What the library's integrals and sums come back in.
def _polylog_exact(ev, ex):
    n, z = ex.args
    if type(n) is int and n == 1:
        return E("Times", -1, E("Log", E("Plus", 1, E("Times", -1, z))))
    return None


numeric_function("PolyLog", {2: Arity("polylog", "polylog")}, args=(2, 3), exact=_polylog_exact)
numeric_function("LerchPhi", {3: Arity("lerchphi", "lerchphi")})
numeric_function("Erfi", {1: Arity("erfi", "erfi")})
numeric_function("FresnelS", {1: Arity("fresnels", "fresnels")})
numeric_function("FresnelC", {1: Arity("fresnelc", "fresnelc")})
def _exp_integral_e_exact(ev, ex):
    # E_n(0) is 1/(n - 1) for n > 1
    n, z = ex.args
    if type(z) is int and z == 0 and type(n) is int and n > 1:
        return norm_rational(Fraction(1, n - 1))
    return None


numeric_function("ExpIntegralE", {2: Arity("expint", "expint")}, exact=_exp_integral_e_exact)


def _log_singular_at_zero(ev, ex):
    # the library's ComplexInfinity; on the real line the value goes to -Infinity
    x = ex.args[0]
    return E("Times", -1, S("Infinity")) if type(x) is int and x == 0 else None


for _name, _sp, _mp, _exact in [
        ("SinIntegral", "Si", "si", None), ("CosIntegral", "Ci", "ci", _log_singular_at_zero),
        ("SinhIntegral", "Shi", "shi", None), ("CoshIntegral", "Chi", "chi", _log_singular_at_zero),
        ("LogIntegral", "li", "li", None)]:
    numeric_function(_name, {1: Arity(_sp, _mp)}, exact=_exact)
def _agm(m, a, b):
    # mpmath does not end for two equal negative numbers
    if a == b:
        return a
    if not isinstance(a, m.mpc) and not isinstance(b, m.mpc) and a < 0 and b < 0:
        return -m.agm(-a, -b)
    return m.agm(a, b)


numeric_function("ArithmeticGeometricMean", {2: Arity(None, _agm)})
numeric_function("EllipticF", {2: Arity("elliptic_f", "ellipf")})
numeric_function("EllipticPi", {2: Arity("elliptic_pi", "ellippi"),
                                3: Arity("elliptic_pi", "ellippi")})
numeric_function("AiryAiPrime", {1: Arity("airyaiprime", lambda m, z: m.airyai(z, derivative=1))})
numeric_function("AiryBiPrime", {1: Arity("airybiprime", lambda m, z: m.airybi(z, derivative=1))})
