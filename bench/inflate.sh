#!/usr/bin/env bash
# Decoding speed of our deflate decoder beside zlib and libdeflate, decode
# only and with CRC-32, and the CRC alone; figures, not pass/fail. Built
# without sanitizers at -O2 in build/bench-inflate; a second run shows the decoder
# compiled at the stub's -Os.
#
# Usage: bash bench/inflate.sh [FILE...]
#   default files: text (the licences and copyright notes of /usr/share, up
#   to 16 MB) and binary (the first 16 MB of the cmake executable), copied
#   into a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench-inflate
cmake -S "$root/bench/inflate" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/inflate-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
files=("$@")
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
[ ${#files[@]} -gt 0 ] || read -r -a files <<< "$(default_files "$work")"
for f in "${files[@]}"; do echo "$(basename "$f"): $(stat -c %s "$f") bytes"; done
echo
echo "Decoder and CRC at -O2:"
"$build/inflate_bench" "${files[@]}"
echo
echo "Decoder and CRC at -Os (the stub's flags):"
"$build/inflate_bench_Os" "${files[@]}"
