#!/usr/bin/env python3
"""Checks that the module's layers include only downwards.

    check_includes.py [ROOT]

ROOT (default: the folder above this script) holds the layer folders. Each
quoted include of a file in a layer must name a file of the same layer or of
a layer below it; anything else (an upward or sideways include, a folder that
is no layer, a file that is not there) is reported and the exit status is 1.
A header the build makes from NAME.in in a layer's folder belongs to that layer."""
import os
import re
import sys

LAYERS_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layers.txt")


def read_layers(path=LAYERS_FILE):
    """Each layer and every layer below it, from the build's own list of the
    layers right below each."""
    direct = {}
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            m = re.match(r"^([a-z]+):(.*)$", line)
            if m:
                direct[m.group(1)] = m.group(2).split()
    below = {}
    for layer in direct:
        seen, todo = set(), list(direct[layer])
        while todo:
            d = todo.pop()
            if d not in seen:
                seen.add(d)
                todo.extend(direct.get(d, []))
        below[layer] = seen
    return below


BELOW = read_layers()
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def layer_of(root, path):
    rel = os.path.relpath(path, root)
    first = rel.split(os.sep)[0]
    return first if first in BELOW and not rel.startswith("..") else None


def resolve(root, src, name):
    """The file an include names (or the template the build makes it of):
    beside the includer first, then under ROOT."""
    for base in (os.path.dirname(src), root):
        candidate = os.path.normpath(os.path.join(base, name))
        for path in (candidate, candidate + ".in"):
            if os.path.isfile(path):
                return path
    return None


def faults(root):
    found = []
    for layer in sorted(BELOW):
        folder = os.path.join(root, layer)
        for dirpath, _, files in os.walk(folder):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp", ".c", ".h.in")):
                    continue
                src = os.path.join(dirpath, f)
                with open(src, encoding="utf-8", errors="replace") as fh:
                    text = fh.read()
                for name in INCLUDE.findall(text):
                    target = resolve(root, src, name)
                    rel = os.path.relpath(src, root)
                    if target is None:
                        found.append("%s: includes %s, which is not in the tree" % (rel, name))
                        continue
                    to = layer_of(root, target)
                    if to is None:
                        found.append("%s: includes %s, which belongs to no layer of the module" % (rel, name))
                    elif to != layer and to not in BELOW[layer]:
                        found.append("%s: includes %s: %s is not below %s" % (rel, name, to, layer))
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    bad = faults(root)
    for line in bad:
        print(line)
    if not bad:
        print("the module's layers include only downwards")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
