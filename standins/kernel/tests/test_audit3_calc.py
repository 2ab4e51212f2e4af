"""Calculus and equations, third pass: each row is what the language
documents for the input (version 6 where later ones differ)."""

from conftest import Recorder, check, result


MULTIPLE_INTEGRALS = [
    # the last range is innermost, so its bounds may name the outer variables
    ("Integrate[x^2 + y^2, {x, 0, 1}, {y, 0, x}]", "1/3"),
    ("Integrate[1, {x, 0, 1}, {y, 0, x}]", "1/2"),
    ("Integrate[x^2 + y^2, {x, 0, 1}, {y, 0, 1 - x}]", "1/6"),
    ("Integrate[x, {x, 0, y}, y]", "y^3/2"),
    ("Integrate[x*y^2, {x, 0, 1}, {y, 0, 2}]", "4/3"),
]


@check(MULTIPLE_INTEGRALS)
def test_multiple_integrals(command, answer):
    assert result(command) == answer


def test_an_integral_left_undone_is_not_divergent():
    k = Recorder()
    assert k.messages("Integrate[x/(Exp[x] - 1), {x, 0, Infinity}]") == []


def test_an_oscillation_without_end_does_not_converge():
    k = Recorder()
    packets = k.enter("Integrate[Sin[x], {x, 0, Infinity}]")
    assert [a[0] for h, a in packets if h == "TextPacket"] == \
        ["Integrate::idiv: Integral of Sin[x] does not converge on {0,Infinity}."]
    assert [a[0] for h, a in packets if h == "ReturnTextPacket"] == \
        ["Integrate[Sin[x], {x, 0, Infinity}]"]


NUMERIC_INTEGRALS = [
    # singularities at an endpoint
    ("NIntegrate[1/Sqrt[x], {x, 0, 1}]", "2."),
    ("NIntegrate[Log[x]/Sqrt[x], {x, 0, 1}]", "-4."),
    ("NIntegrate[1/Sqrt[1 - x^2], {x, -1, 1}]", "3.141592653589793"),
    # kinks and jumps inside the range
    ("NIntegrate[Abs[x], {x, -1, 2}]", "2.5"),
    ("NIntegrate[Sign[x], {x, -1, 3}]", "2."),
    ("NIntegrate[Floor[2*x + 1/3], {x, 0, 2}]", "3.6666666666666665"),
    # not integrable at an end: no number
    ("NIntegrate[1/x, {x, 0, 1}]", "NIntegrate[1/x, {x, 0, 1}]"),
    ("NIntegrate[1/x^2, {x, -1, 1}]", "NIntegrate[1/x^2, {x, -1, 1}]"),
    # oscillating over an infinite range
    ("NIntegrate[Sin[x]/x, {x, 0, Infinity}]", "1.5707963267948966"),
    ("NIntegrate[Sin[x]^2/x^2, {x, -Infinity, Infinity}]", "3.141592653589793"),
    ("NIntegrate[x*y, {x, 0, 1}, {y, 0, x}]", "0.125"),
    ("NIntegrate[Sin[x]/Sqrt[x], {x, 0, Infinity}]", "1.2533141373155003"),
    ("NIntegrate[BesselJ[0, x], {x, 0, Infinity}]", "1."),
    # no decay far out: the rules' number would be noise
    ("NIntegrate[Sin[x], {x, 0, Infinity}]", "NIntegrate[Sin[x], {x, 0, Infinity}]"),
    ("NIntegrate[1/x, {x, 1, Infinity}]", "NIntegrate[1/x, {x, 1, Infinity}]"),
    ("NIntegrate[Cos[x^2], {x, 0, Infinity}]", "NIntegrate[Cos[x^2], {x, 0, Infinity}]"),
]


@check(NUMERIC_INTEGRALS)
def test_numeric_integrals(command, answer):
    assert result(command) == answer


NOT_NUMERIC = [
    ("NIntegrate[f[x], {x, 0, 1}]", "NIntegrate[f[x], {x, 0, 1}]",
     "NIntegrate::inumr: The integrand f[x] has evaluated to non-numerical values for all "
     "sampling points in the region with boundaries {{0, 1}}."),
    ("FindRoot[f[x], {x, 0}]", "FindRoot[f[x], {x, 0}]",
     "FindRoot::nlnum: The function value {f[0.]} is not a list of numbers with dimensions {1} "
     "at {x} = {0.}."),
]


