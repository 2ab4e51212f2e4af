"""Calculus and equations as a user of the language types them: each row is
the answer the language documents (version 6 where later ones differ)."""

from conftest import Recorder, check, result


SOLVE = [
    # a square root of a negated parameter comes out as I*Sqrt[b]
    ("Solve[x^2 + b == 0, x]", "{{x -> (-I)*Sqrt[b]}, {x -> I*Sqrt[b]}}"),
    ("Solve[x^2 == -b, x]", "{{x -> (-I)*Sqrt[b]}, {x -> I*Sqrt[b]}}"),
    ("Solve[x^2 == a, x]", "{{x -> -Sqrt[a]}, {x -> Sqrt[a]}}"),
    ("Solve[x^2 + 2*x + b == 0, x]", "{{x -> -1 - Sqrt[1 - b]}, {x -> -1 + Sqrt[1 - b]}}"),
    # a condition on a parameter is not a reason to drop the roots
    ("Solve[x^2 + b == 0 && b > 0, x]", "Solve[b + x^2 == 0 && b > 0, x]"),
    ("Solve[x^2 == 4 && x > 0, x]", "{{x -> 2}}"),
    ("Solve[x == x + 1, x]", "{}"),
    ("Solve[x == x, x]", "{{}}"),
    ("Solve[{x + y == 1, x - y == 3}, {x, y}]", "{{x -> 2, y -> -1}}"),
    ("Solve[a*x^2 + b*x + c == 0, x]",
     "{{x -> (-b - Sqrt[b^2 - 4*a*c])/(2*a)}, {x -> (-b + Sqrt[b^2 - 4*a*c])/(2*a)}}"),
]


@check(SOLVE)
def test_solve(command, answer):
    assert result(command) == answer


def test_solve_says_when_a_variable_is_left_free():
    k = Recorder()
    assert k.result("Solve[{x + y == 1, 2*x + 2*y == 2}, {x, y}]") == "{{x -> 1 - y}}"
    assert [m for _, m in k.messages("Solve[x + y == 1, {x, y}]")] == ["svars"]
    assert k.messages("Solve[{x + y == 1, x - y == 3}, {x, y}]") == []


REDUCE = [
    ("Reduce[x^2 - 3*x + 2 == 0, x]", "x == 1 || x == 2"),
    # a double root once
    ("Reduce[x^2 - 2*x + 1 == 0, x]", "x == 1"),
    ("Reduce[x + y == 1 && x - y == 3, {x, y}]", "x == 2 && y == -1"),
    ("Reduce[x^2 + 1 == 0, x]", "x == -I || x == I"),
    ("Reduce[x^2 + 1 == 0, x, Reals]", "False"),
    ("Reduce[x == x + 1, x]", "False"),
    # a parameter wants cases (a == 0 && b == 0) and Sin a family of roots:
    # both beyond what is done here, so unevaluated rather than a partial answer
    ("Reduce[a*x == b, x]", "Reduce[a*x == b, x]"),
    ("Reduce[Sin[x] == 0, x]", "Reduce[Sin[x] == 0, x]"),
    ("Reduce[x + y == 1, {x, y}]", "Reduce[x + y == 1, {x, y}]"),
    ("Reduce[x^2 > 4, x]", "x < -2 || x > 2"),
]


@check(REDUCE)
def test_reduce(command, answer):
    assert result(command) == answer


LIMITS = [
    # Direction -> Automatic approaches a finite point from above
    ("Limit[1/x, x -> 0]", "Infinity"),
    ("Limit[1/x, x -> 0, Direction -> Automatic]", "Infinity"),
    ("Limit[1/x, x -> 0, Direction -> -1]", "Infinity"),
    ("Limit[1/x, x -> 0, Direction -> 1]", "-Infinity"),
    ("Limit[Tan[x], x -> Pi/2]", "-Infinity"),
    ("Limit[x/Abs[x], x -> 0]", "1"),
    ("Limit[x/Abs[x], x -> 0, Direction -> 1]", "-1"),
    ("Limit[Sin[x]/x, x -> 0]", "1"),
    ("Limit[(1 + 1/n)^n, n -> Infinity]", "E"),
    ("Limit[x*Log[x], x -> 0]", "0"),
    ("Limit[Log[x], x -> 0]", "-Infinity"),
    ("Limit[1/x^2, x -> 0]", "Infinity"),
    ("Limit[ArcTan[x], x -> -Infinity]", "-Pi/2"),
    ("Limit[(1 + a/x)^x, x -> Infinity]", "E^a"),
    ("Limit[x^2, x -> 2, Direction -> 5]", "Limit[x^2, x -> 2, Direction -> 5]"),
]


