"""Control flow: CompoundExpression, If, Which, Switch, Do, While, For,
Break, Continue, Return, Throw, Catch; Reap and Sow; Trace; TimeConstrained."""
import math
import sys
import time
from ..expr import Expr, Symbol, List, NULL, TRUE, FALSE, LIST, ABORTED, is_real_number
from .. import numbers as nb
from ..abort import unabortable, in_whole_step
from ..printer import message_form
from ..limits import ReturnSignal, BreakSignal, ContinueSignal, ThrowSignal, Abort
from ..registry import builtin, HOLD_ALL, HOLD_FIRST, HOLD_REST, ANY
from .iterators import iterate
from .common import TooBig, too_big


@builtin("CompoundExpression", HOLD_ALL, args=ANY)
def _compound(ev, ex):
    r = NULL
    for a in ex.args:
        r = ev.evaluate(a)
    return r


@builtin("If", HOLD_REST, args=(2, 4))
def _if(ev, ex):
    a = ex.args
    c = a[0]
    if c is TRUE:
        return a[1]
    if c is FALSE:
        return a[2] if len(a) >= 3 else NULL
    if len(a) == 4:
        return a[3]
    return None


@builtin("Which", HOLD_ALL, args=ANY)
def _which(ev, ex):
    a = ex.args
    for i in range(0, len(a) - 1, 2):
        c = ev.evaluate(a[i])
        if c is TRUE:
            return a[i + 1]
        if c is not FALSE:
            # what is left from the first test that is neither
            return None if i == 0 else Expr(ex.head, (c,) + tuple(a[i + 1:]))
    return NULL


@builtin("Switch", HOLD_REST, args=ANY)
def _switch(ev, ex):
    a = ex.args
    if len(a) < 3 or len(a) % 2 == 0:
        return None
    for i in range(1, len(a) - 1, 2):
        # a form is evaluated only when it is reached; its names bind nothing
        if next(ev.matcher.match(ev.evaluate(a[i]), a[0], {}), None) is not None:
            return a[i + 1]
    return None


def _pass(ev, body):
    """One pass of a loop's body; Continue ends the pass, Break (caught by
    the loop) the loop, and Return the loop with its value."""
    try:
        ev.evaluate(body)
    except ContinueSignal:
        pass
    return NULL


@builtin("Do", HOLD_ALL, args=(2, None))
def _do(ev, ex):
    a = ex.args
    try:
        r = iterate(ev, a[0], list(a[1:]), "Do", lambda r: NULL, run=_pass)
    except TooBig:
        return too_big(ev)
    except BreakSignal:
        return NULL
    except ReturnSignal as ret:
        return ret.value
    return None if r is None else NULL


@builtin("While", HOLD_ALL, args=(1, 2))
def _while(ev, ex):
    a = ex.args
    try:
        while ev.evaluate(a[0]) is TRUE:
            if len(a) > 1:
                _pass(ev, a[1])
    except BreakSignal:
        pass
    except ReturnSignal as ret:
        return ret.value
    return NULL


@builtin("For", HOLD_ALL, args=(3, 4))
def _for(ev, ex):
    a = ex.args
    try:
        ev.evaluate(a[0])
        while ev.evaluate(a[1]) is TRUE:
            if len(a) > 3:
                _pass(ev, a[3])
            ev.evaluate(a[2])
    except BreakSignal:
        pass
    except ReturnSignal as ret:
        return ret.value
    return NULL


@builtin("Break", args=0)
def _break(ev, ex):
    raise BreakSignal()


@builtin("Continue", args=0)
def _continue(ev, ex):
    raise ContinueSignal()


@builtin("Return", args=(0, 2), only=(0, 1))
def _return(ev, ex):
    raise ReturnSignal(ex.args[0] if ex.args else NULL)


@builtin("Throw", args=(1, 2))
def _throw(ev, ex):
    raise ThrowSignal(*ex.args)


@builtin("Catch", HOLD_ALL, args=(1, 3))
def _catch(ev, ex):
    a = ex.args
    form = ev.evaluate(a[1]) if len(a) >= 2 else None
    try:
        return ev.evaluate(a[0])
    except ThrowSignal as t:
        if form is None:
            if t.tag is not None:
                raise
            return t.value
        if t.tag is None or next(ev.matcher.match(form, t.tag, {}), None) is None:
            raise
        if len(a) == 3:
            return Expr(ev.evaluate(a[2]), (t.value, t.tag))
        return t.value


@builtin("CheckAbort", HOLD_ALL, args=2)
def _check_abort(ev, ex):
    # the abort, Abort[]'s or the host's, ends here
    try:
        return ev.evaluate(ex.args[0])
    except Abort:
        return ex.args[1]


# ------------------------------------------------------------------ Reap and Sow

NONE = Symbol("None")
BLANK_ANY = Expr(Symbol("Blank"), ())


class _Harvest:
    """What one Reap collects: the tags its patterns take, each with what
    was sown under it, in the order the tags first came."""

    def __init__(self, patterns):
        self.patterns = patterns
        self.sown = {}

    def takes(self, ev, tag):
        return any(next(ev.matcher.match(p, tag, {}), None) is not None for p in self.patterns)


