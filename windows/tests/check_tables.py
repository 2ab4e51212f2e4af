#!/usr/bin/env python3
"""Checks the shipped QELM_matlabcall.mexw32 by its PE tables (as objdump -p
lists them, and the delay imports, header and version resource read from the
file), and checks that the MathLink import libraries fail a link whose
declaration has another argument size.

    check_tables.py --objdump OBJDUMP --cxx CXX --dll FILE.mexw32 \
                    --defs DIR --implibs DIR [unittest args]
"""
import argparse
import os
import re
import struct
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
# The names the module may take from Windows' own DLLs: each is exported by
# them on Windows XP SP2 (checked against its export tables). A name is added
# here only once it is known to be there; XP lacks, for instance,
# GetTickCount64 and InitializeProcThreadAttributeList.
SYSTEM_IMPORTS = {
    "kernel32.dll": {
        "DeleteCriticalSection", "EnterCriticalSection", "FreeLibrary", "GetCurrentProcessId",
        "GetEnvironmentVariableA", "GetFileAttributesA", "GetLastError", "GetModuleFileNameA",
        "GetModuleHandleA", "GetModuleHandleExA", "GetProcAddress", "GetSystemDirectoryA", "GetTickCount",
        "InitializeCriticalSection", "LeaveCriticalSection", "LoadLibraryA", "LoadLibraryExA",
        "LocalAlloc", "LocalFree", "RaiseException", "Sleep", "TlsGetValue", "VirtualProtect",
        "VirtualQuery",
    },
    "msvcrt.dll": {
        "_amsg_exit", "_initterm", "_iob", "_lock", "_unlock", "abort", "calloc", "free",
        "fwrite", "malloc", "memcpy", "memset", "realloc", "strchr", "strcmp", "strlen",
        "strncmp", "strrchr", "strstr", "vfprintf",
    },
}
# Windows XP is 5.1; a higher OS or subsystem version in the header and the
# DLL does not load there.
MAX_WINDOWS_VERSION = (5, 1)
VERSION_STRINGS = ("ProductName", "FileVersion", "FileDescription")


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