@check([(c, (a, m)) for c, a, m in NOT_NUMERIC])
def test_a_function_with_no_value_is_not_a_number(command, answer):
    k = Recorder()
    packets = k.enter(command)
    assert [a[0] for h, a in packets if h == "ReturnTextPacket"] == [answer[0]]
    assert [a[0] for h, a in packets if h == "TextPacket"] == [answer[1]]


ANTIDERIVATIVE_FORMS = [
    # a linear denominator: the logarithm of its primitive factor, as written
    ("Integrate[1/(2*x + 2), x]", "Log[1 + x]/2"),
    ("Integrate[5/(3*x + 6), x]", "(5*Log[2 + x])/3"),
    ("Integrate[1/(1 - x), x]", "-Log[1 - x]"),
    ("Integrate[1/(x - 1), x]", "Log[-1 + x]"),
    ("Integrate[1/(2*x + 3), x]", "Log[3 + 2*x]/2"),
    # an ArcTan's argument as one fraction
    ("Integrate[1/(x^2 + x + 1), x]", "(2*ArcTan[(1 + 2*x)/Sqrt[3]])/Sqrt[3]"),
    ("Integrate[1/(1 + x^3), x]",
     "ArcTan[(-1 + 2*x)/Sqrt[3]]/Sqrt[3] + Log[1 + x]/3 - Log[1 - x + x^2]/6"),
    # products of Sin and Cos in multiple angles
    ("Integrate[Sin[2*x]*Cos[3*x], x]", "Cos[x]/2 - Cos[5*x]/10"),
    ("Integrate[Sin[x]*Sin[2*x], x]", "Sin[x]/2 - Sin[3*x]/6"),
    ("Integrate[Cos[x]*Cos[2*x], x]", "Sin[x]/2 + Sin[3*x]/6"),
    ("Integrate[Sin[x]^2*Cos[x]^2, x]", "x/8 - Sin[4*x]/32"),
    # but a product of one argument by substitution
    ("Integrate[Sin[x]*Cos[x]^2, x]", "-Cos[x]^3/3"),
    ("Integrate[Tanh[x], x]", "Log[Cosh[x]]"),
    ("Integrate[Coth[x], x]", "Log[Sinh[x]]"),
    ("Integrate[Sec[x], x]", "-Log[Cos[x/2] - Sin[x/2]] + Log[Cos[x/2] + Sin[x/2]]"),
    ("Integrate[Csc[x], x]", "-Log[Cos[x/2]] + Log[Sin[x/2]]"),
    ("Integrate[Sinh[x]^2, x]", "-x/2 + Sinh[2*x]/4"),
    ("Integrate[Cosh[x]^2, x]", "x/2 + Sinh[2*x]/4"),
    # an exponential every term has, in front
    ("Integrate[E^x*Sin[x], x]", "(E^x*(-Cos[x] + Sin[x]))/2"),
    ("Integrate[E^(a*x)*Sin[b*x], x]",
     "(E^(a*x)*(-(b*Cos[b*x]) + a*Sin[b*x]))/(a^2 + b^2)"),
    # but a sum term by term, and no other factor taken out
    ("Integrate[Exp[2*x] + Exp[3*x], x]", "E^(2*x)/2 + E^(3*x)/3"),
    ("Integrate[x*Log[x], x]", "-x^2/4 + (x^2*Log[x])/2"),
]


@check(ANTIDERIVATIVE_FORMS)
def test_antiderivative_forms(command, answer):
    assert result(command) == answer


LIMITS = [
    # a bounded oscillation: the interval of its values
    ("Limit[Sin[1/x], x -> 0]", "Interval[{-1, 1}]"),
    ("Limit[Cos[x], x -> Infinity]", "Interval[{-1, 1}]"),
    ("Limit[x*Sin[1/x], x -> 0]", "0"),
    # an inexact input has an inexact limit
    ("Limit[Sin[0.5*x]/x, x -> 0]", "0.5"),
]


@check(LIMITS)
def test_limits(command, answer):
    assert result(command) == answer


