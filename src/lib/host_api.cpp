#include "src/lib/host_api.h"

#include <cstring>
#include <mutex>
#include <type_traits>

#include "src/lib/recorder/host_door.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

std::once_flag g_bind_once;
const HostApi* g_host = nullptr;
HostApi g_table;

static_assert(sizeof(HostApi) == kHostExports.size() * sizeof(void*), "one field per export, in order");

const HostApi* bind_now() {
    void* module = platform::loaded_module(kHostModuleName);
    if (module == nullptr) return nullptr;
    void* entries[kHostExports.size()] = {};
    for (size_t i = 0; i < kHostExports.size(); ++i) {
        entries[i] = platform::module_export(module, kHostExports[i].name);
        // A missing optional export leaves its field null, so callers test that field before
        // calling through it.
        if (entries[i] == nullptr && kHostExports[i].required) return nullptr;
    }
    // HostApi is a plain run of function addresses in export order.
    static_assert(std::is_trivially_copyable_v<HostApi>);
    std::memcpy(&g_table, entries, sizeof g_table);
    return &g_table;
}

}  // namespace

const HostApi* bind_host() {
    // The module calls the host through the recorder's table, which notes
    // each call and answer on its way.
    std::call_once(g_bind_once, [] { g_host = rec::host_door(bind_now()); });
    return g_host;
}

const HostApi* host_api() { return g_host; }

}  // namespace wk
