"""Linear algebra of machine matrices through numpy's LAPACK.

A matrix qualifies when every entry is a machine real (or a complex number
of machine reals) and it has a side of PACK_AT or more, or packed rows:
smaller ones and any with an exact entry stay on the builtins' own paths.
The factorisations (Det, Inverse, LinearSolve, the eigensystems and the
decompositions) take a machine matrix of any size, exact rationals among
its reals made machine reals, as the language computes them.
Each function answers None where the matrix does not qualify (the builtin
goes on as before), UNEVALUATED where it has sent the message and the call
stays as it is, else the value.
"""
import math

from .expr import Expr, Cplx, BigReal, LIST, packed_list, is_rational
from .packed import np, Packed, REAL, PACK_AT
from . import packed
from . import numbers as nb

UNEVALUATED = object()

# Smaller matrices keep the builtins' paths (tests lower it to compare them).
MIN_SIDE = PACK_AT

_EPS = 2.0 ** -52


def _machine(x):
    """A real or complex machine number of an inexact number, or None."""
    t = type(x)
    if t is float or t is BigReal:
        return nb.float_of(x)
    if t is Cplx and type(x.re) in (float, BigReal) and type(x.im) in (float, BigReal):
        return complex(nb.float_of(x.re), nb.float_of(x.im))
    return None


def _row_values(r, rational=False):
    """A row's numbers as floats or complex numbers (an array or a list),
    and whether a machine number is among them; None for any other row.
    Reals of more digits count as machine reals when a machine real is in
    the same matrix, as arithmetic mixing them does; so do integers and
    rationals when rational is set."""
    if type(r) is not Expr or r.head is not LIST:
        return None
    pk = r.packed
    if pk is not None:
        return (pk.a, True) if pk.kind in (REAL, packed.MIXED) else None
    xs = r.args
    for x in xs:
        if type(x) is not float:
            break
    else:
        return xs, bool(xs)
    out = [_machine(x) if not (rational and is_rational(x)) else _float(x) for x in xs]
    if None in out:
        return None
    return out, any(type(x) is float or type(x) is Cplx and type(x.re) is float for x in xs)


def _float(q):
    try:
        return float(q)
    except OverflowError:
        return None


# The last few matrices converted, with their arrays (read-only): a matrix
# used again is not converted again.
_SEEN = []
_SEEN_MAX = 4


def matrix_of(m, square=False, small=False):
    """The 2-d array of a machine matrix, or None; small: of any size, with
    exact rationals among machine reals."""
    if type(m) is not Expr or m.head is not LIST or m.packed is not None or not m.args:
        return None
    for e, s, a in _SEEN:
        if e is m and s == small:
            return a if not square or a.shape[0] == a.shape[1] else None
    rs = m.args
    first = rs[0]
    if type(first) is not Expr or first.head is not LIST:
        return None
    if not small and len(rs) < MIN_SIDE and first.packed is None and len(first.args) < MIN_SIDE:
        return None
    values = []
    machine = False
    for r in rs:
        v = _row_values(r, small)
        if v is None:
            return None
        values.append(v[0])
        machine = machine or v[1]
    n = len(values[0])
    if not machine or n == 0 or any(len(v) != n for v in values):
        return None
    if square and n != len(values):
        return None
    cplx = any(type(v) is list and any(type(x) is complex for x in v) for v in values)
    a = np.array(values, dtype=np.complex128 if cplx else np.float64)
    a.flags.writeable = False
    _SEEN.insert(0, (m, small, a))
    del _SEEN[_SEEN_MAX:]
    return a




def vector_of(v, n=None, small=False):
    """The array of a list of machine numbers (of length n if given), or None;
    small: exact rationals too, beside a machine matrix."""
    if type(v) is not Expr or v.head is not LIST:
        return None
    if v.packed is None and v.args and type(v.args[0]) is Expr:
        return None
    a = _row_values(v, small)
    if a is None or not (a[1] or small) or (n is not None and len(a[0]) != n):
        return None
    a = a[0]
    return np.asarray(a, dtype=np.complex128 if type(a) is list and
                      any(type(x) is complex for x in a) else np.float64)


