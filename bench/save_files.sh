#!/bin/sh
# Runs the save file benchmark: the peak heap bytes of loading each 50 MB
# file, then, under callgrind, the remake passes and upkeep ticks that follow
# the first with a 50 MB bodyguards.txt loaded, the upkeep ticks with a
# 50 MB guard-posts.txt loaded, and reports the module's own
# instructions per pass (the simulated natives and the OS stand-in's memory
# questions left out, as in callgrind.sh); last, the peak heap bytes of
# saving a 50 MB list of posts and one of hires, and the module's own
# instructions per byte of a save of the posts (the OS stand-in's file calls
# left out).
#
#   bench/save_files.sh [build dir] [passes]     (defaults: build, 50)
set -eu
build=${1:-build}
passes=${2:-50}
bin="$build/bench/save_file_bench"
[ -x "$bin" ] || { echo "no $bin: build the save_file_bench target first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

"$bin"

cost() {
    grep -F "$2" "$1" | awk '{ gsub(",", "", $1); if ($1 + 0 > m) m = $1 + 0 } END { print m + 0 }'
}

printf '%-22s %7s %16s %16s\n' scene passes module/pass world+os/pass
for scene in remake_passes upkeep_ticks post_ticks; do
    flag=--passes
    [ "$scene" = post_ticks ] && flag=--post-passes
    valgrind --tool=callgrind --callgrind-out-file="$out/$scene.cg" --toggle-collect="*scene_$scene*" \
        "$bin" "$flag=$passes" >"$out/$scene.txt" 2>"$out/$scene.err"
    callgrind_annotate --inclusive=yes --threshold=100 "$out/$scene.cg" >"$out/$scene.ann" 2>/dev/null
    total=$(cost "$out/$scene.ann" "scene_$scene")
    world=$(cost "$out/$scene.ann" ":wk_sim_dispatch")
    query=$(cost "$out/$scene.ann" ":wk::platform::query_page")
    reads=$(cost "$out/$scene.ann" ":wk::platform::read_own_memory")
    awk -v n="$scene" -v p="$passes" -v total="$total" -v w="$world" -v q="$query" -v r="$reads" \
        'BEGIN { printf "%-22s %7d %16.0f %16.0f\n", n, p, (total - w - q - r) / p, (w + q + r) / p }'
done

"$bin" --saves
save_passes=2
valgrind --tool=callgrind --callgrind-out-file="$out/saves.cg" --toggle-collect="*scene_saves*" \
    "$bin" --save-passes=$save_passes >"$out/saves.txt" 2>"$out/saves.err"
callgrind_annotate --inclusive=yes --threshold=100 "$out/saves.cg" >"$out/saves.ann" 2>/dev/null
total=$(cost "$out/saves.ann" "scene_saves")
# The file calls' own share: the OS stand-in's functions, less the module's
# formatting that the writer calls back for each piece.
os=0
for f in write_file_flushed replace_file remove_file create_folders is_file read_file_pieces file_stamp; do
    os=$(awk -v a="$os" -v b="$(cost "$out/saves.ann" ":wk::platform::$f(")" 'BEGIN { printf "%.0f", a + b }')
done
back=$(cost "$out/saves.ann" "next_piece")
bytes=$(awk '/^saving/ { print $2 }' "$out/saves.txt")
awk -v total="$total" -v os="$os" -v back="$back" -v b="$bytes" -v p=$save_passes \
    'BEGIN { m = total - os + back; printf "save of %d bytes: %.2f module instructions per byte (%.0f per save), file calls %.2f per byte\n", b, m / (b * p), m / p, (os - back) / (b * p) }'
