"""Evaluation's messages, and how pattern constructs and operator forms are
read and printed. Each row is what the language documents."""
import pytest

from conftest import Recorder, check

TDLEN = ("Thread", "tdlen")
LENGTH_ARGX = ("Length", "argx")


# A call no rule applies to is not tried again once its arguments are
# evaluated (and put in order), so it says its message once.
ONCE = [
    ("{1, 2} + {3}", [TDLEN], "{3} + {1, 2}"),
    ("{1, 2} {3}", [TDLEN], "{3}*{1, 2}"),
    ("Plus[{1, 2}, {3}, {4, 5, 6}]", [TDLEN], "{3} + {1, 2} + {4, 5, 6}"),
    ("({1, 2} + {3})^2", [TDLEN], "({3} + {1, 2})^2"),
    ("Length[Sequence[1, 2]]", [LENGTH_ARGX], "Length[1, 2]"),
    ("Length[1 + 1, 2]", [LENGTH_ARGX], "Length[2, 2]"),
    ("Sqrt[x, 1 + 1]", [("Sqrt", "argx")], "Sqrt[x, 2]"),
    ("Factor[x^2 - 1, x]", [("Factor", "nonopt")], "Factor[-1 + x^2, x]"),
    ("Factor[x^2 - 1, x] + 1", [("Factor", "nonopt")], "1 + Factor[-1 + x^2, x]"),
    ("Together[1/x, 2]", [("Together", "nonopt")], "Together[x^(-1), 2]"),
    ("Apart[1/(x^2 - 1), x, y]", [("Apart", "argt")], "Apart[(-1 + x^2)^(-1), x, y]"),
    # two calls, two messages
    ("1 + Length[1, 2] + Length[3, 4]", [LENGTH_ARGX, LENGTH_ARGX],
     "1 + Length[1, 2] + Length[3, 4]"),
]


@pytest.mark.parametrize("command,shown,answer", ONCE, ids=[r[0] for r in ONCE])
def test_a_failed_call_is_not_tried_again(command, shown, answer):
    k = Recorder()
    assert k.messages(command) == shown
    assert Recorder().result(command) == answer


def test_a_call_is_tried_again_when_a_symbol_in_it_changed():
    # x changes while the arguments are evaluated: the reordered sum meets it
    assert Recorder().result("Clear[x]; f[x] + (x = 2)") == "2 + f[2]"
