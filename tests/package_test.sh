#!/usr/bin/env bash
# Packs a Windows build and checks what a Windows user downloads: the zip's
# members, README.txt's paths after its own unzip step, Windows line ends in
# README.txt, LICENSE.txt and the batch files,
# an executable without debug sections, a header that asks for Windows 6.0 or
# later, a version resource and manifest that carry the project's version and
# the last commit's year, and a manifest that is long-path aware with a UTF-8
# code page; and the players' window, a GUI program of the system's DLLs
# alone, with a manifest of its own.
# Usage: package_test.sh <Windows build dir> <version> <source dir>
set -euo pipefail
build=$1
version=$2
source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -B "$work/packages" >/dev/null)
zip=$work/packages/langswap-$version-win64-test-build.zip
[ -f "$zip" ] || fail "no $(basename "$zip")"
members=$(cd "$work" && cmake -E tar tf "$zip" | grep -v '/$' | sort)
batches=()
for language in "English US (en-US)" "French (fr)" "Italian (it)" "German (de)" "Spanish (es)" \
                "Portuguese Brazil (pt-BR)" "Spanish Latin America (es-419)" "Korean (ko)" \
                "Chinese Traditional (zh-Hant)"; do
  batches+=("langswap - $language - drop files here.bat")
done
expected=$(printf "langswap-$version-win64/%s\n" LICENSE.txt README.txt langswap.exe "Start langswap.exe" \
           "${batches[@]}" | sort)
[ "$members" = "$expected" ] || fail "members: $members"

# Unzipped as README.txt says, with $work/C for the drive C:, every path that
# README.txt writes to langswap.exe, and every batch file it names, exists.
readme=$(cd "$work" && cmake -E tar xf "$zip" langswap-$version-win64/README.txt &&
         tr -d '\r' <langswap-$version-win64/README.txt) && rm -r "$work/langswap-$version-win64"
destination=$(tr '\n' ' ' <<<"$readme" | tr -s ' ' |
              sed -n 's/.*"Extract All\.\.\.", type \(C:\\[^ ]*\) in place of the folder it proposes.*/\1/p')
[ -n "$destination" ] || fail "README.txt does not say where to unzip"
onDrive() { printf '%s\n' "$work/C/${1#C:\\}" | tr '\\' /; }
mkdir -p "$(onDrive "$destination")"
(cd "$(onDrive "$destination")" && cmake -E tar xf "$zip")
tools=$(grep -o '"C:\\[^"]*\\langswap\.exe"' <<<"$readme" | tr -d '"' | sort -u)
[ -n "$tools" ] || fail "README.txt names no langswap.exe"
while read -r tool; do
  [ -f "$(onDrive "$tool")" ] || fail "README.txt names $tool, which the unzip to $destination does not make"
done <<<"$tools"
dir=$(dirname "$(onDrive "$(head -1 <<<"$tools")")")
while read -r batch; do
  [ -f "$dir/$batch" ] || fail "README.txt names $batch, which is not beside langswap.exe"
done < <(grep -o 'langswap - [^"]* - drop files here\.bat' <<<"$readme" | sort -u)

for text in README.txt LICENSE.txt "${batches[@]}"; do
  lines=$(wc -l <"$dir/$text")
  crlf=$(grep -c $'\r$' "$dir/$text" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" = "$lines" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
grep -q "langswap $version" "$dir/README.txt" || fail "README.txt does not name version $version"

exe=$dir/langswap.exe
if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then
  fail "langswap.exe carries debug sections"
fi
for field in MajorSubsystemVersion MajorOSystemVersion; do
  major=$(x86_64-w64-mingw32-objdump -p "$exe" | awk -v f="$field" '$1 == f { print $2 }')
  [ "$major" -ge 6 ] || fail "the header's $field is $major"
done
year=$(cd "$source" && TZ=UTC git log -1 --date=format-local:%Y --format=%cd)
resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
commas=${version//./, }
for text in "FILEVERSION $commas, 0" "PRODUCTVERSION $commas, 0" \
            "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" \
            "VALUE \"ProductName\", \"langswap\"" "VALUE \"OriginalFilename\", \"langswap.exe\"" \
            "VALUE \"LegalCopyright\", \"Copyright (c) $year The langswap authors. MIT License.\"" \
            "version=\"\"$version.0\"\"" \
            "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>" \
            ">UTF-8</activeCodePage>" "level=\"\"asInvoker\"\""; do
  grep -qF -- "$text" <<<"$resources" || fail "the resources lack '$text'"
done
# The players' window: a GUI program (no console), stripped, that needs no
# DLL but the system's, with a manifest of its own (common controls 6, each
# monitor's DPI, UTF-8, long paths) and its own name in its version.
window="$dir/Start langswap.exe"
headers=$(x86_64-w64-mingw32-objdump -p "$window")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "Start langswap.exe is not a GUI program"
if x86_64-w64-mingw32-objdump -h "$window" | grep -q '\.debug'; then
  fail "Start langswap.exe carries debug sections"
fi
dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' ')
[ "$dlls" = "comctl32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll user32.dll " ] ||
  fail "Start langswap.exe needs these DLLs: $dlls"
resources=$(x86_64-w64-mingw32-windres -i "$window" -O rc)
for text in "FILEVERSION $commas, 0" "VALUE \"FileVersion\", \"$version\"" \
            "VALUE \"OriginalFilename\", \"Start langswap.exe\"" \
            "VALUE \"LegalCopyright\", \"Copyright (c) $year The langswap authors. MIT License.\"" \
            "name=\"\"Microsoft.Windows.Common-Controls\"\" version=\"\"6.0.0.0\"\"" \
            ">PerMonitorV2, PerMonitor</dpiAwareness>" ">true/pm</dpiAware>" \
            "<longPathAware xmlns=\"\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\"\">true</longPathAware>" \
            ">UTF-8</activeCodePage>" "level=\"\"asInvoker\"\""; do
  grep -qF -- "$text" <<<"$resources" || fail "the window's resources lack '$text'"
done
echo "package: all checks passed"
