"""The core language as a user types it: scoping, pure functions, defaults,
the evaluation's limits, control flow, attributes and options. Each row is
what the language documents."""
import pytest

from conftest import Recorder, check


def texts(packets):
    return [a[0] for h, a in packets if h == "TextPacket"]


# A nested Function, Module or With keeps its own variables; a pure
# function whose body changes renames its parameters, Module and With rename
# a variable a value put in would capture. Rules put their values in so too.
SCOPING = [
    ("Function[x, Function[y, x + y]][a]", "Function[y$, a + y$]"),
    ("With[{a = 1}, Function[x, a x]]", "Function[x$, 1*x$]"),
    ("With[{x = 1}, Function[y, y]]", "Function[y, y]"),
    ("makeAdder[n_] := Function[x, x + n]; makeAdder[3]", "Function[x$, x$ + 3]"),
    ("makeAdder[n_] := Function[x, x + n]; makeAdder[3][4]", "7"),
    ("h[x_] := Function[x, x + 1]; h[3]", "Function[x, x + 1]"),
    ("g[x_] := Module[{y = x}, {y, x}]; g[y]", "{y, y}"),
    ("k[x_] := Module[{y = 1}, x + y]; k[y]", "1 + y"),
    ("With[{x = 1}, Function[x, x]][5]", "5"),
    ("With[{x = 1}, With[{x = 2}, x]]", "2"),
    ("With[{x = 1}, Module[{x = 2}, x]]", "2"),
    ("With[{x = 1}, With[{x = x + 1}, x]]", "2"),
    ("With[{x = y}, Function[y, x + y]]", "Function[y$, y + y$]"),
    ("With[{x = y}, Function[y, x + y]][1]", "1 + y"),
    ("With[{x = y}, Module[{y = 1}, x + y]]", "1 + y"),
    ("With[{x = y}, Module[{y = x}, y]]", "y"),
    ("With[{x = y}, Function[{y, z}, x + y + z]][1, 2]", "3 + y"),
    ("Function[{x}, Function[{y}, x + y]][2 y]", "Function[{y$}, 2*y + y$]"),
    ("Function[{x}, Function[{y}, x + y]][2 y][a]", "a + 2*y"),
    ("Function[x, Function[y, x + y]][a][1]", "1 + a"),
    ("With[{x = 2}, Hold[x]]", "Hold[2]"),
    # Module puts its local symbols in the same way
    ("Module[{x}, Module[{x}, x]]", "x$2"),
    ("Module[{x}, {x, Module[{x}, x]}]", "{x$1, x$2}"),
    ("Module[{x = 1}, Function[x, x + 1]][5]", "6"),
    # a pure function with Null for its parameters takes slots
    ("Function[Null, # + 1][2]", "3"),
    ("Function[Null, Hold[#], HoldAll][1 + 1]", "Hold[1 + 1]"),
    # the innermost function of a composition takes every argument
    ("Composition[f, g][x, y]", "f[g[x, y]]"),
    ("Composition[Sqrt, Plus][1, 3]", "2"),
]


@check(SCOPING)
def test_scoping(k, command, answer):
    assert k.result(command) == answer


# x_. takes the value Default gives for its head and position
DEFAULTS = [
    (["Default[d1] = 7", "d1[x_.] := x", "{d1[], d1[2]}"], "{7, 2}"),
    (["Default[d2, 1] = 3", "d2[x_., y_] := {x, y}", "{d2[a], d2[a, b]}"], "{{3, a}, {a, b}}"),
    (["Default[d3] = 0", "Default[d3, 2] = 9", "d3[x_., y_.] := {x, y}", "{d3[], d3[1]}"],
     "{{0, 9}, {1, 9}}"),
    (["Default[d4] = 5", "Default[d4]"], "5"),
    (["Default[d5] = 5", "ClearAll[d5]", "Default[d5]"], "Default[d5]"),
    (["Default[d6]"], "Default[d6]"),
    (["Default[Plus]"], "0"),
    (["Default[Times]"], "1"),
    (["Default[Power, 2]"], "1"),
]


