#include "src/mods/menu_controller.h"

#include <atomic>
#include <mutex>

namespace wk {

namespace {

// Each published record sits behind a lock of its own and is copied whole.
template <typename T>
struct Published {
    std::mutex lock;
    T value{};
    T get() {
        std::lock_guard<std::mutex> hold(lock);
        return value;
    }
    void set(const T& v) {
        std::lock_guard<std::mutex> hold(lock);
        value = v;
    }
};

Published<MenuState> g_menu;
Published<TargetStatus> g_target;
Published<OptTime> g_first_frame;
std::atomic<bool> g_pad_aim{false};

}  // namespace

void menu_frame() {}

MenuState menu_state() { return g_menu.get(); }
TargetStatus target_status() { return g_target.get(); }
OptTime first_frame() { return g_first_frame.get(); }

void set_pad_aim(bool aiming) { g_pad_aim.store(aiming, std::memory_order_relaxed); }
bool pad_aim() { return g_pad_aim.load(std::memory_order_relaxed); }

}  // namespace wk
