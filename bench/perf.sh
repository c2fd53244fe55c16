#!/bin/bash
# The module's own cost per script-loop pass and per busy upkeep tick, in
# instructions counted by callgrind, and its heap allocations; then how the
# busy tick grows with the peds around the player and the manned posts.
#
#   bench/perf.sh [build dir] [growth]   (default: build-perf, RelWithDebInfo)
#   WK_BENCH_NO_RECORDER=1 bench/perf.sh   the same without the flight recorder
#
# With "growth" only the growth bench runs: each of the module's loops over
# world data in a scene at 1x, 2x, 4x and 8x its size, instructions per tick
# and the ratio per doubling; a ratio above 2.2 fails the script.
#
# What counts as the module: collection is off at the start and switched on
# inside the script main (the loop's passes, on the host's script thread) and
# inside frame_bench's measured_tick (the busy ticks); inside everything that
# stands in for the game, the host or the OS (the simulated natives behind
# wk_sim_dispatch, the stand-in host's entry points, the OS seam) it is off
# again. The OS seam's window enumeration calls back into the module; that
# callback counts again. Only the few instructions of each simulated native
# handler before its jump to the dispatcher still count as the module's.
#
# Allocations: calls to operator new that callgrind saw while counting (the
# module's own), and frame_bench's own count from its replaced operator new
# (on the script thread for the loop's passes; for the busy ticks that count
# holds the simulated world's allocations too).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-perf}
only=${2:-}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_SANITIZE= -DWK_FUZZ=OFF >/dev/null
cmake --build "$build" --target frame_bench wait_bench >/dev/null
bin="$build/bench/frame_bench"
out=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$out"' EXIT

# The OS seam's functions one by one: a wildcard would also catch the
# stand-in's own helpers inside them, and every match flips collection.
seam="loaded_module load_system_library foreground_process_id module_export disable_thread_library_calls module_file_name current_process_id
      create_named_mutex close_handle read_own_memory query_page async_key_state keys_down enum_windows
      window_process_id window_visible window_class_name window_client_rect play_sound_memory
      monotonic_now utc_now_micros read_file read_file_pieces write_file write_file_flushed replace_file
      remove_file last_write_time file_stamp is_file
      create_folders open_log_file append_to_file close_log_file write_stderr"
toggles=(--toggle-collect='wk::script_main()' --toggle-collect='*measured_tick*' --toggle-collect='*measured_snapshot*'
         --toggle-collect=wk_sim_dispatch --toggle-collect='wk::sim::(anonymous namespace)::h_*'
         --toggle-collect='*visit_window*' --toggle-collect='wk::sim::(anonymous namespace)::xinput_get_state*')
for f in $seam; do toggles+=(--toggle-collect="wk::platform::$f(*"); done
# The recorder's notes at the OS seam are the module's again (called inside
# the seam's functions, they flip collection back on).
toggles+=(--toggle-collect='wk::rec::os_door::*' --toggle-collect='void wk::rec::os_door::*')

# PLT stubs count as functions of their own (--skip-plt=no): with the default
# callgrind charges calls into libc from the script thread with far more
# instructions than the stubs run.
measure() {  # name, frame_bench arguments...
    local name=$1
    shift
    valgrind --tool=callgrind --collect-atstart=no --skip-plt=no \
        "${toggles[@]}" --callgrind-out-file="$out/$name.cg" "$bin" "$@" >"$out/$name.txt" 2>"$out/$name.err" ||
        { cat "$out/$name.err" >&2; exit 1; }
}

# The growth bench: one scene per loop of the module's own over world data,
# at 1x, 2x, 4x and 8x its size ("name:size" -> frame_bench arguments):
# posts x strangers (3 lingering at each post), manned spots x peds around
# (no foes: every ped is judged against every spot), threats with many foes
# (every ped attacks the player), and bodyguards x foes at the start of a
# fight (targets handed out afresh every tick, none shared).
growth_args() {  # kind, size
    local k=$2
    case $1 in
        posts) echo "busy 7 $((12 * k)) 0 0 5 3" ;;
        spots) echo "busy 7 $((16 * k)) $((40 * k)) 0 5" ;;
        threats) echo "busy 7 8 $((20 * k)) $((20 * k)) 5" ;;
        fights) echo "busy 7 $((8 * k)) $((10 * k)) $((10 * k)) 5 0 1" ;;
    esac
}
growth_kinds="posts spots threats fights"
growth=()
for kind in $growth_kinds; do
    for k in 1 2 4 8; do growth+=("g_${kind}_$k $(growth_args $kind $k)"); done
