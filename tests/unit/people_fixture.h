// The simulated world answering every native through the real handler path
// (a game image whose handlers jump into the world), with a small stand-in
// host whose scriptWait counts the frames it was asked for and ticks the
// world, so that people code can be called straight from the test thread.
// Log lines are captured; the data folder is a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/game_image.h"
#include "sim/native_dispatch.h"
#include "sim/sim_platform.h"
#include "sim/world.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/people/people.h"
#include "src/platform/platform.h"

namespace wk::test {

inline constexpr Duration kFrame = 16666667;

struct HostCounters {
    sim::World* world = nullptr;
    uint64_t waits = 0;
    uint64_t spawns = 0;
    float last_pos4[4] = {};  // what the last spawnPed was handed
    float last_heading = 0.0f;
};
inline HostCounters g_host;

inline void WK_WINAPI host_script_wait(uint32_t) {
    ++g_host.waits;
    if (g_host.world != nullptr) g_host.world->tick(kFrame);
    sim::advance(kFrame);
}
inline int32_t WK_WINAPI host_spawn_ped(uint64_t model, const float* pos4, float heading, EntityHandle* out) {
    ++g_host.spawns;
    std::copy(pos4, pos4 + 4, g_host.last_pos4);
    g_host.last_heading = heading;
    return g_host.world != nullptr ? g_host.world->spawn_ped(model, pos4, heading, out) : 0;
}
inline void WK_WINAPI host_unused() {}

// Makes the stand-in the loaded host and binds it (once per process).
inline void bind_test_host(bool with_spawn) {
    static char tag;
    sim::register_module(kHostModuleName, &tag, [with_spawn](const char* name) -> void* {
        std::string n = name;
        if (n == "scriptWait") return reinterpret_cast<void*>(&host_script_wait);
        if (n == "spawnPed") return with_spawn ? reinterpret_cast<void*>(&host_spawn_ped) : nullptr;
        return reinterpret_cast<void*>(&host_unused);
    });
    bind_host();
}

// The one game image of the process; its rows are verified once, all but
// `left_out` (a later call cannot change the set).
inline void verify_natives(const std::set<Native>& left_out = {}) {
    static sim::GameImage* image = new sim::GameImage();
    std::vector<VerifiedPair> pairs;
    for (size_t i = 0; i < kNativeTable.size(); ++i)
        if (!left_out.count(Native(i))) pairs.push_back({kNativeTable[i].hash, kNativeTable[i].offset});
    set_verified_natives(image->base(), std::move(pairs));
}

inline std::vector<std::string> g_log;
inline bool capture_log(void*, const char* data, size_t len) {
    g_log.emplace_back(data, len - (len > 0 && data[len - 1] == '\n' ? 1 : 0));
    return true;
}

// The captured lines whose message part (after the target) starts with `message`.
inline std::vector<std::string> log_events(const std::string& message) {
    std::vector<std::string> out;
    const std::string marker = "wardkeep::mods::people: " + message;
    for (const std::string& line : g_log) {
        size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + marker.size());
        if (rest.empty() || rest[0] == ' ') out.push_back(rest.empty() ? rest : rest.substr(1));
    }
    return out;
}

inline std::vector<Native> natives_of(const std::vector<sim::RecordedCall>& calls) {
    std::vector<Native> out;
    for (const sim::RecordedCall& c : calls) out.push_back(c.native);
    return out;
}

inline size_t count_of(Native n) { return sim::recorded_calls_of(n).size(); }

struct PeopleWorld : ::testing::Test {
    std::unique_ptr<sim::World> world_ptr;
    People people;
    std::string folder;

    // Tests that need other world options call this again before acting.
    sim::World& make_world(sim::WorldOptions options = {}) {
        world_ptr.reset();
        world_ptr = std::make_unique<sim::World>(std::move(options));
        world_ptr->install_answerer();
        g_host.world = world_ptr.get();
        sim::clear_recorded_calls();
        return *world_ptr;
    }
    sim::World& world() { return *world_ptr; }
    EntityHandle player() { return world_ptr->player(); }

    void SetUp() override {
        log::install_sink(capture_log, nullptr);
        g_log.clear();
        char tmpl[] = "/tmp/wk-people-XXXXXX";
        folder = mkdtemp(tmpl);
        set_module_folder(folder);
        sim::set_file_faults({});
        make_world();
        g_host.waits = 0;
        g_host.spawns = 0;
    }
    void TearDown() override { g_host.world = nullptr; }

    std::string data_file(const std::string& name) { return folder + "/Wardkeep/" + name; }
    void write_data_file(const std::string& name, const std::string& text) {
        platform::create_folders(folder + "/Wardkeep");
        platform::write_file(data_file(name), text);
    }
};

}  // namespace wk::test
