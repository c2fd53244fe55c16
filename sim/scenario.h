// The scenario runner: reads a line-based scenario file (docs/scenarios.md),
// sets the game up, plays keys, waits and world events against a
// ScenarioTarget, and checks expectations. It prints one line per
// expectation, "PASS <what>" or "FAIL <what>: expected <x>, saw <y>", and
// closes with "N passed, M failed".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "sim/scenario_target.h"

namespace wk::sim {

struct ScenarioOptions {
    std::string shots_dir;  // where "shot" writes its pictures; empty: shots are skipped
    // The game window's client size from the start, as a first "window W H"
    // line would set it; 0 x 0: the file decides (1920 x 1080 unless told).
    int32_t window_width = 0;
    int32_t window_height = 0;
    std::string log_copy;  // where Wardkeep.log is copied when the run ends; empty: nowhere
    // The report key (M5) bound where the file lays out no key file of its
    // own, and pressed when the run ends, so that the module writes a report
    // of the run into the game folder (the test beds' replays). On with the
    // environment variable WK_SCENARIO_REPORT_KEY.
    bool report_at_end = false;
};

struct ScenarioResult {
    uint64_t passed = 0;
    uint64_t failed = 0;  // a line that cannot be read counts as one failure and ends the run
};

ScenarioResult run_scenario(std::string_view text, ScenarioTarget& target, std::ostream& out,
                            const ScenarioOptions& options = {});

// "wardkeep-scenario FILE.scn [--shots DIR] [--window WxH] [--log FILE]": runs
// the file, returns the exit code (0 when everything passed).
int scenario_main(int argc, char** argv, ScenarioTarget& target);

// The native target: a SimGame on the simulated clock (one per process).
std::unique_ptr<ScenarioTarget> make_sim_target();

}  // namespace wk::sim
