"""The language, evaluated in-process: the answers, the messages, and what
bad input gets."""
import math

import pytest

from conftest import Recorder, show
from qelm_kernel.expr import Symbol

# Commands and the answers the reference system gives for them, in its
# one-line input form. Kept to results that every supported version of the
# algebra library brings to the same canonical form.
ANSWERS = [
    ("2+2", "4"),
    ("1/3", "1/3"),
    ("2/4 + 1/6", "2/3"),
    ("2^100", "1267650600228229401496703205376"),
    ("100!", str(math.factorial(100))),
    ("-7 + 3*4", "5"),
    ("N[1/3]", "0.3333333333333333"),
    ("N[Pi]", "3.141592653589793"),
    ("N[E]", "2.718281828459045"),
    ("N[Pi, 20]", "3.1415926535897932385"),
    ("N[Sqrt[2], 30]", "1.41421356237309504880168872421"),
    ("0.1 + 0.2", "0.30000000000000004"),
    ("1.5*2", "3."),
    ("Sqrt[2]", "Sqrt[2]"),
    ("Sqrt[16]", "4"),
    ("Sqrt[8]", "2*Sqrt[2]"),
    ("Sqrt[-1]", "I"),
    ("I^2", "-1"),
    ("(1 + I)^2", "2*I"),
    ("x + x", "2*x"),
    ("x*x", "x^2"),
    ("3 - x", "3 - x"),
    ("Exp[x]", "E^x"),
    ("Expand[(1 + x)^2]", "1 + 2*x + x^2"),
    ("Expand[(x + y)^3]", "x^3 + 3*x^2*y + 3*x*y^2 + y^3"),
    ("Expand[(x - 1)*(x + 1)]", "-1 + x^2"),
    ("Factor[x^2 - 1]", "(-1 + x)*(1 + x)"),
    ("Factor[x^3 - 1]", "(-1 + x)*(1 + x + x^2)"),
    ("Simplify[Sin[x]^2 + Cos[x]^2]", "1"),
    ("Together[1/x + 1/y]", "(x + y)/(x*y)"),
    ("Apart[1/(x^2 - 1)]", "1/(2*(-1 + x)) - 1/(2*(1 + x))"),
    ("D[x^3, x]", "3*x^2"),
    ("D[Sin[x], x]", "Cos[x]"),
    ("D[Exp[2 x], x]", "2*E^(2*x)"),
    ("D[x^2 y, y]", "x^2"),
    ("Integrate[x^2, x]", "x^3/3"),
    ("Integrate[Sin[x], x]", "-Cos[x]"),
    ("Integrate[1/x, x]", "Log[x]"),
    ("Integrate[Exp[x], x]", "E^x"),
    ("Integrate[x^2, {x, 0, 1}]", "1/3"),
    ("Limit[Sin[x]/x, x -> 0]", "1"),
    ("Series[Exp[x], {x, 0, 3}]", "SeriesData[x, 0, {1, 1, 1/2, 1/6}, 0, 4, 1]"),
    ("Solve[x^2 == 4, x]", "{{x -> -2}, {x -> 2}}"),
    ("Solve[2 x + 1 == 0, x]", "{{x -> -1/2}}"),
    ("Solve[x^2 + 1 == 0, x]", "{{x -> -I}, {x -> I}}"),
    ("Solve[{x + y == 3, x - y == 1}, {x, y}]", "{{x -> 2, y -> 1}}"),
    ("Sum[i, {i, 1, 100}]", "5050"),
    ("Sum[1/2^i, {i, 1, Infinity}]", "1"),
    ("Product[i, {i, 1, 10}]", "3628800"),
    ("Table[i^2, {i, 5}]", "{1, 4, 9, 16, 25}"),
    ("Range[5]", "{1, 2, 3, 4, 5}"),
    ("Length[{a, b, c}]", "3"),
    ("{a, b, c}[[2]]", "b"),
    ("x^2 /. x -> 3", "9"),
    ("1 + 2 == 3", "True"),
    ("3 < 2", "False"),
    ("Pi > 3", "True"),
    ("Sqrt[2] < 3/2", "True"),
    ("a == b", "a == b"),
    ("Sin[Pi/6]", "1/2"),
    ("Cos[Pi]", "-1"),
    ("Log[E^3]", "3"),
    ("ArcTan[1]", "Pi/4"),
    ("Abs[-7]", "7"),
    ("5!", "120"),
    ("Binomial[10, 3]", "120"),
    ("Prime[10]", "29"),
    ("GCD[12, 18]", "6"),
    ("LCM[4, 6]", "12"),
    ("Mod[17, 5]", "2"),
    ("Mod[-7, 3]", "2"),
    ("FactorInteger[360]", "{{2, 3}, {3, 2}, {5, 1}}"),
    ('StringJoin["ab", "cd"]', 'abcd'),
    ('"ab" <> "cd"', 'abcd'),
    ('StringLength["hello"]', "5"),
    ("ToString[x^2]", 'x^2'),
    ('ToExpression["1 + 1"]', "2"),
    ('ToExpression["1 + 1", InputForm, Hold]', "Hold[1 + 1]"),
    ('ToExpression["u = 5", InputForm, Hold]; u', "u"),
    ('ReleaseHold[ToExpression["1 + 1", InputForm, Hold]]', "2"),
    ("f[2]", "f[2]"),
    ("Infinity + 1", "Infinity"),
    ("Plot[Sin[x], {x, 0, Pi}]", "-Graphics-"),
    ("{1, 2, 3} + 1", "{2, 3, 4}"),
    ("Map[#^2 &, {1, 2, 3}]", "{1, 4, 9}"),
]


