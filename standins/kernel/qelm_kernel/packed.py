"""Packed lists: a list of machine integers, rationals or machine reals held
as arrays and computed on as a whole.

A packed list is a representation, not a value of its own: every operation
here gives, element for element, the number the element-wise evaluation
gives, and where it cannot promise that (an integer that could leave 64 bits,
a zero that decides a product's exactness, a rational too wide for one
rounding) it answers None and the element-wise evaluation does the work.
"""
import math
import operator
import os
from fractions import Fraction

from .abort import unabortable


class _Numpy:
    """numpy, imported on first use: a kernel that never meets a long list
    does not start slower for it."""

    @unabortable
    def __getattr__(self, name):
        global np
        if np is self:
            # all the machine's threads spin against each other on a shared
            # machine (a 300 by 300 Det took 0.3 s instead of 1 ms); the
            # environment may still ask for more
            os.environ.setdefault("OPENBLAS_NUM_THREADS", "4")
            if os.uname().machine == "x86_64":
                # the vector library's sin, cos, exp, log... differ from the
                # C library's in the last bits; without it numpy's are the C
                # library's, as math's are (each function is checked before
                # use, in _ufunc)
                os.environ.setdefault("NPY_DISABLE_CPU_FEATURES", "AVX512F AVX512_SKX")
        import numpy
        np = numpy
        # kept here too, for the modules that took this object as their np
        value = getattr(numpy, name)
        setattr(self, name, value)
        return value


np = _Numpy()
from .expr import Expr, Symbol, BigReal, Cplx, LIST, packed_list
from . import numbers as nb

INT, RAT, REAL = "int", "rational", "real"
# f[k] for each k of an integer column where f[k] is its own value (Sin of
# a positive integer): d is the head f
CALL = "call"
# machine reals and reals of more digits, as a text's 17-digit reals make
# them: a holds the machine values, d the elements themselves
MIXED = "mixed"

# Plain lists shorter than this are threaded element by element: packing
# them costs more than it saves.
PACK_AT = 16

_I64 = 1 << 63
_F53 = 1 << 53


def _fraction(n, d):
    # already in lowest terms: no second gcd
    f = object.__new__(Fraction)
    f._numerator = n
    f._denominator = d
    return f


class Packed:
    __slots__ = ("kind", "a", "d", "span")

    def __init__(self, kind, a, d=None, span=None):
        self.span = span    # (least, greatest) of a where known
        self.kind = kind    # INT, RAT or REAL
        self.a = a          # the values, or the numerators (int64 or float64)
        # RAT: the denominators, positive: an int64 array in lowest terms
        # with a, or one int for all, not yet taken to lowest terms
        self.d = d

    def __len__(self):
        return len(self.a)

    def reduce(self):
        """Lowest terms; a list of rationals that are all integers becomes
        one of integers (the same elements)."""
        if self.kind != RAT or type(self.d) is not int:
            return self
        n, d = _lowest(self.a, self.d)
        if (d == 1).all():
            self.kind, self.a, self.d = INT, n, None
        else:
            self.a, self.d = n, d
        self.span = None
        return self

    def elements(self):
        if self.kind == MIXED:
            return self.d
        if self.kind == CALL:
            f = self.d
            return tuple(Expr(f, (k,)) for k in self.a.tolist())
        self.reduce()
        if self.kind != RAT:
            return tuple(self.a.tolist())
        return tuple(n if d == 1 else _fraction(n, d)
                     for n, d in zip(self.a.tolist(), self.d.tolist()))

    def same(self, other):
        if self.kind == MIXED or other.kind == MIXED:
            from .expr import same
            a, b = self.elements(), other.elements()
            return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
        self.reduce()
        other.reduce()
        if self.kind != other.kind or len(self.a) != len(other.a):
            return False
        if self.kind == RAT and not np.array_equal(self.d, other.d):
            return False
        if self.kind == CALL and self.d is not other.d:
            return False
        return bool(np.array_equal(self.a, other.a))


def _lowest(n, d):
    """n/d in lowest terms for one positive int d: the denominators."""
    if d <= len(n) // 8:
        # gcd(n, d) is gcd(n mod d, d): a table of d entries
        g = np.gcd(np.arange(d, dtype=np.int64), d)[n % d]
    else:
        g = np.gcd(n, d)
    return n // g, d // g


_PACKED = operator.attrgetter("packed")


def rows_packed(rows):
    """True when every one of rows is a packed list."""
    r = rows[0]
    if type(r) is not Expr or r.packed is None:
        return False
    try:
        return None not in map(_PACKED, rows)
    except AttributeError:
        # an atom among them
        return False