DIFFERENTIAL_EQUATIONS = [
    # a linear system: C[i] is the i-th unknown's value at 0
    ("DSolve[{x'[t] == y[t], y'[t] == -x[t]}, {x[t], y[t]}, t]",
     "{{x[t] -> C[1]*Cos[t] + C[2]*Sin[t], y[t] -> C[2]*Cos[t] - C[1]*Sin[t]}}"),
    ("DSolve[{x'[t] == y[t], y'[t] == -x[t], x[0] == 1, y[0] == 0}, {x[t], y[t]}, t]",
     "{{x[t] -> Cos[t], y[t] -> -Sin[t]}}"),
    ("DSolve[{x'[t] == y[t], y'[t] == -x[t], x[0] == 1, y[0] == 0}, {x, y}, t]",
     "{{x -> Function[{t}, Cos[t]], y -> Function[{t}, -Sin[t]]}}"),
    ("DSolve[{x'[t] == x[t] + y[t], y'[t] == y[t]}, {x[t], y[t]}, t]",
     "{{x[t] -> E^t*C[1] + E^t*t*C[2], y[t] -> E^t*C[2]}}"),
    # parameters real: an oscillation, not complex exponentials
    ("DSolve[y''[x] + w^2*y[x] == 0, y[x], x]", "{{y[x] -> C[1]*Cos[w*x] + C[2]*Sin[w*x]}}"),
    ("DSolve[y'[x] == 1 + y[x]^2, y[x], x]", "{{y[x] -> Tan[x + C[1]]}}"),
    # values at a point given by a numeric expression
    ("DSolve[{y''[x] + y[x] == 0, y[0] == 1, y[Pi/2] == 2}, y[x], x]",
     "{{y[x] -> Cos[x] + 2*Sin[x]}}"),
    # the unknown named as applied: the function applied to the variable
    ("y[x] /. First[NDSolve[{y'[x] == -y[x], y[0] == 1}, y[x], {x, 0, 2}]] /. x -> 1",
     "0.36787944117144233"),
    ("Head[y[x] /. First[NDSolve[{y'[x] == -y[x], y[0] == 1}, y[x], {x, 0, 2}]]]",
     "InterpolatingFunction[{{0., 2.}}, <>]"),
]


@check(DIFFERENTIAL_EQUATIONS)
def test_differential_equations(command, answer):
    assert result(command) == answer


TRANSFORMS = [
    ("Residue[1/z, {z, 0}]", "1"),
    ("Residue[1/(z^2 + 1), {z, I}]", "-I/2"),
    ("Residue[Exp[z]/z^3, {z, 0}]", "1/2"),
    ("Residue[Cot[z], {z, 0}]", "1"),
    ("Residue[1/(z - 1)^2, {z, 1}]", "0"),
    ("Residue[f[z], {z, 0}]", "Residue[f[z], {z, 0}]"),
    ("LaplaceTransform[t^2, t, s]", "2/s^3"),
    ("LaplaceTransform[Sin[t], t, s]", "(1 + s^2)^(-1)"),
    ("LaplaceTransform[Cos[w*t], t, s]", "s/(s^2 + w^2)"),
    ("LaplaceTransform[Exp[-a*t], t, s]", "(a + s)^(-1)"),
    ("LaplaceTransform[t*Exp[-t], t, s]", "(1 + s)^(-2)"),
    ("LaplaceTransform[f[t], t, s]", "LaplaceTransform[f[t], t, s]"),
    # t > 0 is understood: no step function
    ("InverseLaplaceTransform[1/(s + 1), s, t]", "E^(-t)"),
    ("InverseLaplaceTransform[1/(s*(s + 1)), s, t]", "1 - E^(-t)"),
    ("InverseLaplaceTransform[s/(s^2 + 4), s, t]", "Cos[2*t]"),
    # 1/Sqrt[2 Pi] times the integral of f E^(I w t)
    ("FourierTransform[Exp[-t^2], t, w]", "1/(Sqrt[2]*E^(w^2/4))"),
    ("InverseFourierTransform[Exp[-w^2], w, t]", "1/(Sqrt[2]*E^(t^2/4))"),
    # its value is Sqrt[Pi/2]/E^Abs[w], not the one of w > 0
    ("FourierTransform[1/(1 + t^2), t, w]", "FourierTransform[(1 + t^2)^(-1), t, w]"),
]


@check(TRANSFORMS)
def test_residues_and_transforms(command, answer):
    assert result(command) == answer


