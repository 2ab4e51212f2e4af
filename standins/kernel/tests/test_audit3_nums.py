"""Numbers, number theory, special functions and statistics as the language
documents them: values, the forms they print in, what stays unevaluated."""
import math
import random

import pytest

from conftest import Recorder, check


@pytest.fixture(scope="module")
def k():
    return Recorder()


def test_machine_square_roots_are_correctly_rounded(k):
    # the machine's pow is off by one unit in the last place for about one
    # double in a thousand; these are some of them
    rng = random.Random(7)
    xs = [6.623856654024448, 1.4535669014263886, 7.4762404857984945]
    xs += [rng.uniform(0, 10) for _ in range(3000)]
    xs = [x for x in xs if len(repr(x).replace(".", "").lstrip("0")) <= 16]
    got = k.result("Sqrt[{%s}]" % ", ".join(repr(x) for x in xs))
    assert got == "{%s}" % ", ".join(repr(math.sqrt(x)) for x in xs)
    for x in xs[:3]:
        assert k.result("Sqrt[%r]" % x) == repr(math.sqrt(x))
        assert k.result("%r^0.5" % x) == repr(math.sqrt(x))
        assert k.result("Sqrt[-%r]" % x) == "0. + %r*I" % math.sqrt(x)


ROOTS_OF_NUMERIC_PRODUCTS = [
    # a root of a product of numbers and constants stays whole
    ("Sqrt[2 Pi]", "Sqrt[2*Pi]"),
    ("Sqrt[Pi/2]", "Sqrt[Pi/2]"),
    ("Sqrt[2/Pi]", "Sqrt[2/Pi]"),
    ("1/Sqrt[2 Pi]", "1/Sqrt[2*Pi]"),
    ("(2 Pi)^(1/3)", "(2*Pi)^(1/3)"),
    ("Sqrt[3 E]", "Sqrt[3*E]"),
    # but the rational's perfect powers come out
    ("Sqrt[8 Pi]", "2*Sqrt[2*Pi]"),
    ("Sqrt[4 Pi]", "2*Sqrt[Pi]"),
    ("Sqrt[Pi/8]", "Sqrt[Pi/2]/2"),
    ("1/Sqrt[8 Pi]", "1/(2*Sqrt[2*Pi])"),
    # the square root of a negative one is I times the root of its size
    ("Sqrt[-Pi]", "I*Sqrt[Pi]"),
    ("Sqrt[-2 Pi]", "I*Sqrt[2*Pi]"),
    ("1/Sqrt[-Pi]", "(-I)/Sqrt[Pi]"),
    # with a symbol the rational factor comes out as before
    ("Sqrt[2 x]", "Sqrt[2]*Sqrt[x]"),
    ("Sqrt[2 Pi]^2", "2*Pi"),
]


@check(ROOTS_OF_NUMERIC_PRODUCTS)
def test_roots_of_numeric_products(k, command, answer):
    assert k.result(command) == answer


LOG_TO_A_BASE = [
    ("Log[2, 10]", "Log[10]/Log[2]"),
    ("Log[10, 2]", "Log[2]/Log[10]"),
    ("Log[2, 1/3]", "-(Log[3]/Log[2])"),
    ("Log[2, -8]", "(I*Pi + Log[8])/Log[2]"),
    ("Log[2, 0]", "-Infinity"),
    ("Log[2, 8]", "3"),
    ("Log[Sqrt[2], 8]", "6"),
    ("Log[9, Sqrt[3]]", "1/4"),
    ("Log[2, x]", "Log[x]/Log[2]"),
    ("Log[2, 10.]", "3.321928094887362"),
]


@check(LOG_TO_A_BASE)
def test_log_to_a_base(k, command, answer):
    assert k.result(command) == answer


