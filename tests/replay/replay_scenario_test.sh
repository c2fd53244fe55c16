#!/bin/bash
# Records one scenario (the report written when it ends) and replays it:
# the replay must say "same" and have replayed every recorded frame, from
# the run's start and again from the snapshot of the module's state taken
# at the loop's first frame (no start-up call replayed); with "snapshot" as
# the third argument only from the snapshot (a run whose start a fresh replay
# cannot answer). With a
# third argument N, the replay's fault switch changes call N, and the replay
# must name that call as the first difference.
set -euo pipefail
build="$1"
scn="$2"
fault="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/sim/wardkeep-scenario" "$scn" --report "$work/run.wkr" >"$work/run.txt"
frames="$(sed -n 's/^report: .* \([0-9]*\) frames, .*/\1/p' <("$build/sim/wardkeep-replay" "$work/run.wkr" || true))"
if [ -z "$fault" ] || [ "$fault" = snapshot ]; then
    if [ -z "$fault" ]; then
        "$build/sim/wardkeep-replay" "$work/run.wkr" >"$work/replay.txt" || { cat "$work/replay.txt"; exit 1; }
        cat "$work/replay.txt"
        grep -qx "same" "$work/replay.txt"
        grep -qx "replayed $frames frames, .* calls" "$work/replay.txt"
    fi
    "$build/sim/wardkeep-replay" "$work/run.wkr" --from-snapshot >"$work/resumed.txt" ||
        { cat "$work/resumed.txt"; exit 1; }
    cat "$work/resumed.txt"
    grep -q "^from the snapshot at frame 0, call [0-9]*$" "$work/resumed.txt"
    grep -qx "same" "$work/resumed.txt"
    grep -qx "replayed $frames frames, .* calls" "$work/resumed.txt"
else
    if "$build/sim/wardkeep-replay" "$work/run.wkr" --fault-at "$fault" >"$work/replay.txt"; then
        cat "$work/replay.txt"
        echo "the replay with a fault at call $fault said same" >&2
        exit 1
    fi
    cat "$work/replay.txt"
    grep -q "^first difference: frame [0-9]*, call $fault: " "$work/replay.txt"
    grep -q "^the module's log up to there:" "$work/replay.txt"
fi
