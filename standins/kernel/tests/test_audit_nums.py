"""Numbers, number theory and special functions as the language documents
them: exact values, the forms they come in, what stays unevaluated."""
import pytest

from conftest import Recorder, check


@pytest.fixture(scope="module")
def k():
    return Recorder()


TRIG_AT_PI_MULTIPLES = [
    # products over a common denominator, not sums of fractions
    ("Sin[Pi/12]", "(-1 + Sqrt[3])/(2*Sqrt[2])"),
    ("Cos[Pi/12]", "(1 + Sqrt[3])/(2*Sqrt[2])"),
    ("Sin[5 Pi/12]", "(1 + Sqrt[3])/(2*Sqrt[2])"),
    ("Tan[Pi/12]", "2 - Sqrt[3]"),
    ("Tan[5 Pi/12]", "2 + Sqrt[3]"),
    ("Cos[Pi/5]", "(1 + Sqrt[5])/4"),
    ("Sin[Pi/5]", "Sqrt[5/8 - Sqrt[5]/8]"),
    ("Cos[2 Pi/5]", "(-1 + Sqrt[5])/4"),
    ("Sin[Pi/10]", "(-1 + Sqrt[5])/4"),
    ("Cos[Pi/10]", "Sqrt[5/8 + Sqrt[5]/8]"),
    ("Tan[Pi/5]", "Sqrt[5 - 2*Sqrt[5]]"),
    ("Tan[Pi/8]", "-1 + Sqrt[2]"),
    ("Tan[3 Pi/8]", "1 + Sqrt[2]"),
    ("Sin[Pi/8]", "Sqrt[2 - Sqrt[2]]/2"),
    ("Cos[Pi/8]", "Sqrt[2 + Sqrt[2]]/2"),
    # by symmetry from the first quadrant
    ("Sin[7 Pi/12]", "(1 + Sqrt[3])/(2*Sqrt[2])"),
    ("Cos[9 Pi/5]", "(1 + Sqrt[5])/4"),
    ("Tan[9 Pi/8]", "-1 + Sqrt[2]"),
    # the others as before; no closed form for sevenths
    ("Sin[Pi/6]", "1/2"),
    ("Cos[Pi/4]", "1/Sqrt[2]"),
    ("Tan[Pi/2]", "ComplexInfinity"),
    ("Sin[Pi/7]", "Sin[Pi/7]"),
    ("Sin[Pi/12.]", "0.25881904510252074"),
]


@check(TRIG_AT_PI_MULTIPLES)
def test_trig_at_pi_multiples(k, command, answer):
    assert k.result(command) == answer


def test_trig_values_agree_with_their_numbers(k):
    for f, d in (("Sin", 12), ("Cos", 10), ("Sin", 5), ("Cos", 8), ("Tan", 8), ("Tan", 5)):
        assert k.result("Union[Chop[Table[%s[k Pi/%d] - N[%s[k Pi/%d]], {k, -%d, %d, %d}]]]"
                        % (f, d, f, d, 2 * d - 1, 2 * d - 1, 2 if f == "Tan" and d % 2 == 0 else 1)) == "{0}"


COMPLEX_PARTS = [
    ("Sign[-3 + 4 I]", "-3/5 + (4*I)/5"),
    ("Sign[1 + I]", "(1 + I)/Sqrt[2]"),
    ("Sign[2 I]", "I"),
    ("Sign[-2.5]", "-1"),
    ("Sign[x]", "Sign[x]"),
    # an inexact argument has an inexact angle
    ("Arg[-2.]", "3.141592653589793"),
    ("Arg[-2]", "Pi"),
    ("Arg[3.]", "0"),
    # of constants, and of symbols only as far as numbers come out
    ("Re[Pi]", "Pi"),
    ("Sign[E]", "1"),
    ("Re[I x]", "-Im[x]"),
    ("Conjugate[2 x]", "2*Conjugate[x]"),
    ("Re[Sin[x]]", "Re[Sin[x]]"),
    ("Im[x^2]", "Im[x^2]"),
    ("Re[Sqrt[x]]", "Re[Sqrt[x]]"),
    ("Re[x y]", "Re[x*y]"),
]


@check(COMPLEX_PARTS)
def test_complex_parts(k, command, answer):
    assert k.result(command) == answer


