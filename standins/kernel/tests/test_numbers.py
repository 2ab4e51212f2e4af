"""Numbers and numerics as the language documents them: rationals near a
real, Max and Min, branch cuts of machine numbers, machine numbers beyond
the doubles' range, the functions on numbers."""
import math

import pytest

from conftest import Recorder, check


@pytest.fixture(scope="module")
def k():
    return Recorder()


RATIONALIZE = [
    # within dx, the rational with the smallest denominator, for any real
    ("Rationalize[Pi, 1/100]", "22/7"),
    ("Rationalize[N[Pi], 1/100]", "22/7"),
    ("Rationalize[Sqrt[2], 1/1000]", "41/29"),
    ("Rationalize[-Pi, 1/100]", "-22/7"),
    ("Rationalize[E, 0.01]", "19/7"),
    ("Rationalize[{Pi, E, 0.5}, 1/10]", "{16/5, 8/3, 1/2}"),
    # alone: only where a close simple rational exists
    ("Rationalize[0.333333333333]", "1/3"),
    ("Rationalize[N[Pi]]", "3.141592653589793"),
    ("Rationalize[Pi]", "Pi"),
    ("Rationalize[x, 1/10]", "x"),
]


@check(RATIONALIZE)
def test_rationalize(k, command, answer):
    assert k.result(command) == answer


MAX_MIN = [
    ("Max[{1, {5}}, 2, x]", "Max[5, x]"),
    ("Min[{3, x}, {2, y}]", "Min[2, x, y]"),
    ("Max[x, 7/2, 3]", "Max[7/2, x]"),
    ("Min[x, -7/2]", "Min[-7/2, x]"),
    ("FullForm[Max[x, 7/2]]", "Max[Rational[7, 2], x]"),
    # an infinity wins, or drops out
    ("Min[x, -Infinity]", "-Infinity"),
    ("Max[x, Infinity, y]", "Infinity"),
    ("Max[x, -Infinity]", "x"),
    ("Min[Infinity, 2]", "2"),
    ("Max[-Infinity, -Infinity]", "-Infinity"),
    ("Max[]", "-Infinity"),
    ("Min[]", "Infinity"),
    ("Max[x, x]", "x"),
    ("Max[Pi, 3, E]", "Pi"),
    ("Max[Sqrt[2], x, 1]", "Max[Sqrt[2], x]"),
]


@check(MAX_MIN)
def test_max_and_min(k, command, answer):
    assert k.result(command) == answer


# On the real axis outside the real domain a machine number's value is the
# exact one's: the same side of each branch cut.
CUT_FUNCTIONS = ["ArcSin", "ArcCos", "ArcSec", "ArcCsc", "ArcTan", "ArcCot", "ArcSinh",
                 "ArcCosh", "ArcTanh", "ArcCoth", "ArcSech", "ArcCsch", "Log", "Sqrt"]
CUT_POINTS = ["2", "-2", "1/2", "-1/2", "10", "-10", "1/4", "-1/4", "10^6", "-10^6"]
POWERS = [(b, e) for b in ("-8", "-2", "-1/2", "-10^6") for e in ("1/3", "2/3", "-1/3", "3/2", "1/4")]


def _doubles(text):
    """The parts of a machine number's text: (re, im)."""
    from qelm_kernel.parser import parse
    from qelm_kernel import numbers as nb
    v = parse(text)[0]
    re, im = nb.parts(v)
    return nb.float_of(re), nb.float_of(im)


@pytest.mark.parametrize("f", CUT_FUNCTIONS)
@pytest.mark.parametrize("x", CUT_POINTS)
def test_branch_cuts_of_machine_numbers_are_the_exact_ones(k, f, x):
    machine = k.result("%s[N[%s]]" % (f, x))
    exact = k.result("N[N[%s[%s], 40]]" % (f, x))
    if "I" in exact:
        # outside the real domain: the exact value rounded, on the same side of the cut
        assert machine == exact
    else:
        # inside it, the machine's own function: within a unit in the last place
        (a, _), (b, _) = _doubles(machine), _doubles(exact)
        assert abs(a - b) <= math.ulp(b)


@pytest.mark.parametrize("b,e", POWERS)
def test_machine_powers_are_the_exact_ones_rounded(k, b, e):
    assert k.result("N[%s]^(%s)" % (b, e)) == k.result("N[N[(%s)^(%s), 40]]" % (b, e))


