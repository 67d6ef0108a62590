#!/usr/bin/env python3
"""`qelp-pack test` as a user runs it: packages whose archives Info-ZIP
zip -9, 7-Zip and qelp-pack wrote pass; damaged ones fail with one line
that names the entry and says why; encrypted ones need their password,
which `test` takes from a file, standard input or the terminal only.

Usage: tester_cli_test.py PATH/TO/qelp-pack [unittest options]
"""
import os
import pty
import select
import signal
import struct
import unittest
import zipfile

from packer_support import PACK, STUB_SIZE, Sandbox as PackerSandbox, format_constant, run

# qelp-pack takes the password as UTF-8 and encrypts with its Windows-1252
# bytes, as the stub's dialog passes them; zip and 7z get an ASCII one.
PASSWORD = "Sesam \u00f6ffne dich"
PEER_PASSWORD = "Sesam-42"
SUMMARY_OK = "entries, %d bytes: all decode to their sizes and CRC-32s"


def make_source(root):
    """Text that deflates, bytes that do not, a real program, an empty file
    and a nested folder; every name one the stub and Windows take."""
    text = "".join("Zeile %d: der Text wiederholt sich.\n" % i for i in range(6000)).encode()
    with open("/bin/true", "rb") as f:
        program = f.read()
    contents = {
        "readme.txt": b"Hello from the package.\r\n",
        "data/big.txt": text,
        "data/random.bin": os.urandom(40000),
        "data/empty.txt": b"",
        "bin/true": program,
        "deep/a/b/c.txt": b"deep",
    }
    for name, data in contents.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return contents


# Writers of the archive: (source folder, archive path, password or None).
# Neither zip nor 7z is given folders, so neither writes folder entries,
# which the stub cannot extract.
def infozip(source, archive, password):
    run("zip", "-q", "-9", "-r", "-D", "-X", *(["-P", password] if password else []), archive, ".", cwd=source)


def sevenzip(source, archive, password):
    names = sorted(os.path.relpath(os.path.join(folder, name), source)
                   for folder, _, files in os.walk(source) for name in files)
    run("7z", "a", "-bd", "-bso0", "-tzip", "-mx=9", *(["-mem=ZipCrypto", "-p" + password] if password else []),
        archive, *names, cwd=source)


class Sandbox(PackerSandbox):
    prefix = "qelp-pack-test-"

    def setUp(self):
        super().setUp()
        self.contents = make_source(self.path("src"))
        self.password_file = self.text_file("password.txt", PASSWORD)

    def text_file(self, name, line):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(line + "\n")
        return self.path(name)

    def package(self, writer, name, password=None):
        """A package of src/ whose archive `writer` wrote: qelp-pack (a
        level) makes it whole; zip and 7z write an archive that is put
        behind the stub, as `cat` would."""
        out = self.path(name)
        if isinstance(writer, int):
            options = ["--password-file", self.text_file("pw-" + name, password)] if password else []
            run(PACK, "--stub", self.stub, "-q", "--level", str(writer), *options, "-o", out, "src/.", cwd=self.dir)
            return out
        archive = self.path(name + ".zip")
        writer(self.path("src"), archive, password)
        with open(out, "wb") as f, open(self.stub, "rb") as stub, open(archive, "rb") as body:
            f.write(stub.read() + body.read())
        return out

    def qelp_test(self, package, *options, ok=True, stdin=None):
        return run(PACK, "test", *options, package, ok=ok, stdin=stdin)


WRITERS = [("Info-ZIP zip -9", infozip), ("7-Zip -mx=9", sevenzip), ("qelp-pack --level 9", 9),
           ("qelp-pack --level 12", 12)]


def file_name(writer_name):
    return writer_name.split()[0] + "-" + writer_name.split()[-1] + ".exe"


class GoodPackages(Sandbox):
    def test_every_writer_passes(self):
        size = sum(len(data) for data in self.contents.values())
        for name, writer in WRITERS:
            with self.subTest(name):
                package = self.package(writer, file_name(name))
                result = self.qelp_test(package)
                self.assertEqual(result.stdout, "%s: %d %s\n" % (package, len(self.contents), SUMMARY_OK % size))
                self.assertEqual(result.stderr, "")
                self.assertEqual(self.qelp_test(package, "-q").stdout, "", "quiet: nothing to say")


def local_header(package, data, name):
    """(offset, name length, extra length, packed size) of the local header
    of entry `name`; zipfile finds it through the central directory."""
    with zipfile.ZipFile(package) as z:
        at = z.getinfo(name).header_offset
    fields = struct.unpack_from("<IHHHHHIIIHH", data, at)
    return at, fields[9], fields[10], fields[7]


