#!/usr/bin/env bash
# Fuzzes swapFlags against the byte-at-a-time reference for a bounded time
# (default 60 s; two thirds of it), and the players' record reader for the
# rest, then prints each one's executions and the coverage reached. Exits
# non-zero on any finding; its reproducer is left in fuzz/regressions/ (the
# reader's in fuzz/record-regressions/), where the unit tests replay it from
# then on.
# Usage: fuzz/run.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
"$build/langswap_corpus" "$build/corpus"

status=0
# fuzz <name> <program> <seconds> <dictionary> <reproducers' folder> <corpus>:
# one target, its figures, and any finding said.
fuzz() {
  local name=$1 program=$2 time=$3 dict=$4 regressions=$5 corpus=$6 log=$build/$1.log before found=0
  before=$(ls "$regressions" | wc -l)
  # Inputs of at most 4 KiB, whatever the longest seed: a seed's long tail (its
  # search's wide stretches, which the unit tests replay whole) would otherwise
  # make every mutation that long, and the run fifty times slower.
  "$program" -max_total_time="$time" -print_final_stats=1 -max_len=4096 \
    -use_value_profile=1 -dict="$dict" -artifact_prefix="$regressions/" \
    "$corpus" "$regressions" >"$log" 2>&1 || found=$?
  local executions coverage
  executions=$(awk '/stat::number_of_executed_units/ { print $2 }' "$log")
  # Neither is there when an input fails while the corpus is loaded.
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -n 1 |
             grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || true)
  echo "fuzzed $name ${time}s: ${executions:-?} executions, ${coverage:-no coverage line}"
  if [ "$found" -ne 0 ]; then
    tail -n 40 "$log"
    if [ "$(ls "$regressions" | wc -l)" -gt "$before" ]; then
      echo "FINDING: its reproducer is new in $regressions/ (see $log)"
    else
      echo "FINDING: an input of the corpus or of $regressions/ fails again, status $found (see $log)"
    fi
    status=$found
  fi
}
mkdir -p "$build/record-corpus"
fuzz swapFlags "$build/langswap_fuzz" $((seconds * 2 / 3)) fuzz/langswap.dict fuzz/regressions "$build/corpus"
fuzz "the record's reader" "$build/langswap_fuzz_record" $((seconds - seconds * 2 / 3)) fuzz/record.dict \
  fuzz/record-regressions "$build/record-corpus"
exit "$status"
