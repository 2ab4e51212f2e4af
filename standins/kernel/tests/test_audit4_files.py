"""Files, streams and the session's history, as typed and as the module
frames such commands (EvaluatePacket[ToString[ToExpression[text]]])."""
import threading

import pytest

from conftest import Recorder, check
from qelm_kernel.expr import E


@pytest.fixture
def folder(tmp_path, monkeypatch):
    (tmp_path / "n.txt").write_text("1 2 3\n4.5 -6\n")
    (tmp_path / "e.txt").write_text("x + 1\n(a\n + b)\nc\n")
    monkeypatch.chdir(tmp_path)
    return tmp_path


def framed(k, text):
    """The answer to a command sent in the module's frame of a file command."""
    k.packets = []
    t = threading.Thread(target=lambda: k.session.evaluate_packet(
        E("ToString", E("ToExpression", text))))
    t.start()
    t.join()
    return [a[0] for h, a in k.packets if h == "ReturnPacket"][-1]


READS = [
    ('ReadList["n.txt", Number]', "{1, 2, 3, 4.5, -6}"),
    ('ReadList["n.txt", Number, 2]', "{1, 2}"),
    ('ReadList["n.txt", Word]', '{"1", "2", "3", "4.5", "-6"}'),
    ('ReadList["n.txt", String]', '{"1 2 3", "4.5 -6"}'),
    ('ReadList["n.txt", Record]', '{"1 2 3", "4.5 -6"}'),
    ('ReadList["n.txt", Number, RecordLists -> True]', "{{1, 2, 3}, {4.5, -6}}"),
    ('ReadList["n.txt", {Number, Number}, 2]', "{{1, 2}, {3, 4.5}}"),
    # an expression may go on over several lines; each is evaluated
    ('ReadList["e.txt"]', "{1 + x, a + b, c}"),
    ('ReadList["e.txt", Hold[Expression]]', "{Hold[x + 1], Hold[a + b], Hold[c]}"),
    ('ReadList["n.txt"]', "{6, -1.5}"),
    ('ReadList[StringToStream["1.5e3 2*^3 -.5 7"], Number]', "{1500., 2000, -0.5, 7}"),
    ('ReadList[StringToStream["1 2"], Real]', "{1., 2.}"),
    ('ReadList[StringToStream["ab\nc"], Character]', '{"a", "b", "\\n", "c"}'),
    ('ReadList[StringToStream["ab"], Byte]', "{97, 98}"),
    # the bytes of the text, not its characters' codes
    ('ReadList[StringToStream["aé"], Byte]', "{97, 195, 169}"),
    ('ReadList[StringToStream[""], Number]', "{}"),
    ('s = StringToStream["a b\nc"]; {Read[s, Word], Read[s, Word], Read[s, Word], '
     'Read[s, Word]}', '{"a", "b", "c", EndOfFile}'),
    ('s = StringToStream["1 2 3"]; Skip[s, Number]; Read[s, Number]', "2"),
    ('s = StringToStream["12 x"]; {Read[s, Number], Read[s, String]}', '{12, " x"}'),
    ("StringToStream[\"1\"][[1]]", '"String"'),
]


@pytest.mark.parametrize("command,answer", READS, ids=[c for c, _ in READS])
def test_reading(folder, command, answer):
    assert Recorder().result("InputForm[%s]" % command) == answer


def test_a_stream_reads_on_from_where_it_is_and_closes_to_its_name(folder):
    k = Recorder()
    assert k.result('s = OpenRead["n.txt"]; Head[s]') == "InputStream"
    assert k.result("{Read[s, Number], Read[s, Number]}") == "{1, 2}"
    # ReadList of an open stream reads the rest and leaves it open
    assert k.result("ReadList[s, Number]") == "{3, 4.5, -6}"
    assert k.result("Read[s, Number]") == "EndOfFile"
    assert k.result("Close[s]") == "n.txt"
    assert k.messages("Close[s]") == [("Close", "openx")]
    # a file name opens a stream that stays open for the next Read
    assert k.result('{Read["n.txt", Number], Read["n.txt", Number]}') == "{1, 2}"
    assert k.result('InputForm[Streams["n.txt"][[All, 1]]]') == '{"n.txt"}'
    assert k.result('Close["n.txt"]; Streams["n.txt"]') == "{}"
    assert k.result("InputForm[Streams[][[All, 1]]]") == '{"stdout", "stderr"}'


