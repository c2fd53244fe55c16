#include "src/mods/people/save_files.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/lib/text_file.h"
#include "src/mods/people/upkeep.h"  // due, arm
#include "src/platform/platform.h"

namespace wk {

// --- paths --------------------------------------------------------------------

std::string posts_path() { return join_path(data_folder(), kPostsFileName); }
std::string hires_path() { return join_path(data_folder(), kHiresFileName); }

// --- field syntax ----------------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An optional "+" and one or more digits of the base whose value fits in max.
std::optional<uint64_t> parse_unsigned(std::string_view s, unsigned base, uint64_t max) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        int d = base == 16 ? hex_value(c) : (is_digit(c) ? c - '0' : -1);
        if (d < 0) return std::nullopt;
        if (value > (max - uint64_t(d)) / base) return std::nullopt;
        value = value * base + uint64_t(d);
    }
    return value;
}

}  // namespace

std::optional<uint64_t> parse_hex(std::string_view field) {
    while (field.size() >= 2 && field[0] == '0' && field[1] == 'x') field.remove_prefix(2);
    return parse_unsigned(field, 16, std::numeric_limits<uint64_t>::max());
}

std::optional<uint64_t> parse_u64(std::string_view field) {
    return parse_unsigned(field, 10, std::numeric_limits<uint64_t>::max());
}

std::optional<uint32_t> parse_u32(std::string_view field) {
    auto v = parse_unsigned(field, 10, std::numeric_limits<uint32_t>::max());
    if (!v) return std::nullopt;
    return uint32_t(*v);
}

// --- lines -------------------------------------------------------------------------

std::optional<GuardPost> parse_post_line(std::string_view line) {
    std::string_view f[kPostFields];
    size_t n = first_fields(line, f, kPostFields);
    if (n < 5) return std::nullopt;
    auto model = parse_hex(f[0]);
    auto x = parse_f32(f[1]);
    auto y = parse_f32(f[2]);
    auto z = parse_f32(f[3]);
    auto heading = parse_f32(f[4]);
    if (!model || !x || !y || !z || !heading) return std::nullopt;
    GuardPost post;
    post.pos = Vec3{*x, *y, *z};
    post.model = *model;
    post.heading = *heading;
    std::optional<uint64_t> loadout = n > 5 ? parse_u64(f[5]) : std::nullopt;
    post.loadout = loadout.value_or(1);
    return post;
}

std::optional<HireRecord> parse_hire_line(std::string_view line) {
    std::string_view f[kHireFields];
    size_t n = first_fields(line, f, kHireFields);
    if (n < 2) return std::nullopt;
    auto model = parse_hex(f[0]);
    auto loadout = parse_u64(f[1]);
    if (!model || !loadout) return std::nullopt;
    HireRecord hire;
    hire.model = *model;
    hire.loadout = *loadout;
    hire.pid = (n > 2 ? parse_u32(f[2]) : std::nullopt).value_or(0);
    hire.ped.lo = (n > 3 ? parse_hex(f[3]) : std::nullopt).value_or(0);
    hire.ped.hi = (n > 4 ? parse_hex(f[4]) : std::nullopt).value_or(0);
    return hire;
}

namespace {

// Keeps the record of a line that parses. One bad byte spoils its own line
// only, not the whole file.
template <typename Record, typename Parse>
void keep_line(std::vector<Record>& out, const TextLine& line, Parse parse) {
    if (!line.utf8) return;
    if (std::optional<Record> record = parse(line.text)) out.push_back(*record);
}

template <typename Record, typename Parse>
std::vector<Record> parse_text(std::string_view text, size_t fields, Parse parse) {
    std::vector<Record> out;
    for_each_line(text, fields, [&](const TextLine& line) { keep_line(out, line, parse); });
    return out;
}

}  // namespace

std::vector<GuardPost> parse_posts(std::string_view text) {
    return parse_text<GuardPost>(text, kPostFields, parse_post_line);
}

std::vector<HireRecord> parse_hires(std::string_view text) {
    return parse_text<HireRecord>(text, kHireFields, parse_hire_line);
}

std::string format_fixed(float value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    std::string out(buf, end);
    // A value that rounds to zero is written without a sign ("-0.00" would
    // read back as the same zero anyway).
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

namespace {

void append_hex16(std::string& out, uint64_t v) {
    char buf[16];
    for (int i = 15; i >= 0; --i, v >>= 4) buf[i] = "0123456789abcdef"[v & 0xF];
    out.append(buf, sizeof buf);
}

template <typename Unsigned>
void append_decimal(std::string& out, Unsigned v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, end);
}

}  // namespace

