/*
 * Scans one table to turn button names into bits and back, and spells a binding from those names.
 */
#include "src/keys/pad_buttons.h"

namespace wk {

std::optional<PadButtons> pad_button(std::string_view name) {
    for (const PadButtonName& b : kPadButtonNames)
        if (b.name == name) return b.bit;
    return std::nullopt;
}

std::string_view pad_button_name(PadButtons bit) {
    // Whole values are compared, so 0 or two bits together match no entry.
    for (const PadButtonName& b : kPadButtonNames)
        if (b.bit == bit) return b.name;
    return "?";
}

std::string pad_binding_name(const PadBinding& binding) {
    std::string out;
    if (binding.held != 0) {
        out += pad_button_name(binding.held);
        out += '+';
    }
    out += pad_button_name(binding.button);
    return out;
}

}  // namespace wk
