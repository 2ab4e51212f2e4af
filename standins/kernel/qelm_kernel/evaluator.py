"""Evaluation: the rewrite loop, definitions, patterns and the canonical
forms of Plus, Times and Power."""
import sys
from fractions import Fraction

from .expr import (Expr, Symbol, BigReal, Cplx, E, same, is_number, is_exact,
                   is_real_number, is_rational, head_name, norm_rational, NULL, TRUE, FALSE,
                   LIST, FAILED, boolean)
from . import numbers as nb
from .printer import message_form
from .abort import AbortEvaluation

sys.setrecursionlimit(max(sys.getrecursionlimit(), 200000))

PLUS, TIMES, POWER = Symbol("Plus"), Symbol("Times"), Symbol("Power")
SEQUENCE, HOLD = Symbol("Sequence"), Symbol("Hold")
INFINITY, CINFINITY, INDET = Symbol("Infinity"), Symbol("ComplexInfinity"), Symbol("Indeterminate")
RULE, RULED = Symbol("Rule"), Symbol("RuleDelayed")
PATTERN, BLANK, BLANKSEQ, BLANKNULL = Symbol("Pattern"), Symbol("Blank"), Symbol("BlankSequence"), Symbol("BlankNullSequence")
CONDITION, PTEST, ALTS, OPTIONAL = Symbol("Condition"), Symbol("PatternTest"), Symbol("Alternatives"), Symbol("Optional")
RECURSION_LIMIT = 1024
ITERATION_LIMIT = 4096


# Abort[] and the host's abort end the evaluation the same way.
Abort = AbortEvaluation


class QuitKernel(Exception):
    pass


# The evaluator that the canonical builders report messages to.
current = None


def message(sym, tag, text):
    if current is not None:
        current.message(sym, tag, text)


# ---------------------------------------------------------------- ordering

def _name_key(s):
    return tuple((c.lower(), c.isupper()) for c in s)


def order_key(e):
    """Sort key approximating the canonical order of Orderless heads."""
    if is_number(e):
        if type(e) is Cplx:
            return (0, _num_key(e.re), _num_key(e.im))
        return (0, _num_key(e), 0)
    if type(e) is Expr and e.head is TIMES and e.args and is_number(e.args[0]):
        return (1, factor_key(e), order_key(e.args[0]))
    return (1, factor_key(e), (0, 1, 0))


def _num_key(x):
    if type(x) is BigReal:
        return float(x.value)
    if type(x) is Cplx:
        return float(nb.float_of(x.re))
    return x


def factor_key(e):
    """A term as its (base, exponent) pairs from the last factor on, which
    puts x before x*y, x^2 before y and x^2*y before x*y^2."""
    if type(e) is Expr and e.head is TIMES:
        return tuple(_pair(f) for f in reversed(e.args) if not is_number(f))
    return (_pair(e),)


def _pair(f):
    if type(f) is Expr and f.head is POWER and len(f.args) == 2:
        return (atom_key(f.args[0]), order_key(f.args[1]))
    return (atom_key(f), (0, 1, 0))


def atom_key(e):
    t = type(e)
    if is_number(e):
        return (0, order_key(e))
    if t is str:
        return (1, _name_key(e))
    if t is Symbol:
        return (2, _name_key(e.name))
    if t is Expr:
        if e.head is POWER or e.head is TIMES:
            return (3, factor_key(e))
        return (4, atom_key(e.head), len(e.args), tuple(order_key(a) for a in e.args))
    return (5, str(e))


def sort_key(e):
    """General canonical order (Sort, Orderless)."""
    return order_key(e)


def _safe_sorted(items, key):
    try:
        return sorted(items, key=key)
    except TypeError:
        return sorted(items, key=lambda x: repr(key(x)))


# ---------------------------------------------------------------- builders

def is_inf(x):
    return x is INFINITY or (type(x) is Expr and x.head is TIMES and len(x.args) == 2
                             and is_real_number(x.args[0]) and x.args[1] is INFINITY)


def splice(h, args):
    """Nested calls of h with their arguments in their place: what Flat means."""
    out = []
    for a in args:
        if type(a) is Expr and a.head is h:
            out.extend(a.args)
        else:
            out.append(a)
    return out


