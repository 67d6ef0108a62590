#!/usr/bin/env python3
"""A package made by qelp-pack, run in the real stub under Wine: the stub
reads the header the packer wrote and lists the entries it walks.

Usage: e2e_test.py PATH/TO/qelp-pack [unittest options]
The stub and the driver come from QELP_STUB_DIR (default build/stub).
"""
import os
import subprocess
import sys
import unittest

PACK = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.environ.get("QELP_PACK", "qelp-pack")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))

from harness import DISPLAY_LIST, EXIT, SELECTION_LIST, TARGET_EDIT, WineTestCase, stub_path  # noqa: E402

CAPTION = "Packer E2E \u00e4"


class PackageInTheStub(WineTestCase):
    def make(self, *options):
        source = os.path.join(self.work, "src")
        for name in ("readme.txt", "bin/tool.exe", "docs/\u00dcbersicht.txt"):
            path = os.path.join(source, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(name.encode() * 50)
        package = os.path.join(self.work, "package.exe")
        subprocess.run([PACK, "-q", "--stub", stub_path(), "-o", package, "--caption", CAPTION,
                        "--dir", "C:\\Ziel", *options, source + "/."], check=True)
        return package

    def test_lists_the_entries_under_the_caption(self):
        with self.run_program(self.make()) as app:
            app.window(CAPTION)
            self.assertEqual(app.text(TARGET_EDIT), "C:\\Ziel")
            items, visible = app.items(SELECTION_LIST)
            self.assertTrue(visible)
            self.assertEqual(sorted(text for text, _ in items),
                             ["bin/tool.exe", "docs/\u00dcbersicht.txt", "readme.txt"])
            app.click(EXIT)
            self.assertEqual(app.wait_exit(), 0)

    def test_no_selection_shows_the_display_list(self):
        with self.run_program(self.make("--no-selection", "-P", "pw")) as app:
            app.window(CAPTION)
            items, visible = app.items(DISPLAY_LIST)
            self.assertTrue(visible)
            self.assertEqual(len(items), 3)
            app.click(EXIT)
            self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
