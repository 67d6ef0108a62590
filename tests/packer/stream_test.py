#!/usr/bin/env python3
"""Packing in memory that does not grow with the input: 1 GiB of zeros (a
sparse file), 128 MiB of random bytes (which deflate does not shrink, so
they are stored after all), both encrypted too, and --zip wrapping a
package whose one entry holds the random bytes stored, with a password.
Each run's peak resident set size must stay under 64 MB, and `test` must
pass the package.

Usage: stream_test.py PATH/TO/qelp-pack [unittest options]
"""
import os
import sys
import unittest

from packer_support import PACK, Sandbox, run, run_measured

PEAK_LIMIT_KB = 64 * 1024
GIB = 1 << 30
PASSWORD = "Geheim-42"


class PackingInFixedMemory(Sandbox):
    prefix = "qelp-pack-stream-"

    def setUp(self):
        super().setUp()
        with open(self.path("zeros.bin"), "wb") as f:
            f.truncate(GIB)
        with open(self.path("random.bin"), "wb") as f:
            f.write(os.urandom(128 << 20))

    def pack_measured(self, name, *args):
        code, out, peak = run_measured(PACK, "--stub", "stub.exe", "-q", "-o", name, *args, cwd=self.dir)
        sys.stderr.write("\n%s %s: exit code %d, peak resident set %d kB" % (name, " ".join(args), code, peak))
        self.assertEqual(code, 0, out)
        self.assertLess(peak, PEAK_LIMIT_KB, "%s peaked at %d kB" % (name, peak))
        tested = run(PACK, "test", "--password-file", "-", self.path(name), stdin=PASSWORD + "\n")
        self.assertIn("1 entries", tested.stdout)
        return self.path(name)

    def test_files_of_any_size_plain_and_encrypted(self):
        # (package, options): level 1 for the random bytes keeps the run short.
        cases = [
            ("zeros.exe", ["zeros.bin"]),
            ("zeros-encrypted.exe", ["-P", PASSWORD, "zeros.bin"]),
            ("random.exe", ["--level", "1", "random.bin"]),
            ("random-encrypted.exe", ["--level", "1", "-P", PASSWORD, "random.bin"]),
        ]
        for name, args in cases:
            with self.subTest(name):
                package = self.pack_measured(name, *args)
                if name.startswith("random"):
                    self.assertGreater(os.path.getsize(package), 128 << 20, "stored, not deflated")
                else:
                    self.assertLess(os.path.getsize(package), 8 << 20)

    def test_wrapping_a_large_stored_entry_with_a_password(self):
        self.pack_measured("random.exe", "--level", "0", "random.bin")
        self.pack_measured("wrapped.exe", "-P", PASSWORD, "--zip", "random.exe")


if __name__ == "__main__":
    unittest.main()