ARG_AND_INFINITIES = [
    # an inexact number has an inexact angle
    ("Arg[1. + I]", "0.7853981633974483"),
    ("Arg[-1. I]", "-1.5707963267948966"),
    ("Arg[-1 - 0.5 I]", "-2.677945044588987"),
    ("Arg[N[1 + I, 20]]", "0.78539816339744830962"),
    ("Arg[1 + I]", "Pi/4"),
    ("Arg[-1.]", "3.141592653589793"),
    ("Abs[Infinity]", "Infinity"),
    ("Abs[-Infinity]", "Infinity"),
    ("Abs[ComplexInfinity]", "Infinity"),
    ("Sign[-Infinity]", "-1"),
    ("Arg[-Infinity]", "Pi"),
]


@check(ARG_AND_INFINITIES)
def test_arg_and_infinities(k, command, answer):
    assert k.result(command) == answer


SPECIAL_VALUES = [
    ("PolyGamma[2, 1]", "-2*Zeta[3]"),
    ("PolyGamma[2, 2]", "2 - 2*Zeta[3]"),
    ("PolyGamma[3, 1]", "Pi^4/15"),
    ("PolyGamma[2, 1/2]", "-14*Zeta[3]"),
    ("PolyGamma[1, 1/2]", "Pi^2/2"),
    ("PolyGamma[2, x]", "PolyGamma[2, x]"),
    ("ExpIntegralE[2, 0]", "1"),
    ("ExpIntegralE[3, 0]", "1/2"),
    ("ProductLog[-1, -0.2]", "-2.5426413577735265"),
    ("ProductLog[-1, -1/E]", "-1"),
    ("ProductLog[0, x]", "ProductLog[x]"),
    ("ProductLog[k, x]", "ProductLog[k, x]"),
    ("BesselK[1/2, x]", "Sqrt[Pi/2]/(E^x*Sqrt[x])"),
    ("BesselK[1/2, 1]", "Sqrt[Pi/2]/E"),
    ("BesselK[3/2, 2.]", "0.17990665795209218"),
]


@check(SPECIAL_VALUES)
def test_special_values(k, command, answer):
    assert k.result(command) == answer


GAUSSIAN_INTEGERS = [
    # a Gaussian integer is tested and factored as one
    ("PrimeQ[1 + I]", "True"),
    ("PrimeQ[3 I]", "True"),
    ("PrimeQ[2 I]", "False"),
    ("PrimeQ[{2 + I, 3 + 2 I, 4 + I}]", "{True, True, True}"),
    ("PrimeQ[5, GaussianIntegers -> True]", "False"),
    ("PrimeQ[3, GaussianIntegers -> True]", "True"),
    ("PrimeQ[5, GaussianIntegers -> False]", "True"),
    ("FactorInteger[5, GaussianIntegers -> True]", "{{-I, 1}, {1 + 2*I, 1}, {2 + I, 1}}"),
    ("FactorInteger[2, GaussianIntegers -> True]", "{{-I, 1}, {1 + I, 2}}"),
    ("FactorInteger[2 + I]", "{{2 + I, 1}}"),
    ("FactorInteger[3 + 4 I]", "{{2 + I, 2}}"),
    ("FactorInteger[1 + 3 I]", "{{1 + I, 1}, {2 + I, 1}}"),
    ("FactorInteger[12, GaussianIntegers -> False]", "{{2, 2}, {3, 1}}"),
]


@check(GAUSSIAN_INTEGERS)
def test_gaussian_integers(k, command, answer):
    assert k.result(command) == answer


def test_gaussian_factors_multiply_back(k):
    for z in ("10", "-5", "6 + 8 I", "7 - 3 I", "-12 I", "65"):
        opt = ", GaussianIntegers -> True" if "I" not in z else ""
        assert k.result("Times @@ (#[[1]]^#[[2]] & /@ FactorInteger[%s%s]) == %s" % (z, opt, z)) in (
            "True", "FactorInteger[%s%s]" % (z, opt))
        r = k.result("FactorInteger[%s%s]" % (z, opt))
        if not r.startswith("FactorInteger"):
            assert k.result("And @@ (PrimeQ[#[[1]], GaussianIntegers -> True] & /@ "
                            "Select[FactorInteger[%s%s], Abs[#[[1]]] > 1 &])" % (z, opt)) == "True"


