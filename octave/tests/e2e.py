#!/usr/bin/env python3
"""End-to-end tests of QELM_matlabcall.mex in octave-cli, against the staged
stand-in kernel.

    e2e.py --octave octave-cli --stage BUILD/stage [unittest args, e.g. Banner]

Each test writes a short Octave script, runs it in a fresh octave-cli and
reads back what each call printed (between markers), its result and its
error, byte for byte."""
import argparse
import os
import pty
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
OCTAVE = "octave-cli"
STAGE = None
TESTKERNEL = None

BANNER = (
    b"=" * 96 + b"\n"
    b" QELMLINK Toolbox for Matlab 7.x \n"
    b"\n"
    + b"=" * 96 + b"\n"
    b". \n"
    b"QELM_Matlabcall Version 0.0.9.2 \n"
    b". \n"
    b"Test Case List: \n"
    b"\n"
    b"1) General Case: \n"
    b"   QELM_matlabcall_casetest.m \n"
    b"   QELM_matlabcall_casetest.nb\n"
    b"\n"
    b"2) Call Mathematica Kernel by Matlab Script m-file : \n"
    b"   QELM_matlabcall_demo_script.m \n"
    b"\n"
    b"3) Call Mathematica Kernel by Matlab Function m-file : \n"
    b"   QELM_matlabcall_demo_function.m \n"
    b"\n"
    b"4) Draw a Mathematica Graphic as a Matlab Figure : \n"
    b"   QELM_matlabcall_plot.m \n"
    b"   QELM_matlabcall_image.m \n"
    b"\n"
    b"5) Kernel Messages and Expressions as Matlab Data : \n"
    b"   QELM_matlabcall_eval.m \n"
    b"   QELM_matlabcall_to_function.m \n"
    b"\n"
    b". \n"
    b"Documents in doc Folder...\n"
)

sys.path.insert(0, os.path.join(SOURCE, "tools"))
import status_rows  # noqa: E402  (the module's texts, from its rows)

PREFIX = "QELM_matlabcall: "


class Err(str):
    """An error as Octave hands it to a script: err.message (the function's
    name before the text, its final line end dropped) and err.identifier."""

    def __new__(cls, row_name):
        row = status_rows.row(row_name)
        text = row.message.decode("latin-1")
        self = str.__new__(cls, PREFIX + (text[:-1] if text.endswith("\n") else text))
        self.identifier = row.identifier
        return self


CLOSED = status_rows.message("QELM_LINE_LINK_CLOSED")
ENDED = status_rows.message("QELM_LINE_KERNEL_ENDED")
NO_LINK = status_rows.message("QELM_LINE_NO_ACTIVE_LINK")
MSG_NRHS = status_rows.message("QELM_STATUS_ERROR_NRHS")
MSG_NLHS = status_rows.message("QELM_STATUS_ERROR_NLHS_ONLY_1")
MSG_INPUTS = status_rows.message("QELM_STATUS_INVALID_INPUTS")
ERR_PRHS = Err("QELM_STATUS_ERROR_PRHS")
ERR_UNKNOWN = Err("QELM_STATUS_UNKNOWN_INPUTS")
ERR_INVALID = Err(status_rows.INVALID)
ERR_ACTIVATE = Err("QELM_STATUS_ERROR_LINK_ACTIVATE")
ERR_OPEN = Err("QELM_LINE_OPEN_FAILED")
ERR_INTERRUPTED = Err("QELM_STATUS_INTERRUPTED")
ERR_INTERRUPTED_ENDED = Err("QELM_STATUS_INTERRUPTED_KERNEL_ENDED")
ERR_REPLY_CUT = Err("QELM_STATUS_KERNEL_ENDED")
KERNEL_COMMAND = b'"C:\\Program Files\\Wolfram Research\\Mathematica\\6.0\\MathKernel" -mathlink'
# The launch line up to the link's error code.
LAUNCH_FAILED = status_rows.message("QELM_LINE_LAUNCH_TRIED").split(b"%d")[0].replace(b"%s", KERNEL_COMMAND)
LAUNCH_NOT_FOUND = status_rows.message("QELM_LINE_LAUNCH_TRIED") % (
    KERNEL_COMMAND, 50, b"the program was not found or is not executable")


def oct_str(text):
    """An Octave expression for the given bytes (or str, taken as UTF-8)."""
    if isinstance(text, str):
        text = text.encode("utf-8")
    if all(32 <= b < 127 for b in text):
        return "'" + text.decode("ascii").replace("'", "''") + "'"
    return "char([" + " ".join(str(b) for b in text) + "])"


class Call:
    def __init__(self, printed, cls, dims, value, error, identifier=""):
        self.printed = printed  # bytes the call printed
        self.cls = cls
        self.dims = dims
        self.value = value  # bytes of the result
        self.error = error  # error message, "" for none
        self.identifier = identifier  # the error's identifier

    @property
    def text(self):
        return self.value.decode("utf-8", "replace")

    def __repr__(self):
        return "Call(printed=%r, %s %s %r, error=%r, identifier=%r)" % (
            self.printed, self.cls, self.dims, self.value, self.error, self.identifier)


class Run:
    CALL = re.compile(rb"@@B (\S+)@@\n(.*?)@@R \1\|([^|]*)\|([^|]*)\|([0-9a-f]*)\|([0-9a-f]*)\|([0-9a-f]*)@@\n",
                      re.S)
    PIDS = re.compile(rb"@@P (\S+)\|([0-9,]*)@@\n")

    def __init__(self, proc):
        self.rc = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.calls = {}
        for m in self.CALL.finditer(proc.stdout):
            self.calls[m.group(1).decode()] = Call(
                m.group(2), m.group(3).decode(), m.group(4).decode(),
                bytes.fromhex(m.group(5).decode()),
                bytes.fromhex(m.group(6).decode()).decode("utf-8", "replace"),
                bytes.fromhex(m.group(7).decode()).decode("utf-8", "replace"))
        self.pids = {}
        for m in self.PIDS.finditer(proc.stdout):
            self.pids[m.group(1).decode()] = [int(p) for p in m.group(2).split(b",") if p]

    def __getitem__(self, name):
        if name not in self.calls:
            raise AssertionError("no report of call %r\nstdout:\n%s\nstderr:\n%s" % (
                name, self.stdout.decode("utf-8", "replace"),
                self.stderr.decode("utf-8", "replace")))
        return self.calls[name]

    def tail(self):
        """What was printed after the last report."""
        ends = [m.end() for m in re.finditer(rb"@@[RP] [^\n]*@@\n", self.stdout)]
        return self.stdout[ends[-1]:] if ends else self.stdout