def packed_of(e):
    """The Packed of a list, packing a long plain list of one number kind;
    None for anything else."""
    if type(e) is not Expr or e.head is not LIST:
        return None
    if e.packed is not None:
        # calls, or reals of several precisions: no column of one kind
        return e.packed if e.packed.kind not in (CALL, MIXED) else None
    args = e.args
    if len(args) < PACK_AT:
        return None
    kinds = set(map(type, args))
    if kinds == {float}:
        return Packed(REAL, np.array(args, dtype=np.float64))
    if kinds <= {int, Fraction}:
        if kinds == {int}:
            if not (-_I64 < min(args) and max(args) < _I64):
                return None
            return Packed(INT, np.array(args, dtype=np.int64))
        nums = [x.numerator for x in args]
        dens = [1 if type(x) is int else x.denominator for x in args]
        if not (-_I64 < min(nums) and max(nums) < _I64 and max(dens) < _I64):
            return None
        return Packed(RAT, np.array(nums, dtype=np.int64), np.array(dens, dtype=np.int64)).reduce()
    return None


def pack_reals(e):
    """e, a list of machine reals (with reals of more digits among them), as
    a packed list; None for any other."""
    args = e.args
    mixed = False
    for x in args:
        if type(x) is not float:
            if type(x) is not BigReal:
                return None
            mixed = True
    if not mixed:
        return packed_list(Packed(REAL, np.array(args, dtype=np.float64)))
    a = np.array([x if type(x) is float else float(x.value) for x in args], dtype=np.float64)
    if not np.isfinite(a).all() or all(type(x) is BigReal for x in args):
        return None
    pk = packed_list(Packed(MIXED, a, args))
    pk.args = args
    return pk


def make(pk):
    return packed_list(pk)


def from_range(lo, hi, step):
    """Range of integers, or None where the ends leave 64 bits."""
    if not all(-_I64 < v < _I64 for v in (lo, hi, step)):
        return None
    count = (hi - lo) // step + 1
    if count < PACK_AT:
        return None
    last = lo + (count - 1) * step
    if not -_I64 < last < _I64:
        return None
    return Packed(INT, np.arange(lo, last + (1 if step > 0 else -1), step, dtype=np.int64),
                  span=(min(lo, last), max(lo, last)))


# ------------------------------------------------------------ exact values
# A column is ('i', a) for integers, ('q', n, d) for rationals, ('r', a)
# for machine reals; a scalar is an int, a Fraction or a float.

def _bound(a):
    """The largest absolute value in an int64 array, as a Python int."""
    if not a.size:
        return 0
    return max(abs(int(a.max())), abs(int(a.min())))


def _span(v):
    """The least and the greatest of a column's values (numerators), as
    Python numbers: known for a range, else computed."""
    if v[3] is not None:
        return v[3]
    a = v[1]
    if not a.size:
        return 0, 0
    return a.min().item(), a.max().item()


def _column(pk):
    if pk.kind == INT:
        return ("i", pk.a, 1, pk.span)
    if pk.kind == RAT:
        return ("q", pk.a, pk.d, pk.span)
    return ("r", pk.a, None, None)


def _is_exact(v):
    return type(v) is int or type(v) is Fraction or (type(v) is tuple and v[0] != "r")


def _as_rat(v):
    """Numerator and denominator (arrays or ints) and their bounds."""
    if type(v) is int:
        return v, 1, abs(v), 1
    if type(v) is Fraction:
        return v.numerator, v.denominator, abs(v.numerator), v.denominator
    lo, hi = _span(v)
    bn = max(abs(lo), abs(hi))
    if v[0] == "i":
        return v[1], 1, bn, 1
    return v[1], v[2], bn, v[2] if type(v[2]) is int else _bound(v[2])


def _normal(n, d):
    """The column (or number) n/d: in lowest terms where d varies, an
    integer column where d is 1."""
    if np.ndim(n) == 0 and np.ndim(d) == 0:
        f = Fraction(int(n), int(d))
        return f.numerator if f.denominator == 1 else f
    n = np.asarray(n, dtype=np.int64)
    if np.ndim(d) == 0:
        d = int(d)
        return ("i", n, 1, None) if d == 1 else ("q", n, d, None)
    n, d = np.broadcast_arrays(n, np.asarray(d, dtype=np.int64))
    g = np.gcd(n, d)
    n, d = n // g, d // g
    if (d == 1).all():
        return ("i", n, 1, None)
    return ("q", n, d, None)


def _mul(a, b):
    if type(b) is int and b == 1:
        return a
    if type(a) is int and a == 1:
        return b
    return np.multiply(a, b)


