"""The evaluation's limits and the exceptions that end one."""
from .abort import AbortEvaluation

RECURSION_LIMIT = 1024
ITERATION_LIMIT = 4096


def recursion_limit(ev):
    """What an evaluation deeper than the limit says."""
    ev.message("$RecursionLimit", "reclim", "Recursion depth of %s exceeded."
               % _shown(getattr(ev, "recursion_limit", RECURSION_LIMIT)))


def _shown(n):
    return "Infinity" if n == float("inf") else "%d" % n


def iteration_limit(ev):
    ev.message("$IterationLimit", "itlim", "Iteration limit of %s exceeded."
               % _shown(ev.iteration_limit))


def limit_value(v):
    """The limit an assigned $RecursionLimit or $IterationLimit sets, or
    None for a value that is not one (an integer of at least 20, or
    Infinity)."""
    if type(v) is int and v >= 20:
        return v
    if getattr(v, "name", None) == "Infinity":
        return float("inf")
    return None

# Abort[] and the host's abort end the evaluation the same way.
Abort = AbortEvaluation


class QuitKernel(Exception):
    pass


class Unwind(BaseException):
    """Control flow that leaves the constructs between it and its catcher
    (Return, Break, Continue, Throw). A BaseException, so that a builtin's
    `except Exception` around a library call lets it through."""


class ReturnSignal(Unwind):
    def __init__(self, value):
        super().__init__()
        self.value = value


class BreakSignal(Unwind):
    pass


class ContinueSignal(Unwind):
    pass


class ThrowSignal(Unwind):
    def __init__(self, value, tag=None):
        super().__init__()
        self.value = value
        self.tag = tag      # None for an untagged Throw
