#!/bin/bash
# Saves cut off by killing the game process, as a crash or a task manager
# would: the simulated game places guard posts one after another beside a
# guard-posts.txt of 400,000 posts (20 MB, so that a save takes long enough
# to be cut) and is killed at a different moment in each trial; every other
# trial another program holds the file open (sharing reading and writing,
# not deletion), so each replace is refused. After every kill the save file (or, when it
# gives no post, its temporary) must read back at least the 400,000 posts,
# with no line cut short. Prints the counts of trials and damaged files.
source "$(dirname "$0")/wine_env.sh" "$@"

work=$(fresh_folder save-kill)
trials=${WK_KILL_TRIALS:-16}
posts=${WK_KILL_POSTS:-400000}

awk -v n=$posts 'BEGIN { for (i = 0; i < n; i++) printf "0x338c29cb996d7d58 %d.00 -500.00 10.00 0.000 1\n", i }' \
    >"$work/base.txt"

# One scenario per variant: place a post every few frames for a minute.
make_scenario() {
    local held=$1 out=$2
    {
        echo "player at 100 200 30 heading 90"
        echo "wait 1s"
        [ "$held" = 1 ] && echo "file guard-posts.txt held"
        echo "tap F3"
        echo "tap DOWN"
        echo "tap DOWN"
        for k in $(seq 1 400); do
            echo "player at $((100 + 2 * k)) 200 30"
            echo "tap ENTER"
        done
        echo "wait 60s"
    } >"$out"
}
make_scenario 0 "$work/free.scn"
make_scenario 1 "$work/held.scn"

# Whole, valid post lines of a file; -1 when the file is missing.
records() {
    [ -f "$1" ] || { echo -1; return; }
    grep -cE '^0x[0-9a-f]{16} -?[0-9]+\.[0-9]{2} -?[0-9]+\.[0-9]{2} -?[0-9]+\.[0-9]{2} -?[0-9]+\.[0-9]{3} [0-9]+$' "$1" || true
}

damaged=0
inside=0  # kills that left a temporary: inside a save, or after a refused replace
for t in $(seq 1 "$trials"); do
    game="$work/game-$t"
    mkdir -p "$game/Wardkeep"
    cp "$work/base.txt" "$game/Wardkeep/guard-posts.txt"
    variant=free
    [ $((t % 2)) = 0 ] && variant=held
    # From 1.5 s to about 7 s after the start, in steps that fall at other
    # points of a save each time.
    delay=$(awk -v t="$t" 'BEGIN { printf "%.3f", 1.5 + (t * 0.237) % 5.5 }')
    "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$work/$variant.scn")" \
        --game "$(windows_path "$game")" >"$game/out.txt" 2>"$game/err.txt" &
    pid=$!
    sleep "$delay"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true

    save="$game/Wardkeep/guard-posts.txt"
    read_from=$save
    n=$(records "$save")
    if [ "$n" -le 0 ]; then
        read_from="$save.tmp"
        n=$(records "$save.tmp")
    fi
    lines=$(cat "$read_from" 2>/dev/null | grep -c '' || true)
    placed=$(cat "$game/Wardkeep.log" 2>/dev/null | grep -c 'Guard posted here' || true)
    left=""
    if [ -f "$save.tmp" ]; then
        left=", a temporary left behind"
        inside=$((inside + 1))
    fi
    if [ "$n" -lt $posts ] || { [ "$read_from" = "$save" ] && [ "$lines" != "$n" ]; }; then
        damaged=$((damaged + 1))
        echo "DAMAGED trial $t ($variant, killed at ${delay}s): $n posts read from $(basename "$read_from")"
    else
        echo "trial $t ($variant, killed at ${delay}s): $placed posts placed, $n read back$left"
        drop_passed "$game"
    fi
done
echo "$trials trials ($inside left a temporary), $damaged damaged files"
[ "$damaged" = 0 ] || fail "$damaged of $trials trials damaged guard-posts.txt"