def _exact_op(x, y, op):
    n1, d1, bn1, bd1 = _as_rat(x)
    n2, d2, bn2, bd2 = _as_rat(y)
    if op == "+":
        if bn1 * bd2 + bn2 * bd1 >= _I64 or bd1 * bd2 >= _I64:
            return None
        if type(d1) is int and type(d2) is int and d1 == d2:
            return _normal(np.add(n1, n2), d1)
        return _normal(np.add(_mul(n1, d2), _mul(n2, d1)), _mul(d1, d2))
    if bn1 * bn2 >= _I64 or bd1 * bd2 >= _I64:
        return None
    r = _normal(_mul(n1, n2), _mul(d1, d2))
    if type(r) is tuple and type(r[2]) is int:
        # a column by a number: the ends of its numerators scale with it
        col, k = (x, n2) if type(n2) is int else (y, n1) if type(n1) is int else (None, 0)
        if col is not None and type(col) is tuple and col[3] is not None:
            ends = (col[3][0] * k, col[3][1] * k)
            r = r[:3] + ((min(ends), max(ends)),)
    return r


# ------------------------------------------------------------ machine reals

def _floats(v):
    """The machine reals of an exact value as the element-wise sum converts
    them (each rounded once), or None where one rounding cannot be had. An
    integer column stays one: numpy converts it on the way into an
    operation with a real."""
    if type(v) is not tuple:
        try:
            return float(v)
        except OverflowError:
            return None
    if v[0] == "r":
        return v[1]
    if v[0] == "i":
        return v[1]
    n, d, bn, bd = _as_rat(v)
    if bn > _F53 or bd > _F53:
        return None
    # one rounding of the exact quotient, in lowest terms or not
    f = n.astype(np.float64)
    f /= d
    return f


def _has_zero(v):
    if type(v) is not tuple:
        return v == 0
    lo, hi = _span(v)
    if lo > 0 or hi < 0:
        return False
    return np.count_nonzero(v[1]) < v[1].size


def _real_op(x, y, op):
    try:
        return _real_op2(x, y, op)
    except OverflowError:
        # an integer beyond the reals: the scalar code has the message
        return None


def _real_op2(x, y, op):
    if op == "*":
        # x*(p/q) is (x*p)/q, rounded twice, as the scalar product does it
        for r, q in ((x, y), (y, x)):
            if not _is_exact(r) and (type(q) is Fraction or (type(q) is tuple and q[0] == "q")):
                n, d, bn, bd = _as_rat(q)
                if type(n) is not int and (bn > _F53 or bd > _F53):
                    return None
                fr = r if type(r) is float else r[1]
                return np.true_divide(np.multiply(fr, np.asarray(n, dtype=np.float64)),
                                      np.asarray(d, dtype=np.float64))
    fx, fy = _floats(x), _floats(y)
    if fx is None or fy is None:
        return None
    if op == "*" and (type(fx) is float and fx == 1.0 or type(fy) is float and fy == 1.0):
        # 1. x is x: only the conversion of an integer column is left
        c = fy if type(fx) is float and fx == 1.0 else fx
        return c.astype(np.float64) if type(c) is not float and c.dtype != np.float64 else c
    # integers converted first: a conversion inside the operation is slower
    fx, fy = (f.astype(np.float64) if type(f) is not float and f.dtype != np.float64 else f
              for f in (fx, fy))
    return np.add(fx, fy) if op == "+" else np.multiply(fx, fy)


def fold(values, op):
    """Plus (op '+') or Times ('*') of the values in their order, from 0 or
    1 as the scalar sum and product start; None to leave it element-wise."""
    unit = 0 if op == "+" else 1
    if op == "*" and any(not _is_exact(v) for v in values) and any(_has_zero(v) for v in values):
        # an exact zero makes an exact 0, an inexact one keeps its sign: the
        # elements with a zero factor are the element-wise code's
        if any(type(v) is not tuple for v in values if _has_zero(v)):
            return None
        with np.errstate(all="ignore"):
            r = _fold(values, op, unit)
        if type(r) is not tuple or r[0] != "r":
            return None
        zero = np.zeros(len(r[1]), dtype=bool)
        for v in values:
            if type(v) is tuple:
                zero |= v[1] == 0
        return ("p", r[1], zero)
    if all(_is_exact(v) for v in values):
        # integer and rational columns raise no floating-point warnings
        return _fold(values, op, unit)
    with np.errstate(all="ignore"):
        return _fold(values, op, unit)


