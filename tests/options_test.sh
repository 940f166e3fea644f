#!/usr/bin/env bash
# The players' programs of the file managers and the desktop, langswap-menu
# and langswap-window (where it is built), asked --help or --version alone:
# each prints exactly its text on standard output, nothing on standard
# error, with status 0, and needs no display; where standard output cannot
# be written (a full device), status 1.
# Usage: options_test.sh <build dir>
. "$(dirname "$0")/preamble.sh"
build=$(realpath "$1")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no version in $build/CMakeCache.txt"

menuHelp="Usage: langswap-menu <tag|original|status> FILE...
       langswap-menu --help | --version
Runs langswap-set on the files selected in a file manager and shows its report
in a dialog, a notification or here. See man langswap-menu."
windowHelp="Usage: langswap-window [FOLDER|FILE]
       langswap-window --help | --version
Opens the players' window on the game's folder, or on the folder of the file given.
See man langswap-window."
cases=("langswap-menu --help:$menuHelp" "langswap-menu --version:langswap-menu $version")
if [ -e "$build/langswap-window" ]; then
  cases+=("langswap-window --help:$windowHelp" "langswap-window --version:langswap-window $version")
fi

for entry in "${cases[@]}"; do
  command=${entry%%:*} expected=${entry#*:}
  program=${command% *} option=${command#* }
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C "$build/$program" "$option" >"$work/out" 2>"$work/err" ||
    status=$?
  [ "$status" = 0 ] || fail "$command: status $status: $(cat "$work/out" "$work/err")"
  [ "$(cat "$work/out")" = "$expected" ] && [ "$(tail -c 1 "$work/out" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "$command printed otherwise:
$(diff <(echo "$expected") "$work/out")"
  [ ! -s "$work/err" ] || fail "$command said on standard error: $(cat "$work/err")"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY "$build/$program" "$option" >/dev/full 2>/dev/null || status=$?
  [ "$status" = 1 ] || fail "$command to a full device: status $status"
done
echo "options: all checks passed"
