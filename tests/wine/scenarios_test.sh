#!/bin/bash
# The scenario files against the real Wardkeep.dll under Wine, in real time:
# every tests/scenarios/*.scn but those whose first line reads
# "# native-only: <why>". The files run side by side, each in a game folder
# of its own; each must pass every expectation.
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder scenarios)
use_xinput_stand_in
assets=$(windows_path "$root/assets/Wardkeep")
jobs=$(nproc)

# One file in a game folder of its own. A run that Wine's server ended with
# SIGKILL (exit 137; seen now and then on a loaded machine, after the last
# expectation, as the process quits) says nothing about the module: it is run
# once more, in a fresh folder, and only that second run counts.
run_one() {
    local scn=$1 name=$2 start end status=0 game=$work/$2
    start=$(date +%s.%N)
    "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$scn")" \
        --game "$(windows_path "$game")" --assets "$assets" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    if [ "$status" = 137 ]; then
        echo "killed by Wine as it quit; run again" >"$work/$name.killed"
        status=0
        game=$work/$name-again
        "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$scn")" \
            --game "$(windows_path "$game")" --assets "$assets" >"$work/$name.out" 2>"$work/$name.err" || status=$?
    fi
    end=$(date +%s.%N)
    echo "$status $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" >"$work/$name.status"
    if [ "$status" = 0 ] && tail -n 1 "$work/$name.out" | grep -qE '^[1-9][0-9]* passed, 0 failed$'; then
        drop_passed "$work/$name" "$work/$name-again"
    fi
}

names=()
began=$(date +%s)
for scn in "$root"/tests/scenarios/*.scn; do
    name=$(basename "$scn" .scn)
    if head -n 1 "$scn" | grep -q '^# native-only:'; then
        echo "skipped $name: $(head -n 1 "$scn" | sed 's/^# native-only: *//')"
        continue
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    run_one "$scn" "$name" &
    names+=("$name")
done
wait
[ ${#names[@]} -gt 0 ] || fail "no scenario file to run"

failed=0
for name in "${names[@]}"; do
    read -r status seconds <"$work/$name.status"
    summary=$(tail -n 1 "$work/$name.out")
    again=""
    [ -f "$work/$name.killed" ] && again=", run twice: the first run was killed by Wine as it quit"
    if [ "$status" = 0 ] && [[ "$summary" =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
        echo "ok     $name: $summary (${seconds}s$again)"
    else
        echo "FAILED $name: exit $status, ${summary:-no summary} (${seconds}s)"
        grep -E '^FAIL ' "$work/$name.out" | sed 's/^/    /'
        grep -v '^ALSA lib ' "$work/$name.err" | tail -n 20 | sed 's/^/    stderr: /'
        failed=$((failed + 1))
    fi
done
echo "${#names[@]} files in $(($(date +%s) - began))s, $failed failed"
[ "$failed" = 0 ] || fail "$failed of ${#names[@]} scenario files failed under Wine"
