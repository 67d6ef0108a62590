#!/usr/bin/env python3
"""qelp-pack.exe beside the Linux qelp-pack, under Wine: the same package
from the same folder byte for byte with SOURCE_DATE_EPOCH; a package it
made extracted byte for byte by the real stub; --sign-command started
directly, without a shell; Ctrl-C leaving nothing behind; and the release
archive, whose qelp-pack.exe packs with the stub beside it.

Usage: windows_test.py PATH/TO/qelp-pack PATH/TO/qelp-pack.exe [unittest options]
The stub and the driver come from QELP_STUB_DIR (default build/stub).
"""
import os
import signal
import subprocess
import sys
import time
import unittest
import zipfile

LINUX = os.path.abspath(sys.argv.pop(1))
WINDOWS = os.path.abspath(sys.argv.pop(1))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

from harness import START, WineTestCase, files_under, sign_package, stub_path, wine_path  # noqa: E402

EPOCH = "1700000000"


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


# Text that deflates, bytes that do not, an empty file, and names outside
# ASCII but inside Windows-1252.
FILES = {
    "readme.txt": b"Qelp32 packs this.\r\n" * 400,
    "bin/tool.exe": b"MZ" + bytes(range(256)) * 64,
    "bin/random.bin": os.urandom(70000),
    "docs/\u00dcbersicht f\u00fcr alle.txt": "Gr\u00fc\u00dfe\n".encode() * 900,
    "docs/empty.txt": b"",
}


