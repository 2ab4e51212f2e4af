"""Packed lists are a representation: every command gives the same text and
the same messages whether its lists are computed on as arrays or element by
element."""
import pytest

from conftest import Recorder
from qelm_kernel import packed, packed_tables, packed_linalg
from qelm_kernel.parser import parse

N = "Range[20]"
COMMANDS = [
    # exact: rationals stay exact, integers that become whole come back as integers
    N + "/7", "Range[-10, 10]/6", "Range[30]/3", N + " + 1/2", N + "/2 + " + N + "/3",
    N + " " + N, N + " - " + N + "/4", "(Range[20]/7) 14", "Table[k, {k, 20}]/7",
    "Table[k/3, {k, 20}] + 1", "-Range[20]",
    # machine reals, with the scalar code's roundings (x*(p/q) is (x p)/q)
    "1. " + N, N + "/7.", "2.5 " + N + "/3", "(Range[20]/7) 3.", N + " + 0.1",
    "2. " + N + " 3", N + " 2. (1/3)", "(1/3) " + N + " 2.", "Range[20]/3 + 0.5",
    "0.5 + Range[20]/3 + 1/7", "Table[1. k, {k, 20}] 2", N + " 1.*^308",
    # three inexact operands: rounded in the order of the arguments
    "0.1 Range[500] 0.3", "0.1 + Range[500]/3 + 0.7", "Range[500]/7. + Range[500]/3. + 0.1",
    # zeros decide exactness and sign: exact 0 times a real is 0
    "Range[0, 20] 1.5", "Range[-5, 20] 0.", "0. Range[-5, 20]", "-0. + Range[20]",
    # N
    "N[Range[20]/7]", "N[Range[-20, 20]]", "N[1. Range[20]]", "N[(2^53 + Range[20])/3]",
    "N[Range[20]/(2^60 + 1)]", "N[Range[20] (-3/7)]", "N[Range[20] 2^50/3]", "N[-Range[20] 2^49/3]",
    # the edges of 64 bits: never wrapped
    "2^62 + " + N, "(2^62 + Range[20]) 2", N + " (2^63 - 1)", N + " 2^62", "Range[-20, -1] 2^62",
    "(2^32 Range[20])^2", N + "^40", N + "/(2^62 + 1)", "(Range[20]/2^40) (Range[20]/2^40)",
    "Range[2^63 - 20, 2^63 + 5]", "Range[2^63 - 30, 2^63 - 1] + 1", "-Range[2^63 - 20, 2^63 - 1] - 2",
    "Range[-2^63, -2^63 + 20]", "Range[10^20, 10^20 + 20]/7",
    # powers
    N + "^2", N + "^-1", "Range[-5, 20]^-1", "Range[0, 20]^0", "(Range[20]/3)^-3", "(-Range[20]/3)^-3",
    "(1. Range[20])^2", "(1. Range[20])^0.5", "(-1. Range[20])^0.5", "(1. Range[0, 20])^0",
    "(1. Range[20])^1", "Sqrt[Range[20]]", "2^Range[20]", "E^(1. Range[20])", "Exp[Range[20]/10.]",
    "(1. Range[20])^400",
    # elementary functions of machine reals
    "Sin[1. Range[20]]", "Log[1. Range[20]]", "Log[1. Range[0, 20]]", "ArcSin[Range[20]/10.]",
    "Tan[1. Range[20]]", "Sin[Range[20]]", "ArcTan[1. Range[20]]", "Cosh[100. Range[20]]",
    "Log[2, 1. Range[20]]",
    # many values: a function that rounds otherwise than the scalar one shows
    "Sin[Range[500]/7.]", "Exp[Range[-300, 300]/11.]", "Log[Range[500]/3.]", "ArcTan[Range[500]/9.]",
    "Cosh[Range[500]/100.]", "Tan[Range[500]/13.]", "(Range[500]/7.)^1.5", "(Range[500]/7.)^3",
    # the list as the rest of the language sees it
    "Length[Range[20]/7]", "Range[20]/7 === Table[k/7, {k, 20}]", "Range[20] === 1. Range[20]",
    "Range[20] == Table[k, {k, 20}]", "Total[Range[20]/7]", "(Range[20]/7)[[5]]",
    "Range[20]/7 /. 1 -> x", "3 Range[20]/3 === Range[20]", "Range[20] 2 - Range[20]", "Reverse[Range[20]/7]", "Apply[Plus, 1. Range[20]]", "Range[20] + x",
    N + " + " + "Range[19]", N + " + {a}", "Range[0]", "Range[0] + 1", "Range[5, 1]", "Range[10, 1, -3] + 1",
    # tables over integer ranges, the body evaluated on the whole range
    "Table[Sin[k], {k, 20}]", "Table[Sin[k], {k, 20}] // N", "Table[Sin[k], {k, -3, 20}] // N",
    "Table[Cos[k] + 1, {k, 20}] // N", "Table[i + j, {i, 3}, {j, 20}]", "Table[i/j, {i, 20}, {j, 2, 40, 2}]",
    "Table[1/k, {k, -5, 20}]", "Table[k^2 + 1/2, {k, 20, 1, -1}]", "Table[Mod[k, 3], {k, 20}]",
    "Table[Sqrt[k], {k, 20}]", "Table[Exp[k/10.], {k, 20}]", "Table[Pi k, {k, 20}]", "Table[x^k, {k, 20}]",
    "Module[{x = 3}, Table[x^k, {k, 20}]]", "Module[{v = {1, 2}}, Table[v k, {k, 20}]]", "Table[Log[k], {k, 20}] // N",
    "Table[{k, k^2}, {k, 20}]", "Table[Sin[k], {k, 20}] === Sin[Range[20]]", "Sin[Range[20]][[5]]",
    "N[Table[Tan[k], {k, 20}] + Table[Sin[k], {k, 20}]]", "Table[Sin[k] Cos[k], {k, 20}] // N",
    "{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5, 13.5, 14.5, 15.5} + 1",
    # reductions: reals in order from the first, integers and rationals exactly
    "Total[Range[100]/7.]", "Total[Range[30]/7]", "Total[Range[2^62, 2^62 + 20]]", "Total[0.1 Range[500]]",
    "Total[Table[-0., {20}]]", "Total[N[Range[70000]]]", "Total[N[Range[70000]] + 0.5]",
    "Mean[N[Range[-70000, 70001]]]", "Total[N[Range[70000]] 2.^40]", "Total[Range[-10, 10] 1.]", "Mean[Range[30]/7.]", "Mean[Range[20]]",
    "Mean[Range[20]/3]", "Max[Range[-5, 20]/3.]", "Min[Range[-5, 20]/3.]", "Max[Range[20]]",
    "Min[Range[-20, -1] 1.]", "Max[Range[-20, 0] 1.]", "Sort[Sin[1. Range[30]]]", "Sort[Range[-10, 10] 0.5]",
    "Sort[Reverse[Range[20]]]", "Accumulate[0.1 Range[30]]", "Accumulate[Range[2^61, 2^61 + 20]]",
    "Accumulate[Range[20]]", "Dimensions[Table[i j, {i, 30}, {j, 20}]]", "Dimensions[Range[20]]",
    # sums and products over the whole range
    "Sum[1/k^2, {k, 1, 300}]", "Sum[1/k^2, {k, 1, 300}] // N", "Sum[k^2, {k, 20}]", "Sum[0.1 k, {k, 30}]",
    "Sum[1/k, {k, -3, 20}]", "Sum[Sin[k], {k, 20}] // N", "Sum[(-1)^k/k, {k, 40}]", "Sum[x^k, {k, 20}]",
    "Product[k/2., {k, 30}]", "Product[1 + 1/k, {k, 30}]", "Product[k, {k, 30}]", "Sum[2^k, {k, 70}]",
    "1 + 1/Range[30]", "Range[30]^-1 + Range[30]^-2",
    # tables on the whole grid
    "Table[i + 2 j + 3 k, {i, 2}, {j, 3}, {k, 17}]", "Table[i + j, {i, 4}, {j, i}]",
    "Table[Sin[i + j], {i, 2}, {j, 16}] // N", "Table[N[i] j, {i, 20}, {j, 30}]", "Table[i^j, {i, 3}, {j, 20}]",
    "Differences[Range[20]^2]", "Differences[Sin[1. Range[30]]]", "Differences[Range[20]/3]",
    "Differences[Range[2^62, 2^62 + 20]]", "Differences[Range[20]^3, 2]", "Differences[{a, b, c}]",
    "Differences[{1, 4, 9}]", "Differences[N[Range[17]]]", "Differences[Range[20], 0]",
    "Table[N[Cos[k]], {k, 190, 210}]", "Table[Cos[k], {k, 190, 210}] // N", "N[Table[Tan[k], {k, 100, 120}]]",
    "Table[i - j, {i, 20}, {j, 3}]", "Table[i + j, {i, 2}, {j, 3}]", "Table[i j, {i, 5}, {j, 4}]", "Table[(i + j)/(i - j), {i, 4}, {j, 20}]",
    # long rows: the grids of blocks of the first variable's values, the last block short
    "Table[i - 2 j, {i, 70}, {j, 1000}]", "Table[i j + k/2, {i, 40}, {j, 2}, {k, 1000}]",
]


