"""The everyday library, by topic: for each command the answer the language
documents (value, unevaluated form) and the messages it gives on the way."""
import pytest

from conftest import Recorder


def check(rows):
    """A table of (command, answer) or (command, answer, [messages])."""
    return pytest.mark.parametrize("row", rows, ids=[r[0] for r in rows])


def run(row):
    command, answer = row[0], row[1]
    k = Recorder()
    pk = k.enter(command)
    results = [a[0] for h, a in pk if h == "ReturnTextPacket"]
    messages = [(a[0].name, a[1]) for h, a in pk if h == "MessagePacket"]
    assert (results[-1] if results else None) == answer
    assert messages == [tuple(m.split("::")) for m in (row[2] if len(row) > 2 else [])]


LINEAR_ALGEBRA = [
    ("{{1,2},{3,4}} . {{5,6},{7,8}}", "{{19, 22}, {43, 50}}"),
    ("{1,2,3} . {4,5,6}", "32"),
    ("{{1,2},{3,4}} . {5,6}", "{17, 39}"),
    ("{5,6} . {{1,2},{3,4}}", "{23, 34}"),
    ("{a, b} . {c, d}", "a*c + b*d"),
    ("{1,2} . {1,2,3}", "{1, 2}.{1, 2, 3}", ["Dot::dotsh"]),
    ("Det[{{1,2},{3,4}}]", "-2"),
    ("Det[{{1,2,3},{4,5,6},{7,8,10}}]", "-3"),
    ("Det[{{1.,2.},{3.,4.}}]", "-2.0000000000000004"),
    ("Det[{{1,2},{3,4},{5,6}}]", "Det[{{1, 2}, {3, 4}, {5, 6}}]", ["Det::matsq"]),
    ("Inverse[{{1,2},{3,4}}]", "{{-2, 1}, {3/2, -1/2}}"),
    ("Inverse[{{1.,2.},{3.,4.}}]",
     "{{-1.9999999999999996, 0.9999999999999998}, {1.4999999999999998, -0.4999999999999999}}"),
    ("Inverse[{{1,2},{2,4}}]", "Inverse[{{1, 2}, {2, 4}}]", ["Inverse::sing"]),
    ("Transpose[{{1,2,3},{4,5,6}}]", "{{1, 4}, {2, 5}, {3, 6}}"),
    ("Transpose[{{1,2},{3}}]", "Transpose[{{1, 2}, {3}}]", ["Transpose::nmtx"]),
    ("IdentityMatrix[3]", "{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}"),
    ("DiagonalMatrix[{a, b}]", "{{a, 0}, {0, b}}"),
    ("Tr[{{1,2},{3,4}}]", "5"),
    ("MatrixPower[{{1,1},{1,0}}, 10]", "{{89, 55}, {55, 34}}"),
    ("MatrixPower[{{1,2},{3,4}}, -1]", "{{-2, 1}, {3/2, -1/2}}"),
    ("MatrixRank[{{1,2,3},{4,5,6},{7,8,9}}]", "2"),
    ("MatrixRank[{{1.,2.},{2.,4.}}]", "1"),
    ("NullSpace[{{1,2,3},{4,5,6},{7,8,9}}]", "{{1, -2, 1}}"),
    ("NullSpace[{{1,1,1}}]", "{{-1, 0, 1}, {-1, 1, 0}}"),
    ("NullSpace[{{1,0},{0,1}}]", "{}"),
    ("RowReduce[{{1,2,3},{4,5,6},{7,8,9}}]", "{{1, 0, -1}, {0, 1, 2}, {0, 0, 0}}"),
    ("RowReduce[{{2.,4.},{1.,3.}}]", "{{1., 0.}, {0., 1.}}"),
    ("LinearSolve[{{1,2},{3,4}}, {5,6}]", "{-4, 9/2}"),
    ("LinearSolve[{{1.,2.},{3.,4.}}, {5.,6.}]", "{-3.9999999999999987, 4.499999999999999}"),
    ("LinearSolve[{{1,1},{1,1}}, {2,2}]", "{2, 0}"),
    ("LinearSolve[{{1,2},{2,4}}, {1,1}]", "LinearSolve[{{1, 2}, {2, 4}}, {1, 1}]",
     ["LinearSolve::nosol"]),
    # eigenvalues by decreasing absolute value, the vectors in the same order
    ("Eigenvalues[{{1,2},{2,1}}]", "{3, -1}"),
    ("Eigenvectors[{{1,2},{2,1}}]", "{{1, 1}, {-1, 1}}"),
    ("Eigenvalues[{{2,0},{0,3}}]", "{3, 2}"),
    ("Eigenvalues[{{1,2},{3,4}}]", "{(5 + Sqrt[33])/2, (5 - Sqrt[33])/2}"),
    ("Eigenvectors[{{1,1},{0,1}}]", "{{1, 0}, {0, 0}}"),
    ("Eigenvalues[{{2.,1.},{1.,2.}}]", "{3., 1.}"),
    ("Eigenvectors[{{2.,1.},{1.,2.}}]",
     "{{0.7071067811865475, 0.7071067811865475}, {-0.7071067811865475, 0.7071067811865475}}"),
    ("Eigensystem[{{2,0},{0,1}}]", "{{2, 1}, {{1, 0}, {0, 1}}}"),
    ("Norm[{3,4}]", "5"),
    ("Norm[{x,y}]", "Sqrt[Abs[x]^2 + Abs[y]^2]"),
    ("Norm[{1,-2,3}, 1]", "6"),
    ("Norm[{1,-5,3}, Infinity]", "5"),
    ("Norm[{{1,2},{3,4}}]", "Sqrt[15 + Sqrt[221]]"),
    ("Norm[{{1,2},{3,4}}, \"Frobenius\"]", "Sqrt[30]"),
    ("Cross[{1,2,3},{4,5,6}]", "{-3, 6, -3}"),
    ("Outer[Times, {1,2}, {3,4}]", "{{3, 4}, {6, 8}}"),
    ("Inner[f, {a,b}, {c,d}, g]", "g[f[a, c], f[b, d]]"),
]


