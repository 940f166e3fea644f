#!/usr/bin/env bash
# Times a run of the tool on a 256 MiB synthetic text file whose ten blocks
# spread over it (bodies of 25 MiB, made by langswap_copies), its page cache
# dropped before each run, against dd reading the same file cold in blocks of
# 1 MiB (the read floor); then the same warm. Prints the medians, their
# ratios, the file system the file is on and the machine's load.
# Usage: bench/cold.sh [build dir of the bench preset] [folder for the file,
#        on a disk's file system: not tmpfs] [another build of langswap, timed
#        beside it, e.g. the one before a change]
# Needs root (to drop the caches) and hyperfine.
set -euo pipefail

if [ "$(id -u)" != 0 ]; then
  echo "bench/cold.sh drops the page cache: run it as root"
  exit 1
fi
command -v hyperfine >/dev/null || { echo "bench/cold.sh needs hyperfine (Debian: apt-get install hyperfine)"; exit 1; }

build=${1:-build/bench}
tool=$(realpath "$build/langswap")
make=$(realpath "$build/langswap_copies")
dir=$(mktemp -d "$(realpath "${2:-$build}")/cold.XXXXXX")
other=${3:+$(realpath "$3")}
trap 'rm -rf "$dir"' EXIT

kind=$(df -T "$dir" | awk 'NR == 2 { print $2 }')
if [ "$kind" = tmpfs ]; then
  echo "bench/cold.sh: $dir is on tmpfs, which has no cache to drop: give a folder on a disk"
  exit 1
fi
file=$dir/spread.dat
"$make" "$file" 256 0 spread

median() {  # median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); file on $kind ($(df "$dir" | awk 'NR == 2 { print $1 }'))"
commands=(-n langswap "$tool fr $file")
[ -n "$other" ] && commands+=(-n other "$other fr $file")
commands+=(-n dd-read-1M "dd if=$file of=/dev/null bs=1M status=none")
for how in cold warm; do
  csv=$dir/$how.csv
  if [ "$how" = cold ]; then
    hyperfine -N --runs 15 --style none --export-csv "$csv" \
      --prepare "sh -c 'sync; echo 3 > /proc/sys/vm/drop_caches'" "${commands[@]}" >/dev/null
  else
    hyperfine -N --warmup 3 --runs 30 --style none --export-csv "$csv" "${commands[@]}" >/dev/null
  fi
  floor=$(median "$csv" $((${#commands[@]} / 3)))
  awk -v how="$how" -v t="$(median "$csv" 1)" -v o="${other:+$(median "$csv" 2)}" -v f="$floor" 'BEGIN {
    printf "%s   langswap %.2f ms", how, t * 1e3
    if (o != "") printf ", other %.2f ms", o * 1e3
    printf ", dd bs=1M of=/dev/null %.2f ms; ratio langswap / dd = %.2f", f * 1e3, t / f
    if (o != "") printf ", other / dd = %.2f", o / f
    printf "\n"
  }'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
