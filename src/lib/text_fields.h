// Reading the fields of a line of the module's text files (the save files
// and the picture sizes file): white-space separated words and 32-bit floats.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace wk {

// The fields of a line: runs of non-white-space characters (ASCII and Unicode
// white space both separate). Bytes that start no valid UTF-8 sequence count
// as one non-space character each.
std::vector<std::string_view> split_fields(std::string_view line);

// An optional sign, then decimal digits with an optional point (a digit on at
// least one side) and an optional exponent, or inf, infinity or nan in any
// letter case; rounded to the nearest 32-bit float. Empty for anything else.
std::optional<float> parse_f32(std::string_view field);

}  // namespace wk
