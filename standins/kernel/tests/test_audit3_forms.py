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
    # the operators' own spellings
    ("Hold[f /@ {a, b}]", "Hold[f /@ {a, b}]"),
    ("Hold[f //@ x]", "Hold[f //@ x]"),
    ("Hold[f @@ {a, b}]", "Hold[f @@ {a, b}]"),
    ("Hold[f @@@ {a, b}]", "Hold[f @@@ {a, b}]"),
    ("Hold[Apply[f, x, 2]]", "Hold[Apply[f, x, 2]]"),
    ("Hold[(f /@ g) /@ x]", "Hold[(f /@ g) /@ x]"),
    ("Hold[p?EvenQ]", "Hold[p?EvenQ]"),
    ("Hold[x_?(# > 0 &)]", "Hold[x_?(#1 > 0 & )]"),
    ("Hold[x_.]", "Hold[x_.]"),
    ("Hold[f[x_, y_:2]]", "Hold[f[x_, y_:2]]"),
    ("Hold[x!!]", "Hold[x!!]"),
    ("Hold[{x++, x--, ++x, --x}]", "Hold[{x++, x--, ++x, --x}]"),
]


@check(READ_AS_WRITTEN)
def test_read_as_written(k, command, answer):
    assert k.result(command) == answer


FULL_FORMS = [
    ("FullForm[Infinity]", "DirectedInfinity[1]"),
    ("FullForm[{1, -Infinity}]", "List[1, DirectedInfinity[-1]]"),
    ("FullForm[ComplexInfinity]", "DirectedInfinity[]"),
    ("FullForm[Hold[1/2]]", "Hold[Times[1, Power[2, -1]]]"),
    ("FullForm[Hold[-2.5]]", "Hold[-2.5]"),
]


@check(FULL_FORMS)
def test_full_forms(k, command, answer):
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
    ("InputForm[0``20]", "0``20."),
    # machine reals have no mark, the answer's own text none either
    ("InputForm[N[Pi]]", "3.141592653589793"),
    ("N[Pi, 30]", "3.14159265358979323846264338328"),
]


@check(BIG_REALS_MARKED)
def test_big_reals_marked(k, command, answer):
    assert k.result(command) == answer


TO_STRING = [
    # ToString writes the output form: machine reals to six digits, a
    # product's factors with a space
    ("ToString[N[1/3]]", "0.333333"),
    ("ToString[N[1/3], InputForm]", "0.3333333333333333"),
    ("ToString[N[1/3], OutputForm]", "0.333333"),
    ("ToString[123456.7]", "123457."),
    ("ToString[0.0000123]", "0.0000123"),
    ("ToString[N[Pi, 20]]", "3.1415926535897932385"),
    ("ToString[1.5*^20]", "1.5*10^20"),
    ("ToString[N[Exp[1000]]]", "1.97007*10^434"),
    ("ToString[a b]", "a b"),
    ("ToString[2 x + 3.5 y]", "2 x + 3.5 y"),
    ('StringJoin["v=", ToString[N[2/3]]]', "v=0.666667"),
    # a reciprocal as a fraction, a series as its terms
    ("ToString[1/x]", "1/x"),
    ("ToString[{x^-2 y, (a + b)^-1, E^-x}]", "{y/x^2, 1/(a + b), E^(-x)}"),
    ("ToString[Series[Sin[x], {x, 0, 5}]]", "x - x^3/6 + x^5/120 + O[x]^6"),
    ("ToString[Series[1/x, {x, 0, 2}]]", "1/x + O[x]^3"),
    ("Series[Exp[x], {x, 0, 2}]", "SeriesData[x, 0, {1, 1, 1/2}, 0, 3, 1]"),
    # and the form it is given
    ("ToString[x^2, FullForm]", "Power[x, 2]"),
    ("ToString[a/b, FullForm]", "Times[a, Power[b, -1]]"),
    ("ToString[x^2, TeXForm]", "x^2"),
    ("ToString[Sin[x]/x, CForm]", "Sin(x)/x"),
    ('ToString["s", FormatType -> InputForm]', '"s"'),
]


@check(TO_STRING)
def test_to_string(k, command, answer):
    assert k.result(command) == answer


def test_print_writes_the_output_form(k):
    printed = [a[0] for h, a in k.enter('Print[N[Pi], " ", a b]') if h == "TextPacket"]
    assert printed == ["3.14159 a b"]