@pytest.mark.parametrize("command,answer", ANSWERS, ids=[c for c, _ in ANSWERS])
def test_answer_table(command, answer):
    assert Recorder().result(command) == answer


# ---------------------------------------------------------------- printing

@pytest.mark.parametrize("command,text", [
    ("x^3/3 - x", "-x + x^3/3"),
    ("-x/y", "-(x/y)"),
    ("(2 x)/3", "(2*x)/3"),
    ("1/x", "x^(-1)"),
    ("x^(1/3)", "x^(1/3)"),
    ("1/Sqrt[x]", "1/Sqrt[x]"),
    ("Sqrt[2]/2", "1/Sqrt[2]"),
    ("(x^y)^z", "(x^y)^z"),
    ("(-2)^x", "(-2)^x"),
    ("-(a + b)", "-a - b"),
    ("2 (1 + x)", "2*(1 + x)"),
    ("10.^6", "1.*^6"),
    ("100000.", "100000."),
    ("0.000001", "1.*^-6"),
    ("N[10^30, 20]", "1.0000000000000000000*^30"),
    ("N[1/3, 20]", "0.33333333333333333333"),
    ("N[Pi, 10]", "3.141592654"),
    ("1.5 + 2 I", "1.5 + 2.*I"),
    ('InputForm["a\\"b"]', '"a\\"b"'),
    ("x -> y", "x -> y"),
    ("Hold[x = 1; y]", "Hold[x = 1; y]"),
    ("!p", "!p"),
    ("a && b || c", "a && b || c"),
    ("{}", "{}"),
])
def test_input_form_printing(command, text):
    assert Recorder().result(command) == text


@pytest.mark.parametrize("command,text", [
    ('"abc"', "abc"),
    ('{"a", "b c", 1}', "{a, b c, 1}"),
    ('f["x"]', "f[x]"),
    ('"a\\"b"', 'a"b'),
    ('InputForm[{"a", 1/2}]', '{"a", 1/2}'),
    ('ToString[InputForm["q"]]', '"q"'),
])
def test_strings_in_results_print_without_quotes(command, text):
    assert Recorder().result(command) == text


# ---------------------------------------------------------------- syntax errors

