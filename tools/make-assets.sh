#!/bin/sh
# Builds the asset generator in its own build folder and writes assets/Wardkeep.
# Extra arguments go to the generator (for example --preview /tmp/preview.png).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-make-assets"
cmake -S "$root/tools" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
# Start from an empty folder so that a picture dropped from the list does not linger.
rm -rf "$root/assets/Wardkeep"
"$build/wardkeep-make-assets" --out "$root/assets/Wardkeep" "$@"
