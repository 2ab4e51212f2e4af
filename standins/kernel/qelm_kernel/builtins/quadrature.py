"""Numerical sums and integrals: NIntegrate and NSum."""

from ..expr import Expr, Symbol, E, S, is_number, INFINITY
from .. import numbers as nb
from ..printer import message_form
from ..registry import builtin, HOLD_ALL
from .common import is_list, List, sympy_mod, LIBRARY_FAILURES
from .iterators import local_variables
from .solver_support import PREC, compiled, machine, mp_of, working_precision, bits_for, result


def _bounds(ev, arg, name):
    """(variable, lo, hi) with numeric or infinite bounds as mpmath values."""
    if not (is_list(arg) and len(arg.args) == 3 and type(arg.args[0]) is Symbol):
        return None
    m = nb.mp()
    out = [arg.args[0]]
    for b in arg.args[1:]:
        v = ev.evaluate(E("N", b))
        if v is INFINITY:
            out.append(m.inf)
        elif type(v) is Expr and v.head is S("Times") and v.args == (-1, INFINITY):
            out.append(-m.inf)
        elif is_number(v):
            out.append(mp_of(m, v))
        else:
            return None
    return out


@builtin("NIntegrate", HOLD_ALL, args=(2, None), options=True)
@local_variables
def _nintegrate(ev, ex):
    opts = working_precision(ev, ex.args, 2)
    if opts is None:
        return None
    a, digits = opts
    ranges = [ev.evaluate(s) for s in a[1:]]
    names = [s.args[0] if is_list(s) and s.args else None for s in ranges]
    if any(type(v) is not Symbol for v in names):
        return None
    c = compiled(ev, [a[0]], names)
    if c is None:
        ev.message("NIntegrate", "inumr", "The integrand %s has evaluated to non-numerical values "
                   "for all sampling points in the region with boundaries %s."
                   % (message_form(ev.evaluate(a[0])),
                      message_form(List([List(list(s.args[1:])) for s in ranges]))))
        return None
    f = c[1][0]
    m = nb.mp()
    breaks, omega, steps = _shape(c[0], ev.evaluate(a[0]), names[-1])
    bound_fns = []
    for s in ranges:
        # bounds may depend on the variables before them
        lim = compiled(ev, list(s.args[1:]), names)
        if lim is None:
            return None
        bound_fns.append(lim[1])
    # one variable: twice the bits, as the nodes next to an endpoint are
    # that endpoint rounded otherwise and a singularity there is missed
    # (1/Sqrt[x]); several: the plain rule, each level's nodes for each
    # node of the one outside it
    single = len(names) == 1
    with m.workprec((2 if single else 1) * bits_for(digits)):
        goal = m.mpf(2) ** -(bits_for(digits) - 16)

        def integrate(k, values):
            lo_f, hi_f = bound_fns[k]
            partial = values + [0] * (len(names) - len(values))
            lo, hi = lo_f(*partial), hi_f(*partial)
            if not single:
                inner = f if k == len(names) - 1 else None
                return m.quad(lambda t: inner(*(values + [t])) if inner else
                              integrate(k + 1, values + [t]), [lo, hi])
            if omega and (m.isinf(lo) or m.isinf(hi)):
                return _oscillatory(m, f, lo, hi, omega)
            inside = [lo] + sorted(set([b for b in breaks if lo < b < hi] +
                                       _jumps(m, steps, lo, hi))) + [hi]
            return m.fsum(_adaptive(m, f, p, q, goal) for p, q in zip(inside, inside[1:]))
        try:
            return result(integrate(0, []), digits)
        except (ValueError, ZeroDivisionError, TypeError):
            return None


def _shape(cv, integrand, x):
    """(the points where the integrand has a kink or a jump, sorted; the
    angular frequency of a Sin or Cos of a x in it, else None; the (slope,
    value at 0) of each Floor or Ceiling of a linear argument, which jumps
    where that is whole)."""
    sp = sympy_mod()
    breaks, omega, steps = set(), None, []
    try:
        e = cv.to(integrand)
        t = cv.to(x)
        for g in e.atoms(sp.Abs, sp.sign, sp.Heaviside):
            for r in sp.solve(g.args[0], t):
                if r.is_real and r.is_number:
                    breaks.add(float(r))
        for g in e.atoms(sp.floor, sp.ceiling):
            slope, at0 = sp.diff(g.args[0], t), g.args[0].subs(t, 0)
            if slope.is_number and slope != 0 and at0.is_number and sp.diff(slope, t) == 0:
                steps.append((float(slope), float(at0)))
        waves = [g.args[0] for g in e.atoms(sp.sin, sp.cos)] + \
            [g.args[1] for g in e.atoms(sp.besselj, sp.bessely)]
        for u in waves:
            w = sp.diff(u, t)
            if w.is_number and w.is_real and w != 0 and sp.diff(w, t) == 0:
                omega = abs(float(w)) if omega is None else max(omega, abs(float(w)))
    except LIBRARY_FAILURES + (sp.PolynomialError,):
        return [], None, []
    return sorted(breaks), omega, steps


