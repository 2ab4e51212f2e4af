"""Entry of the kernel program: open the parent's link and serve it."""
import os
import signal
import sys
import threading
import time

from .abort import ABORT_SIGNAL, Guard
from .events import event
from .link import MLABORTMESSAGE, MLINTERRUPTMESSAGE

EXIT_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
STACK_BYTES = 512 * 1024 * 1024
HELPER_STACK_BYTES = 1024 * 1024


def _signals():
    # A host may start us with these blocked; a kernel that ignored them
    # could outlive its parent.
    for s in EXIT_SIGNALS:
        signal.signal(s, signal.SIG_DFL)
    try:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, EXIT_SIGNALS + [ABORT_SIGNAL])
    except (AttributeError, OSError):
        pass


def _watch(fd):
    """Ends the process when the parent's end of the link goes away, even in
    the middle of a long evaluation."""
    import select
    try:
        p = select.poll()
        p.register(fd, getattr(select, "POLLRDHUP", 0) | select.POLLHUP | select.POLLERR)
        while True:
            for _, ev in p.poll():
                if ev & (getattr(select, "POLLRDHUP", 0) | select.POLLHUP | select.POLLERR | select.POLLNVAL):
                    os._exit(0)
    except Exception:
        return


def _big_stack():
    """Evaluations run on the main thread, the only one a signal handler
    runs in, and deep ones need more stack than a host usually gives it.
    The main thread's stack is laid out when the program starts, so raise
    the limit and start again (once: the second start finds it raised)."""
    try:
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    except (ImportError, ValueError, OSError):
        return
    inf = resource.RLIM_INFINITY
    if soft == inf or soft >= STACK_BYTES:
        return
    want = STACK_BYTES if hard == inf else min(STACK_BYTES, hard)
    if want <= soft:
        return
    try:
        resource.setrlimit(resource.RLIMIT_STACK, (want, hard))
    except (ValueError, OSError):
        return
    args = list(getattr(sys, "orig_argv", [sys.executable] + sys.argv))
    try:
        os.execv(sys.executable, [sys.executable] + args[1:])
    except OSError:
        resource.setrlimit(resource.RLIMIT_STACK, (soft, hard))


def _keep_freed_memory():
    """Arrays of long lists are megabytes each; the C library would hand
    such blocks back to the system when freed and fault every page in
    again for the next one, which costs more than the arithmetic on it.
    Keep them (glibc's mallopt; elsewhere nothing is changed)."""
    try:
        import ctypes
        mallopt = ctypes.CDLL(None).mallopt
    except (OSError, AttributeError):
        return
    m_trim_threshold, m_mmap_threshold = -1, -3
    mallopt(m_trim_threshold, 256 << 20)
    mallopt(m_mmap_threshold, 32 << 20)


def _watch_aborts(link, guard, main_ident):
    """While an evaluation runs, takes the messages that arrive on the link
    and turns an abort (or an interrupt, which a plain caller never wants
    as a menu) into the signal that stops the main thread."""
    import select
    fd = link.fd()
    p = select.poll()
    if fd >= 0:
        p.register(fd, select.POLLIN)
    try:
        while True:
            guard.wake.wait()
            # bytes already read into the library are not seen by poll:
            # look at the messages at least every 50 ms
            readable = p.poll(50)
            if not guard.armed:
                continue
            with link.lock:
                msgs = link.take_messages()
            if guard.armed and (guard.deferred or MLABORTMESSAGE in msgs
                                or MLINTERRUPTMESSAGE in msgs):
                guard.deferred = False
                signal.pthread_kill(main_ident, ABORT_SIGNAL)
            elif readable and not msgs:
                # bytes of a packet that the next read will take
                time.sleep(0.02)
    except Exception:
        return


def serve(link, guard):
    from .link import (BadPacket, LinkError, ENTERTEXTPKT, TEXTPKT, EVALUATEPKT,
                       ENTEREXPRPKT, ILLEGALPKT)
    from .session import Session, LinkGone
    from .limits import QuitKernel

    def locked(fn, *args):
        return guard.link_call(link.lock, fn, *args)

    def send(packet):
        try:
            locked(link.send, packet)
        except LinkError:
            raise LinkGone()

    def read_input():
        """(kind, payload) of the next packet that carries input."""
        errors = 0
        while True:
            event("waiting")
            pkt = link.next_packet()
            if pkt == ILLEGALPKT:
                errors += 1
                if errors > 100 or not link.recover():
                    raise LinkGone()
                continue
            errors = 0
            try:
                if pkt in (ENTERTEXTPKT, TEXTPKT):
                    return "text", link.get_string()
                if pkt in (EVALUATEPKT, ENTEREXPRPKT):
                    return ("eval" if pkt == EVALUATEPKT else "expr"), link.read_expr()
            except (BadPacket, RecursionError):
                if link.dead():
                    raise LinkGone()
                link.recover()
                return "bad", None
            finally:
                # A message read before the end of this packet was sent
                # before it: an abort of something already over, or of
                # nothing (sent while we were idle). Only what comes after
                # the packet is meant for its evaluation.
                link.take_messages(read=False)
            link.skip()

    def next_input():
        return locked(read_input)

    def read_answer(session):
        while True:
            kind, payload = next_input()
            if kind == "text":
                return payload
            if kind == "eval":
                session.evaluate_packet(payload)

    session = Session(send, read_answer, guard)
    try:
        session.start()
        while True:
            kind, payload = next_input()
            if kind == "text":
                session.enter_text(payload)
            elif kind == "eval":
                session.evaluate_packet(payload)
            elif kind == "expr":
                session.enter_expr(payload)
            else:
                session.prompt()
    except (QuitKernel, LinkGone):
        pass


def main(argv, script):
    _signals()
    _big_stack()
    _keep_freed_memory()
    # stray output must never reach the link's descriptors
    sys.stdout = sys.stderr
    from .link import Library, Link, LinkError, library_path
    path = library_path(script)
    try:
        lib = Library(path)
    except OSError as e:
        sys.stderr.write("MathKernel: cannot load the link library %s: %s\n" % (path, e))
        return 1
    if not any(a.lower() in ("-mathlink", "-linkname", "-linkmode") for a in argv[1:]):
        sys.stderr.write("MathKernel: this kernel talks only over a link (-mathlink)\n")
        return 1
    try:
        link = Link(lib, argv)
    except LinkError as e:
        sys.stderr.write("MathKernel: %s\n" % e)
        return 1
    guard = Guard()
    guard.install()
    # the helpers need little stack; the raised limit would be every
    # thread's default
    threading.stack_size(HELPER_STACK_BYTES)
    fd = link.fd()
    if fd >= 0:
        threading.Thread(target=_watch, args=(fd,), daemon=True).start()
    if lib.messages:
        threading.Thread(target=_watch_aborts, args=(link, guard, threading.get_ident()),
                         daemon=True).start()
    serve(link, guard)
    guard.pause()
    with link.lock:     # the watcher must not read a link being closed
        link.close()
    return 0


def run(script):
    code = main(sys.argv, script)
    sys.stderr.flush()
    os._exit(code)
