// The native test bed in one piece: a temporary game folder with the data
// folder laid out, the simulated game image (or none), the stand-in host, the
// world answering the natives and spawning peds, and the module loaded from
// "<game folder>/Wardkeep.dll". One frame is: the world ticks, the simulated
// clock moves on by the frame time, the host runs the script to its next wait.
//
// The module's cells are set once per process, so each test or scenario
// process makes exactly one SimGame.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/game_image.h"
#include "sim/host.h"
#include "sim/native_dispatch.h"
#include "sim/scenario_target.h"
#include "sim/world.h"

namespace wk::sim {

// GameSetup (what to lay out) and LogLine (a parsed Wardkeep.log line) are in
// scenario_target.h, shared with the scenario runner.
class SimGame {
public:
    explicit SimGame(GameSetup setup = {});
    ~SimGame();
    SimGame(const SimGame&) = delete;
    SimGame& operator=(const SimGame&) = delete;

    // DllMain attach (when the setup did not load it) and detach.
    void load();
    void unload();
    bool loaded() const { return loaded_; }

    // --- time -----------------------------------------------------------------
    void frame();
    void frames(uint64_t n);
    // Frames until at least d of simulated time has passed.
    void run_for(Duration d);
    void set_frame_time(Duration d) { frame_time_ = d; }
    Duration frame_time() const { return frame_time_; }
    TimePoint now() const;

    // --- the parts --------------------------------------------------------------
    World& world() { return world_; }
    SimHost& host() { return *host_; }
    GameImage* image() { return image_.get(); }  // null: no game

    // --- files (names relative to the data folder; local paths with '/') -------
    const std::string& game_folder() const { return game_folder_; }
    std::string data_folder() const;
    void write_data_file(const std::string& name, std::string_view text);
    void remove_data_file(const std::string& name);
    std::optional<std::string> read_data_file(const std::string& name) const;
    std::optional<std::string> read_game_file(const std::string& name) const;

    // --- input ----------------------------------------------------------------
    // Key events through the host's keyboard handler.
    void key_down(uint8_t vk);
    void key_up(uint8_t vk);
    void set_async_key(uint8_t vk, bool down);
    void set_pad(int32_t result, std::array<uint8_t, 12> bytes);

    // --- what the module did ------------------------------------------------------
    std::vector<std::string> log_lines() const;  // Wardkeep.log, without line feeds
    std::vector<LogLine> log() const;            // the lines that parse
    const std::vector<std::string>& host_log() const;
    const std::vector<DrawCall>& draws() const;  // the last frame's
    std::vector<RecordedCall> calls() const;
    std::vector<RecordedCall> calls_of(Native n) const;
    void clear_calls();

private:
    void lay_out(const GameSetup& setup);

    Duration frame_time_;
    std::string game_folder_;
    std::unique_ptr<GameImage> image_;
    World world_;
    std::unique_ptr<SimHost> host_;
    bool loaded_ = false;
};

}  // namespace wk::sim
