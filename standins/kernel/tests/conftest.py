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
from qelm_kernel.expr import E  # noqa: E402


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

    def after(self, commands):
        """The answer to the last of commands, entered in turn."""
        for c in commands[:-1]:
            self.enter(c)
        return self.result(commands[-1])

    def messages(self, text):
        pk = self.enter(text)
        return [(show(a[0]), a[1]) for h, a in pk if h == "MessagePacket"]


threading.stack_size(256 * 1024 * 1024)


@pytest.fixture
def k():
    return Recorder()


def check(rows):
    """A table of (command, answer) rows as cases named by their command."""
    return pytest.mark.parametrize("command,answer", rows, ids=[r[0] for r in rows])


def result(command):
    """The answer to one command in a session of its own."""
    return Recorder().result(command)


def library_path():
    p = os.environ.get("QELM_LINK_LIBRARY")
    if p and os.path.exists(p):
        return p
    return None


class Events:
    """The kernel's sync points (see qelm_kernel/events.py), read from a FIFO
    the kernel is told of in its environment."""

    def __init__(self):
        import tempfile
        self.dir = tempfile.mkdtemp(prefix="qelm-events-")
        self.path = os.path.join(self.dir, "events")
        os.mkfifo(self.path)
        # opened before the launch: the kernel's open finds a reader
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        self.buffer = b""

    def _lines(self):
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            yield line.decode()

    def _read(self, timeout):
        """False when nothing came in time, or the kernel has closed its end."""
        import select
        if not select.select([self.fd], [], [], timeout)[0]:
            return False
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return True
        self.buffer += data
        return bool(data)

    def drain(self):
        """Forgets the events so far: those of packets already answered."""
        while self._read(0):
            pass
        self.buffer = b""

    def wait(self, name, timeout=20.0):
        import time
        end = time.monotonic() + timeout
        while True:
            for line in self._lines():
                if line == name:
                    return
            left = end - time.monotonic()
            assert left > 0 and self._read(left), "the kernel never said %r" % name

    def close(self):
        os.close(self.fd)
        os.unlink(self.path)
        os.rmdir(self.dir)


class LinkedKernel:
    """The parent's side of a launched kernel, through the real library;
    with events, the kernel tells the test its sync points."""

    def __init__(self, command, events=False):
        from qelm_kernel.link import Library, Link
        self.events = Events() if events else None
        self.lib = Library(library_path())
        saved = os.environ.get("QELM_KERNEL_EVENTS")
        if self.events:
            os.environ["QELM_KERNEL_EVENTS"] = self.events.path
        try:
            self.link = Link(self.lib, ["test", "-linkname", command, "-linkmode", "Launch"])
        finally:
            if saved is None:
                os.environ.pop("QELM_KERNEL_EVENTS", None)
            else:
                os.environ["QELM_KERNEL_EVENTS"] = saved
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
        if self.events:
            self.events.close()


@pytest.fixture
def kernel_command():
    if library_path() is None:
        pytest.skip("QELM_LINK_LIBRARY does not name the built link library")
    return "MathKernel -mathlink"
