"""Iterators ({i, n}, {i, a, b, d}, {i, {values}}) and the local binding of
their variable, for Table, Do, Sum and Product."""
import math
from ..expr import Symbol, E, is_real_number, is_rational
from .. import numbers as nb
from ..canonical import build_plus, build_times
from ..printer import message_form
from .common import MAX_LIST, is_list, TooBig, num_value, free_of_symbols
from .scoping import block


# the functions whose iterators must give a list of values (Sum and Product
# take symbolic bounds)
_LISTED = ("Table", "Do")


def _no_bounds(ev, name, bounds):
    if name in _LISTED:
        ev.message(name, "iterb", "Iterator %s does not have appropriate bounds."
                   % message_form(bounds))
    return False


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
    if not parts:
        ev.message(name, "itform", "Argument %s at position 2 does not have the correct form "
                   "for an iterator." % message_form(bounds))
        return False
    if len(parts) == 1:
        n = ev.evaluate(parts[0])
        if is_real_number(n):
            return None, range(1, int(math.floor(nb.float_of(n))) + 1)
        return _no_bounds(ev, name, bounds)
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
        steps = symbolic_steps(ev, lo, hi, step)
        if steps is None:
            _no_bounds(ev, name, bounds)
        return var, steps
    if nb.is_zero(step):
        return _no_bounds(ev, name, bounds)
    if type(lo) is int and type(step) is int and type(hi) is int:
        # a range, not a list, as for {n}: Do[f[i], {i, 10^9}] runs (and can be
        # aborted); a list too long to make is Table's to refuse
        return var, range(lo, lo + step * (max((hi - lo) // step, -1) + 1), step)
    count = nb.float_of(build_plus([hi, build_times([-1, lo], ev)], ev)) / nb.float_of(step)
    if count > MAX_LIST:
        raise TooBig()
    out = []
    v = lo
    k = int(math.floor(count + 1e-12)) + 1
    for _ in range(max(k, 0)):
        out.append(v)
        v = nb.add(v, step)
    return var, out


def too_many(values, most):
    """Whether values (a list, or a range of any length) has more than most."""
    try:
        return len(values) > most
    except OverflowError:
        return True


def symbolic_steps(ev, lo, hi, step):
    """lo, lo + step, ... up to hi when the bounds are not all numbers but
    the count of steps is (Table[t, {t, 0, Pi, Pi/4}]); None otherwise."""
    count = ev.evaluate(E("Times", E("Plus", hi, E("Times", -1, lo)), E("Power", step, -1)))
    if not is_real_number(count):
        v = num_value(ev, count) if free_of_symbols(count) else None
        if not is_real_number(v):
            return None
        # a real this close to a whole number does not say on which side it is
        if abs(nb.float_of(v) - round(nb.float_of(v))) < 1e-9:
            return None
        count = v
    if nb.sign(count) < 0:
        return []
    k = int(math.floor(nb.float_of(count))) if not is_rational(count) else math.floor(count)
    if k > MAX_LIST:
        raise TooBig()
    return [ev.evaluate(E("Plus", lo, E("Times", i, step))) for i in range(k + 1)]


def _evaluate(ev, body):
    return ev.evaluate(body)


def with_binding(ev, var, value, body, run=_evaluate):
    if var is None:
        return run(ev, body)
    saved = ev.own.get(var)
    ev.own[var] = value
    try:
        return run(ev, body)
    finally:
        if saved is None:
            ev.own.pop(var, None)
        else:
            ev.own[var] = saved


def iterate(ev, body, iterators, name, combine, run=_evaluate):
    """The body's values over the iterators, each inner iterator's list
    combined; run(ev, body) evaluates one pass."""
    if not iterators:
        return [run(ev, body)]
    it = iterator_values(ev, iterators[0], name)
    if it is False:
        return None
    var, values = it
    if values is None:
        return None
    if name == "Table" and too_many(values, MAX_LIST):
        raise TooBig()
    out = []
    # a loop's passes give nothing to keep
    keep = out.append if name != "Do" else (lambda r: None)
    for v in values:
        if len(iterators) == 1:
            keep(with_binding(ev, var, v, body, run))
        else:
            def inner():
                return iterate(ev, body, iterators[1:], name, combine, run)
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
            keep(combine(r))
    return out


def iterator_variables(iterators):
    """The variables of iterators {x, ...} and {{x, ...}, ...}."""
    out = []
    for s in iterators:
        items = s.args if is_list(s) and s.args and all(is_list(t) for t in s.args) else (s,)
        for t in items:
            if is_list(t) and len(t.args) >= 2 and type(t.args[0]) is Symbol:
                out.append(t.args[0])
    return out


def local_variables(fn):
    """fn with the variables of its iterators (the arguments after the first)
    made local as Block makes them: their global values are not seen."""
    def localised(ev, ex):
        with block(ev, iterator_variables(ex.args[1:])):
            return fn(ev, ex)
    return localised
