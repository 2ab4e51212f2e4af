"""The kernel program as the module meets it: launched through the real link
library, spoken to in packets."""
import os
import shutil
import signal
import time

import pytest

from conftest import LinkedKernel, show
from test_language import ANSWERS

INPUTPKT, TEXTPKT, RETURNPKT, RETURNTEXTPKT, MESSAGEPKT = 1, 2, 3, 4, 5
INPUTNAMEPKT, OUTPUTNAMEPKT, SYNTAXPKT, INPUTSTRPKT = 8, 9, 10, 21


@pytest.fixture
def kern(kernel_command):
    k = LinkedKernel(kernel_command, events=True)
    assert k.packet() == (INPUTNAMEPKT, ["In[1]:= "])
    yield k
    k.close()


def gone(pid, within=10.0):
    """True once the process has ended: its descriptor becomes readable."""
    import select
    try:
        fd = os.pidfd_open(pid)
    except ProcessLookupError:
        return True
    try:
        return bool(select.select([fd], [], [], within)[0])
    finally:
        os.close(fd)


def simple(packets):
    return [(n, [show(a) for a in args]) for n, args in packets]


def test_the_module_s_first_commands(kern):
    assert simple(kern.enter("2+2")) == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["4"]), (INPUTNAMEPKT, ["In[2]:= "])]
    assert simple(kern.enter("Integrate[x^2, x]"))[1] == (RETURNTEXTPKT, ["x^3/3"])
    assert simple(kern.enter("f[x_]:=x^2")) == [(INPUTNAMEPKT, ["In[4]:= "])]
    assert simple(kern.enter("f[3]"))[1] == (RETURNTEXTPKT, ["9"])
    assert simple(kern.enter("x=5;")) == [(INPUTNAMEPKT, ["In[6]:= "])]
    assert simple(kern.enter("1/0")) == [
        (MESSAGEPKT, ["Power", "infy"]),
        (TEXTPKT, ["Power::infy: Infinite expression 1/0 encountered."]),
        (OUTPUTNAMEPKT, ["Out[6]= "]), (RETURNTEXTPKT, ["ComplexInfinity"]),
        (INPUTNAMEPKT, ["In[7]:= "])]


def test_syntax_error_packets_and_counter(kern):
    assert simple(kern.enter("2+)")) == [
        (MESSAGEPKT, ["Syntax", "sntxf"]),
        (TEXTPKT, ['Syntax::sntxf: "2+" cannot be followed by ")".']),
        (SYNTAXPKT, ["2"]), (INPUTNAMEPKT, ["In[1]:= "])]
    assert simple(kern.enter('Print["hi"]')) == [(TEXTPKT, ["hi"]), (INPUTNAMEPKT, ["In[2]:= "])]


def test_evaluate_packet_as_the_module_frames_file_commands(kern):
    kern.send("EvaluatePacket", E_tostring("Clear[y]; y = 3; y^2"))
    assert simple([kern.packet()]) == [(RETURNPKT, ["9"])]
    kern.send("EvaluatePacket", E_tostring("1 +"))
    assert simple([kern.packet(), kern.packet(), kern.packet()]) == [
        (MESSAGEPKT, ["ToExpression", "sntx"]),
        (TEXTPKT, ['ToExpression::sntx: Invalid syntax in or before "1 +".']),
        (RETURNPKT, ["$Failed"])]
    # no prompt and no count: the next input is still In[1]
    assert simple(kern.enter("y"))[0] == (OUTPUTNAMEPKT, ["Out[1]= "])


def E_tostring(text):
    from qelm_kernel.expr import E
    return E("ToString", E("ToExpression", text))


def test_input_requests_wait_for_the_answer(kern):
    kern.send("EnterTextPacket", 'InputString["name? "] <> "!"')
    assert simple([kern.packet()]) == [(INPUTSTRPKT, ["name? "])]
    # a file-type command sent meanwhile is evaluated, then the wait goes on
    kern.send("EvaluatePacket", E_tostring("1 + 1"))
    assert simple([kern.packet()]) == [(RETURNPKT, ["2"])]
    kern.send("TextPacket", "Ann")
    assert simple(kern.until_prompt())[1] == (RETURNTEXTPKT, ['Ann!'])
    kern.send("EnterTextPacket", 'Input["n? "]^2')
    assert simple([kern.packet()]) == [(INPUTPKT, ["n? "])]
    kern.send("TextPacket", "1 + 2")
    assert simple(kern.until_prompt())[1] == (RETURNTEXTPKT, ["9"])


def test_answer_table_through_the_link(kern):
    got = []
    for command, _ in ANSWERS:
        reply = simple(kern.enter(command))
        texts = [a[0] for n, a in reply if n == RETURNTEXTPKT]
        got.append((command, texts[-1] if texts else None))
    assert got == [(c, a) for c, a in ANSWERS]


