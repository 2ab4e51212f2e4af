"""Lists and structure, from the language's documentation: levels, Flatten,
searching by pattern at levels, MapThread, MapIndexed, Through, Distribute,
the combinatorial lists, Differences, Ordering and padding."""
import pytest

from conftest import Recorder

LEVELS = [
    ("Level[{a, {b, {c}}}, 2]", "{a, b, {c}, {b, {c}}}"),
    ("Level[a + f[x, y^n], {-1}]", "{a, x, y, n}"),
    ("Level[f[g[x]], -1, h]", "h[x, g[x]]"),
    ("Level[f[g[x]], {1}, Heads -> True]", "{f, g[x]}"),
    ("Depth[{a, {b, {c}}}]", "4"),
    ("Depth[x]", "1"),
    ("Cases[{1, x, {2, y}}, _Integer]", "{1}"),
    ("Cases[{1, x, {2, y}}, _Integer, Infinity]", "{1, 2}"),
    ("Cases[{1, {2, {3}}}, _Integer, {2}]", "{2}"),
    ("Cases[{1, 2}, _, {0}]", "{{1, 2}}"),
    ("Cases[{1, 2, 3, 4}, _?EvenQ, 1, 1]", "{2}"),
    ("Cases[f[g[a]], _g, Infinity, Heads -> True]", "{g[a]}"),
    ("Cases[{f[a], g[b]}, h_[_] :> h, 1]", "{f, g}"),
    ("DeleteCases[{1, {1, x}}, 1, Infinity]", "{{x}}"),
    ("DeleteCases[{1, 2, 1, 3}, 1, 1, 1]", "{2, 1, 3}"),
    ("Position[{a, {b, a}}, a]", "{{1}, {2, 2}}"),
    ("Position[{a, {b, a}}, a, {2}]", "{{2, 2}}"),
    ("Position[{a, a, a}, a, 1, 2]", "{{1}, {2}}"),
    ("Position[f[a], f]", "{{0}}"),
    ("Position[f[a], f, Heads -> False]", "{}"),
    ("MemberQ[{1, {2}}, 2]", "False"),
    ("MemberQ[{1, {2}}, 2, 2]", "True"),
    ("FreeQ[{a, f[b]}, f]", "False"),
    ("FreeQ[{a, f[b]}, f, Heads -> False]", "True"),
    ("FreeQ[{a, {b}}, b, 1]", "True"),
    ("Select[{1, 2, 3, 4}, EvenQ, 1]", "{2}"),
    ("Count[{1, {1, 1}}, 1]", "1"),
    ("Count[{1, {1, 1}}, 1, Infinity]", "3"),
    ("Map[f, {a, {b}}, -1]", "{f[a], f[{f[b]}]}"),
    ("Map[f, {a, {b}}, All]", "f[{f[a], f[{f[b]}]}]"),
    ("Map[f, g[a, b], Heads -> True]", "f[g][f[a], f[b]]"),
]

FLATTEN = [
    ("Flatten[{a, {b, {c, {d}}}}]", "{a, b, c, d}"),
    ("Flatten[{a, {b, {c, {d}}}}, 1]", "{a, b, {c, {d}}}"),
    ("Flatten[{a, {b, {c, {d}}}}, 2]", "{a, b, c, {d}}"),
    ("Flatten[f[a, f[b, g[c]]]]", "f[a, b, g[c]]"),
    ("Flatten[{f[a, f[b]], {c}}, Infinity, f]", "{a, b, {c}}"),
    ("Flatten[{{a, b}, {c, d}}, {{2}}]", "{{a, c}, {b, d}}"),
    ("Flatten[{{a, b}, {c, d}}, {{1, 2}}]", "{a, b, c, d}"),
    ("Flatten[{{a, b}, {c, d}}, {{2}, {1}}]", "{{a, c}, {b, d}}"),
    ("Flatten[{{1, 2, 3}, {4, 5}}, {{2}, {1}}]", "{{1, 4}, {2, 5}, {3}}"),
    ("Flatten[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, {{1, 3}, {2}}]",
     "{{1, 3}, {2, 4}, {5, 7}, {6, 8}}"),
    ("Flatten[{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, {{1}, {2, 3}}]",
     "{{1, 2, 3, 4}, {5, 6, 7, 8}}"),
]

