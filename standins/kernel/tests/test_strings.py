"""String functions and string patterns, from the language's documentation:
commands and their answers (InputForm, so that strings keep their quotes)."""
import pytest

from conftest import Recorder

PATTERNS = [
    # StringExpression, blanks and names: greedy unless Shortest
    ('StringCases["aXbXc", "a" ~~ __ ~~ "X"]', '{"aXbX"}'),
    ('StringCases["aXbXcX", Shortest["a" ~~ __ ~~ "X"]]', '{"aXbX"}'),
    ('StringCases["aXXbX", Shortest["a" ~~ ___ ~~ "X"]]', '{"aX"}'),
    ('StringCases["abcd abce", "ab" ~~ x_ ~~ "d" :> x]', '{"c"}'),
    ('StringCases["abba aa", x_ ~~ x_]', '{"bb", "aa"}'),
    ('StringReplace["hello world", x_ ~~ " " ~~ y_ :> y <> " " <> x]', '"hellw oorld"'),
    ('StringReplace["a-b", x:LetterCharacter :> ToUpperCase[x]]', '"A-B"'),
    ('"a" ~~ "b"', '"ab"'),
    ('x ~~ "a" ~~ "b"', 'x ~~ "ab"'),
    # repeats, alternatives, lists of patterns, Except
    ('StringCases["a1b22c333", DigitCharacter..]', '{"1", "22", "333"}'),
    ('StringReplace["a1b22c", DigitCharacter.. -> "#"]', '"a#b#c"'),
    ('StringSplit["a, b,c", "," ~~ Whitespace...]', '{"a", "b", "c"}'),
    ('StringCases["aaaaa", Repeated["a", 2]]', '{"aa", "aa", "a"}'),
    ('StringCases["abcde", "b" | "d"]', '{"b", "d"}'),
    ('StringCases["abcde", {"b", "d"}]', '{"b", "d"}'),
    ('StringCases["a.b,c", Except[LetterCharacter]]', '{".", ","}'),
    ('StringCases["abc123", Except[DigitCharacter]..]', '{"abc"}'),
    ('StringCases["AbcDef", CharacterRange["A", "Z"]]', '{"A", "D"}'),
    # character classes and named patterns
    ('StringCases["the cat  sat", WordCharacter..]', '{"the", "cat", "sat"}'),
    ('StringCases["12 -3.5 x 7", NumberString]', '{"12", "-3.5", "7"}'),
    ('StringCount["a b\\tc", WhitespaceCharacter]', "2"),
    ('StringCases["aaa", StartOfString ~~ "a"]', '{"a"}'),
    ('StringCases["aba", "a" ~~ EndOfString]', '{"a"}'),
    ('StringCases["Hello World", _?UpperCaseQ]', '{"H", "W"}'),
    ('StringCases["Hello World", x__?LowerCaseQ]', '{"ello", "orld"}'),
    ('StringCases["a1b2", _?DigitQ]', '{"1", "2"}'),
    # regular expressions, with $n on the right
    ('StringCases["x12y345", RegularExpression["[0-9]+"]]', '{"12", "345"}'),
    ('StringReplace["abc", RegularExpression["(b)"] -> "[$1]"]', '"a[b]c"'),
    ('StringReplace["ab", RegularExpression["(a)(b)"] -> "$2$1"]', '"ba"'),
    # conditions and tests of whole runs: tried in the order of the search
    ('StringCases["ab ab ac", "a" ~~ x_ /; x == "b"]', '{"ab", "ab"}'),
    ('StringCases["ab1 ac2", "a" ~~ x_ ~~ y_ /; ToExpression[y] > 1 :> x]', '{"c"}'),
    ('StringReplace["a1b2c3", x_ /; DigitQ[x] && ToExpression[x] > 1 :> "#"]', '"a1b#c#"'),
    ('StringCases["abcde", x__ ~~ y__ /; StringLength[x] == 1 && StringLength[y] == 2]',
     '{"abc"}'),
    ('StringCases["aaa", x__ /; StringLength[x] < 3]', '{"aa", "a"}'),
    ('StringCases["ab", x__?(StringLength[#] == 1 &)]', '{"a", "b"}'),
    ('StringCases["a1", (x_ /; LetterQ[x]) ~~ (y_ /; DigitQ[y]) :> {x, y}]', '{{"a", "1"}}'),
    ('StringCases["aa bb", x_ ~~ x_ /; x != "a"]', '{"bb"}'),
    ('StringMatchQ["abc", x__ /; StringLength[x] == 2]', "False"),
    ('StringPosition["aXbX", x_ /; UpperCaseQ[x]]', "{{2, 2}, {4, 4}}"),
    ('StringSplit["a1b2c", x_ /; DigitQ[x]]', '{"a", "b", "c"}'),
    ('StringTrim["11ab11", x__ /; DigitQ[x]]', '"ab"'),
    ('StringCases["ab1c", Except[_?DigitQ].. ~~ x_ /; x == "1"]', '{"ab1"}'),
]

