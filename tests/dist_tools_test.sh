#!/usr/bin/env bash
# Runs tools/dist.sh where two of the programs it needs are missing: it must
# name both packages in one message and stop before it builds anything.
# Usage: dist_tools_test.sh <source dir>
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Every program of this machine but zip and the ARM64 compiler: the first of
# each name on the usual PATH (ln leaves a name that is there already).
mkdir "$work/bin"
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
  [ -d "$dir" ] && ln -s "$dir"/* "$work/bin/" 2>/dev/null || true
done
rm -f "$work/bin/zip" "$work/bin/aarch64-linux-gnu-g++"
# The script in a tree of its own, with the file it reads the version from.
mkdir -p "$work/tree/tools"
cp "$source/tools/dist.sh" "$work/tree/tools/"
cp "$source/CMakeLists.txt" "$work/tree/"
status=0
out=$(PATH=$work/bin "$work/tree/tools/dist.sh" 2>&1) || status=$?
[ "$status" = 1 ] || fail "status $status: $out"
grep -qx "tools/dist.sh needs these Debian packages: g++-aarch64-linux-gnu zip" <<<"$out" || fail "$out"
[ ! -e "$work/tree/build" ] || fail "it built before it checked"
echo "dist tools: all checks passed"
