"""Control of messages and evaluation, as the language documents them."""
import pytest

from conftest import Recorder, check, result
from qelm_kernel.session import Session


def shown(k, commands):
    """The messages of the last command, as s::tag, and its answer."""
    for c in commands[:-1]:
        k.enter(c)
    pk = k.enter(commands[-1])
    msgs = ["%s::%s" % (a[0].name, a[1]) for h, a in pk if h == "MessagePacket"]
    res = [a[0] for h, a in pk if h == "ReturnTextPacket"]
    return msgs, (res[-1] if res else None)


MESSAGES = [
    # Off[General::tag] silences every s::tag that shows General's text
    (["Off[General::argx]", "Cos[1, 2]"], [], "Cos[1, 2]"),
    (["Off[General::argx]", "Message[f::argx, f, 2]; 1"], [], "1"),
    # ... but not one with a text of its own
    (["Off[General::argx]", 'f::argx = "own `1`"', "Message[f::argx, 1]; 1"],
     ["f::argx"], "1"),
    (["Off[Sin::argx]", "Sin[1, 2] + Cos[1, 2]"], ["Cos::argx"], "Cos[1, 2] + Sin[1, 2]"),
    # Check takes several names, each a name or a list of them
    (["Check[1/0, fail, Sin::argx, Power::infy]"], ["Power::infy"], "fail"),
    (["Check[Sin[1, 2], fail, Cos::argx, {Sin::argx}]"], ["Sin::argx"], "fail"),
    (["Check[Sin[1, 2], fail, Cos::argx, Tan::argx]"], ["Sin::argx"], "Sin[1, 2]"),
    # the names of this input's messages, in turn; none at the start of one
    (["1/0; Sin[1, 2]; $MessageList"], ["Power::infy", "Sin::argx"],
     "{HoldForm[Power::infy], HoldForm[Sin::argx]}"),
    (["1/0", "$MessageList"], [], "{}"),
    (["Off[Power::infy]", "1/0; $MessageList"], [], "{}"),
]


@pytest.mark.parametrize("commands,messages,answer", MESSAGES,
                         ids=[" / ".join(r[0]) for r in MESSAGES])
def test_messages_switched_and_checked(commands, messages, answer):
    assert shown(Recorder(), commands) == (messages, answer)


SLOTS = [
    ("slots `` and ``", "a, b", "slots a and b"),
    ("`2` then ``", "a, b, c", "b then c"),
    ("`1`, `1`", "a", "a, a"),
    ("no slot", "5", "no slot"),
]


@pytest.mark.parametrize("text,args,body", SLOTS, ids=[r[0] for r in SLOTS])
def test_message_text_slots(text, args, body):
    k = Recorder()
    k.enter('f::t = "%s"' % text)
    pk = k.enter("Message[f::t, %s]" % args)
    assert [a[0] for h, a in pk if h == "TextPacket"] == ["f::t: " + body]


def test_information_shows_the_usage():
    k = Recorder()
    k.enter('f::usage = "f[x] does things."')
    pk = k.enter("?f")
    assert [a[0] for h, a in pk if h == "TextPacket"] == ["f[x] does things."]


@check([
    # Unequal of several is True only when no two of them are equal
    ("Unequal[1, 2, 1]", "False"),
    ("1 != 2 != 3", "True"),
    ("Unequal[1, x, 1]", "False"),
    ("Unequal[1, x, 2]", "1 != x != 2"),
    ("1 == 1. == 1", "True"),
    ("1 === 1.", "False"),
    ("2 == 2 + 0 I", "True"),
])
def test_comparisons(command, answer):
    assert result(command) == answer


PRINTED = [
    # (values, one-line text, the output form's lines)
    ("x^2", "x^2", " 2\nx"),
    ('a, x^2', "ax^2", "  2\nax"),
    ('"ab ", 1/2', "ab 1/2", "   1\nab -\n   2"),
    ('"s", {1, "t"}', "s{1, t}", "s{1, t}"),
    ("", "", ""),
]


@pytest.mark.parametrize("values,line,laid", PRINTED, ids=[r[0] for r in PRINTED])
def test_print_follows_the_answers_text_mode(values, line, laid):
    for mode, want in (("InputForm", line), ("OutputForm", laid)):
        k = Recorder()
        k.session = Session(k._send, k._answer, text=mode)
        pk = k.enter("Print[%s]" % values)
        assert [a[0] for h, a in pk if h == "TextPacket"] == [want], mode


@check([
    ("TimeConstrained[Pause[5]; 1, 0.2]", "$Aborted"),
    ("TimeConstrained[While[True, 1], 0.2, late]", "late"),
    ("TimeConstrained[1 + 1, 5]", "2"),
    ("TimeConstrained[1 + 1, Infinity]", "2"),
    # the inner limit stops only its own expression; the outer one all of it
    ("TimeConstrained[TimeConstrained[Pause[5], 0.2, inner]; 2, 10]", "2"),
    ("TimeConstrained[{TimeConstrained[Pause[5], 0.2, inner], 2}, 10]", "{inner, 2}"),
    ("TimeConstrained[TimeConstrained[Pause[5], 10, inner]; 2, 0.2, outer]", "outer"),
    ("{TimeConstrained[Pause[5], 0.1], 1 + 1}", "{$Aborted, 2}"),
    ("MemoryConstrained[1 + 1, 10^6]", "2"),
    ("AbortProtect[1 + 1]", "2"),
])
def test_constrained_evaluation(command, answer):
    assert result(command) == answer


def test_a_bad_time_limit_is_refused():
    k = Recorder()
    assert shown(k, ["TimeConstrained[1 + 1, -1]"]) == \
        (["TimeConstrained::timc"], "TimeConstrained[1 + 1, -1]")


def test_the_session_goes_on_after_a_time_limit():
    k = Recorder()
    k.enter("TimeConstrained[Pause[5], 0.1]")
    assert k.result("Do[i, {i, 1000}]; 1 + 1") == "2"
    assert k.result("f[x_] := x^2; f[3]") == "9"


@check([
    # what Print and ToString show; the input form keeps the call
    ("ToString[f'[x]]", "f'[x]"),
    ("ToString[f''[x] + 1]", "1 + f''[x]"),
    ("ToString[f']", "f'"),
    ("ToString[f''''[x]]", "Derivative[4][f][x]"),
    ("ToString[f'[x], InputForm]", "Derivative[1][f][x]"),
    ("f'[x]", "Derivative[1][f][x]"),
])
def test_derivatives_in_the_output_form(command, answer):
    assert result(command) == answer


# An iterator of whole numbers is walked, not made as a list first: a loop of
# many passes runs (and can be broken out of or aborted) without filling the
# memory; a table too long to make still says so.
LONG_LOOPS = [
    ("n = 0; Do[If[i > 5, Break[]]; n = i, {i, 10^12}]; n", "5"),
    ("n = 0; Do[If[i < 10^12 - 10, Break[]]; n = i, {i, 10^12, 1, -3}]; n", "999999999991"),
    ("{Table[i, {i, 10, 1, -3}], Table[i, {i, 5, 1}], Table[i, {i, 1, 10, -1}], Table[i, {i, 3, 3}]}",
     "{{10, 7, 4, 1}, {}, {}, {3}}"),
]


@pytest.mark.parametrize("command, answer", LONG_LOOPS)
def test_long_loops_run_without_a_list_of_their_values(command, answer):
    assert Recorder().result(command) == answer
