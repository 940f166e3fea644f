#!/usr/bin/env bash
# Runs every test in a gcov build and prints the line and branch coverage of
# app/, engine/, patch/, players/ and the window's model (window/model.cpp;
# the window around it is tested as a player uses it, not counted here).
# Branches that only exceptions could take are left out: the tool throws
# none. Needs gcovr (Debian: gcovr).
set -euo pipefail
cd "$(dirname "$0")/.."
# The build itself runs the test programs to list their tests: clear the
# counts before it (stale ones clash with new code) and after it.
find build/coverage -name "*.gcda" -delete 2>/dev/null || true
cmake --preset coverage >/dev/null
cmake --build --preset coverage >/dev/null
find build/coverage -name '*.gcda' -delete
ctest --preset coverage >/dev/null
# The test-only copies of the tool (langswap_dynamic, langswap_paused) build
# main.cpp again, and gcovr 5 muddles the three counts of one source: only
# the tool's own are read. Their runs still count for everything else, which
# they share with it.
for kind in lines branches; do
  gcovr --root . --filter 'app/' --filter 'engine/' --filter 'patch/' --filter 'players/' \
    --filter 'window/model' --exclude-throw-branches \
    --exclude-unreachable-branches --exclude-directories '.*langswap_(dynamic|paused)\.dir.*' \
    $([ "$kind" = branches ] && echo --branches) build/coverage
done
