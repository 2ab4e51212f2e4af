"""Iterators and the functions that run them: Table, Do, Sum, Product, loops, Nest."""
import math
from ..expr import Expr, Symbol, E, is_real_number, NULL, TRUE
from .. import numbers as nb
from ..evaluator import build_plus, build_times
from ..printer import message_form
from ..registry import builtin, HOLD_ALL, LISTABLE
from ..bridge import Opaque
from .common import MAX_LIST, is_list, List, TooBig, too_big, conv, sympy_mod


def iterator_values(ev, bounds, name):
    """(variable or None, list of values) for an iterator, or None."""
    if not is_list(bounds):
        n = ev.evaluate(bounds)
        if is_real_number(n):
            k = int(math.floor(nb.float_of(n)))
            # a range, not a list: Do[..., {10^9}] runs (and can be aborted)
            # instead of filling the memory before its first step
            return None, range(1, k + 1)
        ev.message(name, "itform", "Argument %s at position 2 does not have the correct form "
                   "for an iterator." % message_form(bounds))
        return False
    parts = bounds.args
    if len(parts) == 1:
        n = ev.evaluate(parts[0])
        if is_real_number(n):
            return None, range(1, int(math.floor(nb.float_of(n))) + 1)
        return False
    var = parts[0]
    if type(var) is not Symbol:
        ev.message(name, "itraw", "Raw object %s cannot be used as an iterator." % message_form(var))
        return False
    vals = [ev.evaluate(p) for p in parts[1:]]
    if len(vals) == 1:
        if is_list(vals[0]):
            return var, list(vals[0].args)
        lo, hi, step = 1, vals[0], 1
    elif len(vals) == 2:
        lo, hi, step = vals[0], vals[1], 1
    else:
        lo, hi, step = vals[0], vals[1], vals[2]
    if not (is_real_number(lo) and is_real_number(hi) and is_real_number(step)):
        return var, None
    if nb.is_zero(step):
        return False
    count = nb.float_of(build_plus([hi, build_times([-1, lo])])) / nb.float_of(step)
    if count > MAX_LIST:
        raise TooBig()
    out = []
    v = lo
    k = int(math.floor(count + 1e-12)) + 1
    for _ in range(max(k, 0)):
        out.append(v)
        v = nb.add(v, step)
    return var, out


def with_binding(ev, var, value, body):
    if var is None:
        return ev.evaluate(body)
    saved = ev.own.get(var)
    ev.own[var] = value
    try:
        return ev.evaluate(body)
    finally:
        if saved is None:
            ev.own.pop(var, None)
        else:
            ev.own[var] = saved


def iterate(ev, body, iterators, name, combine):
    if not iterators:
        return [ev.evaluate(body)]
    it = iterator_values(ev, iterators[0], name)
    if it is False:
        return None
    var, values = it
    if values is None:
        return None
    out = []
    for v in values:
        if len(iterators) == 1:
            out.append(with_binding(ev, var, v, body))
        else:
            def inner():
                return iterate(ev, body, iterators[1:], name, combine)
            saved = ev.own.get(var) if var is not None else None
            if var is not None:
                ev.own[var] = v
            try:
                r = inner()
            finally:
                if var is not None:
                    if saved is None:
                        ev.own.pop(var, None)
                    else:
                        ev.own[var] = saved
            if r is None:
                return None
            out.append(combine(r))
    return out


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


@builtin("Do", HOLD_ALL)
def _do(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    try:
        r = iterate(ev, a[0], list(a[1:]), "Do", lambda r: NULL)
    except TooBig:
        return too_big(ev)
    except _Break:
        return NULL
    return None if r is None else NULL


class _Break(Exception):
    pass


@builtin(("Sum", "Product"), HOLD_ALL)
def _sum(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    name = ex.head.name
    combine = build_plus if name == "Sum" else build_times
    try:
        bounds = a[1]
        if len(a) == 2:
            it = iterator_values(ev, bounds, name)
            if it is False:
                return None
            var, values = it
            if values is not None and len(values) <= 100000:
                vals = []
                for v in values:
                    vals.append(with_binding(ev, var, v, a[0]))
                return ev.evaluate(combine(vals)) if vals else (0 if name == "Sum" else 1)
            return _symbolic_sum(ev, ex, name)
        inner = Expr(ex.head, (a[0],) + a[2:])
        return E(name, inner, bounds)
    except TooBig:
        return _symbolic_sum(ev, ex, name)


def _symbolic_sum(ev, ex, name):
    a = ex.args
    bounds = a[1]
    if not is_list(bounds) or len(bounds.args) not in (2, 3):
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        f = cv.to(ev.evaluate(a[0]))
        var = cv.to(bounds.args[0])
        if len(bounds.args) == 2:
            lo, hi = sp.Integer(1), cv.to(ev.evaluate(bounds.args[1]))
        else:
            lo, hi = cv.to(ev.evaluate(bounds.args[1])), cv.to(ev.evaluate(bounds.args[2]))
        fn = sp.summation if name == "Sum" else sp.product
        r = fn(f, (var, lo, hi))
        if r.has(sp.Product) and hi is sp.oo:
            r = _infinite_product(sp, f, var, lo)
        if r is None or r.has(sp.Sum) or r.has(sp.Product):
            return None
        if r.free_symbols and r.is_polynomial() if hasattr(r, "is_polynomial") else False:
            r = sp.factor(r)
        return cv.back(r)
    except (Opaque, NotImplementedError, ValueError, TypeError, AttributeError):
        return None


def _infinite_product(sp, f, var, lo):
    """The limit of the partial products, which the library finds for the
    factored terms where it finds no infinite product itself."""
    n = sp.Dummy("n", integer=True, positive=True)
    partial = sp.product(sp.factor(f), (var, lo, n))
    if partial.has(sp.Product):
        return None
    r = sp.limit(sp.simplify(partial), n, sp.oo)
    return None if r.has(sp.Limit) else r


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
    count = (nb.float_of(hi) - nb.float_of(lo)) / nb.float_of(step)
    if count > MAX_LIST:
        return too_big(ev)
    out = []
    v = lo
    for _ in range(max(int(math.floor(count + 1e-12)) + 1, 0)):
        out.append(v)
        v = nb.add(v, step)
    return List(out)


@builtin("While", HOLD_ALL)
def _while(ev, ex):
    a = ex.args
    if not a:
        return None
    try:
        while ev.evaluate(a[0]) is TRUE:
            if len(a) > 1:
                ev.evaluate(a[1])
    except _Break:
        pass
    return NULL


@builtin("For", HOLD_ALL)
def _for(ev, ex):
    a = ex.args
    if len(a) < 3:
        return None
    ev.evaluate(a[0])
    try:
        while ev.evaluate(a[1]) is TRUE:
            if len(a) > 3:
                ev.evaluate(a[3])
            ev.evaluate(a[2])
    except _Break:
        pass
    return NULL


@builtin("Break")
def _break(ev, ex):
    raise _Break()


@builtin("Nest")
def _nest(ev, ex):
    a = ex.args
    if len(a) != 3 or type(a[2]) is not int or a[2] < 0:
        return None
    x = a[1]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
    return x


@builtin("NestList")
def _nestlist(ev, ex):
    a = ex.args
    if len(a) != 3 or type(a[2]) is not int or a[2] < 0 or a[2] > MAX_LIST:
        return None
    x = a[1]
    out = [x]
    for _ in range(a[2]):
        x = ev.evaluate(Expr(a[0], (x,)))
        out.append(x)
    return List(out)
