"""Matching of patterns against expressions, and substitution of what they
bound."""
from fractions import Fraction
from itertools import combinations

from .expr import (Expr, Symbol, Cplx, same, head_of, TRUE, NULL, SEQUENCE, PATTERN, BLANK, BLANKSEQ,
                   BLANKNULL, CONDITION, PTEST, ALTS, OPTIONAL, RULE, RULED, LIST)
from .registry import ONE_IDENTITY

HOLD_PATTERN, VERBATIM, EXCEPT = Symbol("HoldPattern"), Symbol("Verbatim"), Symbol("Except")
LONGEST, SHORTEST = Symbol("Longest"), Symbol("Shortest")
REPEATED, REPEATED_NULL = Symbol("Repeated"), Symbol("RepeatedNull")
OPTIONS_PATTERN, OPTION_VALUE = Symbol("OptionsPattern"), Symbol("OptionValue")
PATTERN_SEQUENCE = Symbol("PatternSequence")
POWER = Symbol("Power")
RATIONAL, COMPLEX = Symbol("Rational"), Symbol("Complex")
MODULE, WITH, BLOCK = Symbol("Module"), Symbol("With"), Symbol("Block")
IF, HOLD = Symbol("If"), Symbol("Hold")
NOT_APPLIED = Symbol("$Failed")
OTHER_TERMS, OTHER_TERMS_BEFORE = Symbol("Terms$Other"), Symbol("Terms$Before")
_MARKS = (PATTERN, BLANK, BLANKSEQ, BLANKNULL, CONDITION, PTEST, ALTS, OPTIONAL,
          HOLD_PATTERN, LONGEST, SHORTEST, OPTIONS_PATTERN, VERBATIM, EXCEPT, REPEATED,
          REPEATED_NULL, PATTERN_SEQUENCE)

# Where OptionsPattern[] keeps the options it matched: not a symbol, so no
# substitution ever replaces a symbol of the right side by it.
OPTIONS_KEY = "\0options"

# The values an omitted x_. takes in these heads.
_DEFAULTS = {"Plus": 0, "Times": 1}

# Ways of sharing out the terms of a Flat or Orderless call tried before the
# match gives up: the count grows as 2^n with the terms.
ORDERLESS_BUDGET = 20000

ONE, SEQ1, SEQ0, OPT, OPTS, REP = range(6)


def _repeats(p):
    """(pattern, least, most) of p.. or p..., Repeated[p, max] and
    Repeated[p, {min, max}]; None for another form."""
    a = p.args
    lo = 0 if p.head is REPEATED_NULL else 1
    if len(a) == 1:
        return a[0], lo, None
    if len(a) == 2 and p.head is REPEATED:
        n = a[1]
        if type(n) is int and n >= 0:
            return a[0], min(lo, n), n
        if type(n) is Expr and n.head is LIST and 1 <= len(n.args) <= 2 and \
                all(type(k) is int and k >= 0 for k in n.args):
            return a[0], n.args[0], n.args[-1]
    return None


def is_pattern_free(e):
    if type(e) is not Expr:
        return True
    if e.head in _MARKS:
        return False
    return is_pattern_free(e.head) and all(is_pattern_free(a) for a in e.args)


# The ranks of the kinds of pattern, most specific first: a definition for
# a more specific pattern is tried before one for a more general one.
_LITERAL, _STRUCTURE = 0, 1
_BLANK_RANKS = {BLANK: 2, BLANKSEQ: 4, BLANKNULL: 6}


def _rank(p):
    """(rank of p's kind, whether it names a head, whether it has a test,
    p's core) of one pattern; None for the rank of one not ranked."""
    tested = False
    while type(p) is Expr and len(p.args) == 2 and p.head in (PATTERN, CONDITION, PTEST):
        if p.head is PATTERN:
            p = p.args[1]
        else:
            tested = True
            p = p.args[0]
    if type(p) is Expr and p.head is OPTIONAL and p.args:
        r, headed, t, core = _rank(p.args[0])
        return (None if r is None else r + 0.5), headed, t or tested, core
    if type(p) is Expr and p.head in _BLANK_RANKS:
        return _BLANK_RANKS[p.head], bool(p.args), tested, p
    if type(p) is Expr and p.head in (HOLD_PATTERN, VERBATIM) and len(p.args) == 1 and not tested:
        return _rank(p.args[0]) if p.head is HOLD_PATTERN else (_LITERAL, True, False, p.args[0])
    if is_pattern_free(p):
        return _LITERAL, True, tested, p
    if type(p) is Expr and p.head not in _MARKS:
        return _STRUCTURE, True, tested, p
    return None, False, tested, p


