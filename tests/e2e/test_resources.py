"""Packages with the author's icon, version information and execution level
(qelp-pack --icon, --product-name and the other version options,
--elevate), in the real stub under Wine: the title bar shows the icon,
version.dll reads every field back, and an elevated package, signed or
not, opens and extracts like any other."""
import os
import subprocess
import sys
import time
import unittest

from harness import REPO, SCREENSHOT_DIR, START, STUB_DIR, WineTestCase, files_under, pack, wine_path

sys.path.insert(0, os.path.join(REPO, "tests", "fixtures"))
import ico  # noqa: E402

# A colour no part of Wine's window frame has, so that its pixels in the
# title bar can only be the icon's.
ICON_COLOUR = (230, 20, 160)
VERSION = {
    "ProductName": "Qelp Demo",
    "ProductVersion": "2.1 beta",
    "FileVersion": "2.1.0.7",
    "CompanyName": "Gr\u00fcn & S\u00f6hne",
    "FileDescription": "Demo-Paket f\u00fcr Gr\u00fc\u00dfe",
    "LegalCopyright": "\u00a9 2026 Gr\u00fcn",
}
VERSION_OPTIONS = {"ProductName": "--product-name", "ProductVersion": "--product-version",
                   "FileVersion": "--file-version", "CompanyName": "--company", "FileDescription": "--description",
                   "LegalCopyright": "--copyright"}
ENTRIES = {"readme.txt": b"hello\r\n", "bin/tool.dat": bytes(range(256)) * 40}


def pixels(png, width, height):
    """[(r, g, b)] of the top-left width x height pixels of a picture."""
    text = subprocess.run(["convert", png, "-crop", "%dx%d+0+0" % (width, height), "-depth", "8", "txt:-"],
                          capture_output=True, text=True, check=True).stdout
    found = []
    for line in text.splitlines()[1:]:
        colour = line.split("#", 1)[1][:6]
        found.append(tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)))
    return found


class ResourcesTest(WineTestCase):
    needs = ("qelp32.exe", "e2e-versioninfo.exe")

    def setUp(self):
        super().setUp()
        self.source = os.path.join(self.work, "src")
        for name, data in ENTRIES.items():
            os.makedirs(os.path.dirname(os.path.join(self.source, name)), exist_ok=True)
            with open(os.path.join(self.source, name), "wb") as f:
                f.write(data)

    def icon(self, colour):
        path = os.path.join(self.work, "icon.ico")
        with open(path, "wb") as f:
            f.write(ico.ico([ico.png_frame(size, ico.solid(colour)) for size in (16, 32)]))
        return path

    def painted(self, shot, caption):
        """A picture of the window once it shows more than one colour: a
        window just mapped may still be black."""
        for _ in range(20):
            if self.session.screenshot(shot, window=caption) and len(set(pixels(shot, 440, 40))) > 2:
                return True
            time.sleep(0.25)
        return False

    def test_the_title_bar_shows_the_authors_icon(self):
        rows = [
            ("the stub's own icon", []),
            ("the author's icon", ["--icon", self.icon(ICON_COLOUR)]),
        ]
        for name, options in rows:
            with self.subTest(name):
                caption = "Titel " + name
                package = pack(os.path.join(self.work, "title.exe"), [self.source + "/."], "--caption", caption,
                               *options)
                shot = os.path.join(SCREENSHOT_DIR, "title-bar-%s.png" % ("icon" if options else "default"))
                with self.run_program(package) as app:
                    app.window(caption)
                    self.assertTrue(self.painted(shot, caption), "no picture of " + caption + " with its frame")
                # The icon sits at the left end of the title bar, inside its first 24 x 24 pixels.
                near = [p for p in pixels(shot, 24, 24) if sum(abs(a - b) for a, b in zip(p, ICON_COLOUR)) < 60]
                if options:
                    self.assertGreaterEqual(len(near), 100, "the icon's colour in the title bar: " + shot)
                else:
                    self.assertEqual(near, [], shot)

    def test_version_dll_reads_every_field_back(self):
        options = [arg for key, text in VERSION.items() for arg in (VERSION_OPTIONS[key], text)]
        package = pack(os.path.join(self.work, "version.exe"), [self.source + "/."], *options,
                       "--icon", self.icon(ICON_COLOUR))
        result = subprocess.run(["wine", os.path.join(STUB_DIR, "e2e-versioninfo.exe"), wine_path(package),
                                 *VERSION, "Comments"], env=self.session.env, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        lines = dict(line.split(" ", 1) for line in result.stdout.decode("ascii").splitlines()
                     if not line.startswith("string "))
        self.assertEqual(lines["acp"], "1252")
        self.assertEqual(lines["fixed"], "2.1.0.7 2.1.0.0")
        self.assertEqual(lines["translation"], "040904E4")
        strings = {}
        for line in result.stdout.decode("ascii").splitlines():
            if line.startswith("string "):
                _, key, value = line.split(" ")
                strings[key] = None if value == "-" else bytes.fromhex(value).decode("cp1252")
        self.assertEqual(strings, dict(VERSION, Comments=None))

    def test_an_elevated_package_opens_and_extracts_signed_or_not(self):
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=Qelp E2E Publisher", "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, capture_output=True)
        target = os.path.join(self.work, "Ziel")
        rows = [
            ("asInvoker", []),
            ("requireAdministrator", ["--elevate"]),
            ("requireAdministrator, icon, version, signed",
             ["--elevate", "--icon", self.icon(ICON_COLOUR), "--product-name", "Qelp Demo",
              "--sign-cert", cert, "--sign-key", key]),
        ]
        for name, options in rows:
            with self.subTest(name):
                package = pack(os.path.join(self.work, "elevated.exe"), [self.source + "/."], "--caption", "Erhoben",
                               "--dir", wine_path(target), *options)
                for file in files_under(target)[0] if os.path.exists(target) else []:
                    os.remove(os.path.join(target, *file.split("/")))
                with self.run_program(package) as app:
                    app.window("Erhoben")
                    self.assertEqual(app.click(START)["caption"], "Ready")
                    box = app.msgbox()
                    self.assertEqual((box["caption"], box["text"]), ("Ready", "Alle Files sind entpackt ."))
                    app.click(1)
                    self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(files_under(target)[0], ENTRIES)


if __name__ == "__main__":
    unittest.main()
