"""The kernel's end of the link, through the project's link library."""
import ctypes
import os
import threading

from .expr import Expr, Symbol, BigReal, Cplx
from fractions import Fraction

ILLEGALPKT, INPUTPKT, TEXTPKT, RETURNPKT, RETURNTEXTPKT = 0, 1, 2, 3, 4
EVALUATEPKT, ENTERTEXTPKT, ENTEREXPRPKT = 13, 14, 15
MLTKERROR, MLTKFUNC, MLTKSTR, MLTKSYM, MLTKREAL, MLTKINT = 0, ord("F"), ord('"'), ord("#"), ord("*"), ord("+")
MLEOK, MLEDEAD, MLECLOSED = 0, 1, 11
MLINTERRUPTMESSAGE, MLABORTMESSAGE = 2, 3
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1


class LinkError(Exception):
    pass


class BadPacket(Exception):
    pass


def encode(s):
    return s.encode("utf-8", "surrogateescape").replace(b"\0", b"\\.00")


def decode(b):
    return b.decode("utf-8", "surrogateescape")


class Library:
    def __init__(self, path):
        lib = ctypes.CDLL(path)
        self.lib = lib
        P, I, S = ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p
        PS = ctypes.POINTER(ctypes.c_char_p)
        PI = ctypes.POINTER(ctypes.c_int)
        sig = {
            "MLInitialize": (P, [S]), "MLDeinitialize": (None, [P]),
            "MLOpenArgcArgv": (P, [P, I, ctypes.POINTER(ctypes.c_char_p), PI]),
            "MLClose": (None, [P]), "MLActivate": (I, [P]),
            "MLError": (I, [P]), "MLClearError": (I, [P]), "MLErrorMessage": (S, [P]),
            "MLNewPacket": (I, [P]), "MLNextPacket": (I, [P]), "MLEndPacket": (I, [P]),
            "MLFlush": (I, [P]), "MLGetType": (I, [P]),
            "MLPutFunction": (I, [P, S, I]), "MLPutString": (I, [P, S]),
            "MLPutSymbol": (I, [P, S]), "MLPutInteger": (I, [P, I]),
            "MLPutReal": (I, [P, ctypes.c_double]),
            "MLGetString": (I, [P, PS]), "MLGetSymbol": (I, [P, PS]),
            "MLGetInteger": (I, [P, PI]), "MLGetReal": (I, [P, ctypes.POINTER(ctypes.c_double)]),
            "MLGetFunction": (I, [P, PS, PI]), "MLReleaseString": (None, [P, S]),
        }
        for name, (res, args) in sig.items():
            f = getattr(lib, name)
            f.restype = res
            f.argtypes = args
            setattr(self, name, f)
        # the out-of-band messages; a library without them has no abort
        self.messages = True
        for name, res, args in (("MLMessageReady", I, [P]), ("MLGetMessage", I, [P, PI, PI])):
            f = getattr(lib, name, None)
            if f is None:
                self.messages = False
                continue
            f.restype = res
            f.argtypes = args
            setattr(self, name, f)
        self.fd_of = getattr(lib, "qelmlink_fd", None)
        if self.fd_of is not None:
            self.fd_of.restype = I
            self.fd_of.argtypes = [P]


def library_path(script):
    p = os.environ.get("QELM_LINK_LIBRARY")
    if p:
        return p
    here = os.path.dirname(os.path.realpath(script))
    return os.path.join(here, os.pardir, "lib", "libqelmlink.so")