def _fold(values, op, unit):
    acc = unit
    for v in values:
        if type(acc) is int and acc == unit and type(v) is tuple and (_is_exact(v) or op == "*"):
            # 0 + x and 1 * x are x (0 + -0. is 0.: that one is computed)
            acc = v
        elif type(acc) is not tuple and type(v) is not tuple:
            try:
                acc = nb.add(acc, v) if op == "+" else nb.mul(acc, v)
            except nb.Overflow:
                return None
        elif _is_exact(acc) and _is_exact(v):
            acc = _exact_op(acc, v, op)
        else:
            r = _real_op(acc, v, op)
            acc = None if r is None else (r if type(r) is float else ("r", r, None, None))
        if acc is None:
            return None
    return acc


def power(b, x):
    """b^x of a column b and a scalar x, where it needs no message."""
    if type(x) is not int:
        if b[0] != "r":
            return None
        if type(x) is float:
            # x^0.5 is the square root, correctly rounded, as the scalar code has it
            return _map(math.sqrt if x == 0.5 else lambda v: v ** x, b[1], positive=True)
        if type(x) is Fraction:
            return _root(b[1], x)
        return None
    if b[0] == "r":
        if x == 1:
            return b
        if x == 0:
            # 0.^0 has its message: element-wise
            return None if _has_zero(b) else ("r", np.ones(len(b[1])), None, None)
        xf = float(x)
        # a whole exponent takes negative bases; a zero base has its message
        return _map(lambda v: v ** xf, b[1], where=b[1] != 0)
    n, d, bn, bd = _as_rat(b)
    if x < 0:
        if _has_zero(b):
            return None     # 1/0: the message is the element-wise one's
        s = np.sign(n)
        n, d, bn, bd = d * s, np.abs(n), bd, bn
        x = -x
    elif x == 0:
        return None if _has_zero(b) else ("i", np.ones(len(b[1]), dtype=np.int64), 1, None)
    if bn ** x >= _I64 or bd ** x >= _I64:
        return None
    rn, rd = np.ones_like(n), np.ones_like(n)
    for _ in range(x):
        rn = rn * n
        rd = rd * d
    return _normal(rn, rd)


def _root(a, x):
    """a^x of machine reals for a rational x, as the scalar power rounds it;
    a base the scalar code treats apart (zero, negative) is left to it."""
    p, q = x.numerator, x.denominator
    pos = a > 0
    if x == _HALF:
        # the square root is correctly rounded, as the scalar one; the root
        # of a negative is I times the root of its size
        neg = a < 0
        r = np.sqrt(np.where(neg, -a, a))
        if not neg.any():
            return ("r", r, None, None)
        out = r.tolist()
        for i in np.flatnonzero(neg).tolist():
            out[i] = Cplx(0.0, out[i])
        return ("p", out, None)
    if not q & (q - 1):
        # a binary fraction is a double: the scalar code's own power
        xf = float(x)
        return _map(lambda v: v ** xf, a, where=pos)
    if abs(p) > 8 or q > 8:
        return None
    # the exact exponent is no double: one Newton step for y^q = a^p in
    # extended precision from the double power, rounded once; where that
    # rounding is too close to call, the scalar code decides
    r = np.empty(len(a))
    off = np.empty(len(a))
    with np.errstate(all="ignore"):
        # in blocks that stay in the cache: extended precision is no
        # vector arithmetic, and whole arrays of it are 8 times slower
        for i in range(0, len(a), 8192):
            r[i:i + 8192], off[i:i + 8192] = _newton_root(a[i:i + 8192], p, q)
    margin = (abs(p) + q + 2) / 1024
    bad = ~pos | _out(r)
    close = ~bad & ~(off < 0.5 - margin)
    for i in np.flatnonzero(close).tolist():
        # the scalar code's own power, as the element's evaluation calls it
        y = nb.inexact_power(float(a[i]), x)
        if type(y) is float and not nb.out_of_range(y):
            r[i] = y
        else:
            bad[i] = True
    return _patched(r, bad)


_HALF = Fraction(1, 2)


def _newton_root(a, p, q):
    """a^(p/q) rounded to doubles, and how far from the double each
    extended-precision value lies, in units of the double's last place."""
    ld = np.longdouble
    al = a.astype(ld)
    t = al
    for _ in range(abs(p) - 1):
        t = t * al
    if p < 0:
        t = 1 / t
    y = np.power(a, p / q).astype(ld)
    yq1 = y
    for _ in range(q - 2):
        yq1 = yq1 * y
    y = y - (yq1 * y - t) / (q * yq1)
    r = y.astype(np.float64)
    return r, np.abs((y - r.astype(ld)) / np.spacing(r).astype(ld))


def _out(r):
    """Where a double stands for no machine number (the scalar code's own
    test): an overflow, an underflow, not a number."""
    with np.errstate(invalid="ignore"):
        return ~(np.abs(r) >= nb.MIN_NORMAL) | ~np.isfinite(r)


