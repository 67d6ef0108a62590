#!/usr/bin/env python3
"""Packages of many files. Past 65,535 entries the end record's count no
longer fits: qelp-pack writes the Zip64 end records, every entry keeps its
classic headers, and Info-ZIP unzip, 7-Zip, bsdtar and Python's zipfile
read every entry, as do list, check and test. With QELP_STUB_ENTRIES set,
the package also runs in the real stub under Wine: the list fills with
every entry and Start extracts every file (about a minute for 100,000;
ctest sets it).

Usage: many_entries_test.py PATH/TO/qelp-pack [unittest options]
  QELP_ENTRIES        how many files (default 100000)
  QELP_STUB_ENTRIES   set to run the stub part too
The stub and the driver come from QELP_STUB_DIR (default build/stub).
"""
import os
import re
import subprocess
import sys
import time
import unittest
import zipfile

from packer_support import PACK, Sandbox, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from harness import SELECTION_LIST, START, WineTestCase, stub_path, wine_path  # noqa: E402

COUNT = int(os.environ.get("QELP_ENTRIES", "100000"))
CAPTION = "Many entries"


def name_of(i):
    return "d%03d/f%06d.txt" % (i // 1000, i)


def make_files(root):
    for i in range(COUNT):
        path = os.path.join(root, name_of(i))
        if i % 1000 == 0:
            os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(b"%d\n" % i)


def pack(root, package, *options):
    run(PACK, "-q", "--level", "1", "--caption", CAPTION, *options, "-o", package, root + "/.")


class PeersReadEveryEntry(Sandbox):
    prefix = "qelp-pack-many-"

    def test_zip64_end_records_and_every_entry_everywhere(self):
        make_files(self.path("src"))
        package = self.path("many.exe")
        pack(self.path("src"), package, "--stub", self.stub)
        with open(package, "rb") as f:
            f.seek(-(22 + 20 + 56), os.SEEK_END)
            tail = f.read()
        self.assertEqual(tail[:4], b"PK\x06\x06", "the Zip64 end record")
        self.assertEqual(tail[56:60], b"PK\x06\x07", "its locator")
        self.assertEqual(tail[76:80], b"PK\x05\x06", "the end record")
        last = name_of(COUNT - 1)
        with zipfile.ZipFile(package) as z:
            names = z.namelist()
            self.assertEqual(len(names), COUNT)
            self.assertIsNone(z.testzip())
            self.assertEqual(z.read(last), b"%d\n" % (COUNT - 1))
        self.assertEqual(len(run("unzip", "-Z1", package).stdout.splitlines()), COUNT)
        run("unzip", "-tqq", package)
        self.assertIn("Files: %d" % COUNT, run("7z", "t", package).stdout)
        self.assertEqual(len(run("bsdtar", "-tf", package).stdout.splitlines()), COUNT)
        self.assertIn("%d entries" % COUNT, run(PACK, "list", package).stdout)
        run(PACK, "check", package)
        self.assertIn("%d entries," % COUNT, run(PACK, "test", package).stdout)


@unittest.skipUnless(os.environ.get("QELP_STUB_ENTRIES"), "QELP_STUB_ENTRIES is not set (the stub part takes a minute)")
class StubExtractsEveryEntry(WineTestCase):
    def test_the_list_fills_and_start_extracts_every_file(self):
        source, target = os.path.join(self.work, "src"), os.path.join(self.work, "target")
        make_files(source)
        package = os.path.join(self.work, "many.exe")
        pack(source, package, "--stub", stub_path(), "--dir", wine_path(target))
        with self.run_program(package) as app:
            app.step("timeout", 3600000)
            started = time.time()
            app.window(CAPTION)
            shown = time.time()
            # The last items only: reading back all 100,000 through the
            # driver takes six minutes, the stub's own filling seconds.
            reply = app.step("list", SELECTION_LIST, COUNT - 2)
            self.assertTrue(reply["visible"])
            self.assertEqual(int(reply["count"]), COUNT)
            last = [line["text"] for line in reply.data if line.kind == "item"]
            self.assertEqual(last, [name_of(COUNT - 2), name_of(COUNT - 1)])
            clicked = time.time()
            self.assertEqual(app.click(START)["caption"], "Ready")
            done = time.time()
            sys.stderr.write("\n%d entries: the window with its list in %.1f s, Start to Ready in %.1f s (%.2f ms an "
                             "entry)\n" % (COUNT, shown - started, done - clicked, (done - clicked) * 1000 / COUNT))
            box = app.msgbox()
            self.assertEqual((box["caption"], box["text"]), ("Ready", "Alle Files sind entpackt ."))
            app.click(1)
            self.assertEqual(app.wait_exit(), 0, "the dialog closes after a complete run")
        found = 0
        for folder, _, names in os.walk(target):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    number = int(re.match(r"f(\d+)\.txt", name).group(1))
                    self.assertEqual(f.read(), b"%d\n" % number, name)
                found += 1
        self.assertEqual(found, COUNT)


if __name__ == "__main__":
    unittest.main()
