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

# Windows 7 and later: every function imported from a system DLL must be one
# that the Windows 7 headers declare (anything newer is looked up at run
# time). One C file takes the address of each; the compiler names those it
# does not know. The cross compiler's headers declare a few newer functions
# whatever the version asked for; those are named here.
newer_but_declared="GetSystemTimePreciseAsFileTime GetOverlappedResultEx CopyFile2 AddDllDirectory
RemoveDllDirectory SetDefaultDllDirectories WaitOnAddress WakeByAddressSingle WakeByAddressAll
CreateFileMappingFromApp MapViewOfFileFromApp QueryUnbiasedInterruptTimePrecise QueryInterruptTime"
system_imports=$(awk '
    /^[[:space:]]*DLL Name: / { dll = tolower($3); next }
    dll ~ /^(kernel32|user32|winmm)\.dll$/ && /^[[:space:]]*[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/ { print $3 }
    /^$/ { dll = "" }' <<<"$tables")
[ -n "$system_imports" ] || { echo "FAIL: no system function imports read"; status=1; }
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
{
    echo '#include <windows.h>'
    echo '#include <mmsystem.h>'
    echo 'const void* const imported[] = {'
    sed 's/.*/    (const void*)\&&,/' <<<"$system_imports"
    echo '};'
} >"$probe/imports.c"
if ! LC_ALL=C x86_64-w64-mingw32-gcc-posix -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -fsyntax-only \
    "$probe/imports.c" 2>"$probe/errors.txt"; then
    newer=$(sed -n "s/.*error: '\([A-Za-z_0-9]*\)' undeclared.*/\1/p" "$probe/errors.txt" | sort -u)
    if [ -n "$newer" ]; then
        echo "FAIL: imports functions that Windows 7 does not have: $(tr '\n' ' ' <<<"$newer")"
    else
        echo "FAIL: the Windows 7 import probe does not compile:"
        cat "$probe/errors.txt"
    fi
    status=1
fi
for name in $newer_but_declared; do
    if grep -qx "$name" <<<"$system_imports"; then
        echo "FAIL: imports $name, which Windows 7 does not have"
        status=1
    fi
done

# The export names: the "[n] name" lines of the name pointer table.
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$tables" |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p')
[ "$exports" = "DllMain" ] || { echo "FAIL: exports [$(tr '\n' ' ' <<<"$exports")], only DllMain wanted"; status=1; }

echo "$dll: imports $(tr '\n' ' ' <<<"$imports")($(wc -l <<<"$system_imports") system functions checked against Windows 7); exports $(tr '\n' ' ' <<<"$exports")"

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