class Link:
    def __init__(self, lib, argv):
        self.L = lib
        self.env = lib.MLInitialize(None)
        if not self.env:
            raise LinkError("the link environment could not be initialized")
        arr = (ctypes.c_char_p * (len(argv) + 1))(*[encode(a) for a in argv], None)
        err = ctypes.c_int(0)
        self.link = lib.MLOpenArgcArgv(self.env, len(argv), arr, ctypes.byref(err))
        if not self.link or err.value:
            raise LinkError("the link could not be opened (error %d)" % err.value)
        if not lib.MLActivate(self.link):
            raise LinkError("the link could not be activated")
        # held for every call on the link: the abort watcher reads messages
        # from another thread
        self.lock = threading.Lock()

    def fd(self):
        if self.L.fd_of is None:
            return -1
        return self.L.fd_of(self.link)

    def close(self):
        if self.link:
            self.L.MLClose(self.link)
            self.link = None
        if self.env:
            self.L.MLDeinitialize(self.env)
            self.env = None

    def error(self):
        return self.L.MLError(self.link)

    def dead(self):
        return self.L.MLError(self.link) in (MLEDEAD, MLECLOSED)

    def recover(self):
        """Clear a read error and drop the rest of the packet; False when the
        link cannot go on."""
        if self.dead():
            return False
        if not self.L.MLClearError(self.link):
            return False
        self.L.MLNewPacket(self.link)
        return not self.dead()

    def take_messages(self, read=True):
        """The messages waiting, oldest first: those the reads have set aside,
        and with `read` those among the bytes already on the link. Never
        blocks."""
        if not self.L.messages or not self.link:
            return []
        if read:
            self.L.MLMessageReady(self.link)
        out = []
        msg, param = ctypes.c_int(0), ctypes.c_int(0)
        for _ in range(1024):
            if not self.L.MLGetMessage(self.link, ctypes.byref(msg), ctypes.byref(param)):
                break
            out.append(msg.value)
        return out

    def next_packet(self):
        return self.L.MLNextPacket(self.link)

    def skip(self):
        self.L.MLNewPacket(self.link)

    def _text(self, getter):
        p = ctypes.c_char_p()
        if not getter(self.link, ctypes.byref(p)):
            raise BadPacket()
        raw = ctypes.cast(p, ctypes.c_void_p)
        data = ctypes.string_at(raw)
        self.L.MLReleaseString(self.link, p)
        return decode(data)

    def get_string(self):
        return self._text(self.L.MLGetString)

    def read_expr(self):
        t = self.L.MLGetType(self.link)
        if t == MLTKSTR:
            return self.get_string()
        if t == MLTKSYM:
            return Symbol(self._text(self.L.MLGetSymbol))
        if t == MLTKINT:
            v = ctypes.c_int()
            if not self.L.MLGetInteger(self.link, ctypes.byref(v)):
                raise BadPacket()
            return v.value
        if t == MLTKREAL:
            v = ctypes.c_double()
            if not self.L.MLGetReal(self.link, ctypes.byref(v)):
                raise BadPacket()
            return v.value
        if t == MLTKFUNC:
            p = ctypes.c_char_p()
            n = ctypes.c_int()
            if not self.L.MLGetFunction(self.link, ctypes.byref(p), ctypes.byref(n)):
                raise BadPacket()
            head = decode(ctypes.string_at(ctypes.cast(p, ctypes.c_void_p)))
            self.L.MLReleaseString(self.link, p)
            return Expr(Symbol(head), [self.read_expr() for _ in range(n.value)])
        raise BadPacket()

    def put(self, e):
        L, k = self.L, self.link
        t = type(e)
        if t is int:
            if INT_MIN <= e <= INT_MAX:
                return L.MLPutInteger(k, e)
            # wider than the wire's integers: the digits as text
            return L.MLPutString(k, str(e).encode())
        if t is Fraction:
            return L.MLPutFunction(k, b"Rational", 2) and self.put(e.numerator) and \
                self.put(e.denominator)
        if t is float:
            return L.MLPutReal(k, e)
        if t is BigReal:
            return L.MLPutReal(k, float(e.value))
        if t is Cplx:
            return L.MLPutFunction(k, b"Complex", 2) and self.put(e.re) and self.put(e.im)
        if t is str:
            return L.MLPutString(k, encode(e))
        if t is Symbol:
            return L.MLPutSymbol(k, encode(e.name))
        if t is Expr and type(e.head) is Symbol:
            if not L.MLPutFunction(k, encode(e.head.name), len(e.args)):
                return 0
            for a in e.args:
                if not self.put(a):
                    return 0
            return 1
        from .printer import input_form
        return L.MLPutString(k, encode(input_form(e)))

    def send(self, packet):
        # flushed at once: Print output must not wait for the evaluation's end
        if not self.put(packet) or not self.L.MLEndPacket(self.link) or not self.L.MLFlush(self.link):
            raise LinkError(self.L.MLErrorMessage(self.link))
