#!/usr/bin/env python3
"""Runs a package under Wine for the demo, in the Wine prefix the
end-to-end tests use (made on first use, the same way).

Usage: demo_run.py --display PACKAGE   on the running X server in $DISPLAY,
                                       until the user closes the package
       demo_run.py PACKAGE SHOT.png    on a private Xvfb: waits for the main
                                       dialog, saves a picture of it, presses
                                       Start, answers "Ready" and prints the
                                       tree it extracted into the package's
                                       folder, checked against the archive;
                                       a second picture shows what the run
                                       command opened
"""
import os
import shutil
import subprocess
import sys
import time
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from harness import EXIT, START, WineSession, host_path, package_directory  # noqa: E402


def run_on_display(package):
    session = WineSession(display=os.environ["DISPLAY"]).start()
    try:
        return subprocess.run(["wine", package], env=session.env, cwd=os.path.dirname(package)).returncode
    finally:
        session.stop()


def extract(session, package, shot):
    """Works the dialog as a person would; True when it reported Ready."""
    with session.package_on_screen(package) as (driver, found):
        if not found.ok:
            sys.exit("demo: the main dialog did not come up: %s" % found["reason"])
        print("demo: the main dialog \"%s\" is up" % found["caption"])
        if not session.screenshot(shot):
            sys.exit("demo: the screenshot could not be taken")
        print("demo: screenshot of the main dialog: %s" % shot)
        driver.click(START)
        box = driver.msgbox()
        print("demo: Start pressed; the program says \"%s\" (%s)" % (box["text"], box["caption"]))
        driver.click(1)
        if box["caption"] != "Ready":
            driver.step("wait-gone")
            driver.window(found["caption"])
            driver.click(EXIT)
            return False
        print("demo: OK pressed; the dialog closed with exit code %d" % driver.wait_exit())
        # The package's run command opens its LIESMICH.txt in Notepad.
        time.sleep(3)
        launched = os.path.join(os.path.dirname(shot), "launched.png")
        if session.screenshot(launched):
            print("demo: screenshot of what the run command opened: %s" % launched)
        return True


def show_tree(package, windows_target, target):
    """Every extracted file with its size, and whether it matches the
    archive's CRC-32 of that entry."""
    print("demo: extracted into %s, which is %s on this machine:" % (windows_target, target))
    with zipfile.ZipFile(package) as archive:
        crcs = {info.filename: info.CRC for info in archive.infolist()}
    matching = 0
    for folder, subfolders, names in sorted(os.walk(target)):
        subfolders.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            entry = os.path.relpath(path, target).replace(os.sep, "/")
            with open(path, "rb") as f:
                crc = zlib.crc32(f.read())
            same = crcs.get(entry) == crc
            matching += same
            print("  %-24s %8d bytes  CRC-32 %08x %s" % (entry, os.path.getsize(path), crc,
                                                         "as in the archive" if same else "DIFFERS"))
    print("demo: %d of %d entries extracted and matching" % (matching, len(crcs)))
    return matching == len(crcs)


def run_headless(package, shot):
    windows_target = package_directory(package)
    target = host_path(windows_target)
    # A fresh folder, so that no file of an earlier run is asked about.
    shutil.rmtree(target, ignore_errors=True)
    session = WineSession().start()
    try:
        ready = extract(session, package, shot)
    finally:
        session.stop()
    if not show_tree(package, windows_target, target) or not ready:
        sys.exit("demo: the extraction did not complete")


def main():
    args = sys.argv[1:]
    if len(args) == 2 and args[0] == "--display":
        sys.exit(run_on_display(os.path.abspath(args[1])))
    if len(args) == 2:
        return run_headless(os.path.abspath(args[0]), os.path.abspath(args[1]))
    sys.exit(__doc__.strip())


if __name__ == "__main__":
    main()
