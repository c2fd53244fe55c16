// The stand-in host's Windows side: the real loader finds the test bed's
// ViceHook.dll, whose exports forward to the table bound here, and the
// script main runs on a fiber of the driver's thread, as a real host runs
// scripts.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "sim/host_side.h"
#include "sim/windows/script_stack.h"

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
    const char* stack_base = nullptr;    // the top of the fiber's stack
    const char* painted_from = nullptr;  // the painted range's start, when painted
};

namespace {

// As small as a real host may give its scripts: the module has to fit.
constexpr SIZE_T kScriptStack = 64 << 10;
constexpr SIZE_T kPage = 4096;
constexpr unsigned char kPaint = 0xCD;

Script* g_last_script = nullptr;

bool committed(const char* from, SIZE_T len) {
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(from, &info, sizeof info) != 0 && info.State == MEM_COMMIT &&
           static_cast<const char*>(info.BaseAddress) + info.RegionSize >= from + len;
}

// Wine gives every stack at least 1 MB, all of it committed, so there the
// 64 KB are kept by hand: the page below them is made inaccessible (going
// deeper crashes the game), and the unused part is painted, so that the
// depth the script reached can be read back. Runs at the fiber's start.
// The top of the stack that holds `inside`: the end of its reservation.
char* stack_top(const void* inside) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(inside, &info, sizeof info) == 0) return nullptr;
    uintptr_t at = reinterpret_cast<uintptr_t>(info.BaseAddress);
    for (;;) {
        MEMORY_BASIC_INFORMATION r{};
        if (VirtualQuery(reinterpret_cast<const void*>(at), &r, sizeof r) == 0 ||
            r.AllocationBase != info.AllocationBase)
            break;
        at += r.RegionSize;
    }
    return reinterpret_cast<char*>(at);
}

__attribute__((noinline)) void limit_stack(Script* s) {
    volatile char here = 0;
    const uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
    char* base = stack_top(const_cast<const char*>(&here));
    if (base == nullptr) return;
    s->stack_base = base;
    char* limit = base - kScriptStack;
    DWORD old = 0;
    if (!committed(limit - kPage, kPage) || !VirtualProtect(limit - kPage, kPage, PAGE_NOACCESS, &old)) return;
    // Well below this frame and the memset's own.
    const uintptr_t end = sp - 2048;
    const uintptr_t from = reinterpret_cast<uintptr_t>(limit);
    if (end <= from || !committed(limit, SIZE_T(end - from))) return;
    std::memset(limit, kPaint, SIZE_T(end - from));
    s->painted_from = limit;
}

void WINAPI script_fiber(void* param) {
    Script* s = static_cast<Script*>(param);
    limit_stack(s);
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
    g_last_script = s;
    return s;
}

void resume(Script* s) {
    if (s->returned) return;
    s->driver = driver_fiber();
    if (s->fiber == nullptr) s->fiber = CreateFiberEx(0, kScriptStack, 0, &script_fiber, s);
    if (s->driver == nullptr || s->fiber == nullptr) throw std::runtime_error("cannot make the script fiber");
    SwitchToFiber(s->fiber);
}

void yield(Script* s) { SwitchToFiber(s->driver); }

bool returned(Script* s) { return s->returned; }

void release(Script*) {}

}  // namespace wk::sim::host_side

namespace wk::sim::win {

ScriptStack last_script_stack() {
    ScriptStack out;
    const host_side::Script* s = host_side::g_last_script;
    if (s == nullptr || s->stack_base == nullptr) return out;
    out.size = host_side::kScriptStack;
    if (s->painted_from != nullptr) {
        const char* at = s->painted_from;
        while (at < s->stack_base && static_cast<unsigned char>(*at) == host_side::kPaint) ++at;
        out.deepest = size_t(s->stack_base - at);
        return out;
    }
    // A stack of its own size (Windows): its committed pages, which grow
    // downwards page by page, are as deep as it went.
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(s->stack_base - 1, &info, sizeof info) == 0) return out;
    for (const char* at = s->stack_base; at > static_cast<const char*>(info.AllocationBase);) {
        MEMORY_BASIC_INFORMATION r{};
        if (VirtualQuery(at - 1, &r, sizeof r) == 0 || r.State != MEM_COMMIT || (r.Protect & PAGE_GUARD) != 0) break;
        out.deepest += size_t(at - static_cast<const char*>(r.BaseAddress));
        at = static_cast<const char*>(r.BaseAddress);
    }
    return out;
}

}  // namespace wk::sim::win
