// Reading a text file line by line as it comes off the disk: memory goes to
// what the caller keeps, not to the file's size, its count of lines or the
// length of a line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "src/lib/text_fields.h"
#include "src/platform/platform.h"

namespace wk {

// Each line of the file at path, with at most `fields` fields kept of it (see
// LineReader), in file order. On `failed` some lines may have been handed
// over already; they are not the whole file.
platform::FileRead read_text_lines(const std::string& path, size_t fields,
                                   const std::function<void(const TextLine&)>& each);

// The same reading over bytes already in memory, handed over `piece` bytes at
// a time as the file's pieces would be: what a file reads as, without a disk.
void read_text_pieces(std::string_view bytes, size_t piece, size_t fields,
                      const std::function<void(const TextLine&)>& each);

}  // namespace wk