CUTS = [
    ("ArcSin[2.]", "1.5707963267948966 - 1.3169578969248168*I"),
    ("ArcSin[-2.]", "-1.5707963267948966 + 1.3169578969248168*I"),
    ("ArcCos[2.]", "0. + 1.3169578969248168*I"),
    ("ArcCosh[-2.]", "1.3169578969248168 + 3.141592653589793*I"),
    ("Log[-2.]", "0.6931471805599453 + 3.141592653589793*I"),
    ("(-8.)^(1/3)", "1. + 1.7320508075688772*I"),
    ("(-8.)^(2/3)", "-2. + 3.4641016151377544*I"),
    # an exact exponent is not rounded to a double first
    ("(1.*^300)^(1/3)", "1.*^100"),
    ("1000.^(1/3)", "10."),
    ("0.^(-1/3)", "ComplexInfinity"),
    ("ArcTan[0, 0]", "Indeterminate"),
]


@check(CUTS)
def test_machine_values_on_the_cuts(k, command, answer):
    assert k.result(command) == answer


RANGE = [
    # beyond the doubles' range a machine number is not zero or infinite
    ("N[10^-400]", "1.*^-400"),
    ("N[-10^-400]", "-1.*^-400"),
    ("N[10^400]", "1.*^400"),
    ("N[{10^-400, 2^-1100}]", "{1.*^-400, 7.362151829022863*^-332}"),
    ("Precision[N[10^-400]]", "MachinePrecision"),
    ("Exp[-1000.]", "5.075958897549457*^-435"),
    ("N[Exp[-1000]]", "5.075958897549457*^-435"),
    ("Erfc[30.]", "2.564656203756112*^-393"),
    ("1.*^-300 * 1.*^-300", "1.*^-600"),
    ("1.*^300 * 1.*^300", "1.*^600"),
    ("1.*^308 + 1.*^308", "2.*^308"),
    ("2.^-1100", "7.362151829022863*^-332"),
    ("N[10^-400]^2", "1.*^-800"),
    ("1/N[10^-400]", "1.*^400"),
    ("N[10^-400] + 1.", "1."),
    ("Exp[N[10^-400]]", "1."),
    # typed beyond the range, the same numbers
    ("1.*^-400", "1.*^-400"),
    ("-1.*^-400", "-1.*^-400"),
    ("1.5*^400", "1.5*^400"),
    ("1.*^-320", "1.*^-320"),
    ("{Precision[1.5*^400], 1.5*^400 == N[15 10^399]}", "{MachinePrecision, True}"),
    ("0.*^-400", "0."),
    ("Range[3] 1.*^308", "{1.*^308, 2.*^308, 3.*^308}"),
    ("Range[20] 1.*^-300 1.*^-300 // Last", "2.*^-599"),
    ("(1.*^-200 Range[20])^2 // Last", "4.*^-398"),
    ("Exp[-1000. Range[20]] // First", "5.075958897549457*^-435"),
    ("(1.*^300)^4", "1.*^1200"),
    ("(-2.)^-1100.5", "0. - 5.20582748242701*^-332*I"),
    # true zeros stay zeros
    ("0. * 1.*^-300", "0."),
    ("1.*^-300 - 1.*^-300", "0."),
    ("Sin[0.]", "0."),
]


@check(RANGE)
def test_machine_numbers_beyond_the_doubles_range(k, command, answer):
    assert k.result(command) == answer


PRECISION = [
    ("Precision[1.5]", "MachinePrecision"),
    ("Precision[N[Pi, 30]]", "30."),
    ("Precision[1/3]", "Infinity"),
    ("Precision[{1.5, N[Pi, 30]}]", "MachinePrecision"),
    ("Precision[1.5`20 x + 2]", "20."),
    ("Accuracy[1.5]", "15.778498511135322"),
    ("Accuracy[1/3]", "Infinity"),
    ("SetPrecision[1.5, 20]", "1.5000000000000000000"),
    # the binary value of the double, digit for digit
    ("SetPrecision[0.1, 20]", "0.10000000000000000555"),
    ("SetPrecision[1/3, 10]", "0.3333333333"),
    ("SetPrecision[Pi, 20]", "3.1415926535897932385"),
    ("SetPrecision[2 x + 1/3, 10]", "0.3333333333 + 2.000000000*x"),
    ("SetPrecision[N[Pi, 30], MachinePrecision]", "3.141592653589793"),
    ("Precision[SetPrecision[1.5, 20]]", "20."),
    ("N[MachinePrecision]", "15.954589770191003"),
]


