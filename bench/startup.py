#!/usr/bin/env python3
"""Start-up with a long entry list: launch to the main window being shown.

The real stub under Wine, started by qelp-driver.exe and timed from the
start to its main dialog being visible (the driver looks every 10 ms), on
packages of 100,000 entries of 100 bytes in 30 folders with the entries in
ascending and in descending name order; each as a package with the
selection list (qelp-pack's default header) and as one with "no selection"
(the header qelp-pack --no-selection writes). Beside it a control program
(bench/controls/list_box.c) started and timed the same way: the stub's own
dialog template, one sorted list box filled in WM_INITDIALOG with the same
names in the same order, then shown. The control fills the list the
package shows: the multiple-selection list for a selection list, the plain
one for "no selection".

qelp-pack writes entries in name order only, so the packages are put
together here as the end-to-end tests do: the stub, a 256-byte package
header and a ZIP written by Python's zipfile (stored) in the order wanted.

The programs take turns in each round, in a rotating order, and the medians
of the rounds are reported. In the first round each shown list is checked
to hold every name. Each run has --timeout seconds; one that runs out prints
"> N s (timed out)" and is not run again. Figures, not pass/fail.

Usage: python3 bench/startup.py [--count 100000] [--runs 3] [--timeout 300]
Needs the stub tree (bash scripts/build.sh).
"""
import argparse
import os
import shutil
import sys
import tempfile

from bench_support import (CONTROLS, entry_names, in_order, load, median, need_stub_tree, on_screen, print_load,
                           print_table, ratio_text, runs_text, seconds_text, stored_package, take_turns)
from harness import DISPLAY_LIST, OFFER_FILE_SELECTION, SELECTION_LIST, WineSession

CAPTION = "Bench"
CONTROL_CAPTION = "Bench list box"
ORDERS = ("ascending", "descending")
# (package, header flags, the list it shows and the control fills, the control's word for it)
KINDS = (("selection list", OFFER_FILE_SELECTION, SELECTION_LIST, "select"),
         ("no selection", 0, DISPLAY_LIST, "display"))


def holds_exactly(app, list_id, count):
    """Whether the shown list has exactly `count` items: its last one can be
    selected and the one after it cannot."""
    return app.step("select", list_id, count - 1, check=False).ok and \
        not app.step("select", list_id, count, check=False).ok


def launch_case(session, exe, caption, directory, list_id, count, timeout):
    def measure(first):
        with on_screen(session, exe, caption, timeout, directory) as (app, seconds):
            if seconds is not None and first and not holds_exactly(app, list_id, count):
                sys.exit("bench: %s does not show %d names" % (exe, count))
        return seconds
    return measure


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=100000, help="entries of each package")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=300, help="seconds allowed to each launch")
    options = parser.parse_args()
    need_stub_tree(os.path.join("bench", "bench-list-box.exe"))
    control = os.path.join(CONTROLS, "bench-list-box.exe")
    work = tempfile.mkdtemp(prefix="startup-bench-")
    session = WineSession().start()
    try:
        names = entry_names(options.count)
        cases = []
        for order in ORDERS:
            ordered = in_order(names, order)
            for kind, flags, list_id, word in KINDS:
                folder = os.path.join(work, "%s-%s" % (order, word))
                os.makedirs(folder)
                package = stored_package(os.path.join(folder, "package.exe"), ordered, flags, CAPTION)
                with open(os.path.join(folder, "list-box.txt"), "w") as f:
                    f.write(word + "\n" + "".join(name + "\n" for name in ordered))
                cases.append(((order, kind, "stub"),
                              launch_case(session, package, CAPTION, folder, list_id, options.count, options.timeout)))
                cases.append(((order, kind, "control"), launch_case(session, control, CONTROL_CAPTION, folder, list_id,
                                                                    options.count, options.timeout)))
        before = load()
        times, loads = take_turns(cases, options.runs)
        print_load(before, loads, load())
        print("Launch to the main window shown, %s entries of 100 bytes in 30 folders (stored); median of %d runs, "
              "%d s allowed per launch. Control: the stub's dialog with one sorted list box filled alone "
              "(the list the package shows)." % ("{:,}".format(options.count), options.runs, options.timeout))
        print()
        rows = []
        for order in ORDERS:
            for kind, _, _, _ in KINDS:
                stub_times, control_times = times[(order, kind, "stub")], times[(order, kind, "control")]
                rows.append([order, kind, seconds_text(median(stub_times), options.timeout), runs_text(stub_times),
                             seconds_text(median(control_times), options.timeout), runs_text(control_times),
                             ratio_text(median(stub_times), median(control_times), options.timeout)])
        print_table(["name order", "package", "stub (s)", "stub runs", "control (s)", "control runs",
                     "stub / control"], rows)
    finally:
        session.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