def _patched(r, bad):
    """r, or r with its bad elements left to the element-wise code."""
    if bad is None or not bad.any():
        return ("r", r, None, None)
    return ("p", r, bad)


def _whole(r):
    """A result of _map or _root only where every element was had."""
    return r if r is None or r[0] != "p" else None


def _map(f, a, positive=False, where=None, name=None):
    """f over machine reals, with the scalar code's own function: where
    that gives no ordinary machine real (or outside where), the element is
    left to the element-wise code."""
    if positive:
        where = a > 0
    if where is not None and where.all():
        where = None
    u = _ufunc(name, f) if where is None else None
    if u is not None:
        with np.errstate(all="ignore"):
            r = u(a)
        # a domain error or an overflow: the scalar code's message
        return _patched(r, _bad_values(r, a, name))
    xs = a.tolist() if where is None else a[where].tolist()
    try:
        # the functions give floats (or raise): a complex value fails the
        # conversion
        got = np.array(list(map(f, xs)), dtype=np.float64) if xs else np.zeros(0)
    except (ValueError, ZeroDivisionError, OverflowError, TypeError):
        got = np.array([_or_nan(f, x) for x in xs], dtype=np.float64)
    if where is None:
        r = got
        bad = _bad_values(r, a, name)
    else:
        r = np.zeros(len(a))
        r[where] = got
        bad = ~where
        bad[where] = _out(got)
    return _patched(r, bad)


def _bad_values(r, a, name):
    """Where f(a) is no ordinary machine real, as the scalar code tests it: a
    zero of a nonzero argument is an underflow, except for the functions
    that are 0 at 1 (Log[1.] is 0: a zero there is the function's own)."""
    bad = _out(r)
    if name in _ZERO_AT_ONE:
        return bad & (r != 0)
    return bad & ~((r == 0) & (a == 0))


_ZERO_AT_ONE = ("Log", "ArcCos", "ArcCosh")


def _or_nan(f, x):
    """f(x) where it is a float, else not a number (the element is the
    scalar code's)."""
    try:
        y = f(x)
    except (ValueError, ZeroDivisionError, OverflowError):
        return math.nan
    return y if type(y) is float else math.nan


_UFUNCS = {"Sin": "sin", "Cos": "cos", "Tan": "tan", "ArcSin": "arcsin", "ArcCos": "arccos",
           "ArcTan": "arctan", "Sinh": "sinh", "Cosh": "cosh", "Tanh": "tanh",
           "ArcSinh": "arcsinh", "ArcCosh": "arccosh", "ArcTanh": "arctanh", "Exp": "exp",
           "Log": "log",
           # the reciprocals divide as the scalar ones do
           "Sec": lambda a: 1.0 / np.cos(a), "Csc": lambda a: 1.0 / np.sin(a),
           "Cot": lambda a: 1.0 / np.tan(a), "Sech": lambda a: 1.0 / np.cosh(a),
           "Csch": lambda a: 1.0 / np.sinh(a), "Coth": lambda a: 1.0 / np.tanh(a),
           "ArcCot": lambda a: np.copysign(np.arctan2(1.0, np.abs(a)), a)}
_SAME = {}


def _ufunc(name, f):
    """numpy's function for the scalar f where it gives f's very values (the
    C library's, not an approximation of its own), else None; tried once on
    points across f's domain."""
    if name not in _SAME:
        g = _UFUNCS.get(name)
        _SAME[name] = None
        if g is not None:
            g = getattr(np, g) if type(g) is str else g
            xs, want = [], []
            for k in range(-600, 601):
                for x in (k / 601.0, k * 1.17 + 0.3):
                    try:
                        y = f(x)
                    except (ValueError, OverflowError, ZeroDivisionError):
                        continue
                    xs.append(x)
                    want.append(y)
            with np.errstate(all="ignore"):
                got = g(np.array(xs))
            if np.array_equal(got.view(np.int64), np.array(want).view(np.int64)):
                _SAME[name] = g
    return _SAME[name]


def _spread(a, n):
    """a as a contiguous array of n elements (a scalar spread over them)."""
    if np.shape(a) == (n,) and a.flags.c_contiguous:
        return a
    return np.ascontiguousarray(np.broadcast_to(a, n))


def to_packed(v, n):
    if type(v) is not tuple:
        return None
    if v[0] == "i":
        return Packed(INT, _spread(v[1], n), span=v[3])
    if v[0] == "r":
        return Packed(REAL, _spread(v[1], n))
    if type(v[2]) is int:
        return Packed(RAT, _spread(v[1], n), v[2], v[3])
    return Packed(RAT, _spread(v[1], n),
                  _spread(v[2], n))


