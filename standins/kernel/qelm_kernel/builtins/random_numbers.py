"""Pseudo-random numbers: RandomInteger, RandomReal, RandomComplex, RandomChoice,
RandomSample and SeedRandom. Each session has its own generator, seeded
afresh when the session starts."""
import random

from ..expr import Expr, Symbol, BigReal, E, NULL, RULE, Cplx, is_real_number
from .. import numbers as nb
from .. import packed
from ..printer import message_form
from ..registry import builtin, is_option
from .common import is_list, List, MAX_LIST, too_big, sympy_mod


def _generator(ev):
    g = ev.kept.get("Random")
    if g is None:
        g = ev.kept["Random"] = random.Random()
    return g


def _shape(dims_given):
    """The dimensions a count or a list of counts asks for; None if it is
    neither."""
    dims = list(dims_given.args) if is_list(dims_given) else [dims_given]
    if not dims or not all(type(d) is int and d >= 0 for d in dims):
        return None
    return dims


def _array(ev, dims, draw, pack=None):
    total = 1
    for d in dims:
        total *= d
    if total > MAX_LIST:
        return too_big(ev)

    def build(k):
        if k == len(dims):
            return draw()
        if pack is not None and k == len(dims) - 1 and dims[k] >= packed.PACK_AT:
            # a long row of machine numbers packed as it is drawn, not
            # looked over again by the evaluation
            row = List([draw() for _ in range(dims[k])])
            return pack(row) or row
        return List([build(k + 1) for _ in range(dims[k])])
    return build(0)


def _drawing(ev, ex, draw_for, pack=None):
    """f[range] or f[range, n] or f[range, {n1, n2...}]; draw_for(range) is
    the function giving one number, or None for a range it cannot use."""
    a = ex.args
    draw = draw_for(a[0] if a else None)
    if draw is None:
        return None
    if len(a) == 1 or not a:
        return draw()
    dims = _shape(a[1])
    return None if dims is None else _array(ev, dims, draw, pack)


def _pack_integers(row):
    """A row of integers that all fit a machine integer, packed."""
    pk = packed.packed_of(row)
    return None if pk is None else packed.make(pk)


@builtin("RandomInteger", args=(0, 2))
def _random_integer(ev, ex):
    g = _generator(ev)

    def draw_for(r):
        if r is None:
            lo, hi = 0, 1
        elif type(r) is int:
            lo, hi = (0, r) if r >= 0 else (r, 0)
        elif is_list(r) and len(r.args) == 2 and all(type(k) is int for k in r.args):
            lo, hi = r.args
        else:
            ev.message("RandomInteger", "unifr", "The endpoints specified by %s for the "
                       "endpoints of the discrete uniform distribution range are not "
                       "integers." % message_form(r))
            return None
        if lo > hi:
            lo, hi = hi, lo
        return lambda: g.randint(lo, hi)
    return _drawing(ev, ex, draw_for, _pack_integers)


def _real_endpoint(x):
    return nb.float_of(x) if is_real_number(x) else None


def _working_precision(ex):
    """The positional arguments and the digits WorkingPrecision asks for
    (None: machine numbers); None for another option or a bad value."""
    a = list(ex.args)
    digits = None
    while a and is_option(a[-1]):
        for rule in (a[-1].args if is_list(a[-1]) else (a[-1],)):
            name, v = rule.args
            if name is not Symbol("WorkingPrecision"):
                return None
            if v is Symbol("MachinePrecision"):
                digits = None
            elif is_real_number(v) and 1 <= nb.float_of(v) <= 10000:
                digits = nb.float_of(v)
            else:
                return None
        a.pop()
    return a, digits


def _uniform(g, digits):
    """A draw in [0, 1): a double, or a number of the digits with as many
    random bits."""
    if digits is None:
        return g.random
    bits = nb.bits(digits)
    m = nb.mp()

    def draw():
        with m.workprec(bits):
            return m.mpf(g.getrandbits(bits)) / (1 << bits)
    return draw


def _scaled(lo, hi, u, digits):
    if digits is None:
        return lambda: lo + (hi - lo) * u()
    m = nb.mp()

    def draw():
        with m.workprec(nb.bits(digits)):
            return BigReal(m.mpf(lo) + (m.mpf(hi) - m.mpf(lo)) * u(), digits)
    return draw


