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
    close(value(k.result("Eigenvectors[{{1.1, 2.2, 3.25}, {0.76, 4.6, 5.2}, {0.5, 0.1, 3.1}}]")),
          [[0.491284, 0.862152, 0.12383], [-0.386525, -0.828875, 0.40443],
           [0.977391, 0.0725376, -0.198608]], 1e-5)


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


TENSORS = [
    # Outer goes down every level of its lists, or to the levels given
    ("Outer[f, {{1, 2}, {3, 4}}, {x, y}]",
     "{{{f[1, x], f[1, y]}, {f[2, x], f[2, y]}}, {{f[3, x], f[3, y]}, {f[4, x], f[4, y]}}}"),
    ("Outer[Plus, {{1, 2}, {3, 4}}, {x, y}]",
     "{{{1 + x, 1 + y}, {2 + x, 2 + y}}, {{3 + x, 3 + y}, {4 + x, 4 + y}}}"),
    ("Dimensions[Outer[Times, {{1, 2}, {3, 4}}, {{a, b}, {c, d}}]]", "{2, 2, 2, 2}"),
    ("Outer[f, {{1, 2}, {3, 4}}, {x, y}, 1]",
     "{{f[{1, 2}, x], f[{1, 2}, y]}, {f[{3, 4}, x], f[{3, 4}, y]}}"),
    ("Outer[f, {{1, 2}, {3, 4}}, {{x, y}}, 1, 2]",
     "{{{f[{1, 2}, x], f[{1, 2}, y]}}, {{f[{3, 4}, x], f[{3, 4}, y]}}}"),
    ("Outer[f, {1, {2, 3}}, {x}]", "{{f[1, x]}, {{f[2, x]}, {f[3, x]}}}"),
    ("Outer[f, g[a, b], g[c, d]]", "g[g[f[a, c], f[a, d]], g[f[b, c], f[b, d]]]"),
    ("Outer[f, {a, b}]", "{f[a], f[b]}"),
    ("Outer[Times, {1, 2}, {3, 4}]", "{{3, 4}, {6, 8}}"),
    # Inner contracts the last index of the first with the first of the second
    ("Inner[f, {{1, 2}, {3, 4}}, {{a, b}, {c, d}}, g]",
     "{{g[f[1, a], f[2, c]], g[f[1, b], f[2, d]]}, {g[f[3, a], f[4, c]], g[f[3, b], f[4, d]]}}"),
    ("Inner[Times, {{1, 2}, {3, 4}}, {{a, b}, {c, d}}, Plus]",
     "{{a + 2*c, b + 2*d}, {3*a + 4*c, 3*b + 4*d}}"),
    ("Inner[f, {x, y}, {{1, 2}, {3, 4}}, g]", "{g[f[x, 1], f[y, 3]], g[f[x, 2], f[y, 4]]}"),
    ("Inner[f, {a, b}, {c, d}]", "f[a, c] + f[b, d]"),
    ("Dot[x]", "x"),
    ("Dot[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, {1, 1}]", "{{3, 7}, {11, 15}}"),
    # Tr with a function and a level
    ("Tr[{{1, 2}, {3, 4}}, List]", "{1, 4}"),
    ("Tr[{{a, b}, {c, d}}, f]", "f[a, d]"),
    ("Tr[{{1, 2, 3}, {4, 5, 6}}]", "6"),
    ("Tr[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}]", "9"),
    ("Tr[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, f, 2]", "f[{1, 2}, {7, 8}]"),
    ("Tr[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, Plus, 2]", "{8, 10}"),
    ("Tr[{a, b, c}]", "a + b + c"),
]


@check(TENSORS)
def test_outer_inner_dot_and_trace_of_tensors(k, command, answer):
    assert k.result(command) == answer