def numeric(pk):
    """N of a packed list, or None where a rational needs more than one
    rounding of machine numbers."""
    if pk.kind == REAL:
        return pk
    if pk.kind == MIXED:
        return Packed(REAL, pk.a)
    if pk.kind == CALL:
        r = _whole(_map(_unary()[pk.d.name], pk.a.astype(np.float64), name=pk.d.name))
        return None if r is None else to_packed(r, len(pk))
    if pk.kind == INT:
        return Packed(REAL, pk.a.astype(np.float64))
    f = _floats(_column(pk))
    return None if f is None else Packed(REAL, f)


# ------------------------------------------------------------ the hooks

_E = Symbol("E")
_UNARY = None


def _unary():
    global _UNARY
    if _UNARY is None:
        from .builtins.functions import MACHINE_REAL
        table = dict(MACHINE_REAL)
        table.update(Exp=math.exp)
        _UNARY = table
    return _UNARY


def thread(ex):
    """A listable call over lists, computed on whole arrays: a packed list
    (or a list whose elements the scalar code must give left as their
    calls), or None for the element-wise evaluation."""
    name = ex.head.name
    if name not in _ARITHMETIC and name not in _unary() and name not in _PARTS \
            and name not in _BY_NUMBER:
        return None
    values = []
    n = None
    for a in ex.args:
        if type(a) is Expr:
            pk = packed_of(a)
            if pk is None or (n is not None and len(pk) != n):
                return None
            n = len(pk)
            values.append(_column(pk))
        elif type(a) is int or type(a) is float or type(a) is Fraction:
            values.append(a)
        elif a is _E and name == "Power":
            values.append(a)
        else:
            return None
    if not n:
        return None
    given = values
    if name in ("Sqrt", "Exp") and len(values) == 1:
        # the powers they evaluate to
        values = [values[0], _HALF] if name == "Sqrt" else [_E, values[0]]
        name = "Power"
    if name in _EXTENDED and len(values) == 2:
        r = _extended(name, values)
    elif name in _BY_NUMBER:
        if len(values) != 2 or type(values[0]) is not tuple or type(values[1]) is tuple:
            return None
        r = _BY_NUMBER[name](values[0], values[1])
    elif name in ("Plus", "Times"):
        r = fold(values, "+" if name == "Plus" else "*")
    elif name == "Power":
        if len(values) != 2:
            return None
        b, x = values
        if type(x) is tuple:
            r = _to_column(b, x)
        elif type(b) is tuple:
            r = power(b, x)
        else:
            r = None
    else:
        if len(values) != 1 or type(values[0]) is not tuple:
            return None
        v = values[0]
        if name in _PARTS:
            r = _PARTS[name](v)
        elif v[0] == "i":
            return _calls(ex.head, v)
        elif v[0] != "r":
            return None
        else:
            r = _map(_unary()[name], v[1], name=name)
    if type(r) is tuple and r[0] in ("r", "p") and type(r[1]) is not list \
            and not _in_range(name, values):
        bad = _left_range(r[1], name, values)
        if bad is not None:
            r = ("p", r[1], bad if r[0] == "r" or r[2] is None else bad | r[2])
    if type(r) is tuple and r[0] == "p":
        return _with_calls(ex.head, given, r[1], r[2])
    pk = None if r is None else to_packed(r, n)
    return None if pk is None else make(pk)


_ARITHMETIC = ("Plus", "Times", "Power", "Sqrt", "Exp")


def _element(v, i):
    """The i-th element of a column, as the list holds it."""
    if v[0] == "r":
        return float(v[1][i])
    if v[0] == "i":
        return int(v[1][i])
    d = v[2] if type(v[2]) is int else int(v[2][i])
    f = Fraction(int(v[1][i]), d)
    return f.numerator if f.denominator == 1 else f


def _with_calls(head, values, r, bad):
    """The list of r, each bad element left as its own call: its value (and
    its message) is the element-wise code's, in the order it comes."""
    out = r.tolist() if type(r) is not list else r
    if bad is not None:
        for i in np.flatnonzero(bad).tolist():
            out[i] = Expr(head, tuple(_element(v, i) if type(v) is tuple else v for v in values))
    return Expr(LIST, out)