@pytest.mark.parametrize("commands,answer", DEFAULTS, ids=[r[0][-1] for r in DEFAULTS])
def test_defaults(commands, answer):
    assert Recorder().after(commands) == answer


def test_recursion_limit_set_by_the_user():
    k = Recorder()
    k.enter("$RecursionLimit = 30")
    k.enter("f[n_] := f[n - 1] + 1")
    said = set(texts(k.enter("f[1]")))
    assert said == {"$RecursionLimit::reclim: Recursion depth of 30 exceeded."}
    assert k.result("$RecursionLimit") == "30"


def test_limits_in_a_block_last_as_long_as_it():
    k = Recorder()
    k.enter("g[x_] := g[x + 1]")
    pk = k.enter("Block[{$IterationLimit = 20}, g[1]]")
    assert texts(pk) == ["$IterationLimit::itlim: Iteration limit of 20 exceeded."]
    assert k.result("$IterationLimit") == "4096"
    assert texts(k.enter("Block[{$RecursionLimit = 25}, h[n_] := h[n - 1] + 1; h[1]]"))[0] == \
        "$RecursionLimit::reclim: Recursion depth of 25 exceeded."
    assert k.result("$RecursionLimit") == "1024"


HOLDS_AND_CONTROL = [
    # Which gives back what is left from the first test that is neither
    # True nor False
    ("Which[1 > 2, a, x, b, True, c]", "Which[x, b, True, c]"),
    ("Which[False, a, True, b]", "b"),
    ("{Which[False, a]}", "{Null}"),
    # ReleaseHold takes off the outermost holds of every part, one layer
    ("ReleaseHold[f[Hold[1 + 1]]]", "f[2]"),
    ("ReleaseHold[{Hold[1 + 1], HoldForm[2 + 2]}]", "{2, 4}"),
    ("ReleaseHold[Hold[Hold[1 + 1]]]", "Hold[1 + 1]"),
    ("ReleaseHold[f[Hold[1, 2]]]", "f[1, 2]"),
    ("ReleaseHold[HoldComplete[1 + 1]]", "2"),
    ("ReleaseHold[x]", "x"),
]


@check(HOLDS_AND_CONTROL)
def test_holds_and_control(k, command, answer):
    assert k.result(command) == answer


SYMBOLS = [
    (["Attributes[{Plus, Sin}]"],
     "{{Flat, Listable, NumericFunction, OneIdentity, Orderless, Protected}, "
     "{Listable, NumericFunction, Protected}}"),
    (["x = 1", "OwnValues[x]"], "{HoldPattern[x] :> 1}"),
    (["OwnValues[neverset]"], "{}"),
    (["xa = 1; xb = 2; y = 3", 'Clear["x*"]', "{xa, xb, y}"], "{xa, xb, 3}"),
    (["a = 1; f[x_] := x; SetAttributes[g, Listable]", 'ClearAll["Global`*"]',
      "{a, f[2], Attributes[g]}"], "{a, f[2], {}}"),
    (["SetAttributes[f, {Temporary, ReadProtected, Listable}]", "Attributes[f]"],
     "{Listable, ReadProtected, Temporary}"),
    (["SetAttributes[nf, NumericFunction]",
      "{NumericQ[nf[1]], NumericQ[nf[x]], NumericQ[Sin[nf[2]]]}"], "{True, False, True}"),
]


@pytest.mark.parametrize("commands,answer", SYMBOLS, ids=[r[0][-1] for r in SYMBOLS])
def test_symbols(commands, answer):
    assert Recorder().after(commands) == answer


