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
extractions wrote every file byte for byte. Each run of a tool has
--timeout seconds; one that runs out prints "> N s (timed out)" and is not
run again. Figures, not pass/fail.

With --breakdown the stub also extracts one entry of all that data joined
and 6,000 entries of 100 bytes, which shows what a file costs it.

With --other-stub PATH (repeatable) the same archive behind another stub
(an earlier commit's build/stub/qelp32.exe, say) takes its turns too: a
before and after in one run.

Usage: python3 bench/deflated_package.py [--size-mb 300] [--runs 3] [--timeout 600] [--skip-test]
                                         [--skip-extract] [--breakdown] [--other-stub QELP32.EXE]...
Needs the stub tree (bash scripts/build.sh); qelp-pack is built in
build/bench (Release, -O2, no sanitizers).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from bench_support import (MIB, TIMED_OUT, ROOT, build_packer, digests, entry_names, extract_with_stub, fresh, load,
                           median, need_stub_tree, print_load, ratio_text, runs_text, seconds_text, take_turns, timed,
                           version, write_tree)

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import STUB_SIZE, WineSession  # noqa: E402
from real_files import copy_tree, real_files  # noqa: E402

CAPTION = "Bench"


def table(title, rows, data_bytes, baseline, timeout):
    """rows: [(tool, [seconds...], note)]; the ratios are against `baseline`."""
    medians = {tool: median(times) for tool, times, _ in rows}
    print(title)
    print()
    print("| %-44s | %8s | %8s | %-24s | %-26s |" % ("tool", "seconds", "MiB/s", "runs (s)", "note"))
    print("|%s|%s|%s|%s|%s|" % ("-" * 46, "-" * 10, "-" * 10, "-" * 26, "-" * 28))
    for tool, times, note in rows:
        speed = "-" if medians[tool] == TIMED_OUT else "%.1f" % (data_bytes / MIB / medians[tool])
        print("| %-44s | %8s | %8s | %-24s | %-26s |" % (
            tool, seconds_text(medians[tool], timeout), speed, runs_text(times), note))
    print()
    for tool, _, _ in rows:
        if tool != baseline:
            print("%s / %s throughput: %s" % (baseline, tool, ratio_text(medians[tool], medians[baseline], timeout)))
    print()


def bench_test(packer, package, work, runs, data_bytes, timeout):
    tools = [
        ("qelp-pack test", [packer, "test", "-q", package]),
        ("unzip -tqq (UnZip %s)" % version(["unzip", "-v"], "UnZip"), ["unzip", "-tqq", package]),
        ("7z t (p7zip %s)" % version(["7z"], "p7zip Version"), ["7z", "t", package]),
    ]
    notes = {}

    def test_with(name, args):
        def measure(_):
            seconds, peak, cpu = timed(args, work, timeout=timeout)
            notes[name] = "peak %d kB, CPU %s" % (peak, cpu)
            return seconds
        return name, measure

    before = load()
    times, loads = take_turns([test_with(name, args) for name, args in tools], runs)
    print_load(before, loads, load())
    table("Testing the package (%.1f MiB of data, %.1f MiB packed), median of %d runs" % (
        data_bytes / MIB, os.path.getsize(package) / MIB, runs),
        [(name, times[name], notes[name]) for name, _ in tools], data_bytes, "qelp-pack test", timeout)


STUB_TOOL = "qelp32.exe under Wine (Start to \"Ready\")"


def other_stubs(package, stubs, work):
    """[(tool name, package)]: the same archive behind each of `stubs` (say,
    the stub of an earlier commit), for a before-and-after in one run."""
    with open(package, "rb") as f:
        archive = f.read()[STUB_SIZE:]
    packages = []
    for number, stub in enumerate(stubs, 1):
        other = os.path.join(work, "other-%d.exe" % number)
        with open(stub, "rb") as f, open(other, "wb") as out:
            image = f.read()
            if len(image) != STUB_SIZE:
                sys.exit("bench: %s is not a stub of %d bytes" % (stub, STUB_SIZE))
            out.write(image + archive)
        packages.append(("qelp32.exe of %s" % stub, other))
    return packages


def bench_extract(session, package, work, runs, data_bytes, source_digests, timeout, others=()):
    """The stub under Wine beside native `unzip -o` (and the stubs of
    `others`, from other_stubs), extracting the package into an empty
    folder, taking turns."""
    peaks, unzip_peak = [], [0]

    def checked(tool, target, first):
        if first and digests(target) != source_digests:
            sys.exit("bench: %s did not extract the files byte for byte" % tool)

    def stub(first):
        target = fresh(os.path.join(work, "out-stub"))
        seconds, at_start, at_box = extract_with_stub(session, package, target, timeout)
        if seconds is not None:
            peaks.append((at_start, at_box))
            checked("the stub", target, first)
        return seconds

    def other_stub(tool, other):
        def measure(first):
            target = fresh(os.path.join(work, "out-stub"))
            seconds, _, _ = extract_with_stub(session, other, target, timeout)
            if seconds is not None:
                checked(tool, target, first)
            return seconds
        return measure

    def unzip(first):
        target = fresh(os.path.join(work, "out-unzip"))
        # Exit code 1: warnings, such as the stub in front of the archive.
        seconds, unzip_peak[0], _ = timed(["unzip", "-q", "-o", package, "-d", target], work, ok=(0, 1),
                                          timeout=timeout)
        if seconds is not None:
            checked("unzip", target, first)
        return seconds

    unzip_tool = "unzip -o (native, UnZip %s)" % version(["unzip", "-v"], "UnZip")
    before = load()
    times, loads = take_turns([(STUB_TOOL, stub), (unzip_tool, unzip)] +
                              [(tool, other_stub(tool, other)) for tool, other in others], runs)
    print_load(before, loads, load())
    hwm = max([box["VmHWM"] for _, box in peaks] or [0])
    table("Extracting the package into an empty folder (%.1f MiB of data), median of %d runs, %d s allowed per run" % (
        data_bytes / MIB, runs, timeout),
          [(STUB_TOOL, times[STUB_TOOL], "peak %d kB (Wine process)" % hwm),
           (unzip_tool, times[unzip_tool], "peak %d kB" % unzip_peak[0])] +
          [(tool, times[tool], "same archive") for tool, _ in others], data_bytes, STUB_TOOL, timeout)
    print("Time, stub / unzip: %s" % ratio_text(median(times[STUB_TOOL]), median(times[unzip_tool]), timeout))
    print()
    print("Peak memory of the stub's Wine process (VmHWM, resident set, kB), per run that ended:")
    for number, (start, box) in enumerate(peaks, 1):
        print("  run %d: %d before Start (resident %d); %d at the \"Ready\" box (resident %d); %+d during the run" % (
            number, start["VmHWM"], start["VmRSS"], box["VmHWM"], box["VmRSS"], box["VmHWM"] - start["VmHWM"]))
    print()


def bench_breakdown(session, packer, stub, work, source, timeout):
    """Where the stub's time goes: one large entry (every file of the
    package joined) against 6,000 entries of 100 bytes each."""
    one, many = fresh(os.path.join(work, "one")), fresh(os.path.join(work, "many"))
    with open(os.path.join(one, "joined.bin"), "wb") as out:
        for folder, _, names in sorted(os.walk(source)):
            for name in sorted(names):
                with open(os.path.join(folder, name), "rb") as f:
                    shutil.copyfileobj(f, out)
    write_tree(many, entry_names(6000))
    print("Where the stub's time goes under Wine (one run each, %d s allowed):" % timeout)
    for name, folder, count in (("one entry", one, 1), ("6000 entries of 100 bytes", many, 6000)):
        package = os.path.join(work, os.path.basename(folder) + ".exe")
        subprocess.run([packer, "-q", "--stub", stub, "--caption", CAPTION, "-o", package, folder + "/."], check=True)
        size = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(folder) for n in ns)
        seconds, _, _ = extract_with_stub(session, package, fresh(os.path.join(work, "out-" + name[:3])), timeout)
        if seconds is None:
            print("  %s, %.1f MiB: > %d s (timed out)" % (name, size / MIB, timeout))
        else:
            print("  %s, %.1f MiB: %.2f s, %.1f MiB/s, %.2f ms per entry" % (
                name, size / MIB, seconds, size / MIB / seconds, seconds * 1000 / count))
    print()


