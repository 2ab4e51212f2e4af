"""Decompositions of machine matrices, through LAPACK. Exact and symbolic
matrices stay unevaluated here."""
from ..registry import builtin
from .. import packed_linalg as pl
from .linalg import need_matrix


@builtin("SingularValueList")
def _singular_value_list(ev, ex):
    if len(ex.args) != 1 or not need_matrix(ev, ex):
        return None
    return pl.singular_values(ex.args[0])


@builtin("CholeskyDecomposition")
def _cholesky(ev, ex):
    if len(ex.args) != 1 or not need_matrix(ev, ex, square=True):
        return None
    return pl.hooked(pl.cholesky(ev, ex.args[0]))
