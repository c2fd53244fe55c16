// The test bed's ViceHook.dll: the host's 15 exports under their real names,
// each forwarding to the table that the game process binds with
// ViceHookSimBind. Unbound, every call does nothing and answers zero
// (createTexture: -1, a failure).
#include <atomic>

#include "src/lib/host_api.h"

namespace {

std::atomic<const wk::HostApi*> g_bound{nullptr};

// The bound entry, or null.
template <typename F>
F entry(F wk::HostApi::*field) {
    const wk::HostApi* t = g_bound.load();
    return t != nullptr ? t->*field : nullptr;
}

}  // namespace

#define VH_EXPORT extern "C" __declspec(dllexport)

VH_EXPORT void ViceHookSimBind(const wk::HostApi* table) { g_bound.store(table); }

VH_EXPORT void scriptRegister(void* module, wk::ScriptMain main) {
    if (auto f = entry(&wk::HostApi::scriptRegister)) f(module, main);
}
VH_EXPORT void scriptUnregister(void* module) {
    if (auto f = entry(&wk::HostApi::scriptUnregister)) f(module);
}
VH_EXPORT void scriptWait(uint32_t ms) {
    if (auto f = entry(&wk::HostApi::scriptWait)) f(ms);
}
VH_EXPORT void keyboardHandlerRegister(wk::KeyboardHandler handler) {
    if (auto f = entry(&wk::HostApi::keyboardHandlerRegister)) f(handler);
}
VH_EXPORT void keyboardHandlerUnregister(wk::KeyboardHandler handler) {
    if (auto f = entry(&wk::HostApi::keyboardHandlerUnregister)) f(handler);
}
VH_EXPORT void blockGameInput(int32_t what) {
    if (auto f = entry(&wk::HostApi::blockGameInput)) f(what);
}
VH_EXPORT int32_t getPadState(uint8_t* state12) {
    auto f = entry(&wk::HostApi::getPadState);
    return f != nullptr ? f(state12) : 0;
}
VH_EXPORT void drawRect(float x, float y, float w, float h, uint32_t colour) {
    if (auto f = entry(&wk::HostApi::drawRect)) f(x, y, w, h, colour);
}
VH_EXPORT void drawText(const char* text, float x, float y, float size, uint32_t colour, int32_t zero) {
    if (auto f = entry(&wk::HostApi::drawText)) f(text, x, y, size, colour, zero);
}
VH_EXPORT int32_t createTexture(const char* path) {
    auto f = entry(&wk::HostApi::createTexture);
    return f != nullptr ? f(path) : -1;
}
VH_EXPORT void drawImage(int32_t id, float x, float y, float w, float h, float opacity) {
    if (auto f = entry(&wk::HostApi::drawImage)) f(id, x, y, w, h, opacity);
}
VH_EXPORT void logLine(const char* text) {
    if (auto f = entry(&wk::HostApi::logLine)) f(text);
}
VH_EXPORT void* getGameBase() {
    auto f = entry(&wk::HostApi::getGameBase);
    return f != nullptr ? f() : nullptr;
}
VH_EXPORT uint32_t getHookVersion() {
    auto f = entry(&wk::HostApi::getHookVersion);
    return f != nullptr ? f() : 0;
}
VH_EXPORT int32_t spawnPed(uint64_t model, const float* pos4, float heading, wk::EntityHandle* out) {
    auto f = entry(&wk::HostApi::spawnPed);
    return f != nullptr ? f(model, pos4, heading, out) : 0;
}
