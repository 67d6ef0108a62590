#!/usr/bin/env python3
"""What an entry costs the stub under Wine, beside what Wine itself costs:

1. Packages made by qelp-pack of 6,000 and 20,000 entries of 100 bytes in
   30 folders, extracted by the real stub under Wine (Start to the "Ready"
   box, through qelp-driver.exe) beside three control programs run under the
   same Wine, which make the same folders and files in the same order
   (bench/controls/create_files.c): "plain" with CreateDirectoryA,
   CreateFileA, WriteFile and CloseHandle and nothing else; "rename"
   writing each file under a temporary name and renaming it over its own
   with MoveFileExA (MOVEFILE_REPLACE_EXISTING); "handle" renaming it
   through its open handle before the close (SetFileInformationByHandle,
   Vista and later), which spares MoveFileExA's own open and close. A
   control times its own loop, so Wine's start-up counts for neither side.
   Prints ms per entry and stub / control.
2. The package of about 250 MiB of this machine's files of
   bench/deflated_package.py, the stub beside native `unzip -o`; and the
   three controls making that package's files and folders in its order (100
   bytes each), which is what Wine's file work alone costs for that tree.

The stub and the controls take turns in each round, in a rotating order,
and the medians of the rounds are reported. The first round checks that
every tool wrote every file byte for byte. Each run has --timeout seconds;
one that runs out prints "> N s (timed out)" and is not run again.
Figures, not pass/fail.

Usage: python3 bench/per_entry_cost.py [--counts 6000,20000] [--runs 3] [--timeout 600]
                                       [--real-mb 250] [--skip-real]
Needs the stub tree (bash scripts/build.sh); qelp-pack is built in
build/bench (Release, -O2, no sanitizers).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

from bench_support import (CONTROLS, FOLDERS, ENTRY_SIZE, TIMED_OUT, build_packer, digests, entry_names, expected_digests,
                           extract_with_stub, fresh, load, median, need_stub_tree, print_load, print_table, ratio_text,
                           run_control, runs_text, seconds_text, take_turns, wine_path, write_tree)
from deflated_package import bench_extract, real_package
from harness import WineSession

STUB = "qelp32.exe under Wine (Start to \"Ready\")"
CONTROLS_RUN = {
    "plain": "control: CreateFileA, WriteFile, CloseHandle",
    "rename": "control: temporary name, then MoveFileExA",
    "handle": "control: temporary name, renamed through its handle",
}


def small_package(packer, stub, work, count):
    """qelp-pack's package of `count` small entries, and the file listing
    their names in the package's order for the controls."""
    names = entry_names(count)
    source = fresh(os.path.join(work, "src-%d" % count))
    write_tree(source, names)
    package = os.path.join(work, "small-%d.exe" % count)
    subprocess.run([packer, "-q", "--stub", stub, "--caption", "Bench", "-o", package, source + "/."], check=True)
    with zipfile.ZipFile(package) as archive:
        if archive.namelist() != names:
            sys.exit("bench: qelp-pack did not write the entries in name order")
    shutil.rmtree(source)
    listing = os.path.join(work, "names-%d.txt" % count)
    with open(listing, "w") as f:
        f.write("".join(name + "\n" for name in names))
    return package, listing, expected_digests(names)


def stub_case(session, package, target, expected, timeout):
    def measure(first):
        seconds, _, _ = extract_with_stub(session, package, fresh(target), timeout)
        if seconds is not None and first and digests(target) != expected:
            sys.exit("bench: the stub did not extract %s byte for byte" % package)
        return seconds
    return measure


def control_case(session, mode, listing, target, expected, timeout):
    def measure(first):
        out = run_control(session, [os.path.join(CONTROLS, "bench-files.exe"), mode, wine_path(listing),
                                    wine_path(fresh(target))], timeout)
        if out is None:
            return None
        fields = dict(word.split("=", 1) for word in out.split())
        if first and (int(fields["files"]) != len(expected) or digests(target) != expected):
            sys.exit("bench: the %s control did not make the files byte for byte" % mode)
        return int(fields["us"]) / 1e6
    return measure


