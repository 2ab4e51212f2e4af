"""Table and Sum over integer ranges with a body that is listable in the
innermost variable: the body is evaluated once with that variable bound to
the whole range (a packed list), which gives, by the Listable attribute,
the list of what each pass would give."""
from .expr import Expr, Symbol, LIST
from . import packed
from .registry import TABLE, has_attribute, LISTABLE
from .builtins.common import CONSTANTS, MAX_LIST, is_list
from .builtins.iterators import with_binding


def _listable_body(ev, e, var, outer):
    """True when e is numbers, the variables and numeric constants under
    listable built-in functions, with var among them."""
    found = False
    stack = [e]
    while stack:
        x = stack.pop()
        t = type(x)
        if t is Symbol:
            if x is var:
                found = True
            elif x not in outer and (x.name not in CONSTANTS or x in ev.own):
                return False
        elif t is Expr:
            h = x.head
            b = TABLE.get(h.name) if type(h) is Symbol else None
            # N is listable, but N of a list is not N of each element: N of
            # Cos[200] is rounded from more digits, N of a list's Cos[200]
            # is Cos[200.]; the other packed hooks alike
            if b is None or not has_attribute(h.name, LISTABLE) or b.hold_all or b.hold_first \
                    or b.hold_rest or ev.down.get(h) or x.packed is not None or h is LIST \
                    or h.name in packed.CALLS:
                return False
            stack.extend(x.args)
        elif t is not int and t is not float:
            return False
    return found


def _pure(e):
    """Evaluating e twice does what once does: numbers and symbols under
    listable functions (the iterator's own evaluation comes after this
    one's when the body does not qualify)."""
    if type(e) is Expr:
        h = e.head
        return type(h) is Symbol and has_attribute(h.name, LISTABLE) and h.name in TABLE \
            and e.packed is None and all(_pure(a) for a in e.args)
    return True


def _mentions(e, names):
    if type(e) is Symbol:
        return e in names
    return type(e) is Expr and (_mentions(e.head, names) or any(_mentions(a, names) for a in e.args))


def _range_of(ev, it):
    """(variable, lo, hi, step) of an integer iterator, or None."""
    if not is_list(it) or not 2 <= len(it.args) <= 4 or type(it.args[0]) is not Symbol or \
            not all(_pure(b) for b in it.args[1:]):
        return None
    bounds = [ev.evaluate(b) for b in it.args[1:]]
    if not all(type(b) is int for b in bounds):
        return None
    if len(bounds) == 1:
        bounds = [1] + bounds
    lo, hi, step = bounds + [1] * (3 - len(bounds))
    return None if step == 0 else (it.args[0], lo, hi, step)


