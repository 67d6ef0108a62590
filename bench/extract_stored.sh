#!/usr/bin/env bash
# Stored-entry extraction: the host build of the program (bench/extract_bench,
# a scripted user pressing Start) beside `unzip -o` on the same package.
# The data is made here, the same every time: files of mixed sizes and
# contents, about SIZE_MB in all, packed stored by qelp-pack. Each tool
# extracts into an empty folder RUNS times, the two taking turns; the median
# time of each gives MB/s (of file data written) and the ratio. Figures, not
# pass/fail.
#
# Usage: bench/extract_stored.sh
#   SIZE_MB   data to extract (default 300)
#   RUNS      timed runs per tool (default 3)
#   BUILD     the benchmark's build tree (default build/bench: no sanitizers,
#             -O2); configured and built when needed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${SIZE_MB:-300}
runs=${RUNS:-3}
build=${BUILD:-$root/build/bench}

for tool in unzip cmake python3; do
  command -v "$tool" >/dev/null || { echo "extract_stored: $tool is missing" >&2; exit 1; }
done

# Release with -O2 and without the sanitizers the test build uses.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQELP_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" --log-level=WARNING >/dev/null
cmake --build "$build" -j2 --target extract_bench qelp-pack >/dev/null
bench=$build/bench/extract_bench
pack=$build/qelp-pack

work=$(mktemp -d "${TMPDIR:-/tmp}/extract-stored-XXXXXX")
trap 'rm -rf "$work"' EXIT

# 70% small files (1-64 KiB), 25% medium (64 KiB-4 MiB), 5% large
# (4-32 MiB), over 16 folders; half random bytes, half text.
python3 - "$work/src" "$size_mb" <<'EOF'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) << 20
rng = random.Random(20240601)
words = b"Qelp entpackt gespeicherte Dateien schnell und sicher . ".split()
written = index = 0
while written < total:
    kind = rng.random()
    size = (rng.randint(1 << 10, 64 << 10) if kind < 0.70 else
            rng.randint(64 << 10, 4 << 20) if kind < 0.95 else rng.randint(4 << 20, 32 << 20))
    size = min(size, total - written)
    text = rng.random() < 0.5
    if text:
        line = b" ".join(rng.choice(words) for _ in range(12)) + b"\r\n"
        data = (line * (size // len(line) + 1))[:size]
    else:
        data = rng.randbytes(size)
    folder = os.path.join(root, "dir%02d" % (index % 16))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "file%05d.%s" % (index, "txt" if text else "bin")), "wb") as f:
        f.write(data)
    written += size
    index += 1
EOF
"$pack" -q --level 0 -o "$work/package.exe" "$work/src/."
files=$(find "$work/src" -type f | wc -l)
bytes=$(find "$work/src" -type f -printf '%s\n' | awk '{s += $1} END {print s}')

now() { date +%s.%N; }
declare -A times
extract() {  # tool name, run number
  local out=$work/out-$1 start end
  rm -rf "$out"
  mkdir "$out"
  start=$(now)
  case $1 in
    qelp32) "$bench" "$work/package.exe" "$out" ;;
    unzip) unzip -q -o "$work/package.exe" -d "$out" ;;
  esac
  end=$(now)
  times[$1]+="$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}') "
  # The first run of each proves the output is the data.
  if [ "$2" -eq 1 ] && ! diff -r "$work/src" "$out" >/dev/null; then
    echo "extract_stored: $1 did not extract the data exactly" >&2
    exit 1
  fi
}
for run in $(seq "$runs"); do
  extract qelp32 "$run"
  extract unzip "$run"
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
q=$(echo "${times[qelp32]}" | median)
u=$(echo "${times[unzip]}" | median)
echo "Stored extraction of $files files, $bytes bytes ($(awk -v b="$bytes" 'BEGIN {printf "%.1f", b / 1048576}') MiB), median of $runs runs"
echo "(MB/s = MiB of file data written per second; machine: $(nproc) cores, shared)"
echo
printf '| %-40s | %8s | %8s | %-24s |\n' "extractor" "seconds" "MB/s" "runs (s)"
printf '|%s|%s|%s|%s|\n' "------------------------------------------" "----------" "----------" "--------------------------"
row() {
  printf '| %-40s | %8.2f | %8.1f | %-24s |\n' "$1" "$2" "$(awk -v b="$bytes" -v t="$2" 'BEGIN {print b / 1048576 / t}')" "$3"
}
row "qelp32 host build (-O2, no sanitizers)" "$q" "${times[qelp32]}"
row "unzip -o ($(unzip -v | head -1 | awk '{print $1, $2}'))" "$u" "${times[unzip]}"
echo
echo "qelp32 / unzip throughput: $(awk -v q="$q" -v u="$u" 'BEGIN {printf "%.2f", u / q}')"
