// wardkeep-replay REPORT [--fault-at CALL]: replays a report. The module runs
// in the simulated game's host with the recorder in replay mode: every door
// answers what the report holds, and each call the module makes is checked
// against the recorded one. Prints the frames and calls replayed and "same",
// or the first difference with the module's log lines up to it.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "sim/sim_game.h"
#include "src/lib/recorder/host_door.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_format.h"

namespace {

wk::sim::SimGame* g_game = nullptr;
std::vector<std::string> g_log_at_difference;

void keep_log() {
    if (g_game) g_log_at_difference = g_game->log_lines();
}

int replay(const std::string& file, uint64_t fault_at) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cout << "wardkeep-replay: " << file << ": cannot be read\n";
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    wk::rec::ReadReport read = wk::rec::read_report(text);
    if (!read.report) {
        std::cout << "wardkeep-replay: " << file << ": " << read.error << "\n";
        return 2;
    }
    const wk::rec::Report& report = *read.report;
    std::cout << "report: Wardkeep " << report.head.version << " (" << report.head.build << "), "
              << report.head.cause << ", " << report.head.frames << " frames, " << report.head.calls << " calls\n";
    if (report.head.version != WK_VERSION || report.head.build != wk::rec::build_name())
        std::cout << "another version or build: recorded by " << report.head.version << " (" << report.head.build
                  << "), this is " << WK_VERSION << " (" << wk::rec::build_name() << "); replaying as far as it can\n";
    if (!report.head.from_start) {
        std::cout << "wardkeep-replay: " << file << ": the recording starts at frame " << report.first_frame
                  << ", after the run's start, and cannot be replayed from there\n";
        return 2;
    }

    // The game check reads the image's header and handlers in place, so the
    // replay lays out the simulated image where the recorded game was.
    wk::sim::GameSetup setup;
    const std::vector<uint8_t>& s = report.stream;
    uint64_t base = 0;
    if (s.size() >= 14 && s[0] == wk::rec::kTagHost && s[1] == uint8_t(wk::rec::HostCall::getGameBase))
        std::memcpy(&base, s.data() + 6, 8);
    if (base != 0)
        setup.image->at = base;
    else
        setup.image.reset();
    setup.load = false;
    wk::sim::SimGame game(setup);
    g_game = &game;
    wk::rec::set_fault_at(fault_at);
    wk::rec::g_replay.on_difference = &keep_log;
    wk::rec::arm_replay(report.stream.data(), report.stream.size());
    game.load();
    // Each frame of the host runs the module to its next wait; a stream that
    // ends or differs stops the comparison.
    const uint64_t limit = report.head.frames + 2;
    for (uint64_t i = 0; i <= limit && wk::rec::replay_going(); ++i) game.frame();

    const wk::rec::ReplayState& r = wk::rec::g_replay;
    std::cout << "replayed " << r.frames << " frames, " << r.calls << " calls\n";
    if (!r.differed) {
        std::cout << "same\n";
        std::cout.flush();
        std::_Exit(0);  // the module's script stays parked in the host
    }
    const wk::rec::Difference& d = r.difference;
    std::cout << "first difference: frame " << d.frame << ", call " << d.call << ": recorded " << d.recorded
              << ", now " << d.now << "\n";
    std::cout << "the module's log up to there:\n";
    for (const std::string& line : g_log_at_difference) std::cout << "  " << line << "\n";
    std::cout.flush();
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    uint64_t fault_at = ~0ull;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fault-at" && i + 1 < argc) {
            fault_at = std::strtoull(argv[++i], nullptr, 10);
        } else if (file.empty()) {
            file = a;
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::cerr << "usage: wardkeep-replay REPORT [--fault-at CALL]\n";
        return 2;
    }
    return replay(file, fault_at);
}