@check(PRECISION)
def test_precision_and_accuracy(k, command, answer):
    assert k.result(command) == answer


DIVERGENT = [
    ("Integrate[1/x, {x, -1, 1}]", "Integrate[x^(-1), {x, -1, 1}]",
     "Integrate::idiv: Integral of 1/x does not converge on {-1,1}."),
    ("Integrate[1/x^2, {x, -1, 1}]", "Integrate[x^(-2), {x, -1, 1}]",
     "Integrate::idiv: Integral of 1/x^2 does not converge on {-1,1}."),
    ("Integrate[1/x, {x, 1, Infinity}]", "Integrate[x^(-1), {x, 1, Infinity}]",
     "Integrate::idiv: Integral of 1/x does not converge on {1,Infinity}."),
    ("Integrate[Exp[x], {x, 0, Infinity}]", "Integrate[E^x, {x, 0, Infinity}]",
     "Integrate::idiv: Integral of E^x does not converge on {0,Infinity}."),
]


@pytest.mark.parametrize("command,answer,text", DIVERGENT, ids=[r[0] for r in DIVERGENT])
def test_a_divergent_integral_is_not_a_number(k, command, answer, text):
    packets = k.enter(command)
    assert [a[0] for h, a in packets if h == "TextPacket"] == [text]
    assert [a[0] for h, a in packets if h == "ReturnTextPacket"] == [answer]


ASSUMPTIONS = [
    ("Integrate[Exp[-a x], {x, 0, Infinity}, Assumptions -> a > 0]", "a^(-1)"),
    ("Integrate[Exp[-a x^2], {x, -Infinity, Infinity}, Assumptions -> a > 0]",
     "Sqrt[Pi]/Sqrt[a]"),
    ("Integrate[Sqrt[x^2], x, Assumptions -> x > 0]", "x^2/2"),
    ("Integrate[Exp[-a x], {x, 0, Infinity}, GenerateConditions -> False]", "a^(-1)"),
    # without the assumption the answer would need its condition
    ("Integrate[Exp[-a x], {x, 0, Infinity}]", "Integrate[E^(-(a*x)), {x, 0, Infinity}]"),
    ("Simplify[Sqrt[x^2], Assumptions -> x > 0]", "x"),
    ("FullSimplify[Sqrt[x^2], Assumptions -> x < 0]", "-x"),
    ("Refine[Sqrt[x^2], x > 0]", "x"),
    ("Refine[Abs[x], Assumptions -> x < 0]", "-x"),
    ("Refine[Sign[x], x > 0]", "1"),
    ("Refine[x + y, x > 0]", "x + y"),
]


@check(ASSUMPTIONS)
def test_assumptions_are_used(k, command, answer):
    packets = k.enter(command)
    assert [a[0] for h, a in packets if h == "TextPacket"] == []
    assert [a[0] for h, a in packets if h == "ReturnTextPacket"] == [answer]


PARTS = [
    ("Mod[-7, 3, 1]", "2"),
    ("Mod[10, 3, -1]", "1"),
    ("Quotient[10, 3, -1]", "3"),
    ("Mod[5.5, 2, 1]", "1.5"),
    ("Mod[7.5, 2]", "1.5"),
    ("Mod[5, 2.5]", "0."),
    ("Mod[7, -3]", "-2"),
    ("Mod[Pi, 2]", "-2 + Pi"),
    ("Mod[Sqrt[10], 1]", "-3 + Sqrt[10]"),
    ("Mod[x, 3]", "Mod[x, 3]"),
    ("FractionalPart[Pi]", "-3 + Pi"),
    ("FractionalPart[-E]", "2 - E"),
    ("IntegerPart[-Pi]", "-3"),
    ("IntegerPart[{2.5, -2.5}]", "{2, -2}"),
    ("FractionalPart[7/3]", "1/3"),
    ("FactorInteger[10/9]", "{{2, 1}, {3, -2}, {5, 1}}"),
    ("FactorInteger[-1/2]", "{{-1, 1}, {2, -1}}"),
]


@check(PARTS)
def test_parts_of_numbers(k, command, answer):
    assert k.result(command) == answer


