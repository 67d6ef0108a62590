"""What the Python tests of qelp-pack share: the binary under test (the
first argument, else $QELP_PACK, else qelp-pack on PATH), the stub size,
a runner that fails loudly, and a sandbox folder with a stand-in stub."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

PACK = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else os.environ.get("QELP_PACK", "qelp-pack")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "scripts"))
from qelp_format import format_constant, stub_size  # noqa: E402,F401

STUB_SIZE = stub_size()


def run(*args, cwd=None, env=None, ok=True, stdin=None):
    """The finished process; with ok, an AssertionError with its output
    unless it exited with 0. stdin is text to feed it, else it gets none."""
    result = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True,
                            input=stdin, stdin=None if stdin is not None else subprocess.DEVNULL)
    if ok and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result


def run_measured(*args, cwd):
    """(exit code, output, peak resident set size in kB) of one run. GNU
    time measures it: a child started from Python itself would count the
    interpreter's memory, which it carries over from the fork."""
    peak_file = os.path.join(cwd, "peak.txt")
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file, *args], cwd=cwd, capture_output=True,
                            text=True, stdin=subprocess.DEVNULL)
    with open(peak_file) as f:
        peak = int(f.read().split()[-1])
    return result.returncode, result.stdout + result.stderr, peak


def stored_archive(entries):
    """A ZIP archive of stored entries [(name as bytes, data)], with no
    UTF-8 flag and no extra fields: names stay the bytes given, as an old
    DOS or Windows writer left them."""
    local, central = b"", b""
    for name, data in entries:
        crc = zlib.crc32(data)
        fields = struct.pack("<HHHHIIIHH", 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
        central += struct.pack("<IHH", format_constant("CentralHeaderSignature"), 20, 10) + fields + \
            struct.pack("<HHHII", 0, 0, 0, 0, len(local)) + name
        local += struct.pack("<IH", format_constant("LocalHeaderSignature"), 10) + fields + name + data
    end = struct.pack("<IHHHHIIH", format_constant("EndRecordSignature"), 0, 0, len(entries), len(entries),
                      len(central), len(local), 0)
    return local + central + end


def plain_stub(path):
    """A stand-in stub: "MZ" and zeros, as long as the real one."""
    with open(path, "wb") as f:
        f.write(b"MZ" + bytes(STUB_SIZE - 2))


class Sandbox(unittest.TestCase):
    """Each test in a folder of its own, removed after it, holding the
    stand-in stub as stub.exe (make_stub makes it)."""
    prefix = "qelp-pack-"
    make_stub = staticmethod(plain_stub)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.addCleanup(shutil.rmtree, self.dir)
        self.stub = self.path("stub.exe")
        self.make_stub(self.stub)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def pack(self, *args, ok=True, env=None):
        return run(PACK, "--stub", self.stub, "-q", *args, cwd=self.dir, env=env, ok=ok)