def compare_specific(a, b):
    """-1 if the pattern a is more specific than b, 1 if less, 0 if they
    are alike or cannot be compared (then the order given stands): a kind
    before a more general kind (a literal, a structure, a blank, a run);
    within a kind, a head or a test makes it more specific than it is
    without, while a head and a test cannot be compared."""
    ra, ha, ta, ca = _rank(a)
    rb, hb, tb, cb = _rank(b)
    if ra is None or rb is None:
        return 0
    if ra != rb:
        return -1 if ra < rb else 1
    if ra == _STRUCTURE and not ta and not tb and type(ca) is Expr and type(cb) is Expr:
        if same(ca.head, cb.head):
            return _compare_sequences(ca.args, cb.args)
        if not (is_pattern_free(ca.head) and is_pattern_free(cb.head)):
            return compare_specific(ca.head, cb.head)
        return 0
    if ra == _LITERAL or ra == _STRUCTURE:
        return 0 if ta == tb else (-1 if ta else 1)
    if (ha, ta) == (hb, tb):
        return 0
    if ha >= hb and ta >= tb:
        return -1
    if ha <= hb and ta <= tb:
        return 1
    return 0


def _alike(x, y):
    # blanks of the same kind, names aside: x_ and y_, x_Integer and _Real
    rx, ry = _rank(x), _rank(y)
    return rx[0] is not None and rx[0] >= 2 and rx[:3] == ry[:3]


def _has_sequence(ps):
    return any(element_kind(p)[0] != ONE for p in ps)


def _compare_sequences(xs, ys):
    if len(xs) != len(ys):
        # a fixed count of arguments before a run of any count
        sx, sy = _has_sequence(xs), _has_sequence(ys)
        return -1 if sy and not sx else 1 if sx and not sy else 0
    seen = set()
    for x, y in zip(xs, ys):
        c = compare_specific(x, y)
        if c == 0 and not same(x, y) and not _alike(x, y):
            return 0
        seen.add(c)
    seen.discard(0)
    return seen.pop() if len(seen) == 1 else 0


def default_of(head, position, count):
    """The default of an omitted argument of head, or None."""
    if type(head) is not Symbol:
        return None
    if head is POWER and count == 2 and position == 1:
        return 1
    return _DEFAULTS.get(head.name)


def element_kind(p):
    """(kind, name, head test, longest, test of each element) of one pattern
    in an argument list."""
    if type(p) is Expr and p.head is OPTIONAL and p.args:
        return OPT, None, None, False, None
    longest = False
    name = None
    test = None
    q = p
    if type(q) is Expr and q.head is CONDITION and len(q.args) == 2:
        q = q.args[0]     # the condition is tested once the run is bound
    if type(q) is Expr and q.head is PTEST and len(q.args) == 2:
        q, test = q.args
    for _ in range(2):
        if type(q) is Expr and q.head in (LONGEST, SHORTEST) and len(q.args) == 1:
            longest = q.head is LONGEST
            q = q.args[0]
        if type(q) is Expr and q.head is PATTERN and len(q.args) == 2 and type(q.args[0]) is Symbol:
            name = q.args[0]
            q = q.args[1]
    if type(q) is Expr and (q.head is BLANKSEQ or q.head is BLANKNULL):
        return ((SEQ1 if q.head is BLANKSEQ else SEQ0), name, (q.args[0] if q.args else None),
                longest, test)
    if type(q) is Expr and q.head is OPTIONS_PATTERN:
        # opts : OptionsPattern[] names the run of options it took
        return OPTS, name, q, False, None
    if type(q) is Expr and (q.head is REPEATED or q.head is REPEATED_NULL):
        r = _repeats(q)
        if r is not None:
            return REP, name, r, longest, test
    return ONE, None, None, False, None


def _is_option(x):
    if type(x) is Expr and (x.head is RULE or x.head is RULED) and len(x.args) == 2:
        return True
    return type(x) is Expr and x.head is LIST and all(_is_option(y) for y in x.args)


