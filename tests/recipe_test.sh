#!/usr/bin/env bash
# Runs the recipe for every text file of a game, as README.md and the players'
# README (dist/README.in) give it, the same in both, on a folder that holds a
# hard link, a symbolic link, a name with a space, one with a line break and
# a subfolder: every file is switched once, the link left alone.
# Usage: recipe_test.sh <build dir with langswap and langswap-sample> <source dir>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The README's shell block after its heading, and the players' README's two
# indented lines that start with find.
recipe=$(awk '/^### Every text file of a game at once/ { in_section = 1 }
              in_section && /^```sh$/ { in_block = 1; next }
              in_block && /^```$/ { exit }
              in_block' "$source/README.md")
players=$(awk '/^    find / { found = 1 } found && /^    / { print substr($0, 5); next } found { exit }' \
          "$source/dist/README.in")
[ -n "$recipe" ] || fail "no recipe in README.md"
[ "$recipe" = "$players" ] || fail "the recipes differ: README.md has
$recipe
and dist/README.in has
$players"

text=$work/text
mkdir -p "$text/sub"
names=(a.dat "d e.dat" $'f\ng.dat' sub/h.dat)
for name in "${names[@]}"; do "$build/langswap-sample" make "$text/$name"; done
ln "$text/a.dat" "$text/b.dat"
ln -s a.dat "$text/c.dat"
"$build/langswap-sample" make "$work/swapped.dat"
"$build/langswap" fr "$work/swapped.dat" >/dev/null

out=$(cd "$work" && PATH="$build:$PATH" sh -c "${recipe//\~\/Games\/MyGame\/text/$text}")
[ "$(grep -c 'Done!' <<<"$out" || true)" = 4 ] || fail "not four runs: $out"
for name in "${names[@]}"; do
  cmp -s "$text/$name" "$work/swapped.dat" || fail "$name is not switched once"
done
[ "$text/a.dat" -ef "$text/b.dat" ] || fail "the hard link is gone"
[ "$(readlink "$text/c.dat")" = a.dat ] || fail "the symbolic link was replaced"
echo "recipe: all checks passed"