EXACT_EIGENVECTORS = [
    # rational vectors with their denominators cleared
    ("Eigensystem[{{2, 0, 0}, {0, 3, 4}, {0, 4, 9}}]", "{{11, 2, 1}, {{0, 1, 2}, {1, 0, 0}, {0, -2, 1}}}"),
    ("Eigenvectors[{{1, 2}, {3, 2}}]", "{{2, 3}, {-1, 1}}"),
    ("NullSpace[{{2, 1}}]", "{{-1, 2}}"),
    ("NullSpace[{{1, 2, 3}, {2, 4, 6}}]", "{{-3, 0, 1}, {-2, 1, 0}}"),
    # a repeated value's vectors as NullSpace lists them, the last free column first
    ("Eigenvectors[IdentityMatrix[3]]", "{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}"),
    ("Eigenvectors[{{1, 1, 0}, {0, 1, 0}, {0, 0, 2}}]", "{{0, 0, 1}, {1, 0, 0}, {0, 0, 0}}"),
    # irrational ones over one denominator, the last component 1
    ("Eigenvectors[{{1, 2}, {3, 4}}]", "{{(-3 + Sqrt[33])/6, 1}, {(-3 - Sqrt[33])/6, 1}}"),
    ("Eigenvalues[{{1, 2}, {3, 4}}]", "{(5 + Sqrt[33])/2, (5 - Sqrt[33])/2}"),
    ("Eigenvectors[{{a, b}, {c, d}}][[1, 1]] === -((-a + d + Sqrt[a^2 + 4 b c - 2 a d + d^2])/(2 c))",
     "True"),
    ("Eigenvectors[{{a, b}, {c, d}}][[2]] === {-((-a + d - Sqrt[a^2 + 4 b c - 2 a d + d^2])/(2 c)), 1}",
     "True"),
]


@check(EXACT_EIGENVECTORS)
def test_exact_eigenvectors_and_null_spaces(k, command, answer):
    assert k.result(command) == answer


CONSTRUCTIONS = [
    ("DiagonalMatrix[{1, 2}, 1]", "{{0, 1, 0}, {0, 0, 2}, {0, 0, 0}}"),
    ("DiagonalMatrix[{1, 2}, -1]", "{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}"),
    ("DiagonalMatrix[{a, b}, -1, 4]", "{{0, 0, 0, 0}, {a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, 0, 0}}"),
    ("Diagonal[{{1, 2}, {3, 4}}]", "{1, 4}"),
    ("Diagonal[{{1, 2, 3}, {4, 5, 6}}, 1]", "{2, 6}"),
    ("Diagonal[{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, -1]", "{4, 8}"),
    ("UnitVector[3, 2]", "{0, 1, 0}"),
    ("UnitVector[2]", "{0, 1}"),
    ("KroneckerProduct[{{1, 2}, {3, 4}}, {{0, 1}, {1, 0}}]",
     "{{0, 1, 0, 2}, {1, 0, 2, 0}, {0, 3, 0, 4}, {3, 0, 4, 0}}"),
    ("KroneckerProduct[{{a, b}}, {{x}, {y}}]", "{{a*x, b*x}, {a*y, b*y}}"),
    ("KroneckerProduct[{a, b}, {c, d}]", "{{a*c, a*d}, {b*c, b*d}}"),
    # the minors of k by k submatrices, rows and columns taken as Subsets takes them
    ("Minors[{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}]", "{{-3, -6, -3}, {-6, -12, -6}, {-3, -6, -3}}"),
    ("Minors[{{1, 2}, {3, 4}}]", "{{1, 2}, {3, 4}}"),
    ("Minors[{{a, b, c}, {d, e, f}}, 2]", "{{-(b*d) + a*e, -(c*d) + a*f, -(c*e) + b*f}}"),
    ("Minors[{{1, 2}, {3, 4}}, 1, f]", "{{f[{{1}}], f[{{2}}]}, {f[{{3}}], f[{{4}}]}}"),
    ("Cross[{x, y}]", "{-y, x}"),
    ("Cross[{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}]", "{0, 0, 0, 1}"),
    ("Cross[{a, b, c}, {x, y, z}]", "{-(c*y) + b*z, c*x - a*z, -(b*x) + a*y}"),
    ("Cross[{1, 2, 3}, {4, 5}]", "Cross[{1, 2, 3}, {4, 5}]"),
    ("ToeplitzMatrix[3]", "{{1, 2, 3}, {2, 1, 2}, {3, 2, 1}}"),
    ("ToeplitzMatrix[{1, 2, 3}, {1, 5, 6, 7}]", "{{1, 5, 6, 7}, {2, 1, 5, 6}, {3, 2, 1, 5}}"),
    ("HankelMatrix[3]", "{{1, 2, 3}, {2, 3, 0}, {3, 0, 0}}"),
    ("HankelMatrix[{a, b, c}]", "{{a, b, c}, {b, c, 0}, {c, 0, 0}}"),
    ("HankelMatrix[{1, 2, 3}, {3, 4, 5, 6}]", "{{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}}"),
    ("RotationMatrix[t]", "{{Cos[t], -Sin[t]}, {Sin[t], Cos[t]}}"),
    ("RotationMatrix[Pi/2]", "{{0, -1}, {1, 0}}"),
    ("RotationMatrix[t, {0, 0, 1}]", "{{Cos[t], -Sin[t], 0}, {Sin[t], Cos[t], 0}, {0, 0, 1}}"),
    ("RotationMatrix[t, {1, 0, 0}]", "{{1, 0, 0}, {0, Cos[t], -Sin[t]}, {0, Sin[t], Cos[t]}}"),
    ("Normalize[{3, 4}]", "{3/5, 4/5}"),
    ("Normalize[{1, 1}]", "{1/Sqrt[2], 1/Sqrt[2]}"),
    ("Normalize[{x, y}]", "{x/Sqrt[Abs[x]^2 + Abs[y]^2], y/Sqrt[Abs[x]^2 + Abs[y]^2]}"),
    ("Normalize[{0, 0}]", "{0, 0}"),
    ("Normalize[3 + 4 I]", "3/5 + (4*I)/5"),
    ("Normalize[{1, 1}, Total]", "{1/2, 1/2}"),
    ("Orthogonalize[{{3, 1}, {2, 2}}]", "{{3/Sqrt[10], 1/Sqrt[10]}, {-(1/Sqrt[10]), 3/Sqrt[10]}}"),
    ("Orthogonalize[{{1, 0, 1}, {1, 1, 0}}]",
     "{{1/Sqrt[2], 0, 1/Sqrt[2]}, {1/Sqrt[6], Sqrt[2/3], -(1/Sqrt[6])}}"),
    # a dependent vector becomes a zero vector
    ("Orthogonalize[{{1, 0}, {2, 0}}]", "{{1, 0}, {0, 0}}"),
    ("Signature[{1, 3, 2}]", "-1"),
    ("Signature[{c, a, b}]", "1"),
    ("Signature[{1, 2, 1}]", "0"),
]


