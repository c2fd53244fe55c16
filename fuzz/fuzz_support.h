// Shared by the fuzz targets: a failed invariant stops the run with a line
// that says which one, so a finding names its rule before the stack trace.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace wk::fuzz {

[[noreturn]] inline void broken(const char* rule) {
    std::fprintf(stderr, "invariant broken: %s\n", rule);
    std::abort();
}

inline void require(bool holds, const char* rule) {
    if (!holds) broken(rule);
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Lines as the file readers count them: a trailing line without LF counts,
// an empty text has none.
inline size_t line_count(std::string_view text) {
    if (text.empty()) return 0;
    size_t n = 1;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\n') ++n;
    return n;
}

}  // namespace wk::fuzz
