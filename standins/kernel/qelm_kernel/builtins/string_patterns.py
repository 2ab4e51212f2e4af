"""String patterns as Python regular expressions: the one translation every
string function uses (StringReplace, StringCases, StringSplit...)."""
import re

from ..expr import Expr, Symbol, S, TRUE, RULE, RULED, LIST
from ..expr import PATTERN, BLANK, BLANKSEQ, BLANKNULL, PTEST, ALTS, CONDITION
from ..patterns import substitute
from .common import is_list

STRING_EXPRESSION = S("StringExpression")
REGULAR_EXPRESSION = S("RegularExpression")
REPEATED, REPEATED_NULL = S("Repeated"), S("RepeatedNull")
EXCEPT, SHORTEST, LONGEST = S("Except"), S("Shortest"), S("Longest")

# Classes of one character, and the other named string patterns.
ONE_CHARACTER = {
    "LetterCharacter": r"[^\W\d_]",
    "DigitCharacter": r"[0-9]",
    "WhitespaceCharacter": r"\s",
    "WordCharacter": r"[^\W_]",
    "PunctuationCharacter": r"[!-/:-@\[-`{-~]",
    "HexadecimalCharacter": r"[0-9a-fA-F]",
}
NAMED = dict(ONE_CHARACTER, **{
    "Whitespace": r"\s+",
    "NumberString": r"-?(?:\d+(?:\.\d*)?|\.\d+)",
    "StartOfString": r"\A",
    "EndOfString": r"\Z",
    "StartOfLine": r"(?m:^)",
    "EndOfLine": r"(?m:$)",
    "WordBoundary": r"\b",
})
# Tests of a run of characters that hold when they hold of each one.
CHARACTER_TESTS = {"LetterQ": r"[^\W\d_]", "DigitQ": r"[0-9]",
                   "UpperCaseQ": r"[^\W\d_a-z]", "LowerCaseQ": r"[^\W\d_A-Z]"}


class Unsupported(Exception):
    """A pattern a regular expression cannot state (a condition, a test of
    a whole run): the call stays unevaluated rather than guess."""


