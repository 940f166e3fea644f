#!/usr/bin/env bash
# Installs a build into a temporary prefix, sets it up for a player as the
# players' README says, and runs what the player runs from a file manager's
# context menu, on real sample files: Dolphin's service menus, read as
# desktop files, offered where KIO offers them and each action's Exec run as
# Dolphin runs it; GNOME Files' scripts run as GNOME Files runs them; and
# langswap-menu without any dialog program. Stand-in kdialog, zenity,
# xmessage, notify-send and langswap-window record what they are given and
# would show.
# Checks the files' exact bytes, the dialogs' exact text and the exit
# statuses. Then the README's removal leaves no file.
# Usage: menu_test.sh <build dir with langswap-sample and langswap_paused> <source dir>
. "$(dirname "$0")/preamble.sh"
build=$(realpath "$1")
source=$(realpath "$2")
holder=
atExit='[ -z "$holder" ] || kill -KILL "$holder" 2>/dev/null'

# The cases where a program is missing need it missing from the folders that
# the scripts always look in.
for program in langswap-set langswap-menu langswap-window; do
  for folder in /usr/local/bin /usr/bin; do
    [ ! -e "$folder/$program" ] ||
      fail "$folder/$program is installed: the menus would find it where this test shows them" \
           "finding none; remove it (apt remove langswap) and run the test again"
  done
done

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
# commands <section>: the players' README's commands in that section, as
# written, but those for everyone and for the Debian package (/usr).
commands() {
  awk -v section="$1" '/^-+$/ { in_section = (previous == section) } { previous = $0 }
                       in_section && /^    (mkdir|cp|rm|for|grep|echo) / && !/\/usr\// {
                         print substr($0, 5) }' "$source/dist/README.in"
}
# The player's home has a ~/.bash_profile of its own, so that bash does not
# read ~/.profile at login.
home=$work/home
mkdir "$home"
echo '# the player'"'"'s own' >"$home/.bash_profile"
setup=$(commands "Installing it"; commands "The file managers' menus")
for part in "cp -R share/." bash_profile plasma-workspace nautilus; do
  grep -qF -- "$part" <<<"$setup" || fail "the README's set-up lacks $part: $setup"
done
(cd "$prefix" && HOME=$home sh -ec "$setup") || fail "the README's set-up failed"

# The PATH lines: ~/.local/bin at login, in the file that bash reads, once
# however often they run; and a Debian ~/.profile, which has it, unchanged.
paths=$(commands "The file managers' menus" | grep -e '^for ' -e '^grep ')
(HOME=$home sh -ec "$paths") || fail "the PATH lines failed a second time"
[ "$(grep -c 'HOME/.local/bin' "$home/.bash_profile")" = 1 ] || fail "~/.bash_profile: $(cat "$home/.bash_profile")"
login() { env -i HOME="$1" TERM=dumb bash -l -c 'command -v langswap-set' 2>/dev/null; }
[ "$(login "$home")" = "$home/.local/bin/langswap-set" ] || fail "at login, PATH lacks ~/.local/bin"
if [ -f /etc/skel/.profile ]; then
  debian=$work/debian-home
  mkdir -p "$debian/.local/bin"
  cp /etc/skel/.profile "$debian/"
  cp "$home/.local/bin/langswap-set" "$debian/.local/bin/"
  (HOME=$debian sh -ec "$paths") || fail "the PATH lines failed beside Debian's ~/.profile"
  cmp -s /etc/skel/.profile "$debian/.profile" || fail "Debian's ~/.profile was changed"
  [ "$(login "$debian")" = "$debian/.local/bin/langswap-set" ] || fail "Debian's ~/.profile: no ~/.local/bin"
fi
menus=$home/.local/share/kio/servicemenus
scripts=$home/.local/share/nautilus/scripts/langswap
tags=(en-US fr it de es pt-BR es-419 ko zh-Hant)
entries=("English US (en-US)" "French (fr)" "Italian (it)" "German (de)" "Spanish (es)"
         "Portuguese Brazil (pt-BR)" "Spanish Latin America (es-419)" "Korean (ko)"
         "Chinese Traditional (zh-Hant)")
# The languages in the words of langswap-set's report.
words=("English (US)" French Italian German Spanish "Portuguese (Brazil)"
       "Spanish (Latin America)" Korean "Chinese (Traditional)")

