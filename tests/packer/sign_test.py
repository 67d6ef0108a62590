#!/usr/bin/env python3
"""Signed and reproducible packages, through the qelp-pack binary.

Each test class makes its own throwaway CA and signing certificates with
openssl at run time; nothing secret is kept. A signed package must verify
with osslsigncode against that CA, stay readable to list, check, unzip,
7z, bsdtar and Python's zipfile, and every bad input must fail with the
file named, a non-zero exit code and nothing left behind.

Usage: sign_test.py PATH/TO/qelp-pack [unittest options]
"""
import os
import shutil
import struct
import tempfile
import unittest
import zipfile

from packer_support import PACK, STUB_SIZE, Sandbox as PackerSandbox, run

KEY_PASSWORD = "Schl\u00fcssel-7"


def pe_stub(path):
    """A stand-in stub that is a PE32 image as far as Authenticode needs:
    the DOS and PE headers, a section table with no sections and a valid
    optional header with 16 data directories; the rest is zeros."""
    image = bytearray(STUB_SIZE)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x80)
    image[0x80:0x84] = b"PE\0\0"
    # COFF header: i386, no sections, size of the optional header, flags.
    struct.pack_into("<HHIIIHH", image, 0x84, 0x14C, 0, 0, 0, 0, 224, 0x0102)
    optional = 0x98
    struct.pack_into("<H", image, optional, 0x10B)
    struct.pack_into("<I", image, optional + 32, 0x1000)        # section alignment
    struct.pack_into("<I", image, optional + 36, 0x200)         # file alignment
    struct.pack_into("<I", image, optional + 56, 0x1000)        # size of image
    struct.pack_into("<I", image, optional + 60, 0x200)         # size of headers
    struct.pack_into("<H", image, optional + 68, 2)             # subsystem: GUI
    struct.pack_into("<I", image, optional + 92, 16)            # data directories
    with open(path, "wb") as f:
        f.write(bytes(image))


