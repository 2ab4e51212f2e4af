"""Linear algebra on lists of lists: exact matrices through the algebra
library, inexact ones through mpmath at their precision."""
import math
from contextlib import contextmanager
from fractions import Fraction

from ..expr import (Expr, Symbol, BigReal, Cplx, E, S, is_number, same, is_rational, norm_rational,
                    is_real_number)
from .. import numbers as nb
from ..ordering import order_key
from ..expr import INFINITY
from ..printer import message_form
from ..registry import builtin, ANY, FLAT, ONE_IDENTITY
from .common import (is_list, List, contains_inexact, conv, sympy_mod, LIBRARY_FAILURES, from_mp,
                     free_of_symbols)
from .. import packed_linalg as pl


def is_vector(x):
    return is_list(x) and (x.packed is not None or not any(is_list(y) for y in x.args))


def list_length(x):
    # a packed row's elements are not made for it
    return len(x.packed) if x.packed is not None else len(x.args)


def is_matrix(x):
    """A rectangular list of lists (of anything but lists)."""
    if not is_list(x) or not x.args or not all(is_vector(r) for r in x.args):
        return False
    n = list_length(x.args[0])
    return n > 0 and all(list_length(r) == n for r in x.args)


def rows(m):
    return [list(r.args) for r in m.args]


def matrix(items):
    return List([List(r) for r in items])


def need_matrix(ev, ex, i=0, square=False):
    m = ex.args[i] if len(ex.args) > i else None
    if is_matrix(m) and (not square or len(m.args) == len(m.args[0].args)):
        return True
    tag, what = ("matsq", "square") if square else ("matrix", "rectangular")
    ev.message(ex.head.name, tag, "Argument %s at position %d is not a non-empty %s matrix."
               % (message_form(m), i + 1, what))
    return False


def square_arg(ev, ex):
    """The first argument when it is a square matrix; None (with the
    message) when not."""
    return ex.args[0] if need_matrix(ev, ex, square=True) else None


def digits_of_matrix(m):
    """The decimal digits of a matrix of reals of more digits (the fewest
    among them); None for machine precision."""
    ds = [nb.digits_of(x) for r in m.args for x in r.args]
    if any(nb.kind(x) == 2 for r in m.args for x in r.args) or not any(ds):
        return None
    return min(d for d in ds if d)


@contextmanager
def matrix_mp(m, guard=0):
    """mpmath at the matrix's precision (and guard more digits), and the
    digits of its results."""
    mpm = nb.mp()
    digits = digits_of_matrix(m)
    with (mpm.workprec(53 + guard) if digits is None else mpm.workdps(digits + guard)):
        yield mpm, digits


# ------------------------------------------------------------------ structure

@builtin("Dot", FLAT, ONE_IDENTITY, args=ANY)
def _dot(ev, ex):
    a = ex.args
    if len(a) == 1:
        return a[0]
    if len(a) < 2 or not all(is_list(x) for x in a):
        return None
    r = a[0]
    for b in a[1:]:
        if not is_list(r):
            # a scalar met on the way: no product of tensors
            return None
        p = pl.dot(r, b)
        if p is None:
            if last_length(r) != list_length(b):
                ev.message("Dot", "dotsh", "Tensors %s and %s have incompatible shapes."
                           % (message_form(r), message_form(b)))
                return None
            p = dot2(ev, r, b)
        r = p
        if r is None:
            return None
    return r


def last_length(a):
    """The length of a tensor's last index, taken along its first elements."""
    while a.packed is None and a.args and is_list(a.args[0]):
        a = a.args[0]
    return list_length(a)


def dot2(ev, a, b):
    """The contraction of a's last index with b's first."""
    if is_vector(a):
        if len(a.args) != len(b.args):
            return None
        return ev.evaluate(E("Plus", *[E("Times", x, y) for x, y in zip(a.args, b.args)]))
    out = []
    for row in a.args:
        if not is_list(row):
            return None
        v = dot2(ev, row, b)
        if v is None:
            return None
        out.append(v)
    return List(out)


@builtin("Transpose", args=(1, 2))
def _transpose(ev, ex):
    m = ex.args[0]
    if len(ex.args) == 2:
        return _transpose_levels(ev, m, ex.args[1])
    t = pl.transpose(m)
    if t is not None:
        return t
    if not is_list(m) or not all(is_list(r) for r in m.args):
        return None
    n = {len(r.args) for r in m.args}
    if len(n) > 1:
        ev.message("Transpose", "nmtx", "The first two levels of %s cannot be transposed."
                   % message_form(m))
        return None
    if not m.args:
        return m
    return matrix(list(col) for col in zip(*rows(m)))


