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


TOGETHER = [
    # common factors cancel; the denominators' factors stay as written
    ("Together[x^2/(x^2 - 1) + x/(x^2 - 1)]", "x/(-1 + x)"),
    ("Together[(x^2 - 1)/(x - 1)]", "1 + x"),
    ("Together[1/(x^2 - 1) + 1/(x + 1)]", "x/(-1 + x^2)"),
    ("Together[1/(x + 1)^2 + x/(x + 1)^2]", "(1 + x)^(-1)"),
    ("Together[1/(x - 1) + 1/(x + 1)]", "(2*x)/((-1 + x)*(1 + x))"),
    ("Together[a/b + c/d]", "(b*c + a*d)/(b*d)"),
    # the numerator multiplied out
    ("Together[(x + 1)^2/x + 1]", "(1 + 3*x + x^2)/x"),
    ("Together[1/(a - b) + 1/(b - a)]", "0"),
]


@check(TOGETHER)
def test_together(command, answer):
    assert result(command) == answer


FORMS_AS_VARIABLES = [
    # a variable of a polynomial is any part that is not a polynomial itself
    ("Variables[x^2 + y z + Sin[w]]", "{x, y, z, Sin[w]}"),
    ("Variables[{x + y, z}]", "{x, y, z}"),
    ("Variables[Sqrt[x] + x^2]", "{x}"),
    ("Variables[a x^2 + b + Pi x]", "{a, b, x}"),
    ("Variables[3]", "{}"),
    # Coefficient and Collect take products of powers and functions
    ("Coefficient[x^2 y + x y^2 + 3 x y, x y]", "3"),
    ("Coefficient[(x + y)^4, x^2 y^2]", "6"),
    ("Coefficient[2 Sin[x]^2 + 3 Sin[x], Sin[x]]", "3"),
    ("Coefficient[2 Sin[x]^2 + 3 Sin[x], Sin[x], 2]", "2"),
    ("Coefficient[x y + x, x]", "1 + y"),
    ("Collect[a Sin[x] + b Sin[x] + c, Sin[x]]", "c + (a + b)*Sin[x]"),
]


@check(FORMS_AS_VARIABLES)
def test_forms_as_variables(command, answer):
    assert result(command) == answer


def test_a_form_is_no_invalid_variable(k):
    assert k.messages("Coefficient[2 Sin[x]^2 + 3 Sin[x], Sin[x]]") == []
