#!/usr/bin/env bash
# Bytes the decoder and the CRC take in the stub: their objects compiled
# with the stub's cross compiler and flags (cmake/stub.cmake), at -Os and
# at -O2, summed over code and constant data (.text, .rdata, .data; .bss
# costs the image no bytes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/inflate-bytes-XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
printf '%-6s %8s %8s %8s %8s\n' flags .text .rdata .data total
for opt in Os O2; do
  objs=()
  for src in inflate/bits.cpp inflate/blocks.cpp inflate/tables.cpp archive/crc32.cpp; do
    obj=$work/$(basename "$src" .cpp).$opt.o
    i686-w64-mingw32-g++ "-$opt" "${stub_flags[@]}" -c "$root/$src" -o "$obj"
    objs+=("$obj")
  done
  i686-w64-mingw32-size -A "${objs[@]}" | awk -v opt="$opt" '
    $1 ~ /^\.text/ {t += $2} $1 ~ /^\.rdata/ {r += $2} $1 ~ /^\.data/ {d += $2}
    END {printf "-%-5s %8d %8d %8d %8d\n", opt, t, r, d, t + r + d}'
done
