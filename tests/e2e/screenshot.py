#!/usr/bin/env python3
"""Opens a package under Wine on a private X server and saves a picture of
the screen once its main dialog is up; with --browse, a picture of the
directory dialog that its "..." opens.

Usage: screenshot.py [--browse] PACKAGE OUT.png

The program is started in the package's folder and ended afterwards. If
the main dialog does not come up (a message box comes first, say), the
picture shows whatever is on the screen then. Prints the picture's path.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import IDS, WineSession  # noqa: E402

SELECT = "Select extract directory"


def screenshot(package, out, browse=False):
    session = WineSession().start()
    try:
        with session.package_on_screen(package) as (driver, found):
            if not found.ok:
                sys.stderr.write("main dialog not seen (%s); taking the screen as it is\n" % found["reason"])
            elif browse:
                driver.click(IDS["IDC_BROWSE"])
                driver.window(SELECT)
                time.sleep(0.5)
                return session.screenshot(out, window=SELECT)
            return session.screenshot(out)
    finally:
        session.stop()


def main():
    args = sys.argv[1:]
    browse = args[:1] == ["--browse"]
    if browse:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__.strip())
    path = screenshot(args[0], args[1], browse)
    if not path:
        sys.exit("the screenshot could not be taken")
    print(os.path.abspath(path))


if __name__ == "__main__":
    main()
