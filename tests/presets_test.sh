#!/usr/bin/env bash
# Every preset that README.md, docs/, the man pages and the players' READMEs
# name exists in CMakePresets.json, of the kind the command names: configure
# (cmake --preset), build (cmake --build --preset), test (ctest --preset),
# package (cpack --preset) and workflow (cmake --workflow --preset). The rows
# of docs/contributing.md's table of builds, which it says are each
# `cmake --workflow --preset NAME`, are workflow presets, and but for demo,
# configure and build presets of that name too.
# Usage: presets_test.sh <source dir>
. "$(dirname "$0")/preamble.sh"
source=$(realpath "$1")
cd "$source"

# presets <kind>: the names that cmake lists under "Available <kind> presets:".
listing=$(cmake --list-presets=all)
presets() {
  awk -v kind="$1" '/^Available / { inside = ($2 == kind) } inside && /^  "/ { gsub(/"/, "", $1); print $1 }' \
    <<<"$listing"
}
declare -A known
for kind in configure build test package workflow; do
  for name in $(presets "$kind"); do known[$kind:$name]=1; done
done
[ -n "${known[workflow:test]:-}" ] || fail "cmake listed no workflow preset test: $listing"

# The documents' commands, each document as one line (a command may wrap),
# roff's \- unescaped; "NAME" is contributing.md's placeholder, checked below.
documents=(README.md docs/*.md dist/*.1.in dist/README.in dist/README.txt.in)
named=0
for document in "${documents[@]}"; do
  text=$(sed 's/\\-/-/g' "$document" | tr -s '\n\t' '  ')
  while read -r command; do
    [ -n "$command" ] || continue
    name=${command##*[ =]}
    case $command in
      "cmake --workflow"*) kind=workflow ;;
      "cmake --build"*) kind=build ;;
      cmake*) kind=configure ;;
      ctest*) kind=test ;;
      cpack*) kind=package ;;
    esac
    named=$((named + 1))
    [ "$name" = NAME ] || [ -n "${known[$kind:$name]:-}" ] ||
      fail "$document: '$command': there is no $kind preset $name"
  done < <(grep -oE '(cmake (--workflow |--build )?|ctest |cpack )--preset[ =][A-Za-z0-9_.-]+' <<<"$text" || true)
done
[ "$named" -gt 0 ] || fail "no preset found in the documents"

rows=$(awk '/^\| preset \| what \|$/ { inside = 1; next } inside && !/^\|/ { exit }
            inside && /^\| `/ { split($0, cell, "`"); print cell[2] }' docs/contributing.md)
[ -n "$rows" ] || fail "no table of builds in docs/contributing.md"
for name in $rows; do
  [ -n "${known[workflow:$name]:-}" ] || fail "docs/contributing.md: there is no workflow preset $name"
  [ "$name" = demo ] && continue
  for kind in configure build; do
    [ -n "${known[$kind:$name]:-}" ] || fail "docs/contributing.md: there is no $kind preset $name"
  done
done
echo "presets: all checks passed"
