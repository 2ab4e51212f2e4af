"""Import of data files, relative to Directory[]: numbers read as numbers,
other fields as strings; what Export writes reads back."""
import pytest

from conftest import Recorder

FILES = {
    "d.csv": 'a,1,2.5\n"x,y",-3,1e3\n',
    "d.tsv": "a\t1\nb\t-2.5\n",
    "d.dat": "1 2 3\n4.5 x  6\n",
    "t.txt": "hello\nworld\n",
    "n.txt": "1\n2.5\nx y\n",
    "bom.csv": "\ufeff1,2\n",
}

IMPORTS = [
    ('Import["d.csv"]', '{{"a", 1, 2.5}, {"x,y", -3, 1000.}}'),
    ('Import["d.csv", "CSV"]', '{{"a", 1, 2.5}, {"x,y", -3, 1000.}}'),
    ('Import["d.tsv"]', '{{"a", 1}, {"b", -2.5}}'),
    ('Import["d.dat"]', '{{1, 2, 3}, {4.5, "x", 6}}'),
    ('Import["d.dat", "Table"]', '{{1, 2, 3}, {4.5, "x", 6}}'),
    ('Import["t.txt"]', '"hello\\nworld"'),
    ('Import["n.txt", "List"]', '{1, 2.5, "x y"}'),
    ('Import["d.csv", "Text"]', '"a,1,2.5\\n\\"x,y\\",-3,1e3"'),
    ('Import[Directory[] <> "/d.tsv", "TSV"]', '{{"a", 1}, {"b", -2.5}}'),
    ('ImportString["1,2\n3,x", "CSV"]', '{{1, 2}, {3, "x"}}'),
    # a byte-order mark is no part of the first field
    ('Import["bom.csv"]', "{{1, 2}}"),
]


@pytest.fixture
def folder(tmp_path, monkeypatch):
    for name, text in FILES.items():
        (tmp_path / name).write_text(text, encoding="utf-8")
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.mark.parametrize("command,answer", IMPORTS, ids=[c for c, _ in IMPORTS])
def test_import(folder, command, answer):
    assert Recorder().result("InputForm[%s]" % command) == answer


@pytest.mark.parametrize("data,fmt", [
    ('{{1, 2.5, "a b"}, {1.*^20, -1, "q,r"}}', "CSV"),
    ('{{1, 2.5}, {-3, "x"}}', "TSV"),
    ('{{1, 2}, {3, 4.5}}', "Table"),
    ('{1, -2.5, "x"}', "List"),
    ('"some text"', "Text"),
])
def test_what_export_writes_reads_back(folder, data, fmt):
    k = Recorder()
    assert k.result('Export["out.x", d = %s, "%s"]' % (data, fmt)) == "out.x"
    assert k.result('Import["out.x", "%s"] === d' % fmt) == "True"


@pytest.mark.parametrize("command,message", [
    ('Import["none.csv"]', ("Import", "nffil")),
    ('Import["."]', ("Import", "infer")),
    ('Import["d.xyz"]', ("Import", "infer")),
    ('Import["d.csv", "Foo"]', ("Import", "fmt")),
    ("Import[3]", ("Import", "chtype")),
])
def test_what_cannot_be_imported_fails(folder, command, message):
    k = Recorder()
    assert k.messages(command) == [message]
    assert k.result(command) == "$Failed"