def _transpose_levels(ev, m, perm):
    """Level k of m as level perm[k] of the result; levels named twice
    give the diagonal of the two."""
    if not is_list(m) or not is_list(perm) or not perm.args or \
            not all(type(n) is int and n >= 1 for n in perm.args):
        return None
    ns = list(perm.args)
    depth = max(ns)
    if set(ns) != set(range(1, depth + 1)):
        return None
    dims = ev.evaluate(E("Dimensions", m)).args
    if len(dims) < len(ns):
        return None
    size = [min(dims[k] for k, n in enumerate(ns) if n == level) for level in range(1, depth + 1)]

    def build(at):
        if len(at) == depth:
            x = m
            for n in ns:
                x = x.args[at[n - 1]]
            return x
        return List([build(at + [j]) for j in range(size[len(at)])])
    return build([])


@builtin("IdentityMatrix", args=1, options=True, only=1)
def _identity(ev, ex):
    n = ex.args[0]
    if type(n) is not int or n < 1:
        return None
    return matrix([[1 if i == j else 0 for j in range(n)] for i in range(n)])


@builtin("DiagonalMatrix", args=(1, 3))
def _diagonal(ev, ex):
    v = ex.args[0]
    k = ex.args[1] if len(ex.args) > 1 else 0
    if not is_list(v) or not v.args or type(k) is not int:
        return None
    n = len(v.args) + abs(k)
    if len(ex.args) == 3:
        n = ex.args[2]
        if type(n) is not int or n < 1:
            return None
    # the list on the k-th diagonal, above the main one for k > 0: its
    # elements by row above, by column below
    def at(i, j):
        t = i if k >= 0 else j
        return v.args[t] if j - i == k and t < len(v.args) else 0
    return matrix([[at(i, j) for j in range(n)] for i in range(n)])


@builtin("Diagonal", args=(1, 2))
def _diagonal_of(ev, ex):
    m = ex.args[0]
    k = ex.args[1] if len(ex.args) == 2 else 0
    if not is_list(m) or not all(is_list(r) for r in m.args) or type(k) is not int:
        return None
    out = []
    for i, r in enumerate(m.args):
        if 0 <= i + k < list_length(r):
            out.append(r.args[i + k])
        elif i + k >= 0:
            break
    return List(out)


@builtin("UnitVector", args=(1, 2))
def _unit_vector(ev, ex):
    n, k = ex.args if len(ex.args) == 2 else (2, ex.args[0])
    if type(n) is not int or type(k) is not int or not 1 <= k <= n:
        return None
    return List([1 if i == k else 0 for i in range(1, n + 1)])


@builtin("KroneckerProduct", args=(1, None))
def _kronecker_product(ev, ex):
    """Each element of the first times the whole of the next, laid out as a
    block matrix."""
    a = ex.args
    if len(a) == 2 and all(is_vector(x) and x.args for x in a):
        # of two vectors, their outer product
        return matrix([[E("Times", x, y) for y in a[1].args] for x in a[0].args])
    if not all(is_matrix(x) for x in a):
        return None
    r = a[0]
    for b in a[1:]:
        r = matrix([[E("Times", x, y) for x in ra.args for y in rb.args]
                    for ra in r.args for rb in b.args])
    return r


@builtin("Minors", args=(1, 3))
def _minors(ev, ex):
    """The determinants (or f) of the k by k submatrices, their rows and
    columns in the order of Subsets."""
    m = ex.args[0]
    if not is_matrix(m):
        return None
    nr, nc = len(m.args), list_length(m.args[0])
    k = ex.args[1] if len(ex.args) > 1 else min(nr, nc) - 1
    f = ex.args[2] if len(ex.args) > 2 else S("Det")
    if type(k) is not int or not 1 <= k <= min(nr, nc):
        return None
    from itertools import combinations
    rs = rows(m)
    return matrix([[Expr(f, [matrix([[rs[i][j] for j in cj] for i in ci])])
                    for cj in combinations(range(nc), k)] for ci in combinations(range(nr), k)])


@builtin("Tr", args=(1, 3))
def _tr(ev, ex):
    m = ex.args[0]
    f = ex.args[1] if len(ex.args) > 1 else S("Plus")
    if len(ex.args) == 1:
        if is_vector(m):
            return E("Plus", *m.args)
        t = pl.trace(m)
        if t is not None:
            return t
    if not is_list(m) or len(ex.args) < 3 and ev.evaluate(E("ArrayQ", m)) is not S("True"):
        return None
    dims = ev.evaluate(E("Dimensions", m)).args
    n = ex.args[2] if len(ex.args) == 3 else len(dims)
    if type(n) is not int or not 1 <= n <= len(dims):
        return None
    # the elements whose first n indices are all equal
    diagonal = []
    for i in range(min(dims[:n])):
        x = m
        for _ in range(n):
            x = x.args[i]
        diagonal.append(x)
    return Expr(f, diagonal)


@builtin("Cross", args=ANY)
def _cross(ev, ex):
    a = ex.args
    n = len(a) + 1
    if not all(is_vector(v) and len(v.args) == n for v in a):
        return None
    if n == 3:
        (x1, y1, z1), (x2, y2, z2) = a[0].args, a[1].args

        def d(p, q, r, s):
            return E("Plus", E("Times", p, q), E("Times", -1, r, s))
        return List([d(y1, z2, z1, y2), d(z1, x2, x1, z2), d(x1, y2, y1, x2)])
    # c . x is the determinant of the vectors with x below them
    rs = [list(v.args) for v in a]
    out = []
    for i in range(n):
        minor = matrix([r[:i] + r[i + 1:] for r in rs]) if rs else None
        d = ev.evaluate(E("Det", minor)) if minor is not None else 1
        out.append(E("Times", (-1) ** (n + i + 1), d))
    return List(out)