def build_plus(args):
    if len(args) > 2 and set(map(type, args)) == {int}:
        # long sums of integers (machine-made commands): one addition
        return sum(args)
    flat = splice(PLUS, args)
    num = 0
    inexact = False
    terms = {}
    order = []
    special = []
    for a in flat:
        if is_number(a):
            if not is_exact(a):
                inexact = True
            num = nb.add(num, a)
            continue
        if a is INDET:
            return INDET
        if a is CINFINITY:
            special.append(a)
            continue
        c, t = split_coeff(a)
        key = t
        if key in terms:
            terms[key] = nb.add(terms[key], c)
        else:
            terms[key] = c
            order.append(key)
    if special:
        if len(special) > 1 or any(t is INFINITY for t in order):
            message("Infinity", "indet", "Indeterminate expression %s encountered."
                    % message_form(Expr(PLUS, flat)))
            return INDET
        return CINFINITY
    if INFINITY in terms:
        c = terms[INFINITY]
        if nb.is_zero(c):
            message("Infinity", "indet", "Indeterminate expression %s encountered."
                    % message_form(Expr(PLUS, [t for t in flat if is_inf(t)])))
            return INDET
        if is_real_number(c):
            num = 0
            inexact = False
            terms[INFINITY] = 1 if nb.sign(c) > 0 else -1
    out = []
    for t in order:
        c = terms[t]
        if nb.is_zero(c) and is_exact(c):
            continue
        if nb.is_zero(c):
            inexact = True
            continue
        out.append(make_term(c, t))
    if not (nb.is_zero(num) and is_exact(num)) or (inexact and not out):
        out.append(num)
    elif inexact and is_exact(num):
        pass
    if not out:
        return 0
    if len(out) == 1:
        return out[0]
    return Expr(PLUS, _safe_sorted(out, order_key))


def split_coeff(a):
    if type(a) is Expr and a.head is TIMES and a.args and is_number(a.args[0]):
        rest = a.args[1:]
        return a.args[0], rest[0] if len(rest) == 1 else Expr(TIMES, rest)
    return 1, a


def make_term(c, t):
    if c == 1 and type(c) is int:
        return t
    if type(t) is Expr and t.head is TIMES:
        return Expr(TIMES, (c,) + t.args)
    return Expr(TIMES, (c, t))


def split_power(a):
    if type(a) is Expr and a.head is POWER and len(a.args) == 2:
        return a.args[0], a.args[1]
    return a, 1


def build_times(args):
    flat = splice(TIMES, args)
    num = 1
    bases = {}
    order = []
    zero = None
    cinf = False
    inf = False
    for a in flat:
        if is_number(a):
            if nb.is_zero(a):
                zero = a if zero is None or is_exact(zero) else zero
            num = nb.mul(num, a)
            continue
        if a is INDET:
            return INDET
        if a is CINFINITY:
            cinf = True
            continue
        if a is INFINITY:
            inf = True
            continue
        b, x = split_power(a)
        if is_number(b) and is_number(x) and type(x) is not int:
            key = b
        else:
            key = b
        if key in bases and not (is_number(b) and not is_exact(b)):
            bases[key] = add_exponents(bases[key], x)
        elif key in bases:
            bases[key] = add_exponents(bases[key], x)
        else:
            bases[key] = x
            order.append(key)
    if zero is not None:
        if cinf or inf:
            message("Infinity", "indet", "Indeterminate expression %s encountered."
                    % message_form(Expr(TIMES, flat)))
            return INDET
        # 0 times anything finite; an inexact zero stays inexact
        return zero if not is_exact(zero) else 0
    out = []
    for b in order:
        x = bases[b]
        if is_exact(x) and x == 0:
            continue
        p = build_power(b, x) if (is_number(b) or type(x) is not int) else \
            (b if x == 1 else Expr(POWER, (b, x)))
        if is_number(p):
            num = nb.mul(num, p)
        elif type(p) is Expr and p.head is TIMES:
            for f in p.args:
                if is_number(f):
                    num = nb.mul(num, f)
                else:
                    out.append(f)
        else:
            out.append(p)
    if cinf:
        return CINFINITY
    if inf:
        if is_real_number(num):
            s = nb.sign(num)
            num = 1 if s > 0 else -1
        out.append(INFINITY)
    # 1/2 * 2^(1/2) is 2^(-1/2): a rational's denominator absorbs a root of itself
    if type(num) is Fraction:
        for i, f in enumerate(out):
            if type(f) is Expr and f.head is POWER and f.args[0] == num.denominator \
                    and type(f.args[0]) is int and type(f.args[1]) is Fraction and 0 < f.args[1] < 1:
                out[i] = Expr(POWER, (f.args[0], f.args[1] - 1))
                num = num.numerator
                break
    if not out:
        return num
    if num == -1 and type(num) is int and len(out) == 1 and type(out[0]) is Expr \
            and out[0].head is PLUS:
        # -(a + b) is -a - b
        return build_plus([build_times([-1, t]) for t in out[0].args])
    out = _safe_sorted(out, order_key)
    if not (num == 1 and type(num) is int):
        out.insert(0, num)
    if len(out) == 1:
        return out[0]
    return Expr(TIMES, out)


