"""Table and Sum over integer ranges with a body that is listable in the
innermost variable: the body is evaluated once with that variable bound to
the whole range (a packed list), which gives, by the Listable attribute,
the list of what each pass would give."""
from .expr import Expr, Symbol, LIST
from . import packed
from .registry import TABLE, has_attribute, LISTABLE
from .builtins.common import CONSTANTS, is_list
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
            if b is None or not has_attribute(h.name, LISTABLE) or b.hold_all or b.hold_first \
                    or b.hold_rest or ev.down.get(h) or x.packed is not None or h is LIST:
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
        r = _range_of(ev, it)
        if r is None:
            return None
        rs.append(r)
    names = [r[0] for r in rs]
    if len(set(names)) != len(names):
        return None
    inner = rs[-1]
    pk = packed.from_range(inner[1], inner[2], inner[3])
    if pk is None or not _listable_body(ev, body, inner[0], set(names[:-1])):
        return None
    return rs, pk


def _whole(ev, body, var, pk):
    r = with_binding(ev, var, packed.make(pk), body)
    if type(r) is not Expr or r.head is not LIST or len(r.args if r.packed is None else r.packed) \
            != len(pk):
        return None
    return r


def table(ev, body, iterators):
    """Table[body, iterators...] or None."""
    found = ranges(ev, iterators, body)
    if found is None:
        return None
    rs, pk = found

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