@pytest.mark.parametrize("text,tag,pos", [
    ("2+)", "sntxf", 2),
    ("2+", "sntxi", 2),
    ("f[x", "sntxi", 3),
    ("{1, 2", "sntxi", 5),
    (")", "sntxb", 0),
    ("x = = 3", "sntxf", 4),
    ('"abc', "sntxi", 4),
    ("(* open comment", "sntxi", 15),
    ("1 + \x01", "sntxf", 4),
    ('"\\q"', "stresc", 1),
    ("a]", "sntxf", 1),
])
def test_syntax_error_packets(text, tag, pos):
    k = Recorder()
    pk = k.enter(text)
    heads = [h for h, _ in pk]
    assert heads == ["MessagePacket", "TextPacket", "SyntaxPacket", "InputNamePacket"]
    assert (show(pk[0][1][0]), pk[0][1][1]) == ("Syntax", tag)
    assert pk[1][1][0].startswith("Syntax::%s: " % tag)
    assert pk[2][1] == [pos]
    # nothing was evaluated and the counter stays
    assert pk[3][1] == ["In[1]:= "]


def test_syntax_error_evaluates_nothing():
    k = Recorder()
    k.enter("x = 1; y = 2 +")
    assert k.result("{x, y}") == "{x, y}"


def test_newlines_separate_inputs_but_not_inside_brackets():
    k = Recorder()
    pk = k.enter("1 + 1\n2 + 2\nf[\n3]")
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"] == ["2", "4", "f[3]"]
    assert [a[0] for h, a in pk if h == "OutputNamePacket"] == ["Out[1]= ", "Out[2]= ", "Out[3]= "]
    assert pk[-1] == ("InputNamePacket", ["In[4]:= "])
    assert [a[0] for h, a in k.enter("5\r6\r\n7") if h == "ReturnTextPacket"] == ["5", "6", "7"]


# ---------------------------------------------------------------- evaluation

def test_definitions_with_patterns():
    k = Recorder()
    assert k.enter("f[x_] := x^2") == [("InputNamePacket", ["In[2]:= "])]
    assert k.result("f[3]") == "9"
    k.enter("g[x_, y_] := x + 2 y")
    assert k.result("g[1, a]") == "1 + 2*a"
    assert k.result("g[1]") == "g[1]"
    k.enter("h[0] = 1; h[n_Integer] := n h[n - 1]")
    assert k.result("h[5]") == "120"
    assert k.result("h[x]") == "h[x]"
    k.enter("s[x__] := {x}")
    assert k.result("s[1, 2, 3]") == "{1, 2, 3}"


def test_set_clear_remove():
    k = Recorder()
    assert k.enter("x = 5;") == [("InputNamePacket", ["In[2]:= "])]
    assert k.result("x^2") == "25"
    k.enter("Clear[x]")
    assert k.result("x^2") == "x^2"
    k.enter("f[x_] := 2 x; ClearAll[f]")
    assert k.result("f[1]") == "f[1]"
    k.enter("y = 1; Remove[y]")
    assert k.result("y") == "y"
    k.enter("Clear[Sin]")
    assert k.messages("Sin = 1") == [("Set", "wrsym")]


def test_history():
    k = Recorder()
    k.enter("10")
    k.enter("20")
    assert k.result("%") == "20"
    assert k.result("%% + 1") == "21"
    assert k.result("%1 + Out[2]") == "30"
    assert k.result("In[1]") == "10"
    k.enter("x = 5;")
    assert k.enter("%") == [("InputNamePacket", ["In[9]:= "])]


def test_division_by_zero_messages_and_results():
    k = Recorder()
    pk = k.enter("1/0")
    assert pk[:2] == [("MessagePacket", [pk[0][1][0], "infy"]),
                      ("TextPacket", ["Power::infy: Infinite expression 1/0 encountered."])]
    assert show(pk[0][1][0]) == "Power"
    assert k.result("1/0") == "ComplexInfinity"
    assert k.messages("0/0") == [("Power", "infy"), ("Infinity", "indet")]
    assert k.result("0/0") == "Indeterminate"
    assert k.messages("0^0") == [("Power", "indet")]


