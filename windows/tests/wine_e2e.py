#!/usr/bin/env python3
"""QELM_matlabcall.mexw32 in a 32-bit Windows process under wine: the
stand-in host qelm_mexhost.exe loads the module, which launches the Windows
test kernel from its built-in path inside a private wine prefix.

    wine_e2e.py --wine WINE --wineboot WINEBOOT --host qelm_mexhost.exe
                --module QELM_matlabcall.mexw32 --mathlink ml32i3.dll
                --kernel MathKernel.exe --prefix DIR [unittest args]

Every step has a deadline, so a hang fails the test instead of stalling."""
import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "octave", "tests"))
import e2e as octave_e2e  # noqa: E402  (the module's texts, shared with the Octave tests)

ARGS = None
STEP_SECONDS = 30
KERNEL_DIR = ("drive_c", "Program Files", "Wolfram Research", "Mathematica", "6.0")
KERNEL_WIN_DIR = "C:\\Program Files\\Wolfram Research\\Mathematica\\6.0"

BANNER = octave_e2e.BANNER
CLOSED = octave_e2e.CLOSED
MSG_NLHS = octave_e2e.MSG_NLHS


def matlab_error(octave_message):
    """The error as MATLAB 7 shows it, from the Octave tests' form."""
    text = octave_message[len(octave_e2e.PREFIX):]
    return ("??? Error using ==> QELM_matlabcall\n" + text.rstrip("\n") + "\n\n").encode()


ERR_PRHS = matlab_error(octave_e2e.ERR_PRHS)
ERR_ACTIVATE = matlab_error(octave_e2e.ERR_ACTIVATE)
ERR_OPEN = matlab_error(octave_e2e.ERR_OPEN)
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


def kernel_path():
    return os.path.join(ARGS.prefix, *KERNEL_DIR, "MathKernel.exe")


def make_prefix():
    """A private prefix with the kernel and ml32i3.dll at the installation's place."""
    prefix = os.path.abspath(ARGS.prefix)
    if not os.path.exists(os.path.join(prefix, "system.reg")):
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run([ARGS.wineboot, "-i"], env=wine_env(), check=True, timeout=180,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    kdir = os.path.dirname(kernel_path())
    os.makedirs(kdir, exist_ok=True)
    shutil.copy(ARGS.kernel, kernel_path())
    shutil.copy(ARGS.mathlink, os.path.join(kdir, "ml32i3.dll"))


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
        if b"\\MathKernel" in cmdline and prefix in environ and state not in ("Z", "X"):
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

    def __init__(self):
        self.proc = subprocess.Popen([ARGS.wine, ARGS.host, win_path(ARGS.module)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=wine_env())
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
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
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

    def host(self):
        h = Host()
        self.hosts.append(h)
        return h

    def assertFinished(self, host, tail=b""):
        out, rc = host.finish()
        self.assertEqual(out, tail)
        self.assertEqual(rc, 0, host.stderr.decode("utf-8", "replace"))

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
        self.assertFinished(h, CLOSED)
        self.assertEqual(wait_kernels(want_none=True), [], "kernel outlived the host")


class KernelFaults(WineCase):
    def test_kernel_killed_between_calls(self):
        h = self.host()
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        first = self.one_kernel()
        os.kill(first, signal.SIGKILL)
        self.assertEqual(wait_kernels(want_none=True), [])
        self.assertEqual(h.step("r = QELM_matlabcall('3+3')"), ERR_ACTIVATE)
        self.assertEqual(h.step("QELM_matlabcall('close');"), CLOSED)
        self.assertEqual(h.step("r = QELM_matlabcall('4+4')"), shown("r", b"8"))
        self.assertNotEqual(self.one_kernel(), first)
        self.assertFinished(h, CLOSED)

    def test_no_kernel_at_the_built_in_path(self):
        aside = kernel_path() + ".aside"
        os.rename(kernel_path(), aside)
        try:
            h = self.host()
            for _ in range(2):
                self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), ERR_OPEN)
            self.assertEqual(kernels(), [])
            self.assertFinished(h)
        finally:
            os.rename(aside, kernel_path())

    def test_host_killed_mid_session(self):
        h = self.host()
        self.assertEqual(h.step("r = QELM_matlabcall('2+2')"), shown("r", b"4"))
        self.one_kernel()
        h.proc.kill()
        h.proc.wait(timeout=STEP_SECONDS)
        self.assertEqual(wait_kernels(want_none=True), [], "kernel outlived a killed host")


def main():
    global ARGS
    p = argparse.ArgumentParser()
    for name in ("wine", "wineboot", "host", "module", "mathlink", "kernel", "prefix"):
        p.add_argument("--" + name, required=True)
    ARGS, rest = p.parse_known_args()
    make_prefix()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
