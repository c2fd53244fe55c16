# Sourced by the Wine tests: wine_env.sh <windows build dir> <native build dir>
# One Wine prefix in the native build folder serves every test; the first
# test to get here creates it, under a lock, so parallel runs wait for it.
set -eu

WK_WIN_BUILD=$(cd "$1" && pwd)
WK_NATIVE_BUILD=$(mkdir -p "$2" && cd "$2" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine.sh"
wk_wine_env "$WK_NATIVE_BUILD"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A fresh folder of this test's own.
fresh_folder() {
    local dir="$WK_NATIVE_BUILD/wine-work/$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "$dir"
}

# Removes what a passing run made (a failing run's folders stay, for a
# look), unless WK_KEEP_WORK=1 keeps everything. Game folders with their
# save files add up: kept, one whole test run filled gigabytes.
drop_passed() {
    [ "${WK_KEEP_WORK:-0}" = 1 ] || rm -rf "$@"
}

# The path as Windows shows it: the root of the file system is drive Z:.
windows_path() {
    echo "Z:${1//\//\\}"
}

# run_game <report file> <options...>: the simulated game with the built DLL.
run_game() {
    local report=$1
    shift
    if ! "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --dll "$WK_WIN_BUILD/Wardkeep.dll" --report "$report" "$@" \
        >"$report.out" 2>"$report.err"; then
        cat "$report" "$report.out" "$report.err" >&2 2>/dev/null || true
        fail "wardkeep-game.exe $* failed"
    fi
}

# expect_count <file> <pattern> <count>: exactly <count> lines match (grep -E).
expect_count() {
    local n
    n=$(grep -c -E -- "$2" "$1" || true)
    [ "$n" = "$3" ] || {
        cat "$1" >&2
        fail "$1: $3 line(s) matching '$2' expected, $n found"
    }
}

wk_ensure_prefix || fail "no Wine prefix"

# The stand-in XInput library where the module looks for it: the prefix's
# system folder, as xinput1_4.dll, preferred to Wine's own. Put in place
# whole (a copy, then a rename), so that parallel tests never see half of it.
use_xinput_stand_in() {
    local system="$WINEPREFIX/drive_c/windows/system32"
    cp "$WK_WIN_BUILD/stand-in/xinput1_4.dll" "$system/.xinput1_4.dll.$$"
    mv -f "$system/.xinput1_4.dll.$$" "$system/xinput1_4.dll"
    export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;xinput1_4=n"
}