def ranges(ev, iterators, body):
    """The iterators' ranges when the body qualifies, else None."""
    rs = []
    for it in iterators:
        # bounds that name an outer variable take its value in each pass
        if any(_mentions(b, [r[0] for r in rs]) for b in (it.args[1:] if is_list(it) else ())):
            return None
        r = _range_of(ev, it)
        if r is None:
            return None
        rs.append(r)
    names = [r[0] for r in rs]
    if len(set(names)) != len(names):
        return None
    inner = rs[-1]
    total = 1
    for _, lo, hi, step in rs:
        total *= max(0, (hi - lo) // step + 1)
    if total > MAX_LIST:
        # the element-wise path has the message, or the closed form of a sum
        return None
    pk = packed.from_range(inner[1], inner[2], inner[3])
    # short rows: a grid of several can still be long
    if (pk is None and len(rs) == 1) or not _listable_body(ev, body, inner[0], set(names[:-1])):
        return None
    return rs, pk


def _whole(ev, body, var, pk):
    r = with_binding(ev, var, packed.make(pk), body)
    if type(r) is not Expr or r.head is not LIST or len(r.args if r.packed is None else r.packed) \
            != len(pk):
        return None
    return r


# Tables of up to this many elements, with rows shorter than the second
# bound, bind every variable to a column of the whole grid at once, not
# only the innermost one: many short rows cost more one at a time, while
# the grid's columns of long rows are megabytes of fresh memory each.
GRID_AT_MOST = 1 << 22
GRID_ROWS_BELOW = 256
# Longer rows: the grid of a block of the first variable's values at a time,
# of about this many elements, so that its columns stay small.
GRID_BLOCK = 1 << 16


def _grid(ev, body, rs):
    """The table with each variable bound to its column of the grid (the
    first varying slowest), split into rows; None where it does not apply."""
    shape = [len(range(lo, hi + (1 if step > 0 else -1), step)) for _, lo, hi, step in rs]
    total = 1
    for n in shape:
        total *= n
    if not packed.PACK_AT <= total <= GRID_AT_MOST or min(shape) < 1:
        # numpy is not even imported for a small table
        return None
    np = packed.np
    axes = [np.arange(lo, hi + (1 if step > 0 else -1), step, dtype=np.int64)
            for _, lo, hi, step in rs]
    columns = []
    for k, a in enumerate(axes):
        view = a.reshape([1] * k + [shape[k]] + [1] * (len(shape) - k - 1))
        col = np.ascontiguousarray(np.broadcast_to(view, shape)).reshape(-1)
        columns.append(packed.Packed(packed.INT, col, span=(int(a.min()), int(a.max()))))

    def bind(k):
        if k == len(rs):
            return ev.evaluate(body)
        return with_binding(ev, rs[k][0], packed.make(columns[k]), body, lambda ev_, _: bind(k + 1))
    r = bind(0)
    if type(r) is not Expr or r.head is not LIST:
        return None
    flat = r.packed
    if flat is not None and flat.kind in (packed.INT, packed.REAL) and len(flat) == total:
        values = flat.a

        def rows(level, offset):
            n = shape[level]
            if level == len(shape) - 1:
                return packed.make(packed.Packed(flat.kind, values[offset:offset + n])) \
                    if n >= packed.PACK_AT else Expr(LIST, values[offset:offset + n].tolist())
            size = total // int(np.prod(shape[:level + 1], dtype=np.int64))
            return Expr(LIST, [rows(level + 1, offset + i * size) for i in range(n)])
        return rows(0, 0)
    items = r.args
    if len(items) != total:
        return None

    def nest(level, offset):
        n = shape[level]
        if level == len(shape) - 1:
            return Expr(LIST, items[offset:offset + n])
        size = total // int(np.prod(shape[:level + 1], dtype=np.int64))
        return Expr(LIST, [nest(level + 1, offset + i * size) for i in range(n)])
    return nest(0, 0)


def _blocks(ev, body, rs):
    """The table on the grids of blocks of the first variable's values, or
    None where a block's row is too long for more than one in a block."""
    inner = 1
    for _, lo, hi, step in rs[1:]:
        inner *= len(range(lo, hi + (1 if step > 0 else -1), step))
    per = GRID_BLOCK // max(inner, 1)
    if per < 2:
        return None
    var, lo, hi, step = rs[0]
    values = range(lo, hi + (1 if step > 0 else -1), step)
    out = []
    for i in range(0, len(values), per):
        part = values[i:i + per]
        r = _grid(ev, body, [(var, part.start, part[-1], step)] + list(rs[1:]))
        if r is None:
            return None
        out.extend(r.args)
    return Expr(LIST, out)


def table(ev, body, iterators):
    """Table[body, iterators...] or None."""
    found = ranges(ev, iterators, body)
    if found is None:
        return None
    rs, pk = found
    if len(rs) > 1 and (pk is None or len(pk) < GRID_ROWS_BELOW):
        r = _grid(ev, body, rs)
        if r is not None or pk is None:
            return r
    elif len(rs) > 1:
        r = _blocks(ev, body, rs)
        if r is not None:
            return r

    def build(k):
        if k == len(rs) - 1:
            return _whole(ev, body, rs[k][0], pk)
        var, lo, hi, step = rs[k]
        out = []
        for v in range(lo, hi + (1 if step > 0 else -1), step):
            r = with_binding(ev, var, v, Expr(Symbol("Hold"), ()), lambda ev_, _: build(k + 1))
            if r is None:
                return None
            out.append(r)
        return Expr(LIST, out)
    return build(0)


# ------------------------------------------------------------ reductions of packed lists
# Each gives what the element-wise evaluation gives: machine reals added and
# multiplied one after the other from the first, integers and rationals
# exactly; None leaves it to that evaluation.

_CHUNK = 1 << 16
_I63 = 1 << 63


def _column(e):
    if type(e) is not Expr or e.head is not LIST:
        return None
    pk = e.packed
    if pk is None or pk.kind not in (packed.INT, packed.RAT, packed.REAL) or not len(pk):
        return None
    return pk.reduce()


def _running(a, op):
    """The last of the running sums (op 'add') or products ('multiply') of a,
    in order: numpy's accumulations take one element after another."""
    np = packed.np
    f = np.add if op == "add" else np.multiply
    # one buffer, the running value at its start, accumulated in place
    buf = np.empty(min(len(a), _CHUNK) + 1)
    n = min(len(a), _CHUNK)
    buf[:n] = a[:n]
    with np.errstate(all="ignore"):
        f.accumulate(buf[:n], out=buf[:n])
        acc = buf[n - 1]
        for i in range(n, len(a), _CHUNK):
            c = a[i:i + _CHUNK]
            m = len(c) + 1
            buf[0] = acc
            buf[1:m] = c
            f.accumulate(buf[:m], out=buf[:m])
            acc = buf[m - 1]
    return float(acc)


def _exact_sum(ps, qs):
    """The sum of the rationals ps[i]/qs[i] in lowest terms, pairwise so that
    the numbers grow together."""
    mpq = _gmpy_mpq()
    if mpq is not None:
        xs = list(map(mpq, ps, qs))
        while len(xs) > 1:
            odd = xs[-1] if len(xs) % 2 else None
            xs = list(map(mpq.__add__, xs[0::2], xs[1::2]))
            if odd is not None:
                xs.append(odd)
        p, q = int(xs[0].numerator), int(xs[0].denominator)
        return p if q == 1 else packed._fraction(p, q)
    gcd = __import__("math").gcd
    while len(ps) > 1:
        nps, nqs = [], []
        for i in range(0, len(ps) - 1, 2):
            p1, q1, p2, q2 = ps[i], qs[i], ps[i + 1], qs[i + 1]
            g = gcd(q1, q2)
            if g == 1:
                nps.append(p1 * q2 + p2 * q1)
                nqs.append(q1 * q2)
                continue
            a, b = q1 // g, q2 // g
            p = p1 * b + p2 * a
            h = gcd(p, g)
            nps.append(p // h)
            nqs.append(a * (q2 // h))
        if len(ps) % 2:
            nps.append(ps[-1])
            nqs.append(qs[-1])
        ps, qs = nps, nqs
    # in lowest terms already: no gcd of the whole again
    return ps[0] if qs[0] == 1 else packed._fraction(ps[0], qs[0])


_MPQ = []


def _gmpy_mpq():
    """gmpy2's rationals, which add long ones several times faster, or None
    where gmpy2 is not installed; imported on the first long sum."""
    if not _MPQ:
        try:
            from gmpy2 import mpq
        except ImportError:
            mpq = None
        _MPQ.append(mpq)
    return _MPQ[0]


def total_of(pk):
    np = packed.np
    if pk.kind == packed.REAL:
        a = pk.a
        if len(a) >= _CHUNK and max(a.max(), -a.min()) * len(a) < 2.0 ** 53 and \
                (a == np.rint(a)).all():
            # whole numbers whose partial sums are all exact: any order of
            # adding gives the running sum's value, numpy's faster one too
            s = float(a.sum())
        else:
            s = _running(a, "add")
        # 0 + -0. is 0.: the one case where the first element is not the start
        return None if s == 0 or not np.isfinite(s) else s
    if pk.kind == packed.INT:
        lo, hi = packed._span(packed._column(pk))
        if max(abs(lo), abs(hi)) * len(pk) < _I63:
            return int(pk.a.sum())
        return sum(pk.a.tolist())
    if type(pk.d) is int:
        from fractions import Fraction
        r = Fraction(sum(pk.a.tolist()), pk.d)
        return r.numerator if r.denominator == 1 else r
    return _exact_sum(pk.a.tolist(), pk.d.tolist())


def total(e):
    pk = _column(e)
    return None if pk is None else total_of(pk)


def mean(e):
    pk = _column(e)
    s = None if pk is None else total_of(pk)
    if s is None:
        return None
    from fractions import Fraction
    if type(s) is float:
        return s / len(pk)
    r = Fraction(s) / len(pk)
    return r.numerator if r.denominator == 1 else r


def extreme(e, is_max):
    pk = _column(e)
    if pk is None or pk.kind == packed.RAT:
        return None
    v = pk.a.max() if is_max else pk.a.min()
    if pk.kind == packed.REAL:
        # which zero stands for all is the element-wise comparison's affair
        return None if v == 0 else float(v)
    return int(v)


def sort(e):
    pk = _column(e)
    if pk is None or pk.kind == packed.RAT or (pk.kind == packed.REAL and not pk.a.all()):
        return None
    return packed.make(packed.Packed(pk.kind, packed.np.sort(pk.a, kind="stable")))


def accumulate(e):
    pk = _column(e)
    np = packed.np
    if pk is None or pk.kind == packed.RAT:
        return None
    if pk.kind == packed.INT:
        lo, hi = packed._span(packed._column(pk))
        if max(abs(lo), abs(hi)) * len(pk) >= _I63:
            return None
        return packed.make(packed.Packed(packed.INT, np.cumsum(pk.a)))
    if not pk.a.all():
        return None
    with np.errstate(all="ignore"):
        r = np.cumsum(pk.a)
    return packed.make(packed.Packed(packed.REAL, r)) if np.isfinite(r).all() else None


def differences(e):
    """Successive differences of a packed list: x2 - x1, as Plus[x2, -x1]
    gives them."""
    pk = _column(e)
    if pk is None or pk.kind == packed.RAT or len(pk) < 2:
        return None
    if pk.kind == packed.INT:
        lo, hi = packed._span(packed._column(pk))
        if max(abs(lo), abs(hi)) >= _I63 // 2:
            return None
    r = packed.np.diff(pk.a)
    if pk.kind == packed.REAL and not packed.np.isfinite(r).all():
        return None
    return packed.make(packed.Packed(pk.kind, r)) if len(r) >= packed.PACK_AT else \
        Expr(LIST, r.tolist())


def sum_or_product(ev, name, body, it):
    """Sum or Product over one integer iterator, the body evaluated on the
    whole range; None for the element-wise evaluation."""
    from .canonical import build_plus, build_times
    found = ranges(ev, [it], body)
    if found is None:
        return None
    rs, pk = found
    r = _whole(ev, body, rs[0][0], pk)
    if r is None:
        return None
    if name == "Sum":
        col = _column(r)
        s = None if col is None else total_of(col)
        if s is not None:
            return s
        return ev.evaluate(build_plus(list(r.args), ev))
    col = _column(r)
    if col is not None and col.kind == packed.REAL:
        p = _running(col.a, "multiply")
        if p != 0 and packed.np.isfinite(p):
            return p
    return ev.evaluate(build_times(list(r.args), ev))
