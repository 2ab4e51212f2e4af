#!/usr/bin/env python3
"""QELM_matlabcall.mexw32 in a 32-bit Windows process under wine: the
stand-in host qelm_mexhost.exe loads the module, which launches the Windows
test kernel from its built-in path inside a private wine prefix. LinkPeers
drives ml32i3.dll alone, through qelmlink_probe.exe, against faulty peers;
StandInHost tries the host's own promises with a probe MEX file.

    wine_e2e.py --wine WINE --wineboot WINEBOOT --host qelm_mexhost.exe
                --module QELM_matlabcall.mexw32 --mathlink ml32i3.dll
                --kernel MathKernel.exe --probe qelmlink_probe.exe
                --probe-mex qelm_probe.mexw32 --fake-mathlink fake_ml32i3.dll
                --prefix DIR [unittest args]

Every step has a deadline, so a hang fails the test instead of stalling."""
import argparse
import atexit
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "octave", "tests"))
sys.path.insert(0, HERE)
import e2e as octave_e2e  # noqa: E402  (the module's texts, shared with the Octave tests)
import check_tables  # noqa: E402  (its reader of the DLL's version resource)

ARGS = None
STEP_SECONDS = 30
KERNEL_DIR = ("drive_c", "Program Files", "Wolfram Research", "Mathematica", "6.0")
KERNEL_WIN_DIR = "C:\\Program Files\\Wolfram Research\\Mathematica\\6.0"

BANNER = octave_e2e.BANNER
CLOSED = octave_e2e.CLOSED
ENDED = octave_e2e.ENDED
NO_LINK = octave_e2e.NO_LINK
MSG_NLHS = octave_e2e.MSG_NLHS


def matlab_error(octave_message, *args):
    """The error as MATLAB 7 shows it, from the Octave tests' form (with the
    arguments of a row that is a format)."""
    text = octave_message[len(octave_e2e.PREFIX):]
    if args:
        text = text % args
    return ("??? Error using ==> QELM_matlabcall\n" + text.rstrip("\n") + "\n\n").encode()


ERR_PRHS = matlab_error(octave_e2e.ERR_PRHS)
ERR_ACTIVATE = matlab_error(octave_e2e.ERR_ACTIVATE)
ERR_OPEN = matlab_error(octave_e2e.ERR_OPEN)
IDENTIFIER = re.compile(rb"^libmex: error identifier (\S+)\r?$", re.M)
ERR_INTERRUPTED = matlab_error(octave_e2e.ERR_INTERRUPTED)
ERR_INTERRUPTED_ENDED = matlab_error(octave_e2e.ERR_INTERRUPTED_ENDED)
MATHLINK_MISSING = octave_e2e.Err("QELM_LINE_MATHLINK_MISSING")
MATHLINK_UNLOADABLE = octave_e2e.Err("QELM_LINE_MATHLINK_UNLOADABLE")
MATHLINK_INCOMPLETE = octave_e2e.Err("QELM_LINE_MATHLINK_INCOMPLETE")
MATHLINK_ON_PATH = KERNEL_WIN_DIR + "\\ml32i3.dll"
# The first of the module's MathLink calls that the fake DLL lacks.
FAKE_LACKS = "MLOpenArgcArgv"
FAKE_LOG = "fake-mathlink.log"
NOT_ASSIGNED = b'??? One or more output arguments not assigned during call to "QELM_matlabcall".\n\n'


def shown(name, text):
    """A one-row character result as the host displays it."""
    body = b"     ''\n" if text == b"" else text + b"\n"
    return name.encode() + b" =\n\n" + body + b"\n"


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env():
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.abspath(ARGS.prefix), WINEARCH="win32", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=",
               # ml32i3.dll is found on the system path, as from a Mathematica installation.
               WINEPATH=KERNEL_WIN_DIR)
    return env


def run_wine(args, seconds, input=b""):
    """Runs a Windows program to its end. Its output goes through files, not
    pipes: a console host that wine leaves behind for a moment holds a pipe
    open past the program's end, and a reader waiting for the pipe's end
    then waits for that host."""
    with tempfile.TemporaryFile() as stdin, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        stdin.write(input)
        stdin.seek(0)
        proc = subprocess.Popen([ARGS.wine] + args, env=wine_env(), stdin=stdin, stdout=out, stderr=err)
        try:
            proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(proc.args, proc.returncode, out.read(), err.read())