# ------------------------------------------------------------ results

def number(z):
    if type(z) is complex or isinstance(z, np.complexfloating):
        return nb.from_complex(complex(z))
    return float(z)


def vector(a):
    if a.dtype != np.complex128:
        a = np.ascontiguousarray(a, dtype=np.float64)
        if len(a) >= PACK_AT:
            return packed_list(Packed(REAL, a))
        return Expr(LIST, a.tolist())
    if not a.imag.any():
        return vector(a.real)
    return Expr(LIST, [nb.from_complex(z) for z in a.tolist()])


def matrix(a):
    if a.dtype != np.complex128 and a.shape[1] >= PACK_AT:
        # rows of the one contiguous array, each packed as it is
        a = np.ascontiguousarray(a, dtype=np.float64)
        return Expr(LIST, list(map(packed_list, map(Packed, [REAL] * len(a), a))))
    return Expr(LIST, [vector(r) for r in a])


def _finite(a):
    return bool(np.isfinite(a).all())


def result(a):
    """An array as a list (of lists), or None when a value is not finite."""
    if np.ndim(a) == 0:
        return number(a) if np.isfinite(a) else None
    if not _finite(a):
        return None
    return vector(a) if a.ndim == 1 else matrix(a)


def hooked(r):
    """What the builtin answers for r, a function's answer here."""
    return None if r is UNEVALUATED else r


# ------------------------------------------------------------ the functions

def dot(a, b):
    """Dot of two machine vectors or matrices, or None."""
    x = matrix_of(a)
    if x is None:
        x = vector_of(a)
        if x is None or (len(x) < MIN_SIDE and a.packed is None):
            return None
    y = matrix_of(b)
    if y is None:
        y = vector_of(b)
        if y is None:
            return None
    if x.shape[-1] != y.shape[0]:
        return None     # the builtin has the message
    return result(np.dot(x, y))


def det(m):
    a = matrix_of(m, square=True, small=True)
    if a is None:
        return None
    with np.errstate(all="ignore"):
        d = np.linalg.det(a)
    if np.isfinite(d) and d != 0:
        return number(d)
    with np.errstate(all="ignore"):
        sign, logdet = np.linalg.slogdet(a)
    if sign == 0:
        return 0.0
    if not np.isfinite(logdet):
        return None
    # beyond the machine's range (either way): a big real of machine
    # precision, from the determinant of the matrix scaled by a power of two
    # (exactly) into the range
    n = a.shape[0]
    k = int(math.floor(float(logdet) / (n * math.log(2))))
    with np.errstate(all="ignore"):
        d = np.linalg.det(np.ldexp(a, -k) if not np.iscomplexobj(a) else a * 2.0 ** -k)
    if not np.isfinite(d) or d == 0:
        return None
    from .builtins.common import from_mp
    mpm = nb.mp()
    with mpm.workprec(53):
        v = mpm.mpc(complex(d)) if np.iscomplexobj(d) else mpm.mpf(float(d))
        return from_mp(mpm, mpm.ldexp(v, k * n) if not np.iscomplexobj(d) else v * mpm.ldexp(1, k * n),
                       None)


def _ill(a, inv_norm1):
    """True when the 1-norm condition number is beyond the machine's
    precision."""
    with np.errstate(all="ignore"):
        # scaled first: entries near the machine's largest do not overflow the norm
        big = np.abs(a).max()
        k = (np.abs(a) / big).sum(axis=0).max() * (inv_norm1 * big) if big > 0 else np.inf
    return not np.isfinite(k) or k * _EPS >= 1.0


def in_range(a):
    """a times a power of two (exactly) that brings its largest entry near 1
    when that is so large or so small that LAPACK's work would overflow or
    underflow, and the power."""
    with np.errstate(all="ignore"):
        big = float(np.abs(a).max()) if a.size else 0.0
    if big == 0 or not math.isfinite(big) or 2.0 ** -500 < big < 2.0 ** 500:
        return a, 0
    e = math.frexp(big)[1]
    return a * 2.0 ** -e, e


