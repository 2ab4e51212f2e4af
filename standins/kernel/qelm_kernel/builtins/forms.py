"""The output forms that print an expression in another notation: FullForm,
CForm, TeXForm. They stay as wrappers and the printer writes them."""
from fractions import Fraction

from ..expr import Expr, Symbol, BigReal, Cplx, INFINITY, CINFINITY, TIMES
from .. import numbers as nb
from ..printer import FORMS, FORMS_WITH_ARGS, filled_template, Printer, format_machine, format_big, format_marked, quote, P_ATOM, P_APPLY, P_TIMES, P_POWER, P_PLUS
from ..registry import declare, CONSTANTS
from .. import operators as ops
from .. import printer as pr
from .. import outputform as of
from .common import is_list


def full_form(e):
    t = type(e)
    if t is Fraction:
        return "Rational[%d, %d]" % (e.numerator, e.denominator)
    if t is Cplx:
        return "Complex[%s, %s]" % (full_form(e.re), full_form(e.im))
    if t is float:
        return format_machine(e)
    if t is BigReal:
        return format_marked(e)
    if t is str:
        return quote(e)
    if t is Expr:
        if e.head is TIMES and len(e.args) == 2 and e.args[1] is INFINITY \
                and type(e.args[0]) is int and e.args[0] == -1:
            return "DirectedInfinity[-1]"
        return full_form(e.head) + "[" + ", ".join(full_form(a) for a in e.args) + "]"
    if t is Symbol:
        # the infinities are directions
        return INFINITIES.get(e, e.name)
    return str(e)


INFINITIES = {INFINITY: "DirectedInfinity[1]", CINFINITY: "DirectedInfinity[]"}


class CPrinter(Printer):
    """C's notation: calls as f(x,y), powers as Power(x,y)."""

    def __init__(self):
        Printer.__init__(self, strings=True)

    def power(self, b, x):
        if type(x) is Fraction and x == Fraction(1, 2):
            return "Sqrt(" + self.fmt(b)[0] + ")", P_APPLY
        if type(x) is int and x == -1:
            return "1/" + self.paren(b, P_POWER + 1), P_TIMES
        return "Power(" + self.fmt(b)[0] + "," + self.fmt(x)[0] + ")", P_APPLY

    def normal(self, e):
        h = e.head
        if type(h) is Symbol and h.name not in ("Plus", "Times", "Power", "Rule", "Equal",
                                                 "Less", "Greater", "LessEqual", "GreaterEqual",
                                                 "Unequal", "And", "Or", "Not"):
            if h.name == "List":
                return "List(" + ",".join(self.fmt(x)[0] for x in e.args) + ")", P_ATOM
            return h.name + "(" + ",".join(self.fmt(x)[0] for x in e.args) + ")", P_APPLY
        return Printer.normal(self, e)


    def fmt(self, e):
        if type(e) is float or type(e) is BigReal:
            # C's notation for a power of ten
            s = format_machine(e) if type(e) is float else format_big(e)
            s = s.replace("*^", "e")
            return s, (P_TIMES if s.startswith("-") else P_ATOM)
        return Printer.fmt(self, e)


class FortranPrinter(CPrinter):
    """Fortran's notation: powers as x**y."""

    def power(self, b, x):
        if type(x) is Fraction and x == Fraction(1, 2):
            return "Sqrt(" + self.fmt(b)[0] + ")", P_APPLY
        if type(x) is int and x == -1:
            return "1/" + self.paren(b, P_POWER + 1), P_TIMES
        xs, xp = self.fmt(x)
        if xp <= P_POWER or xs.startswith("-"):
            xs = "(" + xs + ")"
        return self.paren(b, P_POWER + 1) + "**" + xs, P_POWER


_c = CPrinter()
_fortran = FortranPrinter()