def kernel_path():
    return os.path.join(ARGS.prefix, *KERNEL_DIR, "MathKernel.exe")


def make_prefix():
    """A private prefix with the kernel and ml32i3.dll at the installation's place."""
    prefix = os.path.abspath(ARGS.prefix)
    # Wine writes the registry files only when its server leaves, so a stamp
    # of our own says the prefix is made.
    stamp = os.path.join(prefix, "qelm-prefix-made")
    if not os.path.exists(stamp):
        subprocess.run([ARGS.wineboot, "-i"], env=wine_env(), check=True, timeout=180,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(stamp, "w") as f:
            f.write("made by wineboot -i\n")
    kdir = os.path.dirname(kernel_path())
    os.makedirs(kdir, exist_ok=True)
    shutil.copy(ARGS.kernel, kernel_path())
    shutil.copy(ARGS.mathlink, os.path.join(kdir, "ml32i3.dll"))


def wineserver():
    return shutil.which("wineserver") or os.path.join(os.path.dirname(ARGS.wine), "wineserver")


def start_wine_services():
    """Wine's own services start with the first program of a prefix and keep
    that program's standard handles open for as long as they run: started
    from a test's host, they would hold its pipes past its end. Started here,
    with none of ours, and kept by a server that waits for the next program,
    they serve the whole run; the run's end ends them."""
    quiet = dict(env=wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    subprocess.run([wineserver(), "-k"], timeout=60, **quiet)
    subprocess.run([wineserver(), "-p%d" % (2 * STEP_SECONDS)], check=True, timeout=60, **quiet)
    subprocess.run([ARGS.wineboot], check=True, timeout=180, **quiet)
    atexit.register(subprocess.run, [wineserver(), "-k"], timeout=60, **quiet)


def kernels():
    """Pids of the test kernels running in this prefix."""
    prefix = ("WINEPREFIX=" + os.path.abspath(ARGS.prefix)).encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/stat" % entry) as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        # Wine shows a Windows process's command line as it was given.
        if cmdline.startswith(KERNEL_WIN_DIR.encode() + b"\\MathKernel") and prefix in environ \
                and state not in ("Z", "X"):
            found.append(int(entry))
    return sorted(found)


def wait_kernels(want_none, seconds=STEP_SECONDS):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = kernels()
        if bool(found) != want_none:
            return found
        time.sleep(0.05)
    return kernels()


class Host:
    """qelm_mexhost.exe fed line by line; each step waits for its own marker."""

    def __init__(self, module=None, cwd=None, **env):
        self.proc = subprocess.Popen([ARGS.wine, ARGS.host, win_path(module or ARGS.module)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=dict(wine_env(), **env), cwd=cwd)
        self.buf = b""
        self.steps = 0
        self.stderr = b""
        self.err_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self.err_reader.start()

    def _read_stderr(self):
        self.stderr = self.proc.stderr.read()

    def _read_until(self, marker, deadline):
        fd = self.proc.stdout.fileno()
        while marker not in self.buf:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("no %r within %d s; output so far:\n%s" % (
                    marker, STEP_SECONDS, self.buf.decode("utf-8", "replace")))
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    raise AssertionError("host ended before %r; output:\n%s\nstderr:\n%s" % (
                        marker, self.buf.decode("utf-8", "replace"),
                        self.stderr.decode("utf-8", "replace")))
                self.buf += chunk

    def step(self, line, seconds=STEP_SECONDS):
        """What the host shows for one line, without its echo."""
        self.steps += 1
        marker = "@@step %d" % self.steps
        self.proc.stdin.write(("%s\ndisp('%s')\n" % (line, marker)).encode())
        self.proc.stdin.flush()
        end = (">> disp('%s')\n%s\n" % (marker, marker)).encode()
        self._read_until(end, time.time() + seconds)
        text, self.buf = self.buf.split(end, 1)
        echo = (">> %s\n" % line).encode()
        assert text.startswith(echo), text
        return text[len(echo):]

    def finish(self, seconds=STEP_SECONDS):
        """Ends the input; what the host shows until it exits, and its status."""
        self.proc.stdin.close()
        deadline = time.time() + seconds
        fd = self.proc.stdout.fileno()
        while True:
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError("host did not exit within %d s" % seconds)
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 65536)
                if not chunk:
                    break
                self.buf += chunk
        self.proc.wait(timeout=max(1, deadline - time.time()))
        self.err_reader.join(timeout=5)
        return self.buf, self.proc.returncode

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=STEP_SECONDS)
        self.err_reader.join(timeout=5)
        # A reader still blocked holds its file's lock: closing that file
        # here would wait for it.
        files = [self.proc.stdin, self.proc.stdout]
        if not self.err_reader.is_alive():
            files.append(self.proc.stderr)
        for f in files:
            if not f.closed:
                f.close()


class WineCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.hosts = []

    def tearDown(self):
        for h in self.hosts:
            h.close()
        # Anything the test launched and left behind is ended here, by pid.
        for pid in kernels():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def host(self, module=None, cwd=None, **env):
        h = Host(module, cwd, **env)
        self.hosts.append(h)
        return h

    def scratch(self):
        """An empty folder of this build, removed after the test."""
        folder = tempfile.mkdtemp(prefix="scratch-", dir=os.path.dirname(os.path.abspath(ARGS.prefix)))
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def assertFinished(self, host, tail=b"", identifiers=()):
        """The host's last output and clean exit; the identifiers of the
        errors the module raised, in order, as the stand-in libmex notes them."""
        out, rc = host.finish()
        self.assertEqual(out, tail)
        self.assertEqual(rc, 0, host.stderr.decode("utf-8", "replace"))
        self.assertEqual([i.decode() for i in IDENTIFIER.findall(host.stderr)], list(identifiers))

    def one_kernel(self):
        found = wait_kernels(want_none=False)
        self.assertEqual(len(found), 1, found)
        return found[0]


class Session(WineCase):
    def test_session(self):
        h = self.host()
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        first = self.one_kernel()
        with open("/proc/%d/cmdline" % first, "rb") as f:
            cmdline = f.read().replace(b"\0", b" ")
        self.assertIn(KERNEL_WIN_DIR.encode() + b"\\MathKernel", cmdline)
        self.assertIn(b"-mathlink", cmdline)

        self.assertEqual(h.step("r = QELM_matlabcall('x=5;')"), shown("r", b""))
        self.assertEqual(h.step("r = QELM_matlabcall('Print[hello]')"), b"hello\n" + shown("r", b""))
        self.assertEqual(h.step("QELM_matlabcall('help');"), BANNER)
        self.assertEqual(h.step("r = QELM_matlabcall('3+4')"), shown("r", b"7"))

        self.assertEqual(h.step("QELM_matlabcall('close');"), CLOSED)
        self.assertEqual(wait_kernels(want_none=True), [])
        self.assertEqual(h.step("r = QELM_matlabcall('1+1')"), shown("r", b"2"))
        self.assertNotEqual(self.one_kernel(), first)

        self.assertEqual(h.step("clear QELM_matlabcall"), CLOSED)
        self.assertEqual(wait_kernels(want_none=True), [], "kernel outlived the module")
        self.assertFinished(h)

    def test_argument_faults_leave_the_host_going(self):
        h = self.host()
        for line, expected in [
            ("[a, b] = QELM_matlabcall('2+2')", MSG_NLHS + NOT_ASSIGNED),
            ("r = QELM_matlabcall(5)", ERR_PRHS),
            ("r = QELM_matlabcall('2+2')", shown("r", b"4")),
        ]:
            with self.subTest(line=line):
                self.assertEqual(h.step(line), expected)
        self.assertFinished(h, CLOSED, [octave_e2e.ERR_PRHS.identifier])
        self.assertEqual(wait_kernels(want_none=True), [], "kernel outlived the host")

    def test_the_file_version_is_the_banner_s(self):
        h = self.host()
        banner = h.step("QELM_matlabcall('help');").decode()
        self.assertFinished(h)
        with open(ARGS.module, "rb") as f:
            fixed, strings = check_tables.Image(f.read()).version_info()
        self.assertIn("Version %s " % strings["FileVersion"], banner)


class KernelFaults(WineCase):
    def test_kernel_killed_between_calls(self):
        h = self.host()
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        first = self.one_kernel()
        os.kill(first, signal.SIGKILL)
        self.assertEqual(wait_kernels(want_none=True), [])
        # The call that finds the kernel gone closes the link and says so;
        # a close then finds no link, and the next command launches anew.
        self.assertEqual(h.step("r = QELM_matlabcall('3+3')"), ENDED + ERR_ACTIVATE)
        self.assertEqual(kernels(), [])
        self.assertEqual(h.step("QELM_matlabcall('close');"), NO_LINK)
        self.assertEqual(h.step("r = QELM_matlabcall('4+4')"), shown("r", b"8"))
        self.assertNotEqual(self.one_kernel(), first)
        self.assertFinished(h, CLOSED, [octave_e2e.ERR_ACTIVATE.identifier])

    def test_no_kernel_at_the_built_in_path(self):
        aside = kernel_path() + ".aside"
        os.rename(kernel_path(), aside)
        try:
            h = self.host()
            for _ in range(2):
                # What was tried, and why, before the open error.
                self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), octave_e2e.LAUNCH_NOT_FOUND + ERR_OPEN)
            self.assertEqual(kernels(), [])
            self.assertFinished(h, identifiers=[octave_e2e.ERR_OPEN.identifier] * 2)
        finally:
            os.rename(aside, kernel_path())

    def test_no_mathlink_on_the_path(self):
        dll = os.path.join(os.path.dirname(kernel_path()), "ml32i3.dll")
        log = os.path.join(os.path.dirname(dll), FAKE_LOG)
        with open(ARGS.fake_mathlink, "rb") as f:
            fake = f.read()
        for label, stand_in, expected in [
                ("missing", None, matlab_error(MATHLINK_MISSING)),
                ("not a DLL", b"MZ not a program", matlab_error(MATHLINK_UNLOADABLE, MATHLINK_ON_PATH)),
                # A DLL of that name without MathLink's calls: named, freed,
                # and looked for again, never the delay-load helper's crash.
                ("not MathLink", fake, matlab_error(MATHLINK_INCOMPLETE, MATHLINK_ON_PATH, FAKE_LACKS))]:
            with self.subTest(label):
                os.rename(dll, dll + ".aside")
                try:
                    if stand_in is not None:
                        with open(dll, "wb") as f:
                            f.write(stand_in)
                    h = self.host()
                    # The module loads; help needs no MathLink, and each
                    # command gives one error saying what is wrong and what to do.
                    self.assertEqual(h.step("QELM_matlabcall('help');"), BANNER)
                    for _ in range(2):
                        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), expected)
                    self.assertEqual(h.step("QELM_matlabcall('close');"), NO_LINK)
                    self.assertEqual(kernels(), [])
                    if stand_in is fake:
                        with open(log) as f:
                            self.assertEqual(f.read(), "loaded\nfreed\n" * 2)
                finally:
                    if os.path.exists(dll + ".aside"):
                        os.replace(dll + ".aside", dll)
                    if os.path.exists(log):
                        os.remove(log)
                # Found again, it is used without a restart of the host.
                self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
                identifier = (MATHLINK_MISSING if stand_in is None else MATHLINK_UNLOADABLE).identifier
                self.assertFinished(h, CLOSED, [identifier] * 2)

    def test_host_killed_mid_session(self):
        h = self.host()
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        self.one_kernel()
        h.proc.kill()
        h.proc.wait(timeout=STEP_SECONDS)
        self.assertEqual(wait_kernels(want_none=True), [], "kernel outlived a killed host")


