"""The one table of built-in symbols: each registration names the symbols,
their attributes, their argument counts, the function that evaluates them and
their counterpart in the algebra library. The evaluator reads attributes from
here and nowhere else, the bridge to the library its names and constants.

Another topic extends a builtin's evaluation (series arithmetic in Plus) by a
rule registered for its head, never by changing its function: the rules are
tried in the order they state, before the function. Once every topic is
loaded the table is sealed, and nothing in it changes again."""
from .expr import Expr, LIST, RULE, RULED
from .printer import message_form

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
SEQUENCE_HOLD = "SequenceHold"

KNOWN = frozenset([HOLD_ALL, HOLD_FIRST, HOLD_REST, HOLD_ALL_COMPLETE, LISTABLE,
                   NUMERIC_FUNCTION, ORDERLESS, FLAT, ONE_IDENTITY, PROTECTED,
                   CONSTANT, LOCKED, SEQUENCE_HOLD,
                   # kept and shown; nothing here acts on them
                   "ReadProtected", "Temporary"])


class RegistrationError(Exception):
    """A name registered twice, an attribute nobody knows, a change after
    load: a fault of the kernel's own source."""


class _State:
    sealed = False


_STATE = _State()


class _Fixed:
    """An entry of the table, which does not change once it is sealed."""
    __slots__ = ()

    def __setattr__(self, key, value):
        if _STATE.sealed:
            raise RegistrationError("%s: a builtin does not change after load" % self.name)
        object.__setattr__(self, key, value)


class Builtin(_Fixed):
    """What the evaluator needs of one symbol, read once per step."""
    __slots__ = ("name", "fn", "attributes", "hold_all", "hold_first",
                 "hold_rest", "listable", "flat", "orderless", "sorts_itself", "sympy",
                 "counts", "own", "complete", "splices")

    def __init__(self, name, fn, attributes, sorts_itself, sympy=None, counts=None):
        self.name = name
        # fn: what the evaluator calls once the counts are right (the rules
        # of other topics tried, then own); own: the registered function
        self.fn = self.own = fn
        # the argument counts it takes, which the evaluator checks first
        self.counts = counts
        # the library's name for it: one name, or arity -> name
        self.sympy = sympy
        read_attributes(self, attributes)
        # Plus and Times bring their own arguments to canonical order
        self.sorts_itself = sorts_itself


def read_attributes(entry, attributes):
    """What the evaluator reads of a symbol's attributes, set on its entry
    (a builtin's, or one for the attributes the user gave a symbol)."""
    entry.attributes = attributes
    entry.hold_all = HOLD_ALL in attributes or HOLD_ALL_COMPLETE in attributes
    entry.hold_first = HOLD_FIRST in attributes
    entry.hold_rest = HOLD_REST in attributes
    # Evaluate is not acted on inside, Sequence not spliced in
    entry.complete = HOLD_ALL_COMPLETE in attributes
    entry.splices = not (entry.complete or SEQUENCE_HOLD in attributes)
    entry.listable = LISTABLE in attributes
    entry.flat = FLAT in attributes
    entry.orderless = ORDERLESS in attributes


class _Table(dict):
    """A dictionary that refuses changes once the registry is sealed; reading
    it costs what a dictionary's reading costs."""

    def _refuse(self):
        if _STATE.sealed:
            raise RegistrationError("the table of builtins does not change after load")

    def __setitem__(self, key, value):
        self._refuse()
        dict.__setitem__(self, key, value)

    def __delitem__(self, key):
        self._refuse()
        dict.__delitem__(self, key)

    def pop(self, *args):
        self._refuse()
        return dict.pop(self, *args)

    def setdefault(self, key, default=None):
        if key not in self:
            self._refuse()
        return dict.setdefault(self, key, default)

    def update(self, *args, **kwargs):
        self._refuse()
        dict.update(self, *args, **kwargs)

    def popitem(self):
        self._refuse()
        return dict.popitem(self)

    def clear(self):
        self._refuse()
        dict.clear(self)


TABLE = _Table()      # symbol name -> Builtin
CONSTANTS = _Table()  # symbol name -> Constant
MACHINE = _Table()    # symbol name -> double, of the constants that are numbers (Pi, not Infinity)
APPLIED = _Table()    # head name -> function, for h[...][args] (Function[...][x])
VALUES = _Table()     # symbol name -> function of the engine giving its value ($Line)
SETTERS = _Table()    # symbol name -> function (engine, value) of an assignment to it
RULES = {}            # head name -> [(order, gate, rule)], until the table is sealed


ANY = (0, None)   # the counts of a builtin that judges its arguments itself