def test_recursion_limit_stops_with_its_message():
    k = Recorder()
    k.enter("f[n_] := n + f[n - 1]")
    pk = k.enter("f[0]")
    assert ("TextPacket", ["$RecursionLimit::reclim: Recursion depth of 1024 exceeded."]) in pk
    assert k.result("$RecursionLimit") == "1024"
    # and the kernel goes on
    assert k.result("1 + 1") == "2"
    k.enter("g[n_] := g[n + 1]")
    assert k.messages("g[0]") == [("$IterationLimit", "itlim")]


def test_messages_are_limited_per_evaluation():
    k = Recorder()
    ms = k.messages("{1/0, 1/0, 1/0, 1/0, 1/0}")
    assert ms == [("Power", "infy")] * 3 + [("General", "stop")]


def test_part_errors_leave_the_expression():
    k = Recorder()
    assert k.messages("{1, 2, 3}[[5]]") == [("Part", "partw")]
    assert k.result("{1, 2, 3}[[5]]") == "{1, 2, 3}[[5]]"
    assert k.result("{{1, 2}, {3, 4}}[[2, 1]]") == "3"
    assert k.result("{1, 2, 3}[[-1]]") == "3"


def test_scoping_and_control():
    k = Recorder()
    assert k.result("Module[{t = 2}, t^3]") == "8"
    assert k.result("t") == "t"
    assert k.result("If[1 < 2, a, b]") == "a"
    assert k.result("s = 0; Do[s += i, {i, 4}]; s") == "10"
    assert k.result("n = 0; While[n < 3, n++]; n") == "3"
    assert k.result("Table[i j, {i, 2}, {j, 2}]") == "{{1, 2}, {2, 4}}"


def test_print_sends_text_as_it_happens():
    k = Recorder()
    pk = k.enter('Print["a"]; Print["b = ", 1 + 1]; 7')
    assert pk == [("TextPacket", ["a"]), ("TextPacket", ["b = 2"]),
                  ("OutputNamePacket", ["Out[1]= "]), ("ReturnTextPacket", ["7"]),
                  ("InputNamePacket", ["In[2]:= "])]


def test_to_expression_syntax_error_gives_failed():
    k = Recorder()
    assert k.messages('ToExpression["1 +"]') == [("ToExpression", "sntx")]
    assert k.result('ToExpression["1 +"]') == "$Failed"
    assert k.result('ToExpression["1 +", InputForm, Hold]') == "$Failed"


def test_put_and_get_files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    k = Recorder()
    k.enter("Expand[(1 + z)^2] >> out.m")
    assert (tmp_path / "out.m").read_text() == "1 + 2*z + z^2\n"
    assert k.result("<< out.m") == "1 + 2*z + z^2"
    (tmp_path / "defs.m").write_text("sq[x_] := x^2\nsq[4] + 1\n")
    assert k.result('Get["defs.m"]') == "17"
    assert k.messages("<< missing.m") == [("Get", "noopen")]
    assert k.result("<< missing.m") == "$Failed"


def test_two_sessions_in_one_process_keep_their_own_state(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "sub").mkdir()
    a, b = Recorder(), Recorder()
    # Module's numbering of its local symbols
    for _ in range(3):
        a.result("Module[{x}, x]")
    assert b.result("Module[{x}, x]") == "x$1"
    # the stack of directories SetDirectory leaves
    a.result('SetDirectory["sub"]')
    assert b.messages("ResetDirectory[]") == [("ResetDirectory", "dtop")]
    assert a.result("ResetDirectory[]") == str(tmp_path)
    # a series made in one session: the other's sums are not searched for one
    a.result("Series[Exp[x], {x, 0, 2}] + 1")
    assert "SeriesData" not in b.session.engine.kept
    # a builder's message goes to the session whose evaluation it is part of,
    # not to the one that evaluated last
    from qelm_kernel.parser import parse
    a.enter("1")
    a.packets, b.packets = [], []
    assert b.session.engine.evaluate(parse("0^0")[0]) is Symbol("Indeterminate")
    assert a.packets == []
    assert ("MessagePacket", [Symbol("Power"), "indet"]) in b.packets


