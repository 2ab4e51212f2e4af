"""Definitions and the matcher as the language documents them: the order of
definitions, the left side of an assignment, user attributes, Except, Order,
Flat heads, conditions in scoping constructs."""
import pytest

from conftest import Recorder

# (commands evaluated in order in one session, the last one's answer)
ORDER_OF_DEFINITIONS = [
    # specific before general, whatever the order of definition
    (["g[___] := 0", "g[_, _] := 2", "g[a, b]"], "2"),
    (["f[x_] := any", "f[x_Integer] := int", "f[0] := zero", "{f[0], f[1], f[a]}"],
     "{zero, int, any}"),
    (["p[x_] := gen", "p[x_?EvenQ] := even", "{p[2], p[3]}"], "{even, gen}"),
    (["s[x__] := many", "s[x_] := one", "{s[1], s[1, 2]}"], "{one, many}"),
    # another name of the pattern is another left side, tried after it
    (["t[x_] := 1", "t[y_] := 2", "t[0]"], "1"),
    (["q[x_Integer] := int", "q[x_Integer?EvenQ] := even", "{q[2], q[3]}"], "{even, int}"),
    (["w[x_, y_] := gen", "w[x_, 0] := zero", "{w[1, 0], w[1, 1]}"], "{zero, gen}"),
    (["v[h[x_]] := hx", "v[x_] := any", "v[0] := zero", "{v[h[1]], v[1], v[0]}"],
     "{hx, any, zero}"),
    # otherwise in the order given: a head and a test are not compared
    (["m[x_?EvenQ] := even", "m[x_Integer] := int", "{m[2], m[3]}"], "{even, int}"),
    (["n[x_Integer] := int", "n[x_?EvenQ] := even", "{n[2], n[3]}"], "{int, int}"),
    (["o[x_, 1] := first", "o[1, y_] := second", "o[1, 1]"], "first"),
    (["k[x_] := pos /; x > 0", "k[x_] := other", "{k[1], k[-1]}"], "{pos, other}"),
    # the same left side replaces the old definition
    (["r[x_] := old", "r[x_] := new", "r[1]"], "new"),
    (["r[x_] := old", "HoldPattern[r[x_]] := new", "{r[1], Length[DownValues[r]]}"], "{new, 1}"),
    # a rule list keeps its order
    (["{f[1], f[a]} /. {f[_] -> gen, f[1] -> one}"], "{gen, gen}"),
]

LEFT_SIDES = [
    (["u[x_] := w[x]", "h[u[y_]] := q[y]", "h[u[3]]"], "q[3]"),
    (["a = 5", "v[a] = five", "v[5]"], "five"),
    (["c[1 + 1] = two", "c[2]"], "two"),
    (["SetAttributes[hd, HoldAll]", "hd[1 + 1] := held", "{hd[2], hd[1 + 1]}"],
     "{hd[2], held}"),
    (["HoldPattern[m[x_ + y_]] := {x, y}", "m[a + b]"], "{a, b}"),
    (["e[x_, Sequence[y_, z_]] := {x, y, z}", "e[1, 2, 3]"], "{1, 2, 3}"),
]

ATTRIBUTES = [
    (["SetAttributes[ff, Flat]", "{Attributes[ff], ff[a, ff[b, c]]}"], "{{Flat}, ff[a, b, c]}"),
    (["SetAttributes[o, Orderless]", "o[c, a, b]"], "o[a, b, c]"),
    (["SetAttributes[ll, Listable]", "ll[{1, 2}, x]"], "{ll[1, x], ll[2, x]}"),
    (["SetAttributes[hh, {HoldFirst}]", "hh[1 + 1, 1 + 1]"], "hh[1 + 1, 2]"),
    (["SetAttributes[ca, {Flat, Orderless}]", "ClearAttributes[ca, Flat]", "Attributes[ca]"],
     "{Orderless}"),
    (["SetAttributes[cl, Listable]", "ClearAll[cl]", "cl[{1}]"], "cl[{1}]"),
    (["Attributes[at] = {Orderless}", "at[b, a]"], "at[a, b]"),
    (["Attributes[at] = {Orderless}", "Attributes[at] = {}", "at[b, a]"], "at[b, a]"),
]

