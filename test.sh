#!/bin/bash
# Builds the native and the Windows builds (installing missing tools on
# Debian 12) and runs every test through CTest: unit tests, scenarios, and
# the DLL and Wine tests of the Windows build.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
wk_setup
exec ctest --test-dir "$WK_BUILD_DIR" --output-on-failure -j"$(nproc)"
