"""The language's printed forms of algebraic results and the algebra
functions people reach for. Each row is the text the language documents."""
import pytest

from conftest import Recorder, check, result
from qelm_kernel.session import Session


FORMS = [
    # the minus of a whole product or quotient takes it in parentheses
    ("a d - b c", "-(b*c) + a*d"),
    ("-b/c", "-(b/c)"),
    ("D[Cos[x]/x, x]", "-(Cos[x]/x^2) - Sin[x]/x"),
    ("-1/(1 + x^2)", "-(1 + x^2)^(-1)"),
    ("-x^2", "-x^2"),
    ("a - b c", "a - b*c"),
    # a rational coefficient keeps its sign on the numerator
    ("-x/3", "-x/3"),
    ("-a b/3", "-(a*b)/3"),
    ("-2 x/3", "(-2*x)/3"),
    ("-2/x", "-2/x"),
    # a power with a negative exponent, numeric or not, goes below the line
    ("C[1]/E^x", "C[1]/E^x"),
    ("a x^-n", "a/x^n"),
    ("a x^-1.5", "a/x^1.5"),
    ("-a x^-n", "-(a/x^n)"),
    ("E^-x", "E^(-x)"),
    # a complex coefficient with a sign or a product is kept whole
    ("-I x", "(-I)*x"),
    ("2 I x", "(2*I)*x"),
    ("2 I/x", "(2*I)/x"),
    ("E^(-I x)", "E^((-I)*x)"),
    ("x - I y", "x - I*y"),
    ("-1.5 x/y", "(-1.5*x)/y"),
    ("x^-n", "x^(-n)"),
    # a power as an exponent: no parentheses, the operator groups to the right
    ("a^(1/p)", "a^p^(-1)"),
    ("a^(b^c)", "a^b^c"),
    ("(a^b)^c", "(a^b)^c"),
    # radicals stay in the denominator
    ("Sqrt[2]/4", "1/(2*Sqrt[2])"),
    ("3 Sqrt[2]/4", "3/(2*Sqrt[2])"),
    ("Sqrt[3]/6", "1/(2*Sqrt[3])"),
    ("Sqrt[2]/2", "1/Sqrt[2]"),
    ("Sqrt[2]/3", "Sqrt[2]/3"),
    ("x Sqrt[2]/4", "x/(2*Sqrt[2])"),
    ("Integrate[1/(x^2 + 2), x]", "ArcTan[x/Sqrt[2]]/Sqrt[2]"),
    # a product's factors in the canonical order: -1 + x before x, 1 + x after
    ("Factor[x^3 - x]", "(-1 + x)*x*(1 + x)"),
    ("(a + b) x", "(a + b)*x"),
    ("x (2 + x)", "x*(2 + x)"),
    ("(x - 2) x^2", "(-2 + x)*x^2"),
    ("Collect[3 + a x^2 + b x^2 + c x, x]", "3 + c*x + (a + b)*x^2"),
    # chains of inequalities lose the comparisons that are decided
    ("-Pi < 0 <= a", "0 <= a"),
    ("1 < 2 < x", "2 < x"),
    ("x < 1 < 2", "x < 1"),
    ("a < b < 3 < 4", "a < b < 3"),
    ("Pi > 3 > x", "3 > x"),
    ("x < 2 < 1", "False"),
    ("x == 1 == 1", "x == 1"),
    ("x == 1 == 2", "False"),
    ("x < 1 < 2 < y", "x < 1 < 2 < y"),
    ("1 < x < 1", "1 < x < 1"),
    # a quotient of trigonometric functions is the third one
    ("1/Sin[x]", "Csc[x]"),
    ("Sin[x]/Cos[x]", "Tan[x]"),
    ("Cos[x]/Sin[x]", "Cot[x]"),
    ("1/Cos[x]^2", "Sec[x]^2"),
    ("1/Tan[x]", "Cot[x]"),
    ("Sin[x]^2/Cos[x]^2", "Tan[x]^2"),
    ("Sin[x]^3/Cos[x]", "Sin[x]^2*Tan[x]"),
    ("Sin[x]/Cos[x]^3", "Sec[x]^2*Tan[x]"),
    ("Sinh[x]/Cosh[x]", "Tanh[x]"),
    ("1/Sqrt[Sin[x]]", "1/Sqrt[Sin[x]]"),
    ("Sin[x]/Cos[y]", "Sec[y]*Sin[x]"),
    ("D[Log[Sin[x]], x]", "Cot[x]"),
    ("Integrate[Sec[x]^2, x]", "Tan[x]"),
    ("D[Tan[x], {x, 2}]", "2*Sec[x]^2*Tan[x]"),
]


