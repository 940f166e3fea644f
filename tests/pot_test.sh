#!/usr/bin/env bash
# The template of the catalogues, po/langswap.pot, as the sources make it
# now (the build's `pot` target writes it), its date of making aside; and
# every catalogue as msgfmt --check reads it.
# Usage: pot_test.sh <source dir> <build dir>
. "$(dirname "$0")/preamble.sh"
source=$1
bash "$source/tools/pot.sh" "$source" "$2" "$work/langswap.pot" || fail "tools/pot.sh failed"
undated() { grep -v '^"POT-Creation-Date: ' "$1"; }
diff <(undated "$source/po/langswap.pot") <(undated "$work/langswap.pot") ||
  fail "po/langswap.pot is not the sources' messages: make it anew (cmake --build --preset test --target pot)," \
       "then bring the catalogues to it (msgmerge --update po/LANG.po po/langswap.pot)"
while read -r lingua; do
  case $lingua in '' | '#'*) continue ;; esac
  msgfmt --check -o /dev/null "$source/po/$lingua.po" || fail "msgfmt --check po/$lingua.po"
done <"$source/po/LINGUAS"
