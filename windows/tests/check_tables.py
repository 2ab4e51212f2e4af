#!/usr/bin/env python3
"""Checks the shipped QELM_matlabcall.mexw32 by its PE tables, as objdump -p
lists them, and checks that the MathLink import library fails a link whose
declaration has another argument size.

    check_tables.py --objdump OBJDUMP --cxx CXX --dll FILE.mexw32 \
                    --defs DIR --implibs DIR [unittest args]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None

HOST_IMPORTS = {
    "libmex.dll": {"mexPrintf", "mexErrMsgTxt", "mexErrMsgIdAndTxt", "mexAtExit"},
    "libmx.dll": {"mxDuplicateArray", "mxIsChar", "mxGetM", "mxGetN", "mxGetString_730",
                  "mxMalloc", "mxFree", "mxCreateString"},
}
# The system's own DLLs: any name.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}


def def_names(path):
    """The plain names a .def exports (without their @N)."""
    names = set()
    exports = False
    with open(path) as f:
        for line in f:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            if line.upper() == "EXPORTS":
                exports = True
            elif exports:
                names.add(line.split()[0].split("@", 1)[0])
    return names


def parse(listing):
    """(format line, characteristics, exports, {dll: [names]}) of objdump -p."""
    fmt = re.search(r"file format (\S+)", listing)
    chars = re.search(r"^Characteristics [^\n]*\n((?:\t[^\n]*\n)*)", listing, re.M)
    exports = []
    table = re.search(r"^\[Ordinal/Name Pointer\] Table\n((?:\t[^\n]*\n)*)", listing, re.M)
    if table:
        exports = [m.group(1) for m in re.finditer(r"\]\s+(\S+)", table.group(1))]
    imports = {}
    for block in re.finditer(r"DLL Name: (\S+)\n\tvma:[^\n]*\n((?:\t[^\n]*\n)*)", listing):
        names = []
        for line in block.group(2).splitlines():
            parts = line.split()
            if len(parts) >= 3:
                names.append(parts[2])
        imports.setdefault(block.group(1), []).extend(names)
    return (fmt.group(1) if fmt else "", chars.group(1).split("\n") if chars else [],
            exports, imports)


def problems(listing, mathlink_names):
    fmt, chars, exports, imports = parse(listing)
    found = []
    if fmt != "pei-i386":
        found.append("not a 32-bit PE file for i386: %r" % fmt)
    if "DLL" not in [c.strip() for c in chars]:
        found.append("not a DLL")
    if exports != ["mexFunction"]:
        found.append("exports %r instead of only mexFunction" % exports)
    allowed = dict(HOST_IMPORTS, **{"ml32i3.dll": mathlink_names})
    for dll, names in sorted(imports.items()):
        if dll.lower() in SYSTEM_DLLS:
            continue
        if dll not in allowed:
            found.append("imports from %s" % dll)
            continue
        extra = sorted(set(names) - allowed[dll])
        if extra:
            found.append("imports from %s names outside its list: %s" % (dll, ", ".join(extra)))
    if "ml32i3.dll" not in imports:
        found.append("imports nothing from ml32i3.dll")
    return found


LISTING = """
x.mexw32:     file format pei-i386

Characteristics 0x2106
\texecutable
\t32 bit words
\tDLL

The Import Tables (interpreted .idata section contents)
\tDLL Name: KERNEL32.dll
\tvma:  Hint/Ord Member-Name Bound-To
\tb2e4\t  786  GetTickCount

\tDLL Name: libmex.dll
\tvma:  Hint/Ord Member-Name Bound-To
\tb41a\t    1  mexAtExit
\tb436\t    3  mexPrintf

\tDLL Name: ml32i3.dll
\tvma:  Hint/Ord Member-Name Bound-To
\tb4b0\t    1  MLActivate

[Ordinal/Name Pointer] Table
\t[   0] mexFunction

"""

BLOCK = "\tDLL Name: %s\n\tvma:  Hint/Ord Member-Name Bound-To\n\tb000\t    1  %s\n\n"


class ShippedDll(unittest.TestCase):
    def test_tables(self):
        listing = subprocess.run([ARGS.objdump, "-p", ARGS.dll], check=True,
                                 capture_output=True, text=True).stdout
        self.assertEqual(os.path.basename(ARGS.dll), "QELM_matlabcall.mexw32")
        self.assertEqual(problems(listing, def_names(os.path.join(ARGS.defs, "ml32i3.def"))), [],
                         listing)


class Checker(unittest.TestCase):
    """The checker itself refuses each kind of wrong table."""

    def test_refusals(self):
        ml = {"MLActivate", "MLOpenArgcArgv"}
        self.assertEqual(problems(LISTING, ml), [])
        cases = [
            ("a second export", LISTING.replace("\t[   0] mexFunction\n",
                                                "\t[   0] mexFunction\n\t[   1] QELM_matlabcall_help\n"),
             "exports ['mexFunction', 'QELM_matlabcall_help']"),
            ("a decorated export", LISTING.replace("] mexFunction", "] _mexFunction"), "exports"),
            ("a mingw runtime DLL", LISTING + BLOCK % ("libstdc++-6.dll", "_ZdlPv"),
             "imports from libstdc++-6.dll"),
            ("winpthread", LISTING + BLOCK % ("libwinpthread-1.dll", "pthread_mutex_lock"),
             "imports from libwinpthread-1.dll"),
            ("a host name off the list", LISTING + BLOCK % ("libmx.dll", "mxGetPr"),
             "imports from libmx.dll names outside its list: mxGetPr"),
            ("a decorated MathLink name", LISTING + BLOCK % ("ml32i3.dll", "MLClose@4"),
             "imports from ml32i3.dll names outside its list: MLClose@4"),
            ("an executable", LISTING.replace("\tDLL\n", ""), "not a DLL"),
            ("64-bit", LISTING.replace("pei-i386", "pei-x86-64"), "not a 32-bit PE file"),
        ]
        for label, listing, expected in cases:
            with self.subTest(label):
                found = problems(listing, ml)
                self.assertTrue(any(expected in p for p in found), found)


PROBE = """
typedef struct MLink *MLINK;
extern "C" int __stdcall MLActivate(%s);
extern "C" __declspec(dllexport) int probe(MLINK link) { return MLActivate(%s); }
"""


class ImportSizes(unittest.TestCase):
    """The stdcall import library binds plain names yet checks argument sizes."""

    def link(self, params, args):
        work = tempfile.mkdtemp(prefix="qelm-implib-")
        src = os.path.join(work, "probe.cpp")
        with open(src, "w") as f:
            f.write(PROBE % (params, args))
        return subprocess.run([ARGS.cxx, "-shared", src, os.path.join(ARGS.implibs, "libml32i3.a"),
                               "-o", os.path.join(work, "probe.dll")],
                              capture_output=True, text=True)

    def test_right_size_links(self):
        r = self.link("MLINK link", "link")
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_wrong_size_fails(self):
        r = self.link("MLINK link, int extra", "link, 0")
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("MLActivate@8", r.stderr)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--objdump", required=True)
    p.add_argument("--cxx", required=True)
    p.add_argument("--dll", required=True)
    p.add_argument("--defs", required=True)
    p.add_argument("--implibs", required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
