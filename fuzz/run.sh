#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds each (default 10),
# starting from its seed corpus, and prints how many inputs each ran.
# Findings land in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
build=${WK_FUZZ_BUILD:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DWK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
mkdir -p "$build/findings"
# The libraries are built with recoverable UB checks; make any report a
# finding instead of a line in the log.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
status=0
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  seeds=fuzz/corpus/${name#fuzz_}
  # A target whose seeds are gone from the tree is a left-over binary of a
  # target that no longer exists: the build folder keeps old outputs.
  [ -d "$seeds" ] || continue
  work="$build/corpus/${name#fuzz_}"
  mkdir -p "$work"
  # The text files' parsers get short inputs, which run fast and leave the
  # mutations room (a file's many lines are alike); the memory images and
  # fuzz_ui_sizes_long, whose seeds are many kilobytes, may grow to 64 KB.
  case $name in
    fuzz_posts | fuzz_hires | fuzz_keys | fuzz_ui_sizes | fuzz_text_file) max_len=4096 ;;
    *) max_len=65536 ;;
  esac
  if ! "$target" -max_len="$max_len" -max_total_time="$secs" -artifact_prefix="$build/findings/$name-" -print_final_stats=1 \
      "$work" "$seeds" 2>"$build/findings/$name.log"; then
    echo "fuzz: FAIL $name: see $build/findings/$name.log"
    status=1
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/findings/$name.log" | tail -n 1)
    echo "fuzz: pass $name: ${runs:-?} runs in ${secs}s (inputs up to $max_len bytes), nothing found"
  fi
done
exit $status
