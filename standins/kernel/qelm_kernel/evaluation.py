"""Evaluation: the rewrite loop and its limits, definitions."""
import sys

from .expr import (Expr, Symbol, same, NULL, LIST, FAILED, SEQUENCE, HOLD, RULE, RULED,
                   CONDITION, PATTERN, BLANK, BLANKSEQ, BLANKNULL, PTEST, ALTS, OPTIONAL)
from .canonical import splice
from .ordering import sort_key, safe_sorted
from .patterns import Matcher, compare_specific, HOLD_PATTERN, VERBATIM
from .limits import (RECURSION_LIMIT, ITERATION_LIMIT, ReturnSignal, ThrowSignal,
                     BreakSignal, ContinueSignal, recursion_limit, iteration_limit, limit_value)
from .printer import message_form
from .registry import (TABLE, APPLIED, VALUES, SETTERS, PROTECTED, has_attribute, KNOWN, read_attributes,
                       FLAT, ORDERLESS, LISTABLE)
from . import builtins  # noqa: F401  (registers every built-in symbol)
from . import packed


def _has_list(args):
    # the scan of types first: a long sum of numbers has no list to thread over
    return Expr in set(map(type, args)) and \
        any(type(a) is Expr and a.head is LIST for a in args)


RETURN, THROW, OPTIONS = Symbol("Return"), Symbol("Throw"), Symbol("Options")
MESSAGE_NAME = Symbol("MessageName")
DOWN_VALUES, UP_VALUES = Symbol("DownValues"), Symbol("UpValues")
ATTRIBUTES, FUNCTION = Symbol("Attributes"), Symbol("Function")
DEFAULT = Symbol("Default")

# What step() gives as "changed" when a definition of the user's applied,
# and when the value is the call itself, its arguments as they were
# evaluated (perhaps reordered): nothing applied, so it is not tried again.
USER_RULE = 2
FORMED = 3


def _same_args(xs, ys):
    if len(xs) != len(ys):
        return False
    if all(x is y for x, y in zip(xs, ys)):
        return True
    return sorted(map(id, xs)) == sorted(map(id, ys))


def _unheld(lhs):
    # HoldPattern[f[x_]] and f[x_] are the same left side
    if type(lhs) is Expr and lhs.head is HOLD_PATTERN and len(lhs.args) == 1:
        return lhs.args[0]
    return lhs


def _condition(rhs):
    if type(rhs) is Expr and rhs.head is CONDITION and len(rhs.args) == 2:
        return rhs.args[1]
    return None


UNEVALUATED, EVALUATE = Symbol("Unevaluated"), Symbol("Evaluate")


def _inside(x):
    if type(x) is Expr and x.head is UNEVALUATED and len(x.args) == 1:
        return x.args[0]
    return x


def up_tag(a):
    """The symbol an up value for a call with the argument a is kept with:
    a itself, or the innermost head of a; None for a pattern or a number."""
    while type(a) is Expr:
        if a.head in (PATTERN, BLANK, BLANKSEQ, BLANKNULL, CONDITION, PTEST, ALTS, OPTIONAL):
            return None
        if a.head is HOLD_PATTERN and len(a.args) == 1:
            a = a.args[0]
            continue
        a = a.head
    return a if type(a) is Symbol else None


HOLD_FORM = Symbol("HoldForm")


class TraceFrame:
    """The forms one evaluation passed through, and the sub-records of its
    parts, as Trace lists them."""
    __slots__ = ("items", "last", "form", "at", "shown")

    def __init__(self):
        self.items = []
        self.last = self.form = None
        self.at = 0
        self.shown = False

    def add(self, x):
        self.items.append(Expr(HOLD_FORM, (x,)))
        self.last = x

    def formed(self, ex, e):
        # the call with its arguments evaluated, shown when they changed;
        # else, if a rule applies to it, before what that rule evaluates
        self.form = ex
        if ex is not e and ex is not self.last:
            self.add(ex)
        self.at = len(self.items)
        self.shown = ex is self.last

    def rewritten(self, r):
        if self.form is not None and not self.shown:
            self.items.insert(self.at, Expr(HOLD_FORM, (self.form,)))
        self.add(r)


