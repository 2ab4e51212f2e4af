"""The evaluation's limits and the exceptions that end one."""
from .abort import AbortEvaluation

RECURSION_LIMIT = 1024
ITERATION_LIMIT = 4096

# Abort[] and the host's abort end the evaluation the same way.
Abort = AbortEvaluation


class QuitKernel(Exception):
    pass
