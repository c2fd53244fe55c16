/*
 * Free functions with the host's calling convention forward each call to the one SimHost in
 * g_host, which records it or answers from values set beforehand. The driver calls run_frame,
 * which resumes the script on its own context and regains control when the script calls scriptWait
 * or returns. Draws and input blocks gather in pending fields during that turn and are published
 * when it ends. A SimHost must be alive whenever an entry point runs, since none of them checks
 * g_host.
 */
#include "sim/host.h"

#include <cstring>

#include "sim/host_side.h"
#include "src/platform/platform.h"

namespace wk::sim {

namespace {

// The entry points carry no host argument, so they find it here. The SimHost constructed last
// receives the calls.
SimHost* g_host = nullptr;

// --- the 15 entry points ------------------------------------------------------

void WK_WINAPI h_script_register(void* module, ScriptMain main) { g_host->on_script_register(module, main); }
void WK_WINAPI h_script_unregister(void* module) { g_host->on_script_unregister(module); }
// The wait time is ignored: any wait lasts one run_frame step.
void WK_WINAPI h_script_wait(uint32_t) { g_host->on_script_wait(); }
void WK_WINAPI h_keyboard_register(KeyboardHandler h) { g_host->on_keyboard_register(h); }
void WK_WINAPI h_keyboard_unregister(KeyboardHandler h) { g_host->on_keyboard_unregister(h); }
void WK_WINAPI h_block_game_input(int32_t what) { g_host->on_block_input(what); }
int32_t WK_WINAPI h_get_pad_state(uint8_t* state) { return g_host->on_pad(state); }
void WK_WINAPI h_draw_rect(float x, float y, float w, float h, uint32_t colour) {
    DrawCall c;
    c.kind = DrawCall::Kind::Rect;
    c.x = x, c.y = y, c.w = w, c.h = h, c.colour = colour;
    g_host->on_draw(c);
}
void WK_WINAPI h_draw_text(const char* text, float x, float y, float size, uint32_t colour, int32_t) {
    DrawCall c;
    c.kind = DrawCall::Kind::Text;
    // The text is copied into the DrawCall, so the caller's buffer may change once this returns;
    // it must not be null.
    c.text = text, c.x = x, c.y = y, c.size = size, c.colour = colour;
    g_host->on_draw(c);
}
int32_t WK_WINAPI h_create_texture(const char* path) { return g_host->on_create_texture(path); }
void WK_WINAPI h_draw_image(int32_t id, float x, float y, float w, float h, float opacity) {
    DrawCall c;
    c.kind = DrawCall::Kind::Image;
    c.texture = id, c.x = x, c.y = y, c.w = w, c.h = h, c.opacity = opacity;
    g_host->on_draw(c);
}
void WK_WINAPI h_log_line(const char* text) { g_host->on_log_line(text); }
void* WK_WINAPI h_get_game_base() { return reinterpret_cast<void*>(uintptr_t(g_host->game_base())); }
uint32_t WK_WINAPI h_get_hook_version() { return g_host->hook_version(); }
int32_t WK_WINAPI h_spawn_ped(uint64_t model, const float* pos4, float heading, EntityHandle* out) {
    return g_host->on_spawn(model, pos4, heading, out);
}

// Exact, case-sensitive lookup; an unknown name gives null. Names in missing_exports are held back
// by host_side::install, not here.
void* export_address(const char* name) {
    struct Entry {
        const char* name;
        void* address;
    };
    static const Entry kEntries[] = {
        {"scriptRegister", reinterpret_cast<void*>(&h_script_register)},
        {"scriptUnregister", reinterpret_cast<void*>(&h_script_unregister)},
        {"scriptWait", reinterpret_cast<void*>(&h_script_wait)},
        {"keyboardHandlerRegister", reinterpret_cast<void*>(&h_keyboard_register)},
        {"keyboardHandlerUnregister", reinterpret_cast<void*>(&h_keyboard_unregister)},
        {"blockGameInput", reinterpret_cast<void*>(&h_block_game_input)},
        {"getPadState", reinterpret_cast<void*>(&h_get_pad_state)},
        {"drawRect", reinterpret_cast<void*>(&h_draw_rect)},
        {"drawText", reinterpret_cast<void*>(&h_draw_text)},
        {"createTexture", reinterpret_cast<void*>(&h_create_texture)},
        {"drawImage", reinterpret_cast<void*>(&h_draw_image)},
        {"logLine", reinterpret_cast<void*>(&h_log_line)},
        {"getGameBase", reinterpret_cast<void*>(&h_get_game_base)},
        {"getHookVersion", reinterpret_cast<void*>(&h_get_hook_version)},
        {"spawnPed", reinterpret_cast<void*>(&h_spawn_ped)},
    };
    for (const Entry& e : kEntries)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}

}  // namespace

// The script's own context (host_side.h), made when the script first runs.
struct SimHost::Handover {
    // Null until the first frame with a registered script, and again after restart_script.
    host_side::Script* script = nullptr;
};

SimHost::SimHost(HostOptions options) : options_(std::move(options)), handover_(new Handover) { g_host = this; }

SimHost::~SimHost() {
    // A script still inside the loop stays parked in scriptWait for the rest
    // of the process; its context is left in place for it.
    if (handover_->script != nullptr) host_side::release(handover_->script);
    delete handover_;
    // A newer host may have taken over: if A is made, then B, destroying A must leave g_host at B.
    if (g_host == this) g_host = nullptr;
}

void SimHost::install() { host_side::install(&export_address, options_.missing_exports); }

void SimHost::uninstall() { host_side::uninstall(); }

void SimHost::set_pad(int32_t result, std::array<uint8_t, 12> bytes) {
    pad_result_ = result;
    pad_ = bytes;
}

// Also false before the first run and after a restart, when there is no context to ask.
bool SimHost::script_returned() const { return handover_->script != nullptr && host_side::returned(handover_->script); }

// The frame counts even with no script to run. Draws made between frames are cleared here and
// never reach draws().
void SimHost::run_frame() {
    ++frames_;
    block_input_this_frame_ = 0;
    pending_draws_.clear();
    if (script_ != nullptr && !script_returned()) {
        if (!script_started_) {
            script_started_ = true;
            // Stored before resume, because the script's first scriptWait looks it up; finding
            // null, on_script_wait would return at once without ending the frame.
            handover_->script = host_side::create_script(script_);
        }
        host_side::resume(handover_->script);
    }
    // Copied, not moved, so pending_draws() still shows this frame until the next one begins.
    frame_draws_ = pending_draws_;
    block_input_calls_ = block_input_this_frame_;
}

void SimHost::on_script_wait() {
    // Called on the script's side: end this frame, wait for the next. A
    // yield inside a pass ends the frame just like the loop's own yield.
    if (handover_->script != nullptr) host_side::yield(handover_->script);
    // Now a new frame has begun on the driver's side.
}

// The registered main stays in place; clearing script_started_ makes the next run_frame build a
// new context for it.
void SimHost::restart_script() {
    if (handover_->script != nullptr) host_side::release(handover_->script);
    handover_->script = nullptr;
    script_started_ = false;
}

void SimHost::key_event(uint32_t code, bool up) {
    // With no handler the event is dropped. Releasing code 65 calls keyboard_(65, 1, 0, 0, 0, 1,
    // 1); pressing it passes 0 for the last two.
    if (keyboard_ != nullptr) keyboard_(code, 1, 0, 0, 0, up ? 1 : 0, up ? 1 : 0);
}

void SimHost::on_script_register(void* module, ScriptMain main) {
    calls_.push_back("scriptRegister");
    // A module loaded again registers anew: its script starts afresh.
    if (script_ == nullptr) restart_script();
    script_module_ = module;
    // If another script was still registered, a context already made for it keeps running, and the
    // new main waits for restart_script.
    script_ = main;
}

void SimHost::on_script_unregister(void* module) {
    calls_.push_back("scriptUnregister");
    // A null script_ stops run_frame from resuming the context, which is kept until a new
    // registration or destruction releases it.
    if (module == script_module_) script_ = nullptr;
}

void SimHost::on_keyboard_register(KeyboardHandler h) {
    calls_.push_back("keyboardHandlerRegister");
    keyboard_ = h;
}

void SimHost::on_keyboard_unregister(KeyboardHandler h) {
    // The label is chosen before keyboard_ is cleared; a handler that isn't the current one is
    // logged as other and removes nothing.
    calls_.push_back(h == keyboard_ ? "keyboardHandlerUnregister" : "keyboardHandlerUnregister(other)");
    if (h == keyboard_) keyboard_ = nullptr;
}

void SimHost::on_block_input(int32_t what) {
    if (what == 3) ++block_input_this_frame_;
}

int32_t SimHost::on_pad(uint8_t* state) {
    // The state buffer must hold 12 bytes, which are written whatever the result is.
    std::memcpy(state, pad_.data(), pad_.size());
    return pad_result_;
}

void SimHost::on_draw(DrawCall call) { pending_draws_.push_back(std::move(call)); }

int32_t SimHost::on_create_texture(const char* path) {
    std::string p = path;
    if (!platform::is_file(p)) return -1;
    textures_.push_back(p);
    // The id is the index in textures_: the first file gets 0, and loading the same path again
    // gets a new id. A missing file takes no id.
    return int32_t(textures_.size() - 1);
}

void SimHost::on_log_line(const char* text) { log_lines_.push_back(text); }

int32_t SimHost::on_spawn(uint64_t model, const float* pos4, float heading, EntityHandle* out) {
    // Without a spawn function the answer is 0 and out is left untouched.
    return spawn_ ? spawn_(model, pos4, heading, out) : 0;
}

}  // namespace wk::sim
