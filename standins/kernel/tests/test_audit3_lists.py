"""Lists, strings and structure as a user types them, from the language's
documentation: each row a command, its answer and the text of the messages
it prints."""
import pytest

from conftest import Recorder


def texts(packets):
    return [a[0].strip() for h, a in packets if h == "TextPacket"]


def run(command):
    packets = Recorder().enter(command)
    results = [a[0] for h, a in packets if h == "ReturnTextPacket"]
    return (results[-1] if results else None), texts(packets)


def table(rows):
    return pytest.mark.parametrize("command,answer,messages", rows, ids=[r[0] for r in rows])


PART_ASSIGNMENT = [
    # a span names its positions: a list as long is shared out, else each
    # position takes the whole value
    ("x = {a, b, c, d}; x[[2 ;; 3]] = {p, q}; x", "{a, p, q, d}", []),
    ("x = {a, b, c, d, e}; x[[2 ;; 4]] = 0; x", "{a, 0, 0, 0, e}", []),
    ("x = {a, b, c, d, e}; x[[;; ;; 2]] = 0; x", "{0, b, 0, d, 0}", []),
    ("m = {{1, 2, 3}, {4, 5, 6}}; m[[All, 2 ;;]] = 0; m", "{{1, 0, 0}, {4, 0, 0}}", []),
    ("m = {{1, 2, 3}, {4, 5, 6}}; m[[1, 2 ;; 3]] = {x, y}; m", "{{1, x, y}, {4, 5, 6}}", []),
    ("x = Range[20]; x[[3 ;; 18]] = 0; Total[x]", "42", []),
]


GROUPS = [
    # a list of functions gathers each class again by the next
    ("GatherBy[Range[8], {EvenQ, Mod[#, 3] &}]",
     "{{{1, 7}, {3}, {5}}, {{2, 8}, {4}, {6}}}", []),
    ("GatherBy[{{1, a}, {2, b}, {1, c}}, First]", "{{{1, a}, {1, c}}, {{2, b}}}", []),
    ("Commonest[{a, b, a, c, b, c, c}, 2]", "{c, a}", []),
    ("Commonest[{1, 2, 2, 3, 3, 3}, 1]", "{3}", []),
    ("Commonest[{a, b, b, a}]", "{a, b}", []),
]


SETS = [
    # any head, the same in every argument
    ("Union[f[c, a, b, a]]", "f[a, b, c]", []),
    ("Union[f[a], f[c, b]]", "f[a, b, c]", []),
    ("Intersection[f[a, b], f[b, c]]", "f[b]", []),
    ("Complement[f[a, b, c], f[b]]", "f[a, c]", []),
    ("Union[{a, b}, f[c]]", "Union[{a, b}, f[c]]",
     ["Union::heads: Heads List and f at positions 1 and 2 are expected to be the same."]),
    ("Complement[{a}, {b}, g[c]]", "Complement[{a}, {b}, g[c]]",
     ["Complement::heads: Heads List and g at positions 1 and 3 are expected to be the same."]),
    ("Union[{1, 2}, 3]", "Union[{1, 2}, 3]",
     ["Union::normal: Nonatomic expression expected at position 2 in Union[{1, 2}, 3]."]),
    # SameTest: an element goes when it is the same as one kept before it
    ("Union[{1, 1.0000000001, 2}, SameTest -> (Abs[#1 - #2] < 0.01 &)]", "{1, 2}", []),
    ("Union[{-1, 1, 2, -2, 3}, SameTest -> (Abs[#1] == Abs[#2] &)]", "{-2, -1, 3}", []),
    ("Union[{x, x, y}, SameTest -> Equal]", "{x, y}", []),
    ("Intersection[{1, 5}, {1.2, 7}, SameTest -> (Abs[#1 - #2] < 0.5 &)]", "{1}", []),
    ("Complement[{1, 2, 3, 4}, {2.1}, SameTest -> (Abs[#1 - #2] < 0.5 &)]", "{1, 3, 4}", []),
    ("Union[{b, a}, {c}, SameTest -> SameQ]", "{a, b, c}", []),
    # lists of rules are sets like any other
    ("Union[{a -> 1}, {b -> 2}, {a -> 1}]", "{a -> 1, b -> 2}", []),
    ("Intersection[{a -> 1, b -> 2}, {b -> 2}]", "{b -> 2}", []),
    ("Complement[{a -> 1, b -> 2}, {b -> 2}]", "{a -> 1}", []),
]


