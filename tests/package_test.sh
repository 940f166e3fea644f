#!/usr/bin/env bash
# Packs a Windows build and checks what a Windows user downloads: the zip's
# members, README.txt's paths and programs after its own unzip step, Windows
# line ends in README.txt and LICENSE.txt, and for every program an
# executable without debug sections, a header that asks for Windows 6.0 or
# later, a version resource of its own name and manifest that carry the
# project's version and the last commit's year, and a manifest that is
# long-path aware with a UTF-8 code page; the players' window a GUI program
# of the system's DLLs alone, with a manifest of its own. Prints each
# program's size and the zip's.
# Usage: package_test.sh <Windows build dir> <version> <source dir> <window>
# where <window> is 1 when the build makes the players' window, "Start
# langswap.exe", and 0 when it does not (then README.txt's mention of it is
# the one name it may hold that the zip lacks).
. "$(dirname "$0")/preamble.sh"
build=$1
version=$2
source=$3
window=$4

(cd "$build" && cpack -B "$work/packages" >/dev/null)
zip=$work/packages/langswap-$version-win64-test-build.zip
[ -f "$zip" ] || fail "no $(basename "$zip")"
members=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort)
programs=(langswap.exe langswap-set.exe langswap-launch.exe "langswap - Original - drop files here.exe"
          "langswap - Show languages - drop files here.exe")
for language in "English US (en-US)" "French (fr)" "Italian (it)" "German (de)" "Spanish (es)" \
                "Portuguese Brazil (pt-BR)" "Spanish Latin America (es-419)" "Korean (ko)" \
                "Chinese Traditional (zh-Hant)"; do
  programs+=("langswap - $language - drop files here.exe")
done
[ "$window" = 1 ] && programs+=("Start langswap.exe")
expected=$(printf "langswap-$version-win64/%s\n" LICENSE.txt README.txt "${programs[@]}" | sort)
[ "$members" = "$expected" ] || fail "members: $members"

# Unzipped as README.txt says, with $work/C for the drive C:, every path that
# README.txt writes to a program, and every program it names, exists.
readme=$(cd "$work" && cmake -E tar xf "$zip" langswap-$version-win64/README.txt &&
         tr -d '\r' <langswap-$version-win64/README.txt) && rm -r "$work/langswap-$version-win64"
destination=$(tr '\n' ' ' <<<"$readme" | tr -s ' ' |
              sed -n 's/.*"Extract All\.\.\.", type \(C:\\[^ ]*\) in place of the folder it proposes.*/\1/p')
[ -n "$destination" ] || fail "README.txt does not say where to unzip"
onDrive() { printf '%s\n' "$work/C/${1#C:\\}" | tr '\\' /; }
mkdir -p "$(onDrive "$destination")"
(cd "$(onDrive "$destination")" && cmake -E tar xf "$zip")
paths=$(grep -o '"C:\\[^"]*\.exe"' <<<"$readme" | tr -d '"' | sort -u)
[ -n "$paths" ] || fail "README.txt names no program by its path"
while read -r path; do
  [ -f "$(onDrive "$path")" ] || fail "README.txt names $path, which the unzip to $destination does not make"
done <<<"$paths"
dir=$(dirname "$(onDrive "$(head -1 <<<"$paths")")")
named=$(grep -oE '(Start langswap|langswap - [^"]* - drop files here|langswap-set|langswap-launch|langswap)\.exe' <<<"$readme" |
        sort -u)
[ "$(wc -l <<<"$named")" -ge 14 ] || fail "README.txt names only these programs: $named"
while read -r program; do
  if [ ! -f "$dir/$program" ]; then
    [ "$program" = "Start langswap.exe" ] && [ "$window" = 0 ] && continue
    fail "README.txt names $program, which is not in $(basename "$dir")"
  fi
done <<<"$named"

for text in README.txt LICENSE.txt; do
  lines=$(wc -l <"$dir/$text")
  crlf=$(grep -c $'\r$' "$dir/$text" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" = "$lines" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
grep -q "langswap $version" "$dir/README.txt" || fail "README.txt does not name version $version"

# The year of the last commit, as CMakeLists.txt takes it; in a copy of the
# sources that is no git clone, SOURCE_DATE_EPOCH's or the build's, as there.
year=$(cd "$source" && TZ=UTC git log -1 --date=format-local:%Y --format=%cd 2>/dev/null) ||
  year=$(date -u ${SOURCE_DATE_EPOCH:+-d "@$SOURCE_DATE_EPOCH"} +%Y)
commas=${version//./, }
for program in "${programs[@]}"; do
  exe=$dir/$program
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then
    fail "$program carries debug sections"
  fi
  for field in MajorSubsystemVersion MajorOSystemVersion; do
    major=$(x86_64-w64-mingw32-objdump -p "$exe" | awk -v f="$field" '$1 == f { print $2 }')
    [ "$major" -ge 6 ] || fail "$program: the header's $field is $major"
  done
  [ "$program" = "Start langswap.exe" ] && continue  # its manifest and resource are its own
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
  for text in "FILEVERSION $commas, 0" "PRODUCTVERSION $commas, 0" \
              "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
              "VALUE \"ProductName\", \"langswap\"" "VALUE \"OriginalFilename\", \"$program\"" \
              "VALUE \"LegalCopyright\", \"Copyright (c) $year The langswap authors. MIT License.\"" \
              "version=\"\"$version.0\"\"" \
              "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>" \
              ">UTF-8</activeCodePage>" "level=\"\"asInvoker\"\""; do
    grep -qF -- "$text" <<<"$resources" || fail "$program: the resources lack '$text'"
  done
done
if [ "$window" = 1 ]; then
  # The players' window: a GUI program (no console) that needs no DLL but the
  # system's, with a manifest of its own (common controls 6, each monitor's
  # DPI, UTF-8, long paths) and its own name in its version.
  exe="$dir/Start langswap.exe"
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "Start langswap.exe is not a GUI program"
  dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
  [ "$dlls" = "comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll " ] ||
    fail "Start langswap.exe needs these DLLs: $dlls"
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
  for text in "FILEVERSION $commas, 0" "VALUE \"FileVersion\", \"$version\"" \
              "VALUE \"OriginalFilename\", \"Start langswap.exe\"" \
              "VALUE \"LegalCopyright\", \"Copyright (c) $year The langswap authors. MIT License.\"" \
              "name=\"\"Microsoft.Windows.Common-Controls\"\" version=\"\"6.0.0.0\"\"" \
              ">PerMonitorV2, PerMonitor</dpiAwareness>" ">true/pm</dpiAware>" \
              "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>" \
              ">UTF-8</activeCodePage>" "level=\"\"asInvoker\"\""; do
    grep -qF -- "$text" <<<"$resources" || fail "the window's resources lack '$text'"
  done
fi
(cd "$dir" && wc -c "${programs[@]}" | sed 's/^/package: /')
echo "package: the zip, $(wc -c <"$zip") bytes"
echo "package: all checks passed"
