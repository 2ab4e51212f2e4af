"""Functions of evaluation: NestWhile and NestWhileList in all their forms,
Reap and Sow, Trace, iterators whose step is symbolic, Composition and pure
functions with attributes."""
import pytest

from conftest import Recorder

NEST_WHILE = [
    ("NestWhile[#/2 &, 123456, EvenQ]", "1929"),
    ("NestWhileList[#/2 &, 123456, EvenQ]", "{123456, 61728, 30864, 15432, 7716, 3858, 1929}"),
    ("NestWhileList[Mod[2 #, 19] &, 2, # != 1 &]",
     "{2, 4, 8, 16, 13, 7, 14, 9, 18, 17, 15, 11, 3, 6, 12, 5, 10, 1}"),
    # the test is given the last m results, once there are m
    ("NestWhileList[Floor[#/2] &, 20, UnsameQ, 2]", "{20, 10, 5, 2, 1, 0, 0}"),
    ("NestWhile[Floor[#/2] &, 10, UnsameQ[##] &, All]", "0"),
    # UnsameQ: no two the same, and True of one
    ("{UnsameQ[1], UnsameQ[1, 2, 1], UnsameQ[1, 2, 3], SameQ[1]}", "{True, False, True, True}"),
    ("NestWhileList[# + 1 &, 1, Length[{##}] < 3 &, {2, 3}]", "{1, 2, 3}"),
    ("NestWhile[f, x, False &]", "x"),
    # at most max applications, then n more, or the result -n before
    ("NestWhileList[# + 1 &, 1, # < 10 &, 1, 4]", "{1, 2, 3, 4, 5}"),
    ("NestWhileList[# + 1 &, 1, # < 5 &, 1, Infinity, 1]", "{1, 2, 3, 4, 5, 6}"),
    ("NestWhileList[# + 1 &, 1, # < 5 &, 1, Infinity, -1]", "{1, 2, 3, 4}"),
    ("NestWhile[# + 1 &, 1, # < 5 &, 1, Infinity, -1]", "4"),
]

REAP_SOW = [
    ("Reap[Sow[a]; b; Sow[c]; d]", "{d, {{a, c}}}"),
    ("Reap[Sum[Sow[i^2] + 1, {i, 3}]]", "{17, {{1, 4, 9}}}"),
    ("Reap[1]", "{1, {}}"),
    ("Reap[Sow[1, x]; Sow[2, y]; Sow[3, x]]", "{3, {{1, 3}, {2}}}"),
    ("Reap[Sow[1, x]; Sow[2, y]; Sow[3, x], x]", "{3, {{1, 3}}}"),
    ("Reap[Sow[1, x]; Sow[2, y]; Sow[3, z], {x, y, w}]", "{3, {{{1}}, {{2}}, {}}}"),
    ("Reap[Sow[1, x]; Sow[2, y]; Sow[3, x], _, f]", "{3, {f[x, {1, 3}], f[y, {2}]}}"),
    ("Reap[Sow[1, {x, y}]]", "{1, {{1}, {1}}}"),
    # the innermost Reap that takes the tag gets what is sown
    ("Reap[Reap[Sow[1, x]; Sow[2, y], x]; 3, _]", "{3, {{2}}}"),
    ("Sow[5]", "5"),
    ("Reap[Do[If[PrimeQ[i], Sow[i]], {i, 20}]][[2, 1]]", "{2, 3, 5, 7, 11, 13, 17, 19}"),
]

TRACE = [
    ("Trace[1 + 1]", "{HoldForm[1 + 1], HoldForm[2]}"),
    ("Trace[2 + 3*4]", "{{HoldForm[3*4], HoldForm[12]}, HoldForm[2 + 12], HoldForm[14]}"),
    ("Trace[f[1 + 1]]", "{{HoldForm[1 + 1], HoldForm[2]}, HoldForm[f[2]]}"),
    ("Trace[a]", "{}"),
    # a builtin's form before what it evaluates
    ("Trace[Do[i, {i, 2}]]",
     "{HoldForm[Do[i, {i, 2}]], {HoldForm[i], HoldForm[1]}, {HoldForm[i], HoldForm[2]}, "
     "HoldForm[Null]}"),
    ("Trace[Trace[1 + 1]]",
     "{HoldForm[Trace[1 + 1]], HoldForm[{HoldForm[1 + 1], HoldForm[2]}]}"),
    ("Trace[If[1 < 2, a, b]]",
     "{{HoldForm[1 < 2], HoldForm[True]}, HoldForm[If[True, a, b]], HoldForm[a]}"),
]

SYMBOLIC_STEPS = [
    ("Table[t, {t, 0, Pi, Pi/4}]", "{0, Pi/4, Pi/2, (3*Pi)/4, Pi}"),
    ("Table[t, {t, a, a + 2}]", "{a, 1 + a, 2 + a}"),
    ("Table[t, {t, x, x + 2 d, d}]", "{x, d + x, 2*d + x}"),
    ("Table[x, {x, 1, Pi}]", "{1, 2, 3}"),
    ("Table[t, {t, 0, -Pi, -Pi/2}]", "{0, -Pi/2, -Pi}"),
    ("Sum[t, {t, 0, Pi, Pi/4}]", "(5*Pi)/2"),
    ("Table[t, {t, a, b}]", "Table[t, {t, a, b}]"),
]

FUNCTIONS = [
    ("Composition[f, g][x]", "f[g[x]]"),
    ("Composition[f, Composition[g, h]][x]", "f[g[h[x]]]"),
    ("Composition[][x]", "x"),
    ("Attributes[Composition]", "{Flat, OneIdentity, Protected}"),
    # a pure function with attributes holds as they say
    ("Function[x, Hold[x], HoldAll][1 + 1]", "Hold[1 + 1]"),
    ("Function[{x, y}, Hold[x, y], HoldFirst][1 + 1, 2 + 2]", "Hold[1 + 1, 4]"),
]

ROWS = NEST_WHILE + REAP_SOW + TRACE + SYMBOLIC_STEPS + FUNCTIONS


@pytest.mark.parametrize("command,answer", ROWS, ids=[c for c, _ in ROWS])
def test_evaluation_functions(command, answer):
    assert Recorder().result(command) == answer


def test_trace_of_definitions_follows_each_rule():
    k = Recorder()
    k.enter("fac[1] = 1; fac[n_] := n fac[n - 1]")
    assert k.result("Trace[fac[3], fac[_]]") == \
        "{HoldForm[fac[3]], {HoldForm[fac[2]], {HoldForm[fac[1]]}}}"
    assert k.result("Trace[fac[2]]") == (
        "{HoldForm[fac[2]], HoldForm[2*fac[2 - 1]], {{HoldForm[2 - 1], HoldForm[1]}, "
        "HoldForm[fac[1]], HoldForm[1]}, HoldForm[2*1], HoldForm[2]}")
    k.enter("x = 5; y := 1 + 1")
    assert k.result("Trace[f[x]]") == "{{HoldForm[x], HoldForm[5]}, HoldForm[f[5]]}"
    assert k.result("Trace[y]") == "{HoldForm[y], HoldForm[1 + 1], HoldForm[2]}"
    # the record ends with Trace: nothing else is recorded
    assert k.result("Trace[1 + 1]; 2 + 2") == "4"
