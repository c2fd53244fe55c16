#include "src/keys/key_bindings.h"

#include <atomic>
#include <optional>
#include <string>

#include "src/keys/key_file.h"
#include "src/lib/module_folder.h"
#include "src/lib/state_io.h"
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
// Bindings a snapshot held, set before any use: they stand in for the file.
std::optional<KeysResult> g_restored;

// The keys and the pad's bindings come from one reading of the file.
const KeysResult& bindings() {
    static const KeysResult result = [] {
        if (g_restored) return *g_restored;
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

constexpr uint16_t kBindingsStateVersion = 1;

void save_bindings_state(StateWriter& w) {
    w.begin(StateId::bindings, kBindingsStateVersion);
    const bool loaded = bindings_loaded();
    w.flag(loaded);
    if (loaded) {
        const KeysResult& b = bindings();
        w.bytes(b.keys.code.data(), b.keys.code.size());
        for (const PadBinding& p : b.pad.binding) {
            w.value(p.held);
            w.value(p.button);
        }
        w.flag(b.pad.on);
        w.value(b.report);
    }
    w.end();
}

bool load_bindings_state(StateReader& r) {
    if (!r.begin(StateId::bindings, kBindingsStateVersion)) return false;
    if (r.flag()) {
        KeysResult b;
        r.bytes(b.keys.code.data(), b.keys.code.size());
        for (PadBinding& p : b.pad.binding) {
            p.held = r.value<PadButtons>();
            p.button = r.value<PadButtons>();
        }
        b.pad.on = r.flag();
        b.report = r.value<uint8_t>();
        if (!r.end()) return false;
        if (r.dry()) return true;
        g_restored = b;
        bound_keys();
        return true;
    }
    return r.end();
}

}  // namespace wk
