#!/usr/bin/env python3
"""The module's message rows, read from common/codes.h, for the tests that
run the module from outside (Octave, wine) and for the guide's check.

    status_rows.py [--guide doc/users-guide.md]

Without arguments it lists the rows; with --guide it checks that the guide's
status tables hold every shown row, with its channel and identifier, and
nothing else (exit status 1 and the differences otherwise)."""
import argparse
import collections
import os
import re
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODES_H = os.path.join(SOURCE, "common", "codes.h")

Row = collections.namedtuple("Row", "name code channel when identifier message result")

CHANNELS = {"QELM_CHANNEL_NONE": "none", "QELM_CHANNEL_PRINT": "print", "QELM_CHANNEL_ERROR": "error"}
WHEN = {"QELM_SHOWN_AT_ONCE": "at once", "QELM_SHOWN_AT_END": "at end", "QELM_SHOWN_IN_PLACE": "in place"}
# The name the catch-all row goes by here.
INVALID = "invalid"

DEFINE = re.compile(r"^#define (\w+) (-?\d+)\s*$", re.M)
TOKEN = re.compile(r'\s+|//[^\n]*|("(?:[^"\\\n]|\\.)*")|(-?\w+)|([{},])')
ESCAPES = {"n": "\n", "\\": "\\", '"': '"', "'": "'"}


def c_string(literal):
    """The bytes of a C string literal; any escape but the four plain ones is refused."""
    out, body, i = [], literal[1:-1], 0
    while i < len(body):
        if body[i] == "\\":
            if body[i + 1] not in ESCAPES:
                raise ValueError("escape \\%s in %s" % (body[i + 1], literal))
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(body[i])
            i += 1
    return "".join(out).encode("latin-1")


def tokens(text):
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError("cannot read %r" % text[pos:pos + 40])
        pos = m.end()
        if m.group(1):
            yield ("str", c_string(m.group(1)))
        elif m.group(2):
            yield ("word", m.group(2))
        elif m.group(3):
            yield (m.group(3), None)


def initializers(text):
    """The brace groups of an initializer's body, each a list of its fields
    (words and strings, adjacent strings joined)."""
    groups, fields, last = [], None, None
    for kind, value in tokens(text):
        if kind == "{":
            if fields is not None:
                raise ValueError("nested braces in %r" % text[:80])
            fields, last = [], None
        elif kind == "}":
            groups.append(fields)
            fields = None
        elif kind == ",":
            last = None
        elif fields is None:
            raise ValueError("a field outside braces: %r" % (value,))
        elif kind == "str" and last == "str":
            fields[-1] += value
        else:
            fields.append(value)
            last = kind
    return groups


def body(source, name):
    m = re.search(r"\b%s(?:\[\])? = (\{.*?\});" % re.escape(name), source, re.S)
    if not m:
        raise ValueError("%s not found in %s" % (name, CODES_H))
    return m.group(1)


def make_row(fields, defines, name=None):
    if len(fields) != 6:
        raise ValueError("a row of %d fields: %r" % (len(fields), fields))
    code, channel, when, identifier, message, result = fields

    def number(word):
        return int(word) if re.match(r"-?\d+$", word) else defines[word]

    return Row(name or code, number(code), CHANNELS[channel], WHEN[when], identifier.decode(), message,
               number(result))


def load(path=CODES_H):
    with open(path, encoding="latin-1") as f:
        source = f.read()
    defines = {m.group(1): int(m.group(2)) for m in DEFINE.finditer(source)}
    table = body(source, "QELM_status_rows")
    rows = [make_row(fields, defines) for fields in initializers(table[1:-1])]
    (invalid,) = initializers(body(source, "QELM_status_invalid"))
    rows.append(make_row(invalid, defines, INVALID))
    return rows


ROWS = load()
BY_NAME = {r.name: r for r in ROWS}


def row(name):
    return BY_NAME[name]


def message(name):
    return row(name).message


def identifier(name):
    return row(name).identifier


# ---- the guide's tables ----------------------------------------------------

GUIDE_CHANNEL = {"printed": "print", "error": "error"}


def guide_rows(text):
    """(message, channel, identifier) of each table row of the guide's status
    section whose first cell is a message in backticks."""
    m = re.search(r"^## Status messages\n(.*?)(?=^## )", text, re.S | re.M)
    if not m:
        return None
    found = []
    for line in m.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if len(cells) < 3 or not re.match(r"^`[^`]+`$", cells[0]):
            continue
        shown = cells[0][1:-1].replace("\\n", "\n").encode("latin-1")
        ident = cells[2][1:-1] if re.match(r"^`[^`]+`$", cells[2]) else ""
        found.append((shown, GUIDE_CHANNEL.get(cells[1], cells[1]), ident))
    return found


def guide_faults(text, rows=ROWS):
    listed = guide_rows(text)
    if listed is None:
        return ["the guide has no section \"## Status messages\""]
    want = [(r.message, r.channel, r.identifier) for r in rows if r.channel != "none"]
    faults = []
    for entry in want:
        if entry not in listed:
            faults.append("not in the guide's tables: %r" % (entry,))
    for entry in listed:
        if entry not in want:
            faults.append("in the guide but not a row: %r" % (entry,))
        elif listed.count(entry) > 1:
            faults.append("listed twice: %r" % (entry,))
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--guide")
    args = ap.parse_args()
    if not args.guide:
        for r in ROWS:
            print("%-40s %5d %-5s %-8s %-40s %r" % (r.name, r.code, r.channel, r.when, r.identifier, r.message))
        return 0
    with open(args.guide, encoding="utf-8") as f:
        faults = guide_faults(f.read())
    for line in faults:
        print(line)
    if not faults:
        print("the guide's status tables match the rows")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
