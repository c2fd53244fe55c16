#!/bin/bash
# The unit test binaries run by hand: each passes whole, shuffled and with a
# filter of several tests, and the shared main reports a failing or dying
# test as gtest would and fails the run, writes the XML or JSON report that
# --gtest_output asks for (and refuses any other), and runs only its shard of
# GTEST_TOTAL_SHARDS.
# usage: test_main_test.sh <native build dir>
set -u
tests=$(cd "$1/tests" && pwd)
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

# The XML report: valid XML, every test in it, the failures with their text.
xml=$(mktemp -d)
trap 'rm -rf "$xml"' EXIT
"$check" --gtest_also_run_disabled_tests --gtest_output="xml:$xml/failing.xml" >/dev/null 2>&1 &&
    fail "failing tests with --gtest_output, yet the run passed"
xmllint --noout "$xml/failing.xml" || fail "failing.xml is not valid XML: $(cat "$xml/failing.xml")"
[ "$(grep -c '<testcase ' "$xml/failing.xml")" = 4 ] || fail "four test cases wanted: $(cat "$xml/failing.xml")"
[ "$(grep -c '<failure ' "$xml/failing.xml")" = 2 ] || fail "two failures wanted: $(cat "$xml/failing.xml")"
grep -q 'failing on purpose' "$xml/failing.xml" || fail "the failure's message is not in the report"
grep -q '<testsuites tests="4" failures="2"' "$xml/failing.xml" || fail "the totals: $(head -n 3 "$xml/failing.xml")"
(cd "$xml" && "$check" --gtest_output=xml:reports/ >/dev/null 2>&1) || fail "passing tests with --gtest_output failed"
xmllint --noout "$xml/reports/test_main_check.xml" || fail "no valid reports/test_main_check.xml"
grep -q '<testsuites tests="2" failures="0"' "$xml/reports/test_main_check.xml" ||
    fail "the totals: $(head -n 3 "$xml/reports/test_main_check.xml")"

# The JSON report: the same tests and failures, as gtest writes them.
"$check" --gtest_also_run_disabled_tests --gtest_output="json:$xml/failing.json" >/dev/null 2>&1 &&
    fail "failing tests with a JSON report, yet the run passed"
python3 - "$xml/failing.json" <<'PY' || fail "failing.json: $(cat "$xml/failing.json" 2>&1)"
import json, sys
r = json.load(open(sys.argv[1]))
tests = [t for s in r["testsuites"] for t in s["testsuite"]]
failed = [t["name"] for t in tests if t.get("failures")]
assert (r["tests"], r["failures"], len(tests)) == (4, 2, 4), (r["tests"], r["failures"], len(tests))
assert sorted(failed) == ["DISABLED_DiesOnPurpose", "DISABLED_FailsOnPurpose"], failed
assert any("failing on purpose" in f["failure"] for t in tests for f in t.get("failures", []))
PY
(cd "$xml" && "$check" --gtest_output=json:reports/ >/dev/null 2>&1) || fail "passing tests with a JSON report failed"
grep -q '"failures": 0' "$xml/reports/test_main_check.json" || fail "no passing reports/test_main_check.json"
out=$("$check" --gtest_output=yaml:"$xml/r.yaml" 2>&1) && fail "a report format it cannot write was accepted"
grep -q 'only xml\[:FILE\] and json\[:FILE\]' <<<"$out" || fail "the refusal does not say why: $out"

# Sharding: three shards of a binary run every test exactly once between them.
sharded=$tests/start_up_test
all=$("$sharded" --gtest_brief=0 2>&1 | sed -n 's/^\[       OK \] \([^ ]*\) .*/\1/p' | sort)
shards=$(for i in 0 1 2; do
    GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=$i GTEST_SHARD_STATUS_FILE="$xml/status-$i" "$sharded" 2>&1 |
        sed -n 's/^\[       OK \] \([^ ]*\) .*/\1/p'
    [ -f "$xml/status-$i" ] || echo "no status file for shard $i"
done | sort)
[ -n "$all" ] && [ "$shards" = "$all" ] || fail "three shards ran other tests than the whole run:
$(diff <(echo "$all") <(echo "$shards"))"
GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=3 "$sharded" >/dev/null 2>&1 && fail "shard 3 of 3 was accepted"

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
