#!/bin/bash
# The start-up choice between a save file and its temporary, row by row
# through real files against the real Windows seam: see save_choice_check.cpp.
source "$(dirname "$0")/wine_env.sh" "$@"

work=$(fresh_folder save-choice)
"$WK_WINE" "$WK_WIN_BUILD/wardkeep-save-choice-check.exe" "$(windows_path "$work")" >"$work/out.txt" 2>"$work/stderr.txt" || {
    cat "$work/out.txt" "$work/stderr.txt" >&2
    fail "the save choice check failed"
}
cat "$work/out.txt"
echo ok