class Script:
    """An Octave script built call by call."""

    def __init__(self):
        self.lines = []

    def call(self, name, args, nout=1):
        """QELM_matlabcall(args) with nout outputs; args is Octave source."""
        outs = {0: "", 1: "r = ", 2: "[r, r2] = "}[nout]
        self.lines.append(
            "qelm_mark('%s'); r = []; e = ''; id = ''; try, %sQELM_matlabcall(%s); "
            "catch err, e = err.message; id = err.identifier; end; "
            "qelm_report('%s', r, e, id);" % (name, outs, args, name))
        return self

    def cmd(self, name, text):
        return self.call(name, oct_str(text))

    def pids(self, name):
        self.lines.append("qelm_report_pids('%s');" % name)
        return self

    def raw(self, code):
        self.lines.append(code)
        return self

    def mark(self, name, code):
        """Run Octave code as a 'call' with no result, to capture its output."""
        # The code may clear every variable, so none is kept across it.
        self.lines.append("qelm_mark('%s'); try, %s; e = ''; id = ''; "
                          "catch err, e = err.message; id = err.identifier; end; "
                          "qelm_report('%s', [], e, id);" % (name, code, name))
        return self

    def run(self, path_dirs=None, env=None, timeout=180):
        return run_octave("\n".join(self.lines) + "\n", path_dirs=path_dirs, env=env,
                          timeout=timeout)


def octave_env(extra_path=None):
    env = dict(os.environ)
    first = [os.path.join(STAGE, "bin")]
    if extra_path:
        first = extra_path + first
    env["PATH"] = os.pathsep.join(first + [env.get("PATH", "/usr/bin:/bin")])
    return env