OPTIONS = [
    (["Options[f] = {a -> 1, b -> 2}", "SetOptions[f, a -> 3]"], "{a -> 3, b -> 2}"),
    (["Options[f] = {a -> 1, b -> 2}", "SetOptions[f, {a -> 3, b :> x}]", "Options[f]"],
     "{a -> 3, b :> x}"),
    (["Options[f] = {a -> 1}", "f[x_, OptionsPattern[]] := {x, OptionValue[a]}",
      "SetOptions[f, a -> 9]", "f[0]"], "{0, 9}"),
    # a named OptionsPattern stands for the options it took
    (["Options[f] = {a -> 1}", "f[x_, opts : OptionsPattern[]] := {x, opts}",
      "{f[1, a -> 5], f[1], f[1, {a -> 3}]}"], "{{1, a -> 5}, {1}, {1, {a -> 3}}}"),
    (["Options[f] = {a -> 1, b -> 2}",
      "f[x_, opts : OptionsPattern[]] := OptionValue[f, {opts}, a]", "{f[1, a -> 5], f[1]}"],
     "{5, 1}"),
    (["Options[f] = {a -> 1, b -> 2}", "OptionValue[f, {a -> 7}, {a, b}]"], "{7, 2}"),
    (["Options[f] = {a -> 1, b -> 2}", "OptionValue[f, b]"], "2"),
    (["g[x_, opts___?OptionQ] := {opts}", "g[1, a -> 2]"], "{a -> 2}"),
    (["{OptionQ[a -> 1], OptionQ[{a -> 1, {b :> 2}}], OptionQ[x]}"], "{True, True, False}"),
]


@pytest.mark.parametrize("commands,answer", OPTIONS, ids=[r[0][-1] for r in OPTIONS])
def test_options(commands, answer):
    assert Recorder().after(commands) == answer


def test_option_not_set_is_left():
    k = Recorder()
    k.enter("Options[f] = {a -> 1}")
    assert k.result("SetOptions[f, c -> 3]") == "SetOptions[f, c -> 3]"
    assert k.result("Options[f]") == "{a -> 1}"


def test_message_without_text_shows_its_arguments(k):
    assert texts(k.enter("Message[f::nope, 1, x]")) == \
        ["f::nope: -- Message text not found -- (1) (x)"]


CLOCK = [
    ("AbsoluteTime[] > 3.7*10^9", "True"),
    ("Head[AbsoluteTime[]]", "Real"),
    ("SessionTime[] >= 0", "True"),
    ("Length[DateList[]]", "6"),
    ("DateList[][[1]] >= 2024", "True"),
]


@check(CLOCK)
def test_clock(k, command, answer):
    assert k.result(command) == answer


# (command, answer, messages)
WITH_MESSAGES = [
    ("ReplaceRepeated[x, x -> x + 1, MaxIterations -> 5]", "5 + x",
     ["ReplaceRepeated::rrlim: Exiting after x scanned 5 times."]),
    ("ReplaceRepeated[x, {x -> y}, {MaxIterations -> 3}]", "y", []),
    ("Nest[f, x, -1]", "Nest[f, x, -1]",
     ["Nest::intnm: Non-negative machine-sized integer expected at position 3 in Nest[f, x, -1]."]),
    ("NestList[f, x, a]", "NestList[f, x, a]",
     ["NestList::intnm: Non-negative machine-sized integer expected at position 3 in "
      "NestList[f, x, a]."]),
    ("Nest[f, x, 10^20]", "Nest[f, x, 100000000000000000000]",
     ["Nest::intnm: Non-negative machine-sized integer expected at position 3 in "
      "Nest[f, x, 100000000000000000000]."]),
    ("Attributes[{1}]", "Attributes[{1}]",
     ["Attributes::ssle: Symbol, string or HoldPattern[symbol] expected at position 1 in "
      "Attributes[{1}]."]),
    ("Fold[f, x, a]", "Fold[f, x, a]",
     ["Fold::normal: Nonatomic expression expected at position 3 in Fold[f, x, a]."]),
    ("Fold[f, x, g[a, b]]", "f[f[x, a], b]", []),
    # Check sees no message a Quiet inside it silences, and every other
    ("Check[Quiet[1/0], err]", "ComplexInfinity", []),
    ("Quiet[Check[1/0, err]]", "err", []),
    ("Check[Quiet[1/0, Sin::argx], err]", "err",
     ["Power::infy: Infinite expression 1/0 encountered."]),
    ("Check[Check[1/0, inner], outer]", "outer",
     ["Power::infy: Infinite expression 1/0 encountered."]),
    ("Quiet[Check[Quiet[1/0], a]]", "ComplexInfinity", []),
    # CheckAbort absorbs the abort
    ("CheckAbort[Print[1]; Abort[]; Print[2], aborted]", "aborted", ["1"]),
    ("{CheckAbort[Abort[], 1], 2}", "{1, 2}", []),
    ("CheckAbort[1 + 1, aborted]", "2", []),
]


