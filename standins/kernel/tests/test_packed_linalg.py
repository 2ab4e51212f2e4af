"""Linear algebra of machine matrices through LAPACK: the same values as
the exact path (to 1e-12), the same messages, exact matrices kept exact,
and on large matrices the values numpy itself gives for the same data."""
import numpy as np
import pytest

from conftest import Recorder
from qelm_kernel import packed_linalg
from qelm_kernel.expr import Expr, Cplx, BigReal, Symbol
from qelm_kernel.parser import parse


def value(text):
    """A result's text as a number or an array of numbers."""
    def num(e):
        if type(e) is Expr:
            xs = [num(x) for x in e.args]
            if e.head.name == "Plus":
                return sum(xs)
            if e.head.name == "Times":
                return np.prod(xs)
            return xs
        if e is Symbol("I"):
            return 1j
        if type(e) is Cplx:
            return complex(float(e.re), float(e.im))
        if type(e) is BigReal:
            return float(e.value)
        return float(e)
    return np.array(num(parse(text)[0]))


def close(x, y, tol=1e-12):
    x, y = np.asarray(x), np.asarray(y)
    assert x.shape == y.shape
    assert np.linalg.norm(x - y) <= tol * max(np.linalg.norm(y), 1.0), (x, y)


@pytest.fixture
def lapack(monkeypatch):
    """A kernel that takes even 2 by 2 machine matrices to LAPACK."""
    monkeypatch.setattr(packed_linalg, "MIN_SIDE", 1)
    return Recorder()


SQ = "{{4, 1, 2}, {1, 3, 1/2}, {2, 1/2, 5}}"           # symmetric, positive definite
GEN = "{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}"
ROT = "{{0, 1}, {-1, 0}}"                               # a conjugate pair
CPLX = "{{1 + 2 I, 1/2}, {3 I/10, 2}}"
TALL = "{{1, 2}, {3, 4}, {5, 6}}"

# f, the exact matrix: f[N[m]] on LAPACK against N[f[m]] exactly
SAME_AS_EXACT = [
    ("Det", SQ), ("Det", GEN), ("Det", CPLX), ("Inverse", GEN), ("Inverse", CPLX),
    ("LinearSolve[#, {1, 2, 3}] &", GEN), ("LinearSolve[#, {{1, 0}, {2, 1}, {3, 0}}] &", GEN),
    # a conjugate pair's order is LAPACK's on this path
    ("Eigenvalues", SQ), ("Eigenvalues", GEN), ("Sort[Eigenvalues[#]] &", ROT),
    ("# . # &", GEN), ("# . {1, -1, 2} &", GEN), ("{1, -1, 2} . # &", GEN), ("Transpose", TALL),
    ("Tr", GEN), ("Norm[#, \"Frobenius\"] &", TALL), ("MatrixRank", GEN),
    ("MatrixRank", "{{1, 2}, {2, 4}}"), ("MatrixPower[#, 3] &", GEN), ("MatrixPower[#, -2] &", GEN),
    ("MatrixExp", "{{1, 2}, {0, 3}}"), ("MatrixExp", ROT), ("PseudoInverse", TALL),
    ("LeastSquares[#, {1, 2, 4}] &", TALL),
]


@pytest.mark.parametrize("f, m", SAME_AS_EXACT)
def test_lapack_gives_the_exact_value_rounded(lapack, f, m):
    got = lapack.result("(%s)[N[%s]]" % (f, m))
    exact = lapack.result("N[(%s)[%s]]" % (f, m))
    close(value(got), value(exact))


# the builtin's own machine path orders and scales the vectors the same way
@pytest.mark.parametrize("cmd", ["Eigenvectors[N[%s]]" % GEN, "Eigensystem[N[%s]]" % SQ,
                                 "Eigenvectors[{{2., 1.}, {1., 2.}}]",
                                 "Eigensystem[{{1., 0.}, {0., 1.}}]",
                                 "Eigenvalues[N[%s]]" % CPLX])
