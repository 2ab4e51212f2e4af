"""The language's evaluation rules: conditions, control flow, matching in
Flat and Orderless heads, defaults and options, local iterators, messages
under control."""
import pytest

from conftest import Recorder

# (commands evaluated in order in one session, the last one's answer)
CONDITIONS = [
    (["h[x_] := x^2 /; x > 0", "{h[2], h[-2]}"], "{4, h[-2]}"),
    (["g[x_, y_] /; x > y := big", "{g[2, 1], g[1, 2]}"], "{big, g[1, 2]}"),
    (["f[x_] := Module[{y = x^2}, y /; y > 3]", "{f[1], f[3]}"], "{f[1], 9}"),
    (["w[x_] := With[{y = x + 1}, y /; y > 2]", "{w[1], w[5]}"], "{w[1], 6}"),
    (["s[x__?NumberQ] := {x}", "{s[1, 2], s[1, a]}"], "{{1, 2}, s[1, a]}"),
    (["c[x__ /; Length[{x}] > 1] := {x}", "{c[1], c[1, 2]}"], "{c[1], {1, 2}}"),
    (["{1, 2, 3} /. x_ :> 0 /; x > 2"], "{1, 2, 0}"),
    (["Cases[{1, 2, 3, 4}, x_ :> x^2 /; EvenQ[x]]"], "{4, 16}"),
    # a later definition is tried when the first one's condition fails
    (["k[x_] := pos /; x > 0", "k[x_] := other", "{k[1], k[-1]}"], "{pos, other}"),
]

CONTROL = [
    (["f[x_] := (Return[1]; 2)", "f[0]"], "1"),
    (["g[x_] := Module[{}, If[x > 0, Return[pos]]; neg]", "{g[1], g[-1]}"], "{pos, neg}"),
    (["Do[If[i == 3, Return[i]], {i, 10}]"], "3"),
    (["Scan[If[# > 2, Return[#]] &, {1, 2, 3, 4}]"], "3"),
    (["Return[5]"], "Return[5]"),
    (["For[i = 0, i < 10, i++, If[i == 3, Break[]]]; i"], "3"),
    (["n = 0; While[True, n++; If[n == 4, Break[]]]; n"], "4"),
    (["s = 0; Do[If[OddQ[i], Continue[]]; s += i, {i, 10}]; s"], "30"),
    (["t = 0; For[j = 0, j < 5, j++, If[j == 2, Continue[]]; t += j]; t"], "8"),
    (["Do[Do[If[j == 2, Break[]]; r = {i, j}, {j, 3}], {i, 2}]; r"], "{2, 1}"),
    (["Catch[Do[If[i > 2, Throw[i]], {i, 10}]]"], "3"),
    (["Catch[NestList[If[# > 5, Throw[#], 2 #] &, 1, 10]]"], "8"),
    (["Catch[Map[If[# > 1, Throw[#]] &, {1, 2, 3}]]"], "2"),
    (["Catch[Table[If[i > 1, Throw[i]], {i, 3}]]"], "2"),
    (["Catch[Fold[If[#1 > 3, Throw[#1], #1 + #2] &, 0, {1, 2, 3, 4}]]"], "6"),
    (["Catch[Throw[a, t1], t1 | t2]"], "a"),
    (["Catch[Throw[1, a], a, g]"], "g[1, a]"),
    (["Catch[Catch[Throw[1, a], b]; 2, a]"], "1"),
    # what unwinds leaves the iterator's and Block's variables as they were
    (["i = 7; Catch[Do[Throw[i], {i, 3}]]; i"], "7"),
    (["z = 5; Catch[Block[{z = 1}, Throw[z]]]; z"], "5"),
    (["If[#1 <= 1, 1, #1 #0[#1 - 1]] &[5]"], "120"),
    (["Switch[3, 1, a, _Integer, b, _, c]"], "b"),
    (["Switch[x, 1, a, 2, b]"], "Switch[x, 1, a, 2, b]"),
]

