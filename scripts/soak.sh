#!/bin/bash
# The long run: builds wardkeep-soak in the native build folder and runs the
# whole module in the simulated game for [frames] frames (default 1000000)
# with a busy world from [seed] (default 1). Prints the figures; exits
# non-zero when an invariant broke.
#   WK_BUILD_DIR  native build folder (default: build)
set -euo pipefail
frames=${1:-1000000}
seed=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${WK_BUILD_DIR:-$root/build}")
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target wardkeep-soak >/dev/null
exec "$build/sim/wardkeep-soak" "$frames" "$seed"
