#include "src/keys/key_bindings.h"

#include <atomic>
#include <optional>
#include <string>

#include "src/keys/key_file.h"
#include "src/lib/module_folder.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

KeysResult load_keys() {
    const std::string folder = data_folder();
    const std::string path = join_path(folder, kKeyFileName);
    std::optional<std::string> text = platform::read_file(path);
    if (!text) {
        // A file that is there but cannot be read is the player's: keep it.
        if (platform::is_file(path)) return parse_keys({});
        // Give the player a file to edit; the defaults hold whether or not
        // writing it worked.
        std::string defaults = default_keys_text();
        platform::create_folders(folder);
        platform::write_file(path, defaults);
        return parse_keys(defaults);
    }
    // Lines that are not UTF-8 are skipped one by one; the file stays as the
    // player left it.
    return parse_keys(*text);
}

std::atomic<bool> g_loaded{false};

// The keys and the pad's bindings come from one reading of the file.
const KeysResult& bindings() {
    static const KeysResult result = [] {
        KeysResult r = load_keys();
        log_keys(r);
        r.warnings.clear();
        return r;
    }();
    return result;
}

}  // namespace

const Keys& bound_keys() {
    const Keys& keys = bindings().keys;
    g_loaded.store(true, std::memory_order_release);
    return keys;
}

const PadKeys& bound_pad_keys() { return bindings().pad; }

uint8_t bound_report_key() { return bindings().report; }

bool bindings_loaded() { return g_loaded.load(std::memory_order_acquire); }

}  // namespace wk