void append_post_line(std::string& out, const GuardPost& post) {
    out += "0x";
    append_hex16(out, post.model);
    for (float v : {post.pos.x, post.pos.y, post.pos.z}) {
        out += ' ';
        out += format_fixed(v, 2);
    }
    out += ' ';
    out += format_fixed(post.heading, 3);
    out += ' ';
    append_decimal(out, post.loadout);
    out += '\n';
}

void append_hire_line(std::string& out, const HireRecord& hire) {
    out += "0x";
    append_hex16(out, hire.model);
    out += ' ';
    append_decimal(out, hire.loadout);
    out += ' ';
    append_decimal(out, hire.pid);
    out += ' ';
    append_hex16(out, hire.ped.lo);
    out += ' ';
    append_hex16(out, hire.ped.hi);
    out += '\n';
}

std::string format_post_line(const GuardPost& post) {
    std::string out;
    append_post_line(out, post);
    return out;
}

std::string format_hire_line(const HireRecord& hire) {
    std::string out;
    append_hire_line(out, hire);
    return out;
}

std::string format_posts(const std::vector<GuardPost>& posts) {
    std::string out;
    for (const GuardPost& p : posts) append_post_line(out, p);
    return out;
}

std::string format_hires(const std::vector<HireRecord>& hires) {
    std::string out;
    out.reserve(hires.size() * 72);
    for (const HireRecord& h : hires) append_hire_line(out, h);
    return out;
}

// --- loading and saving --------------------------------------------------------------

LoadAction choose_copy(SaveCopy file, TemporaryCopy temporary, WriteOrder order) {
    // Only a whole temporary can be taken: a cut one never replaced anything.
    if (temporary == TemporaryCopy::missing) return LoadAction::read_file;
    // Edited, emptied or put back by the player after the temporary was
    // written: his choice stands.
    if (file == SaveCopy::present && order == WriteOrder::file_newer) return LoadAction::file_stands;
    if (temporary == TemporaryCopy::whole) return LoadAction::take_temporary;
    return LoadAction::read_file;
}

