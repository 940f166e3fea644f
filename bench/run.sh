#!/usr/bin/env bash
# Times whole runs of the tool on synthetic text files of 1, 16 and 256 MiB
# against baselines measured in the same run: dd rewriting the file in place
# and syncing it (conv=notrunc,fsync), and dd only reading it, in one block of
# the file's size and in blocks of 1 MiB (the read floor: a run reads the
# whole file). Prints the ratios of the medians, the same on a busy machine,
# the tool's peak memory, the bytes a run writes, the window in which the file
# is partly written (timed without a tracer, alone and under load), and the
# time its journal takes before that window opens.
#
# Warm: the same commands again and again, as hyperfine runs them. Busy:
# before each timed command another program (langswap_churn) takes 512 MiB,
# writes to every page and frees them, as a game or a browser leaves memory;
# the tool and dd reading the file in 1 MiB blocks then run once each per
# round, in turns (which goes first alternates), and the script prints their
# medians and the tool's slowest run. Memory: the peak resident set of a
# run (/usr/bin/time -v), which, the file being read in pieces, is the
# tool's own pages and one piece's buffer.
# Usage: bench/run.sh [build dir of the bench preset: langswap, langswap-sample,
#        langswap_churn, langswap_dynamic and liblangswap_timer.so]
# Needs hyperfine, /usr/bin/time and strace (Debian: hyperfine, time, strace).
set -euo pipefail

# The programs it runs beyond the base system, and their packages: all named
# before it starts.
missing=$(
  for need in hyperfine:hyperfine /usr/bin/time:time strace:strace; do
    command -v "${need%%:*}" >/dev/null || echo "${need#*:}"
  done | tr '\n' ' '
)
if [ -n "$missing" ]; then
  echo "bench/run.sh needs these Debian packages: ${missing% }"
  echo "Install them as root (or with sudo): apt-get install ${missing% }"
  exit 1
fi

build=${1:-build/bench}
tool=$(realpath "$build/langswap")
sample=$(realpath "$build/langswap-sample")
churn=$(realpath "$build/langswap_churn")
dynamic=$(realpath "$build/langswap_dynamic")
timer=$(realpath "$build/liblangswap_timer.so")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

median() {  # median seconds of command number $2 in hyperfine's CSV $1 (names without commas)
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

middle() {  # the median of the numbers on standard input, one a line
  sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# window <file> <what>: 50 runs timed by the preloaded library; prints the
# bytes and writes of a run, and the median and worst of the time from the
# start of the first write to the end of the last and until the sync returned.
window() {
  rm -f "$dir/times"
  for _ in $(seq 50); do
    LD_PRELOAD=$timer LANGSWAP_TIMED=$1 LANGSWAP_TIMES=$dir/times "$dynamic" fr "$1" >/dev/null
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
  busy=$dir/busy-$mib.txt
  : >"$busy"
  for round in $(seq $((mib == 256 ? 15 : 21))); do
    run=(-n langswap "$tool fr $file")
    floor=(-n dd-read-1M "dd if=$file of=/dev/null bs=1M status=none")
    if ((round % 2)); then order=("${run[@]}" "${floor[@]}"); else order=("${floor[@]}" "${run[@]}"); fi
    hyperfine -N --runs 1 --style none --prepare "$churn 512" --export-csv "$dir/round.csv" \
      "${order[@]}" >/dev/null
    awk -F, 'NR > 1 { print $1, $4 }' "$dir/round.csv" >>"$busy"
  done
  awk -v t="$(awk '$1 == "langswap" { print $2 }' "$busy" | middle)" \
      -v s="$(awk '$1 == "langswap" { print $2 }' "$busy" | sort -g | tail -n 1)" \
      -v f="$(awk '$1 == "dd-read-1M" { print $2 }' "$busy" | middle)" \
      -v n="$(awk '$1 == "langswap"' "$busy" | wc -l)" 'BEGIN {
    printf "busy    (512 MiB used and freed before each command, medians of %d) langswap %.2f ms, slowest %.2f ms (%.1f times its median); dd bs=1M of=/dev/null %.2f ms\n", n, t * 1e3, s * 1e3, s / t, f * 1e3
    printf "ratio   busy: langswap / dd bs=1M of=/dev/null = %.2f\n", t / f
  }'
  rss=$(/usr/bin/time -v "$tool" fr "$file" 2>&1 >/dev/null |
        awk -F': ' '/Maximum resident set size/ { print $2 }')
  echo "peak    langswap $rss KiB resident for a $((bytes >> 10)) KiB file"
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
        printf "journal %d bytes, written and synced with its folder (%d syncs) in %.2f ms before the first write (traced)\n", jb, js, (jend - journal) * 1e3
      }' "$dir/trace"
  done | sort -t' ' -k13 -n | sed -n 3p | sed 's/^journal /journal (median of 5) /'
done