def test_eigenvectors_are_ordered_and_signed_as_on_the_other_path(lapack, monkeypatch, cmd):
    got = lapack.result("Flatten[%s]" % cmd)
    monkeypatch.setattr(packed_linalg, "MIN_SIDE", 10 ** 9)
    close(value(got), value(lapack.result("Flatten[%s]" % cmd)))


@pytest.mark.parametrize("m", [ROT, CPLX, GEN])
def test_eigenvectors_are_unit_and_belong_to_their_values(lapack, m):
    lapack.enter("es = Eigensystem[N[%s]];" % m)
    vals, vecs = value(lapack.result("es[[1]]")), value(lapack.result("es[[2]]"))
    a = value(lapack.result("N[%s]" % m))
    for w, v in zip(vals, vecs):
        close(np.linalg.norm(v), 1.0)
        close(a @ v, w * v)
    assert list(np.abs(vals)) == sorted(np.abs(vals), reverse=True)


SINGULAR = "N[Table[i j, {i, %d}, {j, %d}]]"
MESSAGES = [
    ("Inverse[%s]" % (SINGULAR % (2, 2)), [("Inverse", "sing")], "Inverse["),
    ("Inverse[%s]" % (SINGULAR % (20, 20)), [("Inverse", "sing")], "Inverse["),
    ("LinearSolve[%s, N[Range[20]] + 1]" % (SINGULAR % (20, 20)), [("LinearSolve", "nosol")],
     "LinearSolve["),
    ("LinearSolve[{{1., 2.}, {2., 4.}}, {1., 1.}]", [("LinearSolve", "nosol")], "LinearSolve["),
    # singular but solvable: a solution
    ("m = %s; Max[Abs[m . LinearSolve[m, N[Range[20]]] - Range[20]]] < 10^-12" % (SINGULAR % (20, 20)),
     [], "True"),
    ("m = {{1., 2.}, {2., 4.}}; Max[Abs[m . LinearSolve[m, {1., 2.}] - {1, 2}]] < 10^-15", [],
     "True"),
    ("Dimensions[LinearSolve[N[Table[1/(i + j - 1), {i, 14}, {j, 14}]], N[Range[14]]]]",
     [("LinearSolve", "luc")], "{14}"),
    ("Dimensions[LinearSolve[N[Table[1/(i + j - 1), {i, 5}, {j, 5}]], N[Range[5]]]]", [], "{5}"),
    ("CholeskyDecomposition[{{1., 2.}, {2., 1.}}]", [("CholeskyDecomposition", "posdef")],
     "CholeskyDecomposition["),
]


@pytest.mark.parametrize("cmd, messages, start", MESSAGES)
def test_messages_of_singular_and_ill_conditioned_matrices(lapack, cmd, messages, start):
    pk = lapack.enter(cmd)
    assert [(a[0].name, a[1]) for h, a in pk if h == "MessagePacket"] == messages
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"][0].startswith(start)


@pytest.mark.parametrize("cmd, answer", [
    ("Det[Table[Mod[i j, 17] + If[i == j, 1, 0], {i, 16}, {j, 16}]]", None),
    ("Inverse[Table[If[i == j, 2, If[Abs[i - j] == 1, -1, 0]], {i, 16}, {j, 16}]][[1, 1]]", "16/17"),
    ("Eigenvalues[Table[If[i == j, i, 0], {i, 16}, {j, 16}]][[1]]", "16"),
    ("Tr[Table[i/j, {i, 16}, {j, 16}]]", "16"),
    ("Table[i, {i, 16}, {j, 16}] . Range[16]", None),
])
def test_exact_matrices_stay_exact(k, cmd, answer):
    r = k.result(cmd)
    assert "." not in r
    if answer is not None:
        assert r == answer


def test_cholesky_and_singular_values(lapack):
    u = value(lapack.result("CholeskyDecomposition[N[%s]]" % SQ))
    close(u.T @ u, value(lapack.result("N[%s]" % SQ)))
    assert np.allclose(np.tril(u, -1), 0) and (np.diag(u) > 0).all()
    close(value(lapack.result("SingularValueList[N[%s]]" % TALL)),
          np.linalg.svd(value(lapack.result("N[%s]" % TALL)), compute_uv=False))
    assert lapack.result("SingularValueList[{{1., 2.}, {2., 4.}}]").count(",") == 0


