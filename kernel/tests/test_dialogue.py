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
    k = LinkedKernel(kernel_command)
    assert k.packet() == (INPUTNAMEPKT, ["In[1]:= "])
    yield k
    k.close()


def gone(pid, within=10.0):
    """True once the process has ended (and been reaped by its parent)."""
    end = time.time() + within
    while time.time() < end:
        try:
            with open("/proc/%d/stat" % pid) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state in ("Z", "X"):
                return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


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


@pytest.mark.parametrize("how", ["Quit[]", "Exit[]", "close", "close-busy", "SIGTERM", "SIGINT"])
def test_the_kernel_never_stays_behind(kernel_command, how):
    k = LinkedKernel(kernel_command)
    k.packet()
    pid = k.pid
    assert pid > 0
    if how in ("Quit[]", "Exit[]"):
        k.send("EnterTextPacket", how)
        assert gone(pid)
        k.close()
        return
    if how == "close-busy":
        k.send("EnterTextPacket", "While[True, 1]")
        time.sleep(0.3)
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
