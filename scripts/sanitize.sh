#!/bin/bash
# The native tests again under AddressSanitizer with UndefinedBehaviorSanitizer
# (unit tests and scenarios), and the keyboard tests under ThreadSanitizer.
#   WK_ASAN_BUILD_DIR  (default: build-asan)   WK_TSAN_BUILD_DIR  (default: build-tsan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asan=$(realpath -m "${WK_ASAN_BUILD_DIR:-$root/build-asan}")
tsan=$(realpath -m "${WK_TSAN_BUILD_DIR:-$root/build-tsan}")
jobs=$(nproc)

cmake -S "$root" -B "$asan" -G Ninja -DWK_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S "$root" -B "$tsan" -G Ninja -DWK_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$asan" -j"$jobs" >"$asan/build.log" 2>&1 || { tail -n 60 "$asan/build.log"; exit 1; }
cmake --build "$tsan" -j"$jobs" --target keys_thread_test >"$tsan/build.log" 2>&1 || { tail -n 60 "$tsan/build.log"; exit 1; }
# Said only when there was something to build.
for b in "$asan" "$tsan"; do
    steps=$(grep -c '^\[[1-9][0-9]*/' "$b/build.log" || true)
    [ "$steps" = 0 ] || echo "sanitize: built $b ($steps steps)"
done

status=0
echo "sanitize: native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$asan" --output-on-failure -j"$jobs" >"$asan/ctest.log" 2>&1 || status=1
tail -n 3 "$asan/ctest.log"
[ $status = 0 ] || grep -E "\(Failed\)|\(SEGFAULT\)|Not Run|Timeout" "$asan/ctest.log" | head -n 30

echo "sanitize: keyboard tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 "$tsan/tests/keys_thread_test" --gtest_brief=1 || status=1
exit $status