PY_FRAMES_PER_LEVEL, MAX_LEVELS = 30, 4096
LIMITS = {Symbol("$RecursionLimit"): "recursion_limit",
          Symbol("$IterationLimit"): "iteration_limit"}


SPAN, ALL = Symbol("Span"), Symbol("All")


def _span_positions(k, n):
    """The positions i ;; j ;; s names in n elements, or None for a part
    that is no span or a span that leaves them."""
    if type(k) is not Expr or k.head is not SPAN or len(k.args) not in (2, 3):
        return None
    lo, hi = k.args[0], k.args[1]
    step = k.args[2] if len(k.args) == 3 else 1
    hi = n if hi is ALL else hi
    if not (type(lo) is int and type(hi) is int and type(step) is int and step != 0):
        return None
    lo, hi = (lo + n + 1 if lo < 0 else lo), (hi + n + 1 if hi < 0 else hi)
    if not (1 <= lo <= n + 1 and 0 <= hi <= n):
        return None
    return range(lo, hi + (1 if step > 0 else -1), step)


class _Stamped(dict):
    """A symbol's values or definitions, each change stamped."""
    __slots__ = ("ev",)

    def __init__(self, ev):
        dict.__init__(self)
        self.ev = ev

    def __setitem__(self, key, value):
        ev = self.ev
        ev.stamp = n = ev.stamp + 1
        ev.stamps[key] = n
        dict.__setitem__(self, key, value)

    def __delitem__(self, key):
        self.ev.touched(key)
        dict.__delitem__(self, key)

    def pop(self, key, *default):
        self.ev.touched(key)
        return dict.pop(self, key, *default)

    def setdefault(self, key, default=None):
        self.ev.touched(key)
        return dict.setdefault(self, key, default)

    def update(self, *args, **kwargs):
        raise TypeError("a stamped table changes one key at a time")


class _Own(_Stamped):
    """The symbols' own values; those of the limits set the engine's."""
    __slots__ = ()

    def __setitem__(self, key, value):
        _Stamped.__setitem__(self, key, value)
        if key in LIMITS:
            n = limit_value(value)
            if n is not None:
                self.ev.set_limit(LIMITS[key], n)


class UserHead:
    """The attributes of a symbol of the user's, read as a builtin's are."""
    __slots__ = ("name", "attributes", "hold_all", "hold_first", "hold_rest", "listable",
                 "flat", "orderless", "sorts_itself", "counts", "fn", "complete", "splices")

    def __init__(self, name, attributes):
        self.name = name
        read_attributes(self, attributes)
        self.sorts_itself = False
        self.counts = self.fn = None


class Hooks:
    """Where side output goes; the main loop replaces these."""

    def message(self, sym, tag, text):
        pass

    def print_text(self, text):
        pass

    def print_values(self, values):
        from .printer import to_string
        self.print_text("".join(to_string(v) for v in values))

    def input_string(self, prompt):
        return ""

    def input(self, prompt):
        return ""