FUNCTIONAL = [
    ("MapThread[f, {a, b}, 0]", "f[a, b]"),
    ("MapThread[f, {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}, 2]",
     "{{f[1, 5], f[2, 6]}, {f[3, 7], f[4, 8]}}"),
    ("MapIndexed[f, {a, b, c}]", "{f[a, {1}], f[b, {2}], f[c, {3}]}"),
    ("MapIndexed[f, {{a, b}, {c}}, {2}]", "{{f[a, {1, 1}], f[b, {1, 2}]}, {f[c, {2, 1}]}}"),
    ("MapIndexed[f, {{a, b}, c}, {-1}]", "{{f[a, {1, 1}], f[b, {1, 2}]}, f[c, {2}]}"),
    ("MapIndexed[f, {{a, b}, c}, -1]", "{f[{f[a, {1, 1}], f[b, {1, 2}]}, {1}], f[c, {2}]}"),
    ("MapIndexed[f, a + b, {0}]", "f[a + b, {}]"),
    ("MapAt[f, {a, b, c}, 2]", "{a, f[b], c}"),
    ("MapAt[f, {a, {b, c}}, {2, 1}]", "{a, {f[b], c}}"),
    ("MapAt[f, {a, b, c}, {{1}, {-1}}]", "{f[a], b, f[c]}"),
    ("f //@ {a, {b}}", "f[{f[a], f[{f[b]}]}]"),
    ("Through[p[f, g][x]]", "p[f[x], g[x]]"),
    ("Through[(f + g)[x, y]]", "f[x, y] + g[x, y]"),
    ("Through[p[f, g][x], q]", "p[f, g][x]"),
    ("Distribute[f[a + b, c + d]]", "f[a, c] + f[a, d] + f[b, c] + f[b, d]"),
    ("Distribute[f[a + b, c + d], Plus, f, g, h]", "g[h[a, c], h[a, d], h[b, c], h[b, d]]"),
    ("Distribute[f[{a, b}, {c, d}], List]", "{f[a, c], f[a, d], f[b, c], f[b, d]}"),
    ("Distribute[f[a + b], Plus, g]", "f[a + b]"),
]

LISTS = [
    ("DeleteDuplicates[{1, 2, 3, 4, 5}, Abs[#1 - #2] < 2 &]", "{1, 3, 5}"),
    ("Gather[{1, 2, 3, 4, 5}, Abs[#1 - #2] <= 1 &]", "{{1, 2}, {3, 4}, {5}}"),
    ("Tally[{1, 1., 2}, Equal]", "{{1, 2}, {2, 1}}"),
    ("SplitBy[{1, 2, 4, 5, 7}, EvenQ]", "{{1}, {2, 4}, {5, 7}}"),
    ("SplitBy[{{1, a}, {1, b}, {2, c}}, First]", "{{{1, a}, {1, b}}, {{2, c}}}"),
    ("SplitBy[Range[6], {# > 3 &, EvenQ}]", "{{{1}, {2}, {3}}, {{4}, {5}, {6}}}"),
    ("Differences[{1, 4, 9, 16}]", "{3, 5, 7}"),
    ("Differences[{1, 4, 9, 16}, 2]", "{2, 2}"),
    ("Differences[{a, b, c}]", "{-a + b, -b + c}"),
    ("Differences[{{1, 2}, {4, 8}, {9, 18}}]", "{{3, 6}, {5, 10}}"),
    ("Differences[{{1, 2, 4}, {3, 5, 9}}, {0, 1}]", "{{1, 2}, {2, 4}}"),
    ("Ordering[{c, a, b}]", "{2, 3, 1}"),
    ("Ordering[{3, 1, 2, 1}]", "{2, 4, 3, 1}"),
    ("Ordering[{3, 1, 2}, 2]", "{2, 3}"),
    ("Ordering[{3, 1, 2}, -1]", "{1}"),
    ("Ordering[{3, 1, 2}, All, Greater]", "{1, 3, 2}"),
    ("PadRight[{a, b}, 4]", "{a, b, 0, 0}"),
    ("PadLeft[{a, b}, 4]", "{0, 0, a, b}"),
    ("PadRight[{a, b, c}, 2]", "{a, b}"),
    ("PadLeft[{a, b, c}, 2]", "{b, c}"),
    ("PadRight[{a, b, c}, 10, {x, y, z}]", "{a, b, c, x, y, z, x, y, z, x}"),
    ("PadLeft[{a, b, c}, 10, {x, y, z}]", "{z, x, y, z, x, y, z, a, b, c}"),
    ("PadRight[{a, b, c}, 10, x, 2]", "{x, x, a, b, c, x, x, x, x, x}"),
    ("PadLeft[{a, b, c}, 10, x, 2]", "{x, x, x, x, x, a, b, c, x, x}"),
    ("PadRight[{{a}, {b, c}}, {3, 3}]", "{{a, 0, 0}, {b, c, 0}, {0, 0, 0}}"),
    ("PadLeft[{{a}, {b, c}}, {3, 3}, x]", "{{x, x, x}, {x, x, a}, {x, b, c}}"),
    ("PadRight[{{1}, {2, 3}, {}}]", "{{1, 0}, {2, 3}, {0, 0}}"),
]

