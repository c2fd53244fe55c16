#!/bin/bash
# The game window under a real X server (Xvfb): wardkeep-game.exe opens a
# visible game window with a 1280 x 1024 client area and the host's larger
# overlay (class "ViceHookOverlay", 1920 x 1080), both of its own process.
# The real DLL must lay out for the game window and never the overlay: the
# drawing calls of a frame with the menu open and a notice below it are
# held against W = 1280, H = 1024 (one layout unit S = H / 1013), and must
# not fit the overlay's size. The two sizes have different shapes on
# purpose: for the same shape the fractions would not tell them apart.
#
# A Wine server that was started without a display keeps its display-less
# desktop for every later process, so this test has a prefix (and with it
# a server) of its own.
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder window)
command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/setup.sh installs xvfb)"
base_prefix=$WINEPREFIX
export WINEPREFIX="$WK_NATIVE_BUILD/wineprefix-display"
# An earlier run's server may still be about, bound to a display that is gone.
wineserver -w 2>/dev/null || true
wk_ensure_prefix_from "$base_prefix" || fail "no Wine prefix at $WINEPREFIX"

# Xvfb picks a free display itself and says which.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 $xvfb 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb named no display"
export DISPLAY=":$(head -n 1 "$work/display")"

cat >"$work/window.scn" <<'EOF'
player at 100 200 30 heading 90
frames 3
tap F3
tap DOWN
tap ENTER
frames 2
expect block-input 1
expect notice "Next to hire: Elite coast guard"
EOF
out="$work/game.out"
"$WK_WINE" "$WK_WIN_BUILD/wardkeep-game.exe" --scenario "$(windows_path "$work/window.scn")" \
    --game "$(windows_path "$work/game")" --assets "$(windows_path "$root/assets/Wardkeep")" \
    --window 1280x1024 --overlay 1920x1080 --draws "$(windows_path "$work/draws.txt")" >"$out" 2>"$work/game.err" ||
    { cat "$out" >&2; grep -v '^ALSA lib ' "$work/game.err" >&2; fail "the window scenario failed"; }
cat "$out"
expect_count "$out" '^# window: game 1280 x 1024 visible$' 1
expect_count "$out" '^# window: overlay ViceHookOverlay 1920 x 1080 visible$' 1

# fit W H: how the frame's layout fits a window of W x H. One line per
# value, "ok" or "off", then "fits N of M".
fit() {
    awk -v W="$1" -v H="$2" '
        function near(a, b) { d = a - b; return (d < 0 ? -d : d) <= 1e-5 + 1e-4 * (b < 0 ? -b : b) }
        function check(what, got, want) {
            n++
            if (near(got, want)) { fits++; printf "ok  %s %.7g\n", what, got }
            else printf "off %s %.7g, %.7g for %dx%d\n", what, got, want, W, H
        }
        FNR == NR { pw[$1] = $2; ph[$1] = $3; next }
        $1 == "image" && $7 ~ /\\logo\.png$/ { logo_x = $2; logo_y = $3; logo_w = $4; logo_h = $5 }
        $1 == "image" && $7 ~ /\\menu-card\.png$/ { card_x = $2; card_y = $3; card_w = $4; card_h = $5 }
        $1 == "rect" && !box++ { box_x = $2; box_y = $3; box_w = $4; box_h = $5 }
        $1 == "text" { text_x = $2; text_y = $3; text_size = $4; text = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", text) }
        END {
            S = H / 1013
            top = 48 + ph["logo"] + 6
            check("logo left", logo_x, (236 - pw["logo"] / 2) * S / W)
            check("logo top", logo_y, 48 * S / H)
            check("logo width", logo_w, pw["logo"] * S / W)
            check("logo height", logo_h, ph["logo"] * S / H)
            check("card left", card_x, 56 * S / W)
            check("card top", card_y, top * S / H)
            check("card width", card_w, pw["menu-card"] * S / W)
            check("card height", card_h, ph["menu-card"] * S / H)
            y = top + ph["menu-card"] + 24
            check("notice box left", box_x, 56 * S / W)
            check("notice box top", box_y, (y - 16) * S / H)
            check("notice box width", box_w, (28 + length(text) * 18 * 0.56) * S / W)
            check("notice box height", box_h, 32 * S / H)
            check("notice text left", text_x, 70 * S / W)
            check("notice text top", text_y, (y * S - 0.68 * 18 * S) / H)
            check("notice text size", text_size, 18 * S / H)
            printf "fits %d of %d\n", fits, n
        }' "$root/assets/Wardkeep/ui/sizes.txt" "$work/draws.txt"
}

grep -q '^text .* Next to hire: Elite coast guard$' "$work/draws.txt" || { cat "$work/draws.txt" >&2; fail "no notice text drawn"; }
game=$(fit 1280 1024)
echo "against the game window, 1280 x 1024:"
echo "$game"
grep -qx 'fits 15 of 15' <<<"$game" || fail "the menu is not laid out for the 1280 x 1024 game window"
# Against the overlay the heights still fit (they are shares of H/1013 in
# any window); every left edge and width must be off.
overlay=$(fit 1920 1080)
off=$(grep -cE '^off .*(left|width) ' <<<"$overlay" || true)
[ "$off" = 7 ] || { echo "$overlay" >&2; fail "$off of 7 left edges and widths differ from the overlay's layout"; }
echo "against the overlay, 1920 x 1080: all 7 left edges and widths are off"
echo ok