# Stand-ins for the dialogs, the notification and the window: each appends
# to $SHOWN its name, its arguments (their line breaks as |), its title and
# the text it would show.
standIn=$work/stand-in
# Its bash by its path: it runs on PATHs without one.
echo "#!$(command -v bash)" >"$standIn"
cat >>"$standIn" <<'EOF'
program=${0##*/}
{
  echo "program: $program"
  for argument; do echo "argument: ${argument//$'\n'/|}"; done
  title=
  text=
  while [ $# -gt 0 ]; do
    case $program:$1 in
      *:--title) title=$2 ;;
      *:--title=*) title=${1#--title=} ;;
      xmessage:-title) title=$2 ;;
      xmessage:-file) text=$(<"$2") ;;
      kdialog:--textbox) text=$(<"$2") ;;
      zenity:--filename=*) text=$(<"${1#--filename=}") ;;
      # zenity reads a message's backslashes as escapes (g_strcompress).
      zenity:--text=*) text=$(printf '%b' "${1#--text=}") ;;
      notify-send:--) title=$2 text=$3 ;;
    esac
    shift
  done
  echo "title: $title"
  echo "text:"
  printf '%s\n' "$text"
} >>"$SHOWN"
exit "${STAND_IN_STATUS:-0}"
EOF
chmod +x "$standIn"
stands=$work/stands
mkdir "$stands"
for program in kdialog zenity xmessage notify-send; do ln -s "$standIn" "$stands/$program"; done
# The window is another program's: wherever the install put one, the
# stand-in takes its place.
for folder in "$prefix/bin" "$home/.local/bin"; do
  rm -f "$folder/langswap-window"
  ln -s "$standIn" "$folder/langswap-window"
done

shown=$work/shown
out=$work/out
# session <folder> <desktop> <display> <PATH> <command...>: runs it as a
# file manager of that desktop does: in that folder, in the session's
# environment, without a terminal, standard input closed; its status in
# $status, its output in $out.
setsid=$(command -v setsid)
session() {
  local folder=$1 desktop=$2 display=$3 path=$4
  shift 4
  rm -f "$shown"
  status=0
  # PWD as the file manager has it from its own start, whatever the folder.
  (cd "$folder" && exec env -i HOME="$home" PWD="$home" PATH="$path" DISPLAY="$display" \
     XDG_CURRENT_DESKTOP="$desktop" SHOWN="$shown" "$setsid" -w "$@" <&- >"$out" 2>&1) || status=$?
}
# What the one dialog showed: its program, title and text.
shownProgram() { sed -n 's/^program: //p' "$shown"; }
shownTitle() { sed -n 's/^title: //p' "$shown"; }
shownText() { sed -n '/^text:$/,$p' "$shown" | tail -n +2; }
# expect <what> <status> <program> <title> <text>: the last run's status and
# the one thing it showed.
expect() {
  [ "$status" = "$2" ] || fail "$1: status $status (output: $(cat "$out"))"
  [ -f "$shown" ] || fail "$1 showed nothing (output: $(cat "$out"))"
  [ "$(grep -c '^program: ' "$shown")" = 1 ] && [ "$(shownProgram)" = "$3" ] && [ "$(shownTitle)" = "$4" ] &&
    [ "$(shownText)" = "$5" ] || fail "$1 showed: $(cat "$shown")"
}

# The service menus, as desktop files: every line a comment, a group or a
# key.
setMenu=$menus/langswap.desktop
openMenu=$menus/langswap-open.desktop
for menu in "$setMenu" "$openMenu"; do
  # Plasma runs a service menu from the user's folder only with its run bit.
  [ -x "$menu" ] || fail "$menu lacks its run bit"
  bad=$(grep -vE '^(#.*|\[[^]]+\]|[A-Za-z0-9-]+(\[[A-Za-z0-9_@.]+\])?=.*|)$' "$menu" || true)
  [ -z "$bad" ] || fail "not a desktop file's line: $bad"