ROUNDING_TO_MULTIPLES = [
    # Round[x, a] is a Round[x/a] for any numeric x and a
    ("Round[Pi, 1/10]", "31/10"),
    ("Round[Pi, 0.1]", "3.1"),
    ("Floor[E, 1/2]", "5/2"),
    ("Ceiling[Sqrt[2], 1/4]", "3/2"),
    ("Round[7/3, 1/2]", "5/2"),
    ("Round[17, 5]", "15"),
    ("Round[x, 1/2]", "Round[x, 1/2]"),
]


@check(ROUNDING_TO_MULTIPLES)
def test_rounding_to_multiples(k, command, answer):
    assert k.result(command) == answer


POLYLOG = [
    ("PolyLog[1, x]", "-Log[1 - x]"),
    ("PolyLog[1, 1/2]", "Log[2]"),
    ("PolyLog[2, 1]", "Pi^2/6"),
    ("PolyLog[2, x]", "PolyLog[2, x]"),
]


@check(POLYLOG)
def test_polylog(k, command, answer):
    assert k.result(command) == answer


SURD_PRODUCTS = [
    # roots of one degree of positive rationals are one root
    ("Sqrt[2] Sqrt[3]", "Sqrt[6]"),
    ("Sqrt[2] Sqrt[6]", "2*Sqrt[3]"),
    ("Sqrt[3]/Sqrt[2]", "Sqrt[3/2]"),
    ("Sqrt[6]/Sqrt[3]", "Sqrt[2]"),
    ("1/(Sqrt[2] Sqrt[3])", "1/Sqrt[6]"),
    ("2^(1/3) 3^(1/3)", "6^(1/3)"),
    ("x Sqrt[2] Sqrt[3]", "Sqrt[6]*x"),
    ("I Sqrt[2] Sqrt[3]", "I*Sqrt[6]"),
    ("Sqrt[-2] Sqrt[-3]", "-Sqrt[6]"),
    # an integer coefficient takes in the root in its denominator
    ("2/Sqrt[2]", "Sqrt[2]"),
    ("6/Sqrt[3]", "2*Sqrt[3]"),
    ("2/2^(1/3)", "2^(2/3)"),
    ("3 Sqrt[2/3]", "Sqrt[6]"),
    # a factor the denominator shares goes into the root
    ("Sqrt[6]/2", "Sqrt[3/2]"),
    ("Sqrt[6]/3", "Sqrt[2/3]"),
    ("Sqrt[6]/6", "1/Sqrt[6]"),
    ("Solve[2 x^2 == 3, x]", "{{x -> -Sqrt[3/2]}, {x -> Sqrt[3/2]}}"),
    # what stays
    ("3/Sqrt[2]", "3/Sqrt[2]"),
    ("Sqrt[2]/2", "1/Sqrt[2]"),
    ("Sqrt[2] 3^(1/3)", "Sqrt[2]*3^(1/3)"),
    ("2 Sqrt[2] x", "2*Sqrt[2]*x"),
    ("Sqrt[2] Sqrt[x]", "Sqrt[2]*Sqrt[x]"),
]


@check(SURD_PRODUCTS)
def test_surd_products(k, command, answer):
    assert k.result(command) == answer


FACTORIALS = [
    ("Factorial[1/2]", "Sqrt[Pi]/2"),
    ("(3/2)!", "(3*Sqrt[Pi])/4"),
    ("(-1/2)!", "Sqrt[Pi]"),
    ("(1/3)!", "(1/3)!"),
    # below 1, n!! = (n + 2)!!/(n + 2)
    ("Factorial2[-1]", "1"),
    ("Factorial2[-3]", "-1"),
    ("Factorial2[-5]", "1/3"),
    ("Factorial2[7]", "105"),
    # Pochhammer of a symbol is no product
    ("Pochhammer[x, 3]", "Pochhammer[x, 3]"),
    ("Pochhammer[x, 0]", "1"),
    ("Pochhammer[3, 4]", "360"),
    ("Pochhammer[1/2, 2]", "3/4"),
]


@check(FACTORIALS)
def test_factorials(k, command, answer):
    assert k.result(command) == answer


