// The recorder at the OS seam. Each seam function that answers the module
// runs through one of these: off, it is the plain call; recording, the
// answer is noted after the call; replaying, the noted answer stands in for
// the call. Included by the seam's implementations only.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "src/lib/recorder/recording.h"
#include "src/platform/platform.h"

namespace wk::rec {

namespace os_door {
void note(OsCall call, uint32_t sum, const void* answer, size_t n);
// A record whose answer comes in two parts: a value and the bytes written.
void note_two(OsCall call, uint32_t sum, const void* a, size_t na, const void* b, size_t nb);
// The same for answers of a size known where it is called (the usual ones).
template <size_t N>
void note_fixed(OsCall call, uint32_t sum, const void* answer);
// False, with zeroes in answer, when the replay is over or the call differs.
bool replay(OsCall call, uint32_t sum, void* answer, size_t n);
void note_item(const void* bytes, size_t n);
// The second part of a note_two record.
void replay_bytes(void* out, size_t n);
void note_end(uint64_t value);
// The next item's bytes, or null when the next record is none.
const uint8_t* replay_item(uint32_t* len);
uint64_t replay_end();
}  // namespace os_door

inline uint32_t sum_text(std::string_view path) { return sum_path(path.data(), path.size()); }
inline uint32_t sum_two(std::string_view a, std::string_view b) { return sum_text(a) ^ (sum_text(b) * 31u); }
inline uint32_t sum_write(std::string_view path, std::string_view bytes) {
    return sum_bytes(bytes.data(), bytes.size(), sum_text(path));
}
inline uint32_t sum_window(const void* w) { return mix(0, uint64_t(reinterpret_cast<uintptr_t>(w))); }

// A call whose answer is one plain value.
template <typename T, typename Real>
T door(OsCall call, uint32_t sum, Real&& real) {
    if (!active()) return real();
    if (recording()) {
        T v = real();
        os_door::note_fixed<sizeof v>(call, sum, &v);
        return v;
    }
    T v{};
    os_door::replay(call, sum, &v, sizeof v);
    return v;
}

// A call that answers a value and fills out_len bytes at out: one record of
// both (out_len is the module's own, the same in a replay).
template <typename T, typename Real>
T door_bytes(OsCall call, uint32_t sum, void* out, size_t out_len, Real&& real) {
    if (!active()) return real();
    if (recording()) {
        T v = real();
        os_door::note_two(call, sum, &v, sizeof v, out, out_len);
        return v;
    }
    T v{};
    if (os_door::replay(call, sum, &v, sizeof v)) os_door::replay_bytes(out, out_len);
    return v;
}

// An optional 64-bit answer (a file time).
template <typename Real>
std::optional<int64_t> door_optional(OsCall call, uint32_t sum, Real&& real) {
    struct Noted {
        int64_t value;
        uint8_t has;
    };
    if (!active()) return real();
    Noted n{0, 0};
    if (recording()) {
        std::optional<int64_t> v = real();
        n = Noted{v.value_or(0), uint8_t(v.has_value())};
        os_door::note(call, sum, &n.value, 8);
        os_door::note_end(n.has);
        return v;
    }
    if (!os_door::replay(call, sum, &n.value, 8)) return std::nullopt;
    if (os_door::replay_end() == 0) return std::nullopt;
    return n.value;
}

// A whole file's bytes.
template <typename Real>
std::optional<std::string> door_file(OsCall call, uint32_t sum, Real&& real) {
    if (!active()) return real();
    if (recording()) {
        std::optional<std::string> v = real();
        const uint8_t has = v.has_value();
        os_door::note(call, sum, &has, 1);
        if (v) os_door::note_item(v->data(), v->size());
        return v;
    }
    uint8_t has = 0;
    if (!os_door::replay(call, sum, &has, 1) || has == 0) return std::nullopt;
    uint32_t len = 0;
    const uint8_t* bytes = os_door::replay_item(&len);
    if (bytes == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), len);
}

// The window enumeration: each window handed to the callback is an item,
// and the module's own questions about it are recorded in between.
using WindowVisit = bool (*)(void* window, void* context);
void enumerate_recorded(void (*real)(WindowVisit, void*), WindowVisit visit, void* context);

// A file read in pieces: each piece an item, then how the read ended.
using Pieces = void (*)(void* context, std::string_view piece);
template <typename Status, typename Real>
Status door_pieces(uint32_t sum, Pieces sink, void* context, Real&& real) {
    if (!active()) return real(sink, context);
    if (recording()) {
        os_door::note(OsCall::read_file_pieces, sum, nullptr, 0);
        struct Relay {
            Pieces sink;
            void* context;
        } relay{sink, context};
        Status s = real(
            [](void* c, std::string_view piece) {
                auto* r = static_cast<Relay*>(c);
                os_door::note_item(piece.data(), piece.size());
                r->sink(r->context, piece);
            },
            &relay);
        os_door::note_end(uint64_t(s));
        return s;
    }
    if (!os_door::replay(OsCall::read_file_pieces, sum, nullptr, 0)) return Status(2);  // failed
    for (;;) {
        uint32_t len = 0;
        const uint8_t* bytes = os_door::replay_item(&len);
        if (bytes == nullptr) break;
        sink(context, std::string_view(reinterpret_cast<const char*>(bytes), len));
    }
    return Status(os_door::replay_end());
}