DERIVATIVES = [
    # the sum, product, power and chain rules, with no expansion after them
    ("D[x^n, {x, 2}]", "(-1 + n)*n*x^(-2 + n)"),
    ("D[x^n, x]", "n*x^(-1 + n)"),
    ("D[x^2 Sin[x], x]", "x^2*Cos[x] + 2*x*Sin[x]"),
    ("D[x^x, x]", "x^x*(1 + Log[x])"),
    ("D[Sqrt[x], x]", "1/(2*Sqrt[x])"),
    ("D[2^x, x]", "2^x*Log[2]"),
    ("D[Sin[x^2], x]", "2*x*Cos[x^2]"),
    ("D[Log[1 + x^2], x]", "(2*x)/(1 + x^2)"),
    ("D[Tan[x], x]", "Sec[x]^2"),
    ("D[ArcTan[x], x]", "(1 + x^2)^(-1)"),
    ("D[ArcSin[x], x]", "1/Sqrt[1 - x^2]"),
    ("D[ArcCos[x], x]", "-(1/Sqrt[1 - x^2])"),
    ("D[Sqrt[1 - x^2], x]", "-(x/Sqrt[1 - x^2])"),
    ("D[Csc[x], x]", "-(Cot[x]*Csc[x])"),
    ("D[(x^2 + 1)^3, x]", "6*x*(1 + x^2)^2"),
    ("D[Exp[-x^2], x]", "(-2*x)/E^x^2"),
    ("D[x^2 y^3, x, y]", "6*x*y^2"),
    ("D[f[x^2], x]", "2*x*Derivative[1][f][x^2]"),
    ("D[x^2 == 1, x]", "2*x == 0"),
    ("D[Integrate[f[t], {t, 0, x}], x]", "f[x]"),
    ("D[Integrate[t^2, {t, x, x^2}], x]", "-x^2 + 2*x^5"),
    ("D[Erf[x], x]", "2/(E^x^2*Sqrt[Pi])"),
    # what the rules cannot see into is not taken for a constant
    ("D[Hold[x], x]", "D[Hold[x], x]"),
]


