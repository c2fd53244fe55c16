#!/bin/bash
# Every scenario file against the real Wardkeep.dll under Wine, recorded: the
# runner binds the report key where a file lays out no key file of its own
# and presses it when the file is done (WK_SCENARIO_REPORT_KEY), and every
# report the DLL wrote (also those of its faults) is replayed natively and
# must say "same", from the run's start and from the DLL's snapshot of its
# state. Left out as in the native replays: files whose answers a
# fresh replay cannot give (see tests/CMakeLists.txt; the real DLL's unload
# and load start it afresh, so a file with both replays here), and the
# native-only ones.
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder scenario-replays)
use_xinput_stand_in
assets=$(windows_path "$root/assets/Wardkeep")
unreplayable=" game_check_other_build game_check_wrong_hash host_missing_export log_previous_run script_restarted_in_model_wait 
    script_restarted_in_first_seconds files_old_empty_temporary "
export WK_SCENARIO_REPORT_KEY=1

run_one() {
    local scn=$1 name=$2 status=0
    "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$scn")" \
        --game "$(windows_path "$work/$name")" --assets "$assets" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    echo "$status" >"$work/$name.status"
}

names=()
for scn in "$root"/tests/scenarios/*.scn; do
    name=$(basename "$scn" .scn)
    head -n 1 "$scn" | grep -q '^# native-only:' && continue
    [[ "$unreplayable" == *" $name "* ]] && continue
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    run_one "$scn" "$name" &
    names+=("$name")
done
wait

failed=0 replayed=0 none=()
for name in "${names[@]}"; do
    if [ "$(cat "$work/$name.status")" != 0 ]; then
        echo "FAILED $name: the scenario failed under Wine"
        grep -E '^FAIL ' "$work/$name.out" | sed 's/^/    /'
        failed=$((failed + 1))
        continue
    fi
    shopt -s nullglob
    reports=("$work/$name"/Wardkeep-report-*.wkr)
    shopt -u nullglob
    [ ${#reports[@]} -gt 0 ] || { none+=("$name"); drop_passed "$work/$name"; continue; }
    same=0
    for report in "${reports[@]}"; do
        out="$report.replay.txt"
        (cd "$work" && "$WK_NATIVE_BUILD/sim/wardkeep-replay" "$report") >"$out" 2>&1 || true
        # And from the DLL's own snapshot of its state, loaded natively (a
        # report the game check asked for is written before the loop's
        # first frame, where the first snapshot is taken).
        (cd "$work" && "$WK_NATIVE_BUILD/sim/wardkeep-replay" "$report" --from-snapshot) >"$out.resumed" 2>&1 || true
        resumed=no
        grep -qx "same" "$out.resumed" && resumed=yes
        grep -q "^report: .*, 0 frames, " "$out" && grep -q ": it holds no snapshot of" "$out.resumed" && resumed=yes
        if grep -qx "same" "$out" && [ "$resumed" = yes ]; then
            replayed=$((replayed + 1))
            same=$((same + 1))
        else
            echo "FAILED $name: $(basename "$report")"
            sed 's/^/    /' "$out" "$out.resumed" | head -n 24
            failed=$((failed + 1))
        fi
    done
    # The game folder holds the DLL's reports, up to a whole ring each.
    [ "$same" = ${#reports[@]} ] && drop_passed "$work/$name"
done
echo "$replayed reports replayed the same; no report from: ${none[*]:-none}"
[ "$failed" = 0 ] || fail "$failed Wine runs or reports did not replay the same"
[ "$replayed" -gt 0 ] || fail "no report to replay"
