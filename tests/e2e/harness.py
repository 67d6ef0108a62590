"""Runs the real stub under Wine on a private X server and drives it.

A WineSession owns one Xvfb and one wineserver for a test file; a Driver
is one run of qelp-driver.exe, which starts a program and works its
windows step by step. Packages are put together here from the stub, a
package header and a ZIP written by Python's zipfile, so the tests do not
depend on the packer.
"""
import contextlib
import fcntl
import io
import os
import re
import shutil
import subprocess
import signal
import sys
import tempfile
import threading
import time
import unittest
import zipfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STUB_DIR = os.environ.get("QELP_STUB_DIR", os.path.join(REPO, "build", "stub"))
WINEPREFIX = os.environ.get("QELP_WINEPREFIX", os.path.join(REPO, "build", "wineprefix"))
SCREENSHOT_DIR = os.environ.get("QELP_SCREENSHOT_DIR", os.path.join(REPO, "build", "e2e-screenshots"))
PACKER = os.environ.get("QELP_PACK", os.path.join(REPO, "build", "host", "qelp-pack"))

sys.path.insert(0, os.path.join(REPO, "scripts"))
from qelp_format import control_ids, format_constant, stub_size  # noqa: E402

STUB_SIZE = stub_size()
HEADER_SIZE = format_constant("PackageHeaderSize")
TEXT_CODEC = "cp1252"

# Flags byte of the package header.
SHOW_RUN_CHECKBOX = format_constant("FlagShowRunCheckbox")
OFFER_FILE_SELECTION = format_constant("FlagOfferFileSelection")
HIDE_OVERWRITE_CHOICE = format_constant("FlagHideOverwriteChoice")
START_OVERWRITE = format_constant("FlagOverwriteAlways")
START_DONT_OVERWRITE = format_constant("FlagOverwriteNever")

# Main dialog control ids, by the names of dialogs/resource_ids.h.
IDS = control_ids()
START, EXIT = IDS["IDC_START"], IDS["IDC_EXIT"]
TARGET_EDIT = IDS["IDC_TARGETDIR"]
SELECTION_LIST, DISPLAY_LIST = IDS["IDC_SELECTLIST"], IDS["IDC_DISPLAYLIST"]
OVERWRITE, DONT_OVERWRITE, CONFIRM_OVERWRITE = IDS["IDC_OVERWRITE"], IDS["IDC_DONTOVERWRITE"], IDS["IDC_CONFIRMOVERWRITE"]
OVERWRITE_FRAME = IDS["IDC_OVERWRITEFRAME"]
STATUS_LINE = IDS["IDC_STATUSLINE"]
RUN_CHECKBOX = IDS["IDC_RUNCHECK"]


def stub_path():
    return os.path.join(STUB_DIR, "qelp32.exe")


