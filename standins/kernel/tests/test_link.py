"""The kernel's own copy of the link's numbers against the header the module
and the link library are built with. The kernel does not build against the
module, so the test reads the header."""
import os
import re

from qelm_kernel import link

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                      os.pardir, os.pardir, os.pardir, "platform", "mathlink_api.h")
# the wire's integer range: C's int, not a number of the header
NOT_IN_THE_HEADER = {"INT_MIN", "INT_MAX"}


def header_numbers(path=HEADER):
    """Each #define of a number or a character in the header, by its name in
    capitals (the kernel writes MLAbortMessage as MLABORTMESSAGE)."""
    with open(path, encoding="utf-8") as fh:
        text = fh.read()
    numbers = {}
    for name, value in re.findall(r"^#define\s+(\w+)\s+(-?\d+|'.')\s*$", text, re.M):
        numbers[name.upper()] = ord(value[1]) if value[0] == "'" else int(value)
    return numbers


def test_every_number_of_the_kernel_s_link_is_the_header_s():
    numbers = header_numbers()
    kept = {name: value for name, value in vars(link).items()
            if name.isupper() and type(value) is int and name not in NOT_IN_THE_HEADER}
    assert {"ILLEGALPKT", "ENTERTEXTPKT", "MLTKFUNC", "MLECLOSED", "MLINTERRUPTMESSAGE"} <= set(kept)
    assert {name: numbers.get(name) for name in kept} == kept
