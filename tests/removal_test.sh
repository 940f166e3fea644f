#!/usr/bin/env bash
# Installs a build twice, into two prefixes that already hold another
# program's files, as for everyone and then for oneself, and removes each
# with docs/install.md's removal as written: each removal leaves no file of
# langswap's and none of its folders but the shared ones that the document
# says it leaves, the other program's files and the other install as they
# were.
# Usage: removal_test.sh <build dir> <source dir>
. "$(dirname "$0")/preamble.sh"
build=$(realpath "$1")
source=$(realpath "$2")

# docs/install.md's shell block that starts with the prefix.
removal=$(awk '/^```sh$/ { in_block = 1; lines = ""; next }
               in_block && /^```$/ { in_block = 0; if (lines ~ /^prefix=/) { printf "%s", lines; exit } next }
               in_block { lines = lines (lines == "" ? "" : "\n") $0 }' "$source/docs/install.md")
[ -n "$removal" ] || fail "no removal in docs/install.md"
[[ $removal == "prefix=~/.local"$'\n'* ]] || fail "the removal does not start with prefix=~/.local: $removal"
# The folders that the document says the removal leaves, under the prefix.
shared='^(bin|share|share/man|share/man/man1|share/bash-completion|share/bash-completion/completions|share/kio|share/kio/servicemenus|share/applications|share/icons|share/icons/hicolor|share/icons/hicolor/[^/]+|share/icons/hicolor/[^/]+/apps|share/metainfo|share/locale|share/locale/[^/]+|share/locale/[^/]+/LC_MESSAGES)$'

# tree <prefix>: every file and folder under it, with each file's bytes' sum.
tree() {
  (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | sort &&
     find . -type f -exec sha256sum {} + | sort -k 2)
}
everyone=$work/usr/local oneself=$work/home/.local
for prefix in "$everyone" "$oneself"; do
  mkdir -p "$prefix/bin" "$prefix/share/applications" "$prefix/share/doc/other"
  echo other >"$prefix/bin/other"
  echo other >"$prefix/share/applications/other.desktop"
  echo other >"$prefix/share/doc/other/README"
  tree "$prefix" >"$prefix.before"
done
# The removal runs where build/release is this build.
mkdir "$work/build"
ln -s "$build" "$work/build/release"
cmake --install "$build" --prefix "$everyone" --strip >/dev/null
cmake --install "$build" --prefix "$oneself" --strip >/dev/null
[ -x "$everyone/bin/langswap" ] && [ -x "$oneself/bin/langswap" ] || fail "the installs wrote no langswap"

# remove <prefix> <the other install>: the removal there, as written with that
# prefix and this build; then what it must have left.
remove() {
  local prefix=$1 other=$2 folder
  tree "$other" >"$work/other"
  (cd "$work" && bash -eu -c "${removal/#prefix=~\/.local/prefix=$prefix}" ||
     fail "the removal in $prefix failed") </dev/null
  # No file but the other program's, and each of its files as it was.
  diff <(grep -v '^d ' "$prefix.before") <(tree "$prefix" | grep -v '^d ') ||
    fail "the removal in $prefix left or changed files"
  # Of the folders the install made, only the shared ones.
  while read -r folder; do
    grep -qxE "$shared" <<<"$folder" || fail "the removal in $prefix left $folder"
  done < <(comm -13 <(sed -n 's/^d //p' "$prefix.before") <(cd "$prefix" && find . -mindepth 1 -type d -printf '%P\n' | sort))
  tree "$other" | diff "$work/other" - || fail "the removal in $prefix changed $other"
}
remove "$everyone" "$oneself"
remove "$oneself" "$everyone"
echo "removal: all checks passed"
