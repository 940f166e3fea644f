#!/usr/bin/env bash
# Fuzzes swapFlags against the byte-at-a-time reference for a bounded time
# (default 60 s), then prints the executions and the coverage reached. Exits
# non-zero on any finding; its reproducer is left in fuzz/regressions/, where
# the unit tests replay it from then on.
# Usage: fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
"$build/langswap_corpus" "$build/corpus"

log=$build/fuzz.log
before=$(ls fuzz/regressions | wc -l)
status=0
# Inputs of at most 4 KiB, whatever the longest seed: a seed's long tail (its
# search's wide stretches, which the unit tests replay whole) would otherwise
# make every mutation that long, and the run fifty times slower.
"$build/langswap_fuzz" -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 \
  -use_value_profile=1 -dict=fuzz/langswap.dict -artifact_prefix=fuzz/regressions/ \
  "$build/corpus" fuzz/regressions >"$log" 2>&1 || status=$?

executions=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
# Neither is there when an input fails while the corpus is loaded.
coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 |
           grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || true)
echo "fuzzed ${seconds}s: ${executions:-?} executions, ${coverage:-no coverage line}"
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log"
  if [ "$(ls fuzz/regressions | wc -l)" -gt "$before" ]; then
    echo "FINDING: its reproducer is new in fuzz/regressions/ (see $log)"
  else
    echo "FINDING: an input of the corpus or of fuzz/regressions/ fails again, status $status (see $log)"
  fi
fi
exit "$status"