@builtin("Norm", args=(1, 2))
def _norm(ev, ex):
    a = ex.args
    v = a[0]
    p = a[1] if len(a) == 2 else 2
    if is_number(v):
        return E("Abs", v)
    r = pl.norm(v, p)
    if r is not None:
        return r
    if is_number(p) and not (is_real_number(p) and nb.compare(p, 1) >= 0):
        return None
    if is_vector(v):
        if p is INFINITY:
            return E("Max", *[E("Abs", x) for x in v.args])
        if p == "Frobenius":
            p = 2
        if is_number(p) or type(p) is not str:
            return E("Power", E("Plus", *[E("Power", E("Abs", x), p) for x in v.args]),
                     E("Power", p, -1))
        return None
    if is_matrix(v):
        if p == "Frobenius":
            return E("Sqrt", E("Plus", *[E("Power", E("Abs", x), 2) for r in v.args for x in r.args]))
        if p == 2:
            # the largest singular value
            mh = E("Dot", E("ConjugateTranspose", v), v)
            return E("Sqrt", E("Max", E("Eigenvalues", mh)))
        if p == 1 or p is INFINITY:
            # the largest column (row) sum of absolute values
            lines = rows(v) if p is INFINITY else [list(c) for c in zip(*rows(v))]
            return E("Max", *[E("Plus", *[E("Abs", x) for x in ln]) for ln in lines])
    return None


@builtin("ConjugateTranspose", args=(1, 2), only=1)
def _conjugate_transpose(ev, ex):
    m = ex.args[0]
    if not is_matrix(m):
        return None
    return matrix([[E("Conjugate", x) for x in col] for col in zip(*rows(m))])


# ------------------------------------------------------------------ through the libraries

def to_sympy_matrix(m):
    sp = sympy_mod()
    cv = conv()
    return sp.Matrix([[cv.to(x) for x in r] for r in rows(m)]), cv


def back_matrix(cv, M):
    return matrix([[cv.back(M[i, j]) for j in range(M.cols)] for i in range(M.rows)])


def inexact(m):
    """A matrix of numbers with an inexact one among them."""
    return contains_inexact(m) and all(is_number(x) for r in m.args for x in r.args)


def mp_back(mpm, M, digits):
    return matrix([[from_mp(mpm, M[i, j], digits) for j in range(M.cols)] for i in range(M.rows)])


def singular(ev, name, m):
    ev.message(name, "sing", "Matrix %s is singular." % message_form(m))
    return None


def modulus(ex, first):
    """The n of Modulus -> n among the options after the first arguments: 0
    when there are no options, None for any other option or modulus."""
    opts = ex.args[first:]
    if not opts:
        return 0
    if len(opts) == 1 and type(opts[0]) is Expr and opts[0].head in (S("Rule"), S("RuleDelayed")) \
            and opts[0].args[0] is S("Modulus") and type(opts[0].args[1]) is int:
        n = opts[0].args[1]
        return n if n >= 0 else None
    return None


def _integer_matrix(m):
    return all(type(x) is int for r in m.args for x in r.args)


@builtin("Det", args=1, options=True)
def _det(ev, ex):
    p = modulus(ex, 1)
    if p is None:
        return None
    m = square_arg(ev, ex)
    if m is None:
        return None
    if p:
        if not _integer_matrix(m):
            return None
        M, _ = to_sympy_matrix(m)
        return int(M.det(method="bareiss")) % p
    d = pl.det(m)
    if d is not None:
        return d
    if inexact(m):
        with matrix_mp(m) as (mpm, digits):
            return from_mp(mpm, _mp_det(mpm, _mp_matrix(mpm, m)), digits)
    try:
        M, cv = to_sympy_matrix(m)
        return cv.back(sympy_mod().expand(M.det()))
    except LIBRARY_FAILURES:
        return None


def _mp_det(mpm, A):
    """The product of the pivots of LU with partial pivoting; mpmath's own
    calls a matrix zero whose pivots are small beside its norm."""
    n, z = A.rows, mpm.mpf(1)
    A = A.copy()
    for j in range(n):
        p = max(range(j, n), key=lambda i: abs(A[i, j]))
        if A[p, j] == 0:
            return mpm.mpf(0)
        if p != j:
            mpm.swap_row(A, j, p)
            z = -z
        z *= A[j, j]
        for i in range(j + 1, n):
            f = A[i, j] / A[j, j]
            for k in range(j + 1, n):
                A[i, k] -= f * A[j, k]
    return z