class DamagedPackages(Sandbox):
    """One change each to a sound package, and the one line it must give."""

    def test_each_fault_gives_its_line(self):
        sound = self.package(9, "sound.exe")
        with open(sound, "rb") as f:
            original = f.read()
        big = self.contents["data/big.txt"]
        at, name_length, extra_length, packed = local_header(sound, original, "data/big.txt")
        data_at = at + 30 + name_length + extra_length
        with zipfile.ZipFile(sound) as z:
            self.assertEqual(z.getinfo("data/big.txt").compress_type, zipfile.ZIP_DEFLATED)
            last = z.infolist()[-1]

        def poke(offset, raw):
            return lambda d: d.__setitem__(slice(offset, offset + len(raw)), raw)

        def crc_flipped(d):
            d[at + 14] ^= 0x01

        last_at, last_name, last_extra, last_packed = local_header(sound, original, last.filename)
        last_data_at = last_at + 30 + last_name + last_extra
        archive_end = last_data_at + last_packed
        count, size = len(self.contents), sum(len(data) for data in self.contents.values())

        def big_entry(words):
            return "entry 'data/big.txt' at offset %d: %s" % (at, words)

        # name: (change, the lines `test` must begin with, in order; the last is the summary)
        cases = [
            # The local header changed, the central directory not: other
            # tools still see the old value.
            ("the CRC-32 field", crc_flipped,
             [big_entry("its data does not match its CRC-32"),
              big_entry("its local header gives another CRC-32 than the central directory"),
              "%d entries: 1 failed; 1 problem with the package" % count]),
            ("the size field", poke(at + 22, struct.pack("<I", len(big) + 1)),
             [big_entry("it decodes to %d bytes; its header says %d" % (len(big), len(big) + 1)),
              big_entry("its local header gives another size than the central directory"),
              "%d entries: 1 failed; 1 problem with the package" % count]),
            ("a reserved block type", poke(data_at, b"\x07"),
             [big_entry("its deflated data is damaged: a block of the reserved type 3"), "%d entries: 1 failed" % count]),
            ("a method the stub does not know", poke(at + 8, struct.pack("<H", 12)),
             [big_entry("is compressed with BZIP2"), "%d entries: 1 failed" % count]),
            ("cut inside the last entry's data", lambda d: d.__delitem__(slice(last_data_at + last_packed // 2, None)),
             ["entry '%s' at offset %d: its data is cut: the file ends %d bytes into its %d packed bytes"
              % (last.filename, last_at, last_packed // 2, last_packed),
              "the walk ends at the end of the file inside the data of the entry at offset %d" % last_at,
              "%d entries: 1 failed; 1 problem with the package" % count]),
            # Every entry is whole, but what came behind them is lost.
            ("cut behind the last entry", lambda d: d.__delitem__(slice(archive_end, None)),
             ["the walk ends at the end of the file at offset %d, not at the central directory" % archive_end,
              "%d %s; 1 problem with the package" % (count, SUMMARY_OK % size)]),
        ]
        for name, change, expected in cases:
            with self.subTest(name):
                data = bytearray(original)
                change(data)
                damaged = self.path("damaged.exe")
                with open(damaged, "wb") as f:
                    f.write(bytes(data))
                result = self.qelp_test(damaged, ok=False)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), len(expected), result.stdout)
                for line, words in zip(lines, expected):
                    self.assertTrue(line.startswith("%s: %s" % (damaged, words)), "%s\nnot: %s" % (line, words))


def hiding_archive(base):
    """A stored entry setup.exe whose local header says 0 bytes, and whose
    data (as the central directory says) is the local header and data of
    hidden.exe: the stub walks into it, other tools do not.
    Offsets count from `base`, where the archive will start in the file."""
    hidden_data = b"not in any listing"
    hidden = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, zipfile.crc32(hidden_data),
                         len(hidden_data), len(hidden_data), 10, 0) + b"hidden.exe" + hidden_data
    data = hidden
    crc = zipfile.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, 0, 0, 0, 9, 0) + b"setup.exe"
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, crc, len(data), len(data),
                          9, 0, 0, 0, 0, 0, base) + b"setup.exe"
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), base + len(local) + len(data), 0)
    return local + data + central + end