def inverse(ev, m, singular):
    """singular(ev, name, m) sends Inverse::sing."""
    a = matrix_of(m, square=True, small=True)
    if a is None:
        return None
    a, e = in_range(a)
    try:
        with np.errstate(all="ignore"):
            inv = np.linalg.inv(a)
    except np.linalg.LinAlgError:
        inv = None
    if inv is None or not _finite(inv) or _ill(a, np.abs(inv).sum(axis=0).max()):
        singular(ev, "Inverse", m)
        return UNEVALUATED
    if e:
        with np.errstate(all="ignore"):
            inv = inv * 2.0 ** -e
        if not _finite(inv):
            return None
    return matrix(inv)


def linear_solve(ev, m, b, nosol):
    """A square machine system; non-square ones keep the builtin's path."""
    a = matrix_of(m, square=True, small=True)
    if a is None:
        return None
    n = a.shape[0]
    y = vector_of(b, n, small=True)
    vec = y is not None
    if not vec:
        y = matrix_of(b, small=True)
        if y is None or y.shape[0] != n:
            return None
    # two probes beside the right-hand side estimate the norm of the inverse
    # from the one factorisation
    probes = np.ones((n, 2))
    probes[1::2, 0] = -1.0
    probes[:, 1] = np.linspace(1.0, -1.0, n) if n > 1 else 1.0
    rhs = np.column_stack([y.reshape(n, -1), probes.astype(y.dtype)])
    k = y.shape[1] if y.ndim == 2 else 1
    try:
        with np.errstate(all="ignore"):
            x = np.linalg.solve(a.astype(np.result_type(a, rhs)), rhs)
    except np.linalg.LinAlgError:
        x = None
    if x is not None and _finite(x):
        est = max(np.abs(x[:, k + j]).sum() / np.abs(probes[:, j]).sum() for j in range(2))
        if not _ill(a, est * 1e-3):
            if _ill(a, est):
                ev.message("LinearSolve", "luc", "Result for LinearSolve of badly conditioned "
                           "matrix %s may contain significant numerical errors." % _short(m))
            sol = x[:, :k]
            return vector(sol[:, 0]) if vec else matrix(sol)
    # singular to the machine's precision: a solution only where the system
    # has one (the least-squares one then solves it)
    y = y.reshape(n, -1)
    sol = np.dot(_pinv(a), y)
    if not _finite(sol) or np.abs(np.dot(a, sol) - y).max() > \
            1e3 * _EPS * max(np.abs(a).max() * np.abs(sol).max(), np.abs(y).max()) * n:
        nosol(ev)
        return UNEVALUATED
    return vector(sol[:, 0]) if vec else matrix(sol)


def _short(m):
    from .printer import message_form
    return message_form(m)


def _hermitian(a):
    return np.array_equal(a, a.conj().T)


def _order(w, hermitian):
    """Indices by decreasing absolute value, ties in LAPACK's order, the
    ascending values of a Hermitian matrix taken from the top (the language
    lists the eigenvectors of IdentityMatrix[2] as {{0., 1.}, {1., 0.}} and
    the values of {{0., 1.}, {-1., 0.}} as {I, -I}, as LAPACK gives them)."""
    n = len(w)
    return sorted(reversed(range(n)) if hermitian else range(n), key=lambda i: -abs(w[i]))