def test_what_is_written_is_in_the_file_byte_for_byte(folder):
    k = Recorder()
    for command in ['x^2 + 1 >> "a.m"', 'x^3 >>> "a.m"', 'Put[p, "q", "b.m"]',
                    'PutAppend[{1, 2.5}, "b.m"]', 'Put["c.m"]']:
        assert k.result(command) is None
    assert (folder / "a.m").read_bytes() == b"1 + x^2\nx^3\n"
    assert (folder / "b.m").read_bytes() == b'p\n"q"\n{1, 2.5}\n'
    assert (folder / "c.m").read_bytes() == b""
    assert k.result("<< a.m") == "x^3"
    assert k.result('o = OpenWrite["w.txt"]; Head[o]') == "OutputStream"
    assert k.result('Write[o, x + y, "s"]; WriteString[o, "ab", 1 + 1, "\\n"]; Close[o]') \
        == "w.txt"
    assert (folder / "w.txt").read_bytes() == b'x + y"s"\nab2\n'
    assert k.result('o = OpenAppend["w.txt"]; Write[o, 1]; Close[o]') == "w.txt"
    assert (folder / "w.txt").read_bytes() == b'x + y"s"\nab2\n1\n'
    # written through at once: readable before the stream is closed
    assert k.result('o = OpenWrite["v.txt"]; Write[o, 7]; ReadList["v.txt", Number]') == "{7}"
    assert k.result('Put[8, o]; Close[o]; ReadList["v.txt", Number]') == "{7, 8}"


def test_save_writes_the_definitions_and_those_they_use(folder):
    k = Recorder()
    k.enter("f[x_] := g[x]; g[y_] := y + c; c = 2; SetAttributes[g, Listable]; "
            "h[x_] = x^2")
    assert k.result('Save["s.m", f]') is None
    assert (folder / "s.m").read_text() == (
        "f[x_] := g[x]\n\nAttributes[g] = {Listable}\n\ng[y_] := y + c\n\nc = 2\n\n")
    # each Save adds to the file
    assert k.result('Save["s.m", {h, "c"}]') is None
    assert (folder / "s.m").read_text().endswith("c = 2\n\nh[x_] = x^2\n\nc = 2\n\n")
    k.enter("ClearAll[f, g, c, h]")
    assert k.result('<< s.m; {f[{1, 2}], Attributes[g], h[3]}') == "{{3, 4}, {Listable}, 9}"


def test_file_print_shows_the_file_as_text(folder):
    k = Recorder()
    pk = k.enter('FilePrint["n.txt"]')
    assert [a[0] for h, a in pk if h == "TextPacket"] == ["1 2 3\n4.5 -6"]
    assert not [a for h, a in pk if h == "ReturnTextPacket"]


FILE_SYSTEM = [
    ('FileType["n.txt"]', "File"),
    ('FileType["."]', "Directory"),
    ('FileType["none"]', "None"),
    ('FileByteCount["n.txt"]', "13"),
    ('CopyFile["n.txt", "m.txt"]; ReadList["m.txt", Number]', "{1, 2, 3, 4.5, -6}"),
    ('RenameFile["n.txt", "r.txt"]', "r.txt"),
    ('RenameFile["n.txt", "r.txt"]; FileType["n.txt"]', "None"),
    ('DeleteFile["n.txt"]; FileType["n.txt"]', "None"),
    ('DeleteFile[{"n.txt", "e.txt"}]; FileNames[]', "{}"),
    ("FileNames[]", "{e.txt, n.txt}"),
    ('FileNames["n*"]', "{n.txt}"),
    ('FileNames[{"n*", "e*"}]', "{e.txt, n.txt}"),
    ('CreateDirectory["d"]; Put[1, "d/a.m"]; FileNames["*.m", "d"]', "{d/a.m}"),
    ('CreateDirectory["d"]; Put[1, "d/a.m"]; FileNames["*.m", ".", Infinity]', "{./d/a.m}"),
    ('CreateDirectory["d"] == Directory[] <> "/d"', "True"),
    ('CreateDirectory["d"]; DeleteDirectory["d"]; FileType["d"]', "None"),
    ('CreateDirectory["d"]; Put[1, "d/a"]; DeleteDirectory["d", DeleteContents -> True]; '
     'FileType["d"]', "None"),
    ("d = Directory[]; {SetDirectory[] == $HomeDirectory, ResetDirectory[] == d}",
     "{True, True}"),
    ('DirectoryName["a/b/c.m"]', "a/b/"),
    ('InputForm[DirectoryName["c.m"]]', '""'),
    ('ParentDirectory["/a/b"]', "/a"),
    ('ParentDirectory[] <> "/" == DirectoryName[Directory[]]', "True"),
    ('ToFileName[{"a", "b"}, "c.m"]', "a/b/c.m"),
    ('ToFileName["a", "c.m"]', "a/c.m"),
    ('ToFileName[{"a", "b"}]', "a/b/"),
    ('o = OpenWrite[]; Write[o, 1]; n = Close[o]; r = {DirectoryName[n] == '
     '$TemporaryDirectory <> "/", ReadList[n]}; DeleteFile[n]; r', "{True, {1}}"),
    ('ExportString[{{1, 2}, {3, "a,b"}}, "CSV"]', '1,2\n3,"a,b"'),
    ('ExportString[{1, 2.5}, "List"]', "1\n2.5"),
    ('ExportString[{{1, 2}}, "TSV"]', "1\t2"),
    ('ImportString[ExportString[{{1, 2}, {3, 4}}, "CSV"], "CSV"]', "{{1, 2}, {3, 4}}"),
]


@pytest.mark.parametrize("command,answer", FILE_SYSTEM, ids=[c for c, _ in FILE_SYSTEM])
def test_files_and_folders(folder, command, answer):
    assert Recorder().result(command) == answer