COMBINATIONS = [
    ("Tuples[f[a, b], 2]", "{f[a, a], f[a, b], f[b, a], f[b, b]}", []),
    # {n1, n2}: the tuples laid out as n1 by n2 arrays
    ("Tuples[{a, b}, {2, 1}]", "{{{a}, {a}}, {{a}, {b}}, {{b}, {a}}, {{b}, {b}}}", []),
    ("Length[Tuples[{0, 1}, {2, 2}]]", "16", []),
    ("Tuples[{0, 1}, {2, 2}][[7]]", "{{0, 1}, {1, 0}}", []),
    # at most n elements, exactly n, m through n
    ("Permutations[{a, b, c}, 2]",
     "{{}, {a}, {b}, {c}, {a, b}, {a, c}, {b, a}, {b, c}, {c, a}, {c, b}}", []),
    ("Permutations[{a, b, c}, {0, 1}]", "{{}, {a}, {b}, {c}}", []),
    ("Permutations[{a, a, b}, {2}]", "{{a, a}, {a, b}, {b, a}}", []),
    ("Permutations[f[a, b]]", "{f[a, b], f[b, a]}", []),
]


PARTS = [
    # x at every n-th place of the result, never the last (as Riffle[l, x])
    ("Riffle[{a, b, c, d, e, f, g}, x, 3]", "{a, b, x, c, d, x, e, f, x, g}", []),
    ("Riffle[{a, b, c, d, e, f}, x, 3]", "{a, b, x, c, d, x, e, f}", []),
    ("Riffle[{a, b, c}, x, 2]", "{a, x, b, x, c}", []),
    # {imin, imax, n}: as many as fit from imin to imax of the result
    ("Riffle[{a, b, c}, x, {1, -1, 2}]", "{x, a, x, b, x, c, x}", []),
    ("Riffle[{a, b, c}, x, {2, -1, 2}]", "{a, x, b, x, c, x}", []),
    ("Riffle[{a, b, c, d, e}, x, {2, 5, 2}]", "{a, x, b, x, c, d, e}", []),
    # a numeric bound that is not a number; bounds that are not numeric
    ("Range[Pi]", "{1, 2, 3}", []),
    ("Range[Sqrt[10]]", "{1, 2, 3}", []),
    ("Range[x]", "Range[x]",
     ["Range::range: Range specification in Range[x] does not have appropriate bounds."]),
    ("Range[1, n, 2]", "Range[1, n, 2]",
     ["Range::range: Range specification in Range[1, n, 2] does not have appropriate bounds."]),
    ("Range[x, x + 3/2]", "{x, 1 + x}", []),
    # orders past the length leave nothing, however many are asked for
    ("Differences[{{}}, 10^20]", "{}", []),
    ("Differences[Range[10], 10^20]", "{}", []),
    ("Differences[{{1, 2}, {3, 5}}, {10^20, 1}]", "{}", []),
    ("First[{}]", "First[{}]", ["First::first: {} has a length of zero and no first element."]),
    ("Last[f[]]", "Last[f[]]", ["Last::nolast: f[] has a length of zero and no last element."]),
    ("Most[{}]", "Most[{}]", ["Most::norest: Cannot take Most of expression {} with length zero."]),
    # a deleted head leaves its elements as a sequence
    ("Delete[f[a, b], 0]", "Sequence[a, b]", []),
    ("Delete[{f[a, b], c}, {1, 0}]", "{a, b, c}", []),
    ("Delete[{{a}, x}, {2, 0}]", "Delete[{{a}, x}, {2, 0}]",
     ["Delete::partw: Part {2, 0} of {{a}, x} does not exist."]),
]


