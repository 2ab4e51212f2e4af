"""What is evaluated once: a builtin's value is not evaluated again where it
gave back its arguments, so a message is said once; Unevaluated; the Nest
family's ends; the updating assignments; the texts of messages."""
import pytest

from conftest import Recorder

ARGX = ("Sin", "argx")

# (command, the messages it shows)
ONCE = [
    ("Sin[1, 2] > 0", [ARGX]),
    ("Sin[1, 2] + 1", [ARGX]),
    ("Sin[1, 2] == 0", [ARGX]),
    ("x = Sin[1, 2]; 1", [ARGX]),
    ("{Sin[1, 2], Sin[1, 2]} + 1", [ARGX, ARGX]),
    ("Do[Sin[1, 2] + 1, {2}]", [ARGX, ARGX]),
    ("Message[f::argx, f, 2]", [("f", "argx")]),
    # the value of an evaluation a builtin made itself
    ('ToString[ToExpression["Sin[1, 2] > 0"]]', [ARGX]),
    ("(1; Sin[1, 2])", [ARGX]),
    ("Module[{}, Sin[1, 2]]", [ARGX]),
    ("Identity[Sin[1, 2]]", [ARGX]),
]


@pytest.mark.parametrize("command,shown", ONCE)
def test_a_message_once_per_evaluation(command, shown):
    assert Recorder().messages(command) == shown


def test_a_symbol_changed_meanwhile_is_evaluated_again():
    assert Recorder().result("Clear[x]; f[x] + (x = 2)") == "2 + f[2]"
    # Block's value meets the values outside it
    assert Recorder().result("x = 5; Block[{x}, f[x]]") == "f[5]"


def texts(k, command):
    return [a[0] for h, a in k.enter(command) if h == "TextPacket"]


def test_messages_without_their_own_text_take_general_s():
    k = Recorder()
    assert texts(k, "Message[f::argx, f, 2]") == [
        "f::argx: f called with 2 arguments; 1 argument is expected."]
    assert texts(k, "Message[g::argrx, g, 1, 2]") == [
        "g::argrx: g called with 1 arguments; 2 arguments are expected."]
    assert texts(k, "Message[f::nosuch, 1]") == ["f::nosuch: -- Message text not found -- (1)"]
    k.enter('f::boo = "x is `1` and `2`"')
    assert texts(k, "Message[f::boo, 3, y]") == ["f::boo: x is 3 and y"]
    assert k.result("f::boo") == "x is `1` and `2`"
    assert k.result("General::rvalue") == \
        "`1` is not a variable with a value, so its value cannot be changed."
    # a symbol's own text before General's
    k.enter('f::argx = "mine `1`"')
    assert texts(k, "Message[f::argx, 1]") == ["f::argx: mine 1"]


# (commands evaluated in order in one session, the last one's answer)
ROWS = [
    (["f @@ Unevaluated[3 + 4]"], "f[3, 4]"),
    (["Length[Unevaluated[1 + 2 + 3]]"], "3"),
    (["hf[x_] := Hold[x]", "hf[Unevaluated[1 + 1]]"], "Hold[1 + 1]"),
    (["g[Unevaluated[1 + 1]]"], "g[Unevaluated[1 + 1]]"),
    (["Hold[Unevaluated[1 + 1]]"], "Hold[Unevaluated[1 + 1]]"),
    (["l = {1}", "AppendTo[l, 2]", "PrependTo[l, 0]", "l"], "{0, 1, 2}"),
    (["l = {1}", "AppendTo[l, 2]"], "{1, 2}"),
    (["AppendTo[zz, 1]"], "AppendTo[zz, 1]"),
    (["g = f[1]", "AppendTo[g, 1 + 1]", "g"], "f[1, 2]"),
    (["r = Range[20]", "AppendTo[r, 21]", "{Length[r], Last[r]}"], "{21, 21}"),
    (["FixedPointList[Floor[#/2] &, 10]"], "{10, 5, 2, 1, 0, 0}"),
    (["FixedPointList[#/2 &, 1, 3]"], "{1, 1/2, 1/4, 1/8}"),
    (["FixedPoint[#/2 &, 1., SameTest -> (Abs[#1 - #2] < 0.1 &)]"], "0.0625"),
    (["FixedPointList[#/2 &, 1, SameTest -> (Abs[#1 - #2] < 1/5 &)]"],
     "{1, 1/2, 1/4, 1/8}"),
    (["FixedPointList[f, x, Infinity, SameTest -> (True &)]"], "{x, f[x]}"),
]


@pytest.mark.parametrize("commands,answer", ROWS, ids=[c[-1] for c, _ in ROWS])
def test_rows(commands, answer):
    assert Recorder().after(commands) == answer


def test_appendto_of_a_symbol_without_value_says_so():
    assert Recorder().messages("AppendTo[zz, 1]") == [("AppendTo", "rvalue")]
