"""Files: reading and writing whole files (Get, Put, Save, FilePrint),
streams read and written a piece at a time, and the files and folders
themselves. Names are the user's own, relative to Directory[]."""
import os
import re
import shutil

from ..expr import Expr, Symbol, S, NULL, FAILED
from ..printer import input_form, to_string, message_form
from ..registry import builtin, value, HOLD_REST, TABLE, VALUES
from ..parser import parse, SyntaxErr, TooDeep
from .common import List, show_short, recursion_limit, evaluate_all, is_list
from .graphics import split_options

INPUT_STREAM, OUTPUT_STREAM = S("InputStream"), S("OutputStream")
END_OF_FILE = S("EndOfFile")
# the streams every session has; opened ones are numbered after them
STANDARD = (("stdout", 1), ("stderr", 2))


def _file_arg(ev, ex, i):
    f = ex.args[i]
    if type(f) is Symbol:
        f = f.name
    if type(f) is not str:
        ev.message(ex.head.name, "strs", "String expected at position %d in %s." % (i + 1, message_form(ex)))
        return None
    return f


def _noopen(ev, who, name):
    ev.message(who, "noopen", "Cannot open %s." % show_short(name))
    return FAILED


# ------------------------------------------------------------------ streams

class Stream:
    """An open stream: an input one holds the text it reads from and where
    it is; an output one its file (None for the standard ones)."""

    def __init__(self, name, number, output, text=None, fh=None):
        self.name, self.number, self.output = name, number, output
        self.text, self.pos, self.fh = text, 0, fh
        # the rest of a character's bytes, when they are read one by one
        self.bytes = []

    def expr(self):
        return Expr(OUTPUT_STREAM if self.output else INPUT_STREAM, (self.name, self.number))


def _streams(ev):
    return ev.kept.setdefault("Streams", {})


def _open(ev, name, output, text=None, fh=None):
    n = ev.kept.get("StreamNumber", len(STANDARD) + 1)
    ev.kept["StreamNumber"] = n + 1
    st = Stream(name, n, output, text, fh)
    _streams(ev)[n] = st
    return st


def _read_file(ev, who, name):
    """The text of a file, or None with who's noopen message."""
    try:
        with open(name, "rb") as fh:
            data = fh.read()
    except OSError:
        _noopen(ev, who, name)
        return None
    return data.decode("utf-8", "surrogateescape")


def _open_read(ev, who, name):
    text = _read_file(ev, who, name)
    return None if text is None else _open(ev, name, False, text)


def _open_write(ev, who, name, append):
    try:
        fh = open(name, "a" if append else "w", encoding="utf-8", errors="surrogateescape")
    except OSError:
        _noopen(ev, who, name)
        return None
    return _open(ev, name, True, fh=fh)


def _is_stream(x, head):
    return type(x) is Expr and x.head is head and len(x.args) == 2 and \
        type(x.args[0]) is str and type(x.args[1]) is int


def _named(ev, name, output):
    """The open stream of that name and direction, the latest one first."""
    for st in reversed(list(_streams(ev).values())):
        if st.name == name and st.output == output:
            return st
    return None


def _stream(ev, who, x, output, opens=True):
    """The stream x names: a stream expression of an open stream, or a
    file name, opened when it is not (opens). None, with the message,
    when there is none; False when x is no stream at all."""
    head = OUTPUT_STREAM if output else INPUT_STREAM
    if _is_stream(x, head):
        st = _streams(ev).get(x.args[1])
        if output and (x.args[0], x.args[1]) in STANDARD:
            return Stream(x.args[0], x.args[1], True)
        if st is None or st.name != x.args[0] or st.output != output:
            ev.message(who, "openx", "%s is not open." % message_form(x))
            return None
        return st
    if type(x) is not str:
        return False
    if output and x in dict(STANDARD):
        return Stream(x, dict(STANDARD)[x], True)
    st = _named(ev, x, output)
    if st is not None or not opens:
        return st
    return _open_write(ev, who, x, False) if output else _open_read(ev, who, x)


