"""Elementary functions of packed lists: computed on the whole array, each
element the very number (and message) the element-wise evaluation gives,
where the result is a list of machine reals and where it is not (a
negative under a root or a logarithm, an overflow, a zero factor)."""
import math
from fractions import Fraction

import pytest

from test_packed import element_wise_answers, _answers
from qelm_kernel.parser import parse

R = "(Range[-1500, 1500]/7.)"      # negatives, an exact zero, positives
P = "(Range[3000]/7.)"
WIDE = "(10.^Range[-300, 300, 3])"  # the whole range of exponents

COMMANDS = [
    # roots: the square root correctly rounded, other exact exponents from
    # their exact value, binary fractions as doubles; negative bases complex
    "Sqrt[" + R + "]", "Sqrt[" + WIDE + "]", "Sqrt[-0. Range[20]]", R + "^(1/2)",
    P + "^(1/3)", P + "^(2/3)", P + "^(-1/3)", P + "^(5/3)", P + "^(1/5)", P + "^(-3/7)",
    P + "^(8/3)", WIDE + "^(1/3)", WIDE + "^(-5/6)", WIDE + "^(7/3)", R + "^(1/3)",
    P + "^(3/2)", P + "^(-1/2)", P + "^(1/4)", R + "^(3/2)", WIDE + "^(5/2)",
    # other exponents: whole ones take negatives, a zero base has its message
    R + "^2.5", R + "^2.", R + "^3", R + "^-1", R + "^-2", WIDE + "^3", WIDE + "^-2",
    # a column of exponents
    "2^" + R, "2.^Range[-40, 40]", "(1/2)^" + R, "E^" + R, "2^(10.^Range[-5, 20])", "2^(-10. Range[100, 120])",
    "E^(Range[-800, 800]/3.)", "Exp[-Range[700, 760] 1.]", R + "^(Range[3001]/1000.)",
    "(Range[-20, 20] 1.)^Range[-20, 20]", "(10. Range[20])^(10. Range[20])",
    # functions outside their real domain, at their poles, beyond the range
    "Log[" + R + "]", "Log[Range[0, 30]/3.]", "ArcSin[Range[-30, 30]/10.]",
    "ArcCos[Range[-30, 30]/10.]", "ArcCosh[Range[-30, 30]/10.]", "ArcTanh[Range[-30, 30]/10.]",
    "Cot[Range[-20, 20] 1.]", "Csc[Range[-20, 20] 1.]", "Coth[Range[-20, 20] 1.]",
    "Csch[Range[-20, 20] 1.]", "Sech[Range[-800, 800] 1.]", "Cosh[Range[700, 720] 1.]",
    "Sinh[Range[-720, 720, 10] 1.]", "Exp[Range[700, 720] 1.]",
    # the reciprocals and ArcCot on many values
    "Sec[" + P + "]", "Csc[" + P + "]", "Cot[" + P + "]", "Sech[" + R + "]", "Coth[" + P + "]",
    "ArcCot[" + R + "]",
    # Log with a base and ArcTan of two, on many values and off the real domain
    "Log[10, " + P + "]", "Log[2., " + WIDE + "]", "Log[10., Range[-20, 20]]", "Log[" + R + ", 2]",
    "Log[" + P + ", " + P + " + 1]", "Log[1/3, " + R + "]", "Log[10, Range[20]]",
    "ArcTan[" + R + ", " + P + " - 100]", "ArcTan[1., " + R + "]", "ArcTan[" + R + ", -0.5]",
    "ArcTan[" + WIDE + ", 1]", "ArcTan[Range[-20, 20], 0.]", "ArcTan[Range[-20, 20] 0., Range[-20, 20]]",
    # rounding and the parts of numbers, of integers, rationals and reals
    "Abs[Range[-20, 20]]", "Abs[Range[-20, 20]/3]", "Abs[" + R + "]", "Abs[-0. Range[20]]",
    "Sign[Range[-20, 20]]", "Sign[Range[-20, 20]/3]", "Sign[" + R + "]",
    "Floor[Range[-20, 20]/3]", "Ceiling[Range[-20, 20]/3]", "Round[Range[-20, 20]/2]",
    "Round[Range[-20, 20]/6]", "IntegerPart[Range[-20, 20]/3]", "FractionalPart[Range[-20, 20]/3]",
    "Floor[" + R + "]", "Ceiling[" + R + "]", "Round[Range[-20, 20]/2.]", "Round[" + R + "]",
    "IntegerPart[" + R + "]", "FractionalPart[" + R + "]", "FractionalPart[Range[-20, 20] 1.]",
    "Floor[Range[20]]", "FractionalPart[Range[20]]", "Floor[10.^Range[10, 25]]",
    "Round[-10.^Range[10, 25]]", "Re[" + R + "]", "Im[" + R + "]", "Conjugate[Range[-20, 20]/3]",
    "Im[Range[20]]",
    "UnitStep[" + R + "]", "UnitStep[Range[-20, 20]/3]", "UnitStep[-0. Range[20]]",
    # Mod and Quotient by a number: integers exactly, reals as m - n Floor[m/n]
    "Mod[Range[-20, 20], 7]", "Mod[Range[-20, 20], -7]", "Quotient[Range[-20, 20], 7]",
    "Quotient[Range[-20, 20], -7]", "Mod[" + R + ", 3]", "Mod[" + R + ", -0.7]",
    "Mod[Range[-20, 20], 2.5]", "Quotient[" + R + ", 0.3]", "Mod[Range[-20, 20]/3, 2]",
    "Mod[" + R + ", 0]", "Mod[Range[-20, 20], 0.]", "Quotient[10.^Range[10, 30], 3]",
    # the special functions with a machine-real function of their own
    "Gamma[Range[-20, 20]/3.]", "Gamma[Range[-20, 20] 1.]", "Gamma[Range[160, 180] 1.]",
    "Gamma[-Range[200, 220] - 0.5]", "Erf[" + R + "]", "Erfc[" + R + "]", "Erfc[Range[20, 40] 1.]",
    # products with zero factors: an exact zero makes an exact 0
    R + " (Range[-1500, 1500] - 3)", "-" + R, R + " - " + R, "0. Range[-20, 20] 2",
    "(Range[-20, 20]/3.) 0 + 1", "1.*^308 Range[20] + 1.*^308 Range[20]",
    "1.*^-300 Range[20] 1.*^-10", "(Range[-20, 20] - 3) (Range[-20, 20] + 0.5) 1.*^307",
    "(Range[-20, 20] - 3) (Range[-20, 20] + 0.5) 1.*^-308",
]