COMBINATORICS = [
    ("Subsets[{a, b, c}]", "{{}, {a}, {b}, {c}, {a, b}, {a, c}, {b, c}, {a, b, c}}"),
    ("Subsets[{a, b, c}, 1]", "{{}, {a}, {b}, {c}}"),
    ("Subsets[{a, b, c}, {2}]", "{{a, b}, {a, c}, {b, c}}"),
    ("Subsets[{a, b, c, d}, {1, 3, 2}]",
     "{{a}, {b}, {c}, {d}, {a, b, c}, {a, b, d}, {a, c, d}, {b, c, d}}"),
    ("Subsets[f[a, b]]", "{f[], f[a], f[b], f[a, b]}"),
    ("Subsets[{a, b, c}, All, {3}]", "{{b}}"),
    ("Subsets[{a, b, c}, All, 3]", "{{}, {a}, {b}}"),
    ("Subsets[{a, b, c}, All, {2, 6, 2}]", "{{a}, {c}, {a, c}}"),
    ("Subsets[{a, b, c}, {4}]", "{}"),
    ("IntegerPartitions[5]",
     "{{5}, {4, 1}, {3, 2}, {3, 1, 1}, {2, 2, 1}, {2, 1, 1, 1}, {1, 1, 1, 1, 1}}"),
    ("IntegerPartitions[5, 2]", "{{5}, {4, 1}, {3, 2}}"),
    ("IntegerPartitions[5, {3}]", "{{3, 1, 1}, {2, 2, 1}}"),
    ("IntegerPartitions[8, {2, 3}]", "{{7, 1}, {6, 2}, {6, 1, 1}, {5, 3}, {5, 2, 1}, {4, 4}, "
     "{4, 3, 1}, {4, 2, 2}, {3, 3, 2}}"),
    ("IntegerPartitions[10, All, {2, 3}]", "{{3, 3, 2, 2}, {2, 2, 2, 2, 2}}"),
    ("IntegerPartitions[5, All, All, 3]", "{{5}, {4, 1}, {3, 2}}"),
    ("IntegerPartitions[0]", "{{}}"),
    ("IntegerPartitions[-1]", "{}"),
    ("Length[IntegerPartitions[30]]", "5604"),
    ("IntegerPartitions[7, All, {2}]", "{}"),
    ("IntegerPartitions[3/2, All, {1/2, 1}]", "{{1, 1/2}, {1/2, 1/2, 1/2}}"),
    # no list of all the partitions is made to take the first ones
    ("IntegerPartitions[10^9, All, All, 2]", "{{1000000000}, {999999999, 1}}"),
    ("Length[IntegerPartitions[5000, All, {1}]]", "1"),
]