def _write(ev, st, text):
    if st.fh is None:
        # the standard streams are the session's printed text
        ev.hooks.print_text(text[:-1] if text.endswith("\n") else text)
        return
    st.fh.write(text)
    # written through at once: the file can be read before it is closed
    st.fh.flush()


@builtin(("OpenRead", "OpenWrite", "OpenAppend"), args={"OpenWrite": (0, 1)}, options=True)
def _open_stream(ev, ex):
    pos, _ = split_options(ex.args)
    if not pos and ex.head.name == "OpenWrite":
        # a new file of its own among the temporary ones
        import tempfile
        fd, name = tempfile.mkstemp(prefix="m", dir=tempfile.gettempdir())
        os.close(fd)
    elif len(pos) == 1:
        name = pos[0]
    else:
        return None
    if type(name) is not str:
        return None
    who = ex.head.name
    st = _open_read(ev, who, name) if who == "OpenRead" else \
        _open_write(ev, who, name, who == "OpenAppend")
    return FAILED if st is None else st.expr()


@builtin("StringToStream", args=1)
def _string_to_stream(ev, ex):
    if type(ex.args[0]) is not str:
        return None
    return _open(ev, "String", False, ex.args[0]).expr()


@builtin("Close", args=1)
def _close(ev, ex):
    x = ex.args[0]
    if _is_stream(x, INPUT_STREAM) or _is_stream(x, OUTPUT_STREAM):
        st = _streams(ev).get(x.args[1])
        if st is not None and (st.name != x.args[0] or st.output != (x.head is OUTPUT_STREAM)):
            st = None
    elif type(x) is str:
        st = _named(ev, x, False) or _named(ev, x, True)
    else:
        return None
    if st is None:
        ev.message("Close", "openx", "%s is not open." % message_form(x))
        return None
    del _streams(ev)[st.number]
    if st.fh is not None:
        st.fh.close()
    return st.name


@builtin("Streams", args=(0, 1))
def _streams_list(ev, ex):
    found = [Expr(OUTPUT_STREAM, s) for s in STANDARD] + [st.expr() for st in _streams(ev).values()]
    if ex.args:
        if type(ex.args[0]) is not str:
            return None
        found = [s for s in found if s.args[0] == ex.args[0]]
    return List(found)


@builtin("Write", args=(1, None))
def _write_exprs(ev, ex):
    st = _stream(ev, "Write", ex.args[0], True)
    if not st:
        return None if st is False else FAILED
    _write(ev, st, "".join(input_form(x) for x in ex.args[1:]) + "\n")
    return NULL


@builtin("WriteString", args=(1, None))
def _write_string(ev, ex):
    st = _stream(ev, "WriteString", ex.args[0], True)
    if not st:
        return None if st is False else FAILED
    _write(ev, st, "".join(to_string(x) for x in ex.args[1:]))
    return NULL


@builtin("StreamPosition", args=1)
def _stream_position(ev, ex):
    st = _stream(ev, "StreamPosition", ex.args[0], False, opens=False)
    if not st:
        return None
    return len(st.text[:st.pos].encode("utf-8", "surrogateescape"))


@builtin("SetStreamPosition", args=2)
def _set_stream_position(ev, ex):
    st = _stream(ev, "SetStreamPosition", ex.args[0], False, opens=False)
    n = ex.args[1]
    if not st or not (type(n) is int and n >= 0 or n is S("Infinity")):
        return None
    data = st.text.encode("utf-8", "surrogateescape")
    k = len(data) if n is S("Infinity") else min(n, len(data))
    st.pos = len(data[:k].decode("utf-8", "surrogateescape"))
    return k


# ------------------------------------------------------------------ reading

class ReadFailed(Exception):
    """A read that found text that is not of its type; the message is sent."""


_SEPARATORS = " \t\r\n"
_NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:(\*\^|[eEdD])([+-]?\d+))?")
_TYPES = {"Number", "Real", "Word", "String", "Record", "Character", "Byte", "Expression"}


