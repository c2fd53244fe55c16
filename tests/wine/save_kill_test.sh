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
    fi
done
echo "$trials trials ($inside left a temporary), $damaged damaged files"
[ "$damaged" = 0 ] || fail "$damaged of $trials trials damaged guard-posts.txt"
echo ok
