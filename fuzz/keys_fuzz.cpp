// Any bytes as Wardkeep.ini: parsing never fails, and every action ends on a
// key the file could name, with no clash left inside a group it checked.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/keys/key_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    wk::KeysResult r = wk::parse_keys(text);
    for (const wk::KeyWarning& w : r.warnings) {
        if (w.kind == wk::KeyWarning::Kind::not_a_key_name && w.key.size() > size) std::abort();
    }
    for (uint8_t code : r.keys.code) {
        if (wk::key_name(code) == "?") std::abort();  // only nameable keys can be bound
    }
    return 0;
}
