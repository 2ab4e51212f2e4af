"""Linear algebra on lists of lists: exact matrices through the algebra
library, inexact ones through mpmath at their precision."""
from contextlib import contextmanager
from fractions import Fraction

from ..expr import Expr, Symbol, BigReal, Cplx, E, S, is_number
from .. import numbers as nb
from ..ordering import order_key
from ..expr import INFINITY
from ..printer import message_form
from ..registry import builtin, ANY, FLAT, ONE_IDENTITY
from .common import is_list, List, contains_inexact, conv, sympy_mod, LIBRARY_FAILURES, from_mp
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
    tag, what = ("matsq", "square matrix") if square and is_matrix(m) else ("matrix", "matrix")
    if is_list(m) or square:
        ev.message(ex.head.name, tag, "Argument %s at position %d is not a non-empty %s."
                   % (message_form(m), i + 1, what))
    return False


def square_arg(ev, ex):
    """The first argument when it is a square matrix; None (with the
    message) when not."""
    return ex.args[0] if need_matrix(ev, ex, square=True) else None


@contextmanager
def machine_mp():
    mpm = nb.mp()
    with mpm.workprec(53):
        yield mpm


# ------------------------------------------------------------------ structure

@builtin("Dot", FLAT, ONE_IDENTITY, args=ANY)
def _dot(ev, ex):
    a = ex.args
    if len(a) < 2 or not all(is_list(x) for x in a):
        return None
    r = a[0]
    for b in a[1:]:
        p = pl.dot(r, b)
        r = dot2(ev, r, b) if p is None else p
        if r is None:
            return None
    return r


def dot2(ev, a, b):
    """The contraction of a's last index with b's first."""
    if is_vector(a):
        if len(a.args) != len(b.args):
            ev.message("Dot", "dotsh", "Tensors %s and %s have incompatible shapes."
                       % (message_form(a), message_form(b)))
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


@builtin("Transpose", args=(1, 2), only=1)
def _transpose(ev, ex):
    m = ex.args[0]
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


@builtin("IdentityMatrix", args=1, options=True, only=1)
def _identity(ev, ex):
    n = ex.args[0]
    if type(n) is not int or n < 1:
        return None
    return matrix([[1 if i == j else 0 for j in range(n)] for i in range(n)])


@builtin("DiagonalMatrix", args=(1, 3), only=1)
def _diagonal(ev, ex):
    v = ex.args[0]
    if not is_list(v) or not v.args:
        return None
    n = len(v.args)
    return matrix([[v.args[i] if i == j else 0 for j in range(n)] for i in range(n)])


@builtin("Tr", args=(1, 3), only=1)
def _tr(ev, ex):
    m = ex.args[0]
    if is_vector(m):
        return E("Plus", *m.args)
    t = pl.trace(m)
    if t is not None:
        return t
    if not is_matrix(m):
        return None
    return E("Plus", *[r.args[i] for i, r in enumerate(m.args) if i < len(r.args)])


@builtin("Cross", args=ANY, only=2)
def _cross(ev, ex):
    a = ex.args
    if not all(is_vector(v) and len(v.args) == 3 for v in a):
        return None
    (x1, y1, z1), (x2, y2, z2) = a[0].args, a[1].args

    def d(p, q, r, s):
        return E("Plus", E("Times", p, q), E("Times", -1, r, s))
    return List([d(y1, z2, z1, y2), d(z1, x2, x1, z2), d(x1, y2, y1, x2)])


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


def to_mp_matrix(m):
    mpm = nb.mp()
    return mpm.matrix([[_mp_number(mpm, x) for x in r] for r in rows(m)])


def _mp_number(mpm, x):
    if type(x) is Cplx:
        return mpm.mpc(nb.float_of(x.re), nb.float_of(x.im))
    return mpm.mpf(nb.float_of(x))


