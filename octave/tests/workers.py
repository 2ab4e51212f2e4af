#!/usr/bin/env python3
"""End-to-end tests of many commands across workers, each worker a process
with a session and a kernel of its own: the parallel package's pararrayfun
on this machine (LocalPool), and its cluster functions against a pserver on
this machine, on loopback only (Cluster).

    workers.py --octave octave-cli --stage BUILD/stage [unittest args, e.g. LocalPool]

Each script reports one struct as JSON; the checks are made here."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e

REPORT = re.compile(r"@@J (.*)@@\n")
# Where Debian's octave-parallel puts the cluster's server program.
PSERVER = "/usr/libexec/octave-pserver"

# 40 commands, each with an answer of its own; one fails in its worker.
COMMANDS = ["{%d, %d^3 - %d}" % (k, k, k) for k in range(1, 41)]
FAILING = 17
COMMANDS[FAILING - 1] = "1 +* 2"

HEAD = r"""
pkg load parallel
commands = {%s};
""" % ", ".join(e2e.oct_str(c) for c in COMMANDS)


def answer(k):
    return "{%d, %d}" % (k, k ** 3 - k)


def pids(value):
    """A list of process ids as jsonencode writes them: one id alone is a
    number, none an empty list."""
    return value if isinstance(value, list) else [value]


def reported(stdout, stderr):
    m = REPORT.search(stdout)
    if not m:
        raise AssertionError("no report\nstdout:\n%s\nstderr:\n%s" % (stdout, stderr))
    return json.loads(m.group(1))


def run_script(source, timeout=240):
    run = e2e.run_octave(source, timeout=timeout)
    stdout = run.stdout.decode("utf-8", "replace")
    stderr = run.stderr.decode("utf-8", "replace")
    return run.rc, reported(stdout, stderr), stderr


class Checks(unittest.TestCase):
    maxDiff = None

    def check_worker_results(self, out, indices, parent_kernel, failing=None):
        """Each result is its command's answer, in order, each from the one
        kernel below the worker that ran it; one kernel per worker."""
        self.assertEqual(len(out), len(indices))
        kernel_of = {}
        for k, o in zip(indices, out):
            with self.subTest(command=k):
                if k == FAILING:
                    self.assertEqual((o["result"], o["identifier"], o["message"]), failing)
                else:
                    self.assertEqual((o["result"], o["identifier"]), (answer(k), ""))
                self.assertEqual(pids(o["below"]), [o["kernel"]])
                self.assertNotEqual(o["kernel"], parent_kernel)
                kernel_of.setdefault(o["pid"], set()).add(o["kernel"])
        for worker, kernels in kernel_of.items():
            self.assertEqual(len(kernels), 1, "worker %d used kernels %s" % (worker, kernels))
        kernels = [k for ks in kernel_of.values() for k in ks]
        self.assertEqual(len(set(kernels)), len(kernels), "a kernel shared by workers: %s" % kernel_of)
        return kernel_of


class LocalPool(Checks):
    def test_forty_commands_over_four_workers(self):
        rc, rep, stderr = run_script(HEAD + r"""
QELM_matlabcall('parentValue = 6 7;');
rep.cores = nproc();
rep.parent_pid = getpid();
rep.parent_kernel = str2double(QELM_matlabcall('$ProcessID'));
rep.before = qelm_kernel_pids();
rep.parent_error = qelm_worker_call(commands{%d});
rep.out = pararrayfun(4, @(k) qelm_worker_call(commands{k}), 1:40, 'UniformOutput', false);
rep.during = qelm_kernel_pids();
parcellfun_set_nproc(0);
t0 = clock();
while ~isequal(qelm_kernel_pids(), rep.before) && etime(clock(), t0) < 10
  pause(0.05);
end
rep.after = qelm_kernel_pids();
rep.parent_value = QELM_matlabcall('parentValue');
rep.parent_kernel_after = str2double(QELM_matlabcall('$ProcessID'));
printf('@@J %%s@@\n', jsonencode(rep));
""" % FAILING)
        self.assertEqual(rc, 0, stderr)
        parent_kernel = rep["parent_kernel"]
        self.assertEqual(pids(rep["before"]), [parent_kernel])
        err = rep["parent_error"]
        self.assertTrue(err["identifier"].startswith("QELM_matlabcall:"), err)
        kernel_of = self.check_worker_results(
            rep["out"], range(1, 41), parent_kernel,
            failing=("", err["identifier"], err["message"]))
        self.assertEqual(len(kernel_of), min(4, rep["cores"]), kernel_of)
        self.assertNotIn(rep["parent_pid"], kernel_of)
        worker_kernels = sorted(k for ks in kernel_of.values() for k in ks)
        # While the pool stands, its kernels are the parent's descendants
        # beside the parent's own.
        self.assertEqual(pids(rep["during"]), sorted(worker_kernels + [parent_kernel]))
        self.assertEqual(pids(rep["after"]), [parent_kernel], "left by the pool's end")
        self.assertEqual((rep["parent_value"], rep["parent_kernel_after"]), ("42", parent_kernel))
        self.assertEqual(e2e.wait_gone(worker_kernels + [parent_kernel] + list(kernel_of)), [])

    def test_the_parents_close_and_a_pool_left_standing(self):
        # The workers start while the parent's link is open: they hold no
        # copy of it, and do not keep its kernel alive past its close.
        rc, rep, stderr = run_script(HEAD + r"""