def bench_small(session, packer, stub, work, counts, runs, timeout):
    cases, sizes = [], {}
    for count in counts:
        package, listing, expected = small_package(packer, stub, work, count)
        target = os.path.join(work, "out-%d" % count)
        cases.append(((count, STUB), stub_case(session, package, target, expected, timeout)))
        for mode, tool in CONTROLS_RUN.items():
            cases.append(((count, tool), control_case(session, mode, listing, target, expected, timeout)))
        sizes[count] = os.path.getsize(package)
    before = load()
    times, loads = take_turns(cases, runs)
    print_load(before, loads, load())
    print("Entries of %d bytes in %d folders, packed by qelp-pack (deflate, default level; %s bytes); "
          "median of %d runs, %d s allowed per run" % (
              ENTRY_SIZE, FOLDERS, ", ".join("%d entries: %d" % item for item in sizes.items()), runs, timeout))
    print()
    rows = []
    for count in counts:
        stub_seconds = median(times[(count, STUB)])
        for tool in [STUB] + list(CONTROLS_RUN.values()):
            seconds = median(times[(count, tool)])
            per_entry = "-" if seconds == TIMED_OUT else "%.3f" % (seconds * 1000 / count)
            rows.append(["{:,}".format(count), tool, seconds_text(seconds, timeout), per_entry,
                         runs_text(times[(count, tool)]),
                         "" if tool == STUB else ratio_text(stub_seconds, seconds, timeout)])
    print_table(["entries", "tool", "seconds", "ms per entry", "runs (s)", "stub / control"], rows)


def bench_real_controls(session, package, work, runs, timeout):
    """The controls on the real package's names, in its order."""
    with zipfile.ZipFile(package) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
    if not all(name.isascii() for name in names):
        print("(the controls take ASCII names only: left out for this tree)")
        return
    listing = os.path.join(work, "names-real.txt")
    with open(listing, "w") as f:
        f.write("".join(name + "\n" for name in names))
    expected = expected_digests(names)
    target = os.path.join(work, "out-real-control")
    cases = [(tool, control_case(session, mode, listing, target, expected, timeout))
             for mode, tool in CONTROLS_RUN.items()]
    before = load()
    times, loads = take_turns(cases, runs)
    print_load(before, loads, load())
    print("The controls making the package's %d files and their folders, in its order, 100 bytes each "
          "(Wine's file work for this tree without the data); median of %d runs" % (len(names), runs))
    print()
    print_table(["tool", "seconds", "ms per entry", "runs (s)"],
                [[tool, seconds_text(median(times[tool]), timeout),
                  "-" if median(times[tool]) == TIMED_OUT else "%.3f" % (median(times[tool]) * 1000 / len(names)),
                  runs_text(times[tool])] for tool in CONTROLS_RUN.values()])
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="6000,20000", help="entry counts of the small-entry packages")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=600, help="seconds allowed to each run of each tool")
    parser.add_argument("--real-mb", type=int, default=250, help="size of the package of real files")
    parser.add_argument("--skip-real", action="store_true", help="leave out the package of real files")
    options = parser.parse_args()
    counts = [int(count) for count in options.counts.split(",")]
    for tool in ("unzip", "cmake"):
        if not shutil.which(tool):
            sys.exit("bench: %s is missing" % tool)
    stub = need_stub_tree(os.path.join("bench", "bench-files.exe"))
    packer = build_packer()
    work = tempfile.mkdtemp(prefix="per-entry-bench-")
    session = WineSession().start()
    try:
        bench_small(session, packer, stub, work, counts, options.runs, options.timeout)
        if not options.skip_real:
            package, source, data_bytes = real_package(packer, stub, work, options.real_mb)
            bench_extract(session, package, work, options.runs, data_bytes, digests(source), options.timeout)
            bench_real_controls(session, package, work, options.runs, options.timeout)
    finally:
        session.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
