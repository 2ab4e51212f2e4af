"""The core language and lists as a user types them, from the language's
documentation: each row a command, its answer (OutputForm text) and the
text of the messages it prints."""
import pytest

from conftest import Recorder

ROWS = [
    # every expression that is not a compound one is an atom
    ("AtomQ[x]", "True", []),
    ("AtomQ[1/2]", "True", []),
    ("AtomQ[1 + I]", "True", []),
    ('AtomQ["s"]', "True", []),
    ("AtomQ[f[x]]", "False", []),
    ("AtomQ[{}]", "False", []),
    # dimensions of any head kept at every level
    ("Dimensions[f[f[a, b]]]", "{1, 2}", []),
    ("Dimensions[f[f[a, b], f[c, d]]]", "{2, 2}", []),
    ("Dimensions[{f[a], f[b]}]", "{2}", []),
    ("Dimensions[{{1, 2}, {3}}]", "{2}", []),
    ("Dimensions[{{}, {}}]", "{2, 0}", []),
    ("Dimensions[{{1, 2}, {3, 4}}, 1]", "{2}", []),
    ("Dimensions[x]", "{}", []),
    # a slot or a parameter that the arguments do not fill
    ("#3 &[a]", "#3",
     ["Function::slotn: Slot number 3 in #3 & cannot be filled from (#3 & )[a]."]),
    ("Function[{x, y}, x + y][1]", "Function[{x, y}, x + y][1]",
     ["Function::fpct: Too many parameters in {x, y} to be filled from "
      "Function[{x, y}, x + y][1]."]),
    ("Function[{x, y}, x + y][1, 2, 3]", "3", []),
    ("Union[]", "{}", []),
    ("Append[x, c]", "Append[x, c]",
     ["Append::normal: Nonatomic expression expected at position 1 in Append[x, c]."]),
    ("Prepend[x, c]", "Prepend[x, c]",
     ["Prepend::normal: Nonatomic expression expected at position 1 in Prepend[x, c]."]),
    # the older form of ReplacePart
    ("ReplacePart[{a, b, c}, x, 2]", "{a, x, c}", []),
    ("ReplacePart[{a, b, c}, x, {{1}, {3}}]", "{x, b, x}", []),
    ("ReplacePart[{{a, b}, {c, d}}, x, {2, 1}]", "{{a, b}, {x, d}}", []),
]


def texts(packets):
    return [a[0] for h, a in packets if h == "TextPacket"]


@pytest.mark.parametrize("command,answer,messages", ROWS, ids=[r[0] for r in ROWS])
def test_core(command, answer, messages):
    k = Recorder()
    packets = k.enter(command)
    results = [a[0] for h, a in packets if h == "ReturnTextPacket"]
    assert (results[-1] if results else None) == answer
    assert [t.strip() for t in texts(packets)] == messages
