/*
 * Turns an event into one line of text and hands it to a single installed sink. event formats into
 * a string and fault_event into a fixed buffer, both through format_into, whose helpers are
 * templates over the two sets of put overloads. The finished line goes to write_line, which calls
 * the sink under g_sink_lock. A sink has to be installed first: until then enabled is false and
 * events are dropped before any formatting. close_file_sink removes the file sink under the same
 * lock, after which another can be installed.
 */
#include "src/lib/log.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "src/platform/platform.h"

namespace wk::log {

namespace {

struct Sink {
    SinkWrite write = nullptr;
    void* context = nullptr;
};

// Lets enabled test for a sink without taking the lock. It changes only under g_sink_lock,
// together with g_sink, which is read and written under that lock alone.
std::atomic<bool> g_installed{false};
Sink g_sink;
std::mutex g_sink_lock;  // held for one line's write

// Gives the union and the inline text a defined empty state; inline_len 0 makes a Display field
// fall back to its text view.
Field make(const char* name, Field::Kind kind) {
    Field f;
    f.name = name;
    f.kind = kind;
    f.u = 0;
    f.inline_len = 0;
    f.inline_text[0] = 0;
    return f;
}

// A line formatted into storage of its own, for the fault handlers: it
// never allocates, and a line too long for it is marked cut and dropped.
struct FixedLine {
    static constexpr size_t kCapacity = 1024;
    char data[kCapacity];
    size_t size = 0;
    bool cut = false;
};

void put(std::string& out, char c) { out.push_back(c); }
void put(std::string& out, std::string_view s) { out.append(s); }
// Once the buffer is full, further characters are discarded and cut stays set, so the formatters
// need no checks of their own. A line of exactly 1024 bytes, line feed included, still fits.
void put(FixedLine& out, char c) {
    if (out.size < FixedLine::kCapacity)
        out.data[out.size++] = c;
    else
        out.cut = true;
}
void put(FixedLine& out, std::string_view s) {
    for (char c : s) put(out, c);
}

template <typename Out>
void put_repeated(Out& out, size_t n, char c) {
    for (; n > 0; --n) put(out, c);
}

template <typename Out>
void append_uint(Out& out, uint64_t v) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    put(out, std::string_view(buf, size_t(r.ptr - buf)));
}

// Pads with zeros on the left, so 7 at width 2 gives "07"; a value wider than width is written in
// full, not cut.
template <typename Out>
void append_padded(Out& out, uint64_t v, int width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    const int n = int(r.ptr - buf);
    if (n < width) put_repeated(out, size_t(width - n), '0');
    put(out, std::string_view(buf, size_t(n)));
}

template <typename Out>
void append_quoted(Out& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    put(out, '"');
    // Read as unsigned, bytes from 0x80 up are not taken for negative values below 0x20, so UTF-8
    // sequences pass through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '\\': put(out, "\\\\"); break;
            case '"': put(out, "\\\""); break;
            case '\n': put(out, "\\n"); break;
            case '\r': put(out, "\\r"); break;
            case '\t': put(out, "\\t"); break;
            case '\0': put(out, "\\0"); break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    put(out, "\\u{");
                    if (c >= 0x10) put(out, kHex[c >> 4]);
                    put(out, kHex[c & 15]);
                    put(out, '}');
                } else {
                    put(out, char(c));
                }
        }
    }
    put(out, '"');
}