def _skip_separators(st):
    t, i = st.text, st.pos
    while i < len(t) and t[i] in _SEPARATORS:
        i += 1
    st.pos = i


def _line_end(st):
    """The end of the current line, and where the next one begins."""
    t = st.text
    i = t.find("\n", st.pos)
    if i < 0:
        return len(t), len(t)
    return (i - 1 if i > st.pos and t[i - 1] == "\r" else i), i + 1


def _read_number(ev, who, st, real):
    _skip_separators(st)
    if st.pos >= len(st.text):
        return END_OF_FILE
    m = _NUMBER.match(st.text, st.pos)
    if m is None:
        ev.message(who, "readn", "Invalid real number found when reading from %s." % st.name)
        raise ReadFailed()
    st.pos = m.end()
    t = m.group(0)
    mark, power = m.group(1), m.group(2)
    mantissa = t[:m.start(1) - m.start(0)] if mark else t
    if not real and "." not in mantissa and (mark is None or mark == "*^" and int(power) >= 0):
        return int(mantissa) * 10 ** int(power or 0)
    return float(mantissa) * 10.0 ** int(power) if mark else float(mantissa)


def _read_expression(ev, who, st, hold):
    _skip_separators(st)
    rest = st.text[st.pos:]
    if not rest:
        return END_OF_FILE
    end = 0
    while True:
        nl = rest.find("\n", end)
        end = len(rest) if nl < 0 else nl + 1
        try:
            exprs = parse(rest[:end])
        except SyntaxErr as e:
            if e.tag == "sntxi" and end < len(rest):
                continue
            ev.message("Syntax", e.tag, "%s (line %d of \"%s\")"
                       % (e.text, st.text.count("\n", 0, st.pos + e.pos) + 1, st.name))
            st.pos += end
            raise ReadFailed()
        except TooDeep:
            recursion_limit(ev)
            raise ReadFailed()
        if exprs:
            st.pos += end
            return Expr(S("Hold"), (exprs[0],)) if hold else exprs[0]
        if end >= len(rest):
            st.pos += end
            return END_OF_FILE


def _read_one(ev, who, st, kind):
    t = st.text
    if kind in ("Number", "Real"):
        return _read_number(ev, who, st, kind == "Real")
    if kind == "Expression":
        return _read_expression(ev, who, st, False)
    if kind == "HoldExpression":
        return _read_expression(ev, who, st, True)
    if kind == "Byte" and st.bytes:
        return st.bytes.pop(0)
    if kind in ("Character", "Byte"):
        if st.pos >= len(t):
            return END_OF_FILE
        c = t[st.pos]
        st.pos += 1
        if kind == "Character":
            return c
        st.bytes = list(c.encode("utf-8", "surrogateescape"))
        return st.bytes.pop(0)
    if kind == "Word":
        _skip_separators(st)
        if st.pos >= len(t):
            return END_OF_FILE
        i = st.pos
        while i < len(t) and t[i] not in _SEPARATORS:
            i += 1
        w, st.pos = t[st.pos:i], i
        return w
    # String and Record: the rest of the line
    if st.pos >= len(t):
        return END_OF_FILE
    end, after = _line_end(st)
    s, st.pos = t[st.pos:end], after
    return s


def _kind(x):
    """The name of a type to read, a list of them, or None."""
    if type(x) is Symbol and x.name in _TYPES:
        return x.name
    if type(x) is Expr and x.head is S("Hold") and len(x.args) == 1 and x.args[0] is S("Expression"):
        return "HoldExpression"
    if is_list(x) and x.args:
        kinds = [_kind(y) for y in x.args]
        return None if any(k is None or type(k) is list for k in kinds) else kinds
    return None


def _read(ev, who, st, kind):
    if type(kind) is not list:
        return _read_one(ev, who, st, kind)
    items = [_read_one(ev, who, st, k) for k in kind]
    if items[0] is END_OF_FILE:
        return END_OF_FILE
    return List(items)


