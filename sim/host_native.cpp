// The stand-in host's Linux side: the OS stand-in's module list plays the
// loader, and the script main runs on a thread of its own, handed one frame
// at a time.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sim/host_side.h"
#include "sim/sim_platform.h"

namespace wk::sim::host_side {

namespace {
char g_host_module_tag;  // its address is the stand-in's module handle
}  // namespace

void install(ExportLookup lookup, const std::set<std::string>& missing) {
    register_module(kHostModuleName, &g_host_module_tag, [lookup, missing](const char* name) -> void* {
        if (missing.count(name)) return nullptr;
        return lookup(name);
    });
}

void uninstall() { unregister_module(kHostModuleName); }

struct Script {
    ScriptMain main;
    std::mutex lock;
    std::condition_variable cv;
    bool script_turn = false;
    bool returned = false;
    std::thread thread;
};

Script* create_script(ScriptMain main) {
    Script* s = new Script;
    s->main = main;
    return s;
}

void resume(Script* s) {
    std::unique_lock<std::mutex> hold(s->lock);
    if (s->returned) return;
    s->script_turn = true;
    if (!s->thread.joinable()) {
        s->thread = std::thread([s] {
            {
                std::unique_lock<std::mutex> wait(s->lock);
                s->cv.wait(wait, [s] { return s->script_turn; });
            }
            s->main();
            std::lock_guard<std::mutex> done(s->lock);
            s->returned = true;
            s->script_turn = false;
            s->cv.notify_all();
        });
    }
    s->cv.notify_all();
    s->cv.wait(hold, [s] { return !s->script_turn; });
}

void yield(Script* s) {
    std::unique_lock<std::mutex> hold(s->lock);
    s->script_turn = false;
    s->cv.notify_all();
    s->cv.wait(hold, [s] { return s->script_turn; });
}

bool returned(Script* s) {
    std::lock_guard<std::mutex> hold(s->lock);
    return s->returned;
}

void release(Script* s) {
    if (s->thread.joinable()) s->thread.detach();
}

}  // namespace wk::sim::host_side
