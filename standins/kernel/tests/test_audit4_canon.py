"""Canonical forms of radicals and of exact and machine complex numbers as a
user of the language types them: each row is the answer the language
documents (version 6 where later ones differ)."""

from conftest import check, result


RADICALS = [
    # one number, one form: the two writings cancel and collect
    ("I/Sqrt[2] - (I/2)*Sqrt[2]", "0"),
    ("x*Sqrt[2]/2 - x/Sqrt[2]", "0"),
    ("Sqrt[2]/2 + 1/Sqrt[2]", "Sqrt[2]"),
    ("Sqrt[2]*I/2 + I/Sqrt[2]", "I*Sqrt[2]"),
    ("a*I*Sqrt[2]/2 + a*I/Sqrt[2]", "I*Sqrt[2]*a"),
    ("Sqrt[2]/2 + I*Sqrt[2]/2", "(1 + I)/Sqrt[2]"),
    ("(I*Sqrt[2])/2 === I/Sqrt[2]", "True"),
    # a root in the numerator takes in what its base shares with the
    # denominator, one in the denominator what it shares with the numerator
    ("Sqrt[3]/3", "1/Sqrt[3]"),
    ("2/Sqrt[2]", "Sqrt[2]"),
    ("3*Sqrt[2]/2", "3/Sqrt[2]"),
    ("Sqrt[2/3]/2", "1/Sqrt[6]"),
    ("Sqrt[5/6]/5", "1/Sqrt[30]"),
    ("2/Sqrt[6]", "Sqrt[2/3]"),
    ("2/(3*Sqrt[2])", "Sqrt[2]/3"),
    ("Sqrt[2]/4", "1/(2*Sqrt[2])"),
    ("Sqrt[6]/2", "Sqrt[3/2]"),
    # the same with a complex rational coefficient
    ("(I/2)*Sqrt[2]", "I/Sqrt[2]"),
    ("(-I/2)*Sqrt[2]", "(-I)/Sqrt[2]"),
    ("I*Sqrt[3]/3", "I/Sqrt[3]"),
    ("(2/3)*I*Sqrt[3]", "(2*I)/Sqrt[3]"),
    ("I*Sqrt[6]/2", "I*Sqrt[3/2]"),
    ("(1 + I)*Sqrt[2]/2", "(1 + I)/Sqrt[2]"),
    ("(2 + 2*I)/Sqrt[2]", "(1 + I)*Sqrt[2]"),
    ("(I/4)*Sqrt[2]", "(I/2)/Sqrt[2]"),
    ("I*2^(1/3)/2", "I/2^(2/3)"),
    # roots of negative rationals
    ("Sqrt[-2]/2", "I/Sqrt[2]"),
    ("Sqrt[-1/8]", "(I/2)/Sqrt[2]"),
    ("1/Sqrt[-2]", "(-I)/Sqrt[2]"),
]


# a root of a rational times positive constants stays one root, its
# square factors out; a symbol's root takes the rational apart
CONSTANT_ROOTS = [
    ("Sqrt[2 Pi]", "Sqrt[2*Pi]"),
    ("1/Sqrt[2 Pi]", "1/Sqrt[2*Pi]"),
    ("Sqrt[Pi/2]", "Sqrt[Pi/2]"),
    ("Sqrt[8 Pi]", "2*Sqrt[2*Pi]"),
    ("Sqrt[4 Pi]", "2*Sqrt[Pi]"),
    ("Sqrt[Pi/4]", "Sqrt[Pi]/2"),
    ("Sqrt[2 Pi] Sqrt[2 Pi]", "2*Pi"),
    ("D[Sqrt[2 Pi] x, x]", "Sqrt[2*Pi]"),
    ("E^(-x^2/2)/Sqrt[2 Pi]", "1/(E^(x^2/2)*Sqrt[2*Pi])"),
    ("Sqrt[2 x]", "Sqrt[2]*Sqrt[x]"),
    ("Sqrt[2/Pi]", "Sqrt[2/Pi]"),
    # and the answers the library gives as separate roots are written so
    ("Integrate[Exp[-x^2/2], {x, -Infinity, Infinity}]", "Sqrt[2*Pi]"),
    ("Integrate[Exp[-2 x^2], {x, -Infinity, Infinity}]", "Sqrt[Pi/2]"),
    ("Integrate[Sin[x^2], {x, 0, Infinity}]", "Sqrt[Pi/2]/2"),
    ("Integrate[x^4 Exp[-x^2/2], {x, -Infinity, Infinity}]", "3*Sqrt[2*Pi]"),
]


@check(CONSTANT_ROOTS)
def test_constant_roots(command, answer):
    assert result(command) == answer


@check(RADICALS)
def test_radicals(command, answer):
    assert result(command) == answer