@builtin("Inverse", args=1, options=True)
def _inverse(ev, ex):
    p = modulus(ex, 1)
    if p is None:
        return None
    m = square_arg(ev, ex)
    if m is None:
        return None
    if p:
        return _inverse_mod(ev, m, p)
    r = pl.inverse(ev, m, singular)
    if r is not None:
        return pl.hooked(r)
    if inexact(m):
        with matrix_mp(m) as (mpm, digits):
            try:
                return mp_back(mpm, mpm.inverse(_mp_matrix(mpm, m)), digits)
            except ZeroDivisionError:
                return singular(ev, "Inverse", m)
    try:
        M, cv = to_sympy_matrix(m)
        if M.det() == 0:
            return singular(ev, "Inverse", m)
        sp = sympy_mod()
        inv = M.inv(method="ADJ") if M.rows <= 3 else M.inv()
        return back_matrix(cv, inv.applyfunc(sp.factor_terms))
    except LIBRARY_FAILURES:
        return None


def _inverse_mod(ev, m, p):
    """The inverse of an integer matrix modulo p, entries from 0 to p - 1."""
    if not _integer_matrix(m) or p < 2:
        return None
    M, _ = to_sympy_matrix(m)
    if math.gcd(int(M.det(method="bareiss")) % p, p) != 1:
        return singular(ev, "Inverse", m)
    try:
        inv = M.inv_mod(p)
    except (ValueError, LIBRARY_FAILURES):
        return None
    return matrix([[int(inv[i, j]) % p for j in range(inv.cols)] for i in range(inv.rows)])


@builtin("MatrixPower", args=(2, 3), only=2)
def _matrix_power(ev, ex):
    if type(ex.args[1]) is Symbol and is_matrix(ex.args[0]):
        return _symbolic_power(ex.args[0], ex.args[1])
    if type(ex.args[1]) is not int or not need_matrix(ev, ex, square=True):
        return None
    m, n = ex.args
    r = pl.matrix_power(ev, m, n, singular)
    if r is not None:
        return pl.hooked(r)
    if n < 0:
        inv = ev.evaluate(E("Inverse", m))
        if not is_matrix(inv):
            return None
        m, n = inv, -n
    size = len(m.args)
    result = matrix([[1 if i == j else 0 for j in range(size)] for i in range(size)])
    while n:
        if n & 1:
            result = dot2(ev, result, m)
        m = dot2(ev, m, m)
        n >>= 1
    return result


def _symbolic_power(m, n):
    """m^n for a symbol n, of an exact square matrix with rational
    eigenvalues (sums of their powers); None for others."""
    if len(m.args) != len(m.args[0].args) or not all(is_rational(x) for r in m.args for x in r.args):
        return None
    try:
        M, cv = to_sympy_matrix(m)
        if not all(v.is_Rational for v in M.eigenvals()):
            return None
        sp = sympy_mod()
        N = cv.to(n)
        P = (M ** N).applyfunc(lambda e: sp.expand(sp.powsimp(sp.simplify(e))))
        return back_matrix(cv, P)
    except LIBRARY_FAILURES:
        return None


@builtin("MatrixRank", args=1, options=True, only=1)
def _rank(ev, ex):
    if not need_matrix(ev, ex):
        return None
    r = pl.matrix_rank(ex.args[0])
    if r is not None:
        return r
    r = _row_reduce(ev, ex.args[0])
    if r is None:
        return None
    return sum(1 for row in r.args if any(not (is_number(x) and nb.is_zero(x)) for x in row.args))


@builtin("RowReduce", args=1, options=True, only=1)
def _rowreduce(ev, ex):
    if not need_matrix(ev, ex):
        return None
    return _row_reduce(ev, ex.args[0])


def _row_reduce(ev, m):
    if inexact(m):
        try:
            return _float_rref(m)
        except nb.Overflow:
            return None
    try:
        M, cv = to_sympy_matrix(m)
        return back_matrix(cv, M.rref(simplify=True)[0])
    except LIBRARY_FAILURES:
        return None


def _float_rref(m):
    """Gauss-Jordan with partial pivoting; entries below the tolerance are
    zeros."""
    a = [[nb.to_complex(x) if type(x) is Cplx else nb.float_of(x) for x in r] for r in rows(m)]
    nr, nc = len(a), len(a[0])
    scale = max(abs(x) for r in a for x in r) or 1.0
    if not 2.0 ** -500 < scale < 2.0 ** 500 and math.isfinite(scale):
        # by a power of two, which changes no digit, into the range where nothing overflows
        e = math.frexp(scale)[1]
        a, scale = [[x * 2.0 ** -e for x in r] for r in a], scale * 2.0 ** -e
    tol = scale * max(nr, nc) * 2.0 ** -52
    lead = 0
    for c in range(nc):
        p = max(range(lead, nr), key=lambda i: abs(a[i][c]), default=None)
        if p is None or abs(a[p][c]) <= tol:
            for i in range(lead, nr):
                a[i][c] = 0.0
            continue
        a[lead], a[p] = a[p], a[lead]
        piv = a[lead][c]
        a[lead] = [x / piv for x in a[lead]]
        for i in range(nr):
            if i != lead and a[i][c] != 0:
                f = a[i][c]
                a[i] = [x - f * y for x, y in zip(a[i], a[lead])]
        lead += 1
        if lead == nr:
            break
    if not all(math.isfinite(abs(x)) for r in a for x in r):
        return None
    return matrix([[nb.from_complex(x) if type(x) is complex else x for x in r] for r in a])