STRINGS = [
    # rules among the separators: their right sides stand between the pieces
    ('StringSplit["a b::c d::e", "::" -> "--"]', "{a b, --, c d, --, e}", []),
    ('StringSplit["a=1,b=2", {"=" -> "EQ", ","}]', "{a, EQ, 1, b, EQ, 2}", []),
    ('StringSplit["a1b22c", x:DigitCharacter.. :> ToExpression[x]]', "{a, 1, b, 22, c}", []),
    # Overlaps -> All: every substring that matches, True: the first at each start
    ('StringCases["abcd", __, Overlaps -> All]', "{abcd, abc, ab, a, bcd, bc, b, cd, c, d}", []),
    ('StringCases["abcd", __, Overlaps -> True]', "{abcd, bcd, cd, d}", []),
    ('StringPosition["aaaa", "aa", Overlaps -> All]', "{{1, 2}, {2, 3}, {3, 4}}", []),
    ('StringCount["abcd", __, Overlaps -> All]', "10", []),
    ('StringCases["abab", x:("a" ~~ __ ~~ "b") /; StringLength[x] > 2, Overlaps -> All]',
     "{abab}", []),
    ('StringReplace["abc", {}]', "abc", []),
    ('FromCharacterCode[{{97}, {98, 99}}]', "{a, bc}", []),
    ('FromCharacterCode[{{97}, {-1}}]', "FromCharacterCode[{{97}, {-1}}]",
     ["FromCharacterCode::notunicode: A character code, which should be a non-negative "
      "integer less than 1114112, is expected at position 1 in "
      "FromCharacterCode[{{97}, {-1}}]."]),
    # a character is changed alone: the length stays
    ('ToCharacterCode[ToUpperCase["stra" <> FromCharacterCode[223] <> "e"]]',
     "{83, 84, 82, 65, 223, 69}", []),
    ("IntegerString[{1, 255}, 16]", "{1, ff}", []),
    # names and symbols
    ('Symbol["abc"]', "abc", []),
    ('x = 5; Symbol["x"]', "5", []),
    ('Symbol["$x1"]', "$x1", []),
    ('Symbol["1a"]', "Symbol[1a]",
     ['Symbol::symname: The string "1a" cannot be used for a symbol name.']),
    ("SymbolName[Sin]", "Sin", []),
    ("x = 5; SymbolName[x]", "SymbolName[5]",
     ["SymbolName::sym: Argument 5 at position 1 is expected to be a symbol."]),
    ("SymbolName[Unevaluated[x]]", "x", []),
]


