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
    # the assumptions pick the case
    ("Simplify[Piecewise[{{x, x > 0}, {-x, x <= 0}}], x > 0]", "x"),
    ("Refine[Piecewise[{{x, x > 0}, {-x, x <= 0}}], x < -1]", "-x"),
    ("Simplify[Piecewise[{{x^2 + 2 x + 1, x > 0}, {-x, x <= 0}}], x > 1]", "(1 + x)^2"),
    # a chain of mixed comparisons is a condition and an assumption like any other
    ("Integrate[Piecewise[{{1, 0 < x <= 1}}], {x, -1, 2}]", "1"),
    ("Simplify[x > 0, 0 < x <= 1]", "True"),
    ("Simplify[x > 1, 0 < x <= 1]", "False"),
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
    # a power with a symbolic exponent is a power of its own
    ("Coefficient[x^(n + 1) + x, x]", "1"),
    ("Coefficient[a x^n + b, x, n]", "a"),
    ("Coefficient[x/(1 + x), x]", "(1 + x)^(-1)"),
    ("Collect[a Sin[x] + b Sin[x] + c, Sin[x]]", "c + (a + b)*Sin[x]"),
    ("Collect[a x^(n + 1) + b x^(n + 1) + c, x]", "c + (a + b)*x^(1 + n)"),
    ("Collect[a x^(n + 1) + b x, x]", "b*x + a*x^(1 + n)"),
    ("Collect[a x + b/x + c x + d/x, x]", "(b + d)/x + (a + c)*x"),
]


@check(FORMS_AS_VARIABLES)
def test_forms_as_variables(command, answer):
    assert result(command) == answer


def test_a_form_is_no_invalid_variable(k):
    assert k.messages("Coefficient[2 Sin[x]^2 + 3 Sin[x], Sin[x]]") == []


FACTORING = [
    ("Factor[x^2 + 1, GaussianIntegers -> True]", "(-I + x)*(I + x)"),
    ("Factor[x^4 - 1, GaussianIntegers -> True]", "(-1 + x)*(-I + x)*(I + x)*(1 + x)"),
    ("Factor[x^2 + 1, Extension -> I]", "(-I + x)*(I + x)"),
    # modulo a prime, the coefficients as residues 0..p-1
    ("Factor[x^2 + 1, Modulus -> 2]", "(1 + x)^2"),
    ("Factor[x^3 + 1, Modulus -> 3]", "(1 + x)^3"),
    ("Factor[2 x^2 + 1, Modulus -> 3]", "2*(1 + x)*(2 + x)"),
    ("Factor[x^4 + 1, Modulus -> 5]", "(2 + x^2)*(3 + x^2)"),
    ("FactorList[x^2 - 1]", "{{1, 1}, {-1 + x, 1}, {1 + x, 1}}"),
    ("FactorList[1 - x^2]", "{{-1, 1}, {-1 + x, 1}, {1 + x, 1}}"),
    ("FactorList[2 x^2 - 2]", "{{2, 1}, {-1 + x, 1}, {1 + x, 1}}"),
    ("FactorList[x^3 - 6 x^2 + 11 x - 6]", "{{1, 1}, {-3 + x, 1}, {-2 + x, 1}, {-1 + x, 1}}"),
    ("FactorList[24]", "{{24, 1}}"),
    ("Expand[(x + 1)^2, Modulus -> 2]", "1 + x^2"),
    ("Expand[(x + y)^3, Modulus -> 3]", "x^3 + y^3"),
    ("PolynomialMod[x^2 + 3 x + 5, 2]", "1 + x + x^2"),
    ("PolynomialMod[3 x^2 + 7, 5]", "2 + 3*x^2"),
    ("PolynomialMod[-3 x + 4 y, 3]", "y"),
    ("PolynomialMod[x^4, x^2 + 1]", "1"),
    ("PolynomialMod[x^3 + 1, x + 1]", "0"),
    ("PolynomialLCM[(1 + x)^2 (2 + x) (4 + x), (1 + x) (2 + x) (3 + x)]",
     "(1 + x)^2*(2 + x)*(3 + x)*(4 + x)"),
    ("PolynomialLCM[x, x + 1, x - 1]", "(-1 + x)*x*(1 + x)"),
]