def _flat_options(items):
    out = []
    for x in items:
        if x.head is LIST:
            out.extend(_flat_options(x.args))
        else:
            out.append(x)
    return out


class Matcher:
    def __init__(self, ev):
        self.ev = ev

    # ---------------------------------------------------------------- rules

    def apply(self, lhs, rhs, e):
        """The right side for the first match of lhs whose conditions hold,
        or None."""
        for m in self.match(lhs, e, {}):
            r = self.right_side(lhs, rhs, m)
            if r is not None:
                return r
        return None

    def apply_to_terms(self, lhs, rhs, e):
        """A rule for h[...] applied to some of the terms of a longer call of
        a Flat and Orderless h, the others kept beside its value (as a + b
        -> x makes a + b + c into c + x); None if it does not apply."""
        if not (type(e) is Expr and type(lhs) is Expr and lhs.head is e.head
                and len(lhs.args) < len(e.args)):
            return None
        bi = self.ev.head_info(e.head) if type(e.head) is Symbol else None
        if bi is None or not bi.flat:
            return None
        others = Expr(PATTERN, (OTHER_TERMS, Expr(BLANKNULL, ())))
        if bi.orderless:
            pattern = Expr(e.head, lhs.args + (others,))
            for m in self.match(pattern, e, {}):
                r = self.right_side(lhs, rhs, m)
                if r is not None:
                    return Expr(e.head, (r,) + m[OTHER_TERMS].args)
            return None
        # Flat alone: a run of the terms, those before and after kept in place
        before = Expr(PATTERN, (OTHER_TERMS_BEFORE, Expr(BLANKNULL, ())))
        pattern = Expr(e.head, (before,) + lhs.args + (others,))
        for m in self.match(pattern, e, {}):
            r = self.right_side(lhs, rhs, m)
            if r is not None:
                return Expr(e.head, m[OTHER_TERMS_BEFORE].args + (r,) + m[OTHER_TERMS].args)
        return None

    def right_side(self, lhs, rhs, m):
        while type(rhs) is Expr and rhs.head is CONDITION and len(rhs.args) == 2:
            if self.ev.evaluate(self.fill(lhs, rhs.args[1], m)) is not TRUE:
                return None
            rhs = rhs.args[0]
        if type(rhs) is Expr and rhs.head in (MODULE, WITH, BLOCK) and len(rhs.args) == 2:
            body = rhs.args[1]
            if type(body) is Expr and body.head is CONDITION and len(body.args) == 2:
                return self.scoped_condition(lhs, rhs, body, m)
        return self.fill(lhs, rhs, m)

    def scoped_condition(self, lhs, rhs, body, m):
        """Module[{y = ...}, value /; test]: the test sees the local
        variables; the rule applies only if it holds."""
        # Block's values are gone once it ends: its value is taken inside
        held = Expr(LIST if rhs.head is BLOCK else HOLD, (body.args[0],))
        test = Expr(rhs.head, (rhs.args[0], Expr(IF, (body.args[1], held, NOT_APPLIED))))
        r = self.ev.evaluate(self.fill(lhs, test, m))
        if type(r) is Expr and r.head is held.head and len(r.args) == 1:
            return r.args[0]
        return None

    def fill(self, lhs, e, m):
        if OPTIONS_KEY in m:
            e = self.option_values(lhs, e, m[OPTIONS_KEY])
        return substitute(e, m, scoped=True)

    def option_values(self, lhs, e, found):
        given, defaults = found
        owner = lhs
        while type(owner) is Expr:
            owner = owner.head
        ev = self.ev

        def value(f, name):
            key = option_name(name)
            pools = [given, defaults] if f is owner else []
            pools.append(ev.options.get(f, ()))
            for pool in pools:
                for r in pool:
                    if option_name(r.args[0]) == key:
                        return r.args[1]
            ev.message("OptionValue", "optnf", "Option name %s not found in defaults for %s."
                       % (key, getattr(f, "name", f)))
            return name

        def walk(x):
            if type(x) is not Expr:
                return x
            if x.head is OPTION_VALUE and len(x.args) in (1, 2):
                f, name = (owner, x.args[0]) if len(x.args) == 1 else x.args
                if type(name) is Expr and name.head is LIST:
                    return Expr(LIST, [value(f, n) for n in name.args])
                return value(f, name)
            return Expr(walk(x.head), [walk(a) for a in x.args])
        return walk(e)

    # ---------------------------------------------------------------- matching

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
        if h is BLANK or h is BLANKSEQ or h is BLANKNULL:
            # a sequence pattern outside an argument list matches one element
            if not p.args or same(head_of(e), p.args[0]):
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
        if h is VERBATIM and len(p.args) == 1:
            if same(p.args[0], e):
                yield b
            return
        if h is EXCEPT and len(p.args) in (1, 2):
            # Except[c, p]: what p matches and c does not; no names bound by c
            if next(self.match(p.args[0], e, {}), None) is not None:
                return
            if len(p.args) == 1:
                yield b
            else:
                yield from self.match(p.args[1], e, b)
            return
        if h in (REPEATED, REPEATED_NULL) and p.args:
            # outside an argument list: one element
            r = _repeats(p)
            if r is not None and r[1] <= 1 and (r[2] is None or r[2] >= 1):
                yield from self.match(r[0], e, b)
            return
        if h in (OPTIONAL, HOLD_PATTERN, LONGEST, SHORTEST) and p.args:
            yield from self.match(p.args[0], e, b)
            return
        if type(e) is Expr:
            for b2 in self.match(h, e.head, b):
                yield from self.match_args(e.head, p.args, e.args, b2)
            if same(h, e.head):
                return
        if len(p.args) == 2 and (h is RATIONAL and type(e) is Fraction or
                                 h is COMPLEX and type(e) is Cplx):
            # numbers of two parts match as their head and parts
            parts = (e.numerator, e.denominator) if type(e) is Fraction else (e.re, e.im)
            yield from self.match_args(h, p.args, parts, b)
            return
        yield from self.match_absent(p, e, b)

    def match_absent(self, p, e, b):
        """h[x_., y] against an e that is not an h, for a OneIdentity h: the
        defaults taken, and the one argument left matched against e (a_. x
        matches x)."""
        args = p.args
        opt = [i for i, a in enumerate(args) if type(a) is Expr and a.head is OPTIONAL and a.args]
        if not opt or len(args) - len(opt) != 1:
            return
        bi = self.ev.head_info(p.head) if type(p.head) is Symbol else None
        if bi is None or ONE_IDENTITY not in bi.attributes:
            return
        b2 = self.take_defaults(p.head, args, opt, b)
        if b2 is None:
            return
        rest = next(a for i, a in enumerate(args) if i not in opt)
        yield from self.match(rest, e, b2)

    def take_defaults(self, head, args, which, b):
        b2 = dict(b)
        for i in which:
            v = self.optional_default(head, args[i], i, len(args))
            if v is None:
                return None
            name = pattern_name(args[i].args[0])
            if name is not None:
                if name in b2 and not same(b2[name], v):
                    return None
                b2[name] = v
        return b2

    def optional_default(self, head, p, position, count):
        if len(p.args) == 2:
            return p.args[1]
        given = self.ev.kept.get("Default")
        if given and type(head) is Symbol:
            # Default[f, i, n], else Default[f, i], else Default[f]
            for key in ((head, position + 1, count), (head, position + 1), (head,)):
                if key in given:
                    return given[key]
        return default_of(head, position, count)

    def match_args(self, head, ps, es, b):
        for p in ps:
            if type(p) is Expr and p.head is PATTERN_SEQUENCE:
                ps = _spliced(ps)
                break
        bi = self.ev.head_info(head) if type(head) is Symbol else None
        if bi is not None and bi.orderless:
            yield from self.match_orderless(head, ps, es, b, bi.flat)
        else:
            yield from self.match_seq(head, ps, 0, es, 0, b, bi is not None and bi.flat)

    def match_seq(self, head, ps, i, es, j, b, flat=False):
        if i == len(ps):
            if j == len(es):
                yield b
            return
        p = ps[i]
        kind, name, inner, longest, test = element_kind(p)
        if kind == ONE and not flat:
            if j < len(es):
                for b2 in self.match(p, es[j], b):
                    yield from self.match_seq(head, ps, i + 1, es, j + 1, b2, flat)
            return
        if kind == OPT:
            if j < len(es):
                for b2 in self.match(p.args[0], es[j], b):
                    yield from self.match_seq(head, ps, i + 1, es, j + 1, b2, flat)
            b2 = self.take_defaults(head, ps, (i,), b)
            if b2 is not None:
                yield from self.match_seq(head, ps, i + 1, es, j, b2, flat)
            return
        lo = 0 if kind in (SEQ0, OPTS) else 1
        hi = len(es) - j
        if kind == REP:
            lo = inner[1]
            hi = hi if inner[2] is None else min(hi, inner[2])
        sizes = range(lo, hi + 1)
        if longest:
            sizes = reversed(sizes)
        for k in sizes:
            items = es[j:j + k]
            for b2 in self.bind_run(head, p, kind, name, inner, test, items, b):
                yield from self.match_seq(head, ps, i + 1, es, j + k, b2, flat)

    def bind_run(self, head, p, kind, name, inner, test, items, b):
        """Bindings of the pattern p taking the run of arguments items."""
        if kind == ONE:
            # in a Flat head one blank takes several arguments as a call of it
            yield from self.match(p, items[0] if len(items) == 1 else Expr(head, items), b)
            return
        if kind == OPT:
            yield from self.match(p.args[0], items[0] if len(items) == 1 else Expr(head, items), b)
            return
        if kind == OPTS:
            if all(_is_option(x) for x in items):
                b2 = dict(b)
                given = _flat_options(items)
                defaults = inner.args[0] if inner.args else None
                defaults = _flat_options([defaults]) if _is_option(defaults) else []
                b2[OPTIONS_KEY] = (given, defaults)
                yield from self.bind_named_run(p, name, None, items, b2)
            return
        if kind == REP:
            for b1 in self.each_item(inner[0], items, 0, b):
                yield from self.bind_named_run(p, name, test, items, b1)
            return
        if inner is not None and not all(same(head_of(x), inner) for x in items):
            return
        yield from self.bind_named_run(p, name, test, items, b)

    def each_item(self, p, items, k, b):
        """Bindings of p matched by each of items in turn (a repeated
        pattern's names stand for the same expression each time)."""
        if k == len(items):
            yield b
            return
        for b2 in self.match(p, items[k], b):
            yield from self.each_item(p, items, k + 1, b2)

    def bind_named_run(self, p, name, test, items, b):
        if test is not None and not all(self.ev.evaluate(Expr(test, (x,))) is TRUE for x in items):
            return
        b2 = b
        if name is not None:
            val = Expr(SEQUENCE, items)
            if name in b:
                if not same(b[name], val):
                    return
            else:
                b2 = dict(b)
                b2[name] = val
        if p.head is CONDITION and self.ev.evaluate(substitute(p.args[1], b2)) is not TRUE:
            return
        yield b2

    def match_orderless(self, head, ps, es, b, flat):
        """The arguments shared out among the patterns in any order: the
        literal ones first, then each pattern in turn takes the fewest terms
        it can, the last one all that are left."""
        left = list(range(len(es)))
        rest = []
        for p in ps:
            if is_pattern_free(p):
                k = next((k for k in left if same(es[k], p)), None)
                if k is None:
                    return
                left.remove(k)
            else:
                rest.append(p)
        yield from self.share(head, rest, 0, es, tuple(left), b, flat, [ORDERLESS_BUDGET])

    def share(self, head, ps, i, es, left, b, flat, budget):
        if i == len(ps):
            if not left:
                yield b
            return
        p = ps[i]
        kind, name, inner, longest, test = element_kind(p)
        need = sum(0 if element_kind(q)[0] in (SEQ0, OPT, OPTS) or
                   (element_kind(q)[0] == REP and element_kind(q)[2][1] == 0) else 1
                   for q in ps[i + 1:])
        most = len(left) - need
        if kind == ONE or kind == OPT:
            sizes = list(range(1, most + 1)) if flat else ([1] if most >= 1 else [])
        elif kind == REP:
            hi = most if inner[2] is None else min(most, inner[2])
            sizes = list(range(inner[1], hi + 1))
            if longest:
                sizes.reverse()
        else:
            sizes = list(range(0 if kind in (SEQ0, OPTS) else 1, most + 1))
            if longest:
                sizes.reverse()
        if i == len(ps) - 1:
            sizes = [s for s in sizes if s == len(left)]
        for size in sizes:
            for pick in combinations(left, size):
                budget[0] -= 1
                if budget[0] < 0:
                    return
                items = tuple(es[k] for k in pick)
                others = tuple(k for k in left if k not in pick)
                for b2 in self.bind_run(head, p, kind, name, inner, test, items, b):
                    yield from self.share(head, ps, i + 1, es, others, b2, flat, budget)
        if kind == OPT:
            b2 = self.take_defaults(head, ps, (i,), b)
            if b2 is not None:
                yield from self.share(head, ps, i + 1, es, left, b2, flat, budget)