def _names(names):
    return (names,) if isinstance(names, str) else tuple(names)


def _loading(what):
    if _STATE.sealed:
        raise RegistrationError("%s: registered after load" % what)


def _add(name, fn, attributes, sorts_itself=False, sympy=None, counts=None):
    if name in TABLE:
        raise RegistrationError("%s is registered twice" % name)
    unknown = set(attributes) - KNOWN
    if unknown:
        raise RegistrationError("%s: unknown attributes %s" % (name, sorted(unknown)))
    if not (sympy is None or isinstance(sympy, str) or
            (isinstance(sympy, dict) and all(isinstance(v, str) for v in sympy.values()))):
        raise RegistrationError("%s: the library's name must be a name or arity -> name" % name)
    _loading(name)
    TABLE[name] = Builtin(name, fn, frozenset(attributes) | {PROTECTED}, sorts_itself, sympy,
                          counts)


def _per_name(names, value, what):
    """A registration's value for each of its names: one for all, or a tuple
    with one per name."""
    if isinstance(value, tuple):
        if len(value) != len(names):
            raise RegistrationError("%s: one %s per name" % (names, what))
        return value
    return (value,) * len(names)


def builtin(names, *attributes, sorts_itself=False, sympy=None, args=None, options=False,
            only=None):
    """Registers the decorated function for one name or a tuple of names.
    sympy names the library's function that the bridge converts it to and
    back: an attribute of the library (for every arity), or a dictionary of
    arity -> attribute; for a tuple of names, a tuple of those (None for a
    name without one). Every built-in symbol is Protected.

    args: the counts of arguments the language takes, n or (least, most)
    with most None for no limit (ANY: every count is the function's to
    judge); for a tuple of names, one for all of them or a dictionary name
    -> count (1 for a name not in it). options: rules may follow the
    arguments as options, after the least count of them (True) or after the
    first n (n); they are not counted. Another count gets the language's
    message and the call stays as it is: the function is not called. only:
    the counts (within those) that the function does, without options; a
    call with another count or with options stays as it is, without a
    message.
    """
    names = _names(names)
    per_name = _per_name(names, sympy, "library name")
    # a dictionary of counts names those that differ from the default, 1
    per_count, per_only = _per_count(names, args, 1), _per_count(names, only)

    def deco(fn):
        for n, s, c, o in zip(names, per_name, per_count, per_only):
            _add(n, fn, attributes, sorts_itself, s, counts(n, c, options, o))
        return fn
    return deco


def _per_count(names, declared, default=None):
    if isinstance(declared, dict):
        if not set(declared) <= set(names):
            raise RegistrationError("%s: argument counts for other names" % (names,))
        return tuple(declared.get(n, default) for n in names)
    return (declared,) * len(names)


def rule(head, order, gate=None):
    """Registers the decorated function (ev, ex) as a rule for head's
    evaluation, from a topic other than head's own: the rules of a head are
    tried by ascending order, before its function, after its argument counts
    are checked; a rule gives None to pass. gate: a key of what the session
    keeps (ev.kept) without which the rule cannot apply (no series made, no
    series in a sum), so that Plus does not pay for it."""
    def deco(fn):
        _loading("a rule for %s" % head)
        rules = RULES.setdefault(head, [])
        if any(o == order for o, _, _ in rules):
            raise RegistrationError("%s: two rules of order %s" % (head, order))
        rules.append((order, gate, fn))
        return fn
    return deco


def seal():
    """Called once every topic is loaded: each builtin's rules put before its
    function, and the table fixed."""
    for head, rules in RULES.items():
        if head not in TABLE or TABLE[head].fn is None:
            raise RegistrationError("a rule for %s, which has no function" % head)
    for b in TABLE.values():
        b.fn = _evaluator(b, [r[1:] for r in sorted(RULES.get(b.name, ()), key=lambda r: r[0])])
    RULES.clear()
    _STATE.sealed = True


def _evaluator(b, rules):
    own = b.own
    if own is None or not rules:
        return own

    def ruled(ev, ex):
        for gate, r in rules:
            if gate is None or gate in ev.kept:
                v = r(ev, ex)
                if v is not None:
                    return v
        return own(ev, ex)
    return ruled


