"""The abort of a running evaluation."""
import signal
import threading

# The signal the watcher sends to the main thread. Not SIGINT: that one
# ends the kernel, as the host expects of it.
ABORT_SIGNAL = signal.SIGUSR1


class AbortEvaluation(BaseException):
    """Raised in the evaluating thread when the host asks for an abort, or by
    Abort[]. A BaseException, so that a library's `except Exception` cannot
    swallow it."""


# code that an abort must not cut in half: a library's first import, and
# what records the library's names after it (a half-done one would leave
# the session broken for good, not only the one evaluation)
_WHOLE = set()


def unabortable(fn):
    """An abort that arrives while fn runs waits until it has returned."""
    _WHOLE.add(fn.__code__)
    return fn


def in_whole_step(frame):
    while frame is not None:
        code = frame.f_code
        if code in _WHOLE or code.co_filename.startswith("<frozen importlib"):
            return True
        frame = frame.f_back
    return False


class Guard:
    """When the main thread's evaluation may be stopped.

    The host's abort arrives as a signal whose handler raises in the main
    thread wherever it is. It stops only an armed evaluation, and never in
    the middle of a call on the link (a packet half written would put the
    link out of step): there it waits until the call is done.

    The state changes are ordered so that the handler can run between any
    two of them: `armed` is set last and cleared first, so that the handler
    never raises while the wake event's own lock is held."""

    def __init__(self):
        self.armed = False
        self.pending = False
        # an abort put off until an import is done: the watcher sends it again
        self.deferred = False
        self.busy = 0
        # set while an evaluation runs, for the watcher thread
        self.wake = threading.Event()

    def arm(self):
        """Start an abortable evaluation (read `armed` first, to restore)."""
        self.pending = False
        self.deferred = False
        self.wake.set()
        self.armed = True

    def pause(self):
        """Stop watching (the main thread waits on the link itself); gives
        the state to restore."""
        was = self.armed
        self.armed = False
        self.wake.clear()
        return was

    def restore(self, was):
        if was:
            self.wake.set()
            self.armed = True
        else:
            self.armed = False
            self.wake.clear()

    def on_signal(self, signum, frame):
        if not self.armed:
            return
        if self.busy:
            self.pending = True
            return
        if in_whole_step(frame):
            self.deferred = True
            return
        self.armed = False
        raise AbortEvaluation()

    def install(self):
        signal.signal(ABORT_SIGNAL, self.on_signal)

    def link_call(self, lock, fn, *args):
        """fn(*args) under the link's lock, out of the abort's reach."""
        self.busy += 1
        try:
            with lock:
                return fn(*args)
        finally:
            self.busy -= 1
            if self.pending and not self.busy:
                self.pending = False
                if self.armed:
                    self.armed = False
                    raise AbortEvaluation()