@check(LINEAR_ALGEBRA)
def test_linear_algebra(row):
    run(row)


LISTS = [
    ("Partition[{1,2,3,4,5}, 2]", "{{1, 2}, {3, 4}}"),
    ("Partition[{1,2,3,4,5}, 3, 1]", "{{1, 2, 3}, {2, 3, 4}, {3, 4, 5}}"),
    ("Position[{a, b, a, c}, a]", "{{1}, {3}}"),
    ("Position[{{1, 2}, {3, 1}}, 1]", "{{1, 1}, {2, 2}}"),
    ("Count[{1, 2, 1, 3}, 1]", "2"),
    ("Count[{1, x, 2.5, y}, _Symbol]", "2"),
    ("Union[{3, 1, 2, 1}, {5, 1}]", "{1, 2, 3, 5}"),
    ("Union[{1, 2}, x]", "Union[{1, 2}, x]", ["Union::normal"]),
    ("Intersection[{1, 2, 3}, {2, 3, 4}]", "{2, 3}"),
    ("Complement[{1, 2, 3, 4}, {2, 4}]", "{1, 3}"),
    ("Tally[{a, b, a, c, a}]", "{{a, 3}, {b, 1}, {c, 1}}"),
    ("DeleteDuplicates[{1, 2, 1, 3}]", "{1, 2, 3}"),
    ("Accumulate[{1, 2, 3, 4}]", "{1, 3, 6, 10}"),
    ("Fold[Plus, 0, {1, 2, 3}]", "6"),
    ("FoldList[f, x, {a, b}]", "{x, f[x, a], f[f[x, a], b]}"),
    ("FixedPoint[Cos, 1.]", "0.7390851332151607"),
    ("FixedPointList[Floor[#/2] &, 10]", "{10, 5, 2, 1, 0, 0}"),
    ("Array[#^2 &, 4]", "{1, 4, 9, 16}"),
    ("Array[f, {2, 2}]", "{{f[1, 1], f[1, 2]}, {f[2, 1], f[2, 2]}}"),
    ("ConstantArray[0, {2, 3}]", "{{0, 0, 0}, {0, 0, 0}}"),
    ("Subsets[{a, b, c}]", "{{}, {a}, {b}, {c}, {a, b}, {a, c}, {b, c}, {a, b, c}}"),
    ("Subsets[{a, b, c}, {2}]", "{{a, b}, {a, c}, {b, c}}"),
    ("Permutations[{1, 2, 3}]", "{{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}}"),
    ("Permutations[{a, a, b}]", "{{a, a, b}, {a, b, a}, {b, a, a}}"),
    ("Tuples[{0, 1}, 2]", "{{0, 0}, {0, 1}, {1, 0}, {1, 1}}"),
    ("Tuples[{{a, b}, {1, 2}}]", "{{a, 1}, {a, 2}, {b, 1}, {b, 2}}"),
    ("Thread[f[{a, b}, {c, d}]]", "{f[a, c], f[b, d]}"),
    ("Thread[{a, b} == {c, d}]", "{a == c, b == d}"),
    ("Thread[f[{a, b}, {c}]]", "Thread[f[{a, b}, {c}]]", ["Thread::tdlen"]),
    ("Outer[f, {a, b}, {c, d}]", "{{f[a, c], f[a, d]}, {f[b, c], f[b, d]}}"),
    ("MemberQ[{1, 2, 3}, 2]", "True"),
    ("MemberQ[{1, 2, 3}, _Real]", "False"),
    ("FreeQ[{x, f[y]}, y]", "False"),
    # what an expression is: True or False; another count is the argx message
    ("{IntegerQ[3], IntegerQ[3.], NumberQ[1/2], NumberQ[Pi]}", "{True, False, True, False}"),
    ("{NumericQ[Sqrt[2] + Pi], NumericQ[x]}", "{True, False}"),
    ('{StringQ["a"], ListQ[{}], TrueQ[True], TrueQ[x]}', "{True, True, True, False}"),
    ("{IntegerQ[], TrueQ[True, True]}", "{IntegerQ[], TrueQ[True, True]}",
     ["IntegerQ::argx", "TrueQ::argx"]),
    ("Cases[{1, x, 2, y}, _Integer]", "{1, 2}"),
    ("Cases[{1, 2, 3}, x_ -> x^2]", "{1, 4, 9}"),
    ("DeleteCases[{1, x, 2, y}, _Integer]", "{x, y}"),
    ("SortBy[{{2, b}, {1, a}, {3, c}}, First]", "{{1, a}, {2, b}, {3, c}}"),
    ("SortBy[{-3, 1, -2}, Abs]", "{1, -2, -3}"),
    ("GatherBy[{1, 2, 3, 4, 5}, EvenQ]", "{{1, 3, 5}, {2, 4}}"),
    ("Gather[{a, b, a}]", "{{a, a}, {b}}"),
    ("Sort[{3, 1, 2}, Greater]", "{3, 2, 1}"),
    ("Max[x, 1, 2]", "Max[2, x]"),
    ("Min[Sqrt[2], 3/2]", "Sqrt[2]"),
    ("Max[{1, 5}, 3]", "5"),
]


