"""Everyday functions by topic: commands and the answers the language's
documentation gives for them, in one-line input form; and the messages of
the cases that stay unevaluated."""
import pytest

from conftest import Recorder

LISTS = [
    ("{a, b, c, d}[[2;;3]]", "{b, c}"),
    ("{{1, 2}, {3, 4}}[[;;, 1]]", "{1, 3}"),
    ("Range[10][[2;;-1;;3]]", "{2, 5, 8}"),
    ("Range[10][[8;;2;;-2]]", "{8, 6, 4, 2}"),
    ("f[a, b, c][[2;;]]", "f[b, c]"),
    ("Take[Range[10], {2, 8, 3}]", "{2, 5, 8}"),
    ("Take[Range[10], 2;;4]", "{2, 3, 4}"),
    ("Take[{a, b, c, d, e}, {-3, -2}]", "{c, d}"),
    ("Take[{{1, 2, 3}, {4, 5, 6}}, All, 2]", "{{1, 2}, {4, 5}}"),
    ("Take[{a, b, c}, {2}]", "{b}"),
    ("Drop[{a, b, c, d, e}, {2, 4}]", "{a, e}"),
    ("Drop[Range[10], {2, 8, 3}]", "{1, 3, 4, 6, 7, 9, 10}"),
    ("Drop[{a, b, c}, 0]", "{a, b, c}"),
    ("ReplacePart[{a, b, c}, 2 -> x]", "{a, x, c}"),
    ("ReplacePart[{a, b, c}, -1 -> x]", "{a, b, x}"),
    ("ReplacePart[{a, b, c}, {1 -> x, 3 -> y}]", "{x, b, y}"),
    ("ReplacePart[{{a, b}, {c, d}}, {2, 1} -> x]", "{{a, b}, {x, d}}"),
    ("ReplacePart[{{a, b}, {c, d}}, {{1, 1}, {2, 2}} -> x]", "{{x, b}, {c, x}}"),
    ("ReplacePart[{a, b, c, d}, i_?EvenQ :> i^2]", "{a, 4, c, 16}"),
    ("ReplacePart[{{a, b}, {c, d}}, {i_, i_} -> x]", "{{x, b}, {c, x}}"),
    ("ReplacePart[{a, b, c}, 5 -> x]", "{a, b, c}"),
    ("ReplacePart[f[a, b], 0 -> g]", "g[a, b]"),
    ("Table[i, {i, 0, 1, 0.25}]", "{0., 0.25, 0.5, 0.75, 1.}"),
    # a + k d, not d added again and again (which gives 0.7999999999999999)
    ("Table[i, {i, 0, 1, 0.1}][[9]]", "0.8"),
    ("Range[0, 1, 0.1][[{4, 11}]]", "{0.30000000000000004, 1.}"),
    ("Table[i, {i, 1, 2.5}]", "{1, 2}"),
    ("Table[i, {i, 1, 0, -0.5}]", "{1., 0.5, 0.}"),
]

STRINGS = [
    ('StringTake["abcdefg", {1, -1, 2}]', "aceg"),
    ('StringTake["abcdefg", 2;;4]', "bcd"),
    ('StringTake["abcdefg", {3}]', "c"),
    ('StringTake[{"abc", "defg"}, -2]', "{bc, fg}"),
    ('StringDrop["abcdefg", {1, -1, 3}]', "bcef"),
    ('StringInsert["abcdefg", "X", {2, 4}]', "aXbcXdefg"),
    ('StringInsert["abcd", "X", -1]', "abcdX"),
    ('StringRiffle[{"a", "b", "c"}]', "a b c"),
    ('StringRiffle[{"a", "b", "c"}, ", "]', "a, b, c"),
    ('StringRiffle[{"a", "b", "c"}, {"(", ", ", ")"}]', "(a, b, c)"),
    ('StringRiffle[{{"a", "b"}, {"c", "d"}}]', "a b\nc d"),
]

NUMBER_THEORY = [
    ("ContinuedFraction[Pi, 5]", "{3, 7, 15, 1, 292}"),
    ("ContinuedFraction[E, 8]", "{2, 1, 2, 1, 1, 4, 1, 1}"),
    ("ContinuedFraction[Sqrt[2], 5]", "{1, 2, 2, 2, 2}"),
    ("ContinuedFraction[Sqrt[3]]", "{1, {1, 2}}"),
    ("ContinuedFraction[(1 + Sqrt[5])/2]", "{{1}}"),
    ("ContinuedFraction[415/93]", "{4, 2, 6, 7}"),
    ("ContinuedFraction[3.245]", "{3, 4, 12, 4}"),
    ("ContinuedFraction[Pi]", "ContinuedFraction[Pi]"),
    ("PartitionsP[{0, 1, 5, 10, 100}]", "{1, 1, 7, 42, 190569292}"),
    ("PartitionsP[-3]", "0"),
    ("QuotientRemainder[17, 5]", "{3, 2}"),
    ("QuotientRemainder[-17, 5]", "{-4, 3}"),
    ("BernoulliB[{0, 1, 2, 3, 10}]", "{1, -1/2, 1/6, 0, 5/66}"),
    ("BernoulliB[2, x]", "1/6 - x + x^2"),
    ("IntegerLength[{0, 9, 10, 999, 1000}]", "{0, 1, 2, 3, 4}"),
    ("IntegerLength[255, 16]", "2"),
    ("IntegerLength[3^(10^5)]", "47713"),
]

