"""Parts, reversal, flattening and Map/Apply of packed lists: the packed
path gives what the element-wise path gives (the same packets: values,
printed text and messages), on short and long lists of each kind."""
import pytest

from conftest import Recorder
from qelm_kernel import packed_parts
from qelm_kernel.parser import parse

SETUP = ("r = N[Range[2000]]/7; i = Range[-1000, 1000]; q = Range[2000]/6; "
         "c = Table[Sin[k], {k, 300}]; s = N[Range[20]] - 10; "
         "mr = Table[N[a - b/3], {a, 40}, {b, 30}]; mi = Table[a b, {a, 40}, {b, 30}];")

LISTS = ["r", "i", "q", "c", "s"]
FORMS = [
    "%s[[2;;-1]]", "%s[[-1;;1;;-3]]", "%s[[5;;40;;7]]", "%s[[3;;All]]", "%s[[2;;4]]",
    "Take[%s, 17]", "Take[%s, -30]", "Take[%s, {3, -1, 2}]", "Take[%s, {-3, 1, -7}]",
    "Take[%s, 0]", "Drop[%s, 10]", "Drop[%s, -5]", "Drop[%s, {2, -2}]", "Drop[%s, {1, -1, 3}]",
    "Drop[%s, 0]", "Reverse[%s]", "Map[Sin, %s]", "Abs /@ %s", "Apply[Plus, %s]", "Plus @@ %s",
    "Map[f, %s][[1;;3]]", "Apply[Times, %s]", "%s[[Range[1, 20, 3]]]",
    "%s[[Range[-20, -1]]]", "%s[[{1, 2, 3}]]", "%s[[Range[-10, 10]]]", "%s[[Range[5000, 5020]]]",
    # past the end: the message is the element-wise one's
    "Take[%s, 5000]", "%s[[0;;3]]", "Drop[%s, {3000}]",
]
MATRICES = [
    "Flatten[mr]", "Flatten[mi]", "Flatten[mi, 1]", "Flatten[mi, 0]", "Flatten[mi, 1, f]",
    "Flatten[{Range[20], N[Range[20]]}]", "Flatten[{Range[20], Range[30]}]",
    "Flatten[{Range[3], Range[4]}]", "Flatten[{mi, mi}]", "Reverse[mr]", "Reverse[mi, 2]",
    "Map[Sqrt, mi][[3]]", "Apply[Plus, mr]", "Plus @@@ mi", "Apply[Plus, mr, {1}]",
    "Apply[Plus, {mi, mi}, {2}]", "Apply[f, mi, {1}][[2, 1;;3]]", "Apply[f, mi, {-2}][[2, 1;;3]]",
    "Map[f, mi, {2}][[3, 1;;2]]", "Map[f, mi, {-2}][[3, 1;;2]]", "Map[f, mi, Heads -> True][[0]]",
    "MapAll[f, mi][[1, 2]]", "Apply[f, mi, {0, 1}, Heads -> True][[0]]", "Take[mi, 3, {2, 5}]", "mr[[2;;5, 3;;4]]",
]
CASES = [f % x for f in FORMS for x in LISTS] + MATRICES

_OFF = {name: (lambda *a: None) for name in
        ("pick", "pick_at", "drop", "reverse", "flatten_rows", "map_listable", "apply_plus")}


def _answer(k, cmd):
    # the line numbers aside
    return [p for p in k.enter(cmd) if p[0] in ("ReturnTextPacket", "MessagePacket", "TextPacket")]


@pytest.fixture(scope="module")
def k():
    k = Recorder()
    k.enter(SETUP)
    return k


@pytest.mark.parametrize("cmd", CASES)
def test_packed_path_gives_the_element_wise_answer(k, cmd, monkeypatch):
    fast = _answer(k, cmd)
    with monkeypatch.context() as m:
        for name, fn in _OFF.items():
            m.setattr(packed_parts, name, fn)
        slow = _answer(k, cmd)
    assert fast and fast == slow


@pytest.mark.parametrize("cmd", ["r[[2;;-1]]", "Take[i, {3, -1, 2}]", "Drop[q, 10]", "Reverse[c]",
                                 "Flatten[mr]", "Map[Sin, r]", "Take[r, 16]",
                                 "i[[Range[-20, -1]]]"])
def test_long_results_stay_packed(k, cmd):
    ev = k.session.engine
    assert ev.evaluate(parse(cmd)[0]).packed is not None


def test_a_short_result_is_a_plain_list(k):
    ev = k.session.engine
    assert ev.evaluate(parse("Take[r, 15]")[0]).packed is None


PLAIN = "{%s}" % ", ".join(str(n) for n in range(1, 21))
AT_LEVELS = ["Map[f, %s, {1}]", "Map[f, %s, {-1}]", "Map[f, %s, {0}]", "Map[f, %s, {2}]",
             "Map[f, %s, {-2}]", "Map[f, %s, Heads -> True]", "Apply[f, %s, {0, 1}]",
             "Apply[f, %s, {1}]", "MapAll[f, %s]", "Map[f, {%s, %s}, {2}]",
             "Map[f, {%s, %s}, {-2}]", "Apply[f, {%s, {%s}}, {-2}]"]


PLAIN_CALLS = "{%s}" % ", ".join("Sin[%d]" % n for n in range(1, 21))


@pytest.mark.parametrize("form", AT_LEVELS)
@pytest.mark.parametrize("packed, plain", [("Range[20]", PLAIN),
                                           ("Table[Sin[n], {n, 20}]", PLAIN_CALLS)])
def test_levels_of_a_packed_list_as_of_a_plain_one(k, form, packed, plain):
    ev = k.session.engine
    assert ev.evaluate(parse(plain)[0]).packed is None
    assert ev.evaluate(parse(packed)[0]).packed is not None
    n = form.count("%s")
    assert k.result(form % ((packed,) * n)) == k.result(form % ((plain,) * n))
