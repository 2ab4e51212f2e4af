"""Two-dimensional output-form text: powers with their exponent on the line
above, fractions over a bar, machine reals to 6 significant digits, lines
broken at the page width.

The layout is made of boxes: a box is lines of one width and the index of
its baseline (the line that lines up with its neighbours'). Forms that lay
out their own text (a matrix, a table) register a function in LAYOUTS that
makes a box of their expression with the functions here.
"""
import math
from fractions import Fraction

from .expr import Expr, Symbol, BigReal, Cplx, is_real_number
from . import numbers as nb
from . import printer as pr
from .printer import (P_PLUS, P_TIMES, P_MINUS, P_POWER, P_APPLY, P_ATOM, INFIX,
                      RIGHT_ASSOC)

PAGE_WIDTH = 78

# head name -> function(expr, layout) giving a Box; layout(x) lays out a part
LAYOUTS = {}

_TIMES, _POWER = Symbol("Times"), Symbol("Power")
_I = Symbol("I")


class Box:
    __slots__ = ("lines", "base", "parts", "glue")

    def __init__(self, lines, base=0, parts=None, glue=False):
        self.lines = lines
        self.base = base
        # the boxes side by side that make this one, where a line may break
        self.parts = parts
        # a separator (", ", " + "): a line breaks after it, not before
        self.glue = glue

    @property
    def width(self):
        return len(self.lines[0]) if self.lines else 0

    @property
    def height(self):
        return len(self.lines)


def text(s):
    return Box([s])


def row(boxes):
    """Boxes side by side, their baselines on one line."""
    flat = []
    for b in boxes:
        if b.parts:
            flat.extend(b.parts)
        else:
            flat.append(b)
    above = max(b.base for b in flat)
    below = max(b.height - b.base - 1 for b in flat)
    lines = []
    for r in range(above + below + 1):
        line = []
        for b in flat:
            k = r - (above - b.base)
            line.append(b.lines[k] if 0 <= k < b.height else " " * b.width)
        lines.append("".join(line))
    return Box(lines, above, flat)


def fraction(num, den):
    w = max(num.width, den.width)

    def centred(b):
        left = (w - b.width) // 2
        return [" " * left + s + " " * (w - b.width - left) for s in b.lines]
    return Box(centred(num) + ["-" * w] + centred(den), num.height)


def superscript(base, exp):
    lines = [" " * base.width + s for s in exp.lines] + \
        [s + " " * exp.width for s in base.lines]
    return Box(lines, exp.height + base.base)


def _lines_of(s):
    """A string with line feeds in it stands on as many lines."""
    lines = s.split("\n")
    w = max(len(x) for x in lines)
    return Box([x + " " * (w - len(x)) for x in lines])


def parenthesized(b):
    return row([text("("), b, text(")")])


def separator(s):
    return Box([s], glue=True)


def joined(boxes, sep):
    out = []
    for i, b in enumerate(boxes):
        if i:
            out.append(separator(sep))
        out.append(b)
    return row(out) if out else text("")


def padded(b, width):
    return Box([s + " " * (width - b.width) for s in b.lines], b.base)


