"""Tokens of input text, and long runs of plain operands read in bulk.

Errors carry the zero-based index of the character at which they were found,
which the main loop hands back in its syntax packet.
"""
import re
from fractions import Fraction

from .expr import Expr, Symbol, BigReal, TIMES
from . import operators as ops


class SyntaxErr(Exception):
    def __init__(self, tag, text, pos):
        Exception.__init__(self, text)
        self.tag = tag
        self.text = text
        self.pos = pos


def incomplete(n):
    """The error of input that ends (at n) before its expression does."""
    return SyntaxErr("sntxi", "Incomplete expression; more input is needed.", n)


# token kinds
NUM, NAME, STR, OP, END, PAT, OUT, SLOT, FILE = (
    "num", "name", "str", "op", "end", "pat", "out", "slot", "file")

# The operator tokens by their first character, the longest first.
_TOKENS_AT = {}
for _op in ops.TOKENS:
    _TOKENS_AT.setdefault(_op[0], []).append(_op)


class Token:
    __slots__ = ("kind", "value", "pos", "end", "nl")

    def __init__(self, kind, value, pos, end, nl):
        self.kind = kind
        self.value = value
        self.pos = pos
        self.end = end
        self.nl = nl

    def __repr__(self):
        return "Token(%s,%r,%d)" % (self.kind, self.value, self.pos)


def _is_letter(c):
    return c.isalpha() or c == "$"


def _is_name_char(c):
    return c.isalnum() or c == "$" or c == "`"


# Named characters: \[Name] in names, strings and as operators.
_GREEK = ("Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi "
          "Omicron Pi Rho Sigma Tau Upsilon Phi Chi Psi Omega").split()
NAMED = {}
for _i, _g in enumerate(_GREEK):
    _code = 0x3B1 + _i + (1 if _i >= 17 else 0)   # no capital final sigma
    NAMED[_g] = chr(_code)
    NAMED["Capital" + _g] = chr(_code - 0x20)
NAMED.update({"Epsilon": "\u03f5", "CurlyEpsilon": "\u03b5", "Phi": "\u03d5",
              "CurlyPhi": "\u03c6", "FinalSigma": "\u03c2", "CurlyTheta": "\u03d1",
              "Infinity": "\u221e", "Degree": "\u00b0", "ExponentialE": "\uf74d",
              "ImaginaryI": "\uf74e", "Rule": "\uf522", "RuleDelayed": "\uf51f",
              "LessEqual": "\u2264", "GreaterEqual": "\u2265", "NotEqual": "\u2260",
              "Equal": "\uf431", "Times": "\u00d7", "Divide": "\u00f7",
              "RightArrow": "\u2192", "Element": "\u2208",
              "SZ": "\u00df", "Micro": "\u00b5", "Hbar": "\u210f", "Angstrom": "\u212b",
              "PlusMinus": "\u00b1", "Ellipsis": "\u2026", "Bullet": "\u2022",
              "Euro": "\u20ac", "Sterling": "\u00a3", "Yen": "\u00a5", "Cent": "\u00a2",
              "Copyright": "\u00a9", "ADoubleDot": "\u00e4", "ODoubleDot": "\u00f6",
              "UDoubleDot": "\u00fc", "CapitalADoubleDot": "\u00c4",
              "CapitalODoubleDot": "\u00d6", "CapitalUDoubleDot": "\u00dc",
              "EAcute": "\u00e9", "EGrave": "\u00e8", "AGrave": "\u00e0",
              "CCedilla": "\u00e7", "NTilde": "\u00f1", "LeftArrow": "\u2190",
              "UpArrow": "\u2191", "DownArrow": "\u2193", "LongRightArrow": "\u27f6",
              "DoubleRightArrow": "\u21d2", "Sqrt": "\u221a", "And": "\u2227",
              "Or": "\u2228", "Not": "\u00ac", "ForAll": "\u2200", "Exists": "\u2203",
              "PartialD": "\u2202", "Sum": "\u2211", "Product": "\u220f",
              "Integral": "\u222b", "EmptySet": "\u2205", "NotElement": "\u2209"})