done
growth+=("e100 busy 7 100 0 0 5 3")
if [ "$only" = growth ]; then
    scenes=("idle idle 50" "${growth[@]}")
else
    # (c) and (d), and the other corners of posts {8, 16} x peds {100, 400},
    # with the 10 foes and without foes (then the stranger pass judges every
    # ped at every post); 3 hired instead of 7; and (e), 50 posts with 3
    # strangers at each who would not leave, each fought by his post's guard.
    scenes=(
        "idle idle 50"
        "menu menu 50"
        "idle_pad idle-pad 50"
        "menu_pad menu-pad 50"
        "idle_rt idle-pad-rt 50"
        "idle_a idle-pad-a 50"
        "menu_rt menu-pad-rt 50"
        "menu_a menu-pad-a 50"
        "full full 50"
        "c busy 7 8 100 10 20"
        "d busy 7 16 400 10 20"
        "f16_100 busy 7 16 100 10 20"
        "f8_400 busy 7 8 400 10 20"
        "q8_100 busy 7 8 100 0 20"
        "q16_100 busy 7 16 100 0 20"
        "q8_400 busy 7 8 400 0 20"
        "q16_400 busy 7 16 400 0 20"
        "h3 busy 3 8 100 10 20"
        "e busy 7 50 0 0 20 3"
        "snap_c snapshot 7 8 100 10 20"
        "snap_e snapshot 7 50 0 0 20 3"
        "${growth[@]}"
    )
fi
pids=()
for s in "${scenes[@]}"; do
    measure $s &
    pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

field() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" "$out/$1.txt"; }
instructions() { sed -n 's/^totals: *//p' "$out/$1.cg.1"; }
module_news() {  # names are compressed: "(id) name" the first time, "(id)" after
    awk 'match($0, /^c?fn=\([0-9]+\)/) {
             id = substr($0, RSTART, RLENGTH); sub(/^c?fn=/, "", id)
             if (length($0) > RLENGTH) name[id] = substr($0, RLENGTH + 2)
             if ($0 ~ /^cfn=/) { callee = name[id]; next }
         }
         /^calls=/ && callee ~ /^operator new\(unsigned long(, std::align_val_t)?\)$/ { sub("calls=", ""); total += $1 }
         { callee = "" }
         END { print total + 0 }' "$out/$1.cg.1"
}
# Self instructions of the stand-in's functions: zero unless a toggle is off.
stand_in() {
    awk 'match($0, /^c?fn=\([0-9]+\)/) {
             id = substr($0, RSTART, RLENGTH); sub(/^c?fn=/, "", id)
             if (length($0) > RLENGTH) name[id] = substr($0, RLENGTH + 2)
             if ($0 ~ /^fn=/) fn = name[id]
             next
         }
         /^calls=/ { skip = 1; next }
         skip { skip = 0; next }
         /^[0-9+*-]/ && fn ~ /wk::sim::|wk::platform::|wk_sim_dispatch/ { total += $NF }
         END { print total + 0 }' "$out/$1.cg.1"
}
ipp() { per "$(instructions "$1")" "$(field "$1" passes)" | cut -d. -f1; }
per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

row() {  # name, label; instructions per native only for the busy ticks, where natives dominate
    local n passes natives ir per_native
    n=$1
    [ "$(stand_in "$n")" = 0 ] || echo "warning: $n counts instructions of the stand-in" >&2
    passes=$(field "$n" passes)
    natives=$(field "$n" natives)
    ir=$(instructions "$n")
    per_native=-
    [ "$(sed -n 's/^scene=\([a-z]*\).*/\1/p' "$out/$n.txt")" = busy ] && per_native=$(per "$ir" "$natives" | cut -d. -f1)
    printf '%-38s %7s %9s %12s %11s %10s %12s\n' "$2" "$passes" "$(per "$natives" "$passes")" \
        "$(per "$ir" "$passes" | cut -d. -f1)" "$per_native" \
        "$(per "$(module_news "$n")" "$passes")" "$(per "$(field "$n" allocations)" "$passes")"
}