@builtin("Sow", args=(1, 2))
def _sow(ev, ex):
    e = ex.args[0]
    tags = ex.args[1] if len(ex.args) == 2 else NONE
    tags = tags.args if type(tags) is Expr and tags.head is LIST else (tags,)
    harvests = ev.kept.get("Reap", ())
    for tag in tags:
        # the innermost Reap that takes the tag
        for h in reversed(harvests):
            if h.takes(ev, tag):
                h.sown.setdefault(tag, []).append(e)
                break
    return e


@builtin("Reap", HOLD_FIRST, args=(1, 3))
def _reap(ev, ex):
    a = ex.args
    given = ev.evaluate(a[1]) if len(a) > 1 else BLANK_ANY
    several = type(given) is Expr and given.head is LIST
    patterns = given.args if several else (given,)
    f = ev.evaluate(a[2]) if len(a) > 2 else None
    h = _Harvest(patterns)
    stack = ev.kept.setdefault("Reap", [])
    stack.append(h)
    try:
        value = ev.evaluate(a[0])
    finally:
        stack.pop()

    def lists(p):
        out = []
        for tag, items in h.sown.items():
            if p is None or next(ev.matcher.match(p, tag, {}), None) is not None:
                out.append(List(*items) if f is None else Expr(f, (tag, List(*items))))
        return List(*out)
    if several:
        return List(value, List(*[lists(p) for p in patterns]))
    return List(value, lists(None))


# ------------------------------------------------------------------ Trace

@builtin("Trace", HOLD_ALL, args=(1, 3), options=True, only=(1, 2))
def _trace(ev, ex):
    a = ex.args
    form = a[1] if len(a) == 2 else None
    if form is not None and type(form) is Symbol:
        # Trace[expr, s] follows the rules of s: not done
        return None
    from ..evaluation import TraceFrame  # the evaluator loads the builtins
    root = TraceFrame()
    # a Trace inside another keeps its own record
    outer, ev.tracer = ev.tracer, [root]
    try:
        ev.evaluate(a[0])
    finally:
        ev.tracer = outer
    record = root.items[0] if root.items else List()
    if form is not None:
        record = _only(ev, record, form) or List()
    return record


def _only(ev, record, form):
    """The record with the forms that do not match form left out, and the
    lists left empty by that."""
    out = []
    for x in record.args:
        if x.head is LIST:
            y = _only(ev, x, form)
            if y is not None:
                out.append(y)
        elif next(ev.matcher.match(form, x.args[0], {}), None) is not None:
            out.append(x)
    return List(*out) if out else None


# ------------------------------------------------------------------ limits in time and memory

class _TimeUp(BaseException):
    """Raised in the evaluating thread when a TimeConstrained runs out;
    a BaseException, as an abort is, that nothing on the way swallows."""

    def __init__(self, token):
        self.token = token


def _deadlines(ev):
    return ev.kept.setdefault("TimeConstrained", [])


def _watch(stack):
    """A tracer that stops the evaluation at the first deadline passed; it
    sees calls only, and each turn of Pause's wait."""
    from .system import pause_wait

    def tracer(frame, event, arg):
        if stack:
            now = time.monotonic()
            for limit in stack:
                # a step an abort must not cut in half is not cut either
                if now >= limit[0] and not in_whole_step(frame):
                    # once: the clean-up on the way out runs in peace
                    limit[0] = math.inf
                    raise _TimeUp(limit[1])
        return tracer if frame.f_code is pause_wait.__code__ else None
    return tracer


def _forever(t):
    if type(t) is Symbol:
        return t.name == "Infinity"
    return type(t) is Expr and t.head.name == "DirectedInfinity" and t.args == (1,)


@builtin("TimeConstrained", HOLD_ALL, args=(2, 3))
def _time_constrained(ev, ex):
    t = ev.evaluate(ex.args[1])
    if not (is_real_number(t) and nb.sign(t) > 0) and not _forever(t):
        ev.message("TimeConstrained", "timc", "Number of seconds %s is not a positive "
                   "machine-sized number or Infinity." % message_form(t))
        return None
    if _forever(t):
        return ev.evaluate(ex.args[0])
    stack = _deadlines(ev)
    token = object()
    stack.append([time.monotonic() + nb.float_of(t), token])
    was = sys.gettrace()
    sys.settrace(_watch(stack))
    late = False
    try:
        r = ev.evaluate(ex.args[0])
    except _TimeUp as up:
        if up.token is not token:
            raise
        late = True
    finally:
        # no Python call before the deadline is gone: the tracer sees calls
        for i in range(len(stack)):
            if stack[i][1] is token:
                del stack[i]
                break
        sys.settrace(was)
    if late:
        return ev.evaluate(ex.args[2]) if len(ex.args) == 3 else ABORTED
    return r


@builtin("MemoryConstrained", HOLD_ALL, args=(2, 3))
def _memory_constrained(ev, ex):
    # no budget is kept: within any budget, the value is expr's
    return ev.evaluate(ex.args[0])


@builtin("AbortProtect", HOLD_ALL, args=1)
@unabortable
def _abort_protect(ev, ex):
    # the host's abort waits until expr is done
    return ev.evaluate(ex.args[0])
