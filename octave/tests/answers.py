#!/usr/bin/env python3
"""End-to-end tests of what a MATLAB user does next with an answer, in
octave-cli: QELM_matlabcall_eval (the kernel's messages and printed output
as data) and QELM_matlabcall_to_function (an expression as a MATLAB
function), against the staged stand-in kernel in either text mode, the C++
test kernel and a scripted stand-in for the module.

    answers.py --octave octave-cli --stage BUILD/stage [--testkernel PATH] [unittest args]"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import e2e
import values
from e2e import Script, oct_str

OUTPUT_FORM = values.OUTPUT_FORM

# The messages of a call as one text, SYMBOL::TAG=TEXT a message, and the
# relative agreement of a function's values with the kernel's.
HELPERS = r"""1;
function t = said(m)
  t = '';
  for k = 1:numel(m)
    t = [t, m(k).symbol, '::', m(k).tag, '=', m(k).text, char(10)];
  end
end
function c = made_class(varargin)
  c = class(QELM_matlabcall_to_function(varargin{:}));
end
function m = messages_of(c)
  [r, m] = QELM_matlabcall_eval(c);
end
function ok = agree(f, k)
  % Relative, but near a zero of the function (where a sum cancels) against
  % a thousandth of its largest value on the points.
  f = double(f(:));
  k = double(k(:));
  finite = k(isfinite(k));
  scale = max(abs(k), 1e-3 * max([abs(finite); 0]));
  ok = numel(f) == numel(k) && all(f == k | abs(f - k) <= 1e-12 * scale | (isnan(f) & isnan(k)));
