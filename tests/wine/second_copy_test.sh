#!/bin/bash
# A second copy of Wardkeep.dll, loaded from another folder into the same
# process, finds the first copy's mutex and stays idle: no log file of its
# own, no registration, no second start line.
source "$(dirname "$0")/wine_env.sh" "$@"

work=$(fresh_folder second-copy)
run_game "$work/report.txt" --game "$work/one" --second "$work/two" --frames 3
report="$work/report.txt"

expect_count "$report" '^load: .*\\two\\Wardkeep\.dll: ok$' 1
[ -f "$work/one/Wardkeep.log" ] || fail "the first copy wrote no Wardkeep.log"
[ ! -e "$work/two/Wardkeep.log" ] || fail "the idle copy made a Wardkeep.log"
expect_count "$work/one/Wardkeep.log" 'wardkeep: loaded' 1
expect_count "$report" '^script registered by: first$' 1
expect_count "$report" '^host call: scriptRegister$' 1
expect_count "$report" '^host call: keyboardHandlerRegister$' 1
expect_count "$report" '^host call: ' 2
expect_count "$report" '^host log: Wardkeep: started \(Wardkeep\.log has the details\)$' 1
echo ok
