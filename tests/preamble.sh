# What every shell test begins with, sourced as its first command: it stops
# at the first command that fails, has a folder of its own in $work that goes
# with it (after whatever $atExit says to do), and fail says why it failed.
set -euo pipefail
work=$(mktemp -d)
atExit=
trap 'eval "$atExit"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The players' programs speak the player's language: the shell tests compare
# their words in English, whatever the session's locale.
export LC_ALL=C.UTF-8
unset LANGUAGE
