#!/usr/bin/env python3
"""Runs a test program with qelp-pack.exe under Wine within reach: inside a
Wine session of the end-to-end harness (the shared prefix, locked against
other Wine tests, and one persistent wineserver, so that each start of the
program takes a fraction of a second), with QELP_PACK_EXE naming the
program. No window is opened: qelp-pack.exe is a console program.

Usage: under_wine.py PATH/TO/qelp-pack.exe COMMAND [ARG...]
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from harness import WineSession  # noqa: E402


def main():
    exe, command = os.path.abspath(sys.argv[1]), sys.argv[2:]
    if not os.path.exists(exe):
        sys.exit(exe + " is missing: run scripts/build.sh")
    session = WineSession().start()
    try:
        env = dict(session.env, QELP_PACK_EXE=exe)
        # The first program of a session starts Wine's services, which
        # inherit its standard handles and outlive it: none of the test's.
        subprocess.run(["wine", exe, "--version"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)
        return subprocess.run(command, env=env).returncode
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
