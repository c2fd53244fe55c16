// Reading a text file line by line as it comes off the disk: memory goes to
// what the caller keeps, not to the file's size, its count of lines or the
// length of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "src/lib/text_fields.h"
#include "src/platform/platform.h"

namespace wk {

// What a file holds, told by its size and a hash of its bytes (64-bit
// FNV-1a), so that a copy can be known again whatever its time says. The
// same bytes give the same print however they are cut into pieces.
struct Fingerprint {
    uint64_t size = 0;
    uint64_t hash = 0xcbf29ce484222325;
    bool operator==(const Fingerprint&) const = default;
};
void fingerprint_feed(Fingerprint& print, std::string_view bytes);
Fingerprint fingerprint_of(std::string_view bytes);

// The print of the file at path as it is on the disk, read a piece at a
// time; the result says whether it could be read.
platform::FileRead fingerprint_file(const std::string& path, Fingerprint& print);

// Each line of the file at path, with at most `fields` fields kept of it (see
// LineReader), in file order. On `failed` some lines may have been handed
// over already; they are not the whole file. With print, the print of the
// file's bytes as they were read.
platform::FileRead read_text_lines(const std::string& path, size_t fields,
                                   const std::function<void(const TextLine&)>& each, Fingerprint* print = nullptr);

// The same reading over bytes already in memory, handed over `piece` bytes at
// a time as the file's pieces would be: what a file reads as, without a disk.
void read_text_pieces(std::string_view bytes, size_t piece, size_t fields,
                      const std::function<void(const TextLine&)>& each);

}  // namespace wk
