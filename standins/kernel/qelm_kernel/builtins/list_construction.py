"""Lists built from a rule or a range: Table, Range, Array, ConstantArray."""
import math
from fractions import Fraction

from ..expr import Expr, Symbol, LIST, is_real_number, is_rational, is_inexact
from .. import numbers as nb
from .. import packed
from ..printer import message_form
from ..registry import builtin, HOLD_ALL, LISTABLE
from .iterators import iterate, symbolic_steps
from .common import MAX_LIST, is_list, List, TooBig, too_big, free_of_symbols


@builtin("Table", HOLD_ALL, args=(1, None))
def _table(ev, ex):
    a = ex.args
    if len(a) == 1:
        return ev.evaluate(a[0])
    from .. import packed_tables
    r = packed_tables.table(ev, a[0], a[1:])
    if r is not None:
        return r
    try:
        r = iterate(ev, a[0], [_real_steps(ev, it) for it in a[1:]], "Table", List)
    except TooBig:
        return too_big(ev)
    return None if r is None else List(r)


@builtin("Range", LISTABLE, args=(1, 3))
def _range(ev, ex):
    a = ex.args
    if not all(is_real_number(x) for x in a):
        # Range[x, x + 3]: the count of steps a number though the bounds are not
        lo, hi = (1, a[0]) if len(a) == 1 else a[:2]
        try:
            r = symbolic_steps(ev, lo, hi, a[2] if len(a) == 3 else 1)
        except TooBig:
            return too_big(ev)
        if r is None and not all(free_of_symbols(x) for x in a):
            range_message(ev, ex)
        return None if r is None else List(r)
    if len(a) == 1:
        lo, hi, step = 1, a[0], 1
    elif len(a) == 2:
        lo, hi, step = a[0], a[1], 1
    else:
        lo, hi, step = a
    if nb.is_zero(step):
        return range_message(ev, ex)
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
    if type(lo) is float:
        # lo + k step, each rounded once: a running sum drifts (0.1 ten times is not 1.)
        return List([nb.add(lo, nb.mul(k, step)) for k in range(max(count + 1, 0))])
    out = []
    v = lo
    for _ in range(max(count + 1, 0)):
        out.append(v)
        v = nb.add(v, step)
    return List(out)


def range_message(ev, ex):
    ev.message("Range", "range", "Range specification in %s does not have appropriate bounds."
               % message_form(ex))


@builtin("Array", args=(2, 4))
def _array(ev, ex):
    a = ex.args
    f, dims = a[0], a[1]
    dims = list(dims.args) if is_list(dims) else [dims]
    origin = a[2] if len(a) >= 3 else 1
    # one origin for every dimension, or one each
    origins = list(origin.args) if is_list(origin) else [origin] * len(dims)
    head = a[3] if len(a) == 4 else LIST
    if not all(type(n) is int and n >= 0 for n in dims) or len(origins) != len(dims) or \
            not all(type(o) is int for o in origins):
        return None
    total = 1
    for n in dims:
        total *= n
    if total > MAX_LIST:
        return too_big(ev)

    def build(k, index):
        if k == len(dims):
            return Expr(f, index)
        return Expr(head, [build(k + 1, index + [origins[k] + i]) for i in range(dims[k])])
    return build(0, [])


@builtin("ConstantArray", args=2)
def _constant_array(ev, ex):
    c, dims = ex.args
    dims = list(dims.args) if is_list(dims) else [dims]
    if not all(type(n) is int and n >= 0 for n in dims):
        return None
    if math.prod(dims) > MAX_LIST:
        return too_big(ev)
    r = c
    for n in reversed(dims):
        r = List([r] * n)
    return r


def _real_steps(ev, it):
    """An iterator {i, a, b, d} with an inexact start or step as the list of
    its values a + k d: adding d again and again would gather rounding
    errors, and the first value is inexact too."""
    if not (is_list(it) and len(it.args) in (3, 4) and type(it.args[0]) is Symbol):
        return it
    bounds = [ev.evaluate(b) for b in it.args[1:]]
    lo, hi = bounds[0], bounds[1]
    step = bounds[2] if len(bounds) == 3 else 1
    if not all(is_real_number(b) for b in (lo, hi, step)) or \
            not (is_inexact(lo) or is_inexact(step)) or nb.is_zero(step):
        return it
    count = (nb.float_of(hi) - nb.float_of(lo)) / nb.float_of(step)
    if count > MAX_LIST:
        raise TooBig()
    n = max(int(math.floor(count * (1 + 1e-14) + 1e-12)) + 1, 0)
    values = [nb.add(lo, nb.mul(k, step)) for k in range(n)]
    return List([it.args[0], List(values)])