def eigen(m, want):
    """want: 'values', 'vectors' or 'system'; (values, vectors) as Python
    lists of expressions, None for the vectors not asked for. The vectors
    are LAPACK's, unit and signed as it leaves them."""
    a = matrix_of(m, square=True, small=True)
    if a is None:
        return None
    herm = _hermitian(a)
    try:
        if want == "values":
            w = np.linalg.eigvalsh(a) if herm else np.linalg.eigvals(a)
            vr = None
        else:
            w, vr = np.linalg.eigh(a) if herm else np.linalg.eig(a)
    except np.linalg.LinAlgError:
        return None
    if not _finite(w) or (vr is not None and not _finite(vr)):
        return None
    w = w.astype(np.complex128)
    order = _order(w.tolist(), herm)
    vals = list(vector(w[order]).args)
    if vr is None:
        return vals, None
    return vals, [vector(vr[:, i]) for i in order]


def transpose(m):
    if type(m) is not Expr or m.head is not LIST or not m.args:
        return None
    rs = m.args
    if not all(type(r) is Expr and r.packed is not None for r in rs):
        return None
    n = len(rs[0].packed)
    if any(r.packed.kind != rs[0].packed.kind or len(r.packed) != n or
           r.packed.kind not in (packed.INT, REAL) for r in rs):
        return None
    kind = rs[0].packed.kind
    t = np.array([r.packed.a for r in rs]).T
    return Expr(LIST, [packed_list(Packed(kind, np.ascontiguousarray(c))) if len(c) >= PACK_AT
                       else Expr(LIST, c.tolist()) for c in t])


def trace(m):
    a = matrix_of(m)
    if a is None:
        return None
    # in order, as Plus adds them
    d = np.diagonal(a).tolist()
    s = d[0]
    for x in d[1:]:
        s = s + x
    return number(s)


def norm(v, p):
    x = matrix_of(v, small=True)
    if x is not None:
        if p == 2:
            return float(np.linalg.norm(x, 2))
        if p == "Frobenius":
            return float(np.linalg.norm(x, "fro"))
        return None
    x = vector_of(v)
    if x is None or (len(x) < MIN_SIDE and v.packed is None) or p != 2:
        return None
    return float(np.linalg.norm(x))


def _above_tolerance(s, shape):
    """How many singular values (in falling order) count as not zero; None
    when they are not all finite."""
    if not _finite(s):
        return None
    with np.errstate(all="ignore"):
        return int((s > s[0] * max(shape) * _EPS).sum()) if len(s) else 0


def _rank_of(a):
    with np.errstate(all="ignore"):
        s = np.linalg.svd(in_range(a)[0], compute_uv=False)
    return _above_tolerance(s, a.shape)


def null_space(m):
    """An orthonormal basis of the null space: the right singular vectors
    past the rank, the last first."""
    a = matrix_of(m, small=True)
    if a is None:
        return None
    with np.errstate(all="ignore"):
        _, s, vh = np.linalg.svd(in_range(a)[0])
    r = _above_tolerance(s, a.shape)
    if r is None or not _finite(vh):
        return None
    return Expr(LIST, [vector(vh[i].conj()) for i in reversed(range(r, vh.shape[0]))])


def matrix_rank(m):
    a = matrix_of(m, small=True)
    return None if a is None else _rank_of(a)


def matrix_power(ev, m, n, singular):
    a = matrix_of(m, square=True)
    if a is None:
        return None
    if n < 0:
        r = inverse(ev, m, singular)
        if r is None or r is UNEVALUATED:
            return r
        a, n = matrix_of(r), -n
    with np.errstate(all="ignore"):
        return result(np.linalg.matrix_power(a, n)) or UNEVALUATED


def _pinv(a):
    # singular values below the tolerance taken as zero, as the builtin's path does
    return np.linalg.pinv(a, rcond=max(a.shape) * _EPS)


def pseudo_inverse(m):
    a = matrix_of(m)
    return None if a is None else result(_pinv(a))


def least_squares(m, b):
    a = matrix_of(m)
    if a is None:
        return None
    y = vector_of(b, a.shape[0])
    if y is None:
        return None
    return result(np.dot(_pinv(a), y))


def singular_values(m):
    a = matrix_of(m, small=True)
    if a is None:
        return None
    with np.errstate(all="ignore"):
        s = np.linalg.svd(a, compute_uv=False)
    # the ones above the tolerance, as the rank counts them
    r = _above_tolerance(s, a.shape)
    return None if r is None else vector(s[:r])


