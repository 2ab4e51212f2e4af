"""The one table of built-in symbols: each registration names the symbols,
their attributes and the function that evaluates them. The evaluator reads
attributes from here and nowhere else."""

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
                 "hold_rest", "listable", "flat", "orderless", "sorts_itself")

    def __init__(self, name, fn, attributes, sorts_itself):
        self.name = name
        self.fn = fn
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
APPLIED = {}    # head name -> function, for h[...][args] (Function[...][x])
VALUES = {}     # symbol name -> function of the engine giving its value ($Line)


def _names(names):
    return (names,) if isinstance(names, str) else tuple(names)


def _add(name, fn, attributes, sorts_itself=False):
    if name in TABLE:
        raise RegistrationError("%s is registered twice" % name)
    unknown = set(attributes) - KNOWN
    if unknown:
        raise RegistrationError("%s: unknown attributes %s" % (name, sorted(unknown)))
    TABLE[name] = Builtin(name, fn, frozenset(attributes) | {PROTECTED}, sorts_itself)


def builtin(names, *attributes, sorts_itself=False):
    """Registers the decorated function for one name or a tuple of names.
    Every built-in symbol is Protected."""
    def deco(fn):
        for n in _names(names):
            _add(n, fn, attributes, sorts_itself)
        return fn
    return deco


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