NUMBER_THEORY = [
    ("NextPrime[10, 3]", "17"),
    ("NextPrime[10, -1]", "7"),
    ("NextPrime[{10, 20}, 2]", "{13, 29}"),
    ("MultiplicativeOrder[2, 7]", "3"),
    ("MultiplicativeOrder[10, 7]", "6"),
    ("MultiplicativeOrder[2, 4]", "MultiplicativeOrder[2, 4]"),
    ("CarmichaelLambda[15]", "4"),
    ("CarmichaelLambda[{8, 9, 1}]", "{2, 6, 1}"),
    ("PrimitiveRoot[7]", "3"),
    ("PrimitiveRoot[23]", "5"),
    ("PrimitiveRoot[9]", "2"),
    ("PrimitiveRoot[8]", "PrimitiveRoot[8]"),
    ("PrimePowerQ[{8, 12, 1, 7}]", "{True, False, False, True}"),
    ("SquareFreeQ[{10, 12, 1}]", "{True, False, True}"),
    ("Subfactorial[{0, 1, 2, 3, 4, 5}]", "{1, 0, 1, 2, 9, 44}"),
    ("KroneckerSymbol[3, 8]", "-1"),
    ("KroneckerSymbol[5, 12]", "-1"),
    ("KroneckerSymbol[-1, -1]", "-1"),
    ("KroneckerSymbol[2, 8]", "0"),
    ("Union[Table[KroneckerSymbol[a, 15] - JacobiSymbol[a, 15], {a, -20, 20}]]", "{0}"),
    ("BitShiftLeft[1, 10]", "1024"),
    ("BitShiftRight[1024, 3]", "128"),
    ("BitShiftRight[-5, 1]", "-3"),
    ("BitShiftLeft[5, -1]", "2"),
    ("BitLength[{255, 256, 0, -1, -256}]", "{8, 9, 0, 0, 8}"),
    ("{BitGet[5, 0], BitGet[5, 1], BitSet[5, 1], BitClear[7, 1]}", "{1, 0, 7, 5}"),
    ("MachineNumberQ /@ {1.5, 1.5 + I, 3/2, N[Pi, 30], N[10^-400]}", "{True, True, False, False, False}"),
    ("MachineNumberQ[{1.5}]", "False"),
    ("ArithmeticGeometricMean[1, 2.]", "1.4567910310469068"),
    ("ArithmeticGeometricMean[1, 2]", "ArithmeticGeometricMean[1, 2]"),
]


@check(NUMBER_THEORY)
def test_number_theory(k, command, answer):
    assert k.result(command) == answer


POLYNOMIAL_FORMS = [
    ("Fibonacci[5, x]", "1 + 3*x^2 + x^4"),
    ("Fibonacci[4, x]", "2*x + x^3"),
    ("Fibonacci[-4, x]", "-2*x - x^3"),
    ("Fibonacci[5, 2]", "29"),
    ("Fibonacci[n, x]", "Fibonacci[n, x]"),
    ("LucasL[5, x]", "5*x + 5*x^3 + x^5"),
    ("LucasL[4, x]", "2 + 4*x^2 + x^4"),
    ("EulerE[2, x]", "-x + x^2"),
    ("EulerE[3, x]", "1/4 - (3*x^2)/2 + x^3"),
    ("EulerE[4, 1/2]", "5/16"),
]


@check(POLYNOMIAL_FORMS)
def test_polynomial_forms(k, command, answer):
    assert k.result(command) == answer


def test_fibonacci_polynomials_at_one_are_the_numbers(k):
    assert k.result("Table[Fibonacci[n, 1] - Fibonacci[n], {n, -10, 10}] // Union") == "{0}"
    assert k.result("Table[LucasL[n, 1] - LucasL[n], {n, 0, 10}] // Union") == "{0}"