@check(CONSTRUCTIONS)
def test_matrix_constructions(k, command, answer):
    assert k.result(command) == answer


NORMS_AND_PARTS = [
    ("Norm[{{1, 2}, {3, 4}}, 1]", "6"),
    ("Norm[{{1, 2}, {3, 4}}, Infinity]", "7"),
    ("Norm[{{1., -2.}, {3., 4.}}, 1]", "6."),
    ("Norm[{{a, b}, {c, d}}, Infinity]", "Max[Abs[a] + Abs[b], Abs[c] + Abs[d]]"),
    ("Norm[{1, 2, 3}, 3]", "6^(2/3)"),
    ("Norm[{x, y}, p]", "(Abs[x]^p + Abs[y]^p)^p^(-1)"),
    # no norm below 1
    ("Norm[{1, 2}, 1/2]", "Norm[{1, 2}, 1/2]"),
    ("Norm[{1, 2}, 0]", "Norm[{1, 2}, 0]"),
    # the largest k, or the smallest -k
    ("Eigenvalues[{{1, 2}, {3, 4}}, 1]", "{(5 + Sqrt[33])/2}"),
    ("Eigenvalues[{{1, 2}, {3, 4}}, -1]", "{(5 - Sqrt[33])/2}"),
    ("Eigensystem[{{2, 0, 0}, {0, 3, 4}, {0, 4, 9}}, 2]", "{{11, 2}, {{0, 1, 2}, {1, 0, 0}}}"),
    ("Eigenvalues[{{4, 1}, {2, 3}}, -1]", "{2}"),
]


@check(NORMS_AND_PARTS)
def test_matrix_norms_and_some_eigenvalues(k, command, answer):
    assert k.result(command) == answer


