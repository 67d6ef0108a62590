#!/usr/bin/env bash
# Packages of COUNT files (default 100000): through
# unzip, 7z, bsdtar, Python's zipfile, list, check and test, and then in the
# real stub under Wine, which lists them all and extracts every file; it
# prints how long the list and Start took (a minute or so for 100,000).
#
# Usage: tests/packer/many_entries.sh [COUNT]   (after scripts/build.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
QELP_ENTRIES=${1:-100000} QELP_STUB_ENTRIES=1 QELP_STUB_DIR=${QELP_STUB_DIR:-$root/build/stub} \
  exec python3 "$root/tests/packer/many_entries_test.py" "$root/build/host/qelp-pack" -v