NUMBER_FORMS = [
    # digits of approximate numbers; exact ones stay as they are
    ("NumberForm[N[Pi], 10]", "3.141592654"),
    ("NumberForm[Pi, 10]", "Pi"),
    ("NumberForm[N[Pi, 30], 10]", "3.141592654"),
    ("NumberForm[1.5, 10]", "1.5"),
    ("NumberForm[N[Pi]]", "3.14159"),
    ("NumberForm[123456.789, 4]", "123500."),
    ("NumberForm[{1.23456, 2.5, x}, 3]", "{1.23, 2.5, x}"),
    ("NumberForm[{x -> 1.23456}, 3]", "{x -> 1.23}"),
    ("NumberForm[1.23456 + 2.34567 I, 3]", "1.23 + 2.35 I"),
    # a machine real has sixteen digits at most
    ("NumberForm[N[Pi], 20]", "3.141592653589793"),
    ("NumberForm[N[Pi, 30], 25]", "3.141592653589793238462643"),
    # digits after the point: as many as asked, zeros if need be
    ("NumberForm[N[Pi], {10, 3}]", "3.142"),
    ("NumberForm[12.5, {5, 3}]", "12.500"),
    # blocks of digits
    ("NumberForm[123456789, DigitBlock -> 3]", "123,456,789"),
    ("NumberForm[N[Pi, 20], DigitBlock -> 5]", "3.14159 26535 89793 2385"),
    ("NumberForm[1234567, DigitBlock -> 3, NumberSeparator -> \" \"]", "1 234 567"),
    # beyond 10^5 a power of ten, written above
    ("NumberForm[1234567.89, 4]", "        6\n1.235 10"),
    ("ScientificForm[12345.678]", "          4\n1.23457 10"),
    ("ScientificForm[0.000123]", "       -4\n1.23 10"),
    ("ScientificForm[12345.678, 3]", "       4\n1.23 10"),
    ("EngineeringForm[12345.678]", "          3\n12.3457 10"),
    ("EngineeringForm[0.000123]", "       -6\n123. 10"),
    # negatives in parentheses, never a power of ten
    ("AccountingForm[-42]", "(42)"),
    ("AccountingForm[{-3.5, 2}]", "{(3.5), 2}"),
    ("AccountingForm[1.*^10]", "10000000000."),
    # integers in a base, the base below them; in lists and sums too
    ("BaseForm[255, 16]", "ff\n  16"),
    ("BaseForm[-10, 2]", "-1010\n     2"),
    ("BaseForm[{10, 11}, 2]", "{1010 , 1011 }\n     2      2"),
    ("InputForm[BaseForm[255, 16]]", "BaseForm[255, 16]"),
    # a machine real's binary digits, all of them
    ("BaseForm[N[Pi], 2]", "11.001001000011111101101010100010001000010110100011\n"
     + " " * 51 + "2"),
    ("BaseForm[N[Pi], 16]", "3.243f6a8885a3\n" + " " * 14 + "16"),
    ("BaseForm[2.5, 2]", "10.1\n    2"),
    ("BaseForm[0.5, 3]", "BaseForm[0.5, 3]"),
    # the input form writes the call; what the wrapper cannot take prints as it is
    ("InputForm[NumberForm[N[Pi], 3]]", "NumberForm[3.141592653589793, 3]"),
    ("ToString[NumberForm[N[Pi], 3]]", "3.14"),
    ("NumberForm[N[Pi], 0]", "NumberForm[3.141592653589793, 0]"),
    ("NumberForm[N[Pi], 3, Frob -> 1]", "NumberForm[3.141592653589793, 3, Frob -> 1]"),
]


@check(NUMBER_FORMS)
def test_number_forms(k, command, answer):
    assert k.result(command) == answer


def test_padded_numbers_line_up(k):
    # each number takes the room of the digits asked for and of a sign
    for command, values in [("PaddedForm[{1, -10, 100}, 4]", ["1", "-10", "100"]),
                            ("PaddedForm[{1.5, -10.25, 100.}, {5, 2}]",
                             ["1.50", "-10.25", "100.00"])]:
        text = k.result(command)
        assert text.startswith("{") and text.endswith("}")
        cells = text[1:-1].split(", ")
        assert [c.strip() for c in cells] == values, command
        assert len({len(c) for c in cells}) == 1, command
    assert k.result("PaddedForm[42, 6]").strip() == "42"
    assert k.result("PaddedForm[3.14159, {6, 2}]").strip() == "3.14"


@pytest.fixture(scope="module")
def ko():
    """A session answering in the output form's two dimensions."""
    from qelm_kernel.session import Session
    k = Recorder()
    k.session = Session(k._send, k._answer, text="OutputForm")
    return k


