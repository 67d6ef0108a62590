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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import HEADER_SIZE, STUB_SIZE, TEXT_CODEC, WineSession  # noqa: E402

DEFAULT_CAPTION = "Qelp32"


def main_dialog_caption(package):
    """The caption the package's header gives its main dialog."""
    with open(package, "rb") as f:
        f.seek(STUB_SIZE)
        header = f.read(HEADER_SIZE)
    if len(header) < 7 or header[:3] != b"ZXK" or header[4] == 0:
        return DEFAULT_CAPTION
    return header[7:7 + header[4]].decode(TEXT_CODEC, errors="surrogateescape")


def screenshot(package, out):
    session = WineSession().start()
    try:
        driver = session.driver()
        try:
            driver.start(package, os.path.dirname(os.path.abspath(package)))
            found = driver.step("window", main_dialog_caption(package), check=False)
            if not found.ok:
                sys.stderr.write("main dialog not seen (%s); taking the screen as it is\n" % found["reason"])
            time.sleep(0.5)  # let every control finish painting
            return session.screenshot(out)
        finally:
            driver.step("kill", check=False)
            driver.close()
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