@pytest.mark.parametrize("command,answer,messages", WITH_MESSAGES,
                         ids=[r[0] for r in WITH_MESSAGES])
def test_with_messages(k, command, answer, messages):
    pk = k.enter(command)
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"] == [answer]
    assert texts(pk) == messages


def test_unique_symbols_share_the_module_count():
    k = Recorder()
    assert k.result("Module[{x}, x]") == "x$1"
    assert k.result("$ModuleNumber") == "2"
    assert k.result("Unique[x]") == "x$2"
    assert k.result("Unique[{a, b}]") == "{a$3, b$4}"
    assert k.result("Unique[]") == "$5"
    assert k.result("Module[{y}, y]") == "y$6"


PART_ASSIGNMENTS = [
    (["l = {1, 2, 3}", "l[[2 ;; 3]] = {7, 8}", "l"], "{1, 7, 8}"),
    (["l = {1, 2, 3, 4}", "l[[2 ;;]] = 0", "l"], "{1, 0, 0, 0}"),
    (["l = {1, 2, 3, 4}", "l[[;; ;; 2]] = x", "l"], "{x, 2, x, 4}"),
    (["l = {{1, 2}, {3, 4}}", "l[[1 ;; 2, 2]] = {a, b}", "l"], "{{1, a}, {3, b}}"),
    (["l = {1, 2, 3}", "l[[-2 ;; -1]] = {8, 9}", "l"], "{1, 8, 9}"),
    (["l = {1, 2, 3}", "l[[3 ;; 1 ;; -1]] = {a, b, c}", "l"], "{c, b, a}"),
    # a span past the end changes nothing
    (["l = {1, 2, 3}", "l[[2 ;; 5]] = 0", "l"], "{1, 2, 3}"),
]


@pytest.mark.parametrize("commands,answer", PART_ASSIGNMENTS,
                         ids=[r[0][1] for r in PART_ASSIGNMENTS])
def test_part_assignments(commands, answer):
    assert Recorder().after(commands) == answer


def test_scan_at_levels_in_the_order_level_lists_them(k):
    assert texts(k.enter("Scan[Print, {{1, 2}, 3}, Infinity]")) == ["1", "2", "{1, 2}", "3"]
    assert texts(k.enter("Scan[Print, {{1, 2}}, {2}]")) == ["1", "2"]
    assert texts(k.enter("Scan[Print, f[a, g[b]], {-1}]")) == ["a", "b"]
    assert texts(k.enter("Scan[Print, f[a], Heads -> True]")) == ["f", "a"]
    assert k.result("Scan[If[# > 2, Return[#]] &, {{1, 2}, {3}}, {2}]") == "3"


INVERSE_FUNCTIONS = [
    ("InverseFunction[Sin]", "ArcSin"),
    ("InverseFunction[ArcTanh]", "Tanh"),
    ("InverseFunction[Exp][2]", "Log[2]"),
    ("InverseFunction[Log]", "Exp"),
    ("InverseFunction[f][x]", "InverseFunction[f][x]"),
]


@check(INVERSE_FUNCTIONS)
def test_inverse_functions(k, command, answer):
    assert k.result(command) == answer


def test_deep_recursion_meets_the_languages_limit_first():
    k = Recorder()
    k.enter("f[n_] := If[n == 0, 0, 1 + f[n - 1]]")
    assert k.result("f[1000]") == "1000"
    pk = k.enter("x = x + 1")
    assert texts(pk) == ["$RecursionLimit::reclim: Recursion depth of 1024 exceeded."]
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"] == ["1023 + Hold[1 + x]"]


