"""Printed forms as the language documents them: how input is read into
the expression a form shows, the forms of numbers, and the wrappers that
lay an expression out."""
import pytest

from conftest import Recorder, check


@pytest.fixture(scope="module")
def k():
    return Recorder()


READ_AS_WRITTEN = [
    # a quotient inside a product is one product, as the input names it;
    # parentheses keep their own
    ("Hold[a*b/c] // FullForm", "Hold[Times[a, b, Power[c, -1]]]"),
    ("Hold[a b/c] // FullForm", "Hold[Times[a, b, Power[c, -1]]]"),
    ("Hold[a/b*c] // FullForm", "Hold[Times[a, Power[b, -1], c]]"),
    ("Hold[a*(b/c)] // FullForm", "Hold[Times[a, Times[b, Power[c, -1]]]]"),
    ("Hold[(a/b) c] // FullForm", "Hold[Times[Times[a, Power[b, -1]], c]]"),
    ("Hold[a*b/c]", "Hold[(a*b)/c]"),
    # an operator of two operands writes any other count as a call
    ("Hold[Rule[a, b, c]]", "Hold[Rule[a, b, c]]"),
    ("Hold[Rule[a]]", "Hold[Rule[a]]"),
    ("Hold[Set[a, b, c]]", "Hold[Set[a, b, c]]"),
    ("Hold[Map[f, x, 2]]", "Hold[Map[f, x, 2]]"),
    ("Hold[Rule[a, Rule[b, c]]]", "Hold[a -> b -> c]"),
    ("Hold[Rule[Rule[a, b], c]]", "Hold[(a -> b) -> c]"),
]


@check(READ_AS_WRITTEN)
def test_read_as_written(k, command, answer):
    assert k.result(command) == answer


BIG_REALS_MARKED = [
    # the input form reads back at the precision it was given
    ("InputForm[N[Pi, 30]]", "3.14159265358979323846264338328`30."),
    ("ToString[N[Pi, 30], InputForm]", "3.14159265358979323846264338328`30."),
    ("InputForm[1.5`20]", "1.5`20."),
    ("FullForm[N[1/4, 20]]", "0.25`20."),
    ("InputForm[N[-10^40 Pi, 20]]", "-3.1415926535897932385`20.*^40"),
    ("InputForm[{N[E, 25], 2.5}]", "{2.718281828459045235360287`25., 2.5}"),
    ("Precision[ToExpression[ToString[N[Pi, 30], InputForm]]]", "30."),
    # machine reals have no mark, the answer's own text none either
    ("InputForm[N[Pi]]", "3.141592653589793"),
    ("N[Pi, 30]", "3.14159265358979323846264338328"),
]


@check(BIG_REALS_MARKED)
def test_big_reals_marked(k, command, answer):
    assert k.result(command) == answer
