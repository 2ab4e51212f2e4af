"""The core language and lists as a user types them, from the language's
documentation: each row a command, its answer (OutputForm text) and the
text of the messages it prints."""
import pytest

from conftest import Recorder

ROWS = [
    # every expression that is not a compound one is an atom
    ("AtomQ[x]", "True", []),
    ("AtomQ[1/2]", "True", []),
    ("AtomQ[1 + I]", "True", []),
    ('AtomQ["s"]', "True", []),
    ("AtomQ[f[x]]", "False", []),
    ("AtomQ[{}]", "False", []),
    # dimensions of any head kept at every level
    ("Dimensions[f[f[a, b]]]", "{1, 2}", []),
    ("Dimensions[f[f[a, b], f[c, d]]]", "{2, 2}", []),
    ("Dimensions[{f[a], f[b]}]", "{2}", []),
    ("Dimensions[{{1, 2}, {3}}]", "{2}", []),
    ("Dimensions[{{}, {}}]", "{2, 0}", []),
    ("Dimensions[{{1, 2}, {3, 4}}, 1]", "{2}", []),
    ("Dimensions[x]", "{}", []),
    # a slot or a parameter that the arguments do not fill
    ("#3 &[a]", "#3",
     ["Function::slotn: Slot number 3 in #3 & cannot be filled from (#3 & )[a]."]),
    ("Function[{x, y}, x + y][1]", "Function[{x, y}, x + y][1]",
     ["Function::fpct: Too many parameters in {x, y} to be filled from "
      "Function[{x, y}, x + y][1]."]),
    ("Function[{x, y}, x + y][1, 2, 3]", "3", []),
    ("Union[]", "{}", []),
    ("Append[x, c]", "Append[x, c]",
     ["Append::normal: Nonatomic expression expected at position 1 in Append[x, c]."]),
    ("Prepend[x, c]", "Prepend[x, c]",
     ["Prepend::normal: Nonatomic expression expected at position 1 in Prepend[x, c]."]),
    # the older form of ReplacePart
    ("ReplacePart[{a, b, c}, x, 2]", "{a, x, c}", []),
    ("ReplacePart[{a, b, c}, x, {{1}, {3}}]", "{x, b, x}", []),
    ("ReplacePart[{{a, b}, {c, d}}, x, {2, 1}]", "{{a, b}, {x, d}}", []),
    # HoldForm and StringForm show only in the input form (the answers'
    # default text); the output form, ToString, Print and messages fill them
    ("HoldForm[1 + 1]", "HoldForm[1 + 1]", []),
    ("OutputForm[HoldForm[1 + 1]]", "1 + 1", []),
    ("FullForm[HoldForm[1 + 1]]", "HoldForm[Plus[1, 1]]", []),
    ("ToString[HoldForm[1 + 1]]", "1 + 1", []),
    ('OutputForm[StringForm["`` is ``", a, b]]', "a is b", []),
    ('ToString[StringForm["`1` and `2` and `1`", x^2, "s"]]', "x^2 and s and x^2", []),
    ('InputForm[StringForm["`` is ``", a, b]]', 'StringForm["`` is ``", a, b]', []),
    ('ToString[StringForm["a`1`", 2]]', "a2", []),
    ('Print[StringForm["x = ``", HoldForm[1 + 1]]]', None, ["x = 1 + 1"]),
    ('f::m = "`1` here"; Message[f::m, HoldForm[1 + 1]]', None, ["f::m: 1 + 1 here"]),
    # repeated patterns among arguments: each element matches, names
    # inside stand for the same expression every time
    ("MatchQ[{1, 2}, {_Integer..}]", "True", []),
    ("MatchQ[{1, a}, {_Integer..}]", "False", []),
    ("MatchQ[{}, {_Integer..}]", "False", []),
    ("MatchQ[{}, {_Integer...}]", "True", []),
    ("MatchQ[{a, a}, {x_..}]", "True", []),
    ("MatchQ[{a, b}, {x_..}]", "False", []),
    ("MatchQ[{{1, 2}, {3, 4}}, {{_, _}..}]", "True", []),
    ("Cases[{{1, 2}, {a}, {}}, {_Integer..}]", "{{1, 2}}", []),
    ("Cases[{f[a, b, a], f[a, c]}, f[(a | b)..]]", "{f[a, b, a]}", []),
    ("f[1, 2, 3] /. f[x : (_Integer..)] :> Plus[x]", "6", []),
    ("MatchQ[{1, 2, 3}, {Repeated[_Integer, 2]}]", "False", []),
    ("MatchQ[{1, 2}, {Repeated[_Integer, {2, 3}]}]", "True", []),
    ("MatchQ[a, a..]", "True", []),
    # TeXForm: complex numbers with i, a function of no notation of its
    # own as f(x), subscripts, Greek letters by their TeX names
    ("TeXForm[I]", "i", []),
    ("TeXForm[-I]", "-i", []),
    ("TeXForm[2 I]", "2 i", []),
    ("TeXForm[3 + 4 I]", "3+4 i", []),
    ("TeXForm[3 - 4 I]", "3-4 i", []),
    ("TeXForm[1/2 + I/3]", "\\frac{1}{2}+\\frac{i}{3}", []),
    ("TeXForm[f[x]]", "f(x)", []),
    ("TeXForm[f[x, y]]", "f(x,y)", []),
    ("TeXForm[Sin[x]]", "\\sin (x)", []),
    ("TeXForm[Subscript[x, 1]]", "x_1", []),
    ("TeXForm[Subscript[x, i, j]]", "x_{i,j}", []),
    ("TeXForm[\\[Alpha]]", "\\alpha", []),
    ("TeXForm[\\[CapitalGamma]]", "\\Gamma", []),
    ("TeXForm[Abs[x]]", "\\left| x\\right|", []),
    ("TeXForm[x -> y]", "x\\to y", []),
    ("TeXForm[a <= b]", "a\\leq b", []),
    ("TeXForm[a != b]", "a\\neq b", []),
    ("TeXForm[x!]", "x!", []),
    ("TeXForm[Binomial[n, k]]", "\\binom{n}{k}", []),
    ("TeXForm[Gamma[x]]", "\\Gamma (x)", []),
    ("TeXForm[Zeta[s]]", "\\zeta (s)", []),
    # iterators of Table and Do must give their values
    ("Table[i, {i, n}]", "Table[i, {i, n}]",
     ["Table::iterb: Iterator {i, n} does not have appropriate bounds."]),
    ("Table[i, {i, 1, 3, 0}]", "Table[i, {i, 1, 3, 0}]",
     ["Table::iterb: Iterator {i, 1, 3, 0} does not have appropriate bounds."]),
    ("Do[i, {i, x}]", "Do[i, {i, x}]",
     ["Do::iterb: Iterator {i, x} does not have appropriate bounds."]),
    ("Table[i, {i, a, a + 2}]", "{a, 1 + a, 2 + a}", []),
    ("Sum[i, {i, n}]", "(n*(1 + n))/2", []),
    ("ValueQ[x]", "False", []),
    ("x = 1; ValueQ[x]", "True", []),
    ("f[1] = 2; {ValueQ[f[1]], ValueQ[f[2]]}", "{True, False}", []),
    ('InputForm[StringTake["abcdef", {{1, 2}, {4, 5}}]]', '{"ab", "de"}', []),
    # an empty list is an empty set
    ("Complement[{a, b}, {}]", "{a, b}", []),
    ("Union[{b, a}, {}]", "{a, b}", []),
    ("Intersection[{a}, {}]", "{}", []),
    ("Join[f[a], f[b, c]]", "f[a, b, c]", []),
    ("Join[{1}, {2}, {3, 4}]", "{1, 2, 3, 4}", []),
    # a part assignment to all or to a list of positions
    ("m = {{1, 2}, {3, 4}}; m[[All, 1]] = 9; m", "{{9, 2}, {9, 4}}", []),
    ("m = {{1, 2}, {3, 4}}; m[[All, 1]] = {a, b}; m", "{{a, 2}, {b, 4}}", []),
    ("m = {{1, 2}, {3, 4}}; m[[1, All]] = 7; m", "{{7, 7}, {3, 4}}", []),
    ("v = {1, 2, 3}; v[[{1, 3}]] = x; v", "{x, 2, x}", []),
    ("v = {1, 2, 3}; v[[{1, 3}]] = {a, b}; v", "{a, 2, b}", []),
    ("v = {1, 2, 3}; v[[5]] = 1; v", "{1, 2, 3}",
     ["Set::partw: Part 5 of {1, 2, 3} does not exist."]),
    # a list of texts is read text by text
    ('ToExpression[{"1 + 1", "2 + 2"}]', "{2, 4}", []),
    ('ToExpression[{"1 + 1"}, InputForm, Hold]', "{Hold[1 + 1]}", []),
    # the logical connectives beyond And, Or and Not
    ("Xor[True, False]", "True", []),
    ("Xor[True, True]", "False", []),
    ("Xor[a, True]", "!a", []),
    ("Xor[a, False]", "a", []),
    ("Xor[a, b]", "Xor[a, b]", []),
    ("Xor[]", "False", []),
    ("Nand[True, True]", "False", []),
    ("Nand[a, False]", "True", []),
    ("Nand[a, True]", "!a", []),
    ("Nor[False, False]", "True", []),
    ("Nor[a, True]", "False", []),
    ("Implies[True, a]", "a", []),
    ("Implies[False, a]", "True", []),
    ("Implies[a, False]", "!a", []),
    ("Implies[a, b]", "Implies[a, b]", []),
    ("LogicalExpand[(a || b) && c]", "a && c || b && c", []),
    ("LogicalExpand[!(a && b)]", "!a || !b", []),
    ("LogicalExpand[!(a || b)]", "!a && !b", []),
    ("LogicalExpand[(a || b) && (c || d)]", "a && c || a && d || b && c || b && d", []),
    ("LogicalExpand[Implies[a, b]]", "!a || b", []),
    ("LogicalExpand[Xor[a, b]]", "a && !b || !a && b", []),
    ("LogicalExpand[a && !a]", "False", []),
    ("LogicalExpand[x > 1 && !(y < 2)]", "x > 1 && y >= 2", []),
]


