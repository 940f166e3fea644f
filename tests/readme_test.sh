#!/usr/bin/env bash
# Runs README.md's first console block as written, on a game folder of three
# files made by langswap-sample as the README says: each command prints
# exactly the lines the README shows after it, and the game is left in one
# language, every file as it was.
# Usage: readme_test.sh <build dir with langswap, langswap-set and langswap-sample> <source dir>
. "$(dirname "$0")/preamble.sh"
build=$(realpath "$1")
source=$(realpath "$2")

block=$(awk '/^```console$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$source/README.md")
[ -n "$block" ] || fail "no console block in README.md"
game=$work/Games/MyGame/text
mkdir -p "$game"
for name in items menu story; do "$build/langswap-sample" make "$game/$name.dat" >/dev/null; done
"$build/langswap-sample" make "$work/original.dat" >/dev/null
export XDG_STATE_HOME=$work/state HOME=$work LC_ALL=C

# Each "$ command" line run as the README's reader would type it, then what
# it printed, beside the lines the README gives.
shown=$(while IFS= read -r line; do
          if [[ $line == '$ '* ]]; then
            echo "$line"
            PATH="$build:$PATH" bash -c "${line#\$ }" || true
          fi
        done <<<"$block")
[ "$shown" = "$block" ] || fail "README.md's console block printed otherwise:
$(diff <(echo "$block") <(echo "$shown"))"
out=$("$build/langswap-set" status "$game")
[ "$out" = "3 files, all original.
items.dat: original.
menu.dat: original.
story.dat: original." ] || fail "after the README's block: $out"
for name in items menu story; do cmp -s "$game/$name.dat" "$work/original.dat" || fail "$name.dat is not as it was"; done
echo "readme: all checks passed"