done
# value <file> <group> <key>: the key's value in the group.
value() {
  awk -v group="[$2]" -v key="$3" '
    /^\[/ { in_group = ($0 == group); next }
    in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}
# offered <menu> <path...>: whether Dolphin offers the menu on these items,
# by KIO's rules (KFileItemActions): a service menu of the protocol of the
# items (file, on this computer), with as many items as it requires, where
# every item matches one of its types; all/allfiles matches what is not a
# folder. On a folder's background Dolphin offers the menus of the folder
# shown.
offered() {
  local menu=$1 types type item matched
  shift
  [ "$(value "$menu" "Desktop Entry" Type)" = Service ] || return 1
  [[ ";$(value "$menu" "Desktop Entry" X-KDE-ServiceTypes);" == *";KonqPopupMenu/Plugin;"* ]] || return 1
  [ "$(value "$menu" "Desktop Entry" X-KDE-Protocols)" = file ] || return 1
  local required
  required=$(value "$menu" "Desktop Entry" X-KDE-RequiredNumberOfUrls)
  [ -z "$required" ] || [[ ",$required," == *",$#,"* ]] || return 1
  IFS=';' read -ra types <<<"$(value "$menu" "Desktop Entry" MimeType)"
  for item; do
    matched=no
    for type in "${types[@]}"; do
      case $type in
        all/all) matched=yes ;;
        all/allfiles) [ -d "$item" ] || matched=yes ;;
        inode/directory) [ ! -d "$item" ] || matched=yes ;;
        *) fail "$menu: the type $type needs the MIME database" ;;
      esac
    done
    [ "$matched" = yes ] || return 1
  done
}
# action <menu> <goal>: the id of the menu's action that runs langswap-menu
# for that goal (a tag, original or status), else of the action of that id.
action() {
  local id ids
  IFS=';' read -ra ids <<<"$(value "$1" "Desktop Entry" Actions)"
  for id in "${ids[@]}"; do
    [ "$(value "$1" "Desktop Action $id" Exec)" != "langswap-menu $2 %F" ] || { echo "$id"; return; }
  done
  echo "$2"
}
# dolphin <menu> <goal> <path...>: the Exec of the goal's action, split into
# its words, %F replaced by the items' full paths and %f by the one item's,
# run in Dolphin's session, with ~/.local/bin on PATH as the README sets it
# up.
dolphin() {
  local menu=$1 exec words word args=()
  exec=$(value "$menu" "Desktop Action $(action "$menu" "$2")" Exec)
  [ -n "$exec" ] || fail "$menu has no action for $2"
  shift 2
  offered "$menu" "$@" || fail "Dolphin does not offer $menu on $*"
  # Plain words only: quotes or escapes would need the whole Exec rules.
  [[ $exec =~ ^[A-Za-z0-9_./%\ -]+$ ]] || fail "Exec needs quoting rules: $exec"
  read -ra words <<<"$exec"
  for word in "${words[@]}"; do
    case $word in
      %F) args+=("$@") ;;
      %f) [ $# = 1 ] || fail "%f for $# items"; args+=("$1") ;;
      %*) fail "Exec has the field code $word" ;;
      *) args+=("$word") ;;
    esac
  done
  session / KDE :0 "$stands:$home/.local/bin:/usr/bin:/bin" "${args[@]}"
}

[ "$(value "$setMenu" "Desktop Entry" X-KDE-Submenu)" = "Set language" ] || fail "X-KDE-Submenu"
[ "$(value "$setMenu" "Desktop Entry" X-KDE-Priority)" = TopLevel ] || fail "X-KDE-Priority"
# The submenu as Dolphin shows it: its actions in the order of their ids
# (compared as QString compares them, code by code), _SEPARATOR_ dropped:
# the languages in the table's order, then Original and Show languages, each
# running its own goal. Where the separator is kept, it stands between them.
IFS=';' read -ra actions <<<"$(value "$setMenu" "Desktop Entry" Actions)"
goals=("${tags[@]}" original status)
written=
for id in "${actions[@]}"; do
  exec=$(value "$setMenu" "Desktop Action $id" Exec)
  written+="${exec#langswap-menu }|"
done
[ "$written" = "$(printf '%s %%F|' "${tags[@]}")|$(printf '%s %%F|' original status)" ] ||
  fail "the Actions, as written: $written"
inOrder=$(printf '%s\n' "${actions[@]}" | grep -vx _SEPARATOR_ | LC_ALL=C sort |
        while read -r id; do
          echo "$(value "$setMenu" "Desktop Action $id" Name)=$(value "$setMenu" "Desktop Action $id" Exec)"
        done)
expected=$(for i in "${!goals[@]}"; do
             echo "$(printf '%s\n' "${entries[@]}" Original "Show languages" | sed -n "$((i + 1))p")=langswap-menu ${goals[i]} %F"
           done)
[ "$inOrder" = "$expected" ] || fail "Dolphin's Set language menu, in its order: $inOrder"
[ "$(value "$openMenu" "Desktop Entry" Actions)" = "window;" ] || fail "the folder menu's Actions"
[ "$(value "$openMenu" "Desktop Action window" Name)" = "Open in langswap" ] || fail "Open in langswap's Name"

sample() { "$build/langswap-sample" make "$1"; }
# The bytes a file has in each language: a sample's, switched once.
refs=$work/refs
mkdir "$refs"
sample "$refs/original.dat"
for tag in "${tags[@]}"; do
  cp "$refs/original.dat" "$refs/$tag.dat"
  "$build/langswap" "$tag" "$refs/$tag.dat" >/dev/null
