"""Control flow: CompoundExpression, If, Which, Do, While, For, Break."""
from ..expr import NULL, TRUE, FALSE
from ..registry import builtin, HOLD_ALL, declare, HOLD_REST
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


declare("Switch", HOLD_REST)


@builtin("Do", HOLD_ALL)
def _do(ev, ex):
    a = ex.args
    if len(a) < 2:
        return None
    try:
        r = iterate(ev, a[0], list(a[1:]), "Do", lambda r: NULL)
    except TooBig:
        return too_big(ev)
    except _Break:
        return NULL
    return None if r is None else NULL


class _Break(Exception):
    pass


@builtin("While", HOLD_ALL)
def _while(ev, ex):
    a = ex.args
    if not a:
        return None
    try:
        while ev.evaluate(a[0]) is TRUE:
            if len(a) > 1:
                ev.evaluate(a[1])
    except _Break:
        pass
    return NULL


@builtin("For", HOLD_ALL)
def _for(ev, ex):
    a = ex.args
    if len(a) < 3:
        return None
    ev.evaluate(a[0])
    try:
        while ev.evaluate(a[1]) is TRUE:
            if len(a) > 3:
                ev.evaluate(a[3])
            ev.evaluate(a[2])
    except _Break:
        pass
    return NULL


@builtin("Break")
def _break(ev, ex):
    raise _Break()
