// The host library's entry points, bound once from the already loaded
// ViceHook.dll.
#pragma once

#include <array>
#include <cstdint>

#include "src/lib/compiler.h"
#include "src/lib/entity.h"

namespace wk {

using ScriptMain = void(WK_WINAPI*)();
// (key code, repeat count, scan code, extended, with alt, was down, up flag);
// only the key code and the up flag are used.
using KeyboardHandler = void(WK_WINAPI*)(uint32_t key, uint16_t repeats, uint8_t scan, int32_t extended,
                                         int32_t with_alt, int32_t was_down, int32_t up);

struct HostApi {
    void(WK_WINAPI* scriptRegister)(void* module, ScriptMain main);
    void(WK_WINAPI* scriptUnregister)(void* module);
    void(WK_WINAPI* scriptWait)(uint32_t ms);
    void(WK_WINAPI* keyboardHandlerRegister)(KeyboardHandler handler);
    void(WK_WINAPI* keyboardHandlerUnregister)(KeyboardHandler handler);
    void(WK_WINAPI* blockGameInput)(int32_t what);
    int32_t(WK_WINAPI* getPadState)(uint8_t* state12);  // optional
    void(WK_WINAPI* drawRect)(float x, float y, float w, float h, uint32_t colour);
    void(WK_WINAPI* drawText)(const char* text, float x, float y, float size, uint32_t colour, int32_t zero);
    int32_t(WK_WINAPI* createTexture)(const char* path);
    void(WK_WINAPI* drawImage)(int32_t id, float x, float y, float w, float h, float opacity);
    void(WK_WINAPI* logLine)(const char* text);
    void*(WK_WINAPI* getGameBase)();
    uint32_t(WK_WINAPI* getHookVersion)();
    int32_t(WK_WINAPI* spawnPed)(uint64_t model, const float* pos4, float heading, EntityHandle* out);  // optional
};

struct HostExport {
    const char* name;
    bool required;
};

// The 15 exports in lookup order; the order matches HostApi's fields.
inline constexpr std::array<HostExport, 15> kHostExports{{
    {"scriptRegister", true},
    {"scriptUnregister", true},
    {"scriptWait", true},
    {"keyboardHandlerRegister", true},
    {"keyboardHandlerUnregister", true},
    {"blockGameInput", true},
    {"getPadState", false},
    {"drawRect", true},
    {"drawText", true},
    {"createTexture", true},
    {"drawImage", true},
    {"logLine", true},
    {"getGameBase", true},
    {"getHookVersion", true},
    {"spawnPed", false},
}};

inline constexpr char16_t kHostModuleName[] = u"ViceHook.dll";

// Binds the host on the first call and returns the table; null when the host
// or a required export is missing. Later calls return the first answer.
const HostApi* bind_host();

// The bound table, or null when binding has not happened or failed.
const HostApi* host_api();

}  // namespace wk
