#!/bin/bash
# Builds the native and the Windows builds (installing missing tools on
# Debian 12) and runs every test: the native tests again under the address,
# undefined-behaviour and thread sanitizers, each fuzz target for a few
# seconds, and last, through CTest, the unit tests, scenarios, and the DLL and
# Wine tests of the Windows build. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
wk_setup

status=0
scripts/sanitize.sh || status=1
echo "test: each fuzz target for a few seconds"
fuzz/run.sh "${WK_FUZZ_SECONDS:-5}" || status=1
echo "test: unit tests, scenarios, DLL and Wine tests"
ctest --test-dir "$WK_BUILD_DIR" --output-on-failure -j"$(nproc)" || status=1
exit $status