@check(LISTS)
def test_lists(row):
    run(row)


STATISTICS = [
    ("Mean[{1, 2, 3, 4}]", "5/2"),
    ("Mean[{1., 2., 4.}]", "2.3333333333333335"),
    ("Mean[{a, b}]", "(a + b)/2"),
    ("Mean[{{1, 2}, {3, 4}}]", "{2, 3}"),
    ("Median[{3, 1, 2}]", "2"),
    ("Median[{4, 1, 3, 2}]", "5/2"),
    ("Median[{Pi, 1, E}]", "E"),
    ("Variance[{1, 2, 3, 4}]", "5/3"),
    ("Variance[{1.5, 2.5}]", "0.5"),
    ("Variance[{1}]", "Variance[{1}]", ["Variance::shlen"]),
    ("StandardDeviation[{1, 2, 3, 4}]", "Sqrt[5/3]"),
    ("StandardDeviation[{2., 4., 4., 4., 5., 5., 7., 9.}]", "2.138089935299395"),
    ("Quantile[{1, 2, 3, 4, 5}, 1/2]", "3"),
    ("Quantile[{1, 2, 3, 4}, {1/4, 1/2, 1}]", "{1, 2, 4}"),
]


@check(STATISTICS)
def test_statistics(row):
    run(row)


