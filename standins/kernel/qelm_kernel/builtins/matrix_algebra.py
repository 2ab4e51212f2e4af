"""Exact matrix constructions and polynomials of matrices: HilbertMatrix,
ToeplitzMatrix, HankelMatrix, RotationMatrix, CharacteristicPolynomial,
Projection, Normalize, Orthogonalize, Signature."""
from fractions import Fraction

from ..expr import Expr, Cplx, E, S, norm_rational, is_number, same
from ..ordering import order_key
from ..registry import builtin
from .common import is_list, List, valid_var, free_of_symbols, contains_inexact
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


@builtin("ToeplitzMatrix", args=(1, 2))
def _toeplitz_matrix(ev, ex):
    # constant along each diagonal: the first column c, the first row r
    c = ex.args[0]
    if type(c) is int and len(ex.args) == 1 and c >= 1:
        c = List(list(range(1, c + 1)))
    r = ex.args[1] if len(ex.args) == 2 else c
    if not (is_vector(c) and c.args and is_vector(r) and r.args):
        return None
    return List([List([c.args[i - j] if i >= j else r.args[j - i] for j in range(len(r.args))])
                 for i in range(len(c.args))])


@builtin("HankelMatrix", args=(1, 2))
def _hankel_matrix(ev, ex):
    # constant along each antidiagonal: the first column c, the last row r
    c = ex.args[0]
    if type(c) is int and len(ex.args) == 1 and c >= 1:
        c = List(list(range(1, c + 1)))
    if not (is_vector(c) and c.args):
        return None
    n = len(c.args)
    r = ex.args[1] if len(ex.args) == 2 else List([0] * n)
    if not (is_vector(r) and r.args):
        return None

    def at(i, j):
        return c.args[i + j] if i + j < n else r.args[i + j - n + 1]
    return List([List([at(i, j) for j in range(len(r.args))]) for i in range(n)])


@builtin("RotationMatrix", args=(1, 2))
def _rotation_matrix(ev, ex):
    t = ex.args[0]
    if is_list(t):
        return None
    cos, sin = E("Cos", t), E("Sin", t)
    if len(ex.args) == 1:
        return List([List([cos, E("Times", -1, sin)]), List([sin, cos])])
    w = ex.args[1]
    if not (is_vector(w) and len(w.args) == 3):
        return None
    # about the unit axis n: Cos[t] I + Sin[t] [n]x + (1 - Cos[t]) n n
    norm = ev.evaluate(E("Norm", w))
    if is_number(norm) and norm == 0:
        return None
    n = [ev.evaluate(E("Times", x, E("Power", norm, -1))) for x in w.args]
    cross = [[0, E("Times", -1, n[2]), n[1]], [n[2], 0, E("Times", -1, n[0])],
             [E("Times", -1, n[1]), n[0], 0]]
    return List([List([E("Expand", E("Plus", cos if i == j else 0, E("Times", sin, cross[i][j]),
                                     E("Times", E("Plus", 1, E("Times", -1, cos)), n[i], n[j])))
                       for j in range(3)]) for i in range(3)])


@builtin("Normalize", args=(1, 2))
def _normalize(ev, ex):
    # v over its norm (or f[v]); a zero stays as it is
    v = ex.args[0]
    size = ev.evaluate(E(ex.args[1], v) if len(ex.args) == 2 else E("Norm", v))
    if type(size) is Expr and size.head in (S("Norm"), S("Abs")):
        return None
    if is_number(size) and size == 0:
        return v
    return E("Times", v, E("Power", size, -1))


@builtin("Orthogonalize", args=(1, 3), options=True, only=1)
def _orthogonalize(ev, ex):
    """Gram-Schmidt on real numeric vectors; one that depends on those
    before it becomes a zero vector."""
    vs = ex.args[0]
    if not (is_list(vs) and vs.args and all(is_vector(v) for v in vs.args)) or \
            len({len(v.args) for v in vs.args}) > 1 or \
            not all(free_of_symbols(x) and not _complex(x) for v in vs.args for x in v.args):
        return None
    done = []
    for v in vs.args:
        u = v
        for e in done:
            if e is None:
                continue
            u = ev.evaluate(E("Plus", u, E("Times", -1, E("Dot", v, e), e)))
        size = ev.evaluate(E("Norm", u))
        if not is_number(size):
            size = ev.evaluate(E("Simplify", size))
        if not is_number(size) and not free_of_symbols(size):
            return None
        if _negligible(ev, size, v):
            done.append(None)
            continue
        unit = ev.evaluate(E("Times", u, E("Power", size, -1)))
        done.append(unit if contains_inexact(unit) else
                    List([ev.evaluate(E("Simplify", x)) for x in unit.args]))
    n = len(vs.args[0].args)
    return List([List([0] * n) if e is None else e for e in done])


def _complex(x):
    if type(x) is Cplx or x is S("I"):
        return True
    return type(x) is Expr and any(_complex(y) for y in x.args)


def _negligible(ev, size, v):
    if is_number(size) and size == 0:
        return True
    if contains_inexact(v):
        tol = ev.evaluate(E("N", E("Times", 2 ** -45, E("Norm", v))))
        return ev.evaluate(E("Less", E("N", size), tol)) is S("True")
    return ev.evaluate(E("PossibleZeroQ", size)) is S("True")


@builtin("Signature", args=1)
def _signature(ev, ex):
    # the parity of the permutation that sorts the list; 0 when two are the same
    v = ex.args[0]
    if type(v) is not Expr:
        return None
    items = list(v.args)
    keys = [order_key(x) for x in items]
    if len(set(map(repr, keys))) < len(items) or \
            any(same(x, y) for i, x in enumerate(items) for y in items[i + 1:]):
        return 0
    order = sorted(range(len(items)), key=lambda i: keys[i])
    sign, seen = 1, [False] * len(order)
    for i in range(len(order)):
        if not seen[i]:
            j, length = i, 0
            while not seen[j]:
                seen[j] = True
                j = order[j]
                length += 1
            if length % 2 == 0:
                sign = -sign
    return sign
