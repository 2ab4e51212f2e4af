"""The wrappers that print the numbers of an expression in a notation of
their own: NumberForm, ScientificForm, EngineeringForm, AccountingForm,
PaddedForm, BaseForm. They stay as wrappers; the answer's text and the output form lay
them out, the input form writes the call."""
import math
from fractions import Fraction

from ..expr import Expr, Symbol, BigReal, Cplx
from .. import numbers as nb
from ..registry import declare
from ..printer import FORMS_WITH_ARGS, P_ATOM, P_MINUS
from .. import outputform as of
from .common import is_list

_RULE = Symbol("Rule")
_INFINITY = Symbol("Infinity")
MACHINE_SHOWN = 6   # digits of a machine real when no count is given
MACHINE_MOST = 16


class NumberStyle:
    """How one wrapper writes a number."""

    def __init__(self, exponent="auto", step=1, signs=(("-", ""), ("", "")),
                 padding=("", ""), sign_room=False):
        self.exponent = exponent    # "auto" beyond 10^±5, "always", "never"
        self.step = step            # exponents are multiples of it
        self.digits = None          # significant digits of reals
        self.fixed = None           # digits after the point, when given
        self.block = (None, None)   # digit blocks before and after the point
        self.separator = (",", " ")
        self.point = "."
        self.signs = signs          # (negative, positive), each (before, after)
        self.padding = padding      # what fills the room before and after
        self.sign_room = sign_room  # room left for a sign before positives
        self.sign_padding = False   # the padding between the sign and the digits
        self.width = None           # PaddedForm's room for the digits

    def box(self, x):
        """The box of a number, or None for one the form leaves alone."""
        if type(x) is bool or type(x) not in (int, float, BigReal):
            return None
        if type(x) is float and (math.isnan(x) or math.isinf(x)):
            return None
        if type(x) is int:
            neg, whole, frac, e = x < 0, str(abs(x)), None, None
        else:
            neg, whole, frac, e = self._real_parts(x)
        return self._written(neg, whole, frac, e)

    def _real_parts(self, x):
        n = self.digits
        machine = type(x) is float or x.digits == nb.MACHINE_DIGITS
        if n is None:
            n = MACHINE_SHOWN if machine else max(int(round(x.digits)), 1)
        elif machine:
            # a machine real has no more digits than these
            n = min(n, MACHINE_MOST)
        neg = nb.sign(x) < 0
        digits, k = _significant(x, n)
        if digits is None:
            return neg, "0", ("0" * self.fixed if self.fixed else ""), None
        e = self._exponent(k)
        if self.fixed is not None:
            # no more digits than fit before the fixed point
            keep = min(n, k - (e or 0) + 1 + self.fixed)
            if keep < n:
                if keep <= 0:
                    return neg, "0", "0" * self.fixed, e
                digits, k2 = _significant(x, keep)
                if k2 != k:
                    k, e = k2, self._exponent(k2)
        point = k - (e or 0) + 1
        if point <= 0:
            whole, frac = "0", "0" * (-point) + digits
        elif len(digits) <= point:
            whole, frac = digits + "0" * (point - len(digits)), ""
        else:
            whole, frac = digits[:point], digits[point:]
        if self.fixed is None:
            frac = frac.rstrip("0")
        else:
            frac = (frac + "0" * self.fixed)[:self.fixed]
        return neg, whole, frac, e

    def _exponent(self, k):
        if self.exponent == "never" or (self.exponent == "auto" and -5 <= k <= 5):
            return None
        e = k - k % self.step
        return e or None

    def _written(self, neg, whole, frac, e):
        whole = _blocks(whole, self.block[0], self.separator[0], True)
        if frac is not None:
            frac = _blocks(frac, self.block[1], self.separator[1], False)
        before, after = self.signs[0] if neg else self.signs[1]
        if self.sign_room and not neg and not before:
            # positives keep the room of a sign, so that columns line up
            before = " "
        left = self.padding[0]
        if self.width is not None and left:
            # the digits before the point fill their room from the left
            room = self.width - (len(frac) if frac else 0) - len(whole)
            fill = left * max(room, 0)
            if self.sign_padding:
                whole = fill + whole
            else:
                before = fill + before
        text = before + whole + ("" if frac is None else self.point + frac) + after
        if e is None:
            return of.text(text)
        return of._scientific(text, e)


def _significant(x, n):
    """The first n significant digits of x, rounded, and the power of ten
    of the first: (digits, k) with x = d.ddd 10^k; (None, 0) for zero."""
    if type(x) is float:
        if x == 0:
            return None, 0
        mant, _, exp = ("%.*e" % (n - 1, abs(x))).partition("e")
        return mant.replace(".", ""), int(exp)
    v = x.value
    if v == 0:
        return None, 0
    m = nb.mp()
    with m.workprec(int(n * 3.33) + 32):
        s = m.nstr(abs(v), n, strip_zeros=False, min_fixed=1, max_fixed=0)
    mant, _, exp = s.partition("e")
    digits = mant.replace(".", "")
    digits = (digits + "0" * n)[:n]
    return digits, int(exp or 0)


def _blocks(s, size, sep, from_right):
    if not size or len(s) <= size:
        return s
    if from_right:
        head = len(s) % size
        parts = ([s[:head]] if head else []) + [s[i:i + size] for i in range(head, len(s), size)]
    else:
        parts = [s[i:i + size] for i in range(0, len(s), size)]
    return sep.join(parts)


def _pair(v, is_item):
    """An option's value for the two sides of the point (or the two signs)."""
    if is_list(v) and len(v.args) == 2 and all(is_item(y) for y in v.args):
        return tuple(v.args)
    if is_item(v):
        return (v, v)
    return None


def _is_text(v):
    return type(v) is str


