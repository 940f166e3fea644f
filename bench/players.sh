#!/usr/bin/env bash
# Times setting a game folder of 2,000 text files of 100 KB to a language
# with the players' front end (langswap-set fr FOLDER, the files set back to
# their original before each timed run, which is not timed), against dd
# rewriting and syncing each of the same files in place (conv=notrunc,fsync)
# and the console tool run once per file by the README's recipe, all in the
# same run; then langswap-set ko on the folder in French and langswap-set
# original on it in French (each set so before each timed run); prints the
# medians and the ratios, each against the same dd loop. The first set of a
# folder, which records every file's original, is timed once on its own.
# With the bench preset's build, the floor at one sync a file too: the same
# flags written by langswap_sync_floor, one process, one fsync a file.
# Usage: bench/players.sh [build dir with langswap, langswap-set and
#        langswap-sample (the bench or test preset's)] [files] [KB]
# Needs hyperfine (Debian: hyperfine).
set -euo pipefail
command -v hyperfine >/dev/null || { echo "bench/players.sh needs the Debian package hyperfine"; exit 1; }
build=$(realpath "${1:-build/bench}")
count=${2:-2000}
kb=${3:-100}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_STATE_HOME=$dir/state
game=$dir/game
mkdir "$game"
"$build/langswap-sample" make "$dir/sample.dat" >/dev/null
base64 -w 76 /dev/urandom | head -c $((kb * 1024 - $(stat -c %s "$dir/sample.dat"))) >>"$dir/sample.dat" || true
for i in $(seq -w "$count"); do cp "$dir/sample.dat" "$game/text$i.dat"; done
sync

start=$(date +%s%N)
"$build/langswap-set" fr --ext .dat "$game" >/dev/null
first=$((($(date +%s%N) - start) / 1000000))
"$build/langswap-set" original --ext .dat "$game" >/dev/null

floor=()
if [ -x "$build/langswap_sync_floor" ]; then
  floor=(-n sync-floor "sh -c '$build/langswap_sync_floor $game/*.dat'")
fi
csv=$dir/times.csv
hyperfine -N --runs 5 --style basic --export-csv "$csv" \
  --prepare "$build/langswap-set original --ext .dat $game" \
  -n langswap-set "$build/langswap-set fr --ext .dat $game" \
  -n dd-rewrite "sh -c 'for f in $game/*.dat; do dd if=\$f of=\$f bs=${kb}K conv=notrunc,fsync status=none; done'" \
  -n recipe "sh -c 'find -H $game -type f -name \"*.dat\" -printf \"%D:%i/%p\\0\" | sort -z -u -t/ -k1,1 | xargs -0 -r -n 1 sh -c '\\''f=\${1#*/}; printf \"%s: \" \"\$f\"; $build/langswap fr \"\$f\"'\\'' sh >/dev/null'" "${floor[@]}" >/dev/null
ko=$dir/ko.csv
hyperfine -N --runs 5 --style basic --export-csv "$ko" \
  --prepare "sh -c '$build/langswap-set original --ext .dat $game >/dev/null; $build/langswap-set fr --ext .dat $game'" \
  -n "langswap-set ko" "$build/langswap-set ko --ext .dat $game" >/dev/null
back=$dir/original.csv
hyperfine -N --runs 5 --style basic --export-csv "$back" \
  --prepare "$build/langswap-set fr --ext .dat $game" \
  -n "langswap-set original" "$build/langswap-set original --ext .dat $game" >/dev/null
median() { awk -F, -v row="$1" 'NR == row + 1 { print $4 }' "${2:-$csv}"; }
awk -v s="$(median 1)" -v d="$(median 2)" -v r="$(median 3)" -v k="$(median 1 "$ko")" -v o="$(median 1 "$back")" -v f="$first" -v n="$count" -v kb="$kb" 'BEGIN {
  printf "%d files of %d KB: langswap-set %.0f ms (the first set, recording every original: %d ms); dd conv=notrunc,fsync over each %.0f ms; the console recipe %.0f ms\n", n, kb, s * 1e3, f, d * 1e3, r * 1e3
  printf "ratio   langswap-set / dd conv=notrunc,fsync = %.2f; the console recipe / dd = %.2f\n", s / d, r / d
  printf "from French: langswap-set ko %.0f ms, ratio %.2f; langswap-set original %.0f ms, ratio %.2f\n", k * 1e3, k / d, o * 1e3, o / d
}'
if [ ${#floor[@]} -gt 0 ]; then
  awk -v s="$(median 1)" -v d="$(median 2)" -v f="$(median 4)" 'BEGIN {
    printf "the floor at one sync a file (langswap_sync_floor) %.0f ms, ratio %.2f; langswap-set fr / the floor = %.2f\n", f * 1e3, f / d, s / f
  }'
fi
