// The two save files, guard-posts.txt and bodyguards.txt: where they live,
// how a line is read and written, and the lazy load and whole rewrite of each
// list. The parse and format functions are pure; load and save do the I/O.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/text_fields.h"  // split_fields, parse_f32
#include "src/mods/people/people.h"

namespace wk {

// --- paths --------------------------------------------------------------------

inline constexpr const char* kPostsFileName = "guard-posts.txt";
inline constexpr const char* kHiresFileName = "bodyguards.txt";

std::string posts_path();  // data_folder() + "\guard-posts.txt"
std::string hires_path();  // data_folder() + "\bodyguards.txt"

// --- field syntax on reading ----------------------------------------------------

// Hexadecimal u64 after dropping every leading "0x"; optional "+".
std::optional<uint64_t> parse_hex(std::string_view field);
// Unsigned decimal with optional "+", fitting in 64 or 32 bits.
std::optional<uint64_t> parse_u64(std::string_view field);
std::optional<uint32_t> parse_u32(std::string_view field);

// --- lines -------------------------------------------------------------------------

// One line each, without its line feed; empty when the line is bad.
std::optional<GuardPost> parse_post_line(std::string_view line);
std::optional<HireRecord> parse_hire_line(std::string_view line);

// Fields a line of each file is read for; later ones are never looked at.
inline constexpr size_t kPostFields = 6;
inline constexpr size_t kHireFields = 5;

// Whole files: the records of the lines that parse, in file order. A line that
// is not valid UTF-8 is a bad line like any other; a byte order mark at the
// start is skipped.
std::vector<GuardPost> parse_posts(std::string_view text);
std::vector<HireRecord> parse_hires(std::string_view text);

// Plain fixed-point with `decimals` digits, rounded to nearest, no exponent.
std::string format_fixed(float value, int decimals);

// One line each, with its line feed.
std::string format_post_line(const GuardPost& post);
std::string format_hire_line(const HireRecord& hire);
void append_post_line(std::string& out, const GuardPost& post);
void append_hire_line(std::string& out, const HireRecord& hire);
std::string format_posts(const std::vector<GuardPost>& posts);
std::string format_hires(const std::vector<HireRecord>& hires);

// --- loading and saving --------------------------------------------------------------

inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::string_view kUnreadableText =
    "mod menu: save file could not be read; it is not replaced until it can be";

// Reads the file the first time the list is needed; afterwards the list in
// memory is the truth. Returns the loaded list. When the save file has no
// record but its temporary (the new text of a save whose replace was refused
// or cut short) has complete lines, those are read instead. A file that is
// there but cannot be read gives an empty list, marks the file unread and
// writes one WARN.
std::vector<GuardPost>& load_posts(People& people);
std::vector<HireRecord>& load_hires(People& people);

// Rewrites the whole file from the People's list. An unread file is read
// again first: while it still cannot be read nothing is written; once it can,
// its records join the list after the ones in memory. Failures are silent.
void save_posts(People& people);
void save_hires(People& people);

// Writes text to path through the sibling temporary file, flushed to the
// disk, and one replace step. A refused replace leaves the old file as it was
// and the temporary holding the text for the next save or read. Returns
// whether path now holds the text.
bool save_text(const std::string& path, std::string_view text);

}  // namespace wk
