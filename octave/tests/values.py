#!/usr/bin/env python3
"""End-to-end tests of the toolbox's converters between kernel texts and
MATLAB values, QELM_matlabcall_to_double and QELM_matlabcall_to_command,
in octave-cli against the staged stand-in kernel.

    values.py --octave octave-cli --stage BUILD/stage [unittest args, e.g. RoundTrip]

Each case runs through qelm_value.m, which reports whether the value came
out equal in class, size and value, what it was, and any error."""
import argparse
import os
import re
import sys
import unittest

import e2e
from e2e import Script, oct_str

# The kernel's text mode, as the kernel launched by these tests reads it.
OUTPUT_FORM = os.environ.get("QELM_KERNEL_TEXT") == "OutputForm"

# What the guide tells a user of a kernel that answers in two-dimensional
# form: ask for the result as one line of InputForm.
AS_INPUT_FORM = "['ToString[InputForm[' %s ']]']"

VALUE = re.compile(rb"@@V (\S+)\|(\d)\|([^|]*)\|([^|]*)\|([0-9a-f]*)\|([0-9a-f]*)\|([0-9a-f]*)@@\n")


class Value:
    def __init__(self, m):
        self.same = m.group(2) == b"1"
        self.cls = m.group(3).decode()
        self.dims = m.group(4).decode()
        self.shown = bytes.fromhex(m.group(5).decode()).decode("utf-8", "replace")
        self.id = bytes.fromhex(m.group(6).decode()).decode()
        self.message = bytes.fromhex(m.group(7).decode()).decode("utf-8", "replace")

    def __repr__(self):
        return "%s %s [%s] error %s %r" % (self.cls, self.dims, self.shown[:200], self.id,
                                           self.message)


