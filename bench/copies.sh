#!/usr/bin/env bash
# Times whole runs of the tool on a 256 MiB file that holds 20,000 copies of
# the two flags of a run for fr, each of which the run rewrites, against the
# run on a plain file of the same size and layout (the ten blocks' bodies of
# 25 MiB each, no copies) and against the floor of the writes (a program
# that reads and writes back each copy's 10 bytes in place and syncs the file
# once: langswap_copies --rewrite) in the same hyperfine run: the copies
# spread evenly over the ten bodies, and all within block 0's. Prints the
# ratios of the medians, the peak resident set of each run (/usr/bin/time -v) and the bytes
# of its journal (traced). Each run swaps the file, and the next swaps it
# back: both states cost the same.
# Usage: bench/copies.sh [build dir of the bench preset: langswap and
#        langswap_copies] [MiB, 256] [copies, 20000]
# Needs hyperfine, /usr/bin/time and strace (Debian: hyperfine, time, strace).
set -euo pipefail

missing=$(
  for need in hyperfine:hyperfine /usr/bin/time:time strace:strace; do
    command -v "${need%%:*}" >/dev/null || echo "${need#*:}"
  done | tr '\n' ' '
)
if [ -n "$missing" ]; then
  echo "bench/copies.sh needs these Debian packages: ${missing% }"
  echo "Install them as root (or with sudo): apt-get install ${missing% }"
  exit 1
fi

build=${1:-build/bench}
mib=${2:-256}
copies=${3:-20000}
tool=$(realpath "$build/langswap")
make=$(realpath "$build/langswap_copies")
dir=$(mktemp -d "${TMPDIR:-/var/tmp}/copies.XXXXXX")
trap 'rm -rf "$dir"' EXIT

median() {  # median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

peak() {  # the peak resident KiB of a run on $1
  /usr/bin/time -v "$tool" fr "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

journal() {  # the bytes that a run on $1 writes to its journal
  strace -qq -e trace=openat,pwrite64 -o "$dir/trace" "$tool" fr "$1" >/dev/null
  awk '/langswap-journal", O_RDWR\|O_CREAT/ { fd = $NF }
       fd != "" && index($0, "pwrite64(" fd ",") == 1 { b += $NF }
       END { print b + 0 }' "$dir/trace"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
plain=$dir/plain.dat
"$make" "$plain" "$mib" 0 spread
for where in spread within; do
  file=$dir/$where.dat
  "$make" "$file" "$mib" "$copies" "$where"
  csv=$dir/$where.csv
  echo "== $mib MiB, $copies copies $where"
  hyperfine -N --warmup 3 --runs 20 --style basic --export-csv "$csv" \
    -n copies "$tool fr $file" -n plain "$tool fr $plain" \
    -n floor "$make --rewrite $file $mib $copies $where" >/dev/null
  awk -v c="$(median "$csv" 1)" -v p="$(median "$csv" 2)" -v f="$(median "$csv" 3)" 'BEGIN {
    printf "median  copies %.2f ms, plain %.2f ms, the writes alone %.2f ms\n", c * 1e3, p * 1e3, f * 1e3
    printf "ratio   copies / plain = %.2f, copies / the writes alone = %.2f, copies / (plain + the writes alone) = %.2f\n", c / p, c / f, c / (p + f)
  }'
  echo "peak    copies $(peak "$file") KiB, plain $(peak "$plain") KiB resident for a $((mib << 10)) KiB file"
  echo "journal copies $(journal "$file") bytes, plain $(journal "$plain") bytes"
done