TEX_NAMES = {"Sin": r"\sin", "Cos": r"\cos", "Tan": r"\tan", "Cot": r"\cot", "Sec": r"\sec",
             "Csc": r"\csc", "Sinh": r"\sinh", "Cosh": r"\cosh", "Tanh": r"\tanh",
             "Log": r"\log", "ArcSin": r"\sin ^{-1}", "ArcCos": r"\cos ^{-1}",
             "ArcTan": r"\tan ^{-1}", "Exp": r"\exp", "Gamma": r"\Gamma", "Zeta": r"\zeta"}
TEX_RELATIONS = ops.TYPESET
TEX_BRACKETS = {"Floor": (r"\lfloor", r"\rfloor"), "Ceiling": (r"\lceil", r"\rceil")}
TEX_LOGIC = {"And": r"\land ", "Or": r"\lor ", "Not": r"\neg "}
TEX_SUBSCRIPTED = {"BesselJ": "J", "BesselY": "Y", "BesselI": "I", "BesselK": "K"}


def _tex_operand(x, within):
    # && binds tighter than ||: only an Or inside an And is parenthesized
    s = tex(x)
    return r"\left(" + s + r"\right)" if within == "And" and type(x) is Expr \
        and x.head is Symbol("Or") else s


def tex(e):
    return _tex(e)[0]


def _tex(e):
    """(text, precedence): 3 atom, 2 power, 1 product, 0 sum."""
    t = type(e)
    if t is int:
        return str(e), (3 if e >= 0 else 0)
    if t is Fraction:
        s = r"\frac{%d}{%d}" % (abs(e.numerator), e.denominator)
        return ("-" + s if e < 0 else s), (3 if e > 0 else 0)
    if t is float or t is BigReal:
        # machine reals as shown, to six digits
        s = pr.format_short(e) if t is float or e.digits == nb.MACHINE_DIGITS else format_big(e)
        m, _, x = s.replace("*10^", "*^").partition("*^")
        if x:
            s = r"%s\times 10^{%s}" % (m, x)
        return s, (3 if nb.sign(e) >= 0 else 0)
    if t is Cplx:
        im = _tex_imaginary(e.im)
        if nb.is_zero(e.re) and type(e.re) in (int, Fraction):
            return im, (3 if not im.startswith("-") else 0)
        return tex(e.re) + (im if im.startswith("-") else "+" + im), 0
    if t is str:
        return r"\text{%s}" % e, 3
    if t is Symbol:
        c = CONSTANTS.get(e.name)
        if c is not None and c.typeset:
            return c.typeset, 3
        if len(e.name) == 1:
            return _greek(e.name), 3
        return r"\text{%s}" % e.name, 3
    name = e.head.name if type(e.head) is Symbol else None
    a = e.args
    if name == "Plus":
        return _tex_plus(a), 0
    if name == "Times":
        return _tex_times(a)
    if name == "Power" and len(a) == 2:
        return _tex_power(a[0], a[1])
    if name == "List":
        return r"\{" + ",".join(tex(x) for x in a) + r"\}", 3
    if name in TEX_RELATIONS and len(a) == 2:
        rel = TEX_RELATIONS[name]
        # a control word ends before the next letter: x\to y
        return tex(a[0]) + rel + (" " if rel[-1].isalpha() else "") + tex(a[1]), 0
    if name == "Subscript" and len(a) >= 2:
        x, k = tex(a[0]), ",".join(tex(y) for y in a[1:])
        return x + "_" + (k if len(k) == 1 else "{" + k + "}"), 3
    if name == "Factorial" and len(a) == 1:
        x, p = _tex(a[0])
        return (x if p >= 3 else r"\left(" + x + r"\right)") + "!", 3
    if name == "Binomial" and len(a) == 2:
        return r"\binom{%s}{%s}" % (tex(a[0]), tex(a[1])), 3
    if name == "Abs" and len(a) == 1:
        return r"\left| " + tex(a[0]) + r"\right|", 3
    if name in TEX_BRACKETS and len(a) == 1:
        left, right = TEX_BRACKETS[name]
        return left + " " + tex(a[0]) + right, 3
    if name in TEX_LOGIC and len(a) >= 1:
        op = TEX_LOGIC[name]
        if name == "Not":
            x, p = _tex(a[0])
            return op + (x if p >= 3 else r"\left(" + x + r"\right)"), 3
        return op.join(_tex_operand(x, name) for x in a), 0
    if name in TEX_SUBSCRIPTED and len(a) == 2:
        return "%s_{%s}(%s)" % (TEX_SUBSCRIPTED[name], tex(a[0]), tex(a[1])) \
            if len(tex(a[0])) > 1 else "%s_%s(%s)" % (TEX_SUBSCRIPTED[name], tex(a[0]), tex(a[1])), 3
    if name == "MatrixForm" and len(a) == 1 and is_list(a[0]) and a[0].args \
            and all(is_list(r) for r in a[0].args):
        rows = a[0].args
        cols = max(len(r.args) for r in rows)
        lines = [r"\left(", r"\begin{array}{%s}" % ("c" * cols)]
        lines += [" " + " & ".join(tex(x) for x in r.args) + r" \\" for r in rows]
        lines += [r"\end{array}", r"\right)"]
        return "\n".join(lines), 3
    d = _tex_derivative(e.head) if type(e.head) is Expr else None
    if d is not None:
        return d + "(" + ",".join(tex(x) for x in a) + ")", 3
    d = _tex_derivative(e)
    if d is not None:
        return d, 3
    if name == "SeriesData":
        terms = of.series_terms(e)
        if terms is not None:
            # the order term as TeX writes it: O\left(x^4\right)
            last = terms[-1]
            if last.head is Symbol("Power"):
                terms[-1] = Expr(last.args[0].head, (Expr(last.head, (last.args[0].args[0],
                                                                      last.args[1])),))
            return _tex_terms(terms), 0
    if name == "O" and len(a) == 1:
        return r"O\left(" + tex(a[0]) + r"\right)", 3
    if name in ("Integrate", "Sum") and len(a) == 2:
        r = _tex_big_operator(name, a[0], a[1])
        if r is not None:
            return r, 0
    head = TEX_NAMES.get(name) if name else None
    if head is not None:
        return head + " (" + ",".join(tex(x) for x in a) + ")", 3
    # a function of no notation of its own: its name and its arguments
    head = _greek(name) if name and len(name) == 1 else r"\text{%s}" % name if name else tex(e.head)
    return head + "(" + ",".join(tex(x) for x in a) + ")", 3