def _sign(v):
    if type(v) is str:
        return (v, "")
    if is_list(v) and len(v.args) == 2 and all(type(y) is str for y in v.args):
        return tuple(v.args)
    return None


def _block_size(v):
    return None if v is _INFINITY else v if type(v) is int and v > 0 else False


def _options(style, opts):
    """Sets the options the wrapper takes; False for one it does not know."""
    for o in opts:
        if type(o) is not Expr or o.head is not _RULE or len(o.args) != 2 \
                or type(o.args[0]) is not Symbol:
            return False
        name, v = o.args[0].name, o.args[1]
        if name == "DigitBlock":
            b = _pair(v, lambda y: _block_size(y) is not False)
            if b is None:
                return False
            style.block = tuple(_block_size(y) for y in b)
        elif name == "NumberSeparator":
            s = _pair(v, _is_text)
            if s is None:
                return False
            style.separator = s
        elif name == "NumberPoint" and type(v) is str:
            style.point = v
        elif name == "NumberSigns" and is_list(v) and len(v.args) == 2:
            signs = [_sign(y) for y in v.args]
            if None in signs:
                return False
            style.signs = tuple(signs)
            style.sign_room = False
        elif name == "NumberPadding":
            p = _pair(v, _is_text)
            if p is None:
                return False
            style.padding = p
        elif name == "SignPadding" and v in (Symbol("True"), Symbol("False")):
            style.sign_padding = v is Symbol("True")
        else:
            return False
    return True


def _digit_spec(style, wanted):
    if type(wanted) is int and wanted > 0:
        style.digits = wanted
        return True
    if is_list(wanted) and len(wanted.args) == 2 and all(type(y) is int for y in wanted.args) \
            and wanted.args[0] > 0 and wanted.args[1] >= 0:
        style.digits, style.fixed = wanted.args
        return True
    return False


def _number_style(args, make, padded=False):
    """The style of a wrapper's call, or None when it is not one the
    wrapper takes (the call then prints as it is)."""
    if not args:
        return None
    style = make()
    rest = list(args[1:])
    if rest and not (type(rest[0]) is Expr and rest[0].head is _RULE):
        if not _digit_spec(style, rest.pop(0)):
            return None
        if padded:
            style.width = style.digits
    elif padded:
        return None
    if not _options(style, rest):
        return None
    return style


class NumberLayout(of.Layout):
    """The output form's layout with the wrapper's numbers."""

    def __init__(self, style):
        of.Layout.__init__(self)
        self.style = style

    def fmt(self, e):
        b = self.style.box(e)
        if b is not None:
            return b, (P_MINUS if b.lines[-1].startswith("-") else P_ATOM)
        return of.Layout.fmt(self, e)


WRAPPERS = {
    "NumberForm": (lambda: NumberStyle(), False),
    "ScientificForm": (lambda: NumberStyle(exponent="always"), False),
    "EngineeringForm": (lambda: NumberStyle(exponent="always", step=3), False),
    "AccountingForm": (lambda: NumberStyle(exponent="never", signs=(("(", ")"), ("", ""))), False),
    "PaddedForm": (lambda: NumberStyle(padding=(" ", "0"), sign_room=True), True),
}


class Base:
    """BaseForm's integers: the digits in the base, the base below after them."""

    def __init__(self, base):
        self.base = base

    def box(self, x):
        if type(x) is float:
            s = self._real(x)
        elif type(x) is int:
            s = ("-" if x < 0 else "") + self._whole(abs(x))
        else:
            s = None
        if s is None:
            return None
        b = str(self.base)
        return of.Box([s + " " * len(b), " " * len(s) + b], 0)

    def _whole(self, k):
        digits = []
        while True:
            k, d = divmod(k, self.base)
            digits.append(DIGITS[d])
            if not k:
                return "".join(reversed(digits))

    def _real(self, x):
        """A machine real's exact digits, in a base whose digits end (a power
        of two) and where no power of the base is written; else None."""
        if self.base & (self.base - 1) or not (x == 0 or 1e-5 <= abs(x) < 1e5):
            return None
        v = Fraction(abs(x))
        whole = int(v)
        v -= whole
        frac = []
        while v:
            v *= self.base
            d = int(v)
            frac.append(DIGITS[d])
            v -= d
        return ("-" if x < 0 else "") + self._whole(whole) + "." + "".join(frac)


DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"


def _without_digits(e, base):
    """Whether e holds a number that base has no digits for here."""
    if type(e) in (BigReal, Fraction, Cplx):
        return True
    if type(e) is float:
        return base._real(e) is None
    return type(e) is Expr and (_without_digits(e.head, base)
                                or any(_without_digits(x, base) for x in e.args))


def _base_box(args):
    # integers and machine reals have digits here; any other number leaves
    # the call as it is
    if len(args) != 2 or type(args[1]) is not int or not 2 <= args[1] <= 36:
        return None
    base = Base(args[1])
    return None if _without_digits(args[0], base) else NumberLayout(base)(args[0])


def _box(name, args):
    if name == "BaseForm":
        return _base_box(args)
    make, padded = WRAPPERS[name]
    style = _number_style(args, make, padded)
    if style is None:
        return None
    return NumberLayout(style)(args[0])


def _in_text(name):
    def written(printer, args):
        if printer.strings:
            # the input form writes the call, as it reads back
            return None
        b = _box(name, args)
        return None if b is None else "\n".join(s.rstrip() for s in b.lines)
    return written


def _in_layout(name):
    return lambda e, layout: _box(name, e.args)


for _name in tuple(WRAPPERS) + ("BaseForm",):
    FORMS_WITH_ARGS[_name] = _in_text(_name)
    of.LAYOUTS[_name] = _in_layout(_name)
declare(tuple(WRAPPERS) + ("BaseForm",))
