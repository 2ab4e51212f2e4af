"""String functions as a user types them, from the language's documentation:
each row a command, its answer and the text of the messages it prints."""
from test_audit3_lists import run, table


WILDCARDS = [
    # \\* and \\@ are the characters themselves, not wildcards
    ('StringMatchQ["a*b", "a\\\\*b"]', "True", []),
    ('StringMatchQ["axb", "a\\\\*b"]', "False", []),
    ('StringMatchQ["a\\\\*b", "a\\\\*b"]', "False", []),
    ('StringMatchQ["a@b", "a\\\\@b"]', "True", []),
    ('StringMatchQ["axb", "a\\\\@b"]', "False", []),
    # other metacharacters are literal
    ('StringMatchQ["abc", "a.c"]', "False", []),
    ('StringMatchQ["a+b", "a+b"]', "True", []),
    ('StringMatchQ["aBc", "a@c"]', "False", []),
    ('StringMatchQ["abc", "a@c"]', "True", []),
]


DATES = [
    ("DateString[{2007, 5, 3, 10, 20, 30}]", "Thu 3 May 2007 10:20:30", []),
    ("DateString[{2007, 5, 3, 10, 20, 30}, \"DateTime\"]", "Thursday 3 May 2007 10:20:30", []),
    ('DateString[{2007, 5, 3}, "Date"]', "Thursday 3 May 2007", []),
    ('DateString[{2007, 5, 3}, "DateShort"]', "Thu 3 May 2007", []),
    ('DateString[{2007, 5, 3, 10, 20, 30}, "Time"]', "10:20:30", []),
    ('DateString[{2007, 5, 3}, {"Year", "-", "Month", "-", "Day"}]', "2007-05-03", []),
    ('DateString[{2007, 5, 3}, {"DayNameShort", " ", "MonthNameShort", " ", "DayShort"}]',
     "Thu May 3", []),
    ('DateString[{2007, 5, 3, 15, 4, 5}, {"Hour12", ":", "Minute", " ", "AMPM"}]',
     "03:04 PM", []),
    ('DateString[{2007, 5, 3, 0, 4, 5}, {"Hour12Short", " ", "AMPM"}]', "12 AM", []),
    ("DateString[0]", "Mon 1 Jan 1900 00:00:00", []),
    ("DateString[x]", "DateString[x]", []),
]


STRSE = "String or list of strings expected at position 1 in %s."

NOT_STRINGS = [
    # a first argument that is not a string stays, with the message
    ("StringTake[x, 2]", "StringTake[x, 2]", ["StringTake::strse: " + STRSE % "StringTake[x, 2]"]),
    ("StringDrop[x, 2]", "StringDrop[x, 2]", ["StringDrop::strse: " + STRSE % "StringDrop[x, 2]"]),
    ("StringInsert[x, \"X\", 1]", "StringInsert[x, X, 1]",
     ["StringInsert::strse: " + STRSE % "StringInsert[x, X, 1]"]),
    ("StringReplacePart[x, \"X\", {1, 1}]", "StringReplacePart[x, X, {1, 1}]",
     ["StringReplacePart::strse: " + STRSE % "StringReplacePart[x, X, {1, 1}]"]),
    # a list of strings threads
    ('StringReplacePart[{"abc", "def"}, "X", {1, 1}]', "{Xbc, Xef}", []),
]


REPLACE_LIST = [
    # one replacement at each place a rule matches, overlapping places too
    ('StringReplaceList["abbaabbaa", "ab" -> "X"]', "{Xbaabbaa, abbaXbaa}", []),
    ('StringReplaceList["aaa", "aa" -> "b"]', "{ba, ab}", []),
    ('StringReplaceList["aaa", "a" -> "b", 2]', "{baa, aba}", []),
    ('StringReplaceList["abc", {"a" -> "x", "b" -> "y"}]', "{xbc, ayc}", []),
    ('StringReplaceList["abc", "z" -> "y"]', "{}", []),
    ('StringReplaceList[{"ab", "b"}, "b" -> "X"]', "{{aX}, {X}}", []),
]


SYNTAX = [
    ('SyntaxQ["1 + 2"]', "True", []),
    ('SyntaxQ["a b c"]', "True", []),
    ('SyntaxQ["1 +"]', "False", []),
    ('SyntaxQ["f[x"]', "False", []),
]


ENCODINGS = [
    # the bytes of a string in an encoding, and back
    ('ToCharacterCode["\u03bba", "UTF8"]', "{206, 187, 97}", []),
    ('ToCharacterCode[{"\u03bb", "b"}, "UTF8"]', "{{206, 187}, {98}}", []),
    ('ToCharacterCode["\u00e9", "ISO8859-1"]', "{233}", []),
    ('FromCharacterCode[{206, 187, 97}, "UTF8"]', "\u03bba", []),
    ('FromCharacterCode[{{206, 187}, {97}}, "UTF8"]', "{\u03bb, a}", []),
    ('FromCharacterCode[{233}, "ISO8859-1"]', "\u00e9", []),
]


@table(WILDCARDS + DATES + NOT_STRINGS + REPLACE_LIST + SYNTAX + ENCODINGS)
def test_strings(command, answer, messages):
    assert run(command) == (answer, messages)


def test_date_string_now_has_the_year():
    import time
    assert run('DateString["Year"]')[0] == str(time.localtime().tm_year)