STATISTICS = [
    ("Covariance[{1, 2, 3}, {2, 4, 7}]", "5/2"),
    ("Covariance[{1., 2, 3}, {2, 4, 7}]", "2.5"),
    ("Covariance[{{1, 2}, {2, 4}, {3, 7}}]", "{{1, 5/2}, {5/2, 19/3}}"),
    ("Correlation[{1, 2, 3}, {2, 4, 6}]", "1"),
    ("Correlation[{1, 2, 3}, {3, 2, 1}]", "-1"),
    ("Skewness[{1, 2, 3, 10}]", "(18*Sqrt[2])/25"),
    ("Skewness[{1, 2, 3}]", "0"),
    ("Kurtosis[{1, 2, 3, 10}]", "1394/625"),
    ("Quartiles[{1, 3, 4, 2, 5, 6}]", "{2, 7/2, 5}"),
    ("Quartiles[{1, 2, 3, 4, 5, 6, 7}]", "{9/4, 4, 23/4}"),
    ("Covariance[{a, b}, {c, d}]", "Covariance[{a, b}, {c, d}]"),
]

LINEAR_ALGEBRA = [
    ("MatrixExp[{{0, 1}, {0, 0}}]", "{{1, 1}, {0, 1}}"),
    ("MatrixExp[{{1, 0}, {0, 2}}]", "{{E, 0}, {0, E^2}}"),
    ("MatrixExp[{{0, t}, {-t, 0}}]", "{{Cos[t], Sin[t]}, {-Sin[t], Cos[t]}}"),
    # the exact exponential rounded once
    ("MatrixExp[{{1., 2.}, {3., 4.}}][[1, 1]]", "51.968956198705"),
    ("PseudoInverse[{{1, 2}, {2, 4}}]", "{{1/25, 2/25}, {2/25, 4/25}}"),
    ("PseudoInverse[{{1, 2}, {3, 4}, {5, 6}}]", "{{-4/3, -1/3, 2/3}, {13/12, 1/3, -5/12}}"),
    ("PseudoInverse[{{1., 2.}, {2., 4.}}]", "{{0.04, 0.08}, {0.08, 0.16}}"),
    ("LeastSquares[{{1, 1}, {1, 2}, {1, 3}}, {1, 2, 2}]", "{2/3, 1/2}"),
    ("Fit[{{0, 1}, {1, 3}, {2, 5}}, {1, x}, x]", "1. + 2.*x"),
    ("Fit[{1, 4, 9, 16}, {1, x, x^2}, x]", "0. + 1.*x^2"),
    ("Fit[{{0, 0, 1}, {1, 0, 3}, {0, 1, 2}, {1, 1, 4}}, {1, x, y}, {x, y}]",
     "1. + 2.*x + 1.*y"),
]

OPTIMISATION = [
    ("FindMinimum[x^2 - 3x, {x, 1}]", "{-2.25, {x -> 1.5}}"),
    ("FindMinimum[x^4 - 3x^2 + x, {x, -0.2}][[2, 1, 2]] < -1.3", "True"),
    ("FindMinimum[(x - 1)^2 + (y - 2)^2 + 3, {{x, 0}, {y, 0}}]", "{3., {x -> 1., y -> 2.}}"),
    ("FindMinimum[Exp[x] - 2 x, {x, 0}]", "{0.6137056388801094, {x -> 0.6931471805599453}}"),
    ("FindMinimum[Abs[x - 2], {x, 0}]", "{0., {x -> 2.}}"),
    ("FindMaximum[Sin[x], {x, 1}]", "{1., {x -> 1.5707963267948966}}"),
    ("FindMaximum[-x^2 + 0.54 x, {x, 3}]", "{0.0729, {x -> 0.27}}"),
    ("Minimize[x^2 - 3x, x]", "{-9/4, {x -> 3/2}}"),
    ("Maximize[-x^2 + 4x + 1, x]", "{5, {x -> 2}}"),
    ("Minimize[{x^3, x >= 1}, x]", "{1, {x -> 1}}"),
    ("Maximize[{x (1 - x), 0 <= x <= 1}, x]", "{1/4, {x -> 1/2}}"),
    ("Maximize[{x^3 - 3x, -2 <= x <= 3}, x]", "{18, {x -> 3}}"),
    ("Minimize[x^2 + y^2 - 2x + 4y, {x, y}]", "{-5, {x -> 1, y -> -2}}"),
    # unbounded, or not attained: no answer rather than a wrong one
    ("Minimize[x^3, x]", "Minimize[x^3, x]"),
    ("Minimize[{x^2, x > 1}, x]", "Minimize[{x^2, x > 1}, x]"),
    ("Minimize[x^2 - y^2, {x, y}]", "Minimize[x^2 - y^2, {x, y}]"),
]

