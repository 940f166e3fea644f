#!/usr/bin/env bash
# Times the players' front end on one folder of 2,000, 20,000 and 100,000
# text files of 4 KB (or the counts given), to show whether its time grows
# linearly with the number of files. For each count, in a fresh folder and a
# fresh record, it times: (a) the first langswap-set status FOLDER, which
# records every file's original (timed once); (b) langswap-set status FOLDER
# again, the record present; (c) langswap-set fr FOLDER from the original (the
# files set back with langswap-set original before each run, which is not
# timed); (d) dd rewriting and syncing each of the same files in place
# (conv=notrunc,fsync). It prints each one's median time per file, the ratio
# (c)/(d), and each one's time per file divided by its time per file at the
# smallest count: near 1 when linear, growing with the count when not.
# The files are named text<number>.dat, the numbers zero-padded, so that the
# sorted order of their names, in which the tool takes a folder's files, is
# also the order of the shell's glob that dd goes through.
# Runs: 5 up to 2,000 files, 3 up to 20,000, 1 above; the three default
# counts take about 10 minutes on 15 cores and a virtual disk.
# Usage: [LANGSWAP_BUILD=build dir with langswap-set and langswap-sample (the
#        bench or test preset's; build/bench by default)]
#        bench/players_scale.sh [files]...
# Needs hyperfine (Debian: hyperfine) and about 4 KB of disk per file of the
# largest count.
set -euo pipefail
command -v hyperfine >/dev/null || { echo "bench/players_scale.sh needs the Debian package hyperfine"; exit 1; }
build=$(realpath "${LANGSWAP_BUILD:-build/bench}")
set_tool=$build/langswap-set
[ $# -gt 0 ] || set -- 2000 20000 100000
for n in "$@"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "bench/players_scale.sh: a count of files is a whole number above 0, not '$n'"; exit 1; }
done
mapfile -t counts < <(printf '%s\n' "$@" | sort -n -u)
kb=4
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_STATE_HOME=$dir/state

# One file of kb KB: the synthetic sample, padded with text; then 256 of it
# in a row, which the folders are cut from.
"$build/langswap-sample" make "$dir/sample.dat" >/dev/null
pad=$((kb * 1024 - $(stat -c %s "$dir/sample.dat")))
base64 -w 76 /dev/urandom | head -c "$pad" >>"$dir/sample.dat" || true
for _ in $(seq 256); do cat "$dir/sample.dat"; done >"$dir/chunk"

runs_for() {  # the number of timed runs for $1 files
  if [ "$1" -le 2000 ]; then echo 5; elif [ "$1" -le 20000 ]; then echo 3; else echo 1; fi
}
median() {  # median seconds of command number $2 in hyperfine's CSV $1
  awk -F, -v row="$2" 'NR == row + 1 { print $4 }' "$1"
}

echo "$(nproc) cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'per file, in microseconds (x: per file divided by per file at %d files)\n' "${counts[0]}"
printf '%8s  %-22s  %-22s  %-22s  %-22s  %s\n' files "(a) first status" "(b) status, recorded" "(c) fr from original" "(d) dd notrunc,fsync" "(c)/(d)"
base=()
for n in "${counts[@]}"; do
  game=$dir/game
  rm -rf "$game" "$XDG_STATE_HOME"
  mkdir "$game"
  {
    for ((i = 0; i < n / 256; i++)); do cat "$dir/chunk"; done
    for ((i = 0; i < n % 256; i++)); do cat "$dir/sample.dat"; done
  } | split -b "${kb}K" -d -a "${#n}" --additional-suffix=.dat - "$game/text"
  sync
  runs=$(runs_for "$n")
  status="$set_tool status --ext .dat $game"

  hyperfine -N --runs 1 --style none --export-csv "$dir/first.csv" -n first "$status" >/dev/null
  hyperfine -N --runs "$runs" --style none --export-csv "$dir/status.csv" -n status "$status" >/dev/null
  hyperfine -N --runs "$runs" --style none --export-csv "$dir/fr.csv" \
    --prepare "$set_tool original --ext .dat $game" \
    -n fr "$set_tool fr --ext .dat $game" >/dev/null
  "$set_tool" original --ext .dat "$game" >/dev/null
  hyperfine -N --runs "$runs" --style none --export-csv "$dir/dd.csv" \
    -n dd "sh -c 'for f in $game/*.dat; do dd if=\$f of=\$f bs=${kb}K conv=notrunc,fsync status=none; done'" >/dev/null

  per=()
  for what in first status fr dd; do
    per+=("$(awk -v s="$(median "$dir/$what.csv" 1)" -v n="$n" 'BEGIN { printf "%.6f", s * 1e6 / n }')")
  done
  [ ${#base[@]} -gt 0 ] || base=("${per[@]}")
  awk -v n="$n" -v runs="$runs" \
    -v a="${per[0]}" -v b="${per[1]}" -v c="${per[2]}" -v d="${per[3]}" \
    -v a0="${base[0]}" -v b0="${base[1]}" -v c0="${base[2]}" -v d0="${base[3]}" 'BEGIN {
    printf "%8d  %9.1f (x%7.2f)  %9.1f (x%7.2f)  %9.1f (x%7.2f)  %9.1f (x%7.2f)  %7.2f   (%d run%s; (a) once)\n",
      n, a, a / a0, b, b / b0, c, c / c0, d, d / d0, c / d, runs, runs == 1 ? "" : "s"
  }'
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