EXPAND = [
    # numerators multiplied out, each term over the denominator as it was
    ("Expand[(1 + x)^2/(2 + x)^2]", "(2 + x)^(-2) + (2*x)/(2 + x)^2 + x^2/(2 + x)^2"),
    ("Expand[(a + b)^2/c]", "a^2/c + (2*a*b)/c + b^2/c"),
    ("Expand[(1 + x)^2 E^(-x)]", "E^(-x) + (2*x)/E^x + x^2/E^x"),
    ("Expand[(a + 1/b)^2]", "a^2 + b^(-2) + (2*a)/b"),
    ("Expand[(1 + Sqrt[x])^2]", "1 + 2*Sqrt[x] + x"),
    # not inside functions, nor powers other than positive integers
    ("Expand[Sin[(1 + x)^2]]", "Sin[(1 + x)^2]"),
    ("Expand[E^(x + y)]", "E^(x + y)"),
    ("Expand[(x + y)^(1/2)]", "Sqrt[x + y]"),
    ("Expand[Sin[2 x], Trig -> True]", "2*Cos[x]*Sin[x]"),
    # with a pattern, what is free of it stays as it is
    ("Expand[(x + 1)^2 (y + 1)^2, x]", "(1 + y)^2 + 2*x*(1 + y)^2 + x^2*(1 + y)^2"),
    ("Expand[(a + b)^2 + (x + y)^2, x]", "(a + b)^2 + x^2 + 2*x*y + y^2"),
    ("Expand[Cos[x + y], Trig -> True]", "Cos[x]*Cos[y] - Sin[x]*Sin[y]"),
    ("ExpandNumerator[(1 + x)^2/(1 + y)^2]", "(1 + 2*x + x^2)/(1 + y)^2"),
    ("ExpandDenominator[(1 + x)^2/(1 + y)^2]", "(1 + x)^2/(1 + 2*y + y^2)"),
    ("ExpandNumerator[(x - 1)^2 (x - 2)/((x - 3)^2 (x - 4))]",
     "(-2 + 5*x - 4*x^2 + x^3)/((-4 + x)*(-3 + x)^2)"),
    ("ExpandDenominator[(x - 1)^2 (x - 2)/((x - 3)^2 (x - 4))]",
     "((-2 + x)*(-1 + x)^2)/(-36 + 33*x - 10*x^2 + x^3)"),
    # angles taken apart by the addition theorems and de Moivre's formula
    ("TrigExpand[Cos[2 x]]", "Cos[x]^2 - Sin[x]^2"),
    ("TrigExpand[Cos[3 x]]", "Cos[x]^3 - 3*Cos[x]*Sin[x]^2"),
    ("TrigExpand[Sin[3 x]]", "3*Cos[x]^2*Sin[x] - Sin[x]^3"),
    ("TrigExpand[Cos[x - y]]", "Cos[x]*Cos[y] + Sin[x]*Sin[y]"),
    ("TrigExpand[Tan[2 x]]", "(2*Cos[x]*Sin[x])/(Cos[x]^2 - Sin[x]^2)"),
    ("TrigExpand[Cosh[2 x]]", "Cosh[x]^2 + Sinh[x]^2"),
    ("TrigExpand[Sin[2 x]^2]", "4*Cos[x]^2*Sin[x]^2"),
]


POLYNOMIALS = [
    ("CoefficientList[1 + x^2 y + 3 x y^2, {x, y}]", "{{1, 0, 0}, {0, 0, 3}, {0, 1, 0}}"),
    ("CoefficientList[(1 + x)^2 (2 + y), {x, y}]", "{{2, 1}, {4, 2}, {2, 1}}"),
    ("CoefficientList[1 + a x + x^3, x]", "{1, a, 0, 1}"),
    ("CoefficientList[0, x]", "{}"),
    ("Exponent[x^2 + a x^3, x, List]", "{2, 3}"),
    ("Exponent[1 + x^2 + a x^3, x, Min]", "0"),
    ("FactorTermsList[3 + 6 x + 3 x^2]", "{3, 1 + 2*x + x^2}"),
    ("FactorTermsList[x/2 + 1/3]", "{1/6, 2 + 3*x}"),
    ("FactorSquareFree[x^3 - x^2 - x + 1]", "(-1 + x)^2*(1 + x)"),
    ("PolynomialQuotientRemainder[x^3 + 1, x - 2, x]", "{4 + 2*x + x^2, 9}"),
    ("PolynomialQuotientRemainder[x^2, 2 x + 1, x]", "{-1/4 + x/2, 1/4}"),
    ("FactorTerms[2 x + 4]", "2*(2 + x)"),
    ("Collect[(1 + x + y)^2, x]", "1 + x^2 + 2*y + y^2 + x*(2 + 2*y)"),
    ("Collect[a x + b y + c x + d y, {x, y}]", "(a + c)*x + (b + d)*y"),
    ("Collect[(1 + a x)^2, x, Simplify]", "1 + 2*a*x + a^2*x^2"),
    # the parts of a fraction as it prints
    ("Denominator[a E^(-x)]", "E^x"),
    ("Numerator[a E^(-x)]", "a"),
    ("Denominator[x^(-1/2)]", "Sqrt[x]"),
    ("Resultant[(x - 1) (x - 2), x - 3, x]", "2"),
    ("Resultant[a x + b, c x + d, x]", "-(b*c) + a*d"),
    ("Discriminant[a x^2 + b x + c, x]", "b^2 - 4*a*c"),
    ("Discriminant[x^3 + p x + q, x]", "-4*p^3 - 27*q^2"),
    # what is not a polynomial stays as it is
    ("CoefficientList[x^(-1) + x, x]", "CoefficientList[x^(-1) + x, x]"),
    ("PolynomialQuotient[Sin[x], x, x]", "PolynomialQuotient[Sin[x], x, x]"),
    ("Discriminant[Sin[x], x]", "Discriminant[Sin[x], x]"),
]


