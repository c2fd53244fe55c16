#!/bin/bash
# wardkeep-game.exe --scenario FILE.scn run by hand as the README writes it,
# without --game or --assets, from the root of the tree. Each run plays in a
# game folder of its own, also when Wine gives two runs the same process id
# (it does when its server has gone in between, so the server is let go
# before each run; CTest runs this test alone for that), and draws with the
# shipped pictures unless told --no-assets.
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder scenario_by_hand)
cd "$root"
cat >"$work/banner.scn" <<'SCN'
frames 5
expect image banner
SCN

folders=()
trap 'for f in "${folders[@]}"; do rm -rf "$f"; done' EXIT

# play <name> <scenario file> [options...]: one run with a fresh server;
# leaves its exit status, process id and game folder in <name>.*
play() {
    local name=$1 scn=$2 status=0
    shift 2
    wineserver -w
    "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$scn" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
        status=$?
    echo "$status" >"$work/$name.status"
    sed -n 's/^# process id: //p' "$work/$name.out" >"$work/$name.pid"
    sed -n 's/^# game folder: //p' "$work/$name.out" | tr -d '\r' >"$work/$name.folder"
    local folder
    folder=$(winepath -u "$(cat "$work/$name.folder")" 2>/dev/null || true)
    [ -n "$folder" ] && folders+=("$folder")
}

passed() {
    [ "$(cat "$work/$1.status")" = 0 ] && tail -n 1 "$work/$1.out" | grep -qE '^[1-9][0-9]* passed, 0 failed$'
}

show() {
    cat "$work/$1.out" >&2
    grep -v '^ALSA lib ' "$work/$1.err" >&2 || true
}

scn=tests/scenarios/files_first_start.scn
play first "$scn"
play second "$scn"
passed first || { show first; fail "the first run of $scn failed"; }
passed second || { show second; fail "the second run of $scn failed (the first run's game folder?)"; }
[ "$(cat "$work/first.folder")" != "$(cat "$work/second.folder")" ] ||
    fail "both runs played in $(cat "$work/first.folder")"
if [ "$(cat "$work/first.pid")" = "$(cat "$work/second.pid")" ]; then
    echo "both runs had process id $(cat "$work/first.pid"), each its own game folder"
else
    echo "note: the runs had process ids $(cat "$work/first.pid") and $(cat "$work/second.pid")"
fi

play pictures "$work/banner.scn"
passed pictures || { show pictures; fail "without --assets the banner was not drawn with the shipped picture"; }
play no_pictures "$work/banner.scn" --no-assets
grep -q '^FAIL image banner' "$work/no_pictures.out" || { show no_pictures; fail "--no-assets still drew the banner"; }
echo ok