def add_exponents(a, b):
    if is_number(a) and is_number(b):
        return nb.add(a, b)
    return build_plus([a, b])


def build_power(b, x):
    """Power with the simplifications that need no algebra library, or the
    library's answer for exact roots."""
    if type(x) is int:
        if x == 1:
            return b
        if x == 0:
            if is_number(b) and nb.is_zero(b):
                message("Power", "indet", "Indeterminate expression 0^0 encountered.")
                return INDET
            if b is INFINITY or b is CINFINITY or is_inf(b):
                message("Power", "indet", "Indeterminate expression %s encountered."
                        % message_form(Expr(POWER, (b, 0))))
                return INDET
            return 1 if is_exact(b) or not is_number(b) else nb.numeric(1, nb.digits_of(b))
    if is_number(b) and is_number(x):
        if nb.is_zero(b):
            if type(x) is Cplx:
                return None
            s = nb.sign(x)
            if s < 0:
                message("Power", "infy", "Infinite expression %s encountered."
                        % ("1/" + message_form(b) if x == -1 else "1/" + message_form(b) + "^" + message_form(-x)))
                return CINFINITY
            if s == 0:
                message("Power", "indet", "Indeterminate expression %s encountered."
                        % message_form(Expr(POWER, (b, x))))
                return INDET
            return b if is_exact(x) else (0.0 if type(b) is int else b)
        if is_exact(b) and type(x) is int:
            return nb.int_power(b, x)
        if not is_exact(b) or not is_exact(x):
            r = nb.inexact_power(b, x)
            if r is not None:
                return r
        if is_exact(b) and type(x) is Fraction and type(b) is not Cplx:
            return exact_root(b, x)
        return Expr(POWER, (b, x))
    if b is INFINITY and is_real_number(x):
        s = nb.sign(x)
        return INFINITY if s > 0 else 0
    if b is CINFINITY and is_real_number(x):
        return CINFINITY if nb.sign(x) > 0 else 0
    if type(b) is Expr and b.head is POWER and type(x) is int:
        return build_power(b.args[0], mul_exponents(b.args[1], x))
    if type(b) is Expr and b.head is POWER and is_number(x) and is_real_number(b.args[1]) \
            and is_rational(b.args[1]) and -1 <= b.args[1] <= 1 and is_real_number(x):
        # (x^a)^b = x^(a b) for -1 <= a <= 1 and real b
        return build_power(b.args[0], mul_exponents(b.args[1], x))
    if type(b) is Expr and b.head is TIMES and type(x) is int:
        return build_times([build_power(f, x) for f in b.args])
    if b == 1 and type(b) is int:
        return 1
    if b is Symbol("E") and type(x) is Expr and x.head is Symbol("Log") and len(x.args) == 1:
        return x.args[0]
    return Expr(POWER, (b, x))


def mul_exponents(a, b):
    if is_number(a) and is_number(b):
        return nb.mul(a, b)
    return build_times([a, b])


