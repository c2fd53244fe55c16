#!/bin/bash
# A report from another version says so and replays as far as it can; a
# truncated or damaged one gives its error (exit 2), never a crash.
set -euo pipefail
build="$1"
scn="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/sim/wardkeep-scenario" "$scn" --report "$work/run.wkr" >/dev/null
# The version is the first text of the header, after the magic and the format.
version="$(dd if="$work/run.wkr" bs=1 skip=16 count=5 2>/dev/null)"
[ "$version" != "9.9.9" ]
{ head -c 16 "$work/run.wkr"; printf '9.9.9'; tail -c +22 "$work/run.wkr"; } >"$work/other.wkr"
"$build/sim/wardkeep-replay" "$work/other.wkr" >"$work/other.txt" || { cat "$work/other.txt"; exit 1; }
cat "$work/other.txt"
grep -q "^another version or build: recorded by 9.9.9 " "$work/other.txt"
grep -qx "same" "$work/other.txt"

size=$(stat -c %s "$work/run.wkr")
head -c $((size / 2)) "$work/run.wkr" >"$work/cut.wkr"
{ head -c $((size / 2)) "$work/run.wkr"; printf 'X'; tail -c +$((size / 2 + 2)) "$work/run.wkr"; } >"$work/bad.wkr"
for f in cut bad; do
    status=0
    "$build/sim/wardkeep-replay" "$work/$f.wkr" >"$work/$f.txt" 2>&1 || status=$?
    cat "$work/$f.txt"
    [ "$status" = 2 ] || { echo "$f: exit $status, 2 expected"; exit 1; }
done
grep -q ": truncated: " "$work/cut.txt"
grep -q ": damaged: " "$work/bad.txt"
