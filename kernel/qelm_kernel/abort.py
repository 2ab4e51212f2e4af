"""The abort of a running evaluation."""


class AbortEvaluation(BaseException):
    """Raised in the evaluating thread when the host asks for an abort, or by
    Abort[]. A BaseException, so that a library's `except Exception` cannot
    swallow it."""
