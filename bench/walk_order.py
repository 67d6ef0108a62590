#!/usr/bin/env python3
"""The walk's order: what the archive's order of entries costs a run.

The real stub under Wine (through qelp-driver.exe) on packages of 20,000
and 100,000 entries of 100 bytes in 30 folders, the entries in ascending,
descending and shuffled name order (the same names, data and shuffle every
time). Every item of the selection list but one, the middle one in list
order, is deselected before Start (the driver's deselect and select steps,
as a person's clicks); the run is timed from Start to its end, the "Ready"
box. All cases in one run, side by side; the ratio is against the same
count in ascending order.

qelp-pack writes entries in name order only, so the packages are put
together here as the end-to-end tests do: the stub, a 256-byte package
header and a ZIP written by Python's zipfile (stored) in the order wanted.

The cases take turns in each round, in a rotating order, and the medians of
the rounds are reported. In the first round the target is checked to hold
the one selected file, whole, and nothing else. Each run has --timeout
seconds from Start; one that runs out prints "> N s (timed out)" and is not
run again. Figures, not pass/fail.

Usage: python3 bench/walk_order.py [--counts 20000,100000] [--runs 3] [--timeout 600]
Needs the stub tree (bash scripts/build.sh).
"""
import argparse
import os
import shutil
import sys
import tempfile

from bench_support import (entry_names, expected_digests, digests, extract_with_stub, fresh, in_order, load, median,
                           need_stub_tree, print_load, print_table, ratio_text, runs_text, seconds_text, stored_package,
                           take_turns)
from harness import OFFER_FILE_SELECTION, SELECTION_LIST, WineSession

ORDERS = ("ascending", "descending", "shuffled")


def keep_one(index):
    """Deselects every item but the one at `index` of the selection list."""
    def select(app):
        app.step("deselect", SELECTION_LIST, "all")
        app.step("select", SELECTION_LIST, index)
    return select


def walk_case(session, package, target, kept, timeout):
    def measure(first):
        seconds, _, _ = extract_with_stub(session, package, fresh(target), timeout, keep_one(kept[0]))
        if seconds is not None and first and digests(target) != expected_digests([kept[1]]):
            sys.exit("bench: the stub did not extract just %s from %s" % (kept[1], package))
        return seconds
    return measure


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="20000,100000", help="entry counts of the packages")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=600, help="seconds allowed to each run from Start")
    options = parser.parse_args()
    counts = [int(count) for count in options.counts.split(",")]
    need_stub_tree()
    work = tempfile.mkdtemp(prefix="walk-bench-")
    session = WineSession().start()
    try:
        cases = []
        for count in counts:
            names = entry_names(count)
            kept = (count // 2, names[count // 2])  # list order is name order
            for order in ORDERS:
                package = stored_package(os.path.join(work, "%d-%s.exe" % (count, order)), in_order(names, order),
                                         OFFER_FILE_SELECTION, "Bench")
                target = os.path.join(work, "out-%d-%s" % (count, order))
                cases.append(((count, order), walk_case(session, package, target, kept, options.timeout)))
        before = load()
        times, loads = take_turns(cases, options.runs)
        print_load(before, loads, load())
        print("Start to \"Ready\" with one item of the list selected, entries of 100 bytes in 30 folders (stored); "
              "median of %d runs, %d s allowed per run" % (options.runs, options.timeout))
        print()
        rows = []
        for count in counts:
            ascending = median(times[(count, "ascending")])
            for order in ORDERS:
                seconds = median(times[(count, order)])
                rows.append(["{:,}".format(count), order, seconds_text(seconds, options.timeout),
                             runs_text(times[(count, order)]), ratio_text(seconds, ascending, options.timeout)])
        print_table(["entries", "name order", "seconds", "runs (s)", "/ ascending"], rows)
    finally:
        session.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
