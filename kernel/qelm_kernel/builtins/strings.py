"""Strings and the conversion between text and expressions."""
from ..expr import S, NULL, FAILED
from ..printer import input_form, to_string, message_form
from ..registry import builtin, LISTABLE, FLAT, ONE_IDENTITY
from ..parser import parse, SyntaxErr, TooDeep
from .common import is_list, List, argx, show_short


@builtin("ToString")
def _tostring(ev, ex):
    if not ex.args:
        return None
    x = ex.args[0]
    if len(ex.args) >= 2 and ex.args[1] is S("InputForm"):
        return input_form(x)
    return to_string(x)


@builtin("ToExpression")
def _toexpression(ev, ex):
    if not ex.args:
        return None
    x = ex.args[0]
    if type(x) is not str:
        return x
    try:
        exprs = parse(x)
    except SyntaxErr:
        ev.message("ToExpression", "sntx", 'Invalid syntax in or before "%s".' % show_short(x))
        return FAILED
    except TooDeep:
        ev.message("$RecursionLimit", "reclim", "Recursion depth of 1024 exceeded.")
        return FAILED
    r = NULL
    for e in exprs:
        r = ev.evaluate(e)
    return r



@builtin("StringJoin", FLAT, ONE_IDENTITY)
def _stringjoin(ev, ex):
    parts = []

    def walk(items):
        for i, y in enumerate(items):
            if type(y) is str:
                parts.append(y)
            elif is_list(y):
                if not walk(y.args):
                    return False
            else:
                ev.message("StringJoin", "string", "String expected at position %d in %s."
                           % (i + 1, message_form(ex)))
                return False
        return True
    if not walk(ex.args):
        return None
    return "".join(parts)


@builtin("StringLength", LISTABLE)
def _stringlength(ev, ex):
    if len(ex.args) != 1:
        return argx(ev, ex, 1)
    x = ex.args[0]
    if type(x) is str:
        return len(x)
    ev.message("StringLength", "string", "String expected at position 1 in %s." % message_form(ex))
    return None


@builtin("StringReverse", LISTABLE)
def _stringreverse(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    return x[::-1] if type(x) is str else None


@builtin(("ToUpperCase", "ToLowerCase"), LISTABLE)
def _case(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    if type(x) is not str:
        return None
    return x.upper() if ex.head.name == "ToUpperCase" else x.lower()


@builtin("Characters", LISTABLE)
def _characters(ev, ex):
    x = ex.args[0] if len(ex.args) == 1 else None
    return List(list(x)) if type(x) is str else None


@builtin("StringTake")
def _stringtake(ev, ex):
    if len(ex.args) != 2 or type(ex.args[0]) is not str or type(ex.args[1]) is not int:
        return None
    s, n = ex.args
    if abs(n) > len(s):
        return None
    return s[:n] if n >= 0 else s[n:]