@check(FACTORING)
def test_factoring(command, answer):
    assert result(command) == answer


BASES_AND_TERMS = [
    ("GroebnerBasis[{x^2 - 2 y^2, x y - 3}, {x, y}]", "{-9 + 2*y^4, 3*x - 2*y^3}"),
    ("GroebnerBasis[{x^2 + y^2 - 1, x - y}, {x, y}]", "{-1 + 2*y^2, x - y}"),
    ("GroebnerBasis[{x + y, x - y}, {x, y}]", "{y, x}"),
    ("GroebnerBasis[{x^2 + y == 1, x - y == 0}, {x, y}]", "{-1 + y + y^2, x - y}"),
    ("GroebnerBasis[{1, x}, {x}]", "{1}"),
    ("CoefficientRules[x^2 + 2 x y + 3, {x, y}]", "{{2, 0} -> 1, {1, 1} -> 2, {0, 0} -> 3}"),
    ("CoefficientRules[(x + 1)^3, x]", "{{3} -> 1, {2} -> 3, {1} -> 3, {0} -> 1}"),
    ("CoefficientRules[x^2 + y]", "{{2, 0} -> 1, {0, 1} -> 1}"),
    ("CoefficientRules[0, x]", "{}"),
]


@check(BASES_AND_TERMS)
def test_bases_and_terms(command, answer):
    assert result(command) == answer


# where the option or the modulus asks for what is not done here, the call
# stays as it is rather than ignoring it
UNDONE = [
    ("Factor[x^2 - 2, Extension -> Sqrt[2]]", "Factor[-2 + x^2, Extension -> Sqrt[2]]"),
    ("Factor[x^2 - 1, Foo -> 1]", "Factor[-1 + x^2, Foo -> 1]"),
    ("Expand[(x + 1)^2/x, Modulus -> 2]", "Expand[(1 + x)^2/x, Modulus -> 2]"),
    ("PolynomialMod[x^2, 2 x + 1]", "PolynomialMod[x^2, 1 + 2*x]"),
    ("PolynomialLCM[x^2 - 1, x^2 + 2 x + 1]", "PolynomialLCM[-1 + x^2, 1 + 2*x + x^2]"),
]


@check(UNDONE)
def test_left_as_it_is(k, command, answer):
    assert k.result(command) == answer and k.messages(command) == []


POWER_EXPAND = [
    ("PowerExpand[(a b)^c]", "a^c*b^c"),
    ("PowerExpand[((a b)^c)^d]", "a^(c*d)*b^(c*d)"),
    ("PowerExpand[Sqrt[a^2 b^4]]", "a*b^2"),
    ("PowerExpand[Sqrt[a/b]]", "Sqrt[a]/Sqrt[b]"),
    ("PowerExpand[Log[x^n]]", "n*Log[x]"),
]


@check(POWER_EXPAND)
def test_power_expand(command, answer):
    assert result(command) == answer


ELEMENTS_AND_ASSUMPTIONS = [
    ("Element[2, Integers]", "True"),
    ("Element[Pi, Reals]", "True"),
    ("Element[Sqrt[2], Rationals]", "False"),
    ("Element[I, Reals]", "False"),
    ("Element[2., Integers]", "False"),
    ("Element[{3, 5}, Primes]", "True"),
    ("Element[{1, 2.5}, Integers]", "False"),
    ("Element[x, Reals]", "Element[x, Reals]"),
    ("Assuming[x > 0, Simplify[Sqrt[x^2]]]", "x"),
    ("Assuming[x < 0, Refine[Sqrt[x^2]]]", "-x"),
    ("Assuming[x > 0, Assuming[y > 0, Simplify[Sqrt[x^2 y^2]]]]", "x*y"),
    ("Assuming[Element[n, Integers], Simplify[Sin[n Pi]]]", "0"),
    ("$Assumptions", "True"),
    ("Assuming[x > 0, $Assumptions]", "x > 0"),
    ("$Assumptions = x > 0; Simplify[Sqrt[x^2]]", "x"),
]


