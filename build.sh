#!/bin/bash
# Builds everything (installing missing tools on Debian 12), lays out dist/
# (Wardkeep.dll and its data folder Wardkeep/), packs the player's archive
# dist/Wardkeep-<version>.zip and runs the module: the DLL in the simulated
# game under Wine, printing the game's report and the module's Wardkeep.log.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
source scripts/wine.sh
wk_setup

dist="$WK_ROOT/dist"
mkdir -p "$dist"
cp "$WK_WIN_BUILD_DIR/Wardkeep.dll" "$dist/Wardkeep.dll"
rm -rf "$dist/Wardkeep"
echo "build: $dist/Wardkeep.dll"
if [ -d "$WK_ROOT/assets/Wardkeep" ]; then
    cp -r "$WK_ROOT/assets/Wardkeep" "$dist/Wardkeep"
    echo "build: $dist/Wardkeep/"
fi
scripts/release.sh "$WK_WIN_BUILD_DIR" "$dist"

# The game folder as a player would lay it out: the DLL and its data folder.
game="$WK_WIN_BUILD_DIR/play/scripts"
rm -rf "$WK_WIN_BUILD_DIR/play"
mkdir -p "$game"
cp -r "$dist/Wardkeep.dll" "$dist/Wardkeep" "$game/"
wk_wine_env "$WK_BUILD_DIR"
wk_ensure_prefix
echo "== wardkeep-game.exe report"
"$WK_WINE" "$WK_WIN_BUILD_DIR/wardkeep-game.exe" --game "$game" --frames 60 --unload
echo "== $game/Wardkeep.log"
cat "$game/Wardkeep.log"