def wine_path(path):
    """The Wine name of a Linux path, through the Z: drive."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# ---------------------------------------------------------------- packages

def package_header(flags=0, caption=b"", directory=b"", command=b"", magic=b"ZXK"):
    """The 256-byte header block. Texts may be str (stored as Windows-1252)
    or bytes; lengths are taken from them and must fit one byte each."""
    texts = [t.encode(TEXT_CODEC) if isinstance(t, str) else t for t in (caption, directory, command)]
    block = magic + bytes([flags]) + bytes(len(t) for t in texts) + b"".join(texts)
    if len(block) > HEADER_SIZE:
        raise ValueError("header texts do not fit the 256-byte block")
    return block.ljust(HEADER_SIZE, b"\0")


class _Pipe(io.RawIOBase):
    """A stream that cannot seek, as a pipe: zipfile then leaves sizes and
    CRC-32 to data descriptors behind the data."""

    def __init__(self, sink):
        self.sink = sink

    def writable(self):
        return True

    def write(self, b):
        return self.sink.write(b)


def zip_archive(entries, compression=zipfile.ZIP_DEFLATED, streamed=False):
    """A ZIP of (name, data) pairs in the order given, deflated unless
    another zipfile method is asked for; streamed, as written to a pipe. A
    name given as bytes is stored byte for byte (zipfile itself writes every
    non-ASCII name as UTF-8), as an ANSI tool on Windows would; so are names
    like "../x" or "C:x" that other writers refuse or rewrite."""
    placeholders = {}
    buffer = io.BytesIO()
    with zipfile.ZipFile(_Pipe(buffer) if streamed else buffer, "w", compression) as archive:
        for index, (name, data) in enumerate(entries):
            if isinstance(name, bytes):
                stand_in = "~%05d" % index
                stand_in += "_" * (len(name) - len(stand_in))
                if len(stand_in) != len(name):
                    raise ValueError("raw names must be at least 6 bytes long")
                placeholders[stand_in.encode("ascii")] = name
                name = stand_in
            archive.writestr(name, data)
    raw = buffer.getvalue()
    for stand_in, name in placeholders.items():
        if raw.count(stand_in) != 2:  # local header and central directory
            raise ValueError("placeholder name is not unique in the archive")
        raw = raw.replace(stand_in, name)
    return raw


def pack(output, inputs, *options):
    """A package made by qelp-pack with the stub under test."""
    subprocess.run([PACKER, "-q", "-f", "--stub", stub_path(), "-o", output, *options, *inputs], check=True)
    return output


def check_byte_passes(archive, name, password):
    """Whether a password gets past the check byte of an encrypted entry:
    about one wrong password in 256 does. zipfile applies the same test
    (the check byte against the CRC, or the time when bit 3 is set) and
    refuses what fails it; archive may be a package."""
    with zipfile.ZipFile(archive) as z:
        try:
            z.open(name, pwd=password.encode(TEXT_CODEC)).close()
        except RuntimeError:
            return False
    return True


def files_under(root):
    """{path relative to root with "/": contents} of every file below root,
    and the sorted relative paths of its directories."""
    files, directories = {}, []
    for folder, subfolders, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        prefix = "" if relative == "." else relative.replace(os.sep, "/") + "/"
        directories += [prefix + d for d in subfolders]
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                files[prefix + name] = f.read()
    return files, sorted(directories)


def _header_text(package, index):
    """Text index (0 caption, 1 directory, 2 run command) of a package's
    header; None when it has no header or the text is empty."""
    with open(package, "rb") as f:
        f.seek(STUB_SIZE)
        header = f.read(HEADER_SIZE)
    if len(header) < 7 or header[:3] != b"ZXK" or header[4 + index] == 0:
        return None
    start = 7 + sum(header[4:4 + index])
    return header[start:start + header[4 + index]].decode(TEXT_CODEC, errors="surrogateescape")


def package_caption(package, default="Qelp32"):
    """The caption a package's header gives its main dialog."""
    return _header_text(package, 0) or default


def package_directory(package):
    """The target directory a package's header offers, or None."""
    return _header_text(package, 1)


def host_path(path):
    """The Linux path of a Wine path on C: (the prefix's drive_c) or on Z:
    (the root of this machine); the reverse of wine_path."""
    roots = {"C:": os.path.join(WINEPREFIX, "drive_c"), "Z:": "/"}
    drive = path[:2].upper()
    if drive not in roots:
        raise ValueError("not on C: or Z: " + path)
    return os.path.join(roots[drive], *[part for part in path[2:].split("\\") if part])


def write_package(path, header=None, archive=b"", stub=None):
    """Stub + header (None: no header at all) + archive, written to path."""
    with open(stub or stub_path(), "rb") as f:
        image = f.read()
    with open(path, "wb") as f:
        f.write(image + (header or b"") + archive)
    return path


def sign_package(package, folder, nest=False):
    """Signs `package` with Authenticode as a publisher would, with a
    throwaway self-signed code-signing certificate made in `folder`, and
    returns the signed file's path (beside the package, "-signed" added).
    The certificate table then follows the archive at the end of the file."""
    key, cert = os.path.join(folder, "sign-key.pem"), os.path.join(folder, "sign-cert.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=Qelp E2E Publisher", "-addext", "extendedKeyUsage=codeSigning"],
                       check=True, capture_output=True)
    signed = os.path.splitext(package)[0] + "-signed.exe"
    if os.path.exists(signed):
        os.remove(signed)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", package, "-out", signed],
                   check=True, capture_output=True)
    if nest:
        again = signed + ".nested"
        subprocess.run(["osslsigncode", "sign", "-nest", "-certs", cert, "-key", key, "-in", signed, "-out", again],
                       check=True, capture_output=True)
        os.replace(again, signed)
    return signed


