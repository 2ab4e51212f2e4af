"""Decompositions of machine matrices, through LAPACK. Exact and symbolic
matrices stay unevaluated here."""
from ..registry import builtin
from .. import packed_linalg as pl
from .linalg import need_matrix


@builtin("SingularValueList", args=(1, 2), options=True, only=1)
def _singular_value_list(ev, ex):
    if not need_matrix(ev, ex):
        return None
    return pl.singular_values(ex.args[0])


@builtin("CholeskyDecomposition", args=1)
def _cholesky(ev, ex):
    if not need_matrix(ev, ex, square=True):
        return None
    return pl.hooked(pl.cholesky(ev, ex.args[0]))
