#!/usr/bin/env bash
# Times whole runs of the tool on synthetic text files of 1 MiB and 256 MiB
# against dd doing the same read-whole, write-whole, sync work in place,
# prints the ratios of the medians, the tool's peak resident memory, and the
# window in which the file is partly written.
# Usage: bench/run.sh [build dir with langswap and langswap-sample]
# Needs hyperfine, /usr/bin/time and strace (Debian: hyperfine, time, strace).
set -euo pipefail
build=${1:-build/release}
tool=$(realpath "$build/langswap")
sample=$(realpath "$build/langswap-sample")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

median() {  # median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

for mib in 1 256; do
  file=$dir/text-$mib.dat
  bytes=$((mib << 20))
  # The sample's ten blocks, then base64 text up to the size: letters,
  # digits and line breaks, and no byte that begins a flag.
  "$sample" make "$file"
  base64 -w 76 /dev/urandom | head -c $((bytes - $(stat -c %s "$file"))) >>"$file" || true
  csv=$dir/times-$mib.csv
  echo "== $mib MiB"
  hyperfine -N --warmup 3 --runs $((mib == 1 ? 100 : 20)) --style basic --export-csv "$csv" \
    -n langswap "$tool fr $file" \
    -n "dd bs=$bytes" "dd if=$file of=$file bs=$bytes conv=notrunc,fsync status=none" \
    -n "dd bs=1M" "dd if=$file of=$file bs=1M conv=notrunc,fsync status=none" >/dev/null
  awk -v t="$(median "$csv" 1)" -v a="$(median "$csv" 2)" -v b="$(median "$csv" 3)" -v n="$bytes" 'BEGIN {
    printf "median  langswap %.2f ms, dd bs=%d conv=notrunc,fsync %.2f ms, dd bs=1M conv=notrunc,fsync %.2f ms\n", t * 1e3, n, a * 1e3, b * 1e3
    printf "ratio   langswap / dd bs=%d = %.2f, langswap / dd bs=1M = %.2f\n", n, t / a, t / b
  }'
  rss=$(/usr/bin/time -v "$tool" fr "$file" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }')
  echo "peak    langswap $rss KiB resident for a $((bytes >> 10)) KiB file: $((rss - (bytes >> 10))) KiB over its size"
  # The image goes to the file in one write: within it, a SIGKILL may leave
  # the file partly written; until the sync has returned, a power cut may.
  for round in 1 2 3 4 5; do
    strace -qq -ttt -T -e trace=write,fsync -o "$dir/trace" "$tool" fr "$file" >/dev/null
    awk -v n="$bytes" '
      $2 ~ /^write\(3,/ && $NF ~ /^</ { start = $1; gsub(/[<>]/, "", $NF); write = $NF }
      $2 ~ /^fsync\(3\)/ { gsub(/[<>]/, "", $NF); synced = $1 + $NF - start }
      END { printf "window  write %.2f ms, write and sync %.2f ms\n", write * 1e3, synced * 1e3 }' "$dir/trace"
  done | sort -t' ' -k4 -n | sed -n 3p | sed 's/^window /window  (median of 5)/'
done