@builtin("Read", args=(1, 2))
def _read_builtin(ev, ex):
    kind = _kind(ex.args[1]) if len(ex.args) == 2 else "Expression"
    if kind is None:
        return None
    st = _stream(ev, "Read", ex.args[0], False)
    if not st:
        return None if st is False else FAILED
    try:
        return _read(ev, "Read", st, kind)
    except ReadFailed:
        return FAILED


def _read_all(ev, who, st, kind, most):
    out = []
    while most is None or len(out) < most:
        x = _read(ev, who, st, kind)
        if x is END_OF_FILE:
            break
        out.append(x)
    return out


@builtin("ReadList", args=(1, 3), options=True)
def _read_list(ev, ex):
    pos, opts = split_options(ex.args)
    kind = _kind(pos[1]) if len(pos) >= 2 else "Expression"
    most = pos[2] if len(pos) == 3 else None
    if kind is None or len(pos) not in (1, 2, 3) or \
            not (most is None or type(most) is int and most >= 0):
        return None
    records = dict(opts).get("RecordLists") is S("True")
    source = pos[0]
    st = _stream(ev, "ReadList", source, False, opens=False)
    if st is None and type(source) is str:
        text = _read_file(ev, "ReadList", source)
        if text is None:
            return FAILED
        # a file ReadList opens itself is read whole and left closed
        st = Stream(source, 0, False, text)
    if not st:
        return None if st is False else FAILED
    try:
        if not records:
            return List(_read_all(ev, "ReadList", st, kind, most))
        out = []
        while st.pos < len(st.text) and (most is None or len(out) < most):
            end, after = _line_end(st)
            line = Stream(st.name, st.number, False, st.text[st.pos:end])
            st.pos = after
            out.append(List(_read_all(ev, "ReadList", line, kind, None)))
        return List(out)
    except ReadFailed:
        return FAILED


@builtin("Skip", args=(2, 3))
def _skip(ev, ex):
    kind = _kind(ex.args[1])
    n = ex.args[2] if len(ex.args) == 3 else 1
    if kind is None or type(n) is not int or n < 0:
        return None
    st = _stream(ev, "Skip", ex.args[0], False)
    if not st:
        return None if st is False else FAILED
    try:
        got = _read_all(ev, "Skip", st, kind, n)
    except ReadFailed:
        return FAILED
    return NULL if len(got) == n else END_OF_FILE


# ------------------------------------------------------------------ whole files

@builtin("Get", args=(1, 2), only=1)
def _get(ev, ex):
    if _is_stream(ex.args[0], INPUT_STREAM):
        st = _stream(ev, "Get", ex.args[0], False, opens=False)
        if not st:
            return FAILED
        text, name = st.text[st.pos:], st.name
        st.pos = len(st.text)
    else:
        name = _file_arg(ev, ex, 0)
        if name is None:
            return None
        text = _read_file(ev, "Get", name)
        if text is None:
            return FAILED
    try:
        exprs = parse(text)
    except SyntaxErr as e:
        line = text.count("\n", 0, e.pos) + 1
        ev.message("Syntax", e.tag, "%s (line %d of \"%s\")" % (e.text, line, show_short(name)))
        return FAILED
    except TooDeep:
        recursion_limit(ev)
        return FAILED
    return evaluate_all(ev, exprs)


@builtin(("Put", "PutAppend"), args=(1, None))
def _put(ev, ex):
    who = ex.head.name
    text = "".join(input_form(x) + "\n" for x in ex.args[:-1])
    last = ex.args[-1]
    if _is_stream(last, OUTPUT_STREAM):
        st = _stream(ev, who, last, True, opens=False)
        if not st:
            return FAILED
        _write(ev, st, text)
        return NULL
    name = _file_arg(ev, ex, len(ex.args) - 1)
    if name is None:
        return None
    try:
        with open(name, "a" if who == "PutAppend" else "w",
                  encoding="utf-8", errors="surrogateescape") as fh:
            fh.write(text)
    except OSError:
        return _noopen(ev, who, name)
    return NULL