def _spliced(ps):
    # a PatternSequence among arguments stands for its patterns in a row
    out = []
    for p in ps:
        if type(p) is Expr and p.head is PATTERN_SEQUENCE:
            out.extend(_spliced(p.args))
        else:
            out.append(p)
    return tuple(out)


def pattern_name(p):
    if type(p) is Expr and p.head is PATTERN and p.args and type(p.args[0]) is Symbol:
        return p.args[0]
    return None


def option_name(x):
    return x.name if type(x) is Symbol else x


def substitute(e, b, scoped=False):
    """e with the symbols bound in b replaced; scoped, as a scoping
    construct puts its values into its body: a nested Function, Module or
    With keeps its own variables, and one that a value put in would capture
    is renamed x$."""
    if not b:
        return e
    t = type(e)
    if t is Symbol:
        return b.get(e, e)
    if t is not Expr:
        return e
    h = e.head
    if scoped and (h is FUNCTION or h is MODULE or h is WITH):
        own = _local_variables(e)
        if own is not None:
            return _into_scope(e, b, own)
    h = substitute(h, b, scoped)
    args = []
    changed = h is not e.head
    for a in e.args:
        s = substitute(a, b, scoped)
        if s is not a:
            changed = True
        if type(s) is Expr and s.head is SEQUENCE and type(a) is Symbol:
            args.extend(s.args)
            changed = True
        else:
            args.append(s)
    return Expr(h, args) if changed else e


