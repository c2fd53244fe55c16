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

// A save is written as "<file>.new", flushed, moved to "<file>.tmp", then
// moved over the file. A kill cuts at most the ".new", which is never read;
// the ".tmp" is always a whole text, the newest when it is there and the
// file was not written since.
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::string_view kNewTextSuffix = ".new";
inline constexpr std::string_view kUnreadableText =
    "mod menu: save file could not be read; it is not replaced until it can be";
inline constexpr std::string_view kRestoredText = "mod menu: save file restored from its temporary copy";

// How often a save whose newest text waits is tried again.
inline constexpr Duration kSaveRetryPeriod = seconds(5);

// Which copy a load takes. The temporary outlives a run only when the
// replace of its run's last save was refused (or the run died right before
// it), so it is the newest copy unless the player wrote the file since.
enum class SaveCopy : uint8_t { missing, present };
enum class TemporaryCopy : uint8_t {
    missing,
    whole,       // read to its end, every line ended by a line feed
    cut,         // its last line has no line feed: a write that did not finish
    unreadable,  // there, but it could not be read
};
enum class WriteOrder : uint8_t {
    file_newer,      // the file was last written after the temporary
    file_not_newer,  // the same time or before, or no time to tell by
};
enum class LoadAction : uint8_t {
    read_file,       // the file is the copy; a temporary, if any, is left alone
    file_stands,     // the player's own file is the copy; the temporary goes
    take_temporary,  // the temporary is the copy and is moved into the file's place at once
};
LoadAction choose_copy(SaveCopy file, TemporaryCopy temporary, WriteOrder order);

// Reads the file the first time the list is needed; afterwards the list in
// memory is the truth. Returns the loaded list. Which of the file and its
// temporary is read is choose_copy's; a temporary that is taken replaces the
// file at once and is logged. A file that is there but cannot be read gives
// an empty list, marks the file unread and writes one WARN.
std::vector<GuardPost>& load_posts(People& people);
std::vector<HireRecord>& load_hires(People& people);

// Rewrites the whole file from the People's list. An unread file is read
// again first: while it still cannot be read nothing is written; once it can,
// its records join the list after the ones in memory. Failures are silent.
void save_posts(People& people);
void save_hires(People& people);

// Every kSaveRetryPeriod while a save waits (a refused replace, or an
// unread file with changes in memory), tries it again.
void retry_waiting_saves(People& people, TimePoint now);

// "Dismiss all" while the file could not be read: once it reads, its records
// are dropped, not joined to the list.
void drop_unread_records(SaveFileState& state);

enum class SaveResult : uint8_t {
    saved,    // the file holds the text
    waiting,  // the replace was refused: the temporary holds the text
    failed,   // nothing changed on the disk but, perhaps, a ".new"
};
// Writes text to path through "<path>.new" (flushed) and "<path>.tmp", one
// replace step each.
SaveResult save_text(const std::string& path, std::string_view text);

}  // namespace wk