def exact_root(b, x):
    """A rational to a non-integer rational power, with the perfect powers
    taken out as the language does: 8^(1/2) is 2*2^(1/2), (-8)^(1/3) is
    2*(-1)^(1/3), 4^(1/3) is 2^(2/3), (2/3)^(1/2) stays."""
    q = Fraction(b)
    if q > 0 and x < 0:
        b, x, q = nb.reciprocal(b), -x, 1 / q
    k = x.numerator // x.denominator
    f = x - k
    cn, mn = _take_powers(abs(q.numerator), f.denominator)
    cd, md = _take_powers(q.denominator, f.denominator)
    coeff = nb.mul(nb.int_power(b, k), norm_rational(Fraction(cn, cd) ** f.numerator))
    factors = []
    if q < 0:
        # (-c^n m)^f is c^(n f) (-m)^f for c > 0; the sign stays with what is left
        if f.denominator == 2:
            coeff = nb.mul(coeff, Cplx(0, 1))
        else:
            factors.append(Expr(POWER, (-norm_rational(Fraction(mn, md)), f)))
            mn = md = 1
    if md == 1 and mn != 1:
        coeff = _reduced_power(mn, f, 1, coeff, factors)
    elif mn == 1 and md != 1:
        coeff = _reduced_power(md, f, -1, coeff, factors)
    elif mn != 1:
        factors.append(Expr(POWER, (Fraction(mn, md), f)))
    if not factors:
        return coeff
    if coeff == 1 and type(coeff) is int:
        return factors[0] if len(factors) == 1 else Expr(TIMES, factors)
    return Expr(TIMES, [coeff] + factors)


def _reduced_power(m, f, sign, coeff, factors):
    """m^(sign*f), m a perfect power rewritten on its root; gives the new
    coefficient and appends the power that is left."""
    c, j = _perfect_power(m)
    e = f * j
    k = e.numerator // e.denominator
    e -= k
    coeff = nb.mul(coeff, nb.int_power(c, sign * k))
    if e:
        cn, mn = _take_powers(c, e.denominator)
        coeff = nb.mul(coeff, nb.int_power(cn, sign * e.numerator))
        if mn != 1 and mn != c:
            return _reduced_power(mn, e, sign, coeff, factors)
        if mn != 1:
            factors.append(Expr(POWER, (mn, sign * e)))
    return coeff


_SMALL_PRIMES = [p for p in range(2, 1000) if all(p % d for d in range(2, int(p ** 0.5) + 1))]


def _take_powers(n, q):
    """(a, m) with n = a^q * m: the q-th powers of small primes and a cofactor
    that is a q-th power go into a."""
    a, m = 1, n
    for p in _SMALL_PRIMES:
        pq = p ** q
        if pq > m:
            break
        while m % pq == 0:
            m //= pq
            a *= p
    r = int_root(m, q)
    if r is not None and r > 1:
        return a * r, 1
    return a, m


def _perfect_power(n):
    """(c, j) with n = c^j and j as large as it can be."""
    limit = n.bit_length() if n.bit_length() <= 2000 else 64
    for j in _SMALL_PRIMES:
        if j > limit:
            break
        r = int_root(n, j)
        if r is not None and r > 1:
            c, i = _perfect_power(r)
            return c, i * j
    return n, 1


