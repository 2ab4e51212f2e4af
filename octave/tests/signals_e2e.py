#!/usr/bin/env python3
"""The host's end while a call waits, through octave-cli: a host asked to
quit (SIGTERM, SIGHUP) quits, and a host killed outright (SIGKILL) takes the
kernel's whole process group with it. Run against both kernels.

    signals_e2e.py --octave octave-cli --stage BUILD/stage --testkernel KERNEL [unittest args]

Each case starts octave-cli in a folder of its own (a quitting Octave saves
its workspace there), waits until the kernel is evaluating, sends the
signal, and looks at what is left: Octave's descendants, taken before the
signal, and their process groups."""
import argparse
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from e2e import KernelEvents  # the kernels' sync points, as the other terminal tests read them

OCTAVE = "octave-cli"
STAGE = None
TESTKERNEL = None

# A host asked to quit is gone within this many seconds of the signal.
QUIT_BOUND_S = 7.0
# A request to quit sends no abort: a kernel that would ignore one is ended
# by the close at Octave's exit, within the same bound.
QUIT_BOUND_IGNORED_ABORT_S = QUIT_BOUND_S
# A kernel's group ends this soon after its host was killed outright.
ORPHAN_BOUND_S = 3.0
INTERRUPTED = b"QELM_matlabcall - interrupted"