def test_input_requests_use_the_answers():
    k = Recorder(answers=["hello", "1 + 2"])
    pk = k.enter('{InputString["name? "], Input["n? "]}')
    assert ("InputStringPacket", ["name? "]) in pk
    assert ("InputPacket", ["n? "]) in pk
    assert k.result("%") == '{hello, 3}'
    assert k.result("InputForm[%]") == '{"hello", 3}'


# ---------------------------------------------------------------- bad input

@pytest.mark.parametrize("text", [
    "\x00\x01\x02\xff",
    "\udcff\udcfe" * 10,
    "[[[[",
    "]]]]",
    "1 +* 2",
    "f[,,]",
    "#$%^&",
    "\\",
    ";;;;",
])
def test_bad_input_always_gets_an_answer(text):
    k = Recorder()
    pk = k.enter(text)
    assert pk[-1][0] == "InputNamePacket"
    assert k.result("1 + 1") == "2"


def test_megabyte_inputs():
    k = Recorder()
    big = "+".join(["1"] * 500000)
    assert k.result(big) == "500000"
    pk = k.enter("(" * 600000)
    assert pk[-1][0] == "InputNamePacket"
    pk = k.enter("{" * 300000 + "}" * 300000)
    assert pk[-1][0] == "InputNamePacket"
    assert k.result('StringLength["' + "a" * 1000000 + '"]') == "1000000"
    assert k.result("1 + 1") == "2"


def test_deep_nesting_within_the_parser_stops_at_the_recursion_limit():
    k = Recorder()
    text = "f[" * 2000 + "]" * 2000
    ms = k.messages(text)
    assert ("$RecursionLimit", "reclim") in ms
    assert k.result("1 + 1") == "2"


def test_huge_results_are_refused_not_fatal():
    k = Recorder()
    assert k.messages("2^(10^10)") == [("General", "ovfl")]
    assert k.messages("Range[10^9]") == [("General", "nomem")]
    assert len(k.result("2^100000")) == 30103


# ---------------------------------------------------------------- the registry

def test_the_registry_refuses_a_second_definition_and_any_change_after_load():
    from qelm_kernel import registry
    from qelm_kernel.builtins import arithmetic
    with pytest.raises(registry.RegistrationError, match="twice"):
        registry.declare("Plus")
    with pytest.raises(registry.RegistrationError, match="unknown attributes"):
        registry.declare("QelmScratch", "Listible")
    plus = registry.TABLE["Plus"]
    changes = [
        lambda: registry.declare("QelmScratch"),
        lambda: registry.builtin("QelmScratch")(lambda ev, ex: None),
        lambda: registry.rule("Plus", 99)(lambda ev, ex: None),
        lambda: registry.applied("QelmScratch")(lambda ev, ex: None),
        lambda: setattr(plus, "fn", lambda ev, ex: None),
        lambda: setattr(plus, "attributes", frozenset()),
        lambda: setattr(registry.TABLE["Sin"].counts, "lo", 0),
        lambda: registry.TABLE.__setitem__("Plus", plus),
        lambda: registry.TABLE.pop("Plus"),
        lambda: registry.VALUES.pop("$Line"),
    ]
    for change in changes:
        with pytest.raises(registry.RegistrationError):
            change()
    assert "QelmScratch" not in registry.TABLE
    # series arithmetic is a rule for Plus; Plus's function is arithmetic's own
    assert plus.own is arithmetic._plus
    assert Recorder().result("Series[Exp[x], {x, 0, 2}] + x^3") == \
        "SeriesData[x, 0, {1, 1, 1/2}, 0, 3, 1]"


def test_every_listable_or_numeric_builtin_has_a_definition():
    from qelm_kernel.registry import TABLE, NUMERIC_FUNCTION
    bare = [n for n, b in TABLE.items()
            if (b.listable or NUMERIC_FUNCTION in b.attributes) and b.fn is None]
    assert bare == []


