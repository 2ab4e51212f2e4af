"""One-line input-form text of an expression."""
import math
from fractions import Fraction

from .expr import Expr, Symbol, BigReal, Cplx, is_real_number
from . import numbers as nb
from .numbers import mp
from . import operators as ops

# Precedences, from the operator table: a part whose precedence is below the
# place it takes is put in parentheses.
P_COMPOUND, P_FUNC, P_NOT, P_CMP = ops.infix(";"), ops.infix("&"), ops.prefix("!"), ops.infix("==")
P_PLUS, P_TIMES, P_DIV, P_MINUS = ops.infix("+"), ops.infix("*"), ops.infix("/"), ops.prefix("-")
P_POWER, P_FACT, P_APPLY = ops.infix("^"), ops.infix("!"), ops.infix("[")
P_ATOM = 2000

# Heads written infix: head -> (spelling, precedence).
INFIX = {head: (op.spelling, op.prec) for head, op in ops.PRINTED.items()}
RIGHT_ASSOC = {head for head, op in ops.PRINTED.items() if op.assoc == ops.RIGHT}
# written infix only between exactly two operands: Rule[a, b, c] reads back as itself
BINARY_ONLY = {head for head, op in ops.PRINTED.items() if op.kind == ops.BINARY}
LEFT_BINARY = {head for head, op in ops.PRINTED.items()
               if op.kind == ops.BINARY and op.assoc == ops.LEFT}
_NOT, _FACTORIAL = ops.spelling("Not"), ops.spelling("Factorial")
P_PATTERN, P_REPEAT = ops.infix(":"), ops.infix("..")
_REPEATS = {"Repeated": "..", "RepeatedNull": "..."}
_TAG_SETS = {"TagSet": " = ", "TagSetDelayed": " := "}
_BLANKS = {"Blank": "_", "BlankSequence": "__", "BlankNullSequence": "___"}


def _blank_text(e):
    """The text of _, _h, x__... (a blank, or a symbol's pattern of one),
    or None for another expression."""
    if type(e) is not Expr or type(e.head) is not Symbol:
        return None
    name, a = e.head.name, e.args
    if name == "Pattern" and len(a) == 2 and type(a[0]) is Symbol:
        b = _blank_text(a[1])
        return None if b is None else a[0].name + b
    u = _BLANKS.get(name)
    if u is None or len(a) > 1 or (a and type(a[0]) is not Symbol):
        return None
    return u + a[0].name if a else u
_COMPOUND, _FUNCTION = ops.spelling("CompoundExpression"), ops.spelling("Function")
P_APPLY_AT = ops.infix("@@@")
# x++, --x: head -> (operator, whether it comes after, precedence)
_STEPS = {"Increment": ("++", True, ops.infix("++")), "Decrement": ("--", True, ops.infix("--")),
          "PreIncrement": ("++", False, ops.prefix("++")),
          "PreDecrement": ("--", False, ops.prefix("--"))}
# Wrappers that print their argument in a form of their own (FullForm[...]):
# head name -> function of the expression giving its text.
FORMS = {}
# Wrappers with options of their own (BaseForm[x, b]) and heads with a
# notation of their own: head name -> function of the printer and the
# arguments giving the text (or the text and its precedence), or None to
# print the call as it is.
FORMS_WITH_ARGS = {}


def format_machine(x):
    if math.isnan(x):
        return "Indeterminate"
    if math.isinf(x):
        return "Infinity" if x > 0 else "-Infinity"
    if x == 0:
        return "0."
    s = repr(abs(x))
    if "e" in s:
        mant, exp = s.split("e")
        exp = int(exp)
    else:
        mant, exp = s, 0
    if "." in mant:
        ip, fp = mant.split(".")
    else:
        ip, fp = mant, ""
    digits = (ip + fp).lstrip("0")
    # value = 0.digits * 10^point
    point = len(ip) + exp - (len(ip + fp) - len((ip + fp).lstrip("0")))
    digits = digits.rstrip("0") or "0"
    return ("-" if x < 0 else "") + _place(digits, point)