FUNCTION, SET, SET_DELAYED = Symbol("Function"), Symbol("Set"), Symbol("SetDelayed")


def _occurs(s, e):
    if e is s:
        return True
    if type(e) is not Expr:
        return False
    return _occurs(s, e.head) or any(_occurs(s, a) for a in e.args)


def _local_variables(e):
    """The symbols a Function, Module or With makes its own, or None where
    the form names none."""
    a = e.args
    if e.head is FUNCTION:
        if len(a) < 2:
            return None
        params = a[0].args if type(a[0]) is Expr and a[0].head is LIST else (a[0],)
        return [p for p in params if type(p) is Symbol and p is not NULL] or None
    if len(a) != 2 or type(a[0]) is not Expr or a[0].head is not LIST:
        return None
    out = []
    for item in a[0].args:
        if type(item) is Expr and item.head in (SET, SET_DELAYED) and len(item.args) == 2:
            item = item.args[0]
        if type(item) is not Symbol:
            return None
        out.append(item)
    return out


def _into_scope(e, b, own):
    inner = {k: v for k, v in b.items() if k not in own and _occurs(k, e)}
    rename = {}
    for s in own:
        # a pure function whose body changes renames its parameters; Module
        # and With rename only a variable a value would capture
        if (inner and e.head is FUNCTION) or any(_occurs(s, v) for v in inner.values()):
            rename[s] = Symbol(s.name + "$")
    body = dict(inner)
    body.update(rename)
    a = e.args
    if e.head is FUNCTION:
        if not body:
            return e
        first = substitute(a[0], rename, True) if rename else a[0]
        return Expr(e.head, (first, substitute(a[1], body, True)) + tuple(a[2:]))
    specs = []
    for item in a[0].args:
        if type(item) is Symbol:
            specs.append(rename.get(item, item))
        else:
            # an initial value is outside the construct's scope
            var = item.args[0]
            specs.append(Expr(item.head, (rename.get(var, var), substitute(item.args[1], b, True))))
    specs = Expr(LIST, specs)
    if same(specs, a[0]) and not body:
        return e
    return Expr(e.head, (specs, substitute(a[1], body, True)))