# characters that stand for an operator, and names that are a built-in symbol
_CHAR_OPS = {"\uf522": "->", "\u2192": "->", "\uf51f": ":>", "\u2264": "<=", "\u2265": ">=",
             "\u2260": "!=", "\uf431": "==", "\u00d7": "*", "\u00f7": "/",
             "\u2208": "\u2208", "\u2227": "&&", "\u2228": "||", "\u00ac": "!"}
_CHAR_NAMES = {"\u03c0": "Pi", "\u221e": "Infinity", "\u00b0": "Degree", "\uf74d": "E",
               "\uf74e": "I"}
_LETTERLIKE = {"\u221e", "\u00b0", "\uf74d", "\uf74e"}


def _named_char(t, i):
    """The character of the \\[Name] at i and the index past it."""
    k = t.find("]", i + 2)
    c = NAMED.get(t[i + 2:k]) if k > 0 else None
    if c is None:
        raise SyntaxErr("sntxf", None, i)
    return c, k + 1


_ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "r": "\r",
            "b": "\b", "f": "\f", "\n": ""}


def show(text):
    """Text for a message: control and undecodable characters escaped."""
    out = []
    for ch in text:
        o = ord(ch)
        if o < 32 or o == 127 or 0xDC80 <= o <= 0xDCFF:
            out.append("\\.%02x" % (o & 0xFF))
        else:
            out.append(ch)
    return "".join(out)


_STRING_RUN = re.compile(r'[^"\\]*')
_COMMENT_MARK = re.compile(r"\(\*|\*\)")


def _comment_end(t, i):
    """Index just past the comment whose body starts at i (comments nest),
    or -1 when it never closes."""
    depth = 1
    while depth:
        m = _COMMENT_MARK.search(t, i)
        if m is None:
            return -1
        depth += 1 if m.group() == "(*" else -1
        i = m.end()
    return i


# Long flat runs of plain operands ("1+1+...+1", "{1, 2, ...}") are read a
# chunk at a time with one regular expression instead of a token at a time:
# a command of millions of terms took a minute on the token path. A run
# stops wherever the token path could read something other than a plain
# operand, and the token path reads on from there.
_CHUNK = 8192
_NAME_RE = r"[A-Za-z$][A-Za-z0-9$]*"
_DIGITS_RE = r"[0-9][0-9.]*(?:\*\^[+-]?[0-9]+)?"
_OPERAND_RE = _DIGITS_RE + "|" + _NAME_RE
_BLANKS = "[ \t\f\v]*"
_BLANKS_NL = "[ \t\f\v\r\n]*"
# sign, operand, blanks: a term of a sum
_TERM_RUN = re.compile(r"(?:[+-]%s(?:%s)%s){1,%d}" % (_BLANKS, _OPERAND_RE, _BLANKS, _CHUNK))
_SIGNS = re.compile(r"([+-])")
# operand, comma, blanks: an element of a list or an argument (inside
# brackets, so line ends are blanks)
_ITEM_RE = r'-?%s|%s|"[^"\\]*"' % (_DIGITS_RE, _NAME_RE)
_ITEM_RUN = re.compile(r"(?:(?:%s)%s,%s){1,%d}" % (_ITEM_RE, _BLANKS_NL, _BLANKS_NL, _CHUNK))
_ITEM = re.compile(r"(%s)%s," % (_ITEM_RE, _BLANKS_NL))
_ITEM_ONE = re.compile(r"(?:%s)%s,%s" % (_ITEM_RE, _BLANKS_NL, _BLANKS_NL))
_NUMBER = re.compile(r"([0-9]+(?:\.[0-9]*)?)(?:\*\^([+-]?[0-9]+))?\Z")
_SPACE = " \t\f\v\r\n"


def _operand(text):
    """The value of one operand of a run, or None where the token path must
    decide (a malformed number such as 1..2)."""
    p = text.strip(_SPACE)
    c = p[0]
    if c == '"':
        return p[1:-1]
    if c == "-":
        v = _operand(p[1:])
        return None if v is None else neg(v)
    if c.isdigit():
        m = _NUMBER.match(p)
        if m is None:
            return None
        mant, exp = m.groups()
        if exp is not None:
            return _real(mant, int(exp), None)
        return int(p) if "." not in p else _real(p, 0, None)
    return Symbol(p)