done
# same <reference> <file...>: each file holds the reference's bytes.
same() {
  local ref=$1 file
  shift
  for file; do cmp -s -- "$refs/$ref.dat" "$file" || fail "${file#"$work"/} is not $ref"; done
}

# Where Dolphin offers which menu: "Set language" on files alone; "Open in
# langswap" on one folder, which is also what a folder's background offers.
files=$work/files
mkdir -p "$files/text" "$files/other"
sample "$files/one.dat"
sample "$files/two.dat"
offered "$setMenu" "$files/one.dat" "$files/two.dat" || fail "Set language is not offered on files"
! offered "$openMenu" "$files/one.dat" || fail "Open in langswap is offered on a file"
! offered "$setMenu" "$files/text" || fail "Set language is offered on a folder, and its background"
offered "$openMenu" "$files/text" || fail "Open in langswap is not offered on a folder"
! offered "$setMenu" "$files/one.dat" "$files/text" || fail "Set language is offered on a file and a folder"
! offered "$openMenu" "$files/text" "$files/other" || fail "Open in langswap is offered on two folders"

# Each language, on a file met for the first time: the file in that
# language, and kdialog's read-only text box, of one button, titled with the
# language.
for i in "${!tags[@]}"; do
  mkdir "$work/${tags[i]}"
  sample "$work/${tags[i]}/one.dat"
  dolphin "$setMenu" "${tags[i]}" "$work/${tags[i]}/one.dat"
  expect "${tags[i]}" 0 kdialog "langswap: ${words[i]}" "The file is ${words[i]} now.
1 file was met for the first time: the languages it was in then are kept as its original.
one.dat: ${words[i]} now."
  argumentsShown=$(sed -n 's/^argument: //p' "$shown" | sed 4d | tr '\n' '|')
  [ "$argumentsShown" = "--title|langswap: ${words[i]}|--textbox|640|480|" ] ||
    fail "${tags[i]}'s dialog: $argumentsShown"
  same "${tags[i]}" "$work/${tags[i]}/one.dat"
done
# Original, then Show languages.
dolphin "$setMenu" original "$work/fr/one.dat"
expect Original 0 kdialog "langswap: back to original" "The file is original now.
one.dat: original now."
same original "$work/fr/one.dat"
dolphin "$setMenu" status "$work/fr/one.dat" "$work/ko/one.dat"
expect "Show languages" 0 kdialog "langswap: languages" "2 files: 1 original, 1 Korean.
one.dat: original.
one.dat: Korean."
same original "$work/fr/one.dat"
same ko "$work/ko/one.dat"
# A name that looks like markup: kdialog's text box reads its text as
# markup only where its first line looks like a tag, and that line is the
# summary; the box holds the report as it is.
sample "$work/fr/<b>two.dat"
dolphin "$setMenu" fr "$work/fr/<b>two.dat"
expect "a name like markup" 0 kdialog "langswap: French" "The file is French now.
1 file was met for the first time: the languages it was in then are kept as its original.
<b>two.dat: French now."
same fr "$work/fr/<b>two.dat"

# A partial set: seven files, one of them held by another program as a game
# holds it (a copy of langswap that takes its lock and stops), set to
# Korean: the six are Korean, the held one untouched and named. Then the
# holder goes, and the same entry again sets the seventh, leaving the six.
seven=$work/seven
mkdir "$seven"
for name in a b c d e f g; do sample "$seven/$name.dat"; done
"$build/langswap_paused" ko "$seven/d.dat" >/dev/null &
holder=$!
for _ in $(seq 100); do
  [ "$(cut -d' ' -f3 "/proc/$holder/stat")" = T ] && break
  sleep 0.05
done
[ "$(cut -d' ' -f3 "/proc/$holder/stat")" = T ] || fail "the holder did not stop on its lock"
dolphin "$setMenu" ko "$seven"/{a,b,c,d,e,f,g}.dat
expect "a held file" 1 kdialog "langswap: Korean" "6 of 7 files are Korean now; 1 is not.
6 files were met for the first time: the languages they were in then are kept as their originals.
a.dat: Korean now.
b.dat: Korean now.
c.dat: Korean now.
d.dat: the game has it open: close the game and try again.
e.dat: Korean now.
f.dat: Korean now.
g.dat: Korean now."
same ko "$seven"/{a,b,c,e,f,g}.dat
same original "$seven/d.dat"
# bash would report the kill on standard error.
{ kill -KILL "$holder" && wait "$holder"; } 2>/dev/null || true
holder=
same original "$seven/d.dat"
dolphin "$setMenu" ko "$seven"/{a,b,c,d,e,f,g}.dat
expect "the same again" 0 kdialog "langswap: Korean" "All 7 files are Korean now.
1 file was met for the first time: the languages it was in then are kept as its original.
a.dat: already Korean.
b.dat: already Korean.
c.dat: already Korean.
d.dat: Korean now.
e.dat: already Korean.
f.dat: already Korean.
g.dat: already Korean."
same ko "$seven"/{a,b,c,d,e,f,g}.dat

