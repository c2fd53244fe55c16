/*
 * Frames each subsystem's state as a section and checks that framing when it is read back. The
 * writer's begin() leaves a zero length that end() fills in; the reader's begin() turns that
 * length into a bound, and end() requires the fields to have met it exactly. A failure sticks, so
 * later reads give zeros or empty text and a caller can test once.
 */
#include "src/lib/state_io.h"

namespace wk {

namespace {

constexpr size_t kSectionHead = 8;

// Indexed by the number of a StateId, so a new id needs its name at the same position; ids start
// at 1, which leaves slot 0 for the unknown.
constexpr const char* kStateNames[] = {"?",      "loop",    "natives", "bindings", "keyboard",
                                       "pad",    "input",   "menu",    "notices",  "sounds",
                                       "people", "drawing", "banner",  "report",   "log"};

}  // namespace

const char* state_name(StateId id) {
    const size_t i = size_t(id);
    return i < std::size(kStateNames) ? kStateNames[i] : "?";
}

void StateWriter::begin(StateId id, uint16_t version) {
    value(uint16_t(id));
    value(version);
    section_ = size();
    value(uint32_t(0));
}

void StateWriter::end() {
    // A header that did not fit can leave section_ at the buffer's end, where writing the length
    // would run past it.
    if (full_) return;
    const uint32_t length = uint32_t(size() - section_ - 4);
    std::memcpy(begin_ + section_, &length, 4);
}

size_t StateReader::count(size_t entry_bytes) {
    const uint32_t n = value<uint32_t>();
    if (failed()) return 0;
    if (entry_bytes == 0) entry_bytes = 1;
    // Multiplied in 64 bits so that a large count does not wrap at 32: 5 entries of 8 bytes need
    // 40, so 39 bytes left is a failure.
    if (uint64_t(n) * entry_bytes > uint64_t(limit() - at_)) {
        fail("a count larger than its section");
        return 0;
    }
    return n;
}

std::string StateReader::text() {
    const size_t n = count(1);
    if (failed()) return {};
    std::string s(reinterpret_cast<const char*>(at_), n);
    at_ += n;
    return s;
}

bool StateReader::begin(StateId id, uint16_t version) {
    if (failed()) return false;
    section_ = id;
    section_end_ = nullptr;
    const uint16_t got = value<uint16_t>();
    const uint16_t got_version = value<uint16_t>();
    const uint32_t length = value<uint32_t>();
    if (failed()) return false;
    if (got != uint16_t(id)) {
        fail(std::string("another section (") + state_name(StateId(got)) + ") stands in its place");
        return false;
    }
    if (got_version != version) {
        fail("version " + std::to_string(got_version) + ", this build reads version " + std::to_string(version));
        return false;
    }
    if (length > size_t(end_ - at_)) {
        fail("its length runs past the end of the snapshot");
        return false;
    }
    section_end_ = at_ + length;
    return true;
}

bool StateReader::end() {
    if (failed()) return false;
    if (at_ != section_end_) {
        fail("its size does not match (" + std::to_string(section_end_ - at_) + " bytes left over)");
        return false;
    }
    section_end_ = nullptr;
    return true;
}

void StateReader::fail(std::string_view why) {
    if (failed()) return;
    error_ = std::string("the module's state of ") + state_name(section_) + ": " + std::string(why);
    // This makes at_end() true after a failure too, so it means nothing without failed().
    at_ = end_;
    section_end_ = nullptr;
}

std::optional<size_t> state_sections(const uint8_t* data, size_t n, std::string* error) {
    size_t at = 0, sections = 0;
    while (at < n) {
        if (n - at < kSectionHead) {
            *error = "the module's state ends inside a section's header";
            return std::nullopt;
        }
        uint32_t length;
        std::memcpy(&length, data + at + 4, 4);
        // The header test above keeps this subtraction from wrapping: with n = 20 and at = 0, a
        // length of 12 fits and 13 does not.
        if (length > n - at - kSectionHead) {
            *error = "the module's state has a section longer than itself";
            return std::nullopt;
        }
        at += kSectionHead + length;
        ++sections;
    }
    return sections;
}

}  // namespace wk