@pytest.fixture(scope="module")
def element_wise():
    return element_wise_answers(COMMANDS)


@pytest.mark.parametrize("cmd", COMMANDS)
def test_whole_and_element_wise_agree(cmd, element_wise, k):
    assert _answers(k, cmd) == element_wise[cmd]


@pytest.mark.parametrize("cmd", [
    "Sqrt[N[Range[20]]]", "N[Range[20]]^(1/3)", "N[Range[20]]^(-1/2)", "Floor[N[Range[20]]/3]",
    "Abs[Range[-20, 20]]", "Round[Range[20]/3]", "Sign[N[Range[-20, 20]]]", "Sec[N[Range[20]]]",
    "2.^N[Range[20]]", "N[Range[20]]^N[Range[20]]", "Im[Range[20]/3]", "Mod[N[Range[20]], 3]",
    "Quotient[Range[20], 3]", "UnitStep[N[Range[-20, 20]]]", "Erf[N[Range[20]]]"])
def test_machine_results_stay_packed(cmd, k):
    eng = k.session.engine
    eng.new_evaluation()
    assert eng.evaluate(parse(cmd)[0]).packed is not None


def _reals(text):
    return [float(t.replace("*^", "e")) for t in text.strip("{}").split(", ")]


def _nearest(y, x, p, q):
    """y is x^(p/q) rounded to the nearest double: x^p lies between the
    q-th powers of the midpoints to y's neighbours (exactly, in rationals)."""
    lo = (Fraction(y) + Fraction(math.nextafter(y, 0))) / 2
    hi = (Fraction(y) + Fraction(math.nextafter(y, math.inf))) / 2
    t = Fraction(x) ** p
    return lo ** q <= t <= hi ** q


@pytest.mark.parametrize("p, q", [(1, 2), (1, 3), (2, 3), (-1, 3), (1, 5), (5, 3)])
def test_roots_are_correctly_rounded(k, p, q):
    xs = _reals(k.result("InputForm[xs = Join[Range[400]/7., 10.^Range[-180, 180, 7]]]"))
    got = _reals(k.result("InputForm[xs^(%d/%d)]" % (p, q)))
    wrong = [(x, y) for x, y in zip(xs, got) if not _nearest(y, x, p, q)]
    assert wrong == []


def test_a_scalar_square_root_is_correctly_rounded(k):
    # pow(x, 0.5) misses the nearest double for about one x in a thousand
    xs = _reals(k.result("InputForm[xs = 1 + Range[4000]/4099.]"))
    got = _reals(k.result("InputForm[Table[Sqrt[xs[[i]]], {i, Length[xs]}]]"))
    assert got == [math.sqrt(x) for x in xs]
