"""Residues and the integral transforms, through the algebra library."""

from ..expr import Symbol
from ..registry import builtin
from .common import is_list, conv, sympy_mod, LIBRARY_FAILURES


def _variables(*vs):
    return all(type(v) is Symbol for v in vs)


def _unknown(sp, cv, f):
    """f has a part the library cannot see, or a function nothing is known of."""
    return bool(cv.opaque and f.has(*cv.opaque) or f.atoms(sp.core.function.AppliedUndef))


def _plain(sp, r, f):
    """r when it is a closed form the language would give: none of the
    library's unevaluated transforms, case analyses, or real and imaginary
    parts the input did not have (1/(s - a) is E^(a t), not E^(t Re[a]))."""
    if r is None or r.has(sp.Integral, sp.Piecewise, sp.LaplaceTransform,
                          sp.InverseLaplaceTransform, sp.FourierTransform,
                          sp.InverseFourierTransform, sp.Heaviside, sp.DiracDelta):
        return None
    for h in (sp.re, sp.im, sp.arg, sp.Abs, sp.sign):
        if r.has(h) and not f.has(h):
            return None
    return r


def _through(fn):
    """The transform of (f, x, y) through the library, converted back."""
    def evaluate(ev, ex):
        f, x, y = ex.args
        if not _variables(x, y):
            return None
        sp = sympy_mod()
        cv = conv()
        try:
            sf, sx, sy = (cv.to(a) for a in ex.args)
            if _unknown(sp, cv, sf):
                return None
            r = _plain(sp, fn(sp, sf, sx, sy), sf)
            return None if r is None else cv.back(r)
        except LIBRARY_FAILURES:
            return None
    return evaluate


def _laplace(sp, f, t, s):
    return sp.laplace_transform(f, t, s, noconds=True)


def _inverse_laplace(sp, f, s, t):
    # the language takes t > 0: no UnitStep[t] in the answer
    tp = sp.Dummy("t", positive=True)
    return sp.inverse_laplace_transform(f, s, tp).subs(tp, t)


def _fourier(sign):
    """The language's transform: 1/Sqrt[2 Pi] times the integral of
    f E^(sign I w t) over the real line."""
    def transform(sp, f, t, w):
        # a value under a condition on w (E^-w for w > 0 only) is none
        r = sp.integrate(f * sp.exp(sign * sp.I * w * t), (t, -sp.oo, sp.oo))
        return None if r.has(sp.Piecewise) else sp.simplify(r / sp.sqrt(2 * sp.pi))
    return transform


builtin("LaplaceTransform", args=3)(_through(_laplace))
builtin("InverseLaplaceTransform", args=3)(_through(_inverse_laplace))
builtin("FourierTransform", args=3)(_through(_fourier(1)))
builtin("InverseFourierTransform", args=3)(_through(_fourier(-1)))


@builtin("Residue", args=2)
def _residue(ev, ex):
    f, at = ex.args
    if not (is_list(at) and len(at.args) == 2 and _variables(at.args[0])):
        return None
    sp = sympy_mod()
    cv = conv()
    try:
        sf, z, z0 = cv.to(f), cv.to(at.args[0]), cv.to(at.args[1])
        if _unknown(sp, cv, sf) or z0.has(z):
            return None
        r = sp.residue(sf, z, z0)
        return None if r.has(sp.Order, sp.Subs) else cv.back(r)
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return None
