"""Packages signed with Authenticode after they were made, in the real
stub under Wine. Signing changes two fields of the stub's PE header and
appends a certificate table behind the archive; the stub reads its header
at the fixed offset and walks the archive forward from there, so it must
list exactly what the unsigned package lists and report nothing."""
import os
import struct
import unittest

from harness import (EXIT, OFFER_FILE_SELECTION, SELECTION_LIST, STUB_SIZE, WineTestCase, package_header,
                     sign_package, zip_archive)

ENTRIES = [
    ("setup.exe", b"MZ" + b"\0" * 500),
    ("docs/liesmich.txt", "Gr\u00fc\u00dfe\r\n".encode("cp1252") * 30),
    ("Alpha.txt", b"a"),
]
SORTED = ["Alpha.txt", "docs/liesmich.txt", "setup.exe"]


def certificate_table(path):
    """(offset, size) from the security directory of the signed stub."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<II", data, pe + 24 + 96 + 4 * 8), len(data)


class SignedPackageTest(WineTestCase):

    def test_a_signed_package_opens_and_lists_its_entries(self):
        cases = [
            ("signed once", "Signiert", False),
            ("two nested signatures", "Doppelt signiert", True),
        ]
        for name, caption, nest in cases:
            with self.subTest(name):
                unsigned = self.package(name=name.replace(" ", "-") + ".exe",
                                        header=package_header(OFFER_FILE_SELECTION, caption),
                                        archive=zip_archive(ENTRIES))
                package = sign_package(unsigned, self.work, nest=nest)
                (offset, size), length = certificate_table(package)
                self.assertGreater(offset, STUB_SIZE)
                self.assertEqual(offset + size, length, "the table ends the file")
                with self.run_program(package) as app:
                    app.window(caption)
                    self.assertEqual(app.step("windows")["count"], 1, "no message box")
                    items, visible = app.items(SELECTION_LIST)
                    self.assertTrue(visible)
                    self.assertEqual(items, [(entry, True) for entry in SORTED])
                    app.click(EXIT)
                    self.assertEqual(app.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