class Counts(_Fixed):
    """The argument counts a builtin takes: least to most (None: no limit),
    and whether rules (options) may follow."""
    __slots__ = ("name", "lo", "hi", "options", "only", "sure_lo", "sure_hi")

    def __init__(self, name, lo, hi, options, only=None):
        self.name = name
        self.lo, self.hi, self.options = lo, hi, options
        # (least, most) of the counts the function does (and then without
        # options), if not all of them
        self.only = only
        # the counts of all the arguments that are sure to be right, which
        # the evaluator tests before it asks wrong(): with options, any count
        # the language takes (options only make it fewer, down to lo at most)
        # unless only is given too, which takes none of them
        top = 1 << 62
        if only is None:
            self.sure_lo, self.sure_hi = lo, hi if hi is not None else top
        elif not options:
            self.sure_lo, self.sure_hi = only[0], only[1] if only[1] is not None else top
        else:
            self.sure_lo, self.sure_hi = 1, 0

    def wrong(self, ev, ex):
        """True when ex has a count of arguments its head does not take (the
        language's message issued) or the function does not do."""
        a = ex.args
        k = len(a)
        if self.options:
            # rules where an argument is taken are arguments (Cases[x, a -> b])
            first = self.lo if self.options is True else self.options
            while k > first and is_option(a[k - 1]):
                k -= 1
        if k >= self.lo and (self.hi is None or k <= self.hi):
            only = self.only
            return only is not None and (k < len(a) or not (
                only[0] <= k and (only[1] is None or k <= only[1])))
        name = ex.head.name
        if self.options and self.hi is not None and k > self.hi:
            extra = next(x for x in a[self.hi:] if not is_option(x))
            ev.message(name, "nonopt", "Options expected (instead of %s) beyond position %d "
                       "in %s. An option must be a rule or a list of rules."
                       % (message_form(extra), self.hi, message_form(ex)))
        else:
            tag, text = count_message(k, self.lo, self.hi)
            ev.message(name, tag, "%s called with %s" % (name, text))
        return True


def _arguments(n):
    return "1 argument" if n == 1 else "%d arguments" % n


def count_message(k, lo, hi):
    """The tag and the text (after "f called with ") of the language's
    message for k arguments where lo to hi (None: no limit) are taken."""
    one = k == 1
    if lo == hi:
        if lo == 1:
            tag = "argx"
            expected = "1 argument is expected"
        else:
            tag = "argr" if one else "argrx"
            expected = "%d arguments are expected" % lo
    elif hi is None:
        tag = "argmu" if one else "argm"
        expected = "%d or more arguments are expected" % lo
    elif hi == lo + 1:
        tag = "argtu" if one else "argt"
        expected = "%d or %d arguments are expected" % (lo, hi)
    else:
        tag = "argbu" if one else "argb"
        expected = "between %d and %d arguments are expected" % (lo, hi)
    return tag, "%s; %s." % (_arguments(k), expected)


def is_option(e):
    """A rule, or a list of rules: what may stand where options are taken."""
    if type(e) is not Expr:
        return False
    if e.head is RULE or e.head is RULED:
        return len(e.args) == 2
    return e.head is LIST and all(is_option(x) for x in e.args)


def _range(name, declared):
    lo, hi = (declared, declared) if isinstance(declared, int) else declared
    if not (isinstance(lo, int) and 0 <= lo and (hi is None or isinstance(hi, int) and lo <= hi)):
        raise RegistrationError("%s: an argument count is n or (least, most)" % name)
    return lo, hi


def counts(name, declared, options, only=None):
    """A registration's argument counts as Counts (None: none declared)."""
    if declared is None:
        if options or only is not None:
            raise RegistrationError("%s: options or only without argument counts" % name)
        return None
    lo, hi = _range(name, declared)
    if only is not None:
        only = _range(name, only)
        if only[0] < lo or (hi is not None and (only[1] is None or only[1] > hi)):
            raise RegistrationError("%s: only counts it takes" % name)
    return Counts(name, lo, hi, options, only)


class Constant(_Fixed):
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


def declare(names, *attributes, args=None):
    """Built-in symbols with attributes and no rule of their own (Hold, Pi);
    args: the counts of arguments they take, one for all or a dictionary
    for some of them."""
    names = _names(names)
    for n, c in zip(names, _per_count(names, args)):
        _add(n, None, attributes, counts=counts(n, c, False))


def value(name, *attributes):
    """A built-in symbol whose value the decorated function gives each time
    it is evaluated."""
    def deco(fn):
        _add(name, None, attributes)
        VALUES[name] = fn
        return fn
    return deco


def setter(name):
    """What an immediate assignment to the built-in value name does: the
    decorated function takes the value and gives the assignment's result,
    or None to refuse it as it refuses any protected symbol's."""
    def deco(fn):
        SETTERS[name] = fn
        return fn
    return deco


def applied(name):
    """A function for expressions whose head is name[...]."""
    def deco(fn):
        _loading("%s[...][...]" % name)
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