def _place(digits, point):
    k = point - 1
    if -5 <= k <= 5:
        if point <= 0:
            return "0." + "0" * (-point) + digits
        if len(digits) <= point:
            return digits + "0" * (point - len(digits)) + "."
        return digits[:point] + "." + digits[point:]
    return digits[0] + "." + digits[1:] + "*^" + str(k)


def short_parts(x):
    """A machine real (finite, not zero) as the output form shows it, to 6
    significant digits: its text, and the power of ten written after it
    (None within 10^-5 to 10^6: 3.14159, 100.)."""
    mant, _, exp = ("%.5e" % abs(x)).partition("e")
    digits = mant.replace(".", "").rstrip("0") or "0"
    k = int(exp)
    sign = "-" if x < 0 else ""
    if -5 <= k <= 5:
        return sign + _place(digits, k + 1), None
    return sign + digits[0] + "." + digits[1:], k


def short_big_parts(x):
    """short_parts of a machine number beyond the doubles' range."""
    m = mp()
    mant, _, k = m.nstr(abs(x.value), 6, min_fixed=1, max_fixed=0).partition("e")
    digits = mant.replace(".", "").rstrip("0") or "0"
    return ("-" if x.value < 0 else "") + digits[0] + "." + digits[1:], int(k)


def format_short(x):
    """short_parts on one line: 1.5*10^20."""
    if type(x) is BigReal:
        s, k = short_big_parts(x)
    elif math.isnan(x) or math.isinf(x) or x == 0:
        return format_machine(x)
    else:
        s, k = short_parts(x)
    return s if k is None else s + "*10^" + str(k)


def format_big(x):
    m = mp()
    n = max(int(round(x.digits)), 1)
    v = x.value
    if x.digits == nb.MACHINE_DIGITS and v != 0:
        # a machine number beyond the doubles' range: its digits as a
        # machine real's, without the zeros that end them
        with m.workprec(80):
            s = m.nstr(v, 16, strip_zeros=False, min_fixed=1, max_fixed=0)
        mant, _, exp = s.partition("e")
        mant = mant.rstrip("0")
        return mant + ("*^" + str(int(exp)) if exp and int(exp) else "")
    if v == 0:
        return "0." if n <= 16 else "0.``%d" % n
    with m.workprec(max(v.context.prec if hasattr(v, "context") else 53, int(n * 3.33) + 16)):
        s = m.nstr(v, n, strip_zeros=False, min_fixed=1, max_fixed=0)
    s = s.lstrip("-")
    # "d.ddde+k" form
    if "e" in s:
        mant, exp = s.split("e")
        exp = int(exp)
    else:
        mant, exp = s, 0
    ip, _, fp = mant.partition(".")
    digits = (ip + fp)
    lead = len(digits) - len(digits.lstrip("0"))
    digits = digits.lstrip("0")[:n] or "0"
    digits = digits + "0" * (n - len(digits))
    point = len(ip) - lead + exp
    return ("-" if v < 0 else "") + _place(digits, point)


def format_marked(x):
    """A big real as InputForm writes it, read back with its precision:
    the digits without the zeros that end them, then `precision."""
    if x.digits == nb.MACHINE_DIGITS:
        return format_big(x)
    if x.value == 0:
        # a zero has an accuracy, no precision
        return "0``" + format_machine(float(x.digits))
    s = format_big(x)
    mant, _, exp = s.partition("*^")
    if "." in mant:
        mant = mant.rstrip("0")
    return mant + "`" + format_machine(float(x.digits)) + ("*^" + exp if exp else "")


