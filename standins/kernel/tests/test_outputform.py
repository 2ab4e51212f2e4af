"""The OutputForm text mode: answers laid out in two dimensions as the
language lays out OutputForm in text, chosen when the kernel starts."""
import pytest

from conftest import Recorder, LinkedKernel
from qelm_kernel.session import Session

# Commands and their OutputForm text, line by line.
LAYOUTS = [
    # powers: the exponent on the line above, after its base
    ("x^2", [" 2",
             "x"]),
    ("(1 + x)^2", ["       2",
                   "(1 + x)"]),
    ("E^(-x^2)", ["   2",
                  " -x",
                  "E"]),
    ("x^(1/3)", [" 1/3",
                 "x"]),
    ("x^(2/3) y", [" 2/3",
                   "x    y"]),
    # fractions over a bar as wide as the wider part, each part centred
    ("1/3", ["1",
             "-",
             "3"]),
    ("(2 x)/3", ["2 x",
                 "---",
                 " 3"]),
    ("(1 + x)/(2 y)", ["1 + x",
                       "-----",
                       " 2 y"]),
    ("1/x^2", ["1",
               "--",
               " 2",
               "x"]),
    ("1/Sqrt[2]", ["   1",
                   "-------",
                   "Sqrt[2]"]),
    ("-x/2", ["  x",
              "-(-)",
              "  2"]),
    ("1 + x/2", ["    x",
                 "1 + -",
                 "    2"]),
    ("x^2/2 + x^3/6", [" 2    3",
                       "x    x",
                       "-- + --",
                       "2    6"]),
    # the parts of a list or a call share one baseline
    ("{x^2, 1/2}", ["  2  1",
                    "{x , -}",
                    "     2"]),
    ("f[x^2]", ["   2",
                "f[x ]"]),
    ("x -> 1/2", ["     1",
                  "x -> -",
                  "     2"]),
    # one line where there is nothing to raise or stack; products with a space
    ("2 x y", ["2 x y"]),
    ("1 - x", ["1 - x"]),
    ("3 I", ["3 I"]),
    ("1.5 + 2.5 I", ["1.5 + 2.5 I"]),
    ("Sqrt[2]", ["Sqrt[2]"]),
    ("\"abc\"", ["abc"]),
    ("{\"a\", b}", ["{a, b}"]),
    ("{\"ab\\ncde\", x}", ["{ab , x}",
                            " cde"]),
    # machine reals to 6 significant digits; beyond, a power of ten
    ("N[Pi]", ["3.14159"]),
    ("123456.7", ["123457."]),
    ("0.1 + 0.2", ["0.3"]),
    ("2.5", ["2.5"]),
    ("N[10^6]", ["     6",
                 "1. 10"]),
    ("1.5*^-7", ["      -7",
                 "1.5 10"]),
    ("-N[E] 10^10", ["           10",
                     "-2.71828 10"]),
    # arbitrary-precision reals keep their digits
    ("N[Pi, 20]", ["3.1415926535897932385"]),
]


def _outputform():
    k = Recorder()
    k.session = Session(k._send, k._answer, text="OutputForm")
    return k


@pytest.mark.parametrize("cmd,lines", LAYOUTS)
def test_layout(cmd, lines):
    assert _outputform().result(cmd) == "\n".join(lines)


@pytest.mark.parametrize("cmd", ["Range[40]", "Expand[(1 + x)^14]", "100!", "{200!, x^2}",
                                 "StringJoin[Table[\"ab\", {60}]]"])
def test_long_answers_break_at_the_page_width(cmd):
    text = _outputform().result(cmd)
    lines = text.split("\n")
    assert len(lines) > 1
    assert all(len(s) <= 78 for s in lines)
    # rows after the first begin with '>' on their baseline, after a blank line
    starts = [i for i, s in enumerate(lines) if s.startswith(">   ")]
    assert starts and all(lines[i - 1].strip() == "" or lines[i - 1].startswith("    ") for i in starts)


def test_a_long_list_goes_on_after_its_separator():
    text = _outputform().result("Range[30]")
    assert text == ("{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,\n"
                    " \n"
                    ">   22, 23, 24, 25, 26, 27, 28, 29, 30}")


def test_a_long_number_is_cut_with_a_backslash():
    lines = _outputform().result("100!").split("\n")
    assert lines[0].endswith("\\") and len(lines[0]) == 78
    digits = "".join(s[4:] if s.startswith(">   ") else s for s in lines if s.strip())
    assert digits.replace("\\", "") == str(__import__("math").factorial(100))


@pytest.mark.parametrize("text,form", [(None, "{1/2, 2.5}"), ("InputForm", "{1/2, 2.5}"),
                                       ("OutputForm", " 1\n{-, 2.5}\n 2"),
                                       ("Bogus", "{1/2, 2.5}")])
def test_the_environment_chooses_the_mode(text, form, monkeypatch):
    if text is None:
        monkeypatch.delenv("QELM_KERNEL_TEXT", raising=False)
    else:
        monkeypatch.setenv("QELM_KERNEL_TEXT", text)
    assert Recorder().result("{1/2, 2.5}") == form


def test_a_grid_lines_up_its_columns():
    # what a matrix or a table lays out with, through the forms' own table
    from qelm_kernel import outputform as of
    from qelm_kernel.parser import parse
    rows = parse("{{1, x^2}, {100, 1/2}}")[0]

    def lay(e, layout):
        return of.grid([[layout(c) for c in r.args] for r in e.args[0].args], row_gap=1)
    of.LAYOUTS["GridOfTest"] = lay
    try:
        text = of.output_form(of.Expr(of.Symbol("GridOfTest"), (rows,)))
    finally:
        del of.LAYOUTS["GridOfTest"]
    assert text == "\n".join(["       2",
                              "1     x",
                              "",
                              "      1",
                              "100   -",
                              "      2"])


def test_inputform_inside_stays_one_line():
    assert _outputform().result("InputForm[x^2/3]") == "x^2/3"


def test_the_launched_kernel_answers_in_outputform(kernel_command, monkeypatch):
    monkeypatch.setenv("QELM_KERNEL_TEXT", "OutputForm")
    k = LinkedKernel(kernel_command)
    try:
        k.until_prompt()
        texts = [a[0] for n, a in k.enter("x^2 + N[Pi]") if n == 4]
        assert texts == ["           2\n3.14159 + x"]
    finally:
        k.close()