@builtin("FilePrint", args=(1, 2), only=1)
def _file_print(ev, ex):
    name = ex.args[0]
    if type(name) is not str:
        return None
    text = _read_file(ev, "FilePrint", name)
    if text is None:
        return FAILED
    ev.hooks.print_text(text[:-1] if text.endswith("\n") else text)
    return NULL


def _has_definitions(ev, s):
    return any(s in t for t in (ev.own, ev.down, ev.up, ev.attrs, ev.options)) or \
        any(k[0] is s for k in ev.kept.get("Default", {}))


def _symbols_in(x, found):
    stack = [x]
    while stack:
        y = stack.pop()
        if type(y) is Symbol:
            found.add(y)
        elif type(y) is Expr:
            if y.packed is not None:
                continue
            stack.append(y.head)
            stack.extend(y.args)


def _saved_symbols(ev, first):
    """first, then every user symbol their definitions use that has
    definitions of its own, each once: what reading the file back needs."""
    order, seen, todo = [], set(), list(first)
    while todo:
        s = todo.pop(0)
        if s in seen:
            continue
        seen.add(s)
        if s.name in TABLE or s.name in VALUES or not _has_definitions(ev, s):
            continue
        order.append(s)
        used = set()
        if s in ev.own:
            _symbols_in(ev.own[s], used)
        for table in (ev.down, ev.up):
            for lhs, rhs in table.get(s, ()):
                _symbols_in(lhs, used)
                _symbols_in(rhs, used)
        for rule in ev.options.get(s, ()):
            _symbols_in(rule, used)
        todo.extend(sorted(used - seen, key=lambda y: y.name))
    return order


@builtin("Save", HOLD_REST, args=(2, None))
def _save(ev, ex):
    from .assignment import symbols_named
    from .system import definition_lines
    name = ex.args[0]
    if type(name) is not str:
        return None
    named = []
    for x in ex.args[1:]:
        items = x.args if is_list(x) else (x,)
        for y in items:
            if type(y) is not Symbol and type(y) is not str:
                ev.message("Save", "sym", "Argument %s at position 2 is expected to be a symbol."
                           % message_form(y))
                return None
        named.extend(symbols_named(ev, "Save", items))
    text = "".join(line + "\n\n" for s in _saved_symbols(ev, named)
                   for line in definition_lines(ev, s))
    try:
        # each Save adds to what the file holds
        with open(name, "a", encoding="utf-8", errors="surrogateescape") as fh:
            fh.write(text)
    except OSError:
        return _noopen(ev, "Save", name)
    return NULL


# ------------------------------------------------------------------ files and folders

def _nffil(ev, ex):
    ev.message(ex.head.name, "nffil", "File not found during %s." % message_form(ex))
    return FAILED


def _filex(ev, ex, name):
    ev.message(ex.head.name, "filex", "Cannot overwrite existing file %s." % name)
    return FAILED


def _names_of(x):
    """The file names x gives: a string or a list of them; else None."""
    if type(x) is str:
        return [x]
    if is_list(x) and all(type(y) is str for y in x.args):
        return list(x.args)
    return None


@builtin("FileType", args=1)
def _file_type(ev, ex):
    name = ex.args[0]
    if type(name) is not str:
        return None
    if os.path.isdir(name):
        return S("Directory")
    return S("File") if os.path.exists(name) else S("None")


@builtin("FileByteCount", args=1)
def _file_byte_count(ev, ex):
    name = ex.args[0]
    if type(name) is not str:
        return None
    if not os.path.isfile(name):
        return _nffil(ev, ex)
    return os.path.getsize(name)


@builtin("DeleteFile", args=1)
def _delete_file(ev, ex):
    names = _names_of(ex.args[0])
    if names is None:
        return None
    if not all(os.path.isfile(n) or os.path.islink(n) for n in names):
        return _nffil(ev, ex)
    try:
        for n in names:
            os.remove(n)
    except OSError:
        return _nffil(ev, ex)
    return NULL


