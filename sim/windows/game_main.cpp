// wardkeep-game.exe: the simulated game process on Windows. Its two ways of
// running and their options are in game_options.h.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "sim/windows/game_options.h"
#include "sim/windows/game_process.h"

namespace {

using wk::sim::win::GameOptions;

// Fills o from the arguments and answers false when wmain should print the usage: an unknown
// option, one without its value, contradictory asset options, or too little given to start either
// kind of run.
bool parse(int argc, wchar_t** argv, GameOptions& o) {
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        // An option that needs a value but comes last matches no branch and ends in the final
        // else, so a trailing "--frames" is refused instead of reading past the arguments.
        bool has_value = i + 1 < argc;
        // Moves i onto the value, so the loop's own ++i goes on to the next option. With path set
        // the text is made absolute against the current folder; otherwise it stays as typed.
        auto value = [&](std::wstring& into, bool path) {
            into = path ? wk::sim::win::full_path(argv[++i]) : std::wstring(argv[++i]);
        };
        if (a == L"--game" && has_value) {
            value(o.game, true);
        } else if (a == L"--dll" && has_value) {
            value(o.dll, true);
        } else if (a == L"--second" && has_value) {
            value(o.second, true);
        } else if (a == L"--frames" && has_value) {
            o.frames = _wtoi(argv[++i]);
        } else if (a == L"--threads" && has_value) {
            o.threads = _wtoi(argv[++i]);
        } else if (a == L"--exit-record" && has_value) {
            value(o.exit_record, true);
        } else if (a == L"--report" && has_value) {
            value(o.report, false);
        } else if (a == L"--unload") {
            o.unload = true;
        } else if (a == L"--no-game") {
            o.no_game = true;
        } else if (a == L"--scenario" && has_value) {
            value(o.scenario, true);
        } else if (a == L"--assets" && has_value) {
            value(o.assets, true);
        } else if (a == L"--no-assets") {
            o.no_assets = true;
        } else if (a == L"--window" && has_value) {
            value(o.window, false);
        } else if (a == L"--overlay" && has_value) {
            value(o.overlay, false);
        } else if (a == L"--draws" && has_value) {
            value(o.draws, false);
        } else if (a == L"--shots" && has_value) {
            value(o.shots, true);
        } else {
            return false;
        }
    }
    if (!o.assets.empty() && o.no_assets) return false;
    // A scenario needs no --game, and returning here also skips the frames check, which applies to
    // load reports.
    if (!o.scenario.empty()) return true;
    // Zero frames is accepted, a negative count is not.
    return !o.game.empty() && o.frames >= 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    GameOptions o;
    if (!parse(argc, argv, o)) {
        std::fputs(
            "usage: wardkeep-game.exe --game <folder> [--dll <file>] [--second <folder>] [--frames N] [--unload] "
            "[--no-game] [--threads N] [--exit-record <file>] [--report <file>]\n"
            "       wardkeep-game.exe --scenario <file.scn> [--game <folder>] [--dll <file>] "
            "[--assets <folder> | --no-assets] [--window WxH] [--overlay WxH] [--draws <file>] [--shots <folder>]\n",
            stderr);
        return 2;
    }
    // The scenario wins when load report options are given too, and the run's result becomes the
    // exit code.
    return o.scenario.empty() ? wk::sim::win::run_load_report(o) : wk::sim::win::run_scenario_file(o);
}