@check(ELEMENTS_AND_ASSUMPTIONS)
def test_elements_and_assumptions(command, answer):
    assert result(command) == answer


def test_assuming_ends_with_its_expression(k):
    k.enter("Assuming[x > 0, 1]")
    assert k.result("Simplify[Sqrt[x^2]]") == "Sqrt[x^2]"


EQUIVALENT = [
    ("Equivalent[a, b]", "Equivalent[a, b]"),
    ("Equivalent[b, a]", "Equivalent[a, b]"),
    ("Equivalent[True, False]", "False"),
    ("Equivalent[False, False]", "True"),
    ("Equivalent[True, x]", "x"),
    ("Equivalent[False, x, y]", "!x && !y"),
    ("Equivalent[a, a]", "True"),
    ("LogicalExpand[Equivalent[a, b]]", "a && b || !a && !b"),
]


@check(EQUIVALENT)
def test_equivalent(command, answer):
    assert result(command) == answer


TRIGONOMETRIC_FORMS = [
    # reduced to the end: no power of a cosine of a multiple left
    ("TrigReduce[Cos[x]^4]", "(3 + 4*Cos[2*x] + Cos[4*x])/8"),
    ("TrigReduce[Sin[x]^4]", "(3 - 4*Cos[2*x] + Cos[4*x])/8"),
    ("TrigReduce[Sin[x]^2 Cos[x]^2]", "(1 - Cos[4*x])/8"),
    ("TrigReduce[Cosh[x]^2]", "(1 + Cosh[2*x])/2"),
    ("TrigReduce[Sinh[x]^2]", "(-1 + Cosh[2*x])/2"),
    ("TrigReduce[Sinh[x] Cosh[x]]", "Sinh[2*x]/2"),
    ("TrigReduce[Cosh[x]^3]", "(3*Cosh[x] + Cosh[3*x])/4"),
    ("TrigToExp[ArcSin[x]]", "(-I)*Log[I*x + Sqrt[1 - x^2]]"),
    ("TrigToExp[ArcCos[x]]", "Pi/2 + I*Log[I*x + Sqrt[1 - x^2]]"),
    ("TrigToExp[ArcTan[x]]", "(I/2)*Log[1 - I*x] - (I/2)*Log[1 + I*x]"),
    ("TrigToExp[ArcSinh[x]]", "Log[x + Sqrt[1 + x^2]]"),
    ("TrigToExp[ArcCosh[x]]", "Log[x + Sqrt[-1 + x]*Sqrt[1 + x]]"),
    ("TrigToExp[ArcTanh[x]]", "-Log[1 - x]/2 + Log[1 + x]/2"),
]


@check(TRIGONOMETRIC_FORMS)
def test_trigonometric_forms(command, answer):
    assert result(command) == answer


EXPANDED_AND_SPLIT = [
    # an inexact coefficient is multiplied as numbers multiply
    ("Expand[(x + 1.5)^2]", "2.25 + 3.*x + x^2"),
    ("Expand[(2. x + 1)^2]", "1 + 4.*x + 4.*x^2"),
    ("Numerator[{1/2, x/y}]", "{1, x}"),
    ("Denominator[{1/2, x/y}]", "{2, y}"),
]


@check(EXPANDED_AND_SPLIT)
def test_expanded_and_split(command, answer):
    assert result(command) == answer


SIMPLER_FORMS = [
    ("Simplify[a && !a]", "False"),
    ("Simplify[a || !a]", "True"),
    ("Simplify[a || (a && b)]", "a"),
    ("Simplify[Implies[a, b] && a]", "a && b"),
    ("Simplify[a && b]", "a && b"),
    ("Simplify[Erf[x] + Erfc[x]]", "1"),
    ("Simplify[ArcSin[x] + ArcCos[x]]", "Pi/2"),
    ("Simplify[Erfc[x]]", "Erfc[x]"),
    # nested radicals come apart
    ("FullSimplify[Sqrt[5 + 2 Sqrt[6]]]", "Sqrt[2] + Sqrt[3]"),
    ("FullSimplify[Sqrt[3 + 2 Sqrt[2]]]", "1 + Sqrt[2]"),
]