class Image:
    """The parts of a PE file that objdump -p does not show: the header's
    versions and time stamp, the delay imports and the version resource."""

    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE header")
        nsections, self.timestamp = struct.unpack_from("<HI", data, pe + 6)
        opt_size = struct.unpack_from("<H", data, pe + 20)[0]
        opt = pe + 24
        self.os_version = struct.unpack_from("<HH", data, opt + 40)
        self.subsystem_version = struct.unpack_from("<HH", data, opt + 48)
        ndirs = struct.unpack_from("<I", data, opt + 92)[0]
        self.dirs = [struct.unpack_from("<II", data, opt + 96 + 8 * i) for i in range(min(ndirs, 16))]
        self.sections = []
        for i in range(nsections):
            at = opt + opt_size + 40 * i
            vsize, va, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((va, max(vsize, raw_size), raw_at, raw_size))

    def at(self, rva):
        """The file offset of rva, or None outside every section's bytes."""
        for va, size, raw_at, raw_size in self.sections:
            if va <= rva < va + min(size, raw_size):
                return raw_at + rva - va
        return None

    def mapped(self, rva):
        """rva lies in a section, bytes in the file or not (.bss)."""
        return any(va <= rva < va + size for va, size, _, _ in self.sections)

    def u32(self, rva):
        off = self.at(rva)
        return None if off is None or off + 4 > len(self.data) else struct.unpack_from("<I", self.data, off)[0]

    def cstring(self, rva, limit=256):
        off = self.at(rva)
        if off is None:
            return None
        end = self.data.find(b"\0", off, off + limit)
        text = self.data[off:end] if end >= 0 else b""
        return text.decode("ascii") if text and all(32 < c < 127 for c in text) else None

    def delay_descriptor(self, off):
        """{dll: [names]} of a delay-load descriptor at file offset off, or None
        when the bytes there are not one (RVA form, as the linker writes it)."""
        attrs, name, hmod, iat, names = struct.unpack_from("<IIIII", self.data, off)
        dll = self.cstring(name) if attrs == 1 else None
        if dll is None or not dll.lower().endswith(".dll") or not (self.mapped(hmod) and self.mapped(iat)):
            return None
        found = []
        for i in range(4096):
            entry = self.u32(names + 4 * i)
            if entry is None:
                return None
            if entry == 0:
                return (dll, found) if found else None
            if entry & 0x80000000:
                found.append("#%d" % (entry & 0xFFFF))
                continue
            symbol = self.cstring(entry + 2)
            if symbol is None:
                return None
            found.append(symbol)
        return None

    def delay_imports(self):
        """{dll: [names]} bound late. The GNU linker leaves the header's entry
        for them empty, so every section is searched for descriptors too."""
        found = {}
        offsets = set()
        rva, size = self.dirs[13] if len(self.dirs) > 13 else (0, 0)
        if rva and self.at(rva) is not None:
            offsets.update(self.at(rva) + 32 * i for i in range(size // 32))
        for va, _, raw_at, raw_size in self.sections:
            offsets.update(range(raw_at, raw_at + raw_size - 31, 4))
        for off in sorted(offsets):
            if self.data[off:off + 4] != b"\1\0\0\0":
                continue
            one = self.delay_descriptor(off)
            if one:
                found.setdefault(one[0], []).extend(one[1])
        return found

    def resource(self, kind, ident):
        """The bytes of the first resource of that type and id, any language."""
        base_rva = self.dirs[2][0] if len(self.dirs) > 2 else 0
        base = self.at(base_rva) if base_rva else None
        if base is None:
            return None

        def entries(off):
            named, ids = struct.unpack_from("<HH", self.data, off + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, off + 16 + 8 * i)

        node = base
        for want in (kind, ident, None):
            for key, target in entries(node):
                if want is None or key == want:
                    node = base + (target & 0x7FFFFFFF)
                    break
            else:
                return None
            if not target & 0x80000000:
                break
        rva, size = struct.unpack_from("<II", self.data, node)
        off = self.at(rva)
        return None if off is None else self.data[off:off + size]

    def version_info(self):
        """(fixed file version, {string name: value}) of the version resource."""
        block = self.resource(16, 1)
        if block is None:
            return None
        strings = {}
        fixed = None

        def walk(off, end, depth):
            nonlocal fixed
            while off + 6 <= end:
                length, value_len, is_text = struct.unpack_from("<HHH", block, off)
                if length == 0:
                    return
                key_end = off + 6
                while key_end + 1 < len(block) and block[key_end:key_end + 2] != b"\0\0":
                    key_end += 2
                key = block[off + 6:key_end].decode("utf-16-le")
                value = (key_end + 2 + 3) & ~3
                if key == "VS_VERSION_INFO" and value_len >= 52:
                    sig, _, ms, ls = struct.unpack_from("<IIII", block, value)
                    if sig == 0xFEEF04BD:
                        fixed = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
                if depth == 3 and is_text:
                    strings[key] = block[value:value + 2 * value_len].decode("utf-16-le").rstrip("\0")
                children = (value + (value_len * (2 if is_text else 1)) + 3) & ~3
                if depth < 3:
                    walk(children, off + length, depth + 1)
                off = (off + length + 3) & ~3

        walk(0, len(block), 0)
        return fixed, strings


def facts(image):
    """What problems() reads of an Image."""
    return {"delayed": image.delay_imports(), "os_version": image.os_version,
            "subsystem_version": image.subsystem_version, "timestamp": image.timestamp,
            "version": image.version_info()}


def problems(listing, mathlink_names, image):
    """What is wrong with the DLL, from objdump's listing and facts() of its image."""
    fmt, chars, exports, imports = parse(listing)
    found = []
    if fmt != "pei-i386":
        found.append("not a 32-bit PE file for i386: %r" % fmt)
    if "DLL" not in [c.strip() for c in chars]:
        found.append("not a DLL")
    if exports != ["mexFunction"]:
        found.append("exports %r instead of only mexFunction" % exports)
    allowed = dict(HOST_IMPORTS, **SYSTEM_IMPORTS)
    for dll, names in sorted(imports.items()):
        if dll == "ml32i3.dll":
            found.append("imports from ml32i3.dll at load time: the module would not load without it")
            continue
        if dll.lower() not in allowed:
            found.append("imports from %s" % dll)
            continue
        extra = sorted(set(names) - allowed[dll.lower()])
        if extra:
            found.append("imports from %s names outside its list: %s" % (dll, ", ".join(extra)))
    delayed = image["delayed"]
    for dll, names in sorted(delayed.items()):
        if dll != "ml32i3.dll":
            found.append("delay-loads %s" % dll)
            continue
        extra = sorted(set(names) - mathlink_names)
        if extra:
            found.append("delay-loads from %s names outside its list: %s" % (dll, ", ".join(extra)))
    if "ml32i3.dll" not in delayed:
        found.append("delay-loads nothing from ml32i3.dll")
    for what in ("os_version", "subsystem_version"):
        if tuple(image[what]) > MAX_WINDOWS_VERSION:
            found.append("%s %d.%d is above Windows XP's 5.1" % ((what.replace("_", " "),) + tuple(image[what])))
    if image["timestamp"] != 0:
        found.append("the header holds a link time (%d), so no two links give the same file" % image["timestamp"])
    stamp = re.search(r"^Time/Date stamp\s+(\S+)", listing, re.M)
    if stamp and int(stamp.group(1), 16) != 0:
        found.append("the export table holds a link time (%s)" % stamp.group(1))
    version = image["version"]
    if version is None:
        found.append("no version resource")
    else:
        fixed, strings = version
        for name in VERSION_STRINGS:
            if not strings.get(name):
                found.append("the version resource has no %s" % name)
        if fixed is None or ".".join(map(str, fixed)) != strings.get("FileVersion"):
            found.append("the version resource's numbers %r differ from its FileVersion %r" % (
                fixed, strings.get("FileVersion")))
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

The Export Tables (interpreted .edata section contents)

Export Flags \t\t\t0
Time/Date stamp \t\t0

[Ordinal/Name Pointer] Table
\t[   0] mexFunction

"""

BLOCK = "\tDLL Name: %s\n\tvma:  Hint/Ord Member-Name Bound-To\n\tb000\t    1  %s\n\n"

STRINGS = {"ProductName": "P", "FileVersion": "1.2.3.4", "FileDescription": "D"}
IMAGE = {"delayed": {"ml32i3.dll": ["MLActivate"]}, "os_version": (4, 0),
         "subsystem_version": (5, 1), "timestamp": 0, "version": ((1, 2, 3, 4), STRINGS)}


class ShippedDll(unittest.TestCase):
    def setUp(self):
        self.listing = subprocess.run([ARGS.objdump, "-p", ARGS.dll], check=True,
                                      capture_output=True, text=True).stdout
        with open(ARGS.dll, "rb") as f:
            self.image = Image(f.read())

    def test_tables(self):
        self.assertEqual(os.path.basename(ARGS.dll), "QELM_matlabcall.mexw32")
        mathlink = def_names(os.path.join(ARGS.defs, "ml32i3.def"))
        self.assertEqual(problems(self.listing, mathlink, facts(self.image)), [], self.listing)

    def test_what_the_reader_finds(self):
        # The reader itself: what it must find in the module as built.
        delayed = self.image.delay_imports()
        self.assertEqual(list(delayed), ["ml32i3.dll"])
        self.assertLessEqual({"MLInitialize", "MLOpenArgcArgv", "MLNextPacket", "MLClose"},
                             set(delayed["ml32i3.dll"]))
        fixed, strings = self.image.version_info()
        self.assertEqual(strings["OriginalFilename"], "QELM_matlabcall.mexw32")
        self.assertEqual(strings["FileVersion"], ".".join(map(str, fixed)))


class Checker(unittest.TestCase):
    """The checker itself refuses each kind of wrong table."""

    def test_refusals(self):
        ml = {"MLActivate", "MLOpenArgcArgv"}
        self.assertEqual(problems(LISTING, ml, IMAGE), [])
        image = lambda **changes: dict(IMAGE, **changes)
        strings = lambda **changes: image(version=((1, 2, 3, 4), dict(STRINGS, **changes)))
        cases = [
            ("a second export", LISTING.replace("\t[   0] mexFunction\n",
                                                "\t[   0] mexFunction\n\t[   1] QELM_matlabcall_help\n"),
             IMAGE, "exports ['mexFunction', 'QELM_matlabcall_help']"),
            ("a decorated export", LISTING.replace("] mexFunction", "] _mexFunction"), IMAGE, "exports"),
            ("a mingw runtime DLL", LISTING + BLOCK % ("libstdc++-6.dll", "_ZdlPv"), IMAGE,
             "imports from libstdc++-6.dll"),
            ("winpthread", LISTING + BLOCK % ("libwinpthread-1.dll", "pthread_mutex_lock"), IMAGE,
             "imports from libwinpthread-1.dll"),
            ("a host name off the list", LISTING + BLOCK % ("libmx.dll", "mxGetPr"), IMAGE,
             "imports from libmx.dll names outside its list: mxGetPr"),
            ("a call Windows XP lacks", LISTING + BLOCK % ("KERNEL32.dll", "GetTickCount64"), IMAGE,
             "imports from KERNEL32.dll names outside its list: GetTickCount64"),
            ("a C runtime name off the list", LISTING + BLOCK % ("msvcrt.dll", "_strtoi64"), IMAGE,
             "imports from msvcrt.dll names outside its list: _strtoi64"),
            ("MathLink bound at load time", LISTING + BLOCK % ("ml32i3.dll", "MLActivate"), IMAGE,
             "imports from ml32i3.dll at load time"),
            ("a decorated MathLink name", LISTING, image(delayed={"ml32i3.dll": ["MLActivate", "MLClose@4"]}),
             "delay-loads from ml32i3.dll names outside its list: MLClose@4"),
            ("another DLL bound late", LISTING, image(delayed={"ml32i3.dll": ["MLActivate"], "libut.dll": ["x"]}),
             "delay-loads libut.dll"),
            ("no MathLink at all", LISTING, image(delayed={}), "delay-loads nothing from ml32i3.dll"),
            ("an executable", LISTING.replace("\tDLL\n", ""), IMAGE, "not a DLL"),
            ("64-bit", LISTING.replace("pei-i386", "pei-x86-64"), IMAGE, "not a 32-bit PE file"),
            ("a Vista OS version", LISTING, image(os_version=(6, 0)), "os version 6.0 is above"),
            ("a Vista subsystem", LISTING, image(subsystem_version=(5, 2)), "subsystem version 5.2 is above"),
            ("a link time", LISTING, image(timestamp=1766600000), "the header holds a link time"),
            ("a link time in the exports", LISTING.replace("stamp \t\t0", "stamp \t\t694c1a40"), IMAGE,
             "the export table holds a link time (694c1a40)"),
            ("no version resource", LISTING, image(version=None), "no version resource"),
            ("no description", LISTING, strings(FileDescription=""), "has no FileDescription"),
            ("numbers and text apart", LISTING, strings(FileVersion="1.2.3.5"), "differ from its FileVersion"),
        ]
        for label, listing, img, expected in cases:
            with self.subTest(label):
                found = problems(listing, ml, img)
                self.assertTrue(any(expected in p for p in found), found)


PROBE = """
typedef struct MLink *MLINK;
extern "C" int __stdcall MLActivate(%s);
extern "C" __declspec(dllexport) int probe(MLINK link) { return MLActivate(%s); }
"""


class ImportSizes(unittest.TestCase):
    """The stdcall import libraries, the plain and the delay-loading one, bind
    plain names yet check argument sizes."""

    LIBRARIES = ["libml32i3.a", "libml32i3_delayed.a"]

    def link(self, library, params, args):
        work = tempfile.mkdtemp(prefix="qelm-implib-")
        src = os.path.join(work, "probe.cpp")
        with open(src, "w") as f:
            f.write(PROBE % (params, args))
        return subprocess.run([ARGS.cxx, "-shared", src, os.path.join(ARGS.implibs, library),
                               "-o", os.path.join(work, "probe.dll")],
                              capture_output=True, text=True)

    def test_right_size_links(self):
        for library in self.LIBRARIES:
            with self.subTest(library):
                r = self.link(library, "MLINK link", "link")
                self.assertEqual(r.returncode, 0, r.stderr)

    def test_wrong_size_fails(self):
        for library in self.LIBRARIES:
            with self.subTest(library):
                r = self.link(library, "MLINK link, int extra", "link, 0")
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