IN_OUTPUT_FORM = [
    ("NumberForm[1234567.89, 4]", "        6\n1.235 10"),
    ("NumberForm[{1.23456, 2.5}, 3]", "{1.23, 2.5}"),
    ("MatrixForm[{{1, 2}, {3, 4}}]", "1   2\n\n3   4"),
    ("0 < x^2 <= 1", "     2\n0 < x  <= 1"),
    # what only styles or arranges lays its parts out as they are
    ("Style[x^2, Red]", " 2\nx"),
    ("Column[{x^2, bb}]", " 2\nx\nbb"),
    ('Row[{a, b}, ", "]', "a, b"),
]


@check(IN_OUTPUT_FORM)
def test_in_output_form(ko, command, answer):
    assert ko.result(command) == answer


def test_short_in_output_form(ko):
    # a shortened expression is laid out, and broken between its elements
    assert ko.result("Short[Expand[(1 + x)^40]]").splitlines()[1].startswith("1 + 40 x + 780 x")
    for line in ko.result("Short[Range[100], 2]").splitlines():
        assert not line.endswith("\\")


LAID_OUT = [
    # wrappers that only style or arrange: their text, no call
    ('StringForm["x = `1`", 5]', "x = 5"),
    ('StringForm["`` and ``", a, b^2]', "a and b^2"),
    ('InputForm[StringForm["x = `1`", 5]]', 'StringForm["x = `1`", 5]'),
    ("Style[x^2, Red]", "x^2"),
    ('Style["text", Bold]', "text"),
    ("{Style[1, Red], 2}", "{1, 2}"),
    ("Row[{a, b, c}]", "abc"),
    ('Row[{a, b, c}, ","]', "a,b,c"),
    ('Row[{"x = ", 5}]', "x = 5"),
    ("Column[{a, bb, ccc}]", "a\nbb\nccc"),
    ("ColumnForm[{a, bb, ccc}]", "a\nbb\nccc"),
    ("ColumnForm[{a, bb, ccc}, Right]", "  a\n bb\nccc"),
    ("ToString[Row[{a, b}]]", "ab"),
    # a table's rows and columns as far apart as asked
    ("TableForm[{{1, 2}, {3, 4}}, TableSpacing -> {0, 1}]", "1 2\n3 4"),
    ("MatrixForm[{{1, 22}, {3, 4}}, TableSpacing -> {2, 2}]", "1  22\n\n\n3  4"),
    # parts below the depth and beyond the length as skeletons
    ("Shallow[Nest[f, x, 10]]", "f[f[f[f[<<1>>]]]]"),
    ("Shallow[Range[20]]", "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, <<10>>}"),
    ("Shallow[Range[20], {2, 5}]", "{1, 2, 3, 4, 5, <<15>>}"),
    ("Shallow[x]", "x"),
    ("Short[Range[10]]", "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}"),
]


@check(LAID_OUT)
def test_laid_out(k, command, answer):
    assert k.result(command) == answer


@pytest.mark.parametrize("lines", [1, 2, 3])
def test_short_fits_its_lines(k, lines):
    # the first and the last elements, the ones between counted
    text = k.result("Short[Range[100], %d]" % lines)
    assert len(text) <= 78 * lines
    front, rest = text[1:-1].split(", <<")
    count, back = rest.split(">>, ")
    front = [int(x) for x in front.split(", ")]
    back = [int(x) for x in back.split(", ")]
    assert front == list(range(1, len(front) + 1))
    assert back == list(range(101 - len(back), 101))
    assert len(front) + int(count) + len(back) == 100