def test_answer_table_with_debians_interpreter(kernel_command):
    if not os.access("/usr/bin/python3", os.X_OK):
        pytest.skip("no /usr/bin/python3")
    script = shutil.which("MathKernel")
    k = LinkedKernel("/usr/bin/python3 %s -mathlink" % script)
    try:
        k.packet()
        for command, answer in ANSWERS:
            reply = simple(k.enter(command))
            texts = [a[0] for n, a in reply if n == RETURNTEXTPKT]
            assert (command, texts[-1] if texts else None) == (command, answer)
    finally:
        k.close()


def test_the_kernel_runs_with_the_tests_interpreter(kernel_command, tmp_path, monkeypatch):
    """The staged kernel starts the interpreter these tests run with, not the
    first python3 on PATH: one that cannot even start comes first here."""
    import sys
    script = shutil.which("MathKernel")
    with open(script) as f:
        assert f.readline().rstrip("\n") == "#!" + sys.executable
    fake = tmp_path / "python3"
    fake.write_text("#!/bin/sh\nexit 99\n")
    fake.chmod(0o755)
    monkeypatch.setenv("PATH", "%s:%s" % (tmp_path, os.environ["PATH"]))
    k = LinkedKernel(kernel_command)
    try:
        assert k.packet() == (INPUTNAMEPKT, ["In[1]:= "])
        assert simple(k.enter("2 + 2"))[1] == (RETURNTEXTPKT, ["4"])
    finally:
        k.close()


def test_bad_input_never_ends_the_kernel(kern):
    for text in ["\x01\x02\xff", "(" * 200000, "+".join(["1"] * 200000), "f[" * 3000,
                 "]]]]", '"unterminated', "1 +* 2"]:
        reply = kern.enter(text)
        assert reply[-1][0] == INPUTNAMEPKT
    assert simple(kern.enter("1 + 1"))[-2] == (RETURNTEXTPKT, ["2"])


def test_non_string_enter_text_gets_a_prompt(kern):
    kern.send("EnterTextPacket", 42)
    assert kern.packet()[0] == INPUTNAMEPKT
    assert simple(kern.enter("3"))[-2] == (RETURNTEXTPKT, ["3"])


@pytest.mark.parametrize("how", ["Quit[]", "Exit[]", "Quit", "Exit", "close", "close-busy",
                                 "SIGTERM", "SIGINT"])
def test_the_kernel_never_stays_behind(kernel_command, how):
    k = LinkedKernel(kernel_command, events=True)
    k.packet()
    pid = k.pid
    assert pid > 0
    if how.startswith(("Quit", "Exit")):
        k.send("EnterTextPacket", how)
        assert gone(pid)
        k.close()
        return
    if how == "close-busy":
        k.send("EnterTextPacket", "While[True, 1]")
        k.events.wait("evaluating")
    if how.startswith("SIG"):
        os.kill(pid, getattr(signal, how))
        assert gone(pid)
        k.close()
        return
    # the library would kill a kernel that lingers; give it time enough
    # that only the kernel leaving by itself makes the close quick
    k.set_grace(30000)
    t0 = time.time()
    try:
        k.close()
    finally:
        k.set_grace(-1)
    assert time.time() - t0 < 10
    assert gone(pid)


# ---------------------------------------------------------------- the abort

MLINTERRUPTMESSAGE, MLABORTMESSAGE = 2, 3


@pytest.fixture
def abortable(kern):
    if not kern.has_messages():
        pytest.skip("the link library has no out-of-band messages")
    return kern


class deadline:
    """Kills the kernel if the reply has not come in time, so that a kernel
    deaf to the abort fails the test (on a dead link) instead of hanging it."""

    def __init__(self, kern, seconds=20):
        import threading
        self.timer = threading.Timer(seconds, os.kill, (kern.pid, signal.SIGKILL))

    def __enter__(self):
        self.timer.start()

    def __exit__(self, *exc):
        self.timer.cancel()


def send_then_abort(kern, head, arg, msg=MLABORTMESSAGE, packets=None, nth=1):
    """Sends the packet, waits until the kernel says its nth evaluation is
    under way, then sends the message as the module does on Ctrl-C; gives
    the reply up to the next prompt (or that many packets)."""
    kern.events.drain()
    kern.send(head, arg)
    for _ in range(nth):
        kern.events.wait("evaluating")
    return abort_now(kern, msg, packets)


def abort_now(kern, msg=MLABORTMESSAGE, packets=None):
    kern.put_message(msg)
    with deadline(kern):
        if packets is not None:
            return simple([kern.packet() for _ in range(packets)])
        return simple(kern.until_prompt())