@check(LIMITS)
def test_limit(command, answer):
    assert result(command) == answer


INTEGRALS = [
    # powers of Sin and Cos are integrated in multiple angles
    ("Integrate[Sin[x]^2, x]", "x/2 - Sin[2*x]/4"),
    ("Integrate[Cos[x]^2, x]", "x/2 + Sin[2*x]/4"),
    ("Integrate[Sin[x]^3, x]", "(-3*Cos[x])/4 + Cos[3*x]/12"),
    ("Integrate[Cos[x]^3, x]", "(3*Sin[x])/4 + Sin[3*x]/12"),
    ("Integrate[Sin[x]^4, x]", "(3*x)/8 - Sin[2*x]/4 + Sin[4*x]/32"),
    ("Integrate[Sin[a*x]^2, x]", "x/2 - Sin[2*a*x]/(4*a)"),
    ("Integrate[Sin[x]^2, {x, 0, Pi}]", "Pi/2"),
    ("Integrate[Sin[x]*Cos[x], x]", "Sin[x]^2/2"),
    ("Integrate[1/(1 + x^2), x]", "ArcTan[x]"),
    ("Integrate[Log[x], x]", "-x + x*Log[x]"),
    ("Integrate[x*E^x, x]", "E^x*(-1 + x)"),
    ("Integrate[1/Sqrt[1 - x^2], x]", "ArcSin[x]"),
    ("Integrate[x^n, x]", "x^(1 + n)/(1 + n)"),
    ("Integrate[E^(-x^2), {x, -Infinity, Infinity}]", "Sqrt[Pi]"),
    ("Integrate[1/x^2, {x, 1, Infinity}]", "1"),
    ("Integrate[x*y, {x, 0, 1}, {y, 0, 2}]", "1"),
    # real forms for real integrands with parameters
    ("Integrate[1/(x^2 + a^2), x]", "ArcTan[x/a]/a"),
    ("Integrate[1/(a*x^2 + b), x]", "ArcTan[(Sqrt[a]*x)/Sqrt[b]]/(Sqrt[a]*Sqrt[b])"),
    ("Integrate[x/(x^2 + 1)^2, x]", "-1/(2*(1 + x^2))"),
    ("Integrate[1/(1 + x^2)^2, x]", "x/(2*(1 + x^2)) + ArcTan[x]/2"),
]


@check(INTEGRALS)
def test_integrate(command, answer):
    assert result(command) == answer


DERIVATIVES = [
    ("D[x^2*y^3, x, y]", "6*x*y^2"),
    ("D[x^2 + y^2, {{x, y}}]", "{2*x, 2*y}"),
    ("D[{x*y, x + y}, {{x, y}}]", "{{y, x}, {1, 1}}"),
    # the chain rule through functions nothing is known of
    ("D[f[g[x]], x]", "Derivative[1][f][g[x]]*Derivative[1][g][x]"),
    ("D[f[g[x]], {x, 2}]",
     "Derivative[1][g][x]^2*Derivative[2][f][g[x]] + Derivative[1][f][g[x]]*Derivative[2][g][x]"),
    ("D[f[x^2, x], x]", "Derivative[0, 1][f][x^2, x] + 2*x*Derivative[1, 0][f][x^2, x]"),
    ("D[Derivative[1, 0][f][x, y], y]", "Derivative[1, 1][f][x, y]"),
    ("D[f[y], x]", "0"),
    # the total derivative: other symbols depend on the variable
    ("Dt[x^2*y]", "2*x*y*Dt[x] + x^2*Dt[y]"),
    ("Dt[x^2, x]", "2*x"),
    ("Dt[x^2*y, x]", "2*x*y + x^2*Dt[y, x]"),
    ("Dt[Sin[x*y]]", "Cos[x*y]*(y*Dt[x] + x*Dt[y])"),
    ("Dt[x^2 + y^2 == 1, x]", "2*x + 2*y*Dt[y, x] == 0"),
    ("Dt[Pi*x, x]", "Pi"),
    ("Dt[5]", "0"),
    ("Dt[y, x]", "Dt[y, x]"),
    ("Dt[x]", "Dt[x]"),
    ("Dt[f[x, y]]", "Dt[y]*Derivative[0, 1][f][x, y] + Dt[x]*Derivative[1, 0][f][x, y]"),
]