T3 = "{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}"
TRANSPOSITIONS = [
    # level k of the list is level n_k of the result
    ("Transpose[%s, {1, 3, 2}]" % T3, "{{{1, 3}, {2, 4}}, {{5, 7}, {6, 8}}}"),
    ("Transpose[%s, {2, 1, 3}]" % T3, "{{{1, 2}, {5, 6}}, {{3, 4}, {7, 8}}}"),
    ("Transpose[%s, {3, 1, 2}]" % T3, "{{{1, 5}, {2, 6}}, {{3, 7}, {4, 8}}}"),
    ("Transpose[%s, {2, 3, 1}]" % T3, "{{{1, 3}, {5, 7}}, {{2, 4}, {6, 8}}}"),
    ("Transpose[%s, {2, 1}]" % T3, "{{{1, 2}, {5, 6}}, {{3, 4}, {7, 8}}}"),
    ("Transpose[{{1, 2, 3}, {4, 5, 6}}, {2, 1}]", "{{1, 4}, {2, 5}, {3, 6}}"),
    ("Transpose[{{1, 2, 3}, {4, 5, 6}}, {1, 2}]", "{{1, 2, 3}, {4, 5, 6}}"),
    # a level named twice: the diagonal
    ("Transpose[{{1, 2}, {3, 4}}, {1, 1}]", "{1, 4}"),
    ("Transpose[%s, {1, 1, 2}]" % T3, "{{1, 2}, {7, 8}}"),
    # not a permutation
    ("Transpose[%s, {1, 3}]" % T3, "Transpose[%s, {1, 3}]" % T3),
]


@check(TRANSPOSITIONS)
def test_transpose_by_a_permutation_of_levels(k, command, answer):
    assert k.result(command) == answer


DECOMPOSITIONS = [
    # exact: the first pivot that is not zero; machine: the largest
    ("LUDecomposition[{{1, 2}, {3, 4}}]", "{{{1, 2}, {3, -2}}, {1, 2}, 0}"),
    ("LUDecomposition[{{0, 1}, {2, 3}}]", "{{{2, 3}, {0, 1}}, {2, 1}, 0}"),
    ("LUDecomposition[{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}]",
     "{{{1, 2, 3}, {4, -3, -6}, {7, 2, 1}}, {1, 2, 3}, 0}"),
    ("LUDecomposition[{{a, b}, {c, d}}][[1, 2, 2]] === d - b c/a", "True"),
    ("Most[LUDecomposition[{{1., 2.}, {3., 4.}}]]",
     "{{{3., 4.}, {0.3333333333333333, 0.6666666666666667}}, {2, 1}}"),
    ("QRDecomposition[{{1, 2}, {3, 4}}]",
     "{{{1/Sqrt[10], 3/Sqrt[10]}, {3/Sqrt[10], -(1/Sqrt[10])}}, {{Sqrt[10], 7*Sqrt[2/5]}, {0, Sqrt[2/5]}}}"),
    # a dependent column adds no row
    ("QRDecomposition[{{1, 2}, {2, 4}}]", "{{{1/Sqrt[5], 2/Sqrt[5]}}, {{Sqrt[5], 2*Sqrt[5]}}}"),
    ("SingularValueList[{{1, 2}, {3, 4}}]", "{Sqrt[15 + Sqrt[221]], Sqrt[15 - Sqrt[221]]}"),
    ("SingularValueList[{{1, 2}, {2, 4}}]", "{5}"),
    ("CholeskyDecomposition[{{2, 1}, {1, 2}}]", "{{Sqrt[2], 1/Sqrt[2]}, {0, Sqrt[3/2]}}"),
    ("CholeskyDecomposition[{{4, 12, -16}, {12, 37, -43}, {-16, -43, 98}}]",
     "{{2, 6, -8}, {0, 1, 5}, {0, 0, 3}}"),
]


@check(DECOMPOSITIONS)
def test_decompositions(k, command, answer):
    assert k.result(command) == answer


@pytest.mark.parametrize("m", ["{{1., 2.}, {3., 4.}}", "{{1., 2.}, {3., 4.}, {5., 6.}}",
                               "{{1. + I, 2.}, {3., 4. - 2. I}}"])
