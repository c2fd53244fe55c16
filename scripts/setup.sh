# Sourced by build.sh and test.sh: installs what a fresh Debian 12 lacks,
# then configures and builds the native and the Windows builds side by side.
#   WK_BUILD_DIR      native build folder (default: build)
#   WK_WIN_BUILD_DIR  Windows build folder (default: build-win)

WK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WK_BUILD_DIR=$(realpath -m "${WK_BUILD_DIR:-$WK_ROOT/build}")
WK_WIN_BUILD_DIR=$(realpath -m "${WK_WIN_BUILD_DIR:-$WK_ROOT/build-win}")

WK_PACKAGES=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine wine64 xvfb libgtest-dev libbenchmark-dev
    libpng-dev libfreetype-dev fonts-dejavu-core zip unzip valgrind clang libclang-rt-14-dev clangd clang-tidy
    libxml2-utils)

wk_install_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "setup: not a Debian system; install by hand: ${WK_PACKAGES[*]}" >&2
        return 0
    fi
    local missing=() p status
    for p in "${WK_PACKAGES[@]}"; do
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        [ "$status" = "install ok installed" ] || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        command -v sudo >/dev/null 2>&1 || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; return 1; }
        sudo=(sudo)
    fi
    echo "setup: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

wk_configure() {
    cmake -S "$WK_ROOT" -B "$WK_WIN_BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$WK_ROOT/cmake/mingw-w64.cmake" >/dev/null
    cmake -S "$WK_ROOT" -B "$WK_BUILD_DIR" -G Ninja -DWK_WINDOWS_BUILD_DIR="$WK_WIN_BUILD_DIR" >/dev/null
}

# The steps ninja ran in a build log; 0 when there was no work to do.
wk_build_steps() {
    grep -c '^\[[1-9][0-9]*/[0-9]*\]' "$1" || true
}

# Both builds at once, each log kept; a failure shows its log. Says what it
# built, and nothing when both were up to date.
wk_build_both() {
    local jobs
    jobs=$(nproc)
    cmake --build "$WK_BUILD_DIR" -j"$jobs" >"$WK_BUILD_DIR/build.log" 2>&1 &
    local native=$!
    cmake --build "$WK_WIN_BUILD_DIR" -j"$jobs" >"$WK_WIN_BUILD_DIR/build.log" 2>&1 &
    local windows=$!
    local status=0
    wait $native || { tail -n 60 "$WK_BUILD_DIR/build.log" >&2; echo "setup: the native build failed" >&2; status=1; }
    wait $windows || { tail -n 60 "$WK_WIN_BUILD_DIR/build.log" >&2; echo "setup: the Windows build failed" >&2; status=1; }
    local native_steps windows_steps
    native_steps=$(wk_build_steps "$WK_BUILD_DIR/build.log")
    windows_steps=$(wk_build_steps "$WK_WIN_BUILD_DIR/build.log")
    if [ $status != 0 ]; then
        echo "setup: FAIL: the builds (see above)"
    elif [ "$native_steps$windows_steps" != 00 ]; then
        echo "setup: pass: built $WK_BUILD_DIR ($native_steps steps) and $WK_WIN_BUILD_DIR ($windows_steps steps)"
    fi
    return $status
}

wk_setup() {
    wk_install_packages
    wk_configure
    wk_build_both
}