namespace {

std::string temporary_of(const std::string& path) { return path + std::string(kTemporarySuffix); }

template <typename Record>
struct FileRecords {
    platform::FileRead status = platform::FileRead::missing;
    bool whole = true;  // every line ended by a line feed
    std::vector<Record> records;
};

template <typename Record, typename Parse>
FileRecords<Record> read_records(const std::string& path, size_t fields, Parse parse) {
    FileRecords<Record> got;
    got.status = read_text_lines(path, fields, [&](const TextLine& line) {
        if (!line.ended) got.whole = false;
        keep_line(got.records, line, parse);
    });
    if (got.status == platform::FileRead::failed) got.records.clear();
    return got;
}

TemporaryCopy temporary_copy(platform::FileRead status, bool whole) {
    switch (status) {
        case platform::FileRead::missing:
            return TemporaryCopy::missing;
        case platform::FileRead::failed:
            return TemporaryCopy::unreadable;
        case platform::FileRead::done:
            break;
    }
    return whole ? TemporaryCopy::whole : TemporaryCopy::cut;
}

void warn_unreadable(SaveFileState& state, const std::string& path) {
    if (state.warned) return;
    state.warned = true;
    log::warn(log::kPeople, kUnreadableText, {log::display("file", path)});
}

// The file's records, or the temporary's when choose_copy takes it (moved
// into the file's place at once, so that no later write can cut the only
// copy). Marks an unreadable file unread.
template <typename Record, typename Parse>
std::vector<Record> read_save(SaveFileState& state, const std::string& path, size_t fields, Parse parse) {
    const std::string temporary = temporary_of(path);
    FileRecords<Record> from_temporary;
    std::optional<int64_t> temporary_time = platform::last_write_time(temporary);
    if (temporary_time) from_temporary = read_records<Record>(temporary, fields, parse);
    std::optional<int64_t> file_time = platform::last_write_time(path);
    const SaveCopy file = file_time || platform::is_file(path) ? SaveCopy::present : SaveCopy::missing;
    const WriteOrder order = file_time && temporary_time && *file_time > *temporary_time ? WriteOrder::file_newer
                                                                                         : WriteOrder::file_not_newer;
    const LoadAction action = choose_copy(
        file, temporary_time ? temporary_copy(from_temporary.status, from_temporary.whole) : TemporaryCopy::missing,
        order);
    if (action == LoadAction::take_temporary) {
        log::warn(log::kPeople, kRestoredText, {log::display("file", path)});
        // Refused (the file is held): the temporary stays the newest copy and
        // the replace is tried again.
        state.waiting = !platform::replace_file(temporary, path);
        state.unread = false;
        return std::move(from_temporary.records);
    }
    if (action == LoadAction::file_stands) platform::remove_file(temporary);
    FileRecords<Record> got = read_records<Record>(path, fields, parse);
    if (got.status == platform::FileRead::failed) {
        state.unread = true;
        warn_unreadable(state, path);
    }
    return std::move(got.records);
}

template <typename Record, typename Parse>
std::vector<Record>& load_list(std::optional<std::vector<Record>>& list, SaveFileState& state, std::string (*path_of)(),
                               size_t fields, Parse parse) {
    // The path is built only when the file is read: a loaded list costs nothing.
    if (!list) list = read_save<Record>(state, path_of(), fields, parse);
    return *list;
}

template <typename Record, typename Parse, typename Format>
void save_list(std::optional<std::vector<Record>>& list, SaveFileState& state, const std::string& path, size_t fields,
               Parse parse, Format format) {
    if (!list) return;
    if (state.unread) {
        // Nothing was written while it was unread, so the file alone is read.
        FileRecords<Record> got = read_records<Record>(path, fields, parse);
        if (got.status == platform::FileRead::failed) {
            warn_unreadable(state, path);
            state.waiting = true;
            return;
        }
        state.unread = false;
        // After this run's records, so that post guards keep their indexes.
        if (!state.drop_unread) list->insert(list->end(), got.records.begin(), got.records.end());
        state.drop_unread = false;
    }
    // A write that failed leaves an earlier waiting temporary waiting.
    SaveResult result = save_text(path, format(*list));
    if (result != SaveResult::failed) state.waiting = result == SaveResult::waiting;
}

template <typename Save>
void retry(SaveFileState& state, TimePoint now, const std::string& path, Save save) {
    if (!state.waiting) {
        state.next_retry.reset();
        return;
    }
    if (!state.next_retry) arm(state.next_retry, now, kSaveRetryPeriod);
    if (!due(state.next_retry, now)) return;
    arm(state.next_retry, now, kSaveRetryPeriod);
    if (state.unread)
        save();
    else  // a temporary someone removed has nothing left to put in place
        state.waiting = !platform::replace_file(temporary_of(path), path) && platform::is_file(temporary_of(path));
}

}  // namespace

std::vector<GuardPost>& load_posts(People& people) {
    return load_list(people.posts, people.posts_file, posts_path, kPostFields, parse_post_line);
}

std::vector<HireRecord>& load_hires(People& people) {
    return load_list(people.hires, people.hires_file, hires_path, kHireFields, parse_hire_line);
}

SaveResult save_text(const std::string& path, std::string_view text) {
    platform::create_folders(directory_part(path));
    // The new text goes to the disk under a name that is never read, so that
    // a write cut short leaves every copy that counts whole; the temporary
    // only ever arrives whole, in one step.
    const std::string new_text = path + std::string(kNewTextSuffix);
    if (!platform::write_file_flushed(new_text, text) || !platform::replace_file(new_text, temporary_of(path))) {
        platform::remove_file(new_text);
        return SaveResult::failed;
    }
    // Refused (another program holds the file): the old file stays whole and
    // the temporary keeps the new text for the retry or the next run.
    return platform::replace_file(temporary_of(path), path) ? SaveResult::saved : SaveResult::waiting;
}

void save_posts(People& people) {
    save_list(people.posts, people.posts_file, posts_path(), kPostFields, parse_post_line, format_posts);
}

void save_hires(People& people) {
    save_list(people.hires, people.hires_file, hires_path(), kHireFields, parse_hire_line, format_hires);
}

void retry_waiting_saves(People& people, TimePoint now) {
    if (people.posts_file.waiting || people.posts_file.next_retry)
        retry(people.posts_file, now, posts_path(), [&] { save_posts(people); });
    if (people.hires_file.waiting || people.hires_file.next_retry)
        retry(people.hires_file, now, hires_path(), [&] { save_hires(people); });
}

void drop_unread_records(SaveFileState& state) {
    if (state.unread) state.drop_unread = true;
}

}  // namespace wk