MATCHING = [
    (["f[a + b + c] /. f[x_ + y_] :> {x, y}"], "{a, b + c}"),
    (["Log[a b c] /. Log[x_ y_] :> Log[x] + Log[y]"], "Log[a] + Log[b*c]"),
    (["g[x_ + y_] := {x, y}", "g[1 + a + b]"], "{1, a + b}"),
    (["a + b + c /. a + x_ -> {x}"], "{b + c}"),
    # a rule for some of the terms of a sum or a product
    (["a + b + c /. a + b -> x"], "c + x"),
    (["Sin[a]^2 + Cos[a]^2 + b /. Sin[x_]^2 + Cos[x_]^2 -> 1"], "1 + b"),
    (["2 x y /. x y -> w"], "2*w"),
    (["f[a, b, c] /. f[x__, y__] -> {{x}, {y}}"], "{{a}, {b, c}}"),
    (["f[a, b, c] /. f[Longest[x__], y__] -> {{x}, {y}}"], "{{a, b}, {c}}"),
    (["f[a, b] /. f[x___, y__] -> {{x}, {y}}"], "{{}, {a, b}}"),
    (["ReplaceList[{a, b, c}, {x__, y__} -> {{x}, {y}}]"], "{{{a}, {b, c}}, {{a, b}, {c}}}"),
    (["ReplaceList[a + b + c, x_ + y_ -> {x, y}]"],
     "{{a, b + c}, {b, a + c}, {c, a + b}, {a + b, c}, {a + c, b}, {b + c, a}}"),
    (["ReplaceList[{a, b, c}, {___, x_, ___} -> x, 2]"], "{a, b}"),
    (["MatchQ[x^2 + y, _ + _^2]"], "True"),
    (["MatchQ[{1, a}, {__Integer}]"], "False"),
]

DEFAULTS_AND_OPTIONS = [
    (["x^2 /. a_. x^n_. -> {a, n}"], "{1, 2}"),
    (["x /. a_. x^n_. -> {a, n}"], "{1, 1}"),
    (["3 x /. a_. x^n_. -> {a, n}"], "{3, 1}"),
    (["b /. x_. + b -> {x}"], "{0}"),
    (["u[x_, y_: 7] := {x, y}", "{u[1], u[1, 2]}"], "{{1, 7}, {1, 2}}"),
    # no default for a head of the user's: no match
    (["v[x_, y_.] := {x, y}", "v[1]"], "v[1]"),
    (["MatchQ[3, f[x_, y_: 7]]"], "False"),
    (["Options[g] = {size -> 1, color -> red}",
      "g[x_, OptionsPattern[]] := {x, OptionValue[size], OptionValue[color]}",
      "{g[1], g[1, color -> blue], g[1, {size -> 2}]}"],
     "{{1, 1, red}, {1, 1, blue}, {1, 2, red}}"),
    (["q[x_, OptionsPattern[{a -> 0}]] := x + OptionValue[a]", "{q[1], q[1, a -> 5], q[1, 2]}"],
     "{1, 6, q[1, 2]}"),
]

FUNCTIONS = [
    (["MapThread[f, {{a, b}, {c, d}}]"], "{f[a, c], f[b, d]}"),
    (["Map[f, {{a, b}, {c}}, {2}]"], "{{f[a], f[b]}, {f[c]}}"),
    (["Map[f, {{a, b}, c}, 2]"], "{f[{f[a], f[b]}], f[c]}"),
    (["Map[f, {{a, b}, c}, {-1}]"], "{{f[a], f[b]}, f[c]}"),
    (["Map[f, {{a}}, Infinity]"], "{f[{f[a]}]}"),
    (["Map[f, x, {0}]"], "f[x]"),
    (["Apply[f, {{a, {b}}, {c}}, 2]"], "{f[a, f[b]], f[c]}"),
    (["Pick[{a, b, c, d}, {True, False, True, False}]"], "{a, c}"),
    (["Pick[{a, b, c}, {1, 2, 3}, _?OddQ]"], "{a, c}"),
    (["Pick[{{a, b}, {c, d}}, {{1, 0}, {0, 1}}, 1]"], "{{a}, {d}}"),
    (["Split[{1, 2, 5, 6, 7, 9}, #2 - #1 == 1 &]"], "{{1, 2}, {5, 6, 7}, {9}}"),
    (["Split[{a, a, b, a}]"], "{{a, a}, {b}, {a}}"),
    (["{1, 2} + {{a, b}, {c, d}}"], "{{1 + a, 1 + b}, {2 + c, 2 + d}}"),
]