def cholesky(ev, m):
    a = matrix_of(m, square=True, small=True)
    if a is None:
        return None
    try:
        if not _hermitian(a):
            raise np.linalg.LinAlgError
        low = np.linalg.cholesky(a)
    except np.linalg.LinAlgError:
        ev.message("CholeskyDecomposition", "posdef", "The matrix %s is not sufficiently "
                   "positive definite to complete the Cholesky decomposition to reasonable "
                   "accuracy." % _short(m))
        return UNEVALUATED
    return result(np.triu(low.conj().T))


def matrix_exp(m):
    """Scaling and squaring with the degree-13 Pade approximant."""
    a = matrix_of(m, square=True)
    if a is None:
        return None
    b = (64764752532480000., 32382376266240000., 7771770303897600., 1187353796428800.,
         129060195264000., 10559470521600., 670442572800., 33522128640., 1323241920.,
         40840800., 960960., 16380., 182., 1.)
    n1 = np.abs(a).sum(axis=0).max()
    s = max(0, int(math.ceil(math.log2(n1 / 5.371920351148152)))) if n1 > 0 else 0
    a = a / 2.0 ** s
    ident = np.eye(a.shape[0], dtype=a.dtype)
    a2 = a @ a
    a4 = a2 @ a2
    a6 = a4 @ a2
    u = a @ (a6 @ (b[13] * a6 + b[11] * a4 + b[9] * a2) + b[7] * a6 + b[5] * a4 + b[3] * a2
             + b[1] * ident)
    v = a6 @ (b[12] * a6 + b[10] * a4 + b[8] * a2) + b[6] * a6 + b[4] * a4 + b[2] * a2 \
        + b[0] * ident
    with np.errstate(all="ignore"):
        r = np.linalg.solve(v - u, v + u)
        for _ in range(s):
            r = r @ r
    return result(r)


def lu(m):
    """(lu, permutation, L-infinity condition number) by partial pivoting,
    L's unit diagonal left out; None when the matrix is singular."""
    a = matrix_of(m, square=True, small=True)
    if a is None:
        return None
    lu_ = np.array(a, dtype=np.result_type(a, np.float64))
    n = lu_.shape[0]
    perm = list(range(n))
    with np.errstate(all="ignore"):
        for k in range(n):
            p = k + int(np.argmax(np.abs(lu_[k:, k])))
            if lu_[p, k] == 0:
                return None
            if p != k:
                lu_[[k, p]] = lu_[[p, k]]
                perm[k], perm[p] = perm[p], perm[k]
            lu_[k + 1:, k] /= lu_[k, k]
            lu_[k + 1:, k + 1:] -= np.outer(lu_[k + 1:, k], lu_[k, k + 1:])
        inv = np.linalg.inv(a)
        cond = np.abs(a).sum(axis=1).max() * np.abs(inv).sum(axis=1).max()
    if not _finite(lu_) or not np.isfinite(cond):
        return None
    return matrix(lu_), [i + 1 for i in perm], float(cond)


def qr(m):
    """(q, r): q's rows orthonormal, m = ConjugateTranspose[q] . r."""
    a = matrix_of(m, small=True)
    if a is None:
        return None
    with np.errstate(all="ignore"):
        q, r = np.linalg.qr(a)
    if not (_finite(q) and _finite(r)):
        return None
    return matrix(q.conj().T), matrix(r)


def svd(m):
    """(u, w, v) with m = u . w . ConjugateTranspose[v]."""
    a = matrix_of(m, small=True)
    if a is None:
        return None
    with np.errstate(all="ignore"):
        u, s, vh = np.linalg.svd(a)
    w = np.zeros(a.shape)
    w[:len(s), :len(s)] = np.diag(s)
    if not (_finite(u) and _finite(vh)):
        return None
    return matrix(u), matrix(w), matrix(vh.conj().T)
