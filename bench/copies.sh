#!/usr/bin/env bash
# Times runs of the tool on a 256 MiB text file that holds 2,000 copies of
# the flags spread through it, block 0's and block 2's in turns: more than
# the 1,024 a run records one by one, so that the run holds the bytes from
# the 1,024th copy to the last once, for its undo. Prints each run's peak
# resident memory and elapsed time (/usr/bin/time -v); each run swaps the
# copies back, the same work each time.
# Usage: bench/copies.sh [build dir of the bench preset: langswap, langswap-sample] [runs]
# Needs /usr/bin/time (Debian: time).
set -euo pipefail
if [ ! -x /usr/bin/time ]; then
  echo "bench/copies.sh needs this Debian package: time"
  exit 1
fi
build=${1:-build/bench}
runs=${2:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/copies.dat

# The sample's ten blocks, then 2,000 stretches of base64 text (no byte of it
# begins a flag), each ending in a copy of a flag, to 256 MiB.
"$build/langswap-sample" make "$file"
copies=2000
stretch=$((((256 << 20) - $(stat -c %s "$file")) / copies - 10))
base64 -w 76 /dev/urandom | head -c "$stretch" >"$dir/stretch" || true
for copy in $(seq "$copies"); do
  cat "$dir/stretch"
  if [ $((copy % 2)) = 1 ]; then printf '**flag 0**'; else printf '**flag 2**'; fi
done >>"$file"
echo "$(stat -c %s "$file") bytes, $copies copies of the flags"
for run in $(seq "$runs"); do
  /usr/bin/time -v "$build/langswap" fr "$file" 2>"$dir/time" >"$dir/out"
  [ "$(cat "$dir/out")" = "Done!" ] || { echo "run $run: $(cat "$dir/out")"; exit 1; }
  printf 'run %s: peak %s KiB resident, %s elapsed\n' "$run" \
    "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")" \
    "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time")"
done