ORTHOGONAL_POLYNOMIALS = [
    # rational coefficients over their common denominator
    ("LegendreP[3, x]", "(-3*x + 5*x^3)/2"),
    ("LegendreP[4, x]", "(3 - 30*x^2 + 35*x^4)/8"),
    ("LaguerreL[3, x]", "(6 - 18*x + 9*x^2 - x^3)/6"),
    ("LegendreP[1, x]", "x"),
    ("LaguerreL[1, x]", "1 - x"),
    ("HermiteH[3, x]", "-12*x + 8*x^3"),
    ("ChebyshevT[4, x]", "1 - 8*x^2 + 8*x^4"),
    ("LegendreP[3, 1/2]", "-7/16"),
    ("LegendreP[n, x]", "LegendreP[n, x]"),
]


@check(ORTHOGONAL_POLYNOMIALS)
def test_orthogonal_polynomials(k, command, answer):
    assert k.result(command) == answer


NEXT_PRIME = [
    ("NextPrime[10]", "11"),
    ("NextPrime[1]", "2"),
    ("NextPrime[-5]", "-3"),
    ("NextPrime[-3]", "-2"),
    ("NextPrime[-2]", "2"),
]


@check(NEXT_PRIME)
def test_next_prime(k, command, answer):
    assert k.result(command) == answer


STATISTICS = [
    ("GeometricMean[{2, 8}]", "4"),
    ("GeometricMean[{a, b}]", "Sqrt[a*b]"),
    ("GeometricMean[{{1, 2}, {4, 8}}]", "{2, 4}"),
    ("HarmonicMean[{1, 2}]", "4/3"),
    ("HarmonicMean[{1, 2, 4}]", "12/7"),
    ("GeometricMean[x]", "GeometricMean[x]"),
    # a matrix's median is its columns'
    ("Median[{{1, 2}, {3, 4}, {5, 6}}]", "{3, 4}"),
    ("Median[{{1, 2}, {3, 4}}]", "{2, 3}"),
    # no square root of an unevaluated variance
    ("StandardDeviation[{a, a}]", "StandardDeviation[{a, a}]"),
    ("StandardDeviation[{1, 2, 3, 4}]", "Sqrt[5/3]"),
]


@check(STATISTICS)
def test_statistics(k, command, answer):
    assert k.result(command) == answer


PRECISION_MARKS = [
    # a marked precision below the machine's is still that precision
    ("Precision[1.5`10]", "10."),
    ("1.5`10 + 1", "2.500000000"),
    ("Precision[2.`3]", "3."),
    ("Precision[1.5`]", "MachinePrecision"),
    ("Precision[1.5]", "MachinePrecision"),
]


@check(PRECISION_MARKS)
def test_precision_marks(k, command, answer):
    assert k.result(command) == answer


COMBINATORIAL = [
    ("Binomial[n, 0]", "1"),
    ("Binomial[n, 1]", "n"),
    ("Binomial[n, n]", "1"),
    ("Binomial[n, 3]", "Binomial[n, 3]"),
    ("Binomial[-3, 2]", "6"),
    ("EulerE[4]", "5"),
    ("EulerE[6]", "-61"),
    ("EulerE[3]", "0"),
    ("EulerE[x]", "EulerE[x]"),
]


@check(COMBINATORIAL)
def test_combinatorial(k, command, answer):
    assert k.result(command) == answer


RANDOM_COMPLEX = [
    # the draws themselves vary: their kind, shape and rectangle
    ("Head[RandomComplex[]]", "Complex"),
    ("RandomComplex[{1 + I, 1 + I}]", "1. + 1.*I"),
    ("Dimensions[RandomComplex[{0, 1 + I}, {2, 3}]]", "{2, 3}"),
    ("And @@ Table[With[{z = RandomComplex[{-1 - I, 2 + 3 I}]}, "
     "-1 <= Re[z] <= 2 && -1 <= Im[z] <= 3], {50}]", "True"),
    ("And @@ Table[With[{z = RandomComplex[]}, 0 <= Re[z] <= 1 && 0 <= Im[z] <= 1], {50}]", "True"),
    ("RandomComplex[x]", "RandomComplex[x]"),
]


@check(RANDOM_COMPLEX)
def test_random_complex(k, command, answer):
    assert k.result(command) == answer