def test_machine_decompositions_put_the_matrix_back_together(k, m):
    a = value(k.result(m))
    def parts(f, n):
        return [value(k.result("%s[%s][[%d]]" % (f, m, i))) for i in range(1, n + 1)]
    q, r = parts("QRDecomposition", 2)
    close(q @ q.conj().T, np.eye(q.shape[0]))
    close(q.conj().T @ r, a)
    assert np.allclose(np.tril(r, -1), 0)
    u, w, v = parts("SingularValueDecomposition", 3)
    assert u.shape == (a.shape[0],) * 2 and w.shape == a.shape and v.shape == (a.shape[1],) * 2
    close(u @ w @ v.conj().T, a)
    if a.shape[0] == a.shape[1]:
        lu, p, c = parts("LUDecomposition", 3)
        p = p.astype(int) - 1
        low = np.tril(lu, -1) + np.eye(len(lu))
        close(low @ np.triu(lu), a[p])
        close(c, np.linalg.cond(a, np.inf))


# the message, and the call left as it is
ARGUMENT_MESSAGES = [
    ("{{1, 2}, {3, 4}}.{{1, 2, 3}}",
     "Dot::dotsh: Tensors {{1, 2}, {3, 4}} and {{1, 2, 3}} have incompatible shapes."),
    ("Inner[f, {{1, 2}, {3, 4}}, {x, y, z}, g]",
     "Inner::incom: Length 2 of dimension 2 in {{1, 2}, {3, 4}} is incommensurate with length 3 "
     "of dimension 1 in {x, y, z}."),
    ("CholeskyDecomposition[{{1, 2}, {2, 1}}]",
     "CholeskyDecomposition::posdef: The matrix {{1, 2}, {2, 1}} is not sufficiently positive "
     "definite to complete the Cholesky decomposition to reasonable accuracy."),
    ("LinearSolve[{{1, 2}, {3, 4}}, {1, 2, 3}]",
     "LinearSolve::lslc: Coefficient matrix and target vector or matrix do not have the same "
     "dimensions."),
    ("Det[x]", "Det::matsq: Argument x at position 1 is not a non-empty square matrix."),
    ("Det[{1, 2}]", "Det::matsq: Argument {1, 2} at position 1 is not a non-empty square matrix."),
    ("Inverse[{{1, 2}, {3, 4}, {5, 6}}]",
     "Inverse::matsq: Argument {{1, 2}, {3, 4}, {5, 6}} at position 1 is not a non-empty square matrix."),
    ("Eigenvalues[{1, 2}]",
     "Eigenvalues::matsq: Argument {1, 2} at position 1 is not a non-empty square matrix."),
    ("MatrixRank[{1, 2}]",
     "MatrixRank::matrix: Argument {1, 2} at position 1 is not a non-empty rectangular matrix."),
    ("NullSpace[x]", "NullSpace::matrix: Argument x at position 1 is not a non-empty rectangular matrix."),
    ("RowReduce[{{1, 2}, {3}}]",
     "RowReduce::matrix: Argument {{1, 2}, {3}} at position 1 is not a non-empty rectangular matrix."),
]


@pytest.mark.parametrize("command, message", ARGUMENT_MESSAGES)
def test_arguments_of_the_wrong_shape(k, command, message):
    pk = k.enter(command)
    assert [a[0] for h, a in pk if h == "TextPacket"] == [message]
    assert [a[0] for h, a in pk if h == "ReturnTextPacket"] == [command]