def _plain(monkeypatch):
    monkeypatch.setattr(packed, "thread", lambda ex: None)
    monkeypatch.setattr(packed, "pack_reals", lambda e: None)
    monkeypatch.setattr(packed_tables, "table", lambda ev, body, iterators: None)
    monkeypatch.setattr(packed_linalg, "MIN_SIDE", 10 ** 9)
    for name in ("total", "mean", "extreme", "sort", "accumulate", "sum_or_product"):
        monkeypatch.setattr(packed_tables, name, lambda *args: None)
    monkeypatch.setattr(packed, "from_range", lambda lo, hi, step: None)
    monkeypatch.setattr(packed, "CALLS", {})


def _answers(k, cmd):
    pk = k.enter(cmd)
    return ([a[0] for h, a in pk if h == "ReturnTextPacket"],
            [(a[0].name, a[1]) for h, a in pk if h == "MessagePacket"])


def element_wise_answers(commands):
    """The answers and messages of commands in a session where every list
    is computed on element by element."""
    mp = pytest.MonkeyPatch()
    _plain(mp)
    k = Recorder()
    try:
        return {c: _answers(k, c) for c in commands}
    finally:
        mp.undo()


@pytest.fixture(scope="module")
def element_wise():
    return element_wise_answers(COMMANDS)