@check(SIMPLER_FORMS)
def test_simpler_forms(command, answer):
    assert result(command) == answer


FUNCTION_EXPAND = [
    ("FunctionExpand[Binomial[n, 2]]", "((-1 + n)*n)/2"),
    ("FunctionExpand[Pochhammer[a, 3]]", "a*(1 + a)*(2 + a)"),
    ("FunctionExpand[Beta[a, b]]", "(Gamma[a]*Gamma[b])/Gamma[a + b]"),
    ("FunctionExpand[Binomial[n, k]]", "Binomial[n, k]"),
    ("FunctionExpand[Sin[x]]", "Sin[x]"),
]


@check(FUNCTION_EXPAND)
def test_function_expand(command, answer):
    assert result(command) == answer


UNDER_ASSUMPTIONS = [
    # a comparison the assumed bounds decide
    ("Simplify[x > 0, x > 1]", "True"),
    ("Refine[x < 0, x > 1]", "False"),
    ("Simplify[x <= 1, x > 1]", "False"),
    ("Simplify[x >= 1, x > 1]", "True"),
    ("Simplify[x < 5, 0 < x < 3]", "True"),
    ("Simplify[x > Pi, x > 4]", "True"),
    ("Simplify[x > 2, x > 1]", "x > 2"),
    ("Simplify[x > 0, y > 1]", "x > 0"),
    # comparisons of one symbol with numbers as the interval they leave
    ("Simplify[x > 2 && x > 3]", "x > 3"),
    ("Simplify[x > 1 && x < 3]", "1 < x < 3"),
    ("Simplify[x >= 1 && x < 3]", "1 <= x < 3"),
    ("Simplify[x > 3 && x < 2]", "False"),
    ("Simplify[x < 5 && x < Pi]", "x < Pi"),
    ("Simplify[x > 0 && y > 0]", "x > 0 && y > 0"),
    # x != 0 does not make x real
    ("Simplify[Sqrt[x^2], x != 0]", "Sqrt[x^2]"),
    # an assumption of no use does not stop the simplification
    ("Simplify[(x^2 - 1)/(x - 1), a == 1]", "1 + x"),
]


@check(UNDER_ASSUMPTIONS)
def test_under_assumptions(command, answer):
    assert result(command) == answer


LISTS_ARE_NO_CONSTANTS = [
    # Coefficient and Exponent are Listable
    ("Coefficient[{x, 2 x}, x]", "{1, 2}"),
    ("Exponent[{x^2, x^3}, x]", "{2, 3}"),
    # elsewhere a list with the variable in it is not taken for a constant
    ("PolynomialQuotient[{x^2, x^3}, x, x]", "PolynomialQuotient[{x^2, x^3}, x, x]"),
    ("Resultant[{x^2}, x - 1, x]", "Resultant[{x^2}, -1 + x, x]"),
    ("Discriminant[{x^2 - 1}, x]", "Discriminant[{-1 + x^2}, x]"),
    ("PolynomialGCD[{x^2, x}, x]", "PolynomialGCD[{x^2, x}, x]"),
    ("FactorList[{x^2 - 1}]", "FactorList[{-1 + x^2}]"),
]


@check(LISTS_ARE_NO_CONSTANTS)
def test_lists_are_no_constants(command, answer):
    assert result(command) == answer


