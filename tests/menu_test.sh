#!/usr/bin/env bash
# Installs a build into a temporary prefix, sets it up for a player as the
# players' README says, and runs what the player runs from a file manager's
# context menu: Dolphin's service menu, read as a desktop file and each
# action's Exec run as Dolphin runs it, a GNOME Files script run as GNOME
# Files runs it, and langswap-menu without any dialog program. Stand-in
# kdialog, zenity and notify-send record what they would show. Then the
# README's removal leaves no file.
# Usage: menu_test.sh <build dir with langswap-sample> <source dir>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
# commands <section>: the players' README's commands in that section that
# act on one's own folders.
commands() {
  awk -v section="$1" '/^-+$/ { in_section = (previous == section) } { previous = $0 }
                       in_section && /^    (mkdir|cp|rm) .*~\// { print substr($0, 5) }' \
    "$source/dist/README.in"
}
home=$work/home
mkdir "$home"
setup=$(commands "Installing it for yourself"; commands "Without a terminal: the file manager's menu")
grep -q servicemenus <<<"$setup" && grep -q nautilus <<<"$setup" || fail "the README's setup: $setup"
(cd "$prefix" && HOME=$home sh -ec "$setup") || fail "the README's setup failed"
menu=$home/.local/share/kio/servicemenus/langswap.desktop
scripts=$home/.local/share/nautilus/scripts/langswap
names=("English US (en-US)" "French (fr)" "Italian (it)" "German (de)" "Spanish (es)"
       "Portuguese Brazil (pt-BR)" "Spanish Latin America (es-419)" "Korean (ko)"
       "Chinese Traditional (zh-Hant)")
tags=(en-US fr it de es pt-BR es-419 ko zh-Hant)

# The service menu, as a desktop file: every line a comment, a group or a
# key; the keys that make it Dolphin's menu on files and folders; and every
# listed action with a Name and an Exec, the names those of the languages.
[ -x "$menu" ] || fail "the service menu lacks its run bit"
bad=$(grep -vE '^(#.*|\[[^]]+\]|[A-Za-z0-9-]+=.*|)$' "$menu" || true)
[ -z "$bad" ] || fail "not a desktop file's line: $bad"
# value <group> <key>: the key's value in the group.
value() {
  awk -v group="[$1]" -v key="$2" '
    /^\[/ { in_group = ($0 == group); next }
    in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$menu"
}
[ "$(value "Desktop Entry" Type)" = Service ] || fail "Type"
[[ ";$(value "Desktop Entry" X-KDE-ServiceTypes);" == *";KonqPopupMenu/Plugin;"* ]] ||
  fail "X-KDE-ServiceTypes"
mimeTypes=";$(value "Desktop Entry" MimeType);"
[[ $mimeTypes == *";all/allfiles;"* && $mimeTypes == *";inode/directory;"* ]] ||
  fail "MimeType: $mimeTypes"
[ "$(value "Desktop Entry" X-KDE-Submenu)" = "Switch language" ] || fail "X-KDE-Submenu"
IFS=';' read -ra actions <<<"$(value "Desktop Entry" Actions)"
[ "${actions[*]}" = "${tags[*]}" ] || fail "Actions: ${actions[*]}"
for i in "${!actions[@]}"; do
  [ "$(value "Desktop Action ${actions[i]}" Name)" = "${names[i]}" ] || fail "${actions[i]}'s Name"
  [ -n "$(value "Desktop Action ${actions[i]}" Exec)" ] || fail "${actions[i]} has no Exec"
done

# Stand-in dialogs and notification: each appends to $SHOWN its name, its
# arguments (their line breaks as |) and the text it would show.
stands=$work/stands
mkdir "$stands"
cat >"$stands/kdialog" <<'EOF'
#!/usr/bin/env bash
program=${0##*/}
{
  echo "program: $program"
  for argument; do echo "argument: ${argument//$'\n'/|}"; done
  echo "text:"
  while [ $# -gt 0 ]; do
    case $program:$1 in
      kdialog:--textinputbox) printf '%s\n' "$3" ;;
      kdialog:--textbox) cat -- "$2" ;;
      zenity:--filename=*) cat -- "${1#--filename=}" ;;
      notify-send:--) printf '%s\n' "$3" ;;
    esac
    shift
  done
} >>"$SHOWN"
EOF
chmod +x "$stands/kdialog"
ln -s kdialog "$stands/zenity"
ln -s kdialog "$stands/notify-send"