EVERYDAY = [
    ("Partition[{a, b, c, d, e}, 2, 2, 1, {}]", "{{a, b}, {c, d}, {e}}"),
    ("Partition[{a, b, c, d, e}, 2, 2, 1, x]", "{{a, b}, {c, d}, {e, x}}"),
    ("Partition[{a, b, c, d, e}, 2, 2, {1, -1}]", "{{a, b}, {c, d}}"),
    ("Partition[{a, b, c, d}, 3, 1, {1, 1}]", "{{a, b, c}, {b, c, d}, {c, d, a}, {d, a, b}}"),
    ("Partition[{a, b, c, d}, 3, 1, {-1, 1}, {}]",
     "{{a}, {a, b}, {a, b, c}, {b, c, d}, {c, d}, {d}}"),
    ("Join[{{1}, {2}}, {{3}, {4}}, 2]", "{{1, 3}, {2, 4}}"),
    ("TakeWhile[{1, 2, 5, 1}, # < 3 &]", "{1, 2}"),
    ("LengthWhile[{1, 2, 5, 1}, # < 3 &]", "2"),
    ("Ratios[{1, 2, 6}]", "{2, 3}"),
    ("Ratios[{a, b}]", "{b/a}"),
    ("Riffle[{a, b, c}, x]", "{a, x, b, x, c}"),
    ("Riffle[{a, b, c}, {x, y}]", "{a, x, b, y, c}"),
    ("Riffle[{a, b, c}, {x, y, z}]", "{a, x, b, y, c, z}"),
    ("RotateLeft[{a, b, c}]", "{b, c, a}"),
    ("RotateRight[{a, b, c}, 2]", "{b, c, a}"),
    ("RotateLeft[{{1, 2}, {3, 4}}, {1, 1}]", "{{4, 3}, {2, 1}}"),
    ("Insert[{a, b, c}, x, 2]", "{a, x, b, c}"),
    ("Insert[{a, b, c}, x, -1]", "{a, b, c, x}"),
    ("Insert[{a, {b, c}}, x, {2, 1}]", "{a, {x, b, c}}"),
    ("Insert[{a, b, c}, x, {{1}, {3}}]", "{x, a, b, x, c}"),
    ("Delete[{a, b, c}, 2]", "{a, c}"),
    ("Delete[{a, {b, c}}, {2, 1}]", "{a, {c}}"),
    ("Delete[{a, b, c, d}, {{1}, {3}}]", "{b, d}"),
    ("Extract[{a, {b, c}}, {2, 1}]", "b"),
    ("Extract[{a, {b, c}}, {{1}, {2, 2}}]", "{a, c}"),
    ("Extract[{a, {b, c}}, {{1}}, h]", "{h[a]}"),
    ("Total[{{1, 2}, {3, 4}}]", "{4, 6}"),
    ("Total[{{1, 2}, {3, 4}}, 2]", "10"),
    ("Total[{{1, 2}, {3, 4}}, {2}]", "{3, 7}"),
    ("Total[{{1, {2}}, {3, 4}}, Infinity]", "10"),
    ("Reverse[{{1, 2}, {3, 4}}, 2]", "{{2, 1}, {4, 3}}"),
    ("Reverse[{{1, 2}, {3, 4}}, {1, 2}]", "{{4, 3}, {2, 1}}"),
    ("Commonest[{b, a, c, 2, a, b, 1, 2}]", "{b, a, 2}"),
    ("ArrayDepth[{{1, 2}, {3, 4}}]", "2"),
    ("ArrayDepth[{{1, 2}, {3}}]", "1"),
    ("{VectorQ[{1, 2}], VectorQ[{1, {2}}], VectorQ[{1, 2}, IntegerQ], VectorQ[x]}",
     "{True, False, True, False}"),
    ("{MatrixQ[{{1}, {2}}], MatrixQ[{{1}, {2, 3}}], MatrixQ[{1}], MatrixQ[{{x}}, NumberQ]}",
     "{True, False, False, False}"),
    ("{ArrayQ[{{1}, {2}}], ArrayQ[{{1}, 2}], ArrayQ[{}], ArrayQ[x]}",
     "{True, False, True, False}"),
]