def quote(s):
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif o < 32 or o == 127:
            out.append("\\.%02x" % o)
        elif 0xDC80 <= o <= 0xDCFF:
            # undecodable input byte
            out.append("\\.%02x" % (o - 0xDC00))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def negative_exponent(x):
    """The positive exponent of a power that prints in a denominator
    (x^(-2), E^(-t), x^(-n)), else None."""
    if is_real_number(x):
        return nb.neg_real(x) if nb.sign(x) < 0 else None
    if type(x) is Expr and x.head is Symbol("Times") and len(x.args) >= 2 \
            and is_real_number(x.args[0]) and nb.sign(x.args[0]) < 0:
        c = nb.neg_real(x.args[0])
        if type(c) is int and c == 1:
            return x.args[1] if len(x.args) == 2 else Expr(x.head, x.args[1:])
        return Expr(x.head, (c,) + x.args[1:])
    return None


def split_quotient(factors):
    """A product's factors as the numerator and the denominator it prints
    with: a rational's parts, and powers of negative exponent inverted."""
    num, den = [], []
    for x in factors:
        if type(x) is Fraction:
            if x.numerator != 1:
                num.append(x.numerator)
            den.append(x.denominator)
            continue
        if type(x) is Expr and x.head is Symbol("Power") and len(x.args) == 2:
            ex = negative_exponent(x.args[1])
            if ex is not None:
                den.append(x.args[0] if type(ex) is int and ex == 1 else Expr(x.head, (x.args[0], ex)))
                continue
        num.append(x)
    return num, den