STATISTICS = [
    # Quantile's parameters {{a, b}, {c, d}}: x = a + (n + b) q, then
    # s[Floor[x]] + (s[Ceiling[x]] - s[Floor[x]]) (c + d FractionalPart[x])
    ("Quantile[{1, 2, 3, 4}, 1/2, {{0, 1}, {0, 1}}]", "5/2"),
    ("Quantile[{1., 2., 3., 4.}, 0.5, {{0, 1}, {0, 1}}]", "2.5"),
    ("Quantile[Range[10], 1/4, {{1/2, 0}, {0, 1}}]", "3"),
    ("Quantile[Range[10], 0.25, {{0, 0}, {1, 0}}]", "3"),
    ("Quantile[{1, 2, 3, 4, 5}, {1/4, 3/4}, {{0, 1}, {0, 1}}]", "{3/2, 9/2}"),
    ("Quantile[{1, 2, 3}, 1/2, {{a, 0}, {0, 1}}]", "Quantile[{1, 2, 3}, 1/2, {{a, 0}, {0, 1}}]"),
    ("InterquartileRange[{1, 2, 3, 4, 5, 6, 7}]", "7/2"),
    ("MeanDeviation[{1, 2, 3, 4}]", "1"),
    ("MeanDeviation[{1., 2., 3., 7.}]", "1.875"),
    ("MedianDeviation[{1, 2, 3, 4, 10}]", "1"),
    ("RootMeanSquare[{1, 2, 3}]", "Sqrt[14/3]"),
    ("RootMeanSquare[{{1, 2}, {3, 4}}]", "{Sqrt[5], Sqrt[10]}"),
    ("CentralMoment[{1, 2, 3, 4}, 2]", "5/4"),
    ("CentralMoment[{{1, 2}, {3, 5}, {4, 4}}, 2]", "{14/9, 14/9}"),
    ("MeanDeviation[{a, b}]", "MeanDeviation[{a, b}]"),
]


@check(STATISTICS)
def test_statistics(k, command, answer):
    assert k.result(command) == answer


TRIG_SHIFTS = [
    # a multiple of Pi/2 in the argument comes out, whatever the function
    ("Cos[x + 2 Pi]", "Cos[x]"),
    ("Tan[x + Pi]", "Tan[x]"),
    ("Tan[x + Pi/2]", "-Cot[x]"),
    ("Sin[Pi - x]", "Sin[x]"),
    ("Cos[Pi - x]", "-Cos[x]"),
    ("Sec[x + Pi]", "-Sec[x]"),
    ("Csc[x + Pi/2]", "Sec[x]"),
    ("Cot[x - Pi/2]", "-Tan[x]"),
    ("Sin[x + y + 2 Pi]", "Sin[x + y]"),
    ("Sin[x + 5 Pi/2]", "Cos[x]"),
    ("Sin[2 Pi + 1]", "Sin[1]"),
    ("Sin[x + Pi/3]", "Sin[Pi/3 + x]"),
]


@check(TRIG_SHIFTS)
def test_trig_shifts(k, command, answer):
    assert k.result(command) == answer


NUMBER_ATOMS = [
    ("Rational[4, 2]", "2"),
    ("Rational[-3, 6]", "-1/2"),
    ("Rational[a, b]", "Rational[a, b]"),
    ("N[1/3, MachinePrecision]", "0.3333333333333333"),
    ("{ExactNumberQ[1/2], ExactNumberQ[1 + I], ExactNumberQ[Pi], ExactNumberQ[1.5]}",
     "{True, True, False, False}"),
    ("{InexactNumberQ[1.5], InexactNumberQ[1. + I], InexactNumberQ[1], InexactNumberQ[x]}",
     "{True, True, False, False}"),
]


@check(NUMBER_ATOMS)
def test_number_atoms(k, command, answer):
    assert k.result(command) == answer


