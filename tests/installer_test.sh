#!/usr/bin/env bash
# The tarball's installer as a player without a terminal runs it, from a
# file manager, as a user who may write in their home alone (as root: a
# user of its own, for whom no system folder is writable), and every call
# that writes, traced, under that home: the programs in ~/.local/bin, the
# window's launcher, its icon and metadata, Dolphin's menus and GNOME Files'
# scripts in ~/.local/share, each naming the programs by their full paths
# (a home with a space, a quote and a dollar in its name), so that they run
# with a PATH without ~/.local/bin; a window says what it did. Run again,
# it installs over itself; then the remover leaves the home as it was, the
# player's record included.
# Usage: installer_test.sh <build dir with langswap-sample> <source dir>
. "$(dirname "$0")/preamble.sh"
build=$(realpath "$1")
source=$(realpath "$2")
version=$(sed -n 's/^project(langswap VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

# The tarball as tools/dist.sh makes it: installed under /usr/local, moved
# to the top, its README and installer beside bin and share.
chmod 755 "$work"
tarball=$work/langswap-$version-linux-x86_64
DESTDIR=$work/root cmake --install "$build" --prefix /usr/local >/dev/null
mv "$work/root/usr/local" "$tarball"
rm -r "$work/root"
cp "$build/README" "$build/install-langswap.sh" "$tarball/"
[ -x "$tarball/install-langswap.sh" ] || fail "the installer lacks its run bit"
grep -qx 'Exec=langswap-window %f' "$tarball/share/applications/langswap.desktop" ||
  fail "the tarball's launcher names the window as this test does not expect"

home="$work/the player's \$home"
mkdir -p "$home/.local/state/langswap"
echo "# the player's own" >"$home/.bash_profile"
echo "the player's record" >"$home/.local/state/langswap/record"
# What the home holds, the records that langswap keeps aside.
holds() { (cd "$home" && find . ! -path './.local/state/langswap/*' | sort); }
before=$(holds)
shown=$work/shown/shown
mkdir "$work/shown"
: >"$shown"
user=()
if [ "$(id -u)" = 0 ]; then
  chown -R 4321:4321 "$home" "$work/shown"
  user=(setpriv --reuid=4321 --regid=4321 --clear-groups)
fi

# A coverage build's programs write their counts where the player may, out
# of the home and of what the traces check (elsewhere the variable is
# ignored).
counts=$work/counts
mkdir -m 777 "$counts"
gcov=(GCOV_PREFIX="$counts")

# A stand-in kdialog, the file manager's session's, records what it shows.
stands=$work/stands
mkdir "$stands"
cat >"$stands/kdialog" <<EOF
#!$(command -v bash)
{ echo "program: kdialog"; for argument; do echo "argument: \$argument"; done; } >>"\$SHOWN"
EOF
chmod 755 "$stands" "$stands/kdialog"

# install: the installer as Dolphin starts it, in the player's session,
# every call that writes traced.
trace=$work/trace
# install [NAME=VALUE]...: the installer run from the file manager, with
# these in its environment too.
install() {
  : >"$shown"
  (cd "$home" && env -i "${gcov[@]}" HOME="$home" PATH="$stands:/usr/bin:/bin" DISPLAY=:0 XDG_CURRENT_DESKTOP=KDE "$@" \
     SHOWN="$shown" strace -f -qq -o "$trace" -e trace=%file \
     "${user[@]}" "$tarball/install-langswap.sh" <&- >"$work/out" 2>&1) ||
    fail "the installer failed: $(cat "$work/out")"
  # Each path opened to be written, made, moved, removed or changed, tried
  # or done.
  local written
  written=$({ grep -E '^[0-9]+ +(open|openat|openat2|creat)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)' "$trace"
              grep -E '^[0-9]+ +(creat|mkdir|mkdirat|mknod|mknodat|rename|renameat|renameat2|unlink|unlinkat|rmdir|chmod|fchmodat|chown|fchownat|lchown|link|linkat|symlink|symlinkat|truncate|utimensat|setxattr|lsetxattr|removexattr|lremovexattr)\(' "$trace"
            } | grep -oE '"[^"]*"' | tr -d '"' | sort -u |
            grep -vxF -e "$shown" -e /dev/null -e /dev/tty | grep -v -e "^$home/" -e "^$counts/" || true)
  [ -z "$written" ] || fail "the installer wrote outside the home: $written"
}
install
[ "$(sed -n 's/^argument: //p' "$shown" | head -3 | tr '\n' '|')" = "--title|langswap $version is installed|--msgbox|" ] ||
  fail "the installer showed: $(cat "$shown")"
grep -qF "To remove it, run $home/.local/bin/langswap-uninstall." "$shown" || fail "no word of the remover: $(cat "$shown")"

bin=$home/.local/bin
share=$home/.local/share
for program in langswap langswap-set langswap-launch langswap-menu langswap-window langswap-uninstall; do
  [ -f "$bin/$program" ] && [ -x "$bin/$program" ] || fail "no $program, runnable, in ~/.local/bin"
done
for file in applications/langswap.desktop icons/hicolor/256x256/apps/langswap.png \
            icons/hicolor/scalable/apps/langswap.svg metainfo/org.example.langswap.metainfo.xml \
            man/man1/langswap-set.1 doc/langswap/README; do
  [ -f "$share/$file" ] || fail "no ~/.local/share/$file"
done
for menu in langswap.desktop langswap-open.desktop; do
  [ -x "$share/kio/servicemenus/$menu" ] || fail "no Dolphin menu $menu, with its run bit"
done
said=$(desktop-file-validate "$share/applications/langswap.desktop") && [ -z "$said" ] ||
  fail "the installed launcher: $said"

# exec <desktop file> <group> <file...>: the group's Exec as a desktop does
# it: its string's escapes read, then its words as the shell reads words
# in double quotes (the same four escapes), %F and %f the files; run in a
# session whose PATH lacks ~/.local/bin.
sample() { "$build/langswap-sample" make "$1"; }
run() {
  local line
  line=$(awk -v group="[$2]" '/^\[/ { in_group = ($0 == group); next }
                              in_group && /^Exec=/ { print substr($0, 6); exit }' "$1")
  line=${line//\\\\/\\}
  line=${line//%F/}
  line=${line//%f/}
  eval "set -- $line \"\${@:3}\""
  [ -x "$1" ] || fail "$1, from $line, is no program"
  # (The window's toolkit keeps a cache, which is not the installer's.)
  (cd / && env -i "${gcov[@]}" HOME="$home" XDG_CACHE_HOME="$work/cache" PATH="$tools" "${user[@]}" "$@" <&- >"$work/out" 2>&1)
}
# The session's PATH: the tools that the menus use, and no other program.
tools=$work/tools
mkdir "$tools"
for tool in sed mktemp rm setpriv; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
mkdir -m 777 "$work/cache"
games=$work/games
mkdir "$games"
sample "$games/menu.dat"
[ "$(id -u)" != 0 ] || chown -R 4321:4321 "$games"
cp "$games/menu.dat" "$work/original.dat"
cp "$games/menu.dat" "$work/fr.dat"
"$build/langswap" fr "$work/fr.dat" >/dev/null
run "$share/kio/servicemenus/langswap.desktop" "Desktop Action set02-fr" "$games/menu.dat" ||
  fail "Dolphin's French: $(cat "$work/out")"
cmp -s "$games/menu.dat" "$work/fr.dat" || fail "Dolphin's French did not set the file to French"
[ "$(head -1 "$work/out")" = "The file is French now." ] || fail "Dolphin's French said: $(cat "$work/out")"
# The window's launcher runs the installed window: without a display it
# says so.
status=0
run "$share/applications/langswap.desktop" "Desktop Entry" || status=$?
[ "$status" = 1 ] && [ "$(cat "$work/out")" = "langswap-window: no graphical display was found: start it from the desktop." ] ||
  fail "the launcher's window: status $status: $(cat "$work/out")"
# GNOME Files' scripts, where its menu has them, look in ~/.local/bin first.
scripts=$share/nautilus/scripts/langswap
[ "$(find "$scripts" -type f -perm -755 | wc -l)" = 12 ] || fail "GNOME Files' scripts: $(find "$scripts")"
(cd "$games" && env -i "${gcov[@]}" HOME="$home" PATH="$tools" "${user[@]}" "$scripts/Original" menu.dat <&- >"$work/out" 2>&1) ||
  fail "GNOME Files' Original: $(cat "$work/out")"
cmp -s "$games/menu.dat" "$work/original.dat" || fail "GNOME Files' Original did not bring the file back"

# Again, over itself: the same files, then the remover leaves the home as it
# was, the player's record in it.
installed=$(holds)
install
[ "$(holds)" = "$installed" ] || fail "installed twice: $(holds)"
(cd / && env -i "${gcov[@]}" HOME="$home" PATH=/usr/bin:/bin "${user[@]}" "$bin/langswap-uninstall" <&- >"$work/out" 2>&1) ||
  fail "the remover failed: $(cat "$work/out")"
[ "$(cat "$work/out")" = "langswap was removed. Your record of the files' originals stays in
$home/.local/state/langswap." ] || fail "the remover said: $(cat "$work/out")"
[ "$(holds)" = "$before" ] || fail "left after the remover: $(diff <(echo "$before") <(holds))"
[ "$(cat "$home/.local/state/langswap/record")" = "the player's record" ] || fail "the record was changed"

# In a French session GNOME Files' scripts are named in French; in one whose
# language the tarball has no scripts for, or under C, in English.
for case in "LANG=fr_FR.UTF-8:Afficher les langues" "LANG=ja_JP.UTF-8:Show languages" \
  "LANG=es_MX.UTF-8:Ver idiomas" "LC_ALL=C:Show languages"; do
  install "${case%%:*}"
  [ -x "$scripts/${case#*:}" ] || fail "${case%%:*}: GNOME Files' scripts: $(ls "$scripts")"
  (cd / && env -i "${gcov[@]}" HOME="$home" PATH=/usr/bin:/bin "${user[@]}" "$bin/langswap-uninstall" <&- >/dev/null 2>&1) ||
    fail "the remover failed after the install under ${case%%:*}"
  [ "$(holds)" = "$before" ] || fail "left after the remover, ${case%%:*}: $(diff <(echo "$before") <(holds))"
done

if command -v shellcheck >/dev/null; then
  shellcheck --shell=sh "$tarball/install-langswap.sh" || fail "shellcheck"
fi
echo "installer: all checks passed"
