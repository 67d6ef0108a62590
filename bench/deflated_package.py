#!/usr/bin/env python3
"""Deflated packages, on one package of a few hundred MiB of this machine's
files (package documentation, headers, programs) made here by qelp-pack:

1. `qelp-pack test` (the stub's decoder, CRC-32 and walk, built for Linux)
   beside `unzip -tqq` and `7z t`, each testing the whole package;
2. the real stub under Wine extracting it (a scripted Start through
   qelp-driver.exe, timed from the click to the "Ready" box) beside
   `unzip -o` extracting it natively;
3. the stub's peak memory during that extraction: the peak resident set
   (VmHWM) of its Wine process, read from /proc while the "Ready" box is up,
   beside the same figure read before Start.

The tools take turns in each round, in a rotating order, so that a busy
machine slows them alike; the median of the rounds gives MiB/s (of
uncompressed data) and the ratios. The first round checks that both
extractions wrote every file byte for byte. Figures, not pass/fail.

With --breakdown the stub also extracts one entry of all that data joined
and 6,000 entries of 100 bytes, which shows what a file costs it.

Usage: python3 bench/deflated_package.py [--size-mb 300] [--runs 3] [--skip-test] [--skip-extract]
                                         [--breakdown]
Needs the stub tree (bash scripts/build.sh); qelp-pack is built in
build/bench (Release, -O2, no sanitizers).
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import START, STUB_DIR, TARGET_EDIT, WineSession, wine_path  # noqa: E402
from real_files import copy_tree, real_files  # noqa: E402

BUILD = os.environ.get("BUILD", os.path.join(ROOT, "build", "bench"))
CAPTION = "Bench"
MIB = 1 << 20


def build_packer():
    env = dict(os.environ, CC="clang", CXX="clang++")
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DQELP_SANITIZE=OFF", "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG", "--log-level=WARNING"],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j2", "--target", "qelp-pack"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(BUILD, "qelp-pack")


def load():
    return "%.2f %.2f %.2f" % os.getloadavg()


def timed(args, cwd, ok=(0,)):
    """(seconds, peak resident set in kB, CPU share) of one run, from GNU time."""
    report = os.path.join(cwd, "time.txt")
    result = subprocess.run(["/usr/bin/time", "-o", report, "-f", "%e %M %P"] + args, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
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


def table(title, rows, data_bytes, baseline):
    """rows: [(tool, [seconds...], note)]; the ratios are against `baseline`."""
    medians = {tool: statistics.median(times) for tool, times, _ in rows}
    print(title)
    print()
    print("| %-44s | %8s | %8s | %-24s | %-26s |" % ("tool", "seconds", "MiB/s", "runs (s)", "note"))
    print("|%s|%s|%s|%s|%s|" % ("-" * 46, "-" * 10, "-" * 10, "-" * 26, "-" * 28))
    for tool, times, note in rows:
        print("| %-44s | %8.2f | %8.1f | %-24s | %-26s |" % (
            tool, medians[tool], data_bytes / MIB / medians[tool], " ".join("%.2f" % t for t in times), note))
    print()
    for tool, _, _ in rows:
        if tool != baseline:
            print("%s / %s throughput: %.2f" % (baseline, tool, medians[tool] / medians[baseline]))
    print()


def version(args, marker):
    """The words after `marker` in the first line of the tool's output that has it."""
    out = subprocess.run(args, capture_output=True, text=True).stdout
    for line in out.splitlines():
        if marker in line:
            return line.split(marker, 1)[1].split()[0]
    return "?"


def bench_test(packer, package, work, runs, data_bytes):
    tools = [
        ("qelp-pack test", [packer, "test", "-q", package], (0,)),
        ("unzip -tqq (UnZip %s)" % version(["unzip", "-v"], "UnZip"), ["unzip", "-tqq", package], (0,)),
        ("7z t (p7zip %s)" % version(["7z"], "p7zip Version"), ["7z", "t", package], (0,)),
    ]
    times = {name: [] for name, _, _ in tools}
    notes = {}
    before = load()
    for run in range(runs):
        for name, args, ok in tools[run % len(tools):] + tools[:run % len(tools)]:
            seconds, peak, cpu = timed(args, work, ok)
            times[name].append(seconds)
            notes[name] = "peak %d kB, CPU %s" % (peak, cpu)
    print("Load average (1, 5, 15 min) before: %s, after: %s" % (before, load()))
    print()
    table("Testing the package (%.1f MiB of data, %.1f MiB packed), median of %d runs" % (
        data_bytes / MIB, os.path.getsize(package) / MIB, runs),
        [(name, times[name], notes[name]) for name, _, _ in tools], data_bytes, "qelp-pack test")


def process_of(package):
    """The /proc entry of the Wine process running `package`."""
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


def memory(proc):
    with open(proc + "/status") as f:
        fields = dict(line.split(":", 1) for line in f.read().splitlines() if ":" in line)
    return {key: int(fields[key].split()[0]) for key in ("VmHWM", "VmRSS")}


def extract_with_stub(session, package, target):
    """(seconds from Start to the "Ready" box, memory before Start, at the box)."""
    with session.package_on_screen(package) as (app, found):
        if not found.ok:
            sys.exit("bench: the package's dialog did not come up: %s" % found.get("reason"))
        proc = process_of(package)
        if proc is None:
            sys.exit("bench: no Wine process runs %s" % package)
        app.step("set-text", TARGET_EDIT, wine_path(target))
        before = memory(proc)
        app.step("timeout", 1800000)
        start = time.perf_counter()
        reply = app.click(START)
        seconds = time.perf_counter() - start
        at_box = memory(proc)
        if reply.get("caption") != "Ready":
            sys.exit("bench: the stub did not report Ready: %s" % reply.status.text)
        app.msgbox("Ready")
        app.click(1)
        app.wait_exit()
    return seconds, before, at_box


