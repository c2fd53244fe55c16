// wardkeep-replay REPORT [--fault-at CALL] [--from-snapshot]: replays a
// report, from the run's start when it holds it, else (or when asked) from
// its oldest snapshot of the module's own state. The module runs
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
#include "src/lib/module_state.h"
#include "src/lib/recorder/host_door.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_format.h"

namespace {

wk::sim::SimGame* g_game = nullptr;
std::vector<std::string> g_log_at_difference;

void keep_log() {
    if (g_game) g_log_at_difference = g_game->log_lines();
}

int replay(const std::string& file, uint64_t fault_at, bool from_snapshot) {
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
    // A recording that lost the run's start begins at its oldest snapshot.
    const bool resume = !report.head.from_start || from_snapshot;
    if (resume && report.snapshot_at == wk::rec::kNoSnapshot) {
        std::cout << "wardkeep-replay: " << file << ": it holds no snapshot of the module's state to begin from\n";
        return 2;
    }
    wk::sim::GameSetup setup;
    const std::vector<uint8_t>& s = report.stream;
    uint64_t base = 0;
    if (resume) {
        // The module's state as the snapshot has it, before the module
        // starts: its script main then goes on from the loop's top.
        wk::ResumedLoop loop;
        const std::string error = wk::load_module_state(report.snapshot(), report.snapshot_bytes(), loop);
        if (!error.empty()) {
            std::cout << "wardkeep-replay: " << file << ": damaged: " << error << "\n";
            return 2;
        }
        wk::set_resumed_loop(std::move(loop));
        std::cout << "from the snapshot at frame " << report.snapshot_frame << ", call " << report.snapshot_call
                  << "\n";
    } else if (s.size() >= 14 && s[0] == wk::rec::kTagHost && s[1] == uint8_t(wk::rec::HostCall::getGameBase)) {
        // The game check reads the image's header and handlers in place, so
        // the replay lays out the simulated image where the recorded game was.
        std::memcpy(&base, s.data() + 6, 8);
    }
    if (base != 0)
        setup.image->at = base;
    else
        setup.image.reset();
    setup.load = false;
    wk::sim::SimGame game(setup);
    g_game = &game;
    wk::rec::set_fault_at(fault_at);
    wk::rec::g_replay.on_difference = &keep_log;
    if (resume) {
        const size_t after = report.after_snapshot();
        wk::rec::arm_replay(report.stream.data() + after, report.stream.size() - after, report.snapshot_frame,
                            report.snapshot_call + 1);
    } else {
        wk::rec::arm_replay(report.stream.data(), report.stream.size());
    }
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
    bool from_snapshot = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fault-at" && i + 1 < argc) {
            fault_at = std::strtoull(argv[++i], nullptr, 10);
        } else if (a == "--from-snapshot") {
            from_snapshot = true;
        } else if (file.empty()) {
            file = a;
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::cerr << "usage: wardkeep-replay REPORT [--fault-at CALL] [--from-snapshot]\n";
        return 2;
    }
    return replay(file, fault_at, from_snapshot);
}
