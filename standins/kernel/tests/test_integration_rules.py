"""Integrals of a polynomial times Sin, Cos, Sinh, Cosh or an exponential of
a linear argument, and reciprocals of quadratics with whole roots, found by
rule: right (the derivative gives the integrand
back), in the language's form, and the rest left to the library."""
import pytest

from conftest import Recorder
from qelm_kernel import integration_rules
from qelm_kernel.expr import Symbol
from qelm_kernel.parser import parse

INTEGRANDS = [
    "x^2 Sin[x]", "x^12 Sin[x]", "x Cos[3 x + 1]", "(x + 1)^2 Cos[2 x]", "x^3 Exp[2 x]",
    "x Exp[-x]", "x^2 Sinh[x]", "x^2 Cosh[x/2]", "(3/2) x Sin[x]", "Sin[x]", "E^(2 - x/3)",
    "(x^3 - 2 x + 1/5) Cos[x/7 - 1]", "x^4 Sinh[-2 x]", "(2 x + 1)^3 E^x",
    "1/(x^2 - 1)", "3/(x^2 - 4)", "1/(2 x^2 - 18)", "1/(1 - x^2)", "1/(4 - x^2)",
    "5/(18 - 2 x^2)",
    # not by rule: the library's answers, which must be right too
    "1/(x^2 - 2)", "1/(1 + x^2)", "x/(1 + x^2)", "1/(x (x + 1))", "-1/(x^2 - 1)",
    "a x Sin[x]", "x Sin[x]^2", "x Sin[x] Cos[x]", "x Sin[x^2]", "Sin[x]/x^0",
]


@pytest.fixture(scope="module")
def k():
    return Recorder()


@pytest.mark.parametrize("f", INTEGRANDS)
def test_the_derivative_gives_the_integrand_back(k, f):
    assert k.result("Simplify[Expand[D[Integrate[%s, x], x] - (%s)]]" % (f, f)) == "0"


@pytest.mark.parametrize("f, answer", [
    ("x^2 Sin[x]", "-((-2 + x^2)*Cos[x]) + 2*x*Sin[x]"),
    ("x^2 Cos[x]", "2*x*Cos[x] + (-2 + x^2)*Sin[x]"),
    ("x Sin[x]", "-(x*Cos[x]) + Sin[x]"),
    ("x Exp[-x]", "(-1 - x)/E^x"),
    ("x^3 Exp[2 x]", "(E^(2*x)*(-3 + 6*x - 6*x^2 + 4*x^3))/8"),
    ("x Cos[3 x + 1]", "Cos[1 + 3*x]/9 + (x*Sin[1 + 3*x])/3"),
    ("x^12 Sin[x]", "-((479001600 - 239500800*x^2 + 19958400*x^4 - 665280*x^6 + 11880*x^8 - 132*x^10 "
                    "+ x^12)*Cos[x]) + 12*x*(-39916800 + 6652800*x^2 - 332640*x^4 + 7920*x^6 - "
                    "110*x^8 + x^10)*Sin[x]"),
    ("1/(x^2 - 1)", "Log[1 - x]/2 - Log[1 + x]/2"),
    ("1/(x^2 - 4)", "Log[2 - x]/4 - Log[2 + x]/4"),
    ("3/(x^2 - 1)", "(3*Log[1 - x])/2 - (3*Log[1 + x])/2"),
    ("1/(1 - x^2)", "ArcTanh[x]"),
    ("1/(4 - x^2)", "ArcTanh[x/2]/2"),
    ("1/(1 + x^2)", "ArcTan[x]"),
    ("x/(1 + x^2)", "Log[1 + x^2]/2"),
    ("1/(x (x + 1))", "Log[x] - Log[1 + x]"),
])
def test_forms(k, f, answer):
    assert k.result("Integrate[%s, x]" % f) == answer


@pytest.mark.parametrize("f", ["a x Sin[x]", "x Sin[x]^2", "x Sin[x] Cos[x]", "x Sin[x^2]",
                               "x^2", "Sin[x] E^x", "x^(1/2) Sin[x]", "Sin[y] x",
                               "1/(x^2 - 2)", "1/(x^2 + 1)", "-1/(x^2 - 1)", "1/(x^2 - 1/4)",
                               "1/(x^2 - 1)^2", "x/(x^2 - 1)", "a/(x^2 - 1)"])
def test_what_the_rule_leaves_to_the_library(k, f):
    ev = k.session.engine
    assert integration_rules.integrate(ev, ev.evaluate(parse(f)[0]), Symbol("x")) is None
