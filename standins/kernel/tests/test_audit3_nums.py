"""Numbers, number theory, special functions and statistics as the language
documents them: values, the forms they print in, what stays unevaluated."""
import math
import random

import pytest

from conftest import Recorder, check


@pytest.fixture(scope="module")
def k():
    return Recorder()


def test_machine_square_roots_are_correctly_rounded(k):
    # the machine's pow is off by one unit in the last place for about one
    # double in a thousand; these are some of them
    rng = random.Random(7)
    xs = [6.623856654024448, 1.4535669014263886, 7.4762404857984945]
    xs += [rng.uniform(0, 10) for _ in range(3000)]
    xs = [x for x in xs if len(repr(x).replace(".", "").lstrip("0")) <= 16]
    got = k.result("Sqrt[{%s}]" % ", ".join(repr(x) for x in xs))
    assert got == "{%s}" % ", ".join(repr(math.sqrt(x)) for x in xs)
    for x in xs[:3]:
        assert k.result("Sqrt[%r]" % x) == repr(math.sqrt(x))
        assert k.result("%r^0.5" % x) == repr(math.sqrt(x))
        assert k.result("Sqrt[-%r]" % x) == "0. + %r*I" % math.sqrt(x)


ROOTS_OF_NUMERIC_PRODUCTS = [
    # a root of a product of numbers and constants stays whole
    ("Sqrt[2 Pi]", "Sqrt[2*Pi]"),
    ("Sqrt[Pi/2]", "Sqrt[Pi/2]"),
    ("Sqrt[2/Pi]", "Sqrt[2/Pi]"),
    ("1/Sqrt[2 Pi]", "1/Sqrt[2*Pi]"),
    ("(2 Pi)^(1/3)", "(2*Pi)^(1/3)"),
    ("Sqrt[3 E]", "Sqrt[3*E]"),
    # but the rational's perfect powers come out
    ("Sqrt[8 Pi]", "2*Sqrt[2*Pi]"),
    ("Sqrt[4 Pi]", "2*Sqrt[Pi]"),
    ("Sqrt[Pi/8]", "Sqrt[Pi/2]/2"),
    ("1/Sqrt[8 Pi]", "1/(2*Sqrt[2*Pi])"),
    # with a symbol the rational factor comes out as before
    ("Sqrt[2 x]", "Sqrt[2]*Sqrt[x]"),
    ("Sqrt[2 Pi]^2", "2*Pi"),
]


@check(ROOTS_OF_NUMERIC_PRODUCTS)
def test_roots_of_numeric_products(k, command, answer):
    assert k.result(command) == answer


LOG_TO_A_BASE = [
    ("Log[2, 10]", "Log[10]/Log[2]"),
    ("Log[10, 2]", "Log[2]/Log[10]"),
    ("Log[2, 1/3]", "-(Log[3]/Log[2])"),
    ("Log[2, -8]", "(I*Pi + Log[8])/Log[2]"),
    ("Log[2, 0]", "-Infinity"),
    ("Log[2, 8]", "3"),
    ("Log[Sqrt[2], 8]", "6"),
    ("Log[9, Sqrt[3]]", "1/4"),
    ("Log[2, x]", "Log[x]/Log[2]"),
    ("Log[2, 10.]", "3.321928094887362"),
]


@check(LOG_TO_A_BASE)
def test_log_to_a_base(k, command, answer):
    assert k.result(command) == answer


ARG_AND_INFINITIES = [
    # an inexact number has an inexact angle
    ("Arg[1. + I]", "0.7853981633974483"),
    ("Arg[-1. I]", "-1.5707963267948966"),
    ("Arg[-1 - 0.5 I]", "-2.677945044588987"),
    ("Arg[N[1 + I, 20]]", "0.78539816339744830962"),
    ("Arg[1 + I]", "Pi/4"),
    ("Arg[-1.]", "3.141592653589793"),
    ("Abs[Infinity]", "Infinity"),
    ("Abs[-Infinity]", "Infinity"),
    ("Abs[ComplexInfinity]", "Infinity"),
    ("Sign[-Infinity]", "-1"),
    ("Arg[-Infinity]", "Pi"),
]


@check(ARG_AND_INFINITIES)
def test_arg_and_infinities(k, command, answer):
    assert k.result(command) == answer


SPECIAL_VALUES = [
    ("PolyGamma[2, 1]", "-2*Zeta[3]"),
    ("PolyGamma[2, 2]", "2 - 2*Zeta[3]"),
    ("PolyGamma[3, 1]", "Pi^4/15"),
    ("PolyGamma[2, 1/2]", "-14*Zeta[3]"),
    ("PolyGamma[1, 1/2]", "Pi^2/2"),
    ("PolyGamma[2, x]", "PolyGamma[2, x]"),
    ("ExpIntegralE[2, 0]", "1"),
    ("ExpIntegralE[3, 0]", "1/2"),
    ("ProductLog[-1, -0.2]", "-2.5426413577735265"),
    ("ProductLog[-1, -1/E]", "-1"),
    ("ProductLog[0, x]", "ProductLog[x]"),
    ("ProductLog[k, x]", "ProductLog[k, x]"),
    ("BesselK[1/2, x]", "Sqrt[Pi/2]/(E^x*Sqrt[x])"),
    ("BesselK[1/2, 1]", "Sqrt[Pi/2]/E"),
    ("BesselK[3/2, 2.]", "0.17990665795209218"),
]


@check(SPECIAL_VALUES)
def test_special_values(k, command, answer):
    assert k.result(command) == answer