def _operands(pieces, run):
    """Values of the pieces of the chunk `run` up to the first that is not a
    plain operand."""
    try:
        # the common case: integers, for which int() does all the work
        return list(map(int, pieces))
    except ValueError:
        pass
    reals = _reals(pieces, run)
    if reals is not None:
        return reals
    out = []
    for p in pieces:
        v = _operand(p)
        if v is None:
            break
        out.append(v)
    return out


def _reals(pieces, run):
    """The values when every piece is a decimal with one point (the other
    common case, a machine-made list of reals), else None."""
    # Only numbers have points, and float() fails on a piece with two, or
    # with *^: as many points as pieces means a decimal in every piece.
    if run.count(".") != len(pieces):
        return None
    try:
        values = list(map(float, pieces))
    except ValueError:
        return None
    for k, p in enumerate(pieces):
        # more than 16 digits make an arbitrary-precision real
        if len(p) > 17 and len(p.strip(_SPACE + "-").replace(".", "").lstrip("0")) > 16:
            values[k] = _operand(p)
    return values


def _lone_sign(t, i):
    """A + or - at i that is an operator of its own (not ++, +=, -> ...)."""
    return i < len(t) and t[i] in "+-" and not (i + 1 < len(t) and t[i + 1] in "+-=>")


def _runs(t, i, run_re, take):
    """Reads chunk after chunk from i: take(t, i, m) gives the values of the
    chunk m and, when the run stops inside it, where the token path goes on."""
    out = []
    while True:
        m = run_re.match(t, i)
        if m is None:
            return out, i
        values, stop = take(t, i, m)
        out.extend(values)
        if stop is not None:
            return out, stop
        i = m.end()


def _terms(t, i, m):
    run = m.group()
    if "-" in run:
        parts = _SIGNS.split(run)     # "", sign, operand, sign, operand ...
        signs, pieces = parts[1::2], parts[2::2]
    else:
        signs, pieces = None, run[1:].split("+")
    whole = _lone_sign(t, m.end())
    if not whole:
        # the last operand may bind tighter to what follows (2*x, f[x])
        pieces.pop()
    values = _operands(pieces, run)
    if signs is not None:
        values = [neg(v) if s == "-" else v for s, v in zip(signs, values)]
    if whole and len(values) == len(pieces):
        return values, None
    return values, i + sum(1 + len(p) for p in pieces[:len(values)])


def _items(t, i, m):
    run = m.group()
    if '"' in run:
        pieces = _ITEM.findall(run)   # a string may hold a comma
    else:
        pieces = run.split(",")
        pieces.pop()
    values = _operands(pieces, run)
    if len(values) == len(pieces):
        return values, None
    for _ in values:
        i = _ITEM_ONE.match(t, i).end()
    return values, i


def terms_at(t, i):
    """The terms of a sum from the sign at i, each with its sign applied:
    (terms, end), end where the token path goes on."""
    return _runs(t, i, _TERM_RUN, _terms)


def items_at(t, i):
    """The elements of a list or the arguments of a call from i, each a
    plain operand followed by its comma: (items, end), end just past the
    last comma taken and the blanks after it."""
    return _runs(t, i, _ITEM_RUN, _items)