# Open in langswap on a folder: the window, on that folder.
dolphin "$openMenu" window "$files/text"
expect "Open in langswap" 0 langswap-window "" ""
[ "$(sed -n 's/^argument: //p' "$shown")" = "$files/text" ] || fail "the window was given: $(cat "$shown")"

# GNOME Files' scripts, set up as the README says, as GNOME Files lists
# them: every folder a submenu (when it holds a script) and every runnable
# file an entry, hidden ones left out, each folder's sorted by name, folders
# and scripts mixed, by GLib's collation key for file names in the session's
# locale (a name that starts with "." or "#" last). The languages first, in
# a menu of their own, then Original and Show languages.
read -r -d '' nautilusMenu <<'PY' || true
import locale, os, sys
from gi.repository import GLib
locale.setlocale(locale.LC_ALL, "")
def key(name):
    return (name[0] in ".#", GLib.utf8_collate_key_for_filename(name, -1))
def menu(folder, depth):
    lines = []
    for name in sorted(os.listdir(folder), key=key):
        path = os.path.join(folder, name)
        if name.startswith(".") or name.endswith("~"):
            continue
        if os.path.isdir(path):
            inner = menu(path, depth + 1)
            if inner:
                lines += ["  " * depth + name + " >"] + inner
        elif os.access(path, os.X_OK):
            lines.append("  " * depth + name)
    return lines
print("\n".join(menu(sys.argv[1], 0)))
PY
expected="Language >
  Chinese Traditional (zh-Hant)
  English US (en-US)
  French (fr)
  German (de)
  Italian (it)
  Korean (ko)
  Portuguese Brazil (pt-BR)
  Spanish (es)
  Spanish Latin America (es-419)
Open in langswap
Original
Show languages"
/usr/bin/python3 -c 'import gi' 2>/dev/null ||
  fail "GNOME Files' order is GLib's: install python3-gi (python3-pyatspi brings it)"
for collation in C.UTF-8 $(locale -a | grep -ixE '(en_US|de_DE|fr_FR)\.utf-?8' || true); do
  inOrder=$(LC_ALL=$collation /usr/bin/python3 -c "$nautilusMenu" "$scripts") || fail "the GNOME Files menu"
  [ "$inOrder" = "$expected" ] || fail "GNOME Files' Scripts, langswap, in $collation's order: $inOrder"
done
[ "$(find "$scripts" -type f | wc -l)" = 12 ] || fail "scripts: $(find "$scripts")"
# gnome <script> <name...>: run as GNOME Files runs it, in the folder shown
# ($files), on the selected names, with the session's PATH, which lacks
# ~/.local/bin.
gnome() {
  local script=$1
  shift
  session "$files" GNOME :0 "$stands:/usr/bin:/bin" "$scripts/$script" "$@"
}
# Names that begin with "-", one with a line break, one with a backslash
# and one that looks like markup: each one name, on its own line (the break
# escaped), and zenity shows the report as it is, in a message with OK
# alone.
names=("--n a.dat" $'-e\nb.dat' "c.dat" 'd\te.dat' "<i>f&amp;.dat")
for name in "${names[@]}"; do sample "$files/$name"; done
gnome "Language/French (fr)" "${names[@]}"
expect "a GNOME script" 0 zenity "langswap: French" "All 5 files are French now.
5 files were met for the first time: the languages they were in then are kept as their originals.
--n a.dat: French now.
-e\\nb.dat: French now.
c.dat: French now.
d\\\\te.dat: French now.
<i>f&amp;.dat: French now."
[ "$(sed -n 's/^argument: //p' "$shown" | grep -v '^--text=' | tr '\n' '|')" = \
  "--info|--no-markup|--title=langswap: French|--width=560|" ] || fail "zenity's message: $(cat "$shown")"