@builtin("NullSpace", args=1, options=True, only=1)
def _nullspace(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m = ex.args[0]
    r = pl.null_space(m)
    if r is not None:
        return r
    r = _row_reduce(ev, m)
    if r is None:
        return None
    nc = len(m.args[0].args)
    pivots = {}
    for i, row in enumerate(r.args):
        for j, x in enumerate(row.args):
            if not (is_number(x) and nb.is_zero(x)):
                pivots[j] = i
                break
    basis = []
    for free in range(nc):
        if free in pivots:
            continue
        v = [0] * nc
        v[free] = 1
        for j, i in pivots.items():
            v[j] = ev.evaluate(E("Times", -1, r.args[i].args[free]))
        basis.append(List(clear_denominators(v) if all(is_rational(x) for x in v) else v))
    # the language lists the vector of the last free column first
    return List(list(reversed(basis)))


@builtin("LinearSolve", args=(1, 2), options=True, only=2)
def _linear_solve(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m, b = ex.args
    if not is_list(b):
        return None
    if list_length(b) != len(m.args):
        ev.message("LinearSolve", "lslc", "Coefficient matrix and target vector or matrix do not "
                   "have the same dimensions.")
        return None
    vector = is_vector(b)
    r = pl.linear_solve(ev, m, b, _nosol)
    if r is not None:
        return pl.hooked(r)
    if inexact(m) and vector and len(m.args) == len(m.args[0].args):
        with matrix_mp(m) as (mpm, digits):
            try:
                x = mpm.lu_solve(_mp_matrix(mpm, m), _mp_matrix(mpm, List([List([y]) for y in b.args])))
            except ZeroDivisionError:
                return _nosol(ev)
            return List([from_mp(mpm, x[i], digits) for i in range(x.rows)])
    if vector and len(m.args) == len(m.args[0].args) <= 4 and \
            not all(free_of_symbols(x) for x in b.args + tuple(x for r in m.args for x in r.args)):
        r = _cramer(ev, m, b)
        if r is not None:
            return r
    try:
        M, cv = to_sympy_matrix(m)
        B = sympy_mod().Matrix([[cv.to(y)] for y in b.args] if vector
                               else [[cv.to(y) for y in r] for r in rows(b)])
        sol, params = M.gauss_jordan_solve(B)
        # one solution of many: the free parameters at zero
        sol = sol.subs({p: 0 for p in params})
    except ValueError:
        return _nosol(ev)
    except LIBRARY_FAILURES:
        return None
    out = back_matrix(cv, sol)
    out = List([r.args[0] for r in out.args]) if vector else out
    if inexact(m) and digits_of_matrix(m) is None:
        # the free parameters' zeros are machine zeros too
        return ev.evaluate(E("N", out))
    return out


def _cramer(ev, m, b):
    """A small symbolic system by its determinants, each component over
    the matrix's; None when that is zero."""
    d = ev.evaluate(E("Det", m))
    if type(d) is Expr and d.head is S("Det") or is_number(d) and nb.is_zero(d) or \
            ev.evaluate(E("PossibleZeroQ", d)) is S("True"):
        return None
    out = []
    for i in range(len(m.args)):
        mi = matrix([[b.args[k] if j == i else x for j, x in enumerate(r.args)]
                     for k, r in enumerate(m.args)])
        out.append(ev.evaluate(E("Together", E("Times", E("Det", mi), E("Power", d, -1)))))
    return List(out)


def _nosol(ev):
    ev.message("LinearSolve", "nosol", "Linear equation encountered that has no solution.")
    return None


# ------------------------------------------------------------------ eigensystems

def _eigen_order(values):
    """Indices in the language's order: by decreasing absolute value."""
    def key(i):
        v = values[i]
        try:
            return (0, -abs(nb.to_complex(v)), order_key(v))
        except (TypeError, AttributeError, nb.Overflow):
            return (1, 0, order_key(v))
    try:
        return sorted(range(len(values)), key=key)
    except TypeError:
        return list(range(len(values)))


def _numeric_key(ev, v):
    n = ev.evaluate(E("N", v))
    return n if is_number(n) else v


def _exact_eigensystem(ev, m, vectors):
    """The values with their multiplicities, in the library's order, and
    (if asked for) each one's vectors as NullSpace gives them, then zero
    vectors for a defective one."""
    try:
        M, cv = to_sympy_matrix(m)
        sp = sympy_mod()
        if not vectors and all(is_rational(x) for r in m.args for x in r.args):
            return [ev.evaluate(cv.back(v)) for v in _rational_eigenvalues(sp, M)], [None] * M.rows
        if M.rows == 2 and M.free_symbols:
            r = _quadratic_formula(ev, sp, m, M, vectors)
            if r is not None:
                return r
        found = M.eigenvects() if vectors else [(v, k, None) for v, k in M.eigenvals().items()]
        vals, vecs = [], []
        for val, mult, basis in found:
            v = ev.evaluate(cv.back(sp.factor_terms(val)))
            vals += [v] * mult
            if basis is not None:
                vs = [eigenvector_form(ev, m, v, [cv.back(sp.factor_terms(x)) for x in b])
                      for b in reversed(basis)]
                vecs += vs[:mult] + [List([0] * M.rows)] * (mult - len(vs))
    except LIBRARY_FAILURES:
        return None
    return vals, vecs if vectors else [None] * len(vals)


def _quadratic_formula(ev, sp, m, M, vectors):
    """A symbolic 2 by 2 matrix whose characteristic polynomial does not
    split: (Tr - Sqrt[Tr^2 - 4 Det])/2 and then the + root, each over one
    denominator, the vectors from the second row; None for others."""
    x = sp.Dummy("x")
    p = M.charpoly(x).as_expr(x)
    if all(sp.degree(f, x) <= 1 for f, _ in sp.factor_list(p, x)[1]) or M[1, 0] == 0:
        return None
    (a, b), (c, d) = rows(m)
    tr = E("Plus", a, d)
    disc = E("Expand", E("Plus", E("Power", tr, 2), E("Times", -4, E("Det", m))))
    vals = [ev.evaluate(E("Together", E("Times", E("Plus", tr, E("Times", sign, E("Sqrt", disc))),
                                        E("Power", 2, -1)))) for sign in (-1, 1)]
    if not vectors:
        return vals, [None, None]
    vecs = [List([ev.evaluate(E("Times", -1, E("Together", E("Plus", d, E("Times", -1, v))),
                                E("Power", c, -1))), 1]) for v in vals]
    return vals, vecs


def _rational_eigenvalues(sp, M):
    """The roots of a rational matrix's characteristic polynomial, as often
    as each is one: radicals of its linear and quadratic factors, Root
    objects of the others (as the language gives them, Cubics and Quartics
    off)."""
    x = sp.Dummy("x")
    out = []
    for f, k in sp.Poly(M.charpoly(x).as_expr(x), x).factor_list()[1]:
        if f.degree() <= 2:
            rs = [sp.factor_terms(r) for r in sp.roots(f, multiple=True)]
        else:
            rs = [sp.CRootOf(f.as_expr(), x, i) for i in range(f.degree())]
        out += [r for r in rs for _ in range(k)]
    return out


def eigenvector_form(ev, m, value, v):
    if all(is_rational(x) for x in v):
        return List(clear_denominators(v))
    if all(free_of_symbols(x) for r in m.args for x in r.args):
        # each component over one denominator, its numerator multiplied out
        return List([ev.evaluate(E("Together", x)) for x in v])
    if len(v) == 2 and v[1] == 1:
        # from the second row: c x + (d - value) y == 0
        c, d = m.args[1].args
        if not (is_number(c) and nb.is_zero(c)):
            x = E("Times", -1, E("Together", E("Plus", d, E("Times", -1, value))), E("Power", c, -1))
            return List([ev.evaluate(x), 1])
    return List([ev.evaluate(x) for x in v])


def clear_denominators(v):
    """A vector of rationals times the least common multiple of their
    denominators, as the language gives exact eigenvectors and null spaces."""
    lcm = 1
    for x in v:
        if type(x) is Fraction:
            lcm = lcm * x.denominator // math.gcd(lcm, x.denominator)
    return [norm_rational(x * lcm) for x in v]


def eigensystem(ev, m, vectors=True):
    """(values, vectors) in the language's order, or None."""
    if inexact(m):
        # guard digits: a value that is a whole number comes out as one
        with matrix_mp(m, 27) as (mpm, digits):
            A = _mp_matrix(mpm, m)
            try:
                # a symmetric (Hermitian) matrix has its own, more accurate, method
                hermitian = all(A[i, j] == mpm.conj(A[j, i]) for i in range(A.rows) for j in range(A.rows))
                w, vr = mpm.eighe(A) if hermitian else mpm.eig(A)
            except (ZeroDivisionError, ValueError):
                return None
            vals = [from_mp(mpm, x, digits) for x in w]
            vecs = []
            for j in range(len(w)):
                col = [vr[i, j] for i in range(vr.rows)]
                norm = mpm.sqrt(sum(abs(x) ** 2 for x in col)) or 1
                last = [x for x in col if abs(x) > 1e-14 * norm]
                if last and mpm.im(last[-1]) == 0 and mpm.re(last[-1]) < 0:
                    # the sign that leaves the last component positive
                    norm = -norm
                vecs.append(List([from_mp(mpm, x / norm, digits) for x in col]))
    else:
        r = _exact_eigensystem(ev, m, vectors)
        if r is None:
            return None
        vals, vecs = r
    keys = [_numeric_key(ev, v) for v in vals]
    order = _eigen_order(keys)
    return [vals[i] for i in order], [vecs[i] for i in order]


_EIGEN = {"Eigenvalues": lambda vals, vecs: List(vals),
          "Eigenvectors": lambda vals, vecs: List(vecs),
          "Eigensystem": lambda vals, vecs: List([List(vals), List(vecs)])}


@builtin(tuple(_EIGEN), args=(1, 2), options=True, only=(1, 2))
def _eigen(ev, ex):
    m = square_arg(ev, ex)
    if m is None:
        return None
    k = ex.args[1] if len(ex.args) == 2 else None
    if k is not None and (type(k) is not int or not 1 <= abs(k) <= len(m.args)):
        return None
    want = {"Eigenvalues": "values", "Eigenvectors": "vectors"}.get(ex.head.name, "system")
    r = pl.eigen(m, want)
    if r is None:
        r = eigensystem(ev, m, want != "values")
    if r is None:
        return None
    if k is not None:
        # the k largest, or the -k smallest
        r = [None if x is None else x[:k] if k > 0 else x[k:] for x in r]
    return _EIGEN[ex.head.name](*r)


@builtin("Outer", args=(2, None))
def _outer(ev, ex):
    f, rest = ex.args[0], list(ex.args[1:])
    levels = []
    while len(rest) > 1 and type(rest[-1]) is int:
        levels.insert(0, rest.pop())
    if not rest or not all(type(x) is Expr for x in rest) or \
            any(not same(x.head, rest[0].head) for x in rest) or \
            len(levels) not in (0, 1, len(rest)) or any(n < 1 for n in levels):
        return None
    head = rest[0].head
    if len(levels) < len(rest):
        levels = levels * len(rest) if levels else [None] * len(rest)

    def spread(x, left, then):
        # down every level of the lists' head (to a level, if given)
        if type(x) is Expr and same(x.head, head) and left != 0:
            return Expr(head, [spread(y, None if left is None else left - 1, then) for y in x.args])
        return then(x)

    def build(i, chosen):
        if i == len(rest):
            return Expr(f, chosen)
        return spread(rest[i], levels[i], lambda x: build(i + 1, chosen + [x]))
    return build(0, [])


@builtin("Inner", args=(3, 5), only=(3, 4))
def _inner(ev, ex):
    """g of f of the pairs along a's last index and b's first."""
    f, a, b = ex.args[:3]
    g = ex.args[3] if len(ex.args) == 4 else S("Plus")
    if not (is_list(a) and is_list(b)) or not a.args or not b.args:
        return None
    da, db = ev.evaluate(E("Dimensions", a)).args, ev.evaluate(E("Dimensions", b)).args
    if da[-1] != db[0]:
        ev.message("Inner", "incom", "Length %d of dimension %d in %s is incommensurate with length "
                   "%d of dimension 1 in %s." % (da[-1], len(da), message_form(a), db[0],
                                                 message_form(b)))
        return None

    def along_b(u, bs, depth):
        if depth > 1:
            return List([along_b(u, [y.args[j] for y in bs], depth - 1)
                         for j in range(len(bs[0].args))])
        return Expr(g, [Expr(f, (x, y)) for x, y in zip(u, bs)])

    def along_a(x, depth):
        if depth > 1:
            return List([along_a(y, depth - 1) for y in x.args])
        return along_b(list(x.args), list(b.args), len(db))
    return along_a(a, len(da))


# ------------------------------------------------------------------ functions of matrices, least squares

GUARD = 60      # bits beyond a machine real's (digits beyond a big real's), rounded once at the end


def _mp_exact(mpm, x):
    """x at the working precision, from its exact value."""
    if type(x) is Cplx:
        return mpm.mpc(_mp_exact(mpm, x.re), _mp_exact(mpm, x.im))
    v = nb.exact_value(x)
    return mpm.mpf(v.numerator) / v.denominator if hasattr(v, "numerator") else mpm.mpf(v)


def _mp_matrix(mpm, m):
    return mpm.matrix([[_mp_exact(mpm, x) for x in r] for r in rows(m)])





@builtin("MatrixExp", args=(1, 2), only=1)
def _matrix_exp(ev, ex):
    m = square_arg(ev, ex)
    if m is None:
        return None
    r = pl.matrix_exp(m)
    if r is not None:
        return r
    if inexact(m):
        with matrix_mp(m, GUARD) as (mpm, digits):
            return mp_back(mpm, mpm.expm(_mp_matrix(mpm, m)), digits)
    try:
        sp = sympy_mod()
        M, cv = to_sympy_matrix(m)
        X = M.exp()
        if X.has(sp.I) and not M.has(sp.I):
            # a real matrix: its exponential is real, in Sin and Cos
            X = X.applyfunc(lambda e: sp.simplify(e.rewrite(sp.cos)))
        elif M.free_symbols:
            X = X.applyfunc(sp.simplify)
        out = back_matrix(cv, X)
    except LIBRARY_FAILURES:
        return None
    return out


def _pinv_mp(mpm, A):
    """The pseudo-inverse from the singular value decomposition, singular
    values below the tolerance taken as zero."""
    U, S_, V = mpm.svd_c(A) if any(isinstance(A[i, j], mpm.mpc) for i in range(A.rows)
                                   for j in range(A.cols)) else mpm.svd_r(A)
    tol = max(A.rows, A.cols) * mpm.mpf(2) ** -52 * (max(S_) if len(S_) else 0)
    k = len(S_)
    out = mpm.matrix(A.cols, A.rows)
    for t in range(k):
        if S_[t] > tol:
            for i in range(A.cols):
                for j in range(A.rows):
                    out[i, j] += mpm.conj(V[t, i]) * mpm.conj(U[j, t]) / S_[t]
    return out


@builtin("PseudoInverse", args=1, options=True, only=1)
def _pseudo_inverse(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m = ex.args[0]
    r = pl.pseudo_inverse(m)
    if r is not None:
        return r
    if inexact(m):
        with matrix_mp(m, GUARD) as (mpm, digits):
            return mp_back(mpm, _pinv_mp(mpm, _mp_matrix(mpm, m)), digits)
    try:
        sp = sympy_mod()
        M, cv = to_sympy_matrix(m)
        P = M.pinv()
        out = back_matrix(cv, P if all(e.is_Rational for e in P) else P.applyfunc(sp.simplify))
    except LIBRARY_FAILURES:
        return None
    return out


@builtin("LeastSquares", args=2, options=True, only=2)
def _least_squares(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m, b = ex.args
    if not is_vector(b) or len(b.args) != len(m.args):
        return None
    r = pl.least_squares(m, b)
    if r is not None:
        return r
    p = ev.evaluate(E("PseudoInverse", m))
    if not is_matrix(p):
        return None
    return E("Dot", p, b)


@builtin("Fit", args=(3, 4), only=3)
def _fit(ev, ex):
    """The least-squares combination of the basis functions, its
    coefficients machine reals."""
    if not is_list(ex.args[0]) or not is_list(ex.args[1]):
        return None
    data, funs, xs = ex.args
    xs = list(xs.args) if is_list(xs) else [xs]
    if not data.args or not funs.args or not all(type(x) is Symbol for x in xs):
        return None
    points = []
    for i, d in enumerate(data.args):
        if is_list(d) and len(d.args) == len(xs) + 1:
            points.append((list(d.args[:-1]), d.args[-1]))
        elif not is_list(d) and len(xs) == 1:
            points.append(([i + 1], d))
        else:
            return None
    if not all(is_number(v) and type(v) is not Cplx for p in points for v in p[0] + [p[1]]):
        return None
    values = []
    for at, _ in points:
        subs = List([E("Rule", x, v) for x, v in zip(xs, at)])
        values.append([ev.evaluate(E("ReplaceAll", f, subs)) for f in funs.args])
    c = _fit_exact(values, [y for _, y in points])
    if c is None:
        c = _fit_numeric(ev, values, [y for _, y in points])
    if c is None:
        return None
    return E("Plus", *[E("Times", k, f) for k, f in zip(c, funs.args)])


def _exact_of(x):
    return Fraction(x) if type(x) is float else Fraction(nb.exact_value(x))


def _fit_exact(values, ys):
    """The coefficients, from the normal equations solved in rationals (the
    exact values of the data's reals), rounded once; None unless every
    basis value is rational and the basis is independent on the data."""
    if not all(type(v) in (int, Fraction, float) for row in values for v in row) or \
            not all(type(y) in (int, Fraction, float) for y in ys):
        return None
    A = [[_exact_of(v) for v in row] for row in values]
    b = [_exact_of(y) for y in ys]
    k = len(A[0])
    G = [[sum(r[i] * r[j] for r in A) for j in range(k)] + [sum(r[i] * y for r, y in zip(A, b))]
         for i in range(k)]
    for col in range(k):
        piv = next((r for r in range(col, k) if G[r][col] != 0), None)
        if piv is None:
            return None
        G[col], G[piv] = G[piv], G[col]
        for r in range(k):
            if r != col and G[r][col] != 0:
                f = G[r][col] / G[col][col]
                G[r] = [u - f * v for u, v in zip(G[r], G[col])]
    return [float(G[i][k] / G[i][i]) for i in range(k)]


def _fit_numeric(ev, values, ys):
    mpm = nb.mp()
    with mpm.workprec(53 + GUARD):
        A = mpm.matrix(len(values), len(values[0]))
        for i, row in enumerate(values):
            for j, v in enumerate(row):
                if type(v) is not BigReal and not (is_number(v) and type(v) is not Cplx):
                    v = ev.evaluate(E("N", v, 40))
                if not is_number(v) or type(v) is Cplx:
                    return None
                A[i, j] = mpm.mpf(v.value) if type(v) is BigReal else _mp_exact(mpm, v)
        b = mpm.matrix([_mp_exact(mpm, y) for y in ys])
        c = _pinv_mp(mpm, A) * b
        return [from_mp(mpm, c[j], None) for j in range(len(values[0]))]
