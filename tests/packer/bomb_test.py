#!/usr/bin/env python3
"""An honest archive whose one entry inflates to 4,293,918,720 zero bytes
(4 MB packed): `--zip` and `check` decode it to verify it, `test` with the
stub's own decoder, and all must do so in memory that does not grow with
the entry (measured as the child's peak
resident set size).

Usage: bomb_test.py PATH/TO/qelp-pack [unittest options]
"""
import struct
import sys
import unittest
import zlib

from packer_support import PACK, Sandbox, format_constant, run_measured

MIB = 1 << 20
CHUNKS = 4095  # 4095 MiB, just under the 32-bit size field's limit
PEAK_LIMIT_KB = 64 * 1024


def zeros_archive(path):
    """One deflated entry of CHUNKS MiB of zeros. Each MiB is deflated after
    a full flush, which resets the compressor, so one chunk's bytes repeat
    and the archive is made in a second or two instead of deflating 4 GB."""
    zeros = bytes(MIB)
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = deflate.compress(zeros) + deflate.flush(zlib.Z_FULL_FLUSH)
    data = chunk * (CHUNKS - 1) + deflate.compress(zeros) + deflate.flush()
    crc = 0
    for _ in range(CHUNKS):
        crc = zlib.crc32(zeros, crc)
    name = b"zeros.bin"
    size = CHUNKS * MIB
    local = struct.pack("<IHHHHHIIIHH", format_constant("LocalHeaderSignature"), 20, 0, 8, 0, 0x21, crc, len(data), size, len(name), 0) + name
    central = struct.pack("<IHHHHHHIIIHHHHHII", format_constant("CentralHeaderSignature"), 20, 20, 0, 8, 0, 0x21, crc, len(data), size,
                          len(name), 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<IHHHHIIH", format_constant("EndRecordSignature"), 0, 0, 1, 1, len(central), len(local) + len(data), 0)
    with open(path, "wb") as f:
        f.write(local + data + central + end)


class ZipBomb(Sandbox):
    prefix = "qelp-pack-bomb-"

    def setUp(self):
        super().setUp()
        zeros_archive(self.path("zeros.zip"))

    def test_wrap_check_and_test_in_fixed_memory(self):
        code, out, peak = run_measured(PACK, "--stub", "stub.exe", "-q", "-o", "zeros.exe", "--zip", "zeros.zip",
                                       cwd=self.dir)
        sys.stderr.write("\n--zip: exit code %d, peak resident set %d kB\n" % (code, peak))
        self.assertEqual(code, 0, out)
        self.assertLess(peak, PEAK_LIMIT_KB, "--zip peaked at %d kB" % peak)
        code, out, peak = run_measured(PACK, "check", "zeros.exe", cwd=self.dir)
        sys.stderr.write("check: exit code %d, peak resident set %d kB\n" % (code, peak))
        self.assertEqual(code, 0, out)
        self.assertIn("the stub can extract every entry", out)
        self.assertLess(peak, PEAK_LIMIT_KB, "check peaked at %d kB" % peak)
        code, out, peak = run_measured(PACK, "test", "zeros.exe", cwd=self.dir)
        sys.stderr.write("test: exit code %d, peak resident set %d kB\n" % (code, peak))
        self.assertEqual(code, 0, out)
        self.assertIn("1 entries, %d bytes: all decode" % (CHUNKS * MIB), out)
        self.assertLess(peak, PEAK_LIMIT_KB, "test peaked at %d kB" % peak)


if __name__ == "__main__":
    unittest.main()
