#!/usr/bin/env bash
# Installs a build into a temporary prefix and packs it, and checks what a
# user gets: the executable, the documents that README.md links beside it,
# every file that the man pages and the players' README name, a man page
# that man renders, a bash completion
# that offers exactly the nine tags, a removal by the install's list of files
# that leaves none, and an archive with the executables, the READMEs and the
# licence, the file managers' front end, service menus and scripts,
# runnable, the players' window with its launcher and icon, and the sample
# tool's word on a file it cannot open.
# Usage: install_test.sh <build dir>
. "$(dirname "$0")/preamble.sh"
build=$1

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$("$prefix/bin/langswap" || true)" = "Error: Too few arguments!" ] || fail "bin/langswap"
status=0
"$prefix/bin/langswap-set" >/dev/null || status=$?
[ "$status" = 2 ] || fail "bin/langswap-set: status $status"
# Its words in the player's language, from the catalogues under the prefix
# wherever it is (a Korean locale made for the test); the console tool's in
# English, whatever the language.
mkdir "$work/locales"
localedef -i ko_KR -f UTF-8 "$work/locales/ko_KR.UTF-8" >/dev/null 2>&1 ||
  fail "localedef cannot make a Korean locale: install locales"
korean() { env LC_ALL= LANG=ko_KR.UTF-8 LOCPATH="$work/locales" "$@"; }
moved=$work/elsewhere/langswap
mkdir -p "${moved%/*}"
mv "$prefix" "$moved"
[ "$(korean "$moved/bin/langswap-set" status -- "$work/missing.dat" || true)" = \
  "파일 1개: 읽을 수 없음 1개.
missing.dat: 그런 파일이 없습니다." ] || fail "bin/langswap-set in Korean"
[ "$(korean "$moved/bin/langswap" || true)" = "Error: Too few arguments!" ] || fail "bin/langswap in Korean"
mv "$moved" "$prefix"
# The players' README beside the developers' one.
grep -q "^The file managers' menus$" "$prefix/share/doc/langswap/README" || fail "no players' README"
for doc in README.md LICENSE; do
  [ -f "$prefix/share/doc/langswap/$doc" ] || fail "no $doc"
done
# README.md's links lead to documents installed beside it.
out=$(bash "$(dirname "$0")/links_test.sh" "$prefix/share/doc/langswap") || fail "installed: $out"
# Every file or folder that a man page or the players' README names by its
# place under the prefix (bin/..., share/...; the README's are the
# tarball's, whose top folder is a prefix) is there, and they name no
# document of the sources.
for page in "$prefix"/share/man/man1/*.1 "$prefix/share/doc/langswap/README"; do
  named=$(sed 's/\\-/-/g; s/\\%//g' "$page" | grep -oE '(^|[ (])(bin|share)/[^ ,;:)]*' | sed 's/^[ (]//; s/\.$//' | sort -u)
  [ -n "$named" ] || fail "$page names no installed file"
  while read -r path; do
    # A name with * stands for the files it matches.
    compgen -G "$prefix/$path" >/dev/null || fail "${page#"$prefix/"} names $path, which the install lacks"
  done <<<"$named"
  if grep -nE '(^|[^/])(docs/|README\.md)' "$page" | grep -v 'share/doc/langswap/'; then
    fail "${page#"$prefix/"} names a document by its place in the sources"
  fi
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# Spaces squeezed: man justifies its lines with more of them.
# pages <page> <text...>: the man page renders, with each text.
pages() {
  local name=$1 page text
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$name" 2>&1 | tr -s " ")
  shift
  for text in "$@" "langswap $version"; do
    grep -qF -- "$text" <<<"$page" || fail "$name lacks '$text'"
  done
}
pages langswap.1 "langswap - switch the language" zh-Hant es-419 "Unable to write the file!"
pages langswap-set.1 "langswap-set - set a game's text files to a language" "~/.local/state/langswap"
pages langswap-launch.1 "langswap-launch - set a game's language at every start" "%command%"
pages langswap-menu.1 "langswap-menu - set the language of the files selected"

# The completion, as bash runs it: the tags at the first word, none after it,
# and bash's own file names after that.
registered=
complete() { registered="$*"; }
source "$prefix/share/bash-completion/completions/langswap"
[ "$registered" = "-o default -o bashdefault -F _langswap langswap" ] || fail "registered: $registered"
completions() {
  COMP_WORDS=(langswap "$@")
  COMP_CWORD=$(($# ))
  _langswap
  echo "${COMPREPLY[*]}"
}
# The tags themselves are checked against the language table by the unit tests.
[ "$(completions "" | wc -w)" = 9 ] || fail "tags: $(completions "")"
[ "$(completions es)" = "es es-419" ] || fail "es: $(completions es)"
[ "$(completions zh)" = "zh-Hant" ] || fail "zh: $(completions zh)"
[ "$(completions EN)" = "" ] || fail "EN: $(completions EN)"
[ "$(completions fr "")" = "" ] || fail "after the tag: $(completions fr "")"

# The file managers' front end and menus, the menu and the scripts runnable
# (what they do is menu_test.sh's), in the list of what the install wrote.
scripts=(Language/{"English US (en-US)","French (fr)","Italian (it)","German (de)","Spanish (es)"}
         Language/{"Portuguese Brazil (pt-BR)","Spanish Latin America (es-419)","Korean (ko)"}
         "Language/Chinese Traditional (zh-Hant)" Original "Show languages" "Open in langswap")
runnable=(bin/langswap-set bin/langswap-menu share/kio/servicemenus/langswap.desktop
          share/kio/servicemenus/langswap-open.desktop
          "${scripts[@]/#/share/langswap/nautilus-scripts/}")
others=(share/man/man1/langswap-set.1 share/man/man1/langswap-menu.1 share/doc/langswap/README)
for member in "${runnable[@]}" "${others[@]}"; do
  grep -qxF "$prefix/$member" "$build/install_manifest.txt" || fail "the install's list lacks $member"
done

# The players' window where desktops and Steam look for programs: its
# launcher, which runs the installed window on a folder and names the
# installed icon, and that icon, each PNG of the size its folder says.
window=(bin/langswap-window share/applications/langswap.desktop share/man/man1/langswap-window.1
        share/icons/hicolor/scalable/apps/langswap.svg share/metainfo/org.example.langswap.metainfo.xml)
for size in 16 32 48 64 128 256; do
  png=share/icons/hicolor/${size}x${size}/apps/langswap.png
  window+=("$png")
  # A PNG's width and height, big-endian, at bytes 16 and 20.
  [ "$(od --endian=big -An -tu4 -j16 -N8 "$prefix/$png" | tr -s ' ')" = " $size $size" ] ||
    fail "$png is not $size by $size"
done
for member in "${window[@]}"; do
  grep -qxF "$prefix/$member" "$build/install_manifest.txt" || fail "the install's list lacks $member"
done
[ -x "$prefix/bin/langswap-window" ] || fail "bin/langswap-window is not runnable"
launcher=$prefix/share/applications/langswap.desktop
grep -qx 'Exec=langswap-window %f' "$launcher" || fail "the launcher's Exec"
grep -qx 'Icon=langswap' "$launcher" || fail "the launcher's Icon"
page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/langswap-window.1" 2>&1 | tr -s " ")
for text in "langswap-window - set the language" "Back to original" "langswap $version"; do
  grep -qF -- "$text" <<<"$page" || fail "langswap-window's man page lacks '$text'"
done

# Removed as the README says, by the list that the install wrote: no file is
# left.
xargs -d '\n' rm -f < "$build/install_manifest.txt"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "left after the removal: $left"

(cd "$build" && cpack -B "$work/packages" >/dev/null)
listing=$(tar -tzf "$work"/packages/langswap-*.tar.gz)
for member in bin/langswap share/doc/langswap/README.md share/doc/langswap/LICENSE \
              share/man/man1/langswap.1 share/bash-completion/completions/langswap \
              "${others[@]}" "${window[@]}"; do
  grep -q "/$member\$" <<<"$listing" || fail "the archive lacks $member"
done
modes=$(tar -tvzf "$work"/packages/langswap-*.tar.gz)
for member in "${runnable[@]}"; do
  grep -qE "^-rwxr-xr-x .*/${member//[()]/.}\$" <<<"$modes" || fail "the archive lacks $member, runnable"
done
# The sample tool that the README's demo runs shows the flags of a file it
# can read, and says so of one it cannot open.
"$build/langswap-sample" make "$work/sample.dat" >/dev/null
[ "$("$build/langswap-sample" show "$work/sample.dat" | head -n 1)" = "  block 0: **flag 0**" ] ||
  fail "langswap-sample show does not show the sample's flags"
status=0
out=$("$build/langswap-sample" show "$work/missing.dat") || status=$?
[ "$out" = "$work/missing.dat cannot be opened" ] && [ "$status" = 1 ] ||
  fail "langswap-sample show of a missing file said '$out', status $status"
echo "install: all checks passed"