class MathLinkSearch(WineCase):
    """Where the module looks for ml32i3.dll: its own folder, the system
    folder, then PATH's absolute folders; never the current folder as such.
    The fake DLL notes in its log when it is loaded."""

    SYSTEM_DIR = ("drive_c", "windows", "system32")

    def fake_in(self, folder, name="ml32i3.dll"):
        os.makedirs(folder, exist_ok=True)
        shutil.copy(ARGS.fake_mathlink, os.path.join(folder, name))
        return os.path.join(folder, FAKE_LOG)

    def answers(self, expected, identifiers=(), **host):
        h = self.host(**host)
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), expected)
        self.assertFinished(h, CLOSED if not identifiers else b"", identifiers)

    def test_a_dll_in_the_current_folder_never_runs(self):
        here = self.scratch()
        log = self.fake_in(here)
        # Mathematica's copy on PATH answers.
        self.answers(shown("r", b"4"), cwd=here)
        # Named on PATH by no absolute folder, it is not found at all.
        self.fake_in(os.path.join(here, "sub"))
        for path in [";", ".", ".\\", "sub", ";.;sub;", "\\", "Z:sub"]:
            with self.subTest(PATH=path):
                self.answers(matlab_error(MATHLINK_MISSING), [MATHLINK_MISSING.identifier], cwd=here,
                             WINEPATH=path)
        self.assertFalse(os.path.exists(log), "the current folder's ml32i3.dll was loaded")
        self.assertFalse(os.path.exists(os.path.join(here, "sub", FAKE_LOG)))

    def test_the_module_s_folder_comes_first(self):
        # The module beside Mathematica's copy, the fake one on PATH.
        toolbox = self.scratch()
        module = os.path.join(toolbox, os.path.basename(ARGS.module))
        shutil.copy(ARGS.module, module)
        shutil.copy(ARGS.mathlink, os.path.join(toolbox, "ml32i3.dll"))
        elsewhere = self.scratch()
        log = self.fake_in(elsewhere)
        self.answers(shown("r", b"4"), module=module, WINEPATH=win_path(elsewhere))
        self.assertFalse(os.path.exists(log))

    def test_the_system_folder_comes_before_path(self):
        system = os.path.join(ARGS.prefix, *self.SYSTEM_DIR)
        log = self.fake_in(system)
        try:
            self.answers(matlab_error(MATHLINK_INCOMPLETE, "C:\\windows\\system32\\ml32i3.dll", FAKE_LACKS),
                         [MATHLINK_INCOMPLETE.identifier])
        finally:
            os.remove(os.path.join(system, "ml32i3.dll"))
            if os.path.exists(log):
                os.remove(log)

    def test_path_entries_of_every_shape(self):
        # Passed over: one too long for a Windows path (never cut short to
        # fit), a folder without the DLL, a folder of that name. Taken: one
        # with a trailing separator, one with slashes.
        here = self.scratch()
        os.makedirs(os.path.join(here, "ml32i3.dll"))
        for path in ["C:\\" + "x" * 300 + ";" + KERNEL_WIN_DIR,
                     "C:\\windows;" + win_path(here) + ";" + KERNEL_WIN_DIR,
                     KERNEL_WIN_DIR + "\\",
                     KERNEL_WIN_DIR.replace("\\", "/")]:
            with self.subTest(PATH=path[:60]):
                self.answers(shown("r", b"4"), WINEPATH=path)