def has_builtin(name):
    from qelm_kernel.registry import TABLE
    return name in TABLE


LONG = [
    ("While[True]", MLABORTMESSAGE),
    ("While[True]", MLINTERRUPTMESSAGE),
    ("k = 0; Do[k++, {10^9}]", MLABORTMESSAGE),
    ("For[i = 0, True, i++]", MLABORTMESSAGE),
    ("Factor[x^300 - y^300]", MLABORTMESSAGE),
    ("Expand[(p + q + r + s + t)^30];", MLABORTMESSAGE),
    pytest.param("Pause[60]", MLABORTMESSAGE, marks=pytest.mark.skipif(
        not has_builtin("Pause"), reason="no Pause yet")),
]


@pytest.mark.parametrize("command, msg", LONG)
def test_abort_stops_the_evaluation_and_keeps_the_session(abortable, command, msg):
    kern = abortable
    assert simple(kern.enter("a = 7"))[1] == (RETURNTEXTPKT, ["7"])
    assert send_then_abort(kern, "EnterTextPacket", command, msg=msg) == [
        (OUTPUTNAMEPKT, ["Out[2]= "]), (RETURNTEXTPKT, ["$Aborted"]), (INPUTNAMEPKT, ["In[3]:= "])]
    # definitions stay, and the algebra library still answers
    assert simple(kern.enter("a"))[1] == (RETURNTEXTPKT, ["7"])
    assert simple(kern.enter("Factor[x^2 - 1]"))[1] == (RETURNTEXTPKT, ["(-1 + x)*(1 + x)"])


@pytest.mark.parametrize("read_first", [0, 1, 2000])
def test_abort_between_packets(abortable, read_first):
    # the loop sends a packet at every step, and the pipe fills while we do
    # not read: the abort must wait for a packet's end, never cut one
    kern = abortable
    kern.send("EnterTextPacket", "Do[Print[i], {i, 10^6}]")
    early = simple([kern.packet() for _ in range(read_first)])
    reply = early + abort_now(kern)
    prints = [p for p in reply if p[0] == TEXTPKT]
    assert prints == [(TEXTPKT, [str(i)]) for i in range(1, len(prints) + 1)]
    assert reply[len(prints):] == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["$Aborted"]), (INPUTNAMEPKT, ["In[2]:= "])]
    assert simple(kern.enter("2 + 2"))[1] == (RETURNTEXTPKT, ["4"])


def test_print_output_comes_while_the_evaluation_runs(abortable):
    # the kernel reads nothing more until the evaluation ends
    kern = abortable
    kern.send("EnterTextPacket", 'Print["early"]; While[True]')
    with deadline(kern, 10):
        assert simple([kern.packet()]) == [(TEXTPKT, ["early"])]
    assert abort_now(kern) == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["$Aborted"]), (INPUTNAMEPKT, ["In[2]:= "])]


def test_abort_of_an_evaluate_packet(abortable):
    kern = abortable
    assert send_then_abort(kern, "EvaluatePacket", E_tostring("While[True]"), packets=1) == [
        (RETURNPKT, ["$Aborted"])]
    # no prompt was owed and none came: the next reply is the command's own
    assert simple(kern.enter("1 + 1")) == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["2"]), (INPUTNAMEPKT, ["In[2]:= "])]


def test_abort_while_idle_is_dropped(abortable):
    kern = abortable
    # sent while the kernel waits for its next packet
    kern.events.wait("waiting")
    kern.put_message(MLABORTMESSAGE)
    assert simple(kern.enter("2 + 2"))[1] == (RETURNTEXTPKT, ["4"])
    # nor is it kept for an evaluation that comes later
    kern.send("EnterTextPacket", "Do[j, {200000}]; 5")
    with deadline(kern):
        assert simple(kern.until_prompt())[1] == (RETURNTEXTPKT, ["5"])


def test_abort_ends_the_whole_input(abortable):
    kern = abortable
    assert send_then_abort(kern, "EnterTextPacket", "y = 1\nWhile[True]\ny = 2", nth=2) == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["1"]),
        (OUTPUTNAMEPKT, ["Out[2]= "]), (RETURNTEXTPKT, ["$Aborted"]), (INPUTNAMEPKT, ["In[3]:= "])]
    assert simple(kern.enter("y"))[1] == (RETURNTEXTPKT, ["1"])


def ask_then_evaluate(kern):
    """An input request, and while it waits a command with a file-type
    marker, which the module sends as an EvaluatePacket in any mode."""
    kern.send("EnterTextPacket",
              's = InputString["p? "]; k = 0; While[s == "loop", If[k++ == 0, Print["looping"]]]; s')
    assert simple([kern.packet()]) == [(INPUTSTRPKT, ["p? "])]
    kern.send("EvaluatePacket", E_tostring("y /. y -> 2"))
    assert simple([kern.packet()]) == [(RETURNPKT, ["2"])]