class _Translation:
    def __init__(self, ev, chars, prefix):
        self.ev, self.chars, self.prefix = ev, chars, prefix
        self.names = {}      # pattern symbol -> group name

    def group(self, name):
        g = "%s%d" % (self.prefix, len(self.names))
        self.names[name] = g
        return g

    def tr(self, p, lazy=False):
        t = type(p)
        if t is str:
            return re.escape(p)
        if t is Symbol:
            if p.name in NAMED:
                return NAMED[p.name]
            raise Unsupported()
        if t is not Expr:
            raise Unsupported()
        h, a = p.head, p.args
        q = "?" if lazy else ""
        if h is STRING_EXPRESSION:
            return "".join(self.tr(x, lazy) for x in a)
        if h is BLANK or h is BLANKSEQ or h is BLANKNULL:
            if a:
                raise Unsupported()
            return "." if h is BLANK else ".+" + q if h is BLANKSEQ else ".*" + q
        if h is PATTERN and len(a) == 2 and type(a[0]) is Symbol:
            if a[0] in self.names:
                return "(?P=%s)" % self.names[a[0]]
            inner = self.tr(a[1], lazy)
            return "(?P<%s>%s)" % (self.group(a[0]), inner)
        if h is ALTS or h is LIST:
            if not a:
                raise Unsupported()
            return "(?:%s)" % "|".join(self.tr(x, lazy) for x in a)
        if (h is REPEATED or h is REPEATED_NULL) and 1 <= len(a) <= 2:
            return "(?:%s)%s%s" % (self.tr(a[0], lazy), self.times(h, a), q)
        if h is SHORTEST and len(a) == 1:
            return self.tr(a[0], True)
        if h is LONGEST and len(a) == 1:
            return self.tr(a[0], False)
        if h is PTEST and len(a) == 2:
            return self.test(a[0], a[1], lazy)
        if h is EXCEPT and len(a) in (1, 2):
            no = self.one_character(a[0])
            yes = self.one_character(a[1]) if len(a) == 2 else "."
            return "(?:(?!%s)%s)" % (no, yes)
        if h is REGULAR_EXPRESSION and len(a) == 1 and type(a[0]) is str:
            return "(?:%s)" % a[0]
        raise Unsupported()

    def times(self, h, a):
        least = 1 if h is REPEATED else 0
        if len(a) == 1:
            return "+" if least else "*"
        n = a[1]
        if type(n) is int and n >= least:
            return "{%d,%d}" % (least, n)
        if is_list(n) and len(n.args) in (1, 2) and all(type(k) is int and k >= 0 for k in n.args):
            lo, hi = n.args[0], n.args[-1]
            if lo <= hi:
                return "{%d,%d}" % (lo, hi)
        raise Unsupported()

    def one_character(self, p):
        """The regular expression of p when p matches one character only."""
        if type(p) is str and len(p) == 1:
            return re.escape(p)
        if type(p) is Symbol and p.name in ONE_CHARACTER:
            return ONE_CHARACTER[p.name]
        if type(p) is Expr and (p.head is ALTS or p.head is LIST) and p.args:
            return "(?:%s)" % "|".join(self.one_character(x) for x in p.args)
        if type(p) is Expr and p.head is BLANK and not p.args:
            return "."
        if type(p) is Expr and p.head is PTEST and len(p.args) == 2 and \
                type(p.args[0]) is Expr and p.args[0].head is BLANK:
            return self.test(p.args[0], p.args[1], False)
        raise Unsupported()

    def test(self, p, f, lazy):
        name = None
        if type(p) is Expr and p.head is PATTERN and len(p.args) == 2 and type(p.args[0]) is Symbol:
            name, p = p.args
        if not (type(p) is Expr and p.head in (BLANK, BLANKSEQ, BLANKNULL) and not p.args):
            raise Unsupported()
        if p.head is BLANK:
            # a test of one character: the characters of the strings that pass it
            ok = [c for c in sorted(self.chars)
                  if self.ev.evaluate(Expr(f, (c,))) is TRUE]
            cls = "(?:%s)" % "|".join(re.escape(c) for c in ok) if ok else "(?!)"
        elif type(f) is Symbol and f.name in CHARACTER_TESTS:
            cls = CHARACTER_TESTS[f.name] + ("+" if p.head is BLANKSEQ else "*") + \
                ("?" if lazy else "")
        else:
            raise Unsupported()
        if name is None:
            return cls
        if name in self.names:
            return "(?P=%s)" % self.names[name]
        return "(?P<%s>%s)" % (self.group(name), cls)


class Compiled:
    """Patterns (with their right sides) as one regular expression: an
    alternative per pattern, tried in their order at each place."""

    def __init__(self, regex, parts):
        self.regex = regex
        # per pattern: (its group's number, symbol -> group name, right side
        # or None, whether it is a regular expression whose $n are its groups)
        self.parts = parts

    def scan(self, s, overlaps):
        if overlaps is ALL_OVERLAPS:
            # every substring that matches, the longer first at each start
            return [m for i in range(len(s)) for j in range(len(s), i, -1)
                    for m in (self.regex.fullmatch(s, i, j),) if m is not None]
        if not overlaps:
            return [m for m in self.regex.finditer(s) if m.end() > m.start()]
        out = []
        for i in range(len(s)):
            m = self.regex.match(s, i)
            if m is not None and m.end() > i:
                out.append(m)
        return out

    def at(self, s, i):
        return self.regex.match(s, i)

    def full(self, s, i=0):
        return self.regex.fullmatch(s, i) is not None

    def which(self, m):
        for part in self.parts:
            if m.group(part[0]) is not None:
                return part
        return self.parts[0]

    def ruled(self, m):
        """Whether the pattern that matched has a right side."""
        return self.which(m)[2] is not None

    def value(self, ev, m):
        """The right side of the pattern that matched, with what its named
        patterns took; the matched text for a pattern with no right side."""
        at, names, rhs, regular = self.which(m)
        if rhs is None:
            return m.group(at)
        b = {s: m.group(g) for s, g in names.items() if m.group(g) is not None}
        if regular:
            rhs = _dollars(rhs, m, at)
        return ev.evaluate(substitute(rhs, b))


def _dollars(x, m, at):
    """$0, $1... in the strings of a regular expression's right side."""
    if type(x) is str:
        return re.sub(r"\$(\d+)", lambda d: _group(m, at, int(d.group(1))), x)
    if type(x) is Expr:
        return Expr(_dollars(x.head, m, at), [_dollars(y, m, at) for y in x.args])
    return x