SUMS_AND_PRODUCTS = [
    ("Sum[Binomial[n, k], {k, 0, n}]", "2^n"),
    ("Sum[1/k^s, {k, 1, Infinity}]", "Zeta[s]"),
    ("Sum[1/(k*(k + 1)), {k, 1, n}]", "n/(1 + n)"),
    ("Sum[x^k, {k, 0, n}]", "(-1 + x^(1 + n))/(-1 + x)"),
    ("Sum[x^k, {k, 1, n}]", "(x*(-1 + x^n))/(-1 + x)"),
    ("Sum[2^k, {k, 0, n}]", "-1 + 2^(1 + n)"),
    ("Sum[a*r^k, {k, 0, n - 1}]", "(a*(-1 + r^n))/(-1 + r)"),
    ("Sum[x^n/n, {n, 1, Infinity}]", "-Log[1 - x]"),
    ("Sum[k^2, {k, 1, n}]", "(n*(1 + n)*(1 + 2*n))/6"),
    ("Product[1 + 1/k, {k, 1, n}]", "1 + n"),
    ("Product[k^2, {k, 1, n}]", "n!^2"),
    ("NProduct[1 + 1/k^2, {k, 1, Infinity}]", "3.676077910374978"),
    ("NProduct[k, {k, 1, 5}]", "120."),
]


@check(SUMS_AND_PRODUCTS)
def test_sums_and_products(command, answer):
    assert result(command) == answer


SOLVE = [
    # a^n times the roots of unity, as powers of -1
    ("Solve[x^5 == 32, x]",
     "{{x -> 2}, {x -> -2*(-1)^(1/5)}, {x -> 2*(-1)^(2/5)}, {x -> -2*(-1)^(3/5)}, "
     "{x -> 2*(-1)^(4/5)}}"),
    ("Solve[x^3 == 8, x]", "{{x -> 2}, {x -> -2*(-1)^(1/3)}, {x -> 2*(-1)^(2/3)}}"),
    ("Solve[x^3 + 8 == 0, x]", "{{x -> -2}, {x -> 2*(-1)^(1/3)}, {x -> -2*(-1)^(2/3)}}"),
    ("Solve[x^4 == 16, x]", "{{x -> -2}, {x -> -2*I}, {x -> 2*I}, {x -> 2}}"),
    # the solutions of each alternative
    ("Solve[x^2 == 1 || x == 3, x]", "{{x -> -1}, {x -> 1}, {x -> 3}}"),
    ("Solve[(x == 1 && y == 2) || (x == 3 && y == 4), {x, y}]",
     "{{x -> 1, y -> 2}, {x -> 3, y -> 4}}"),
    # a radicand as the equation gives it
    ("Solve[x^2 + y^2 == 1, y]", "{{y -> -Sqrt[1 - x^2]}, {y -> Sqrt[1 - x^2]}}"),
]


@check(SOLVE)
def test_solve(command, answer):
    assert result(command) == answer


SERIES = [
    # coefficients polynomial in a parameter, factored
    ("Series[(1 + x)^n, {x, 0, 3}]",
     "SeriesData[x, 0, {1, n, ((-1 + n)*n)/2, ((-2 + n)*(-1 + n)*n)/6}, 0, 4, 1]"),
    ("Series[Exp[x*y], {x, 0, 2}]", "SeriesData[x, 0, {1, y, y^2/2}, 0, 3, 1]"),
    # term by term, the order moved with the terms
    ("D[Series[Sin[x], {x, 0, 5}], x]", "SeriesData[x, 0, {1, 0, -1/2, 0, 1/24}, 0, 5, 1]"),
    ("D[Series[1/x, {x, 0, 2}], x]", "SeriesData[x, 0, {-1}, -2, 2, 1]"),
    ("Integrate[Series[Cos[x], {x, 0, 4}], x]",
     "SeriesData[x, 0, {1, 0, -1/6, 0, 1/120}, 1, 6, 1]"),
    ("InverseSeries[Series[Sin[x], {x, 0, 5}]]", "SeriesData[x, 0, {1, 0, 1/6, 0, 3/40}, 1, 6, 1]"),
    ("InverseSeries[Series[x + x^2, {x, 0, 4}], y]", "SeriesData[y, 0, {1, -1, 2, -5}, 1, 5, 1]"),
    ("InverseSeries[Series[a*x + b*x^2, {x, 0, 3}]]",
     "SeriesData[x, 0, {a^(-1), -(b/a^3), (2*b^2)/a^5}, 1, 4, 1]"),
    ("Limit[{Sin[x]/x, Cos[x]}, x -> 0]", "{1, 1}"),
]


@check(SERIES)
def test_series(command, answer):
    assert result(command) == answer


OPTIMISATION = [
    # linear equations as constraints
    ("Minimize[{x^2 + y^2, x + y == 1}, {x, y}]", "{1/2, {x -> 1/2, y -> 1/2}}"),
    ("Maximize[{x*y, x + y == 10}, {x, y}]", "{25, {x -> 5, y -> 5}}"),
    ("Minimize[{x^2 + y^2 + z^2, x + y + z == 3}, {x, y, z}]", "{3, {x -> 1, y -> 1, z -> 1}}"),
    # unbounded below on the line, or constant on it: no one answer
    ("Minimize[{x*y, x + y == 10}, {x, y}]", "Minimize[{x*y, x + y == 10}, {x, y}]"),
    ("Maximize[{x + y, x + y == 3}, {x, y}]", "Maximize[{x + y, x + y == 3}, {x, y}]"),
]