def _to_column(b, x):
    """b^x for a column of exponents x: machine reals of a positive base, as
    the scalar code's power of doubles; other bases element-wise."""
    if b is _E:
        return _map(math.exp, x[1], name="Exp") if x[0] == "r" else None
    if x[0] == "i" and type(b) is float:
        # 2.^k: the exact exponent taken as a double
        xs = x[1].astype(np.float64)
    elif x[0] == "r":
        xs = x[1]
    else:
        return None
    if type(b) is not tuple:
        try:
            bf = float(b)
        except OverflowError:
            return None
        if not bf > 0:
            return None
        return _map(lambda e: bf ** e, xs, name="Power")
    if b[0] == "r" and x[0] == "r" or b[0] == "i" and x[0] == "r" and _bound(b[1]) < _F53:
        bs = b[1].astype(np.float64)
        where = bs > 0
        out = []
        for u, e in zip(bs[where].tolist(), xs[where].tolist()):
            try:
                out.append(u ** e)
            except OverflowError:
                out.append(math.inf)
        r = np.zeros(len(bs))
        r[where] = out
        bad = ~where
        bad[where] = _out(r[where])
        return _patched(r, bad)
    return None


def _rounded(name):
    """Floor and its kin of a column (numpy's function of that name):
    integers (while they are machine integers), the scalar rounding's (Round
    halves to even). Named, so that numpy is not imported before it is used."""
    def part(v):
        if v[0] == "i":
            return v
        if v[0] == "r":
            a = v[1]
            if not len(a) or not np.abs(a).max() < 2.0 ** 62:
                return None
            return ("i", getattr(np, name)(a).astype(np.int64), 1, None)
        n, d = v[1], v[2]
        q, m = np.divmod(n, d)    # the floor, and what is left
        if name == "floor":
            return ("i", q, 1, None)
        if name == "ceil":
            return ("i", q + (m != 0), 1, None)
        if name == "trunc":
            return ("i", q + ((m != 0) & (n < 0)), 1, None)
        twice = 2 * m
        return ("i", q + ((twice > d) | (twice == d) & (q % 2 == 1)), 1, None)
    return part


def _abs(v):
    if v[0] == "r":
        # a zero keeps its sign, as the scalar Abs leaves it
        return ("r", np.where(v[1] < 0, -v[1], v[1]), None, None)
    return (v[0], np.abs(v[1]), v[2], None)


def _fractional(v):
    if v[0] == "i":
        return ("i", np.zeros(len(v[1]), dtype=np.int64), 1, None)
    if v[0] == "r":
        # + 0. : the integer part is an integer, never -0.
        return ("r", v[1] - (np.trunc(v[1]) + 0.0), None, None)
    whole = _rounded("trunc")(v)[1]
    return _normal(v[1] - whole * v[2], v[2])


def _modulo(quotient):
    """Mod or Quotient of a column by a nonzero number, integers exactly and
    reals as the scalar code does them: m - n Floor[m/n]."""
    def by(v, m):
        if type(m) is Fraction or v[0] == "q" or m == 0:
            return None
        if v[0] == "i" and type(m) is int:
            if abs(m) >= _I64:
                return None
            f = np.floor_divide if quotient else np.mod
            return ("i", f(v[1], m), 1, None)
        a = v[1].astype(np.float64) if v[0] == "i" else v[1]
        try:
            mf = float(m)
        except OverflowError:
            return None
        with np.errstate(all="ignore"):
            q = np.floor((a - 0.0) / mf)
        if not np.isfinite(q).all():
            return None
        if quotient:
            return ("i", q.astype(np.int64), 1, None) if np.abs(q).max() < 2.0 ** 62 else None
        return ("r", a - q * mf, None, None)
    return by


_BY_NUMBER = {"Mod": _modulo(False), "Quotient": _modulo(True)}


def _extended(name, values):
    """Log[b, x] and ArcTan[x, y] of machine reals, which the scalar code
    has from mpmath rounded once: in extended precision, rounded once, the
    close calls and the points off the real domain left to it."""
    if not any(type(v) is float or type(v) is tuple and v[0] == "r" for v in values):
        return None
    cols = []
    for v in values:
        if type(v) is not tuple:
            try:
                cols.append(float(v))
            except OverflowError:
                return None
        elif v[0] == "r" or v[0] == "i" and _bound(v[1]) < _F53:
            cols.append(v[1].astype(np.float64))
        else:
            return None
    n = max(len(c) for c in cols if type(c) is not float)
    u, v = (np.full(n, c) if type(c) is float else c for c in cols)
    if name == "Log":
        real = (u > 0) & (u != 1) & (v > 0)
    else:
        real = (u != 0) & (v != 0)
    r = np.empty(n)
    off = np.empty(n)
    ld = np.longdouble
    with np.errstate(all="ignore"):
        for i in range(0, n, 8192):
            x, y = u[i:i + 8192].astype(ld), v[i:i + 8192].astype(ld)
            e = np.log(y) / np.log(x) if name == "Log" else np.arctan2(y, x)
            ri = e.astype(np.float64)
            r[i:i + 8192] = ri
            off[i:i + 8192] = np.abs((e - ri.astype(ld)) / np.spacing(ri).astype(ld))
    return _patched(r, ~real | _out(r) | ~(off < 0.5 - 1 / 64))


