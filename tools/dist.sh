#!/usr/bin/env bash
# Builds every release artifact into build/dist/, the same bytes from the same
# commit wherever the clone lies:
#   langswap-<version>-linux-x86_64.tar.gz   static executables, file managers'
#   langswap-<version>-linux-aarch64.tar.gz  menus, man pages, completion, and
#                                            a README for players; x86-64: the
#                                            players' window (GTK 3, dynamic)
#   langswap_<version>-1_amd64.deb           Debian's way: dynamic, /usr, the
#                                            window too
#   langswap-<version>-win64.zip             the players' programs (the window,
#                                            "Start langswap.exe", and the drop
#                                            targets), langswap.exe, README.txt
#   SHA256SUMS                               over the four, for sha256sum -c
# Needs (Debian): cmake make g++ git g++-aarch64-linux-gnu
# g++-mingw-w64-x86-64-posix dpkg-dev zip libgtk-3-dev; it names the missing
# ones first.
# Usage: tools/dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# Every program this script runs beyond the base system, and its package.
missing=$(
  {
    for need in cmake:cmake make:make g++:g++ git:git \
                aarch64-linux-gnu-g++:g++-aarch64-linux-gnu aarch64-linux-gnu-objcopy:g++-aarch64-linux-gnu \
                x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix \
                dpkg-deb:dpkg-dev dpkg-buildflags:dpkg-dev dpkg-shlibdeps:dpkg-dev objcopy:dpkg-dev \
                zip:zip msgfmt:gettext; do
      command -v "${need%%:*}" >/dev/null || echo "${need#*:}"
    done
    # The players' window's toolkit, for the x86-64 tarball and the package.
    pkg-config --exists gtk+-3.0 2>/dev/null || echo libgtk-3-dev
  } | sort -u | tr '\n' ' '
)
if [ -n "$missing" ]; then
  echo "tools/dist.sh needs these Debian packages: ${missing% }"
  echo "Install them as root (or with sudo): apt-get install ${missing% }"
  exit 1
fi

