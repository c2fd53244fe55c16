#!/bin/sh
# Runs the upkeep benchmark's fixed ticks under callgrind and reports, per
# scene, the module's own instructions per tick and per native call.
#
#   bench/callgrind.sh [build dir] [ticks]     (defaults: build, 200)
#
# Only the scene's ticks are collected (--toggle-collect). The module's own
# count leaves out what stands in for the game and the OS: the simulated
# natives behind wk_sim_dispatch (the world's answers and the call record),
# and the page queries and memory reads that are system calls on Windows.
# callgrind_annotate splits a function's inclusive cost by the source file
# of inlined code; the largest entry of a function is its whole.
set -eu
build=${1:-build}
ticks=${2:-200}
bin="$build/bench/upkeep_bench"
[ -x "$bin" ] || { echo "no $bin: build the upkeep_bench target first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Inclusive instructions of a function: the largest of its entries.
cost() {
    grep -F "$2" "$1" | awk '{ gsub(",", "", $1); if ($1 + 0 > m) m = $1 + 0 } END { print m + 0 }'
}

printf '%-16s %7s %12s %13s %14s %15s\n' scene ticks natives/tick module/tick module/native world+os/tick
for scene in busy_all busy_steering idle_throttled idle_nobody; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$scene.cg" --toggle-collect="*scene_$scene*" \
        "$bin" --ticks="$ticks" >"$out/$scene.txt" 2>"$out/$scene.err"
    callgrind_annotate --inclusive=yes --threshold=100 "$out/$scene.cg" >"$out/$scene.ann" 2>/dev/null
    name=$(echo "$scene" | tr _ /)
    natives=$(sed -n "s|^$name: .*, \([0-9.]*\) natives per tick|\1|p" "$out/$scene.txt")
    total=$(cost "$out/$scene.ann" "scene_$scene")
    world=$(cost "$out/$scene.ann" ":wk_sim_dispatch")
    query=$(cost "$out/$scene.ann" ":wk::platform::query_page")
    reads=$(cost "$out/$scene.ann" ":wk::platform::read_own_memory")
    awk -v n="$name" -v t="$ticks" -v nat="$natives" -v total="$total" -v w="$world" -v q="$query" -v r="$reads" \
        'BEGIN {
            own = (total - w - q - r) / t
            per = 0
            if (nat > 0) per = own / nat
            printf "%-16s %7d %12.1f %13.0f %14.0f %15.0f\n", n, t, nat, own, per, (w + q + r) / t
        }'
done