SOLVE = [
    # each root of a quadratic as one fraction
    ("Solve[a x^2 + b x + c == 0, x]",
     "{{x -> (-b - Sqrt[b^2 - 4*a*c])/(2*a)}, {x -> (-b + Sqrt[b^2 - 4*a*c])/(2*a)}}"),
    ("Solve[x^2 + x - 1 == 0, x]", "{{x -> (-1 - Sqrt[5])/2}, {x -> (-1 + Sqrt[5])/2}}"),
    ("Solve[x^2 - 2 x - 1 == 0, x]", "{{x -> 1 - Sqrt[2]}, {x -> 1 + Sqrt[2]}}"),
    ("Solve[a x + b == 0, x]", "{{x -> -(b/a)}}"),
    # roots of unity as powers of -1
    ("Solve[x^3 == 1, x]", "{{x -> 1}, {x -> -(-1)^(1/3)}, {x -> (-1)^(2/3)}}"),
    ("Solve[x^2 - x + 1 == 0, x]", "{{x -> (-1)^(1/3)}, {x -> -(-1)^(2/3)}}"),
    ("Solve[x^4 == 1, x]", "{{x -> -1}, {x -> -I}, {x -> I}, {x -> 1}}"),
    ("Solve[x^5 == 1, x]",
     "{{x -> 1}, {x -> -(-1)^(1/5)}, {x -> (-1)^(2/5)}, {x -> -(-1)^(3/5)}, {x -> (-1)^(4/5)}}"),
    ("x^5 == 1 /. Solve[x^5 == 1, x]", "{True, True, True, True, True}"),
    ("Solve[{x + y == 1, x - y == a}, {x, y}]", "{{x -> (1 + a)/2, y -> (1 - a)/2}}"),
    ("Together[-1/2 - Sqrt[5]/2]", "(-1 - Sqrt[5])/2"),
    ("Together[2/x + 2/y]", "(2*(x + y))/(x*y)"),
    ("Roots[x^2 - 3 x + 2 == 0, x]", "x == 1 || x == 2"),
    ("Roots[(x - 1)^2 == 0, x]", "x == 1 || x == 1"),
    ("Roots[a x^2 + b x + c == 0, x]",
     "x == (-b - Sqrt[b^2 - 4*a*c])/(2*a) || x == (-b + Sqrt[b^2 - 4*a*c])/(2*a)"),
    ("Roots[2 x == 4, x]", "x == 2"),
    ("Roots[Sin[x] == 0, x]", "Roots[Sin[x] == 0, x]"),
]


MATRICES = [
    ("HilbertMatrix[3]", "{{1, 1/2, 1/3}, {1/2, 1/3, 1/4}, {1/3, 1/4, 1/5}}"),
    ("HilbertMatrix[{2, 3}]", "{{1, 1/2, 1/3}, {1/2, 1/3, 1/4}}"),
    ("HilbertMatrix[x]", "HilbertMatrix[x]"),
    ("CharacteristicPolynomial[{{1, 2}, {3, 4}}, x]", "-2 - 5*x + x^2"),
    ("CharacteristicPolynomial[{{1, 2, 0}, {3, 4, 0}, {0, 0, 5}}, x]", "-10 - 23*x + 10*x^2 - x^3"),
    ("CharacteristicPolynomial[{{a, b}, {c, d}}, x]", "-(b*c) + a*d - a*x - d*x + x^2"),
    ("Projection[{1, 2}, {3, 4}]", "{33/25, 44/25}"),
    ("Projection[{x, y}, {1, 0}]", "{x, 0}"),
    ("Projection[{1, 2}, {3, 4, 5}]", "Projection[{1, 2}, {3, 4, 5}]"),
]


