"""What the extraction benchmarks share: the packer's benchmark build,
timing native tools and the stub under Wine, rounds in which the tools take
turns, figures for cases that ran out of time, and the small entries
(names, contents) the stub and the control programs both make.

Run from the scripts beside it (bench/deflated_package.py,
bench/per_entry_cost.py, bench/startup.py, bench/walk_order.py)."""
import contextlib
import hashlib
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import (START, STUB_DIR, TARGET_EDIT, package_caption, package_header, process_of,  # noqa: E402,F401
                     wine_path, write_package, zip_archive)

BUILD = os.environ.get("BUILD", os.path.join(ROOT, "build", "bench"))
# The control programs of bench/controls, built in the stub tree.
CONTROLS = os.path.join(STUB_DIR, "bench")
MIB = 1 << 20
TIMED_OUT = math.inf

# Small entries: 100 bytes each, spread over 30 folders.
ENTRY_SIZE = 100
FOLDERS = 30


def need_stub_tree(*programs):
    """Exits with a clear message when a program of the stub tree is missing;
    returns the stub's path."""
    for program in ("qelp32.exe", "qelp-driver.exe") + programs:
        if not os.path.exists(os.path.join(STUB_DIR, program)):
            sys.exit("bench: %s is missing: run scripts/build.sh" % os.path.join(STUB_DIR, program))
    return os.path.join(STUB_DIR, "qelp32.exe")


