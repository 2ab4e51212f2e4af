"""Up values, tagged definitions, DownValues as a list of rules, and what
the Hold attributes still let through (Evaluate, Sequence)."""
import pytest

from conftest import Recorder

# (commands evaluated in order in one session, the last one's answer)
HOLDING = [
    (["Hold[Evaluate[1 + 1], 2 + 2]"], "Hold[2, 2 + 2]"),
    (["Hold[Evaluate[1 + 1, 2 + 2]]"], "Hold[2, 4]"),
    (["Hold[Sequence[a, b], c]"], "Hold[a, b, c]"),
    (["HoldComplete[Sequence[a, b], Evaluate[1 + 1]]"],
     "HoldComplete[Sequence[a, b], Evaluate[1 + 1]]"),
    (["f[Sequence[a, b], c]"], "f[a, b, c]"),
    (["a -> Sequence[b, c]"], "a -> Sequence[b, c]"),
    (["x = Sequence[1, 2]", "{x}"], "{1, 2}"),
    (["SetAttributes[hf, HoldFirst]", "hf[Evaluate[1 + 1], 1 + 1]"], "hf[2, 2]"),
    (["Attributes[Set]"], "{HoldFirst, Protected, SequenceHold}"),
]

VALUES = [
    (["f[x_] := x^2", "f[0] = 1", "DownValues[f]"],
     "{HoldPattern[f[0]] :> 1, HoldPattern[f[x_]] :> x^2}"),
    (["f[x_] := x^2", "DownValues[f] = {HoldPattern[f[x_]] :> x + 1}", "{f[0], f[2]}"],
     "{1, 3}"),
    (["DownValues[g] = {g[1] :> one, g[x_] :> any}", "{g[1], g[2]}"], "{one, any}"),
    (["area[sq] ^= 4", "{area[sq], UpValues[sq], DownValues[area]}"],
     "{4, {HoldPattern[area[sq]] :> 4}, {}}"),
    (["p[q] ^:= pq", "p[q]"], "pq"),
    (["Sin[zz] ^= 5", "{Sin[zz], Sin[yy]}"], "{5, Sin[yy]}"),
    (["Sin[zz] ^= 5", "Clear[zz]", "Sin[zz]"], "Sin[zz]"),
    (["g /: h[g[x_]] := hg[x]", "{h[g[2]], h[k[2]]}"], "{hg[2], h[k[2]]}"),
    (["t /: s[t, 1] = 9", "{s[t, 1], UpValues[t]}"], "{9, {HoldPattern[s[t, 1]] :> 9}}"),
    # a tag that is the head makes a definition of it
    (["f /: f[2] = two", "DownValues[f]"], "{HoldPattern[f[2]] :> two}"),
    (["TagSet[u, v[w], 1]", "v[w]"], "v[w]"),
    # up values before down values
    (["h[x_] := down", "h[e] ^:= up", "{h[e], h[d]}"], "{up, down}"),
]

PROTECTION = [
    (["f[1] = 2", "Protect[f]"], "{f}"),
    (["f[1] = 2", "Protect[f]", "f[2] = 3", "{f[1], f[2]}"], "{2, f[2]}"),
    (["x = 1", "Protect[x]", "x = 2", "x"], "1"),
    (["Protect[g]", "Unprotect[g]", "g[1] = 1", "g[1]"], "1"),
    (["Protect[Sin]"], "{}"),
    # a builtin opened by Unprotect
    (["Unprotect[Sin]"], "{Sin}"),
]

TABLES = HOLDING + VALUES + PROTECTION


@pytest.mark.parametrize("commands,answer", TABLES, ids=[c[-1] for c, _ in TABLES])
def test_values_and_holding(commands, answer):
    assert Recorder().after(commands) == answer


@pytest.mark.parametrize("command,shown", [
    ("TagSet[u, v[w], 1]", [("TagSet", "tagnf")]),
    ("Plus /: f[Plus] = 3", [("TagSet", "write")]),
    ("Pi /: f[Pi] = 3", [("TagSet", "write")]),
])
def test_tags_that_cannot_take_the_rule(command, shown):
    assert Recorder().messages(command) == shown


def test_tag_set_reads_as_one_assignment():
    k = Recorder()
    assert k.result("FullForm[Hold[f /: g[f] = 2; f /: g[f, x_] := 3]]") == \
        "Hold[CompoundExpression[TagSet[f, g[f], 2], TagSetDelayed[f, g[f, Pattern[x, Blank[]]], 3]]]"
    assert [h for h, _ in k.enter("f /: g[f]")][0] == "MessagePacket"


def test_definitions_show_up_values():
    k = Recorder()
    k.enter("area[sq] ^= 4; p[sq] ^:= x + 1")
    assert k.result("Definition[sq]") == "area[sq] ^= 4\n\np[sq] ^:= x + 1"


def test_a_protected_symbol_says_so():
    k = Recorder()
    k.enter("Protect[f]")
    assert k.messages("f[2] = 3") == [("Set", "write")]
    assert k.messages("f[x_] := 1") == [("SetDelayed", "write")]