# The recorder's bytes a minute and the minutes its ring holds: a frame
# scene at 60 frames a second; a busy scene at three ticks a second, with
# 60 idle frames a second beside them (what the game's frames note around
# the ticks). Nothing when the recording is off.
recorded_line() {  # name, label
    awk -v l="$2" -v r="$(field "$1" recorded)" -v p="$(field "$1" passes)" -v s="$(scene_field "$1")" \
        -v ir="$(field idle recorded)" -v ip="$(field idle passes)" -v ring="$(field "$1" ring)" 'BEGIN {
        if (r == 0) exit
        per = r / p
        minute = s == "busy" ? per * 180 + (ip > 0 ? ir / ip : 0) * 3600 : per * 3600
        printf "%-38s %9.0f bytes a %s, %5.2f MB a minute; the ring (%.1f MB) holds %5.1f minutes, 16 MB %5.1f\n",
            l, per, s == "busy" ? "tick" : "frame", minute / 1e6, ring / 1048576, ring / minute, 16 * 1048576 / minute
    }'
}
scene_field() { sed -n 's/^scene=\([a-z]*\).*/\1/p' "$out/$1.txt"; }

# Instructions per tick of each growth scene and the ratio per doubling of
# its size: a loop that grows with the square of its size shows as 4.
growth_failed=0
growth_table() {
    echo "Growth bench: instructions per busy tick (every pass due) at 1x, 2x, 4x, 8x; ratio per doubling"
    echo
    printf '%-34s %11s %11s %11s %11s %6s %6s %6s\n' scene 1x 2x 4x 8x 2x/1x 4x/2x 8x/4x
    local kind label k prev cur ratios line
    for kind in $growth_kinds; do
        case $kind in
            posts) label="posts x 3 strangers (12 posts)" ;;
            spots) label="spots x peds (16 spots, 40 peds)" ;;
            threats) label="threats with many foes (20)" ;;
            fights) label="bodyguards x foes, fights start (15, 10)" ;;
        esac
        line=$(printf '%-34s' "$label")
        ratios=""
        prev=
        for k in 1 2 4 8; do
            cur=$(ipp "g_${kind}_$k")
            line+=$(printf ' %11s' "$cur")
            if [ -n "$prev" ]; then
                r=$(awk -v a="$cur" -v b="$prev" 'BEGIN { printf "%.2f", a / b }')
                ratios+=$(printf ' %6s' "$r")
                awk -v r="$r" 'BEGIN { exit !(r > 2.2) }' && growth_failed=1
            fi
            prev=$cur
        done
        echo "$line$ratios"
    done
    echo
    awk -v ir="$(instructions e100)" -v n="$(field e100 natives)" \
        'BEGIN { printf "100 posts x 3 strangers: %.1f instructions per native (%d natives per tick)\n", ir / n, n / 5 }'
    recorded_line e100 "100 posts x 3 strangers"
    if [ "$growth_failed" = 1 ]; then
        echo "growth: FAIL (a ratio per doubling above 2.2)"
    else
        echo "growth: pass"
    fi
}

if [ "$only" = growth ]; then
    growth_table
    [ "$growth_failed" = 0 ]
    exit
fi

echo "Module's own cost (callgrind, native RelWithDebInfo build)"
echo
printf '%-38s %7s %9s %12s %11s %10s %12s\n' scene passes natives instructions instr/native "news" "hook count"
printf '%-38s %7s %9s %12s %11s %10s %12s\n' "" "" /pass /pass "" /pass /pass
row idle "(a) idle frame"
row idle_pad "    with a controller connected"
row idle_rt "    with its right trigger held"
row idle_a "    with its A held"
row menu "(b) menu frame"
row menu_pad "    with a controller connected"
row menu_rt "    with its right trigger held"
row menu_a "    with its A held"
row full "    with order hints and a notice"
row c "(c) busy tick: 7+8 guards, 100 peds"
row d "(d) busy tick: 7+16 guards, 400 peds"
row e "(e) busy tick: 7+50 guards, 150 linger"
snapshot_row() {  # name, label: one snapshot of the module's state, made and copied into the ring
    printf '%-38s %12s instructions, %7s bytes, %s news\n' "$2" "$(ipp "$1")" \
        "$(per "$(field "$1" recorded)" "$(field "$1" passes)" | cut -d. -f1)" "$(per "$(module_news "$1")" "$(field "$1" passes)")"
}
snapshot_row snap_c "snapshot of (c)'s state"
snapshot_row snap_e "snapshot of (e)'s state"
echo
echo "news: operator new calls inside the module. hook count: frame_bench's count on the thread"
echo "that runs the module, with the stand-in host's and the simulated world's allocations there"
echo "(the host keeps a copy of each drawn text: 2 per long notice)."
echo
[ "$(field idle recorded)" = 0 ] || {
    echo "The recorder's memory (bytes noted with the recording on)"
    echo
    recorded_line idle "(a) idle frame"
    recorded_line menu "(b) menu frame"
    recorded_line c "(c) busy tick: 7+8 guards, 100 peds"
    recorded_line e "(e) busy tick: 7+50 guards, 150 linger"
    echo
}