(cd "$files" && same fr "${names[@]}")
# A folder selected: a language sets its game's text files, not its other
# files.
sample "$files/text/in.dat"
echo "the player's notes" >"$files/text/notes.txt"
gnome "Language/German (de)" text
expect "a GNOME script on a folder" 0 zenity "langswap: German" "The file is German now.
1 file was met for the first time: the languages it was in then are kept as its original.
in.dat: German now."
same de "$files/text/in.dat"
[ "$(cat "$files/text/notes.txt")" = "the player's notes" ] || fail "the notes were changed"
# Open in langswap: the folder selected, else the folder shown; one folder.
gnome "Open in langswap" text
expect "Open in langswap on a folder" 0 langswap-window "" ""
[ "$(sed -n 's/^argument: //p' "$shown")" = "$files/text" ] || fail "the window was given: $(cat "$shown")"
gnome "Open in langswap" c.dat
expect "Open in langswap on a file" 0 langswap-window "" ""
[ "$(sed -n 's/^argument: //p' "$shown")" = "$files" ] || fail "the window was given: $(cat "$shown")"
gnome "Open in langswap" text other
expect "Open in langswap on two folders" 2 zenity langswap \
  "Select one folder, then choose Open in langswap again."
# No file selected (GNOME Files gives none for files that are not on this
# computer).
gnome "Show languages"
expect "no file" 2 zenity "langswap: languages" \
  "No file was selected.
Select the game's text files in a folder on this computer, then choose this again."

# Where the scripts find their front end, without PATH: where the install
# put the programs (here with ~/.local/bin away), else in ~/.local/bin (here
# with the install's folder away).
while IFS='|' read -r away script ref words title; do
  mv "$away" "$work/away"
  gnome "$script" c.dat
  expect "$script with ${away#"$work"/} away" 0 zenity "langswap: $title" "The file is $words now.
c.dat: $words now."
  (cd "$files" && same "$ref" c.dat)
  mv "$work/away" "$away"
done <<EOF
$home/.local/bin|Original|original|original|back to original
$prefix/bin|Language/Italian (it)|it|Italian|Italian
EOF
# Where neither has it, a dialog says so, zenity's, else a notification.
mv "$prefix/bin" "$work/prefix-bin"
mv "$home/.local/bin" "$work/local-bin"
missing() {
  echo "$1, which this menu runs, was not found:
not in $prefix/bin, nor on PATH,
nor in ~/.local/bin, /usr/local/bin or /usr/bin.

Install langswap as its README says, then choose this again.
To remove this menu, delete the folder ~/.local/share/nautilus/scripts/langswap."
}
# A program of that name in the folder shown is not one of langswap's, even
# where PATH has an empty or a relative entry.
ln -s "$standIn" "$files/langswap-menu"
session "$files" GNOME :0 ":.:$stands:/usr/bin:/bin" "$scripts/Language/Korean (ko)" c.dat
expect "no langswap-menu" 127 zenity langswap "$(missing langswap-menu)"
grep -qx -- "argument: --no-markup" "$shown" || fail "zenity reads the message as markup"
rm "$files/langswap-menu"
gnome "Open in langswap" text
expect "no langswap-window" 127 zenity langswap "$(missing langswap-window)"
# A PATH with a notification and the tools of the script alone.
mkdir "$work/notify-only"
ln -s "$standIn" "$work/notify-only/notify-send"
ln -s "$(command -v sed)" "$work/notify-only/sed"
session "$files" GNOME :0 "$work/notify-only" "$scripts/Language/Korean (ko)" c.dat
expect "no langswap-menu, no zenity" 127 notify-send langswap "$(missing langswap-menu)"
(cd "$files" && same it c.dat)
# langswap-menu found, and no langswap-set anywhere.
mkdir "$home/.local/bin"
cp "$work/local-bin/langswap-menu" "$home/.local/bin/"
gnome "Language/Korean (ko)" c.dat
expect "no langswap-set" 127 zenity "langswap: Korean" \
  "langswap-set was not found, neither beside langswap-menu nor on PATH.
Install langswap again as its README says, with all of its programs."
(cd "$files" && same it c.dat)
rm -r "$home/.local/bin"
mv "$work/local-bin" "$home/.local/bin"
mv "$work/prefix-bin" "$prefix/bin"

# No display: a notification, its body escaped as the markup it is read as.
sample "$files/<a&b>.dat"
session "$files" KDE "" "$stands:$home/.local/bin:/usr/bin:/bin" langswap-menu fr "<a&b>.dat"
expect "a notification" 0 notify-send "langswap: French" "The file is French now.
1 file was met for the first time: the languages it was in then are kept as its original.
&lt;a&amp;b&gt;.dat: French now."