shown=$work/shown
# session <desktop> <display> <command...>: runs it as a file manager of that
# desktop does: in the session's environment, the stand-ins on PATH, without
# a terminal, standard input closed; its output kept in $work/out.
session() {
  local desktop=$1 display=$2
  shift 2
  rm -f "$shown"
  env -i HOME="$home" PATH="$stands:$home/.local/bin:/usr/bin:/bin" DISPLAY="$display" \
    XDG_CURRENT_DESKTOP="$desktop" SHOWN="$shown" setsid -w "$@" <&- >"$work/out" 2>&1
}
# dolphin <action> FILE...: the action's Exec, split into its words, %F
# replaced by the files' full paths, run in Dolphin's session.
dolphin() {
  local exec words word args=()
  exec=$(value "Desktop Action $1" Exec)
  shift
  # Plain words only: quotes or escapes would need the whole Exec rules.
  [[ $exec =~ ^[A-Za-z0-9_./%\ -]+$ ]] || fail "Exec needs quoting rules: $exec"
  read -ra words <<<"$exec"
  for word in "${words[@]}"; do
    case $word in
      %F) args+=("$@") ;;
      %*) fail "Exec has the field code $word" ;;
      *) args+=("$word") ;;
    esac
  done
  (cd / && session KDE :0 "${args[@]}")
}
sample() { "$build/langswap-sample" make "$1"; }
blockZero() { "$build/langswap-sample" show "$1" | sed -n 's/^  block 0: //p'; }

# Each action switches the selected file to its own language, and kdialog
# shows the file's line in a box of plain text.
files=$work/files
mkdir "$files"
for i in "${!actions[@]}"; do
  sample "$files/one.dat"
  dolphin "${actions[i]}" "$files/one.dat" || fail "${actions[i]}: status $?"
  [ "$(blockZero "$files/one.dat")" = "**flag $((i + 1))**" ] || fail "${actions[i]} did not switch"
  box=$(sed -n 's/^argument: //p' "$shown" | sed 5d | tr '\n' '|')
  [ "$box" = "--title|langswap ${tags[i]}|--textinputbox||640|480|" ] || fail "${actions[i]}'s dialog: $box"
  grep -qx -- "program: kdialog" "$shown" && grep -qx -- "one.dat: Done!" "$shown" ||
    fail "${actions[i]} showed $(cat "$shown")"
done

# Two files with a space and Hangul in their names: both switched, both
# shown; the same entry again switches them back.
sample "$work/original.dat"
sample "$work/switched.dat"
"$build/langswap" fr "$work/switched.dat" >/dev/null
two=("My text.dat" "한국어 텍스트.dat")
for name in "${two[@]}"; do sample "$files/$name"; done
dolphin fr "${two[@]/#/$files/}" || fail "two files: status $?"
for name in "${two[@]}"; do
  cmp -s "$files/$name" "$work/switched.dat" || fail "$name is not switched"
  grep -qxF -- "$name: Done!" "$shown" || fail "$name is not shown: $(cat "$shown")"
done
dolphin fr "${two[@]/#/$files/}" || fail "two files again: status $?"
for name in "${two[@]}"; do
  cmp -s "$files/$name" "$work/original.dat" || fail "$name is not switched back"
done

# A selected folder: nothing in it changes, and it is named as a folder.
mkdir "$files/text"
sample "$files/text/in.dat"
status=0
dolphin fr "$files/text" || status=$?
[ "$status" = 253 ] || fail "a folder: status $status"
cmp -s "$files/text/in.dat" "$work/original.dat" || fail "the folder was entered"
grep -qxF -- "text: a folder: open it and select the game's text files in it." "$shown" ||
  fail "the folder: $(cat "$shown")"

