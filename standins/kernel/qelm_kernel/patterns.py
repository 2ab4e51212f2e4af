"""Matching of patterns against expressions, and substitution of what they
bound."""
from .expr import (Expr, Symbol, same, head_name, TRUE, SEQUENCE, PATTERN, BLANK, BLANKSEQ,
                   BLANKNULL, CONDITION, PTEST, ALTS, OPTIONAL)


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
