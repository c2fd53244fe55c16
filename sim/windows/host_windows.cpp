// The stand-in host's Windows side: the real loader finds the test bed's
// ViceHook.dll, whose exports forward to the table bound here, and the
// script main runs on a fiber of the driver's thread, as a real host runs
// scripts.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "sim/host_side.h"

namespace wk::sim::host_side {

namespace {

using Bind = void (*)(const HostApi* table);

HostApi g_table{};
HMODULE g_host_module = nullptr;

Bind bind_export(HMODULE module) {
    return reinterpret_cast<Bind>(reinterpret_cast<void*>(GetProcAddress(module, "ViceHookSimBind")));
}

}  // namespace

void install(ExportLookup lookup, const std::set<std::string>& missing) {
    // A real DLL's export table is fixed, so an export cannot be left out.
    if (!missing.empty()) throw std::runtime_error("the Windows host always has all its exports");
    void* entries[kHostExports.size()];
    for (size_t i = 0; i < kHostExports.size(); ++i) entries[i] = lookup(kHostExports[i].name);
    static_assert(sizeof g_table == sizeof entries, "HostApi is the exports in order");
    std::memcpy(&g_table, entries, sizeof g_table);

    if (g_host_module == nullptr) g_host_module = LoadLibraryW(L"ViceHook.dll");
    Bind bind = g_host_module != nullptr ? bind_export(g_host_module) : nullptr;
    if (bind == nullptr) throw std::runtime_error("cannot load the test bed's ViceHook.dll");
    bind(&g_table);
}

void uninstall() {
    if (g_host_module == nullptr) return;
    if (Bind bind = bind_export(g_host_module)) bind(nullptr);
    FreeLibrary(g_host_module);
    g_host_module = nullptr;
}

struct Script {
    ScriptMain main = nullptr;
    void* fiber = nullptr;
    void* driver = nullptr;
    bool returned = false;
};

namespace {

constexpr SIZE_T kScriptStack = 4 << 20;

void WINAPI script_fiber(void* param) {
    Script* s = static_cast<Script*>(param);
    s->main();
    s->returned = true;
    // A fiber must never return from its start routine: that ends the thread.
    for (;;) SwitchToFiber(s->driver);
}

// The game drives every frame from its main thread, which becomes a fiber
// once, when the first script first runs.
void* driver_fiber() {
    static void* driver = ConvertThreadToFiber(nullptr);
    return driver;
}

}  // namespace

Script* create_script(ScriptMain main) {
    Script* s = new Script;
    s->main = main;
    return s;
}

void resume(Script* s) {
    if (s->returned) return;
    s->driver = driver_fiber();
    if (s->fiber == nullptr) s->fiber = CreateFiber(kScriptStack, &script_fiber, s);
    if (s->driver == nullptr || s->fiber == nullptr) throw std::runtime_error("cannot make the script fiber");
    SwitchToFiber(s->fiber);
}

void yield(Script* s) { SwitchToFiber(s->driver); }

bool returned(Script* s) { return s->returned; }

void release(Script*) {}

}  // namespace wk::sim::host_side