template <typename Out>
void append_float(Out& out, double v) {
    if (std::isnan(v)) {
        put(out, "NaN");
        return;
    }
    if (std::isinf(v)) {
        put(out, v < 0 ? "-inf" : "inf");
        return;
    }
    // Shortest digits that read back to the same 64-bit value, written out
    // without an exponent and always with a decimal point.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, size_t(r.ptr - buf));
    size_t e = s.find('e');
    std::string_view mant = s.substr(0, e);
    int exp = 0;
    // from_chars accepts a minus sign but not a plus, so a plus after the 'e' is stepped over
    // first.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
    if (mant.front() == '-') {
        put(out, '-');
        mant.remove_prefix(1);
    }
    char digit_buf[32];
    size_t count = 0;
    for (char c : mant)
        if (c != '.' && count < sizeof digit_buf) digit_buf[count++] = c;
    const std::string_view digits(digit_buf, count);
    // digits d0 d1 d2 ... with the point after d0, moved by exp.
    int point = 1 + exp;
    // Three layouts, by where the point falls: 0.05 has digits "5" and point -1, giving "0." then
    // one zero then "5"; 1200 has digits "12" and point 4, giving "12", two zeros and ".0"; 1.5
    // has digits "15" and point 1, which splits them.
    if (point <= 0) {
        put(out, "0.");
        put_repeated(out, size_t(-point), '0');
        put(out, digits);
    } else if (size_t(point) >= digits.size()) {
        put(out, digits);
        put_repeated(out, size_t(point) - digits.size(), '0');
        put(out, ".0");
    } else {
        put(out, digits.substr(0, size_t(point)));
        put(out, '.');
        put(out, digits.substr(size_t(point)));
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Counts from 1 March of year 0 instead, so a leap day is the last day of its counted year and
    // month lengths follow one formula. Day 0 becomes 719468: era 4, year of era 369, day of year
    // 306, month index 10, hence 1 January, and the year goes from 1969 to 1970.
    z += 719468;
    // Rounds down for negative days too, which keeps doe within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, so the calendar
    // year is one higher.
    if (m <= 2) ++y;
}

template <typename Out>
void append_timestamp(Out& out, int64_t micros) {
    // Both divisions round down, so times before 1970 keep a positive remainder: -1 microsecond
    // gives second -1 and fraction 999999, written as 1969-12-31T23:59:59.999999Z.
    int64_t secs = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
    int64_t frac = micros - secs * 1000000;
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t sod = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    append_padded(out, uint64_t(y < 0 ? 0 : y), 4);
    put(out, '-');
    append_padded(out, m, 2);
    put(out, '-');
    append_padded(out, d, 2);
    put(out, 'T');
    append_padded(out, uint64_t(sod / 3600), 2);
    put(out, ':');
    append_padded(out, uint64_t(sod / 60 % 60), 2);
    put(out, ':');
    append_padded(out, uint64_t(sod % 60), 2);
    put(out, '.');
    append_padded(out, uint64_t(frac), 6);
    put(out, 'Z');
}

// Every word is five characters wide, so the targets line up in the log.
const char* level_word(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return " INFO";
        case Level::Warn: return " WARN";
        case Level::Error: return "ERROR";
    }
    return "ERROR";
}

// Message, target, field names and Display values are written unescaped, so callers must keep line
// breaks out of them for an event to stay on one line; Text values are escaped.
template <typename Out>
void format_into(Out& out, int64_t utc_micros, Level level, const char* target, std::string_view message,
                 std::initializer_list<Field> fields) {
    append_timestamp(out, utc_micros);
    put(out, ' ');
    put(out, level_word(level));
    put(out, ' ');
    put(out, target);
    put(out, ": ");
    put(out, message);
    for (const Field& f : fields) {
        put(out, ' ');
        put(out, f.name);
        put(out, '=');
        switch (f.kind) {
            case Field::Kind::Text: append_quoted(out, f.text); break;
            case Field::Kind::Display:
                // The view of the inline text is built here because a view stored inside the Field
                // would still point at the old object after the Field is copied.
                put(out, f.inline_len != 0 ? std::string_view(f.inline_text, f.inline_len) : f.text);
                break;
            case Field::Kind::Int:
                if (f.i < 0) {
                    put(out, '-');
                    // Negating as unsigned gives the right magnitude even for the lowest int64_t,
                    // whose negation would overflow as a signed value.
                    append_uint(out, uint64_t(0) - uint64_t(f.i));
                } else {
                    append_uint(out, uint64_t(f.i));
                }
                break;
            case Field::Kind::Uint: append_uint(out, f.u); break;
            case Field::Kind::Bool: put(out, f.b ? "true" : "false"); break;
            case Field::Kind::Float: append_float(out, f.f); break;
        }
    }
    put(out, '\n');
}

// Writes one whole line with the sink's lock held.
void write_line(const char* data, size_t len) {
    std::lock_guard<std::mutex> hold(g_sink_lock);
    // The sink may have been closed since the level was checked.
    if (g_sink.write == nullptr) return;
    if (!g_sink.write(g_sink.context, data, len)) {
        platform::write_stderr("Wardkeep: a log line could not be written\n");
    }
}

bool file_write(void* context, const char* data, size_t len) {
    return platform::append_to_file(context, data, len);
}

}  // namespace