def _group(m, at, n):
    try:
        g = m.group(at + n)
    except IndexError:
        return ""
    return g or ""


def pattern_items(p, rules):
    """(lhs, rhs or None) for a pattern, a list of them, or (rules) a rule
    or a list of rules, or (rules MIXED) a list of both; None when p is not
    of that form."""
    items = p.args if is_list(p) else (p,)
    out = []
    for x in items:
        is_rule = type(x) is Expr and (x.head is RULE or x.head is RULED) and len(x.args) == 2
        if rules is not MIXED and rules != is_rule:
            return None
        out.append((x.args[0], x.args[1]) if is_rule else (x, None))
    if not out:
        return None
    if not rules and is_list(p):
        # a list of patterns is one pattern: any of them
        return [(p, None)]
    return out


MIXED = "rules among patterns"


def compile_patterns(ev, items, subjects, ignore_case=False):
    """A Compiled for the (lhs, rhs) items, or None when one of them is not
    a string pattern a regular expression can state."""
    chars = set()
    for s in subjects:
        chars.update(s)
    pieces, parts, number = [], [], 1
    for k, (lhs, rhs) in enumerate(items):
        tr = _Translation(ev, chars, "p%d_" % k)
        try:
            body = tr.tr(lhs)
            inner = re.compile(body).groups
        except Unsupported:
            return _searched(ev, items, chars, ignore_case)
        except (re.error, RecursionError):
            return None
        regular = type(lhs) is Expr and lhs.head is REGULAR_EXPRESSION
        pieces.append("(%s)" % body)
        parts.append((number, tr.names, rhs, regular))
        number += 1 + inner
    try:
        regex = re.compile("|".join(pieces), re.S | (re.I if ignore_case else 0))
    except (re.error, RecursionError):
        return None
    return Compiled(regex, parts)


# Overlaps -> All: every match at every start
ALL_OVERLAPS = "all"


def matches(c, s, overlaps=False):
    """The non-empty matches of c in s, left to right: without overlaps as
    a search goes on after each, with overlaps the first one at each start,
    with ALL_OVERLAPS all of them."""
    return c.scan(s, overlaps)


def joined(pieces):
    """Pieces of a string: one string when all are, else a StringExpression
    with neighbouring strings joined."""
    out = []
    for x in pieces:
        if type(x) is str and out and type(out[-1]) is str:
            out[-1] += x
        elif not (type(x) is str and x == ""):
            out.append(x)
    if all(type(x) is str for x in out):
        return "".join(out)
    if len(out) == 1:
        return out[0]
    return Expr(STRING_EXPRESSION, out)




# ------------------------------------------------------------------ what a regular expression cannot state
# A condition (p /; test) or a test of a whole run needs the evaluator while
# matching: such patterns are matched by trying, in the order a regular
# expression's search takes (the longest run first, alternatives in their
# order), with the pieces that need no evaluator still regular expressions.

class _Found:
    __slots__ = ("i", "j", "part", "bindings", "text")

    def __init__(self, i, j, part, bindings, text):
        self.i, self.j, self.part, self.bindings, self.text = i, j, part, bindings, text

    def start(self):
        return self.i

    def end(self):
        return self.j


class Searched:
    def __init__(self, parts):
        # per pattern: (matcher, right side or None)
        self.parts = parts

    def first(self, s, i, full=False):
        for k, (f, rhs) in enumerate(self.parts):
            for j, b in f(s, i, {}):
                if (j == len(s)) if full else j > i:
                    return _Found(i, j, k, b, s[i:j])
        return None

    def scan(self, s, overlaps):
        if overlaps is ALL_OVERLAPS:
            return [m for i in range(len(s)) for m in self.every(s, i)]
        out, i = [], 0
        while i < len(s):
            m = self.first(s, i)
            if m is None:
                i += 1
                continue
            out.append(m)
            i = i + 1 if overlaps else m.j
        return out

    def every(self, s, i):
        """A match for each end that one of the patterns reaches from i, in
        the order they are tried."""
        found = {}
        for k, (f, rhs) in enumerate(self.parts):
            for j, b in f(s, i, {}):
                if j > i and j not in found:
                    found[j] = _Found(i, j, k, b, s[i:j])
        return list(found.values())

    def at(self, s, i):
        return self.first(s, i)

    def full(self, s, i=0):
        return self.first(s, i, full=True) is not None or (i == len(s) and self._empty(s))

    def _empty(self, s):
        return any(j == len(s) for f, _ in self.parts for j, _ in f(s, len(s), {}))

    def ruled(self, m):
        return self.parts[m.part][1] is not None

    def value(self, ev, m):
        rhs = self.parts[m.part][1]
        if rhs is None:
            return m.text
        return ev.evaluate(substitute(rhs, m.bindings))