SIGNS = [
    ("Negative[-Pi]", "True"),
    ("Positive[Pi - 3]", "True"),
    ("NonNegative[0]", "True"),
    ("NonPositive[E - 3]", "True"),
    ("Positive[Sqrt[2] - 1.414213562373095]", "True"),
    ("Positive[{1, -1, 0}]", "{True, False, False}"),
    ("Positive[I]", "False"),
    ("Positive[x]", "Positive[x]"),
    ("Positive[Infinity]", "True"),
    ("Negative[-Infinity]", "True"),
    # directed infinities compare with every real number
    ("Infinity > 5", "True"),
    ("Infinity > -Infinity", "True"),
    ("-Infinity < -3 < Pi < Infinity", "True"),
    ("Infinity >= Infinity", "True"),
    ("Infinity == -Infinity", "False"),
    ("Infinity == 5", "False"),
    ("Infinity != 5", "True"),
    ("Infinity == x", "Infinity == x"),
    ("-Infinity < x", "-Infinity < x"),
]


@check(SIGNS)
def test_signs_and_infinities(k, command, answer):
    assert k.result(command) == answer


INTEGERS = [
    # the terms of -x are those of x, negated
    ("ContinuedFraction[-Pi, 4]", "{-3, -7, -15, -1}"),
    ("ContinuedFraction[-7/3]", "{-2, -3}"),
    ("ContinuedFraction[N[-Pi, 30], 5]", "{-3, -7, -15, -1, -292}"),
    ("ContinuedFraction[-Sqrt[2]]", "{-1, {-2}}"),
    ("FromContinuedFraction[{3, 7, 15, 1}]", "355/113"),
    ("FromContinuedFraction[{-3, -7}]", "-22/7"),
    ("StirlingS1[5, 2]", "-50"),
    ("StirlingS1[10, 3]", "-1172700"),
    ("StirlingS1[5, {1, 2, 3, 4, 5}]", "{24, -50, 35, -10, 1}"),
    ("StirlingS2[5, 2]", "15"),
    ("StirlingS2[10, 3]", "9330"),
    ("StirlingS2[3, 5]", "0"),
    ("StirlingS1[0, 0]", "1"),
    ("JacobiSymbol[2, 7]", "1"),
    ("JacobiSymbol[3, 7]", "-1"),
    ("JacobiSymbol[10, 21]", "-1"),
    ("JacobiSymbol[5, 15]", "0"),
    ("JacobiSymbol[-1, 7]", "-1"),
    ("Table[JacobiSymbol[n, 9], {n, 0, 8}]", "{0, 1, 1, 0, 1, 1, 0, 1, 1}"),
]


@check(INTEGERS)
def test_integer_functions(k, command, answer):
    assert k.result(command) == answer


REAL_DIGITS = [
    ("RealDigits[123.456]", "{{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3}"),
    ("RealDigits[-123.456]", "{{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3}"),
    ("RealDigits[N[Pi]]", "{{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3}, 1}"),
    ("RealDigits[0.001234]", "{{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -2}"),
    # a rational's digits end, or repeat in a list at the end
    ("RealDigits[1/7]", "{{{1, 4, 2, 8, 5, 7}}, 0}"),
    ("RealDigits[1/6]", "{{1, {6}}, 0}"),
    ("RealDigits[19/7]", "{{2, {7, 1, 4, 2, 8, 5}}, 1}"),
    ("RealDigits[1/70]", "{{{1, 4, 2, 8, 5, 7}}, -1}"),
    ("RealDigits[1/4]", "{{2, 5}, 0}"),
    ("RealDigits[123]", "{{1, 2, 3}, 3}"),
    ("RealDigits[100]", "{{1, 0, 0}, 3}"),
    ("RealDigits[1/3, 2]", "{{{1, 0}}, -1}"),
    ("RealDigits[{1/4, 3}]", "{{{2, 5}, 0}, {{3}, 1}}"),
    # a length: that many digits, beyond an inexact number's own Indeterminate
    ("RealDigits[Pi, 10, 5]", "{{3, 1, 4, 1, 5}, 1}"),
    ("RealDigits[Sqrt[2], 10, 10]", "{{1, 4, 1, 4, 2, 1, 3, 5, 6, 2}, 1}"),
    ("RealDigits[E, 2, 10]", "{{1, 0, 1, 0, 1, 1, 0, 1, 1, 1}, 2}"),
    ("RealDigits[1/7, 10, 10]", "{{1, 4, 2, 8, 5, 7, 1, 4, 2, 8}, 0}"),
    ("RealDigits[1/4, 10, 5]", "{{2, 5, 0, 0, 0}, 0}"),
    ("RealDigits[N[Pi], 10, 18]",
     "{{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, Indeterminate, Indeterminate}, 1}"),
    # from the coefficient of b^n
    ("RealDigits[Pi, 10, 5, -1]", "{{1, 4, 1, 5, 9}, 0}"),
    ("RealDigits[Pi, 10, 3, 2]", "{{0, 0, 3}, 3}"),
    ("RealDigits[10^-5 Pi, 10, 4]", "{{3, 1, 4, 1}, -4}"),
    ("RealDigits[Pi]", "RealDigits[Pi]"),
]