def grid(cells, gap=3, row_gap=0):
    """Rows of boxes in columns, each column as wide as its widest cell and
    its cells to the left, gap blanks between columns and row_gap blank
    lines between rows; the baseline is the middle line (as a matrix or a
    table has it)."""
    cells = [list(r) for r in cells if r] or [[text("")]]
    ncol = max(len(r) for r in cells)
    widths = [max(r[j].width for r in cells if j < len(r)) for j in range(ncol)]
    lines = []
    for i, r in enumerate(cells):
        if i:
            lines += [""] * row_gap
        parts = []
        for j, c in enumerate(r):
            if j:
                parts.append(text(" " * gap))
            parts.append(padded(c, widths[j]))
        lines += row(parts).lines
    w = max(len(s) for s in lines)
    lines = [s + " " * (w - len(s)) for s in lines]
    return Box(lines, len(lines) // 2)


# ------------------------------------------------------------ numbers

def short_real(x):
    """A machine real to 6 significant digits, as a box: 3.14159, 100.,
    and beyond six digits a power of ten (1.5 10 with 6 above)."""
    if math.isnan(x) or math.isinf(x) or x == 0:
        return text(pr.format_machine(x))
    s, k = pr.short_parts(x)
    return text(s) if k is None else _scientific(s, k)


def _scientific(mantissa, k):
    return superscript(text(mantissa + " 10"), text(str(k)))


def big_real(x):
    if x.digits == nb.MACHINE_DIGITS and x.value != 0:
        # a machine number beyond the doubles' range: six digits, as a double's
        return _scientific(*pr.short_big_parts(x))
    s = pr.format_big(x)
    if "*^" in s:
        mant, _, k = s.partition("*^")
        return _scientific(mant, int(k))
    return text(s)


# ------------------------------------------------------------ expressions

class Layout:
    def __init__(self, script=False):
        # in an exponent, fractions stay on one line (x^(1/3))
        self.script = script

    def __call__(self, e):
        return self.fmt(e)[0]

    def paren(self, e, prec):
        b, p = self.fmt(e)
        return parenthesized(b) if p < prec else b

    def fmt(self, e):
        t = type(e)
        if t is int or t is Symbol:
            s, p = pr._string.fmt(e)
            return text(s), p
        if t is Fraction:
            if self.script:
                return text("%d/%d" % (e.numerator, e.denominator)), P_TIMES
            if e < 0:
                return row([text("-"), parenthesized(self.fmt(-e)[0])]), P_MINUS
            return fraction(text(str(e.numerator)), text(str(e.denominator))), P_TIMES
        if t is float:
            return short_real(e), (P_MINUS if e < 0 else P_ATOM)
        if t is BigReal:
            b = big_real(e)
            return b, (P_MINUS if nb.sign(e) < 0 else P_ATOM)
        if t is Cplx:
            return self.complex(e)
        if t is str:
            return _lines_of(e), P_ATOM
        if t is Expr:
            return self.normal(e)
        return text(str(e)), P_ATOM

    def complex(self, z):
        im = z.im if not (type(z.im) is int and z.im == 1) else None
        im_term = _I if im is None else Expr(_TIMES, (z.im, _I))
        if nb.is_zero(z.re) and type(z.re) in (int, Fraction):
            return self.fmt(im_term)
        return self.plus((z.re, im_term)), P_PLUS

    def normal(self, e):
        h = e.head
        name = h.name if type(h) is Symbol else None
        a = e.args
        n = len(a)
        if name in LAYOUTS:
            b = LAYOUTS[name](e, self)
            if b is not None:
                return b, P_ATOM
        if name == "List":
            return row([text("{"), joined([self(x) for x in a], ", "), text("}")]), P_ATOM
        if name in _ARITHMETIC and n >= 2:
            r = _ARITHMETIC[name](self, a)
            if r is not None:
                return r
        if name in ("OutputForm", "StandardForm", "TraditionalForm", "HoldForm") and n == 1:
            return self.fmt(a[0])
        if name == "StringForm" and n >= 1:
            s = pr.filled_template(pr._string, a)
            if s is not None:
                return text(s), P_ATOM
        if name in pr.FORMS_WITH_ARGS:
            # wrappers that write their own text (a matrix, a number in a base)
            r = pr.FORMS_WITH_ARGS[name](pr._string, a)
            if r is not None:
                return (_lines_of(r), P_ATOM) if type(r) is str else (text(r[0]), r[1])
        if name == "Inequality" and n >= 3 and n % 2 == 1 and \
                all(type(op) is Symbol and op.name in INFIX for op in a[1::2]):
            # a < x^2 <= b: the operators' spellings between the operands
            prec = INFIX[a[1].name][1]
            parts = [self.paren(a[0], prec + 1)]
            for op, x in zip(a[1::2], a[2::2]):
                parts += [separator(INFIX[op.name][0]), self.paren(x, prec + 1)]
            return row(parts), prec
        if name in INFIX and (n == 2 or n > 2 and name not in pr.BINARY_ONLY) \
                and name not in ("CompoundExpression", "Part"):
            sep, prec = INFIX[name]
            if name in RIGHT_ASSOC and n == 2:
                return row([self.paren(a[0], prec + 1), text(sep), self.paren(a[1], prec)]), prec
            if name in pr.LEFT_BINARY and n == 2:
                return row([self.paren(a[0], prec), text(sep), self.paren(a[1], prec + 1)]), prec
            return joined([self.paren(x, prec + 1) for x in a], sep), prec
        if name is not None and (name in pr.FORMS or name in _ONE_LINE or name in INFIX):
            # forms of their own, and syntax with no two-dimensional layout
            s, p = pr._string.fmt(e)
            return text(s), p
        head = self.paren(h, P_APPLY)
        return row([head, text("["), joined([self(x) for x in a], ", "), text("]")]), P_APPLY

    def plus(self, a):
        out = [self.paren(a[0], P_PLUS)]
        for x in a[1:]:
            m = pr._string.negative(x)
            if m is not None:
                out += [separator(" - "), self.paren(m, P_PLUS + 1)]
            else:
                out += [separator(" + "), self.paren(x, P_PLUS)]
        return row(out)

    def times(self, a):
        if type(a[0]) is int and a[0] == -1:
            # the minus of a whole product: -(b c), as the one-line form
            rest = a[1:]
            if len(rest) == 1:
                # a fraction's bar would run into the minus: -(1/x)
                return row([text("-"), self.paren(rest[0], P_TIMES + 1)]), P_MINUS
            b, p = self.times(rest)
            return row([text("-"), b if p > P_TIMES else parenthesized(b)]), P_MINUS
        num, den = pr.split_quotient(a)
        minus = False
        if num and is_real_number(num[0]) and nb.sign(num[0]) < 0 and \
                ((type(num[0]) is int and num[0] == -1) or type(num[0]) not in (int, Fraction)) and \
                (len(num) > 1 or den):
            minus = True
            num[0] = nb.neg_real(num[0])
            if num[0] == 1 and type(num[0]) is int:
                num = num[1:]
        if not den or self.script:
            if den:
                return self.linear_quotient(num, den, minus)
            b = joined([self.paren(x, P_TIMES + 1 if i else P_TIMES) for i, x in enumerate(num)], " ") \
                if num else text("1")
            if minus:
                return row([text("-"), b]), P_MINUS if len(num) == 1 else P_TIMES
            return b, P_TIMES
        nb_, db = self.factors(num), self.factors(den)
        b = fraction(nb_, db)
        if minus:
            return row([text("-"), parenthesized(b)]), P_TIMES
        return b, P_TIMES

    def factors(self, xs):
        """A numerator or a denominator: a lone factor needs no parentheses."""
        if not xs:
            return text("1")
        if len(xs) == 1:
            return self(xs[0])
        return joined([self.paren(x, P_TIMES) for x in xs], " ")

    def linear_quotient(self, num, den, minus):
        def side(xs):
            if not xs:
                return text("1")
            if len(xs) == 1:
                return self.paren(xs[0], P_POWER)
            return parenthesized(joined([self.paren(x, P_TIMES + 1) for x in xs], " "))
        b = row([side(num), text("/"), side(den)])
        return (row([text("-"), b]) if minus else b), P_TIMES

    def power(self, b, x):
        if type(x) is Fraction and x.denominator == 2 and x.numerator in (1, -1):
            root = row([text("Sqrt["), self(b), text("]")])
            if x.numerator == 1:
                return root, P_APPLY
            return (fraction(text("1"), root) if not self.script else
                    row([text("1/"), root])), P_TIMES
        if type(x) in (int, Fraction) and x < 0:
            inv = b if x == -1 else Expr(_POWER, (b, -x))
            if self.script:
                # in an exponent a reciprocal stays on the line: a^(1/p)
                return self.linear_quotient([], [inv], False)
            return fraction(text("1"), self(inv)), P_TIMES
        base = self.paren(b, P_POWER + 1)
        return superscript(base, _SCRIPT(x)), P_POWER


# the heads laid out in two dimensions: head -> function of the layout and
# the arguments (two or more)
_ARITHMETIC = {
    "Plus": lambda lay, a: (lay.plus(a), P_PLUS),
    "Times": lambda lay, a: lay.times(a),
    "Power": lambda lay, a: lay.power(a[0], a[1]) if len(a) == 2 else None,
}
_SCRIPT = Layout(script=True)
_LAYOUT = Layout()

# heads the one-line printer writes in a syntax of their own
_ONE_LINE = frozenset(["Not", "Factorial", "Part", "CompoundExpression", "Function", "Slot",
                       "SlotSequence", "Blank", "BlankSequence", "BlankNullSequence",
                       "Pattern", "InputForm", "Graphics", "InterpolatingFunction",
                       "MessageName", "Inequality", "Optional", "Repeated", "RepeatedNull"])


# ------------------------------------------------------------ the page

def _cut(b, first, rest):
    """A part too wide for a line on its own (a long number): cut, with a
    backslash at the end of each line that goes on."""
    pieces, i, step = [], 0, max(first - 1, 1)
    while i < b.width:
        pieces.append(Box([s[i:i + step] + ("\\" if i + step < b.width else "") for s in b.lines],
                          b.base))
        i += step
        step = max(rest - 1, 1)
    return pieces


def _rows(b, first, rest):
    """The box cut between its parts into rows, the first no wider than
    first, the others than rest; a separator stays at the end of its row."""
    units = []
    for p in (b.parts or [b]):
        if p.glue and units:
            units[-1].append(p)
        else:
            units.append([p])
    rows, current = [], []
    w = 0

    def limit():
        return first if not rows else rest

    def place(p):
        nonlocal current, w
        if current and w + p.width > limit():
            rows.append(row(current))
            current, w = [], 0
        current.append(p)
        w += p.width

    for u in units:
        uw = sum(p.width for p in u)
        if current and w + uw > limit() and uw <= rest:
            rows.append(row(current))
            current, w = [], 0
        for p in u:
            if p.width <= limit() - w or not current and p.width <= limit():
                place(p)
                continue
            room = limit() - w
            if room < 8 and current:
                rows.append(row(current))
                current, w = [], 0
                room = limit()
            pieces = _cut(p, room, rest)
            current.append(pieces[0])
            for q in pieces[1:]:
                rows.append(row(current))
                current, w = [q], q.width
    if current:
        rows.append(row(current))
    return rows


def _series(e, layout):
    """SeriesData as its terms by rising powers and the order term:
    x - x^3/6 + O[x]^5."""
    terms = series_terms(e)
    if terms is None:
        return None
    return layout.plus(terms) if len(terms) > 1 else layout(terms[0])


def series_terms(e):
    """SeriesData's terms by rising powers, the order term last; None when
    it is not one that reads so."""
    from .canonical import build_plus, build_times, build_power
    a = e.args
    if len(a) != 6 or not (type(a[2]) is Expr and a[2].head is Symbol("List")) \
            or not all(type(k) is int for k in a[3:]) or a[5] < 1:
        return None
    x, x0, coeffs, nmin, nmax, den = a
    base = x if type(x0) is int and x0 == 0 else build_plus([x, build_times([-1, x0], None)], None)
    terms = []
    for i, c in enumerate(coeffs.args):
        if type(c) is int and c == 0:
            continue
        k = Fraction(nmin + i, den)
        k = k.numerator if k.denominator == 1 else k
        terms.append(build_times([c, build_power(base, k, None)], None))
    order = Fraction(nmax, den)
    order = order.numerator if order.denominator == 1 else order
    big_o = Expr(Symbol("O"), (base,))
    terms.append(big_o if order == 1 else Expr(_POWER, (big_o, order)))
    return terms


LAYOUTS["SeriesData"] = _series
# Definition's answer: the text of the definitions it found
LAYOUTS["Definition"] = lambda e, layout: \
    _lines_of(e.args[0]) if len(e.args) == 1 and type(e.args[0]) is str else None


def output_form(e, width=PAGE_WIDTH):
    """The text of a result in two-dimensional output form; a result wider
    than the page goes on in further rows, each begun with '>'."""
    out = []
    for i, r in enumerate(_rows(_LAYOUT(e), width, width - 4)):
        if i:
            out.append(" ")
        for k, s in enumerate(r.lines):
            if i:
                s = (">   " if k == r.base else "    ") + s
            out.append(s.rstrip())
    return "\n".join(out)


# ------------------------------------------------------------ the mode

TEXT_FORMS = {"InputForm": pr.result_form, "OutputForm": output_form}


def text_form(name):
    """The function that writes results for a text mode named by the
    kernel's environment (QELM_KERNEL_TEXT); None for an unknown name."""
    return TEXT_FORMS.get(name or "InputForm")
