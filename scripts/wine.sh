# Sourced: running the Windows builds under Wine. One prefix per native build
# folder (<build>/wineprefix), created once, under a lock so that parallel
# test runs wait for the first instead of initialising it twice.
#   wk_wine_env <native build dir>   sets WINEPREFIX and friends, WK_WINE
#   wk_ensure_prefix                 creates the prefix when it is not ready
#   wk_ensure_prefix_from <prefix>   the same, as hard links to a ready prefix

wk_wine_env() {
    mkdir -p "$1"
    export WINEPREFIX
    WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts: nothing here needs .NET or HTML.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    # The 64-bit loader itself: the wine wrapper warns about a missing wine32.
    if command -v wine64 >/dev/null 2>&1; then
        WK_WINE=wine64
    elif [ -x /usr/lib/wine/wine64 ]; then
        WK_WINE=/usr/lib/wine/wine64
    else
        WK_WINE=wine
    fi
}

wk_ensure_prefix() {
    command -v wineboot >/dev/null 2>&1 || { echo "wine is not installed" >&2; return 1; }
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.wardkeep-ready" ]; then
            rm -rf "$WINEPREFIX"
            wineboot -i >/dev/null 2>&1 || { echo "wineboot -i failed" >&2; exit 1; }
            # The registry reaches the disk when the server goes away.
            wineserver -w
            touch "$WINEPREFIX/.wardkeep-ready"
        fi
    ) 9>"$WINEPREFIX.lock"
}

# A second prefix (for a Wine server of its own) made of hard links to the
# files of a ready one: its system folder alone is over 600 MB, and nothing
# writes to those files. The registry files, which the server rewrites, are
# copies of their own.
wk_ensure_prefix_from() {
    local base=$1
    (
        flock 9
        if [ ! -f "$WINEPREFIX/.wardkeep-ready" ]; then
            rm -rf "$WINEPREFIX"
            cp -al "$base" "$WINEPREFIX" 2>/dev/null || cp -a "$base" "$WINEPREFIX" || exit 1
            for reg in "$base"/*.reg; do
                cp --remove-destination "$reg" "$WINEPREFIX/" || exit 1
            done
        fi
    ) 9>"$WINEPREFIX.lock"
}
