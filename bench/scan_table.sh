#!/usr/bin/env bash
# Runs the scan benchmarks and prints their table: for each body and kind of
# flags the scan's throughput, and its ratio to the byte-at-a-time reference
# and to memchr over the same body, all medians of the same run. A cell
# short of the goal (at least 10 times the reference and half of memchr) is
# marked with "<".
# Usage: bench/scan_table.sh [build dir with langswap_bench] [repetitions]
set -euo pipefail
build=${1:-build/bench}
repetitions=${2:-5}
"$build/langswap_bench" --benchmark_format=csv --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.2 2>/dev/null |
awk -F, '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"|_median/, "", name)
    split(name, part, "/")
    rate = $6 / 1e9
    if (part[1] == "memchr") memchr[part[2]] = rate
    else value[part[1], part[2] "/" part[3]] = rate
  }
  END {
    nb = split("english latin16 hangul random zeros", bodies, " ")
    nf = split("lacking e ee utf16 eeeeeeeee", flags, " ")
    printf "%-22s %10s %12s %10s\n", "body/flags", "GB/s", "x reference", "x memchr"
    for (i = 1; i <= nb; i++) {
      for (j = 1; j <= nf; j++) {
        cell = bodies[i] "/" flags[j]
        scan = value["swapFlags", cell]
        r = scan / value["reference", cell]
        m = scan / memchr[bodies[i]]
        printf "%-22s %10.2f %11.1f%s %9.2f%s\n", cell, scan, r, r < 10 ? "<" : " ", m, m < 0.5 ? "<" : " "
      }
      printf "%-22s %10.2f\n", "memchr over " bodies[i], memchr[bodies[i]]
    }
  }'
