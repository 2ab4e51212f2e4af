"""The everyday library, by topic: for each command the answer the language
documents (value, unevaluated form) and the messages it gives on the way."""
import pytest

from conftest import Recorder


def check(rows):
    """A table of (command, answer) or (command, answer, [messages])."""
    return pytest.mark.parametrize("row", rows, ids=[r[0] for r in rows])


def run(row):
    command, answer = row[0], row[1]
    k = Recorder()
    pk = k.enter(command)
    results = [a[0] for h, a in pk if h == "ReturnTextPacket"]
    messages = [(a[0].name, a[1]) for h, a in pk if h == "MessagePacket"]
    assert (results[-1] if results else None) == answer
    assert messages == [tuple(m.split("::")) for m in (row[2] if len(row) > 2 else [])]


LINEAR_ALGEBRA = [
    ("{{1,2},{3,4}} . {{5,6},{7,8}}", "{{19, 22}, {43, 50}}"),
    ("{1,2,3} . {4,5,6}", "32"),
    ("{{1,2},{3,4}} . {5,6}", "{17, 39}"),
    ("{5,6} . {{1,2},{3,4}}", "{23, 34}"),
    ("{a, b} . {c, d}", "a*c + b*d"),
    ("{1,2} . {1,2,3}", "{1, 2}.{1, 2, 3}", ["Dot::dotsh"]),
    ("Det[{{1,2},{3,4}}]", "-2"),
    ("Det[{{1,2,3},{4,5,6},{7,8,10}}]", "-3"),
    ("Det[{{1.,2.},{3.,4.}}]", "-2."),
    ("Det[{{1,2},{3,4},{5,6}}]", "Det[{{1, 2}, {3, 4}, {5, 6}}]", ["Det::matsq"]),
    ("Inverse[{{1,2},{3,4}}]", "{{-2, 1}, {3/2, -1/2}}"),
    ("Inverse[{{1.,2.},{3.,4.}}]", "{{-2., 1.}, {1.5, -0.5}}"),
    ("Inverse[{{1,2},{2,4}}]", "Inverse[{{1, 2}, {2, 4}}]", ["Inverse::sing"]),
    ("Transpose[{{1,2,3},{4,5,6}}]", "{{1, 4}, {2, 5}, {3, 6}}"),
    ("Transpose[{{1,2},{3}}]", "Transpose[{{1, 2}, {3}}]", ["Transpose::nmtx"]),
    ("IdentityMatrix[3]", "{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}"),
    ("DiagonalMatrix[{a, b}]", "{{a, 0}, {0, b}}"),
    ("Tr[{{1,2},{3,4}}]", "5"),
    ("MatrixPower[{{1,1},{1,0}}, 10]", "{{89, 55}, {55, 34}}"),
    ("MatrixPower[{{1,2},{3,4}}, -1]", "{{-2, 1}, {3/2, -1/2}}"),
    ("MatrixRank[{{1,2,3},{4,5,6},{7,8,9}}]", "2"),
    ("MatrixRank[{{1.,2.},{2.,4.}}]", "1"),
    ("NullSpace[{{1,2,3},{4,5,6},{7,8,9}}]", "{{1, -2, 1}}"),
    ("NullSpace[{{1,1,1}}]", "{{-1, 0, 1}, {-1, 1, 0}}"),
    ("NullSpace[{{1,0},{0,1}}]", "{}"),
    ("RowReduce[{{1,2,3},{4,5,6},{7,8,9}}]", "{{1, 0, -1}, {0, 1, 2}, {0, 0, 0}}"),
    ("RowReduce[{{2.,4.},{1.,3.}}]", "{{1., 0.}, {0., 1.}}"),
    ("LinearSolve[{{1,2},{3,4}}, {5,6}]", "{-4, 9/2}"),
    ("LinearSolve[{{1.,2.},{3.,4.}}, {5.,6.}]", "{-4., 4.5}"),
    ("LinearSolve[{{1,1},{1,1}}, {2,2}]", "{2, 0}"),
    ("LinearSolve[{{1,2},{2,4}}, {1,1}]", "LinearSolve[{{1, 2}, {2, 4}}, {1, 1}]",
     ["LinearSolve::nosol"]),
    # eigenvalues by decreasing absolute value, the vectors in the same order
    ("Eigenvalues[{{1,2},{2,1}}]", "{3, -1}"),
    ("Eigenvectors[{{1,2},{2,1}}]", "{{1, 1}, {-1, 1}}"),
    ("Eigenvalues[{{2,0},{0,3}}]", "{3, 2}"),
    ("Eigenvalues[{{1,2},{3,4}}]", "{(5 + Sqrt[33])/2, (5 - Sqrt[33])/2}"),
    ("Eigenvectors[{{1,1},{0,1}}]", "{{1, 0}, {0, 0}}"),
    ("Eigenvalues[{{2.,1.},{1.,2.}}]", "{3., 1.}"),
    ("Eigenvectors[{{2.,1.},{1.,2.}}]",
     "{{0.7071067811865476, 0.7071067811865476}, {-0.7071067811865476, 0.7071067811865476}}"),
    ("Eigensystem[{{2,0},{0,1}}]", "{{2, 1}, {{1, 0}, {0, 1}}}"),
    ("Norm[{3,4}]", "5"),
    ("Norm[{x,y}]", "Sqrt[Abs[x]^2 + Abs[y]^2]"),
    ("Norm[{1,-2,3}, 1]", "6"),
    ("Norm[{1,-5,3}, Infinity]", "5"),
    ("Norm[{{1,2},{3,4}}]", "Sqrt[15 + Sqrt[221]]"),
    ("Norm[{{1,2},{3,4}}, \"Frobenius\"]", "Sqrt[30]"),
    ("Cross[{1,2,3},{4,5,6}]", "{-3, 6, -3}"),
    ("Outer[Times, {1,2}, {3,4}]", "{{3, 4}, {6, 8}}"),
    ("Inner[f, {a,b}, {c,d}, g]", "g[f[a, c], f[b, d]]"),
]


@check(LINEAR_ALGEBRA)
def test_linear_algebra(row):
    run(row)