class Interrupts(WineCase):
    """Ctrl-C through libut's pending interrupt, pressed by the host's ctrlc."""

    def test_ctrl_c_aborts_the_evaluation_and_the_kernel_stays(self):
        h = self.host()
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        first = self.one_kernel()
        for command in ["While[True]", "Pause[60]"]:
            with self.subTest(command=command):
                self.assertEqual(h.step("ctrlc 300"), b"")
                self.assertEqual(h.step("r = QELM_matlabcall('%s')" % command), ERR_INTERRUPTED)
                # The same kernel, in step: the next command gets its own answer.
                self.assertEqual(h.step("r = QELM_matlabcall('3+4')"), shown("r", b"7"))
                self.assertEqual(kernels(), [first])
        self.assertFinished(h, CLOSED, [octave_e2e.ERR_INTERRUPTED.identifier] * 2)

    def test_a_kernel_deaf_to_the_abort_is_ended_after_the_bound(self):
        h = self.host(QELM_TESTKERNEL_ABORT="ignore")
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        first = self.one_kernel()
        self.assertEqual(h.step("ctrlc 200"), b"")
        started = time.time()
        self.assertEqual(h.step("r = QELM_matlabcall('While[True]')"), ENDED + ERR_INTERRUPTED_ENDED)
        self.assertGreaterEqual(time.time() - started, 5.0)
        self.assertEqual(wait_kernels(want_none=True), [])
        self.assertEqual(h.step("r = QELM_matlabcall('1+1')"), shown("r", b"2"))
        self.assertNotEqual(self.one_kernel(), first)
        self.assertFinished(h, CLOSED, [octave_e2e.ERR_INTERRUPTED_ENDED.identifier])