SOLUTIONS_AND_POWERS = [
    # a symbolic system's components each over the determinant
    ("LinearSolve[{{1, 1}, {1, -1}}, {a, b}]", "{(a + b)/2, (a - b)/2}"),
    ("LinearSolve[{{a, b}, {c, d}}, {x, y}]",
     "{(d*x - b*y)/(-(b*c) + a*d), (-(c*x) + a*y)/(-(b*c) + a*d)}"),
    ("LinearSolve[{{a, 1}, {1, a}}, {1, 0}]", "{a/(-1 + a^2), -(-1 + a^2)^(-1)}"),
    # a machine system that is not square: machine numbers throughout
    ("LinearSolve[{{1., 2.}, {3., 4.}, {5., 6.}}, {1., 2., 3.}]", "{0., 0.5}"),
    ("MatrixPower[{{1, 1}, {0, 1}}, n]", "{{1, n}, {0, 1}}"),
    ("MatrixPower[{{2, 0}, {0, 3}}, n]", "{{2^n, 0}, {0, 3^n}}"),
    ("MatrixPower[{{2, 1}, {0, 3}}, n]", "{{2^n, -2^n + 3^n}, {0, 3^n}}"),
    ("MatrixPower[{{2, 1}, {0, 2}}, n]", "{{2^n, 2^(-1 + n)*n}, {0, 2^n}}"),
]


@check(SOLUTIONS_AND_POWERS)
def test_solutions_and_symbolic_powers(k, command, answer):
    assert k.result(command) == answer


@pytest.mark.parametrize("command", [
    "Det[N[{{1, 2}, {3, 4}}, 20]]", "Inverse[N[{{1, 2}, {3, 4}}, 20]]",
    "LinearSolve[N[{{1, 2}, {3, 4}}, 20], {1, 3}]", "Eigenvalues[N[{{1, 2}, {3, 4}}, 20]]",
    "MatrixExp[N[{{0, 1}, {-1, 0}}, 25]]", "PseudoInverse[N[{{1, 2}, {2, 4}}, 20]]"])
def test_matrices_of_more_digits_keep_them(k, command):
    # computed at the matrix's precision, not a machine real's (a zero
    # entry has no significant digits, only an accuracy)
    digits = 25 if "25" in command else 20
    assert k.result("Union[Precision /@ Select[Flatten[{%s}], # != 0 &]]" % command) == "{%d.}" % digits
    exact = command.replace("N[", "(").replace(", 20]", ")").replace(", 25]", ")")
    assert k.result("Max[Abs[N[%s - %s, 30]]] < 10^-18" % (command, exact)) == "True"


ROOT_EIGENVALUES = [
    # an irreducible cubic's roots as Root objects, by decreasing absolute value
    ("Eigenvalues[{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}]",
     "{Root[3 - 12*#1 - 16*#1^2 + #1^3 & , 3], Root[3 - 12*#1 - 16*#1^2 + #1^3 & , 1], "
     "Root[3 - 12*#1 - 16*#1^2 + #1^3 & , 2]}"),
    ("Eigenvalues[HilbertMatrix[3]]",
     "{Root[-1 + 381*#1 - 3312*#1^2 + 2160*#1^3 & , 3], Root[-1 + 381*#1 - 3312*#1^2 + 2160*#1^3 & , 2], "
     "Root[-1 + 381*#1 - 3312*#1^2 + 2160*#1^3 & , 1]}"),
    ("N[Eigenvalues[HilbertMatrix[3]]]", "{1.408318927123654, 0.12232706585390585, 0.0026873403557735294}"),
    # linear and quadratic factors in radicals
    ("Eigenvalues[{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}]", "{(3*(5 + Sqrt[33]))/2, (3*(5 - Sqrt[33]))/2, 0}"),
    ("Eigenvalues[{{2, 1, 1}, {1, 2, 1}, {1, 1, 2}}]", "{4, 1, 1}"),
    ("Eigenvalues[{{1, 1/2}, {1/3, 1}}]", "{1 + 1/Sqrt[6], 1 - 1/Sqrt[6]}"),
    # a scalar on the way is no product of tensors
    ("{1, 2} . {3, 4} . {5, 6}", "{1, 2}.{3, 4}.{5, 6}"),
]


@check(ROOT_EIGENVALUES)
def test_exact_eigenvalues_by_factors(k, command, answer):
    assert k.result(command) == answer


