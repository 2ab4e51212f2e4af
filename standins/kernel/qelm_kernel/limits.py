"""The evaluation's limits and the exceptions that end one."""
from .abort import AbortEvaluation

RECURSION_LIMIT = 1024
ITERATION_LIMIT = 4096


def recursion_limit(ev):
    """What an evaluation deeper than the limit says."""
    ev.message("$RecursionLimit", "reclim", "Recursion depth of %d exceeded." % RECURSION_LIMIT)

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
