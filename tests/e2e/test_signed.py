"""Packages signed with Authenticode, in the real stub under Wine. Signing
changes two fields of the stub's PE header and appends a certificate table
behind the archive; the stub reads its header at the fixed offset and walks
the archive forward from there, so it must list exactly what the unsigned
package lists, report nothing, and extract every entry byte for byte."""
import os
import struct
import subprocess
import unittest

from harness import (EXIT, OFFER_FILE_SELECTION, SELECTION_LIST, START, STUB_SIZE, WineTestCase, files_under, pack,
                     package_header, sign_package, wine_path, zip_archive)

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

    def test_a_signed_package_extracts_every_entry_byte_for_byte(self):
        target = os.path.join(self.work, "Ziel")
        source = os.path.join(self.work, "src")
        for name, data in ENTRIES:
            os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=Qelp E2E Publisher", "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, capture_output=True)

        def signed_afterwards(nest):
            unsigned = self.package(name="nested.exe" if nest else "once.exe",
                                    header=package_header(OFFER_FILE_SELECTION, "Signiert", wine_path(target)),
                                    archive=zip_archive(ENTRIES))
            return sign_package(unsigned, self.work, nest=nest)

        cases = [
            ("signed by qelp-pack", lambda: pack(os.path.join(self.work, "qelp.exe"), [source + "/."],
                                                 "--caption", "Signiert", "--dir", wine_path(target),
                                                 "--sign-cert", cert, "--sign-key", key)),
            ("signed after packing", lambda: signed_afterwards(False)),
            ("two nested signatures", lambda: signed_afterwards(True)),
        ]
        for name, make in cases:
            with self.subTest(name):
                package = make()
                (offset, size), length = certificate_table(package)
                self.assertEqual(offset + size, length, "signed: the table ends the file")
                if os.path.exists(target):
                    for file in files_under(target)[0]:
                        os.remove(os.path.join(target, *file.split("/")))
                with self.run_program(package) as app:
                    app.window("Signiert")
                    self.assertEqual(app.click(START)["caption"], "Ready")
                    box = app.msgbox()
                    self.assertEqual((box["caption"], box["text"]), ("Ready", "Alle Files sind entpackt ."))
                    app.click(1)
                    self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(files_under(target)[0], dict(ENTRIES))


if __name__ == "__main__":
    unittest.main()
