// The test bed's ViceHook.dll: the host's 15 exports under their real names,
// each forwarding to the table that the game process binds with
// ViceHookSimBind. Unbound, every call does nothing and answers zero
// (createTexture: -1, a failure).
//
// Once the process has begun to end, no call is forwarded any more: each is
// only noted, and this DLL's own process detach, which comes after that of
// every module loaded after it, writes the notes to the file named with
// ViceHookSimRecordExit (nothing allocated, the heap may be in any state).
#include <windows.h>

#include <atomic>
#include <cstring>

#include "src/lib/host_api.h"

namespace {

std::atomic<const wk::HostApi*> g_bound{nullptr};

using ShutdownQuery = BOOLEAN(WINAPI*)();
ShutdownQuery g_shutdown_query = nullptr;  // ntdll's RtlDllShutdownInProgress
wchar_t g_exit_record[MAX_PATH * 2] = {};
constexpr size_t kMaxNotes = 64;
const char* g_exit_calls[kMaxNotes];
std::atomic<size_t> g_exit_call_count{0};

bool process_ending() { return g_shutdown_query != nullptr && g_shutdown_query() != 0; }

// The bound entry, or null; at process exit always null, the call noted.
template <typename F>
F entry(F wk::HostApi::*field, const char* name) {
    if (process_ending()) {
        size_t n = g_exit_call_count.fetch_add(1);
        if (n < kMaxNotes) g_exit_calls[n] = name;
        return nullptr;
    }
    const wk::HostApi* t = g_bound.load();
    return t != nullptr ? t->*field : nullptr;
}

void write_exit_record() {
    if (g_exit_record[0] == 0) return;
    HANDLE file = CreateFileW(g_exit_record, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    auto put = [file](const char* text) {
        DWORD written = 0;
        WriteFile(file, text, DWORD(std::strlen(text)), &written, nullptr);
    };
    const size_t count = g_exit_call_count.load();
    char digits[24];
    char* d = digits + sizeof digits;
    *--d = 0;
    size_t v = count;
    do {
        *--d = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    put("host calls at process exit: ");
    put(d);
    put("\n");
    for (size_t i = 0; i < count && i < kMaxNotes; ++i) {
        put("host call at process exit: ");
        put(g_exit_calls[i]);
        put("\n");
    }
    CloseHandle(file);
}

}  // namespace

#define VH_EXPORT extern "C" __declspec(dllexport)

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        g_shutdown_query =
            reinterpret_cast<ShutdownQuery>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
    } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
        write_exit_record();
    }
    return TRUE;
}

VH_EXPORT void ViceHookSimBind(const wk::HostApi* table) { g_bound.store(table); }

// Where the process exit's record goes.
VH_EXPORT void ViceHookSimRecordExit(const wchar_t* path) {
    lstrcpynW(g_exit_record, path, int(sizeof g_exit_record / sizeof g_exit_record[0]));
}

VH_EXPORT void scriptRegister(void* module, wk::ScriptMain main) {
    if (auto f = entry(&wk::HostApi::scriptRegister, "scriptRegister")) f(module, main);
}
VH_EXPORT void scriptUnregister(void* module) {
    if (auto f = entry(&wk::HostApi::scriptUnregister, "scriptUnregister")) f(module);
}
VH_EXPORT void scriptWait(uint32_t ms) {
    if (auto f = entry(&wk::HostApi::scriptWait, "scriptWait")) f(ms);
}
VH_EXPORT void keyboardHandlerRegister(wk::KeyboardHandler handler) {
    if (auto f = entry(&wk::HostApi::keyboardHandlerRegister, "keyboardHandlerRegister")) f(handler);
}
VH_EXPORT void keyboardHandlerUnregister(wk::KeyboardHandler handler) {
    if (auto f = entry(&wk::HostApi::keyboardHandlerUnregister, "keyboardHandlerUnregister")) f(handler);
}
VH_EXPORT void blockGameInput(int32_t what) {
    if (auto f = entry(&wk::HostApi::blockGameInput, "blockGameInput")) f(what);
}
VH_EXPORT int32_t getPadState(uint8_t* state12) {
    auto f = entry(&wk::HostApi::getPadState, "getPadState");
    return f != nullptr ? f(state12) : 0;
}
VH_EXPORT void drawRect(float x, float y, float w, float h, uint32_t colour) {
    if (auto f = entry(&wk::HostApi::drawRect, "drawRect")) f(x, y, w, h, colour);
}
VH_EXPORT void drawText(const char* text, float x, float y, float size, uint32_t colour, int32_t zero) {
    if (auto f = entry(&wk::HostApi::drawText, "drawText")) f(text, x, y, size, colour, zero);
}
VH_EXPORT int32_t createTexture(const char* path) {
    auto f = entry(&wk::HostApi::createTexture, "createTexture");
    return f != nullptr ? f(path) : -1;
}
VH_EXPORT void drawImage(int32_t id, float x, float y, float w, float h, float opacity) {
    if (auto f = entry(&wk::HostApi::drawImage, "drawImage")) f(id, x, y, w, h, opacity);
}
VH_EXPORT void logLine(const char* text) {
    if (auto f = entry(&wk::HostApi::logLine, "logLine")) f(text);
}
VH_EXPORT void* getGameBase() {
    auto f = entry(&wk::HostApi::getGameBase, "getGameBase");
    return f != nullptr ? f() : nullptr;
}
VH_EXPORT uint32_t getHookVersion() {
    auto f = entry(&wk::HostApi::getHookVersion, "getHookVersion");
    return f != nullptr ? f() : 0;
}
VH_EXPORT int32_t spawnPed(uint64_t model, const float* pos4, float heading, wk::EntityHandle* out) {
    auto f = entry(&wk::HostApi::spawnPed, "spawnPed");
    return f != nullptr ? f(model, pos4, heading, out) : 0;
}