# A list too long for one argument: kdialog's text box of a file, whole, and
# the start of it in a notification.
long=$(printf 'x%.0s' {1..240})
for i in {100..499}; do mkdir "$files/$long$i"; done
dolphin fr "$files/$long"* || [ $? = 253 ] || fail "a long list: status $?"
grep -qx -- "argument: --textbox" "$shown" && grep -qxF -- "${long}499: a folder: open it and select the game's text files in it." "$shown" ||
  fail "a long list in kdialog: $(head -c 1000 "$shown")"
(cd "$files" && session KDE "" langswap-menu fr "$long"*) || [ $? = 253 ] || fail "a long notification: status $?"
[ "$(sed -n '/^text:$/,$p' "$shown" | wc -l)" = 61 ] || fail "a long notification: $(head -c 1000 "$shown")"

# The GNOME Files scripts, one per language, each with its run bit; one run
# in the folder shown on two selected names, one with a leading dash: both
# switched, and zenity shows them on GNOME.
for i in "${!names[@]}"; do
  [ -x "$scripts/${names[i]}" ] || fail "no script ${names[i]}"
done
[ "$(ls "$scripts" | wc -l)" = 9 ] || fail "scripts: $(ls "$scripts")"
two=("-n a.dat" "b.dat")
for name in "${two[@]}"; do sample "$files/$name"; done
(cd "$files" && session GNOME :0 "$scripts/French (fr)" "${two[@]}") || fail "the script: status $?"
for name in "${two[@]}"; do
  cmp -s "$files/$name" "$work/switched.dat" || fail "the script: $name is not switched"
  grep -qxF -- "$name: Done!" "$shown" || fail "the script: $name is not shown: $(cat "$shown")"
done
grep -qx -- "program: zenity" "$shown" && grep -qx -- "argument: --text-info" "$shown" ||
  fail "the script's dialog: $(cat "$shown")"

# No display: a notification, its body escaped as the markup it is read as.
sample "$files/<a&b>.dat"
(cd "$files" && session KDE "" langswap-menu fr "<a&b>.dat") || fail "notify: status $?"
grep -qx -- "program: notify-send" "$shown" && grep -qxF -- "&lt;a&amp;b&gt;.dat: Done!" "$shown" ||
  fail "the notification: $(cat "$shown")"

# No dialog program and no display: the list on standard output, and the
# status of the worst run (-6 before -3), whatever the order.
sample "$files/c.dat"
sample "$files/"$'-e\nd.dat'
printf 'short' >"$files/short.dat"
status=0
out=$(cd "$files" && env -i PATH="$home/.local/bin:/usr/bin:/bin" \
      langswap-menu ko c.dat $'-e\nd.dat' short.dat missing.dat <&-) || status=$?
[ "$status" = 250 ] || fail "the worst: status $status"
[ "$out" = "2 of 4 switched to ko.

c.dat: Done!
-e
d.dat: Done!
short.dat: Error: The file does not hold ten language blocks!
missing.dat: Error: Unable to open the file!

To switch them back, choose the same language again.
To go to another language, switch them back first, then choose the other one." ] ||
  fail "standard output: $out"

# The langswap beside langswap-menu, not the one on PATH; a status that is
# none of langswap's counts as the worst.
mkdir "$work/beside"
cp "$home/.local/bin/langswap-menu" "$work/beside/"
printf '#!/bin/sh\ncase $2 in *bad*) exit 1 ;; esac\necho "the one beside"\n' >"$work/beside/langswap"
chmod +x "$work/beside/langswap"
status=0
out=$(cd "$files" && env -i PATH="$home/.local/bin:/usr/bin:/bin" \
      "$work/beside/langswap-menu" fr bad.dat c.dat short.dat <&-) || status=$?
[ "$status" = 1 ] || fail "beside: status $status"
grep -qxF -- "c.dat: the one beside" <<<"$out" && grep -qxF -- "short.dat: the one beside" <<<"$out" &&
  grep -qxF -- "bad.dat: langswap stopped without a line (status 1)." <<<"$out" || fail "beside: $out"

# Removed as the README says: no file is left.
(HOME=$home sh -ec "$(commands "Removing it")") || fail "the README's removal failed"
left=$(find "$home" -type f)
[ -z "$left" ] || fail "left after the removal: $left"
echo "menu: all checks passed"
