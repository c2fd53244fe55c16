#include "src/mods/people/save_files.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "src/lib/module_folder.h"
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

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

// --- lines -------------------------------------------------------------------------

std::optional<GuardPost> parse_post_line(std::string_view line) {
    std::vector<std::string_view> f = split_fields(line);
    if (f.size() < 5) return std::nullopt;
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
    std::optional<uint64_t> loadout = f.size() > 5 ? parse_u64(f[5]) : std::nullopt;
    post.loadout = loadout.value_or(1);
    return post;
}

std::optional<HireRecord> parse_hire_line(std::string_view line) {
    std::vector<std::string_view> f = split_fields(line);
    if (f.size() < 2) return std::nullopt;
    auto model = parse_hex(f[0]);
    auto loadout = parse_u64(f[1]);
    if (!model || !loadout) return std::nullopt;
    HireRecord hire;
    hire.model = *model;
    hire.loadout = *loadout;
    hire.pid = (f.size() > 2 ? parse_u32(f[2]) : std::nullopt).value_or(0);
    hire.ped.lo = (f.size() > 3 ? parse_hex(f[3]) : std::nullopt).value_or(0);
    hire.ped.hi = (f.size() > 4 ? parse_hex(f[4]) : std::nullopt).value_or(0);
    return hire;
}

namespace {

template <typename Record, typename Parse>
std::vector<Record> parse_lines(std::string_view text, Parse parse) {
    std::vector<Record> out;
    for (std::string_view line : split_lines(text)) {
        // One bad byte spoils its own line only, not the whole file.
        if (!is_utf8(line)) continue;
        if (auto record = parse(line)) out.push_back(*record);
    }
    return out;
}

}  // namespace

std::vector<GuardPost> parse_posts(std::string_view text) { return parse_lines<GuardPost>(text, parse_post_line); }

std::vector<HireRecord> parse_hires(std::string_view text) { return parse_lines<HireRecord>(text, parse_hire_line); }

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

std::string format_post_line(const GuardPost& post) {
    char model[32];
    std::snprintf(model, sizeof model, "0x%016" PRIx64, post.model);
    return std::string(model) + " " + format_fixed(post.pos.x, 2) + " " + format_fixed(post.pos.y, 2) + " " +
           format_fixed(post.pos.z, 2) + " " + format_fixed(post.heading, 3) + " " + std::to_string(post.loadout) +
           "\n";
}

std::string format_hire_line(const HireRecord& hire) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "0x%016" PRIx64 " %" PRIu64 " %" PRIu32 " %016" PRIx64 " %016" PRIx64 "\n",
                  hire.model, hire.loadout, hire.pid, hire.ped.lo, hire.ped.hi);
    return buf;
}

std::string format_posts(const std::vector<GuardPost>& posts) {
    std::string out;
    for (const GuardPost& p : posts) out += format_post_line(p);
    return out;
}

std::string format_hires(const std::vector<HireRecord>& hires) {
    std::string out;
    for (const HireRecord& h : hires) out += format_hire_line(h);
    return out;
}

// --- loading and saving --------------------------------------------------------------

std::vector<GuardPost>& load_posts(People& people) {
    if (!people.posts) {
        std::optional<std::string> text = platform::read_file(posts_path());
        people.posts = text ? parse_posts(*text) : std::vector<GuardPost>{};
    }
    return *people.posts;
}

std::vector<HireRecord>& load_hires(People& people) {
    if (!people.hires) {
        std::optional<std::string> text = platform::read_file(hires_path());
        people.hires = text ? parse_hires(*text) : std::vector<HireRecord>{};
    }
    return *people.hires;
}

bool save_text(const std::string& path, std::string_view text) {
    platform::create_folders(directory_part(path));
    // The new text goes to a sibling first, so that a write cut short leaves
    // the old file whole.
    std::string temporary = path + ".tmp";
    if (!platform::write_file(temporary, text)) {
        platform::remove_file(temporary);
        return false;
    }
    if (platform::replace_file(temporary, path)) return true;
    // Some systems refuse the replace (the file held open elsewhere): write in
    // place then, as the only way left to keep the change.
    bool written = platform::write_file(path, text);
    platform::remove_file(temporary);
    return written;
}

void save_posts(const std::vector<GuardPost>& posts) { save_text(posts_path(), format_posts(posts)); }

void save_hires(const std::vector<HireRecord>& hires) { save_text(hires_path(), format_hires(hires)); }

}  // namespace wk
