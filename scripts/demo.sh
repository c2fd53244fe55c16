#!/bin/bash
# Plays the demo scenario (tests/scenarios/demo.scn) in the simulated game
# once per window size, each run in a process of its own, and keeps what a
# player would have seen: OUT_DIR/<size>-<what>.png, and the module's log of
# each run as OUT_DIR/<size>-Wardkeep.log.
#
#   scripts/demo.sh OUT_DIR [NATIVE_BUILD_DIR]
#
# The build folder defaults to $WK_BUILD_DIR or build; it must hold a built
# wardkeep-scenario. Exits non-zero when a run fails an expectation.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: scripts/demo.sh OUT_DIR [NATIVE_BUILD_DIR]" >&2; exit 2; }
out=$(realpath -m "$1")
build=$(realpath -m "${2:-${WK_BUILD_DIR:-$root/build}}")
runner="$build/sim/wardkeep-scenario"
scenario="$root/tests/scenarios/demo.scn"
[ -x "$runner" ] || { echo "demo: $runner is missing (build the native build first)" >&2; exit 1; }

# A wide screen, the common one, and an old 5:4 one.
sizes=(1920x1080 2560x1080 1280x1024)

mkdir -p "$out"
# Only what an earlier demo left, so a mistyped OUT_DIR loses nothing else.
for size in "${sizes[@]}"; do
    rm -f "$out/$size"-*.png "$out/$size-Wardkeep.log" "$out/$size-run.txt" "$out/$size-pad-run.txt"
done

status=0
for size in "${sizes[@]}"; do
    report="$out/$size-run.txt"
    if "$build/sim/wardkeep-scenario" "$scenario" --window "$size" --shots "$out" --log "$out/$size-Wardkeep.log" \
        >"$report" 2>&1; then
        echo "demo: $size: $(tail -n 1 "$report")"
    else
        echo "demo: $size failed:" >&2
        grep -v '^PASS ' "$report" >&2 || true
        status=1
    fi
done
# What a controller player sees: the banner with the pad's chord, the footer
# and the order hints with the pad's buttons (<size>-pad-*.png).
for size in "${sizes[@]}"; do
    report="$out/$size-pad-run.txt"
    if "$runner" "$root/tests/scenarios/pad_pictures.scn" --window "$size" --shots "$out" >"$report" 2>&1; then
        echo "demo: $size with a controller: $(tail -n 1 "$report")"
    else
        echo "demo: $size with a controller failed:" >&2
        grep -v '^PASS ' "$report" >&2 || true
        status=1
    fi
done
echo "demo: $(ls "$out"/*.png 2>/dev/null | wc -l) screenshots and ${#sizes[@]} logs in $out"
exit $status