RANDOM = [
    ("SeedRandom[3]; Length[RandomChoice[{1, 2, 3} -> {a, b, c}, 5]]", "5"),
    ("SeedRandom[3]; Union[RandomChoice[{0, 1} -> {a, b}, 20]]", "{b}"),
    ("Union[RandomChoice[{1, 1} -> {a, b}, 200]]", "{a, b}"),
    ("RandomChoice[{1, 2} -> {a}]", "RandomChoice[{1, 2} -> {a}]"),
    ("SeedRandom[5]; a1 = RandomPrime[10^12, 3]; SeedRandom[5]; "
     "{a1 === RandomPrime[10^12, 3], And @@ PrimeQ[a1], Max[a1] <= 10^12}", "{True, True, True}"),
    ("Union[Table[RandomPrime[{10, 20}], {100}]]", "{11, 13, 17, 19}"),
    ("Dimensions[RandomPrime[100, {2, 3}]]", "{2, 3}"),
    ("RandomPrime[{14, 16}]", "RandomPrime[{14, 16}]"),
    ("Precision[RandomReal[{0, 1}, WorkingPrecision -> 20]]", "20."),
    ("Precision[RandomReal[1, 3, WorkingPrecision -> 30]]", "30."),
    ("0 <= RandomReal[{-2, 3}, WorkingPrecision -> 25] + 2 <= 5", "True"),
    ("Precision[RandomReal[1, WorkingPrecision -> MachinePrecision]]", "MachinePrecision"),
]


@check(RANDOM)
def test_random(k, command, answer):
    assert k.result(command) == answer


INFINITE_LIMITS = [
    ("2^Infinity", "Infinity"),
    ("2^-Infinity", "0"),
    ("(1/2)^Infinity", "0"),
    ("(-2)^Infinity", "ComplexInfinity"),
    ("(1 + I)^Infinity", "ComplexInfinity"),
    ("0^Infinity", "0"),
    ("Exp[Infinity]", "Infinity"),
    ("Exp[-Infinity]", "0"),
    ("Pi^-Infinity", "0"),
    ("x^Infinity", "x^Infinity"),
    ("Log[Infinity]", "Infinity"),
    ("Log[-Infinity]", "Infinity"),
    ("Log[ComplexInfinity]", "Infinity"),
    ("InverseErf[0.5]", "0.4769362762044699"),
    ("InverseErf[{0, 1, -1}]", "{0, Infinity, -Infinity}"),
    ("InverseErf[1/2]", "InverseErf[1/2]"),
    ("InverseErfc[{1, 0, 2}]", "{0, Infinity, -Infinity}"),
    ("InverseErfc[1.*^-10]", "4.572824967389486"),
    ("N[InverseErf[1/3], 20]", "0.30457019417398562520"),
]


@check(INFINITE_LIMITS)
def test_infinite_limits(k, command, answer):
    assert k.result(command) == answer


@pytest.mark.parametrize("command,text", [
    ("1^Infinity", "Power::indet: Indeterminate expression 1^Infinity encountered."),
    # the product in canonical order
    ("Infinity * 0", "Infinity::indet: Indeterminate expression 0 Infinity encountered."),
    ("Infinity / Infinity", "Infinity::indet: Indeterminate expression 0 Infinity encountered."),
])
def test_indeterminate_messages(k, command, text):
    pk = k.enter(command)
    assert ("TextPacket", [text]) in pk
    assert k.result(command) == "Indeterminate"


INCOMPLETE_AND_HURWITZ = [
    ("Gamma[3, x]", "(2 + 2*x + x^2)/E^x"),
    ("Gamma[2, x]", "(1 + x)/E^x"),
    ("Gamma[3, 0]", "2"),
    ("Gamma[2, 0, 1]", "1 - 2/E"),
    # no rewriting into other functions
    ("Gamma[0, x]", "Gamma[0, x]"),
    ("Gamma[-1, 2]", "Gamma[-1, 2]"),
    ("Gamma[1/3, x]", "Gamma[1/3, x]"),
    ("Gamma[1/2, x]", "Sqrt[Pi]*Erfc[Sqrt[x]]"),
    ("Zeta[2, 1/2]", "Pi^2/2"),
    ("Zeta[3, 2]", "-1 + Zeta[3]"),
    ("Zeta[2, 3]", "-5/4 + Pi^2/6"),
    ("Zeta[s, 2]", "Zeta[s, 2]"),
    ("Beta[0.5, 2, 3]", "0.057291666666666664"),
    ("Factorial2[{5., 6., -1.}]", "{15., 48., 1.}"),
    ("Factorial2[5.5]", "26.57775662375269"),
]


