#!/bin/bash
# The player quits with the module loaded: from the moment the process
# begins to end, no call reaches the host (the test bed's host notes every
# call it gets after that and writes them out last), and Wardkeep.log gets no
# further line. Unloaded first with FreeLibrary, the module still takes both
# registrations back, and nothing reaches the host at the end either. Game
# threads that start and end while it is loaded change nothing. Last, Wine's
# call trace shows that the DLL's entry point, entered as the process ends,
# calls nothing at all (no free, no lock of the C runtime).
source "$(dirname "$0")/wine_env.sh" "$@"

for variant in exit unload; do
    work=$(fresh_folder "exit-$variant")
    record="$work/exit-record.txt"
    options=(--game "$work/game" --frames 5 --threads 4 --exit-record "$record")
    [ "$variant" = exit ] || options+=(--unload)
    run_game "$work/report.txt" "${options[@]}"
    report="$work/report.txt"
    log="$work/game/Wardkeep.log"

    [ -f "$record" ] || fail "$variant: the host wrote no record of the process exit"
    expect_count "$record" '^host calls at process exit: 0$' 1
    expect_count "$record" '^host call at process exit: ' 0

    expect_count "$report" '^threads: 4 of 4 started and ended$' 1
    expect_count "$report" '^frames: 5$' 1
    calls=$(grep '^host call: ' "$report" | tr '\n' ';')
    want="host call: keyboardHandlerRegister;host call: scriptRegister;"
    [ "$variant" = exit ] || want+="host call: keyboardHandlerUnregister;host call: scriptUnregister;"
    [ "$calls" = "$want" ] || fail "$variant: host calls $calls"

    # The two lines of a good start, and nothing from the threads or the end.
    expect_count "$log" 'wardkeep: loaded' 1
    expect_count "$log" 'wardkeep: ready' 1
    expect_count "$log" '.' 2
    echo "$variant: ok"
done

work=$(fresh_folder exit-trace)
WINEDEBUG=+relay "$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --dll "$WK_WIN_BUILD/Wardkeep.dll" \
    --game "$work/game" --frames 3 --report "$work/report.txt" >"$work/out.txt" 2>"$work/trace.txt" ||
    fail "wardkeep-game.exe under the call trace failed"
# Wine's lines: "<thread>:Call PE DLL (... L"Wardkeep.dll",reason=PROCESS_DETACH,res=<reserved>)",
# then that thread's calls, then its "<thread>:Ret  PE DLL (...".
awk '
    /:Call PE DLL .*"Wardkeep.dll",reason=PROCESS_DETACH,res=/ && !/res=0+\)/ {
        split($0, p, ":"); thread = p[1]; inside = 1; entered++; next
    }
    inside && index($0, thread ":Ret  PE DLL") == 1 { inside = 0; next }
    inside && index($0, thread ":Call ") == 1 { print "called: " $0; calls++ }
    END {
        if (entered != 1) { print "entered at process exit " entered + 0 " times"; exit 1 }
        exit calls > 0
    }' "$work/trace.txt" >"$work/calls.txt" || {
    head -n 20 "$work/calls.txt" >&2
    fail "the DLL did work while the process ended"
}
echo "trace: ok"