LOCAL_ITERATORS = [
    (["k = 1; Sum[k^2, {k, 1, n}]"], "(n*(1 + n)*(1 + 2*n))/6"),
    (["k = 2; Product[k, {k, 1, m}]"], "m!"),
    (["t = 5; NIntegrate[t^2, {t, 0, 1}]"], "0.3333333333333333"),
    (["j = 4; NSum[1/j^2, {j, 1, Infinity}]"], "1.6449340668482264"),
    (["y = 2; First[FindMinimum[(y - 1)^2 + 3, {y, 0}]]"], "3."),
    (["x = 3; FindRoot[x^2 - 2, {x, 1}]"], "{3 -> 1.4142135623730951}"),
    (["i = 10; Table[i, {i, 3}]"], "{1, 2, 3}"),
    # Block's initial values are those from outside it
    (["x = 1; {Block[{x = x + 1}, x], x}"], "{2, 1}"),
]

MESSAGES = [
    (["Quiet[1/0]"], "ComplexInfinity"),
    (["Check[1/0, err]"], "err"),
    (["Check[1/2, err]"], "1/2"),
    (["Check[0^0, err, Power::infy]"], "Indeterminate"),
    (["Check[1/0, err, Power::infy]"], "err"),
    (["Off[Power::infy]", "Check[1/0, err]"], "ComplexInfinity"),
]

TABLES = CONDITIONS + CONTROL + MATCHING + DEFAULTS_AND_OPTIONS + FUNCTIONS + LOCAL_ITERATORS + MESSAGES


@pytest.mark.parametrize("commands,answer", TABLES, ids=[c[-1] for c, _ in TABLES])
def test_rules_of_evaluation(commands, answer):
    k = Recorder()
    for c in commands[:-1]:
        k.enter(c)
    assert k.result(commands[-1]) == answer


# (command, the messages it shows)
SHOWN = [
    ("Quiet[1/0]", []),
    ("Quiet[1/0; 0/0, Power::infy]", [("Infinity", "indet")]),
    ("Quiet[1/0, {Infinity::indet}]", [("Power", "infy")]),
    ("Check[1/0, err]", [("Power", "infy")]),
    ("Throw[3]", [("Throw", "nocatch")]),
    ("MapThread[f, {{a, b}, {c}}]", [("MapThread", "mptc")]),
]


@pytest.mark.parametrize("command,shown", SHOWN)
def test_messages_shown(command, shown):
    assert Recorder().messages(command) == shown


def test_uncaught_throw_returns_held():
    k = Recorder()
    assert k.result("Throw[1, a]") == "Hold[Throw[1, a]]"
    assert k.result("Catch[Throw[1, a]]") == "Hold[Throw[1, a]]"


def test_messages_stay_off_until_on():
    k = Recorder()
    k.enter("Off[Power::infy]")
    assert k.messages("1/0") == []
    assert k.messages("{1/0, 1/0}") == []
    k.enter("On[Power::infy]")
    assert k.messages("1/0") == [("Power", "infy")]
    assert k.messages("Do[1/0, {5}]") == [("Power", "infy")] * 3 + [("General", "stop")]
    k.enter("Off[General::stop]")
    assert k.messages("Do[1/0, {5}]") == [("Power", "infy")] * 5


def test_abort_unwinds_through_builtins_and_leaves_values():
    k = Recorder()
    k.enter("i = 7; z = 1")
    assert k.result("Map[If[# > 1, Abort[], #] &, {1, 2, 3}]") == "$Aborted"
    assert k.result("Do[If[i == 2, Abort[]], {i, 5}]") == "$Aborted"
    assert k.result("Block[{z = 2}, Abort[]]") == "$Aborted"
    assert k.result("{i, z}") == "{7, 1}"


def test_a_failing_condition_among_many_terms_gives_up_in_time():
    # sharing out 60 terms between two patterns has 2^60 ways
    k = Recorder()
    assert k.result("MatchQ[Sum[a[i], {i, 60}], x_ + y_ /; False]") == "False"
