#!/bin/bash
# A play-through against the real Wardkeep.dll under Wine, in real time,
# across two runs of the game (two processes, so two process ids) in one
# game folder.
#   First run: the player hires two bodyguards from the menu and places a
#   guard post where he stands; then the game ends.
#   Second run: the module finds both save files; after the start delay it
#   makes both bodyguards again, one at a time, beside the player across
#   town, and mans the post once the player walks over to it.
# Both logs are printed at the end: they tell what happened.
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder playthrough)
game="$work/game"
people='wardkeep::mods::people'

# The second run must get another process id: Wine hands ids out afresh
# once its server has gone, so keep one up across both runs.
wineserver -p10 2>/dev/null || true

play() {
    local run=$1
    "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$work/$run.scn")" \
        --game "$(windows_path "$game")" --assets "$(windows_path "$root/assets/Wardkeep")" \
        >"$work/$run.out" 2>"$work/$run.err" || {
        cat "$work/$run.out" >&2
        grep -v '^ALSA lib ' "$work/$run.err" >&2
        fail "$run failed"
    }
    cp "$game/Wardkeep.log" "$work/$run.log"
    sed -n 's/^# process id: //p' "$work/$run.out"
}

cat >"$work/run1.scn" <<'EOF'
# The first run: two bodyguards hired, then a post placed where the player stands.
file bodyguards.txt missing
file guard-posts.txt missing
player at 100 200 30 heading 90
wait 1s
tap F3
tap ENTER
wait 1s
tap ENTER
wait 1s
expect notice "Bodyguard 1 of 7 hired" count 1
expect notice "Bodyguard 2 of 7 hired" count 1
tap DOWN
tap DOWN
tap ENTER
wait 1s
expect notice "Guard posted here (1 posts)" count 1
expect log INFO wardkeep::mods::people "mod menu: guard post: manned" post=0 count 1
tap F3
frames 2
expect peds spawned alive count 3
EOF

cat >"$work/run2.scn" <<'EOF'
# The second run: the player starts 300 away from his post.
player at 400 200 30 heading 90
wait 9s
expect no log * * "mod menu: bodyguard made again"
wait 6s
expect log INFO wardkeep::mods::people "mod menu: bodyguard made again" at=0 count 1
expect log INFO wardkeep::mods::people "mod menu: bodyguard made again" at=1 count 1
expect no log * * "mod menu: bodyguard taken back"
expect no log * * "mod menu: guard post: manned"
expect peds spawned alive in-group count 2
# He walks over to the post.
player at 100 205 30
wait 5s
expect log INFO wardkeep::mods::people "mod menu: guard post: manned" post=0 count 1
expect peds spawned alive count 3
EOF

pid1=$(play run1)
cp "$game/Wardkeep/bodyguards.txt" "$work/bodyguards-run1.txt"
cp "$game/Wardkeep/guard-posts.txt" "$work/guard-posts-run1.txt"
pid2=$(play run2)

echo "=== first run (process $pid1): Wardkeep.log"
cat "$work/run1.log"
echo "=== second run (process $pid2): Wardkeep.log"
cat "$work/run2.log"
echo "==="
grep -hE '^(PASS|FAIL) ' "$work/run1.out" "$work/run2.out"

[ -n "$pid1" ] && [ -n "$pid2" ] || fail "no process ids reported"
[ "$pid1" != "$pid2" ] || fail "both runs had process id $pid1"

# The save files: two hires of the first run's process, then of the second's;
# the post as placed, untouched by the second run.
records() { awk '{ print $1, $2, $3 }' "$1" | tr '\n' ';'; }
want1="0x338c29cb996d7d58 0 $pid1;0x338c29cb996d7d58 0 $pid1;"
[ "$(records "$work/bodyguards-run1.txt")" = "$want1" ] ||
    fail "bodyguards.txt after the first run: $(cat "$work/bodyguards-run1.txt")"
want2="0x338c29cb996d7d58 0 $pid2;0x338c29cb996d7d58 0 $pid2;"
[ "$(records "$game/Wardkeep/bodyguards.txt")" = "$want2" ] ||
    fail "bodyguards.txt after the second run: $(cat "$game/Wardkeep/bodyguards.txt")"
[ "$(cat "$work/guard-posts-run1.txt")" = "0x338c29cb996d7d58 100.00 200.00 30.00 90.000 0" ] ||
    fail "guard-posts.txt: $(cat "$work/guard-posts-run1.txt")"
cmp -s "$work/guard-posts-run1.txt" "$game/Wardkeep/guard-posts.txt" || fail "the second run changed guard-posts.txt"

# The log lines the story hangs on.
expect_count "$work/run1.log" " INFO wardkeep::mods: wardkeep words=\"Bodyguard [12] of 7 hired\"$" 2
expect_count "$work/run1.log" " INFO $people: mod menu: guard post: manned post=0$" 1
expect_count "$work/run2.log" " INFO $people: mod menu: bodyguard made again at=[01]$" 2
expect_count "$work/run2.log" " INFO $people: mod menu: guard post: manned post=0$" 1
expect_count "$work/run2.log" 'mod menu: bodyguard taken back' 0

# Seconds since the epoch of a log line's stamp (2024-05-01T12:00:00.123456Z).
stamp() {
    local t
    t=$(grep -m 1 -E -- "$2" "$1" | cut -d ' ' -f 1)
    [ -n "$t" ] || fail "$1: no line matching '$2'"
    echo "$(date -u -d "${t:0:10} ${t:11:8}" +%s).${t:20:6}"
}
ready=$(stamp "$work/run2.log" 'wardkeep: ready')
first=$(stamp "$work/run2.log" 'bodyguard made again at=0')
second=$(stamp "$work/run2.log" 'bodyguard made again at=1')
manned=$(stamp "$work/run2.log" 'guard post: manned')
gaps=$(awk -v r="$ready" -v a="$first" -v b="$second" -v m="$manned" \
    'BEGIN { printf "%.3f %.3f %.3f", a - r, b - a, m - r }')
read -r delay apart manned_after <<<"$gaps"
echo "second run: first bodyguard made again ${delay}s after ready, the second ${apart}s later; post manned at ${manned_after}s"
awk -v d="$delay" 'BEGIN { exit !(d >= 10) }' || fail "the first make-again came ${delay}s after ready, before the 10 s delay"
awk -v d="$apart" 'BEGIN { exit !(d >= 3) }' || fail "the two make-agains came ${apart}s apart, less than 3 s"
awk -v d="$manned_after" 'BEGIN { exit !(d >= 15) }' || fail "the post was manned ${manned_after}s after ready, before the player came near"
echo ok