def test_file_type_command_during_an_input_request(kern):
    ask_then_evaluate(kern)
    # the request is still the one pending: the next text answers it, and
    # the first packet after it is the input's own result
    kern.send("TextPacket", "done")
    assert simple(kern.until_prompt()) == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["done"]), (INPUTNAMEPKT, ["In[2]:= "])]


def test_abort_after_an_input_request(abortable):
    kern = abortable
    ask_then_evaluate(kern)
    kern.send("TextPacket", "loop")
    # the evaluation that asked goes on (the loop says so once it runs, past
    # the assignment an abort could otherwise cut short), and an abort still stops it
    assert simple([kern.packet()]) == [(TEXTPKT, ["looping"])]
    assert abort_now(kern) == [
        (OUTPUTNAMEPKT, ["Out[1]= "]), (RETURNTEXTPKT, ["$Aborted"]), (INPUTNAMEPKT, ["In[2]:= "])]
    assert simple(kern.enter("s"))[1] == (RETURNTEXTPKT, ["loop"])


@pytest.mark.parametrize("text, results", [
    ("Abort[]", ["$Aborted"]),
    ("1\nAbort[]; 2\n3", ["1", "$Aborted"]),
])
def test_abort_as_a_command(kern, text, results):
    reply = simple(kern.enter(text))
    assert [a[0] for n, a in reply if n == RETURNTEXTPKT] == results
    assert reply[-1][0] == INPUTNAMEPKT


def test_a_packet_evaluated_during_an_input_request_leaves_the_outer_count(kern):
    kern.send("EnterTextPacket", 'Do[1/0, {2}]; InputString["p? "]; Do[1/0, {2}]')
    first = simple([kern.packet() for _ in range(5)])
    assert first[-1] == (INPUTSTRPKT, ["p? "])
    kern.send("EvaluatePacket", E_tostring("1/0"))
    # the packet's own evaluation counts its messages afresh ...
    assert [n for n, _ in simple([kern.packet() for _ in range(3)])] == [
        MESSAGEPKT, TEXTPKT, RETURNPKT]
    kern.send("TextPacket", "x")
    # ... and the outer one goes on with its count: the third Power::infy is
    # shown, the fourth is suppressed
    tags = [a for n, a in simple(kern.until_prompt()) if n == MESSAGEPKT]
    assert tags == [["Power", "infy"], ["General", "stop"]]


def test_the_sync_points_never_write_into_a_plain_file(tmp_path, monkeypatch):
    from qelm_kernel import events
    target = tmp_path / "not-a-fifo"
    target.write_bytes(b"keep")
    monkeypatch.setenv("QELM_KERNEL_EVENTS", str(target))
    monkeypatch.setattr(events, "_fd", None)
    events.event("evaluating")
    assert target.read_bytes() == b"keep" and events._fd == -1


def test_a_file_type_command_answers_in_the_text_of_a_typed_one(kern):
    # ToString inside the command is the language's own: six digits
    for command in ("f[x_] := N[x]; f[1/3]", "{x -> N[Pi], ToString[N[1/3]]}", "a*b /. a -> 2"):
        kern.send("EvaluatePacket", E_tostring(command))
        framed = simple([kern.packet()])[0]
        typed = simple(kern.enter(command))
        assert framed == (RETURNPKT, [t for n, a in typed if n == RETURNTEXTPKT for t in a])
    assert framed == (RETURNPKT, ["2*b"])


def test_an_abort_waits_until_an_import_or_a_whole_step_is_done(tmp_path, monkeypatch):
    # a library cut off in its first import would fail every later call
    import sys
    from qelm_kernel.abort import ABORT_SIGNAL, AbortEvaluation, Guard, unabortable
    guard = Guard()

    @unabortable
    def whole():
        guard.on_signal(ABORT_SIGNAL, sys._getframe())

    (tmp_path / "qelm_probe_module.py").write_text(
        "import sys\nGUARD.on_signal(%d, sys._getframe())\n" % ABORT_SIGNAL)
    monkeypatch.syspath_prepend(str(tmp_path))
    import builtins
    monkeypatch.setattr(builtins, "GUARD", guard, raising=False)
    for step in (whole, lambda: __import__("qelm_probe_module")):
        guard.arm()
        step()
        assert guard.deferred and guard.armed
    guard.arm()
    with pytest.raises(AbortEvaluation):
        guard.on_signal(ABORT_SIGNAL, sys._getframe())
