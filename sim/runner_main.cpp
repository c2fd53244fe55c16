// wardkeep-scenario FILE.scn [--shots DIR] [--report FILE]: runs one scenario
// against the module in the simulated game, on the simulated clock; with
// --report the recorder's memory is written to FILE when the run ends.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "sim/scenario.h"
#include "src/lib/recorder/report_writer.h"

int main(int argc, char** argv) {
    std::string report;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--report") == 0 && i + 1 < argc) {
            report = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    std::unique_ptr<wk::sim::ScenarioTarget> target = wk::sim::make_sim_target();
    const int code = wk::sim::scenario_main(int(args.size()), args.data(), *target);
    if (!report.empty() && !wk::rec::write_report_now(report, "the end of a scenario")) {
        std::cerr << "wardkeep-scenario: the report " << report << " could not be written\n";
        return code == 0 ? 1 : code;
    }
    return code;
}
