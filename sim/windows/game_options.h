// The command line of wardkeep-game.exe and its two ways of running.
//
// Load report: lays out a game folder, loads Wardkeep.dll the way the real
// host would, runs frames and reports what the module asked of the host.
//   wardkeep-game.exe --game <folder> [--dll <Wardkeep.dll to copy in>]
//                     [--second <folder>] [--frames N] [--unload] [--no-game]
//                     [--threads N] [--exit-record <file>] [--report <file>]
// --second loads another copy of the DLL from that folder into the same
// process; --unload frees the copies (second first) after the frames;
// --no-game leaves the game image out, so getGameBase answers null;
// --threads starts and ends that many threads of the game after loading;
// --exit-record has the host write, as the process ends, which of its entry
// points were called after the end began.
//
// Scenario: plays a scenario file against the real DLL in real time and
// prints "PASS ..."/"FAIL ..." lines and "N passed, M failed".
//   wardkeep-game.exe --scenario <file.scn> [--game <folder>] [--dll <file>]
//                     [--assets <shipped data folder> | --no-assets]
//                     [--window WxH] [--overlay WxH] [--draws <file>]
//                     [--shots <folder>]
// --game defaults to a folder under %TEMP% that no earlier run used, --dll
// to the Wardkeep.dll beside the exe, --assets to the assets/Wardkeep folder
// of the source tree the exe was built from (--no-assets: no pictures or
// sounds); a game folder that exists keeps its files (a later run of the
// same game). --window and --overlay open the game window and the host's
// overlay with those client sizes (a display is needed); --draws writes the
// last frame's drawing calls to a file.
#pragma once

#include <string>

namespace wk::sim::win {

struct GameOptions {
    std::wstring game;
    std::wstring dll;
    // load report
    std::wstring second;
    int frames = 3;
    bool unload = false;
    bool no_game = false;
    int threads = 0;
    std::wstring exit_record;
    std::wstring report;
    // scenario
    std::wstring scenario;
    std::wstring assets;
    bool no_assets = false;
    std::wstring window;
    std::wstring overlay;
    std::wstring draws;
    std::wstring shots;
};

int run_load_report(const GameOptions& o);
int run_scenario_file(const GameOptions& o);

}  // namespace wk::sim::win