class Engine:
    def __init__(self, hooks=None):
        self.hooks = hooks or Hooks()
        self.own = _Own(self)
        self.set_limit("recursion_limit", RECURSION_LIMIT)
        self.set_limit("iteration_limit", ITERATION_LIMIT)
        self.down = _Stamped(self)
        self.up = _Stamped(self)    # tag -> its up values, as (lhs, rhs)
        self.attrs = {}     # symbol -> the attributes the user gave it
        self.heads = {}     # and what the evaluator reads of them
        self.depth = 0
        self.line = 1
        self.outs = {}
        self.ins = {}
        self.matcher = Matcher(self)
        self.reclim_said = False
        self.msg_count = {}
        self.kept = {}      # what builtins keep for the session, by builtin
        self.options = {}   # symbol -> its option rules (Options[f] = {...})
        self.unprotected = set()    # the builtins Unprotect has opened to definitions
        self.off = set()    # (symbol name, tag) of the messages switched off
        self.message_list = []  # the names of this input's messages, in turn
        self.quieted = []   # Quiet's scopes: None for all messages, else a set
        # the Checks under way: [Quiets around it, the names it looks for
        # (None: all), whether one came]
        self.checks = []
        # the arguments the last builtin's step evaluated, and the stamp
        # before; and those of the steps under way: id -> (object, stamp)
        self.fresh = None
        self.live = {}
        # the last value an evaluation came to, and the stamp then
        self.done = None
        # each change of a symbol's value, definitions or attributes is
        # stamped, so that what was evaluated is known to be still so
        self.stamp = 0
        self.stamps = {}
        # Trace's frames while it records, and whether the next evaluation
        # goes on in the frame under way
        self.tracer = None
        self.trace_continue = False

    # ------------------------------------------------------------ messages

    def message(self, sym, tag, text):
        key = (sym, tag)
        if key in self.off or self.general_off(key):
            return
        self.message_list.append(key)
        if self.checks:
            self.checked(key)
        if self.quieted and self.is_quiet(key):
            return
        n = self.msg_count.get(key, 0) + 1
        self.msg_count[key] = n
        if n == 4 and ("General", "stop") not in self.off:
            self.hooks.message("General", "stop", "Further output of %s::%s will be "
                               "suppressed during this calculation." % (sym, tag))
        if n > 3 and ("General", "stop") not in self.off:
            return
        self.hooks.message(sym, tag, text)

    def general_off(self, key):
        """Whether s::tag is silenced by General::tag, whose text it uses."""
        if ("General", key[1]) not in self.off or key[0] == "General":
            return False
        from .builtins.system import falls_back
        return falls_back(self, *key)

    def is_quiet(self, key):
        return any(q is None or key in q for q in self.quieted)

    def checked(self, key):
        """A message seen by each Check with no Quiet inside it that
        silences the message."""
        inner = max((i for i, q in enumerate(self.quieted) if q is None or key in q), default=-1)
        for frame in self.checks:
            if frame[0] > inner and (frame[1] is None or key in frame[1]):
                frame[2] = True

    def new_evaluation(self):
        self.msg_count = {}
        self.message_list = []
        self.depth = 0

    # ------------------------------------------------------------ evaluation

    def evaluate(self, e):
        t = type(e)
        if t is Symbol:
            v = self.own.get(e)
            if v is None:
                f = VALUES.get(e.name)
                return e if f is None else f(self)
            if same(v, e):
                return e
            if self.tracer is not None:
                return self.trace_symbol(e, v)
            return self.evaluate(v)
        if t is not Expr or e.packed is not None:
            # a packed list holds numbers only
            return e
        if self.depth == 0:
            return self.top_level(e)
        return self.rewrite(e)

    def set_limit(self, name, n):
        setattr(self, name, n)
        if name == "recursion_limit":
            # an evaluation level takes a few dozen of the interpreter's
            # frames at most: room for the language's limit to be the one met
            want = PY_FRAMES_PER_LEVEL * min(n, MAX_LEVELS) + 1000
            if sys.getrecursionlimit() < want:
                sys.setrecursionlimit(want)
        if name == "iteration_limit":
            # a range is made once: the loop of every evaluation walks it
            self.iterations = range(sys.maxsize if n == float("inf") else n)

    def rewrite(self, e):
        """The evaluation of a normal expression: its steps until it stays
        as it is (kept apart from evaluate, whose atoms want a small frame)."""
        live = self.live
        if live and id(e) in live and self.unchanged(e, live[id(e)][1]):
            return e
        self.depth += 1
        user = False
        added = None
        frame = self.trace_enter() if self.tracer is not None else None
        try:
            if self.depth > self.recursion_limit:
                recursion_limit(self)
                return Expr(HOLD, (e,))
            try:
                for _ in self.iterations:
                    r, changed = self.step(e)
                    fresh, self.fresh = self.fresh, None
                    if not changed or same(r, e):
                        if type(r) is Expr:
                            self.done = (r, self.stamp)
                        return r
                    if frame is not None:
                        frame.rewritten(r)
                    if changed == USER_RULE:
                        user = True
                    elif changed == FORMED:
                        self.done = (r, self.stamp)
                        return r
                    elif self.done is not None and self.done[0] is r and \
                            self.unchanged(r, self.done[1]):
                        # the value of an evaluation the builtin made itself
                        return r
                    elif fresh is not None:
                        # what a builtin gave back of the arguments it was
                        # given is not evaluated (nor says so) again
                        if any(r is x for x in fresh[0]) and self.unchanged(r, fresh[1]):
                            return r
                        if added is None:
                            added = []
                        for x in fresh[0]:
                            if id(x) not in self.live:
                                self.live[id(x)] = (x, fresh[1])
                                added.append(id(x))
                    e = r
                    if type(e) is not Expr or e.packed is not None:
                        return self.evaluate(e)
            except ReturnSignal as ret:
                # Return leaves the body of the definition it is in
                if not user:
                    raise
                return ret.value
            iteration_limit(self)
            return Expr(HOLD, (e,))
        finally:
            self.depth -= 1
            if added is not None:
                for k in added:
                    del self.live[k]
            if frame is not None:
                self.trace_leave(frame)

    # ------------------------------------------------------------ Trace

    def trace_enter(self, first=None):
        """The frame of Trace's record for the evaluation that begins; the
        one under way goes on where a symbol's value is evaluated."""
        if self.trace_continue:
            self.trace_continue = False
            frame = self.tracer[-1]
        else:
            frame = TraceFrame()
            if first is not None:
                frame.add(first)
        self.tracer.append(frame)
        return frame

    def trace_leave(self, frame):
        self.tracer.pop()
        if self.tracer and frame is not self.tracer[-1] and frame.items:
            self.tracer[-1].items.append(Expr(LIST, frame.items))

    def trace_symbol(self, e, v):
        frame = self.trace_enter(e)
        try:
            frame.add(v)
            self.trace_continue = type(v) is Expr
            r = self.evaluate(v)
            self.trace_continue = False
            if not same(r, frame.last):
                frame.add(r)
            return r
        finally:
            self.trace_leave(frame)

    def unchanged(self, x, stamp):
        """Whether no symbol in x has changed (a value, a definition, its
        attributes) since stamp."""
        if self.stamp == stamp:
            return True
        stamps = self.stamps

        def fresh(y):
            t = type(y)
            if t is Symbol:
                return stamps.get(y, 0) <= stamp
            if t is Expr and y.packed is None:
                return fresh(y.head) and all(fresh(a) for a in y.args)
            return True
        return fresh(x)

    def touched(self, sym):
        self.stamp += 1
        self.stamps[sym] = self.stamp

    def top_level(self, e):
        """An evaluation from the main loop: what unwinds to here without
        its construct is left as it is, as the language does."""
        self.depth = 1
        try:
            return self.evaluate(e)
        except ReturnSignal as r:
            return Expr(RETURN, () if r.value is NULL else (r.value,))
        except ThrowSignal as t:
            thrown = Expr(THROW, (t.value,) if t.tag is None else (t.value, t.tag))
            self.message("Throw", "nocatch", "Uncaught %s returned to top level."
                         % message_form(thrown))
            return Expr(HOLD, (thrown,))
        except BreakSignal:
            return Expr(Symbol("Break"), ())
        except ContinueSignal:
            return Expr(Symbol("Continue"), ())
        finally:
            self.depth = 0

    def step(self, e):
        head = e.head
        if head is LIST and e.args and packed.rows_packed(e.args):
            # a matrix of packed rows: nothing in it to evaluate
            return e, False
        h = self.evaluate(head)
        b = TABLE.get(h.name) if type(h) is Symbol else None
        if b is None:
            if type(h) is Symbol:
                if self.heads:
                    b = self.heads.get(h)
            elif type(h) is Expr and h.head is FUNCTION and len(h.args) == 3:
                b = self.function_attributes(h.args[2])
        args = e.args
        if b is not None:
            hold_all, hold_first, hold_rest = b.hold_all, b.hold_first, b.hold_rest
            complete, splices = b.complete, b.splices
        else:
            hold_all = hold_first = hold_rest = complete = False
            splices = True
        new = []
        changed = h is not head
        unevaluated = shifted = False
        stamp = self.stamp
        for i, a in enumerate(args):
            if hold_all or (hold_first and i == 0) or (hold_rest and i > 0):
                v = a
                if type(a) is Expr and a.head is EVALUATE and not complete:
                    # Evaluate[x] where the head holds x
                    v = Expr(SEQUENCE, [self.evaluate(x) for x in a.args]) \
                        if len(a.args) != 1 else self.evaluate(a.args[0])
            else:
                v = self.evaluate(a)
            if type(v) is Expr:
                if v.head is SEQUENCE and splices:
                    new.extend(v.args)
                    changed = shifted = True
                    continue
                if v is a and v.head is UNEVALUATED and not hold_all:
                    unevaluated = True
            if v is not a:
                changed = True
            new.append(v)
        if b is not None and (b.flat or b.orderless) and not b.sorts_itself:
            new, moved = self.canonical_args(h, new, b)
            changed = changed or moved
        ex = Expr(h, new) if changed else e
        if self.tracer is not None:
            self.tracer[-1].formed(ex, e)
        if unevaluated:
            # the function sees what Unevaluated holds; the call, if nothing
            # applies, keeps it
            r = self.step_on(h, b, Expr(h, [_inside(x) for x in new]))
            return (r, True) if r is not None else (ex, changed)
        if h is LIST and len(new) >= packed.PACK_AT:
            # a long list of machine reals is held packed from here on
            r = packed.pack_reals(ex)
            if r is not None:
                return r, False
        if type(h) is Symbol:
            pk = packed.CALLS.get(h.name) if b is not None else None
            if pk is not None:
                r = pk(ex)
                if r is not None:
                    return r, True
            if b is not None and b.listable and _has_list(new):
                r = self.thread(ex)
                if r is not None:
                    if type(r) is Expr and not shifted:
                        # the elements of the lists are the arguments now
                        self.note_fresh(b, new, stamp, True)
                    return r, True
            if self.up:
                r = self.apply_up(ex)
                if r is not None:
                    return r, USER_RULE
            dv = self.down.get(h)
            if dv:
                for lhs, rhs in dv:
                    r = self.matcher.apply(lhs, rhs, ex)
                    if r is not None:
                        return r, USER_RULE
                if b is not None and b.flat:
                    # a Flat head's definition for a run of its arguments
                    for lhs, rhs in dv:
                        r = self.matcher.apply_to_terms(lhs, rhs, ex)
                        if r is not None:
                            return r, USER_RULE
            if b is not None:
                c = b.counts
                if c is not None and not c.sure_lo <= len(new) <= c.sure_hi \
                        and c.wrong(self, ex):
                    # a count it does not take: left as it is
                    return ex, FORMED if self.unchanged(ex, stamp) else changed
                if b.fn is not None:
                    r = b.fn(self, ex)
                    if r is not None:
                        if type(r) is Expr:
                            if r.head is h and _same_args(r.args, new) and \
                                    self.unchanged(r, stamp):
                                return r, FORMED
                            if not shifted:
                                self.note_fresh(b, new, stamp)
                        return r, True
        elif type(h) is Expr and type(h.head) is Symbol:
            fn = APPLIED.get(h.head.name)
            if fn is not None:
                r = fn(self, ex)
                if r is not None:
                    return r, True
            dv = self.down.get(h.head)
            if dv:
                for lhs, rhs in dv:
                    r = self.matcher.apply(lhs, rhs, ex)
                    if r is not None:
                        return r, USER_RULE
        return ex, False

    def note_fresh(self, b, args, stamp, elements=False):
        """The arguments a builtin's step evaluated, for the evaluation of
        what it gave."""
        if b.hold_all:
            return
        lo = 1 if b.hold_first else 0
        hi = 1 if b.hold_rest else len(args)
        fresh = [x for x in args[lo:hi] if type(x) is Expr]
        if elements:
            fresh += [y for x in fresh if x.head is LIST and x.packed is None
                      for y in x.args if type(y) is Expr]
        if fresh:
            self.fresh = (fresh, stamp)

    def apply_up(self, ex):
        """The value of a definition associated with an argument of ex (an
        up value), or None."""
        done = set()
        for a in ex.args:
            t = up_tag(a)
            if t is None or t in done:
                continue
            done.add(t)
            for lhs, rhs in self.up.get(t, ()):
                r = self.matcher.apply(lhs, rhs, ex)
                if r is not None:
                    return r
        return None

    def step_on(self, h, b, ex):
        """The value of a definition or of the builtin for ex, or None."""
        if type(h) is not Symbol:
            return None
        if self.up:
            r = self.apply_up(ex)
            if r is not None:
                return r
        for lhs, rhs in self.down.get(h, ()):
            r = self.matcher.apply(lhs, rhs, ex)
            if r is not None:
                return r
        if b is not None and b.fn is not None:
            c = b.counts
            if c is not None and not c.sure_lo <= len(ex.args) <= c.sure_hi \
                    and c.wrong(self, ex):
                return None
            return b.fn(self, ex)
        return None

    @staticmethod
    def canonical_args(h, args, b):
        """Flat: nested calls of the same head spliced in; Orderless: the
        arguments in canonical order."""
        moved = False
        if b.flat and any(type(a) is Expr and a.head is h for a in args):
            args, moved = splice(h, args), True
        if b.orderless and len(args) > 1:
            ordered = safe_sorted(args, sort_key)
            if any(x is not y for x, y in zip(ordered, args)):
                args, moved = ordered, True
        return args, moved

    def thread(self, ex):
        r = packed.thread(ex)
        if r is not None:
            return r
        lengths = {len(a.args) for a in ex.args if type(a) is Expr and a.head is LIST}
        if len(lengths) != 1:
            self.message("Thread", "tdlen", "Objects of unequal length in %s cannot be combined."
                         % message_form(ex))
            return None
        n = lengths.pop()
        items = []
        for i in range(n):
            items.append(Expr(ex.head, [a.args[i] if type(a) is Expr and a.head is LIST else a
                                        for a in ex.args]))
        return Expr(LIST, items)

    # ------------------------------------------------------------ definitions

    def define(self, lhs, rhs, delayed, who):
        """Set or SetDelayed; returns the value of the assignment."""
        if type(lhs) is Symbol:
            if not delayed and lhs.name in SETTERS:
                r = SETTERS[lhs.name](self, rhs)
                if r is not None:
                    return r
            if self.protected(lhs):
                self.message(who, "wrsym", "Symbol %s is Protected." % lhs.name)
                return FAILED if delayed else rhs
            self.own[lhs] = rhs
            self.kept.setdefault("Delayed", {})[lhs] = (rhs, delayed)
            return NULL if delayed else rhs
        if type(lhs) is not Expr:
            self.message(who, "setraw", "Cannot assign to raw object %s." % message_form(lhs))
            return FAILED if delayed else rhs
        if lhs.head is CONDITION and len(lhs.args) == 2:
            # lhs /; test := rhs is lhs := rhs /; test
            r = self.define(lhs.args[0], Expr(CONDITION, (rhs, lhs.args[1])), delayed, who)
            return r if delayed else rhs
        if lhs.head is LIST and not delayed and type(rhs) is Expr and rhs.head is LIST:
            if len(lhs.args) != len(rhs.args):
                self.message("Set", "shape", "Lists %s and %s are not the same shape."
                             % (message_form(lhs), message_form(rhs)))
                return rhs
            for a, b in zip(lhs.args, rhs.args):
                self.define(a, b, False, who)
            return rhs
        if lhs.head is Symbol("Part") and not delayed:
            return self.set_part(lhs, rhs)
        if lhs.head is MESSAGE_NAME and len(lhs.args) == 2 and type(rhs) is str:
            from .builtins.system import set_message_text
            if set_message_text(self, lhs, rhs):
                return NULL if delayed else rhs
        if lhs.head is OPTIONS and len(lhs.args) == 1 and type(lhs.args[0]) is Symbol:
            return self.set_options(lhs, rhs, delayed, who)
        if lhs.head is DEFAULT and 1 <= len(lhs.args) <= 3 and type(lhs.args[0]) is Symbol \
                and all(type(i) is int for i in lhs.args[1:]):
            # kept with the symbol, as its options are
            if self.protected(lhs.args[0]):
                self.message(who, "write", "Tag %s in %s is Protected."
                             % (lhs.args[0].name, message_form(lhs)))
                return FAILED if delayed else rhs
            self.kept.setdefault("Default", {})[tuple(lhs.args)] = self.evaluate(rhs) if delayed else rhs
            self.touched(lhs.args[0])
            return NULL if delayed else rhs
        if lhs.head is ATTRIBUTES and len(lhs.args) == 1 and type(lhs.args[0]) is Symbol \
                and not self.protected(lhs.args[0]):
            value = self.evaluate(rhs) if delayed else rhs
            names = value.args if type(value) is Expr and value.head is LIST else (value,)
            if all(type(n) is Symbol and n.name in KNOWN for n in names):
                self.set_attributes(lhs.args[0], [n.name for n in names])
                return NULL if delayed else rhs
        if lhs.head in (DOWN_VALUES, UP_VALUES) and len(lhs.args) == 1 and \
                type(lhs.args[0]) is Symbol:
            return self.set_values(lhs, rhs, delayed, who)
        tag = lhs.args[0] if lhs.head is HOLD_PATTERN and len(lhs.args) == 1 else lhs.head
        while type(tag) is Expr:
            tag = tag.head
        if type(tag) is not Symbol:
            self.message(who, "setraw", "Cannot assign to raw object %s." % message_form(tag))
            return FAILED if delayed else rhs
        if self.protected(tag):
            self.message(who, "write", "Tag %s in %s is Protected." % (tag.name, message_form(lhs)))
            return FAILED if delayed else rhs
        lhs = self.evaluate_lhs(lhs)
        rules = self.down.setdefault(tag, [])
        self.add_rule(rules, lhs, rhs)
        # for Definition to tell = from :=
        self.kept.setdefault("Delayed", {})[lhs] = (rhs, delayed)
        self.touched(tag)
        return NULL if delayed else rhs

    def evaluate_lhs(self, lhs):
        """The left side of a definition as it is stored: its arguments
        evaluated where its head does not hold them (patterns too, so that
        h[u[y_]] meets the rules of u), inside HoldPattern left as given."""
        if type(lhs) is not Expr or lhs.head is HOLD_PATTERN:
            return lhs
        h = lhs.head
        if type(h) is Expr:
            h = self.evaluate_lhs(h)
        info = self.head_info(h) if type(h) is Symbol else None
        args = []
        for i, a in enumerate(lhs.args):
            if info is not None and (info.hold_all or (info.hold_first and i == 0)
                                     or (info.hold_rest and i > 0)):
                args.append(a)
                continue
            v = a if type(a) is Expr and a.head in (HOLD_PATTERN, VERBATIM) else self.evaluate(a)
            if type(v) is Expr and v.head is SEQUENCE and (info is None or info.splices):
                args.extend(v.args)
            else:
                args.append(v)
        if info is not None and (info.flat or info.orderless) and not info.sorts_itself:
            args = self.canonical_args(h, args, info)[0]
        return Expr(h, args)

    @staticmethod
    def add_rule(rules, lhs, rhs):
        """A definition put among the others: one for the same left side
        (and the same condition) replaced, else before the first one for a
        more general pattern, else last."""
        key = _unheld(lhs)
        for i, (l, r) in enumerate(rules):
            # definitions that differ in their conditions are kept apart
            if same(_unheld(l), key) and same(_condition(r), _condition(rhs)):
                rules[i] = (lhs, rhs)
                return
        for i, (l, r) in enumerate(rules):
            if compare_specific(lhs, l) < 0:
                rules.insert(i, (lhs, rhs))
                return
        rules.append((lhs, rhs))

    def head_info(self, h):
        """What the evaluator acts on of the symbol h: its builtin's entry,
        the attributes the user gave it, or None."""
        b = TABLE.get(h.name)
        if b is None and self.heads:
            return self.heads.get(h)
        return b

    @staticmethod
    def function_attributes(given):
        """Function[x, body, attributes]: what a call of it holds."""
        names = given.args if type(given) is Expr and given.head is LIST else (given,)
        names = frozenset(n.name for n in names if type(n) is Symbol and n.name in KNOWN)
        return UserHead("Function", names - {FLAT, ORDERLESS, LISTABLE})

    def protected(self, sym):
        return (has_attribute(sym.name, PROTECTED) and sym not in self.unprotected) or \
            PROTECTED in self.attrs.get(sym, ())

    def set_attributes(self, sym, names):
        names = frozenset(names)
        self.touched(sym)
        if names:
            self.attrs[sym] = names
            self.heads[sym] = UserHead(sym.name, names)
        else:
            self.attrs.pop(sym, None)
            self.heads.pop(sym, None)

    def define_up(self, tags, lhs, rhs, delayed, who):
        """UpSet, TagSet: the definition lhs = rhs associated with each of
        tags, symbols of lhs's arguments or their heads."""
        lhs = self.evaluate_lhs(lhs)
        if type(lhs) is not Expr:
            self.message(who, "setraw", "Cannot assign to raw object %s." % message_form(lhs))
            return FAILED if delayed else rhs
        if tags is None:
            tags = []
            for a in lhs.args:
                t = up_tag(a)
                if t is None or t in tags or (type(a) is Expr and a.head is HOLD_PATTERN):
                    continue
                if self.protected(t):
                    self.message(who, "write", "Tag %s in %s is Protected."
                                 % (t.name, message_form(lhs)))
                    continue
                tags.append(t)
            if not tags:
                self.message(who, "nosym", "%s does not contain a symbol to attach a rule to."
                             % message_form(lhs))
                return FAILED if delayed else rhs
        for t in tags:
            self.add_rule(self.up.setdefault(t, []), lhs, rhs)
            self.touched(t)
        return NULL if delayed else rhs

    def set_values(self, lhs, rhs, delayed, who):
        """DownValues[f] = {lhs :> rhs, ...}: f's definitions replaced, in
        the order given."""
        value = self.evaluate(rhs) if delayed else rhs
        rules = value.args if type(value) is Expr and value.head is LIST else (value,)
        if not all(type(r) is Expr and r.head in (RULE, RULED) and len(r.args) == 2
                   for r in rules):
            self.message(who, "vrule", "Cannot set %s because %s is not a list of replacement rules."
                         % (message_form(lhs), message_form(value)))
            return FAILED if delayed else rhs
        table = self.down if lhs.head is DOWN_VALUES else self.up
        table[lhs.args[0]] = [(r.args[0], r.args[1]) for r in rules]
        return NULL if delayed else rhs

    def set_options(self, lhs, rhs, delayed, who):
        value = self.evaluate(rhs) if delayed else rhs
        rules = value.args if type(value) is Expr and value.head is LIST else (value,)
        if not all(type(r) is Expr and r.head in (RULE, RULED) and len(r.args) == 2
                   for r in rules):
            self.message(who, "setraw", "Cannot assign to raw object %s." % message_form(lhs))
            return FAILED if delayed else rhs
        self.options[lhs.args[0]] = tuple(rules)
        self.touched(lhs.args[0])
        return NULL if delayed else rhs

    def set_part(self, lhs, rhs):
        target = lhs.args[0]
        if type(target) is not Symbol or target not in self.own:
            self.message("Set", "noval", "Symbol %s in part assignment does not have an immediate value."
                         % message_form(target))
            return rhs
        idx = [self.evaluate(a) for a in lhs.args[1:]]
        value = self.own[target]

        def put(v, ks, r):
            if not ks:
                return r
            k = ks[0]
            if type(v) is not Expr:
                raise IndexError
            n = len(v.args)
            # All or a list of positions: a list of as many values is
            # shared out among them, anything else goes to each
            span = _span_positions(k, n)
            many = k is Symbol("All") or span is not None or (
                type(k) is Expr and k.head is LIST and all(type(j) is int for j in k.args))
            ks_here = range(1, n + 1) if k is Symbol("All") else span if span is not None \
                else k.args if many else (k,)
            if not all(type(j) is int and 1 <= abs(j) <= n for j in ks_here):
                raise IndexError
            share = many and type(r) is Expr and r.head is LIST and len(r.args) == len(ks_here)
            args = list(v.args)
            for m, j in enumerate(ks_here):
                i = j - 1 if j > 0 else n + j
                args[i] = put(args[i], ks[1:], r.args[m] if share else r)
            return Expr(v.head, args)
        try:
            self.own[target] = put(value, idx, rhs)
        except IndexError:
            self.message("Set", "partw", "Part %s of %s does not exist."
                         % (message_form(idx[0]), message_form(value)))
        return rhs

    def clear(self, sym, all_=False):
        self.own.pop(sym, None)
        self.down.pop(sym, None)
        self.up.pop(sym, None)
        if all_:
            self.set_attributes(sym, ())
            self.options.pop(sym, None)
            given = self.kept.get("Default")
            for key in [k for k in given or () if k[0] is sym]:
                del given[key]
