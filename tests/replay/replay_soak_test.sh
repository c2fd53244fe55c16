#!/bin/bash
# A busy random run of 20,000 frames (5.6 simulated minutes, within what the
# recorder holds): its report, asked for at the end as the report key asks,
# is written over frames and replays to the same calls from the run's start.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/sim/wardkeep-soak" 20000 7 --report "$work/soak.wkr" >"$work/soak.txt" || { cat "$work/soak.txt"; exit 1; }
grep -E '^(recorder|report):' "$work/soak.txt"
"$build/sim/wardkeep-replay" "$work/soak.wkr" >"$work/replay.txt" || { cat "$work/replay.txt"; exit 1; }
cat "$work/replay.txt"
grep -qx "same" "$work/replay.txt"
grep -q "^replayed 200[0-9][0-9] frames" "$work/replay.txt"
