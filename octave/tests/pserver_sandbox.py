#!/usr/bin/env python3
"""Runs a parallel-package server (octave-pserver) and one client script
against it, inside namespaces of their own, and prints what it saw as one
JSON line. Meant to be the first process of those namespaces:

    unshare --net --uts --pid --fork --mount-proc --kill-child \\
        pserver_sandbox.py --octave octave-cli --stage BUILD/stage --work DIR --client DIR/client.m \\
            --pserver /usr/libexec/octave-pserver

Why the namespaces: Debian's package has no TLS, so its server takes any
Octave command from whoever reaches its ports, and it listens on every
interface. In a network namespace of its own the only interface is
loopback, and only this namespace's processes can reach it. The host name
is this run's own, so that the server's pid file (/tmp/.octave-HOST.pid)
is no other run's. When this process ends, the kernel ends every process
left in the pid namespace, so nothing can outlive the test.

The server and the client run as nobody: octave-pserver refuses root."""
import argparse
import fcntl
import json
import os
import pwd
import re
import shutil
import socket
import struct
import subprocess
import sys
import time

import e2e

HERE = os.path.dirname(os.path.abspath(__file__))
CMD_PORT = 12502  # the package's default command port


def loopback_up():
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        req = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, siocgifflags, req))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH14x", b"lo", flags | iff_up))


def interfaces():
    with open("/proc/net/dev") as f:
        return sorted(line.split(":")[0].strip() for line in f.readlines()[2:])


def listening(port):
    """Local addresses listening on TCP port, as a.b.c.d."""
    found = []
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            local, state = line.split()[1], line.split()[3]
            addr, p = local.split(":")
            if int(p, 16) == port and state == "0A":
                found.append(socket.inet_ntoa(struct.pack("<I", int(addr, 16))))
    return found


def others():
    """Every other live process of this pid namespace, as (pid, command line)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid() or not e2e.alive(int(name)):
            continue
        try:
            with open("/proc/%s/cmdline" % name, "rb") as f:
                found.append((int(name), f.read().replace(b"\0", b" ").decode(errors="replace").strip()))
        except OSError:
            continue
    return sorted(found)


def reap():
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                return
        except ChildProcessError:
            return


def wait_until(test, seconds):
    deadline = time.time() + seconds
    while True:
        reap()  # orphans of the namespace are this process's to reap
        if test() or time.time() > deadline:
            return test()
        time.sleep(0.1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--octave", default="octave-cli")
    ap.add_argument("--stage", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--client", required=True)
    ap.add_argument("--pserver", required=True, help="the server program, octave-pserver")
    args = ap.parse_args()
    if os.getpid() != 1:
        sys.exit("pserver_sandbox.py: not the first process of a pid namespace")
    report = {}
    # The work folder's name is unique on this machine.
    host = re.sub(r"[^A-Za-z0-9-]", "-", os.path.basename(os.path.normpath(args.work)))[-40:]
    socket.sethostname(host)
    loopback_up()
    report["interfaces"] = interfaces()

    # nobody may not reach the build (a clone under /root), so the stage
    # and the test's helpers are copied into the work folder, nobody's.
    stage = os.path.join(args.work, "stage")
    helpers = os.path.join(args.work, "helpers")
    shutil.copytree(args.stage, stage, symlinks=True)
    os.mkdir(helpers)
    for name in os.listdir(HERE):
        if name.endswith(".m"):
            shutil.copy(os.path.join(HERE, name), helpers)
    nobody = pwd.getpwnam("nobody")
    for top, dirs, files in os.walk(args.work):
        for name in [top] + [os.path.join(top, n) for n in dirs + files]:
            os.lchown(name, nobody.pw_uid, nobody.pw_gid)
    octave = shutil.which(args.octave)
    env = {
        "PATH": os.pathsep.join([os.path.join(stage, "bin"), os.environ.get("PATH", "/usr/bin:/bin")]),
        "HOME": args.work,
        # The server's sessions and their workers see the toolbox through
        # the environment: a client's path is not sent to a server.
        "OCTAVE_PATH": os.pathsep.join([os.path.join(stage, "toolbox"), helpers]),
        "QELM_KERNEL_TEXT": os.environ.get("QELM_KERNEL_TEXT", "InputForm"),
        "LANG": "C.UTF-8",
    }
    as_nobody = dict(user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[], env=env, cwd=args.work)
    pidfile = "/tmp/.octave-%s.pid" % host
    try:
        started = subprocess.run([args.pserver, "--octave-binary=" + octave, "--no-auth"],
                                 capture_output=True, timeout=30, **as_nobody)
        report["pserver_rc"] = started.returncode
        report["pserver_stderr"] = started.stderr.decode(errors="replace")
        report["listening"] = wait_until(lambda: listening(CMD_PORT), 15)

        client_env = dict(env)
        del client_env["OCTAVE_PATH"]  # the client has its path from --path
        argv = [octave, "--no-history", "--norc", "--quiet",
                "--path", os.path.join(stage, "toolbox"), "--path", helpers, args.client]
        try:
            client = subprocess.run(argv, capture_output=True, timeout=150,
                                    **dict(as_nobody, env=client_env))
            report["client_rc"] = client.returncode
            report["client_stdout"] = client.stdout.decode(errors="replace")
            report["client_stderr"] = client.stderr.decode(errors="replace")
        except subprocess.TimeoutExpired as e:
            report["client_rc"] = "timeout"
            report["client_stdout"] = (e.stdout or b"").decode(errors="replace")
            report["client_stderr"] = (e.stderr or b"").decode(errors="replace")

        try:
            with open(pidfile) as f:
                server = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            server = None
        report["server_pid"] = server
        # What the client's network started ends with its sclose.
        def left():
            return [p for p in others() if p[0] != server]
        wait_until(lambda: not left(), 15)
        report["left_after_sclose"] = left()

        stop = subprocess.run([octave, "--no-history", "--norc", "--quiet", "--eval",
                               "pkg load parallel; pserver('kill')"],
                              capture_output=True, timeout=60, **as_nobody)
        report["kill_rc"] = stop.returncode
        report["kill_stderr"] = stop.stderr.decode(errors="replace")
        wait_until(lambda: not others(), 15)
        report["left_after_kill"] = others()
    finally:
        for p, _ in others():
            try:
                os.kill(p, 9)
            except ProcessLookupError:
                pass
        reap()
        for name in os.listdir("/tmp"):
            if host in name:
                path = os.path.join("/tmp", name)
                report.setdefault("tmp_files", []).append(name)
                if os.path.isdir(path):
                    shutil.rmtree(path, ignore_errors=True)
                else:
                    os.unlink(path)
        print(json.dumps(report))


if __name__ == "__main__":
    main()
