#include "src/keys/key_bindings.h"

namespace wk {

const Keys& bound_keys() {
    static const Keys keys = [] {
        Keys k;
        for (size_t i = 0; i < kKeyActionCount; ++i) k.code[i] = kKeyActions[i].default_code;
        return k;
    }();
    return keys;
}

std::string_view key_name(uint8_t) { return "?"; }

}  // namespace wk