# A long report: kdialog's text box of a file, whole; zenity's text box,
# whose two buttons say OK and Close; the start of it in a notification.
long=$(printf 'x%.0s' {1..240})
longNames=()
for i in {100..499}; do longNames+=("$long$i.dat"); done
dolphin "$setMenu" fr "${longNames[@]/#/$files/}"
[ "$status" = 1 ] && grep -qx -- "argument: --textbox" "$shown" &&
  [ "$(shownText | tail -n 1)" = "${long}499.dat: there is no such file." ] ||
  fail "a long report in kdialog: $(head -c 1000 "$shown")"
session "$files" GNOME :0 "$stands:$home/.local/bin:/usr/bin:/bin" langswap-menu fr "${longNames[@]}"
[ "$status" = 1 ] && [ "$(shownText | wc -l)" = 401 ] &&
  [ "$(sed -n 's/^argument: //p' "$shown" | grep -v '^--filename=' | tr '\n' '|')" = \
    "--text-info|--title=langswap: French|--width=640|--height=480|--ok-label=OK|--cancel-label=Close|" ] ||
  fail "a long report in zenity: $(head -c 1000 "$shown")"
session "$files" KDE "" "$stands:$home/.local/bin:/usr/bin:/bin" langswap-menu fr "${longNames[@]}"
[ "$status" = 1 ] && [ "$(shownText | wc -l)" = 60 ] || fail "a long notification: $(head -c 1000 "$shown")"

# A display and neither kdialog nor zenity: X's message window, the whole
# report and one button; where it cannot open the display, a notification.
# (A PATH of the tools that langswap-menu uses, and no other program.)
tools=$work/tools
mkdir "$tools"
for tool in mktemp rm sed; do ln -s "$(command -v "$tool")" "$tools/$tool"; done
ln -s "$stands/xmessage" "$tools/xmessage"
ln -s "$stands/notify-send" "$tools/notify-send"
sample "$files/x.dat"
session "$files" KDE :0 "$tools:$home/.local/bin" langswap-menu ko x.dat
expect "xmessage" 0 xmessage "langswap: Korean" "The file is Korean now.
1 file was met for the first time: the languages it was in then are kept as its original.
x.dat: Korean now."
[ "$(sed -n 's/^argument: //p' "$shown" | sed 8d | tr '\n' '|')" = "-title|langswap: Korean|-buttons|OK:0|-default|OK|-file|" ] ||
  fail "xmessage's arguments: $(cat "$shown")"