def _tex_derivative(e):
    """f', f'', f^{(4)}, f^{(1,2)}: a derivative of a function, None else."""
    if not (type(e.head) is Expr and e.head.head is Symbol("Derivative") and len(e.args) == 1
            and e.head.args and all(type(k) is int and k >= 0 for k in e.head.args)):
        return None
    ks = e.head.args
    f = tex(e.args[0])
    if len(ks) == 1 and 1 <= ks[0] <= 3:
        return f + "'" * ks[0]
    return f + "^{(" + ",".join(str(k) for k in ks) + ")}"


def _tex_big_operator(name, f, it):
    """The integral or the sum with its bounds, from the iterator."""
    if type(it) is Symbol:
        return r"\int %s \, d%s" % (tex(f), tex(it)) if name == "Integrate" else None
    if not is_list(it) or len(it.args) != 3 or type(it.args[0]) is not Symbol:
        return None
    x, lo, hi = it.args

    def script(e):
        t = tex(e)
        return t if len(t) == 1 else "{" + t + "}"
    if name == "Integrate":
        return r"\int_%s^%s %s \, d%s" % (script(lo), script(hi), tex(f), tex(x))
    return r"\sum _{%s=%s}^%s %s" % (tex(x), tex(lo), script(hi), tex(f))


def _greek(letter):
    """A Greek letter as TeX names it (the capitals TeX writes as Latin ones
    stay as they are)."""
    import unicodedata
    n = unicodedata.name(letter, "")
    if not n.startswith("GREEK "):
        return letter
    word = n.split()[-1].lower()
    if "SMALL" in n:
        return "\\" + ("varepsilon" if word == "epsilon" else word) \
            if word not in ("omicron",) else "o"
    if word in ("gamma", "delta", "theta", "lambda", "xi", "pi", "sigma", "upsilon", "phi",
                "psi", "omega"):
        return "\\" + word.capitalize()
    return letter


