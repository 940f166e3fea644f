#!/usr/bin/env bash
# Runs the recipe for every text file of a game, as docs/install.md and the
# man page give it, the same in both (the players' README gives langswap-set
# on the folder instead), on a table of game folders: one that holds a hard
# link, a symbolic link, a name with a space, one with a line break and a
# subfolder (every file is switched once, the links left alone); the same
# folder reached through a symbolic link; folders where nothing matches,
# empty or with other extensions only (no run, no output, status 0); a
# folder that is not there (no run, no output, status 1); and one with a
# file that holds no language blocks (its line, status 123).
# Usage: recipe_test.sh <build dir with langswap and langswap-sample> <source dir>
. "$(dirname "$0")/preamble.sh"
build=$(realpath "$1")
source=$(realpath "$2")

# docs/install.md's shell block that runs find, and the man page's,
# unescaped.
recipe=$(awk '/^```sh$/ { in_block = 1; lines = ""; next }
              in_block && /^```$/ { in_block = 0; if (lines ~ /(^|\n)find /) { printf "%s", lines; exit } next }
              in_block { lines = lines (lines == "" ? "" : "\n") $0 }' "$source/docs/install.md")
manual=$(awk '/^test \\-d / { found = 1 } found && /^\.fi$/ { exit } found' "$source/dist/langswap.1.in" |
         sed 's/\\-/-/g; s/\\e/\\/g')
[ -n "$recipe" ] || fail "no recipe in docs/install.md"
[ "$recipe" = "$manual" ] || fail "the recipes differ: docs/install.md has
$recipe
and dist/langswap.1.in has
$manual"

"$build/langswap-sample" make "$work/swapped.dat"
"$build/langswap" fr "$work/swapped.dat" >/dev/null
names=(a.dat "d e.dat" $'f\ng.dat' sub/h.dat)

# A game folder of each kind at $work/<case>/game, the folder the recipe is
# given, and the number of files it must switch.
makeFiles() {  # makeFiles <folder>: the names above, a hard link and a symbolic link
  mkdir -p "$1/sub"
  for name in "${names[@]}"; do "$build/langswap-sample" make "$1/$name"; done
  ln "$1/a.dat" "$1/b.dat"
  ln -s a.dat "$1/c.dat"
}
cases=(files:4:0 linked-folder:4:0 empty:0:0 other-extensions:0:0 missing:0:1 no-blocks:0:123)
mkdir "$work/files" "$work/linked-folder" "$work/empty" "$work/other-extensions" "$work/missing" \
      "$work/no-blocks"
mkdir "$work/no-blocks/game"
printf 'no blocks here\n' >"$work/no-blocks/game/notes.dat"
makeFiles "$work/files/game"
makeFiles "$work/linked-folder/real"
ln -s real "$work/linked-folder/game"
mkdir "$work/empty/game"
mkdir "$work/other-extensions/game"
"$build/langswap-sample" make "$work/other-extensions/game/sample.txt"
cp "$work/other-extensions/game/sample.txt" "$work/unswapped.txt"

for entry in "${cases[@]}"; do
  IFS=: read -r case runs expected <<<"$entry"
  game=$work/$case/game
  status=0
  out=$(cd "$work" && LC_ALL=C PATH="$build:$PATH" sh -c "${recipe//\~\/Games\/MyGame\/text/$game}" 2>&1) ||
    status=$?
  [ "$status" = "$expected" ] || fail "$case: status $status: $out"
  [ "$(grep -c 'Done!' <<<"$out" || true)" = "$runs" ] || fail "$case: not $runs runs: $out"
  if [ "$case" = no-blocks ]; then
    [ "$out" = "$game/notes.dat: Error: The file does not hold ten language blocks!" ] ||
      fail "$case: printed $out"
    continue
  fi
  if [ "$runs" = 0 ]; then
    [ -z "$out" ] || fail "$case: printed $out"
    continue
  fi
  [ "$(grep -vc ': Done!$' <<<"$out" || true)" = 1 ] || fail "$case: other lines: $out"
  for name in "${names[@]}"; do
    cmp -s "$game/$name" "$work/swapped.dat" || fail "$case: $name is not switched once"
  done
  [ "$game/a.dat" -ef "$game/b.dat" ] || fail "$case: the hard link is gone"
  [ "$(readlink "$game/c.dat")" = a.dat ] || fail "$case: the symbolic link was replaced"
done
cmp -s "$work/other-extensions/game/sample.txt" "$work/unswapped.txt" || fail "sample.txt was switched"
echo "recipe: all checks passed"
