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
# One run: a label, its report file, the scenario, then the runner's options.
play() {
    local label=$1 report=$2 file=$3
    shift 3
    if "$runner" "$file" "$@" >"$report" 2>&1; then
        echo "demo: $label: $(tail -n 1 "$report")"
    else
        echo "demo: $label failed:" >&2
        grep -v '^PASS ' "$report" >&2 || true
        status=1
    fi
}
for size in "${sizes[@]}"; do
    play "$size" "$out/$size-run.txt" "$scenario" --window "$size" --shots "$out" --log "$out/$size-Wardkeep.log"
done
# What a controller player sees: the banner with the pad's chord, the footer
# and the order hints with the pad's buttons (<size>-pad-*.png).
for size in "${sizes[@]}"; do
    play "$size with a controller" "$out/$size-pad-run.txt" "$root/tests/scenarios/pad_pictures.scn" \
        --window "$size" --shots "$out"
done
echo "demo: $(ls "$out"/*.png 2>/dev/null | wc -l) screenshots and ${#sizes[@]} logs in $out"
exit $status
