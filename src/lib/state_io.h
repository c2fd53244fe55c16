// A small writer and reader of the module's own state, as a snapshot holds
// it. Each subsystem saves and loads its state beside its own code, in a
// section of its own: u16 id, u16 version, u32 length, then the fields.
// The writer fills a fixed buffer and allocates nothing; the reader checks
// every bound and stops at the first thing that does not fit, with a
// message saying which section and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace wk {

// The state sections, in the order a snapshot holds them.
enum class StateId : uint16_t {
    loop = 1,
    natives,
    bindings,
    keyboard,
    pad,
    input,
    menu,
    notices,
    sounds,
    people,
    drawing,
    banner,
    report,
    log,
};
const char* state_name(StateId id);

class StateWriter {
public:
    StateWriter(uint8_t* buffer, size_t capacity) : begin_(buffer), at_(buffer), end_(buffer + capacity) {}

    void bytes(const void* data, size_t n) {
        if (size_t(end_ - at_) < n) {
            full_ = true;
            at_ = end_;
            return;
        }
        if (n != 0) std::memcpy(at_, data, n);
        at_ += n;
    }
    // A fixed-size copy, inline: a snapshot writes thousands of these.
    template <typename T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        if (size_t(end_ - at_) < sizeof v) return bytes(&v, sizeof v);
        std::memcpy(at_, &v, sizeof v);
        at_ += sizeof v;
    }
    void flag(bool b) { value(uint8_t(b)); }
    void count(size_t n) { value(uint32_t(n)); }
    void text(std::string_view s) {
        count(s.size());
        bytes(s.data(), s.size());
    }
    template <typename T>
    void optional(const std::optional<T>& v) {
        flag(v.has_value());
        if (v) value(*v);
    }

    // What the state holds does not fit: the snapshot is not taken.
    void overflow() { full_ = true; }

    // A section: its header now, its length when it ends.
    void begin(StateId id, uint16_t version);
    void end();

    bool full() const { return full_; }
    size_t size() const { return size_t(at_ - begin_); }
    const uint8_t* data() const { return begin_; }

private:
    uint8_t* begin_;
    uint8_t* at_;
    uint8_t* end_;
    size_t section_ = 0;  // where the open section's length goes
    bool full_ = false;
};

class StateReader {
public:
    // A dry reader checks every section and field and changes nothing: each
    // load applies what it read only when the reader is not dry.
    StateReader(const uint8_t* data, size_t n, bool dry = false) : at_(data), end_(data + n), dry_(dry) {}
    bool dry() const { return dry_; }

    bool bytes(void* out, size_t n) {
        if (failed() || size_t(limit() - at_) < n) {
            fail("it ends inside its fields");
            std::memset(out, 0, n);
            return false;
        }
        if (n != 0) std::memcpy(out, at_, n);
        at_ += n;
        return true;
    }
    template <typename T>
    T value() {
        static_assert(std::is_trivially_copyable_v<T>, "plain values only");
        T v{};
        bytes(&v, sizeof v);
        return v;
    }
    // A value that must be below `bound` (an enum, an index into a table).
    template <typename T>
    T below(uint64_t bound) {
        T v = value<T>();
        if (uint64_t(v) >= bound) fail("a value out of its range");
        return failed() ? T{} : v;
    }
    bool flag() { return below<uint8_t>(2) != 0; }
    // A count of entries of at least `entry_bytes` each: no more than the
    // section can hold, so that damage never makes a huge allocation.
    size_t count(size_t entry_bytes = 1);
    std::string text();
    template <typename T>
    std::optional<T> optional() {
        if (!flag()) return std::nullopt;
        return value<T>();
    }

    // A section: false (with the error) when the next one is another, of
    // another version or longer than what is left.
    bool begin(StateId id, uint16_t version);
    // The section's end: its fields must have filled it exactly.
    bool end();

    void fail(std::string_view why);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    bool at_end() const { return at_ == end_; }

private:
    const uint8_t* limit() const { return section_end_ != nullptr ? section_end_ : end_; }
    const uint8_t* at_;
    const uint8_t* end_;
    const uint8_t* section_end_ = nullptr;
    bool dry_ = false;
    StateId section_{};
    std::string error_;
};

// Whether bytes are a run of whole sections, and their count; the error
// otherwise. Reads no field.
std::optional<size_t> state_sections(const uint8_t* data, size_t n, std::string* error);

}  // namespace wk