def _tex_imaginary(im):
    """b i, the imaginary part of a complex number."""
    if type(im) is int and im in (1, -1):
        return "i" if im == 1 else "-i"
    if type(im) is Fraction:
        num = "i" if abs(im.numerator) == 1 else "%d i" % abs(im.numerator)
        return ("-" if im < 0 else "") + r"\frac{%s}{%d}" % (num, im.denominator)
    return tex(im) + " i"


def _degree(x):
    if type(x) is Symbol:
        return 1
    if type(x) is Expr and type(x.head) is Symbol:
        if x.head.name == "Power" and len(x.args) == 2 and type(x.args[1]) in (int, Fraction):
            return _degree(x.args[0]) * x.args[1]
        if x.head.name == "Times":
            return sum(_degree(y) for y in x.args)
    return 0


def _powers(x):
    """A term's (variable, -exponent) pairs by variable name: of two terms of
    one degree, the one with more of the earlier variable goes first."""
    factors = x.args if type(x) is Expr and x.head is Symbol("Times") else (x,)
    out = []
    for f in factors:
        b, k = (f.args[0], f.args[1]) if type(f) is Expr and f.head is Symbol("Power") \
            and len(f.args) == 2 and type(f.args[1]) in (int, Fraction) else (f, 1)
        if type(b) is Symbol:
            out.append((b.name, -k))
    return sorted(out)


def _tex_terms(a):
    """Terms in the order given: a series by rising powers."""
    out = tex(a[0])
    for x in a[1:]:
        s = tex(x)
        out += s if s.startswith("-") else "+" + s
    return out


def _tex_plus(a):
    # traditional notation: the highest powers first, then by the variables
    # in alphabetical order (a d - b c)
    return _tex_terms(sorted(a, key=lambda x: (-_degree(x), _powers(x)) if _degree(x) else (0, [])))


def _tex_times(a):
    num, den, sign = [], [], ""
    for x in a:
        if type(x) is Fraction:
            if abs(x.numerator) != 1:
                num.append(abs(x.numerator))
            den.append(x.denominator)
            sign = "-" if x < 0 else sign
        elif type(x) is int and x < 0:
            sign = "-"
            if x != -1:
                num.append(-x)
        elif type(x) is Expr and x.head is Symbol("Power") and len(x.args) == 2 and \
                type(x.args[1]) in (int, Fraction) and x.args[1] < 0:
            den.append(Expr(x.head, (x.args[0], -x.args[1])) if x.args[1] != -1 else x.args[0])
        else:
            num.append(x)

    def product(xs, whole=False):
        if whole and len(xs) == 1:
            # the one factor of a numerator or a denominator needs no parentheses
            return tex(xs[0])
        parts = []
        for x in xs:
            s, p = _tex(x)
            parts.append(s if p >= 1 else r"\left(" + s + r"\right)")
        return " ".join(parts) if parts else "1"
    if den:
        return sign + r"\frac{" + product(num, True) + "}{" + product(den, True) + "}", \
            (1 if not sign else 0)
    return sign + product(num), (1 if not sign else 0)


