#!/usr/bin/env python3
"""The author's icon, version information and execution level on the real
stub (the stub build's qelp32.exe), through the qelp-pack binary.

Each rewritten stub must pass every check the built one passes
(tests/image/check_stub_image.py: form, imports, sections with no gap,
headers, checksum, resources, no local-header signature); the package
must list what was asked for, pass check and test, open in unzip, 7z,
bsdtar and zipfile, and verify with osslsigncode when signed after the
rewrite. Refusals name the file and, for an icon too large, the bytes.

Usage: resources_test.py PATH/TO/qelp-pack [unittest options]
"""
import os
import re
import sys
import unittest

from interop_test import files_below, make_source, read_with_zipfile
from packer_support import PACK, STUB_SIZE, Sandbox, run

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "image"))
sys.path.insert(0, os.path.join(REPO, "tests", "fixtures"))
import check_stub_image  # noqa: E402
import ico  # noqa: E402

BUILT_STUB = os.path.join(os.environ.get("QELP_STUB_DIR", os.path.join(REPO, "build", "stub")), "qelp32.exe")

VERSION_OPTIONS = [
    ("--product-name", "ProductName", "Qelp Demo"),
    ("--product-version", "ProductVersion", "2.1 beta"),
    ("--file-version", "FileVersion", "2.1.0.7"),
    ("--company", "CompanyName", "Gr\u00fcn & S\u00f6hne"),
    ("--description", "FileDescription", "Demo-Paket"),
    ("--copyright", "LegalCopyright", "\u00a9 2026 Gr\u00fcn"),
]
VERSION_ARGS = [arg for option, _, text in VERSION_OPTIONS for arg in (option, text)]
VERSION_LINES = ["File version:     2.1.0.7", "Product version:  2.1.0.0"] + [
    "%-18s\"%s\"" % (key + ":", text) for _, key, text in VERSION_OPTIONS]


def image_check_failures(package, signed=False):
    """What check_stub_image.ImageChecks finds wrong with a package's stub."""
    with open(package, "rb") as f:
        whole = f.read()

    class Rewritten(check_stub_image.ImageChecks, unittest.TestCase):
        data = whole[:STUB_SIZE]
        image = check_stub_image.Image(data)
        checksummed = whole if signed else None

    result = unittest.TestResult()
    unittest.defaultTestLoader.loadTestsFromTestCase(Rewritten).run(result)
    return ["%s\n%s" % (test.id(), trace) for test, trace in result.failures + result.errors]


def stub_of(package):
    with open(package, "rb") as f:
        return f.read(STUB_SIZE)


class RealStub(Sandbox):
    prefix = "qelp-pack-resources-"

    @staticmethod
    def make_stub(path):
        if not os.path.exists(BUILT_STUB):
            raise unittest.SkipTest(BUILT_STUB + " is missing: run scripts/build.sh")
        with open(BUILT_STUB, "rb") as f, open(path, "wb") as out:
            out.write(f.read())

    def setUp(self):
        super().setUp()
        self.contents = make_source(self.path("src"))

    def icon(self, name, frames):
        with open(self.path(name), "wb") as f:
            f.write(ico.ico(frames))
        return self.path(name)


class Rewritten(RealStub):
    def rows(self):
        demo = self.icon("demo.ico", [ico.png_frame(size, ico.demo_icon) for size in (16, 32, 48)])
        # Small enough to fit however the stub's code grows: PNG frames, one 16 px bitmap.
        bitmap = self.icon("bitmap.ico", [ico.dib_frame(16, ico.demo_icon)])
        return [
            ("icon of PNG frames", ["--icon", demo], ["Icon:             16 px PNG, 32 px PNG, 48 px PNG"]),
            ("icon of a 32-bit bitmap", ["--icon", bitmap], ["Icon:             16 px 32-bit"]),
            ("version information", VERSION_ARGS, ["Icon:             32 px 4-bit"] + VERSION_LINES),
            ("elevated", ["--elevate"], ["Execution level:  requireAdministrator (asks for administrator rights)"]),
            ("all at once", ["--icon", demo, "--elevate"] + VERSION_ARGS,
             ["Icon:             16 px PNG, 32 px PNG, 48 px PNG", "Execution level:  requireAdministrator"]
             + VERSION_LINES),
        ]

    def test_rewritten_stubs_pass_the_image_check_and_packages_open_everywhere(self):
        for name, options, lines in self.rows():
            with self.subTest(name):
                package = self.path(name.replace(" ", "-") + ".exe")
                self.pack("-o", package, *options, "src/.")
                self.assertEqual(image_check_failures(package), [])
                listing = run(PACK, "list", package).stdout
                for line in lines:
                    self.assertIn(line, listing)
                run(PACK, "check", package)
                self.assertIn("6 entries", run(PACK, "test", package).stdout)
                run("unzip", "-tq", package)
                run("7z", "t", "-tzip", package)
                self.assertEqual(sorted(run("bsdtar", "-tf", package).stdout.splitlines()), sorted(self.contents))
                self.assertEqual(read_with_zipfile(package), self.contents)

    def test_a_row_per_execution_level(self):
        with open(BUILT_STUB, "rb") as f:
            built = f.read()
        built_manifest = check_stub_image.Image(built).manifest()
        for options, level in (([], "asInvoker"), (["--elevate"], "requireAdministrator")):
            with self.subTest(level=level):
                package = self.path(level + ".exe")
                self.pack("-o", package, *options, "src/.")
                stub = stub_of(package)
                manifest = check_stub_image.Image(stub).manifest()
                self.assertIn('level="%s"' % level, manifest)
                self.assertEqual(len(manifest), len(built_manifest), "the level took the room behind it")
                if not options:
                    self.assertEqual(stub, built, "no option: the stub as built")

    def test_signed_after_the_rewrite_the_signature_covers_the_icon(self):
        key, cert = self.path("key.pem"), self.path("cert.pem")
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
            "-subj", "/CN=Qelp Icon Publisher", "-addext", "extendedKeyUsage=codeSigning")
        demo = self.icon("demo.ico", [ico.png_frame(size, ico.demo_icon) for size in (16, 32)])
        package = self.path("signed.exe")
        self.pack("-o", package, "--icon", demo, "--elevate", *VERSION_ARGS,
                  "--sign-cert", cert, "--sign-key", key, "src/.")
        verified = run("osslsigncode", "verify", "-CAfile", cert, "-in", package, ok=False)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        for command in ("list", "check", "test"):
            self.assertIn("signed: the certificate table takes", run(PACK, command, package).stdout)
        self.assertEqual(image_check_failures(package, signed=True), [])
        run("unzip", "-tq", package)
        run("7z", "t", "-tzip", package)
        run("bsdtar", "-tf", package)
        self.assertEqual(read_with_zipfile(package), self.contents)
        # One byte of the icon changed: the signature no longer holds.
        with open(package, "rb") as f:
            data = bytearray(f.read())
        at = data.index(b"IDAT")
        data[at + 10] ^= 0xFF
        with open(self.path("tampered.exe"), "wb") as f:
            f.write(data)
        tampered = run("osslsigncode", "verify", "-CAfile", cert, "-in", self.path("tampered.exe"), ok=False)
        self.assertNotEqual(tampered.returncode, 0)


