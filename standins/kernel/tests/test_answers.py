"""Never a wrong answer: results in the language's own names and canonical
forms, comparisons decided exactly, solutions that exist, numbers rounded
once. Each row is the answer the language documents."""
import re

import pytest

from conftest import check, result
from qelm_kernel.expr import Expr, Symbol
from qelm_kernel.parser import parse
from qelm_kernel.registry import TABLE


NAMES = [
    # the library's harmonic numbers, rising factorials and integral functions
    ("Sum[1/k^3, {k, 1, n}]", "HarmonicNumber[n, 3]"),
    ("Sum[1/k, {k, 1, n}]", "HarmonicNumber[n]"),
    ("Sum[1/k^3, {k, 1, n}] /. n -> 2", "9/8"),
    ("N[HarmonicNumber[20, 3]]", "1.2008678419584369"),
    ("Product[j, {j, 2, n}]", "n!"),
    ("Product[j, {j, 2, n}] /. n -> 5", "120"),
    ("Product[j + 1/2, {j, 1, n}]", "Pochhammer[3/2, n]"),
    ("Integrate[Sin[x]/x, x]", "SinIntegral[x]"),
    ("Integrate[1/Log[x], x]", "LogIntegral[x]"),
    ("Integrate[Exp[x^2], x]", "(Sqrt[Pi]*Erfi[x])/2"),
    # a derivative the library leaves undone is the slot's derivative
    ("D[f[x^2], x]", "2*x*Derivative[1][f][x^2]"),
    ("D[Abs[x], x]", "Derivative[1][Abs][x]"),
    ("CosIntegral[0]", "-Infinity"),
]


CASES = [
    # the generic case of the library's case analysis, as the language answers
    ("Integrate[Sin[a x], {x, 0, Pi}]", "a^(-1) - Cos[a*Pi]/a"),
    ("Sum[x^k, {k, 0, n}] /. {x -> 2, n -> 3}", "15"),
    # a case that needs a condition on a parameter is not answered without it
    ("Integrate[x^a, {x, 0, 1}]", "Integrate[x^a, {x, 0, 1}]"),
]


@check(NAMES)
def test_results_are_in_the_language_s_names(command, answer):
    assert result(command) == answer


EQUALITY = [
    ("(1 + Sqrt[2])^2 == 3 + 2 Sqrt[2]", "True"),
    ("Sqrt[2] + Sqrt[3] == Sqrt[5 + 2 Sqrt[6]]", "True"),
    ("Cos[Pi/7] + Cos[3 Pi/7] + Cos[5 Pi/7] == 1/2", "True"),
    # closer than any double can tell, and still not equal
    ("Sqrt[2] + 10^-20 == Sqrt[2]", "False"),
    ("Sqrt[2] + 10^-20 != Sqrt[2]", "True"),
    ("Sqrt[2] + 10^-20 > Sqrt[2]", "True"),
    ("E^(Pi Sqrt[163]) == 640320^3 + 744", "False"),
    ("E^(Pi Sqrt[163]) < 640320^3 + 744", "True"),
    ("Pi == 22/7", "False"),
    ("I == -I", "False"),
    ("Sqrt[-1] == I", "True"),
    # the equation at the roots Solve gave
    ("x^5 - x - 1 == 0 /. Solve[x^5 - x - 1 == 0, x]", "{True, True, True, True, True}"),
    ("Root[#^5 - # - 1 &, 1] > 1", "True"),
    # a big real compares at its own precision, not a double's
    ("Sqrt[2] + 10^-20 == N[Sqrt[2], 30]", "False"),
    ("N[Pi, 30] == N[Pi, 30] + 10^-25", "False"),
    ("N[Pi, 30] == Pi + 10^-29", "True"),
    # machine reals still compare to the last bits
    ("Sqrt[2] == 1.4142135623730951", "True"),
    ("Sqrt[-2] < 1", "I*Sqrt[2] < 1"),
]


@check(CASES)
def test_conditional_results(command, answer):
    assert result(command) == answer


@check(EQUALITY)
def test_exact_numbers_compare_exactly(command, answer):
    assert result(command) == answer


THREADING = [
    ("Factor[{x^2 - 1, x^3 - x}]", "{(-1 + x)*(1 + x), (-1 + x)*x*(1 + x)}"),
    ("Together[{1/x + 1/y, 1/a + 1/b}]", "{(x + y)/(x*y), (a + b)/(a*b)}"),
    ("Factor[x^2 - 1 == 0]", "(-1 + x)*(1 + x) == 0"),
    ("Expand[(x + 1)^2 > 0]", "1 + 2*x + x^2 > 0"),
    ("Collect[{x^2 + a x + x, (x + 1)^2}, x]", "{(1 + a)*x + x^2, 1 + 2*x + x^2}"),
    ("Apart[{1/(x^2 - 1), 1/(x^2 + x)}]",
     "{1/(2*(-1 + x)) - 1/(2*(1 + x)), x^(-1) - (1 + x)^(-1)}"),
]