ALGEBRA = [
    ("ComplexExpand[Exp[I x]]", "Cos[x] + I*Sin[x]"),
    ("ComplexExpand[Abs[a + I b]]", "Sqrt[a^2 + b^2]"),
    ("ComplexExpand[Sin[a + I b]]", "Cosh[b]*Sin[a] + I*Cos[a]*Sinh[b]"),
    ("ComplexExpand[Re[z], {z}]", "Re[z]"),
    ("MinimalPolynomial[Sqrt[2] + Sqrt[3], x]", "1 - 10*x^2 + x^4"),
    ("MinimalPolynomial[2^(1/3), x]", "-2 + x^3"),
    ("MinimalPolynomial[Pi, x]", "MinimalPolynomial[Pi, x]"),
    ("PossibleZeroQ[(1 + Sqrt[2])^2 - 3 - 2 Sqrt[2]]", "True"),
    ("PossibleZeroQ[Sin[x]^2 + Cos[x]^2 - 1]", "True"),
    ("PossibleZeroQ[Sqrt[x^2] - x]", "False"),
    ("PossibleZeroQ[E^Pi - Pi^E]", "False"),
    ("PossibleZeroQ[1/10^30]", "False"),
]

SERIES = [
    ("Series[Exp[x], {x, 0, 3}] + Series[Sin[x], {x, 0, 5}]",
     "SeriesData[x, 0, {1, 2, 1/2}, 0, 4, 1]"),
    ("Series[Exp[x], {x, 0, 3}] Series[Sin[x], {x, 0, 3}]",
     "SeriesData[x, 0, {1, 1, 1/3}, 1, 4, 1]"),
    ("Series[Exp[x], {x, 0, 4}]^2", "SeriesData[x, 0, {1, 2, 2, 4/3, 2/3}, 0, 5, 1]"),
    ("1/Series[Cos[x], {x, 0, 4}]", "SeriesData[x, 0, {1, 0, 1/2, 0, 5/24}, 0, 5, 1]"),
    ("Series[Sin[x], {x, 0, 5}]/x", "SeriesData[x, 0, {1, 0, -1/6, 0, 1/120}, 0, 5, 1]"),
    ("Series[Exp[x], {x, 0, 3}] + Cos[x]", "SeriesData[x, 0, {2, 1, 0, 1/6}, 0, 4, 1]"),
    ("Series[Exp[x], {x, 0, 3}] + x^5", "SeriesData[x, 0, {1, 1, 1/2, 1/6}, 0, 4, 1]"),
    ("Series[Exp[x], {x, 0, 3}] - Series[Exp[x], {x, 0, 3}]", "SeriesData[x, 0, {}, 4, 4, 1]"),
]

FUNCTIONS = [
    ("ArcTan[Infinity]", "Pi/2"),
    ("Tanh[Infinity]", "1"),
    ("Sin[Infinity]", "Sin[Infinity]"),
    ("BesselJZero[0, 1]", "BesselJZero[0, 1]"),
    ("N[BesselJZero[0, 1]]", "2.404825557695773"),
    ("Hypergeometric1F1[1, 2, x]", "(-1 + E^x)/x"),
    ("Hypergeometric1F1[a, b, 0]", "1"),
    ("Hypergeometric1F1[1, 2, 1.]", "1.7182818284590453"),
]

INPUT = [
    ("\\[Pi]", "Pi"),
    ("2\\[Pi]", "2*Pi"),
    ("N[\u03c0]", "3.141592653589793"),
    ('"a\\[Alpha]b" == "a\u03b1b"', "True"),
    ("x \\[Rule] 2", "x -> 2"),
    ("Head[1;;3]", "Span"),
    ("{1;;, ;;2, ;;, 1;;5;;2}", "{1 ;; All, 1 ;; 2, 1 ;; All, 1 ;; 5 ;; 2}"),
    ("Hold[(a;;b) + 1]", "Hold[(a ;; b) + 1]"),
]

