#!/usr/bin/env bash
# The size, time and peak memory of a package beside zip -9 and 7-Zip's ZIP
# at -mx=9, for one realistic folder (default: a copy of /usr/share/doc,
# tens of MB of mixed text and binaries). Figures, not pass/fail. Level 13
# (zopfli where it beats level 12) takes minutes here: LEVELS="9 12" leaves
# it out.
#
# Usage: bench/pack_size.sh [FOLDER]
#   QELP_PACK   the packer (default build/host/qelp-pack)
#   QELP_STUB   the stub (default build/stub/qelp32.exe; a stand-in of the
#               right size when it is missing: the size is the same)
#   LEVELS      qelp-pack levels to measure (default "9 12 13"; 9 is its default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-/usr/share/doc}
pack=${QELP_PACK:-$root/build/host/qelp-pack}
stub=${QELP_STUB:-$root/build/stub/qelp32.exe}
levels=${LEVELS:-9 12 13}

for tool in "$pack" zip 7z /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "pack_size: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pack-size-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A private copy with links followed, as qelp-pack follows them, so that
# all three tools see the same plain files.
cp -rL "$src" "$work/src"
# Windows cannot hold two names that differ only in case, and qelp-pack
# refuses them; the later of each such pair goes, for all three tools.
dropped=$(cd "$work/src" && find . -type f | LC_ALL=C sort | awk '{k = tolower($0); if (k in seen) print; else seen[k] = 1}')
if [ -n "$dropped" ]; then
  (cd "$work/src" && printf '%s\n' "$dropped" | xargs -d '\n' rm -f)
  echo "Left out, as their names differ from others only in case: $(printf '%s\n' "$dropped" | wc -l) files"
fi
if [ ! -f "$stub" ]; then
  stub=$work/stub.exe
  head -c "$(python3 "$root/scripts/qelp_format.py" stub-size)" /dev/zero > "$stub"
fi
input_bytes=$(find "$work/src" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
input_files=$(find "$work/src" -type f | wc -l)

now() { date +%s.%N; }
rows=()
measure() {  # name, output file, command...
  local name=$1 out=$2 start end
  shift 2
  start=$(now)
  (cd "$work/src" && /usr/bin/time -f %M -o "$work/peak" "$@") >/dev/null
  end=$(now)
  rows+=("$name|$(stat -c %s "$out")|$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')|$(tail -1 "$work/peak")")
}

for level in $levels; do
  measure "qelp-pack --level $level" "$work/q$level.exe" \
    "$pack" -q --stub "$stub" --level "$level" -o "$work/q$level.exe" .
done
measure "zip -9 -r -q" "$work/z.zip" zip -9 -r -q "$work/z.zip" .
measure "7z a -tzip -mx=9" "$work/s.zip" 7z a -tzip -mx=9 "$work/s.zip" .

echo "Folder: $src, $input_files files, $input_bytes bytes"
printf '%-24s %12s %8s %8s %10s\n' tool bytes "% in" seconds "peak MB"
for row in "${rows[@]}"; do
  IFS='|' read -r name bytes seconds peak <<<"$row"
  printf '%-24s %12d %7.2f%% %8s %10.1f\n' "$name" "$bytes" "$(awk -v b="$bytes" -v i="$input_bytes" 'BEGIN {print 100 * b / i}')" \
    "$seconds" "$(awk -v k="$peak" 'BEGIN {print k / 1024}')"
done
echo "(qelp-pack's figures include the 38,656 bytes of stub and header; qelp-pack and 7z use every core,"
echo " zip one; the machine's load shows in the seconds: compare the rows of one run.)"