SIMPLIFIED = [
    # what evaluates on its own
    ("E^(3 + I Pi)", "-E^3"),
    ("E^(x + I Pi/2)", "I*E^x"),
    ("I^I", "E^(-Pi/2)"),
    ("(-I)^I", "E^(Pi/2)"),
    ("Abs[-f]", "Abs[f]"),
    ("Abs[-2 x]", "2*Abs[x]"),
    ("Abs[I x]", "Abs[x]"),
    ("Abs[(1 + I) x]", "Sqrt[2]*Abs[x]"),
    ("!!a", "a"),
    ("!(a < b)", "a >= b"),
    ("!(a == b)", "a != b"),
    ("Complex[1, 2/3]", "1 + (2*I)/3"),
    ("Complex[1, 0]", "1"),
    ("Complex[1, 2.5]", "1. + 2.5*I"),
    ("Complex[a, 1]", "Complex[a, 1]"),
    # a power with a real exponent that is not an integer, by modulus and argument
    ("ComplexExpand[(a + I b)^n]",
     "(a^2 + b^2)^(n/2)*Cos[n*Arg[a + I*b]] + I*(a^2 + b^2)^(n/2)*Sin[n*Arg[a + I*b]]"),
    ("ComplexExpand[Sqrt[a + I b]]",
     "(a^2 + b^2)^(1/4)*Cos[Arg[a + I*b]/2] + I*(a^2 + b^2)^(1/4)*Sin[Arg[a + I*b]/2]"),
    ("ComplexExpand[a^n]", "(a^2)^(n/2)*Cos[n*Arg[a]] + I*(a^2)^(n/2)*Sin[n*Arg[a]]"),
    ("ComplexExpand[(1 + I)^n]", "2^(n/2)*Cos[(n*Pi)/4] + I*2^(n/2)*Sin[(n*Pi)/4]"),
    ("ComplexExpand[2^n]", "2^n"),
    ("ComplexExpand[Log[a + I b]]", "I*Arg[a + I*b] + Log[a^2 + b^2]/2"),
    ("ComplexExpand[Arg[a + I b]]", "ArcTan[a, b]"),
    ("ComplexExpand[(a + I b)^2]", "a^2 + (2*I)*a*b - b^2"),
]


TEX = [
    # traditional order: by degree, then the earlier variable first
    ("TeXForm[a d - b c]", "a d-b c"),
    ("TeXForm[1 + 2 x + x^2]", "x^2+2 x+1"),
    ("TeXForm[x^2 + x y + y^2]", "x^2+x y+y^2"),
]


SIMPLEST = [
    # Simplify gives the form with the fewest leaves, factored ones among them
    ("Simplify[x^2 + 2 x + 1]", "(1 + x)^2"),
    ("Simplify[x^2 + 2 x y + y^2]", "(x + y)^2"),
    ("Simplify[a x + a y]", "a*(x + y)"),
    ("Simplify[x^2 - 1]", "-1 + x^2"),
    ("Simplify[2 Sin[x] Cos[x]]", "Sin[2*x]"),
    ("FullSimplify[x^3 - 3 x^2 + 3 x - 1]", "(-1 + x)^3"),
    ("LeafCount[1 + a + b^2]", "6"),
    ("LeafCount[1/2]", "3"),
    ("LeafCount[1 + 2 I]", "3"),
]