NUMBER_THEORY = [
    ("Fibonacci[10]", "55"),
    ("Fibonacci[-5]", "5"),
    ("Fibonacci[100]", "354224848179261915075"),
    ("Fibonacci[{1, 2, 3}]", "{1, 1, 2}"),
    ("Fibonacci[2.5]", "1.4893065462657091"),
    ("Divisors[12]", "{1, 2, 3, 4, 6, 12}"),
    ("DivisorSigma[1, 12]", "28"),
    ("IntegerDigits[1234]", "{1, 2, 3, 4}"),
    ("IntegerDigits[10, 2]", "{1, 0, 1, 0}"),
    ("IntegerDigits[5, 2, 8]", "{0, 0, 0, 0, 0, 1, 0, 1}"),
    ("FromDigits[{1, 2, 3}]", "123"),
    ("FromDigits[{1, 0, 1}, 2]", "5"),
    ("FromDigits[\"1011\", 2]", "11"),
    ("PowerMod[2, 10, 1000]", "24"),
    ("PowerMod[3, -1, 7]", "5"),
    ("PowerMod[2, -1, 4]", "PowerMod[2, -1, 4]", ["PowerMod::ninv"]),
    ("EulerPhi[36]", "12"),
    ("MoebiusMu[30]", "-1"),
    ("NextPrime[100]", "101"),
    ("PrimePi[100]", "25"),
    ("LCM[4, 6, 10]", "60"),
    ("GCD[12, 18, 8]", "2"),
    ("ExtendedGCD[3, 5]", "{1, {2, -1}}"),
    ("ExtendedGCD[240, 46]", "{2, {-9, 47}}"),
    ("CoprimeQ[8, 15]", "True"),
    ("IntegerLength[12345]", "5"),
]


@check(NUMBER_THEORY)
def test_number_theory(row):
    run(row)


POLYNOMIALS = [
    ("Normal[Series[Exp[x], {x, 0, 4}]]", "1 + x + x^2/2 + x^3/6 + x^4/24"),
    ("Simplify[Sqrt[x^2], x > 0]", "x"),
    ("Simplify[Sqrt[x^2], x < 0]", "-x"),
    ("Simplify[Sqrt[x^2]]", "Sqrt[x^2]"),
    ("Simplify[Abs[x], x >= 0]", "x"),
    ("FullSimplify[Sqrt[x^2 y^2], x > 0 && y > 0]", "x*y"),
    ("Simplify[Sin[n Pi], Element[n, Integers]]", "0"),
    ("Coefficient[(x + 1)^3, x, 2]", "3"),
    ("Coefficient[a x + b y, x]", "a"),
    ("Coefficient[x^2, x, 0]", "0"),
    ("CoefficientList[1 + 2 x + 3 x^3, x]", "{1, 2, 0, 3}"),
    ("Exponent[x^3 + x, x]", "3"),
    ("Collect[x^2 + 2 x + a x, x]", "(2 + a)*x + x^2"),
    ("PolynomialQuotient[x^3 + 1, x + 1, x]", "1 - x + x^2"),
    ("PolynomialRemainder[x^3 + 2, x + 1, x]", "1"),
    ("PolynomialGCD[x^2 - 1, x^2 - 2 x + 1]", "-1 + x"),
    ("Numerator[(x - 1)/(x + 1)]", "-1 + x"),
    ("Denominator[(x - 1)/(x + 1)]", "1 + x"),
    ("Numerator[2/3]", "2"),
    ("Denominator[x^2/(3 y^3)]", "3*y^3"),
    ("TrigExpand[Sin[2 x]]", "2*Cos[x]*Sin[x]"),
    ("TrigExpand[Cos[x + y]]", "Cos[x]*Cos[y] - Sin[x]*Sin[y]"),
    ("TrigReduce[Sin[x]^2]", "(1 - Cos[2*x])/2"),
    ("TrigReduce[Sin[x] Cos[x]]", "Sin[2*x]/2"),
    ("PowerExpand[Sqrt[x y]]", "Sqrt[x]*Sqrt[y]"),
    ("PowerExpand[Log[x y]]", "Log[x] + Log[y]"),
    ("PowerExpand[(x^2)^(1/2)]", "x"),
    ("Variables[x^2 + y z]", "{x, y, z}"),
]


@check(POLYNOMIALS)
def test_polynomials(row):
    run(row)


