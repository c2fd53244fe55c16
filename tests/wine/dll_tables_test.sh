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

# The system DLLs it may import. Its C runtime is msvcrt.dll, which every
# Windows has; the universal runtime (ucrtbase.dll, api-ms-win-crt-*.dll) and
# the Visual C++ runtimes (msvcr*.dll, msvcp*.dll, vcruntime*.dll) are not on
# every Windows 7, so they are refused like any other DLL.
allowed_dll() {
    case "${1,,}" in
    kernel32.dll | user32.dll | winmm.dll | msvcrt.dll) return 0 ;;
    *) return 1 ;;
    esac
}
for name in KERNEL32.dll msvcrt.dll; do
    allowed_dll "$name" || { echo "FAIL: the check refuses $name"; status=1; }
done
for name in api-ms-win-crt-runtime-l1-1-0.dll ucrtbase.dll msvcr120.dll MSVCR100.dll msvcp140.dll vcruntime140.dll; do
    if allowed_dll "$name"; then echo "FAIL: the check lets $name through"; status=1; fi
done

imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$tables")
[ -n "$imports" ] || { echo "FAIL: no import table read"; status=1; }
while read -r name; do
    [ -n "$name" ] || continue
    allowed_dll "$name" || { echo "FAIL: imports $name"; status=1; }
done <<<"$imports"

# What Windows 7's msvcrt.dll exports, of the functions a mingw-w64 DLL
# takes from it: its start-up and thread code, the C library, and a few of
# the runtime's own helpers. Anything else (the newer runtime's entry points
# such as __acrt_iob_func or __stdio_common_vfprintf) is refused.
win7_msvcrt="___lc_codepage_func ___lc_handle_func ___mb_cur_max_func __C_specific_handler __dllonexit
__getmainargs __iob_func __lconv_init __p__environ __p__fmode __pctype_func __set_app_type __setusermatherr
__wgetmainargs _amsg_exit _assert _beginthread _beginthreadex _cexit _close _endthread _endthreadex _errno
_exit _fdopen _fileno _flushall _fmode _fstat64 _get_osfhandle _initterm _isatty _lock _lseek _lseeki64
_onexit _open _read _setjmp _snprintf _snwprintf _strdup _stricmp _strnicmp _ultoa _unlock _vsnprintf
_vsnwprintf _wcsdup _wcsicmp _wfopen _write abort atexit atof atoi atol bsearch calloc clock exit fclose
feof ferror fflush fgetc fgets fopen fprintf fputc fputs fread free fseek ftell fwrite getc getenv gmtime
isalnum isalpha isdigit islower isspace isupper iswctype isxdigit localeconv localtime longjmp malloc mbstowcs
memchr memcmp memcpy memmove memset printf putc putchar puts qsort raise realloc setlocale setvbuf signal
sprintf sscanf strchr strcmp strcoll strcpy strerror strftime strlen strncmp strncpy strrchr strstr strtod
strtol strtoul strxfrm time tolower toupper towlower towupper ungetc vfprintf vsprintf wcscmp wcscoll wcscpy
wcsftime wcslen wcsncmp wcstombs wcsxfrm"
msvcrt_imports=$(awk '
    /^[[:space:]]*DLL Name: / { dll = tolower($3); next }
    dll == "msvcrt.dll" && /^[[:space:]]*[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/ { print $3 }
    /^$/ { dll = "" }' <<<"$tables")
[ -n "$msvcrt_imports" ] || { echo "FAIL: no msvcrt.dll function imports read"; status=1; }
in_win7_msvcrt() { grep -qx -- "$1" <(tr ' ' '\n' <<<"$win7_msvcrt"); }
for name in __acrt_iob_func __stdio_common_vfprintf; do
    if in_win7_msvcrt "$name"; then echo "FAIL: the msvcrt check lets $name through"; status=1; fi
done
while read -r name; do
    [ -n "$name" ] || continue
    in_win7_msvcrt "$name" || { echo "FAIL: imports $name from msvcrt.dll, which Windows 7's does not export"; status=1; }
done <<<"$msvcrt_imports"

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

echo "$dll: imports $(tr '\n' ' ' <<<"$imports")($(wc -l <<<"$system_imports") system and $(wc -l <<<"$msvcrt_imports") msvcrt functions checked against Windows 7); exports $(tr '\n' ' ' <<<"$exports")"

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
