"""Sync points for the kernel's own tests: with QELM_KERNEL_EVENTS naming a
FIFO, the kernel writes a line there at each point a test waits for, so that
the test need not sleep and guess. Events: "waiting" (for the next packet),
"evaluating" (under way, and an abort stops it from here on), "answered"
(an input request got its answer; the evaluation goes on)."""
import os
import stat

_fd = None


def _open():
    path = os.environ.get("QELM_KERNEL_EVENTS")
    if not path:
        return -1
    try:
        # never blocks, and fails when no test is reading
        fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:
        return -1
    if not stat.S_ISFIFO(os.fstat(fd).st_mode):
        # a test's FIFO or nothing: never write into a file
        os.close(fd)
        return -1
    return fd


def event(name):
    global _fd
    if _fd is None:
        _fd = _open()
    if _fd < 0:
        return
    try:
        os.write(_fd, name.encode() + b"\n")
    except OSError:
        pass    # the test went away, or reads no more: nothing of ours