STRINGS = [
    ('StringSplit["a b  c"]', "{a, b, c}"),
    ('StringSplit["a,b,,c,", ","]', "{a, b, , c}"),
    ('StringSplit["a,b;c", {",", ";"}]', "{a, b, c}"),
    ('StringReplace["abcb", "b" -> "x"]', "axcx"),
    ('StringReplace["abc", {"a" -> "b", "b" -> "a"}]', "bac"),
    ('StringPosition["abcbc", "bc"]', "{{2, 3}, {4, 5}}"),
    ('StringPosition["aaa", "aa"]', "{{1, 2}, {2, 3}}"),
    ('StringCount["banana", "an"]', "2"),
    ('StringTake["abcdef", 2]', "ab"),
    ('StringTake["abcdef", -2]', "ef"),
    ('StringTake["abcdef", {2}]', "b"),
    ('StringTake["abcdef", {2, 4}]', "bcd"),
    ('StringTake["abc", 10]', "StringTake[abc, 10]", ["StringTake::take"]),
    ('StringDrop["abcdef", 2]', "cdef"),
    ('StringDrop["abcdef", -2]', "abcd"),
    ('StringDrop["abcdef", {2, 3}]', "adef"),
    ('StringInsert["abc", "X", 2]', "aXbc"),
    ('ToCharacterCode["abc"]', "{97, 98, 99}"),
    ('FromCharacterCode[{97, 98}]', "ab"),
    ('FromCharacterCode[-1]', "FromCharacterCode[-1]", ["FromCharacterCode::notunicode"]),
    ('StringMatchQ["apple", "a*"]', "True"),
    ('StringMatchQ["apple", "b*"]', "False"),
    # only * and @ are special; a dot is a dot
    ('StringMatchQ["abc", "a.c"]', "False"),
    ('StringMatchQ[{"ab", "cb"}, "@b"]', "{True, True}"),
    ('ToExpression["2 + 3"]', "5"),
    ('ToExpression["1 +"]', "$Failed", ["ToExpression::sntx"]),
]


@check(STRINGS)
def test_strings(row):
    run(row)


FORMS = [
    ("FullForm[x^2 + 1]", "Plus[1, Power[x, 2]]"),
    ('FullForm[{1/2, "a", 1 + 2 I, -x}]', 'List[Rational[1, 2], "a", Complex[1, 2], Times[-1, x]]'),
    ("InputForm[x^2/2]", "x^2/2"),
    ("CForm[x^2 + Sin[x]]", "Power(x,2) + Sin(x)"),
    ("CForm[Sqrt[x]/2]", "Sqrt(x)/2"),
    ("TeXForm[1 + x + x^2]", "x^2+x+1"),
    ("TeXForm[x/2]", "\\frac{x}{2}"),
    ("TeXForm[Sqrt[x] + Sin[y]]", "\\sqrt{x}+\\sin (y)"),
    ("TeXForm[(a + b)^10]", "\\left(a+b\\right)^{10}"),
    ("ToString[FullForm[x + y]]", "Plus[x, y]"),
]


@check(FORMS)
def test_forms(row):
    run(row)


SYSTEM = [
    ("$ProcessID > 0", "True"),
    ("StringQ[$Version]", "True"),
    ("Pause[0.05]; 1", "1"),
    ("Pause[-1]", "Pause[-1]", ["Pause::numnm"]),
    ("Abort[]; 2", "$Aborted"),
    ('SetDirectory["/nonexistent/dir"]', "$Failed", ["SetDirectory::cdir"]),
    ("Last[AbsoluteTiming[1 + 1]]", "2"),
    ("Length[Timing[x]]", "2"),
]


@check(SYSTEM)
def test_system(row):
    run(row)


def test_line_counts_inputs_and_directory_follows_set_directory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    k = Recorder()
    assert k.result("$Line") == "1"
    assert k.result("$Line") == "2"
    sub = tmp_path / "sub"
    sub.mkdir()
    assert k.result('SetDirectory["sub"]') == str(sub)
    assert k.result("Directory[]") == str(sub)
    assert k.result("ResetDirectory[]") == str(tmp_path)
    assert "stand-in" in k.result("$Version")


