#!/bin/bash
# A report written by the real Wardkeep.dll under Wine replays natively: the
# report-key scenario runs in the game process under Wine, each report it
# wrote is replayed by the native wardkeep-replay, which must say "same".
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder report-replay)
use_xinput_stand_in
game="$work/game"
"$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$root/tests/scenarios/report_key.scn")" \
    --game "$(windows_path "$game")" --assets "$(windows_path "$root/assets/Wardkeep")" \
    >"$work/run.out" 2>"$work/run.err" || { cat "$work/run.out" >&2; fail "the scenario failed under Wine"; }
reports=("$game"/Wardkeep-report-*.wkr)
[ -f "${reports[0]}" ] || { ls -la "$game" >&2; fail "the DLL wrote no report"; }
[ "${#reports[@]}" = 2 ] || fail "two reports expected, ${#reports[@]} found"
for report in "${reports[@]}"; do
    (cd "$work" && "$WK_NATIVE_BUILD/sim/wardkeep-replay" "$report") >"$work/replay.txt" ||
        { cat "$work/replay.txt" >&2; fail "$(basename "$report") did not replay natively"; }
    grep -qx "same" "$work/replay.txt" || { cat "$work/replay.txt" >&2; fail "no same"; }
    grep -q "^replayed [1-9][0-9]* frames" "$work/replay.txt" || fail "no frames replayed"
    echo "ok $(basename "$report"): $(grep '^replayed' "$work/replay.txt")"
done
