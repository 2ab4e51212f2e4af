"""Lists built from a rule or a range: Table, Range, Array, ConstantArray."""
import math
from fractions import Fraction

from ..expr import Expr, is_real_number, is_rational
from .. import numbers as nb
from .. import packed
from ..printer import message_form
from ..registry import builtin, HOLD_ALL, LISTABLE
from .iterators import iterate
from .common import MAX_LIST, is_list, List, TooBig, too_big


@builtin("Table", HOLD_ALL)
def _table(ev, ex):
    a = ex.args
    if len(a) < 1:
        return None
    if len(a) == 1:
        return ev.evaluate(a[0])
    try:
        r = iterate(ev, a[0], list(a[1:]), "Table", List)
    except TooBig:
        return too_big(ev)
    return None if r is None else List(r)


@builtin("Range", LISTABLE)
def _range(ev, ex):
    a = ex.args
    if not 1 <= len(a) <= 3 or not all(is_real_number(x) for x in a):
        return None
    if len(a) == 1:
        lo, hi, step = 1, a[0], 1
    elif len(a) == 2:
        lo, hi, step = a[0], a[1], 1
    else:
        lo, hi, step = a
    if nb.is_zero(step):
        ev.message("Range", "range", "Range specification in %s does not have appropriate bounds."
                   % message_form(ex))
        return None
    if all(is_rational(x) for x in (lo, hi, step)):
        # exact: floats would miscount ranges of big integers
        count = math.floor(Fraction(hi - lo) / Fraction(step))
    else:
        count = math.floor((nb.float_of(hi) - nb.float_of(lo)) / nb.float_of(step) + 1e-12)
        if any(type(x) is float for x in (lo, hi, step)):
            # one real makes every element real, the first too
            lo = nb.float_of(lo)
    if count > MAX_LIST:
        return too_big(ev)
    if type(lo) is int and type(hi) is int and type(step) is int:
        pk = packed.from_range(lo, hi, step)
        if pk is not None:
            return packed.make(pk)
    out = []
    v = lo
    for _ in range(max(count + 1, 0)):
        out.append(v)
        v = nb.add(v, step)
    return List(out)


@builtin("Array")
def _array(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    f, dims = a[0], a[1]
    dims = list(dims.args) if is_list(dims) else [dims]
    origin = a[2] if len(a) == 3 and type(a[2]) is int else 1
    if not all(type(n) is int and n >= 0 for n in dims):
        return None
    total = 1
    for n in dims:
        total *= n
    if total > MAX_LIST:
        return too_big(ev)

    def build(k, index):
        if k == len(dims):
            return Expr(f, index)
        return List([build(k + 1, index + [origin + i]) for i in range(dims[k])])
    return build(0, [])


@builtin("ConstantArray")
def _constant_array(ev, ex):
    if len(ex.args) != 2:
        return None
    c, dims = ex.args
    dims = list(dims.args) if is_list(dims) else [dims]
    if not all(type(n) is int and n >= 0 for n in dims):
        return None
    r = c
    for n in reversed(dims):
        r = List([r] * n)
    return r
