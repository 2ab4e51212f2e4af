"""Control flow: CompoundExpression, If, Which, Switch, Do, While, For,
Break, Continue, Return, Throw, Catch."""
from ..expr import Expr, NULL, TRUE, FALSE
from ..limits import ReturnSignal, BreakSignal, ContinueSignal, ThrowSignal
from ..registry import builtin, HOLD_ALL, HOLD_REST
from .iterators import iterate
from .common import TooBig, too_big


@builtin("CompoundExpression", HOLD_ALL)
def _compound(ev, ex):
    r = NULL
    for a in ex.args:
        r = ev.evaluate(a)
    return r


@builtin("If", HOLD_REST)
def _if(ev, ex):
    a = ex.args
    if not 2 <= len(a) <= 4:
        return None
    c = a[0]
    if c is TRUE:
        return a[1]
    if c is FALSE:
        return a[2] if len(a) >= 3 else NULL
    if len(a) == 4:
        return a[3]
    return None


@builtin("Which", HOLD_ALL)
def _which(ev, ex):
    a = ex.args
    for i in range(0, len(a) - 1, 2):
        c = ev.evaluate(a[i])
        if c is TRUE:
            return a[i + 1]
        if c is not FALSE:
            return None
    return NULL


@builtin("Switch", HOLD_REST)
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


@builtin("Do", HOLD_ALL)
def _do(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    try:
        r = iterate(ev, a[0], list(a[1:]), "Do", lambda r: NULL, run=_pass)
    except TooBig:
        return too_big(ev)
    except BreakSignal:
        return NULL
    except ReturnSignal as ret:
        return ret.value
    return None if r is None else NULL


@builtin("While", HOLD_ALL)
def _while(ev, ex):
    a = ex.args
    if not a:
        return None
    try:
        while ev.evaluate(a[0]) is TRUE:
            if len(a) > 1:
                _pass(ev, a[1])
    except BreakSignal:
        pass
    except ReturnSignal as ret:
        return ret.value
    return NULL


@builtin("For", HOLD_ALL)
def _for(ev, ex):
    a = ex.args
    if len(a) < 3:
        return None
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


@builtin("Break")
def _break(ev, ex):
    if ex.args:
        return None
    raise BreakSignal()


@builtin("Continue")
def _continue(ev, ex):
    if ex.args:
        return None
    raise ContinueSignal()


@builtin("Return")
def _return(ev, ex):
    if len(ex.args) > 1:
        return None
    raise ReturnSignal(ex.args[0] if ex.args else NULL)


@builtin("Throw")
def _throw(ev, ex):
    if len(ex.args) == 1:
        raise ThrowSignal(ex.args[0])
    if len(ex.args) == 2:
        raise ThrowSignal(ex.args[0], ex.args[1])
    return None


@builtin("Catch", HOLD_ALL)
def _catch(ev, ex):
    a = ex.args
    if not 1 <= len(a) <= 3:
        return None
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
