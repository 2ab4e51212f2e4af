"""Symbols that hold or mark what they contain (Hold, Rule, patterns,
slots), which the evaluator and the matcher act on, and Head."""
from ..expr import Expr, S, head_name
from ..registry import builtin, HOLD_ALL, HOLD_FIRST, declare, HOLD_ALL_COMPLETE, HOLD_REST


declare(("Hold", "HoldForm", "Function", "Condition", "UpSetDelayed", "TagSetDelayed",
         "Protect", "Unprotect", "Defer", "HoldPattern"), HOLD_ALL)
declare(("HoldComplete", "Unevaluated"), HOLD_ALL_COMPLETE)
declare(("Pattern", "UpSet", "MessageName"), HOLD_FIRST)
declare("RuleDelayed", HOLD_REST)
declare(("Rule", "List", "Sequence", "Blank", "BlankSequence", "BlankNullSequence",
         "Optional", "Alternatives", "PatternTest", "Slot", "SlotSequence", "Symbol",
         "Longest", "Shortest", "OptionsPattern", "OptionValue",
         "String", "True", "False", "Null", "$Failed", "$Aborted"))


@builtin("Head", args=(1, 2), only=1)
def _head(ev, ex):
    x = ex.args[0]
    if type(x) is Expr:
        return x.head
    return S(head_name(x))