def inexact(m):
    """A matrix of numbers with an inexact one among them."""
    return contains_inexact(m) and all(is_number(x) for r in m.args for x in r.args)


def mp_back(M):
    mpm = nb.mp()
    return matrix([[from_mp(mpm, M[i, j], None) for j in range(M.cols)] for i in range(M.rows)])


def singular(ev, name, m):
    ev.message(name, "sing", "Matrix %s is singular." % message_form(m))
    return None


@builtin("Det", args=1, options=True, only=1)
def _det(ev, ex):
    m = square_arg(ev, ex)
    if m is None:
        return None
    d = pl.det(m)
    if d is not None:
        return d
    if inexact(m):
        with machine_mp() as mpm:
            return from_mp(mpm, mpm.det(to_mp_matrix(m)), None)
    try:
        M, cv = to_sympy_matrix(m)
        return cv.back(sympy_mod().expand(M.det()))
    except LIBRARY_FAILURES:
        return None


@builtin("Inverse", args=1, options=True, only=1)
def _inverse(ev, ex):
    m = square_arg(ev, ex)
    if m is None:
        return None
    r = pl.inverse(ev, m, singular)
    if r is not None:
        return pl.hooked(r)
    if inexact(m):
        with machine_mp() as mpm:
            try:
                return mp_back(mpm.inverse(to_mp_matrix(m)))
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


@builtin("MatrixPower", args=(2, 3), only=2)
def _matrix_power(ev, ex):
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
        return _float_rref(m)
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
    return matrix([[nb.from_complex(x) if type(x) is complex else x for x in r] for r in a])