@check(REAL_DIGITS)
def test_real_digits(k, command, answer):
    assert k.result(command) == answer


def test_real_digits_of_an_irrational_need_a_length(k):
    assert k.messages("RealDigits[Pi]") == [("RealDigits", "ndig")]


SPECIAL = [
    # half-integer orders are elementary
    ("BesselJ[1/2, x]", "(Sqrt[2/Pi]*Sin[x])/Sqrt[x]"),
    ("BesselJ[-1/2, x]", "(Sqrt[2/Pi]*Cos[x])/Sqrt[x]"),
    ("BesselI[1/2, x]", "(Sqrt[2/Pi]*Sinh[x])/Sqrt[x]"),
    ("BesselI[-1/2, x]", "(Sqrt[2/Pi]*Cosh[x])/Sqrt[x]"),
    ("BesselJ[3/2, x]", "(Sqrt[2/Pi]*(-Cos[x] + Sin[x]/x))/Sqrt[x]"),
    ("BesselJ[1, x]", "BesselJ[1, x]"),
    ("Chop[N[BesselJ[5/2, 13/10]] - BesselJ[5/2, 1.3]]", "0"),
    ("Chop[N[BesselI[-7/2, 2]] - BesselI[-7/2, 2.]]", "0"),
    ("HypergeometricPFQ[{1}, {2}, x]", "(-1 + E^x)/x"),
    ("HypergeometricPFQ[{1, 1}, {2}, -x]", "Log[1 + x]/x"),
    ("HypergeometricPFQ[{}, {}, x]", "E^x"),
    ("HypergeometricPFQ[{a}, {b}, 0]", "1"),
    ("HypergeometricPFQ[{1, 1}, {2}, 0.5]", "1.3862943611198906"),
    ("N[HypergeometricPFQ[{1/2, 1}, {3/2, 2}, 3/10], 20]", "1.0531685326028050652"),
    ("Hypergeometric2F1[1, 1, 2, x]", "-(Log[1 - x]/x)"),
    ("Hypergeometric0F1[3/2, x]", "Sinh[2*Sqrt[x]]/(2*Sqrt[x])"),
    # N to digits of what the algebra library does not know
    ("N[BesselJZero[0, 1], 20]", "2.4048255576957727686"),
    ("N[BesselJZero[1, 2], 30]", "7.01558666981561875353704998148"),
    ("N[BesselJZero[0, 1] + Pi, 20]", "5.5464182112855660071"),
    ("N[BesselJZero[0, 1] x, 20]", "2.4048255576957727686*x"),
]


@check(SPECIAL)
def test_special_functions(k, command, answer):
    assert k.result(command) == answer


WORKING_PRECISION = [
    ("NIntegrate[Sin[x], {x, 0, Pi}, WorkingPrecision -> 30]", "2.00000000000000000000000000000"),
    ("NIntegrate[Exp[-x^2], {x, -Infinity, Infinity}, WorkingPrecision -> 40]",
     "1.772453850905516027298167483341145182798"),
    ("NIntegrate[x y, {x, 0, 1}, {y, 0, x}, WorkingPrecision -> 20]", "0.12500000000000000000"),
    ("NIntegrate[Sin[x], {x, 0, Pi}, PrecisionGoal -> 10]", "2."),
    ("FindRoot[Cos[x] == x, {x, 1}, WorkingPrecision -> 30]",
     "{x -> 0.739085133215160641655312087674}"),
    ("FindRoot[Cos[x] == x, {x, 1}, WorkingPrecision -> MachinePrecision]",
     "{x -> 0.7390851332151607}"),
    ("NSolve[x^2 == 2, x, WorkingPrecision -> 30]",
     "{{x -> -1.41421356237309504880168872421}, {x -> 1.41421356237309504880168872421}}"),
    # the third argument of NSolve is the precision
    ("NSolve[x^3 == 2, x, 20]",
     "{{x -> -0.62996052494743658238 - 1.0911236359717214036*I}, "
     "{x -> -0.62996052494743658238 + 1.0911236359717214036*I}, {x -> 1.2599210498948731648}}"),
    ("y[1] /. First[NDSolve[{y'[x] == y[x], y[0] == 1}, y, {x, 0, 2}, WorkingPrecision -> 30]]",
     "2.71828182845904523536028747135"),
    ("y[-1] /. First[NDSolve[{y''[x] == -y[x], y[0] == 0, y'[0] == 1}, y, {x, -2, 2}, "
     "WorkingPrecision -> 25]]", "-0.8414709848078965066525023"),
    # an option not done here leaves the call as it is
    ("NIntegrate[Sin[x], {x, 0, Pi}, Foo -> 3]", "NIntegrate[Sin[x], {x, 0, Pi}, Foo -> 3]"),
    ("-N[Pi, 30]", "-3.14159265358979323846264338328"),
]