def _jumps(m, steps, lo, hi, most=2000):
    """The points inside (lo, hi) where a Floor or Ceiling of slope * x + b jumps."""
    out = []
    if m.isinf(lo) or m.isinf(hi):
        return out
    for slope, b in steps:
        ends = sorted([slope * lo + b, slope * hi + b])
        first, last = int(m.floor(ends[0])) + 1, int(m.ceil(ends[1])) - 1
        if last - first + 1 > most:
            continue
        out += [(n - b) / slope for n in range(first, last + 1)]
    return [x for x in out if lo < x < hi]


def _decays(m, f, lo, hi, power):
    """The integrand, times |x|^power, is small far out at each infinite
    end: without that the rules' value over an infinite range is noise
    (Sin[x], 1/x, Cos[x^2] give numbers far from any value)."""
    for end, sign in ((lo, -1), (hi, 1)):
        if not m.isinf(end):
            continue
        far = sign * m.mpf(10) ** 6
        try:
            size = max(abs(f(far * (1 + m.mpf(j) / 7))) for j in range(7))
        except (ValueError, ZeroDivisionError, TypeError, OverflowError):
            return False
        if not size * abs(far) ** power < m.mpf(10) ** -2:
            return False
    return True


def _oscillatory(m, f, lo, hi, omega):
    """An integral of a Sin or Cos over an infinite range, by the sum of its
    half periods extrapolated; the first period apart, where a singularity
    at the finite end wants the plain rule (Sin[x]/Sqrt[x])."""
    if not _decays(m, f, lo, hi, 0):
        raise ValueError("no convergence")
    if m.isinf(lo) and m.isinf(hi):
        return _oscillatory(m, f, -m.inf, 0, omega) + _oscillatory(m, f, 0, m.inf, omega)
    period = 2 * m.pi / omega
    if m.isinf(hi):
        return m.quad(f, [lo, lo + period]) + m.quadosc(f, [lo + period, hi], omega=omega)
    return m.quad(f, [hi - period, hi]) + m.quadosc(f, [lo, hi - period], omega=omega)


def _adaptive(m, f, lo, hi, goal, depth=12):
    """The integral by tanh-sinh, the interval halved where its error
    estimate is beyond the goal (a kink inside it: Abs[x]); over an
    infinite range whose estimate is far off, no value (ValueError)."""
    if (m.isinf(lo) or m.isinf(hi)) and not _decays(m, f, lo, hi, 1):
        raise ValueError("no convergence")
    v, err = m.quad(f, [lo, hi], error=True)
    if depth == 0 and err > m.sqrt(goal) * max(1, abs(v)):
        # halved to the end and still no estimate: not integrable there (1/x at 0)
        raise ValueError("no convergence")
    if err <= goal * max(1, abs(v)) or depth == 0 or m.isinf(lo) or m.isinf(hi):
        return v
    mid = (lo + hi) / 2
    return _adaptive(m, f, lo, mid, goal, depth - 1) + _adaptive(m, f, mid, hi, goal, depth - 1)


@builtin(("NSum", "NProduct"), HOLD_ALL, args=(2, None), options=True, only=2)
@local_variables
def _nsum(ev, ex):
    name = ex.head.name
    b = _bounds(ev, ev.evaluate(ex.args[1]), name)
    if b is None:
        return None
    c = compiled(ev, [ex.args[0]], [b[0]])
    if c is None:
        return None
    m = nb.mp()
    with m.workprec(PREC):
        try:
            term = c[1][0]
            if name == "NProduct":
                # a product converges as the sum of its factors less 1
                if m.isinf(b[2]) and not _summable(m, lambda k: term(k) - 1):
                    return None
                return machine(m.nprod(term, [b[1], b[2]]))
            if m.isinf(b[2]) and not _summable(m, term):
                return None
            # Euler-Maclaurin where the extrapolations do not settle (1/k^(3/2))
            return machine(m.nsum(term, [b[1], b[2]], method="r+s+e"))
        except (ValueError, ZeroDivisionError, TypeError):
            return None


def _summable(m, term):
    """Far out the terms fall faster than 1/k, or alternate in sign and fall:
    else the extrapolated value is no sum (1/k gave 10.47, k gave 39340)."""
    far = [m.mpf(10) ** 6 + j for j in range(6)]
    values = [term(k) for k in far]
    if max(abs(v) for v in values) * far[0] < m.mpf(10) ** -2:
        return True
    signs = [m.sign(m.re(v)) for v in values]
    alternate = all(s * t < 0 for s, t in zip(signs, signs[1:]))
    return alternate and max(abs(v) for v in values) < m.mpf(10) ** -3