NOTATIONS = [
    ("FortranForm[x^2 + Sqrt[y]]", "x**2 + Sqrt(y)"),
    ("FortranForm[Sin[x]/x]", "Sin(x)/x"),
    ("FortranForm[(1 + x)^(a + b)]", "(1 + x)**(a + b)"),
    ("FortranForm[x^-2]", "x**(-2)"),
    ("FortranForm[2.5*10^20]", "2.5e20"),
    ("CForm[2.5*10^20]", "2.5e20"),
    ("CForm[1.5*10^-20 x]", "1.5e-20*x"),
    ("CForm[x^2 + Sqrt[y]]", "Power(x,2) + Sqrt(y)"),
    ("TeXForm[Sin[x]^2]", r"\sin ^2(x)"),
    ("TeXForm[Series[Sin[x], {x, 0, 3}]]", r"x-\frac{x^3}{6}+O\left(x^4\right)"),
    # machine reals as shown, C and Fortran with every digit
    ("TeXForm[N[Pi]]", "3.14159"),
    ("TeXForm[N[E^100]]", r"2.68812\times 10^{43}"),
    ("TeXForm[N[Pi, 20]]", "3.1415926535897932385"),
    ("CForm[N[Pi] x]", "3.141592653589793*x"),
    ("FortranForm[N[Pi]]", "3.141592653589793"),
    ("TeXForm[Integrate[f[x], x]]", r"\int f(x) \, dx"),
    ("TeXForm[Integrate[f[x], {x, 0, 1}]]", r"\int_0^1 f(x) \, dx"),
    ("TeXForm[Sum[f[i], {i, 1, n}]]", r"\sum _{i=1}^n f(i)"),
    # reciprocals as fractions, a lone factor over the bar without parentheses
    ("TeXForm[1/Sqrt[2]]", r"\frac{1}{\sqrt{2}}"),
    ("TeXForm[x^-2]", r"\frac{1}{x^2}"),
    ("TeXForm[1/(1 + x)]", r"\frac{1}{x+1}"),
    ("TeXForm[(a + b)/c]", r"\frac{a+b}{c}"),
    ("TeXForm[f'[x]]", "f'(x)"),
    ("TeXForm[f''[x]]", "f''(x)"),
    ("TeXForm[Derivative[1][f]]", "f'"),
    ("TeXForm[Derivative[1, 2][f][x, y]]", "f^{(1,2)}(x,y)"),
    ("TeXForm[x > 0 && y < 1]", r"x>0\land y<1"),
    ("TeXForm[a || b && c]", r"a\lor b\land c"),
    ("TeXForm[(a || b) && c]", r"\left(a\lor b\right)\land c"),
    ("TeXForm[!a]", r"\neg a"),
    ("TeXForm[Floor[x]]", r"\lfloor x\rfloor"),
    ("TeXForm[BesselJ[0, x]]", "J_0(x)"),
    ("TeXForm[MatrixForm[{{1, 2}, {3, 4}}]]",
     "\\left(\n\\begin{array}{cc}\n 1 & 2 \\\\\n 3 & 4 \\\\\n\\end{array}\n\\right)"),
]


@check(NOTATIONS)
def test_notations(k, command, answer):
    assert k.result(command) == answer


def test_a_fault_of_the_printer_is_a_message(k, monkeypatch):
    from qelm_kernel.printer import FORMS_WITH_ARGS

    def broken(printer, args):
        raise ValueError("no")
    monkeypatch.setitem(FORMS_WITH_ARGS, "Broken", broken)
    assert k.result("Broken[1]") == "$Failed"
    assert k.messages("Broken[1]") == [("General", "fail")]
    assert k.result("1 + 1") == "2"


INEQUALITIES = [
    # a chain of two relations is one Inequality, printed as it is read
    ("FullForm[Hold[a < b <= c]]", "Hold[Inequality[a, Less, b, LessEqual, c]]"),
    ("FullForm[Hold[a < b < c]]", "Hold[Less[a, b, c]]"),
    ("FullForm[Hold[a < b < c >= d]]", "Hold[Inequality[a, Less, b, Less, c, GreaterEqual, d]]"),
    ("a < b <= c", "a < b <= c"),
    ("1 < x <= 3", "1 < x <= 3"),
    # links decided at an end drop; all true is True, one false is False
    ("1 < 2 <= 3", "True"),
    ("1 < 3 <= 2", "False"),
    ("1 < 2 <= x", "2 <= x"),
    ("x < 1 <= 2", "x < 1"),
    ("1 < 2 <= x <= 5", "2 <= x <= 5"),
    ("-Pi < 0 <= a", "0 <= a"),
    ("Inequality[1, Less, x, LessEqual, 2] /. x -> 3/2", "True"),
    ("Inequality[x]", "True"),
    ("Select[Range[10], 2 < # <= 5 &]", "{3, 4, 5}"),
    ("Boole[0 < 1/2 <= 1]", "1"),
    # its negation is the Or of its links' negations, as a chain's
    ("!(a < b <= c)", "a >= b || b > c"),
    ("!(a < b < c)", "a >= b || b >= c"),
    ("Not[1 < x <= 2]", "1 >= x || x > 2"),
    # and it is taken wherever a chain of relations is
    ("Reduce[0 < x <= 1 && x^2 > 1/4, x]", "1/2 < x <= 1"),
    ("Solve[x^2 == 1 && 0 < x <= 2, x]", "{{x -> 1}}"),
    ("Simplify[Sqrt[x^2], 0 < x <= 1]", "x"),
    ("Refine[Abs[x], 0 < x <= 1]", "x"),
    ("Integrate[x^a, {x, 0, 1}, Assumptions -> 0 < a <= 1]", "(1 + a)^(-1)"),
    ("Minimize[{(x - 3)^2, 0 < x <= 1}, x]", "{4, {x -> 1}}"),
]


@check(INEQUALITIES)
def test_inequalities(k, command, answer):
    assert k.result(command) == answer
