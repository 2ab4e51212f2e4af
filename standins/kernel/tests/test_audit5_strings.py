"""String functions as a user types them, from the language's documentation:
each row a command, its answer and the text of the messages it prints."""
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


@table(WILDCARDS + DATES + NOT_STRINGS)
def test_strings(command, answer, messages):
    assert run(command) == (answer, messages)


def test_date_string_now_has_the_year():
    import time
    assert run('DateString["Year"]')[0] == str(time.localtime().tm_year)