# ------------------------------------------------------------ large matrices against numpy

def text(a):
    """A matrix as QELM_matlabcall_to_command writes one."""
    def real(x):
        s = repr(float(x))
        mant, _, exp = s.partition("e")
        if "." not in mant:
            mant += "."
        return mant + ("*^" + str(int(exp)) if exp else "")
    if a.ndim == 1:
        return "{" + ", ".join(real(x) for x in a) + "}"
    return "{" + ", ".join(text(r) for r in a) + "}"


@pytest.fixture(scope="module")
def big():
    rng = np.random.default_rng(24)
    k = Recorder()
    data = {"a": rng.random((120, 120)), "b": rng.random(120), "c": rng.random((120, 40))}
    data["s"] = data["a"] + data["a"].T
    for name, v in data.items():
        k.enter("%s = %s;" % (name, text(v)))
    return k, data


LARGE = [
    ("Det[a]", lambda d: np.linalg.det(d["a"])),
    ("Inverse[a]", lambda d: np.linalg.inv(d["a"])),
    ("LinearSolve[a, b]", lambda d: np.linalg.solve(d["a"], d["b"])),
    ("a . c", lambda d: d["a"] @ d["c"]),
    ("b . a . b", lambda d: d["b"] @ d["a"] @ d["b"]),
    ("Eigenvalues[s]", lambda d: sorted(np.linalg.eigvalsh(d["s"]), key=lambda x: -abs(x))),
    ("Eigenvalues[a]", lambda d: sorted(np.linalg.eigvals(d["a"]), key=lambda x: -abs(x))),
    ("Transpose[c]", lambda d: d["c"].T),
    ("Tr[a]", lambda d: np.trace(d["a"])),
    ("Norm[a]", lambda d: np.linalg.norm(d["a"], 2)),
    ("Norm[b]", lambda d: np.linalg.norm(d["b"])),
    ("MatrixRank[c]", lambda d: 40),
    ("MatrixPower[a, 3]", lambda d: np.linalg.matrix_power(d["a"], 3)),
    ("PseudoInverse[c]", lambda d: np.linalg.pinv(d["c"])),
    ("LeastSquares[c, b]", lambda d: np.linalg.lstsq(d["c"], d["b"], rcond=None)[0]),
    ("SingularValueList[c]", lambda d: np.linalg.svd(d["c"], compute_uv=False)),
]


@pytest.mark.parametrize("cmd, expect", LARGE, ids=[c for c, _ in LARGE])
def test_large_machine_matrices_as_numpy_computes_them(big, cmd, expect):
    k, data = big
    close(value(k.result(cmd)), expect(data))


def test_large_eigenvectors_and_matrix_exp(big):
    k, d = big
    k.enter("es = Eigensystem[s];")
    vals, vecs = value(k.result("es[[1]]")), value(k.result("es[[2]]"))
    close(d["s"] @ vecs.T, vecs.T * vals)
    close(vecs @ vecs.T, np.eye(120))
    w, v = np.linalg.eigh(d["s"] / 20)
    close(value(k.result("MatrixExp[s/20]")), (v * np.exp(w)) @ v.T)


def test_a_matrix_read_from_text_keeps_its_values(big):
    k, d = big
    assert k.result("Dimensions[a]") == "{120, 120}"
    close(value(k.result("a[[3]]")), d["a"][2], 0)
    # the text's reals of 17 digits count as machine reals beside the others
    assert k.result("Head[Det[a]]") == "Real"


def test_det_beyond_the_machine_range_is_a_big_real(k):
    r = k.result("d = Det[N[Table[If[i == j, 3 10^20, 1], {i, 20}, {j, 20}]]]; {d / (3 10^20)^20, Head[d]}")
    ratio, head = r.strip("{}").split(", ")
    close(float(ratio), 1.0)
    assert head == "Real"
