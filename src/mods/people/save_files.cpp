#include "src/mods/people/save_files.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/lib/text_file.h"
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

namespace {

template <typename Record>
struct FileRecords {
    platform::FileRead status = platform::FileRead::missing;
    std::vector<Record> records;
};

template <typename Record, typename Parse>
FileRecords<Record> read_records(const std::string& path, size_t fields, Parse parse, bool whole_lines_only) {
    FileRecords<Record> got;
    got.status = read_text_lines(path, fields, [&](const TextLine& line) {
        // A temporary cut short may end inside a line: only whole lines count.
        if (whole_lines_only && !line.ended) return;
        keep_line(got.records, line, parse);
    });
    if (got.status == platform::FileRead::failed) got.records.clear();
    return got;
}

// The save file's records; its temporary's whole lines when the save file
// gives none (the temporary is only left behind by a save that did not get to
// replace the file, so it is never older than the file).
template <typename Record, typename Parse>
FileRecords<Record> read_save(const std::string& path, size_t fields, Parse parse) {
    FileRecords<Record> got = read_records<Record>(path, fields, parse, false);
    if (got.status == platform::FileRead::failed || !got.records.empty()) return got;
    FileRecords<Record> temporary = read_records<Record>(path + std::string(kTemporarySuffix), fields, parse, true);
    if (temporary.status == platform::FileRead::done && !temporary.records.empty())
        got.records = std::move(temporary.records);
    return got;
}

void warn_unreadable(SaveFileState& state, const std::string& path) {
    if (state.warned) return;
    state.warned = true;
    log::warn(log::kPeople, kUnreadableText, {log::display("file", path)});
}

template <typename Record, typename Parse>
std::vector<Record>& load_list(std::optional<std::vector<Record>>& list, SaveFileState& state, std::string (*path_of)(),
                               size_t fields, Parse parse) {
    // The path is built only when the file is read: a loaded list costs nothing.
    if (!list) {
        const std::string path = path_of();
        FileRecords<Record> got = read_save<Record>(path, fields, parse);
        if (got.status == platform::FileRead::failed) {
            state.unread = true;
            warn_unreadable(state, path);
        }
        list = std::move(got.records);
    }
    return *list;
}

template <typename Record, typename Parse, typename Format>
void save_list(std::optional<std::vector<Record>>& list, SaveFileState& state, const std::string& path, size_t fields,
               Parse parse, Format format) {
    if (!list) return;
    if (state.unread) {
        FileRecords<Record> got = read_save<Record>(path, fields, parse);
        if (got.status == platform::FileRead::failed) {
            warn_unreadable(state, path);
            return;
        }
        state.unread = false;
        // After this run's records, so that post guards keep their indexes.
        list->insert(list->end(), got.records.begin(), got.records.end());
    }
    save_text(path, format(*list));
}

}  // namespace

std::vector<GuardPost>& load_posts(People& people) {
    return load_list(people.posts, people.posts_file, posts_path, kPostFields, parse_post_line);
}

std::vector<HireRecord>& load_hires(People& people) {
    return load_list(people.hires, people.hires_file, hires_path, kHireFields, parse_hire_line);
}

bool save_text(const std::string& path, std::string_view text) {
    platform::create_folders(directory_part(path));
    // The new text goes to a sibling first, on the disk before the replace,
    // so that neither a write cut short nor a power loss after the replace
    // leaves less than the old text.
    std::string temporary = path + std::string(kTemporarySuffix);
    if (!platform::write_file_flushed(temporary, text)) {
        platform::remove_file(temporary);
        return false;
    }
    // Refused (another program holds the file): the old file stays whole and
    // the temporary keeps the new text; the next save tries again, and a read
    // takes the temporary when the file gives nothing.
    return platform::replace_file(temporary, path);
}

void save_posts(People& people) {
    save_list(people.posts, people.posts_file, posts_path(), kPostFields, parse_post_line, format_posts);
}

void save_hires(People& people) {
    save_list(people.hires, people.hires_file, hires_path(), kHireFields, parse_hire_line, format_hires);
}

}  // namespace wk
