#!/bin/bash
# The Windows OS seam against the real API: see platform_check.cpp.
source "$(dirname "$0")/wine_env.sh" "$@"

work=$(fresh_folder platform)
"$WK_WINE" "$WK_WIN_BUILD/wardkeep-platform-check.exe" "$work" 2>"$work/stderr.txt" || {
    cat "$work/stderr.txt" >&2
    fail "the platform check failed"
}
