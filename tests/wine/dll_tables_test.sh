#!/bin/bash
# Wardkeep.dll must import only system DLLs, export nothing but DllMain and
# carry a version resource with the project's version, as Windows reads it.
# usage: dll_tables_test.sh <windows build dir> <native build dir>
# (WK_DLL names another file to check.)
set -eu
dll=${WK_DLL:-$1/Wardkeep.dll}
[ -f "$dll" ] || { echo "FAIL: $dll is missing"; exit 1; }
tables=$(x86_64-w64-mingw32-objdump -p "$dll")
status=0

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$tables")
[ -n "$imports" ] || { echo "FAIL: no import table read"; status=1; }
while read -r name; do
    [ -n "$name" ] || continue
    case "${name,,}" in
    kernel32.dll | user32.dll | winmm.dll | msvcrt.dll | api-ms-win-crt-*.dll) ;;
    *) echo "FAIL: imports $name"; status=1 ;;
    esac
done <<<"$imports"

# The export names: the "[n] name" lines of the name pointer table.
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
[ "$exports" = "DllMain" ] || { echo "FAIL: exports [$(tr '\n' ' ' <<<"$exports")], only DllMain wanted"; status=1; }

echo "$dll: imports $(tr '\n' ' ' <<<"$imports"); exports $(tr '\n' ' ' <<<"$exports")"

# The version resource, read under Wine with the calls Explorer makes.
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1)
source "$(dirname "$0")/wine_env.sh" "$1" "$2"
read_out=$("$WK_WINE" "$WK_WIN_BUILD/wardkeep-version-check.exe" "$(windows_path "$(realpath "$dll")")" | tr -d '\r')
wanted="file version=$version.0
product version=$version.0
file type=2
FileDescription=Wardkeep script module: hire bodyguards and place guard posts
FileVersion=$version
InternalName=Wardkeep
OriginalFilename=Wardkeep.dll
ProductName=Wardkeep
ProductVersion=$version"
[ "$read_out" = "$wanted" ] || { echo "FAIL: version resource differs:"; diff <(echo "$wanted") <(echo "$read_out"); status=1; }
echo "$dll: version $version, product Wardkeep"
exit $status
