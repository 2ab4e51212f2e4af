"""Tables, sums and reductions on large packed lists give what numpy gives
for the same work (to 1e-12); the small cases against the element-wise
evaluation are in test_packed.py."""
import numpy as np
import pytest

from conftest import Recorder
from test_packed_linalg import value, close

K = np.arange(1, 10 ** 5 + 1, dtype=np.float64)

LARGE = [
    ("Table[Sin[k], {k, 1, 10^5}] // N", np.sin(K)),
    # symbolic bodies: the calls kept, then N of each
    ("Table[Cos[k] + k/3, {k, 1, 2000}] // N", np.cos(K[:2000]) + K[:2000] / 3),
    ("Table[i + j, {i, 300}, {j, 400}]", np.add.outer(np.arange(1, 301), np.arange(1, 401))),
    ("Table[i/j + 0.5, {i, 1000}, {j, 3}]", np.arange(1, 1001)[:, None] / np.arange(1, 4) + 0.5),
    ("Sum[1/k^2, {k, 1, 10^5}] // N", np.sum(1 / K ** 2)),
    ("Sum[Sin[k]/k, {k, 1, 2000}] // N", np.sum(np.sin(K[:2000]) / K[:2000])),
    ("Total[N[Range[10^6]]]", 500000500000.0),
    ("Mean[N[Range[10^6]]/7]", np.mean(np.arange(1, 10 ** 6 + 1) / 7)),
    ("Max[Sin[N[Range[10^5]]]]", np.max(np.sin(K))),
    ("Min[Sin[N[Range[10^5]]]]", np.min(np.sin(K))),
    ("Sort[Sin[N[Range[10^5]]]]", np.sort(np.sin(K))),
    ("Accumulate[N[Range[10^5]]/3]", np.cumsum(K / 3)),
    ("Product[1. + 1/k^2, {k, 1, 10^5}]", np.prod(1 + 1 / K ** 2)),
]


@pytest.fixture(scope="module")
def k():
    return Recorder()


@pytest.mark.parametrize("cmd, expect", LARGE, ids=[c for c, _ in LARGE])
def test_large_packed_work_as_numpy_does_it(k, cmd, expect):
    close(value(k.result(cmd)), expect)


def test_exact_work_stays_exact(k):
    assert k.result("Total[Range[10^6]]") == "500000500000"
    assert k.result("Sum[1/k^2, {k, 1, 1000}] === HarmonicNumber[1000, 2]") == "True"
    assert k.result("Table[i - j, {i, 300}, {j, 400}][[7, 9]]") == "-2"



@pytest.mark.parametrize("cmd, expect", [
    ("Sum[1/(k (k + 1)), {k, 1, 999}]", "999/1000"),
    ("Total[Range[40]/6]", "410/3"),
    ("Sum[1/k^2, {k, 1, 3000}]", None), ("Sum[(-1)^k k/(k^2 + 1), {k, 1, 2000}]", None),
    ("Total[(Range[500] + 1)/Range[500]^2]", None)])
def test_exact_sums_are_the_same_with_or_without_gmpy2(k, cmd, expect, monkeypatch):
    from fractions import Fraction
    from qelm_kernel import packed_tables
    fast = k.result(cmd)
    monkeypatch.setattr(packed_tables, "_MPQ", [None])
    assert k.result(cmd) == fast
    if expect is not None:
        assert fast == expect
    if cmd.startswith("Sum[1/k^2"):
        assert fast == str(sum(Fraction(1, j * j) for j in range(1, 3001)))
