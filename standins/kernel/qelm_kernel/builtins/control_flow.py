"""Control flow: CompoundExpression, If, Which, Switch, Do, While, For,
Break, Continue, Return, Throw, Catch."""
from ..expr import Expr, NULL, TRUE, FALSE
from ..limits import ReturnSignal, BreakSignal, ContinueSignal, ThrowSignal
from ..registry import builtin, HOLD_ALL, HOLD_REST, ANY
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
            return None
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
