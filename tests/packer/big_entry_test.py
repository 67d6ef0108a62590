#!/usr/bin/env python3
"""A file past 2 GiB, the most a signed 32-bit count holds, packed by
qelp-pack (classic headers, no Zip64: the sizes still fit 32 bits) and
extracted by the real stub under Wine: the file arrives whole, its length
and every byte as packed, and the run reports success. Zeros with a few
marked places, so the package stays small (about 2 MiB) and a misplaced or
lost window shows in the CRC-32.

Usage: big_entry_test.py PATH/TO/qelp-pack [unittest options]
The stub and the driver come from QELP_STUB_DIR (default build/stub).
"""
import os
import sys
import unittest
import zlib

from packer_support import PACK, run

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from harness import START, WineTestCase, stub_path, wine_path  # noqa: E402

CAPTION = "Big entry"
SIZE = (2 << 30) + 100_003
# Past the 2 GiB line, on both sides of it and at the very end.
MARKS = {0: b"first bytes", (2 << 30) - 5: b"across the line", SIZE - 9: b"last byte"}


def sparse_file(path):
    with open(path, "wb") as f:
        f.truncate(SIZE)
        for at, text in MARKS.items():
            f.seek(at)
            f.write(text)


def crc_and_size(path):
    crc, size = 0, 0
    with open(path, "rb") as f:
        while chunk := f.read(1 << 24):
            crc, size = zlib.crc32(chunk, crc), size + len(chunk)
    return crc, size


class AnEntryPastTwoGiB(WineTestCase):
    def test_the_stub_writes_it_whole(self):
        source, target = os.path.join(self.work, "src"), os.path.join(self.work, "target")
        os.mkdir(source)
        sparse_file(os.path.join(source, "big.bin"))
        expected = crc_and_size(os.path.join(source, "big.bin"))
        package = os.path.join(self.work, "big.exe")
        run(PACK, "-q", "--level", "1", "--caption", CAPTION, "--stub", stub_path(), "--dir", wine_path(target),
            "-o", package, source + "/.")
        os.remove(os.path.join(source, "big.bin"))
        with self.run_program(package) as app:
            app.step("timeout", 600000)
            app.window(CAPTION)
            self.assertEqual(app.click(START)["caption"], "Ready")
            box = app.msgbox()
            self.assertEqual((box["caption"], box["text"]), ("Ready", "Alle Files sind entpackt ."))
            app.click(1)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(os.listdir(target), ["big.bin"], "and no temporary file is left")
        self.assertEqual(crc_and_size(os.path.join(target, "big.bin")), expected)


if __name__ == "__main__":
    unittest.main()