FLAT_AND_ORDERLESS = [
    (["(p || q || r) /. (p || q) -> s"], "s || r"),
    (["(p && q && r) /. (q && r) -> s"], "p && s"),
    (["p && q && r /. x_ && y_ :> {x, y}"], "{p, q && r}"),
    (["SetAttributes[fl, Flat]", "fl[a, b, c] /. fl[a, b] -> z"], "fl[z, c]"),
    (["SetAttributes[ol, Orderless]", "ol[b, a, c] /. ol[c, x_, y_] :> {x, y}"], "{a, b}"),
    (["SetAttributes[fo, {Flat, Orderless}]", "fo[a, b, c] /. fo[a, c] -> z"], "fo[b, z]"),
    # a Flat head's definitions apply to runs of its arguments
    (["SetAttributes[fd, Flat]", "fd[a, b] := z", "{fd[a, b, c], fd[c, a, b, a, b]}"],
     "{fd[z, c], fd[c, z, z]}"),
    (["SetAttributes[gd, {Flat, Orderless}]", "gd[a, c] := z", "gd[a, b, c]"], "gd[b, z]"),
    (["SetAttributes[od, Orderless]", "od[a, c] := z", "od[a, b, c]"], "od[a, b, c]"),
]

EXCEPT_AND_ORDER = [
    (["Cases[{1, x, 2}, Except[_Integer]]"], "{x}"),
    (["Cases[{1, x, 2, 3.5, a}, Except[1, _?NumberQ]]"], "{2, 3.5}"),
    (["DeleteCases[{a, b, c}, Except[b]]"], "{b}"),
    (["Cases[{a, 1, b}, Except[_Symbol, x_] :> x^2]"], "{1}"),
    (["{MatchQ[3, Except[3]], MatchQ[4, Except[3]]}"], "{False, True}"),
    (["{Order[a, b], Order[b, a], Order[a, a], Order[1, x], Order[x, x^2]}"],
     "{1, -1, 0, 1, 1}"),
    (["Select[{c, a, b}, Order[#, b] == 1 &]"], "{a}"),
    (["Cases[{f[1], g[2]}, Verbatim[f][_]]"], "{f[1]}"),
    (["MatchQ[x_, Verbatim[x_]]"], "True"),
]

REPLACE_AT_LEVELS = [
    (["Replace[{1, 2, 3}, 2 -> b, {1}]"], "{1, b, 3}"),
    (["Replace[{1, {2, 3}}, x_Integer :> x^2, {2}]"], "{1, {4, 9}}"),
    (["Replace[{1, {2, 3}}, x_Integer :> x^2, 2]"], "{1, {4, 9}}"),
    (["Replace[{1, 2}, {1, 2} -> all, {1}]"], "{1, 2}"),
    # the parts inside first
    (["Replace[{{a}}, {x_} :> f[x], All]"], "f[f[a]]"),
    (["Replace[{1, 2}, 1 -> a, x]"], "Replace[{1, 2}, 1 -> a, x]"),
]

SCOPED_CONDITIONS = [
    (["bk[x_] := Block[{t}, t + 1 /; (t = x) > 0]", "{bk[1], bk[-1], t}"], "{2, bk[-1], t}"),
    (["bm[x_] := Module[{t = x}, t /; t > 0]", "{bm[2], bm[-2]}"], "{2, bm[-2]}"),
]

TABLES = (ORDER_OF_DEFINITIONS + LEFT_SIDES + ATTRIBUTES + FLAT_AND_ORDERLESS +
          EXCEPT_AND_ORDER + REPLACE_AT_LEVELS + SCOPED_CONDITIONS)


@pytest.mark.parametrize("commands,answer", TABLES, ids=[c[-1] for c, _ in TABLES])
def test_definitions_and_patterns(commands, answer):
    assert Recorder().after(commands) == answer
