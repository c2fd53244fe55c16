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

namespace {

// Plain fixed-point into out, without a string of its own.
void append_fixed(std::string& out, float value, int decimals) {
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    const char* from = buf;
    // A value that rounds to zero is written without a sign ("-0.00" would
    // read back as the same zero anyway).
    if (*from == '-' &&
        std::string_view(buf + 1, size_t(end - buf - 1)).find_first_not_of("0.") == std::string_view::npos)
        ++from;
    out.append(from, size_t(end - from));
}

}  // namespace

std::string format_fixed(float value, int decimals) {
    std::string out;
    append_fixed(out, value, decimals);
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
        append_fixed(out, v, 2);
    }
    out += ' ';
    append_fixed(out, post.heading, 3);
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

// --- the note beside a temporary ---------------------------------------------------

std::string note_of_print(const Fingerprint& print) {
    std::string out = "size ";
    append_decimal(out, print.size);
    out += " fnv1a64 ";
    append_hex16(out, print.hash);
    out += '\n';
    return out;
}

std::string note_of_stamp(const platform::FileStamp& stamp) {
    std::string out = "stamp ";
    append_decimal(out, stamp.size);
    out += ' ';
    append_decimal(out, uint64_t(stamp.time));
    out += '\n';
    return out;
}

bool note_is_valid(std::string_view text) {
    if (text == kNoFileNote) return true;
    if (text.empty() || text.back() != '\n') return false;
    std::vector<std::string_view> f = split_fields(text.substr(0, text.size() - 1));
    if (f.size() == 4 && f[0] == "size" && f[2] == "fnv1a64")
        return parse_u64(f[1]).has_value() && f[3].size() == 16 && parse_hex(f[3]).has_value();
    return f.size() == 3 && f[0] == "stamp" && parse_u64(f[1]).has_value() && parse_u64(f[2]).has_value();
}

// --- which copy a start takes --------------------------------------------------------

LoadAction choose_copy(SaveCopy file, TemporaryCopy temporary, TemporaryNote note) {
    if (temporary == TemporaryCopy::missing)
        return file == SaveCopy::unreadable ? LoadAction::wait : LoadAction::read_file;
    // Never replaced unread, never chosen blind.
    if (temporary == TemporaryCopy::unreadable || note == TemporaryNote::unreadable) return LoadAction::wait;
    // Only a note by size and time can name a file that cannot be read.
    if (file == SaveCopy::unreadable)
        return note == TemporaryNote::replaced_file && temporary == TemporaryCopy::whole ? LoadAction::take_temporary
                                                                                         : LoadAction::wait;
    // A write that did not finish was never meant to replace anything.
    if (temporary == TemporaryCopy::cut) return LoadAction::keep_aside;
    // A missing file cannot be told from a first save cut between its moves.
    if (file == SaveCopy::missing) return LoadAction::take_temporary;
    switch (note) {
        case TemporaryNote::replaced_file:
            return LoadAction::take_temporary;
        case TemporaryNote::other_file:
            return LoadAction::file_stands;
        case TemporaryNote::none:
        case TemporaryNote::unreadable:
            break;
    }
    // An earlier release's temporary says nothing of what it replaces: the
    // file stands and the temporary is kept for the player to choose.
    return LoadAction::keep_aside;
}