class Printer:
    def __init__(self, strings=True, times=" * ", output=False, marks=False):
        self.strings = strings      # quote strings (False for ToString)
        self.marks = marks          # big reals with their precision mark
        # the output form's machine reals: six digits
        # the output form's text on one line: no HoldForm, StringForm filled
        self.output = output
        self.short_reals = output
        self.times_sep = "*" if times == " * " else times

    def __call__(self, e):
        return self.fmt(e)[0]

    def paren(self, e, prec):
        s, p = self.fmt(e)
        if p < prec:
            return "(" + s + ")"
        return s

    def fmt(self, e):
        t = type(e)
        if t is int:
            return str(e), (P_MINUS if e < 0 else P_ATOM)
        if t is Fraction:
            return "%d/%d" % (e.numerator, e.denominator), P_DIV
        if t is float:
            if self.short_reals:
                s = format_short(e)
                return s, (P_MINUS if s.startswith("-") else P_TIMES if "^" in s else P_ATOM)
            s = format_machine(e)
            return s, (P_MINUS if s.startswith("-") else P_ATOM)
        if t is BigReal:
            if self.short_reals and e.digits == nb.MACHINE_DIGITS and e.value != 0:
                s = format_short(e)
                return s, (P_MINUS if s.startswith("-") else P_TIMES)
            s = format_marked(e) if self.marks else format_big(e)
            return s, (P_MINUS if s.startswith("-") else P_ATOM)
        if t is Cplx:
            return self.complex(e)
        if t is str:
            return (quote(e) if self.strings else e), P_ATOM
        if t is Symbol:
            return e.name, P_ATOM
        if t is Expr:
            return self.normal(e)
        return str(e), P_ATOM

    def complex(self, z):
        re, im = z.re, z.im
        if nb.is_zero(re) and type(re) in (int, Fraction):
            return self.imaginary(im)
        rs = self.fmt(re)[0]
        if nb.sign(im) < 0:
            return rs + " - " + self.imaginary(nb.neg_real(im))[0], P_PLUS
        return rs + " + " + self.imaginary(im)[0], P_PLUS

    def imaginary(self, im):
        """im*I on its own: I, -I, 2*I, I/2, (3*I)/2, 1.5*I."""
        t = self.times_sep
        # a factor of a product keeps a sign or a product whole: (-I)*x, (2*I)*x
        if type(im) is int:
            if im in (1, -1):
                return ("I", P_ATOM) if im == 1 else ("-I", P_TIMES - 1)
            return "%d%sI" % (im, t), P_TIMES - 1
        if type(im) is Fraction:
            p, q = im.numerator, im.denominator
            # a factor of a product keeps it whole: (I/2)*x
            if p in (1, -1):
                return ("I" if p == 1 else "-I") + "/%d" % q, P_TIMES - 1
            return "(%d%sI)/%d" % (p, t, q), P_TIMES - 1
        return self.paren(im, P_TIMES) + t + "I", P_TIMES

    def normal(self, e):
        h = e.head
        name = h.name if type(h) is Symbol else None
        a = e.args
        n = len(a)
        if name == "List":
            return "{" + ", ".join(self.fmt(x)[0] for x in a) + "}", P_ATOM
        if name == "Plus" and n >= 2:
            return self.plus(a), P_PLUS
        if name == "Times" and n >= 2:
            return self.times(a)
        if name == "Power" and n == 2:
            return self.power(a[0], a[1])
        if name in INFIX and (n == 2 or n > 2 and name not in BINARY_ONLY):
            sep, prec = INFIX[name]
            if name in RIGHT_ASSOC and n == 2:
                return self.paren(a[0], prec + 1) + sep + self.paren(a[1], prec), prec
            if name in LEFT_BINARY and n == 2:
                # a /. b /. c, x /; y /; z
                return self.paren(a[0], prec) + sep + self.paren(a[1], prec + 1), prec
            return sep.join(self.paren(x, prec + 1) for x in a), prec
        if name == "Inequality" and n >= 3 and n % 2 == 1:
            # a < x <= b: the operators' names between the operands
            ops = [INFIX.get(op.name, (None,))[0] if type(op) is Symbol else None for op in a[1::2]]
            if all(ops):
                text = self.paren(a[0], P_CMP + 1)
                for op, x in zip(ops, a[2::2]):
                    text += op + self.paren(x, P_CMP + 1)
                return text, P_CMP
        if name == "Not" and n == 1:
            return _NOT + self.paren(a[0], P_NOT), P_NOT
        if name == "Factorial" and n == 1:
            return self.paren(a[0], P_FACT + 1) + _FACTORIAL, P_FACT
        if name == "Factorial2" and n == 1:
            return self.paren(a[0], P_FACT + 1) + _FACTORIAL * 2, P_FACT
        if name in _STEPS and n == 1:
            op, after, prec = _STEPS[name]
            x = self.paren(a[0], prec + 1)
            return (x + op if after else op + x), prec
        if name == "Apply" and n == 3 and type(a[2]) is Expr and a[2].head is Symbol("List") \
                and a[2].args == (1,):
            return self.paren(a[0], P_APPLY_AT + 1) + " @@@ " + self.paren(a[1], P_APPLY_AT), \
                P_APPLY_AT
        if name == "Optional" and n in (1, 2):
            # x_., _. and x_:v, _:v
            p = _blank_text(a[0])
            if p is not None:
                return (p + ".", P_ATOM) if n == 1 else (p + ":" + self.paren(a[1], P_MINUS), P_ATOM)
        if name in _REPEATS and n == 1 and type(a[0]) in (Symbol, Expr, str):
            # p.. and p...; a number before them would read as a real
            return self.paren(a[0], P_REPEAT + 1) + _REPEATS[name], P_REPEAT
        if name in _TAG_SETS and n == 3:
            # f /: g[f] = v
            p = INFIX["Set"][1]
            return (self.paren(a[0], p + 1) + " /: " + self.paren(a[1], p + 1)
                    + _TAG_SETS[name] + self.paren(a[2], p)), p
        if name == "Part" and n >= 2:
            return self.paren(a[0], P_APPLY) + "[[" + ", ".join(self.fmt(x)[0] for x in a[1:]) + "]]", P_APPLY
        if name == "CompoundExpression" and n >= 1:
            parts = []
            for x in a:
                parts.append("" if x is Symbol("Null") else self.paren(x, P_COMPOUND + 1))
            return _COMPOUND.join(parts), P_COMPOUND
        if name == "Function" and n == 1:
            return self.paren(a[0], P_FUNC + 1) + _FUNCTION, P_FUNC
        if name == "Slot" and n == 1 and type(a[0]) is int:
            return "#" + str(a[0]), P_ATOM
        if name == "SlotSequence" and n == 1 and type(a[0]) is int:
            return "##" + str(a[0]), P_ATOM
        if name in _BLANKS or name == "Pattern":
            p = _blank_text(e)
            if p is not None:
                return p, P_ATOM
            if name == "Pattern" and n == 2 and type(a[0]) is Symbol:
                # p:{___}
                return a[0].name + ":" + self.paren(a[1], P_PATTERN), P_PATTERN
        if name == "InputForm" and n == 1:
            return _input.fmt(a[0])
        if name in FORMS and n == 1:
            return FORMS[name](a[0]), P_ATOM
        if name in FORMS_WITH_ARGS:
            r = FORMS_WITH_ARGS[name](self, a)
            if r is not None:
                return r if type(r) is tuple else (r, P_ATOM)
        if name in ("OutputForm", "StandardForm", "TraditionalForm") and n == 1:
            return (_string if self is _result else self).fmt(a[0])
        if name in ("Graphics", "Graphics3D") and not self.strings:
            # text output shows a graphic by its head; InputForm shows it whole
            return "-" + name + "-", P_ATOM
        if name == "InterpolatingFunction" and n == 2:
            # the data stays in the kernel
            return "InterpolatingFunction[" + self.fmt(a[0])[0] + ", <>]", P_APPLY
        if name == "MessageName" and n == 2 and type(a[1]) is str:
            return self.paren(a[0], P_ATOM) + "::" + a[1], P_ATOM
        if self.output and name == "HoldForm" and n == 1:
            # only the input form shows the wrapper
            return self.fmt(a[0])
        if self.output and name == "StringForm" and n >= 1:
            s = filled_template(self, a)
            if s is not None:
                return s, P_ATOM
        if self.output and n == 1 and type(a[0]) is Symbol and type(h) is Expr and \
                h.head is Symbol("Derivative") and h.args in ((1,), (2,), (3,)):
            # the output form's f'; the input form keeps Derivative[1][f]
            return a[0].name + "'" * h.args[0], P_APPLY
        head = self.paren(h, P_APPLY)
        return head + "[" + ", ".join(self.fmt(x)[0] for x in a) + "]", P_APPLY

    def negative(self, x):
        """The negation of x when x prints with a leading minus, else None."""
        if is_real_number(x):
            if nb.sign(x) < 0:
                return nb.neg_real(x)
            return None
        if type(x) is Cplx and nb.is_zero(x.re) and nb.sign(x.im) < 0:
            return Cplx(x.re, nb.neg_real(x.im))
        if type(x) is Expr and x.head is Symbol("Times") and x.args and type(x.args[0]) is Cplx \
                and nb.is_zero(x.args[0].re) and nb.sign(x.args[0].im) < 0:
            c = Cplx(x.args[0].re, nb.neg_real(x.args[0].im))
            return Expr(x.head, (c,) + x.args[1:])
        if type(x) is Expr and x.head is Symbol("Times") and x.args and \
                is_real_number(x.args[0]) and nb.sign(x.args[0]) < 0:
            c = nb.neg_real(x.args[0])
            rest = x.args[1:]
            if c == 1 and type(c) is int:
                return rest[0] if len(rest) == 1 else Expr(x.head, rest)
            return Expr(x.head, (c,) + rest)
        return None

    def plus(self, a):
        # a complex number is one term: (1 + I) + x
        out = [self.paren(a[0], P_PLUS + (type(a[0]) is Cplx))]
        for x in a[1:]:
            m = self.negative(x)
            if m is not None:
                out.append(" - " + self.paren(m, P_PLUS + 1))
            else:
                out.append(" + " + self.paren(x, P_PLUS + (type(x) is Cplx)))
        return "".join(out)

    def times(self, a):
        if type(a[0]) is int and a[0] == -1:
            # the minus of a whole product: -x^2, -(b*c), -(b/c)
            rest = a[1:]
            if len(rest) == 1:
                # a lone factor that prints as a quotient too: -(1/Sqrt[x])
                return "-" + self.paren(rest[0], P_TIMES + 1), P_MINUS
            s, p = self.times(rest)
            return "-" + (s if p > P_TIMES else "(" + s + ")"), P_MINUS
        num, den = split_quotient(a)
        minus = False
        if num and type(num[0]) is int and num[0] == -1 and (len(num) > 1 or den):
            # -x/3 from the coefficient -1/3
            minus = True
            num = num[1:]
        elif num and type(num[0]) in (float, BigReal) and nb.sign(num[0]) < 0 and len(num) > 1 \
                and not den:
            minus = True
            num[0] = nb.neg_real(num[0])
        if not den:
            if not num:
                return ("-1" if minus else "1"), P_ATOM
            s = self.times_sep.join(self.paren(x, P_TIMES + 1 if i else P_TIMES) for i, x in enumerate(num))
            if minus:
                return "-" + s, P_MINUS if len(num) == 1 else P_TIMES
            return s, P_TIMES
        if not num:
            ns = "1"
        elif len(num) == 1:
            ns = self.paren(num[0], P_DIV)
        else:
            ns = "(" + self.times_sep.join(self.paren(x, P_TIMES + 1 if i else P_TIMES)
                                           for i, x in enumerate(num)) + ")"
        if len(den) == 1:
            ds = self.paren(den[0], P_DIV + 1)
        else:
            ds = "(" + self.times_sep.join(self.paren(x, P_TIMES + 1) for x in den) + ")"
        s = ns + "/" + ds
        if minus:
            s = "-" + s
        return s, P_TIMES

    def power(self, b, x):
        if type(x) is Fraction and x.denominator == 2:
            if x.numerator == 1:
                return "Sqrt[" + self.fmt(b)[0] + "]", P_APPLY
            if x.numerator == -1:
                return "1/Sqrt[" + self.fmt(b)[0] + "]", P_TIMES
        if self.output and type(x) in (int, Fraction) and x < 0:
            # the output form writes a reciprocal as a fraction: 1/x, 1/x^2
            return self.times((Expr(Symbol("Power"), (b, x)),))
        bs = self.paren(b, P_POWER + 1)
        xs, xp = self.fmt(x)
        if (xp <= P_POWER and not (xp == P_POWER and type(x) is Expr and x.head is Symbol("Power"))) \
                or (type(x) is int and x < 0):
            xs = "(" + xs + ")"
        return bs + "^" + xs, P_POWER


_input = Printer(marks=True)
_string = Printer(strings=False, times=" ", output=True)
# the default answers: one line of input form, strings without their quotes
_result = Printer(strings=False)
_message = Printer(strings=False, times=" ", output=True)


def input_form(e):
    return _input(e)


def filled_template(printer, a):
    """StringForm's text: `k` is the k-th argument, `` the next one; None
    when the text names an argument that is not there."""
    if type(a[0]) is not str:
        return None
    pieces = a[0].split("`")
    if len(pieces) % 2 == 0:
        return None
    out, nxt = [], 0
    for i, p in enumerate(pieces):
        if i % 2 == 0:
            out.append(p)
            continue
        if p == "":
            nxt += 1
            k = nxt
        elif p.isdigit():
            k = int(p)
        else:
            return None
        if not 1 <= k < len(a):
            return None
        out.append(printer.fmt(a[k])[0])
    return "".join(out)


def result_form(e):
    """The text of a result, as the kernel's text output shows it: strings
    without their quotes, at the top and inside lists alike."""
    return _result(e)


def to_string(e):
    return _string(e)


def message_form(e):
    return _message(e)
