// Any bytes as Wardkeep.ini: parsing never fails, every action ends on a key
// the file could name, warnings come in reading order (names, then clashes),
// and a result that needed no clash undone is a fixed point: written back as
// "action = name" lines it reads back to the same keys without a warning.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "src/keys/key_file.h"

using namespace wk;
using wk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    KeysResult r = parse_keys(text);

    bool clashed = false;
    for (const KeyWarning& w : r.warnings) {
        if (w.kind == KeyWarning::Kind::not_a_key_name) {
            require(!clashed, "keys: name warnings come before clash warnings");
            require(w.key.size() <= size && w.value.size() <= size, "keys: warning texts come from the file");
        } else {
            clashed = true;
            require(w.first < w.second, "keys: a clash names the earlier action first");
            require(key_name(w.code) != "?", "keys: a clash is on a nameable key");
        }
    }
    for (uint8_t code : r.keys.code) require(key_name(code) != "?", "keys: only nameable keys are bound");
    if (clashed) return 0;

    std::string file;
    for (size_t i = 0; i < kKeyActionCount; ++i) {
        file += kKeyActions[i].name;
        file += " = ";
        file += key_name(r.keys.code[i]);
        file += '\n';
    }
    KeysResult again = parse_keys(file);
    require(again.warnings.empty(), "keys: written bindings read back without warnings");
    require(again.keys.code == r.keys.code, "keys: written bindings read back the same");
    return 0;
}