# the functions whose answers are built from such products give the one form
RADICAL_RESULTS = [
    ("Conjugate[I/Sqrt[2]]", "(-I)/Sqrt[2]"),
    ("Conjugate[(1 + I)/Sqrt[2]]", "(1 - I)/Sqrt[2]"),
    ("Expand[(1 + I)^2*Sqrt[2]/4]", "I/Sqrt[2]"),
    ("Simplify[I*Sqrt[2]/2]", "I/Sqrt[2]"),
    ("Together[1/Sqrt[2] + I/Sqrt[2]]", "(1 + I)/Sqrt[2]"),
    ("Solve[2*x^2 + 1 == 0, x]", "{{x -> (-I)/Sqrt[2]}, {x -> I/Sqrt[2]}}"),
    ("ComplexExpand[E^(I*Pi/4)]", "(1 + I)/Sqrt[2]"),
    ("D[Sqrt[2]*x^2*I/4, x]", "(I*x)/Sqrt[2]"),
]


# a root of I is a root of -1
ROOTS_OF_I = [
    ("Sqrt[I]", "(-1)^(1/4)"),
    ("Sqrt[-I]", "-(-1)^(3/4)"),
    ("I^(1/3)", "(-1)^(1/6)"),
    ("I^(3/2)", "(-1)^(3/4)"),
    ("Sqrt[I] + (-1)^(1/4)", "2*(-1)^(1/4)"),
    ("Solve[x^2 == I, x]", "{{x -> -(-1)^(1/4)}, {x -> (-1)^(1/4)}}"),
]


@check(ROOTS_OF_I)
def test_roots_of_i(command, answer):
    assert result(command) == answer


@check(RADICAL_RESULTS)
def test_radical_results(command, answer):
    assert result(command) == answer


MACHINE_COMPLEX = [
    # a machine complex number keeps its zero imaginary part
    ("1. + 0. I", "1. + 0.*I"),
    ("FullForm[1. + 0. I]", "Complex[1., 0.]"),
    ("FullForm[0. I]", "Complex[0., 0.]"),
    ("Complex[1., 0]", "1."),
    ("(1. + I)*(1. - I)", "2. + 0.*I"),
    ("(2. + 3. I) - 3. I", "2. + 0.*I"),
    ("(1. + 0. I)^2", "1. + 0.*I"),
    ("N[Sqrt[-1]]^2", "-1. + 0.*I"),
    ("Exp[0. I]", "1. + 0.*I"),
    ("Sqrt[-4.]", "0. + 2.*I"),
    ("Head[1. + 0. I]", "Complex"),
    # and is the number it is
    ("Complex[1., 0.] == 1", "True"),
    ("Chop[1. + 0. I]", "1."),
    ("Re[1. + 0. I]", "1."),
    ("Im[1. + 0. I]", "0."),
    ("Abs[1. + 0. I]", "1."),
    ("Arg[-1. + 0. I]", "3.141592653589793"),
    ("Sign[3. + 4. I]", "0.6 + 0.8*I"),
    # a complex number is one term of a sum
    ("x + 1 + I", "(1 + I) + x"),
    ("x - 1 - I", "(-1 - I) + x"),
    ("x + 1.5 + 2. I", "(1.5 + 2.*I) + x"),
    ("x + 2 I", "2*I + x"),
    ("ToString[x + 1 + I]", "(1 + I) + x"),
]


@check(MACHINE_COMPLEX)
def test_machine_complex(command, answer):
    assert result(command) == answer


ORDER = [
    # a power or product inside a term ranks by its last factor's base
    ("-Sqrt[-Sin[t]^2] + Cos[t]", "Cos[t] - Sqrt[-Sin[t]^2]"),
    ("Sin[t] + Sqrt[-Cos[t]^2]", "Sqrt[-Cos[t]^2] + Sin[t]"),
    ("y + Sqrt[-x]", "Sqrt[-x] + y"),
    # the order Plus and Times use is the one OrderedQ tests
    ("OrderedQ[{1, 2}]", "True"),
    ("OrderedQ[{b, a}]", "False"),
    ("OrderedQ[{a, b, b}]", "True"),
    ("OrderedQ[{x, x^2}]", "True"),
    ("OrderedQ[{x^2, x}]", "False"),
    ("OrderedQ[{Sqrt[x], x}]", "True"),
    ("OrderedQ[f[b, a]]", "False"),
    ("OrderedQ[{}]", "True"),
    ("OrderedQ[List @@ (Cos[t] + Sin[t] + t^2 + 3)]", "True"),
]


@check(ORDER)
def test_order(command, answer):
    assert result(command) == answer


BIG_ZERO = [
    # an exact zero stays exact; an inexact one has an accuracy and no
    # significant digits
    ("N[0, 20]", "0"),
    ("InputForm[0``20]", "0``20."),
    ("Precision[0``20]", "0."),
    ("Precision[N[1, 20] - 1]", "0."),
    ("Accuracy[0``20]", "20."),
    ("Precision[0.]", "MachinePrecision"),
]


@check(BIG_ZERO)
def test_big_zero(command, answer):
    assert result(command) == answer
