#!/usr/bin/env bash
# Runs tools/dist.sh where two of the programs it needs are missing: it must
# name both packages in one message and stop before it builds anything. Runs
# bench/run.sh and bench/copies.sh without hyperfine and strace: each must
# name them and stop too.
# Usage: dist_tools_test.sh <source dir>
. "$(dirname "$0")/preamble.sh"
source=$(realpath "$1")

# A PATH of its own, the same on every machine: the shell and the few tools
# the script runs before its check, and a stub for each program it looks for
# but the ARM64 compiler and zip, which are left out, and a pkg-config that
# finds no GTK 3.
mkdir "$work/bin"
for tool in bash dirname sort tr; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
for tool in cmake make g++ git aarch64-linux-gnu-objcopy x86_64-w64-mingw32-g++-posix \
            dpkg-deb dpkg-buildflags dpkg-shlibdeps objcopy msgfmt pkg-config; do
  printf '#!/bin/sh\nexit 99\n' >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
# The script in a tree of its own, with the file it reads the version from.
mkdir -p "$work/tree/tools"
cp "$source/tools/dist.sh" "$work/tree/tools/"
cp "$source/CMakeLists.txt" "$work/tree/"
status=0
out=$(PATH=$work/bin "$work/tree/tools/dist.sh" 2>&1) || status=$?
[ "$status" = 1 ] || fail "status $status: $out"
grep -qx "tools/dist.sh needs these Debian packages: g++-aarch64-linux-gnu libgtk-3-dev zip" <<<"$out" ||
  fail "$out"
[ ! -e "$work/tree/build" ] || fail "it built before it checked"

# /usr/bin/time is looked for where it lies, so it is named where it is
# missing too.
mkdir "$work/bench"
ln -s "$(command -v bash)" "$(command -v tr)" "$work/bench/"
status=0
out=$(PATH=$work/bench bash "$source/bench/run.sh" "$work/nowhere" 2>&1) || status=$?
[ "$status" = 1 ] || fail "bench/run.sh: status $status: $out"
grep -qxE "bench/run.sh needs these Debian packages: hyperfine (time )?strace" <<<"$out" ||
  fail "bench/run.sh: $out"
status=0
out=$(PATH=$work/bench bash "$source/bench/copies.sh" "$work/nowhere" 2>&1) || status=$?
[ "$status" = 1 ] || fail "bench/copies.sh: status $status: $out"
grep -qxE "bench/copies.sh needs these Debian packages: hyperfine (time )?strace" <<<"$out" ||
  fail "bench/copies.sh: $out"
echo "dist tools: all checks passed"