SHAPES = [
    # blocks of an array, as an array of blocks; one offset for every level
    ("Partition[{{11, 12, 13}, {21, 22, 23}, {31, 32, 33}}, {2, 2}, 1]",
     "{{{{11, 12}, {21, 22}}, {{12, 13}, {22, 23}}}, {{{21, 22}, {31, 32}}, "
     "{{22, 23}, {32, 33}}}}", []),
    ("Partition[Partition[Range[16], 4], {2, 2}]",
     "{{{{1, 2}, {5, 6}}, {{3, 4}, {7, 8}}}, {{{9, 10}, {13, 14}}, {{11, 12}, {15, 16}}}}", []),
    ("Partition[{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {2, 2}]", "{{{{1, 2}, {4, 5}}}}", []),
    ("Partition[{{1, 2, 3}, {4, 5, 6}}, {2, 2}, {1, 1}][[1, 2]]", "{{2, 3}, {5, 6}}", []),
    ("Dimensions[Partition[Array[a, {4, 6, 4}], {2, 3, 2}]]", "{2, 2, 2, 2, 3, 2}", []),
    ("Partition[Array[a, {4, 6, 4}], {2, 3, 2}][[2, 1, 2]]",
     "{{{a[3, 1, 3], a[3, 1, 4]}, {a[3, 2, 3], a[3, 2, 4]}, {a[3, 3, 3], a[3, 3, 4]}}, "
     "{{a[4, 1, 3], a[4, 1, 4]}, {a[4, 2, 3], a[4, 2, 4]}, {a[4, 3, 3], a[4, 3, 4]}}}", []),
    ("Partition[f[a, b, c, d], 2]", "f[f[a, b], f[c, d]]", []),
    ("Partition[f[a, b, c, d], 3, 1]", "f[f[a, b, c], f[b, c, d]]", []),
    # blocks of a matrix of blocks; a scalar fills its block
    ("ArrayFlatten[{{{{1}}, {{2}}}, {{{3}}, {{4}}}}]", "{{1, 2}, {3, 4}}", []),
    ("ArrayFlatten[{{{{1, 2}, {3, 4}}, 0}, {0, {{5, 6}, {7, 8}}}}]",
     "{{1, 2, 0, 0}, {3, 4, 0, 0}, {0, 0, 5, 6}, {0, 0, 7, 8}}", []),
    ("ArrayFlatten[{{IdentityMatrix[2], 1}, {{{x, y}}, z}}]",
     "{{1, 0, 1}, {0, 1, 1}, {x, y, z}}", []),
    # blocks that do not fit
    ("ArrayFlatten[{{{{1, 2}}, {{3}}}, {{{4}, {5}}, 0}}]",
     "ArrayFlatten[{{{{1, 2}}, {{3}}}, {{{4}, {5}}, 0}}]", []),
    # {n} is the one level list {{n}}: the levels it leaves follow
    ("Flatten[{{a, b}, {c, d}}, {2}]", "{{a, c}, {b, d}}", []),
    ("Flatten[{{a, b}, {c}}, {2}]", "{{a, c}, {b}}", []),
    ("Flatten[{{a, b}, {c, d}}, {1}]", "{{a, b}, {c, d}}", []),
    ("Join[{a}, f[b]]", "Join[{a}, f[b]]",
     ["Join::heads: Heads List and f at positions 1 and 2 are expected to be the same."]),
    ("Join[{a, b}, x]", "Join[{a, b}, x]",
     ["Join::normal: Nonatomic expression expected at position 2 in Join[{a, b}, x]."]),
]


ATOMS = [
    # the functions that take an expression apart name an atom given them
    (command, command, ["%s::normal: Nonatomic expression expected at position 1 in %s."
                        % (command.split("[")[0], command)])
    for command in ["Take[x, 1]", "Drop[x, 1]", "Reverse[x]", "RotateLeft[x]",
                    "RotateRight[x, 2]", "Select[x, EvenQ]", "Flatten[x]", "Sort[1/2]"]
]