def run_octave(source, path_dirs=None, env=None, timeout=180, popen=False):
    work = tempfile.mkdtemp(prefix="qelm-e2e-")
    script = os.path.join(work, "e2e_script.m")
    with open(script, "w", encoding="utf-8") as f:
        f.write(source)
    # Octave searches the --path folders in the order given.
    dirs = (path_dirs or []) + [os.path.join(STAGE, "toolbox"), HERE]
    argv = [OCTAVE, "--no-history", "--norc", "--quiet"]
    for d in dirs:
        argv += ["--path", d]
    argv.append(script)
    if env is None:
        env = octave_env()
    if popen:
        return subprocess.Popen(argv, cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
    try:
        proc = subprocess.run(argv, cwd=work, env=env, capture_output=True, timeout=timeout)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return Run(proc)


def alive(pid):
    """True while the process exists and is not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return False
    return state not in ("Z", "X")


def wait_gone(pids, seconds=10.0):
    deadline = time.time() + seconds
    while time.time() < deadline:
        left = [p for p in pids if alive(p)]
        if not left:
            return []
        time.sleep(0.05)
    return [p for p in pids if alive(p)]


def descendants(pid):
    """Live processes below pid."""
    parents = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError, IndexError):
            continue
        if fields[0] not in ("Z", "X"):
            parents[int(name)] = int(fields[1])
    found, frontier = [], [pid]
    while frontier:
        frontier = [p for p, pp in parents.items() if pp in frontier]
        found += frontier
    return sorted(found)


def is_watcher(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip() == "qelmlink-watch"
    except OSError:
        return False


class Terminal:
    """octave-cli on a pseudo-terminal of its own, typed at as a user would."""
    PROMPT = b">>qelm<< "

    def __init__(self, env=None, path_dirs=None):
        self.work = tempfile.mkdtemp(prefix="qelm-e2e-tty-")
        argv = [OCTAVE, "--no-history", "--norc", "--quiet", "--no-line-editing"]
        for d in (path_dirs or []) + [os.path.join(STAGE, "toolbox"), HERE]:
            argv += ["--path", d]
        env = env or octave_env()
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(self.work)
            os.execvpe(argv[0], argv, env)
        self.seen = b""
        # Typed in two pieces, so that the echo of this line is no prompt.
        self.send("PS1(['%s' '%s']);" % (self.PROMPT[:4].decode(), self.PROMPT[4:].decode()))
        self.expect_prompt(30)

    def send(self, line):
        os.write(self.fd, line.encode() + b"\n")

    def interrupt(self):
        """Ctrl-C, as typed: the terminal turns it into SIGINT to its
        foreground process group."""
        os.write(self.fd, b"\x03")

    def read_until(self, pattern, timeout):
        """Output up to and including the first match of pattern (bytes
        regex); AssertionError with what came when it does not come."""
        deadline = time.time() + timeout
        while True:
            m = re.search(pattern, self.seen, re.S)
            if m:
                out, self.seen = self.seen[:m.end()], self.seen[m.end():]
                return out
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("no %r within %.0f s; the terminal shows:\n%s" % (
                    pattern, timeout, self.seen.decode("utf-8", "replace")))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    raise AssertionError("octave-cli left; it showed:\n%s" % self.seen.decode("utf-8", "replace"))
                self.seen += data

    def expect_prompt(self, timeout=30):
        return self.read_until(re.escape(self.PROMPT), timeout)

    def run(self, line, timeout=60):
        """Types a line and gives what it printed before the next prompt."""
        self.send(line)
        return self.expect_prompt(timeout)

    def after_interrupt(self):
        # A line typed right after a Ctrl-C may be dropped, depending on when
        # Octave met the signal: a marker line, typed again until it has run.
        for n in range(20):
            self.send("disp(['qelm' '-sync-%d'])" % n)
            try:
                self.read_until(rb"qelm-sync-%d\r?\n" % n, 3)
            except AssertionError:
                continue
            self.expect_prompt()
            return
        raise AssertionError("Octave ran no line after the interrupt")

    def kernels(self):
        # The link library's watcher, each kernel's parent, is no kernel.
        return [p for p in descendants(self.pid) if not is_watcher(p)]

    def close(self):
        try:
            self.send("exit")
            deadline = time.time() + 20
            while time.time() < deadline:
                pid, _ = os.waitpid(self.pid, os.WNOHANG)
                if pid:
                    break
                try:
                    select.select([self.fd], [], [], 0.1)
                    os.read(self.fd, 65536)
                except OSError:
                    pass
            else:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
        finally:
            os.close(self.fd)
            shutil.rmtree(self.work, ignore_errors=True)


class E2E(unittest.TestCase):
    maxDiff = None

    def assertAnswer(self, call, text):
        self.assertEqual(call.error, "", call)
        self.assertEqual(call.cls, "char", call)
        self.assertEqual(call.value, text.encode("utf-8") if isinstance(text, str) else text, call)

    def assertError(self, call, error):
        self.assertEqual(call.error, error, call)
        self.assertEqual(call.identifier, error.identifier, call)

    def assertOneKernel(self, run, name):
        self.assertEqual(len(run.pids[name]), 1, "kernels at %s: %r" % (name, run.pids))
        return run.pids[name][0]


class CaseTest(E2E):
    def test_casetest_passes(self):
        run = run_octave("QELM_matlabcall_casetest\n")
        out = run.stdout.decode("utf-8", "replace")
        last = out.strip().splitlines()[-1] if out.strip() else ""
        self.assertRegex(last, r"^\d+ passed, 0 failed$", out + run.stderr.decode())
        self.assertEqual(run.rc, 0, out + run.stderr.decode())

    def test_casetest_fails_loudly(self):
        # A failing case must show as FAIL, in the count and in the exit status.
        toolbox = os.path.join(STAGE, "toolbox")
        work = tempfile.mkdtemp(prefix="qelm-e2e-case-")
        try:
            with open(os.path.join(toolbox, "QELM_matlabcall_casetest.m"), encoding="utf-8") as f:
                src = f.read()
            broken = src.replace("'2+2',                          '4'",
                                 "'2+2',                          '5'", 1)
            self.assertNotEqual(src, broken)
            with open(os.path.join(work, "QELM_matlabcall_casetest.m"), "w") as f:
                f.write(broken)
            run = run_octave("QELM_matlabcall_casetest\n", path_dirs=[work])
        finally:
            shutil.rmtree(work, ignore_errors=True)
        out = run.stdout.decode("utf-8", "replace")
        self.assertRegex(out, r"(?m)^FAIL +1 ")
        self.assertRegex(out.strip().splitlines()[-1], r"^\d+ passed, 1 failed$")
        self.assertNotEqual(run.rc, 0)

    def test_notebook_holds_the_casetest_commands(self):
        cmds = casetest_commands(os.path.join(SOURCE, "toolbox", "QELM_matlabcall_casetest.m"))
        kernel_cmds = [c for c in cmds if c.lower() not in ("help", "h", "/h", "-h", "?", "close")]
        # 'World' is the answer typed at the prompt, not an input cell.
        kernel_cmds = [c for c in kernel_cmds if c != "World"]
        cells = notebook_cells(os.path.join(SOURCE, "toolbox", "QELM_matlabcall_casetest.nb"))
        self.assertEqual([c for c, style in cells if style == "Input"], kernel_cmds)


    def test_demo_script_runs(self):
        run = run_octave("QELM_matlabcall_demo_script\n")
        out = run.stdout.decode("utf-8", "replace")
        self.assertEqual(run.rc, 0, out + run.stderr.decode())
        for line in ["2+2                 = 4",
                     "N[Pi, 50]           = 3.1415926535897932384626433832795028841971693993751",
                     "g[4]                = 56",
                     "roots as a MATLAB vector: [2 3], their product: 6"]:
            self.assertIn(line, out)
        self.assertTrue(out.endswith(CLOSED.decode()), out)

    def test_demo_function(self):
        run = (Script()
               .raw("[d, s] = QELM_matlabcall_demo_function('x^2'); qelm_report('xx', [d '|' s], '');")
               .raw("[d, s] = QELM_matlabcall_demo_function('Exp[a t]', 't'); "
                    "qelm_report('at', [d '|' s], '');")
               .raw("try, QELM_matlabcall_demo_function('1/0'); e = ''; "
                    "catch err, e = [err.identifier ' ' err.message]; end; qelm_mark('inf'); "
                    "qelm_report('inf', [], e);")
               .raw("try, QELM_matlabcall_demo_function('x', '1bad'); e = ''; "
                    "catch err, e = err.identifier; end; qelm_mark('var'); qelm_report('var', [], e);")
               .run())
        reports = dict((m.group(1).decode(), bytes.fromhex(m.group(2).decode()))
                       for m in re.finditer(rb"@@R (\w+)\|char\|[^|]*\|([0-9a-f]*)\|", run.stdout))
        self.assertEqual(reports.get("xx"), b"2*x|x^3/3", run.stdout)
        self.assertEqual(reports.get("at"), b"a*E^(a*t)|E^(a*t)/a", run.stdout)
        self.assertEqual(run["inf"].error,
                         "QELM_matlabcall_demo_function:kernel Power::infy: Infinite expression 1/0 encountered.")
        self.assertEqual(run["var"].error, "QELM_matlabcall_demo_function:input")


def casetest_commands(path):
    """The command column of the casetest table."""
    with open(path, encoding="utf-8") as f:
        src = f.read()
    table = src[src.index("qc_cases = {"):src.index("};")]
    strings = re.compile(r"'((?:[^']|'')*)'")
    cmds = []
    for line in table.splitlines()[1:]:
        found = strings.findall(line)
        if len(found) >= 2:
            cmds.append(found[1].replace("''", "'"))
    return cmds


def notebook_cells(path):
    """Checks that the file is Notebook[{Cell[string, style], ...}] and gives
    (content, style) for each cell."""
    with open(path, encoding="utf-8") as f:
        src = f.read()
    tok = re.compile(r'\s*(?:(?P<str>"(?:[^"\\]|\\.)*")|(?P<sym>[A-Za-z]+)|(?P<p>[\[\]{},]))')
    toks = []
    pos = 0
    src = src.rstrip()
    while pos < len(src):
        m = tok.match(src, pos)
        if not m:
            raise AssertionError("notebook: cannot read at %d: %r" % (pos, src[pos:pos + 30]))
        toks.append(m.group("str") or m.group("sym") or m.group("p"))
        pos = m.end()

    def unq(s):
        return re.sub(r"\\(.)", r"\1", s[1:-1])

    expect = ["Notebook", "[", "{"]
    if toks[:3] != expect or toks[-2:] != ["}", "]"]:
        raise AssertionError("notebook: not Notebook[{...}]")
    body = toks[3:-2]
    cells = []
    i = 0
    while i < len(body):
        part = body[i:i + 6]
        if (len(part) < 6 or part[0] != "Cell" or part[1] != "[" or not part[2].startswith('"')
                or part[3] != "," or not part[4].startswith('"')):
            raise AssertionError("notebook: bad cell at token %d: %r" % (i, part))
        if body[i + 5] != "]":
            raise AssertionError("notebook: cell %d not closed" % len(cells))
        cells.append((unq(part[2]), unq(part[4])))
        i += 6
        if i < len(body):
            if body[i] != ",":
                raise AssertionError("notebook: missing comma after cell %d" % len(cells))
            i += 1
            if i == len(body):
                raise AssertionError("notebook: trailing comma")
    return cells


class Banner(E2E):
    HELP_WORDS = ["help", "HELP", "Help", "h", "H", "/h", "/H", "-h", "-H", "?"]

    def test_every_help_keyword_prints_the_banner_only(self):
        s = Script()
        for i, word in enumerate(self.HELP_WORDS):
            s.cmd("k%d" % i, word)
        s.pids("after")
        run = s.run()
        for i, word in enumerate(self.HELP_WORDS):
            with self.subTest(word=word):
                c = run["k%d" % i]
                self.assertEqual(c.printed, BANNER)
                self.assertAnswer(c, word)
        self.assertEqual(run.pids["after"], [], "help must not launch a kernel")

    def test_help_command_shows_the_help_text(self):
        run = run_octave("help QELM_matlabcall\n")
        out = run.stdout.decode("utf-8", "replace")
        self.assertIn("QELM_matlabcall  Evaluate a Mathematica command in a Mathematica kernel.", out)
        self.assertIn("QELM_matlabcall.mex", out)  # the MEX file is what runs
        self.assertNotIn("QELM_Matlabcall Version", out)  # help does not call the module

    def test_banner_with_an_open_link_leaves_it_open(self):
        s = Script().cmd("a", "2+2").pids("before").cmd("help", "?").pids("after").cmd("b", "3+3")
        run = s.run()
        self.assertEqual(run["help"].printed, BANNER)
        self.assertEqual(run.pids["before"], run.pids["after"])
        self.assertAnswer(run["b"], "6")

    def test_near_keywords_go_to_the_kernel(self):
        s = Script().cmd("a", "1").pids("before")
        for i, word in enumerate(["close ", " help", "--h", "helpme"]):
            s.cmd("n%d" % i, word)
        s.pids("after")
        run = s.run()
        for i, word in enumerate(["close ", " help", "--h", "helpme"]):
            with self.subTest(word=word):
                c = run["n%d" % i]
                self.assertNotIn(b"QELM_Matlabcall Version", c.printed)
                self.assertNotIn(b"Closed", c.printed)
        self.assertAnswer(run["n0"], "close")
        self.assertAnswer(run["n1"], "help")
        self.assertAnswer(run["n3"], "helpme")
        self.assertEqual(run.pids["before"], run.pids["after"], "the link must stay open")


class Status(E2E):
    def test_argument_faults(self):
        run = (Script()
               .call("none", "", nout=0)
               .call("two_args", "'2+2', 'x'")
               .call("two_outs", "'2+2'", nout=2)
               .call("number", "5")
               .call("cell", "{'2+2'}")
               .call("struct", "struct('a', 1)")
               .call("logical", "true")
               .call("int8", "int8([50 43 50])")
               .call("two_rows", "['ab'; 'cd']")
               .call("no_rows", "''")
               .pids("after")
               .run())
        self.assertEqual(run["none"].printed, MSG_NRHS)
        self.assertEqual(run["none"].error, "")
        self.assertEqual(run["two_args"].printed, MSG_NRHS)
        self.assertAnswer(run["two_args"], "2+2")  # the copy of the first argument
        self.assertEqual(run["two_outs"].printed, MSG_NLHS)
        self.assertIn("undefined", run["two_outs"].error)
        for name in ["number", "cell", "struct", "logical", "int8"]:
            with self.subTest(argument=name):
                self.assertEqual(run[name].printed, b"")
                self.assertError(run[name], ERR_PRHS)
        for name in ["two_rows", "no_rows"]:
            with self.subTest(argument=name):
                self.assertEqual(run[name].printed, b"")
                self.assertError(run[name], ERR_UNKNOWN)
        self.assertEqual(run.pids["after"], [], "argument faults must not launch a kernel")

    def test_uncaught_error_as_octave_shows_it(self):
        run = Script().raw("QELM_matlabcall(5);").raw("disp('not reached')").run()
        self.assertEqual(run.stderr, ("error: " + ERR_PRHS + "\n").encode())
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.rc, 1)

    def test_results_and_side_output(self):
        run = (Script()
               .cmd("sum", "2+2")
               .cmd("suppressed", "x=5;")
               .cmd("used", "x^2")
               .cmd("print", 'Print["hi"]')
               .cmd("message", "1/0")
               .cmd("filetype", "f[x_] := x^2")
               .cmd("applied", "f[4]")
               .call("empty", "char(zeros(1, 0))")
               .run())
        for name, answer, printed in [
            ("sum", "4", b""),
            ("suppressed", "", b""),
            ("used", "25", b""),
            ("print", "", b"hi\n"),
            ("filetype", "Null", b"Null\n"),
            ("applied", "16", b""),
            ("empty", "", b""),
        ]:
            with self.subTest(call=name):
                self.assertAnswer(run[name], answer)
                self.assertEqual(run[name].printed, printed)
        self.assertAnswer(run["message"], "ComplexInfinity")
        self.assertTrue(run["message"].printed.startswith(b"Power\n :: infy\n"), run["message"])
        self.assertEqual(run["suppressed"].dims, "0x0")

    def test_syntax_error(self):
        run = Script().cmd("bad", "2 +* 3").cmd("after", "2+2").run()
        bad = run["bad"]
        self.assertError(bad, ERR_INVALID)
        self.assertTrue(bad.printed.startswith(b"Syntax\n :: "), bad)
        self.assertRegex(bad.printed, rb"\n2 \+\* 3\n +\^ Syntax Error\n$")
        self.assertAnswer(run["after"], "4")

    def test_input_request_answered_by_the_next_call(self):
        run = (Script()
               .cmd("ask", 'StringLength[InputString["name? "]]')
               # An evaluation request while the input waits is answered at once.
               .cmd("file", "y /. y -> 2")
               .cmd("answer", "World")
               .cmd("after", "2+2")
               .cmd("input", 'Input["n? "]')
               .cmd("expr", "6*7")
               .run())
        self.assertEqual(run["ask"].printed, b"name? \n" + MSG_INPUTS)
        # Input echoes the command rather than its prompt; its answer is an expression.
        self.assertEqual(run["input"].printed, b' Input["n? "]\n' + MSG_INPUTS)
        self.assertAnswer(run["expr"], "42")
        self.assertAnswer(run["ask"], 'StringLength[InputString["name? "]]')
        self.assertAnswer(run["file"], "2")
        self.assertAnswer(run["answer"], "5")
        self.assertAnswer(run["after"], "4")

    def test_every_result_of_several_inputs(self):
        run = (Script()
               .call("three", "['a=3' char(13) 'b=4' char(13) 'a*b']")
               .cmd("after", "a+b")
               .run())
        self.assertAnswer(run["three"], "12")
        self.assertEqual(run["three"].printed, b"3\n4\n")
        self.assertAnswer(run["after"], "7")
        self.assertEqual(run["after"].printed, b"")

    def test_nul_in_the_command_is_refused(self):
        run = (Script()
               .call("nul", "['2+2' char(0) '; Quit[]']")
               .call("nul_close", "['close' char(0)]")
               .pids("after")
               .cmd("next", "2+2")
               .run())
        for name in ["nul", "nul_close"]:
            with self.subTest(call=name):
                self.assertEqual(run[name].printed, MSG_INPUTS)
                self.assertEqual(run[name].error, "")
        self.assertEqual(len(run.pids["after"]), 1, "the kernel was launched and kept")
        self.assertAnswer(run["next"], "4")

    def test_close_with_and_without_a_link(self):
        run = (Script()
               .cmd("close0", "close")
               .cmd("open", "2+2")
               .cmd("close1", "CLOSE")
               .cmd("close2", "Close")
               .run())
        self.assertEqual(run["close0"].printed, NO_LINK)
        self.assertAnswer(run["close0"], "close")
        self.assertEqual(run["close1"].printed, CLOSED)
        self.assertAnswer(run["close1"], "CLOSE")
        self.assertEqual(run["close2"].printed, NO_LINK)

    def test_no_kernel_to_launch(self):
        env = dict(os.environ)
        env["PATH"] = "/usr/bin:/bin"
        if shutil.which("MathKernel", path=env["PATH"]):
            self.skipTest("a MathKernel is installed system-wide")
        run = Script().cmd("first", "2+2").cmd("again", "2+2").raw("disp('still here')").run(env=env)
        # What was tried, and why it failed, before the open error.
        self.assertEqual(run["first"].printed, LAUNCH_NOT_FOUND)
        self.assertError(run["first"], ERR_OPEN)
        self.assertError(run["again"], ERR_OPEN)
        self.assertIn(b"still here\n", run.tail())
        self.assertEqual(run.rc, 0)


class Lifecycle(E2E):
    def test_close_ends_the_kernel_and_the_next_command_launches_another(self):
        run = (Script()
               .pids("start")
               .cmd("a", "2+2").pids("open1")
               .cmd("close", "close").pids("closed")
               .cmd("b", "3+3").pids("open2")
               .run())
        self.assertEqual(run.pids["start"], [])
        first = self.assertOneKernel(run, "open1")
        self.assertEqual(run.pids["closed"], [])
        second = self.assertOneKernel(run, "open2")
        self.assertNotEqual(first, second)
        self.assertAnswer(run["b"], "6")

    def test_clearing_the_module_closes_the_link_once(self):
        for how in ["clear QELM_matlabcall", "clear all", "clear functions", "clear -f"]:
            with self.subTest(clear=how):
                run = (Script()
                       .cmd("a", "2+2").pids("open")
                       .mark("clear", how).pids("cleared")
                       .mark("again", "disp('-')")
                       .cmd("b", "3+3").pids("reopened")
                       .raw("QELM_matlabcall('close');")
                       .run())
                self.assertOneKernel(run, "open")
                self.assertEqual(run["clear"].printed, CLOSED)
                self.assertEqual(run.pids["cleared"], [])
                self.assertEqual(run["again"].printed, b"-\n")
                self.assertAnswer(run["b"], "6")
                self.assertOneKernel(run, "reopened")

    def test_clear_mex_leaves_the_link_open(self):
        run = (Script()
               .cmd("a", "2+2").pids("open")
               .mark("clear", "clear mex").pids("after")
               .cmd("b", "3+3")
               .run())
        self.assertEqual(run["clear"].printed, b"")
        self.assertEqual(run.pids["open"], run.pids["after"])
        self.assertAnswer(run["b"], "6")

    def test_leaving_octave_leaves_no_kernel(self):
        for how in ["", "quit", "exit(0)"]:
            with self.subTest(leave=how or "end of script"):
                run = Script().cmd("a", "2+2").pids("open").raw(how).run()
                pid = self.assertOneKernel(run, "open")
                self.assertEqual(run.tail(), CLOSED)
                self.assertEqual(wait_gone([pid]), [], "kernel %d outlived Octave" % pid)

    def test_sigterm_to_octave_leaves_no_kernel(self):
        proc = run_octave("QELM_matlabcall('2+2');\nqelm_report_pids('open');\npause(60);\n",
                          popen=True)
        pids = None
        buf = b""
        deadline = time.time() + 60
        while time.time() < deadline and pids is None:
            line = proc.stdout.readline()
            if not line:
                break
            buf += line
            m = Run.PIDS.search(buf)
            if m:
                pids = [int(p) for p in m.group(2).split(b",") if p]
        self.assertIsNotNone(pids, buf)
        self.assertEqual(len(pids), 1)
        proc.send_signal(signal.SIGTERM)
        out, _ = proc.communicate(timeout=30)
        self.assertIn(CLOSED, out)
        self.assertEqual(wait_gone(pids), [], "kernel outlived Octave")


class KernelFaults(E2E):
    """A kernel that has ended is closed (and reaped) by the call that finds
    it, which says so; the next command launches a new one."""

    def test_kernel_gone_between_calls(self):
        for sig in ["9", "15"]:
            with self.subTest(signal=sig):
                run = (Script()
                       .cmd("a", "2+2").pids("open")
                       .raw("p = qelm_kernel_pids(); kill(p(1), %s); "
                            "t0 = time(); while ~isempty(qelm_kernel_pids()) && time() - t0 < 10, "
                            "pause(0.05); end" % sig)
                       .pids("killed")
                       .cmd("b", "3+3").pids("after")
                       .cmd("c", "4+4").pids("reopened")
                       .run())
                first = self.assertOneKernel(run, "open")
                self.assertEqual(run.pids["killed"], [])
                self.assertEqual(run["b"].printed, ENDED)
                self.assertError(run["b"], ERR_ACTIVATE)
                self.assertEqual(run.pids["after"], [])
                self.assertAnswer(run["c"], "8")
                self.assertNotEqual(self.assertOneKernel(run, "reopened"), first)
                self.assertEqual(run.rc, 0)

    def test_quit_and_exit_end_the_kernel_quietly(self):
        # Anywhere outside a string; what came before is shown.
        for quit, printed in [("Quit[]", b""), ("Exit[]", b""), ("Quit[0]", b""), ("1+1; Quit[]", b""),
                              ("Print[1]; Quit[]", b"1\n"), ('Print["Quit[]"]; Exit[]', b"Quit[]\n"),
                              ("1+1\rQuit[]", b"2\n")]:
            with self.subTest(command=quit):
                run = (Script()
                       .cmd("a", "x = 2+2").pids("open")
                       .cmd("quit", quit).pids("ended")
                       .cmd("c", "x").pids("reopened")
                       .run())
                first = self.assertOneKernel(run, "open")
                self.assertAnswer(run["quit"], "")
                self.assertEqual(run["quit"].printed, printed + ENDED)
                self.assertEqual(run.pids["ended"], [])
                # A new kernel: the old one's definitions are gone.
                self.assertAnswer(run["c"], "x")
                self.assertNotEqual(self.assertOneKernel(run, "reopened"), first)

    def test_kernel_killed_during_a_call(self):
        bindir = tempfile.mkdtemp(prefix="qelm-e2e-proxy-")
        try:
            proxy = os.path.join(bindir, "MathKernel")
            shutil.copy(os.path.join(HERE, "kill_proxy.py"), proxy)
            os.chmod(proxy, os.stat(proxy).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
            env = octave_env(extra_path=[bindir])
            env["QELM_E2E_REAL_KERNEL"] = os.path.join(STAGE, "bin", "MathKernel")
            run = (Script()
                   .cmd("a", "2+2").pids("open")
                   .cmd("dies", 'StringLength["QELM_E2E_KILL_NOW"]').pids("dead")
                   .raw("disp('octave goes on')")
                   .cmd("c", "4+4")
                   .cmd("close2", "close")
                   .run(env=env))
        finally:
            shutil.rmtree(bindir, ignore_errors=True)
        self.assertAnswer(run["a"], "4")
        self.assertEqual(len(run.pids["open"]), 2, "proxy and kernel")
        self.assertEqual(run["dies"].printed, ENDED)
        self.assertError(run["dies"], ERR_REPLY_CUT)
        self.assertEqual(run.pids["dead"], [])
        self.assertAnswer(run["c"], "8")
        self.assertEqual(run["close2"].printed, CLOSED)


def testkernel_env(behaviour=None, **variables):
    """An environment whose MathKernel is the C++ test kernel (run with the
    given behaviour instead of its kernel's), with the variables set, and the
    folder that holds it (to be removed by the caller)."""
    bindir = tempfile.mkdtemp(prefix="qelm-e2e-testkernel-")
    path = os.path.join(bindir, "MathKernel")
    if behaviour:
        with open(path, "w") as f:
            f.write("#!/bin/sh\nexec '%s' %s\n" % (TESTKERNEL, behaviour))
        os.chmod(path, 0o755)
    else:
        os.symlink(TESTKERNEL, path)
    env = octave_env(extra_path=[bindir])
    env.update(variables)
    return env, bindir


def ignoring_kernel_env(**variables):
    """The test kernel ignoring the abort: its While[True] runs for ever."""
    return testkernel_env(QELM_TESTKERNEL_ABORT="ignore", **variables)


class KernelEvents:
    """What a kernel says as it happens, on a FIFO: the C++ test kernel's
    "started", "abort", "ignored" (QELM_TESTKERNEL_EVENTS) and the stand-in
    kernel's "waiting", "evaluating", "answered" (QELM_KERNEL_EVENTS). The
    sync points of tests that act while a kernel evaluates."""

    def __init__(self, test):
        self.dir = tempfile.mkdtemp(prefix="qelm-e2e-events-")
        self.path = os.path.join(self.dir, "events")
        os.mkfifo(self.path)
        self.fd = os.open(self.path, os.O_RDONLY | os.O_NONBLOCK)
        # A writer of its own, so that a kernel closing its end is no end.
        self.keep = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
        self.lines = []
        self.partial = b""
        test.addCleanup(self.close)

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if ready:
            self.partial += os.read(self.fd, 4096)
            *done, self.partial = self.partial.split(b"\n")
            self.lines += [d.decode() for d in done]
        return bool(ready)

    def drain(self):
        """Forgets what was said so far."""
        while self._read(0):
            pass
        self.lines = []

    def wait(self, what, timeout=30):
        """Until the kernel says what, consuming the lines up to it."""
        deadline = time.time() + timeout
        while what not in self.lines:
            if not self._read(deadline - time.time()) and time.time() > deadline:
                raise AssertionError("the kernel never said %r" % what)
        del self.lines[:self.lines.index(what) + 1]

    def close(self):
        os.close(self.fd)
        os.close(self.keep)
        shutil.rmtree(self.dir, ignore_errors=True)


def stand_in_env(events):
    """The stand-in kernel telling its moments to events."""
    env = octave_env()
    env["QELM_KERNEL_EVENTS"] = events.path
    return env


class ReplyEnds(E2E):
    """Every reply ends, and a reply that ends badly is never an answer."""

    def kernels(self):
        """The stand-in kernel's environment, then the test kernel's."""
        yield "stand-in", None
        if TESTKERNEL:
            env, bindir = testkernel_env()
            self.addCleanup(shutil.rmtree, bindir, True)
            yield "test kernel", env

    def test_input_request_of_an_evaluation_request(self):
        # A file-type command (it holds '>') asks for input; its answer ends
        # at the return packet, with no prompt to wait for.
        run = (Script()
               .cmd("ask", 'InputString["> "]')
               .cmd("answer", "42")
               .cmd("after", "2+2")
               .run(timeout=60))
        self.assertEqual(run["ask"].printed, b"> \n" + MSG_INPUTS)
        self.assertAnswer(run["answer"], "42")
        self.assertEqual(run["answer"].printed, b"42\n")
        self.assertAnswer(run["after"], "4")

    def test_aborted_evaluation_request_answers_aborted(self):
        for name, env in self.kernels():
            with self.subTest(kernel=name):
                run = Script().cmd("aborted", "Abort[]; 1<2").cmd("after", "2+2").run(env=env, timeout=60)
                self.assertAnswer(run["aborted"], "$Aborted")
                self.assertEqual(run["aborted"].printed, b"$Aborted\n")
                self.assertAnswer(run["after"], "4")
                self.assertEqual(run["after"].printed, b"")

    def test_reply_cut_by_the_kernels_end_is_an_error(self):
        if not TESTKERNEL:
            self.skipTest("no test kernel")
        # Dead inside a string, or a string longer than the link takes.
        for behaviour in ["midpacket", "overlimit"]:
            with self.subTest(behaviour=behaviour):
                env, bindir = testkernel_env(behaviour)
                self.addCleanup(shutil.rmtree, bindir, True)
                run = Script().cmd("cut", "2+2").pids("after").raw("disp('octave goes on')").run(env=env)
                self.assertEqual(run["cut"].printed, ENDED)
                self.assertError(run["cut"], ERR_REPLY_CUT)
                self.assertEqual(run.pids["after"], [])
                self.assertIn(b"octave goes on\n", run.tail())

    def test_kernel_that_never_answers_says_what_was_tried(self):
        if not TESTKERNEL:
            self.skipTest("no test kernel")
        env, bindir = testkernel_env("silent")
        self.addCleanup(shutil.rmtree, bindir, True)
        run = Script().cmd("silent", "2+2").pids("after").run(env=env)
        printed = run["silent"].printed
        self.assertTrue(printed.startswith(LAUNCH_FAILED + b"1: "), printed)
        self.assertTrue(printed.endswith(b")...\n" + ENDED), printed)
        self.assertEqual(printed.count(b"\n"), 2, printed)
        self.assertError(run["silent"], ERR_ACTIVATE)
        self.assertEqual(run.pids["after"], [])


class Interrupt(E2E):
    """Ctrl-C typed at octave-cli on a terminal, and SIGINT sent to it."""

    def terminal(self, env=None):
        t = Terminal(env=env)
        self.addCleanup(t.close)
        return t

    def test_idle_ctrl_c_keeps_the_kernel_and_its_definitions(self):
        t = self.terminal()
        self.assertIn(b"3", t.run("QELM_matlabcall('a = 3')"))
        kernels = t.kernels()
        self.assertEqual(len(kernels), 1, kernels)
        t.interrupt()
        t.after_interrupt()
        # The same kernel answers, its definitions intact.
        out = t.run("r = QELM_matlabcall('a + 1')")
        self.assertIn(b"r = 4", out)
        self.assertEqual(t.kernels(), kernels)

    def test_ctrl_c_during_an_evaluation_aborts_it(self):
        events = KernelEvents(self)
        t = self.terminal(env=stand_in_env(events))
        t.run("QELM_matlabcall('a = 3');")
        kernels = t.kernels()
        events.drain()
        t.send("r = QELM_matlabcall('While[True]')")
        events.wait("evaluating")
        start = time.time()
        t.interrupt()
        out = t.expect_prompt(10)
        elapsed = time.time() - start
        self.assertIn(ERR_INTERRUPTED.encode(), out)
        self.assertLess(elapsed, 2.0, out)
        t.after_interrupt()
        out = t.run("r = QELM_matlabcall('a + 1')")
        self.assertIn(b"r = 4", out)
        self.assertEqual(t.kernels(), kernels)

    def test_kernel_that_ignores_the_abort_is_ended(self):
        # Ended once the 5-s bound is over (the bound is the whole wait), or
        # at once on a second Ctrl-C.
        for name, presses, least, most in [("bound", 1, 4.5, 6.5), ("second_ctrl_c", 2, 0.0, 3.0)]:
            with self.subTest(name):
                notes = KernelEvents(self)
                env, bindir = ignoring_kernel_env(QELM_TESTKERNEL_EVENTS=notes.path)
                self.addCleanup(shutil.rmtree, bindir, True)
                t = self.terminal(env=env)
                t.run("QELM_matlabcall('1');")
                first = t.kernels()
                self.assertEqual(len(first), 1, first)
                t.send("r = QELM_matlabcall('While[True]')")
                notes.wait("started")
                start = time.time()
                t.interrupt()
                if presses == 2:
                    # Once the abort has come (and been ignored).
                    notes.wait("abort")
                    t.interrupt()
                out = t.expect_prompt(15)
                elapsed = time.time() - start
                self.assertIn(ENDED.rstrip(b"\n") + b"\r\n", out)
                self.assertIn(ERR_INTERRUPTED_ENDED.encode(), out)
                self.assertGreaterEqual(elapsed, least, out)
                self.assertLess(elapsed, most, out)
                self.assertEqual(wait_gone(first), [])
                t.after_interrupt()
                self.assertIn(b"r = 2", t.run("r = QELM_matlabcall('1+1')"))
                self.assertNotEqual(t.kernels(), first)

    def test_ctrl_c_during_an_evaluation_request(self):
        # The kernel answers an abandoned evaluation request with a symbol;
        # read past, it leaves the link in step for the next command.
        stand_in_events = KernelEvents(self)
        runs = [(stand_in_env(stand_in_events), stand_in_events)]
        if TESTKERNEL:
            notes = KernelEvents(self)
            env, bindir = testkernel_env(QELM_TESTKERNEL_EVENTS=notes.path)
            self.addCleanup(shutil.rmtree, bindir, True)
            runs.append((env, notes))
        for env, notes in runs:
            stand_in = notes is stand_in_events
            with self.subTest(kernel="stand-in" if stand_in else "test kernel"):
                t = self.terminal(env=env)
                t.run("QELM_matlabcall('3');")
                kernels = t.kernels()
                notes.drain()
                t.send("r = QELM_matlabcall('Pause[5]; 1<2')")
                notes.wait("evaluating" if stand_in else "started")
                t.interrupt()
                out = t.expect_prompt(10)
                self.assertIn(ERR_INTERRUPTED.encode(), out)
                t.after_interrupt()
                self.assertIn(b"r = 4", t.run("r = QELM_matlabcall('2+2')"))
                self.assertEqual(t.kernels(), kernels)

    def test_sigint_to_octave_without_a_terminal(self):
        events = KernelEvents(self)
        proc = run_octave(
            "QELM_matlabcall('a = 3');\n"
            "qelm_mark('long');\n"
            "try, QELM_matlabcall('While[True]'); e = ''; id = ''; "
            "catch err, e = err.message; id = err.identifier; end\n"
            "qelm_report('long', [], e, id);\n"
            "qelm_mark('after'); r = QELM_matlabcall('a + 1'); qelm_report('after', r, '');\n",
            env=stand_in_env(events), popen=True)
        buf = b""
        deadline = time.time() + 60
        while b"@@B long@@" not in buf and time.time() < deadline:
            line = proc.stdout.readline()
            if not line:
                break
            buf += line
        self.assertIn(b"@@B long@@", buf)
        # 'a = 3' was the first evaluation; While[True] is the second.
        events.wait("evaluating")
        events.wait("evaluating")
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        run = Run(subprocess.CompletedProcess(proc.args, proc.returncode, buf + out, err))
        self.assertError(run["long"], ERR_INTERRUPTED)
        self.assertAnswer(run["after"], "4")


# Each forked child sends its own square ten times, reports every answer
# that is not its own and its own kernels, and exits; one more child only
# exits. The parent then asks for a definition made before the forks.
FORK_SCRIPT = r"""
QELM_matlabcall('a = 17;');
qelm_report_pids('parent');
kids = [];
for k = 1:%(children)d
  pid = fork();
  if pid == 0
    wrong = {};
    for i = 1:%(calls)d
      r = '';
      try
        r = QELM_matlabcall(sprintf('%%d^2', k));
      catch err
        r = ['error: ' err.message];
      end
      if ~strcmp(r, sprintf('%%d', k^2))
        wrong{end+1} = r;
      end
    end
    p = qelm_kernel_pids();
    fputs(stdout, sprintf('@@K %%d|%%s|%%s@@\n', k, strjoin(cellfun(@(w) sprintf('%%02x', double(w)), wrong, 'UniformOutput', false), ','), ...
                          strjoin(arrayfun(@num2str, p, 'UniformOutput', false), ',')));
    fflush(stdout);
    exit(0);
  end
  kids(end+1) = pid;
end
pid = fork();
if pid == 0
  exit(0);
end
kids(end+1) = pid;
for pid = kids
  [~, status] = waitpid(pid);
  printf('@@W %%d@@\n', WEXITSTATUS(status));
end
qelm_report_pids('after');
qelm_mark('a'); r = []; e = ''; id = '';
try, r = QELM_matlabcall('a'); catch err, e = err.message; id = err.identifier; end
qelm_report('a', r, e, id);
qelm_report_pids('still');
QELM_matlabcall('close');
qelm_report_pids('closed');
"""


class Fork(E2E):
    """Octave's fork() after the module has been used: the children get their
    own kernels and the parent keeps its own."""

    CHILD = re.compile(rb"@@K (\d+)\|([0-9a-f,]*)\|([0-9,]*)@@\n")

    def run_forks(self, children, calls=10):
        """The script's run, and the kernels the children had."""
        run = run_octave(FORK_SCRIPT % {"children": children, "calls": calls})
        self.assertEqual(run.rc, 0, run.stderr)
        reports = {int(m.group(1)): m for m in self.CHILD.finditer(run.stdout)}
        self.assertEqual(sorted(reports), list(range(1, children + 1)), run.stdout)
        own = []
        for k, m in sorted(reports.items()):
            wrong = [bytes.fromhex(w.decode()) for w in m.group(2).split(b",") if w]
            self.assertEqual(wrong, [], "child %d got answers of other calls" % k)
            pids = [int(p) for p in m.group(3).split(b",") if p]
            self.assertEqual(len(pids), 1, "child %d: its own kernel, one" % k)
            own += pids
        self.assertEqual(re.findall(rb"@@W (\d+)@@", run.stdout), [b"0"] * (children + 1), run.stdout)
        return run, own

    def assertParentUntouched(self, run, own):
        parent = self.assertOneKernel(run, "parent")
        self.assertNotIn(parent, own)
        # The children's kernels went with them; the parent's is the one it had.
        self.assertEqual(run.pids["after"], [parent])
        self.assertAnswer(run["a"], "17")
        self.assertEqual(run.pids["still"], [parent])
        self.assertEqual(run.pids["closed"], [])
        self.assertEqual(wait_gone(own + [parent]), [], "a kernel outlived its Octave")

    def test_children_that_call_get_their_own_answers(self):
        self.assertParentUntouched(*self.run_forks(4))

    def test_a_child_that_only_exits_leaves_the_parents_kernel(self):
        self.assertParentUntouched(*self.run_forks(0))


class BadInput(E2E):
    def test_session_goes_on_after_each_bad_argument(self):
        s = Script().cmd("first", "1+1").pids("open")
        bad = ["5", "{'2+2'}", "struct('a', 1)", "['ab'; 'cd']", "''", "'2+2', 'x'"]
        for i, arg in enumerate(bad):
            s.call("bad%d" % i, arg).cmd("ok%d" % i, "%d+1" % i)
        s.pids("end")
        run = s.run()
        for i in range(len(bad)):
            with self.subTest(argument=bad[i]):
                self.assertAnswer(run["ok%d" % i], str(i + 1))
        self.assertEqual(run.pids["open"], run.pids["end"], "the link must survive bad arguments")

    def test_megabyte_command(self):
        n = 1 << 20
        run = (Script()
               .call("big", "['StringLength[\"' repmat('a', 1, %d) '\"]']" % n)
               .cmd("after", "2+2")
               .run())
        self.assertAnswer(run["big"], str(n))
        self.assertAnswer(run["after"], "4")

    def test_utf8_bytes_pass_through(self):
        word = "h\u00e9llo w\u00f6rld \u2713"
        run = (Script()
               .cmd("print", 'Print["%s"]' % word)
               .cmd("back", 'StringJoin["%s", "!"]' % word)
               .cmd("after", "2+2")
               .run())
        self.assertEqual(run["print"].printed, word.encode("utf-8") + b"\n")
        self.assertIn(word.encode("utf-8") + b"!", run["back"].value)
        self.assertAnswer(run["after"], "4")

    def test_embedded_line_ends(self):
        # The module exchanges CR and LF on the way in: a command joined with
        # CR reaches the kernel as two lines.
        run = (Script()
               .cmd("cr", b"a = 2;\ra^10")
               .cmd("lf", b"1 +\n2")
               .cmd("crlf", b"3 +\r\n4")
               .cmd("after", "2+2")
               .run())
        self.assertAnswer(run["cr"], "1024")
        # LF arrives as CR, and CR LF as LF CR: the kernel reads both as space.
        self.assertAnswer(run["lf"], "3")
        self.assertAnswer(run["crlf"], "7")
        self.assertAnswer(run["after"], "4")


def main():
    global OCTAVE, STAGE, TESTKERNEL
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", default="octave-cli")
    ap.add_argument("--stage", required=True)
    ap.add_argument("--testkernel", help="the C++ test kernel, for the cases that need it")
    args, rest = ap.parse_known_args()
    OCTAVE = args.octave
    STAGE = os.path.abspath(args.stage)
    TESTKERNEL = args.testkernel and os.path.abspath(args.testkernel)
    for need in [os.path.join(STAGE, "toolbox", "QELM_matlabcall.mex"),
                 os.path.join(STAGE, "bin", "MathKernel")]:
        if not os.path.exists(need):
            sys.exit("missing %s: build first" % need)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