rep.parent_kernel = str2double(QELM_matlabcall('$ProcessID'));
rep.out = pararrayfun(4, @(k) qelm_worker_call(commands{k}), 1:8, 'UniformOutput', false);
rep.parent_fds = qelm_fd_targets(getpid());
workers = unique(cellfun(@(o) o.pid, rep.out));
rep.worker_fds = arrayfun(@qelm_fd_targets, workers, 'UniformOutput', false);
QELM_matlabcall('close');
t0 = clock();
while any(qelm_kernel_pids() == rep.parent_kernel) && etime(clock(), t0) < 10
  pause(0.05);
end
rep.after_close = qelm_kernel_pids();
printf('@@J %s@@\n', jsonencode(rep));
""")
        self.assertEqual(rc, 0, stderr)
        kernel_of = self.check_worker_results(rep["out"], range(1, 9), rep["parent_kernel"])
        sockets = {t for t in rep["parent_fds"] if t.startswith("socket:")}
        self.assertTrue(sockets, rep["parent_fds"])  # the parent's link
        for fds in rep["worker_fds"]:
            self.assertEqual(sockets & set(fds), set(), "a worker holds the parent's link")
        worker_kernels = sorted(k for ks in kernel_of.values() for k in ks)
        self.assertEqual(pids(rep["after_close"]), worker_kernels)
        left = e2e.wait_gone(worker_kernels + list(kernel_of))
        self.assertEqual(left, [], "left after octave-cli ended")


class Cluster(Checks):
    """A pserver and its client in namespaces of their own (see
    pserver_sandbox.py): loopback is their only interface."""

    CLIENT = HEAD + r"""
QELM_matlabcall('clientValue = 6 7;');
rep.client_kernel = str2double(QELM_matlabcall('$ProcessID'));
c = pconnect({'localhost'}, struct('use_tls', false));
network_set(c, 'nlocaljobs', 2);
rep.cores = nproc();
rep.net = netarrayfun(c, @(k) qelm_worker_call(commands{k}), 1:12, 'UniformOutput', false);
rep.cells = netcellfun(c, @(t) QELM_matlabcall(t), {'Expand[(a + b)^2]', '2^100', 'Prime[1000]'}, ...
                       'UniformOutput', false);
rep.single = rfeval(@(t) QELM_matlabcall(t), 'FactorInteger[2^32 + 1]', 1, [], c(2));
sclose(c);
rep.client_value = QELM_matlabcall('clientValue');
rep.client_kernel_after = str2double(QELM_matlabcall('$ProcessID'));
printf('@@J %s@@\n', jsonencode(rep));
"""

    def test_a_local_pserver_answers_and_leaves_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("the server runs in network and pid namespaces of its own, "
                          "which takes root here")
        if not os.path.exists(PSERVER):
            self.skipTest("no %s (Debian's octave-parallel)" % PSERVER)
        work = tempfile.mkdtemp(prefix="qelm-pserver-", dir="/tmp")
        try:
            client = os.path.join(work, "client.m")
            with open(client, "w") as f:
                f.write(self.CLIENT)
            os.chmod(work, 0o755)
            argv = ["unshare", "--net", "--uts", "--pid", "--fork", "--mount-proc", "--kill-child",
                    sys.executable, os.path.join(e2e.HERE, "pserver_sandbox.py"),
                    "--octave", e2e.OCTAVE, "--stage", e2e.STAGE, "--work", work, "--client", client,
                    "--pserver", PSERVER]
            proc = subprocess.run(argv, capture_output=True, timeout=280)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        if proc.returncode != 0 and b"unshare failed" in proc.stderr:
            self.skipTest("no namespaces here: %s" % proc.stderr.decode(errors="replace").strip())
        self.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
        box = json.loads(proc.stdout.decode().strip().splitlines()[-1])
        self.assertEqual(box["interfaces"], ["lo"])
        self.assertEqual(box["pserver_rc"], 0, box["pserver_stderr"])
        self.assertTrue(box["listening"], "the server never listened")
        self.assertEqual(box["client_rc"], 0, box["client_stderr"])
        rep = reported(box["client_stdout"], box["client_stderr"])

        kernel_of = self.check_worker_results(rep["net"], range(1, 13), rep["client_kernel"])
        self.assertEqual(len(kernel_of), min(2, rep["cores"]), kernel_of)  # nlocaljobs
        self.assertEqual(rep["cells"], ["a^2 + 2*a*b + b^2", str(2 ** 100), "7919"])
        self.assertEqual(rep["single"], ["{{641, 1}, {6700417, 1}}"])
        self.assertEqual((rep["client_value"], rep["client_kernel_after"]), ("42", rep["client_kernel"]))
        # The server's sessions, their workers and kernels end with sclose;
        # the server itself with pserver('kill').
        self.assertEqual(box["left_after_sclose"], [])
        self.assertEqual(box["kill_rc"], 0, box["kill_stderr"])
        self.assertEqual(box["left_after_kill"], [])


if __name__ == "__main__":
    e2e.main()
