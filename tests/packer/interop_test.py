#!/usr/bin/env python3
"""qelp-pack against other ZIP tools.

Packages it makes must open in Info-ZIP unzip, 7-Zip, bsdtar and Python's
zipfile with the same contents as the folder they were made from (with the
password when encrypted). `list`, `check` and `--zip` are run on archives
that other writers make here, and on archives with hostile names.

Usage: interop_test.py PATH/TO/qelp-pack [unittest options]
"""
import io
import os
import signal
import subprocess
import time
import unittest
import zipfile

from packer_support import PACK, STUB_SIZE, Sandbox as PackerSandbox, run, stored_archive

PASSWORD = "Geheim-42"


def files_below(root):
    """{relative name with "/": content} of every file below root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return found


def make_source(root):
    """A small folder with what packages hold in practice: text that
    deflates, bytes that do not, an empty file, a deep path and a name
    outside ASCII."""
    text = "".join("Zeile %d: der Text wiederholt sich.\n" % i for i in range(8000)).encode()
    contents = {
        "readme.txt": b"Hello from the package.\r\n",
        "data/big.txt": text,
        "data/random.bin": os.urandom(40000),
        "data/empty.txt": b"",
        "deep/a/b/c.txt": b"deep",
        "\u00c4rger \u00fcber \u20ac.txt": "Umlaute \u00e4\u00f6\u00fc".encode("cp1252"),
    }
    for name, data in contents.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "hollow"))
    return contents


def read_with_zipfile(package, password=None):
    with zipfile.ZipFile(package, metadata_encoding="cp1252") as archive:
        if password:
            archive.setpassword(password.encode())
        assert archive.testzip() is None
        return {info.filename: archive.read(info) for info in archive.infolist()}


class Sandbox(PackerSandbox):
    prefix = "qelp-pack-interop-"

    def with_stub(self, archive, name):
        """The stub with `archive` right behind it, as `cat` would join them."""
        package = self.path(name)
        with open(package, "wb") as out, open(self.stub, "rb") as stub, open(archive, "rb") as body:
            out.write(stub.read() + body.read())
        return package

    def extracted(self, name):
        out = self.path(name)
        os.makedirs(out)
        return out


class PeersOpenPackages(Sandbox):
    def setUp(self):
        super().setUp()
        self.contents = make_source(self.path("src"))
        self.plain = self.path("plain.exe")
        self.encrypted = self.path("encrypted.exe")
        self.pack("-o", self.plain, "src/.")
        with open(self.path("pw.txt"), "w") as f:
            f.write(PASSWORD + "\n")
        self.pack("--password-file", "pw.txt", "-o", self.encrypted, "src/.")

    def test_the_packages_are_sound(self):
        for package in (self.plain, self.encrypted):
            self.assertEqual(run(PACK, "check", package).returncode, 0)
            listing = run(PACK, "list", package).stdout
            self.assertIn("6 entries", listing)
            self.assertIn("\u00c4rger \u00fcber \u20ac.txt", listing)
            with open(package, "rb") as f:
                self.assertEqual(f.read(3 + STUB_SIZE)[STUB_SIZE:], b"ZXK")

    def test_info_zip_unzip(self):
        run("unzip", "-t", self.plain)
        run("unzip", "-q", self.plain, "-d", self.extracted("u"))
        self.assertEqual(files_below(self.path("u")), self.contents)
        run("unzip", "-t", "-P", PASSWORD, self.encrypted)
        run("unzip", "-q", "-P", PASSWORD, self.encrypted, "-d", self.extracted("ue"))
        self.assertEqual(files_below(self.path("ue")), self.contents)
        self.assertNotEqual(run("unzip", "-t", "-P", "wrong", self.encrypted, ok=False).returncode, 0)

    def test_7zip(self):
        run("7z", "t", "-tzip", self.plain)
        run("7z", "x", "-tzip", "-o" + self.extracted("s"), self.plain)
        self.assertEqual(files_below(self.path("s")), self.contents)
        run("7z", "t", "-tzip", "-p" + PASSWORD, self.encrypted)
        run("7z", "x", "-tzip", "-p" + PASSWORD, "-o" + self.extracted("se"), self.encrypted)
        self.assertEqual(files_below(self.path("se")), self.contents)

    def test_bsdtar(self):
        self.assertEqual(sorted(run("bsdtar", "-tf", self.plain).stdout.splitlines()), sorted(self.contents))
        run("bsdtar", "-xf", self.plain, "-C", self.extracted("b"))
        self.assertEqual(files_below(self.path("b")), self.contents)
        run("bsdtar", "--passphrase", PASSWORD, "-xf", self.encrypted, "-C", self.extracted("be"))
        self.assertEqual(files_below(self.path("be")), self.contents)

    def test_python_zipfile(self):
        self.assertEqual(read_with_zipfile(self.plain), self.contents)
        self.assertEqual(read_with_zipfile(self.encrypted, PASSWORD), self.contents)

    def test_stored_and_deflated_as_fits(self):
        with zipfile.ZipFile(self.plain) as archive:
            methods = {i.filename: i.compress_type for i in archive.infolist()}
            flags = {i.flag_bits for i in archive.infolist()}
        self.assertEqual(methods["data/big.txt"], zipfile.ZIP_DEFLATED)
        self.assertEqual(methods["data/random.bin"], zipfile.ZIP_STORED)
        self.assertEqual(flags, {0})
        with zipfile.ZipFile(self.encrypted) as archive:
            self.assertEqual({i.flag_bits for i in archive.infolist()}, {1})


class OtherWriters(Sandbox):
    """Archives written by other tools: what `check` says of them as they
    are behind the stub, and what `--zip` makes of them."""

    # writer: (command in the sandbox, password, problems `check` must name
    # when the archive is put behind the stub unchanged; empty: none)
    WRITERS = {
        "zip -fd": (["zip", "-q", "-r", "-fd", "{out}", "."], None, ["data descriptor"]),
        "zip to a pipe": (["sh", "-c", "zip -q -r - . | cat > {out}"], None, ["data descriptor"]),
        # Their folder entries are fine: the stub makes the folders.
        "zip -P": (["zip", "-q", "-r", "-P", PASSWORD, "{out}", "."], PASSWORD, []),
        "7z a -tzip": (["7z", "a", "-tzip", "{out}", "."], None, []),
        "7z a -tzip -p": (["7z", "a", "-tzip", "-p" + PASSWORD, "{out}", "."], PASSWORD, []),
        "bsdtar -a": (["bsdtar", "-a", "-cf", "{out}", "."], None, ["data descriptor"]),
    }

    def setUp(self):
        super().setUp()
        self.src = self.path("src")
        os.makedirs(self.src)
        self.contents = {
            "readme.txt": b"read me\n" * 100,
            "bin/tool.dat": os.urandom(3000),
            "bin/lib/x.txt": b"x" * 5000,
        }
        for name, data in self.contents.items():
            os.makedirs(os.path.dirname(os.path.join(self.src, name)), exist_ok=True)
            with open(os.path.join(self.src, name), "wb") as f:
                f.write(data)

    def archive_from(self, writer):
        command, _, _ = self.WRITERS[writer]
        out = self.path(writer.replace(" ", "_") + ".zip")
        run(*[c.replace("{out}", out) for c in command], cwd=self.src)
        return out

    def test_check_names_what_the_stub_cannot_walk_or_extract(self):
        for writer, (_, _, expected) in self.WRITERS.items():
            with self.subTest(writer=writer):
                package = self.with_stub(self.archive_from(writer), "as-is.exe")
                result = run(PACK, "check", package, ok=False)
                self.assertEqual(result.returncode, 1 if expected else 0, result.stdout)
                for words in expected:
                    self.assertIn(words, result.stdout)
                # A walk stopped by a data descriptor misses entries that the
                # central directory lists: list says so, and fails.
                listing = run(PACK, "list", package, ok=False)
                self.assertIn("Header: none", listing.stdout)
                streamed = "data descriptor" in expected
                self.assertEqual(listing.returncode, 1 if streamed else 0, listing.stderr)
                self.assertEqual("is none the stub walks" in listing.stderr, streamed, listing.stderr)

    def test_wrapped_archives_pass_check_and_open_everywhere(self):
        for writer, (_, password, _) in self.WRITERS.items():
            with self.subTest(writer=writer):
                package = self.path(writer.replace(" ", "_") + ".exe")
                self.pack("-o", package, "--zip", self.archive_from(writer))
                result = run(PACK, "check", package, ok=False)
                self.assertEqual(result.returncode, 0, result.stdout)
                self.assertEqual(read_with_zipfile(package, password), self.contents)
                run("unzip", "-t", *(["-P", password] if password else []), package)
                run("7z", "t", "-tzip", "-p" + (password or ""), package)
                listing = run(PACK, "list", package).stdout
                self.assertIn("3 entries", listing)
                self.assertIn("yes" if password else "no ", listing)

    def test_python_zipfile_with_directory_entries(self):
        archive = self.path("py.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("docs/", b"")
            z.writestr("docs/a.txt", b"a" * 1000)
            z.writestr("docs/empty/", b"")
        # The stub makes the folders of folder entries, the empty one too.
        result = run(PACK, "check", self.with_stub(archive, "py.exe"), ok=False)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("directory entry", result.stdout)
        package = self.path("py-wrapped.exe")
        notes = run(PACK, "--stub", self.stub, "-o", package, "--zip", archive).stderr
        self.assertIn("leaving out the folder entry", notes)
        self.assertEqual(run(PACK, "check", package).returncode, 0)
        self.assertEqual(read_with_zipfile(package), {"docs/a.txt": b"a" * 1000})

    def test_wrapping_with_a_password_encrypts_the_copied_data(self):
        package = self.path("locked.exe")
        self.pack("-P", PASSWORD, "-o", package, "--zip", self.archive_from("7z a -tzip"))
        self.assertEqual(run(PACK, "check", package).returncode, 0)
        self.assertEqual(read_with_zipfile(package, PASSWORD), self.contents)
        run("unzip", "-t", "-P", PASSWORD, package)


class NamesFromOtherWriters(Sandbox):
    def test_zip_codepage_reads_names_without_a_utf8_mark(self):
        with open(self.path("dos.zip"), "wb") as f:
            f.write(stored_archive([(b"\x9drsted.txt", b"cp850"), (b"plain.txt", b"ascii")]))
        # option: (name in the package, what the summary says)
        cases = [
            ([], "\u00a5rsted.txt", "read as code page 437 (--zip-codepage)"),
            (["--zip-codepage", "850"], "\u00d8rsted.txt", "read as code page 850 (--zip-codepage)"),
        ]
        for options, name, summary in cases:
            with self.subTest(options=options):
                result = run(PACK, "--stub", self.stub, "-f", "-o", "p.exe", "--zip", "dos.zip", *options, cwd=self.dir)
                self.assertIn(summary, result.stdout)
                self.assertEqual(sorted(read_with_zipfile(self.path("p.exe"))), sorted([name, "plain.txt"]))
        for page, words in (("utf-8", "is not valid UTF-8"), ("1252", "holds '\\x9D' (U+009D), which Windows-1252")):
            refused = self.pack("-f", "-o", "p.exe", "--zip", "dos.zip", "--zip-codepage", page, ok=False)
            self.assertIn(words, refused.stderr)
        with open(self.path("ascii.zip"), "wb") as f:
            f.write(stored_archive([(b"plain.txt", b"ascii")]))
        quiet = run(PACK, "--stub", self.stub, "-f", "-o", "p.exe", "--zip", "ascii.zip", "--zip-codepage", "850",
                    cwd=self.dir)
        self.assertNotIn("code page", quiet.stdout)

    def test_decomposed_names_are_composed(self):
        """macOS writes "\u00dc" as "U" and a combining diaeresis, in folders
        and in archives alike."""
        decomposed = "U\u0308bersicht \u00e7a\u0300.txt"
        composed = "\u00dcbersicht \u00e7\u00e0.txt"
        os.makedirs(self.path("src"))
        with open(self.path("src", decomposed), "wb") as f:
            f.write(b"x")
        with zipfile.ZipFile(self.path("mac.zip"), "w") as z:
            z.writestr(decomposed, b"x")
        for name, inputs in (("folder.exe", ["src/."]), ("wrapped.exe", ["--zip", "mac.zip"])):
            with self.subTest(name):
                self.pack("-o", name, *inputs)
                self.assertEqual(list(read_with_zipfile(self.path(name))), [composed])


class HostileNames(Sandbox):
    """Names that would write outside the target folder, or that Windows
    reads as something else: `check` names each, `--zip` refuses each."""

    NAMES = {
        "../escape.txt": "'..'",
        "a/../../escape.txt": "'..'",
        "..\\escape.txt": "'..'",
        "/etc/absolute.txt": "absolute path",
        "\\absolute.txt": "absolute path",
        "C:/drive.txt": "drive",
        "d:relative.txt": "drive",
        "dir/a:stream": "colon",
        "CON": "device CON",
        "nul.txt": "device nul",
        "sub/COM1": "device COM1",
        "AUX.dat": "device AUX",
        "LPT1": "device LPT1",
        "n" * 256: "256 bytes long",
        "": "empty name",
    }

    def archive_with(self, name):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as z:
            z.writestr("fine.txt", b"fine")
            z.writestr(zipfile.ZipInfo(name), b"hostile")
        path = self.path("hostile.zip")
        with open(path, "wb") as f:
            f.write(buffer.getvalue())
        return path

    def test_check_and_wrap(self):
        for name, words in self.NAMES.items():
            with self.subTest(name=name[:40]):
                archive = self.archive_with(name)
                result = run(PACK, "check", self.with_stub(archive, "hostile.exe"), ok=False)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(words, result.stdout)
                refused = self.pack("-o", "out.exe", "--zip", archive, ok=False)
                self.assertEqual(refused.returncode, 1)
                self.assertIn(words if name else "is empty", refused.stderr)
                self.assertFalse(os.path.exists(self.path("out.exe")))


class CheckWarns(Sandbox):
    def test_warnings_and_the_note_leave_the_exit_code_alone(self):
        os.makedirs(self.path("src"))
        for name in ("setup.exe", "\u00c4rger.txt", "\u00d6l.txt"):
            with open(self.path("src", name), "wb") as f:
                f.write(b"x")
        self.pack("-o", "p.exe", "--run", "><install.exe|\"><\"", "src/.")
        result = run(PACK, "check", self.path("p.exe"))
        lines = result.stdout.splitlines()
        self.assertEqual(len([line for line in lines if ": warning: " in line]), 2, result.stdout)
        self.assertIn("'install.exe' is not in the package", result.stdout)
        self.assertEqual(len([line for line in lines if ": note: entry names such as" in line]), 1, result.stdout)
        self.assertTrue(lines[-1].endswith("the stub can extract every entry"), result.stdout)
        self.assertEqual(run(PACK, "check", "-q", self.path("p.exe")).stdout, "")


class Interrupted(Sandbox):
    def writing(self, process):
        """Whether the process holds its output open: a file in the sandbox
        that has no name yet (O_TMPFILE), or a temporary one beside OUT."""
        for fd in os.listdir("/proc/%d/fd" % process.pid):
            try:
                target = os.readlink("/proc/%d/fd/%s" % (process.pid, fd))
            except OSError:
                continue
            if target.startswith(self.dir + "/") and ("(deleted)" in target or ".tmp-" in target):
                return True
        return False

    def test_an_interrupt_or_a_kill_leaves_neither_output_nor_temporary_file(self):
        os.makedirs(self.path("src"))
        line = b"".join(b"%d a line of text that takes some effort to deflate well\n" % i for i in range(100000))
        for i in range(8):
            with open(self.path("src", "part%d.txt" % i), "wb") as f:
                f.write(line)
        for sig in (signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                process = subprocess.Popen([PACK, "--stub", self.stub, "--level", "12", "-q", "-o", "out.exe", "src"],
                                           cwd=self.dir, stderr=subprocess.DEVNULL)
                deadline = time.time() + 10
                while not self.writing(process) and time.time() < deadline:
                    time.sleep(0.01)
                self.assertIsNone(process.poll(), "the run ended before it was interrupted")
                process.send_signal(sig)
                self.assertEqual(process.wait(), -sig)
                self.assertEqual(sorted(os.listdir(self.dir)), ["src", "stub.exe"])


if __name__ == "__main__":
    unittest.main()