@builtin("RandomReal", args=(0, 2), options=True)
def _random_real(ev, ex):
    g = _generator(ev)
    given = _working_precision(ex)
    if given is None:
        return None
    args, digits = given
    u = _uniform(g, digits)

    def draw_for(r):
        if r is None:
            lo, hi = 0.0, 1.0
        elif is_list(r) and len(r.args) == 2:
            lo, hi = (_real_endpoint(ev.evaluate(E("N", k))) for k in r.args)
        else:
            lo, hi = 0.0, _real_endpoint(ev.evaluate(E("N", r)))
        if lo is None or hi is None:
            ev.message("RandomReal", "unifr", "The endpoints specified by %s for the endpoints "
                       "of the uniform distribution range are not real valued."
                       % message_form(r))
            return None
        return _scaled(lo, hi, u, digits)
    return _drawing(ev, Expr(ex.head, args), draw_for, packed.pack_reals if digits is None else None)


def _complex_endpoint(x):
    if is_real_number(x):
        return complex(nb.float_of(x))
    if type(x) is Cplx and is_real_number(x.re) and is_real_number(x.im):
        return complex(nb.float_of(x.re), nb.float_of(x.im))
    return None


@builtin("RandomComplex", args=(0, 2), options=True, only=(0, 2))
def _random_complex(ev, ex):
    g = _generator(ev)

    def draw_for(r):
        # uniform in the rectangle of the two corners; 0 and 1 + I by default
        if r is None:
            lo, hi = 0j, 1 + 1j
        elif is_list(r) and len(r.args) == 2:
            lo, hi = (_complex_endpoint(ev.evaluate(E("N", k))) for k in r.args)
        else:
            lo, hi = 0j, _complex_endpoint(ev.evaluate(E("N", r)))
        if lo is None or hi is None:
            return None
        return lambda: nb.cpx(lo.real + (hi.real - lo.real) * g.random(),
                              lo.imag + (hi.imag - lo.imag) * g.random())
    return _drawing(ev, ex, draw_for)


@builtin("RandomChoice", args=(1, 2))
def _random_choice(ev, ex):
    g = _generator(ev)

    def draw_for(r):
        if type(r) is Expr and r.head is RULE and len(r.args) == 2:
            # weights -> elements
            w, items = r.args
            if not (is_list(w) and is_list(items) and items.args and len(w.args) == len(items.args)):
                return None
            weights = [nb.float_of(x) if is_real_number(x) else -1.0 for x in w.args]
            if any(x < 0 for x in weights) or not sum(weights) > 0:
                return None
            items = items.args
            return lambda: g.choices(items, weights)[0]
        if not is_list(r) or not r.args:
            return None
        items = r.args
        return lambda: items[g.randrange(len(items))]
    return _drawing(ev, ex, draw_for)


@builtin("RandomPrime", args=(1, 2))
def _random_prime(ev, ex):
    g = _generator(ev)

    def draw_for(r):
        if type(r) is int:
            lo, hi = 2, r
        elif is_list(r) and len(r.args) == 2 and all(type(k) is int for k in r.args):
            lo, hi = r.args
        else:
            return None
        lo = max(lo, 2)
        sp = sympy_mod()
        if hi < lo or hi > 1 << 64 or sp.nextprime(lo - 1) > hi:
            # no prime in the range: left as it is
            return None
        if hi - lo <= 1000:
            primes = [p for p in range(lo, hi + 1) if sp.isprime(p)]
            return lambda: g.choice(primes)

        def draw():
            # from the session's generator, so that SeedRandom repeats it
            while True:
                x = g.randint(lo, hi)
                if sp.isprime(x):
                    return x
        return draw
    return _drawing(ev, ex, draw_for)


@builtin("RandomSample", args=(1, 2))
def _random_sample(ev, ex):
    a = ex.args
    if not is_list(a[0]):
        return None
    items = list(a[0].args)
    k = len(items) if len(a) == 1 else a[1]
    if type(k) is not int or k < 0:
        return None
    return List(_generator(ev).sample(items, min(k, len(items))))


@builtin("SeedRandom", args=(0, 2), options=True, only=(0, 1))
def _seed_random(ev, ex):
    a = ex.args
    g = _generator(ev)
    if not a:
        g.seed()
    elif type(a[0]) is int or type(a[0]) is str:
        g.seed(a[0])
    else:
        return None
    return NULL
