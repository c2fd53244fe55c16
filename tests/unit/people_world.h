// A small test bed for the people passes: the simulated world answering the
// natives (all verified unless a test leaves some out), the stand-in host for
// spawning, the data folder in a fresh game folder, and the log captured
// line by line. Tests drive the passes directly with explicit time points.
//
// Models load at once, so spawning never yields a frame on the test thread.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sim/native_dispatch.h"
#include "sim/sim_game.h"
#include "sim/world.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/people.h"

namespace wk::test {

inline constexpr uint64_t kGuardModel = kHireModels[0].model;
inline constexpr uint64_t kOtherModel = kHireModels[3].model;
inline constexpr TimePoint kT0{seconds(1000)};

inline TimePoint at(double secs) { return kT0 + Duration(secs * 1e9); }

// Every log line the module writes, kept for the test to read.
struct CapturedLog {
    std::mutex lock;
    std::vector<std::string> lines;
};
inline CapturedLog& captured_log() {
    static CapturedLog log;
    return log;
}
inline bool capture_line(void*, const char* data, size_t len) {
    std::lock_guard<std::mutex> hold(captured_log().lock);
    std::string line(data, len);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    captured_log().lines.push_back(std::move(line));
    return true;
}

inline sim::WorldOptions quick_models(sim::WorldOptions options = {}) {
    for (const HireModel& m : kHireModels) options.models[m.model] = sim::ModelInfo{true, true, 0};
    options.models[sim::kCivilianModel] = sim::ModelInfo{true, true, 0};
    return options;
}

inline sim::GameSetup bed_setup(sim::WorldOptions options) {
    sim::GameSetup setup;
    setup.load = false;
    setup.copy_assets = false;
    setup.world = quick_models(std::move(options));
    return setup;
}

class PeopleWorld {
public:
    explicit PeopleWorld(sim::WorldOptions options = {}, std::set<Native> unverified = {})
        : game_(bed_setup(std::move(options))) {
        std::vector<VerifiedPair> pairs;
        for (size_t i = 0; i < kNativeTable.size(); ++i)
            if (!unverified.count(Native(i))) pairs.push_back({kNativeTable[i].hash, kNativeTable[i].offset});
        set_verified_natives(game_.image()->base(), pairs);
        bind_host();
        set_module_folder(game_.game_folder());
        log::install_sink(&capture_line, nullptr);
    }

    sim::SimGame& game() { return game_; }
    sim::World& world() { return game_.world(); }
    EntityHandle player() { return game_.world().player(); }
    sim::Ped& ped(EntityHandle h) {
        sim::Ped* p = world().ped(h);
        if (p == nullptr) throw std::logic_error("no such ped");
        return *p;
    }

    EntityHandle add_ped(Vec3 pos, uint64_t model = sim::kCivilianModel) { return world().add_ped(model, pos); }

    // A hired bodyguard standing at pos, added as hiring leaves it (without
    // the set-up calls, which these tests do not look at). The reference
    // lasts until the next bodyguard is added.
    Bodyguard& add_hired(Vec3 pos, uint64_t model = kGuardModel) {
        people.bodyguards.push_back(new_bodyguard(add_ped(pos, model)));
        return people.bodyguards.back();
    }
    Bodyguard& guard(size_t i) { return people.bodyguards.at(i); }

    // Log lines with this message, parsed.
    std::vector<sim::LogLine> logged(std::string_view message) {
        std::vector<sim::LogLine> out;
        std::lock_guard<std::mutex> hold(captured_log().lock);
        for (const std::string& line : captured_log().lines)
            if (std::optional<sim::LogLine> l = sim::parse_log_line(line); l && l->message == message)
                out.push_back(*l);
        return out;
    }
    size_t count_logged(std::string_view message) { return logged(message).size(); }
    void clear_log() {
        std::lock_guard<std::mutex> hold(captured_log().lock);
        captured_log().lines.clear();
    }

    // Calls of one native made since the last clear_calls.
    std::vector<sim::RecordedCall> calls_of(Native n) { return sim::recorded_calls_of(n); }
    // Calls of one native whose first argument is this entity.
    size_t calls_on(Native n, EntityHandle e) {
        size_t k = 0;
        for (const sim::RecordedCall& c : sim::recorded_calls_of(n))
            if (c.slots[0] == e.lo && c.slots[1] == e.hi) ++k;
        return k;
    }
    void clear_calls() { sim::clear_recorded_calls(); }

    People people;

private:
    sim::SimGame game_;
};

}  // namespace wk::test