# Growth: over each 2 x 2 square, a cost linear in bodyguards plus peds
# has corners that add up: (16,400) - (16,100) - (8,400) + (8,100) = 0. What
# is left over is the cost of each post guard meeting each ped.
echo "Growth of the busy tick: instructions per tick (natives per tick)"
echo
printf '%-30s %-20s %-20s\n' "" "100 peds" "400 peds"
for set in "f:10 foes" "q:no foes"; do
    p=${set%%:*}
    for posts in 8 16; do
        lo=${p}${posts}_100 hi=${p}${posts}_400
        [ "$p$posts" = f8 ] && lo=c
        [ "$p$posts" = f16 ] && hi=d
        printf '%-30s %-20s %-20s\n' "7 hired + $posts posts, ${set#*:}" \
            "$(ipp $lo) ($(per "$(field $lo natives)" "$(field $lo passes)"))" "$(ipp $hi) ($(per "$(field $hi natives)" "$(field $hi passes)"))"
    done
done
square() {  # label, (8,100) (16,100) (8,400) (16,400)
    awk -v l="$1" -v a="$(ipp "$2")" -v b="$(ipp "$3")" -v c="$(ipp "$4")" -v d="$(ipp "$5")" 'BEGIN {
        ped = (c - a) / 300; post = (b - a) / 8; cross = d - b - c + a
        printf "%-10s per ped %5.0f, per post guard %6.0f; left over at (16,400) %7.0f = %4.1f%% of it (%.1f per guard and ped)\n",
            l, ped, post, cross, 100 * cross / d, cross / (8 * 300)
    }'
}
echo
square "10 foes:" c f16_100 f8_400 d
square "no foes:" q8_100 q16_100 q8_400 q16_400
awk -v a="$(ipp h3)" -v b="$(ipp c)" 'BEGIN { printf "per hired bodyguard (3 -> 7 hired, 8 posts, 100 peds, 10 foes): %.0f\n", (b - a) / 4 }'

# Model waits: five simulated minutes with the menu open in nine scenes that
# wait for models; frame counts, not instructions.
echo
echo "Frames inside model waits over five simulated minutes, menu open (wait_bench)"
echo
# One wait_bench scene ("name:label"): its line, a field of it, and the
# share of its frames spent in waits.
wait_scene() { line=$("$build/bench/wait_bench" "${1%%:*}"); }
f() { sed -n "s/.* $1=\([0-9]*\).*/\1/p" <<<"$line"; }
in_waits() { printf '%6s %5s%%' "$(f wait_frames)" "$(per "$(($(f wait_frames) * 100))" "$(f frames)")"; }
printf '%-52s %8s %12s %14s %8s\n' scene frames "in waits" "menu drawn" spawns
for s in "hire60:(a) a hire whose model takes 60 frames, every 10 s" "never:(b) a remembered hire whose model never loads" \
    "posts100:(c) 100 posts whose spawns fail"; do
    wait_scene "$s"
    printf '%-52s %8s %s %7s/%-6s %8s\n' "${s#*:}" "$(f frames)" "$(in_waits)" "$(f drawn_frames)" "$(f open_frames)" \
        "$(f spawn_calls)"
done
echo
printf '%-52s %8s %12s %8s %9s %9s\n' "scene, DOWN pressed every 2 s" frames "in waits" presses "mean ms" "worst ms"
for s in "never100:(d) 100 posts of a model that never loads" \
    "never12:(e) 12 posts and a remembered hire of it" \
    "models3:(f) 4 posts each of 3 models that never load" \
    "models8:(g) 4 posts each of 8 models that never load" \
    "models16:(h) 4 posts each of 16 models that never load" \
    "slow150:(i) 100 posts of a model loading in 150 frames"; do
    wait_scene "$s"
    printf '%-52s %8s %s %8s %9s %9s\n' "${s#*:}" "$(f frames)" "$(in_waits)" "$(f presses)" "$(f delay_mean_ms)" \
        "$(f delay_worst_ms)"
done
echo
echo "presses: presses of DOWN acted on (each made 2 s after the last, or once it acted); mean and worst"
echo "delay from a press to the menu's move."
echo "in waits: frames that ended inside a pass (the people lock held). menu drawn: frames from the"
echo "menu's opening on that drew the menu card, blocked the game's input and disabled the 18 controls."

echo
growth_table
[ "$growth_failed" = 0 ]
