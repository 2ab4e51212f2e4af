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



class _Numpy:
    """numpy, imported on first use: a kernel that never meets a long list
    does not start slower for it."""

    def __getattr__(self, name):
        global np
        if np is self:
            # all the machine's threads spin against each other on a shared
            # machine (a 300 by 300 Det took 0.3 s instead of 1 ms); the
            # environment may still ask for more
            os.environ.setdefault("OPENBLAS_NUM_THREADS", "4")
            if os.uname().machine == "x86_64":
                # the vector library's sin, cos... differ from the C
                # library's in the last bits; without it numpy's are the C
                # library's, as math's are (each function is checked before
                # use, in _ufunc)
                os.environ.setdefault("NPY_DISABLE_CPU_FEATURES", "AVX512_SKX")
        import numpy
        np = numpy
        # kept here too, for the modules that took this object as their np
        value = getattr(numpy, name)
        setattr(self, name, value)
        return value


np = _Numpy()
from .expr import Expr, Symbol, BigReal, LIST, packed_list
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
        # an exact zero makes an exact 0, an inexact one keeps its sign: element-wise
        return None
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
        if b[0] != "r" or type(x) is not float:
            return None
        # x^0.5 is the square root, correctly rounded, as the scalar code has it
        return _map(math.sqrt if x == 0.5 else lambda v: v ** x, b[1], positive=True)
    if b[0] == "r":
        if x == 1:
            return b
        if x == 0:
            # 0.^0 has its message: element-wise
            return None if _has_zero(b) else ("r", np.ones(len(b[1])), None, None)
        return _map(lambda v: v ** float(x), b[1], positive=True)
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


def _map(f, a, positive=False):
    """f over machine reals, with the scalar code's own function; None when
    a value is not an ordinary machine real."""
    if positive and not (a > 0).all():
        return None
    u = _ufunc(f)
    if u is not None:
        with np.errstate(all="ignore"):
            r = u(a)
        # a domain error or an overflow: the scalar code's message
        return ("r", r, None, None) if np.isfinite(r).all() else None
    xs = a.tolist()
    try:
        # the functions give floats (or raise): a complex value fails the
        # conversion
        r = np.array(list(map(f, xs)), dtype=np.float64) if xs else np.zeros(0)
    except (ValueError, ZeroDivisionError, OverflowError, TypeError):
        return None
    if not np.isfinite(r).all():
        return None
    return ("r", r, None, None)


_UFUNCS = {math.sin: "sin", math.cos: "cos", math.tan: "tan", math.asin: "arcsin",
           math.acos: "arccos", math.atan: "arctan", math.sinh: "sinh", math.cosh: "cosh",
           math.tanh: "tanh", math.asinh: "arcsinh", math.acosh: "arccosh",
           math.atanh: "arctanh", math.exp: "exp", math.log: "log"}
_SAME = {}


def _ufunc(f):
    """numpy's function for math's f where it gives math's very values (the
    C library's, not an approximation of its own), else None; tried once on
    points across f's domain."""
    if f not in _SAME:
        name = _UFUNCS.get(f)
        _SAME[f] = None
        if name is not None:
            xs, want = [], []
            for k in range(-600, 601):
                for x in (k / 601.0, k * 1.17 + 0.3):
                    try:
                        y = f(x)
                    except (ValueError, OverflowError):
                        continue
                    xs.append(x)
                    want.append(y)
            with np.errstate(all="ignore"):
                got = getattr(np, name)(np.array(xs))
            if np.array_equal(got.view(np.int64), np.array(want).view(np.int64)):
                _SAME[f] = getattr(np, name)
    return _SAME[f]


def _whole(a, n):
    """a as a contiguous array of n elements (a scalar spread over them)."""
    if np.shape(a) == (n,) and a.flags.c_contiguous:
        return a
    return np.ascontiguousarray(np.broadcast_to(a, n))


def to_packed(v, n):
    if type(v) is not tuple:
        return None
    if v[0] == "i":
        return Packed(INT, _whole(v[1], n), span=v[3])
    if v[0] == "r":
        return Packed(REAL, _whole(v[1], n))
    if type(v[2]) is int:
        return Packed(RAT, _whole(v[1], n), v[2], v[3])
    return Packed(RAT, _whole(v[1], n),
                  _whole(v[2], n))


def numeric(pk):
    """N of a packed list, or None where a rational needs more than one
    rounding of machine numbers."""
    if pk.kind == REAL:
        return pk
    if pk.kind == MIXED:
        return Packed(REAL, pk.a)
    if pk.kind == CALL:
        r = _map(_unary()[pk.d.name], pk.a.astype(np.float64))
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
        from .builtins import elementary
        table = {name: row[2] for name, row in elementary.TABLE.items() if row[2] is not None}
        table.update(Log=math.log, ArcTan=math.atan, Exp=math.exp)
        _UNARY = table
    return _UNARY


def thread(ex):
    """A listable call over lists, computed on whole arrays: a packed list,
    or None for the element-wise evaluation."""
    name = ex.head.name
    if name not in ("Plus", "Times", "Power") and name not in _unary():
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
    if name in ("Plus", "Times"):
        r = fold(values, "+" if name == "Plus" else "*")
    elif name == "Power":
        if len(values) != 2:
            return None
        b, x = values
        if b is _E:
            r = _map(math.exp, x[1]) if type(x) is tuple and x[0] == "r" else None
        elif type(b) is tuple and type(x) is not tuple:
            r = power(b, x)
        else:
            r = None
    else:
        if len(values) != 1 or type(values[0]) is not tuple:
            return None
        if values[0][0] == "i":
            return _calls(ex.head, values[0])
        if values[0][0] != "r":
            return None
        r = _map(_unary()[name], values[0][1])
    if type(r) is tuple and r[0] == "r" and not _in_range(name, values) \
            and _left_range(r[1], name, values):
        return None
    pk = None if r is None else to_packed(r, n)
    return None if pk is None else make(pk)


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
    """True where a real result left the doubles' normal range: a machine
    number there is not a double, and the element-wise code gives it."""
    if not len(r):
        return False
    lo, hi = r.min(), r.max()
    if not (-math.inf < lo and hi < math.inf):
        return True
    # a sum of doubles that is zero or denormal is exact
    if name == "Plus" or lo >= nb.MIN_NORMAL or hi <= -nb.MIN_NORMAL:
        return False
    a = np.abs(r)
    if ((a > 0) & (a < nb.MIN_NORMAL)).any():
        return True
    if name not in _UNDERFLOWS:
        # Log[1.] is 0: a zero there is the function's own
        return False
    # a zero from no zero argument is an underflow
    zero = np.zeros(len(r), dtype=bool)
    for v in values:
        zero |= np.asarray(v[1] if type(v) is tuple else v) == 0
    return bool(((a == 0) & ~zero).any())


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
    r = _map(table[head.name], np.array(ks, dtype=np.float64))
    return None if r is None else make(to_packed(r, len(ks)))


# head name -> function of the call giving its value or None; consulted
# before the builtin's own function
CALLS = {"Length": length, "N": n_of}
