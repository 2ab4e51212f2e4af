#!/usr/bin/env python3
"""The include-graph check finds each kind of fault in a small tree, and
nothing in a tree that includes only downwards."""
import os
import unittest

import check_includes

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "include-graph-fixture")


class CheckIncludesTest(unittest.TestCase):
    def test_every_fault_of_the_fixture(self):
        self.assertEqual(check_includes.faults(FIXTURE), [
            "common/bottom.h: includes missing.h, which is not in the tree",
            "link/upward.cpp: includes gateway/top.h: gateway is not below link",
            "link/upward.cpp: includes ../text/beside.h: text is not below link",
            "link/upward.cpp: includes doubles/stand_in.h, which belongs to no layer of the module",
            # a header the build makes is held to the layer of its template
            "link/upward.cpp: includes gateway/made.h: gateway is not below link",
        ])

    def test_the_layer_graph_is_read_with_what_lies_below_each(self):
        below = check_includes.BELOW
        self.assertEqual(below["gateway"], {"link", "text", "common", "platform"})
        self.assertEqual(below["link"], {"common", "platform"})
        self.assertEqual(below["common"], set())

    def test_the_module_itself(self):
        self.assertEqual(check_includes.faults(os.path.dirname(HERE)), [])


if __name__ == "__main__":
    unittest.main()
