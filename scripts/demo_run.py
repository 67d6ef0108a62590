#!/usr/bin/env python3
"""Runs a package under Wine for the demo, in the Wine prefix the
end-to-end tests use (made on first use, the same way).

Usage: demo_run.py --display PACKAGE   on the running X server in $DISPLAY,
                                       until the user closes the package
       demo_run.py PACKAGE SHOT.png    on a private Xvfb: waits for the main
                                       dialog, saves a picture of it, exits
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from harness import EXIT, WineSession  # noqa: E402


def run_on_display(package):
    session = WineSession(display=os.environ["DISPLAY"]).start()
    try:
        return subprocess.run(["wine", package], env=session.env, cwd=os.path.dirname(package)).returncode
    finally:
        session.stop()


def run_headless(package, shot):
    session = WineSession().start()
    try:
        with session.package_on_screen(package) as (driver, found):
            if not found.ok:
                sys.exit("demo: the main dialog did not come up: %s" % found["reason"])
            print("demo: the main dialog \"%s\" is up" % found["caption"])
            if not session.screenshot(shot):
                sys.exit("demo: the screenshot could not be taken")
            print("demo: screenshot of the main dialog: %s" % shot)
            driver.click(EXIT)
            driver.wait_exit()
    finally:
        session.stop()


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--display":
        sys.exit(run_on_display(os.path.abspath(args[1])))
    if len(args) == 2:
        return run_headless(os.path.abspath(args[0]), os.path.abspath(args[1]))
    sys.exit(__doc__.strip())


if __name__ == "__main__":
    main()