_EXTENDED = ("Log", "ArcTan")


_PARTS = {
    "UnitStep": lambda v: ("i", (v[1] >= 0).astype(np.int64), 1, None),
    "Abs": _abs,
    "Sign": lambda v: ("i", np.sign(v[1]).astype(np.int64), 1, None),
    "Floor": _rounded("floor"), "Ceiling": _rounded("ceil"), "Round": _rounded("rint"),
    "IntegerPart": _rounded("trunc"), "FractionalPart": _fractional,
    # the parts of reals: the number, and an exact zero
    "Re": lambda v: v, "Conjugate": lambda v: v,
    "Im": lambda v: ("i", np.zeros(len(v[1]), dtype=np.int64), 1, None),
}


def _calls(f, v):
    """f over an integer column where each f[k] is its own value."""
    from .builtins.functions import STAYS_AT_POSITIVE_INTEGERS
    lo, hi = _span(v)
    if f.name not in STAYS_AT_POSITIVE_INTEGERS or lo <= 0 or hi >= _F53:
        return None
    return make(Packed(CALL, v[1], f))


def _in_range(name, values):
    """True when a product of scalars and integer columns is sure to stay in
    the doubles' normal range (every nonzero integer is at least 1 and
    below 2^63), without a pass over the result."""
    if name != "Times":
        return False
    scale, columns = 1.0, 0
    for v in values:
        if type(v) is tuple:
            if v[0] != "i":
                return False
            columns += 1
        else:
            scale *= abs(float(v))
    return nb.MIN_NORMAL <= scale and scale * 2.0 ** (63 * columns) < 1e300


# Where a zero value of nonzero arguments can only be an underflow.
_UNDERFLOWS = ("Times", "Power", "Exp", "Sech", "Csch")


def _left_range(r, name, values):
    """Where a real result left the doubles' normal range (a machine number
    there is not a double, and the element-wise code gives it), or None."""
    if not len(r):
        return None
    lo, hi = r.min(), r.max()
    if -math.inf < lo and hi < math.inf:
        # a sum of doubles that is zero or denormal is exact
        if name == "Plus" or lo >= nb.MIN_NORMAL or hi <= -nb.MIN_NORMAL:
            return None
    elif name == "Plus":
        return ~np.isfinite(r)
    a = np.abs(r)
    bad = ~np.isfinite(r) | (a > 0) & (a < nb.MIN_NORMAL)
    if name in _UNDERFLOWS:
        # a zero from no zero argument is an underflow (Log[1.] is 0: a
        # zero there is the function's own)
        zero = np.zeros(len(r), dtype=bool)
        for v in values:
            zero |= np.asarray(v[1] if type(v) is tuple else v) == 0
        bad |= (a == 0) & ~zero
    return bad if bad.any() else None


def length(ex):
    if len(ex.args) == 1 and type(ex.args[0]) is Expr and ex.args[0].packed is not None:
        return len(ex.args[0].packed)
    return None


def n_of(ex):
    if len(ex.args) != 1 or type(ex.args[0]) is not Expr:
        return None
    pk = ex.args[0].packed if ex.args[0].packed is not None else packed_of(ex.args[0])
    r = None if pk is None else numeric(pk)
    if r is None and pk is None:
        return _n_of_calls(ex.args[0])
    return None if r is None else make(r)


def _n_of_calls(e):
    """N of a long list of f[k], f an elementary function and k an integer
    (Table[Sin[k], {k, n}]): f of the machine real k, as N makes each."""
    if e.head is not LIST or len(e.args) < PACK_AT:
        return None
    table = _unary()
    head = None
    ks = []
    for x in e.args:
        if type(x) is not Expr or x.head is not head:
            if type(x) is not Expr or type(x.head) is not Symbol or x.head.name not in table:
                return None
            head = x.head
        if len(x.args) != 1 or type(x.args[0]) is not int or not -_F53 < x.args[0] < _F53:
            return None
        ks.append(x.args[0])
    if any(x.head is not head for x in e.args):
        # several functions: each is its own; not worth a pass each
        return None
    r = _whole(_map(table[head.name], np.array(ks, dtype=np.float64), name=head.name))
    return None if r is None else make(to_packed(r, len(ks)))


# head name -> function of the call giving its value or None; consulted
# before the builtin's own function
CALLS = {"Length": length, "N": n_of}