def test_every_library_name_in_a_registration_resolves():
    # a misspelt name would leave its builtin symbolic without a word
    from qelm_kernel import bridge
    from qelm_kernel.registry import TABLE
    sp = bridge.load()
    named = []
    for n, b in TABLE.items():
        per_arity = b.sympy if isinstance(b.sympy, dict) else {None: b.sympy}
        named += [(n, attr) for attr in per_arity.values() if attr]
    missing = [(n, attr) for n, attr in named if not hasattr(sp, attr)]
    assert missing == []
    assert bridge.FUNCS["Floor"] is sp.floor and bridge.FUNCS[("Gamma", 2)] is sp.uppergamma
    assert bridge.BACK[sp.sign] == "Sign" and "Round" not in bridge.FUNCS


def test_each_constant_s_values_agree():
    """The machine value is the exact one rounded; the exact one comes back
    from the library as the constant; TeXForm shows the typeset one."""
    from qelm_kernel import bridge
    from qelm_kernel.expr import Symbol
    from qelm_kernel.registry import CONSTANTS, CONSTANT, has_attribute
    sp = bridge.load()
    k = Recorder()
    for name, c in CONSTANTS.items():
        exact = bridge.CONSTS[name]
        if c.machine is not None:
            assert float(sp.N(exact, 30)) == c.machine, name
            assert has_attribute(name, CONSTANT), name
        if exact.is_Atom and exact is not sp.I:
            assert bridge.from_sympy(exact) is Symbol(name), name
        if c.typeset and name != "I":
            assert k.result("ToString[TeXForm[%s]]" % name) == c.typeset, name


@pytest.mark.parametrize("command,answer", [
    ("Attributes[Plus]", "{Flat, Listable, NumericFunction, OneIdentity, Orderless, Protected}"),
    ("Attributes[Hold]", "{HoldAll, Protected}"),
    ("Attributes[Pi]", "{Constant, Protected}"),
    ("Attributes[f]", "{}"),
    # Orderless and Flat of a built-in that stays unevaluated
    ("Max[y, x, 1]", "Max[1, x, y]"),
    ("GCD[b, GCD[a, c]]", "GCD[a, b, c]"),
    # Listable threads, Hold keeps
    ("Sin[{0, Pi/2}]", "{0, 1}"),
    ("Hold[1 + 1]", "Hold[1 + 1]"),
])
def test_attributes_come_from_the_registration(command, answer):
    assert Recorder().result(command) == answer


# ---------------------------------------------------------------- numbers