PATTERN_SEQUENCES = [
    ("Cases[{f[a, b, c], f[a, c]}, f[PatternSequence[a, b], ___]]", "{f[a, b, c]}"),
    ("{a, b, c} /. {PatternSequence[x_, b], y___} :> {x, y}", "{a, c}"),
    ("MatchQ[{}, {PatternSequence[]}]", "True"),
    ("MatchQ[{1}, {PatternSequence[]}]", "False"),
]


@check(PATTERN_SEQUENCES)
def test_pattern_sequences(k, command, answer):
    assert k.result(command) == answer


def test_a_definition_on_a_pattern_sequence(k):
    k.enter("f[PatternSequence[x_, y_]] := {y, x}")
    assert k.result("{f[1, 2], f[1]}") == "{{2, 1}, f[1]}"


SESSION = [
    ("$OperatingSystem", "Unix"),
    ("{$ProcessorCount > 0, TimeUsed[] >= 0, MemoryInUse[] > 0}", "{True, True, True}"),
    ("$HistoryLength", "Infinity"),
    ("NumberQ[$TimeZone]", "True"),
    ("{$Context, Context[], Context[x], Context[Sin], Context[\"Pi\"]}",
     "{Global`, Global`, Global`, System`, System`}"),
    ("$ContextPath", "{Global`, System`}"),
    ('Symbol["abc"]', "abc"),
    ('Head[Symbol["abc"]]', "Symbol"),
    ("SymbolName[abc]", "abc"),
    ("InputForm[SymbolName[abc]]", '"abc"'),
]


@check(SESSION)
def test_session(k, command, answer):
    assert k.result(command) == answer


OPERATORS = [
    ("Operate[p, f[x, y]]", "p[f][x, y]"),
    ("Operate[p, f[x, y], 0]", "p[f[x, y]]"),
    ("Operate[p, f[a][b], 2]", "p[f][a][b]"),
    ("Operate[p, x]", "x"),
    ("ComposeList[{f, g, h}, x]", "{x, f[x], g[f[x]], h[g[f[x]]]}"),
    ("ComposeList[{}, x]", "{x}"),
]


@check(OPERATORS)
def test_operators(k, command, answer):
    assert k.result(command) == answer


def test_an_unprotected_builtin_takes_definitions():
    k = Recorder()
    assert k.result("InputForm[Unprotect[Sin]]") == '{"Sin"}'
    assert k.result("Sin[7] = 42; Sin[7]") == "42"
    assert k.result("Attributes[Sin]") == "{Listable, NumericFunction}"
    assert k.result("InputForm[{Protect[Sin], Protect[Sin]}]") == '{{"Sin"}, {}}'
    assert texts(k.enter("Sin[8] = 1")) == ["Set::write: Tag Sin in Sin[8] is Protected."]
    assert k.result("{Sin[7], Sin[8]}") == "{42, Sin[8]}"
    assert k.result("Unprotect[Power]; 0^0 = 1; Protect[Power]; 0^0") == "1"


OUTER = [
    # the lists are gone through to their full depth
    ("Outer[f, {{1, 2}}, {x}]", "{{{f[1, x]}, {f[2, x]}}}"),
    ("Outer[Times, {{1, 2}, {3, 4}}, {x, y}]",
     "{{{x, y}, {2*x, 2*y}}, {{3*x, 3*y}, {4*x, 4*y}}}"),
    ("Dimensions[Outer[f, {{1, 2}, {3, 4}}, {{a, b}}]]", "{2, 2, 1, 2}"),
    ("Outer[f, {a, b}, {c, d}]", "{{f[a, c], f[a, d]}, {f[b, c], f[b, d]}}"),
]


@check(OUTER)
def test_outer(k, command, answer):
    assert k.result(command) == answer


def test_definition_shows_options_and_defaults():
    k = Recorder()
    k.enter("Options[f] = {a -> 1, b :> 2}; f[x_] := x")
    assert k.result("Definition[f]") == "f[x_] := x\n\nOptions[f] = {a -> 1, b :> 2}"
    k.enter("Default[g] = 7")
    assert k.result("Definition[g]") == "Default[g] = 7"
