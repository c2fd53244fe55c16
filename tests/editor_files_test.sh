#!/bin/bash
# The compile_commands.json files work with Debian 12's clangd and clang-tidy:
# a native file through the native build's, and a Windows-only file through
# the Windows build's and through the native build's with the .clangd at the
# root (as an editor opening the tree finds them). Any error clangd or
# clang-tidy reports fails the test.
# usage: editor_files_test.sh <source dir> <native build dir> [<windows build dir>]
set -u
root=$1
native=$2
windows=${3:-}
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
command -v clangd >/dev/null && command -v clang-tidy >/dev/null || { echo "FAIL: clangd or clang-tidy missing"; exit 1; }
cd "$root" || exit 1

# clangd --check prints each diagnostic as "E[time] [code] Line N: text"; its
# exit status also counts failed refactoring tweaks, which are no errors.
clangd_check() {
    local file=$1 db=$2 out errors
    # Features are tried on one line only: on every token, clangd 14 can crash
    # in its refactoring tweaks; diagnostics still cover the whole file.
    out=$(clangd --check="$file" --check-lines=1 --compile-commands-dir="$db" 2>&1)
    errors=$(grep -E '^E\[[^]]*\] \[' <<<"$out")
    grep -q 'All checks completed' <<<"$out" || errors+=$'\n'"clangd did not finish: $(tail -n 3 <<<"$out")"
    [ -z "$errors" ] || fail "clangd on $file with $db:
$(head -n 10 <<<"$errors")"
}
tidy_check() {
    local file=$1 db=$2 out
    out=$(clang-tidy -p "$db" --checks='-*,bugprone-use-after-move' "$file" 2>&1) ||
        fail "clang-tidy on $file with $db:
$(grep -E 'error' <<<"$out" | head -n 10)"
}

clangd_check src/lib/log.cpp "$native"
tidy_check src/lib/log.cpp "$native"
clangd_check src/platform/windows.cpp "$native"
if [ -n "$windows" ]; then
    clangd_check src/platform/windows.cpp "$windows"
    tidy_check src/platform/windows.cpp "$windows"
fi
[ $status = 0 ] && echo "ok: src/lib/log.cpp and src/platform/windows.cpp read without errors"
exit $status
