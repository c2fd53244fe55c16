// wardkeep-scenario FILE.scn [--shots DIR]: runs one scenario against the
// module in the simulated game, on the simulated clock.
#include "sim/scenario.h"

int main(int argc, char** argv) {
    std::unique_ptr<wk::sim::ScenarioTarget> target = wk::sim::make_sim_target();
    return wk::sim::scenario_main(argc, argv, *target);
}
