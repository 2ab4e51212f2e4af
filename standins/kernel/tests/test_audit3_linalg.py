"""Linear algebra as the language documents it: machine matrices of any
size factored as LAPACK factors them, exact ones in the language's forms,
and the functions and argument forms people reach for."""
import numpy as np
import pytest

from conftest import Recorder, check
from test_packed_linalg import value, close


@pytest.fixture(scope="module")
def k():
    return Recorder()


# A 2 by 2 machine matrix is factored as a large one is: LU with partial
# pivoting leaves its rounding in the last digit.
MACHINE_FACTORED = [
    ("Det[{{1., 2.}, {3., 4.}}]", "-2.0000000000000004"),
    # exact entries beside a machine real make a machine matrix
    ("Det[{{1, 2.}, {3, 4}}]", "-2.0000000000000004"),
    ("Det[{{2.5}}]", "2.5"),
    ("MatrixRank[{{1., 2.}, {2., 4.}}]", "1"),
    ("MatrixRank[{{1., 2.}, {3., 4.}}]", "2"),
    ("Inverse[{{1., 2.}, {2., 4.}}]", "Inverse[{{1., 2.}, {2., 4.}}]"),
]


@check(MACHINE_FACTORED)
def test_small_machine_matrices_are_factored_by_lapack(k, command, answer):
    assert k.result(command) == answer


def test_machine_eigenvectors_keep_lapacks_signs(k):
    # not flipped to a positive last component
    vecs = value(k.result("Eigenvectors[{{1., 2.}, {3., 4.}}]"))
    close(vecs, [[-0.4159735579192842, -0.9093767091321241],
                 [-0.8245648401323938, 0.5657674649689923]], 1e-15)
    close(value(k.result("Eigenvalues[{{1., 2.}, {3., 4.}}]")),
          [5.372281323269014, -0.3722813232690143], 1e-15)


@pytest.mark.parametrize("m", ["{{1., 2.}, {2., 4.}}", "{{1., 2., 3.}, {4., 5., 6.}, {7., 8., 9.}}",
                               "{{1., 1., 1.}}"])
def test_machine_null_space_is_orthonormal(k, m):
    basis = value(k.result("NullSpace[%s]" % m))
    a = value(k.result(m))
    assert basis.ndim == 2 and basis.shape[0] == a.shape[1] - np.linalg.matrix_rank(a)
    close(basis @ basis.T, np.eye(basis.shape[0]))
    close(a @ basis.T, np.zeros((a.shape[0], basis.shape[0])))


@pytest.mark.parametrize("command, exact", [
    ("SingularValueList[{{1., 2.}, {3., 4.}}]", "N[{Sqrt[15 + Sqrt[221]], Sqrt[15 - Sqrt[221]]}]"),
    ("CholeskyDecomposition[{{2., 1.}, {1., 2.}}]", "N[{{Sqrt[2], 1/Sqrt[2]}, {0, Sqrt[3/2]}}]"),
    ("Norm[{{1., 2.}, {3., 4.}}]", "N[Sqrt[15 + Sqrt[221]]]"),
    ("LinearSolve[{{1., 2.}, {3., 4.}}, {5, 6}]", "{-4., 4.5}"),
])
def test_small_machine_decompositions(k, command, exact):
    close(value(k.result(command)), value(k.result(exact)))