end
"""


def said(messages):
    return "".join("%s::%s=%s\n" % m for m in messages)


class Checks(Script):
    def __init__(self):
        super().__init__()
        self.raw(HELPERS)
        self.names = []

    def check(self, name, expr, want):
        self.names.append(name)
        return self.raw("qelm_value('%s', @() %s, %s);" % (name, expr, want))


class Answers(unittest.TestCase):
    maxDiff = None

    def run_checks(self, s, env=None, path_dirs=None, timeout=240):
        run = s.run(env=env, path_dirs=path_dirs, timeout=timeout)
        got = values.values(run)
        for name in s.names:
            with self.subTest(check=name):
                self.assertIn(name, got)
                self.assertTrue(got[name].same, got[name])
        return run, got


INFY = ("Power", "infy", "Infinite expression 1/0 encountered.")
INDET = ("Infinity", "indet", "Indeterminate expression 0 ComplexInfinity encountered.")
STOP = ("General", "stop", "Further output of Power::infy will be suppressed during this calculation.")
CR = "' char(13) '"

# A command (Octave source), the kernel's messages, what it printed.
EVALUATED = [
    ("'1/0'", [INFY], ""),
    ("'Print[\"a\"]; Print[\"b\\nc\"]; 0/0'", [INFY, INDET], "a\nb\nc"),
    ("'Print[\"before\"]; 1/0; Print[\"after\"]; 7'", [INFY], "before\nafter"),
    ("'Inverse[{{1, 2}, {2, 4}}]'", [("Inverse", "sing", "Matrix {{1, 2}, {2, 4}} is singular.")], ""),
    ("'Sin[1, 2]'", [("Sin", "argx", "Sin called with 2 arguments; 1 argument is expected.")], ""),
    ("'Do[1/0, {5}]'", [INFY, INFY, INFY, STOP], ""),
    # evaluated as ToString[ToExpression[...]]: its printed result is no output
    ("'g[x_] := 1/x; Print[\"p\"]; g[0]'", [INFY], "p"),
    ("'f[x_ := 1'", [("ToExpression", "sntx", 'Invalid syntax in or before "f[x_ := 1".')], ""),
    # several inputs: the earlier results are printed
    ("['Print[1]%s2%s3']" % (CR, CR), [], "1\n2"),
    ("'Quiet[1/0]'", [], ""),
    ("'2 + 2'", [], ""),
    ("'x = 5;'", [], ""),
]


class Messages(Answers):
    def test_result_messages_and_printed_output(self):
        s = Checks()
        for i, (cmd, messages, printed) in enumerate(EVALUATED):
            s.raw("[r, m, p] = QELM_matlabcall_eval(%s); r0 = QELM_matlabcall(%s);" % (cmd, cmd))
            s.check("r%d" % i, "r", "r0")
            s.check("m%d" % i, "said(m)", oct_str(said(messages)))
            s.check("p%d" % i, "p", oct_str(printed))
        s.raw("[r, m] = QELM_matlabcall_eval('1');")
        s.check("none", "isstruct(m) && isequal(size(m), [0 0]) && isequal(fieldnames(m), {'symbol'; 'tag'; 'text'})",
                "true")
        s.check("one", "size(messages_of('1/0'))", "[1 1]")
        self.run_checks(s)

    def test_what_is_not_asked_for_is_shown(self):
        cmd = "'Print[\"p\"]; 1/0'"
        run = (Script()
               .mark("plain", "r = QELM_matlabcall(%s)" % cmd)
               .mark("one", "r = QELM_matlabcall_eval(%s)" % cmd)
               .mark("two", "[r, m] = QELM_matlabcall_eval(%s)" % cmd)
               .mark("three", "[r, m, p] = QELM_matlabcall_eval(%s)" % cmd)
               # the module's own notice, whatever is asked for
               .mark("close", "[r, m, p] = QELM_matlabcall_eval('close')")
               .run())
        self.assertEqual(run["one"].printed, run["plain"].printed)
        self.assertEqual(run["plain"].printed,
                         b"p\nPower\n :: infy\nPower::infy: Infinite expression 1/0 encountered.\n")
        self.assertEqual(run["two"].printed, b"p\n")
        self.assertEqual(run["three"].printed, b"")
        self.assertEqual(run["close"].printed, e2e.CLOSED)

    def test_syntax_errors_say_where(self):
        cases = [
            ("'1 + * 2'", 'Syntax::sntxf: "1 +" cannot be followed by "*". (at character 5)\n'
                          '1 + * 2\n    ^'),
            ("'Sin[x'", "Syntax::sntxi: Incomplete expression; more input is needed. (at character 6)\n"
                        "Sin[x\n     ^"),
            ("['a = 1%sb = 1 + * 2']" % CR,
             'Syntax::sntxf: "b = 1 +" cannot be followed by "*". (at line 2, character 9)\n'
             "b = 1 + * 2\n        ^"),
        ]
        s = Script()
        for i, (cmd, _) in enumerate(cases):
            s.mark("s%d" % i, "QELM_matlabcall_eval(%s)" % cmd)
            s.mark("e%d" % i, "QELM_matlabcall_eval(%s, 'error')" % cmd)
        s.cmd("after", "2 + 2")
        run = s.run()
        for i, (cmd, message) in enumerate(cases):
            for name in ["s%d" % i, "e%d" % i]:
                with self.subTest(command=cmd, call=name):
                    self.assertEqual(run[name].identifier, "QELM_matlabcall_eval:syntax")
                    self.assertEqual(run[name].error, message)
                    # the kernel's lines are in the error, not shown as well
                    self.assertEqual(run[name].printed, b"")
        self.assertEqual(run["after"].value, b"4")

    def test_option_error_stops_at_any_message(self):
        s = Checks()
        cases = [
            ("'Print[\"before\"]; 1/0'", "Power::infy: Infinite expression 1/0 encountered.", b"before\n"),
            ("'Do[1/0, {5}]'", "\n".join(["Power::infy: Infinite expression 1/0 encountered."] * 3
                                         + ["General::stop: " + STOP[2]]), b""),
        ]
        for i, (cmd, _, _) in enumerate(cases):
            s.mark("m%d" % i, "QELM_matlabcall_eval(%s, 'error')" % cmd)
        s.check("quiet", "QELM_matlabcall_eval('2 + 2', 'ERROR')", "'4'")
        s.mark("option", "QELM_matlabcall_eval('1', 'warn')")
        run, _ = self.run_checks(s)
        for i, (cmd, message, printed) in enumerate(cases):
            with self.subTest(command=cmd):
                self.assertEqual(run["m%d" % i].identifier, "QELM_matlabcall_eval:message")
                self.assertEqual(run["m%d" % i].error, message)
                self.assertEqual(run["m%d" % i].printed, printed)
        self.assertEqual(run["option"].identifier, "QELM_matlabcall_eval:input")

    def test_the_modules_errors_keep_their_identifiers(self):
        run = (Script()
               .mark("number", "QELM_matlabcall_eval(5)")
               .mark("rows", "QELM_matlabcall_eval(['ab'; 'cd'])")
               .mark("none", "QELM_matlabcall_eval()")
               .run())
        self.assertEqual(run["number"].identifier, e2e.ERR_PRHS.identifier)
        self.assertEqual(run["number"].error, e2e.ERR_PRHS)
        self.assertEqual(run["rows"].identifier, e2e.ERR_UNKNOWN.identifier)
        self.assertEqual(run["none"].identifier, "QELM_matlabcall_eval:input")
        # No kernel to launch: the launch line is shown, the error is the module's.
        env = e2e.octave_env()
        env["PATH"] = "/usr/bin:/bin"
        run = Script().mark("open", "[r, m, p] = QELM_matlabcall_eval('2 + 2')").run(env=env)
        self.assertEqual(run["open"].identifier, e2e.ERR_OPEN.identifier)
        self.assertTrue(run["open"].printed.startswith(e2e.LAUNCH_FAILED), run["open"])

    def test_interrupted_evaluation(self):
        # SIGINT, as Ctrl-C gives it, while the kernel evaluates: the
        # module's own error, what was printed before it shown.
        events = e2e.KernelEvents(self)
        proc = e2e.run_octave(
            "qelm_mark('long');\n"
            "try, [r, m, p] = QELM_matlabcall_eval('Print[\"going\"]; While[True]'); e = ''; id = ''; "
            "catch err, e = err.message; id = err.identifier; end\n"
            "qelm_report('long', [], e, id);\n"
            "qelm_mark('after'); [r, m] = QELM_matlabcall_eval('1/0'); "
            "qelm_report('after', [r '|' m.tag], '');\n",
            env=e2e.stand_in_env(events), popen=True)
        self.addCleanup(proc.kill)
        events.wait("evaluating")
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        run = e2e.Run(subprocess.CompletedProcess(proc.args, proc.returncode, out, err))
        self.assertEqual(run["long"].identifier, e2e.ERR_INTERRUPTED.identifier)
        self.assertEqual(run["long"].error, e2e.ERR_INTERRUPTED)
        self.assertEqual(run["long"].printed, b"going\n")
        self.assertEqual(run["after"].value, b"ComplexInfinity|infy")


class TestKernel(Answers):
    """The C++ test kernel: results, Print, no messages; a reply it cuts."""

    def env(self, behaviour=None):
        if not e2e.TESTKERNEL:
            self.skipTest("no test kernel")
        env, bindir = e2e.testkernel_env(behaviour)
        self.addCleanup(shutil.rmtree, bindir, True)
        return env

    def test_results_and_printed_output(self):
        s = Checks()
        for i, (cmd, result, printed) in enumerate([("2+2", "4", ""), ("Print[hello]", "", "hello"),
                                                    ("abc", "abc", ""), ("x;", "", "")]):
            s.raw("[r, m, p] = QELM_matlabcall_eval(%s, 'error');" % oct_str(cmd))
            s.check("r%d" % i, "r", oct_str(result) if result else "''")
            s.check("m%d" % i, "numel(m)", "0")
            s.check("p%d" % i, "p", oct_str(printed))
        self.run_checks(s, env=self.env())

    def test_a_cut_reply_is_the_modules_error(self):
        run = (Script().mark("cut", "[r, m, p] = QELM_matlabcall_eval('2+2')")
               .cmd("after", "3+3").run(env=self.env("midpacket")))
        self.assertEqual(run["cut"].identifier, e2e.ERR_REPLY_CUT.identifier)
        self.assertEqual(run["cut"].error, e2e.ERR_REPLY_CUT)
        self.assertEqual(run["cut"].printed, e2e.ENDED)


# What a kernel laid out in two dimensions prints (the real kernel's text
# mode), played by a stand-in for the module: a message with rows above and
# below its own, one wrapped at the page width, a Print, one more message.
LAID_OUT = (
    "Power\n :: infy\n"
    "                                 1\n"
    "Power::infy: Infinite expression - encountered.\n"
    "                                 0\n"
    "Solve\n :: ifun\n"
    "Solve::ifun: Inverse functions are being used by Solve, so some solutions may\n"
    "     not be found; use Reduce for complete solution information.\n"
    "step 2\n"
    "General\n :: stop\n"
    "General::stop: " + STOP[2] + "\n"
)

SCRIPTED_MODULE = """function r = QELM_matlabcall(command)
  % Prints what a test gave it and returns its result.
  global QELM_SCRIPTED_OUTPUT QELM_SCRIPTED_RESULT
  fprintf('%s', QELM_SCRIPTED_OUTPUT);
  r = QELM_SCRIPTED_RESULT;