# Definition's answer is the text of the definitions: = for what was set,
# := for what was set delayed
DEFINITIONS = [
    (["h[1] = a; h[2] := b; h[3] = 4; h[4] := 5", "Definition[h]"],
     "h[1] = a\n\nh[2] := b\n\nh[3] = 4\n\nh[4] := 5"),
    (["h[1] = a; h[1] := a", "Definition[h]"], "h[1] := a"),
    (["x = y + 1", "Definition[x]"], "x = 1 + y"),
    (["w := 3", "Definition[w]"], "w := 3"),
    (["g[x_] := x^2", "InputForm[Definition[g]]"], "g[x_] := x^2"),
    (["Attributes[k] = {Listable}; k[x_] := x", "Definition[k]"],
     "Attributes[k] = {Listable}\n\nk[x_] := x"),
    (["Definition[nothing]"], "Null"),
]


@pytest.mark.parametrize("commands,answer", DEFINITIONS, ids=[r[0][0] for r in DEFINITIONS])
def test_definition(commands, answer):
    assert Recorder().after(commands) == answer


def test_information_tells_set_from_delayed():
    k = Recorder()
    k.enter("h[1] = a; h[2] := b")
    assert texts(k.enter("?h")) == ["Global`h\n\nh[1] = a\n\nh[2] := b"]


def texts(packets):
    return [a[0] for h, a in packets if h == "TextPacket"]


@pytest.mark.parametrize("command,answer,messages", ROWS, ids=[r[0] for r in ROWS])
def test_core(command, answer, messages):
    k = Recorder()
    packets = k.enter(command)
    results = [a[0] for h, a in packets if h == "ReturnTextPacket"]
    assert (results[-1] if results else None) == answer
    assert [t.strip() for t in texts(packets)] == messages


OUTPUT_FORM = [
    ("HoldForm[1 + 1]", "1 + 1"),
    ("HoldForm[x^2]", " 2\nx"),
    ('StringForm["`` is ``", a, b]', "a is b"),
    ("Trace[1 + 1]", "{1 + 1, 2}"),
    ("g[x_] := x^2; Definition[g]", "g[x_] := x^2"),
]


@pytest.mark.parametrize("command,answer", OUTPUT_FORM, ids=[r[0] for r in OUTPUT_FORM])
def test_core_output_form(command, answer):
    from qelm_kernel.outputform import text_form
    k = Recorder()
    k.session.text_form = text_form("OutputForm")
    assert k.result(command) == answer
