#!/bin/bash
# The player's archive: made by scripts/release.sh, byte for byte the same on
# a second run and from a second build of a copy of the tree in another
# folder, holding exactly the DLL, the readme, the changes (plain text made
# from CHANGELOG.md) and the data folder, the texts in lines of at most 80
# characters; the DLL in it is stripped, imports only system DLLs and is the
# dist folder's Wardkeep.dll. Unpacked into a fresh
# game folder beside the test bed's ViceHook.dll and game, the module starts
# from that folder, writes its log there and keeps to its own files.
source "$(dirname "$0")/wine_env.sh" "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(fresh_folder release)
version=$(sed -n 's/^project([^)]*VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt" | head -n 1)
[ -n "$version" ] || fail "no project VERSION in CMakeLists.txt"

# --- the archive ------------------------------------------------------------

"$root/scripts/release.sh" "$WK_WIN_BUILD" "$work/dist" >"$work/release.out" 2>&1 ||
    { cat "$work/release.out" >&2; fail "release.sh failed"; }
archive="$work/dist/Wardkeep-$version.zip"
[ -f "$archive" ] || fail "no $archive"
cmp -s "$work/dist/debug/Wardkeep.dll" "$WK_WIN_BUILD/Wardkeep.dll" || fail "debug/Wardkeep.dll is not the built DLL"

# Another zone, another umask, a later second: still the same bytes.
sleep 1
(umask 077 && TZ=Pacific/Auckland "$root/scripts/release.sh" "$WK_WIN_BUILD" "$work/dist-again" >/dev/null 2>&1) ||
    fail "the second release.sh run failed"
cmp -s "$archive" "$work/dist-again/Wardkeep-$version.zip" || fail "two runs on the same input gave different archives"

# A second Windows build, of a copy of the sources in another folder (a path
# of another length, so that a build path leaking into the DLL shows as a
# byte difference), compiled and linked afresh with the first one's build
# type: the same DLL, the same archive.
copy="$work/another source folder/wardkeep"
mkdir -p "$copy"
tar -C "$root" --exclude='./build*' --exclude=./dist --exclude=./.git --exclude=./compile_commands.json -cf - . |
    tar -C "$copy" -xf - || fail "cannot copy the sources"
again="$work/build-win-again"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$WK_WIN_BUILD/CMakeCache.txt")
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
{ cmake -S "$copy" -B "$again" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$copy/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE="$build_type" && cmake --build "$again" --target Wardkeep -j"$jobs"; } >"$work/again.out" 2>&1 ||
    { tail -n 40 "$work/again.out" >&2; fail "the second build failed"; }
"$copy/scripts/release.sh" "$again" "$work/dist-rebuilt" >/dev/null 2>&1 || fail "release.sh on the second build failed"
cmp -s "$work/dist/Wardkeep.dll" "$work/dist-rebuilt/Wardkeep.dll" || fail "two builds gave different stripped DLLs"
cmp -s "$archive" "$work/dist-rebuilt/Wardkeep-$version.zip" || fail "two builds gave different archives"
echo "two builds: the same stripped DLL and archive"

# Exactly the shipped files: the data folder as the tree has it, the runtime
# notices beside the font licence, and nothing from a build or a run.
listed=$(unzip -Z1 "$archive" | LC_ALL=C sort)
wanted=$({
    echo Wardkeep.dll
    echo Wardkeep-readme.txt
    echo Wardkeep-changes.txt
    (cd "$root/assets" && find Wardkeep -type f)
    printf 'Wardkeep/licences/%s\n' GCC-runtime.txt mingw-w64.txt runtime.txt
} | LC_ALL=C sort -u)
[ "$listed" = "$wanted" ] || fail "archive entries differ from the expected list:
$(diff <(echo "$wanted") <(echo "$listed"))"
while read -r entry; do
    case "$entry" in
    Wardkeep.dll | Wardkeep-readme.txt | Wardkeep-changes.txt | Wardkeep/banner.png | Wardkeep/ui/sizes.txt) ;;
    Wardkeep/ui/*.png | Wardkeep/sounds/*.wav | Wardkeep/licences/*.txt) ;;
    *) fail "unexpected entry in the archive: $entry" ;;
    esac
done <<<"$listed"
for needed in Wardkeep/ui/sizes.txt Wardkeep/sounds/open.wav Wardkeep/sounds/move.wav Wardkeep/licences/DejaVu.txt; do
    grep -qx "$needed" <<<"$listed" || fail "the archive lacks $needed"
done

# --- the unpacked DLL and readme ----------------------------------------------

unpacked="$work/unpacked"
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$archive") || fail "cannot unpack $archive"
dll="$unpacked/Wardkeep.dll"
WK_DLL="$dll" bash "$(dirname "$0")/dll_tables_test.sh" "$WK_WIN_BUILD" "$WK_NATIVE_BUILD" >"$work/tables.out" 2>&1 ||
    { cat "$work/tables.out" >&2; fail "the archive's DLL has the wrong import or export table"; }
if x86_64-w64-mingw32-objdump -h "$dll" | grep -q '\.debug_'; then fail "the archive's DLL is not stripped"; fi
cmp -s "$dll" "$work/dist/Wardkeep.dll" || fail "dist/Wardkeep.dll is not the archive's DLL"
[ "$(stat -c %s "$dll")" -lt "$(stat -c %s "$WK_WIN_BUILD/Wardkeep.dll")" ] || fail "the archive's DLL is no smaller"

for text in Wardkeep-readme.txt Wardkeep-changes.txt; do
    readme="$unpacked/$text"
    [ -s "$readme" ] || fail "empty $text"
    lines=$(wc -l <"$readme")
    crlf_lines=$(grep -c $'\r$' "$readme" || true)
    [ "$lines" = "$crlf_lines" ] || fail "$text: $crlf_lines of $lines lines end in CR LF"
    if grep -q $'\r\r' "$readme"; then fail "$text: doubled carriage returns"; fi
done
# Plain text, as Notepad shows it: no Markdown marks in the changes (the
# headings underlined instead), no line of either wider than 80 characters.
marks=$(grep -n -E '`|^#|\*\*|\]\(' "$unpacked/Wardkeep-changes.txt" || true)
[ -z "$marks" ] || fail "Markdown marks in Wardkeep-changes.txt: $marks"
for text in Wardkeep-readme.txt Wardkeep-changes.txt; do
    wide=$(tr -d '\r' <"$unpacked/$text" | LC_ALL=C.UTF-8 grep -n -E '^.{81,}' || true)
    [ -z "$wide" ] || fail "$text has lines over 80 characters: $wide"
done
# Both name this release.
grep -q "Wardkeep $version" "$unpacked/Wardkeep-readme.txt" || fail "the readme does not name version $version"
heading=$(tr -d '\r' <"$unpacked/Wardkeep-changes.txt" | grep -x -A1 -F "$version" | head -n 2)
[ "$heading" = "$version"$'\n'"${version//?/-}" ] || fail "the changes do not start a section $version: $heading"

# --- a player's game folder ---------------------------------------------------

snapshot() { (cd "$1" && find . -type f -exec md5sum {} + | LC_ALL=C sort) >"$2"; }
names() { awk '{print $2}' "$1" | LC_ALL=C sort; }

# With the game image the check runs; without one the module must stay off.
for variant in game no-game; do
    game="$work/$variant/Game Folder"
    mkdir -p "$game"
    (cd "$game" && unzip -q "$archive") || fail "$variant: cannot unpack $archive"
    cp "$WK_WIN_BUILD/ViceHook.dll" "$WK_WIN_BUILD/wardkeep-game.exe" "$game/"
    snapshot "$game" "$work/$variant/before.txt"

    # No --dll: the game loads the Wardkeep.dll that the archive put there,
    # and the loader finds ViceHook.dll beside the game's exe.
    report="$work/$variant/report.txt"
    options=(--game "$game" --frames 30 --report "$report")
    [ "$variant" = game ] || options+=(--no-game)
    "$WK_WINE" "$game/wardkeep-game.exe" "${options[@]}" >"$work/$variant/game.out" 2>&1 ||
        { cat "$report" "$work/$variant/game.out" >&2 2>/dev/null; fail "$variant: wardkeep-game.exe failed"; }

    log="$game/Wardkeep.log"
    [ -f "$log" ] || fail "$variant: no Wardkeep.log in the game folder"
    dir=$(windows_path "$game")
    first=$(head -n 1 "$log")
    [[ "$first" =~ ^[0-9T:.Z-]+\ \ INFO\ wardkeep:\ (.*)$ ]] || fail "$variant: first log line: $first"
    [ "${BASH_REMATCH[1]}" = "wardkeep: loaded dir=$dir hook=0x000001 version=$version" ] ||
        fail "$variant: first log line: $first (dir=$dir wanted)"
    expect_count "$report" "^load: .*\\\\Game Folder\\\\Wardkeep\\.dll: ok\$" 1
    expect_count "$report" '^host log: Wardkeep: started \(Wardkeep\.log has the details\)$' 1

    # The shipped files stay as they were; the only new ones are the log,
    # once the keys were read the key file, and when the game check turned
    # the module off its one report.
    snapshot "$game" "$work/$variant/after.txt"
    changed=$(LC_ALL=C comm -13 "$work/$variant/after.txt" "$work/$variant/before.txt" | awk '{print $2}')
    [ -z "$changed" ] || fail "$variant: the run changed or removed shipped files: $changed"
    added=$(LC_ALL=C comm -23 <(names "$work/$variant/after.txt") <(names "$work/$variant/before.txt"))
    while read -r f; do
        case "$f" in
        "" | ./Wardkeep.log | ./Wardkeep/Wardkeep.ini) ;;
        ./Wardkeep-report-*.wkr) [ "$variant" = no-game ] || fail "$variant: the run made $f" ;;
        *) fail "$variant: the run made $f" ;;
        esac
    done <<<"$added"

    # The key file is written when the keys are first read, in the menu
    # controller's first pass with a live player after "wardkeep: ready".
    # A test bed game without a player never gets there: then the key file
    # part is not checked (and said so below).
    ini="$game/Wardkeep/Wardkeep.ini"
    if [ "$variant" = no-game ]; then
        expect_count "$log" ' WARN wardkeep::mods: wardkeep: off: ViceHook found no game$' 1
        expect_count "$log" ' INFO wardkeep: report file=Wardkeep-report-[0-9]{8}-[0-9]{6}\.wkr bytes=[0-9]+$' 1
        [ ! -e "$ini" ] || fail "$variant: the module is off but wrote $ini"
        echo "$variant: off, nothing written but the log and its report"
    elif grep -q ' INFO wardkeep::keys: keys keys=' "$log"; then
        expect_count "$log" 'wardkeep: ready' 1
        [ -f "$ini" ] || fail "$variant: keys read, but no Wardkeep\\Wardkeep.ini in the game folder"
        head -n 1 "$ini" | grep -q '^; Keys\. ' || fail "$variant: Wardkeep.ini starts: $(head -n 1 "$ini")"
        expect_count "$ini" '^[a-z]+ = [A-Z0-9]+$' 11
        expect_count "$ini" '^menu = F3$' 1
        expect_count "$ini" '^post = H$' 1
        echo "$variant: ready; key file written with the defaults"
    else
        expect_count "$log" 'wardkeep: (ready|off: )' 1
        [ ! -e "$ini" ] || fail "$variant: a key file without the keys event in the log"
        outcome=$(grep -o -E 'wardkeep: (ready|off: .*)' "$log")
        echo "$variant: $outcome; the keys were never read (no player), key file not checked"
    fi
done
drop_passed "$work"
echo ok
