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

# A run's build folders take about 2.5 GB; say so up front when the disk
# has less, rather than leave a later "No space left on device" to explain.
free_mb=$(df -Pm . | awk 'NR == 2 { print $4 }')
if [ -n "$free_mb" ] && [ "$free_mb" -lt 3000 ]; then
    echo "test: only $free_mb MB free on this disk; a whole run needs about 2.5 GB"
fi

status=0
# Each step ends with one line: "<step>: pass" or "<step>: FAIL".
step() {
    local name=$1
    shift
    if "$@"; then
        echo "$name: pass"
    else
        echo "$name: FAIL"
        status=1
    fi
}
step sanitize scripts/sanitize.sh
echo "test: each fuzz target for a few seconds"
step fuzz fuzz/run.sh "${WK_FUZZ_SECONDS:-5}"
echo "test: unit tests, scenarios, DLL and Wine tests"
step ctest ctest --test-dir "$WK_BUILD_DIR" --output-on-failure -j"$(nproc)"
exit $status