def proc_stat(pid):
    """(ppid, pgid, state) of a process, or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            line = f.read()
    except OSError:
        return None
    fields = line[line.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[2]), fields[0]


def alive(pid):
    """Running, not a zombie nobody reaps (orphans here may never be)."""
    st = proc_stat(pid)
    return st is not None and st[2] not in ("Z", "X")


def all_pids():
    return [int(d) for d in os.listdir("/proc") if d.isdigit()]


def descendants(root):
    """Every process below root now, with its process group."""
    found = {}
    frontier = {root}
    while frontier:
        below = set()
        for pid in all_pids():
            st = proc_stat(pid)
            if st and st[0] in frontier and pid not in found:
                found[pid] = st[1]
                below.add(pid)
        frontier = below
    return found


def survivors(pids, groups):
    """What still runs of pids, or in one of groups."""
    left = {p for p in pids if alive(p)}
    for pid in all_pids():
        st = proc_stat(pid)
        if st and st[1] in groups and alive(pid):
            left.add(pid)
    return left


def wait_until_none(pids, groups, bound):
    deadline = time.monotonic() + bound
    while True:
        left = survivors(pids, groups)
        if not left or time.monotonic() > deadline:
            return left
        time.sleep(0.01)


class Host:
    """octave-cli running one script (a file, so that it runs as a script
    does, not as one --eval line), or typed at in a pseudo-terminal of its
    own, with a kernel found first on PATH."""

    def __init__(self, script, kernel_dir, env=None, terminal=False):
        self.dir = tempfile.mkdtemp(prefix="qelm-signals-")
        full_env = dict(os.environ)
        full_env["PATH"] = kernel_dir + os.pathsep + full_env.get("PATH", "")
        full_env.update(env or {})
        argv = [OCTAVE, "--no-history", "--norc", "--quiet", "--path", os.path.join(STAGE, "toolbox")]
        self.out = b""
        self.returncode = None
        if terminal:
            argv.append("--no-line-editing")
            self.pid, self.fd = pty.fork()
            if self.pid == 0:
                os.chdir(self.dir)
                os.execvpe(argv[0], argv, full_env)
            self.proc = None
            os.write(self.fd, script.encode() + b"\n")
            return
        path = os.path.join(self.dir, "qelm_script.m")
        with open(path, "w") as f:
            f.write(script + "\n")
        self.proc = subprocess.Popen(
            argv + [path], cwd=self.dir, env=full_env, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        self.fd = self.proc.stdout.fileno()

    def _read(self, left):
        ready, _, _ = select.select([self.fd], [], [], max(left, 0))
        if not ready:
            return None
        try:
            return os.read(self.fd, 4096)
        except OSError:  # a terminal whose other side has gone
            return b""

    def read_until(self, text, bound=20.0):
        deadline = time.monotonic() + bound
        while text not in self.out:
            data = self._read(deadline - time.monotonic())
            if data is None:
                raise AssertionError("no %r within %ss; so far: %r" % (text, bound, self.out))
            if not data:
                raise AssertionError("octave ended before %r: %r" % (text, self.out))
            self.out += data

    def send_line(self):
        self.proc.stdin.write(b"\n")
        self.proc.stdin.flush()

    def send_signal(self, sig):
        os.kill(self.pid, sig)

    def wait(self, bound):
        """Seconds until octave-cli has ended, at most bound (then it is killed)."""
        start = time.monotonic()
        deadline = start + bound
        while self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                self.returncode = -signal.SIGKILL
                break
            data = self._read(0.01)
            if data:
                self.out += data
        took = time.monotonic() - start
        while True:
            data = self._read(0)
            if not data:
                break
            self.out += data
        if self.proc is not None:
            self.proc.returncode = self.returncode
        return took

    def workspace(self):
        """What Octave saved on its way out, or None."""
        try:
            with open(os.path.join(self.dir, "octave-workspace"), "rb") as f:
                return f.read()
        except OSError:
            return None

    def close(self):
        if self.returncode is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
            self.returncode = -signal.SIGKILL
        if self.proc is not None:
            self.proc.communicate()
        else:
            os.close(self.fd)
        shutil.rmtree(self.dir, ignore_errors=True)


def test_kernel_dir(parent, wrapper=None):
    """A folder holding MathKernel: the test kernel itself, or a script that
    runs it with another behaviour."""
    path = os.path.join(parent, "MathKernel")
    if wrapper is None:
        os.symlink(TESTKERNEL, path)
    else:
        with open(path, "w") as f:
            f.write('#!/bin/sh\nexec "%s" %s\n' % (TESTKERNEL, wrapper))
        os.chmod(path, 0o755)
    return parent


# What Octave itself says when a quit request ends it (it says the same
# during its own pause()), and the status it then leaves with.
QUIT_SAID = {signal.SIGTERM: b"fatal: caught signal Terminated -- stopping myself...\n",
             signal.SIGHUP: b"fatal: caught signal Hangup -- stopping myself...\n"}
QUIT_STATUS = 1
SAVED = b"save to 'octave-workspace' complete\n"
# Set before the call: the saved workspace holds it.
DEFINED = "qelm_defined = 4217;"


class QuitWhileWaiting(unittest.TestCase):
    """SIGTERM or SIGHUP to octave-cli while a call waits for the kernel:
    Octave quits as it does without the module, wherever the call stands."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qelm-kernel-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def quit_while_waiting(self, sig, call, kernel, env=None, terminal=False, bound=QUIT_BOUND_S, said=True):
        """Runs the Octave code call, which sends the kernel a command, and
        sends sig once the kernel evaluates it; checks that Octave ends
        within bound as it ends on that signal, its workspace saved, and
        leaves no process behind. Octave's own words on it are missing
        (said=False) where evalc takes them, as it does in plain Octave."""
        events = KernelEvents(self)
        env = dict(env or {})
        if kernel == "test":
            env["QELM_TESTKERNEL_EVENTS"] = events.path
            kernel_dir = test_kernel_dir(tempfile.mkdtemp(dir=self.tmp))
            started = "started"
        else:
            env["QELM_KERNEL_EVENTS"] = events.path
            kernel_dir = os.path.join(STAGE, "bin")
            started = "evaluating"
        script = DEFINED + " " + call + "; disp(['carried' ' on'])"
        host = Host(script, kernel_dir, env, terminal=terminal)
        self.addCleanup(host.close)
        events.wait(started)
        below = descendants(host.pid)
        self.assertTrue(below, "no kernel was started")
        groups = set(below.values()) - {os.getpgid(host.pid)}
        host.send_signal(sig)
        took = host.wait(bound + 5)
        self.assertLess(took, bound, host.out)
        out = host.out.replace(b"\r\n", b"\n")
        self.assertEqual(host.returncode, QUIT_STATUS, out)
        if said:
            self.assertIn(QUIT_SAID[sig], out)
            self.assertIn(SAVED, out)
        self.assertNotIn(b"carried on", out)
        self.assertNotIn(INTERRUPTED, out)
        self.assertIn(b"qelm_defined", host.workspace() or b"", out)
        left = wait_until_none(set(below), groups, ORPHAN_BOUND_S)
        self.assertEqual(left, set(), "left behind by %r" % host.out)

    def test_a_script_quits(self):
        for sig, command, kernel in [(signal.SIGTERM, "While[True]", "test"),
                                     (signal.SIGTERM, "While[True]", "standin"),
                                     (signal.SIGHUP, "Pause[60]", "test"),
                                     (signal.SIGHUP, "Pause[60]", "standin")]:
            with self.subTest(signal=sig.name, kernel=kernel):
                self.quit_while_waiting(sig, "r = QELM_matlabcall('%s')" % command, kernel)

    def test_a_script_with_try_around_every_call_quits(self):
        call = ("for k = 1:3, try, r = QELM_matlabcall('Pause[30]; 7'); "
                "catch err, disp(err.message); end, end")
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.quit_while_waiting(sig, call, "test")

    def test_an_interactive_session_quits(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.quit_while_waiting(sig, "r = QELM_matlabcall('Pause[30]; 7')", "test", terminal=True)

    def test_a_plot_quits(self):
        call = ("set(0, 'defaultfigurevisible', 'off'); "
                "try, QELM_matlabcall_plot('Pause[30]; Plot[x, {x, 0, 1}]'); catch err, disp(err.message); end")
        self.quit_while_waiting(signal.SIGTERM, call, "standin", said=False)

    def test_a_kernel_that_ignores_the_abort_is_ended(self):
        self.quit_while_waiting(signal.SIGTERM, "r = QELM_matlabcall('While[True]')", "test",
                                env={"QELM_TESTKERNEL_ABORT": "ignore"},
                                bound=QUIT_BOUND_IGNORED_ABORT_S)


class KilledOutright(unittest.TestCase):
    """SIGKILL to octave-cli: nothing can run in it any more."""

    def test_nothing_the_kernel_started_survives(self):
        tmp = tempfile.mkdtemp(prefix="qelm-kernel-")
        self.addCleanup(shutil.rmtree, tmp, True)
        # It greets, tells the pid of a child it started (which stays until
        # killed), and never answers: the call waits.
        host = Host("QELM_matlabcall('1')", test_kernel_dir(tmp, "forks"))
        self.addCleanup(host.close)
        host.read_until(b"\n")
        child = int(host.out.split()[0])
        st = proc_stat(child)
        self.assertIsNotNone(st, "the kernel's child is not there to begin with")
        below = descendants(host.proc.pid)
        self.assertIn(child, below)
        groups = set(below.values()) - {os.getpgid(host.proc.pid)}
        host.proc.kill()
        host.proc.wait()
        left = wait_until_none(set(below), groups, ORPHAN_BOUND_S)
        for pid in left:
            os.kill(pid, signal.SIGKILL)
        self.assertEqual(left, set(), "outlived a host killed outright")


class NormalClose(unittest.TestCase):
    """What guards against the host's death is gone with the link."""

    def test_a_close_leaves_no_process_and_no_descriptor(self):
        # Octave waits for a byte at each mark, so that it can be looked at
        # (fgetl would read on past the line's end).
        wait = "fflush(stdout); fread(stdin, 1); "
        script = ("disp('before'); " + wait +
                  "QELM_matlabcall('2+2'); disp('open'); " + wait +
                  "QELM_matlabcall('close'); disp('after'); " + wait)
        host = Host(script, os.path.join(STAGE, "bin"))
        self.addCleanup(host.close)
        fds = lambda: sorted(os.listdir("/proc/%d/fd" % host.proc.pid))
        host.read_until(b"before\n")
        before = fds()
        host.send_line()
        host.read_until(b"open\n")
        below = descendants(host.proc.pid)
        self.assertGreaterEqual(len(below), 2, "a kernel and its watcher")
        host.send_line()
        host.read_until(b"after\n")
        self.assertEqual(fds(), before)
        self.assertEqual(descendants(host.proc.pid), {}, "no child, not even a zombie")
        host.send_line()
        self.assertLess(host.wait(20), 20)
        self.assertEqual(host.proc.returncode, 0, host.out)


def main():
    global OCTAVE, STAGE, TESTKERNEL
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", default="octave-cli")
    ap.add_argument("--stage", required=True)
    ap.add_argument("--testkernel", required=True)
    args, rest = ap.parse_known_args()
    OCTAVE = args.octave
    STAGE = os.path.abspath(args.stage)
    TESTKERNEL = os.path.abspath(args.testkernel)
    for need in [os.path.join(STAGE, "toolbox", "QELM_matlabcall.mex"),
                 os.path.join(STAGE, "bin", "MathKernel"), TESTKERNEL]:
        if not os.path.exists(need):
            sys.exit("missing %s: build first" % need)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
