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

std::atomic<bool> g_installed{false};
Sink g_sink;
std::mutex g_sink_lock;  // held for one line's write

Field make(const char* name, Field::Kind kind) {
    Field f;
    f.name = name;
    f.kind = kind;
    f.u = 0;
    f.inline_len = 0;
    f.inline_text[0] = 0;
    return f;
}

void append_uint(std::string& out, uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_padded(std::string& out, uint64_t v, int width) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (int n = int(r.ptr - buf); n < width; ++n) out.push_back('0');
    out.append(buf, r.ptr);
}

void append_quoted(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u{";
                    if (c >= 0x10) out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                    out.push_back('}');
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('"');
}

void append_float(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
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
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
    if (mant.front() == '-') {
        out.push_back('-');
        mant.remove_prefix(1);
    }
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    // digits d0 d1 d2 ... with the point after d0, moved by exp.
    int point = 1 + exp;
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (size_t(point) >= digits.size()) {
        out += digits;
        out.append(size_t(point) - digits.size(), '0');
        out += ".0";
    } else {
        out.append(digits, 0, size_t(point));
        out.push_back('.');
        out.append(digits, size_t(point), std::string::npos);
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

void append_timestamp(std::string& out, int64_t micros) {
    int64_t secs = micros >= 0 ? micros / 1000000 : (micros - 999999) / 1000000;
    int64_t frac = micros - secs * 1000000;
    int64_t days = secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    int64_t sod = secs - days * 86400;
    int64_t y;
    unsigned m, d;
    civil_from_days(days, y, m, d);
    append_padded(out, uint64_t(y < 0 ? 0 : y), 4);
    out.push_back('-');
    append_padded(out, m, 2);
    out.push_back('-');
    append_padded(out, d, 2);
    out.push_back('T');
    append_padded(out, uint64_t(sod / 3600), 2);
    out.push_back(':');
    append_padded(out, uint64_t(sod / 60 % 60), 2);
    out.push_back(':');
    append_padded(out, uint64_t(sod % 60), 2);
    out.push_back('.');
    append_padded(out, uint64_t(frac), 6);
    out.push_back('Z');
}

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
    f.f = double(value);
    return f;
}

Field hex(const char* name, uint64_t value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    Field f = make(name, Field::Kind::Display);
    if (digits < 1) digits = 1;
    if (digits > 16) digits = 16;
    char digits_buf[16];
    int n = 0;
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

bool enabled(Level level) { return level >= Level::Info && g_installed.load(std::memory_order_acquire); }

void format_line(std::string& out, int64_t utc_micros, Level level, const char* target, std::string_view message,
                 std::initializer_list<Field> fields) {
    out.clear();
    append_timestamp(out, utc_micros);
    out.push_back(' ');
    out += level_word(level);
    out.push_back(' ');
    out += target;
    out += ": ";
    out += message;
    for (const Field& f : fields) {
        out.push_back(' ');
        out += f.name;
        out.push_back('=');
        switch (f.kind) {
            case Field::Kind::Text: append_quoted(out, f.text); break;
            case Field::Kind::Display:
                if (f.inline_len != 0)
                    out.append(f.inline_text, f.inline_len);
                else
                    out += f.text;
                break;
            case Field::Kind::Int:
                if (f.i < 0) {
                    out.push_back('-');
                    append_uint(out, uint64_t(0) - uint64_t(f.i));
                } else {
                    append_uint(out, uint64_t(f.i));
                }
                break;
            case Field::Kind::Uint: append_uint(out, f.u); break;
            case Field::Kind::Bool: out += f.b ? "true" : "false"; break;
            case Field::Kind::Float: append_float(out, f.f); break;
        }
    }
    out.push_back('\n');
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
    std::lock_guard<std::mutex> hold(g_sink_lock);
    if (!g_sink.write(g_sink.context, line.data(), line.size())) {
        platform::write_stderr("Wardkeep: a log line could not be written\n");
    }
}

bool install_sink(SinkWrite write, void* context) {
    std::lock_guard<std::mutex> hold(g_sink_lock);
    if (g_installed.load(std::memory_order_relaxed) || write == nullptr) return false;
    g_sink.write = write;
    g_sink.context = context;
    g_installed.store(true, std::memory_order_release);
    return true;
}

bool install_file_sink(void* file) { return file != nullptr && install_sink(file_write, file); }

}  // namespace wk::log
