#!/bin/bash
# Packs the player's archive: dist/Wardkeep-<version>.zip with, at its root,
# Wardkeep.dll (stripped), the Wardkeep data folder with the licence notices
# of everything shipped, Wardkeep-readme.txt and Wardkeep-changes.txt (the
# changelog as plain text). The same stripped DLL is
# left as <dist>/Wardkeep.dll, and the unstripped one as
# <dist>/debug/Wardkeep.dll for reading crash addresses.
#
#   scripts/release.sh [<windows build dir> [<dist dir>]]
#
# Defaults: $WK_WIN_BUILD_DIR or build-win, and dist/. The same DLL and the
# same tree give the same archive, byte for byte: fixed file times, fixed
# modes, sorted names, no extra attributes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win_build=$(realpath -m "${1:-${WK_WIN_BUILD_DIR:-$root/build-win}}")
dist=$(realpath -m "${2:-$root/dist}")
# Every time in the archive; also the reference time for the tools below.
stamp="2026-01-01 00:00:00"

die() {
    echo "release: $*" >&2
    exit 1
}

version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1)
[ -n "$version" ] || die "no project VERSION in CMakeLists.txt"
dll="$win_build/Wardkeep.dll"
[ -f "$dll" ] || die "$dll is missing (build the Windows build first)"
assets="$root/assets/Wardkeep"
[ -d "$assets" ] || die "$assets is missing"
readme="$root/docs/player-readme.txt"
[ -f "$readme" ] || die "$readme is missing"
changes="$root/CHANGELOG.md"
[ -f "$changes" ] || die "$changes is missing"

# The first of the given files that exists.
first_file() {
    local f
    for f in "$@"; do
        [ -f "$f" ] && { echo "$f"; return 0; }
    done
    return 1
}
# Debian's copyright files of the runtimes that the DLL links in statically.
gcc_copyright=$(first_file /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright \
    /usr/share/doc/gcc-mingw-w64-base/copyright /usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright) ||
    die "no copyright file of the mingw-w64 GCC packages under /usr/share/doc"
mingw_copyright=$(first_file /usr/share/doc/mingw-w64-x86-64-dev/copyright \
    /usr/share/doc/mingw-w64-common/copyright) ||
    die "no copyright file of the mingw-w64 runtime packages under /usr/share/doc"

# Text for Notepad: every line ends in CR LF, whatever the source had.
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1"; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root_dir="$stage/root"
mkdir -p "$root_dir"

cp -r "$assets" "$root_dir/Wardkeep"
licences="$root_dir/Wardkeep/licences"
mkdir -p "$licences"
# The shipped licences too, so that every text in the archive reads alike.
for f in "$licences"/*.txt; do
    crlf "$f" >"$f.crlf" && mv "$f.crlf" "$f"
done
crlf "$gcc_copyright" >"$licences/GCC-runtime.txt"
crlf "$mingw_copyright" >"$licences/mingw-w64.txt"
crlf /dev/stdin >"$licences/runtime.txt" <<'NOTICE'
Runtime libraries inside Wardkeep.dll

Wardkeep.dll is built with the mingw-w64 GCC compiler and carries parts of
its runtime libraries, linked in so that the DLL needs nothing but Windows:

- libgcc and libstdc++ (the GCC support and C++ standard libraries), under
  the GNU General Public License version 3 with the GCC Runtime Library
  Exception, version 3.1. The exception allows programs built with GCC to
  carry these parts under terms of their own. The full notice, with the text
  of the exception, is in GCC-runtime.txt.

- the mingw-w64 C runtime start-up code and winpthreads (the threads
  library), under the Zope Public License 2.1 and MIT- and BSD-style
  licences. The full notice is in mingw-w64.txt.

The DejaVu font licence, for the lettering in the pictures, is in DejaVu.txt.
NOTICE
# The changelog as plain text, for players who open it in Notepad: headings
# underlined as in the readme, no backticks, no bold marks, links written
# out.
plain_changes() {
    sed -E -e 's/`//g' -e 's/\*\*([^*]*)\*\*/\1/g' -e 's/\[([^]]*)\]\(([^)]*)\)/\1 (\2)/g' "$1" |
        awk '/^# / { t = substr($0, 3); u = t; gsub(/./, "=", u); print t; print u; next }
             /^## / { t = substr($0, 4); u = t; gsub(/./, "-", u); print t; print u; next }
             { print }'
}

crlf "$readme" >"$root_dir/Wardkeep-readme.txt"
plain_changes "$changes" >"$stage/changes.txt"
crlf "$stage/changes.txt" >"$root_dir/Wardkeep-changes.txt"

# strip stamps the PE header with the current time unless told otherwise;
# keep the link's (zero: the DLL is linked without a time stamp) so the
# stripped DLL and the debug copy agree.
lfanew=$(od -An -t u4 -j 60 -N 4 "$dll" | tr -d ' ')
link_time=$(od -An -t u4 -j $((lfanew + 8)) -N 4 "$dll" | tr -d ' ')
SOURCE_DATE_EPOCH=$link_time x86_64-w64-mingw32-strip -o "$root_dir/Wardkeep.dll" "$dll"

# Fixed modes and times; zip writes local times, so the zone is fixed too.
find "$root_dir" -type d -exec chmod 755 {} +
find "$root_dir" -type f -exec chmod 644 {} +
find "$root_dir" -exec env TZ=UTC touch -h -d "$stamp" {} +

mkdir -p "$dist/debug"
archive="$dist/Wardkeep-$version.zip"
rm -f "$archive"
(cd "$root_dir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
    TZ=UTC zip -q -X -D -9 "$archive" -@) || die "zip failed"
cp "$root_dir/Wardkeep.dll" "$dist/Wardkeep.dll"
cp "$dll" "$dist/debug/Wardkeep.dll"
echo "release: $archive"
echo "release: $dist/Wardkeep.dll (stripped, as in the archive)"
echo "release: $dist/debug/Wardkeep.dll (unstripped)"