FUNCTIONS = [
    ('StringReplace["abc", "b" -> 1]', '"a" ~~ 1 ~~ "c"'),
    ('StringReplace["aaaa", "a" -> "b", 2]', '"bbaa"'),
    ('StringReplace["abc", {"a" -> "b", "b" -> "a"}]', '"bac"'),
    ('StringReplace["x", "x" :> 1 + 1]', "2"),
    ('StringReplace[{"aa", "ba"}, "a" -> "c"]', '{"cc", "bc"}'),
    ('StringReplace["ABab", "a" -> "x", IgnoreCase -> True]', '"xBxb"'),
    ('StringCases["aaa", "a", Overlaps -> True]', '{"a", "a", "a"}'),
    ('StringCases["abc", _ ~~ _, Overlaps -> True]', '{"ab", "bc"}'),
    ('StringCases["abcabc", "b" ~~ _, 1]', '{"bc"}'),
    ('StringCases[{"a1", "b22"}, DigitCharacter..]', '{{"1"}, {"22"}}'),
    ('StringSplit["a1b22c", DigitCharacter]', '{"a", "b", "", "c"}'),
    ('StringSplit["a1b22c", DigitCharacter..]', '{"a", "b", "c"}'),
    ('StringSplit["a b c d", " ", 2]', '{"a", "b c d"}'),
    ('StringSplit[":a:b:", ":" -> "x"]', '{"x", "a", "x", "b", "x"}'),
    ('StringSplit[",a,", ",", All]', '{"", "a", ""}'),
    ('StringSplit[{"a b", "c d"}]', '{{"a", "b"}, {"c", "d"}}'),
    ('StringSplit["aXbxc", "x", IgnoreCase -> True]', '{"a", "b", "c"}'),
    ('StringMatchQ["apple", "a" ~~ ___]', "True"),
    ('StringMatchQ["Apple", "a" ~~ ___, IgnoreCase -> True]', "True"),
    ('StringMatchQ["Apple", "a*", IgnoreCase -> True]', "True"),
    ('StringMatchQ[{"ab1", "cd"}, __ ~~ DigitCharacter]', "{True, False}"),
    ('StringMatchQ["abc", "a*"]', "True"),
    ('StringMatchQ["abc", "a@"]', "True"),
    ('StringMatchQ["aBc", "a@"]', "False"),
    ('StringFreeQ["hello", "ll"]', "False"),
    ('StringFreeQ["hello", DigitCharacter]', "True"),
    ('StringFreeQ[{"a1", "b"}, DigitCharacter]', "{False, True}"),
    ('StringPosition["aaaa", "aa"]', "{{1, 2}, {2, 3}, {3, 4}}"),
    ('StringPosition["aaaa", "aa", Overlaps -> False]', "{{1, 2}, {3, 4}}"),
    ('StringPosition["abcbc", "bc", 1]', "{{2, 3}}"),
    ('StringPosition["a1b22", DigitCharacter..]', "{{2, 2}, {4, 5}, {5, 5}}"),
    ('StringPosition[{"ab", "ba"}, "a"]', "{{{1, 1}}, {{2, 2}}}"),
    ('StringCount["aaaa", "aa"]', "2"),
    ('StringCount["aBcAb", "ab", IgnoreCase -> True]', "2"),
    ('StringCount["abc", {"a", "c"}]', "2"),
    ('StringCount[{"aa", "b"}, "a"]', "{2, 0}"),
    ('{LetterQ["ab"], LetterQ["a1"], DigitQ["12"], UpperCaseQ["AB"], LowerCaseQ["aB"]}',
     "{True, False, True, True, False}"),
    # every position inserts, also two naming one place
    ('StringInsert["abc", "X", {1, -4}]', '"XXabc"'),
    ('StringInsert["abcdefg", "X", {2, 4}]', '"aXbcXdefg"'),
    ('StringInsert[{"abc", "de"}, "X", 2]', '{"aXbc", "dXe"}'),
]

OTHERS = [
    ('StringTrim["  ab  "]', '"ab"'),
    ('StringTrim["xxabxx", "x"..]', '"ab"'),
    ('StringTrim["xxabxx", "x"]', '"xabx"'),
    ('IntegerString[42, 2]', '"101010"'),
    ('IntegerString[255, 16, 4]', '"00ff"'),
    ('IntegerString[-12]', '"12"'),
    ('CharacterRange["a", "e"]', '{"a", "b", "c", "d", "e"}'),
    ('StringReplacePart["abcdef", "X", {2, 3}]', '"aXdef"'),
    ('StringReplacePart["abcdef", {"X", "Y"}, {{1, 1}, {4, 6}}]', '"XbcY"'),
]

TABLE = PATTERNS + FUNCTIONS + OTHERS


@pytest.fixture(scope="module")
def session():
    return Recorder()


@pytest.mark.parametrize("command,answer", TABLE, ids=[c for c, _ in TABLE])
def test_strings(session, command, answer):
    assert session.result("InputForm[%s]" % command) == answer


# What is no string pattern leaves the call as it was.
UNEVALUATED = [
    'StringReplace["ab", f[x] -> "c"]',
    'StringCases["ab", (x_ /; x == "a")..]',
    'StringCases["ab", RegularExpression["(?<"]]',
]


@pytest.mark.parametrize("command", UNEVALUATED)
def test_what_is_no_string_pattern_stays(session, command):
    k = Recorder()
    assert k.messages(command) == []
    assert k.result("Head[%s]" % command) == command.split("[")[0]


@pytest.mark.parametrize("command", [
    'StringReplace[x, "a" -> "b"]',
    "StringSplit[x]",
    'StringCases[{"a", 1}, "a"]',
    'StringMatchQ[3, "a"]',
])
def test_what_is_no_string_gets_strse(command):
    k = Recorder()
    assert k.messages(command) == [(command.split("[")[0], "strse")]
    assert k.result("Head[%s]" % command) == command.split("[")[0]
