"""Evaluation's messages, and how pattern constructs and operator forms are
read and printed. Each row is what the language documents."""
import pytest

from conftest import Recorder, check
from qelm_kernel.session import Session

TDLEN = ("Thread", "tdlen")
LENGTH_ARGX = ("Length", "argx")


# A call no rule applies to is not tried again once its arguments are
# evaluated (and put in order), so it says its message once.
ONCE = [
    ("{1, 2} + {3}", [TDLEN], "{3} + {1, 2}"),
    ("{1, 2} {3}", [TDLEN], "{3}*{1, 2}"),
    ("Plus[{1, 2}, {3}, {4, 5, 6}]", [TDLEN], "{3} + {1, 2} + {4, 5, 6}"),
    ("({1, 2} + {3})^2", [TDLEN], "({3} + {1, 2})^2"),
    ("Length[Sequence[1, 2]]", [LENGTH_ARGX], "Length[1, 2]"),
    ("Length[1 + 1, 2]", [LENGTH_ARGX], "Length[2, 2]"),
    ("Sqrt[x, 1 + 1]", [("Sqrt", "argx")], "Sqrt[x, 2]"),
    ("Factor[x^2 - 1, x]", [("Factor", "nonopt")], "Factor[-1 + x^2, x]"),
    ("Factor[x^2 - 1, x] + 1", [("Factor", "nonopt")], "1 + Factor[-1 + x^2, x]"),
    ("Together[1/x, 2]", [("Together", "nonopt")], "Together[x^(-1), 2]"),
    ("Apart[1/(x^2 - 1), x, y]", [("Apart", "argt")], "Apart[(-1 + x^2)^(-1), x, y]"),
    # two calls, two messages
    ("1 + Length[1, 2] + Length[3, 4]", [LENGTH_ARGX, LENGTH_ARGX],
     "1 + Length[1, 2] + Length[3, 4]"),
]


@pytest.mark.parametrize("command,shown,answer", ONCE, ids=[r[0] for r in ONCE])
def test_a_failed_call_is_not_tried_again(command, shown, answer):
    k = Recorder()
    assert k.messages(command) == shown
    assert Recorder().result(command) == answer


def test_a_call_is_tried_again_when_a_symbol_in_it_changed():
    # x changes while the arguments are evaluated: the reordered sum meets it
    assert Recorder().result("Clear[x]; f[x] + (x = 2)") == "2 + f[2]"


# A blank before ":" takes a default, as a named pattern does.
DEFAULTS = [
    ("FullForm[Hold[_:0]]", "Hold[Optional[Blank[], 0]]"),
    ("FullForm[Hold[_h:0]]", "Hold[Optional[Blank[h], 0]]"),
    ("FullForm[Hold[x_:0]]", "Hold[Optional[Pattern[x, Blank[]], 0]]"),
    ("FullForm[Hold[x:_]]", "Hold[Pattern[x, Blank[]]]"),
    ("Clear[f]; f[_:0] := 5; {f[], f[1], f[1, 2]}", "{5, 5, f[1, 2]}"),
    ("Clear[g]; g[x_, _:3] := x; {g[1], g[1, 2]}", "{1, 1}"),
    ("MatchQ[h[], h[_:0]]", "True"),
]


INFIX_CALLS = [
    ("{1, 2} ~Join~ {3}", "{1, 2, 3}"),
    ("FullForm[Hold[a ~f~ b ~g~ c]]", "Hold[g[f[a, b], c]]"),
    ("FullForm[Hold[a ~f~ b + c]]", "Hold[Plus[f[a, b], c]]"),
    ("FullForm[Hold[f @ a ~g~ b]]", "Hold[g[f[a], b]]"),
    ("FullForm[Hold[a ~f~ b /@ c]]", "Hold[Map[f[a, b], c]]"),
]