@check(THREADING)
def test_functions_thread_over_lists_and_relations(command, answer):
    assert result(command) == answer


CANONICAL = [
    ("D[x^4 + x^3, {x, 2}]", "6*x + 12*x^2"),
    ("Sum[2^-i, {i, 0, k}]", "2 - 2^(-k)"),
    ("(1/2)^x", "2^(-x)"),
    ("(2/3)^x", "(2/3)^x"),
    ("{Sqrt[2 x], Sqrt[-4 x], (4 x)^(1/3), Sqrt[x y]}",
     "{Sqrt[2]*Sqrt[x], 2*Sqrt[-x], 2^(2/3)*x^(1/3), Sqrt[x*y]}"),
    # not 1/Sqrt[x]: at x = -1 one is I, the other -I
    ("Sqrt[1/x]", "Sqrt[x^(-1)]"),
    ("{2*2^x, 2^x/2, -2*2^x, 6*2^x}", "{2^(1 + x), 2^(-1 + x), -2^(1 + x), 6*2^x}"),
    ("Collect[a x + b y + c x, x]", "(a + c)*x + b*y"),
    ("Collect[(1 + a + x)^3, x]",
     "1 + 3*a + 3*a^2 + a^3 + (3 + 6*a + 3*a^2)*x + (3 + 3*a)*x^2 + x^3"),
    ("Factor[x + x y]", "x*(1 + y)"),
    ("{Log[4, 2], Log[1/2, 8], Log[9, 27], Log[2, 3]}", "{1/2, -3, 3/2, Log[3]/Log[2]}"),
    ("DSolve[y''[x] + y[x] == 0, y[x], x]", "{{y[x] -> C[1]*Cos[x] + C[2]*Sin[x]}}"),
    ("DSolve[y''[x] - 3 y'[x] + 2 y[x] == 0, y[x], x]", "{{y[x] -> E^x*C[1] + E^(2*x)*C[2]}}"),
    ("Series[Exp[1/x], {x, Infinity, 3}]", "SeriesData[x, Infinity, {1, 1, 1/2, 1/6}, 0, 4, 1]"),
    # the Taylor polynomial where the function is analytic, and only there
    ("Normal[Series[Exp[x] Sin[x], {x, 0, 5}]]", "x + x^2 + x^3/3 - x^5/30"),
    ("Normal[Series[Exp[a x]/(2 - x), {x, 0, 2}]]", "1/2 + (1/4 + a/2)*x + (1/8 + a/4 + a^2/4)*x^2"),
    ("Normal[Series[Sqrt[1 + x], {x, 0, 2}]]", "1 + x/2 - x^2/8"),
    ("Series[Abs[x], {x, 0, 2}]", "Series[Abs[x], {x, 0, 2}]"),
    ("Normal[Series[Sqrt[x^2 + 1], {x, Infinity, 2}]]", "1/(2*x) + x"),
]


@check(CANONICAL)
def test_canonical_forms(command, answer):
    assert result(command) == answer


SOLUTIONS = [
    ("Solve[x^5 - x - 1 == 0, x]",
     "{" + ", ".join("{x -> Root[-1 - #1 + #1^5 & , %d]}" % k for k in range(1, 6)) + "}"),
    ("N[Root[#^5 - # - 1 &, 1]]", "1.1673039782614187"),
    ("N[Root[-1 - #1 + #1^5 & , 2]]", "-0.7648844336005848 - 0.35247154603172626*I"),
    ("Root[#^2 - 2 &, 2]", "Sqrt[2]"),
    # roots as often as they are roots
    ("Solve[(x - 1)^2 (x - 2) == 0, x]", "{{x -> 1}, {x -> 1}, {x -> 2}}"),
    ("Length[Solve[x^6 + x + 1 == 0, x]]", "6"),
    # none found is not none there: unevaluated
    ("Solve[x^5 - x - a == 0, x]", "Solve[-a - x + x^5 == 0, x]"),
    ("Solve[Exp[x] == 0, x]", "{}"),
]


@check(SOLUTIONS)
def test_solutions_that_exist_are_given(command, answer):
    assert result(command) == answer


NUMBERS = [
    # a definite integral with no closed form, numerically
    ("N[Integrate[Sin[Exp[-x^2]], {x, 1, 2}]]", "0.1340425325140811"),
    ("Integrate[Sin[Exp[-x^2]], {x, 1., 2}]", "0.1340425325140811"),
    # rounded once, from more digits
    ("(1.5 + 1.0 I)^3.5", "-3.6829400578219182 + 6.951392664028505*I"),
    ("(-2.5)^0.3", "0.7737500460879216 + 1.0649755743991527*I"),
    ("Binomial[10.5, 3.2]", "165.28610936725644"),
    ("Factorial[10.5]", "1.1899423083962249*^7"),
    ("N[E^Pi]", "23.14069263277927"),
    ("N[GoldenRatio^10]", "122.99186938124421"),
    ("N[Sin[10^30]]", "-0.09011690191213806"),
    ("N[Exp[1000]]", "1.970071114017047*^434"),
    ("N[Exp[-1000]]", "5.075958897549457*^-435"),
]