FAILURES = [
    ('Get["none.m"]', "Get", "noopen", "Cannot open none.m.", "$Failed"),
    ("<< none.m", "Get", "noopen", "Cannot open none.m.", "$Failed"),
    ('OpenRead["none"]', "OpenRead", "noopen", "Cannot open none.", "$Failed"),
    ('OpenWrite["no/such"]', "OpenWrite", "noopen", "Cannot open no/such.", "$Failed"),
    ('ReadList["none", Number]', "ReadList", "noopen", "Cannot open none.", "$Failed"),
    ('FilePrint["none"]', "FilePrint", "noopen", "Cannot open none.", "$Failed"),
    ('x >> "no/such.m"', "Put", "noopen", "Cannot open no/such.m.", "$Failed"),
    ('Save["no/such.m", x]', "Save", "noopen", "Cannot open no/such.m.", "$Failed"),
    ('Read[StringToStream["abc"], Number]', "Read", "readn",
     "Invalid real number found when reading from String.", "$Failed"),
    ('ReadList[InputStream["x", 99]]', "ReadList", "openx", "InputStream[x, 99] is not open.",
     "$Failed"),
    ('Close[InputStream["x", 99]]', "Close", "openx", "InputStream[x, 99] is not open.",
     "Close[InputStream[x, 99]]"),
    ('DeleteFile["none"]', "DeleteFile", "nffil", "File not found during DeleteFile[none].",
     "$Failed"),
    ('FileByteCount["none"]', "FileByteCount", "nffil",
     "File not found during FileByteCount[none].", "$Failed"),
    ('CopyFile["none", "b"]', "CopyFile", "nffil", "File not found during CopyFile[none, b].",
     "$Failed"),
    ('CopyFile["n.txt", "e.txt"]', "CopyFile", "filex", "Cannot overwrite existing file e.txt.",
     "$Failed"),
    ('RenameFile["n.txt", "e.txt"]', "RenameFile", "filex",
     "Cannot overwrite existing file e.txt.", "$Failed"),
    ('CreateDirectory["d"]; Put[1, "d/a"]; DeleteDirectory["d"]', "DeleteDirectory", "dirne",
     "Directory d not empty.", "$Failed"),
    ('ExportString[{1}, "Foo"]', "ExportString", "fmt", "Foo is not a known format.",
     "$Failed"),
    ("Remove[Sin]", "Remove", "rmptc", "Symbol Sin is Protected and cannot be removed.", None),
    ('Remove["zq*"]', "Remove", "rmnsm", 'There are no symbols matching "zq*".', None),
    ("Clear[Sin]", "Clear", "wrsym", "Symbol Sin is Protected.", None),
    ("ClearAll[a, Pi]", "ClearAll", "wrsym", "Symbol Pi is Protected.", None),
]


@pytest.mark.parametrize("command,sym,tag,text,answer", FAILURES, ids=[r[0] for r in FAILURES])
def test_what_fails_says_why(folder, command, sym, tag, text, answer):
    k = Recorder()
    pk = k.enter(command)
    assert [a[0] for h, a in pk if h == "TextPacket"] == ["%s::%s: %s" % (sym, tag, text)]
    res = [a[0] for h, a in pk if h == "ReturnTextPacket"]
    assert res == ([answer] if answer else [])


def test_the_line_and_the_history_can_be_set():
    k = Recorder()
    k.enter("1 + 1")
    assert k.result("$Line = 10") == "10"
    assert k.result("$Line") == "11"
    assert k.result("{Out[10], %%, Out[1]}") == "{10, 10, 2}"
    assert k.result("$HistoryLength = 1") == "1"
    k.enter("5")
    # only the last line is kept
    assert k.after(["6", "{%, Out[14], In[14]}"]) == "{6, %14, In[14]}"
    assert k.result("$HistoryLength") == "1"
    assert k.messages("$Line = -1") == [("Set", "wrsym")]


def test_commands_in_the_module_frame(folder):
    k = Recorder()
    k.enter("1 + 1")
    # the frame's evaluation is no line of the history: % is the typed one
    assert framed(k, "% + 1") == "3"
    assert framed(k, "%") == "2"
    assert framed(k, 'x^2 >> "f.m"') == "Null"
    assert framed(k, "<< f.m") == "x^2"
    assert framed(k, "ReadList[\"n.txt\", Number]") == "{1, 2, 3, 4.5, -6}"
    assert framed(k, 'Save["s.m", f]; Clear[x]') == "Null"
    assert framed(k, "Remove[Sin]") == "Null"
    assert k.result("$Line") == "2"
    assert (folder / "f.m").read_bytes() == b"x^2\n"


@check([
    ("InputForm[Hold[%, %%, %%%, %3, %0]]", "Hold[%, %%, %%%, %3, %0]"),
    ("FullForm[Hold[%, %%, %3]]", "Hold[Out[], Out[-2], Out[3]]"),
    # an output that is not there stays as it was typed
    ("%100", "%100"),
    ("Out[x]", "Out[x]"),
])
def test_the_history_prints_as_it_is_typed(command, answer):
    assert Recorder().result(command) == answer