// A file written from pieces: the pieces pass through a relay that sums
// them as they go (the same sum as the whole text's), so that the answer is
// noted, or taken, against the bytes the module wrote. A replay drains the
// module's pieces without writing them.
using Source = bool (*)(void* context, std::string_view* piece);
struct SummedSource {
    Source source;
    void* context;
    uint32_t sum;
};
inline bool summed_piece(void* context, std::string_view* piece) {
    auto* s = static_cast<SummedSource*>(context);
    if (!s->source(s->context, piece)) return false;
    s->sum = sum_bytes(piece->data(), piece->size(), s->sum ^ 2166136261u);
    return true;
}
template <typename Real>
bool door_written(uint32_t path_sum, Source source, void* context, Real&& real) {
    if (!active()) return real(source, context);
    SummedSource s{source, context, sum_bytes(nullptr, 0, path_sum)};
    bool ok = false;
    if (recording()) {
        ok = real(&summed_piece, &s);
        // A write refused part-way leaves pieces untaken: they are summed
        // too, as a replay takes them all.
        std::string_view piece;
        while (summed_piece(&s, &piece)) {
        }
        os_door::note(OsCall::write_file_flushed, s.sum, &ok, 1);
        return ok;
    }
    std::string_view piece;
    while (summed_piece(&s, &piece)) {
    }
    os_door::replay(OsCall::write_file_flushed, s.sum, &ok, 1);
    return ok;
}

// A file's stamp: whether there was one, its size and time.
template <typename Real>
std::optional<platform::FileStamp> stamp_door(uint32_t sum, Real&& real) {
    if (!active()) return real();
    struct Noted {
        uint64_t size;
        int64_t time;
        uint8_t has;
    } n{0, 0, 0};
    constexpr size_t kNoted = 17;
    if (recording()) {
        std::optional<platform::FileStamp> v = real();
        if (v) n = Noted{v->size, v->time, 1};
        os_door::note(OsCall::file_stamp, sum, &n, kNoted);
        return v;
    }
    if (!os_door::replay(OsCall::file_stamp, sum, &n, kNoted) || n.has == 0) return std::nullopt;
    return platform::FileStamp{n.size, n.time};
}

// A frame's key sample: one record of the keys asked and which were down.
namespace os_door {
uint32_t sum_codes(const uint8_t* codes, size_t n);
}
template <typename Real>
uint32_t keys_door(const uint8_t* codes, size_t n, Real real) {
    return door<uint32_t>(OsCall::keys_down, os_door::sum_codes(codes, n), [&] { return real(codes, n); });
}

// A read of the module's own memory (the game's list of peds near the
// player, every busy tick): the value and the bytes read, or, when they are
// the bytes the last read at the same place and length took within the same
// chunk, only a mark saying so.
namespace os_door {
inline constexpr size_t kReadKept = 8 * 1024 + 64;  // the longest list and its header
void note_read(uint32_t sum, size_t value, const void* bytes, size_t len);
size_t replay_read(uint32_t sum, void* out, size_t len);
}  // namespace os_door
template <typename Real>
size_t read_door(uint64_t address, void* out, size_t len, Real&& real) {
    if (!active()) return real();
    const uint32_t sum = mix(address, len);
    if (recording()) {
        const size_t v = real();
        os_door::note_read(sum, v, out, len);
        return v;
    }
    return os_door::replay_read(sum, out, len);
}

// The page query: whether there was an answer, and its two values.
template <typename Real>
std::optional<platform::PageInfo> page_door(uint64_t address, Real real) {
    if (!active()) return real(address);
    struct Noted {
        uint32_t state, protect, has;
    } n{0, 0, 0};
    const uint32_t sum = mix(0, address);
    if (recording()) {
        std::optional<platform::PageInfo> v = real(address);
        if (v) n = Noted{v->state, v->protect, 1};
        os_door::note(OsCall::query_page, sum, &n, sizeof n);
        return v;
    }
    if (!os_door::replay(OsCall::query_page, sum, &n, sizeof n) || n.has == 0) return std::nullopt;
    return platform::PageInfo{n.state, n.protect};
}

// A library of the system folder: only whether it was found is noted; a
// replay hands back a stand-in handle for a found one.
inline char g_replayed_library;
template <typename Real>
void* library_door(const char16_t* file_name, Real real) {
    if (!active()) return real(file_name);
    size_t units = 0;
    while (file_name[units] != 0) ++units;
    const uint32_t sum = sum_bytes(file_name, units * sizeof(char16_t));
    uint8_t found = 0;
    if (recording()) {
        void* library = real(file_name);
        found = library != nullptr;
        os_door::note(OsCall::load_system_library, sum, &found, 1);
        return library;
    }
    os_door::replay(OsCall::load_system_library, sum, &found, 1);
    return found ? &g_replayed_library : nullptr;
}

void* pad_function(void* real);

// Export lookups: the controller's state function is handed out as the
// recorder's stand-in while the recorder runs; others go straight through.
template <typename Real>
void* export_door(void* module, const char* name, Real real) {
    if (!active() || std::strcmp(name, "XInputGetState") != 0) return real(module, name);
    const uint32_t sum = sum_bytes(name, std::strlen(name));
    uint8_t found = 0;
    if (recording()) {
        void* function = real(module, name);
        found = function != nullptr;
        os_door::note(OsCall::module_export, sum, &found, 1);
        return function ? pad_function(function) : nullptr;
    }
    os_door::replay(OsCall::module_export, sum, &found, 1);
    return found ? pad_function(nullptr) : nullptr;
}

// The controller library's state function: looked up through the seam and
// called by the module; while recording the module gets this stand-in,
// which notes each answer.

}  // namespace wk::rec