@builtin("NullSpace", args=1, options=True, only=1)
def _nullspace(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m = ex.args[0]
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
        basis.append(List(v))
    # the language lists the vector of the last free column first
    return List(list(reversed(basis)))


@builtin("LinearSolve", args=(1, 2), options=True, only=2)
def _linear_solve(ev, ex):
    if not need_matrix(ev, ex):
        return None
    m, b = ex.args
    if not is_list(b) or len(b.args) != len(m.args):
        return None
    vector = is_vector(b)
    r = pl.linear_solve(ev, m, b, _nosol)
    if r is not None:
        return pl.hooked(r)
    if inexact(m) and vector and len(m.args) == len(m.args[0].args):
        with machine_mp() as mpm:
            try:
                x = mpm.lu_solve(to_mp_matrix(m), to_mp_matrix(List([List([y]) for y in b.args])))
            except ZeroDivisionError:
                return _nosol(ev)
            return List([from_mp(mpm, x[i], None) for i in range(x.rows)])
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
    return List([r.args[0] for r in out.args]) if vector else out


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


def eigensystem(ev, m):
    """(values, vectors) in the language's order, or None."""
    if inexact(m):
        mpm = nb.mp()
        # guard bits: a value that is a whole number comes out as one
        with mpm.workprec(80):
            A = to_mp_matrix(m)
            try:
                # a symmetric (Hermitian) matrix has its own, more accurate, method
                hermitian = all(A[i, j] == mpm.conj(A[j, i]) for i in range(A.rows) for j in range(A.rows))
                w, vr = mpm.eighe(A) if hermitian else mpm.eig(A)
            except (ZeroDivisionError, ValueError):
                return None
            vals = [from_mp(mpm, x, None) for x in w]
            vecs = []
            for j in range(len(w)):
                col = [vr[i, j] for i in range(vr.rows)]
                norm = mpm.sqrt(sum(abs(x) ** 2 for x in col)) or 1
                last = [x for x in col if abs(x) > 1e-14 * norm]
                if last and mpm.im(last[-1]) == 0 and mpm.re(last[-1]) < 0:
                    # the sign that leaves the last component positive
                    norm = -norm
                vecs.append(List([from_mp(mpm, x / norm, None) for x in col]))
    else:
        try:
            M, cv = to_sympy_matrix(m)
            sp = sympy_mod()
            vals, vecs = [], []
            n = M.rows
            for val, mult, basis in M.eigenvects():
                v = cv.back(sp.factor_terms(val))
                for k in range(mult):
                    vals.append(v)
                    if k < len(basis):
                        vecs.append(List([cv.back(sp.factor_terms(x)) for x in basis[k]]))
                    else:
                        vecs.append(List([0] * n))
        except LIBRARY_FAILURES:
            return None
    keys = [_numeric_key(ev, v) for v in vals]
    order = _eigen_order(keys)
    return [vals[i] for i in order], [vecs[i] for i in order]


_EIGEN = {"Eigenvalues": lambda vals, vecs: List(vals),
          "Eigenvectors": lambda vals, vecs: List(vecs),
          "Eigensystem": lambda vals, vecs: List([List(vals), List(vecs)])}


@builtin(tuple(_EIGEN), args=(1, 2), options=True, only=1)
def _eigen(ev, ex):
    m = square_arg(ev, ex)
    if m is None:
        return None
    want = {"Eigenvalues": "values", "Eigenvectors": "vectors"}.get(ex.head.name, "system")
    r = pl.eigen(m, want)
    if r is None:
        r = eigensystem(ev, m)
    return None if r is None else _EIGEN[ex.head.name](*r)


@builtin("Outer", args=(2, None), only=(3, None))
def _outer(ev, ex):
    a = ex.args
    if not all(is_list(x) for x in a[1:]):
        return None
    f = a[0]

    def build(lists, chosen):
        # to the full depth of each list: a sublist is gone through in turn
        if not lists:
            return Expr(f, chosen)
        return List([build([x] + lists[1:], chosen) if is_list(x) else
                     build(lists[1:], chosen + [x]) for x in lists[0].args])
    return build(list(a[1:]), [])


@builtin("Inner", args=(3, 5), only=(3, 4))
def _inner(ev, ex):
    a = ex.args
    if not (is_vector(a[1]) and is_vector(a[2])):
        return None
    f, u, v = a[0], a[1], a[2]
    g = a[3] if len(a) == 4 else S("Plus")
    if len(u.args) != len(v.args):
        ev.message("Inner", "incom", "Length %d of dimension 1 in %s is incommensurate with length "
                   "%d of dimension 1 in %s." % (len(u.args), message_form(u), len(v.args),
                                                 message_form(v)))
        return None
    return Expr(g, [Expr(f, (x, y)) for x, y in zip(u.args, v.args)])



# ------------------------------------------------------------------ functions of matrices, least squares

GUARD = 113     # bits for machine-real work, rounded once at the end


def _mp_exact(mpm, x):
    """x at the working precision, from its exact value."""
    if type(x) is Cplx:
        return mpm.mpc(_mp_exact(mpm, x.re), _mp_exact(mpm, x.im))
    v = nb.exact_value(x)
    return mpm.mpf(v.numerator) / v.denominator if hasattr(v, "numerator") else mpm.mpf(v)


def _mp_matrix(mpm, m):
    return mpm.matrix([[_mp_exact(mpm, x) for x in r] for r in rows(m)])


def _rounded(mpm, M):
    return matrix([[from_mp(mpm, M[i, j], None) for j in range(M.cols)] for i in range(M.rows)])


@builtin("MatrixExp", args=(1, 2), only=1)
def _matrix_exp(ev, ex):
    m = square_arg(ev, ex)
    if m is None:
        return None
    r = pl.matrix_exp(m)
    if r is not None:
        return r
    if inexact(m):
        mpm = nb.mp()
        with mpm.workprec(GUARD):
            return _rounded(mpm, mpm.expm(_mp_matrix(mpm, m)))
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
        mpm = nb.mp()
        with mpm.workprec(GUARD):
            return _rounded(mpm, _pinv_mp(mpm, _mp_matrix(mpm, m)))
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
    with mpm.workprec(GUARD):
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
