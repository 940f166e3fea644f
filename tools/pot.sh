#!/usr/bin/env bash
# tools/pot.sh <source dir> <build dir> <output>: the template of the
# catalogues of the players' words, made from the sources: the players'
# programs' messages (tr, trPlural, trIn, trLater), with the comments for
# translators before them; the menus' script's (gettext); and the entries
# of the desktop files and the AppStream file, as the build (<build dir>, a
# native one) made them from their templates. Sorted, without places, so
# that it changes only where a message does. The build's `pot` target
# writes it to po/langswap.pot.
set -euo pipefail
source=$1
build=$2
output=$3
cd "$source"
xgettext --from-code=UTF-8 --language=C++ --keyword= --keyword=tr --keyword=trPlural:1,2 --keyword=trIn:1c,2 \
  --keyword=trLater --add-comments=TRANSLATORS: --package-name=langswap --no-location --sort-output -o "$output" \
  players/languages.hpp players/words.cpp players/game.cpp programs/set_main.cpp programs/launch_main.cpp \
  programs/drop_windows.cpp window/model.cpp window/gtk_main.cpp window/win32_main.cpp
xgettext --join-existing --from-code=UTF-8 --language=Shell --keyword= --keyword=t --package-name=langswap \
  --add-comments=TRANSLATORS: --no-location --sort-output -o "$output" dist/langswap-menu.in
xgettext --join-existing --language=Desktop --keyword= --keyword=Name --keyword=GenericName --keyword=Comment \
  --keyword=Keywords --keyword=X-KDE-Submenu --package-name=langswap --no-location --sort-output -o "$output" \
  "$build/langswap.desktop.in" "$build/langswap-open.desktop.in" dist/langswap-window.desktop
xgettext --join-existing --package-name=langswap --no-location --sort-output -o "$output" \
  dist/langswap.metainfo.xml.in
# The folder of GNOME Files' scripts that holds one script a language, which
# the build names after the catalogues (CMakeLists.txt).
names=$(mktemp)
trap 'rm -f "$names"' EXIT
printf '%s\n' "#. TRANSLATORS: the folder of GNOME Files' scripts that holds one script a" \
  "#. language, under the menu Scripts, langswap. No \"/\" in it." 'msgid "Language"' 'msgstr ""' >"$names"
xgettext --join-existing --language=PO --package-name=langswap --add-comments --no-location --sort-output \
  -o "$output" "$names"
