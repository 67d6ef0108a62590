#!/usr/bin/env python3
"""Opens a package under Wine on a private X server and saves a picture of
the screen once its main dialog is up.

Usage: screenshot.py PACKAGE OUT.png

The program is started in the package's folder and ended afterwards. If
the main dialog does not come up (a message box comes first, say), the
picture shows whatever is on the screen then. Prints the picture's path.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import WineSession  # noqa: E402


def screenshot(package, out):
    session = WineSession().start()
    try:
        with session.package_on_screen(package) as (_, found):
            if not found.ok:
                sys.stderr.write("main dialog not seen (%s); taking the screen as it is\n" % found["reason"])
            return session.screenshot(out)
    finally:
        session.stop()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    path = screenshot(sys.argv[1], sys.argv[2])
    if not path:
        sys.exit("the screenshot could not be taken")
    print(os.path.abspath(path))


if __name__ == "__main__":
    main()
