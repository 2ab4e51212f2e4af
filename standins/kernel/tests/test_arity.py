"""Argument counts: every builtin declares the counts it takes, and any other
count gets the language's message and stays unevaluated."""
import pytest

from conftest import Recorder, show
from qelm_kernel.expr import Expr, Symbol, same
from qelm_kernel.registry import TABLE, count_message

# Builtins with a function and no declared count, each for its reason.
UNDECLARED = {
}

# Builtins whose wrong counts are not tried, each for its reason.
UNTRIED = {
    "Quit": "the bare symbol ends the kernel, so its head does before any call is made",
    "Exit": "as Quit",
}


def _call(name, n):
    return Expr(Symbol(name), [Symbol("qelmArg%d" % i) for i in range(1, n + 1)])


def _wrong_counts():
    for name, b in sorted(TABLE.items()):
        c = b.counts
        if c is None or name in UNTRIED:
            continue
        if c.lo > 0:
            yield name, c.lo - 1
        if c.hi is not None:
            yield name, c.hi + 1


def test_every_builtin_with_a_function_declares_its_counts():
    undeclared = sorted(n for n, b in TABLE.items()
                        if b.own is not None and b.counts is None and n not in UNDECLARED)
    assert undeclared == []


@pytest.mark.parametrize("name,n", list(_wrong_counts()))
def test_a_wrong_count_gets_its_message_and_stays_unevaluated(name, n):
    k = Recorder()
    ex = _call(name, n)
    c = TABLE[name].counts
    r = k.session.run(ex)
    said = [(show(a[0]), a[1]) for h, a in k.packets if h == "MessagePacket"]
    tag = "nonopt" if c.options and c.hi is not None and n > c.hi else count_message(n, c.lo, c.hi)[0]
    assert said == [(name, tag)]
    assert same(r, ex), show(r)


@pytest.mark.parametrize("command,text", [
    ("Integrate[x]", "Integrate::argmu: Integrate called with 1 argument; 2 or more arguments are expected."),
    ("Integrate[]", "Integrate::argm: Integrate called with 0 arguments; 2 or more arguments are expected."),
    ("Sin[]", "Sin::argx: Sin called with 0 arguments; 1 argument is expected."),
    ("Sin[x, y]", "Sin::argx: Sin called with 2 arguments; 1 argument is expected."),
    ("Subtract[x]", "Subtract::argr: Subtract called with 1 argument; 2 arguments are expected."),
    ("Subtract[x, y, z]", "Subtract::argrx: Subtract called with 3 arguments; 2 arguments are expected."),
    ("Mod[x]", "Mod::argtu: Mod called with 1 argument; 2 or 3 arguments are expected."),
    ("Partition[x]", "Partition::argbu: Partition called with 1 argument; between 2 and 6 arguments "
     "are expected."),
    ("Break[x]", "Break::argr: Break called with 1 argument; 0 arguments are expected."),
    ("Log[x, y, z]", "Log::argt: Log called with 3 arguments; 1 or 2 arguments are expected."),
    ("Range[]", "Range::argb: Range called with 0 arguments; between 1 and 3 arguments are expected."),
    ("Plot[x, {x, 0, 1}, 3]", "Plot::nonopt: Options expected (instead of 3) beyond position 2 in "
     "Plot[x, {x, 0, 1}, 3]. An option must be a rule or a list of rules."),
])
def test_the_count_messages_read_as_the_language_writes_them(command, text):
    k = Recorder()
    pk = k.enter(command)
    assert ("TextPacket", [text]) in pk
    assert k.result(command) == command


def test_options_after_the_arguments_are_not_counted():
    k = Recorder()
    assert k.messages("Integrate[x, x, Assumptions -> x > 0]") == []
    assert k.messages("Plot[x, {x, 0, 1}, PlotRange -> All, {Axes -> False}]") == []
    # a rule where an argument is taken is the argument
    assert k.result("Cases[{1, 2}, x_ -> x + 1]") == "{2, 3}"


@pytest.mark.parametrize("command", [
    # counts the language takes that are not done here: no answer and no word,
    # rather than an answer that ignores an argument
    "MultiplicativeOrder[2, 7, {1}]", "FactorInteger[10, 2]",
    # operator forms
    "Select[EvenQ]", "Map[f]",
    # options a function does not do
    "Divisors[5, GaussianIntegers -> True]",
])
def test_a_count_not_done_here_stays_unevaluated_without_a_message(command):
    k = Recorder()
    assert k.messages(command) == []
    assert k.result(command) == command
