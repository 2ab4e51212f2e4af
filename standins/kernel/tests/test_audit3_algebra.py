"""Algebra and simplification as a user of the language types them: each
row is the answer the language documents (version 6 where later ones
differ)."""

from conftest import check, result


PIECEWISE = [
    # the default 0 is made explicit; undecided cases stay
    ("Piecewise[{{x, x > 0}, {-x, x <= 0}}]", "Piecewise[{{x, x > 0}, {-x, x <= 0}}, 0]"),
    ("Piecewise[{{1, True}}]", "1"),
    ("Piecewise[{{1, 2 > 3}, {5, 3 > 2}}]", "5"),
    ("Piecewise[{}]", "0"),
    ("Piecewise[{}, 7]", "7"),
    # a True case ends the list and is the default
    ("Piecewise[{{a, x > 0}, {b, True}, {c, x < 0}}]", "Piecewise[{{a, x > 0}}, b]"),
    ("Piecewise[{{x^2, x < 0}, {x, x >= 0}}] /. x -> -3", "9"),
    ("f[x_] := Piecewise[{{x^2, x < 0}, {x, x >= 0}}]; {f[-2], f[3]}", "{4, 3}"),
    # its variable is not a constant of the integral
    ("Integrate[Piecewise[{{x, x > 0}, {-x, x <= 0}}], {x, -1, 1}]", "1"),
    ("Integrate[Piecewise[{{x^2, x < 1}}, 1], {x, 0, 2}]", "4/3"),
]


@check(PIECEWISE)
def test_piecewise(command, answer):
    assert result(command) == answer
