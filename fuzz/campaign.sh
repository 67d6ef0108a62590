#!/usr/bin/env bash
# A fuzzing campaign: each target runs for SECONDS (default 1800) on the
# instrumented host build (build/host/fuzz, clang), from its seeds and the
# corpus earlier campaigns grew; then that corpus is minimised back into
# fuzz/corpus/grown/TARGET, for committing. Prints each target's executions,
# coverage and finds; a find (a crash, leak, timeout or overrun) is left as
# build/fuzz-campaign/crash-TARGET-* and the script exits non-zero.
#
# Usage: bash fuzz/campaign.sh [SECONDS] [TARGET...]
#   TARGET: package inspect inflate resources (default: all four)
#   SECONDS 0 skips the runs and only minimises what build/fuzz-campaign/TARGET
#   holds (a campaign run elsewhere, copied there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-1800}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(package inspect inflate resources)
bin=$root/build/host/fuzz
work=$root/build/fuzz-campaign
mkdir -p "$work"
finds=0
for t in "${targets[@]}"; do
  fuzzer=$bin/${t}_fuzzer
  [ -x "$fuzzer" ] || { echo "campaign: $fuzzer is missing: run scripts/build.sh" >&2; exit 2; }
  seeds=$root/fuzz/corpus/package
  [ "$t" = inflate ] && seeds=$root/fuzz/corpus/inflate
  [ "$t" = resources ] && seeds=$root/fuzz/corpus/resources
  grown=$root/fuzz/corpus/grown/$t
  mkdir -p "$grown" "$work/$t"
  log=$work/$t.log
  # The whole machine's other work comes first: the run is niced.
  if [ "$seconds" -gt 0 ]; then
    nice -n 19 "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=70000 \
      -print_final_stats=1 -artifact_prefix="$work/crash-$t-" "$work/$t" "$grown" "$seeds" >"$log" 2>&1 || true
  else
    : >"$log"
  fi
  crashes=$(find "$work" -maxdepth 1 -name "crash-$t-*" -o -maxdepth 1 -name "leak-$t-*" -o -maxdepth 1 -name "timeout-$t-*" | wc -l)
  finds=$((finds + crashes))
  runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  speed=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}' || true)
  cov=$(tr '\r' '\n' <"$log" | grep -E '(DONE|pulse|NEW|REDUCE) +cov:' | tail -1 |
        sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/cov \1, features \2, corpus \3/' || true)
  # Keep only the inputs that add coverage beyond the seeds: a merge into a
  # folder that holds the seeds already adds just those.
  minimised=$work/$t-minimised
  rm -rf "$minimised" && mkdir -p "$minimised"
  cp "$seeds"/* "$minimised"/
  "$fuzzer" -merge=1 -rss_limit_mb=4096 -max_len=70000 "$minimised" "$work/$t" "$grown" >"$work/$t-merge.log" 2>&1
  for f in "$seeds"/*; do rm -f "$minimised/$(basename "$f")"; done
  rm -rf "$grown" && mkdir -p "$grown"
  cp "$minimised"/* "$grown"/ 2>/dev/null || true
  echo "$t: ${runs:-?} runs in ${seconds} s (${speed:-?}/s), ${cov:-no coverage line}, finds: $crashes; $(ls "$grown" | wc -l) inputs kept in fuzz/corpus/grown/$t"
done
[ "$finds" -eq 0 ]