# A minus before or between terms is a factor -1 of the product it meets
# (or goes into its leading number); parentheses keep a product whole.
NEGATIONS = [
    ("FullForm[Hold[-a*b]]", "Hold[Times[-1, a, b]]"),
    ("FullForm[Hold[-I*x]]", "Hold[Times[-1, I, x]]"),
    ("FullForm[Hold[-a/b]]", "Hold[Times[-1, a, Power[b, -1]]]"),
    ("FullForm[Hold[-x^2 y]]", "Hold[Times[-1, Power[x, 2], y]]"),
    ("FullForm[Hold[-(a b)]]", "Hold[Times[-1, Times[a, b]]]"),
    ("FullForm[Hold[a - b c]]", "Hold[Plus[a, Times[-1, b, c]]]"),
    ("FullForm[Hold[a - 2 c]]", "Hold[Plus[a, Times[-2, c]]]"),
    ("FullForm[Hold[a - b/c]]", "Hold[Plus[a, Times[-1, b, Power[c, -1]]]]"),
    ("FullForm[Hold[a - (b c)]]", "Hold[Plus[a, Times[-1, Times[b, c]]]]"),
    ("FullForm[Hold[x - 1]]", "Hold[Plus[x, -1]]"),
    ("Hold[-a*b]", "Hold[-(a*b)]"),
    ("Hold[a - b c]", "Hold[a - b*c]"),
]


@check(NEGATIONS)
def test_negated_products_as_read(command, answer):
    assert Recorder().result(command) == answer


@check(INFIX_CALLS)
def test_infix_call(command, answer):
    assert Recorder().result(command) == answer


@check(DEFAULTS)
def test_a_blank_with_a_default(command, answer):
    assert Recorder().result(command) == answer


# The input form of the pattern constructs and of the operators that group
# to the left; each text reads back as the same expression.
PATTERN_FORMS = [
    ("x_.", "x_."),
    ("_.", "_."),
    ("Hold[Optional[_, 0]]", "Hold[_:0]"),
    ("Hold[Optional[x_h]]", "Hold[x_h.]"),
    ("Hold[Optional[x_, -1]]", "Hold[x_:-1]"),
    ("p : {___}", "p:{___}"),
    ("Hold[a : p]", "Hold[a:p]"),
    ("Hold[x : a | b]", "Hold[x:a | b]"),
    ("Hold[p : _]", "Hold[p_]"),
    ("Hold[Pattern[x, Blank[f[x]]]]", "Hold[x:Blank[f[x]]]"),
    ("Hold[f[p : {__}] :> p]", "Hold[f[p:{__}] :> p]"),
    ("Hold[p..]", "Hold[p..]"),
    ("Hold[p...]", "Hold[p...]"),
    ("Hold[_Integer..]", "Hold[_Integer..]"),
    ("Hold[(a | b)..]", "Hold[(a | b)..]"),
    ("Hold[p : (a..)]", "Hold[p:a..]"),
    ("Hold[Repeated[1]]", "Hold[Repeated[1]]"),
    ("Hold[Repeated[x_, 3]]", "Hold[Repeated[x_, 3]]"),
    ("Hold[a_h, a__, a___, a_:v, a_?t, a_ /; c]", "Hold[a_h, a__, a___, a_:v, a_?t, a_ /; c]"),
    ("Hold[Verbatim[x_], HoldPattern[x_]]", "Hold[Verbatim[x_], HoldPattern[x_]]"),
    ("Hold[a /. b /. c]", "Hold[a /. b /. c]"),
    ("Hold[a /. (b /. c)]", "Hold[a /. (b /. c)]"),
    ("Hold[a //. b //. c]", "Hold[a //. b //. c]"),
    ("Hold[x /; y /; z]", "Hold[x /; y /; z]"),
    ("Hold[x_ -> y /; z]", "Hold[x_ -> y /; z]"),
    ("Hold[(x_ -> y) /; z]", "Hold[(x_ -> y) /; z]"),
    ("Hold[ReplaceRepeated[x, r, opts]]", "Hold[ReplaceRepeated[x, r, opts]]"),
    ("Hold[a ** b ** c]", "Hold[a**b**c]"),
    ("Hold[(a ** b) ** c]", "Hold[(a**b)**c]"),
    ("Hold[a ** (b + c)]", "Hold[a**(b + c)]"),
    ("Hold[a ^= b, a ^:= b]", "Hold[a ^= b, a ^:= b]"),
    ("Hold[f /: g[f] = 1]", "Hold[f /: g[f] = 1]"),
    ("Hold[f /: g[f_] := f + 1]", "Hold[f /: g[f_] := f + 1]"),
    ("Hold[(a ^= b) + 1]", "Hold[(a ^= b) + 1]"),
]