GCD_FORMS = [
    # the divisor in the form the arguments are written in
    ("PolynomialGCD[(1 + x)^2 (2 + x) (4 + x), (1 + x) (2 + x) (3 + x)]", "(1 + x)*(2 + x)"),
    ("PolynomialGCD[x^4 - 1, x^2 - 1]", "-1 + x^2"),
    ("PolynomialGCD[x^2 + 2 x y + y^2, x^3 + y^3]", "x + y"),
    ("PolynomialGCD[6 x^2, 4 x]", "2*x"),
    ("PolynomialGCD[x, y]", "1"),
    ("PolynomialGCD[x^2 + x]", "x + x^2"),
    ("PolynomialGCD[x^2 + x, x^3 + x^2]", "x + x^2"),
]


@check(GCD_FORMS)
def test_gcd_forms(command, answer):
    assert result(command) == answer


EXPAND_ALL = [
    ("ExpandAll[Sin[(x + 1)^2]]", "Sin[1 + 2*x + x^2]"),
    ("ExpandAll[Log[(a + b)^2]]", "Log[a^2 + 2*a*b + b^2]"),
    ("ExpandAll[(1 + x)^2/(1 - x)^2]",
     "(1 - 2*x + x^2)^(-1) + (2*x)/(1 - 2*x + x^2) + x^2/(1 - 2*x + x^2)"),
    ("ExpandAll[x (y + 1) + f[(a + b) c]]", "x + x*y + f[a*c + b*c]"),
]


@check(EXPAND_ALL)
def test_expand_all(command, answer):
    assert result(command) == answer


ROOTS = [
    # a rational root is the number, one of a quadratic factor its radical
    ("Root[#^2 - 2 # + 1 &, 1]", "1"),
    ("Root[#^3 - # &, 2]", "0"),
    ("Root[(# - 1)^2 (# - 2) &, 2]", "1"),
    ("Root[#^3 - 2 # &, 3]", "Sqrt[2]"),
    ("Root[#^3 - 2 &, 1]", "Root[-2 + #1^3 & , 1]"),
    ("RootReduce[Sqrt[2] + Sqrt[3]]", "Root[1 - 10*#1^2 + #1^4 & , 4]"),
    ("RootReduce[2^(1/3) + 1]", "Root[-3 + 3*#1 - 3*#1^2 + #1^3 & , 1]"),
    ("RootReduce[(Sqrt[2] + 1)^2 - 2 Sqrt[2]]", "3"),
    ("ToRadicals[1/2 + Sqrt[5]/2]", "1/2 + Sqrt[5]/2"),
]


@check(ROOTS)
def test_roots(command, answer):
    assert result(command) == answer


INEQUALITY = [
    ("Inequality[1, Less, 2, LessEqual, 2]", "True"),
    ("Inequality[3, Less, 2, Less, x]", "False"),
    ("Inequality[1, Less, x, LessEqual, 3]", "1 < x <= 3"),
    ("Inequality[1, Less, x, LessEqual, 3] /. x -> 2", "True"),
    # decided links at the ends go; a chain of one kind is that comparison
    ("Inequality[-Pi, Less, 0, LessEqual, a]", "0 <= a"),
    ("Inequality[x, Less, 1, Less, 2]", "x < 1"),
    ("Inequality[x, Less, y, Less, z]", "x < y < z"),
]


@check(INEQUALITY)
def test_inequality(command, answer):
    assert result(command) == answer


NOT_MULTIPLIED_OUT = [
    # a high power of a sum is simplest as it is; the library would have
    # multiplied it out until the memory ran out
    ("Simplify[(x + 1)^(10^6)]", "(1 + x)^1000000"),
    ("FullSimplify[(x + 1)^(10^6) + 1]", "1 + (1 + x)^1000000"),
    ("Simplify[(x^2 - 1)^40/(x - 1)^40]", "(1 + x)^40"),
    # what is no rational function comes back from Apart as it is
    ("Apart[x^(1/3) - 1, x]", "-1 + x^(1/3)"),
    ("Apart[x^2.5 + 1, x]", "1 + x^2.5"),
    # in a form as in a variable
    ("Apart[1/(Sin[x]^2 - 1), Sin[x]]", "1/(2*(-1 + Sin[x])) - 1/(2*(1 + Sin[x]))"),
]


@check(NOT_MULTIPLIED_OUT)
def test_not_multiplied_out(command, answer):
    assert result(command) == answer


