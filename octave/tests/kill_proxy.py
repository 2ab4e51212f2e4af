#!/usr/bin/env python3
"""Stands between the module and the real kernel, passing bytes both ways,
until a command carries the trigger text: then the kernel is killed and the
proxy kills itself, so the module sees its kernel die in the middle of a call.
The real kernel is named by QELM_E2E_REAL_KERNEL."""
import os
import select
import signal
import socket
import subprocess
import sys

TRIGGER = b"QELM_E2E_KILL_NOW"


def main():
    real = os.environ["QELM_E2E_REAL_KERNEL"]
    ours, theirs = socket.socketpair()
    kernel = subprocess.Popen([real] + sys.argv[1:], stdin=theirs, stdout=theirs)
    theirs.close()
    up, down = 0, 1
    seen = b""
    while True:
        ready, _, _ = select.select([up, ours], [], [])
        if up in ready:
            data = os.read(up, 65536)
            if not data:
                break
            seen = (seen + data)[-2 * len(TRIGGER):]
            if TRIGGER in seen:
                kernel.kill()
                kernel.wait()
                os.kill(os.getpid(), signal.SIGKILL)
            ours.sendall(data)
        if ours in ready:
            data = ours.recv(65536)
            if not data:
                break
            while data:
                data = data[os.write(down, data):]
    ours.close()
    kernel.wait()


if __name__ == "__main__":
    main()