@check(NUMBERS)
def test_numbers(command, answer):
    assert result(command) == answer


# ------------------------------------------------------------ no foreign names

# Commands whose results come back from the algebra library.
BROAD = [
    "Sum[1/k^2, {k, 1, Infinity}]", "Sum[k^2, {k, 1, n}]", "Sum[x^k/k!, {k, 0, Infinity}]",
    "Sum[1/(k (k + 1)), {k, 1, n}]", "Sum[k 2^k, {k, 1, n}]", "Sum[(-1)^k/k, {k, 1, Infinity}]",
    "Sum[1/k^4, {k, 1, n}]", "Product[2 j, {j, 1, n}]", "Product[x^k, {k, 1, n}]",
    "Product[1 - 1/j^2, {j, 2, Infinity}]",
    "Integrate[Exp[-x^2], x]", "Integrate[Cos[x]/x, x]", "Integrate[Exp[x]/x, x]",
    "Integrate[Sin[x^2], x]", "Integrate[Log[1 - x]/x, x]", "Integrate[Abs[x], x]",
    "Integrate[1/(1 + x^3), x]", "Integrate[x^x, x]", "Integrate[x^n, x]",
    "Integrate[Exp[-a x], {x, 0, Infinity}]", "Integrate[1/(x^2 + a^2), x]",
    "Integrate[Exp[-x] x^(a - 1), {x, 0, Infinity}]", "Integrate[BesselJ[0, x], x]",
    "Integrate[Erf[x], x]", "Integrate[Exp[-t] t^(-1/2), t]",
    "Integrate[x/(Exp[x] - 1), {x, 0, Infinity}]", "Integrate[Exp[-x^2] Log[x], {x, 0, Infinity}]",
    "D[f[x] g[x], x]", "D[Gamma[x], x]", "D[Zeta[x], x]", "D[Sign[x], x]", "D[Max[x, 1], x]",
    "D[HarmonicNumber[x], x]", "D[ProductLog[x], x]", "D[EllipticK[x], x]", "D[x^x, x]",
    "Limit[(1 + 1/n)^n, n -> Infinity]", "Limit[Sin[1/x], x -> 0]",
    "Limit[Gamma[x], x -> Infinity]",
    "Series[Gamma[x], {x, 0, 1}]", "Series[Log[1 + x], {x, 0, 4}]",
    "Solve[x^3 + x + 1 == 0, x]", "Solve[Sin[x] == 1/2, x]", "Solve[x^x == 2, x]",
    "Solve[x Exp[x] == 1, x]", "Solve[a x^2 + b x + c == 0, x]", "Solve[Cos[x] == x, x]",
    "Solve[x^2 + y^2 == 1 && x + y == 1, {x, y}]", "Reduce[x^2 < 4, x]",
    "DSolve[y'[x] == x y[x]^2, y[x], x]", "DSolve[y''[x] - 2 y'[x] + y[x] == 0, y[x], x]",
    "Simplify[Gamma[x + 1]/Gamma[x]]", "Simplify[Binomial[n + 1, k] - Binomial[n, k]]",
    "Factor[x^4 + 1]", "Apart[1/(x^3 + 1)]", "TrigReduce[Sin[x]^2]",
    "Zeta[-1]", "PolyGamma[1]", "PolyGamma[1, 1]", "Beta[a, b]", "Pochhammer[a, 3]",
    "Gamma[3, x]", "LegendreP[3, x]", "ChebyshevT[n, x]", "EllipticK[1/2]", "AiryAi[0]",
    "Re[x + I y]", "Conjugate[a + b I]", "Sum[Binomial[n, k], {k, 0, n}]",
]


def _symbols(e, out):
    if type(e) is Symbol:
        out.add(e.name)
    elif type(e) is Expr:
        _symbols(e.head, out)
        for a in e.args:
            _symbols(a, out)
    return out


# C[k], the constants DSolve makes, is the language's own
LANGUAGE = set(TABLE) | {"C"}


@pytest.mark.parametrize("command", BROAD + [r[0] for r in NAMES + CANONICAL + SOLUTIONS])
def test_no_foreign_names_in_results(command):
    text = result(command)
    users = set(re.findall(r"[A-Za-z$][A-Za-z0-9$]*", command))
    foreign = {s for s in _symbols(parse(text)[0], set()) if s not in LANGUAGE | users}
    assert not foreign, "%s gave %s" % (command, text)