DATA = [
    # all those as near as the nearest; n of them, the nearer first
    ("Nearest[{1, 5, 10}, 6]", "{5}", []),
    ("Nearest[{1, 2, 3, 4}, 2.5]", "{2, 3}", []),
    ("Nearest[{1, 5, 10, 7}, 6, 2]", "{5, 7}", []),
    ("Nearest[{{1, 1}, {3, 3}, {0, 2}}, {1, 2}]", "{{1, 1}, {0, 2}}", []),
    ("Nearest[{a, b}, 1]", "Nearest[{a, b}, 1]", []),
    # bins [b, b + dx): those outside are left out
    ("BinCounts[{1, 2, 3, 4, 5}, {0, 6, 2}]", "{1, 2, 2}", []),
    ("BinCounts[{1, 3, 2, 1, 4, 5, 6, 2}]", "{2, 2, 1, 1, 1, 1}", []),
    ("BinCounts[{1, 2, 3, 4, 5}, 2]", "{1, 2, 2}", []),
    ("BinCounts[{1, 2, 3, 4, 5}, {{0, 1, 3, 10}}]", "{0, 2, 3}", []),
    ("BinCounts[{0.5, 1.5, 1.7, 9.}, {0, 10, 2.5}]", "{3, 0, 0, 1}", []),
    ("BinCounts[{-1, 6, 7}, {0, 6, 2}]", "{0, 0, 0}", []),
    ("BinLists[{1, 2, 3, 4, 5}, {0, 6, 2}]", "{{1}, {2, 3}, {4, 5}}", []),
    ("BinLists[{1/2, 3/2, 5/2}, {0, 3, 1}]", "{{1/2}, {3/2}, {5/2}}", []),
    # the kernel wherever it fits whole: reversed for a convolution
    ("ListConvolve[{x, y}, {a, b, c}]", "{b*x + a*y, c*x + b*y}", []),
    ("ListCorrelate[{x, y}, {a, b, c}]", "{a*x + b*y, b*x + c*y}", []),
    ("ListConvolve[{1, 1}, {1, 2, 3, 4}]", "{3, 5, 7}", []),
    # the element at each position spliced in
    ("FlattenAt[{a, {b, c}, {d, e}, {f}}, 2]", "{a, b, c, {d, e}, {f}}", []),
    ("FlattenAt[{a, {b, c}, {d, e}, {f}}, {{2}, {-1}}]", "{a, b, c, {d, e}, f}", []),
    ("FlattenAt[{a, {b, {c, d}}}, {2, 2}]", "{a, {b, c, d}}", []),
    ("FlattenAt[{a, b}, 3]", "FlattenAt[{a, b}, 3]",
     ["FlattenAt::partw: Part 3 of {a, b} does not exist."]),
]


NOMEM = "General::nomem: The current computation was aborted because there was " \
    "insufficient memory available."
LIMITS = [
    # too long to make: refused before it is made, never a fault
    ("Table[1, {10^20}]", "$Aborted", [NOMEM]),
    ("Table[i, {i, 10^20}]", "$Aborted", [NOMEM]),
    ("ConstantArray[0, 10^20]", "$Aborted", [NOMEM]),
    ("ConstantArray[0, {10^4, 10^4}]", "$Aborted", [NOMEM]),
    ("Tuples[{a}, 10^20]", "$Aborted", [NOMEM]),
    ("Tuples[{a}, {10^20}]", "$Aborted", [NOMEM]),
    ("Tuples[{}, 10^20]", "{}", []),
    ("Tuples[{}, 0]", "{{}}", []),
    ("IntegerPartitions[10^20]", "IntegerPartitions[100000000000000000000]", []),
    ("Sum[x, {10^20}]", "Sum[x, {10^20}]", []),
    # an empty iterator
    ("Table[1, {}]", "Table[1, {}]",
     ["Table::itform: Argument {} at position 2 does not have the correct form for an "
      "iterator."]),
    ("Sum[x, {}]", "Sum[x, {}]",
     ["Sum::itform: Argument {} at position 2 does not have the correct form for an "
      "iterator."]),
    # parts of an atom; no levels; no index
    ("2[[All]]", "2[[All]]",
     ["Part::partd: Part specification 2[[All]] is longer than depth of object."]),
    ("{a}[[All, 1]]", "{a}[[All, 1]]",
     ["Part::partd: Part specification {a}[[All, 1]] is longer than depth of object."]),
    ("2[[1 ;; 2]]", "2[[1 ;; 2]]",
     ["Part::partd: Part specification 2[[1 ;; 2]] is longer than depth of object."]),
    ("Reverse[{1, 2}, {}]", "{1, 2}", []),
    ("Extract[x, {}]", "x", []),
    ("Extract[{a, b}, {}, h]", "h[{a, b}]", []),
]


@table(PART_ASSIGNMENT + GROUPS + SETS + COMBINATIONS + PARTS + STRINGS + SHAPES + ATOMS
       + DATA + LIMITS)
def test_lists(command, answer, messages):
    assert run(command) == (answer, messages)