@check(INCOMPLETE_AND_HURWITZ)
def test_incomplete_and_hurwitz(k, command, answer):
    assert k.result(command) == answer


ORTHOGONAL_NUMBERS = [
    # at a zero too, where a hypergeometric series does not converge
    ("LaguerreL[1, 1.]", "0."),
    ("LaguerreL[3, 0.5]", "-0.14583333333333334"),
    ("LaguerreL[2, 1, 3]", "-3/2"),
    ("LaguerreL[2, 1, 0.5]", "1.625"),
    ("GegenbauerC[2, 1, 0.5]", "0."),
    ("GegenbauerC[3, 1/2, 0.3]", "-0.3825"),
    ("JacobiP[2, 1, 1, 1/2]", "3/16"),
    ("JacobiP[3, 0.5, 1.5, 0.3]", "-0.39725"),
    ("LegendreP[2, 1, 0.5]", "-1.299038105676658"),
    ("LegendreP[2, 1, 0.]", "0."),
    ("LegendreP[3, 2, 0.3]", "4.095"),
    ("LegendreP[2, 1, 1/2]", "(-3*Sqrt[3])/4"),
    ("SphericalHarmonicY[1, 0, 0.5, 0.2]", "0.4287890441418358"),
    # a complex degree is no polynomial's: the library's series
    ("LaguerreL[I, 0.5]", "0.9259053920117942 - 0.5659475679683206*I"),
    ("LaguerreL[2, 1 + I, 0.5]", "1.125 + 2.*I"),
]


@check(ORTHOGONAL_NUMBERS)
def test_orthogonal_numbers(k, command, answer):
    assert k.result(command) == answer


CONTINUED_FRACTIONS = [
    ("FromContinuedFraction[{1, {2}}]", "Sqrt[2]"),
    ("FromContinuedFraction[{{1}}]", "(1 + Sqrt[5])/2"),
    ("FromContinuedFraction[{2, {1, 1, 1, 4}}]", "Sqrt[7]"),
    ("FromContinuedFraction[{1, {2, 3}}]", "(-1 + Sqrt[15])/2"),
    ("FromContinuedFraction[{1, 2, {3}}]", "(5 + Sqrt[13])/6"),
    ("FromContinuedFraction[ContinuedFraction[(1 + Sqrt[13])/3]]", "(1 + Sqrt[13])/3"),
    ("FromContinuedFraction[{1, 2, 3}]", "10/7"),
    ("DivisorSigma[1, -6]", "12"),
]


@check(CONTINUED_FRACTIONS)
def test_continued_fractions(k, command, answer):
    assert k.result(command) == answer


def test_periodic_continued_fractions_round_trip(k):
    for d in (2, 3, 5, 6, 7, 11, 13, 19, 23, 29, 31, 43):
        assert k.result("FromContinuedFraction[ContinuedFraction[Sqrt[%d]]]" % d) == "Sqrt[%d]" % d


