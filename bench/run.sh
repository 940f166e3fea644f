#!/usr/bin/env bash
# Times whole runs of the tool on synthetic text files of 1, 16 and 256 MiB
# against baselines measured in the same run: dd rewriting the file in place
# and syncing it (conv=notrunc,fsync), and dd only reading it, in one block of
# the file's size and in blocks of 1 MiB (the read floor: a run reads the
# whole file). Prints the ratios of the medians, the tool's peak resident
# memory, the bytes a run writes, the window in which the file is partly
# written, and the time its journal takes before that window opens.
# Usage: bench/run.sh [build dir with langswap and langswap-sample]
# Needs hyperfine, /usr/bin/time and strace (Debian: hyperfine, time, strace).
set -euo pipefail
build=${1:-build/release}
tool=$(realpath "$build/langswap")
sample=$(realpath "$build/langswap-sample")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

median() {  # median seconds of command number $2 in hyperfine's CSV $1 (names without commas)
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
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
  # Before the first write the run writes its journal and syncs it and its
  # folder: that is what covers the window.
  for round in 1 2 3 4 5; do
    strace -qq -ttt -T -e trace=openat,pwrite64,fsync -o "$dir/trace" "$tool" fr "$file" >/dev/null
    awk -v file="$file" '
      { gsub(/[<>]/, "", $NF) }
      $2 ~ /^openat\(/ && index($0, "\"" file "\"") { fd = $(NF - 1) }
      $2 ~ /^openat\(/ && /langswap-journal", O_RDWR\|O_CREAT/ { journal = $1 }
      $2 == "pwrite64(" fd "," { if (!first) first = $1; last = $1 + $NF; n++; b += $(NF - 1); next }
      $2 == "fsync(" fd ")" { synced = $1 + $NF - first; next }
      $2 ~ /^pwrite64\(/ { jb += $(NF - 1) }
      $2 ~ /^fsync\(/ && !first { js++; jend = $1 + $NF }
      END {
        printf "window  %d bytes in %d writes, first to last write %.3f ms, until the sync returned %.2f ms", b, n, (last - first) * 1e3, synced * 1e3
        if (journal) printf "; before them a journal of %d bytes, written and synced with its folder (%d syncs) in %.2f ms", jb, js, (jend - journal) * 1e3
        printf "\n"
      }' "$dir/trace"
  done | sort -t' ' -k11 -n | sed -n 3p | sed 's/^window /window  (median of 5)/'
done
