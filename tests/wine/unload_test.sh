#!/bin/bash
# Unloading: the idle second copy calls no host entry point; the working
# copy takes back its keyboard handler (the same one) and its script (by its
# module handle), so the host holds neither afterwards, and closes its log.
source "$(dirname "$0")/wine_env.sh" "$@"

work=$(fresh_folder unload)
run_game "$work/report.txt" --game "$work/one" --second "$work/two" --frames 2 --unload
report="$work/report.txt"

# Everything after the first unload, in order.
after=$(sed -n '/^unload: /,$p' "$report" | tr '\n' ';')
one=$(windows_path "$work/one")
two=$(windows_path "$work/two")
want="unload: $two\\Wardkeep.dll: ok;unload: $one\\Wardkeep.dll: ok;host call: keyboardHandlerUnregister;host call: scriptUnregister;script after: none;keyboard after: none;log after: free;"
[ "$after" = "$want" ] || {
    cat "$report" >&2
    fail "after unloading: $after"
}
echo ok