class Certificates:
    """A CA, a signing certificate under it (key plain and encrypted, and
    as PKCS#12), an expired one, and a key that belongs to neither."""

    def __init__(self, folder):
        self.dir = folder
        os.makedirs(folder)
        self.ca = self.path("ca.pem")
        self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.path("ca.key"),
                      "-out", self.ca, "-days", "2", "-subj", "/CN=Qelp Test CA",
                      "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        self.key = self.path("key.pem")
        self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key, "-out", self.path("req.csr"),
                      "-subj", "/CN=Qelp Test Publisher")
        with open(self.path("ext.cnf"), "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
        self.cert = self._issue("cert.pem", "1")
        self.expired = self._issue("expired.pem", "-1")  # valid until a day before it was issued
        self.locked_key = self.path("locked.pem")
        self._openssl("pkey", "-in", self.key, "-aes256", "-passout", "pass:" + KEY_PASSWORD, "-out", self.locked_key)
        self.pkcs12 = self.path("signer.p12")
        self._openssl("pkcs12", "-export", "-in", self.cert, "-inkey", self.key, "-out", self.pkcs12,
                      "-passout", "pass:" + KEY_PASSWORD)
        self.other_key = self.path("other.pem")
        self._openssl("genrsa", "-out", self.other_key, "2048")
        self.password_file = self.path("password.txt")
        with open(self.password_file, "w", encoding="utf-8") as f:
            f.write(KEY_PASSWORD + "\n")

    def path(self, name):
        return os.path.join(self.dir, name)

    def _issue(self, name, days):
        out = self.path(name)
        self._openssl("x509", "-req", "-in", self.path("req.csr"), "-CA", self.ca, "-CAkey", self.path("ca.key"),
                      "-CAcreateserial", "-out", out, "-days", days, "-extfile", self.path("ext.cnf"))
        return out

    @staticmethod
    def _openssl(*args):
        run("openssl", *args)


class Sandbox(PackerSandbox):
    prefix = "qelp-pack-sign-"
    make_stub = staticmethod(pe_stub)

    @classmethod
    def setUpClass(cls):
        cls.keys_dir = tempfile.mkdtemp(prefix="qelp-pack-keys-")
        cls.keys = Certificates(os.path.join(cls.keys_dir, "keys"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys_dir)

    def setUp(self):
        super().setUp()
        self.contents = {"readme.txt": b"signed and sealed\n" * 40, "bin/tool.dat": os.urandom(3000)}
        for name, data in self.contents.items():
            os.makedirs(os.path.dirname(self.path("src", name)), exist_ok=True)
            with open(self.path("src", name), "wb") as f:
                f.write(data)

    def sign_pem(self, out="signed.exe", *more):
        self.pack("-o", out, "--sign-cert", self.keys.cert, "--sign-key", self.keys.key, *more, "src/.")
        return self.path(out)

    def verify(self, package):
        return run("osslsigncode", "verify", "-CAfile", self.keys.ca, "-in", package, ok=False)

    def leftovers(self):
        return sorted(n for n in os.listdir(self.dir) if n not in ("src", "stub.exe"))


class Signing(Sandbox):
    def test_each_way_of_signing_gives_a_package_that_verifies(self):
        hook = os.path.join(self.keys_dir, "hook.sh")
        with open(hook, "w") as f:
            f.write('osslsigncode sign -certs "%s" -key "%s" -in "$1" -out "$1.signed" >/dev/null && mv "$1.signed" "$1"\n'
                    % (self.keys.cert, self.keys.key))
        ways = {
            "PEM certificate and key": ["--sign-cert", self.keys.cert, "--sign-key", self.keys.key,
                                        "--sign-description", "Qelp Demo", "--sign-url", "https://example.org/"],
            "encrypted key, password from a file": ["--sign-cert", self.keys.cert, "--sign-key", self.keys.locked_key,
                                                    "--sign-password-file", self.keys.password_file],
            "PKCS#12, password from a file": ["--sign-cert", self.keys.pkcs12,
                                              "--sign-password-file", self.keys.password_file],
            "a signing command": ["--sign-command", "sh " + hook],
        }
        for way, options in ways.items():
            with self.subTest(way=way):
                self.pack("-o", "out.exe", "-f", *options, "src/.")
                verified = self.verify(self.path("out.exe"))
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertEqual(self.leftovers(), ["out.exe"])

    def test_every_reader_still_reads_a_signed_package(self):
        package = self.sign_pem()
        for command in ("list", "check", "test"):
            result = run(PACK, command, package)
            self.assertIn("signed: the certificate table takes", result.stdout)
        self.assertIn("2 entries, %d bytes: all decode" % sum(map(len, self.contents.values())),
                      run(PACK, "test", package).stdout)
        self.assertIn("2 entries", run(PACK, "list", package).stdout)
        run("unzip", "-t", package)
        run("7z", "t", "-tzip", package)
        self.assertEqual(sorted(run("bsdtar", "-tf", package).stdout.split()), sorted(self.contents))
        with zipfile.ZipFile(package) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual({i.filename: z.read(i) for i in z.infolist()}, self.contents)

    def test_bad_signing_inputs_leave_nothing_behind(self):
        keys = self.keys
        not_a_cert = os.path.join(self.keys_dir, "not-a-cert.pem")
        with open(not_a_cert, "w") as f:
            f.write("just text\n")
        wrong_password = os.path.join(self.keys_dir, "wrong.txt")
        with open(wrong_password, "w") as f:
            f.write("not it\n")
        no_signer = dict(os.environ, PATH="/nonexistent")
        # name: (options, environment, words the message must hold)
        cases = {
            "wrong key password": (["--sign-cert", keys.cert, "--sign-key", keys.locked_key,
                                    "--sign-password-file", wrong_password], None,
                                   keys.locked_key + ": the password does not open the key"),
            "wrong PKCS#12 password": (["--sign-cert", keys.pkcs12, "--sign-password-file", wrong_password], None,
                                       keys.pkcs12 + ": the password does not open"),
            "encrypted key without a password": (["--sign-cert", keys.cert, "--sign-key", keys.locked_key], None,
                                                 keys.locked_key + ": the key is encrypted"),
            "key of another certificate": (["--sign-cert", keys.cert, "--sign-key", keys.other_key], None,
                                           keys.other_key + ": the key does not belong to the certificate"),
            "expired certificate": (["--sign-cert", keys.expired, "--sign-key", keys.key], None,
                                    keys.expired + ": the certificate expired on"),
            "no certificate in the file": (["--sign-cert", not_a_cert, "--sign-key", keys.key], None,
                                           not_a_cert + ": holds no certificate"),
            "a key file as PKCS#12": (["--sign-cert", keys.key], None, keys.key + ": is no PKCS#12 file"),
            "osslsigncode missing from PATH": (["--sign-cert", keys.cert, "--sign-key", keys.key], no_signer,
                                               "osslsigncode is not installed"),
            "a signing command that fails": (["--sign-command", "false"], None, "the signing command 'false' failed"),
            "a signing command that does not sign": (["--sign-command", "true"], None,
                                                     "the signing command left the package unsigned"),
            "SOURCE_DATE_EPOCH not a number": ([], dict(os.environ, SOURCE_DATE_EPOCH="yesterday"),
                                               "SOURCE_DATE_EPOCH='yesterday' is no count of seconds"),
        }
        for name, (options, env, words) in cases.items():
            with self.subTest(name=name):
                for left in self.leftovers():  # from a failed row before
                    os.remove(self.path(left))
                result = self.pack("-o", "out.exe", *options, "src/.", ok=False, env=env)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertEqual(self.leftovers(), [])


def patched(source, target, edit):
    with open(source, "rb") as f:
        data = bytearray(f.read())
    edit(data)
    with open(target, "wb") as f:
        f.write(bytes(data))
    return target


def security_directory(data):
    """The offset of the security directory entry in a PE32 image."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return pe + 24 + 96 + 4 * 8


class SignedPackagesInspected(Sandbox):
    """What list and check say of packages signed once, twice, and changed
    after signing."""

    def test_signed_again_or_nested_is_still_one_sound_signature(self):
        package = self.sign_pem()
        for extra in ([], ["-nest"]):
            with self.subTest(extra=extra):
                again = self.path("again.exe")
                if os.path.exists(again):
                    os.remove(again)
                run("osslsigncode", "sign", "-certs", self.keys.cert, "-key", self.keys.key, *extra,
                    "-in", package, "-out", again)
                self.assertEqual(self.verify(again).returncode, 0)
                self.assertEqual(run(PACK, "check", again).returncode, 0)
                self.assertEqual(run(PACK, "test", again).returncode, 0)

    def test_changes_after_signing_are_problems(self):
        package = self.sign_pem()

        def directory(data):
            at = security_directory(data)
            return at, struct.unpack_from("<II", data, at)

        def outside(data):
            at, (offset, size) = directory(data)
            struct.pack_into("<I", data, at, len(data) + 4096)

        # name: (edit of the signed bytes, words of the problem)
        cases = {
            "bytes appended after the signature": (lambda d: d.extend(b"MZ appended"), "11 bytes follow the certificate table"),
            "certificate table cut short": (lambda d: d.__delitem__(slice(len(d) - 100, None)), "is cut short"),
            "security directory outside the file": (outside, "points outside the signed part of the file"),
        }
        for name, (edit, words) in cases.items():
            with self.subTest(name=name):
                changed = patched(package, self.path("changed.exe"), edit)
                for command, stream in (("check", "stdout"), ("list", "stderr"), ("test", "stdout")):
                    result = run(PACK, command, changed, ok=False)
                    self.assertEqual(result.returncode, 1, command)
                    said = getattr(result, stream)
                    self.assertIn(changed + ": ", said, command)
                    self.assertIn(words, said, command)


class Reproducible(Sandbox):
    EPOCH = "1700000000"

    def tree(self, name, order, mtime):
        """The same files written in `order`, every time set to `mtime`."""
        root = self.path(name)
        for rel in order:
            os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, rel), "wb") as f:
                f.write(self.contents[rel])
        for folder, dirs, files in os.walk(root):
            for n in dirs + files:
                os.utime(os.path.join(folder, n), (mtime, mtime))
        return root

    def pack_tree(self, root, out, tz, umask, *more, epoch=EPOCH):
        env = dict(os.environ, TZ=tz, LC_ALL="C")
        if epoch is not None:
            env["SOURCE_DATE_EPOCH"] = epoch
        command = "umask %s && exec \"$@\"" % umask
        run("sh", "-c", command, "sh", PACK, "--stub", self.stub, "-q", "-o", out, *more, root + "/.",
            cwd=self.dir, env=env)
        return self.path(out)

    def test_same_files_give_the_same_bytes(self):
        names = sorted(self.contents)
        first = self.tree("one", names, 1800000000)                 # after the epoch: clamped
        second = self.tree("two", list(reversed(names)), 1900000000)
        a = self.pack_tree(first, "a.exe", "UTC0", "022")
        b = self.pack_tree(second, "b.exe", "XYZ-13", "077")
        run("cmp", a, b)
        signing = ["--sign-cert", self.keys.cert, "--sign-key", self.keys.key]
        a = self.pack_tree(first, "sa.exe", "UTC0", "022", *signing)
        b = self.pack_tree(second, "sb.exe", "ABC+11", "077", *signing)
        run("cmp", a, b)

    def test_without_the_epoch_times_come_from_the_files_in_utc(self):
        root = self.tree("one", sorted(self.contents), 1700000000)
        a = self.pack_tree(root, "a.exe", "UTC0", "022", epoch=None)
        b = self.pack_tree(root, "b.exe", "XYZ-13", "022", epoch=None)
        run("cmp", a, b)
        with zipfile.ZipFile(a) as z:
            self.assertEqual(z.getinfo("readme.txt").date_time, (2023, 11, 14, 22, 13, 20))


if __name__ == "__main__":
    unittest.main()