def bench_extract(package, work, runs, data_bytes, source_digests):
    session = WineSession().start()
    try:
        times = {"stub": [], "unzip": []}
        peaks, unzip_peak = [], 0
        before = load()
        for run in range(runs):
            for tool in (("stub", "unzip") if run % 2 == 0 else ("unzip", "stub")):
                target = fresh(os.path.join(work, "out-" + tool))
                if tool == "stub":
                    seconds, at_start, at_box = extract_with_stub(session, package, target)
                    peaks.append((at_start, at_box))
                else:
                    # Exit code 1: warnings, such as the stub in front of the archive.
                    seconds, unzip_peak, _ = timed(["unzip", "-q", "-o", package, "-d", target], work, ok=(0, 1))
                times[tool].append(seconds)
                if run == 0 and digests(target) != source_digests:
                    sys.exit("bench: %s did not extract the files byte for byte" % tool)
        after = load()
    finally:
        session.stop()
    print("Load average (1, 5, 15 min) before: %s, after: %s" % (before, after))
    print()
    hwm = max(box["VmHWM"] for _, box in peaks)
    table("Extracting the package into an empty folder (%.1f MiB of data), median of %d runs" % (data_bytes / MIB, runs),
          [("qelp32.exe under Wine (Start to \"Ready\")", times["stub"], "peak %d kB (Wine process)" % hwm),
           ("unzip -o (native, UnZip %s)" % version(["unzip", "-v"], "UnZip"), times["unzip"],
            "peak %d kB" % unzip_peak)], data_bytes, "qelp32.exe under Wine (Start to \"Ready\")")
    print("Peak memory of the stub's Wine process (VmHWM, resident set, kB), per run:")
    for number, (start, box) in enumerate(peaks, 1):
        print("  run %d: %d before Start (resident %d); %d at the \"Ready\" box (resident %d); %+d during the run" % (
            number, start["VmHWM"], start["VmRSS"], box["VmHWM"], box["VmRSS"], box["VmHWM"] - start["VmHWM"]))
    print()


def bench_breakdown(packer, stub, work, source):
    """Where the stub's time goes: one large entry (every file of the
    package joined) against 6,000 entries of 100 bytes each."""
    one, many = fresh(os.path.join(work, "one")), fresh(os.path.join(work, "many"))
    with open(os.path.join(one, "joined.bin"), "wb") as out:
        for folder, _, names in sorted(os.walk(source)):
            for name in sorted(names):
                with open(os.path.join(folder, name), "rb") as f:
                    shutil.copyfileobj(f, out)
    for i in range(6000):
        folder = os.path.join(many, "d%02d" % (i % 30))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "f%05d.txt" % i), "w") as f:
            f.write("%099d\n" % i)
    session = WineSession().start()
    try:
        print("Where the stub's time goes under Wine (one run each):")
        for name, folder, count in (("one entry", one, 1), ("6000 entries of 100 bytes", many, 6000)):
            package = os.path.join(work, os.path.basename(folder) + ".exe")
            subprocess.run([packer, "-q", "--stub", stub, "--caption", CAPTION, "-o", package, folder + "/."], check=True)
            size = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(folder) for n in ns)
            seconds, _, _ = extract_with_stub(session, package, fresh(os.path.join(work, "out-" + name[:3])))
            print("  %s, %.1f MiB: %.2f s, %.1f MiB/s, %.2f ms per entry" % (
                name, size / MIB, seconds, size / MIB / seconds, seconds * 1000 / count))
        print()
    finally:
        session.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size-mb", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--skip-test", action="store_true")
    parser.add_argument("--skip-extract", action="store_true")
    parser.add_argument("--breakdown", action="store_true",
                        help="also time the stub on one large entry and on 6000 small ones")
    options = parser.parse_args()
    for tool in ("unzip", "7z", "cmake"):
        if not shutil.which(tool):
            sys.exit("bench: %s is missing" % tool)
    stub = os.path.join(STUB_DIR, "qelp32.exe")
    if not os.path.exists(stub):
        sys.exit("bench: %s is missing: run scripts/build.sh" % stub)
    packer = build_packer()
    work = tempfile.mkdtemp(prefix="deflated-bench-")
    try:
        budget = options.size_mb * MIB
        files = real_files([("/usr/share/doc", "doc/", budget // 4), ("/usr/include", "include/", budget * 2 // 5),
                            ("/usr/bin", "bin/", budget * 7 // 20)])
        source = os.path.join(work, "src")
        data_bytes = copy_tree(files, source)
        package = os.path.join(work, "package.exe")
        subprocess.run([packer, "-q", "--stub", stub, "--caption", CAPTION, "-o", package, source + "/."], check=True)
        print("Package: %d files, %d bytes (%.1f MiB) of documentation, headers and programs; packed by qelp-pack "
              "(deflate, default level) to %d bytes" % (len(files), data_bytes, data_bytes / MIB, os.path.getsize(package)))
        print("Machine: %d cores, shared with other work" % os.cpu_count())
        print()
        if not options.skip_test:
            bench_test(packer, package, work, options.runs, data_bytes)
        if not options.skip_extract:
            bench_extract(package, work, options.runs, data_bytes, digests(source))
        if options.breakdown:
            bench_breakdown(packer, stub, work, source)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
