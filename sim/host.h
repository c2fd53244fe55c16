// The stand-in host library: the 15 entry points as ms_abi functions,
// registered as the loaded "ViceHook.dll". It runs the script main on a stack
// of its own (a thread on Linux, a fiber on Windows) and hands it one frame
// at a time, passes key events to the registered handler, fills the pad
// state, records every drawing call and creates textures from files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "src/lib/host_api.h"

namespace wk::sim {

struct HostOptions {
    std::set<std::string> missing_exports;  // export names left out
    uint32_t hook_version = 1;
    uint64_t game_base = 0;  // what getGameBase answers; 0: no game
};

// One drawing call as the module made it. Positions and sizes are fractions
// of the window's width (x, w) and height (y, h, size).
struct DrawCall {
    enum class Kind : uint8_t { Rect, Text, Image };
    Kind kind = Kind::Rect;
    float x = 0, y = 0, w = 0, h = 0;  // Rect and Image; Text uses x, y
    uint32_t colour = 0;              // Rect and Text: 0xRRGGBBAA, red in the top byte, alpha in the low byte
    std::string text;                 // Text
    float size = 0;                   // Text
    int32_t texture = -1;             // Image
    float opacity = 0;                // Image
};

// Calls the host answers for the world (spawnPed).
using SpawnPed = std::function<int32_t(uint64_t model, const float* pos4, float heading, EntityHandle* out)>;

class SimHost {
public:
    explicit SimHost(HostOptions options);
    ~SimHost();

    // Makes the stand-in the loaded ViceHook.dll (with its missing exports).
    void install();
    // Forgets the loaded host again (for tests of a missing host).
    static void uninstall();

    void set_spawn(SpawnPed spawn) { spawn_ = std::move(spawn); }
    // What getPadState answers: its return value and the 12 bytes it fills.
    void set_pad(int32_t result, std::array<uint8_t, 12> bytes);

    // Runs one game frame: the script runs until it next calls scriptWait (or
    // returns). A yield inside a pass (model loading) ends a frame too.
    void run_frame();
    uint64_t frames() const { return frames_; }
    bool script_started() const { return script_started_; }
    bool script_returned() const;

    // The host stops the script where it is (its context stays parked for
    // the rest of the process) and runs the registered script main afresh
    // from the next frame on.
    void restart_script();

    // Hands a key event to the registered keyboard handler.
    void key_event(uint32_t code, bool up);

    // --- what the module did -------------------------------------------------
    const std::vector<DrawCall>& draws() const { return frame_draws_; }  // the last whole frame's
    const std::vector<DrawCall>& pending_draws() const { return pending_draws_; }  // the current frame's so far
    const std::vector<std::string>& log_lines() const { return log_lines_; }
    const std::vector<std::string>& textures() const { return textures_; }  // id -> path
    uint64_t block_input_calls() const { return block_input_calls_; }      // in the last frame
    ScriptMain registered_script() const { return script_; }
    void* registered_module() const { return script_module_; }
    KeyboardHandler registered_keyboard() const { return keyboard_; }
    const std::vector<std::string>& host_calls() const { return calls_; }  // registration calls, in order

    // The entry points' side (called from the ms_abi functions).
    void on_script_register(void* module, ScriptMain main);
    void on_script_unregister(void* module);
    void on_script_wait();
    void on_keyboard_register(KeyboardHandler h);
    void on_keyboard_unregister(KeyboardHandler h);
    void on_block_input(int32_t what);
    int32_t on_pad(uint8_t* state);
    void on_draw(DrawCall call);
    int32_t on_create_texture(const char* path);
    void on_log_line(const char* text);
    uint64_t game_base() const { return options_.game_base; }
    uint32_t hook_version() const { return options_.hook_version; }
    int32_t on_spawn(uint64_t model, const float* pos4, float heading, EntityHandle* out);


private:
    struct Handover;
    HostOptions options_;
    SpawnPed spawn_;
    int32_t pad_result_ = 0;
    std::array<uint8_t, 12> pad_{};
    ScriptMain script_ = nullptr;
    void* script_module_ = nullptr;
    KeyboardHandler keyboard_ = nullptr;
    bool script_started_ = false;
    uint64_t frames_ = 0;
    uint64_t block_input_calls_ = 0;
    uint64_t block_input_this_frame_ = 0;
    std::vector<DrawCall> frame_draws_;
    std::vector<DrawCall> pending_draws_;
    std::vector<std::string> log_lines_;
    std::vector<std::string> textures_;
    std::vector<std::string> calls_;
    Handover* handover_;
};

}  // namespace wk::sim
