#!/usr/bin/env python3
"""The rows as the tests outside the module read them, and the guide's
status tables held to them."""
import os
import unittest

import status_rows

HERE = os.path.dirname(os.path.abspath(__file__))
GUIDE = os.path.join(os.path.dirname(HERE), "doc", "users-guide.md")


def guide_of(entries):
    """A guide whose status section lists the given (message, channel, identifier)."""
    lines = ["## Status messages", "", "| Message | Channel | Identifier | Meaning |", "|---|---|---|---|"]
    for message, channel, ident in entries:
        lines.append("| `%s` | %s | %s | x |" % (message.decode("latin-1").replace("\n", "\\n"),
                                                {"print": "printed"}.get(channel, channel),
                                                "`%s`" % ident if ident else ""))
    return "\n".join(lines + ["", "## Next", ""])


class RowsTest(unittest.TestCase):
    def test_texts_as_the_module_shows_them(self):
        # Quotes as they are, and a line with no line end.
        self.assertEqual(status_rows.message("QELM_STATUS_UNKNOWN_INPUTS"),
                         b" QELM_matlabcall - Unknown Function Inputs, Please check '***' part in "
                         b"QELM_matlabcall('xxx')... \n")
        self.assertEqual(status_rows.message("QELM_LINE_NO_ACTIVE_LINK"),
                         b"QELM_matlabcall_is_there_active_link(), There is NO Active link...")
        invalid = status_rows.row(status_rows.INVALID)
        self.assertEqual((invalid.channel, invalid.identifier, invalid.result),
                         ("error", "QELM_matlabcall:invalidStatus", -2))
        self.assertEqual(status_rows.row("QELM_STATUS_ERROR_NRHS")[1:4], (5930, "print", "at once"))

    def test_a_row_the_script_cannot_read_is_refused(self):
        for text in ['{QELM_STATUS_OK, QELM_CHANNEL_NONE, QELM_SHOWN_AT_END, "", "\\t", 0}',
                     '{QELM_STATUS_OK, QELM_CHANNEL_NONE, "", "", 0}']:
            with self.subTest(text=text), self.assertRaises((ValueError, KeyError)):
                for fields in status_rows.initializers(text):
                    status_rows.make_row(fields, {"QELM_STATUS_OK": 0})


class GuideTest(unittest.TestCase):
    def test_the_guide_matches_the_rows(self):
        with open(GUIDE, encoding="utf-8") as f:
            self.assertEqual(status_rows.guide_faults(f.read()), [])

    def test_each_kind_of_difference_is_found(self):
        shown = [(r.message, r.channel, r.identifier) for r in status_rows.ROWS if r.channel != "none"]
        self.assertEqual(status_rows.guide_faults(guide_of(shown)), [])
        first = shown[0]
        error = next(e for e in shown if e[1] == "error")
        cases = [
            ("a row left out", shown[1:], "not in the guide's tables"),
            ("a text changed", [(first[0].replace(b"...", b".."),) + first[1:]] + shown[1:], "not a row"),
            ("another channel", [(first[0], "error", first[2])] + shown[1:], "not a row"),
            ("no identifier", [e if e != error else (e[0], e[1], "") for e in shown], "not a row"),
            ("listed twice", shown + [first], "listed twice"),
        ]
        for label, entries, expected in cases:
            with self.subTest(label):
                faults = status_rows.guide_faults(guide_of(entries))
                self.assertTrue(any(expected in f for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