# the count of steps a number though the bounds are not
ITERATORS = [
    ("Table[t, {t, 0, Pi, Pi/4}]", "{0, Pi/4, Pi/2, (3*Pi)/4, Pi}"),
    ("Table[t, {t, a, a + 2}]", "{a, 1 + a, 2 + a}"),
    ("Table[t, {t, x, x + 3 d, d}]", "{x, d + x, 2*d + x, 3*d + x}"),
    ("Table[i, {i, Pi, 1, -1}]", "{Pi, -1 + Pi, -2 + Pi}"),
    ("Sum[i, {i, a, a + 2}]", "3 + 3*a"),
    ("Table[i, {i, 1, n}]", "Table[i, {i, 1, n}]"),
    ("Range[a, a + 3]", "{a, 1 + a, 2 + a, 3 + a}"),
    ("Array[f, {2, 2}, {0, 1}]", "{{f[0, 1], f[0, 2]}, {f[1, 1], f[1, 2]}}"),
    ("Array[f, 3, 0, h]", "h[f[0], f[1], f[2]]"),
    ("Array[f, {2, 2}, 1, Plus]", "f[1, 1] + f[1, 2] + f[2, 1] + f[2, 2]"),
    ("Range[0, Pi, Pi/2]", "{0, Pi/2, Pi}"),
]

# nested lists flattened, the numbers reduced, an infinity the right way wins
MIN_MAX = [
    ("Max[{1, {5}}, 2, x]", "Max[5, x]"),
    ("Max[7/2, x]", "Max[7/2, x]"),
    ("Min[-Infinity, x]", "-Infinity"),
    ("Max[Infinity, x]", "Infinity"),
    ("Max[-Infinity, 2]", "2"),
    ("Min[Infinity, x]", "x"),
    ("Max[x, y, x]", "Max[x, y]"),
    ("Max[]", "-Infinity"),
    ("Min[{}]", "Infinity"),
]

TABLE = MIN_MAX + ITERATORS + LEVELS + FLATTEN + FUNCTIONAL + LISTS + COMBINATORICS + EVERYDAY


@pytest.fixture(scope="module")
def session():
    return Recorder()


@pytest.mark.parametrize("command,answer", TABLE, ids=[c for c, _ in TABLE])
def test_structure(session, command, answer):
    assert session.result(command) == answer


MESSAGES = [
    ("MapThread[f, {{{1, 2}}, {{3}}}, 2]", ("MapThread", "mptc")),
    # an option it does not know is no list of elements
    ("Union[{1, 2}, Foo -> Equal]", None),
    # too many subsets to pass over one by one: left for now
    ("Subsets[{a, b}, All, {10000000000}]", None),
    ("Cases[{1}, _, x]", ("Cases", "level")),
    ("Insert[{a, b}, x, 5]", ("Insert", "ins")),
    ("Delete[{a}, 3]", ("Delete", "partw")),
    ("MapAt[f, {a}, 3]", ("MapAt", "partw")),
]


@pytest.mark.parametrize("command,message", MESSAGES, ids=[c for c, _ in MESSAGES])
def test_messages_and_the_call_kept(command, message):
    k = Recorder()
    assert k.messages(command) == ([message] if message else [])
    assert k.result(command) == command


def test_partitions_beyond_the_list_limit_are_refused_before_they_are_made(monkeypatch):
    from qelm_kernel.builtins import setops
    monkeypatch.setattr(setops, "MAX_LIST", 100)
    made = []
    monkeypatch.setattr(setops, "norm_rational", lambda p: made.append(p) or p)
    k = Recorder()
    assert k.messages("IntegerPartitions[70]") == [("General", "nomem")]
    assert made == []
    assert k.result("Length[IntegerPartitions[70, 2]]") == "36"


@pytest.mark.parametrize("command", [
    "PadRight[{}, 10^8]", "Partition[Range[10], 10^7, 1, {1, 1}]", "Subsets[Range[100]]",
])
def test_lists_beyond_the_limit_are_refused(command):
    k = Recorder()
    assert k.messages(command) == [("General", "nomem")]