def int_root(n, k):
    """The exact k-th root of n >= 0, or None."""
    if n < 2:
        return n
    if n.bit_length() <= 900 and n.bit_length() // k < 50:
        r = int(round(n ** (1.0 / k)))
    else:
        r = 1 << -(-n.bit_length() // k)
        while True:
            s = ((k - 1) * r + n // r ** (k - 1)) // k
            if s >= r:
                break
            r = s
    for c in (r - 1, r, r + 1):
        if c >= 0 and c ** k == n:
            return c
    return None


# ---------------------------------------------------------------- patterns

def is_pattern_free(e):
    if type(e) is not Expr:
        return True
    if e.head in (PATTERN, BLANK, BLANKSEQ, BLANKNULL, CONDITION, PTEST, ALTS, OPTIONAL):
        return False
    return is_pattern_free(e.head) and all(is_pattern_free(a) for a in e.args)


class Matcher:
    def __init__(self, ev):
        self.ev = ev

    def match(self, p, e, b):
        """Generator of binding dictionaries extending b."""
        if type(p) is not Expr:
            if same(p, e):
                yield b
            return
        h = p.head
        if h is PATTERN and len(p.args) == 2 and type(p.args[0]) is Symbol:
            name = p.args[0]
            for b2 in self.match(p.args[1], e, b):
                if name in b2:
                    if same(b2[name], e):
                        yield b2
                else:
                    b3 = dict(b2)
                    b3[name] = e
                    yield b3
            return
        if h is BLANK:
            if not p.args or same(head_of_sym(e), p.args[0]):
                yield b
            return
        if h is BLANKSEQ or h is BLANKNULL:
            # a sequence pattern outside an argument list matches one element
            if not p.args or same(head_of_sym(e), p.args[0]):
                yield b
            return
        if h is CONDITION and len(p.args) == 2:
            for b2 in self.match(p.args[0], e, b):
                if self.ev.evaluate(substitute(p.args[1], b2)) is TRUE:
                    yield b2
            return
        if h is PTEST and len(p.args) == 2:
            for b2 in self.match(p.args[0], e, b):
                if self.ev.evaluate(Expr(p.args[1], (e,))) is TRUE:
                    yield b2
            return
        if h is ALTS:
            for alt in p.args:
                yield from self.match(alt, e, b)
            return
        if h is OPTIONAL and p.args:
            yield from self.match(p.args[0], e, b)
            return
        if type(e) is not Expr:
            return
        for b2 in self.match(h, e.head, b):
            yield from self.match_seq(p.args, 0, e.args, 0, b2)

    def match_seq(self, ps, i, es, j, b):
        if i == len(ps):
            if j == len(es):
                yield b
            return
        p = ps[i]
        kind, name, inner = seq_kind(p)
        if kind:
            lo = 1 if kind == 1 else 0
            for k in range(lo, len(es) - j + 1):
                items = es[j:j + k]
                if inner is not None and not all(same(head_of_sym(x), inner) for x in items):
                    break
                b2 = b
                if name is not None:
                    val = Expr(SEQUENCE, items)
                    if name in b:
                        if not same(b[name], val):
                            continue
                    else:
                        b2 = dict(b)
                        b2[name] = val
                yield from self.match_seq(ps, i + 1, es, j + k, b2)
            return
        if j < len(es):
            for b2 in self.match(p, es[j], b):
                yield from self.match_seq(ps, i + 1, es, j + 1, b2)
        elif type(p) is Expr and p.head is OPTIONAL and len(p.args) == 2:
            pat = p.args[0]
            if type(pat) is Expr and pat.head is PATTERN:
                b2 = dict(b)
                b2[pat.args[0]] = p.args[1]
                yield from self.match_seq(ps, i + 1, es, j, b2)


def seq_kind(p):
    name = None
    q = p
    if type(q) is Expr and q.head is PATTERN and len(q.args) == 2:
        name = q.args[0]
        q = q.args[1]
    if type(q) is Expr and (q.head is BLANKSEQ or q.head is BLANKNULL):
        return (1 if q.head is BLANKSEQ else 2), name, (q.args[0] if q.args else None)
    return 0, None, None


def head_of_sym(e):
    if type(e) is Expr:
        return e.head
    return Symbol(head_name(e))


def substitute(e, b):
    if not b:
        return e
    t = type(e)
    if t is Symbol:
        return b.get(e, e)
    if t is not Expr:
        return e
    h = substitute(e.head, b)
    if h is Symbol("Function") or h is Symbol("Module") or h is Symbol("Block") \
            or h is Symbol("With") or h is Symbol("Table") or h is Symbol("Sum"):
        pass
    args = []
    changed = h is not e.head
    for a in e.args:
        s = substitute(a, b)
        if s is not a:
            changed = True
        if type(s) is Expr and s.head is SEQUENCE and type(a) is Symbol:
            args.extend(s.args)
            changed = True
        else:
            args.append(s)
    if not changed:
        return e
    return Expr(h, args)
