#!/bin/bash
# Wardkeep.dll in the simulated game: the "loaded" event, naming the release,
# opens a Wardkeep.log emptied at start, the last run's log is kept as
# Wardkeep-previous.log (over two runs), the host's log gets the start line
# once, and the keyboard handler and the script main are registered by this
# copy. With and without a game image, since the start line must not depend
# on the game check.
source "$(dirname "$0")/wine_env.sh" "$@"
root=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1)

for variant in game no-game; do
    work=$(fresh_folder "start-$variant")
    game="$work/Game Folder/scripts"
    mkdir -p "$game"
    printf 'a line from an earlier run\r\nanother\n' >"$game/Wardkeep.log"
    printf 'the run before that\n' >"$game/Wardkeep-previous.log"
    options=(--game "$game" --frames 3)
    [ "$variant" = game ] || options+=(--no-game)
    run_game "$work/report.txt" "${options[@]}"
    report="$work/report.txt"
    log="$game/Wardkeep.log"

    [ -f "$log" ] || fail "$variant: no Wardkeep.log in $game"
    dir=$(windows_path "$game")
    first=$(head -n 1 "$log")
    stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z'
    [[ "$first" =~ ^${stamp}\ \ INFO\ wardkeep:\ (.*)$ ]] || fail "$variant: first line: $first"
    rest=${BASH_REMATCH[1]}
    want="wardkeep: loaded dir=$dir hook=0x000001 version=$version"
    [ "$rest" = "$want" ] || fail "$variant: first line ends '$rest', want '$want'"
    # The stamp is UTC now, not some fixed or local time.
    logged=$(date -u -d "$(cut -c1-19 <<<"$first" | tr T ' ')" +%s)
    now=$(date -u +%s)
    [ $((now - logged)) -ge 0 ] && [ $((now - logged)) -lt 120 ] || fail "$variant: stamp $first is not now"
    grep -q 'earlier run' "$log" && fail "$variant: Wardkeep.log was not emptied at start"
    if grep -q $'\r' "$log"; then fail "$variant: carriage return in Wardkeep.log"; fi
    expect_count "$log" 'wardkeep: loaded' 1
    [ "$(cat "$game/Wardkeep-previous.log")" = $'a line from an earlier run\r\nanother' ] ||
        fail "$variant: Wardkeep-previous.log is not the earlier run's log: $(cat "$game/Wardkeep-previous.log")"

    expect_count "$report" '^host log: Wardkeep: started \(Wardkeep\.log has the details\)$' 1
    expect_count "$report" '^host log: ' 1
    expect_count "$report" '^frames: 3$' 1
    expect_count "$report" '^script registered by: first$' 1
    calls=$(grep '^host call: ' "$report" | tr '\n' ';')
    [ "$calls" = "host call: keyboardHandlerRegister;host call: scriptRegister;" ] || fail "$variant: host calls $calls"

    # The game started again: this run's log becomes the previous one.
    cp "$log" "$work/first-run.log"
    run_game "$work/report-2.txt" "${options[@]}"
    cmp -s "$work/first-run.log" "$game/Wardkeep-previous.log" || fail "$variant: the second run did not keep the first's log"
    expect_count "$log" 'wardkeep: loaded' 1
    echo "$variant: ok"
done
