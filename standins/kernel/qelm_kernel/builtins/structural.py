"""Symbols that hold or mark what they contain (Hold, Rule, patterns,
slots), which the evaluator and the matcher act on, and Head."""
import re

from ..expr import Expr, S, Symbol, head_name, same
from ..printer import message_form, input_form
from ..ordering import sort_key
from ..registry import (builtin, HOLD_ALL, HOLD_FIRST, declare, HOLD_ALL_COMPLETE, HOLD_REST,
                        SEQUENCE_HOLD)


declare(("Hold", "HoldForm", "Function", "Condition", "Defer", "HoldPattern"), HOLD_ALL,
        args={"Condition": 2, "HoldPattern": 1})
declare(("HoldComplete", "Unevaluated"), HOLD_ALL_COMPLETE)
declare("Pattern", HOLD_FIRST, args=2)
declare("RuleDelayed", HOLD_REST, SEQUENCE_HOLD, args=2)
declare("Rule", SEQUENCE_HOLD, args=2)
declare(("List", "Sequence", "Blank", "BlankSequence", "BlankNullSequence",
         "Optional", "Alternatives", "PatternTest", "Slot", "SlotSequence",
         "Longest", "Shortest", "OptionsPattern",
         "String", "True", "False", "Null", "$Failed", "$Aborted", "Except", "Verbatim"),
        args={"Except": (1, 2), "Verbatim": 1, "Blank": (0, 1), "BlankSequence": (0, 1),
              "BlankNullSequence": (0, 1),
              "Optional": (1, 2), "PatternTest": 2, "Slot": (0, 1), "SlotSequence": (0, 1)})


@builtin("Head", args=(1, 2), only=1)
def _head(ev, ex):
    x = ex.args[0]
    if type(x) is Expr:
        return x.head
    return S(head_name(x))


def order(x, y):
    """1 where x goes before y in the canonical order, 0 where they are the
    same, -1 otherwise."""
    if same(x, y):
        return 0
    kx, ky = sort_key(x), sort_key(y)
    try:
        before = kx < ky
    except TypeError:
        before = repr(kx) < repr(ky)
    return 1 if before else -1


@builtin("Order", args=2)
def _order(ev, ex):
    return order(*ex.args)


@builtin("OrderedQ", args=(1, 2), only=1)
def _ordered_q(ev, ex):
    x = ex.args[0]
    if type(x) is not Expr:
        return None
    a = x.args
    return S("True") if all(order(a[i], a[i + 1]) >= 0 for i in range(len(a) - 1)) else S("False")


# letters, digits and $, not first a digit; the session's own contexts before it
_NAME = re.compile(r"(?:(?:Global|System)`)?(?:[^\W\d_]|\$)(?:[^\W_]|\$)*")


@builtin("Symbol", args=1)
def _symbol(ev, ex):
    name = ex.args[0]
    if type(name) is not str:
        return None
    if _NAME.fullmatch(name) is None:
        ev.message("Symbol", "symname", "The string %s cannot be used for a symbol name."
                   % input_form(name))
        return None
    return ev.evaluate(S(name.split("`")[-1]))


@builtin("SymbolName", args=1)
def _symbol_name(ev, ex):
    x = ex.args[0]
    if type(x) is not Symbol:
        ev.message("SymbolName", "sym", "Argument %s at position 1 is expected to be a symbol."
                   % message_form(x))
        return None
    return x.name