def real_package(packer, stub, work, size_mb):
    """A package of about size_mb MiB of this machine's files, made by
    qelp-pack: (package, source folder, bytes of data)."""
    budget = size_mb * MIB
    files = real_files([("/usr/share/doc", "doc/", budget // 4), ("/usr/include", "include/", budget * 2 // 5),
                        ("/usr/bin", "bin/", budget * 7 // 20)])
    source = os.path.join(work, "src")
    data_bytes = copy_tree(files, source)
    package = os.path.join(work, "package.exe")
    subprocess.run([packer, "-q", "--stub", stub, "--caption", CAPTION, "-o", package, source + "/."], check=True)
    print("Package: %d files, %d bytes (%.1f MiB) of documentation, headers and programs; packed by qelp-pack "
          "(deflate, default level) to %d bytes" % (len(files), data_bytes, data_bytes / MIB, os.path.getsize(package)))
    print()
    return package, source, data_bytes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--size-mb", type=int, default=300)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=600, help="seconds allowed to each run of each tool")
    parser.add_argument("--skip-test", action="store_true")
    parser.add_argument("--skip-extract", action="store_true")
    parser.add_argument("--other-stub", action="append", default=[], metavar="QELP32.EXE",
                        help="also extract with this stub in front of the same archive (repeatable)")
    parser.add_argument("--breakdown", action="store_true",
                        help="also time the stub on one large entry and on 6000 small ones")
    options = parser.parse_args()
    for tool in ("unzip", "7z", "cmake"):
        if not shutil.which(tool):
            sys.exit("bench: %s is missing" % tool)
    stub = need_stub_tree()
    packer = build_packer()
    work = tempfile.mkdtemp(prefix="deflated-bench-")
    try:
        package, source, data_bytes = real_package(packer, stub, work, options.size_mb)
        print("Machine: %d cores, shared with other work" % os.cpu_count())
        print()
        if not options.skip_test:
            bench_test(packer, package, work, options.runs, data_bytes, options.timeout)
        if options.skip_extract and not options.breakdown:
            return
        session = WineSession().start()
        try:
            if not options.skip_extract:
                bench_extract(session, package, work, options.runs, data_bytes, digests(source), options.timeout,
                              other_stubs(package, options.other_stub, work))
            if options.breakdown:
                bench_breakdown(session, packer, stub, work, source, options.timeout)
        finally:
            session.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