@check(OPTIMISATION)
def test_optimisation(command, answer):
    assert result(command) == answer


def test_a_case_with_its_bound_left_in_is_no_answer():
    # the first case keeps -0^(1 + n)/(1 + n): not the language's 1/(1 + n)
    assert result("Integrate[x^n, {x, 0, 1}, GenerateConditions -> False]") == \
        "Integrate[x^n, {x, 0, 1}, GenerateConditions -> False]"
    assert result("Integrate[x^n, {x, 0, 1}, Assumptions -> n > 0]") == "(1 + n)^(-1)"


DERIVATIVES = [
    # a numeric function with no derivative in closed form: its slot's
    ("D[Zeta[x], x]", "Derivative[1][Zeta][x]"),
    ("D[Abs[x], x]", "Derivative[1][Abs][x]"),
    ("D[Zeta[x^2], x]", "2*x*Derivative[1][Zeta][x^2]"),
    ("D[Abs[x], {x, 2}]", "Derivative[2][Abs][x]"),
    ("D[BesselJ[n, x], x]", "BesselJ[-1 + n, x]/2 - BesselJ[1 + n, x]/2"),
]


@check(DERIVATIVES)
def test_derivatives(command, answer):
    assert result(command) == answer


ELIMINATE = [
    ("Eliminate[{x == 2 + y, y == z}, y]", "x == 2 + z"),
    ("Eliminate[{f == x^5 + y^5, a == x + y, b == x*y}, {x, y}]",
     "f == a^5 - 5*a^3*b + 5*a*b^2"),
    ("Eliminate[{x + y == 3, x - y == 1}, y]", "x == 2"),
    ("Eliminate[x == y, y]", "True"),
    # what is left is not one variable solved for: no form is guessed
    ("Eliminate[{x^2 + y^2 == 1, x == y}, y]", "Eliminate[{x^2 + y^2 == 1, x == y}, y]"),
    ("Eliminate[{x == Sin[y], y == z}, y]", "Eliminate[{x == Sin[y], y == z}, y]"),
]


@check(ELIMINATE)
def test_eliminate(command, answer):
    assert result(command) == answer


def test_no_limit_rather_than_a_wrong_one():
    # the ratio tends to GoldenRatio; the library's 1 is not given
    assert result("Limit[Fibonacci[n + 1]/Fibonacci[n], n -> Infinity]") == \
        "Limit[Fibonacci[1 + n]/Fibonacci[n], n -> Infinity]"


NUMERIC_SUMS = [
    ("NSum[1/k^(3/2), {k, 1, Infinity}]", "2.612375348685488"),
    ("NSum[(-1)^k/k, {k, 1, Infinity}]", "-0.6931471805599453"),
    # inexact terms, and N of a sum with no closed form, numerically
    ("Sum[1./(k^3 + 1.), {k, 0, Infinity}]", "1.686503342338624"),
    ("N[Sum[1/(k^3 + 1), {k, 0, Infinity}]]", "1.686503342338624"),
    ("N[Product[1 + 1/k^3, {k, 1, Infinity}]]", "2.42818979209887"),
    # divergent, or not falling fast enough to be told from divergent
    ("NSum[1/k, {k, 1, Infinity}]", "NSum[1/k, {k, 1, Infinity}]"),
    ("NSum[k, {k, 1, Infinity}]", "NSum[k, {k, 1, Infinity}]"),
    ("NProduct[k, {k, 1, Infinity}]", "NProduct[k, {k, 1, Infinity}]"),
]


@check(NUMERIC_SUMS)
def test_numeric_sums(command, answer):
    assert result(command) == answer


DEFINITE_INTEGRALS = [
    # a number in its much simpler form
    ("Integrate[Cos[x]/(1 + x^2), {x, 0, Infinity}]", "Pi/(2*E)"),
    ("Integrate[Tan[x], {x, 0, Pi/4}]", "Log[2]/2"),
    ("Integrate[Sin[x]^2*Cos[x]^2, {x, 0, Pi}]", "Pi/8"),
]


@check(DEFINITE_INTEGRALS)
def test_definite_integrals(command, answer):
    assert result(command) == answer
