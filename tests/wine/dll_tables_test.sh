#!/bin/bash
# Wardkeep.dll must import only system DLLs and export nothing but DllMain.
# usage: dll_tables_test.sh <windows build dir> [<native build dir>]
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
exit $status