class Lexer:
    def __init__(self, text):
        self.text = text
        self.n = len(text)
        self.i = 0
        self.expect_file = False

    def skip_space(self):
        """Skip blanks and comments; tell whether a newline was passed."""
        t, n, i = self.text, self.n, self.i
        nl = False
        while i < n:
            c = t[i]
            if c == "\n" or c == "\r":
                # the host border exchanges CR and LF, so either ends a line
                nl = True
                i += 1
            elif c in " \t\f\v":
                i += 1
            elif c == "(" and i + 1 < n and t[i + 1] == "*":
                j = _comment_end(t, i + 2)
                if j < 0:
                    self.i = n
                    raise incomplete(n)
                i = j
            else:
                break
        self.i = i
        return nl

    def next(self):
        nl = self.skip_space()
        t, n, i = self.text, self.n, self.i
        if i >= n:
            return Token(END, None, n, n, nl)
        c = t[i]
        start = i
        if self.expect_file:
            self.expect_file = False
            if c == '"':
                value = self.read_string()
                return Token(FILE, value, start, self.i, nl)
            j = i
            while j < n and not t[j].isspace() and t[j] not in ";,)]}":
                j += 1
            if j == i:
                raise SyntaxErr("sntxf", None, i)
            self.i = j
            return Token(FILE, t[i:j], start, j, nl)
        if c.isdigit() or (c == "." and i + 1 < n and t[i + 1].isdigit()):
            return self.read_number(nl)
        if c == "\\" and t.startswith("\\[", i):
            ch, j = _named_char(t, i)
            if ch in _CHAR_OPS:
                self.i = j
                return Token(OP, _CHAR_OPS[ch], start, j, nl)
            if not (_is_letter(ch) or ch in _LETTERLIKE):
                raise SyntaxErr("sntxf", None, i)
            return self.read_name(nl)
        if c in _CHAR_OPS:
            self.i = i + 1
            return Token(OP, _CHAR_OPS[c], start, i + 1, nl)
        if _is_letter(c) or c == "_" or c in _LETTERLIKE:
            return self.read_name(nl)
        if c == '"':
            value = self.read_string()
            return Token(STR, value, start, self.i, nl)
        if c == "%":
            j = i + 1
            while j < n and t[j] == "%":
                j += 1
            if j == i + 1 and j < n and t[j].isdigit():
                k = j
                while k < n and t[k].isdigit():
                    k += 1
                self.i = k
                return Token(OUT, ("n", int(t[j:k])), start, k, nl)
            self.i = j
            return Token(OUT, ("back", j - i), start, j, nl)
        if c == "#":
            j = i + 1
            seq = j < n and t[j] == "#"
            if seq:
                j += 1
            k = j
            while k < n and t[k].isdigit():
                k += 1
            num = int(t[j:k]) if k > j else 1
            self.i = k
            return Token(SLOT, (seq, num), start, k, nl)
        # "/." before a digit is a division by a number such as .5
        if t.startswith("/.", i) and i + 2 < n and t[i + 2].isdigit():
            self.i = i + 1
            return Token(OP, "/", start, i + 1, nl)
        for op in _TOKENS_AT.get(c, ()):
            if t.startswith(op, i):
                self.i = i + len(op)
                return Token(OP, op, start, self.i, nl)
        raise SyntaxErr("sntxf", None, i)

    def read_string(self):
        t, n = self.text, self.n
        i = self.i + 1
        parts = []
        while True:
            j = _STRING_RUN.match(t, i).end()
            parts.append(t[i:j])
            if j >= n:
                self.i = n
                raise incomplete(n)
            if t[j] == '"':
                self.i = j + 1
                return "".join(parts)
            # backslash
            if j + 1 >= n:
                self.i = n
                raise incomplete(n)
            e = t[j + 1]
            if e in _ESCAPES:
                parts.append(_ESCAPES[e])
                i = j + 2
            elif e == "." and j + 3 < n + 0 and _hex(t[j + 2:j + 4], 2):
                parts.append(chr(int(t[j + 2:j + 4], 16)))
                i = j + 4
            elif e == ":" and _hex(t[j + 2:j + 6], 4):
                parts.append(chr(int(t[j + 2:j + 6], 16)))
                i = j + 6
            elif e == "[":
                ch, i = _named_char(t, j)
                parts.append(ch)
            elif e.isdigit() and _oct(t[j + 1:j + 4]):
                parts.append(chr(int(t[j + 1:j + 4], 8)))
                i = j + 4
            else:
                raise SyntaxErr("stresc", "Unknown string escape \\%s." % show(e), j)

    def read_name(self, nl):
        t, n, i = self.text, self.n, self.i
        start = i
        j = i
        chars = []
        while j < n:
            c = t[j]
            if _is_name_char(c) or c in _LETTERLIKE:
                chars.append(c)
                j += 1
            elif c == "\\" and t.startswith("\\[", j):
                ch, k = _named_char(t, j)
                if not (_is_name_char(ch) or ch in _LETTERLIKE):
                    break
                chars.append(ch)
                j = k
            else:
                break
        name = "".join(chars)
        name = _CHAR_NAMES.get(name, name)
        if j < n and t[j] == "_":
            k = j
            while k < n and t[k] == "_" and k - j < 3:
                k += 1
            blanks = k - j
            if k < n and t[k] == "_":
                raise SyntaxErr("sntxf", None, k)
            h = k
            while h < n and _is_name_char(t[h]):
                h += 1
            headname = t[k:h] if h > k and _is_letter(t[k]) else None
            if headname is None:
                h = k
            optional = False
            if h < n and t[h] == "." and not (h + 1 < n and (t[h + 1].isdigit() or t[h + 1] == ".")):
                optional = True
                h += 1
            self.i = h
            return Token(PAT, (name or None, blanks, headname, optional), start, h, nl)
        self.i = j
        return Token(NAME, name, start, j, nl)

    def read_number(self, nl):
        t, n, i = self.text, self.n, self.i
        start = i
        j = i
        while j < n and t[j].isdigit():
            j += 1
        if t.startswith("^^", j):
            base = int(t[i:j])
            k = j + 2
            while k < n and (t[k].isalnum()):
                k += 1
            digits = t[j + 2:k]
            if not 2 <= base <= 36 or not digits:
                raise SyntaxErr("sntxf", None, j)
            try:
                value = int(digits, base)
            except ValueError:
                raise SyntaxErr("sntxf", None, j + 2)
            self.i = k
            return Token(NUM, value, start, k, nl)
        real = False
        if j < n and t[j] == "." and not (j + 1 < n and t[j + 1] == "."):
            real = True
            j += 1
            while j < n and t[j].isdigit():
                j += 1
        mant = t[i:j]
        digits_prec = None
        if j < n and t[j] == "`":
            real = True
            k = j + 1
            if k < n and t[k] == "`":
                k += 1  # accuracy mark: read as precision
            m = k
            while m < n and (t[m].isdigit() or t[m] == "."):
                m += 1
            if m > k:
                try:
                    digits_prec = float(t[k:m])
                except ValueError:
                    raise SyntaxErr("sntxf", None, k)
            j = m
        exp = 0
        if t.startswith("*^", j):
            k = j + 2
            if k < n and t[k] in "+-":
                k += 1
            m = k
            while m < n and t[m].isdigit():
                m += 1
            if m == k:
                raise SyntaxErr("sntxf", None, j)
            exp = int(t[j + 2:m])
            j = m
            real = real or True
        self.i = j
        if not real:
            return Token(NUM, int(mant), start, j, nl)
        return Token(NUM, _real(mant, exp, digits_prec), start, j, nl)