@pytest.mark.parametrize("cmd", COMMANDS)
def test_packed_and_element_wise_agree(cmd, element_wise, k):
    assert _answers(k, cmd) == element_wise[cmd]


@pytest.mark.parametrize("cmd", ["Range[10^6]", "Range[10^6]/7", "1. Range[10^6]", "N[Range[10^6]/7]",
                                 "Sin[1. Range[20]]", "Table[k, {k, 20}]/7", "(Range[20]/3)^-3"])
def test_long_lists_stay_packed(cmd, k):
    eng = k.session.engine
    eng.new_evaluation()
    r = eng.evaluate(parse(cmd)[0])
    assert r.packed is not None


def test_packed_elements_have_their_kinds(k):
    eng = k.session.engine
    r = eng.evaluate(parse("Range[-4, 4]/2")[0])
    assert [type(x).__name__ for x in r.args] == \
        ["int", "Fraction", "int", "Fraction", "int", "Fraction", "int", "Fraction", "int"]


@pytest.mark.parametrize("f", ["Sin", "Cos", "Tan", "ArcSin", "ArcCos", "ArcTan", "Sinh", "Cosh",
                               "Tanh", "ArcSinh", "ArcCosh", "ArcTanh", "Exp", "Log"])
@pytest.mark.parametrize("xs", ["N[Range[3000]/3001]", "N[Range[-1500, 1500]/7]"])
def test_a_function_of_a_packed_list_is_each_element_s_to_the_last_bit(k, f, xs):
    # the whole array at once, through numpy where its function is the
    # C library's, beside each element on its own
    assert k.result("xs = %s; Head[ys = %s[xs]]" % (xs, f)) == "List"
    assert k.result("ys") == k.result("Table[%s[xs[[i]]], {i, Length[xs]}]" % f)



@pytest.mark.parametrize("drawn, one_by_one", [
    ("RandomReal[{-1, 2}, {3, 40}]", "Table[RandomReal[{-1, 2}], {3}, {40}]"),
    ("RandomReal[1, 50]", "Table[RandomReal[1], {50}]"),
    ("RandomInteger[{-5, 10}, {2, 30}]", "Table[RandomInteger[{-5, 10}], {2}, {30}]"),
    ("RandomInteger[10^20, {2, 20}]", "Table[RandomInteger[10^20], {2}, {20}]")])
def test_drawn_rows_are_packed_with_the_numbers_drawn_one_by_one(k, drawn, one_by_one):
    assert k.result("SeedRandom[7]; a = %s; SeedRandom[7]; b = %s; "
                    "ToString[InputForm[a]] == ToString[InputForm[b]]" % (drawn, one_by_one)) == "True"