class WhatOtherToolsSee(Sandbox):
    """Packages whose central directory, which other ZIP tools read, lists
    other entries than the stub walks: list, test and check say so in one
    line each and fail."""

    def test_list_test_and_check_name_each_disagreement(self):
        first = self.package(9, "first.exe")
        run(PACK, "--stub", self.stub, "-q", "-o", "second.exe", "src/readme.txt", cwd=self.dir)
        joined = self.path("joined.exe")
        with open(joined, "wb") as out:
            for name in (first, self.path("second.exe")):
                with open(name, "rb") as f:
                    out.write(f.read())
        hiding = self.path("hiding.exe")
        with open(hiding, "wb") as out, open(self.stub, "rb") as stub:
            out.write(stub.read() + hiding_archive(STUB_SIZE))
        # package: words of lines each command must print
        cases = {
            joined: ["the stub walks %d entries; the central directory lists 1" % len(self.contents),
                     "the central directory's entry 'readme.txt' at offset %d is none the stub walks"
                     % (os.path.getsize(first) + STUB_SIZE + format_constant("PackageHeaderSize")),
                     "entry 'data/big.txt' at offset", "is missing from the central directory"],
            hiding: ["the stub walks 2 entries; the central directory lists 1",
                     "entry 'setup.exe' at offset %d: its local header gives another CRC-32, packed size, size"
                     % STUB_SIZE,
                     "entry 'hidden.exe' at offset %d is missing from the central directory" % (STUB_SIZE + 39)],
        }
        for package, lines in cases.items():
            for command in ("list", "test", "check"):
                with self.subTest(package=os.path.basename(package), command=command):
                    result = run(PACK, command, package, ok=False)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    said = result.stdout + result.stderr
                    for words in lines:
                        self.assertIn(words, said)
                    self.assertEqual(said.count("is missing from the central directory"),
                                     len(self.contents) if package == joined else 1, said)
        self.assertEqual(run(PACK, "list", self.path("second.exe")).stderr, "")


class EncryptedPackages(Sandbox):
    def test_right_wrong_and_missing_password(self):
        wrong = self.text_file("wrong.txt", "Sesam schlie\u00dfe dich")
        for name, writer in WRITERS[:3]:
            with self.subTest(name):
                password = PASSWORD if isinstance(writer, int) else PEER_PASSWORD
                right = self.text_file("right.txt", password)
                package = self.package(writer, file_name(name), password)
                self.qelp_test(package, "--password-file", right)
                self.qelp_test(package, "--password-file", "-", stdin=password + "\n")
                self.qelp_test(package, "--password-file=" + right)
                # Every entry fails alone: the empty one too, which has an
                # encryption header of its own.
                for options, words in ((["--password-file", wrong], "password is wrong"),
                                       ([], "is encrypted: give its password with --password or --password-file")):
                    result = self.qelp_test(package, *options, ok=False)
                    self.assertEqual(result.returncode, 1)
                    lines = result.stdout.splitlines()
                    self.assertEqual(len(lines), len(self.contents) + 1, result.stdout)
                    for line in lines[:-1]:
                        self.assertIn(words, line)
                    self.assertIn("%d entries: %d failed" % (len(self.contents), len(self.contents)), lines[-1])

    def test_the_password_typed_on_the_terminal(self):
        """Asked once, not shown while it is typed."""
        package = self.package(9, "p.exe", PASSWORD)
        pid, terminal = pty.fork()
        if pid == 0:
            os.execv(PACK, [PACK, "test", "--password", package])
        seen, answered = b"", False
        try:
            while True:
                ready, _, _ = select.select([terminal], [], [], 20)
                if not ready:
                    self.fail("qelp-pack waits on the terminal after: %r" % seen)
                try:
                    chunk = os.read(terminal, 4096)
                except OSError:  # the terminal closes with the program
                    break
                if not chunk:
                    break
                seen += chunk
                if not answered and seen.endswith(b"Password: "):
                    os.write(terminal, PASSWORD.encode() + b"\n")
                    answered = True
        finally:
            if not answered or b"entries" not in seen:
                os.kill(pid, signal.SIGKILL)
            _, status = os.waitpid(pid, 0)
            os.close(terminal)
        self.assertTrue(answered, seen)
        self.assertNotIn(PASSWORD.encode(), seen, "the password is echoed")
        self.assertIn(b"%d entries, " % len(self.contents), seen)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, seen)

    def test_the_password_comes_from_a_file_or_the_terminal_only(self):
        package = self.package(9, "p.exe", PASSWORD)
        self.qelp_test(package, "--password-file", self.password_file)
        # name: (options, exit code, words on stderr)
        cases = [
            ("no terminal to ask on", ["--password"], 1, "no terminal to ask for the password on"),
            ("the password file is missing", ["--password-file", "none.txt"], 1, "none.txt: cannot read"),
            ("an empty password file", ["--password-file", "-"], 1, "the password is empty"),
            ("a password on the command line", ["-P", PASSWORD], 2, "unknown option -P for test"),
            ("two sources", ["--password", "--password-file", self.password_file], 2,
             "give the password one way only: --password or --password-file\n"),
            ("a value for --password", ["--password=x"], 2, "--password takes no value"),
        ]
        for name, options, code, words in cases:
            with self.subTest(name):
                result = run(PACK, "test", *options, package, ok=False, cwd=self.dir, stdin="")
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
