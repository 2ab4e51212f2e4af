"""Decompositions: of machine matrices through LAPACK, of exact numeric
ones by the textbook algorithms in exact arithmetic. Symbolic matrices stay
unevaluated but in LUDecomposition."""
from ..expr import E, S, is_number
from .. import numbers as nb
from ..registry import builtin
from .. import packed_linalg as pl
from .common import List, contains_inexact, free_of_symbols, LIBRARY_FAILURES, sympy_mod
from .linalg import need_matrix, rows, matrix, inexact, to_sympy_matrix, eigenvector_form


def _exact_numeric(m):
    return not contains_inexact(m) and all(free_of_symbols(x) for r in m.args for x in r.args)


def _zero(ev, x):
    return ev.evaluate(E("PossibleZeroQ", x)) is S("True")


def _posdef(ev, m):
    ev.message("CholeskyDecomposition", "posdef", "The matrix %s is not sufficiently positive "
               "definite to complete the Cholesky decomposition to reasonable accuracy."
               % pl._short(m))


@builtin("SingularValueList", args=(1, 2), options=True, only=1)
def _singular_value_list(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m = ex.args[0]
    r = pl.singular_values(m)
    if r is not None or not _exact_numeric(m):
        return r
    # the square roots of the nonzero eigenvalues of m^H . m, largest first
    values = ev.evaluate(E("Eigenvalues", E("Dot", E("ConjugateTranspose", m), m)))
    if values.head is not S("List"):
        return None
    return List([ev.evaluate(E("Sqrt", v)) for v in values.args if not _zero(ev, v)])


@builtin("CholeskyDecomposition", args=1)
def _cholesky(ev, ex):
    if not need_matrix(ev, ex, square=True):
        return None
    m = ex.args[0]
    r = pl.cholesky(ev, m)
    if r is not None:
        return pl.hooked(r)
    if not _exact_numeric(m):
        return None
    a = rows(m)
    n = len(a)
    if any(not _zero(ev, E("Plus", a[i][j], E("Times", -1, E("Conjugate", a[j][i]))))
           for i in range(n) for j in range(i, n)):
        return None
    # upper triangular u with ConjugateTranspose[u] . u == m
    u = [[0] * n for _ in range(n)]
    for j in range(n):
        d = ev.evaluate(E("Plus", a[j][j], *[E("Times", -1, E("Power", E("Abs", u[k][j]), 2))
                                              for k in range(j)]))
        if not is_number(d):
            d = ev.evaluate(E("Simplify", d))
        if ev.evaluate(E("Greater", d, 0)) is not S("True"):
            _posdef(ev, m)
            return None
        u[j][j] = ev.evaluate(E("Sqrt", d))
        for i in range(j + 1, n):
            s = E("Plus", a[j][i], *[E("Times", -1, E("Conjugate", u[k][j]), u[k][i]) for k in range(j)])
            u[j][i] = ev.evaluate(E("Simplify", E("Times", s, E("Power", u[j][j], -1))))
    return matrix(u)


@builtin("LUDecomposition", args=1, options=True, only=1)
def _lu_decomposition(ev, ex):
    """{lu, p, c}: L below the diagonal (its ones left out) and U on and
    above it, with m[[p]] == L . U; c the L-infinity condition number of a
    machine matrix, 0 for an exact one."""
    if not need_matrix(ev, ex, square=True):
        return None
    m = ex.args[0]
    r = pl.lu(m)
    if r is not None:
        return List([r[0], List(r[1]), r[2]])
    if inexact(m):
        return None
    a = rows(m)
    n = len(a)
    perm = list(range(n))
    for k in range(n):
        # exact arithmetic needs no other pivot than the first that is not zero
        p = next((i for i in range(k, n) if not _zero(ev, a[i][k])), None)
        if p is None:
            return None
        a[k], a[p] = a[p], a[k]
        perm[k], perm[p] = perm[p], perm[k]
        for i in range(k + 1, n):
            f = ev.evaluate(E("Times", a[i][k], E("Power", a[k][k], -1)))
            a[i][k] = f
            for j in range(k + 1, n):
                a[i][j] = ev.evaluate(E("Plus", a[i][j], E("Times", -1, f, a[k][j])))
    return List([matrix(a), List([i + 1 for i in perm]), 0])


@builtin("QRDecomposition", args=1, options=True, only=1)
def _qr_decomposition(ev, ex):
    """{q, r}: q's rows orthonormal, r upper triangular, m ==
    ConjugateTranspose[q] . r; of an exact matrix, Gram-Schmidt on its
    columns, a column that depends on those before it adding no row."""
    if not need_matrix(ev, ex):
        return None
    m = ex.args[0]
    r = pl.qr(m)
    if r is not None:
        return List(list(r))
    if not _exact_numeric(m):
        return None
    q = ev.evaluate(E("Orthogonalize", E("Transpose", m)))
    if q.head is not S("List"):
        return None
    q = List([v for v in q.args if not all(is_number(x) and nb.is_zero(x) for x in v.args)])
    if not q.args:
        return None
    prod = ev.evaluate(E("Dot", q, m))
    return List([q, matrix([[ev.evaluate(E("Simplify", x)) for x in row.args]
                            for row in prod.args])])


@builtin("SingularValueDecomposition", args=(1, 2), options=True, only=1)
def _singular_value_decomposition(ev, ex):
    if not need_matrix(ev, ex):
        return None
    r = pl.svd(ex.args[0])
    return None if r is None else List(list(r))


@builtin("JordanDecomposition", args=1, options=True, only=1)
def _jordan_decomposition(ev, ex):
    """{s, j} with m == s . j . Inverse[s], of an exact numeric matrix: the
    blocks by rising eigenvalue, an eigenvector column scaled as
    Eigenvectors gives it."""
    if not need_matrix(ev, ex, square=True):
        return None
    m = ex.args[0]
    if not _exact_numeric(m):
        return None
    try:
        M, cv = to_sympy_matrix(m)
        P, J = M.jordan_form()
        sp = sympy_mod()
        P = P.applyfunc(lambda x: sp.factor_terms(sp.radsimp(x)))
        J = J.applyfunc(sp.factor_terms)
    except LIBRARY_FAILURES:
        return None
    n = M.rows
    # a column is an eigenvector unless a block goes on above it
    chained = [j + 1 < n and J[j, j + 1] != 0 for j in range(n)]
    cols = []
    for j in range(n):
        col = [cv.back(x) for x in P[:, j]]
        if not chained[j] and (j == 0 or not chained[j - 1]):
            col = list(eigenvector_form(ev, m, cv.back(J[j, j]), col).args)
        else:
            col = [ev.evaluate(x) for x in col]
        cols.append(col)
    s = matrix([[cols[j][i] for j in range(n)] for i in range(n)])
    return List([s, matrix([[ev.evaluate(cv.back(J[i, j])) for j in range(n)] for i in range(n)])])