def values(run):
    found = dict((m.group(1).decode(), Value(m)) for m in VALUE.finditer(run.stdout))
    if not found:
        raise AssertionError("no values reported\nstdout:\n%s\nstderr:\n%s" % (
            run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")))
    return found


def check(script, name, call, want):
    script.raw("qelm_value('%s', @() %s, %s);" % (name, call, want))


class Converters(unittest.TestCase):
    maxDiff = None

    def assertValues(self, cases, call):
        """cases: (argument as Octave source, Octave value expected)."""
        s = Script()
        for i, (arg, want) in enumerate(cases):
            check(s, "c%d" % i, call % arg, want)
        got = values(s.run())
        for i, (arg, want) in enumerate(cases):
            with self.subTest(argument=arg, want=want):
                self.assertIn("c%d" % i, got)
                self.assertTrue(got["c%d" % i].same, got["c%d" % i])

    def assertErrors(self, cases, call, script=None):
        """cases: (argument as Octave source, error identifier, text the message
        holds), run in script (a new one by default)."""
        s = script if script is not None else Script()
        for i, (arg, _, _) in enumerate(cases):
            check(s, "e%d" % i, call % arg, "[]")
        got = values(s.run())
        for i, (arg, ident, text) in enumerate(cases):
            with self.subTest(argument=arg):
                v = got["e%d" % i]
                self.assertEqual(v.id, ident, v)
                self.assertIn(text, v.message)


TO_DOUBLE = "QELM_matlabcall_to_double(%s)"
TO_COMMAND = "QELM_matlabcall_to_command(%s)"

BIG = "1" + "0" * 400


class TextToValue(Converters):
    def test_kernel_texts_and_their_values(self):
        cases = [
            # integers, rationals, machine and arbitrary-precision reals
            ("4", "4"),
            ("-7", "-7"),
            ("1267650600228229401496703205376", "2^100"),
            ("5/2", "2.5"),
            ("-1/3", "-1/3"),
            ("1.5", "1.5"),
            ("-0.00001", "-1e-5"),
            ("1.234567*^6", "1234567"),
            ("1.2676506002282294*^30", "2^100"),
            ("4.94065645841247*^-324", "pow2(1, -1074)"),
            ("1.*^400", "Inf"),
            ("3.1415926535897932384626433832795028841971693993751`50.", "pi"),
            ("1.2676506002282294015`20.*^30", "2^100"),
            ("2.5``30.", "2.5"),
            ("0``30.", "0"),
            # complex numbers in the forms kernels write them
            ("1 + 2*I", "complex(1, 2)"),
            ("1.5 - 2.5*I", "complex(1.5, -2.5)"),
            ("0. + 1.*I", "complex(0, 1)"),
            ("2*I", "complex(0, 2)"),
            ("-I", "complex(0, -1)"),
            ("I/2", "complex(0, 0.5)"),
            ("(2*I)/3", "complex(0, 2/3)"),
            ("1/2 + I/3", "complex(1/2, 1/3)"),
            ("3 - 1/2*I", "complex(3, -0.5)"),
            ("-1/2 - (3*I)/4", "complex(-0.5, -0.75)"),
            # symbols with values
            ("Infinity", "Inf"),
            ("-Infinity", "-Inf"),
            ("ComplexInfinity", "Inf"),
            ("Indeterminate", "NaN"),
            ("True", "true"),
            ("False", "false"),
            # lists: rows, matrices in row order, deeper nests, empties
            ("{1, 2, 3}", "[1 2 3]"),
            ("{{1, 2, 3}, {4, 5, 6}}", "[1 2 3; 4 5 6]"),
            ("{{1}, {2}, {3}}", "[1; 2; 3]"),
            ("{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}}", "cat(3, [1 3; 5 7], [2 4; 6 8])"),
            ("{{1.5, -2.5*^-3}}", "[1.5 -0.0025]"),
            ("{}", "zeros(0, 0)"),
            ("{{}, {}}", "zeros(2, 0)"),
            ("{True, False, True}", "[true false true]"),
            ("{1 + I, 2, 1/2}", "[complex(1, 1), 2, 0.5]"),
            ("{1. + 2.*I, -3. - 4.5*^-3*I}", "[complex(1, 2), complex(-3, -0.0045)]"),
            ("{0. - 1.*I, 0. + 1.*I}", "[complex(0, -1), complex(0, 1)]"),
            ("{1. + 2.*I, 3.}", "[complex(1, 2), 3]"),
            ("{Infinity, -Infinity, Indeterminate, 1/3}", "[Inf -Inf NaN 1/3]"),
            ("{-2, 2}", "[-2 2]"),
            # rationals whose parts overflow a double
            ("%s/3%s" % (BIG, BIG[1:]), "1/3"),
            ("{1/2, -%s/%s1}" % (BIG, BIG), "[0.5 -0.1]"),
            # blanks and line ends anywhere between the parts
            ("  {1,2 ,  3}  ", "[1 2 3]"),
            ("{1,\n2,\r\n3}", "[1 2 3]"),
            # rows broken at the page width: between parts, and a number
            # cut with a backslash (line ends come back as CR)
            ("{1, 2,\r \r>   3}", "[1 2 3]"),
            ("{0.25, 12\\\r \r>   34.5,\r \r>    -1}", "[0.25 1234.5 -1]"),
            ("{1, 2\\\n \n>   5}", "[1 25]"),
        ]
        self.assertValues([(oct_str(t), w) for t, w in cases], TO_DOUBLE)

    def test_what_is_not_a_number_is_an_error(self):
        un = "QELM_matlabcall_to_double:unreadable"
        cases = [
            ("x", un, 'Cannot read "x" as a number'),
            ("{1, x}", un, 'part [[2]], "x"'),
            ("{{1, 2}, {3, Sqrt[2]}}", un, 'part [[2, 2]], "Sqrt[2]"'),
            ("Det[{{1., 2.}, {3., 4.}}]", un, '"Det[{{1., 2.}, {3., 4.}}]"'),
            ("{f[1, 2], 3}", un, 'part [[1]], "f[1, 2]"'),
            ("2 x", un, '"2 x"'),
            ("1e5", un, '"1e5"'),
            ("1 2", un, '"1 2"'),
            ('"abc"', un, 'the string "abc"'),
            ('{1, "a, b"}', un, 'the string "a, b"'),
            # what some scanners would read as a number
            ("--1", un, '"--1"'),
            ("{1 -, 5}", un, 'part [[1]], "1 -"'),
            ("{1.2.3}", un, '"1.2.3"'),
            # what would pair a real part with the wrong imaginary part
            ("{1. + 2.*I, 3. - 4.*I*I}", un, 'part [[2]], "3. - 4.*I*I"'),
            ("{1. + 2. + 3.*I, 4.*I}", un, 'part [[1]], "1. + 2. + 3.*I"'),
            ("{1 2 + 3.*I, 4. + 1.*I}", un, 'part [[1]], "1 2 + 3.*I"'),
            ("{1, 2", un, "braces do not pair up"),
            ("{1, 2}}", un, "braces do not pair up"),
            ("{1, 2} {3}", un, "more than one list"),
            ("{1, , 2}", un, "part [[2]] (character 5): it is empty"),
            # a '>' that does not begin a row is no part of a number
            ("{1, > 2}", un, 'part [[2]], "> 2"'),
            ("f[1", un, "brackets or parentheses do not pair up"),
            # the list of another length is named, at its brace
            ("{{1, 2}, {3}}", "QELM_matlabcall_to_double:ragged", "at part [[2]], character 10"),
            ("{{1, 2}, {3, 4, 5}}", "QELM_matlabcall_to_double:ragged",
             "(2 x 2): they differ at part [[2]], character 10"),
            ("{{{1}, {2}}, {{3}, {4, 5}}}", "QELM_matlabcall_to_double:ragged", "at part [[2, 2]]"),
            ("{{1}, {2, 3}, {4}}", "QELM_matlabcall_to_double:ragged", "at part [[2]]"),
            # as many commas as a regular nest of 3 x 2 has, in other places
            ("{{1, 2, 3}, {4}, {5, 6}}", "QELM_matlabcall_to_double:ragged",
             "(3 x 3): they differ at part [[2]], character 13"),
            ("{1, {2}}", "QELM_matlabcall_to_double:ragged", "at part [[2]]"),
            ("{True, 1}", "QELM_matlabcall_to_double:mixed", 'part [[1]] is "True"'),
            ("", "QELM_matlabcall_to_double:empty", "empty"),
            (" \n ", "QELM_matlabcall_to_double:empty", "empty"),
            # symbolic values and rules, with what to ask the kernel for
            ("Pi", un, '"Pi" as a number; it is symbolic: ask the kernel for its numeric value, N[...]'),
            ("{1, Sqrt[2]}", un, 'part [[2]], "Sqrt[2]", as a number; it is symbolic'),
            ("{x -> 2}", un, 'part [[1]], "x -> 2", as a number; it is a rule: ask the kernel '
             'for the values the rules give, as x /. sol does'),
            ("{{x -> -2}, {x -> 2}}", un, 'part [[1, 1]], "x -> -2", as a number; it is a rule'),
        ]
        self.assertErrors([(oct_str(t), i, m) for t, i, m in cases], TO_DOUBLE)

    def test_text_that_is_not_utf8(self):
        # Octave's own regular expressions refuse it, with no identifier.
        un = "QELM_matlabcall_to_double:unreadable"
        cases = [("['{1, ' char([255 254]) '}']", un, "not valid UTF-8"),
                 ("['{1,' char(10) '> 2, ' char(192) '}']", un, "not valid UTF-8"),
                 ("['1  ' char([237 160 128])]", un, "not valid UTF-8"),
                 # UTF-8 that is no number is named as any other text is
                 ("['{1, ' char([207 128]) '}']", un, 'part [[2]], "' + "\u03c0" + '"')]
        self.assertErrors(cases, TO_DOUBLE)

    def test_deep_and_wide_nests_are_read_at_once(self):
        # Each of these took the reader half a minute or more (a scan of the
        # text for every level), or memory for a nest of 10^9 elements, when
        # all it needs is one pass.
        deep = "[repmat('{', 1, 1e5), %s, repmat('}', 1, 1e5)]"
        s = Script()
        check(s, "one", TO_DOUBLE % (deep % "'1'"), "1")
        check(s, "pair", "size(%s)" % (TO_DOUBLE % (deep % "'{1, 2}'")), "[ones(1, 1e5), 2]")
        check(s, "ragged", TO_DOUBLE % (deep % "'{1, 2}, {3}'"), "[]")
        # 1000 x 1000 x 1000 by its first lists, and nothing else in it
        rest = "repmat(', {}', 1, 999)"
        check(s, "wide", TO_DOUBLE % ("['{{{' repmat('1, ', 1, 999) '1}' %s '}' %s '}']"
                                      % (rest, rest)), "[]")
        got = values(s.run(timeout=60))
        for name in ["one", "pair"]:
            with self.subTest(case=name):
                self.assertTrue(got[name].same, got[name])
        ragged = got["ragged"]
        self.assertEqual(ragged.id, "QELM_matlabcall_to_double:ragged", ragged)
        self.assertIn("(1 x 1 x 1 x 1 x 1 x ... x 1 x 1 x 1 x 2 x 2): they differ at part "
                      "[[1, 1, 1, 1, 1, ..., 1, 1, 1, 1, 2]], character 100009", ragged.message)
        wide = got["wide"]
        self.assertEqual(wide.id, "QELM_matlabcall_to_double:unreadable", wide)
        self.assertIn("part [[1, 2, 1]] (character 3006): it is empty", wide.message)

    def test_arguments_that_are_not_a_text(self):
        cases = [("5", ""), ("{'1'}", ""), ("['1'; '2']", "")]
        self.assertErrors([(a, "QELM_matlabcall_to_double:input", "character row")
                           for a, _ in cases], TO_DOUBLE)

    def test_integers_beyond_2_to_the_53(self):
        run = (Script()
               .raw("[a, lost] = QELM_matlabcall_to_double('9007199254740993');")
               .raw("qelm_value('odd', @() [a, lost], [2^53, 1]);")
               .raw("[a, lost] = QELM_matlabcall_to_double('{1, -1267650600228229401496703205376}');")
               .raw("qelm_value('exact', @() [a, lost], [1, -2^100, 0]);")
               .raw("[a, lost] = QELM_matlabcall_to_double('%s');" % BIG)
               # beyond the largest double: an overflow, warned as such, not a rounding
               .raw("qelm_value('huge', @() [a, lost], [Inf, 0]);")
               .raw("lastwarn(''); a = QELM_matlabcall_to_double('{9007199254740993, 1}');")
               .raw("[m, id] = lastwarn(); qelm_value('warned', @() id, "
                    "'QELM_matlabcall_to_double:precision');")
               .raw("lastwarn(''); [a, lost] = QELM_matlabcall_to_double('9007199254740993');")
               .raw("[m, id] = lastwarn(); qelm_value('quiet', @() isempty(id), true);")
               .run())
        got = values(run)
        for name in ["odd", "exact", "huge", "warned", "quiet"]:
            with self.subTest(case=name):
                self.assertTrue(got[name].same, got[name])

    def test_numbers_beyond_a_double_are_said_so(self):
        tiny = "1/1" + "0" * 400
        cases = [
            # text, value, the warning expected ('' for none)
            ("1*^400", "Inf", "overflow"),
            ("{1, -1.5*^999}", "[1 -Inf]", "overflow"),
            ("2." + "0" * 10 + "`30.*^500", "Inf", "overflow"),
            (str(2 ** 2000), "Inf", "overflow"),
            ("%s/3" % BIG, "Inf", "overflow"),
            ("1.*^-400", "0", "underflow"),
            ("{1., 2.5*^-330 + 1.*I}", "[1, complex(0, 1)]", "underflow"),
            (tiny, "0", "underflow"),
            ("4.94065645841247*^-324", "pow2(1, -1074)", ""),
            ("{Infinity, -Infinity, ComplexInfinity}", "[Inf -Inf Inf]", ""),
            ("{0, 0., 0``30., 0. + 1.*I}", "[0 0 0 1i]", ""),
            ("1.5*^-300", "1.5e-300", ""),
        ]
        s = Script()
        for i, (text, want, _) in enumerate(cases):
            s.raw("lastwarn(''); v = QELM_matlabcall_to_double(%s); [m, id] = lastwarn();"
                  % oct_str(text))
            check(s, "v%d" % i, "v", want)
            check(s, "w%d" % i, "id", "'%s'" % ("QELM_matlabcall_to_double:" + _ if _ else ""))
            check(s, "m%d" % i, "isempty(m) || ~isempty(strfind(m, 'double'))", "true")
        # beyond the largest double is not a rounded integer
        s.raw("[v, lost] = QELM_matlabcall_to_double('%s');" % str(2 ** 2000))
        check(s, "not_rounded", "lost", "false")
        got = values(s.run())
        for i, (text, want, warn) in enumerate(cases):
            with self.subTest(text=text[:40], warning=warn):
                for k in "vwm":
                    self.assertTrue(got["%s%d" % (k, i)].same, got["%s%d" % (k, i)])
        self.assertTrue(got["not_rounded"].same, got["not_rounded"])


class ValueToText(Converters):
    def test_arrays_as_kernel_input(self):
        cases = [
            ("5", "5."),
            ("-0.5", "-0.5"),
            ("0", "0."),
            ("-0", "-0."),
            ("[1+2i, complex(3, -0)]", "{1. + 2.*I, 3. - 0.*I}"),
            ("0.1", "0.1"),
            ("1/3", "0.3333333333333333"),
            ("2/3", "0.6666666666666666"),
            ("123456", "123456."),
            ("1e6", "1.*^6"),
            ("0.00001", "0.00001"),
            ("1e-7", "1.*^-7"),
            ("-1.5e300", "-1.5*^300"),
            ("2^53 + 2", "9.007199254740994*^15"),
            ("realmax", "1.7976931348623157*^308"),
            ("realmin", "2.2250738585072014*^-308"),
            ("pow2(1, -1074)", "4.94065645841247*^-324"),
            ("[Inf -Inf NaN]", "{Infinity, -Infinity, Indeterminate}"),
            ("[1 2; 3 4.5]", "{{1., 2.}, {3., 4.5}}"),
            ("1:3", "{1., 2., 3.}"),
            ("(1:3)'", "{{1.}, {2.}, {3.}}"),
            ("reshape(1:8, 2, 2, 2)", "{{{1., 5.}, {3., 7.}}, {{2., 6.}, {4., 8.}}}"),
            ("sparse([1 0; 0 2])", "{{1., 0.}, {0., 2.}}"),
            ("single(0.5)", "0.5"),
            ("2 - 0.5i", "2. - 0.5*I"),
            ("[1+2i, -3-4.5i]", "{1. + 2.*I, -3. - 4.5*I}"),
            ("true", "True"),
            ("[true false]", "{True, False}"),
            ("int8([1 -2])", "{1, -2}"),
            ("uint8(255)", "255"),
            ("intmax('int64')", "9223372036854775807"),
            ("intmin('int64')", "-9223372036854775808"),
            ("intmax('uint64')", "18446744073709551615"),
            ("-int64(2)^62 - 7", "-4611686018427387911"),
            ("[]", "{}"),
            ("zeros(0, 3)", "{}"),
            ("false(1, 0)", "{}"),
            ("''", '""'),
            ("'say \"hi\"\\'", '"say \\"hi\\"\\\\"'),
            ("['a' char(10) 'b' char(13) char(9) char(0) char(127)]", '"a\\nb\\r\\t\\.00\\.7f"'),
        ]
        self.assertValues([(a, oct_str(w)) for a, w in cases], TO_COMMAND)

    def test_what_has_no_kernel_form_is_an_error(self):
        cases = [("{1}", "not a cell"), ("struct('a', 1)", "not a struct"),
                 ("@sin", "not a function_handle"), ("['ab'; 'cd']", "one row")]
        self.assertErrors([(a, "QELM_matlabcall_to_command:input", m) for a, m in cases],
                          TO_COMMAND)


# Seeded arrays of every kind, made in Octave: random bit patterns give
# doubles of every exponent, subnormals among them.
ARRAYS = r"""
rand('state', 20240513);
bits = @(n) typecast(uint32(floor(rand(1, 2 * n) * 2^32)), 'double');
w = bits(3000); w = w(isfinite(w));
w = [w, 0, -0, realmax, -realmax, realmin, -realmin, pow2(1, -1074), -pow2(1, -1074), ...
     realmin - pow2(1, -1074), eps, 1 - eps / 2, 1 + eps, 2^53, 2^53 + 2, 0.1, 1/3, 1e16, 1e17, ...
     1e22, 1e23, pi, -1e-5, 99999.5];
ints = @(cls, n) cast(floor(double(intmin(cls)) + rand(1, n) * (double(intmax(cls)) - double(intmin(cls)))), cls);
arrays = {
  'doubles', w
  'matrix', reshape(w(1:63), 7, 9)
  'column', w(1:11).'
  'three-d', reshape(w(100:123), 2, 3, 4)
  'four-d', reshape(w(200:215), 2, 2, 2, 2)
  'non-finite', [Inf -Inf NaN 1.5; -0 NaN Inf 2]
  'complex', reshape(complex(w(1:600), w(601:1200)), 20, 30)
  'imaginary', complex(zeros(1, 5), w(1:5))
  'logical', rand(5, 6) > 0.5
  'single', [single(rand(1, 50)), realmax('single'), realmin('single'), eps('single'), single(pi)]
  'int8', [ints('int8', 20), intmin('int8'), intmax('int8')]
  'uint8', [ints('uint8', 20), intmax('uint8')]
  'int16', [ints('int16', 20), intmin('int16'), intmax('int16')]
  'uint16', [ints('uint16', 20), intmax('uint16')]
  'int32', [ints('int32', 20), intmin('int32'), intmax('int32')]
  'uint32', [ints('uint32', 20), intmax('uint32')]
  'int64', [int64(floor((rand(1, 20) - 0.5) * 2^54)), -int64(2)^53, int64(2)^53]
  'uint64', [uint64(floor(rand(1, 20) * 2^53)), uint64(2)^53]
  'scalar', -2.5
};
"""


class RoundTrip(Converters):
    def test_arrays_come_back_equal_through_the_kernel(self):
        # The plain answer reads back only where it is one line of InputForm.
        asked = [("input_form", AS_INPUT_FORM)]
        if not OUTPUT_FORM:
            asked.append(("plain", "%s"))
        s = Script().raw(ARRAYS)
        for how, command in asked:
            s.raw("for i = 1:size(arrays, 1), A = arrays{i, 2}; "
                  "if islogical(A), W = A; else W = double(A); end; "
                  "qelm_value(['%s:' arrays{i, 1}], @() QELM_matlabcall_to_double(QELM_matlabcall("
                  "%s)), W); end" % (how, command % "QELM_matlabcall_to_command(A)"))
        run = s.run(timeout=300)
        got = values(run)
        for how, _ in asked:
            for name in ["doubles", "matrix", "column", "three-d", "four-d", "non-finite",
                         "complex", "imaginary", "logical", "single", "int8", "uint8", "int16",
                         "uint16", "int32", "uint32", "int64", "uint64", "scalar"]:
                with self.subTest(asked=how, array=name):
                    self.assertIn(how + ":" + name, got)
                    self.assertTrue(got[how + ":" + name].same, got[how + ":" + name])

    def test_many_doubles_read_back_without_the_kernel(self):
        s = Script().raw("rand('state', 7); x = typecast(uint32(floor(rand(1, 400000) * 2^32)), "
                         "'double'); x = x(isfinite(x));")
        check(s, "bits", "QELM_matlabcall_to_double(QELM_matlabcall_to_command(x))", "x")
        check(s, "negated", "QELM_matlabcall_to_double(QELM_matlabcall_to_command(-x))", "-x")
        # isequal takes -0 for 0: its sign is seen in its reciprocal
        check(s, "signed_zero", "1 ./ QELM_matlabcall_to_double(QELM_matlabcall_to_command([0 -0]))",
              "[Inf -Inf]")
        got = values(s.run(timeout=300))
        for name in ["bits", "negated", "signed_zero"]:
            with self.subTest(case=name):
                self.assertTrue(got[name].same, got[name])

    def test_texts_the_kernel_gives_back(self):
        s = Script()
        check(s, "int64", "QELM_matlabcall(QELM_matlabcall_to_command(intmax('int64')))",
              oct_str("9223372036854775807"))
        check(s, "uint64", "QELM_matlabcall(QELM_matlabcall_to_command(intmax('uint64')))",
              oct_str("18446744073709551615"))
        check(s, "string", "QELM_matlabcall(QELM_matlabcall_to_command('say \"hi\" \\ back'))",
              "'say \"hi\" \\ back'")
        # Written raw, a line end would reach the kernel exchanged, and a NUL
        # would end the command.
        check(s, "escapes", "QELM_matlabcall([QELM_matlabcall_to_command("
              "['a' char(10) 'b' char(13) char(9) char(0) '\\\"']) ' == \"a\\nb\\r\\t\\.00\\\\\\\"\"'])",
              "'True'")
        got = values(s.run())
        for name in ["int64", "uint64", "string", "escapes"]:
            with self.subTest(case=name):
                self.assertTrue(got[name].same, got[name])

    def test_linear_algebra_of_a_matlab_matrix(self):
        # Kernels compute these their own way, so they agree to rounding.
        s = Script().raw(
            "rand('state', 3); A = [4 -2 1; 3 6 -4; 2 1 8] + rand(3) / 10; S = A + A.'; "
            "b = [1; -2; 0.5]; cmd = QELM_matlabcall_to_command(A);")
        cases = [
            ("Det", "['Det[' cmd ']']", "det(A)"),
            ("Inverse", "['Inverse[' cmd ']']", "inv(A)"),
            ("LinearSolve", "['LinearSolve[' cmd ', ' QELM_matlabcall_to_command(b.') ']']",
             "(A \\ b).'"),
            # Eigenvalues come in the kernel's order, so both sides are sorted.
            ("Eigenvalues", "['Eigenvalues[' QELM_matlabcall_to_command(S) ']']",
             "sort(eig(S)).', 1"),
            ("Rotation", "['Eigenvalues[' QELM_matlabcall_to_command([0 -1; 1 0]) ']']",
             "[-1i, 1i], 1"),
        ]
        for name, command, want in cases:
            s.raw("r = QELM_matlabcall(%s); qelm_value('%s_text', @() r, '');"
                  % (AS_INPUT_FORM % command, name))
            s.raw("qelm_value('%s', @() near(QELM_matlabcall_to_double(r), %s), true);"
                  % (name, want))
        s.lines.insert(0, "1;\n"
                          "function ok = near(x, y, sorted)\n"
                          "  if nargin > 2, x = sort(x); y = sort(y); end\n"
                          "  ok = isequal(size(x), size(y)) && "
                          "max(abs(x(:) - y(:))) <= 1e-12 * max(1, max(abs(y(:))));\n"
                          "end")
        got = values(s.run())
        for name, _, _ in cases:
            with self.subTest(function=name):
                text = got[name + "_text"].shown
                head = "Eigenvalues" if name == "Rotation" else name
                if text.startswith(head + "["):
                    self.skipTest("the kernel leaves %s unevaluated: %s" % (head, text[:60]))
                self.assertTrue(got[name].same, "%s -> %r" % (text[:200], got[name]))


class Toolbox(unittest.TestCase):
    def test_the_toolbox_keeps_to_matlab_7_3(self):
        # MATLAB 7.3 has no "catch err" (the error is read with lasterror)
        # and no ~ for an output left out; Octave has both, so only the text
        # can tell.
        newer = [(re.compile(r"\bcatch[ \t]+[A-Za-z_]"), "catch with an identifier"),
                 (re.compile(r"\[\s*~\s*,|,\s*~\s*[,\]]"), "~ for an output")]
        folder = os.path.join(e2e.STAGE, "toolbox")
        found = []
        for f in sorted(os.listdir(folder)):
            if f.endswith(".m"):
                for n, line in enumerate(open(os.path.join(folder, f), encoding="utf-8"), 1):
                    code = line.split("%", 1)[0] if line.lstrip().startswith("%") else line
                    found += ["%s:%d: %s" % (f, n, why) for pat, why in newer if pat.search(code)]
        self.assertEqual(found, [])

    def test_help_names_every_toolbox_function(self):
        help_text = e2e.run_octave("help QELM_matlabcall\n").stdout.decode()
        see_also = re.sub(r"\s+", " ", help_text.split("See also", 1)[-1])
        names = set(re.findall(r"QELM_matlabcall\w*", see_also))
        folder = os.path.join(e2e.STAGE, "toolbox")
        functions = set(f[:-2] for f in os.listdir(folder) if f.endswith(".m"))
        functions.discard("QELM_matlabcall")
        self.assertTrue(functions, folder)
        self.assertEqual(names, functions, see_also)

    def test_casetest_says_it_clears_the_session(self):
        help_text = e2e.run_octave("help QELM_matlabcall_casetest\n").stdout.decode()
        self.assertIn("It closes the link first and last, and so ends the kernel", help_text)
        out = e2e.run_octave("QELM_matlabcall_casetest\n").stdout.decode("utf-8", "replace")
        self.assertEqual(out.split("\n")[0], "QELM_matlabcall_casetest closes the link first "
                         "and last: the kernel session is cleared.")

    def test_demo_script_converts_both_ways(self):
        run = e2e.run_octave("QELM_matlabcall_demo_script\n")
        out = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.rc, 0, out + run.stderr.decode())
        for line in ["the first six primes, summed in MATLAB: [2 3 5 7 11 13] = 41",
                     "roots as a MATLAB vector: [2 3], their product: 6",
                     "complex roots: [-1-2i -1+2i], their sum: -2",
                     "A as a command: {{4., -2., 1.}, {3., 6., -4.}, {2., 1., 8.}}",
                     "Det[A] by the kernel: 263, det(A) in MATLAB: 263",
                     "highest 0.6964 at x = 1.32", "QELM_matlabcall_demo_plot.png\n"]:
            self.assertIn(line, out)
        self.assertNotIn("gnuplot", out + run.stderr.decode())

    @unittest.skipIf(OUTPUT_FORM, "a property of the one-line text mode: in OutputForm "
                     "the plain answers are laid out in two dimensions")
    def test_input_form_wrapper_gives_the_same_texts(self):
        # The guide's advice for a kernel that answers in two-dimensional form.
        s = Script()
        commands = ["N[Sqrt[2]]", "Range[3]/2", "{1.5 + 2*I, 10^20, -7}", "N[Pi, 20]",
                    "Inverse[{{1, 2}, {3, 4}}]", "N[10^-7]", "1/0", "{True, 3 > 4}"]
        for i, c in enumerate(commands):
            s.raw("r = QELM_matlabcall(%s); w = QELM_matlabcall(['ToString[' %s ', InputForm]']);"
                  % (oct_str(c), oct_str(c)))
            # the same text, but for an arbitrary-precision real's precision mark
            check(s, "w%d" % i, "regexprep(w, '`[0-9.]*', '')", "r")
            check(s, "v%d" % i, "isequaln(QELM_matlabcall_to_double(w), "
                  "QELM_matlabcall_to_double(r))", "true")
        got = values(s.run())
        for i, c in enumerate(commands):
            with self.subTest(command=c):
                self.assertTrue(got["w%d" % i].same, got["w%d" % i])
                self.assertTrue(got["v%d" % i].same, got["v%d" % i])


def main(toolbox_file="QELM_matlabcall_to_double.m"):
    """Runs the test classes of the calling script against the stage."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", default="octave-cli")
    ap.add_argument("--stage", required=True)
    args, rest = ap.parse_known_args()
    e2e.OCTAVE = args.octave
    e2e.STAGE = os.path.abspath(args.stage)
    for need in [os.path.join(e2e.STAGE, "toolbox", toolbox_file),
                 os.path.join(e2e.STAGE, "bin", "MathKernel")]:
        if not os.path.exists(need):
            sys.exit("missing %s: build first" % need)
    unittest.main(module="__main__", argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
