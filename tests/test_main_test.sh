#!/bin/bash
# The unit test binaries run by hand: each passes whole, shuffled and with a
# filter of several tests, and the shared main reports a failing or dying
# test as gtest would and fails the run.
# usage: test_main_test.sh <native build dir>
set -u
tests="$1/tests"
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

check=$tests/test_main_check
out=$("$check" 2>&1) || fail "test_main_check run whole failed: $out"
grep -q '^\[  PASSED  \] 2 tests\.$' <<<"$out" || fail "test_main_check: two passed tests wanted: $out"
out=$("$check" --gtest_filter='TestMain.*Game' --gtest_shuffle --gtest_repeat=2 2>&1) ||
    fail "test_main_check filtered, shuffled and repeated failed: $out"
[ "$(grep -c '^\[       OK \] TestMain\.' <<<"$out")" = 4 ] || fail "four OK lines wanted: $out"

out=$("$check" --gtest_also_run_disabled_tests 2>&1) && fail "a failing test, yet the run passed: $out"
grep -q 'failing on purpose' <<<"$out" || fail "the failure's message is not shown: $out"
grep -q '^\[  FAILED  \] TestMain.DISABLED_DiesOnPurpose (' <<<"$out" || fail "the dying test is not reported: $out"
grep -q '^killed by signal 6$' <<<"$out" || fail "how the dying test ended is not said: $out"
grep -q '^\[  PASSED  \] 2 tests\.$' <<<"$out" || fail "the passing tests still pass beside failing ones: $out"
grep -q '^2 FAILED TESTS$' <<<"$out" || fail "two failed tests wanted: $out"

# Every unit test binary, whole and shuffled.
for bin in "$tests"/*_test; do
    [ -x "$bin" ] || continue
    listed=$("$bin" --gtest_list_tests | grep -c '^  ')
    out=$("$bin" --gtest_shuffle --gtest_brief=1 2>&1) || { fail "$(basename "$bin") run whole: $out"; continue; }
    grep -q "^\[  PASSED  \] $listed tests\?\.\$" <<<"$out" ||
        fail "$(basename "$bin"): $listed tests listed, not all passed: $out"
done
[ $status = 0 ] && echo ok
exit $status