@check(DERIVATIVES)
def test_derivatives(command, answer):
    assert result(command) == answer


SERIES = [
    ("SeriesCoefficient[Exp[x], {x, 0, 3}]", "1/6"),
    ("SeriesCoefficient[Sin[x], {x, 0, 4}]", "0"),
    ("SeriesCoefficient[Cos[x], {x, Pi, 2}]", "1/2"),
    ("SeriesCoefficient[Sin[x]/x^2, {x, 0, -1}]", "1"),
    ("SeriesCoefficient[Series[Exp[x], {x, 0, 5}], 2]", "1/2"),
    ("SeriesCoefficient[f[x], {x, a, 2}]", "Derivative[2][f][a]/2"),
    ("Normal[Series[Sin[x], {x, 0, 5}]]", "x - x^3/6 + x^5/120"),
    ("Series[Exp[x], {x, 0, 3}]", "SeriesData[x, 0, {1, 1, 1/2, 1/6}, 0, 4, 1]"),
]


@check(SERIES)
def test_series(command, answer):
    assert result(command) == answer


TRIG_FORMS = [
    ("TrigToExp[Sin[x]]", "(I/2)*E^((-I)*x) - (I/2)*E^(I*x)"),
    ("TrigToExp[Cos[x]]", "E^((-I)*x)/2 + E^(I*x)/2"),
    ("TrigToExp[Sinh[x]]", "-1/(2*E^x) + E^x/2"),
    ("TrigToExp[Cosh[x]]", "1/(2*E^x) + E^x/2"),
    ("TrigToExp[a + b]", "a + b"),
    ("ExpToTrig[Exp[I*x]]", "Cos[x] + I*Sin[x]"),
    ("ExpToTrig[Exp[x]]", "Cosh[x] + Sinh[x]"),
    ("ExpToTrig[(Exp[x] + Exp[-x])/2]", "Cosh[x]"),
    ("ExpToTrig[TrigToExp[Sin[x]]]", "Sin[x]"),
    ("TrigReduce[Sin[x]^2]", "(1 - Cos[2*x])/2"),
    ("TrigExpand[Cos[x + y]]", "Cos[x]*Cos[y] - Sin[x]*Sin[y]"),
    # even functions drop a negative coefficient of their argument
    ("Cos[-x]", "Cos[x]"),
    ("Cosh[-2*x]", "Cosh[2*x]"),
    ("Sec[-x]", "Sec[x]"),
    ("Sin[-x]", "-Sin[x]"),
]


@check(TRIG_FORMS)
def test_trig_forms(command, answer):
    assert result(command) == answer


SUMS = [
    ("Sum[k, {k, 1, n}]", "(n*(1 + n))/2"),
    ("Sum[1/k^2, {k, 1, Infinity}]", "Pi^2/6"),
    ("Sum[1/k^4, {k, 1, Infinity}]", "Pi^4/90"),
    # an infinite power series by its value where it converges
    ("Sum[x^k, {k, 0, Infinity}]", "(1 - x)^(-1)"),
    ("Sum[(x/2)^k, {k, 0, Infinity}]", "2/(2 - x)"),
    ("Sum[a^k, {k, 1, Infinity}]", "a/(1 - a)"),
    ("Sum[x^k/k!, {k, 0, Infinity}]", "E^x"),
    ("Sum[1/k, {k, 1, Infinity}]", "Infinity"),
    ("Product[k, {k, 1, n}]", "n!"),
    ("Sum[i*j, {i, 1, 3}, {j, 1, i}]", "25"),
]


@check(SUMS)
def test_sums(command, answer):
    assert result(command) == answer


SIMPLIFY = [
    ("Simplify[Sin[x]^2 + Cos[x]^2]", "1"),
    ("Simplify[(x^2 - 1)/(x - 1)]", "1 + x"),
    ("Simplify[Sqrt[x^2], x > 0]", "x"),
    # an equation that is an identity is True
    ("Simplify[a^2 - b^2 == (a - b)*(a + b)]", "True"),
    ("Simplify[Sin[x]^2 + Cos[x]^2 == 1]", "True"),
    ("FullSimplify[Cosh[x]^2 - Sinh[x]^2 == 1]", "True"),
    ("Simplify[Sqrt[x^2] == x, x > 0]", "True"),
    ("Simplify[x^2 == 1]", "x^2 == 1"),
    ("Simplify[x == y]", "x == y"),
]


@check(SIMPLIFY)
def test_simplify(command, answer):
    assert result(command) == answer
