"""Expression tree.

Atoms are plain Python values where one fits: int for integers, Fraction for
rationals, float for machine reals, str for strings. Symbols, arbitrary
precision reals, complex numbers and normal expressions have classes here.
"""
from fractions import Fraction


class Symbol:
    __slots__ = ("name",)
    _table = {}

    def __new__(cls, name):
        s = cls._table.get(name)
        if s is None:
            s = object.__new__(cls)
            s.name = name
            cls._table[name] = s
        return s

    def __repr__(self):
        return self.name

    def __reduce__(self):
        return (Symbol, (self.name,))


class BigReal:
    """A real with a given number of significant decimal digits (an mpf)."""
    __slots__ = ("value", "digits")

    def __init__(self, value, digits):
        self.value = value
        self.digits = digits

    def __eq__(self, other):
        return isinstance(other, BigReal) and self.value == other.value \
            and self.digits == other.digits

    def __hash__(self):
        return hash(("BigReal", self.value, self.digits))

    def __repr__(self):
        return "BigReal(%s, %d)" % (self.value, self.digits)


class Cplx:
    """Complex[re, im] with exact or inexact parts; im is never exact 0."""
    __slots__ = ("re", "im")

    def __init__(self, re, im):
        self.re = re
        self.im = im

    def __eq__(self, other):
        return isinstance(other, Cplx) and self.re == other.re and \
            self.im == other.im and type(self.re) is type(other.re)

    def __hash__(self):
        return hash(("Cplx", self.re, self.im))

    def __repr__(self):
        return "Cplx(%r, %r)" % (self.re, self.im)


class Expr:
    # packed: a list of machine numbers held as an array (see packed.py);
    # its args are made on first use
    __slots__ = ("head", "args", "_hash", "packed")

    def __init__(self, head, args):
        self.head = head
        self.args = tuple(args)
        self._hash = None
        self.packed = None

    def __getattr__(self, name):
        # only reached for an unset slot: the elements of a packed list
        if name == "args":
            pk = object.__getattribute__(self, "packed")
            if pk is not None:
                args = pk.elements()
                self.args = args
                return args
        raise AttributeError(name)

    def __eq__(self, other):
        if self is other:
            return True
        if not isinstance(other, Expr):
            return False
        if self.packed is not None and other.packed is not None:
            return self.packed.same(other.packed)
        if self._hash is not None and other._hash is not None and \
                self._hash != other._hash:
            return False
        return same(self.head, other.head) and len(self.args) == len(other.args) \
            and all(same(a, b) for a, b in zip(self.args, other.args))

    def __hash__(self):
        if self._hash is None:
            self._hash = hash((hkey(self.head),) + tuple(hkey(a) for a in self.args))
        return self._hash

    def __repr__(self):
        return "%r[%s]" % (self.head, ", ".join(repr(a) for a in self.args))


def hkey(x):
    # Separate 1 from 1.0 and from True so dictionaries keep them apart.
    return (type(x).__name__, x)


def same(a, b):
    """SameQ: structural identity, where 1 and 1.0 differ."""
    if type(a) is not type(b):
        return False
    return a is b or a == b


S = Symbol


def E(head, *args):
    if isinstance(head, str):
        head = Symbol(head)
    return Expr(head, args)


def is_rational(x):
    return type(x) is int or type(x) is Fraction


def is_real_number(x):
    t = type(x)
    return t is int or t is Fraction or t is float or t is BigReal


def is_number(x):
    t = type(x)
    return t is int or t is Fraction or t is float or t is BigReal or t is Cplx


def is_exact(x):
    t = type(x)
    if t is Cplx:
        return is_rational(x.re) and is_rational(x.im)
    return t is int or t is Fraction


def is_inexact(x):
    return is_number(x) and not is_exact(x)


def head_name(x):
    if type(x) is Expr:
        return x.head.name if type(x.head) is Symbol else None
    t = type(x)
    if t is int:
        return "Integer"
    if t is Fraction:
        return "Rational"
    if t is float or t is BigReal:
        return "Real"
    if t is Cplx:
        return "Complex"
    if t is str:
        return "String"
    if t is Symbol:
        return "Symbol"
    return None


def head_of(x):
    """The head of x, the symbol of its type for an atom."""
    if type(x) is Expr:
        return x.head
    return Symbol(head_name(x))


def norm_rational(q):
    if type(q) is Fraction and q.denominator == 1:
        return q.numerator
    return q


def make_complex(re, im):
    if is_exact(im) and im == 0:
        return re
    return Cplx(re, im)


NULL = Symbol("Null")
TRUE = Symbol("True")
FALSE = Symbol("False")
LIST = Symbol("List")
FAILED = Symbol("$Failed")
ABORTED = Symbol("$Aborted")


def boolean(v):
    return TRUE if v else FALSE


def List(*items):
    return Expr(LIST, items)


def packed_list(pk):
    """A list whose elements stay in pk (a packed.Packed) until asked for."""
    e = Expr.__new__(Expr)
    e.head = LIST
    e._hash = None
    e.packed = pk
    return e

# Heads the evaluator and the builtins test for by identity.
PLUS, TIMES, POWER = Symbol("Plus"), Symbol("Times"), Symbol("Power")
SEQUENCE, HOLD = Symbol("Sequence"), Symbol("Hold")
INFINITY, CINFINITY, INDET = Symbol("Infinity"), Symbol("ComplexInfinity"), Symbol("Indeterminate")
RULE, RULED = Symbol("Rule"), Symbol("RuleDelayed")
PATTERN, BLANK, BLANKSEQ, BLANKNULL = Symbol("Pattern"), Symbol("Blank"), Symbol("BlankSequence"), Symbol("BlankNullSequence")
CONDITION, PTEST, ALTS, OPTIONAL = Symbol("Condition"), Symbol("PatternTest"), Symbol("Alternatives"), Symbol("Optional")