def _tex_power(b, x):
    if type(x) in (int, Fraction) and x < 0:
        # a reciprocal as a fraction: \frac{1}{\sqrt{2}}
        return _tex_times((Expr(Symbol("Power"), (b, x)),))
    if type(b) is Expr and type(b.head) is Symbol and b.head.name in TEX_NAMES \
            and len(b.args) == 1 and type(x) is int and x > 0:
        # a function's power goes on its name: \sin ^2(x)
        return TEX_NAMES[b.head.name] + " ^" + tex(x) + "(" + tex(b.args[0]) + ")", 3
    if type(x) is Fraction and x.numerator == 1:
        root = r"\sqrt{" if x.denominator == 2 else r"\sqrt[%d]{" % x.denominator
        return root + tex(b) + "}", 3
    bs, bp = _tex(b)
    if bp < 3:
        bs = r"\left(" + bs + r"\right)"
    xs = tex(x)
    return bs + "^" + (xs if len(xs) == 1 else "{" + xs + "}"), 2


FORMS["FullForm"] = full_form
FORMS["CForm"] = _c
FORMS["FortranForm"] = _fortran
FORMS["TeXForm"] = tex
declare(("FullForm", "CForm", "FortranForm", "TeXForm", "InputForm", "OutputForm", "StandardForm",
         "TraditionalForm"))


# ------------------------------------------------------------------ tables in text

ROW_GAP, COLUMN_GAP = 1, 3     # blank lines between rows, spaces between columns


def _block(printer, x):
    return printer.fmt(x)[0].split("\n")


def _beside(blocks, gap):
    """Text blocks side by side, tops aligned, each column as wide as its
    widest line."""
    height = max(len(b) for b in blocks)
    widths = [max(len(line) for line in b) for b in blocks]
    lines = []
    for i in range(height):
        cells = [(b[i] if i < len(b) else "").ljust(w) for b, w in zip(blocks, widths)]
        lines.append((" " * gap).join(cells).rstrip())
    return lines


def _grid(printer, rows, gaps=(ROW_GAP, COLUMN_GAP)):
    """Rows of cells (text blocks), columns aligned left, gaps apart."""
    ncols = max(len(r) for r in rows)
    widths = [0] * ncols
    for r in rows:
        for j, cell in enumerate(r):
            widths[j] = max(widths[j], max(len(line) for line in cell))
    out = []
    for k, r in enumerate(rows):
        if k:
            out.extend([""] * gaps[0])
        height = max(len(c) for c in r) if r else 1
        for i in range(height):
            cells = [(c[i] if i < len(c) else "").ljust(widths[j]) for j, c in enumerate(r)]
            out.append((" " * gaps[1]).join(cells).rstrip())
    return out


def _cell(printer, x, level):
    """A table entry; a list deeper down is laid out across, then down,
    by turns."""
    if is_list(x) and x.args:
        parts = [_cell(printer, y, level + 1) for y in x.args]
        if level % 2:
            return [line for p in parts for line in p]
        return _beside(parts, 1)
    return _block(printer, x)


def table_text(printer, x, gaps=(ROW_GAP, COLUMN_GAP)):
    """The text of a table: the rows of a list down the page, the elements
    of each row across it."""
    if not is_list(x) or not x.args:
        return printer.fmt(x)[0]
    rows = []
    for r in x.args:
        if is_list(r) and r.args:
            rows.append([_cell(printer, y, 2) for y in r.args])
        else:
            rows.append([_block(printer, r)])
    return "\n".join(_grid(printer, rows, gaps))


def _laid_out(printer):
    # input form writes the wrapper as a call, as it reads back
    return not printer.strings


def _table_form(printer, args):
    if not args or not _laid_out(printer):
        return None
    gaps = _table_spacing(args[1:])
    return None if gaps is None else table_text(printer, args[0], gaps)


def _table_spacing(opts):
    """The gaps TableSpacing -> {rows, columns} asks for; None for an option
    the text does not take."""
    gaps = (ROW_GAP, COLUMN_GAP)
    for o in opts:
        if not (type(o) is Expr and o.head is Symbol("Rule") and len(o.args) == 2
                and o.args[0] is Symbol("TableSpacing")):
            return None
        v = o.args[1]
        if not (is_list(v) and len(v.args) == 2 and all(type(g) is int and g >= 0 for g in v.args)):
            return None
        gaps = tuple(v.args)
    return gaps


