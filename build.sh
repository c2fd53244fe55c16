#!/bin/bash
# Builds everything (installing missing tools on Debian 12), lays out dist/
# (the stripped Wardkeep.dll and its data folder Wardkeep/), packs the
# player's archive dist/Wardkeep-<version>.zip and plays the demo: the module
# in the simulated game at three window sizes, its screenshots and logs in
# dist/demo/. Last, a short smoke run of the DLL itself in the simulated game
# under Wine. compile_commands.json at the root is the native build's, for
# editors.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
source scripts/wine.sh
wk_setup
# A relative link, so that the tree can be moved or mounted elsewhere.
ln -sfn "$(realpath -m --relative-to="$WK_ROOT" "$WK_BUILD_DIR")/compile_commands.json" "$WK_ROOT/compile_commands.json"
echo "build: compile_commands.json -> $WK_BUILD_DIR/compile_commands.json (and $WK_WIN_BUILD_DIR/compile_commands.json)"

dist="$WK_ROOT/dist"
mkdir -p "$dist"
# An earlier release's archive would sit beside this one's and be taken for it.
rm -rf "$dist/Wardkeep" "$dist"/Wardkeep-*.zip
if [ -d "$WK_ROOT/assets/Wardkeep" ]; then
    cp -r "$WK_ROOT/assets/Wardkeep" "$dist/Wardkeep"
    echo "build: $dist/Wardkeep/"
fi
scripts/release.sh "$WK_WIN_BUILD_DIR" "$dist"

echo "== demo"
scripts/demo.sh "$dist/demo" "$WK_BUILD_DIR"
echo "build: screenshots: $dist/demo/<size>-<what>.png"
echo "build: logs: $dist/demo/<size>-Wardkeep.log, runs: $dist/demo/<size>-run.txt"

# The game folder as a player would lay it out: the DLL and its data folder.
game="$WK_WIN_BUILD_DIR/play/scripts"
rm -rf "$WK_WIN_BUILD_DIR/play"
mkdir -p "$game"
cp -r "$dist/Wardkeep.dll" "$dist/Wardkeep" "$game/"
wk_wine_env "$WK_BUILD_DIR"
wk_ensure_prefix
echo "== smoke run under Wine"
report="$WK_WIN_BUILD_DIR/play/report.txt"
"$WK_WINE" "$WK_WIN_BUILD_DIR/wardkeep-game.exe" --game "$game" --frames 60 --unload --report "$report"
if grep -q 'wardkeep: ready' "$game/Wardkeep.log" && grep -q '^unload: .*: ok$' "$report"; then
    echo "build: smoke run: the DLL loaded, passed its game check and unloaded under Wine"
else
    echo "build: smoke run: the DLL did not get ready or did not unload under Wine:" >&2
    cat "$report" "$game/Wardkeep.log" >&2
    exit 1
fi
echo "build: smoke run report: $report, log: $game/Wardkeep.log"