def _real(mant, exp, digits_prec):
    """A machine real, or an arbitrary-precision one when a precision is
    marked or the digits ask for more than a machine real holds."""
    sig = len(mant.replace(".", "").lstrip("0")) or 1
    if digits_prec is None and sig > 16:
        digits_prec = sig
    # only the machine's own precision (x`15.95...) marks a machine real
    if digits_prec is None or abs(digits_prec - 15.954589770191003) < 1e-9:
        try:
            value = float(mant + "e" + str(exp))
        except OverflowError:
            value = float("inf")
        if 2.2250738585072014e-308 <= abs(value) < float("inf") or \
                value == 0 and not mant.strip("0."):
            return value
        # beyond the doubles' range (1.*^-400, 1.5*^400): a number of machine
        # precision, as N makes it, never a zero, a denormal or an infinity
        from .numbers import make_bigreal, machine_number
        return machine_number(make_bigreal(mant, exp, 17).value)
    from .numbers import make_bigreal
    return make_bigreal(mant, exp, digits_prec)


def _hex(s, k):
    return len(s) == k and all(c in "0123456789abcdefABCDEF" for c in s)


def _oct(s):
    return len(s) == 3 and all(c in "01234567" for c in s)


def neg(x):
    """-x for a number, else Times[-1, x]."""
    if isinstance(x, (int, float, Fraction)) and not isinstance(x, bool):
        return -x
    if isinstance(x, BigReal):
        from .numbers import neg_real
        return neg_real(x)
    return Expr(TIMES, (-1, x))
