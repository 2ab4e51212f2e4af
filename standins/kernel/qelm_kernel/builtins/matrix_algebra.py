"""Exact matrix constructions and polynomials of matrices: HilbertMatrix,
CharacteristicPolynomial, Projection."""
from fractions import Fraction

from ..expr import E, S, norm_rational
from ..registry import builtin
from .common import is_list, List, valid_var
from .linalg import is_vector, need_matrix


@builtin("HilbertMatrix", args=(1, 2), options=True, only=1)
def _hilbert_matrix(ev, ex):
    n = ex.args[0]
    if type(n) is int:
        m = k = n
    elif is_list(n) and len(n.args) == 2 and all(type(d) is int for d in n.args):
        m, k = n.args
    else:
        return None
    if m < 1 or k < 1:
        return None
    return List([List([norm_rational(Fraction(1, i + j - 1)) for j in range(1, k + 1)])
                 for i in range(1, m + 1)])


@builtin("CharacteristicPolynomial", args=2)
def _characteristic_polynomial(ev, ex):
    # Det[m - x IdentityMatrix[n]], multiplied out
    m, x = ex.args
    if not need_matrix(ev, ex, 0, square=True) or not valid_var(ev, "CharacteristicPolynomial", x):
        return None
    n = len(m.args)
    shifted = List([List([E("Plus", a, E("Times", -1, x)) if i == j else a
                          for j, a in enumerate(r.args)]) for i, r in enumerate(m.args)])
    d = ev.evaluate(E("Det", shifted))
    if type(d) is type(ex) and d.head is S("Det"):
        return None
    return E("Expand", d)


@builtin("Projection", args=(2, 3))
def _projection(ev, ex):
    # (u.v*/v.v*) v, or f[u, v]/f[v, v] v for an inner product f
    u, v = ex.args[:2]
    if not (is_vector(u) and is_vector(v) and len(u.args) == len(v.args) and v.args):
        return None
    if len(ex.args) == 3:
        f = ex.args[2]
        top, bottom = E(f, u, v), E(f, v, v)
    else:
        top, bottom = E("Dot", u, E("Conjugate", v)), E("Dot", v, E("Conjugate", v))
    return E("Times", top, E("Power", bottom, -1), v)