def build_packer():
    env = dict(os.environ, CC="clang", CXX="clang++")
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DQELP_SANITIZE=OFF", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "--log-level=WARNING"],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j2", "--target", "qelp-pack"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "qelp-pack")


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def timed(args, cwd, ok=(0,), timeout=None):
    """(seconds, peak resident set in kB, CPU share) of one run, from GNU
    time; seconds is None when the run did not end within `timeout`."""
    report = os.path.join(cwd, "time.txt")
    try:
        result = subprocess.run(["/usr/bin/time", "-o", report, "-f", "%e %M %P"] + args, cwd=cwd,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, 0, "-"
    if result.returncode not in ok:
        sys.exit("bench: %s failed (%d): %s" % (" ".join(args), result.returncode, result.stderr[-2000:]))
    with open(report) as f:
        seconds, peak, cpu = f.read().split()[-3:]
    return float(seconds), int(peak), cpu


def digests(root):
    """{relative name: SHA-256} of every file below root."""
    found = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return found


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def version(args, marker):
    """The words after `marker` in the first line of the tool's output that has it."""
    out = subprocess.run(args, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if marker in line:
            return line.split(marker, 1)[1].split()[0]
    return "?"


# ------------------------------------------------------------ small entries

def entry_names(count):
    """`count` names of files in FOLDERS folders, in name order (which is the
    order qelp-pack writes them in and the stub's sorted list shows)."""
    return sorted("d%02d/f%06d.txt" % (i % FOLDERS, i) for i in range(count))


def in_order(names, order):
    """The names ascending, descending or shuffled (the same shuffle on every run)."""
    if order == "ascending":
        return list(names)
    if order == "descending":
        return names[::-1]
    shuffled = list(names)
    random.Random(15).shuffle(shuffled)
    return shuffled


def entry_data(name):
    """An entry's ENTRY_SIZE bytes: its name (cut to fit), dots, a line feed
    (bench/controls/create_files.c writes the same)."""
    return (name[:ENTRY_SIZE - 1].ljust(ENTRY_SIZE - 1, ".") + "\n").encode("ascii")


def write_tree(folder, names):
    """The files of `names` below folder, for qelp-pack to pack."""
    for name in names:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(entry_data(name))


def expected_digests(names):
    return {os.path.join(*name.split("/")): hashlib.sha256(entry_data(name)).hexdigest() for name in names}


def stored_package(path, names, flags, caption):
    """A package of the stub, a header and a ZIP written by Python's zipfile,
    stored, with the entries in exactly the order of `names`."""
    import zipfile
    header = package_header(flags=flags, caption=caption)
    return write_package(path, header, zip_archive([(name, entry_data(name)) for name in names], zipfile.ZIP_STORED))


# ------------------------------------------------------------- under Wine

@contextlib.contextmanager
def on_screen(session, exe, caption, timeout, directory=None):
    """Starts exe (working directory: its own folder unless given) and waits
    up to `timeout` seconds for its window with this caption. Yields the
    driver and the seconds from the start to the window being shown, or None
    when it did not come in time; the program is ended when the block is
    left. Every later wait of the driver gets the same timeout."""
    driver = session.driver()
    try:
        driver.step("timeout", int(timeout * 1000))
        began = time.perf_counter()
        driver.start(exe, directory or os.path.dirname(os.path.abspath(exe)))
        shown = driver.step("window", caption, check=False)
        seconds = time.perf_counter() - began
        if not shown.ok and shown.get("ended"):
            sys.exit("bench: %s ended before its window came (exit code %s)" % (exe, shown.get("code")))
        yield driver, (seconds if shown.ok else None)
    finally:
        driver.step("kill", check=False)
        driver.close()


def memory(proc):
    with open(proc + "/status") as f:
        fields = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
    return {key: int(fields[key].split()[0]) for key in ("VmHWM", "VmRSS")}


def press_start(app, timeout, at_box=lambda: None):
    """Clicks Start and waits for the run's end, the "Ready" box; calls
    at_box() while it is up, then answers it. Seconds from the click to the
    box, or None when the run did not end within `timeout` seconds."""
    start = time.perf_counter()
    reply = app.step("click", START, check=False)
    seconds = time.perf_counter() - start
    if not reply.ok:
        return None
    if reply.get("caption") != "Ready":
        sys.exit("bench: the stub did not report Ready: %s" % reply.status.text)
    at_box()
    app.msgbox("Ready")
    app.click(1)
    app.wait_exit()
    return seconds


def extract_with_stub(session, package, target, timeout, before_start=lambda app: None):
    """The stub extracting `package` into target: (seconds from Start to the
    "Ready" box or None after `timeout` seconds, memory before Start, memory
    at the box). before_start(driver) may change the selection first."""
    with on_screen(session, package, package_caption(package), timeout) as (app, shown):
        if shown is None:
            sys.exit("bench: the package's dialog did not come within %d s" % timeout)
        time.sleep(0.5)  # the controls finish painting
        proc = process_of(package)
        if proc is None:
            sys.exit("bench: no Wine process runs %s" % package)
        app.step("set-text", TARGET_EDIT, wine_path(target))
        before_start(app)
        before, at_box = memory(proc), {}
        seconds = press_start(app, timeout, lambda: at_box.update(memory(proc)))
    return seconds, before, at_box


def run_control(session, args, timeout):
    """A console control program under the session's Wine: its standard
    output, or None when it did not end within `timeout` seconds."""
    process = subprocess.Popen(["wine"] + args, env=session.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return None
    if process.returncode != 0:
        sys.exit("bench: %s failed (%d): %s" % (" ".join(args), process.returncode, err[-2000:]))
    return out


# ------------------------------------------------------------------ rounds

def take_turns(cases, runs):
    """cases: [(name, measure)]; measure(first_round) gives seconds, or None
    when the case ran out of time. In each round every case runs once, in an
    order rotated by one per round, so that a busy machine slows them alike.
    A case that timed out is not run again: its later rounds count as timed
    out too. Returns {name: [seconds or TIMED_OUT per round]} and the load
    average (1 minute) at the start of each round."""
    times = {name: [] for name, _ in cases}
    loads = []
    for run in range(runs):
        loads.append(os.getloadavg()[0])
        shift = run % len(cases)
        for name, measure in cases[shift:] + cases[:shift]:
            if times[name] and times[name][-1] == TIMED_OUT:
                times[name].append(TIMED_OUT)
                continue
            seconds = measure(run == 0)
            times[name].append(TIMED_OUT if seconds is None else seconds)
    return times, loads


def median(times):
    """The median; TIMED_OUT when half the runs or more timed out."""
    return statistics.median(times)


def seconds_text(seconds, timeout):
    if seconds == TIMED_OUT:
        return "> %d s (timed out)" % timeout
    return "%.3f" % seconds if seconds < 1 else "%.2f" % seconds


def runs_text(times):
    return " ".join("t/o" if t == TIMED_OUT else seconds_text(t, 0) for t in times)


def ratio_text(seconds, baseline, timeout):
    """seconds / baseline; a lower bound when `seconds` timed out."""
    if baseline == TIMED_OUT:
        return "?"
    if seconds == TIMED_OUT:
        return "> %.1f" % (timeout / baseline)
    return "%.2f" % (seconds / baseline)


def print_table(header, rows):
    """A Markdown table: header is a list of titles, rows lists of texts."""
    widths = [max(len(str(row[i])) for row in [header] + rows) for i in range(len(header))]
    print("| " + " | ".join(str(h).ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |")
    print()


def print_load(before, loads, after):
    print("Load average (1, 5, 15 min) before: %s, after: %s; 1 min at each round's start: %s (%d cores, shared)" % (
        before, after, " ".join("%.2f" % x for x in loads), os.cpu_count()))
    print()
