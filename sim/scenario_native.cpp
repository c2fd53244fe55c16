// The native scenario target: a SimGame on the simulated clock.
#include <memory>
#include <optional>
#include <stdexcept>

#include "sim/scenario.h"
#include "sim/sim_game.h"
#include "sim/sim_pad.h"
#include "sim/sim_platform.h"

namespace wk::sim {

namespace {

// Carries out scenario steps on one SimGame, which start() creates; calls that reach through game_
// need start() first. Window, controller, foreground and file-lock settings go to free functions
// instead of the SimGame, so they are not part of that object's state. Both ways of running time
// go through frame(), which hands the finished frame to note_frame for watching.
class SimTarget : public ScenarioTarget {
public:
    void start(const GameSetup& setup) override {
        game_ = std::make_unique<SimGame>(setup);
        // The loops need data_folder() from game_, so they follow its creation. Ageing comes
        // before locking and holding, so a file named in several of these sets has its time
        // changed before they take hold.
        for (const auto& [name, d] : setup.aged_files) age_data_file(name, d);
        for (const std::string& name : setup.locked_files) lock_data_file(name, true);
        for (const std::string& name : setup.held_files) hold_data_file(name, true);
        // The rectangle starts at 0,0, so right and bottom are the width and height. They are
        // passed by value, so set_window can overwrite window_ meanwhile.
        if (window_) set_window(window_->right, window_->bottom);
    }
    World& world() override { return game_->world(); }
    void frame() override {
        game_->frame();
        note_frame(game_->host(), game_->world());
    }
    void run_for(Duration d) override {
        // Runs whole frames, so the clock may end past the target. If a frame takes the default
        // 16666667 ns, 100 ms needs six frames and ends 2 ns late; a zero duration runs none.
        TimePoint end = game_->now() + d;
        while (game_->now() < end) frame();
    }
    // True means release here, while async_key takes true for a press.
    void key(uint8_t vk, bool up) override { up ? game_->key_up(vk) : game_->key_down(vk); }
    void async_key(uint8_t vk, bool down) override { game_->set_async_key(vk, down); }
    void pad(int32_t result, std::array<uint8_t, 12> bytes) override { game_->set_pad(result, bytes); }
    void pad_slot(uint32_t slot, const PadSlotState& state) override { set_xinput_slot(slot, state); }
    void foreground(Foreground f) override {
        const uint32_t own = platform::current_process_id();
        // own + 1 only has to differ from the game's own id.
        set_foreground_process(f == Foreground::none ? 0 : f == Foreground::game ? own : own + 1);
    }
    void unload() override { game_->unload(); }
    void load_again() override { game_->load(); }
    void restart_script() override { game_->host().restart_script(); }
    void set_readiness(uint64_t value) override {
        // A setup without an image leaves nothing to set.
        if (game_->image() != nullptr) game_->image()->set_readiness(value);
    }
    // One visible window of the game's process; set again at the start, in
    // case the game takes on another process id.
    void set_window(int32_t width, int32_t height) override {
        window_ = platform::Rect{0, 0, width, height};
        SimWindow w;
        w.pid = platform::current_process_id();
        w.class_name = u"WardkeepSimGame";
        w.client = *window_;
        set_windows({w});
    }
    std::string game_folder() override { return game_->game_folder(); }
    uint64_t game_base() override { return game_->image() != nullptr ? game_->image()->base() : 0; }
    void write_data_file(const std::string& name, std::string_view text) override {
        game_->write_data_file(name, text);
    }
    void remove_data_file(const std::string& name) override { game_->remove_data_file(name); }
    std::optional<std::string> read_data_file(const std::string& name) override { return game_->read_data_file(name); }
    void lock_data_file(const std::string& name, bool locked) override {
        set_file_locked(game_->data_folder() + "/" + name, locked);
    }
    void hold_data_file(const std::string& name, bool held) override {
        set_file_held(game_->data_folder() + "/" + name, held);
    }
    void age_data_file(const std::string& name, Duration d) override {
        // A false result becomes an exception, so a misspelt name stops the step.
        if (!age_file(game_->data_folder() + "/" + name, d))
            throw std::runtime_error("cannot age " + name + ": it is not there");
    }
    std::optional<uint64_t> sounds_played() override { return sound_plays().size(); }
    std::vector<std::string> log_lines() override { return game_->log_lines(); }
    std::vector<std::string> host_log() override { return game_->host_log(); }
    std::vector<DrawCall> draws() override { return game_->draws(); }
    uint64_t block_input_calls() override { return game_->host().block_input_calls(); }
    std::vector<std::string> texture_paths() override { return game_->host().textures(); }
    std::vector<RecordedCall> calls() override { return game_->calls(); }
    void clear_calls() override { game_->clear_calls(); }
    // The OS stand-in's own record, with the data folder's names.
    std::vector<std::string> disk_calls() override {
        // The trailing slash makes the match end at a folder boundary, and removing it too leaves
        // bare names.
        const std::string folder = local_path(game_->data_folder()) + "/";
        std::vector<std::string> out;
        // The sim:: prefix is needed: unqualified, the name would find this method and recurse
        // without end.
        for (const std::string& call : sim::disk_calls()) {
            if (call.starts_with("folders ")) continue;
            std::string named;
            size_t from = 0;
            // Removes every occurrence, since one call can hold two paths: "replace DIR/a DIR/b"
            // becomes "replace a b".
            for (size_t at; (at = call.find(folder, from)) != std::string::npos; from = at + folder.size())
                named += call.substr(from, at - from);
            named += call.substr(from);
            // An unchanged text never mentioned the data folder, so that call is left out.
            if (named != call) out.push_back(named);
        }
        return out;
    }
    void clear_disk_calls() override { sim::clear_disk_calls(); }

private:
    std::unique_ptr<SimGame> game_;
    std::optional<platform::Rect> window_;
};

}  // namespace

std::unique_ptr<ScenarioTarget> make_sim_target() { return std::make_unique<SimTarget>(); }

}  // namespace wk::sim