def _span(printer, args):
    """m ;; n ;; s, as it reads back."""
    if not 2 <= len(args) <= 3:
        return None
    prec = ops.infix(";;")
    return " ;; ".join(printer.paren(x, prec + 1) for x in args), prec


def _string_form(printer, args):
    return filled_template(printer, args) if args and _laid_out(printer) else None


def _style(printer, args):
    # the text form has no styles: the expression alone
    return printer.fmt(args[0])[0] if args and _laid_out(printer) else None


def _row(printer, args):
    """Row[{a, b}, sep]: the texts side by side, sep between them."""
    if not 1 <= len(args) <= 2 or not is_list(args[0]) or not _laid_out(printer):
        return None
    blocks = [_block(printer, x) for x in args[0].args]
    if len(args) == 2:
        sep = _block(printer, args[1])
        blocks = [b for i, x in enumerate(blocks) for b in ((sep, x) if i else (x,))]
    return "\n".join(_beside(blocks, 0)) if blocks else ""


ALIGNED = {"Left": str.ljust, "Center": str.center, "Right": str.rjust}


def _column(printer, args):
    """The elements one below the other, aligned as asked (left by default)."""
    if not 1 <= len(args) <= 2 or not is_list(args[0]) or not _laid_out(printer):
        return None
    align = ALIGNED["Left"]
    if len(args) == 2:
        if type(args[1]) is not Symbol or args[1].name not in ALIGNED:
            return None
        align = ALIGNED[args[1].name]
    lines = [line for x in args[0].args for line in _block(printer, x)]
    w = max((len(line) for line in lines), default=0)
    return "\n".join(align(line, w).rstrip() for line in lines)


_SKELETON = Symbol("Skeleton")


def _skeleton(printer, args):
    if len(args) == 1 and type(args[0]) is int and _laid_out(printer):
        return "<<%d>>" % args[0]
    return None


def _shallow_parts(e, depth, length, level=0):
    """e with the parts below depth and the elements beyond length left
    out, each run of them as a skeleton of its count."""
    if type(e) is not Expr:
        return e
    if level >= depth:
        return Expr(_SKELETON, (1,))
    args = [_shallow_parts(x, depth, length, level + 1) for x in e.args[:length]]
    if len(e.args) > length:
        args.append(Expr(_SKELETON, (len(e.args) - length,)))
    return Expr(_shallow_parts(e.head, depth, length, level + 1)
                if type(e.head) is Expr else e.head, tuple(args))


def _count(x):
    return x if type(x) is int and x >= 0 else None if x is not Symbol("Infinity") else 10 ** 9


def _shallow(printer, args):
    if not _laid_out(printer):
        return None
    e = _shallow_of(args)
    return None if e is None else printer.fmt(e)[0]


def _shallow_of(args):
    """Shallow's expression with its skeletons, None for a call it does not take."""
    if not 1 <= len(args) <= 2:
        return None
    depth, length = 4, 10
    if len(args) == 2:
        size = args[1]
        if is_list(size) and len(size.args) == 2:
            depth, length = _count(size.args[0]), _count(size.args[1])
        else:
            depth = _count(size)
        if depth is None or length is None:
            return None
    return _shallow_parts(args[0], depth, length)


PAGE_WIDTH = 78


