"""Entry of the kernel program: open the parent's link and serve it."""
import os
import signal
import sys
import threading

EXIT_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]


def _signals():
    # A host may start us with these blocked; a kernel that ignored them
    # could outlive its parent.
    for s in EXIT_SIGNALS:
        signal.signal(s, signal.SIG_DFL)
    try:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, EXIT_SIGNALS)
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


def serve(link):
    from .link import (BadPacket, LinkError, ENTERTEXTPKT, TEXTPKT, EVALUATEPKT,
                       ENTEREXPRPKT, ILLEGALPKT)
    from .session import Session, LinkGone
    from .evaluator import QuitKernel

    def send(packet):
        try:
            link.send(packet)
        except LinkError:
            raise LinkGone()

    def next_input():
        """(kind, payload) of the next packet that carries input."""
        errors = 0
        while True:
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
            link.skip()

    def read_answer(session):
        while True:
            kind, payload = next_input()
            if kind == "text":
                return payload
            if kind == "eval":
                session.evaluate_packet(payload)

    session = Session(send, read_answer)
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
    fd = link.fd()
    if fd >= 0:
        threading.Thread(target=_watch, args=(fd,), daemon=True).start()
    # Deep evaluations need more stack than the main thread has.
    threading.stack_size(512 * 1024 * 1024)
    worker = threading.Thread(target=serve, args=(link,))
    worker.start()
    worker.join()
    link.close()
    return 0


def run(script):
    code = main(sys.argv, script)
    sys.stderr.flush()
    os._exit(code)
