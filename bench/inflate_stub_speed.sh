#!/usr/bin/env bash
# Speed of the decoder and the CRC as the stub runs them: compiled by the
# stub's cross compiler with its flags for 32-bit Windows, once all at -Os
# (the rest of the stub's level), once all at -O2, and once as the stub
# builds them ("stub", below), and run under Wine on raw deflate streams of
# the sample files (zlib -6). The builds take turns, three rounds each; the
# best MB/s of output counts. Figures, not pass/fail. Needs the stub's tools (scripts/setup.sh)
# and uses the tests' Wine prefix (build/wineprefix), made on first use.
#
# Usage: bash bench/inflate_stub_speed.sh [FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/inflate-stub-speed-XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=bench/common.sh
. "$root/bench/common.sh"
files=("$@")
[ ${#files[@]} -gt 0 ] || read -r -a files <<< "$(default_files "$work")"

# "stub" is the decoder as the stub builds it (cmake/stub.cmake): the fast
# path and the CRC for speed; the table builder, which runs once a block,
# and the bit reader of the slow path, which takes the blocks' headers and
# the last bytes of a stream, for size.
level() {
  case $1 in
    stub) case $2 in inflate/tables.cpp | inflate/bits.cpp) echo Os ;; *) echo O2 ;; esac ;;
    *) echo "$1" ;;
  esac
}
for opt in Os O2 stub; do
  objs=()
  for src in inflate/bits.cpp inflate/blocks.cpp inflate/tables.cpp archive/crc32.cpp; do
    objs+=("$work/$(basename "$src" .cpp).$opt.o")
    i686-w64-mingw32-g++ "-$(level "$opt" "$src")" "${stub_flags[@]}" -c "$root/$src" -o "${objs[-1]}"
  done
  i686-w64-mingw32-g++ -O2 "${stub_flags[@]}" -static "$root/bench/inflate/inflate_bench_win32.cpp" "${objs[@]}" \
    -o "$work/bench-$opt.exe"
done

# Each stream beside its original's size and CRC-32, named for the sample.
args=()
for f in "${files[@]}"; do
  name=$(basename "$f")
  read -r size crc < <(python3 - "$f" "$work/$name.deflate" <<'PY'
import sys, zlib
data = open(sys.argv[1], "rb").read()
c = zlib.compressobj(6, zlib.DEFLATED, -15)
open(sys.argv[2], "wb").write(c.compress(data) + c.flush())
print(len(data), "%08x" % zlib.crc32(data))
PY
)
  args+=("$name.deflate" "$size" "$crc")
  echo "$name: $size bytes"
done

export WINEPREFIX=${QELP_WINEPREFIX:-$root/build/wineprefix} WINEDEBUG=-all
[ -d "$WINEPREFIX/drive_c" ] || wineboot -i >/dev/null 2>&1
declare -A best
for round in 1 2 3; do
  for opt in Os O2 stub; do
    while read -r stream mbs; do
      key="$opt ${stream%.deflate}"
      mbs=${mbs%$'\r'}
      if [ -z "${best[$key]:-}" ] || [ "$mbs" -gt "${best[$key]}" ]; then best[$key]=$mbs; fi
    done < <(cd "$work" && wine "bench-$opt.exe" "${args[@]}")
  done
done

echo
printf '%-24s %8s %8s %8s %9s %10s\n' "MB/s of output, +CRC" "-Os" "-O2" "stub" "-O2/-Os" "stub/-O2"
for f in "${files[@]}"; do
  name=$(basename "$f")
  os=${best["Os $name"]} o2=${best["O2 $name"]} st=${best["stub $name"]}
  awk -v n="$name, zlib -6" -v os="$os" -v o2="$o2" -v st="$st" \
    'BEGIN {printf "%-24s %8d %8d %8d %9.2f %10.2f\n", n, os, o2, st, o2 / os, st / o2}'
done