@pytest.mark.parametrize("command,answer", [
    # a function of a machine real is a machine real
    ("Exp[1.]", "2.718281828459045"),
    ("Exp[0.5] + 1", "2.648721270700128"),
    ("Exp[1000.]", "1.970071114017047*^434"),
    ("N[Zeta[3]]", "1.2020569031595942"),
    ("N[BesselJ[0, 1]]", "0.7651976865579666"),
    ("BesselJ[0, 2.]", "0.22389077914123567"),
    ("Gamma[2, 1.]", "0.7357588823428847"),
    ("Sin[1.5`20]", "0.99749498660405443094"),
    ("N[Zeta[3], 30]", "1.20205690315959428539973816151"),
    ("2. Pi", "6.283185307179586"),
    ("x + 1. + Pi", "4.141592653589793 + x"),
    ("2.^Pi", "8.824977827076287"),
    ("Log[0.]", "-Infinity"),
    ("Gamma[0.]", "ComplexInfinity"),
    ("Cot[0.]", "ComplexInfinity"),
    ("Log[-1.]", "0. + 3.141592653589793*I"),
    ("E^(1. I)", "0.5403023058681398 + 0.8414709848078965*I"),
    # rounding noise of an exact zero is not shown
    ("Sqrt[-1.]", "0. + 1.*I"),
    ("(-4.)^1.5", "0. - 8.*I"),
    ("N[I]", "0. + 1.*I"),
    # exact special values
    ("Exp[I Pi]", "-1"),
    ("Exp[I Pi/2]", "I"),
    ("E^(3/2 I Pi)", "-I"),
    ("Exp[I Pi/3]", "E^((I/3)*Pi)"),
    ("Sin[Pi/6]", "1/2"),
    ("Cos[2 Pi/3]", "-1/2"),
    ("Sin[30 Degree]", "1/2"),
    ("Cos[45 Degree]", "1/Sqrt[2]"),
    ("Tan[60 Degree]", "Sqrt[3]"),
    ("Sin[x Degree]", "Sin[Degree*x]"),
    ("ArcTan[1, 1]", "Pi/4"),
    ("ArcTan[-1, 0]", "Pi"),
    ("Log[2, 8]", "3"),
    ("Sin[2]", "Sin[2]"),
    # exact roots take out perfect powers and nothing else
    ("Sqrt[12]", "2*Sqrt[3]"),
    ("8^(1/3)", "2"),
    ("4^(1/3)", "2^(2/3)"),
    ("12^(1/3)", "12^(1/3)"),
    ("(-8)^(1/3)", "2*(-1)^(1/3)"),
    ("(-1)^(-1/3)", "-(-1)^(2/3)"),
    ("Sqrt[2/3]", "Sqrt[2/3]"),
    ("Sqrt[3/4]", "Sqrt[3]/2"),
    ("Sqrt[-3/4]", "(I/2)*Sqrt[3]"),
    ("2^(-3/2)", "1/(2*Sqrt[2])"),
    # Chop, Rationalize, rounding
    ("Chop[1.*^-12 + x]", "x"),
    ("Chop[{1.*^-11, 1.5, 2}]", "{0, 1.5, 2}"),
    ("Chop[Exp[I Pi/2.]]", "1.*I"),
    ("Chop[0.001, 0.01]", "0"),
    ("Rationalize[0.1]", "1/10"),
    ("Rationalize[3.14159]", "314159/100000"),
    ("Rationalize[N[Pi]]", "3.141592653589793"),
    ("Rationalize[N[Pi], 0.01]", "22/7"),
    ("Rationalize[N[Pi], 0]", "245850922/78256779"),
    ("Rationalize[{0.5, x + 0.25}]", "{1/2, 1/4 + x}"),
    ("Round[{2.5, -2.5, 3.5, 7/2, 5/2}]", "{2, -2, 4, 4, 2}"),
    ("{Floor[-7/2], Ceiling[2.1], Floor[Pi], Round[Sqrt[2]]}", "{-4, 3, 3, 1}"),
    ("Round[3.14159, 0.01]", "3.14"),
    ("Round[17, 5]", "15"),
    ("Floor[10^20 Pi]", "314159265358979323846"),
    ("Floor[N[10^20 + 1/2, 30]]", "100000000000000000000"),
    ("Round[2.6 + 3.4 I]", "3 + 3*I"),
    ("{IntegerPart[-7/2], FractionalPart[-7/2]}", "{-3, -1/2}"),
    ("{Floor[-1.38`20], Ceiling[-1.38`20], Round[-2.5`20], IntegerPart[-1.38`20], Quotient[-2.5`20, 2]}",
     "{-2, -1, -2, -1, -2}"),
    ("Round[x]", "Round[x]"),
])
def test_numbers(command, answer):
    assert Recorder().result(command) == answer


def test_machine_reals_print_as_text_that_reads_back_as_the_same_double():
    import random
    import struct
    from qelm_kernel.parser import parse
    from qelm_kernel.printer import input_form
    from qelm_kernel.numbers import float_of
    from qelm_kernel.expr import Expr
    rng = random.Random(7)
    samples = [0.1 + 0.2, 1e300, 5e-324, 2.0 ** 53 + 2, 123456789012345678.0, 1 / 3]
    samples += [struct.unpack("d", struct.pack("Q", rng.getrandbits(64)))[0] for _ in range(3000)]
    for x in samples:
        if x != x or abs(x) == float("inf"):
            continue
        # as the kernel prints it, and as a caller prints it with 17 digits
        for text in (input_form(x), ("%.17g" % x).replace("e", "*^")):
            e = parse(text)[0]
            v = -float_of(e.args[1]) if isinstance(e, Expr) else float_of(e)
            assert v == x, text