INTERVALS = [
    ("Interval[{2, 1}]", "Interval[{1, 2}]"),
    ("Interval[{1, 3}, {2, 4}]", "Interval[{1, 4}]"),
    ("Interval[{3, 4}, {1, 2}]", "Interval[{1, 2}, {3, 4}]"),
    ("Interval[{1, 2}] + 1", "Interval[{2, 3}]"),
    ("Interval[{1, 2}] * Interval[{3, 4}]", "Interval[{3, 8}]"),
    ("Interval[{1, 2}] + Interval[{3, 4}]", "Interval[{4, 6}]"),
    # each interval is its own quantity: no cancelling
    ("Interval[{1, 2}] - Interval[{1, 2}]", "Interval[{-1, 1}]"),
    ("Interval[{-1, 2}]^2", "Interval[{0, 4}]"),
    ("1/Interval[{1, 2}]", "Interval[{1/2, 1}]"),
    ("1/Interval[{-1, 2}]", "Interval[{-Infinity, -1}, {1/2, Infinity}]"),
    ("Interval[{0, Pi}] + 1", "Interval[{1, 1 + Pi}]"),
    ("Sin[Interval[{0, Pi}]]", "Interval[{0, 1}]"),
    ("Sin[Interval[{0, 1}]]", "Interval[{0, Sin[1]}]"),
    ("Cos[Interval[{0, Pi}]]", "Interval[{-1, 1}]"),
    ("Cos[Interval[{-1, 1}]]", "Interval[{Cos[1], 1}]"),
    ("Sqrt[Interval[{1, 4}]]", "Interval[{1, 2}]"),
    ("Exp[Interval[{0, 1}]]", "Interval[{1, E}]"),
    ("Abs[Interval[{-2, 1}]]", "Interval[{0, 2}]"),
    ("Min[Interval[{1, 2}]]", "1"),
    ("Max[Interval[{1, 2}, {5, 7}]]", "7"),
    ("IntervalMemberQ[Interval[{1, 2}], 3/2]", "True"),
    ("IntervalMemberQ[Interval[{1, 2}], 3]", "False"),
    ("IntervalMemberQ[Interval[{1, 5}], Interval[{2, 3}]]", "True"),
    ("IntervalUnion[Interval[{1, 3}], Interval[{2, 4}]]", "Interval[{1, 4}]"),
    ("IntervalIntersection[Interval[{1, 3}], Interval[{2, 4}]]", "Interval[{2, 3}]"),
    ("Interval[{1, 2}] + x", "x + Interval[{1, 2}]"),
    ("Cos[-1]", "Cos[1]"),
]


@check(INTERVALS)
def test_intervals(k, command, answer):
    assert k.result(command) == answer


EXACT_COMPLEX = [
    # roots of I are roots of -1
    ("Sqrt[I]", "(-1)^(1/4)"),
    ("Sqrt[-I]", "-(-1)^(3/4)"),
    ("I^(1/3)", "(-1)^(1/6)"),
    ("(1 + I)^(1/2)", "Sqrt[1 + I]"),
    # a rational multiple of a logarithm in an exponent
    ("Exp[2 Log[x]]", "x^2"),
    ("Exp[Log[2]/2]", "Sqrt[2]"),
    ("E^(3 Log[2])", "8"),
    # the logarithm of a complex number stays, but on the axes
    ("Log[1 + I]", "Log[1 + I]"),
    ("Log[2 I]", "(I/2)*Pi + Log[2]"),
    ("Log[-2]", "I*Pi + Log[2]"),
    ("Log[1. + I]", "0.34657359027997264 + 0.7853981633974483*I"),
]


@check(EXACT_COMPLEX)
def test_exact_complex(k, command, answer):
    assert k.result(command) == answer


BESSEL_SYMMETRIES = [
    ("BesselJ[-2, x]", "BesselJ[2, x]"),
    ("BesselJ[-3, x]", "-BesselJ[3, x]"),
    ("BesselI[-1, x]", "BesselI[1, x]"),
    ("BesselJ[0, -x]", "BesselJ[0, x]"),
    ("BesselJ[3, -x]", "-BesselJ[3, x]"),
    ("BesselI[1, -x]", "-BesselI[1, x]"),
    ("BesselJ[2, -3]", "BesselJ[2, 3]"),
    # at zero, not the elementary form's 0/0
    ("BesselJ[1/2, 0]", "0"),
    ("BesselI[1/2, 0]", "0"),
    ("BesselJ[-1/2, 0]", "ComplexInfinity"),
    # limits at Infinity that are infinite
    ("ExpIntegralEi[Infinity]", "Infinity"),
    ("Gamma[Infinity]", "Infinity"),
    ("Sinh[Infinity]", "Infinity"),
]


