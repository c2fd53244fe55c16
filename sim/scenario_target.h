// What a scenario runs against: the game set-up it asks for, and the small
// interface over "the game with the module in it". Natively that is SimGame
// on the simulated clock; the Windows build puts the real DLL behind it,
// in real time. Portable C++ only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/game_image.h"
#include "sim/host.h"
#include "sim/native_dispatch.h"
#include "sim/world.h"

namespace wk::sim {

inline constexpr Duration kDefaultFrameTime = 16666667;  // 1/60 s

// What a controller slot shows: whether a controller is there, its button
// bits and its triggers, as XInput reports them.
struct PadSlotState {
    bool connected = false;
    uint16_t buttons = 0;
    uint8_t left_trigger = 0;
    uint8_t right_trigger = 0;
    uint32_t packet = 0;  // the stand-in counts it on
};

// Whose window is in the foreground.
enum class Foreground : uint8_t { none, game, other };

struct GameSetup {
    std::optional<ImageOptions> image = ImageOptions{};  // empty: the host finds no game
    std::optional<uint64_t> game_base;                   // what getGameBase answers instead of the image's base
    std::set<std::string> missing_exports;               // host exports left out
    uint32_t hook_version = 1;
    // Files in the data folder (name relative to it, "ui/sizes.txt"); an
    // empty optional makes sure the file is not there.
    std::map<std::string, std::optional<std::string>> data_files;
    // Files in the game folder itself (for example an old Wardkeep.log).
    std::map<std::string, std::string> game_files;
    // Data-folder files another program holds open without sharing, and
    // those it holds open sharing reading and writing but not deletion.
    std::set<std::string> locked_files;
    std::set<std::string> held_files;
    // Data-folder files whose last-write time is moved back by so much
    // after they are laid out, as if written that much earlier.
    std::map<std::string, Duration> aged_files;
    bool copy_assets = true;  // the shipped pictures, sizes file and sounds, when found
    // False: the game folder has no Wardkeep folder at all, as on a player's
    // first start (nothing is copied or laid out in it).
    bool data_folder = true;
    // The XInput libraries in the system folder (natively; under Wine the
    // test prefix's system folder decides).
    std::vector<std::string> xinput_libraries = {"xinput1_4.dll"};
    WorldOptions world;
    Duration frame_time = kDefaultFrameTime;
    bool load = true;  // load the module at once
};

// Without a data folder there is nowhere to lay out its files.
inline void check_data_folder(const GameSetup& setup) {
    if (setup.data_folder) return;
    for (const auto& [name, text] : setup.data_files)
        if (text) throw std::runtime_error("data file " + name + " laid out without a data folder");
    if (!setup.locked_files.empty() || !setup.held_files.empty())
        throw std::runtime_error("a data file held open without a data folder");
}

// One line of Wardkeep.log, split into its parts.
struct LogLine {
    std::string timestamp;
    std::string level;  // "INFO", "WARN", "ERROR" (without the padding)
    std::string target;
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;  // values as written (quotes kept)
    const std::string* field(std::string_view name) const;
};
// Empty when the line is not in the log's format.
std::optional<LogLine> parse_log_line(std::string_view line);
// The lines of a log file's text, without their line feeds; empty when there
// is no file.
std::vector<std::string> log_file_lines(const std::optional<std::string>& text);
// A field value as text: quotes removed and escapes undone when it is quoted.
std::string unquote(std::string_view value);

// What one frame showed the player: its drawing calls, its blockGameInput(3)
// calls and the controls disabled in it.
struct FrameRecord {
    std::vector<DrawCall> draws;
    uint64_t block_input = 0;
    uint64_t disabled_controls = 0;
};

class ScenarioTarget {
public:
    virtual ~ScenarioTarget() = default;

    // From now on every frame is kept (those kept so far are dropped).
    void watch_frames() {
        watching_ = true;
        watched_.clear();
    }
    bool watching() const { return watching_; }
    const std::vector<FrameRecord>& watched_frames() const { return watched_; }

    // Lays the game out as set up and loads the module; once.
    virtual void start(const GameSetup& setup) = 0;
    virtual World& world() = 0;  // after start

    virtual void frame() = 0;
    virtual void run_for(Duration d) = 0;
    virtual void key(uint8_t vk, bool up) = 0;  // through the host's keyboard handler
    virtual void async_key(uint8_t vk, bool down) = 0;
    virtual void pad(int32_t result, std::array<uint8_t, 12> bytes) = 0;
    // A controller slot of XInput, and whose window is in the foreground;
    // a target that cannot set them says so.
    virtual void pad_slot(uint32_t slot, const PadSlotState& state) {
        (void)slot;
        (void)state;
        throw std::runtime_error("no settable controller here");
    }
    virtual void foreground(Foreground f) {
        (void)f;
        throw std::runtime_error("no settable foreground window here (native only)");
    }
    virtual void unload() = 0;
    // Loads the module again after an unload, as a later start of the game.
    virtual void load_again() = 0;
    // The host stops the script wherever it is and starts it again.
    virtual void restart_script() = 0;
    virtual void set_readiness(uint64_t value) = 0;  // the game's readiness value (nothing without a game)
    // The client size of the game's window, before or after the start. A
    // target whose game has a real window of its own keeps that one.
    virtual void set_window(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }

    virtual std::string game_folder() = 0;
    // The module's data folder, as it spells it ({data} in expected texts).
    virtual std::string data_folder() { return game_folder() + "/Wardkeep"; }
    virtual uint64_t game_base() = 0;
    virtual void write_data_file(const std::string& name, std::string_view text) = 0;
    virtual void remove_data_file(const std::string& name) = 0;
    virtual std::optional<std::string> read_data_file(const std::string& name) = 0;
    // Another program opens the file without sharing (it cannot be read,
    // written, replaced or removed) or lets it go again.
    virtual void lock_data_file(const std::string& name, bool locked) = 0;
    // Moves the file's last-write time back by d.
    virtual void age_data_file(const std::string& name, Duration d) {
        (void)d;
        throw std::runtime_error("this game cannot age " + name);
    }
    // Another program opens the file sharing reading and writing but not
    // deletion (it cannot be replaced or removed), or lets it go again.
    virtual void hold_data_file(const std::string& name, bool held) = 0;
    // How many sounds the module handed to the system; empty where the
    // target cannot tell.
    virtual std::optional<uint64_t> sounds_played() { return std::nullopt; }

    virtual std::vector<std::string> log_lines() = 0;
    virtual std::vector<std::string> host_log() = 0;
    virtual std::vector<DrawCall> draws() = 0;             // the last frame's
    virtual uint64_t block_input_calls() = 0;              // in the last frame
    virtual std::vector<std::string> texture_paths() = 0;  // texture id -> the file it was made from
    virtual std::vector<RecordedCall> calls() = 0;
    virtual void clear_calls() = 0;
    // The module's calls that change data-folder files since the last
    // clear_disk_calls, in order: "write NAME", "flush NAME", "close NAME",
    // "replace FROM TO", "remove NAME" (names in the data folder).
    virtual std::vector<std::string> disk_calls() { return {}; }
    virtual void clear_disk_calls() { throw std::runtime_error("disk-calls: this game records no disk calls"); }

protected:
    // Each target calls this after every frame it runs.
    void note_frame(const SimHost& host, const World& world) {
        if (watching_) watched_.push_back({host.draws(), host.block_input_calls(), world.disabled_controls().size()});
    }

private:
    bool watching_ = false;
    std::vector<FrameRecord> watched_;
};

}  // namespace wk::sim