@check(PATTERN_FORMS)
def test_pattern_and_operator_forms(command, answer):
    k = Recorder()
    assert k.result(command) == answer
    # and the text reads back as the same expression
    assert k.result("ToExpression[%s] === (%s)" % (quoted(answer), command)) == "True"


def quoted(s):
    return '"%s"' % s.replace("\\", "\\\\").replace('"', '\\"')


# Named characters people type, in strings and (for the letters and the
# logical operators) in names and input.
NAMED = [
    ('ToCharacterCode["\\[SZ]"]', "{223}"),
    ('StringLength["Stra\\[SZ]e"]', "6"),
    ('ToCharacterCode["\\[Alpha]\\[Omega]\\[CapitalOmega]\\[Pi]"]', "{945, 969, 937, 960}"),
    ('ToCharacterCode["\\[Degree]\\[Infinity]\\[Element]\\[NotEqual]\\[LessEqual]'
     '\\[GreaterEqual]\\[Times]\\[Divide]"]', "{176, 8734, 8712, 8800, 8804, 8805, 215, 247}"),
    ('ToCharacterCode["\\[Micro]\\[Hbar]\\[Sqrt]\\[LongRightArrow]\\[PlusMinus]"]',
     "{181, 8463, 8730, 10230, 177}"),
    ('ToCharacterCode["\\[ADoubleDot]\\[ODoubleDot]\\[UDoubleDot]\\[CapitalUDoubleDot]'
     '\\[EAcute]"]', "{228, 246, 252, 220, 233}"),
    ("\\[SZ] = 3; \\[SZ] + 1", "4"),
    ("FullForm[Hold[a \\[And] b \\[Or] \\[Not] c]]", "Hold[Or[And[a, b], Not[c]]]"),
]


@check(NAMED)
def test_named_characters(command, answer):
    assert Recorder().result(command) == answer


# The two-dimensional text mode writes them so too.
OUTPUT_FORMS = [
    ("Hold[x_., _., _:0, p:{___}, p..]", "Hold[x_., _., _:0, p:{___}, p..]"),
    ("Hold[a /. b /. c, x /; y /; z]", "Hold[a /. b /. c, x /; y /; z]"),
]


@check(OUTPUT_FORMS)
def test_pattern_forms_in_the_output_form(command, answer):
    k = Recorder()
    k.session = Session(k._send, k._answer, text="OutputForm")
    assert k.result(command) == answer


# Rational[a, b] and Complex[a, b] match a number of two parts as a call of
# that head would match.
NUMBER_PARTS = [
    ("Cases[{1/2, 3, x, 2/3}, Rational[a_, b_] -> {a, b}]", "{{1, 2}, {2, 3}}"),
    ("1/2 /. Rational[a_, b_] -> f[a, b]", "f[1, 2]"),
    ("{1 + 2 I, 3., 1/2 + I} /. Complex[a_, b_] -> {a, b}", "{{1, 2}, 3., {1/2, 1}}"),
    ("{MatchQ[3, Rational[_, _]], MatchQ[1/2, Rational[_Integer, 2]], MatchQ[I, Complex[0, _]]}",
     "{False, True, True}"),
    ("g[Rational[n_, d_]] := n + d; g[3/7]", "10"),
]


@check(NUMBER_PARTS)
def test_numbers_of_two_parts_match_their_head_and_parts(command, answer):
    assert Recorder().result(command) == answer