end
"""


class LaidOut(Answers):
    def test_messages_of_several_rows(self):
        work = tempfile.mkdtemp(prefix="qelm-answers-")
        self.addCleanup(shutil.rmtree, work, True)
        with open(os.path.join(work, "QELM_matlabcall.m"), "w") as f:
            f.write(SCRIPTED_MODULE)
        s = Checks()
        s.raw("global QELM_SCRIPTED_OUTPUT QELM_SCRIPTED_RESULT; QELM_SCRIPTED_OUTPUT = %s; "
              "QELM_SCRIPTED_RESULT = 'Indeterminate';" % oct_str(LAID_OUT))
        s.raw("[r, m, p] = QELM_matlabcall_eval('1/0 + Solve[...]');")
        s.check("result", "r", "'Indeterminate'")
        s.check("messages", "said(m)", oct_str(said([
            ("Power", "infy", " " * 20 + "1\nInfinite expression - encountered.\n" + " " * 20 + "0"),
            ("Solve", "ifun", "Inverse functions are being used by Solve, so some solutions may\n"
                              "not be found; use Reduce for complete solution information."),
            STOP])))
        s.check("printed", "p", "'step 2'")
        s.mark("stopped", "QELM_matlabcall_eval('1/0', 'error')")
        run, _ = self.run_checks(s, path_dirs=[work])
        self.assertEqual(run["stopped"].identifier, "QELM_matlabcall_eval:message")
        # As the kernel wrote them, rows and all.
        rows = [l for l in LAID_OUT.split("\n") if l and l != "step 2" and not l.startswith(" :: ")
                and l not in ("Power", "Solve", "General")]
        self.assertEqual(run["stopped"].error, "\n".join(rows))
        self.assertEqual(run["stopped"].printed, b"step 2\n")


# The kernel's value of each expression at random points in a box (or, for
# 'complex', in the unit square about 0 of the complex plane), against
# the function's.
FUNCTIONS = [
    # elementary
    ("Sin[x] Exp[-x/4]", "x", (0, 12)),
    ("D[Sin[x] Exp[-x/4], x]", "x", (0, 12)),
    ("D[Sin[x] Exp[-x/4], {x, 3}]", "x", (0, 12)),
    ("Integrate[x^2 Sin[x], x]", "x", (-3, 3)),
    ("x^3 - 2 x + 1/x", "x", (0.5, 3)),
    ("Sqrt[x] + x^(1/3) + x^(-3/2) + 2^x", "x", (0.1, 5)),
    ("(x + 1)^2/(y - 1)", "xy", ((-2, 2), (2, 3))),
    ("Exp[-x^2/2]/Sqrt[2 Pi]", "x", (-4, 4)),
    ("Log[x] + Log[2, x] + Log[x, 10]", "x", (2, 5)),
    ("Tan[x] Cot[2 x] Sec[x] Csc[x]", "x", (0.1, 0.7)),
    ("ArcSin[x] + ArcCos[x]/2 + ArcTan[x]", "x", (-0.9, 0.9)),
    ("ArcCot[x] ArcSec[x] ArcCsc[x]", "x", (1.1, 5)),
    ("Sinh[x] + Cosh[x] + Tanh[x] + Coth[x] + Sech[x] + Csch[x]", "x", (0.2, 3)),
    ("ArcSinh[x] + ArcCosh[x] + ArcTanh[1/x] + ArcCoth[x]", "x", (1.1, 4)),
    ("ArcTan[x, y]", "xy", ((-1, 1), (-1, 1))),
    ("Abs[x] + Sign[x] + Floor[x] + Ceiling[x] + IntegerPart[x]", "x", (-3, 3)),
    ("Mod[x, 3/2] + Quotient[x, 2] + FractionalPart[x]", "x", (-5, 5)),
    ("Max[x, y, 0] - Min[x, y, 1/2]", "xy", ((-1, 1), (-1, 1))),
    ("Pi x + E^x + Degree + EulerGamma + GoldenRatio + Catalan", "x", (0, 1)),
    ("(x^2 + 1)^(-1/2) y^3/(3 x)", "xy", ((0.5, 2), (-2, 2))),
    # special functions
    ("x! Gamma[x]", "x", (0.5, 6)),
    ("Beta[x, y]", "xy", ((0.5, 3), (0.5, 3))),
    ("PolyGamma[x] + PolyGamma[1, x]", "x", (1.5, 5)),
    ("Erf[x] Erfc[x/2]", "x", (0.1, 2)),
    ("BesselJ[0, x] BesselJ[5/3, x]", "x", (0.1, 2)),
    ("BesselY[1, x] BesselI[1, x] BesselK[0, x]", "x", (0.5, 2)),
    ("AiryAi[x] AiryBi[x]", "x", (-1, 2)),
    ("AiryAiPrime[x] AiryBiPrime[x]", "x", (-0.9, 2)),
    ("EllipticK[x]", "x", (0, 0.99)),
    ("ExpIntegralE[1, x]", "x", (0.1, 5)),
    # pieces and conditions
    ("Piecewise[{{x^2, x < 0}, {Sin[x], x < Pi}}, -1]", "x", (-2, 5)),
    ("Piecewise[{{1/x, x > 1}}]", "x", (0, 3)),
    ("If[x > 0, Sqrt[x], -x^2]", "x", (-2, 2)),
    ("Which[x < -1, -1, x < 1, x^3, True, 1]", "x", (-3, 3)),
    ("Boole[x^2 + y^2 < 1] + Boole[x > y]", "xy", ((-1.5, 1.5), (-1.5, 1.5))),
    ("0 < x <= 1 && y > x || y < -1/2", "xy", ((-1, 2), (-1, 2))),
    # complex values and complex points
    ("Exp[I x] + (1 + 2 I) x^2 - I/3", "x", (-3, 3)),
    ("Sqrt[x] + Log[x] + x^(1/3)", "x", (-3, -0.5)),
    ("Sin[z] Exp[z^2]/(z + 2)", "z", "complex"),
    ("Abs[z] + Arg[z] + Re[z] Im[z] + Conjugate[z]", "z", "complex"),
]

# What the kernel's value is at points: the stand-in kernel evaluates no
# Piecewise, so its cases are taken in the test (the first True one, else
# the default, 0 when there is none).
PIECEWISE = ("pw[c_List] := pw[c, 0]; pw[{}, d_] := d; pw[{{v_, True}, ___}, d_] := v; "
             "pw[{{v_, False}, r___}, d_] := pw[{r}, d]")


def points(i, domain, var):
    """Octave source making the 1000 random points of variable var."""
    if domain == "complex":
        return ("%s = complex(2 * rand(1, 1000) - 1, 2 * rand(1, 1000) - 1);" % var)
    lo, hi = domain
    return "%s = %r + %r * rand(1, 1000);" % (var, float(lo), float(hi - lo))


class Functions(Answers, values.Converters):
    def test_functions_agree_with_the_kernels_values(self):
        s = Checks()
        s.raw("QELM_matlabcall(%s);" % oct_str(PIECEWISE))
        for i, (expr, names, domain) in enumerate(FUNCTIONS):
            domains = domain if len(names) == 2 else (domain,)
            s.raw("rand('state', %d);" % (100 + i))
            for var, d in zip(names, domains):
                s.raw(points(i, d, var))
            vars_cell = "{%s}" % ", ".join("'%s'" % v for v in names)
            if len(names) == 1:
                pts, rules = "QELM_matlabcall_to_command(%s)" % names, "%s -> #" % names
            else:
                pts = "QELM_matlabcall_to_command([%s(:), %s(:)])" % (names[0], names[1])
                rules = "{%s -> #[[1]], %s -> #[[2]]}" % (names[0], names[1])
            s.raw("f = QELM_matlabcall_to_function(%s, %s);" % (oct_str(expr), vars_cell))
            s.raw("k = QELM_matlabcall_to_double(QELM_matlabcall(['ToString[InputForm[With[{e = (' %s "
                  "')}, N[Map[(e /. %s) /. Piecewise -> pw &, ' %s ']]]]]']));"
                  % (oct_str(expr), rules, pts))
            s.check("f%d" % i, "agree(f(%s), k)" % ", ".join(names), "true")
            s.raw("qelm_value('t%d', @() func2str(f), '');" % i)
        run, got = self.run_checks(s, timeout=300)
        for i, (expr, _, _) in enumerate(FUNCTIONS):
            with self.subTest(expression=expr):
                self.assertTrue(got["f%d" % i].same, "%s -> %s" % (expr, got["t%d" % i].shown))

    def test_written_text(self):
        # func2str shows the text the function was made of (Octave lays it
        # out its own way, so both sides go through it).
        cases = [
            ("D[Sin[x] Exp[-x/4], x]", "x", "@(x) exp(-x./4).*cos(x) - exp(-x./4).*sin(x)./4"),
            ("Piecewise[{{Sin[x]/x, x != 0}}, 1]", "x",
             "@(x) (sin(x)./x).^(x ~= 0).*(x ~= 0) + 1.*(~(x ~= 0))"),
            ("(1 + 2 I) x - I y", "xy", "@(x, y) (1 + 2i).*x - 1i.*y"),
            ("Sqrt[x]/(2 y^2) + 1/x", "xy", "@(x, y) 1./x + sqrt(x)./2./y.^2"),
            ("0 < x <= 1", "x", "@(x) (0 < x) & (x <= 1)"),
            ("5", "x", "@(x) 5 + zeros(size(x))"),
            ("-x^2 + E^(-x) + 1.5*^-7", "x", "@(x) 1.5e-07 + exp(-x) - x.^2"),
            ("2 Pi", "", "@() 2.*pi"),
        ]
        s = Checks()
        for i, (expr, names, want) in enumerate(cases):
            vars_cell = "{%s}" % ", ".join("'%s'" % v for v in names)
            s.check("w%d" % i, "func2str(QELM_matlabcall_to_function(%s, %s))" % (oct_str(expr), vars_cell),
                    "func2str(%s)" % want)
        self.run_checks(s)

    def test_values_at_chosen_points(self):
        s = Checks()
        cases = [
            # a piece adds 0 where its mask is false, also where it is Inf or NaN
            ("Piecewise[{{Sin[x]/x, x != 0}}, 1]", "[0, pi/2, -pi]", "[1, 2/pi, sin(-pi)/(-pi)]"),
            ("Piecewise[{{1/x, x > 0}}, 0]", "[-1, 0, 2]", "[0, 0, 0.5]"),
            ("If[x == 0, 1, Log[Abs[x]]]", "[0, 1]", "[1, 0]"),
            # halves to the even neighbour, as the kernel rounds
            ("Round[x]", "[0.5, 1.5, 2.5, -0.5, -2.5, 2.4, -2.6]", "[0, 2, 2, 0, -2, 2, -3]"),
            ("Sign[x] + Boole[x >= 0]", "[-2, 0, 3]", "[-1, 1, 2]"),
            ("1/x", "[0, Inf]", "[Inf, 0]"),
            ("Indeterminate + x", "1", "NaN"),
        ]
        for i, (expr, at, want) in enumerate(cases):
            s.check("v%d" % i, "QELM_matlabcall_to_function(%s, 'x')(%s)" % (oct_str(expr), at), want)
        # several variables, arrays of one size or scalars
        s.raw("g = QELM_matlabcall_to_function('x^2 + y', {'x', 'y'});")
        s.check("arrays", "g([1 2; 3 4], [10 20; 30 40])", "[11 24; 39 56]")
        s.check("scalar", "g(2, [1 2 3])", "[5 6 7]")
        s.check("vector", "QELM_matlabcall_to_function('2', 'x')(1:3)", "[2 2 2]")
        self.run_checks(s)

    def test_what_has_no_counterpart_is_an_error(self):
        un = "QELM_matlabcall_to_function:unsupported"
        cases = [
            ("Zeta[x]", un, "Zeta has no MATLAB counterpart here: Zeta[x]"),
            ("PolyLog[2, x] + 1", un, "PolyLog has no MATLAB counterpart here: PolyLog[2, x]"),
            ("LogGamma[x]", un, "LogGamma has no MATLAB counterpart"),
            ("f[x]", un, "f has no MATLAB counterpart here: f[x]"),
            ("{x, x^2}", un, "List has no MATLAB counterpart"),
            ("Mod[x, 2, 1]", un, "Mod with 3 arguments has no MATLAB counterpart"),
            ("If[x > 0, 1]", un, "If with 2 arguments"),
            ("ExpIntegralE[2, x]", un, "ExpIntegralE of an order other than 1"),
            ("D[g[x], x]", un, "Derivative[1][g] has no MATLAB counterpart here: Derivative[1][g][x]"),
            ('StringJoin["a", "b"] x', un, "a string"),
            ("x + a", "QELM_matlabcall_to_function:symbol",
             "holds the symbol a, which is not one of the variables {x}"),
            ("Sin[x]", "QELM_matlabcall_to_function:symbol", "{}"),
            ("1 + * x", "QELM_matlabcall_eval:syntax", "(at character 24)"),
            ("Nest[Sin, x, 100]", "QELM_matlabcall_to_function:deep", "nested 100 levels deep"),
        ]
        self.assertErrors([("%s, %s" % (oct_str(expr), "{}" if expr == "Sin[x]" else "'x'"), ident, text)
                           for expr, ident, text in cases], "made_class(%s)", Checks())

    def test_arguments(self):
        cases = [("5, 'x'", "EXPR must be a character row"), ("'x'", "Give the expression"),
                 ("'x', {'x', 'x'}", "named twice"), ("'x', {'pi'}", "may not be named pi"),
                 ("'x', {'E'}", "may not be named E"), ("'x', {'x_1'}", "letters and digits"),
                 ("'x', {'end'}", "letters and digits"), ("'x', 5", "cell row")]
        self.assertErrors([(args, "QELM_matlabcall_to_function:input", text) for args, text in cases],
                          "made_class(%s)", Checks())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", default="octave-cli")
    ap.add_argument("--stage", required=True)
    ap.add_argument("--testkernel", help="the C++ test kernel")
    args, rest = ap.parse_known_args()
    e2e.OCTAVE = args.octave
    e2e.STAGE = os.path.abspath(args.stage)
    e2e.TESTKERNEL = args.testkernel and os.path.abspath(args.testkernel)
    for need in [os.path.join(e2e.STAGE, "toolbox", "QELM_matlabcall_eval.m"),
                 os.path.join(e2e.STAGE, "bin", "MathKernel")]:
        if not os.path.exists(need):
            sys.exit("missing %s: build first" % need)
    unittest.main(module="__main__", argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