version=$(sed -n 's/^project(langswap VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Every time in the artifacts is the last commit's; no path of this clone
# reaches them.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export TZ=UTC LC_ALL=C
umask 022
prefixMap="-ffile-prefix-map=$root/="
out=$root/build/dist
stage=$root/build/dist-stage
rm -rf "$out" "$stage"
mkdir -p "$out" "$stage"

# build <name> <targets> <cmake arguments...>: a release build of those
# programs alone ("all": every program), with the catalogues and the
# translated menus the install takes, and of the players' window where the
# build has it (native Linux).
build() {
  local name=$1 targets
  read -ra targets <<<"$2"
  shift 2
  cmake -S . -B "build/dist-$name" -DCMAKE_BUILD_TYPE=Release -DLANGSWAP_TESTS=OFF "$@" >/dev/null
  [ "${targets[*]}" = all ] || targets+=(catalogues translated)
  grep -q '^LANGSWAP_WINDOW:BOOL=ON$' "build/dist-$name/CMakeCache.txt" && targets+=(langswap-window)
  cmake --build "build/dist-$name" --target "${targets[@]}" -j "$(nproc)" >/dev/null
}

# normalize <dir>: fixed modes and times, whatever the umask and the clock.
normalize() {
  chmod -R u+rwX,go+rX,go-w "$1"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# dropComment <objcopy> <executable...>: without the compilers' version
# notes, which no one needs to run them.
dropComment() {
  local objcopy=$1 executable
  shift
  for executable; do "$objcopy" --remove-section=.comment "$executable"; done
}

# tarball <name>: build/dist/<name>.tar.gz of the staged folder <name>.
tarball() {
  normalize "$stage/$1"
  (cd "$stage" && find "$1" -print0 | sort -z |
     tar --null --no-recursion -T - --format=gnu --owner=0 --group=0 --numeric-owner \
       --mtime="@$SOURCE_DATE_EPOCH" -cf -) | gzip -9n >"$out/$1.tar.gz"
}

for arch in x86_64 aarch64; do
  toolchain=()
  [ "$arch" = aarch64 ] && toolchain=(--toolchain cmake/aarch64-linux-gnu.cmake)
  build "$arch" "langswap langswap-set langswap-launch" "${toolchain[@]}" -DLANGSWAP_STATIC=ON -DCMAKE_CXX_FLAGS="$prefixMap"
  name=langswap-$version-linux-$arch
  # Installed as for everyone, under /usr/local, which the GNOME Files
  # scripts then name as the programs' folder, and moved to the top.
  DESTDIR=$stage/root-$arch cmake --install "build/dist-$arch" --prefix /usr/local --strip >/dev/null
  mv "$stage/root-$arch/usr/local" "$stage/$name"
  rm -r "$stage/root-$arch"
  dropComment "$([ "$arch" = aarch64 ] && echo aarch64-linux-gnu-objcopy || echo objcopy)" \
    "$stage/$name/bin/langswap" "$stage/$name/bin/langswap-set" "$stage/$name/bin/langswap-launch"
  # The players' window, linked to the system's GTK 3, in the x86-64 tarball
  # alone: the ARM64 one is cross-built, without a GTK of its target.
  [ "$arch" = aarch64 ] || dropComment objcopy "$stage/$name/bin/langswap-window"
  cp "build/dist-$arch/README" "$stage/$name/README"  # for players, at the top
  # And the installer for players without a terminal, runnable.
  cp "build/dist-$arch/install-langswap.sh" "$stage/$name/install-langswap.sh"
  chmod 755 "$stage/$name/install-langswap.sh"
  tarball "$name"
done

# Windows: every program of the zip (the players' window, the drop targets,
# langswap-set and langswap) and a Windows user's README and licence.
build win64 all --toolchain cmake/mingw-w64.cmake -DCMAKE_CXX_FLAGS="$prefixMap"
name=langswap-$version-win64
cmake --install build/dist-win64 --prefix "$stage/$name" --strip >/dev/null
normalize "$stage/$name"
(cd "$stage" && find "$name" | sort | zip -X -D -q -9 "$out/$name.zip" -@)

# Debian: built with Debian's flags, every hardening among them (full RELRO),
# linked dynamically, installed under /usr.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build deb "langswap langswap-set langswap-launch" -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) $prefixMap" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
deb=$stage/deb
DESTDIR=$deb cmake --install build/dist-deb --strip >/dev/null
dropComment objcopy "$deb/usr/bin/langswap" "$deb/usr/bin/langswap-set" "$deb/usr/bin/langswap-launch"
dropComment objcopy "$deb/usr/bin/langswap-window"
doc=$deb/usr/share/doc/langswap
# Plasma asks for the run bit only of a service menu in the user's folder;
# under /usr Debian's policy has it without.
chmod -x "$deb"/usr/share/kio/servicemenus/*.desktop
gzip -9n "$deb"/usr/share/man/man1/*.1
rm "$doc/LICENSE"  # the licence stands in the copyright file
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: langswap"
  echo
  echo "Files: *"
  echo "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)"
  echo "License: Expat"
  sed -n '/^Permission/,$p' LICENSE | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
maintainer="The langswap authors <langswap@example.org>"
{
  echo "langswap ($version-1) unstable; urgency=medium"
  echo
  echo "  * Release $version."
  echo
  echo " -- $maintainer  $(date -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$doc/changelog.Debian.gz"
# The package is not uploaded to Debian, so no bug closes with its first
# upload. The executables are built with _FORTIFY_SOURCE, but none of their
# calls has a size that the compiler knows (the tools: reads and writes at an
# offset of the file's own lengths, the line by writev; the window: calls of
# GTK alone), so no call becomes a checked one.
mkdir -p "$deb/usr/share/lintian/overrides"
printf '%s\n' \
  "langswap: initial-upload-closes-no-bugs [usr/share/doc/langswap/changelog.Debian.gz:1]" \
  "langswap: hardening-no-fortify-functions [usr/bin/langswap]" \
  "langswap: hardening-no-fortify-functions [usr/bin/langswap-set]" \
  "langswap: hardening-no-fortify-functions [usr/bin/langswap-launch]" \
  "langswap: hardening-no-fortify-functions [usr/bin/langswap-window]" \
  >"$deb/usr/share/lintian/overrides/langswap"
mkdir -p "$deb/DEBIAN"
depends=$(
  shlibs=$(mktemp -d)
  mkdir "$shlibs/debian"
  printf 'Source: langswap\n\nPackage: langswap\nArchitecture: any\n' >"$shlibs/debian/control"
  (cd "$shlibs" && dpkg-shlibdeps -O "$deb/usr/bin/langswap" "$deb/usr/bin/langswap-set" "$deb/usr/bin/langswap-launch" \
     "$deb/usr/bin/langswap-window" 2>/dev/null) |
    sed -n 's/^shlibs:Depends=//p'
  rm -rf "$shlibs"
)
cat >"$deb/DEBIAN/control" <<EOF
Package: langswap
Version: $version-1
Architecture: $(dpkg --print-architecture)
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$deb/usr" | cut -f1)
Depends: $depends
Recommends: kdialog | zenity
Suggests: bash-completion
Section: utils
Priority: optional
Description: switch the language of a game's text files
 A game's text file holds ten language blocks, each headed by a 10-byte
 flag. langswap swaps the flag of block 0 with the flag of the block of the
 language named on its command line, in place, and reports by one line and
 its exit status. A run either completes, synced to storage, or leaves the
 file as it was. For players, langswap-set sets files to a language, or back
 to their original, which it keeps in the user's own folder; "Set language"
 and "Open in langswap" in the context menu of Dolphin, and of GNOME Files
 once its scripts are copied (README), do the same; and langswap in the
 application menu is a window that shows each file of a game's folder with
 its language, sets one language for all of them, or brings them back to
 their original.
EOF
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$deb/DEBIAN/md5sums"
normalize "$deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" \
  "$out/langswap_${version}-1_$(dpkg --print-architecture).deb" >/dev/null

(cd "$out" && sha256sum -- *.tar.gz *.deb *.zip >SHA256SUMS)
ls -l "$out" | tail -n +2