class LinkPeers(WineCase):
    """ml32i3.dll against the test kernel's faulty behaviours."""

    def probe_lines(self, behaviour, mode, seconds=STEP_SECONDS):
        command = '"%s\\MathKernel" %s' % (KERNEL_WIN_DIR, behaviour)
        r = run_wine([ARGS.probe, command, mode], seconds)
        self.assertEqual(r.returncode, 0, r)
        return r.stdout.decode().splitlines()

    def probe(self, behaviour, mode, seconds=STEP_SECONDS):
        """The probe's lines, as {step: (result, error, ms)} and the packets."""
        steps, packets = {}, []
        for line in self.probe_lines(behaviour, mode, seconds):
            words = line.split()
            if words[0] == "packet" and words[2].startswith('"'):
                packets.append(line)
            elif words[0] in ("open", "activate", "send", "packet"):
                fields = dict(w.split("=") for w in words[2:])
                steps[words[0]] = (int(words[1]), int(fields.get("error", fields.get("err"))),
                                   int(fields["ms"]))
            elif words[0] == "close":
                steps["close"] = (0, 0, int(words[1].split("=")[1]))
            elif words[0] == "own":
                steps["own"] = words[1:]
        return steps, packets

    def test_a_kernel_answers_and_leaves_at_close(self):
        steps, packets = self.probe("-mathlink", "talk")
        self.assertEqual(steps["activate"][:2], (1, 0))
        self.assertEqual(packets[-1].split()[1:3], ["4", '"4"'], packets)
        self.assertLess(steps["close"][2], 1900, "it leaves at the end of its input, before the grace ends")
        self.assertEqual(kernels(), [])

    def test_no_hang_in_the_handshake(self):
        for behaviour in ["silent", "garbage", "exit"]:
            with self.subTest(behaviour=behaviour):
                steps, _ = self.probe(behaviour, "read")
                self.assertEqual(steps["open"][:2], (1, 0))
                self.assertEqual(steps["activate"][:2], (0, 1), "MLEDEAD")
                self.assertLess(steps["activate"][2], 15000)
                self.assertEqual(wait_kernels(want_none=True), [])

    def test_a_broken_stream_kills_the_link(self):
        # midpacket dies inside a string once it has a packet; overlimit
        # announces a string beyond the library's bound.
        for behaviour in ["midpacket", "overlimit"]:
            with self.subTest(behaviour=behaviour):
                steps, packets = self.probe(behaviour, "talk")
                self.assertEqual(steps["activate"][:2], (1, 0))
                self.assertEqual(packets, [])
                self.assertEqual(steps["packet"][1], 1, "MLEDEAD")
                self.assertEqual(wait_kernels(want_none=True), [])

    def test_a_yield_function_ends_a_wait_and_the_link_goes_on(self):
        lines = self.probe_lines("-mathlink", "yield")
        words = [line.split() for line in lines]
        ms = lambda w: int(w[-1].split("=")[1])
        armed = next(w for w in words if w[0] == "setyield")
        waited = next(w for w in words if w[0] == "packet" and w[1] == "0")
        self.assertEqual(waited[2], "error=%d" % 25, lines)  # MLEABORT
        # Called while the wait lasts, about every 40 ms: five calls take a while.
        self.assertGreaterEqual(ms(waited) - ms(armed), 150, lines)
        self.assertIn(["yields", "5"], words, lines)
        self.assertEqual(next(w for w in words if w[0] == "clear")[1], "1", lines)
        self.assertEqual(lines[-2].split()[1:3], ["4", '"4"'], lines)

    def test_only_the_pipe_is_inherited(self):
        # The probe holds inheritable handles of its own; the kernel lists
        # the inheritable handles it has (an inherited one keeps its value),
        # then its standard input and output.
        steps, packets = self.probe("fds", "read")
        self.assertEqual(len(packets), 1, packets)
        report = packets[0].split('"')[1]
        handles, std = report.split(" std=")
        handles = set(handles.split())
        self.assertLessEqual(set(std.split(",")), handles, report)
        self.assertEqual(handles & set(steps["own"]), set(), report)

    def test_close_ends_a_program_deaf_to_its_input(self):
        steps, _ = self.probe("silent", "close")
        self.assertGreaterEqual(steps["close"][2], 1500, "the grace comes first")
        self.assertLess(steps["close"][2], 10000)
        self.assertEqual(kernels(), [])

    def test_a_dead_host_takes_its_program_along(self):
        command = '"%s\\MathKernel" silent' % KERNEL_WIN_DIR
        proc = subprocess.Popen([ARGS.wine, ARGS.probe, command, "hold"], env=wine_env(),
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            line = b""
            deadline = time.time() + STEP_SECONDS
            while b"holding" not in line and time.time() < deadline:
                ready, _, _ = select.select([proc.stdout], [], [], deadline - time.time())
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    line += chunk
            self.assertIn(b"holding", line)
            self.one_kernel()
        finally:
            proc.kill()
            proc.wait(timeout=STEP_SECONDS)
            proc.stdout.close()
        self.assertEqual(wait_kernels(want_none=True), [], "the job must end the program")

    def test_each_platform_call_of_a_session_fails_cleanly(self):
        # qelmlink_faults.exe (built beside the probe) fails the library's
        # calls one at a time and checks each session's error, processes and
        # handles itself. A text larger than the pipe holds makes the writes
        # wait and the reads take several turns.
        faults = os.path.join(os.path.dirname(os.path.abspath(ARGS.probe)), "qelmlink_faults.exe")
        command = '"%s\\MathKernel" -mathlink' % KERNEL_WIN_DIR
        for extra, failing_steps in [([], {"open", "activate", "read"}),
                                     (["large"], {"open", "activate", "put", "read"})]:
            with self.subTest(text=extra or ["2+2"]):
                r = run_wine([faults, command] + extra, 300)
                lines = r.stdout.decode().splitlines()
                self.assertEqual([line for line in lines if line.startswith("problem")], [])
                self.assertEqual(r.returncode, 0, lines[:1] + [r.stderr.decode("utf-8", "replace")])
                # Where each session ended: the failures reach past the open,
                # and calls with a fallback let some sessions reach the reply.
                ended = {line.split()[3] for line in lines if line.startswith("call ")}
                self.assertLessEqual(failing_steps | {"reply"}, ended, lines)
                self.assertEqual(kernels(), [])



class StandInHost(WineCase):
    """What the module relies on from qelm_mexhost.exe, libmex and libmx."""

    def run_probe(self, lines):
        r = run_wine([ARGS.host, win_path(ARGS.probe_mex)], STEP_SECONDS,
                     input="".join(line + "\n" for line in lines).encode())
        return r.stdout, r.returncode, r.stderr.decode("utf-8", "replace")

    def test_error_ends_the_call_and_exit_function_runs_at_clear(self):
        out, rc, err = self.run_probe(["qelm_probe('atexit');", "qelm_probe('error')",
                                       "r = qelm_probe('hold')", "clear", "qelm_probe('atexit');"])
        self.assertEqual(out, b">> qelm_probe('atexit');\n"
                              b">> qelm_probe('error')\n??? Error using ==> qelm_probe\nprobe error\n\n"
                              b">> r = qelm_probe('hold')\n" + shown("r", b"held") +
                              b">> clear\nbye\n"
                              b">> qelm_probe('atexit');\nbye\n")
        self.assertEqual(rc, 0, err)

    def test_ctrlc_presses_during_the_call_and_a_pending_one_is_reported(self):
        # The probe waits for the pending interrupt and leaves it set.
        out, rc, err = self.run_probe(["ctrlc 200", "r = qelm_probe('ctrlc')", "r = qelm_probe('ctrlc')"])
        self.assertEqual(out, b">> ctrlc 200\n>> r = qelm_probe('ctrlc')\n" + shown("r", b"pressed") +
                              b"??? Operation terminated by user during ==> qelm_probe\n\n"
                              b">> r = qelm_probe('ctrlc')\n" + shown("r", b"not pressed"))
        self.assertEqual(rc, 0, err)

    def test_a_call_s_memory_is_reclaimed_when_it_ends(self):
        for first in ["r = qelm_probe('hold');", "qelm_probe('error');"]:
            with self.subTest(first=first):
                out, rc, err = self.run_probe([first, "qelm_probe('free');"])
                self.assertEqual(rc, 3, out)
                self.assertIn("mxFree was given a block that mxMalloc did not hand out", err)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    for name in ("wine", "wineboot", "host", "module", "mathlink", "kernel", "probe", "probe-mex",
                 "fake-mathlink", "prefix"):
        p.add_argument("--" + name, required=True)
    ARGS, rest = p.parse_known_args()
    make_prefix()
    start_wine_services()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