@check(BESSEL_SYMMETRIES)
def test_bessel_symmetries(k, command, answer):
    assert k.result(command) == answer


def test_packed_square_roots_agree_with_the_scalar_ones(k):
    k.enter("v = Table[6.623856654024448 + j*0.001, {j, 0, 40}];")
    for form in ("Sqrt[v]", "v^(1/2)", "v^0.5"):
        assert k.result("%s === Map[Sqrt, v]" % form) == "True"


BOUNDED_WORK = [
    # an exact value too big to compute stays, or overflows as Factorial does;
    # none of these may hang or fail
    ("Gamma[10^30]", "Overflow[]"),
    ("Binomial[10^30, 10^29]", "Overflow[]"),
    ("(1 + I)^(10^30)", "Overflow[]"),
    ("I^(10^30 + 1)", "I"),
    ("LogGamma[10^30]", "LogGamma[1000000000000000000000000000000]"),
    ("Zeta[10^30]", "Zeta[1000000000000000000000000000000]"),
    ("BernoulliB[10^30 + 1]", "0"),
    ("HarmonicNumber[10^30]", "HarmonicNumber[1000000000000000000000000000000]"),
    ("PolyGamma[1, 10^30]", "PolyGamma[1, 1000000000000000000000000000000]"),
    ("Pochhammer[1, 10^30]", "Pochhammer[1, 1000000000000000000000000000000]"),
    ("ChebyshevT[10^30, 0]", "ChebyshevT[1000000000000000000000000000000, 0]"),
    ("PartitionsP[10^30]", "PartitionsP[1000000000000000000000000000000]"),
    ("Erfc[1.*^300]", "Erfc[1.*^300]"),
    # arguments mpmath does not take
    ("ArithmeticGeometricMean[-2.5, -2.5]", "-2.5"),
    ("ArithmeticGeometricMean[-2.5, -1.]", "-1.6644985716365535"),
    ("ProductLog[I, 0.5]", "ProductLog[I, 0.5]"),
    ("ArcTan[1 + I, 2.]", "1.0172219678978514 - 0.40235947810852507*I"),
    ("Binomial[10^30, 1/2]", "Binomial[1000000000000000000000000000000, 1/2]"),
    ("Beta[1/2, 10^30]", "Beta[1/2, 1000000000000000000000000000000]"),
    ("Gamma[10^30, 0]", "Overflow[]"),
    ("Zeta[2, 10^30]", "Zeta[2, 1000000000000000000000000000000]"),
    ("PolyGamma[10^30, 2.5]", "PolyGamma[1000000000000000000000000000000, 2.5]"),
    ("PolyGamma[I, 2.5]", "PolyGamma[I, 2.5]"),
    # Chebyshev polynomials of a large degree by their trigonometric form
    ("ChebyshevT[10^30, 0.5]", "-0.5"),
    ("ChebyshevU[2, 0.5]", "0."),
    ("ChebyshevU[3, -1.]", "-4."),
    ("ChebyshevT[4, 2.]", "97."),
    # a complex value with an infinite or undefined part is not a number
    ("ChebyshevU[2. - I, -1]", "Indeterminate"),
]


def test_a_fault_of_the_printer_is_a_message_not_the_end(k):
    r = Recorder()
    r.session.text_form = lambda e: 1 // 0
    pk = r.enter("1 + 1")
    assert ("TextPacket", ["General::fail: Evaluation failed: ZeroDivisionError."]) in pk
    assert ("ReturnTextPacket", ["$Failed"]) in pk


@check(BOUNDED_WORK)
def test_bounded_work(k, command, answer):
    assert k.result(command) == answer
