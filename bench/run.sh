#!/usr/bin/env bash
# Times whole runs of the tool on synthetic text files of 1, 16 and 256 MiB
# against baselines measured in the same run: dd rewriting the file in place
# and syncing it (conv=notrunc,fsync), and dd only reading it, in one block of
# the file's size and in blocks of 1 MiB (the read floor: a run reads the
# whole file). Prints the ratios of the medians, the tool's peak resident
# memory, the bytes a run writes, and the window in which the file is partly
# written, timed without a tracer, alone and under load.
# Usage: bench/run.sh [build dir of the bench preset: langswap, langswap-sample,
# langswap_dynamic and liblangswap_timer.so]
# Needs hyperfine and /usr/bin/time (Debian: hyperfine, time).
set -euo pipefail
build=${1:-build/bench}
tool=$(realpath "$build/langswap")
sample=$(realpath "$build/langswap-sample")
dynamic=$(realpath "$build/langswap_dynamic")
timer=$(realpath "$build/liblangswap_timer.so")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

median() {  # median seconds of command number $2 in hyperfine's CSV $1 (names without commas)
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

# window <file> <what>: 50 runs timed by the preloaded library; prints the
# bytes and writes of a run, and the median and worst of the time from the
# start of the first write to the end of the last and until the sync returned.
window() {
  rm -f "$dir/times"
  for _ in $(seq 50); do
    LD_PRELOAD=$timer LANGSWAP_TIMES=$dir/times "$dynamic" fr "$1" >/dev/null
  done
  # The median (of the middle two) and the largest of a column.
  local stat='{ v[NR] = $1 / 1e6 } END { printf "median %.3f ms, worst %.3f ms", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2, v[NR] }'
  printf 'window  %s: %s bytes in %s writes; first to last write %s; until the sync returned %s (%s runs)\n' \
    "$2" "$(cut -d' ' -f2 "$dir/times" | sort -u | paste -sd/)" "$(cut -d' ' -f1 "$dir/times" | sort -u | paste -sd/)" \
    "$(cut -d' ' -f3 "$dir/times" | sort -n | awk "$stat")" \
    "$(cut -d' ' -f4 "$dir/times" | sort -n | awk "$stat")" "$(wc -l <"$dir/times")"
}

for mib in 1 16 256; do
  file=$dir/text-$mib.dat
  bytes=$((mib << 20))
  # The sample's ten blocks, then base64 text up to the size: letters,
  # digits and line breaks, and no byte that begins a flag. The run writes
  # block 0's flag and block 2's, near the start.
  "$sample" make "$file"
  base64 -w 76 /dev/urandom | head -c $((bytes - $(stat -c %s "$file"))) >>"$file" || true
  csv=$dir/times-$mib.csv
  echo "== $mib MiB"
  hyperfine -N --warmup 3 --runs $((mib == 256 ? 20 : 100)) --style basic --export-csv "$csv" \
    -n langswap "$tool fr $file" \
    -n dd-rewrite "dd if=$file of=$file bs=$bytes conv=notrunc,fsync status=none" \
    -n dd-read "dd if=$file of=/dev/null bs=$bytes status=none" \
    -n dd-read-1M "dd if=$file of=/dev/null bs=1M status=none" >/dev/null
  awk -v t="$(median "$csv" 1)" -v w="$(median "$csv" 2)" -v r="$(median "$csv" 3)" \
      -v f="$(median "$csv" 4)" -v n="$bytes" 'BEGIN {
    printf "median  langswap %.2f ms; dd bs=%d: conv=notrunc,fsync %.2f ms, of=/dev/null %.2f ms; dd bs=1M of=/dev/null %.2f ms\n", t * 1e3, n, w * 1e3, r * 1e3, f * 1e3
    printf "ratio   langswap / dd conv=notrunc,fsync = %.3f, / dd bs=%d of=/dev/null = %.2f, / dd bs=1M of=/dev/null = %.2f\n", t / w, n, t / r, t / f
  }'
  rss=$(/usr/bin/time -v "$tool" fr "$file" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }')
  echo "peak    langswap $rss KiB resident for a $((bytes >> 10)) KiB file: $((rss - (bytes >> 10))) KiB over its size"
  # From the start of the first write to the end of the last, a SIGKILL may
  # leave the file partly written; until the sync has returned, a power cut.
  # Timed without a tracer, by a library preloaded into a dynamically linked
  # copy of the tool, in 50 runs alone and 50 beside a dd that writes and
  # syncs 64 MiB over and over on the same file system.
  window "$file" alone
  while trap exit TERM; do dd if=/dev/zero of="$dir/load" bs=1M count=64 conv=fsync status=none; done &
  load=$!
  window "$file" "beside dd"
  kill "$load"
  wait "$load" || true  # until its last dd has ended
done