class QelpPackExe(WineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The first program of a session starts Wine's services, which
        # would inherit and hold open the pipes a test reads output from.
        subprocess.run(["wine", WINDOWS, "--version"], env=cls.session.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def windows(self, *args, ok=True, env=None):
        """qelp-pack.exe with `args`, in the case's folder."""
        result = subprocess.run(["wine", WINDOWS, *args], cwd=self.work, env=dict(self.session.env, **(env or {})),
                                capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
        if ok and result.returncode != 0:
            raise AssertionError("qelp-pack.exe %s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                                        result.stdout, result.stderr))
        return result

    def linux(self, *args, env=None):
        return subprocess.run([LINUX, *args], cwd=self.work, env=dict(os.environ, **(env or {})), check=True,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)

    def source(self):
        root = os.path.join(self.work, "src")
        write_tree(root, FILES)
        return root

    def read(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def test_both_binaries_make_the_same_package_from_the_same_folder(self):
        self.source()
        options = ["--stub", stub_path(), "--caption", "Gleich \u00e4", "--dir", "C:\\Ziel", "--run", "><bin\\tool.exe",
                   "--product-name", "Same", "--file-version", "1.2.3.4"]
        cases = [("level 9", []), ("level 13 (zopfli)", ["--level", "13"]), ("stored", ["--level", "0"])]
        for name, level in cases:
            with self.subTest(name):
                epoch = {"SOURCE_DATE_EPOCH": EPOCH}
                self.linux("-q", "-f", "-o", "linux.exe", *options, *level, "src/.", env=epoch)
                self.windows("-q", "-f", "-o", "windows.exe", *options, *level, "src/.", env=epoch)
                self.assertEqual(self.read("linux.exe"), self.read("windows.exe"))

    def test_the_stub_extracts_a_package_of_qelp_pack_exe_byte_for_byte(self):
        self.source()
        target = os.path.join(self.work, "Ziel")
        self.windows("-q", "--stub", stub_path(), "-o", "package.exe", "--caption", "Von Windows",
                     "--dir", wine_path(target), "src\\.")
        with self.run_program(os.path.join(self.work, "package.exe")) as app:
            app.window("Von Windows")
            self.assertEqual(app.click(START)["caption"], "Ready")
            box = app.msgbox()
            self.assertEqual((box["caption"], box["text"]), ("Ready", "Alle Files sind entpackt ."))
            app.click(1)
            self.assertEqual(app.wait_exit(), 0)
        self.assertEqual(files_under(target)[0], FILES)

    def test_the_signing_command_is_started_directly_with_the_path_last(self):
        # The package qelp-pack.exe writes is the Linux one, byte for byte:
        # signed here beforehand, it is what a signer would make of it, and
        # cmd's copy (a program like any, no shell around it) puts it in.
        self.source()
        options = ["--stub", stub_path(), "src/."]
        self.linux("-q", "-o", "linux.exe", *options, env={"SOURCE_DATE_EPOCH": EPOCH})
        signed = sign_package(os.path.join(self.work, "linux.exe"), self.work)
        folder = os.path.join(self.work, "with space")
        os.makedirs(folder)
        out = wine_path(os.path.join(folder, "signed.exe"))
        copy = "cmd /c copy /y \"%s\"" % wine_path(signed)
        said = self.windows("-o", out, "--sign-command", copy, *options, env={"SOURCE_DATE_EPOCH": EPOCH})
        self.assertIn("signed (the signature takes", said.stdout)
        self.assertEqual(self.read("with space/signed.exe"), self.read(os.path.basename(signed)))

        cases = [
            ("a command that fails", "cmd /c exit 3", "the signing command 'cmd /c exit 3' failed (exit code 3)"),
            ("a command that does not sign", "cmd /c rem", "the signing command left the package unsigned"),
            ("osslsigncode not on the PATH", None, "osslsigncode is not installed (not found in PATH); put "
                                                   "osslsigncode.exe on the PATH, or sign with --sign-command"),
        ]
        for name, command, message in cases:
            with self.subTest(name):
                how = ["--sign-command", command] if command else ["--sign-cert", os.path.basename(signed)]
                said = self.windows("-o", "failed.exe", *how, *options, ok=False)
                self.assertEqual(said.returncode, 1, said.stderr)
                self.assertIn(message, said.stderr)
                self.assertEqual([n for n in os.listdir(self.work) if n.startswith("failed.exe")], [])

    def test_the_key_password_reaches_osslsigncode_through_a_pipe(self):
        # osslsigncode itself is a stand-in here (build/win/stand-in): it
        # reads the password from -readpass and writes the package signed
        # beforehand, as osslsigncode would sign the byte-identical input.
        self.source()
        options = ["--stub", stub_path(), "src/."]
        self.linux("-q", "-o", "linux.exe", *options, env={"SOURCE_DATE_EPOCH": EPOCH})
        signed = sign_package(os.path.join(self.work, "linux.exe"), self.work)
        with open(os.path.join(self.work, "pw.txt"), "w") as f:
            f.write("geheim-123\n")
        signing = ["--sign-cert", "sign-cert.pem", "--sign-key", "sign-key.pem", "--sign-password-file", "pw.txt"]
        log = os.path.join(self.work, "command-line.txt")
        cases = [("the right password", "geheim-123", None),
                 ("a password osslsigncode refuses", "other", "osslsigncode failed: Failed to read private key")]
        for name, accepted, message in cases:
            with self.subTest(name):
                env = {"SOURCE_DATE_EPOCH": EPOCH, "WINEPATH": wine_path(os.path.join(os.path.dirname(WINDOWS), "stand-in")),
                       "QELP_STAND_IN_PASSWORD": accepted, "QELP_STAND_IN_SIGNED": wine_path(signed),
                       "QELP_STAND_IN_LOG": wine_path(log)}
                out = name.replace(" ", "-") + ".exe"
                said = self.windows("-q", "-o", out, *signing, *options, env=env, ok=message is None)
                with open(log, encoding="utf-16-le", errors="replace") as f:
                    command_line = f.read()
                self.assertIn("-readpass \\\\.\\pipe\\qelp-pack-", command_line)
                self.assertNotIn("geheim", command_line)
                if message:
                    self.assertIn(message, said.stderr)
                    self.assertFalse(os.path.exists(os.path.join(self.work, out)))
                else:
                    self.assertEqual(self.read(out), self.read(os.path.basename(signed)))
                self.assertEqual([n for n in os.listdir(self.work) if ".tmp-" in n], [])

    def test_ctrl_c_leaves_no_temporary_file(self):
        with open(os.path.join(self.work, "big.bin"), "wb") as f:
            f.write(os.urandom(4 << 20))  # zopfli takes seconds over it
        process = subprocess.Popen(["wine", WINDOWS, "-q", "--level", "13", "--stub", stub_path(), "-o", "out.exe",
                                    "big.bin"], cwd=self.work, env=self.session.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while not [n for n in os.listdir(self.work) if ".tmp-" in n]:
                self.assertLess(time.monotonic(), deadline, "no temporary file appeared")
                self.assertIsNone(process.poll(), "qelp-pack.exe ended before it was interrupted")
                time.sleep(0.05)
            process.send_signal(signal.SIGINT)  # Wine hands it to the console's Ctrl-C handlers
            process.wait(30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertEqual(sorted(os.listdir(self.work)), ["big.bin"])

    def test_the_release_archive_packs_with_the_stub_beside_its_program(self):
        release = os.path.join(self.work, "release")
        said = subprocess.run(["bash", os.path.join(REPO, "scripts", "release.sh"), release], check=True,
                              capture_output=True, text=True).stdout
        licence = os.path.exists(os.path.join(REPO, "LICENSE"))
        self.assertEqual("has no LICENSE file" in said, not licence, said)
        with zipfile.ZipFile(os.path.join(release, "qelp32-win32.zip")) as z:
            names = sorted(n for n in z.namelist() if not n.endswith("/"))
            z.extractall(release)
        expected = ["qelp-pack.exe", "qelp32.exe", "README.md"] + (["LICENSE"] if licence else [])
        self.assertEqual(names, sorted("qelp32-win32/" + n for n in expected))
        self.assertTrue([n for n in os.listdir(release) if n.startswith("qelp32_") and n.endswith(".deb")])
        unpacked = os.path.join(release, "qelp32-win32")
        with open(os.path.join(unpacked, "qelp32.exe"), "rb") as f, open(stub_path(), "rb") as g:
            self.assertEqual(f.read(), g.read())

        self.source()
        program = os.path.join(unpacked, "qelp-pack.exe")
        result = subprocess.run(["wine", program, "-o", "package.exe", "src"], cwd=self.work, env=self.session.env,
                                capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("package.exe")[:38400], self.read("release/qelp32-win32/qelp32.exe"))
        help_text = subprocess.run(["wine", program, "--help"], env=self.session.env, capture_output=True, text=True,
                                   stdin=subprocess.DEVNULL, timeout=60).stdout
        self.assertIn(wine_path(os.path.join(unpacked, "qelp32.exe")), help_text)


if __name__ == "__main__":
    unittest.main()