@builtin(("CopyFile", "RenameFile"), args=2)
def _copy_file(ev, ex):
    a, b = ex.args
    if type(a) is not str or type(b) is not str:
        return None
    if not os.path.exists(a):
        return _nffil(ev, ex)
    if os.path.exists(b):
        return _filex(ev, ex, b)
    try:
        if ex.head.name == "RenameFile":
            os.rename(a, b)
        elif os.path.isdir(a):
            return _nffil(ev, ex)
        else:
            shutil.copyfile(a, b)
    except OSError:
        return _nffil(ev, ex)
    return b


@builtin("CreateDirectory", args=1)
def _create_directory(ev, ex):
    name = ex.args[0]
    if type(name) is not str:
        return None
    if os.path.exists(name):
        return _filex(ev, ex, name)
    try:
        os.makedirs(name)
    except OSError:
        return _nffil(ev, ex)
    return os.path.abspath(name)


@builtin("DeleteDirectory", args=1, options=True)
def _delete_directory(ev, ex):
    pos, opts = split_options(ex.args)
    if len(pos) != 1 or type(pos[0]) is not str:
        return None
    name = pos[0]
    if not os.path.isdir(name):
        return _nffil(ev, ex)
    try:
        if dict(opts).get("DeleteContents") is S("True"):
            shutil.rmtree(name)
        elif os.listdir(name):
            ev.message("DeleteDirectory", "dirne", "Directory %s not empty." % name)
            return FAILED
        else:
            os.rmdir(name)
    except OSError:
        return _nffil(ev, ex)
    return NULL


def _found(pattern, folder, depth):
    """The names under folder (joined to it unless it is None) whose own
    name matches, down to depth levels of folders."""
    where = folder if folder is not None else "."
    try:
        entries = sorted(os.listdir(where))
    except OSError:
        return []
    out = []
    for e in entries:
        path = e if folder is None else os.path.join(folder, e)
        if pattern.fullmatch(e):
            out.append(path)
        if depth > 1 and os.path.isdir(os.path.join(where, e)):
            out.extend(_found(pattern, path, depth - 1))
    return out


@builtin("FileNames", args=(0, 3))
def _file_names(ev, ex):
    from .system import name_pattern
    a = ex.args
    forms = _names_of(a[0]) if a else ["*"]
    folders = _names_of(a[1]) if len(a) >= 2 else [None]
    depth = a[2] if len(a) == 3 else 1
    if depth is S("Infinity"):
        depth = float("inf")
    if forms is None or folders is None or not (type(depth) in (int, float) and depth >= 1):
        return None
    out = []
    for folder in folders:
        for form in forms:
            for found in _found(name_pattern(form), folder, depth):
                if found not in out:
                    out.append(found)
    return List(sorted(out))


# ------------------------------------------------------------------ names of files

_INITIAL = os.getcwd()


@value("$HomeDirectory")
def _home_directory(ev):
    return os.path.expanduser("~")


@value("$TemporaryDirectory")
def _temporary_directory(ev):
    import tempfile
    return tempfile.gettempdir()


@value("$InitialDirectory")
def _initial_directory(ev):
    return _INITIAL


@builtin("DirectoryName", args=1)
def _directory_name(ev, ex):
    name = ex.args[0]
    if type(name) is not str:
        return None
    i = name.rfind("/")
    return name[:i + 1] if i >= 0 else ""


@builtin("ParentDirectory", args=(0, 1))
def _parent_directory(ev, ex):
    name = ex.args[0] if ex.args else os.getcwd()
    if type(name) is not str:
        return None
    return os.path.dirname(name.rstrip("/") or "/") or os.getcwd()


@builtin("ToFileName", args=(1, 2))
def _to_file_name(ev, ex):
    parts = _names_of(ex.args[0])
    name = ex.args[1] if len(ex.args) == 2 else ""
    if parts is None or type(name) is not str:
        return None
    # a folder's name ends in the separator, so that a file's name follows it
    folder = "".join(p if p.endswith("/") else p + "/" for p in parts if p)
    return folder + name
