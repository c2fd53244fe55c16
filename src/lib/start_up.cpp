#include "src/lib/start_up.h"

#include <atomic>
#include <string>

#include "src/keys/keyboard_state.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/lib/script_loop.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

constexpr size_t kModulePathUnits = 520;

void* g_module = nullptr;
std::atomic<void*> g_instance_mutex{nullptr};
std::atomic<bool> g_registered{false};
std::atomic<bool> g_log_open{false};  // this copy installed the log's sink

std::string module_folder_of(void* module) {
    char16_t buf[kModulePathUnits];
    size_t n = platform::module_file_name(module, buf, kModulePathUnits);
    if (n > kModulePathUnits) n = kModulePathUnits;
    return directory_part(utf16_to_utf8(std::u16string_view(buf, n)));
}

std::u16string instance_mutex_name() {
    std::string pid = std::to_string(platform::current_process_id());
    std::u16string name = u"Local\\Wardkeep-";
    for (char c : pid) name.push_back(char16_t(c));
    return name;
}

void attach(void* module) {
    g_module = module;
    platform::disable_thread_library_calls(module);

    const HostApi* host = bind_host();
    if (host == nullptr) return;  // idle: no host

    platform::MutexResult mutex = platform::create_named_mutex(instance_mutex_name().c_str());
    if (mutex.handle == nullptr || mutex.already_existed) {
        // Another copy already serves this process; this one stays idle.
        if (mutex.handle != nullptr) platform::close_handle(mutex.handle);
        return;
    }
    g_instance_mutex.store(mutex.handle);

    set_module_folder(module_folder_of(module));
    const std::string log_path = join_path(module_folder(), "Wardkeep.log");
    // The last run's log is what a player reports after a crash: it is kept,
    // replacing the one before. When it cannot be moved it is emptied as ever.
    if (platform::is_file(log_path))
        platform::replace_file(log_path, join_path(module_folder(), "Wardkeep-previous.log"));
    void* file = platform::open_log_file(log_path);
    if (file != nullptr) g_log_open.store(log::install_file_sink(file));

    if (log::enabled(log::Level::Info)) {
        const std::string& dir = module_folder();
        log::info(log::kStartup, "wardkeep: loaded",
                  {log::display("dir", dir), log::hex("hook", host->getHookVersion(), 6),
                   log::display("version", WK_VERSION)});
    }

    host->keyboardHandlerRegister(&keyboard_handler);
    host->scriptRegister(module, &script_main);
    g_registered.store(true);
}

// FreeLibrary: the host is still whole, so the registrations, the mutex and
// the log file are given back.
void detach() {
    if (g_registered.exchange(false)) {
        if (const HostApi* host = host_api()) {
            host->keyboardHandlerUnregister(&keyboard_handler);
            host->scriptUnregister(g_module);
        }
    }
    if (void* mutex = g_instance_mutex.exchange(nullptr)) platform::close_handle(mutex);
    if (g_log_open.exchange(false)) log::close_file_sink();
}

}  // namespace

int on_dll_main(void* module, uint32_t reason, void* reserved) {
    // No failure may reach the loader: every path reports success.
    try {
        if (reason == kProcessAttach) {
            attach(module);
        } else if (reason == kProcessDetach && reserved == nullptr) {
            detach();
        }
        // A detach with `reserved` set is the process ending: every other
        // thread is gone, possibly inside the host or holding the heap's
        // lock, so nothing is called and nothing freed; the host goes with
        // the process, and the system closes the mutex itself.
        // Thread notifications still arrive (the runtime's TLS directory
        // keeps DisableThreadLibraryCalls from working) and do nothing.
    } catch (...) {
    }
    return 1;
}

}  // namespace wk