class Refused(RealStub):
    def test_frames_left_out_and_icons_refused_are_named(self):
        fat = ico.png_frame(48, ico.demo_icon, extra_chunks=[(b"tEXt", b"Comment\0" + b"x" * STUB_SIZE)])
        rows = [
            ("a 48 px bitmap and a 256 px PNG beside 16 and 32 px",
             [ico.dib_frame(48, ico.noise(1)), ico.png_frame(256, ico.demo_icon), ico.dib_frame(16, ico.demo_icon),
              ico.png_frame(32, ico.demo_icon)],
             0, ["its 256 px PNG frame is left out: the stub takes 16, 32 and 48 px frames",
                 r"its 48 px 32-bit frame \(9640 bytes\) is left out: with it the stub would take \d+ of its %d bytes"
                 % STUB_SIZE]),
            ("one frame larger than the stub", [fat], 1,
             [r"the icon does not fit in the stub: with its smallest frame the stub would take \d+ bytes, "
              r"\d+ more than its %d" % STUB_SIZE]),
            ("only a paletted frame", [ico.dib_frame(32, ico.demo_icon, bits=8)], 1,
             ["its 32 px 8-bit frame is left out", "no frame the stub can take"]),
        ]
        for name, frames, code, messages in rows:
            with self.subTest(name):
                if os.path.exists(self.path("out.exe")):
                    os.remove(self.path("out.exe"))
                icon = self.icon("i.ico", frames)
                result = run(PACK, "--stub", self.stub, "-o", self.path("out.exe"), "--icon", icon, "src/.",
                             cwd=self.dir, ok=False)
                self.assertEqual(result.returncode, code, result.stderr)
                for message in messages:
                    self.assertRegex(result.stderr, re.escape(icon + ": ") + message)
                if code:
                    self.assertFalse(os.path.exists(self.path("out.exe")))
                else:
                    self.assertIn("16 px 32-bit, 32 px PNG", run(PACK, "list", self.path("out.exe")).stdout)

    def test_bad_options_and_stubs_that_cannot_take_resources(self):
        with open(self.path("plain.exe"), "wb") as f:
            f.write(b"MZ" + bytes(STUB_SIZE - 2))
        with open(self.path("not.ico"), "wb") as f:
            f.write(b"GIF89a" + bytes(100))
        rows = [
            (["--file-version", "2.1 beta"], "--file-version: '2.1 beta' is no version"),
            (["--company", "\u65e5\u672c"], "--company: the text"),
            (["--icon", self.path("missing.ico")], "missing.ico"),
            (["--icon", self.path("not.ico")], "not.ico: no icon file"),
            (["--stub", self.path("plain.exe"), "--elevate"], "plain.exe: the stub is no PE image"),
        ]
        for options, message in rows:
            with self.subTest(options[0]):
                result = run(PACK, "--stub", self.stub, "-o", self.path("out.exe"), *options, "src/.", cwd=self.dir,
                             ok=False)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.path("out.exe")))

    def test_check_warns_of_a_folder_that_takes_administrator_rights(self):
        rows = [
            ("under Program Files", ["--dir", "C:\\Program Files\\Demo"], True),
            ("a drive's root", ["--dir", "D:\\"], True),
            ("under Program Files, elevated", ["--dir", "C:\\Program Files\\Demo", "--elevate"], False),
            ("the user's folder", ["--dir", "C:\\Users\\Public\\Demo"], False),
        ]
        for name, options, warned in rows:
            with self.subTest(name):
                package = self.path("w.exe")
                made = run(PACK, "--stub", self.stub, "-f", "-o", package, *options, "src/.", cwd=self.dir)
                checked = run(PACK, "check", package)
                self.assertEqual("administrator rights" in checked.stdout, warned, checked.stdout)
                self.assertEqual("administrator rights" in made.stderr, warned, made.stderr)
                self.assertIn("the stub can extract every entry", checked.stdout)
                self.assertEqual(run(PACK, "check", "-q", package).stdout, "")


if __name__ == "__main__":
    unittest.main()