NUMERICS = [
    ("FindRoot[Cos[x] == x, {x, 1}]", "{x -> 0.7390851332151607}"),
    ("FindRoot[x^2 - 2, {x, 1}]", "{x -> 1.4142135623730951}"),
    ("FindRoot[Sin[x], {x, 3, 3.5}]", "{x -> 3.141592653589793}"),
    ("FindRoot[{x + y == 3, x - y == 1}, {{x, 0}, {y, 0}}]", "{x -> 2., y -> 1.}"),
    ("FindRoot[Cos[x] == x, {x, z}]", "FindRoot[Cos[x] == x, {x, z}]", ["FindRoot::nlnum"]),
    ("NSolve[x^2 - 2 == 0, x]", "{{x -> -1.4142135623730951}, {x -> 1.4142135623730951}}"),
    ("NSolve[x^3 == 1, x]",
     "{{x -> -0.5 - 0.8660254037844386*I}, {x -> -0.5 + 0.8660254037844386*I}, {x -> 1.}}"),
    ("NSolve[{x + y == 2, x - y == 0}, {x, y}]", "{{x -> 1., y -> 1.}}"),
    ("NIntegrate[Sin[x], {x, 0, Pi}]", "2."),
    ("NIntegrate[Exp[-x^2], {x, -Infinity, Infinity}]", "1.772453850905516"),
    ("NIntegrate[x y, {x, 0, 1}, {y, 0, x}]", "0.125"),
    ("NSum[1/n^2, {n, 1, Infinity}]", "1.6449340668482264"),
    ("FindMinimum[x^2 - 3 x + 1, {x, 0}]", "{-1.25, {x -> 1.5}}"),
    ("FindMinimum[(x - 1)^2 + (y - 2)^2 + 3, {{x, 0}, {y, 0}}]", "{3., {x -> 1., y -> 2.}}"),
    ("NMinimize[x^4 - 3 x^2 + x, x]", "{-3.513905038934789, {x -> -1.3008395659415772}}"),
    ("NMaximize[-x^2 + 2 x, x]", "{1., {x -> 1.}}"),
    ("NDSolve[{y'[x] == y[x], y[0] == 1}, y, {x, 0, 1}]",
     "{{y -> InterpolatingFunction[{{0., 1.}}, <>]}}"),
    ("y[1] /. First[NDSolve[{y'[x] == y[x], y[0] == 1}, y, {x, 0, 1}]]", "2.718281828459045"),
    ("y[2] /. First[NDSolve[{y''[x] == -y[x], y[0] == 0, y'[0] == 1}, y, {x, 0, 4}]]",
     "0.9092974268256817"),
    ("N[3.5]", "3.5"),
    ("N[x + 1/2]", "0.5 + x"),
]


@check(NUMERICS)
def test_numerics(row):
    run(row)


def test_ndsolve_solutions_belong_to_their_session():
    a, b = Recorder(), Recorder()
    a.result("s = First[NDSolve[{y'[x] == y[x], y[0] == 1}, y, {x, 0, 1}]]")
    assert a.result("y[1] /. s") == "2.718281828459045"
    # the same solution's text in another session names nothing there
    b.result("s = {y -> InterpolatingFunction[{{0., 1.}}, 0]}")
    assert b.result("y[1] /. s") == "InterpolatingFunction[{{0., 1.}}, <>][1]"


EQUATIONS = [
    ("Solve[x^2 == 4 && x > 0, x]", "{{x -> 2}}"),
    ("Solve[{x^2 == 4, x < 0}, x]", "{{x -> -2}}"),
    ("Solve[x^2 == -4, x, Reals]", "{}"),
    ("Solve[x^3 == 1, x, Reals]", "{{x -> 1}}"),
    ("Reduce[x^2 == 4, x]", "x == -2 || x == 2"),
    ("Reduce[x^2 < 4, x]", "-2 < x < 2"),
    ("Reduce[x^2 > 1, x]", "x < -1 || x > 1"),
    ("Reduce[2 x + 1 >= 0, x]", "x >= -1/2"),
    ("Reduce[x^2 + 1 < 0, x]", "False"),
    ("DSolve[y'[x] == y[x], y[x], x]", "{{y[x] -> E^x*C[1]}}"),
    ("DSolve[{y'[x] == y[x], y[0] == 1}, y[x], x]", "{{y[x] -> E^x}}"),
    ("DSolve[{y''[x] == -y[x], y[0] == 0, y'[0] == 1}, y[x], x]", "{{y[x] -> Sin[x]}}"),
    ("DSolve[y'[x] == 2 x, y, x]", "{{y -> Function[{x}, x^2 + C[1]]}}"),
    ("y[1] /. First[DSolve[y'[x] == 2 x, y, x]]", "1 + C[1]"),
]


@check(EQUATIONS)
def test_equations(row):
    run(row)


CALCULUS = [
    ("Product[1 - 1/k^2, {k, 2, Infinity}]", "1/2"),
    ("Product[k/(k + 1), {k, 1, Infinity}]", "0"),
    ("Product[k, {k, 1, n}]", "n!"),
    ("Sum[1/k^2, {k, 1, Infinity}]", "Pi^2/6"),
    ("Normal[Series[Sin[x], {x, 0, 5}]]", "x - x^3/6 + x^5/120"),
    # a list as the first argument: each element in turn
    ("D[{x^2, Sin[x]}, x]", "{2*x, Cos[x]}"),
    ("Integrate[{x, 1}, {x, 0, 2}]", "{2, 2}"),
]


@check(CALCULUS)
def test_calculus(row):
    run(row)
