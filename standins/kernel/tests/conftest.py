import os
import sys
import threading

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
STAGE = os.environ.get("QELM_STAGE")
# The staged package when run from CTest, the source tree otherwise.
sys.path.insert(0, os.path.join(STAGE, "lib") if STAGE else os.path.dirname(HERE))

from qelm_kernel.session import Session  # noqa: E402
from qelm_kernel.printer import input_form  # noqa: E402
from qelm_kernel.expr import E, Symbol  # noqa: E402


def show(x):
    return x if isinstance(x, str) else input_form(x)


class Recorder:
    """An in-process kernel session; packets are kept as (head, args)."""

    def __init__(self, answers=()):
        self.packets = []
        self.answers = list(answers)
        self.session = Session(self._send, self._answer)

    def _send(self, p):
        self.packets.append((p.head.name, list(p.args)))

    def _answer(self, session):
        return self.answers.pop(0)

    def enter(self, text):
        """Packets the main loop sends for one input, in a thread with a
        large stack as the kernel program runs it."""
        self.packets = []
        box = []
        t = threading.Thread(target=lambda: box.append(self.session.enter_text(text)))
        t.start()
        t.join()
        return self.packets

    def result(self, text):
        pk = self.enter(text)
        res = [a[0] for h, a in pk if h == "ReturnTextPacket"]
        return res[-1] if res else None

    def messages(self, text):
        pk = self.enter(text)
        return [(show(a[0]), a[1]) for h, a in pk if h == "MessagePacket"]


threading.stack_size(256 * 1024 * 1024)


@pytest.fixture
def k():
    return Recorder()


def library_path():
    p = os.environ.get("QELM_LINK_LIBRARY")
    if p and os.path.exists(p):
        return p
    return None


class LinkedKernel:
    """The parent's side of a launched kernel, through the real library."""

    def __init__(self, command):
        from qelm_kernel.link import Library, Link
        self.lib = Library(library_path())
        self.link = Link(self.lib, ["test", "-linkname", command, "-linkmode", "Launch"])
        pid = getattr(self.lib.lib, "qelmlink_child_pid", None)
        if pid is not None:
            import ctypes
            pid.restype = ctypes.c_long
            pid.argtypes = [ctypes.c_void_p]
            self.pid = pid(self.link.link)
        else:
            self.pid = 0

    def set_grace(self, ms):
        """How long the library's close waits for the kernel to leave by
        itself before it kills it (-1: the library's default)."""
        import ctypes
        f = self.lib.lib.qelmlink_set_timeouts
        f.argtypes = [ctypes.c_int, ctypes.c_int]
        f(-1, ms)

    def packet(self):
        n = self.link.next_packet()
        args = []
        while self.lib.MLGetType(self.link.link) != 0:
            args.append(self.link.read_expr())
        return n, args

    def send(self, head, *args):
        self.link.send(E(head, *args))

    def has_messages(self):
        return hasattr(self.lib.lib, "MLPutMessage")

    def put_message(self, msg):
        import ctypes
        f = self.lib.lib.MLPutMessage
        f.argtypes = [ctypes.c_void_p, ctypes.c_int]
        f.restype = ctypes.c_int
        assert f(self.link.link, msg)

    def until_prompt(self):
        """Packets up to and including the next input prompt (8)."""
        out = []
        while True:
            n, a = self.packet()
            out.append((n, a))
            if n in (8, 0):
                return out

    def enter(self, text):
        self.send("EnterTextPacket", text)
        return self.until_prompt()

    def close(self):
        self.link.close()


@pytest.fixture
def kernel_command():
    if library_path() is None:
        pytest.skip("QELM_LINK_LIBRARY does not name the built link library")
    return "MathKernel -mathlink"