def _short_parts(printer, e, width):
    """e with elements left out from the middle, as few as make its text
    fit in width (its elements' texts measured once, from both ends)."""
    if type(e) is not Expr or len(printer.fmt(e)[0]) <= width:
        return e
    n = len(e.args)
    if n == 1:
        inner = width - len(printer.fmt(e.head)[0]) - 2
        return Expr(e.head, (_short_parts(printer, e.args[0], inner),))
    if n == 0:
        return e
    sizes = [len(printer.fmt(x)[0]) + 2 for x in e.args]
    room = width - len(printer.fmt(Expr(e.head, (Expr(_SKELETON, (n,)),)))[0])
    front, back = 0, 0
    while front + back < n:
        i = front if front <= back else n - 1 - back
        if sizes[i] > room:
            break
        room -= sizes[i]
        if front <= back:
            front += 1
        else:
            back += 1
    while True:
        left = n - front - back
        kept = e.args[:front] + ((Expr(_SKELETON, (left,)),) if left else ()) \
            + (e.args[n - back:] if back else ())
        x = Expr(e.head, kept)
        if front + back == 0 or len(printer.fmt(x)[0]) <= width:
            return x
        # an infix head's separators are wider than a list's
        if front > back:
            front -= 1
        else:
            back -= 1


def _short(printer, args):
    if not _laid_out(printer):
        return None
    e = _short_of(printer, args)
    return None if e is None else printer.fmt(e)[0]


def _short_of(printer, args):
    if not 1 <= len(args) <= 2:
        return None
    lines = 1 if len(args) == 1 else args[1]
    if type(lines) not in (int, float) or lines <= 0:
        return None
    return _short_parts(printer, args[0], int(PAGE_WIDTH * lines))


def _layout_of(layout, e):
    # the output form lays the shortened expression out in two dimensions
    return None if e is None else layout(e)


FORMS_WITH_ARGS["Skeleton"] = _skeleton
FORMS_WITH_ARGS["Shallow"] = _shallow
FORMS_WITH_ARGS["Short"] = _short
of.LAYOUTS["Shallow"] = lambda e, layout: _layout_of(layout, _shallow_of(e.args))
of.LAYOUTS["Short"] = lambda e, layout: _layout_of(layout, _short_of(pr._string, e.args))
declare(("Skeleton", "Shallow", "Short"))
def _series_text(printer, args):
    # the output form's one line: x - x^3/6 + O[x]^6; the input form's call
    if not printer.output:
        return None
    terms = of.series_terms(Expr(Symbol("SeriesData"), args))
    if terms is None:
        return None
    return (printer.plus(terms), P_PLUS) if len(terms) > 1 else printer.fmt(terms[0])


def _style_layout(e, layout):
    return layout(e.args[0]) if e.args else None


def _row_layout(e, layout):
    a = e.args
    if not 1 <= len(a) <= 2 or not is_list(a[0]):
        return None
    parts = []
    for i, x in enumerate(a[0].args):
        if i and len(a) == 2:
            parts.append(layout(a[1]))
        parts.append(layout(x))
    return of.row(parts) if parts else of.text("")


def _column_layout(e, layout):
    a = e.args
    if not 1 <= len(a) <= 2 or not is_list(a[0]):
        return None
    align = ALIGNED["Left"] if len(a) == 1 else \
        ALIGNED.get(a[1].name) if type(a[1]) is Symbol else None
    if align is None:
        return None
    boxes = [layout(x) for x in a[0].args]
    w = max((b.width for b in boxes), default=0)
    lines = [align(line, w) for b in boxes for line in b.lines]
    return of.Box(lines or [""], len(lines) // 2)


FORMS_WITH_ARGS["SeriesData"] = _series_text
of.LAYOUTS["Style"] = _style_layout
of.LAYOUTS["Row"] = _row_layout
of.LAYOUTS["Column"] = _column_layout
of.LAYOUTS["ColumnForm"] = _column_layout
FORMS_WITH_ARGS["StringForm"] = _string_form
FORMS_WITH_ARGS["Style"] = _style
FORMS_WITH_ARGS["Row"] = _row
FORMS_WITH_ARGS["Column"] = _column
FORMS_WITH_ARGS["ColumnForm"] = _column
declare(("StringForm", "Style", "Row", "Column", "ColumnForm"))
FORMS_WITH_ARGS["Span"] = _span
FORMS_WITH_ARGS["MatrixForm"] = _table_form
FORMS_WITH_ARGS["TableForm"] = _table_form
declare(("MatrixForm", "TableForm"))
