"""Parts of packed lists taken as arrays: spans, Take and Drop, Reverse,
Flatten of packed rows, Map and Apply of listable functions. Each gives the list the element-wise path gives,
element for element; where it cannot (a short result, elements of another
kind), None, and the element-wise path answers."""
from . import packed
from .expr import Expr, Symbol, LIST, PLUS, packed_list

# kinds whose elements a selection of a keeps (MIXED holds its elements too)
_SLICED = (packed.INT, packed.RAT, packed.REAL, packed.CALL)


def _of(x):
    if type(x) is not Expr or x.head is not LIST:
        return None
    pk = x.packed
    return pk if pk is not None and pk.kind in _SLICED else None


def _selection(idx):
    """A range of positions as a slice (no copy of the positions), a list as
    an index array."""
    if type(idx) is range:
        if idx.stop >= 0:
            return slice(idx.start, idx.stop, idx.step)
        # a negative stop is a position from the end, as in a list of them
        return packed.np.arange(idx.start, idx.stop, idx.step, dtype=packed.np.int64)
    return packed.np.asarray(idx, dtype=packed.np.int64)


def _make(pk, sel):
    a = pk.a[sel]
    d = pk.d
    if pk.kind == packed.RAT and type(d) is not int:
        d = d[sel]
    part = packed.Packed(pk.kind, a, d)
    if len(a) < packed.PACK_AT:
        # short lists are plain everywhere else
        return Expr(LIST, part.elements())
    return packed_list(part)


def pick(x, idx):
    """The elements of x at the zero-based positions idx (a range or a
    list, all within x), packed; None where x is no packed list."""
    pk = _of(x)
    return None if pk is None else _make(pk, _selection(idx))


def pick_at(x, positions):
    """x[[{k1, k2, ...}]] for a packed x and a packed list of machine
    integers, all of them positions in x (from either end), packed; None
    otherwise (a position outside x has its message element-wise)."""
    pk = _of(x)
    ks = positions.packed if type(positions) is Expr else None
    if pk is None or ks is None or ks.kind != packed.INT:
        return None
    k, n = ks.a, len(pk)
    if not len(k) or not ((k != 0) & (k >= -n) & (k <= n)).all():
        return None
    return _make(pk, packed.np.where(k > 0, k - 1, k + n))


def drop(x, idx):
    """x without the elements at positions idx, packed, or None."""
    pk = _of(x)
    if pk is None:
        return None
    np = packed.np
    keep = np.ones(len(pk), dtype=bool)
    keep[_selection(idx)] = False
    return _make(pk, keep)


def reverse(x):
    pk = _of(x)
    return None if pk is None else _make(pk, slice(None, None, -1))


def flatten_rows(x):
    """A list of packed rows of one kind (machine integers or reals) as one
    packed list of their elements, or None."""
    if type(x) is not Expr or x.head is not LIST or x.packed is not None:
        return None
    rows = x.args
    if not rows or not packed.rows_packed(rows):
        return None
    kinds = {r.packed.kind for r in rows}
    if len(kinds) != 1 or kinds.pop() not in (packed.INT, packed.REAL):
        return None
    a = packed.np.concatenate([r.packed.a for r in rows])
    if len(a) < packed.PACK_AT:
        return None
    return packed_list(packed.Packed(rows[0].packed.kind, a))


def map_listable(ev, f, x):
    """Map[f, x] for a packed x and a listable f: f[x], which threads over x
    as Map does, element by element, or packed where the values are the
    elements' own. None for any other f."""
    if x.packed is None or type(f) is not Symbol:
        return None
    b = ev.head_info(f)
    return Expr(f, (x,)) if b is not None and b.listable else None


def apply_plus(f, x):
    """Plus @@ x for a packed x: Total's running sum is Plus's own, in its
    order. None for any other."""
    if f is not PLUS or x.packed is None:
        return None
    from . import packed_tables
    return packed_tables.total(x)