Field text(const char* name, std::string_view value) {
    Field f = make(name, Field::Kind::Text);
    f.text = value;
    return f;
}

Field display(const char* name, std::string_view value) {
    Field f = make(name, Field::Kind::Display);
    f.text = value;
    return f;
}

Field integer(const char* name, int64_t value) {
    Field f = make(name, Field::Kind::Int);
    f.i = value;
    return f;
}

Field uinteger(const char* name, uint64_t value) {
    Field f = make(name, Field::Kind::Uint);
    f.u = value;
    return f;
}

Field boolean(const char* name, bool value) {
    Field f = make(name, Field::Kind::Bool);
    f.b = value;
    return f;
}

Field f32(const char* name, float value) {
    Field f = make(name, Field::Kind::Float);
    // The widened value is what gets printed, so 0.1f appears as 0.10000000149011612.
    f.f = double(value);
    return f;
}

// digits is a minimum, held to 1 to 16; a longer value is not shortened. With the prefix the text
// takes at most 18 of the 23 inline bytes.
Field hex(const char* name, uint64_t value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    Field f = make(name, Field::Kind::Display);
    if (digits < 1) digits = 1;
    if (digits > 16) digits = 16;
    char digits_buf[16];
    int n = 0;
    // Collects digits lowest first and runs at least once, so zero still yields one. For 0x1a2b
    // with 6 digits it stores b, 2, a, 1; two zeros are then added and the digits reversed, giving
    // 0x001a2b.
    do {
        digits_buf[n++] = kHex[value & 15];
        value >>= 4;
    } while (value != 0 && n < 16);
    int len = 0;
    f.inline_text[len++] = '0';
    f.inline_text[len++] = 'x';
    for (int pad = n; pad < digits; ++pad) f.inline_text[len++] = '0';
    while (n > 0) f.inline_text[len++] = digits_buf[--n];
    f.inline_len = uint8_t(len);
    return f;
}

// A quick test only: the sink can go away right after it, which is why write_line looks again
// under the lock.
bool enabled(Level level) { return level >= Level::Info && g_installed.load(std::memory_order_acquire); }

void format_line(std::string& out, int64_t utc_micros, Level level, const char* target, std::string_view message,
                 std::initializer_list<Field> fields) {
    out.clear();
    format_into(out, utc_micros, level, target, message, fields);
}

void event(Level level, const char* target, std::string_view message, std::initializer_list<Field> fields) {
    if (!enabled(level)) return;
    // Each event is formatted into a buffer of the reporting thread; the
    // sink's lock is held only for the one write, so lines never interleave.
    // Not a thread_local buffer: on Windows a thread-local object with a
    // destructor pins the DLL, which then can never be unloaded.
    std::string line;
    line.reserve(512);
    format_line(line, platform::utc_now_micros(), level, target, message, fields);
    write_line(line.data(), line.size());
}

void fault_event(Level level, const char* target, std::string_view message,
                 std::initializer_list<Field> fields) noexcept {
    if (!enabled(level)) return;
    try {
        FixedLine line;
        format_into(line, platform::utc_now_micros(), level, target, message, fields);
        // A cut line has lost its end, line feed included, so writing it would run into the next
        // one.
        if (!line.cut) write_line(line.data, line.size);
    } catch (...) {
        // The lock could not be taken: the line is dropped.
    }
}

bool install_sink(SinkWrite write, void* context) {
    std::lock_guard<std::mutex> hold(g_sink_lock);
    // Changes to the flag happen under this lock, so a relaxed read is enough here.
    if (g_installed.load(std::memory_order_relaxed) || write == nullptr) return false;
    g_sink.write = write;
    g_sink.context = context;
    g_installed.store(true, std::memory_order_release);
    return true;
}

bool install_file_sink(void* file) { return file != nullptr && install_sink(file_write, file); }

void close_file_sink() {
    void* file = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_sink_lock);
        // Comparing the write function leaves a sink installed directly through install_sink in
        // place.
        if (!g_installed.load(std::memory_order_relaxed) || g_sink.write != file_write) return;
        file = g_sink.context;
        g_sink = Sink{};
        g_installed.store(false, std::memory_order_release);
    }
    // Closing after the lock is released is sound because writers use the context only under the
    // lock, and by now the sink is empty.
    platform::close_log_file(file);
}

}  // namespace wk::log
