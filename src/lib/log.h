// The module's structured log: events with a level, a target, a message and
// named fields, each written as one line of Wardkeep.log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wk::log {

enum class Level : uint8_t { Trace, Debug, Info, Warn, Error };

// Targets name the reporting subsystem.
inline constexpr const char* kStartup = "wardkeep";
inline constexpr const char* kMods = "wardkeep::mods";
inline constexpr const char* kPeople = "wardkeep::mods::people";
inline constexpr const char* kKeys = "wardkeep::keys";

// One named field. Values are kept by reference (text) or inline (numbers and
// short ready-made text such as hashes), so building a field never allocates.
struct Field {
    enum class Kind : uint8_t { Text, Display, Int, Uint, Bool, Float };
    const char* name;
    Kind kind;
    std::string_view text;  // Text and Display
    union {
        int64_t i;
        uint64_t u;
        bool b;
        double f;
    };
    uint8_t inline_len;    // when non-zero, the Display value is inline_text
    char inline_text[23];  // backing store for short ready-made values
};

// Quoted and escaped: notice texts, error texts, key and action names.
Field text(const char* name, std::string_view value);
// Written as it is: displayed paths, order names, ready-formatted values.
// The value must outlive the event call.
Field display(const char* name, std::string_view value);
Field integer(const char* name, int64_t value);
Field uinteger(const char* name, uint64_t value);
Field boolean(const char* name, bool value);
// A 32-bit float, widened and written in its shortest round-trip form.
Field f32(const char* name, float value);
// "0x" and `digits` zero-padded lower-case hexadecimal digits.
Field hex(const char* name, uint64_t value, int digits);

// Whether events of this level reach a sink (only once one is installed, and
// never below INFO).
bool enabled(Level level);

// Reports one event. Dropped when no sink is installed.
void event(Level level, const char* target, std::string_view message, std::initializer_list<Field> fields = {});

inline void info(const char* target, std::string_view message, std::initializer_list<Field> fields = {}) {
    event(Level::Info, target, message, fields);
}
inline void warn(const char* target, std::string_view message, std::initializer_list<Field> fields = {}) {
    event(Level::Warn, target, message, fields);
}
inline void error(const char* target, std::string_view message, std::initializer_list<Field> fields = {}) {
    event(Level::Error, target, message, fields);
}

// For fault handlers, which must not fail in turn: formats the line into
// storage of its own, so it never allocates and never throws. A line that
// does not fit, or that cannot be written, is dropped.
void fault_event(Level level, const char* target, std::string_view message,
                 std::initializer_list<Field> fields = {}) noexcept;

// A sink takes one whole line per call. Returns false when the write failed.
using SinkWrite = bool (*)(void* context, const char* data, size_t len);

// Installs the process's one sink; later calls are ignored until the file
// sink is closed. Returns whether this call installed it.
bool install_sink(SinkWrite write, void* context);

// Installs a sink that writes to an open log file (platform::open_log_file).
bool install_file_sink(void* file);

// Removes the file sink and closes its file (the module is unloaded); later
// events are dropped. Does nothing when no file sink is installed.
void close_file_sink();

// Formats one event as its log line (with the final line feed) into out.
void format_line(std::string& out, int64_t utc_micros, Level level, const char* target, std::string_view message,
                 std::initializer_list<Field> fields);

}  // namespace wk::log