SYMBOLIC_2X2 = [
    # the quadratic formula, minus first, each root over one denominator
    ("Eigenvalues[{{a, b}, {c, d}}]",
     "{(a + d - Sqrt[a^2 + 4*b*c - 2*a*d + d^2])/2, (a + d + Sqrt[a^2 + 4*b*c - 2*a*d + d^2])/2}"),
    ("Eigenvalues[{{Cos[t], -Sin[t]}, {Sin[t], Cos[t]}}] === {Cos[t] - Sqrt[-Sin[t]^2], "
     "Cos[t] + Sqrt[-Sin[t]^2]}", "True"),
    ("Eigenvalues[{{0, 1}, {x, 0}}]", "{-Sqrt[x], Sqrt[x]}"),
    ("Eigenvectors[{{0, 1}, {x, 0}}]", "{{-(1/Sqrt[x]), 1}, {1/Sqrt[x], 1}}"),
    # a polynomial that splits: its roots
    ("Eigenvalues[{{1, x}, {x, 1}}]", "{1 - x, 1 + x}"),
]


@check(SYMBOLIC_2X2)
def test_symbolic_two_by_two_eigensystems(k, command, answer):
    assert k.result(command) == answer


@pytest.mark.parametrize("m", ["{{2, 1}, {1, 2}}", "{{1, 2}, {3, 4}}", "{{2, 0, 0}, {0, 3, 4}, {0, 4, 9}}",
                               "{{5, 4, 2, 1}, {0, 1, -1, -1}, {-1, -1, 3, 0}, {1, 1, -1, 2}}"])
def test_jordan_decomposition_puts_the_matrix_back_together(k, m):
    k.enter("{s, j} = JordanDecomposition[%s];" % m)
    assert k.result("Simplify[s . j . Inverse[s] - %s]" % m) == k.result("0 %s" % m)
    # the blocks by rising eigenvalue, ones just above the diagonal inside a block
    assert k.result("Diagonal[j] === Sort[Eigenvalues[%s], Less @@ N[{#1, #2}] &]" % m) == "True"
    assert k.result("Union[Flatten[j - DiagonalMatrix[Diagonal[j]] - "
                    "DiagonalMatrix[Diagonal[j, 1], 1]]]") == "{0}"


def test_jordan_decomposition_of_a_block(k):
    assert k.result("JordanDecomposition[{{1, 1}, {0, 1}}]") == "{{{1, 0}, {0, 1}}, {{1, 1}, {0, 1}}}"


EXTREMES = [
    # no tolerance in a determinant: the product of the pivots
    ("Det[{{10^400, 1}, {1, 1.}}]", "1.*^400"),
    ("Det[N[{{1, 2}, {3, 4}}, 20]]", "-2.0000000000000000000"),
    # entries near the largest machine real: nothing overflows on the way
    ("Inverse[{{1.*^308, 1.*^308}, {1.*^308, -1.*^308}}]", "{{5.*^-309, 5.*^-309}, {5.*^-309, -5.*^-309}}"),
    ("MatrixRank[{{1.*^308, 1.*^308}, {1.*^308, -1.*^308}}]", "2"),
    ("RowReduce[{{1.*^308, 1.*^308}, {1.*^308, -1.*^308}}]", "{{1., 0.}, {0., 1.}}"),
    ("NullSpace[{{1.*^308, 1.*^308}, {1.*^308, -1.*^308}}]", "{}"),
    ("MatrixRank[{{1.*^-300, 2.*^-300}, {2.*^-300, 4.*^-300}}]", "1"),
]


@check(EXTREMES)
def test_matrices_at_the_ends_of_the_machine_range(k, command, answer):
    assert k.result(command) == answer


MODULAR = [
    ("Det[{{1, 2}, {3, 4}}, Modulus -> 5]", "3"),
    ("Inverse[{{1, 2}, {3, 4}}, Modulus -> 7]", "{{5, 1}, {5, 3}}"),
    ("Mod[Inverse[{{1, 2}, {3, 4}}, Modulus -> 7] . {{1, 2}, {3, 4}}, 7]", "{{1, 0}, {0, 1}}"),
    ("Inverse[{{1, 2}, {3, 4}}, Modulus -> 2]", "Inverse[{{1, 2}, {3, 4}}, Modulus -> 2]"),
    # another option stays as it is
    ("Det[{{1, 2}, {3, 4}}, Method -> x]", "Det[{{1, 2}, {3, 4}}, Method -> x]"),
]


@check(MODULAR)
def test_determinant_and_inverse_modulo(k, command, answer):
    assert k.result(command) == answer