# Runs after other runs: what a later run loads is asked of the module itself,
# by a run that places one more post and says how many it has.
# Each count places its post somewhere new: a post beside another is refused.
count_scenario() {
    local counts
    counts=$(($(find "$work" -maxdepth 1 -name 'count-*.scn' | wc -l) + 1))
    printf 'player at 100 200 30 heading 90\nwait 1s\ntap F3\ntap DOWN\ntap DOWN\nplayer at %d 9000 30\ntap ENTER\nwait 2s\n' \
        $((counts * 50)) >"$work/count-$counts.scn"
    echo "$work/count-$counts.scn"
}
# run_scenario <game> <scenario> [seconds before kill -9]
run_scenario() {
    "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$2")" \
        --game "$(windows_path "$1")" >>"$1/out.txt" 2>>"$1/err.txt" &
    local pid=$!
    if [ -n "${3:-}" ]; then
        sleep "$3"
        kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
}
# The posts a run of the module finds in the game folder (-1: none said).
# A run that wrote no log at all never started the module (Wine, just after
# the kill of the run before, now and then fails a start that early): it
# says nothing of the files, so it is run again, at most twice.
loaded() {
    local tries=0
    while :; do
        rm -f "$1/Wardkeep.log"
        run_scenario "$1" "$(count_scenario)"
        [ -f "$1/Wardkeep.log" ] || [ $tries -ge 2 ] && break
        tries=$((tries + 1))
        echo "(the counting run in $(basename "$1") started no module; run again)" >&2
    done
    local n
    n=$(grep -o 'Guard posted here ([0-9]* posts)' "$1/Wardkeep.log" 2>/dev/null | tail -n 1 | grep -o '[0-9]*' || true)
    echo $((${n:--0} - 1))
}
run_damaged=0
run_lost=0
# check <what> <game> <posts saved before the kill>: the next run must load
# them, or them and the one save the kill cut.
check() {
    local n want=$3
    n=$(loaded "$2")
    if [ "$n" -lt "$want" ] || [ "$n" -gt $((want + 1)) ]; then
        run_damaged=$((run_damaged + 1))
        [ "$n" -lt "$want" ] && run_lost=$((run_lost + want - n))
        echo "DAMAGED $1: $n posts loaded, $want saved"
    else
        echo "$1: $n posts loaded, $want saved"
    fi
}

# A load from the temporary (the save file missing), then saves, killed at
# moments that fall at the move into place and inside the saves after it.
from_tmp_trials=${WK_KILL_TMP_TRIALS:-12}
for t in $(seq 1 "$from_tmp_trials"); do
    game="$work/from-tmp-$t"
    mkdir -p "$game/Wardkeep"
    cp "$work/base.txt" "$game/Wardkeep/guard-posts.txt.tmp"
    # The first saves after the load: from 1.1 s to about 2.3 s after the start.
    delay=$(awk -v t="$t" 'BEGIN { printf "%.3f", 1.0 + (t * 0.109) % 1.4 }')
    how=""
    if [ $((t % 2)) = 0 ]; then
        # Every other trial dies the moment the temporary is cut below its
        # size (a save writing over the only copy), if that ever happens.
        "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$work/free.scn")" \
            --game "$(windows_path "$game")" >>"$game/out.txt" 2>>"$game/err.txt" &
        pid=$!
        full=$(stat -c %s "$work/base.txt")
        deadline=$(awk -v d="$delay" -v now="$(date +%s.%N)" 'BEGIN { printf "%.3f", now + d }')
        while kill -0 "$pid" 2>/dev/null; do
            size=$(stat -c %s "$game/Wardkeep/guard-posts.txt.tmp" 2>/dev/null || echo "$full")
            [ "$size" -lt "$full" ] && { how=" (the temporary cut)"; break; }
            awk -v end="$deadline" -v now="$(date +%s.%N)" 'BEGIN { exit !(now >= end) }' && break
        done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    else
        run_scenario "$game" "$work/free.scn" "$delay"
    fi
    placed=$(grep -c 'Guard posted here' "$game/Wardkeep.log" 2>/dev/null || true)
    before=$run_damaged
    check "from the temporary, killed at ${delay}s$how" "$game" $((posts + placed))
    [ "$run_damaged" = "$before" ] && drop_passed "$game"
done

# Three posts saved; a run whose last save is refused (the file held) places
# a fourth, which waits in the temporary.
refused_run() {
    mkdir -p "$1/Wardkeep"
    head -n 3 "$work/base.txt" >"$1/Wardkeep/guard-posts.txt"
    run_scenario "$1" "$work/held-small.scn"
}
{
    echo "player at 100 200 30 heading 90"
    echo "wait 1s"
    echo "file guard-posts.txt held"
    echo "tap F3"
    echo "tap DOWN"
    echo "tap DOWN"
    echo "tap ENTER"
    echo "wait 1s"
} >"$work/held-small.scn"
printf 'player at 100 200 30 heading 90\nwait 2s\n' >"$work/nothing.scn"
game="$work/refused-nothing"
refused_run "$game"
run_scenario "$game" "$work/nothing.scn"
check "refused last save, then a run that places nothing" "$game" 4
game="$work/refused-post"
refused_run "$game"
check "refused last save, then a run that places a post" "$game" 4
check "... and the run after it" "$game" 5
game="$work/deleted"
refused_run "$game"
rm -f "$game/Wardkeep/guard-posts.txt"
check "save deleted with a temporary beside it" "$game" 4
echo "runs after runs: $((from_tmp_trials + 4)) checks, $run_damaged damaged, $run_lost posts lost"
[ "$run_damaged" = 0 ] || fail "$run_damaged checks of runs after runs failed"
drop_passed "$work"
echo ok
