"""The geometric and harmonic means of lists, of matrices column by column."""
from fractions import Fraction

from ..expr import E
from ..registry import builtin
from ..printer import message_form
from .common import is_list, List


def _mean_of(ev, ex, of):
    x = ex.args[0]
    if not is_list(x):
        return None
    if not x.args:
        ev.message(ex.head.name, "shlen", "The argument %s should have at least 1 elements."
                   % message_form(x))
        return None
    if all(is_list(r) for r in x.args):
        k = len(x.args[0].args)
        if k == 0 or any(len(r.args) != k for r in x.args):
            return None
        return List([E(ex.head, List([r.args[j] for r in x.args])) for j in range(k)])
    if any(is_list(r) for r in x.args):
        return None
    return of(x.args)


@builtin("GeometricMean", args=1)
def _geometric_mean(ev, ex):
    return _mean_of(ev, ex, lambda xs: E("Power", E("Times", *xs), Fraction(1, len(xs))))


@builtin("HarmonicMean", args=1)
def _harmonic_mean(ev, ex):
    return _mean_of(ev, ex, lambda xs: E("Times", len(xs),
                                         E("Power", E("Plus", *(E("Power", x, -1) for x in xs)), -1)))