class _Matchers:
    """Each piece of a pattern as a function (s, i, bindings) giving the
    (end, bindings) it can match from i, in the order they are tried."""

    def __init__(self, ev, chars, flags):
        self.ev, self.chars, self.flags = ev, chars, flags

    def of(self, p, lazy=False):
        h = p.head if type(p) is Expr else None
        a = p.args if type(p) is Expr else ()
        if h is STRING_EXPRESSION:
            return self.sequence([self.of(x, lazy) for x in a])
        if h is PATTERN and len(a) == 2 and type(a[0]) is Symbol:
            return self.named(a[0], self.of(a[1], lazy))
        if h is CONDITION and len(a) == 2:
            return self.condition(self.of(a[0], lazy), a[1])
        if h is PTEST and len(a) == 2:
            return self.tested(self.of(a[0], lazy), a[1])
        if (h is ALTS or h is LIST) and a:
            return self.alternatives([self.of(x, lazy) for x in a])
        if h is SHORTEST and len(a) == 1:
            return self.of(a[0], True)
        if h is LONGEST and len(a) == 1:
            return self.of(a[0], False)
        if type(p) is Symbol and p.name in ("StartOfString", "EndOfString"):
            at_end = p.name == "EndOfString"
            return lambda s, i, b: iter([(i, b)] if i == (len(s) if at_end else 0) else [])
        # the rest holds no names: a regular expression
        tr = _Translation(self.ev, self.chars, "x")
        body = tr.tr(p, lazy)
        if tr.names:
            raise Unsupported()
        return self.regular(re.compile(body, self.flags), _widths(body, self.flags), lazy)

    @staticmethod
    def regular(r, widths, lazy):
        least, most = widths

        def f(s, i, b):
            if r.match(s, i) is None:
                return
            hi = min(len(s), i + most)
            ends = range(i + least, hi + 1) if lazy else range(hi, i + least - 1, -1)
            for j in ends:
                if r.fullmatch(s, i, j) is not None:
                    yield j, b
        return f

    @staticmethod
    def sequence(fs):
        def f(s, i, b, k=0):
            if k == len(fs):
                yield i, b
                return
            for j, b2 in fs[k](s, i, b):
                yield from f(s, j, b2, k + 1)
        return f

    @staticmethod
    def alternatives(fs):
        def f(s, i, b):
            for g in fs:
                yield from g(s, i, b)
        return f

    @staticmethod
    def named(name, g):
        def f(s, i, b):
            for j, b2 in g(s, i, b):
                text = s[i:j]
                if name in b2:
                    if b2[name] == text:
                        yield j, b2
                else:
                    b3 = dict(b2)
                    b3[name] = text
                    yield j, b3
        return f

    def condition(self, g, test):
        ev = self.ev
        return self.kept(g, lambda s, i, j, b: ev.evaluate(substitute(test, b)) is TRUE)

    def tested(self, g, test):
        ev = self.ev
        return self.kept(g, lambda s, i, j, b: ev.evaluate(Expr(test, (s[i:j],))) is TRUE)

    @staticmethod
    def kept(g, holds):
        def f(s, i, b):
            for j, b2 in g(s, i, b):
                if holds(s, i, j, b2):
                    yield j, b2
        return f


def _widths(body, flags):
    """The least and most characters a regular expression can match (the
    most bounded by any string's length)."""
    try:
        from re import _parser
        lo, hi = _parser.parse(body, flags).getwidth()
    except Exception:
        return 0, 1 << 62
    return lo, min(hi, 1 << 62)


def _searched(ev, items, chars, ignore_case):
    ms = _Matchers(ev, chars, re.S | (re.I if ignore_case else 0))
    try:
        return Searched([(ms.of(lhs), rhs) for lhs, rhs in items])
    except (Unsupported, re.error, RecursionError):
        return None