@check(WORKING_PRECISION)
def test_working_precision(k, command, answer):
    assert k.result(command) == answer


@pytest.mark.parametrize("command,lines", [
    ("N[10^-400]", ["     -400", "1. 10"]),
    ("-Exp[1000.]", ["           434", "-1.97007 10"]),
])
def test_machine_numbers_beyond_the_range_in_output_form(command, lines):
    from qelm_kernel.session import Session
    k = Recorder()
    k.session = Session(k._send, k._answer, text="OutputForm")
    assert k.result(command) == "\n".join(lines)


MORE = [
    ("DigitCount[1223]", "{1, 2, 1, 0, 0, 0, 0, 0, 0, 0}"),
    ("DigitCount[1223, 10, 2]", "2"),
    ("DigitCount[255, 2]", "{8, 0}"),
    ("LucasL[10]", "123"),
    ("LucasL[-1]", "-1"),
    ("Multinomial[1, 2, 3]", "60"),
    ("CatalanNumber[5]", "42"),
    ("PartitionsQ[10]", "10"),
    ("IntegerExponent[48, 2]", "4"),
    ("IntegerExponent[1000]", "3"),
    ("IntegerExponent[0, 3]", "Infinity"),
    ("ChineseRemainder[{1, 2}, {3, 5}]", "7"),
    ("ChineseRemainder[{1, 2}, {4, 6}]", "ChineseRemainder[{1, 2}, {4, 6}]"),
    ("BitAnd[12, 10]", "8"),
    ("BitOr[12, 10]", "14"),
    ("BitXor[12, 10]", "6"),
    ("BitNot[5]", "-6"),
    ("$MachineEpsilon", "2.220446049250313*^-16"),
    ("$MaxMachineNumber", "1.7976931348623157*^308"),
    ("$MinMachineNumber", "2.2250738585072014*^-308"),
    ("UnitStep[0]", "1"),
    ("UnitStep[2, -1]", "0"),
    ("UnitStep[Pi - 4]", "0"),
    ("UnitStep[{-1, 0, 1}]", "{0, 1, 1}"),
    ("UnitStep[x]", "UnitStep[x]"),
    ("KroneckerDelta[1, 2]", "0"),
    ("KroneckerDelta[x, x]", "1"),
    ("KroneckerDelta[x, y]", "KroneckerDelta[x, y]"),
    ("DiscreteDelta[0, 1]", "0"),
    ("Clip[5, {0, 3}]", "3"),
    ("Clip[-5]", "-1"),
    ("Clip[{-2, 0.5, 7}, {0, 1}]", "{0, 0.5, 1}"),
    ("Clip[7, {0, 1}, {-1, 2}]", "2"),
    ("Clip[x]", "Clip[x]"),
    ("Rescale[5, {0, 10}]", "1/2"),
    ("Rescale[{1, 2, 3}]", "{0, 1/2, 1}"),
    ("Rescale[x, {0, 10}]", "x/10"),
    ("Rescale[5, {0, 10}, {-1, 1}]", "0"),
    ("MantissaExponent[125]", "{1/8, 3}"),
    ("MantissaExponent[-0.0012]", "{-0.12, -2}"),
    ("MantissaExponent[8, 2]", "{1/2, 4}"),
]


@check(MORE)
def test_more_number_functions(k, command, answer):
    assert k.result(command) == answer
