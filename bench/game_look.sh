#!/usr/bin/env bash
# Times the players' look through a whole game: one of 10,000 files and
# 50 GB (or the counts given), most of them not text files, as a game's
# folder holds them: 1,000 text files of 4 KB in ten folders, and 9,000
# others in 90 folders, each 5.5 MB long but a hole past its first 4 KB
# (random bytes; one in ten begins as a Windows program does), so that the
# disk holds next to nothing. Warm (each command run once before it is
# timed), it times (a) langswap-set status GAME, every original recorded
# before, which walks the game, reads the heads of candidate files and
# shows every text file's language; (b) find GAME -type f, the walk alone;
# (c) find GAME -type f -exec head -c 264 {} +, the walk and the first bytes
# of every file. It prints each one's median and the ratios (a)/(b) and
# (a)/(c).
# Usage: [LANGSWAP_BUILD=build dir with langswap-set and langswap-sample (the
#        bench or test preset's; build/bench by default)]
#        bench/game_look.sh [text files] [other files]
# Needs hyperfine (Debian: hyperfine).
set -euo pipefail
command -v hyperfine >/dev/null || { echo "bench/game_look.sh needs the Debian package hyperfine"; exit 1; }
build=$(realpath "${LANGSWAP_BUILD:-build/bench}")
texts=${1:-1000}
others=${2:-9000}
for n in "$texts" "$others"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "bench/game_look.sh: a count of files is a whole number above 0, not '$n'"; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_STATE_HOME=$dir/state
game=$dir/game

"$build/langswap-sample" make "$dir/sample.dat" >/dev/null
pad=$((4096 - $(stat -c %s "$dir/sample.dat")))
base64 -w 76 /dev/urandom | head -c "$pad" >>"$dir/sample.dat" || true
for ((i = 0; i < texts; i++)); do
  folder=$game/text/part$((i % 10))
  mkdir -p "$folder"
  cp "$dir/sample.dat" "$folder/text$i.dat"
done
head -c $((4096 * 64)) /dev/urandom >"$dir/random"
for ((i = 0; i < others; i++)); do
  folder=$game/data/pack$((i % 90))
  mkdir -p "$folder"
  file=$folder/asset$i.bin
  dd if="$dir/random" of="$file" bs=4096 skip=$((i % 64)) count=1 status=none
  ((i % 10 == 0)) && printf 'MZ' | dd of="$file" conv=notrunc status=none
  truncate -s 5500000 "$file"
done
"$build/langswap-set" status "$game" >/dev/null  # every original recorded
echo "$(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "a game of $((texts + others)) files, $(du -s --apparent-size --block-size=1M "$game" | cut -f1) MB" \
     "($(du -s --block-size=1M "$game" | cut -f1) MB on the disk), $texts of them text files"
csv=$dir/times.csv
hyperfine -N --style none --warmup 1 --runs 10 --export-csv "$csv" \
  "$build/langswap-set status $game" "find $game -type f" "find $game -type f -exec head -c 264 {} +" >/dev/null
median() { awk -F, -v row="$1" 'NR == row + 1 { print $4 }' "$csv"; }
a=$(median 1)
b=$(median 2)
c=$(median 3)
awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN {
  printf "(a) langswap-set status GAME      %8.1f ms\n", a * 1000
  printf "(b) find GAME -type f             %8.1f ms\n", b * 1000
  printf "(c) find, head -c 264 every file  %8.1f ms\n", c * 1000
  printf "(a)/(b) %.2f   (a)/(c) %.2f\n", a / b, a / c
}'