COMPLEX_EXPAND = [
    ("ComplexExpand[2^(I x)]", "Cos[x*Log[2]] + I*Sin[x*Log[2]]"),
    ("ComplexExpand[3^(a + I b)]", "3^a*Cos[b*Log[3]] + I*3^a*Sin[b*Log[3]]"),
    ("ComplexExpand[2^x]", "2^x"),
]


@check(COMPLEX_EXPAND)
def test_complex_expand(command, answer):
    assert result(command) == answer


TRIG_FACTOR = [
    ("TrigFactor[Sin[x] + Sin[y]]", "2*Cos[x/2 - y/2]*Sin[x/2 + y/2]"),
    ("TrigFactor[Sin[x] - Sin[y]]", "2*Cos[x/2 + y/2]*Sin[x/2 - y/2]"),
    ("TrigFactor[Cos[x] + Cos[y]]", "2*Cos[x/2 - y/2]*Cos[x/2 + y/2]"),
    ("TrigFactor[Cos[x] - Cos[y]]", "-2*Sin[x/2 - y/2]*Sin[x/2 + y/2]"),
    ("TrigFactor[Sin[x] + Cos[y]]", "Cos[y] + Sin[x]"),
]


@check(TRIG_FACTOR)
def test_trig_factor(command, answer):
    assert result(command) == answer


def test_apart_names_a_bad_variable(k):
    assert k.result("Apart[1/(x^2 - 1), 2]") == "Apart[(-1 + x^2)^(-1), 2]"
    assert [m for _, m in k.messages("Apart[1/(x^2 - 1), 2]")] == ["ivar"]


CANCEL = [
    # each term of a sum on its own, none brought over a common denominator
    ("Cancel[a/b + c/d]", "a/b + c/d"),
    ("Cancel[(x^2 + 2 x + 1)/(x + 1) + 1/x]", "1 + x^(-1) + x"),
    ("Cancel[(x^2 - 1)/(x - 1) + (x^2 - 4)/(x - 2)]", "3 + 2*x"),
    ("Cancel[(x - y)/(x^2 - y^2)]", "(x + y)^(-1)"),
]


@check(CANCEL)
def test_cancel(command, answer):
    assert result(command) == answer


EXPONENT = [
    # every term counts, a constant one with 0; a symbolic power too
    ("Exponent[1 + x^(-2), x]", "0"),
    ("Exponent[x^(n + 1) + x, x]", "Max[1, 1 + n]"),
    ("Exponent[x^n + x^2, x]", "Max[2, n]"),
    ("Exponent[x^2 + x^(-3), x, Min]", "-3"),
    ("Exponent[a x^2 + b x^3, x, List]", "{2, 3}"),
    ("Exponent[(x + 1)^3/x, x]", "2"),
    ("Exponent[x^2 Sin[x], x]", "2"),
    ("Exponent[0, x]", "-Infinity"),
]


@check(EXPONENT)
def test_exponent(command, answer):
    assert result(command) == answer


POLYNOMIAL_TESTS_AND_FORMS = [
    ("PolynomialQ[(x + 1)^3, x]", "True"),
    ("PolynomialQ[x^2 + Sin[y], x]", "True"),
    ("PolynomialQ[x^2 + y x, {x, y}]", "True"),
    ("PolynomialQ[1/x, x]", "False"),
    ("PolynomialQ[Sqrt[x] + 1, x]", "False"),
    ("PolynomialQ[x^n, x]", "False"),
    ("Decompose[x^4 + x^2 + 1, x]", "{1 + x + x^2, x^2}"),
    ("Decompose[x^3 + x + 1, x]", "{1 + x + x^3}"),
    ("HornerForm[x^3 + 2 x + 1]", "1 + x*(2 + x^2)"),
    ("HornerForm[a x^2 + b x + c, x]", "c + x*(b + a*x)"),
]


@check(POLYNOMIAL_TESTS_AND_FORMS)
def test_polynomial_tests_and_forms(command, answer):
    assert result(command) == answer
