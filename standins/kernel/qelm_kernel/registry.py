"""The one table of built-in symbols: each registration names the symbols,
their attributes, the function that evaluates them and their counterpart in
the algebra library. The evaluator reads attributes from here and nowhere
else, the bridge to the library its names and constants."""

HOLD_ALL = "HoldAll"
HOLD_FIRST = "HoldFirst"
HOLD_REST = "HoldRest"
HOLD_ALL_COMPLETE = "HoldAllComplete"
LISTABLE = "Listable"
NUMERIC_FUNCTION = "NumericFunction"
ORDERLESS = "Orderless"
FLAT = "Flat"
ONE_IDENTITY = "OneIdentity"
PROTECTED = "Protected"
CONSTANT = "Constant"
LOCKED = "Locked"

KNOWN = frozenset([HOLD_ALL, HOLD_FIRST, HOLD_REST, HOLD_ALL_COMPLETE, LISTABLE,
                   NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY, PROTECTED,
                   CONSTANT, LOCKED])


class RegistrationError(Exception):
    """A name registered twice, or an attribute nobody knows: a fault of the
    kernel's own source, found when it loads."""


class Builtin:
    """What the evaluator needs of one symbol, read once per step."""
    __slots__ = ("name", "fn", "attributes", "hold_all", "hold_first",
                 "hold_rest", "listable", "flat", "orderless", "sorts_itself", "sympy")

    def __init__(self, name, fn, attributes, sorts_itself, sympy=None):
        self.name = name
        self.fn = fn
        # the library's name for it: one name, or arity -> name
        self.sympy = sympy
        self.attributes = attributes
        held = HOLD_ALL in attributes or HOLD_ALL_COMPLETE in attributes
        self.hold_all = held
        self.hold_first = HOLD_FIRST in attributes
        self.hold_rest = HOLD_REST in attributes
        self.listable = LISTABLE in attributes
        self.flat = FLAT in attributes
        self.orderless = ORDERLESS in attributes
        # Plus and Times bring their own arguments to canonical order
        self.sorts_itself = sorts_itself


TABLE = {}      # symbol name -> Builtin
CONSTANTS = {}  # symbol name -> Constant
MACHINE = {}    # symbol name -> double, of the constants that are numbers (Pi, not Infinity)
APPLIED = {}    # head name -> function, for h[...][args] (Function[...][x])
VALUES = {}     # symbol name -> function of the engine giving its value ($Line)


def _names(names):
    return (names,) if isinstance(names, str) else tuple(names)


def _add(name, fn, attributes, sorts_itself=False, sympy=None):
    if name in TABLE:
        raise RegistrationError("%s is registered twice" % name)
    unknown = set(attributes) - KNOWN
    if unknown:
        raise RegistrationError("%s: unknown attributes %s" % (name, sorted(unknown)))
    if not (sympy is None or isinstance(sympy, str) or
            (isinstance(sympy, dict) and all(isinstance(v, str) for v in sympy.values()))):
        raise RegistrationError("%s: the library's name must be a name or arity -> name" % name)
    TABLE[name] = Builtin(name, fn, frozenset(attributes) | {PROTECTED}, sorts_itself, sympy)


def builtin(names, *attributes, sorts_itself=False, sympy=None):
    """Registers the decorated function for one name or a tuple of names.
    sympy names the library's function that the bridge converts it to and
    back: an attribute of the library (for every arity), or a dictionary of
    arity -> attribute; for a tuple of names, a tuple of those (None for a
    name without one). Every built-in symbol is Protected."""
    names = _names(names)
    if isinstance(sympy, tuple):
        if len(sympy) != len(names):
            raise RegistrationError("%s: one library name per name" % (names,))
        per_name = sympy
    else:
        per_name = (sympy,) * len(names)

    def deco(fn):
        for n, s in zip(names, per_name):
            _add(n, fn, attributes, sorts_itself, s)
        return fn
    return deco


class Constant:
    """A built-in constant's values: exact, the library's (an attribute of the
    library or a function of it); machine, its double if it is a number;
    typeset, its TeX."""
    __slots__ = ("name", "exact", "machine", "typeset")

    def __init__(self, name, exact, machine, typeset):
        self.name, self.exact, self.machine, self.typeset = name, exact, machine, typeset


def constant(name, *attributes, exact=None, machine=None, typeset=None, value=None):
    """A built-in symbol that stands for a value and has no rule of its own;
    value, if given, is what it evaluates to (I is a number)."""
    _add(name, None, attributes)
    CONSTANTS[name] = Constant(name, exact, machine, typeset)
    if machine is not None:
        MACHINE[name] = machine
    if value is not None:
        VALUES[name] = lambda ev: value


def declare(names, *attributes):
    """Built-in symbols with attributes and no rule of their own (Hold, Pi)."""
    for n in _names(names):
        _add(n, None, attributes)


def value(name, *attributes):
    """A built-in symbol whose value the decorated function gives each time
    it is evaluated."""
    def deco(fn):
        _add(name, None, attributes)
        VALUES[name] = fn
        return fn
    return deco


def applied(name):
    """A function for expressions whose head is name[...]."""
    def deco(fn):
        if name in APPLIED:
            raise RegistrationError("%s[...][...] is registered twice" % name)
        APPLIED[name] = fn
        return fn
    return deco


def attributes_of(name):
    b = TABLE.get(name)
    return b.attributes if b is not None else frozenset()


def has_attribute(name, attribute):
    b = TABLE.get(name)
    return b is not None and attribute in b.attributes