# ------------------------------------------------------------ processes

def process_of(package):
    """The /proc entry of the Wine process running `package`, or None."""
    command = wine_path(package).encode()
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if f.read().split(b"\0")[0] == command:
                        return "/proc/" + pid
            except OSError:
                continue
    return None


class Throttle:
    """Lets a process run only `run_ms` of every `run_ms + stop_ms`
    milliseconds (stopped and continued by signals, as a slow machine or a
    slow disk would pace it), so that work which takes a fraction of a second
    here takes seconds, as it does on the machines the stub is made for."""

    def __init__(self, proc, run_ms=10, stop_ms=90):
        self.pid = int(proc.rsplit("/", 1)[1])
        self.run_ms, self.stop_ms = run_ms, stop_ms
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._pace, daemon=True)

    def _pace(self):
        while not self.done.is_set():
            os.kill(self.pid, signal.SIGSTOP)
            self.done.wait(self.stop_ms / 1000)
            os.kill(self.pid, signal.SIGCONT)
            self.done.wait(self.run_ms / 1000)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        try:
            os.kill(self.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass


# ------------------------------------------------------------ wine session

class WineSession:
    """One private X server and one wineserver, shared by the cases of a
    test file. Makes the Wine prefix on first use. With display=":0" (say)
    it uses that running X server instead of a private one."""

    def __init__(self, display=None):
        self.xvfb = None
        self.external_display = display
        self.display = None
        self.env = None
        self.lock = None
        self.own_server = False

    def start(self):
        self.env = dict(os.environ)
        self.env.update({
            "WINEPREFIX": WINEPREFIX,
            "WINEARCH": "win32",
            "WINEDEBUG": "-all",
            # No menu entries or file associations on the host, and no
            # prompts for Mono or Gecko while the prefix is made.
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=d;mshtml=d",
            # Windows-1252 as the ANSI code page, in which the stub's
            # texts are written.
            "LC_ALL": "C.UTF-8",
            "LANG": "C.UTF-8",
        })
        self.env.pop("WINESERVER", None)
        try:
            self._lock_prefix()
            if self.external_display:
                self.env["DISPLAY"] = self.external_display
            else:
                self._start_xvfb()
                self.env["DISPLAY"] = ":%d" % self.display
            self._ensure_prefix()
            # A persistent server for the whole session: every wine start
            # after the first then takes well under a second. It fails when
            # a server of someone else already runs; that one is used then,
            # and left running at the end.
            self.own_server = subprocess.run(["wineserver", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL).returncode == 0
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        if self.own_server:
            subprocess.run(["wineserver", "-k"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.own_server = False
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
            self.xvfb = None
        if self.lock:
            self.lock.close()
            self.lock = None

    def _lock_prefix(self, wait_seconds=900):
        """One session at a time per prefix, across test runs and tools:
        sessions share the wineserver and would end each other's."""
        os.makedirs(os.path.dirname(WINEPREFIX), exist_ok=True)
        self.lock = open(WINEPREFIX + ".lock", "w")
        deadline = time.monotonic() + wait_seconds
        while True:
            try:
                fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise RuntimeError("another Wine session holds %s.lock" % WINEPREFIX)
                time.sleep(0.5)

    def _start_xvfb(self):
        # -displayfd lets the server pick a free display and tell us which.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = int(number)

    # Settings the tests need in the prefix; bump the version when they change.
    PREFIX_VERSION = "2"
    # Debian's Wine does not find its own TrueType fonts, so the caption
    # buttons (drawn with Marlett) would show as the letters 0, 1 and r.
    PREFIX_FONTS = ["/usr/share/wine/fonts/marlett.ttf"]
    PREFIX_SETTINGS = [
        # Without a window manager Wine waits two seconds for one to
        # withdraw every managed window it hides; unmanaged windows end at once.
        ["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"],
    ]

    def _ensure_prefix(self):
        ready = os.path.join(WINEPREFIX, ".qelp-ready")

        def current():
            if not os.path.exists(ready):
                return False
            with open(ready) as f:
                return f.read().strip() == self.PREFIX_VERSION

        if current():
            return
        quiet = {"env": self.env, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        if not os.path.exists(os.path.join(WINEPREFIX, "system.reg")):
            subprocess.run(["wineboot", "-i"], check=True, timeout=300, **quiet)
        fonts = os.path.join(WINEPREFIX, "drive_c", "windows", "Fonts")
        for font in self.PREFIX_FONTS:
            if os.path.exists(font):
                os.makedirs(fonts, exist_ok=True)
                shutil.copy(font, fonts)
        for command in self.PREFIX_SETTINGS:
            subprocess.run(["wine"] + command, check=True, timeout=120, **quiet)
        # Let the server write the registry out before the prefix counts as
        # made (a server kept alive by someone else never ends: go on then).
        with contextlib.suppress(subprocess.TimeoutExpired):
            subprocess.run(["wineserver", "-w"], timeout=60, **quiet)
        with open(ready, "w") as f:
            f.write(self.PREFIX_VERSION + "\n")

    def screenshot(self, path, trim=False, window="root"):
        """The whole screen, or the top-level window with this caption, as
        PNG; returns the path, or None on failure. With trim, the picture is
        cut to the windows on it (the private server's screen is otherwise
        empty)."""
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        result = subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", window, path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if result.returncode == 0 and trim:
            result = subprocess.run(["convert", path, "-trim", "+repage", path],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path if result.returncode == 0 else None

    def driver(self):
        return Driver(self)

    @contextlib.contextmanager
    def package_on_screen(self, package):
        """Starts a package in its own folder and waits for its main dialog
        (the caption its header gives), then lets the controls finish
        painting. Yields the driver and the window step's reply, which says
        whether the dialog came; the package is ended when the block is left."""
        driver = self.driver()
        try:
            driver.start(package, os.path.dirname(os.path.abspath(package)))
            found = driver.step("window", package_caption(package), check=False)
            time.sleep(0.5)
            yield driver, found
        finally:
            driver.step("kill", check=False)
            driver.close()


# ------------------------------------------------------------------ driver

_FIELD = re.compile(r'([\w-]+)=("(?:[^"\\]|\\.)*"|\S+)')
_ESCAPE = re.compile(rb'\\(x[0-9A-Fa-f]{2}|.)')


def _unquote(value):
    if not value.startswith('"'):
        return int(value) if re.fullmatch(r"-?\d+", value) else value
    raw = _ESCAPE.sub(lambda m: bytes([int(m.group(1)[1:], 16)]) if m.group(1)[:1] == b"x" else m.group(1),
                      value[1:-1].encode("ascii"))
    # Bytes that Windows-1252 leaves undefined survive as surrogates.
    return raw.decode(TEXT_CODEC, errors="surrogateescape")


def quote(text):
    """A step argument: str is sent as Windows-1252 bytes, int as a number."""
    if isinstance(text, int):
        return str(text)
    raw = text if isinstance(text, bytes) else text.encode(TEXT_CODEC)
    out = ['"']
    for byte in raw:
        if byte in b'"\\':
            out.append("\\" + chr(byte))
        elif 0x20 <= byte < 0x7F:
            out.append(chr(byte))
        else:
            out.append("\\x%02X" % byte)
    return "".join(out) + '"'


class Line:
    """One output line of the driver: its kind (ok, fail, item, window,
    note), the verb for ok and fail, and its key=value fields."""

    def __init__(self, text):
        self.text = text
        words = text.split(" ", 2)
        self.kind = words[0]
        self.verb = words[1] if self.kind in ("ok", "fail") and len(words) > 1 else None
        self.fields = {m.group(1): _unquote(m.group(2)) for m in _FIELD.finditer(text)}

    def __getitem__(self, key):
        return self.fields[key]

    def get(self, key, default=None):
        return self.fields.get(key, default)


class Reply:
    def __init__(self, lines):
        self.lines = lines
        self.status = lines[-1]
        self.ok = self.status.kind == "ok"
        self.data = lines[:-1]

    def __getitem__(self, key):
        return self.status[key]

    def get(self, key, default=None):
        return self.status.get(key, default)


class StepFailed(AssertionError):
    pass


class Driver:
    """One qelp-driver.exe, fed step by step through its standard input."""

    def __init__(self, session):
        self.session = session
        self.transcript = []
        exe = os.path.join(STUB_DIR, "qelp-driver.exe")
        if not os.path.exists(exe):
            raise FileNotFoundError(exe + " is missing: run scripts/build.sh")
        self.process = subprocess.Popen(["wine", exe], env=session.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def step(self, verb, *args, check=True):
        line = " ".join([verb] + [quote(a) for a in args])
        self.transcript.append("> " + line)
        self.process.stdin.write(line.encode("ascii") + b"\n")
        self.process.stdin.flush()
        lines = []
        while True:
            out = self.process.stdout.readline()
            if not out:
                self.transcript.append("< (driver ended)")
                raise StepFailed("driver ended during: " + line + "\n" + self.log())
            text = out.decode("ascii", errors="replace").rstrip("\r\n")
            self.transcript.append("< " + text)
            lines.append(Line(text))
            if lines[-1].kind in ("ok", "fail"):
                break
        reply = Reply(lines)
        if check and not reply.ok:
            raise StepFailed("step failed: " + line + "\n" + self.log())
        return reply

    def log(self):
        return "\n".join(self.transcript[-40:])

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()

    # The steps the tests use most, with their answers unpacked.
    def start(self, exe, directory):
        reply = self.step("start", wine_path(exe), wine_path(directory))
        if reply["acp"] != 1252:
            raise StepFailed("Wine's ANSI code page is %s, not 1252; the texts would not compare" % reply["acp"])
        return reply

    def window(self, caption):
        return self.step("window", caption)

    def msgbox(self, caption=None):
        return self.step("msgbox", *([] if caption is None else [caption]))

    def text(self, control):
        return self.step("text", control)["text"]

    def control(self, control):
        return self.step("control", control).status.fields

    def items(self, control):
        """[(text, selected)] of a list box, and whether it is visible."""
        reply = self.step("list", control)
        items = [(line["text"], bool(line["selected"])) for line in reply.data if line.kind == "item"]
        return items, bool(reply["visible"])

    def click(self, control):
        return self.step("click", control)

    def wait_exit(self):
        return self.step("wait-exit")["code"]

    def wait_handled(self):
        return self.step("wait-handled")


# --------------------------------------------------------------- test base

class WineTestCase(unittest.TestCase):
    """Starts one Wine session per test class; each case gets a scratch
    directory (self.work) and runs programs through self.run_program."""

    session = None
    needs = ("qelp32.exe",)  # programs of the stub build the class runs

    @classmethod
    def setUpClass(cls):
        for needed in cls.needs + ("qelp-driver.exe",):
            if not os.path.exists(os.path.join(STUB_DIR, needed)):
                raise FileNotFoundError(os.path.join(STUB_DIR, needed) + " is missing: run scripts/build.sh")
        cls.session = WineSession().start()

    @classmethod
    def tearDownClass(cls):
        if cls.session:
            cls.session.stop()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="qelp-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def package(self, name="package.exe", **parts):
        return write_package(os.path.join(self.work, name), **parts)

    @contextlib.contextmanager
    def run_program(self, exe, directory=None):
        """Starts exe (working directory: the case's scratch directory) and
        yields the driver. Whatever fails inside the block, a screenshot of
        that moment is saved and its path printed; the program is ended
        when the block is left."""
        self.runs = getattr(self, "runs", 0) + 1
        driver = self.session.driver()
        try:
            driver.start(exe, directory or self.work)
            yield driver
        except BaseException:
            shot = self.session.screenshot(os.path.join(SCREENSHOT_DIR, "%s-%d.png" % (self.id(), self.runs)))
            sys.stderr.write("\nscreenshot: %s\ndriver transcript:\n%s\n" % (shot, driver.log()))
            raise
        finally:
            driver.close()