(cd "$files" && same ko x.dat)
rm "$tools/xmessage"
printf '#!/bin/sh\necho "program: xmessage" >>"$SHOWN"\nexit 1\n' >"$tools/xmessage"
chmod +x "$tools/xmessage"
session "$files" KDE :0 "$tools:$home/.local/bin" langswap-menu ko x.dat
[ "$status" = 0 ] && [ "$(grep -c '^program: ' "$shown")" = 2 ] &&
  [ "$(sed -n 's/^program: //p' "$shown" | tr '\n' '|')" = "xmessage|notify-send|" ] &&
  [ "$(shownText)" = "The file is Korean now.
x.dat: already Korean." ] || fail "xmessage without its display: $(cat "$shown")"
rm "$files/x.dat"

# No dialog program and no display: the report on standard output, and
# langswap-set's status (a PATH of langswap's programs alone: no
# notification either).
sample "$files/d.dat"
printf 'short' >"$files/short.dat"
status=0
report=$(cd "$files" && env -i PATH="$home/.local/bin" HOME="$home" \
         langswap-menu ko d.dat short.dat missing.dat <&-) || status=$?
[ "$status" = 1 ] || fail "standard output: status $status"
[ "$report" = "1 of 2 files is Korean now; 1 is not. 1 left out: not a game text file.
1 file was met for the first time: the languages it was in then are kept as its original.
d.dat: Korean now.
short.dat: not a game text file: it does not hold ten language blocks.
missing.dat: there is no such file." ] || fail "standard output: $report"

# The langswap-set beside langswap-menu, not the one on PATH, given "--"
# before the names; its status is langswap-menu's, and a run that says
# nothing is reported as such.
mkdir "$work/beside"
cp "$home/.local/bin/langswap-menu" "$work/beside/"
cat >"$work/beside/langswap-set" <<'EOF'
#!/bin/sh
case $3 in *quiet*) exit 3 ;; esac
printf '%s|' "$@"
exit 1
EOF
chmod +x "$work/beside/langswap-set"
status=0
report=$(cd "$files" && env -i PATH="$home/.local/bin" "$work/beside/langswap-menu" fr -x.dat d.dat <&-) ||
  status=$?
[ "$status" = 1 ] && [ "$report" = "fr|--|-x.dat|d.dat|" ] || fail "beside: status $status: $report"
status=0
report=$(cd "$files" && env -i PATH="$home/.local/bin" "$work/beside/langswap-menu" fr quiet.dat <&-) ||
  status=$?
[ "$status" = 3 ] && [ "$report" = "langswap-set stopped without a report (status 3).
Choose Show languages to see which language each file is in now." ] ||
  fail "a silent langswap-set: status $status: $report"

# In the player's language (a French locale made for the test): the
# report of langswap-set, and the script's own words through gettext-base's
# gettext and the catalogues the README's set-up copied; where there is no
# gettext, its own words in English.
mkdir "$work/locales"
localedef -i fr_FR -f UTF-8 "$work/locales/fr_FR.UTF-8" >/dev/null 2>&1 ||
  fail "localedef cannot make a French locale: install locales"
mkdir "$work/gettext"
ln -s "$(command -v gettext)" "$work/gettext/gettext"
sample "$files/f.dat"
french() {
  (cd "$files" && env -i PATH="$1" HOME="$home" LANG=fr_FR.UTF-8 LOCPATH="$work/locales" langswap-menu "${@:2}" <&-)
}
status=0
report=$(french "$work/gettext:$home/.local/bin" fr f.dat) || status=$?
[ "$status" = 0 ] && [ "$report" = "Le fichier est maintenant en français.
1 fichier a été vu pour la première fois : les langues dans lesquelles il était alors sont gardées comme son original.
f.dat : maintenant en français." ] || fail "in French: status $status: $report"
status=0
report=$(french "$work/gettext:$home/.local/bin" fr) || status=$?
[ "$status" = 2 ] && [ "$report" = "Aucun fichier n'a été sélectionné.
Sélectionnez les fichiers texte du jeu dans un dossier de cet ordinateur, puis choisissez de nouveau ceci." ] ||
  fail "in French, nothing selected: status $status: $report"
status=0
report=$(french "$home/.local/bin" fr) || status=$?
[ "$status" = 2 ] && [ "$report" = "No file was selected.
Select the game's text files in a folder on this computer, then choose this again." ] ||
  fail "in French without gettext: status $status: $report"
rm "$files/f.dat"
# GNOME Files' scripts in French, as the README says to copy them: every
# script under its French name, each setting what its English one sets.
french=$work/french-scripts
mkdir "$french"
cp -R "$prefix/share/langswap/nautilus-scripts-fr/." "$french/"
[ "$(cd "$french" && find . -type f | LC_ALL=C sort)" = "./Afficher les langues
./Langue/Allemand (de)
./Langue/Anglais US (en-US)
./Langue/Chinois traditionnel (zh-Hant)
./Langue/Coréen (ko)
./Langue/Espagnol (es)
./Langue/Espagnol Amérique latine (es-419)
./Langue/Français (fr)
./Langue/Italien (it)
./Langue/Portugais Brésil (pt-BR)
./Original
./Ouvrir dans langswap" ] || fail "the French scripts: $(cd "$french" && find . -type f)"
for script in "Langue/Coréen (ko)=ko" "Original=original" "Afficher les langues=status" "Ouvrir dans langswap=window"; do
  grep -qx "goal='${script#*=}'  # a language's tag, original, status, or window" "$french/${script%=*}" ||
    fail "the French script ${script%=*} does not set ${script#*=}"
done
sample "$files/g.dat"
status=0
report=$(cd "$files" && env -i PATH="$work/gettext" HOME="$home" LANG=fr_FR.UTF-8 LOCPATH="$work/locales" \
         "$french/Langue/Coréen (ko)" g.dat <&-) || status=$?
[ "$status" = 0 ] && [ "$report" = "Le fichier est maintenant en coréen.
1 fichier a été vu pour la première fois : les langues dans lesquelles il était alors sont gardées comme son original.
g.dat : maintenant en coréen." ] || fail "the French script Coréen: status $status: $report"
rm "$files/g.dat"

# Every shipped script as POSIX sh: every expansion quoted, nothing beyond it.
if command -v shellcheck >/dev/null; then
  find "$prefix/share/langswap/nautilus-scripts" -type f -exec \
    shellcheck --shell=sh "$prefix/bin/langswap-menu" {} + || fail "shellcheck"
else
  echo "menu: shellcheck is not installed: the scripts were not read by it"
fi

# Removed as the README says: no file is left but the player's own.
(HOME=$home sh -ec "$(commands "Removing it")") || fail "the README's removal failed"
left=$(find "$home" -type f ! -path "$home/.bash_profile")
[ -z "$left" ] || fail "left after the removal: $left"
echo "menu: all checks passed"
