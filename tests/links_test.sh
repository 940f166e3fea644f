#!/usr/bin/env bash
# Every link of README.md and docs/*.md in a folder, the sources' or an
# install's share/doc/langswap, leads to a file there, and a link's #anchor
# to a heading of that file, as the web page of the repository makes it (its
# words lowercased, spaces to hyphens, other marks dropped).
# Usage: links_test.sh <folder with README.md and docs/>
. "$(dirname "$0")/preamble.sh"
folder=$(realpath "$1")
cd "$folder"
[ -f README.md ] && [ -d docs ] || fail "$folder holds no README.md and docs/"

# anchors <file>: the anchor of each of its headings, outside code blocks.
anchors() {
  awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
    LC_ALL=C tr 'A-Z' 'a-z' | LC_ALL=C sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
links=0
for document in README.md docs/*.md; do
  # Each document as one line: a link may wrap. Web addresses are not ours to check.
  while read -r target; do
    links=$((links + 1))
    file=${target%%#*} anchor=
    [[ $target == *'#'* ]] && anchor=${target#*#}
    [ -n "$file" ] && path=$(dirname "$document")/$file || path=$document
    [ -f "$path" ] || fail "$document links $target: there is no $path"
    [ -z "$anchor" ] || anchors "$path" | grep -qxF -- "$anchor" ||
      fail "$document links $target: $path has no heading with that anchor"
  done < <(tr '\n' ' ' <"$document" | grep -oE '\]\([^)]+\)' | sed 's/^](//; s/)$//' | grep -v '^[a-z]*:' || true)
done
[ "$links" -gt 0 ] || fail "no link found"
echo "links: all checks passed"
