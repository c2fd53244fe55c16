#!/bin/sh
# Runs the upkeep benchmark's fixed ticks under callgrind and reports, per
# scene, the module's own instructions per tick and per native call.
#
#   bench/callgrind.sh [build dir] [ticks]     (defaults: build, 200)
#
# The count inside each scene excludes what stands in for the game and the
# OS: the simulated natives (wk_sim_dispatch, the world's answers) and the
# page queries and memory reads that go to the OS on Windows.
set -eu
build=${1:-build}
ticks=${2:-200}
bin="$build/bench/upkeep_bench"
[ -x "$bin" ] || { echo "no $bin: build the upkeep_bench target first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The first number on the line of a function in callgrind_annotate's inclusive listing.
cost() {
    grep -F "$2" "$1" | head -n 1 | awk '{ gsub(",", "", $1); print $1 + 0 }'
}

printf '%-16s %8s %10s %14s %16s %14s\n' scene ticks natives/tick module/tick module/native world+os/tick
for scene in busy_all busy_steering idle_throttled idle_nobody; do
    valgrind --tool=callgrind --callgrind-out-file="$out/$scene.cg" --toggle-collect="*scene_$scene*" \
        "$bin" --ticks="$ticks" >"$out/$scene.txt" 2>"$out/$scene.err"
    callgrind_annotate --inclusive=yes --threshold=100 "$out/$scene.cg" >"$out/$scene.ann"
    name=$(echo "$scene" | tr _ /)
    natives=$(grep "^$name:" "$out/$scene.txt" | sed 's/.*, \([0-9.]*\) natives per tick/\1/')
    total=$(cost "$out/$scene.ann" "scene_$scene")
    world=$(cost "$out/$scene.ann" "wk_sim_dispatch")
    query=$(cost "$out/$scene.ann" "wk::platform::query_page")
    reads=$(cost "$out/$scene.ann" "wk::platform::read_own_memory")
    awk -v n="$name" -v t="$ticks" -v nat="$natives" -v total="${total:-0}" -v w="${world:-0}" \
        -v q="${query:-0}" -v r="${reads:-0}" 'BEGIN {
            own = (total - w - q - r) / t
            per = nat > 0 ? own / nat : 0
            printf "%-16s %8d %10.1f %14.0f %16.0f %14.0f\n", n, t, nat, own, per, (w + q + r) / t
        }'
done