namespace {

std::string temporary_of(const std::string& path) { return path + std::string(kTemporarySuffix); }
std::string note_path_of(const std::string& path) { return path + std::string(kNoteSuffix); }

constexpr std::string_view kUnknownNote = "?";

template <typename Record>
struct FileRecords {
    platform::FileRead status = platform::FileRead::missing;
    bool whole = true;  // every line ended by a line feed
    std::vector<Record> records;
    Fingerprint print;  // of the bytes read
};

template <typename Record, typename Parse>
FileRecords<Record> read_records(const std::string& path, size_t fields, Parse parse) {
    FileRecords<Record> got;
    got.status = read_text_lines(
        path, fields,
        [&](const TextLine& line) {
            if (!line.ended) got.whole = false;
            keep_line(got.records, line, parse);
        },
        &got.print);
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

// The note of the file as it is now: by its print when it reads, by its size
// and time when it does not.
std::string note_of_file(const std::string& path) {
    Fingerprint print;
    switch (fingerprint_file(path, print)) {
        case platform::FileRead::done:
            return note_of_print(print);
        case platform::FileRead::missing:
            return std::string(kNoFileNote);
        case platform::FileRead::failed:
            break;
    }
    std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
    return stamp ? note_of_stamp(*stamp) : std::string(kNoFileNote);
}

// The note beside a temporary as it reads; empty text when there is none.
platform::FileRead read_note(const std::string& path, std::string& text) {
    text.clear();
    return platform::read_file_pieces(
        note_path_of(path),
        [](void* c, std::string_view piece) {
            auto& t = *static_cast<std::string*>(c);
            if (t.size() < 256) t.append(piece.substr(0, 256));  // a note is one short line
        },
        &text);
}

struct Judged {
    SaveCopy file = SaveCopy::missing;
    TemporaryNote note = TemporaryNote::none;
    std::string note_text;  // the valid note as read ("" for none)
    std::string file_is;    // the note of the file as it is ("" when it does not read)
};

// The file beside a temporary, and what the temporary's note says of it.
Judged judge(const std::string& path) {
    Judged j;
    Fingerprint print;
    switch (fingerprint_file(path, print)) {
        case platform::FileRead::done:
            j.file = SaveCopy::present;
            j.file_is = note_of_print(print);
            break;
        case platform::FileRead::missing:
            j.file = SaveCopy::missing;
            j.file_is = std::string(kNoFileNote);
            break;
        case platform::FileRead::failed:
            j.file = SaveCopy::unreadable;
            break;
    }
    std::string text;
    const platform::FileRead read = read_note(path, text);
    if (read == platform::FileRead::failed) {
        j.note = TemporaryNote::unreadable;
        return j;
    }
    // A note cut short by a kill says nothing.
    if (read == platform::FileRead::missing || !note_is_valid(text)) return j;
    j.note_text = text;
    std::string now = j.file_is;
    if (text.starts_with("stamp ")) {
        std::optional<platform::FileStamp> stamp = platform::file_stamp(path);
        now = stamp ? note_of_stamp(*stamp) : std::string(kNoFileNote);
    }
    j.note = now == text ? TemporaryNote::replaced_file : TemporaryNote::other_file;
    return j;
}

void log_once(bool& warned, std::string_view text, const std::string& path) {
    if (warned) return;
    warned = true;
    log::warn(log::kPeople, text, {log::display("file", path)});
}

void remove_note(SaveFileState& state, const std::string& path) {
    if (state.note_on_disk.empty()) return;
    if (platform::remove_file(note_path_of(path)) || !platform::is_file(note_path_of(path))) state.note_on_disk.clear();
}

// The note beside the temporary names the file as it stands.
void put_note(SaveFileState& state, const std::string& path) {
    if (state.note_on_disk == state.file_is) return;
    state.note_on_disk =
        platform::write_file_flushed(note_path_of(path), state.file_is) ? state.file_is : std::string(kUnknownNote);
}

// What the file now holds, once a temporary of this print replaced it.
void replaced_by(SaveFileState& state, const std::string& path, const Fingerprint& print) {
    state.file_is = note_of_print(print);
    remove_note(state, path);
}

void raise(SavePending& pending, SavePending to) {
    if (uint8_t(to) > uint8_t(pending)) pending = to;
}

// Decides which copy is the file's, does the moves it takes and returns its
// records; empty while a copy that matters cannot be read (the file is then
// unread, and the WARN names that copy once).
template <typename Record, typename Parse>
std::optional<std::vector<Record>> decide(SaveFileState& state, const std::string& path, size_t fields, Parse parse) {
    const std::string temporary = temporary_of(path);
    auto unread = [&](const std::string& which) -> std::optional<std::vector<Record>> {
        state.unread = true;
        log_once(state.warned_unread, kUnreadableText, which);
        return std::nullopt;
    };
    auto settled = [&](std::vector<Record> records) -> std::optional<std::vector<Record>> {
        state.unread = false;
        state.warned_unread = false;
        return records;
    };
    // The temporary first: its records are dropped before the file's are read
    // unless it is taken, so one list lives at a time.
    FileRecords<Record> from_temporary = read_records<Record>(temporary, fields, parse);
    if (from_temporary.status == platform::FileRead::missing) {
        FileRecords<Record> got = read_records<Record>(path, fields, parse);
        if (got.status == platform::FileRead::failed) return unread(path);
        state.file_is = got.status == platform::FileRead::done ? note_of_print(got.print) : std::string(kNoFileNote);
        // A note without its temporary is left by a kill after a replace.
        state.note_on_disk = platform::is_file(note_path_of(path)) ? std::string(kUnknownNote) : std::string();
        remove_note(state, path);
        return settled(std::move(got.records));
    }
    const Judged j = judge(path);
    const TemporaryCopy copy = temporary_copy(from_temporary.status, from_temporary.whole);
    switch (choose_copy(j.file, copy, j.note)) {
        case LoadAction::wait:
            return unread(copy == TemporaryCopy::unreadable     ? temporary
                          : j.note == TemporaryNote::unreadable ? note_path_of(path)
                                                                : path);
        case LoadAction::take_temporary: {
            log::warn(log::kPeople, kRestoredText, {log::display("file", path)});
            state.note_on_disk = j.note_text;
            state.temporary_print = from_temporary.print;
            if (platform::replace_file(temporary, path)) {
                replaced_by(state, path, from_temporary.print);
            } else {
                // Refused (the file is held): the temporary stays the newest
                // copy, beside the file it replaces, and is tried again.
                state.file_is = j.note == TemporaryNote::replaced_file ? j.note_text : j.file_is;
                if (state.file_is.empty()) state.file_is = note_of_file(path);
                raise(state.pending, SavePending::replace);
            }
            return settled(std::move(from_temporary.records));
        }
        case LoadAction::keep_aside: {
            from_temporary.records = {};
            const std::string aside = path + std::string(kAsideSuffix);
            if (!platform::replace_file(temporary, aside)) return unread(temporary);
            log::warn(log::kPeople, kKeptAsideText, {log::display("file", path), log::display("kept", aside)});
            break;
        }
        case LoadAction::file_stands:
            from_temporary.records = {};
            platform::remove_file(temporary);
            break;
        case LoadAction::read_file:
            break;
    }
    FileRecords<Record> got = read_records<Record>(path, fields, parse);
    if (got.status == platform::FileRead::failed) return unread(path);
    state.file_is = got.status == platform::FileRead::done ? note_of_print(got.print) : std::string(kNoFileNote);
    state.note_on_disk = j.note == TemporaryNote::none && j.note_text.empty() && !platform::is_file(note_path_of(path))
                             ? std::string()
                             : std::string(kUnknownNote);
    if (!platform::is_file(temporary)) remove_note(state, path);
    return settled(std::move(got.records));
}

template <typename Record, typename Parse>
std::vector<Record>& load_list(std::optional<std::vector<Record>>& list, SaveFileState& state, std::string (*path_of)(),
                               size_t fields, Parse parse) {
    // The path is built only when the file is read: a loaded list costs nothing.
    if (!list) list = decide<Record>(state, path_of(), fields, parse).value_or(std::vector<Record>{});
    return *list;
}

// An unread file decided now; its records join the list after this run's,
// so that post guards keep their indexes. False while it cannot be.
template <typename Record, typename Parse>
bool settle(std::vector<Record>& list, SaveFileState& state, const std::string& path, size_t fields, Parse parse) {
    if (!state.unread) return true;
    if (state.dismissed) {
        // Everybody was dismissed: whatever the copies hold is not wanted, and
        // the next temporary replaces the file as it stands.
        state.unread = false;
        state.warned_unread = false;
        state.dismissed = false;
        state.file_is = note_of_file(path);
        state.note_on_disk = std::string(kUnknownNote);
        return true;
    }
    std::optional<std::vector<Record>> got = decide<Record>(state, path, fields, parse);
    if (!got) return false;
    list.insert(list.end(), got->begin(), got->end());
    return true;
}

// The save steps that can fail, as the WARN names them.
enum class SaveStep : uint8_t { none, write, temporary, replace };
constexpr std::string_view kStepNames[] = {"", "write", "temporary", "replace"};

void failed(SaveFileState& state, const std::string& path, SaveStep step, SavePending pending) {
    raise(state.pending, pending);
    if (state.warned_step == uint8_t(step)) return;  // once per failure, not per retry
    state.warned_step = uint8_t(step);
    log::warn(log::kPeople, kNotWrittenText,
              {log::display("file", path), log::display("step", kStepNames[size_t(step)])});
}

void saved(SaveFileState& state) {
    state.pending = SavePending::none;
    state.warned_step = 0;
}

// Formats the list a piece at a time for the writer, and prints what it hands over.
template <typename Record>
struct ListPieces {
    const std::vector<Record>* list = nullptr;
    void (*append)(std::string&, const Record&) = nullptr;
    size_t next = 0;
    std::string buffer;
    Fingerprint print;
};

constexpr size_t kWritePiece = 65536;

template <typename Record>
bool next_piece(void* context, std::string_view* piece) {
    ListPieces<Record>& p = *static_cast<ListPieces<Record>*>(context);
    p.buffer.clear();
    while (p.next < p.list->size() && p.buffer.size() < kWritePiece) p.append(p.buffer, (*p.list)[p.next++]);
    if (p.buffer.empty()) return false;
    fingerprint_feed(p.print, p.buffer);
    *piece = p.buffer;
    return true;
}

// The whole save: the new text, whole on the disk under a name that is never
// read, becomes the temporary in one step, its note names the file it
// replaces, and it replaces the file. A step that fails leaves the file
// waiting for the retry.
template <typename Record>
void write_save(const std::vector<Record>& list, SaveFileState& state, const std::string& path,
                void (*append)(std::string&, const Record&)) {
    platform::create_folders(directory_part(path));
    const std::string fresh = path + std::string(kNewTextSuffix), temporary = temporary_of(path);
    ListPieces<Record> pieces;
    pieces.list = &list;
    pieces.append = append;
    pieces.buffer.reserve(kWritePiece + 256);
    if (!platform::write_file_flushed(fresh, &next_piece<Record>, &pieces)) {
        platform::remove_file(fresh);
        return failed(state, path, SaveStep::write, SavePending::write);
    }
    pieces.buffer = std::string();
    // A temporary that was there held older text: from now on only memory has
    // the newest until the new one is down.
    if (!platform::replace_file(fresh, temporary)) {
        platform::remove_file(fresh);
        return failed(state, path, SaveStep::temporary, SavePending::write);
    }
    state.temporary_print = pieces.print;
    if (state.pending == SavePending::write) state.pending = SavePending::replace;
    if (state.file_is.empty()) state.file_is = note_of_file(path);
    // After the temporary, so that a kill between the two never leaves an
    // older temporary beside a note that is not its own.
    put_note(state, path);
    if (!platform::replace_file(temporary, path)) return failed(state, path, SaveStep::replace, SavePending::replace);
    replaced_by(state, path, pieces.print);
    saved(state);
}

template <typename Record, typename Parse>
void save_list(std::optional<std::vector<Record>>& list, SaveFileState& state, const std::string& path, size_t fields,
               Parse parse, void (*append)(std::string&, const Record&)) {
    if (!list) return;
    if (!settle(*list, state, path, fields, parse)) {
        raise(state.pending, SavePending::write);  // the change waits in memory
        return;
    }
    write_save(*list, state, path, append);
}

template <typename Record, typename Parse>
void retry(std::optional<std::vector<Record>>& list, SaveFileState& state, TimePoint now, const std::string& path,
           size_t fields, Parse parse, void (*append)(std::string&, const Record&)) {
    if (!save_waits(state) || !list) {
        state.next_retry.reset();
        return;
    }
    if (!state.next_retry) arm(state.next_retry, now, kSaveRetryPeriod);
    if (!due(state.next_retry, now)) return;
    arm(state.next_retry, now, kSaveRetryPeriod);
    if (state.unread && state.pending == SavePending::none) {
        settle(*list, state, path, fields, parse);  // nothing of this run waits: only the reading
        return;
    }
    if (state.pending == SavePending::replace && !state.unread && platform::is_file(temporary_of(path))) {
        // The temporary holds the newest text: only its replace is left.
        put_note(state, path);
        if (!platform::replace_file(temporary_of(path), path))
            return failed(state, path, SaveStep::replace, SavePending::replace);
        replaced_by(state, path, state.temporary_print);
        return saved(state);
    }
    // A temporary someone removed, or text only memory holds: all again.
    save_list(list, state, path, fields, parse, append);
}

}  // namespace

std::vector<GuardPost>& load_posts(People& people) {
    return load_list(people.posts, people.posts_file, posts_path, kPostFields, parse_post_line);
}

std::vector<HireRecord>& load_hires(People& people) {
    return load_list(people.hires, people.hires_file, hires_path, kHireFields, parse_hire_line);
}

void save_posts(People& people) {
    save_list(people.posts, people.posts_file, posts_path(), kPostFields, parse_post_line, append_post_line);
}

void save_hires(People& people) {
    save_list(people.hires, people.hires_file, hires_path(), kHireFields, parse_hire_line, append_hire_line);
}

bool save_waits(const SaveFileState& state) { return state.unread || state.pending != SavePending::none; }

void retry_waiting_saves(People& people, TimePoint now) {
    if (save_waits(people.posts_file) || people.posts_file.next_retry)
        retry(people.posts, people.posts_file, now, posts_path(), kPostFields, parse_post_line, append_post_line);
    if (save_waits(people.hires_file) || people.hires_file.next_retry)
        retry(people.hires, people.hires_file, now, hires_path(), kHireFields, parse_hire_line, append_hire_line);
}

void drop_unread_records(SaveFileState& state) {
    if (state.unread) state.dismissed = true;
}

}  // namespace wk