FORMS = [
    ("MatrixForm[{{1, 2}, {3, 4}}]", "1   2\n\n3   4"),
    ("MatrixForm[{{1, 20}, {300, x^2}}]", "1     20\n\n300   x^2"),
    ("TableForm[{a, b, c}]", "a\n\nb\n\nc"),
    ("TableForm[{{1, 2, 3}, {4, 5}}]", "1   2   3\n\n4   5"),
    ("InputForm[MatrixForm[{{1, 2}}]]", "MatrixForm[{{1, 2}}]"),
    ("BaseForm[255, 16]", "ff\n  16"),
    ("BaseForm[-10, 2]", "-1010\n     2"),
]

TABLE = LISTS + STRINGS + NUMBER_THEORY + STATISTICS + LINEAR_ALGEBRA + OPTIMISATION + \
    ALGEBRA + SERIES + FUNCTIONS + INPUT + FORMS


@pytest.fixture(scope="module")
def session():
    return Recorder()


@pytest.mark.parametrize("command,answer", TABLE, ids=[c for c, _ in TABLE])
def test_function_table(session, command, answer):
    assert session.result(command) == answer


# The language's message, and the input left as it was.
MESSAGES = [
    ("Take[{a, b, c}, {2, 5}]", ("Take", "take"), "Take[{a, b, c}, {2, 5}]"),
    ("Drop[{a, b, c}, -4]", ("Drop", "drop"), "Drop[{a, b, c}, -4]"),
    ("{a, b, c}[[2;;5]]", ("Part", "take"), "{a, b, c}[[2 ;; 5]]"),
    ('StringTake["abc", 5]', ("StringTake", "take"), "StringTake[abc, 5]"),
    ('StringInsert["abcd", "X", 9]', ("StringInsert", "ins"), "StringInsert[abcd, X, 9]"),
    ("QuotientRemainder[5, 0]", ("QuotientRemainder", "divz"), "QuotientRemainder[5, 0]"),
    ("MatrixExp[{{1, 2}}]", ("MatrixExp", "matsq"), "MatrixExp[{{1, 2}}]"),
    ("RandomInteger[{1.5, 3}]", ("RandomInteger", "unifr"), "RandomInteger[{1.5, 3}]"),
    ("FindMinimum[x, {x, 0}]", ("FindMinimum", "cvmit"), "FindMinimum[x, {x, 0}]"),
]


@pytest.mark.parametrize("command,message,answer", MESSAGES, ids=[c for c, _, _ in MESSAGES])
def test_messages_of_what_stays_unevaluated(command, message, answer):
    k = Recorder()
    assert k.messages(command) == [message]
    assert k.result(command) == answer


def test_false_gradient_message_only_at_a_stationary_start():
    k = Recorder()
    # a slope, however gentle, is no zero gradient
    assert k.messages("FindMinimum[Sin[x] + 0.54 x, {x, 0}]") == []
    assert k.messages("FindMinimum[-x^2, {x, 0}]") == [("FindMinimum", "fmgz")]
    assert k.result("FindMinimum[-x^2, {x, 0}]") == "{0., {x -> 0.}}"


def test_random_numbers_repeat_from_a_seed_and_keep_to_their_range():
    k = Recorder()
    first = k.result("SeedRandom[42]; {RandomInteger[10, 5], RandomReal[{-1, 1}, 2]}")
    assert k.result("SeedRandom[42]; {RandomInteger[10, 5], RandomReal[{-1, 1}, 2]}") == first
    assert k.result("And @@ Map[-3 <= # <= 3 && IntegerQ[#] &, RandomInteger[{-3, 3}, 200]]") \
        == "True"
    assert k.result("And @@ Map[0 <= # <= Pi &, RandomReal[Pi, 200]]") == "True"
    assert k.result("Dimensions[RandomReal[1, {2, 3}]]") == "{2, 3}"
    assert k.result("Sort[RandomSample[{a, b, c}]]") == "{a, b, c}"
    # each session has a generator of its own
    other = Recorder()
    other.result("SeedRandom[7]")
    assert k.result("SeedRandom[42]; {RandomInteger[10, 5], RandomReal[{-1, 1}, 2]}") == first


def _texts(packets):
    return [a[0] for h, a in packets if h == "TextPacket"]


def test_names_and_information():
    k = Recorder()
    assert k.result('Names["StringR*"]') == \
        "{StringReplace, StringReplaceList, StringReplacePart, StringReverse, StringRiffle}"
    k.result("f[x_] := x^2; g = 5")
    assert k.result('Names["f"]') == "{f}"
    assert _texts(k.enter("?f")) == ["Global`f\n\nf[x_] := x^2"]
    assert _texts(k.enter("??g")) == ["Global`g\n\ng = 5"]
    assert _texts(k.enter("?Sin")) == \
        ["System`Sin\n\nAttributes[Sin] = {Listable, NumericFunction, Protected}"]
    assert _texts(k.enter("?StringRi*")) == ["StringRiffle"]
    assert k.messages("?zzqq") == [("Information", "notfound")]