SLOTS = [
    # the derivative of a function, with respect to its slots
    ("Sin'", "Cos[#1] & "),
    ("Sin'[x]", "Cos[x]"),
    ("Cos''[x]", "-Cos[x]"),
    ("Derivative[1][#^3 &]", "3*#1^2 & "),
    ("(#^3 &)'[2]", "12"),
    ("f[x_] := x^3; f'[y]", "3*y^2"),
    ("Derivative[0, 1][#1^2 #2 &][a, b]", "a^2"),
    ("Function[t, t^2]'[z]", "2*z"),
    ("g'[x]", "Derivative[1][g][x]"),
    ("Derivative[0][h]", "h"),
    ("D[f[x, y], x]", "Derivative[1, 0][f][x, y]"),
]


@check(FORMS + DERIVATIVES + EXPAND + POLYNOMIALS + SOLVE + MATRICES + SIMPLIFIED + SIMPLEST + SLOTS + TEX)
def test_input_form(command, answer):
    assert result(command) == answer


def _outputform():
    k = Recorder()
    k.session = Session(k._send, k._answer, text="OutputForm")
    return k


LAYOUTS = [
    ("a d - b c", ["-(b c) + a d"]),
    ("C[1]/E^x", ["C[1]",
                  "----",
                  "  x",
                  " E"]),
    ("-b/c", ["  b",
              "-(-)",
              "  c"]),
    ("-2 x/3", ["-2 x",
                "----",
                " 3"]),
    ("-1/(1 + x^2)", ["    1",
                      "-(------)",
                      "       2",
                      "  1 + x"]),
    ("D[x^n, {x, 2}]", ["            -2 + n",
                        "(-1 + n) n x"]),
    ("Solve[x^3 == 1, x]", ["                      1/3             2/3",
                            "{{x -> 1}, {x -> -(-1)   }, {x -> (-1)   }}"]),
    # a series by rising powers, with its order term
    ("Series[Sin[x], {x, 0, 5}]", ["     3    5",
                                   "    x    x         6",
                                   "x - -- + --- + O[x]",
                                   "    6    120"]),
    ("Series[Cos[x], {x, 0, 0}]", ["1 + O[x]"]),
    # a reciprocal in an exponent stays on the line
    ("a^(1/p)", [" 1/p",
                 "a"]),
    ("Sqrt[2]/4", ["    1",
                   "---------",
                   "2 Sqrt[2]"]),
]


@pytest.mark.parametrize("command,lines", LAYOUTS, ids=[r[0] for r in LAYOUTS])
def test_output_form(command, lines):
    assert _outputform().result(command) == "\n".join(lines)


IFUN = ("Solve::ifun: Inverse functions are being used by Solve, so some solutions may not be "
        "found; use Reduce for complete solution information.")

INVERSES = [
    # the unknown inside one function: its principal inverse, and the
    # negative of it for the even functions
    ("Solve[Sin[x] == 0, x]", "{{x -> 0}}"),
    ("Solve[Sin[x] == 1/2, x]", "{{x -> Pi/6}}"),
    ("Solve[Cos[x] == 0, x]", "{{x -> -Pi/2}, {x -> Pi/2}}"),
    ("Solve[Tan[x] == 1, x]", "{{x -> Pi/4}}"),
    ("Solve[E^x == 2, x]", "{{x -> Log[2]}}"),
    ("Solve[Sin[x] == a, x]", "{{x -> ArcSin[a]}}"),
    ("Solve[Sin[x]^2 == 1/4, x]", "{{x -> -Pi/6}, {x -> Pi/6}}"),
    ("Solve[Sin[2 x] == 1, x]", "{{x -> Pi/4}}"),
]


@check(INVERSES)
def test_solve_by_inverse_functions_warns(command, answer):
    k = Recorder()
    packets = k.enter(command)
    assert [a[0] for h, a in packets if h == "ReturnTextPacket"] == [answer]
    assert [a[0] for h, a in packets if h == "TextPacket"] == [IFUN]


def test_an_algebraic_equation_has_no_warning():
    k = Recorder()
    packets = k.enter("Solve[x^2 == 4, x]")
    assert [a[0] for h, a in packets if h == "TextPacket"] == []
