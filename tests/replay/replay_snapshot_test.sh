#!/bin/bash
# A busy random run of 12 simulated minutes (43,200 frames), more than the
# recorder's ring holds (it holds about 10 of this run): its report, asked
# for at the end, has lost the run's start and replays from its oldest snapshot of the module's state to
# the same calls. The fault switch set past that snapshot shows the first
# difference at its call.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/sim/wardkeep-soak" 43200 7 --report "$work/long.wkr" >"$work/soak.txt" || { cat "$work/soak.txt"; exit 1; }
grep -E '^(recorder|report):' "$work/soak.txt"
"$build/sim/wardkeep-replay" "$work/long.wkr" >"$work/replay.txt" || { cat "$work/replay.txt"; exit 1; }
cat "$work/replay.txt"
frames="$(sed -n 's/^report: .* \([0-9]*\) frames, .*/\1/p' "$work/replay.txt")"
call="$(sed -n 's/^from the snapshot at frame [1-9][0-9]*, call \([0-9]*\)$/\1/p' "$work/replay.txt")"
[ -n "$call" ] || { echo "the replay did not start from a snapshot past the run's start" >&2; exit 1; }
grep -qx "same" "$work/replay.txt"
grep -qx "replayed $frames frames, .* calls" "$work/replay.txt"

fault=$((call + 5000))
if "$build/sim/wardkeep-replay" "$work/long.wkr" --fault-at "$fault" >"$work/fault.txt"; then
    cat "$work/fault.txt"
    echo "the replay with a fault at call $fault said same" >&2
    exit 1
fi
grep -v '^  ' "$work/fault.txt"
grep -q "^first difference: frame [0-9]*, call $fault: " "$work/fault.txt"
