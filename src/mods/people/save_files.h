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

// A save is written as "<file>.new" (flushed), moved to "<file>.tmp", then
// moved over the file. Beside the temporary, "<file>.replaces" notes which
// file it was meant to replace (its size and hash), so that a later start
// can tell whether the file is still that one: what the files hold decides,
// never their times, which copies and clocks change. A kill cuts at most the
// ".new", which is never read.
inline constexpr std::string_view kTemporarySuffix = ".tmp";
inline constexpr std::string_view kNewTextSuffix = ".new";
inline constexpr std::string_view kNoteSuffix = ".replaces";
inline constexpr std::string_view kAsideSuffix = ".unused";
inline constexpr std::string_view kUnreadableText =
    "mod menu: save file could not be read; it is not replaced until it can be";
inline constexpr std::string_view kRestoredText = "mod menu: save file restored from its temporary copy";
inline constexpr std::string_view kKeptAsideText = "mod menu: save file stands; its temporary copy is kept aside";
inline constexpr std::string_view kNotWrittenText =
    "mod menu: save file could not be written; it is tried again every 5 s";

// How often a save that did not reach the file, or an unread copy, is tried
// again.
inline constexpr Duration kSaveRetryPeriod = seconds(5);

// --- the note beside a temporary ---------------------------------------------------

// One line: "size N fnv1a64 H" (the file's print), "stamp N T" (its size
// and last-write time, when it could not be read), or "none" (there was no
// file).
inline constexpr std::string_view kNoFileNote = "none\n";
std::string note_of_print(const Fingerprint& print);
std::string note_of_stamp(const platform::FileStamp& stamp);
// Whether text is a whole note of one of the three kinds.
bool note_is_valid(std::string_view text);

// --- which copy a start takes --------------------------------------------------------

enum class SaveCopy : uint8_t { missing, present, unreadable };
enum class TemporaryCopy : uint8_t {
    missing,
    whole,       // read to its end, every line ended by a line feed (or empty)
    cut,         // its last line has no line feed: a write that did not finish
    unreadable,  // there, but it could not be read
};
enum class TemporaryNote : uint8_t {
    none,           // no note (a temporary of an earlier release), or one cut short
    replaced_file,  // the note names the file as it is now
    other_file,     // the file is not the one noted: the player copied, edited or emptied it
    unreadable,     // there, but it could not be read
};
enum class LoadAction : uint8_t {
    read_file,       // no temporary: the file is the copy
    take_temporary,  // the temporary is the copy and is moved into the file's place at once
    file_stands,     // the player's own file is the copy; the temporary goes
    keep_aside,      // the file is the copy; the temporary is moved to "<file>.unused" and named in a WARN
    wait,            // a copy that matters could not be read: decided once it reads
};
LoadAction choose_copy(SaveCopy file, TemporaryCopy temporary, TemporaryNote note);

// Reads the file the first time the list is needed; afterwards the list in
// memory is the truth. Returns the loaded list. Which copy is read is
// choose_copy's; a temporary that is taken replaces the file at once and is
// logged. While a copy that matters cannot be read the list is empty, the
// file is unread and one WARN names the copy.
std::vector<GuardPost>& load_posts(People& people);
std::vector<HireRecord>& load_hires(People& people);

// Rewrites the whole file from the People's list. An unread file is decided
// again first: while a copy still cannot be read nothing is written; once it
// can, the chosen copy's records join the list after the ones in memory. A
// save that does not reach the file waits for retry_waiting_saves.
void save_posts(People& people);
void save_hires(People& people);

// Whether the file waits for retry_waiting_saves: unread, or this run's
// newest text not in the file.
bool save_waits(const SaveFileState& state);

// Every kSaveRetryPeriod while a file waits: an unread one is decided again
// (its records join the list), a save that did not reach the file is done
// again with the newest text.
void retry_waiting_saves(People& people, TimePoint now);

// "Dismiss all" while the file is unread: its copies' records, whatever
// they are, are dropped, so the next save needs no reading.
void drop_unread_records(SaveFileState& state);

}  // namespace wk
