#include "src/mods/sounds.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "src/lib/module_folder.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

// SND_ASYNC | SND_NODEFAULT | SND_MEMORY.
constexpr uint32_t kPlayFlags = 7;

// Each name's bytes, read once. The system plays from a buffer after the call
// returns, so a buffer is never moved or freed once stored; an empty one marks
// a file that was missing, unreadable or empty.
struct SoundCache {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<const std::string>, std::less<>> sounds;
    // Buffers a loaded state took the place of, kept (a sound may be playing
    // from one) and still reachable.
    std::vector<std::unique_ptr<const std::string>> retired;
};

SoundCache& cache() {
    // Never destroyed: a sound may still be playing while the process ends.
    static SoundCache* c = new SoundCache;
    return *c;
}

std::string sound_path(std::string_view name) {
    return join_path(join_path(data_folder(), "sounds"), std::string(name) + ".wav");
}

uint32_t u32_at(std::string_view b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

bool wav_fits(std::string_view bytes) {
    constexpr size_t kHeader = 12, kChunkHeader = 8, kLeastFormat = 16;
    if (bytes.size() < kHeader || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") return false;
    uint64_t end = uint64_t(u32_at(bytes, 4)) + 8;  // the RIFF chunk's own end
    if (end > bytes.size() || end < kHeader) return false;
    bool format = false, data = false;
    uint64_t at = kHeader;
    while (at + kChunkHeader <= end) {
        std::string_view id = bytes.substr(size_t(at), 4);
        uint64_t size = u32_at(bytes, size_t(at) + 4);
        uint64_t body = at + kChunkHeader;
        if (body + size > end) return false;
        if (id == "fmt ") format = format || size >= kLeastFormat;
        if (id == "data") data = true;
        at = body + size + (size & 1);  // chunks are padded to even lengths
    }
    return format && data;
}

void play_sound(std::string_view name) {
    SoundCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.sounds.find(name);
    if (it == c.sounds.end()) {
        std::optional<std::string> bytes = platform::read_file(sound_path(name));
        // A file that does not fit its own sizes is kept as silence, like a
        // missing one: the system would read past the buffer.
        if (bytes && !wav_fits(*bytes)) bytes.reset();
        auto stored = std::make_unique<const std::string>(bytes ? std::move(*bytes) : std::string());
        it = c.sounds.emplace(std::string(name), std::move(stored)).first;
    }
    if (!it->second->empty()) platform::play_sound_memory(it->second->data(), kPlayFlags);
}

// Only which sounds were read and their sizes: the replay plays nothing,
// and a sound's bytes would weigh on every snapshot.
constexpr uint16_t kSoundsStateVersion = 1;

void save_sounds_state(StateWriter& w) {
    SoundCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    w.begin(StateId::sounds, kSoundsStateVersion);
    w.count(c.sounds.size());
    for (const auto& [name, bytes] : c.sounds) {
        w.text(name);
        w.count(bytes->size());
    }
    w.end();
}

bool load_sounds_state(StateReader& r) {
    if (!r.begin(StateId::sounds, kSoundsStateVersion)) return false;
    std::map<std::string, std::unique_ptr<const std::string>, std::less<>> sounds;
    const size_t n = r.count(8);
    for (size_t i = 0; i < n && !r.failed(); ++i) {
        std::string name = r.text();
        const uint32_t size = r.value<uint32_t>();
        if (size > (64u << 20)) r.fail("a sound larger than any file it read");
        if (r.failed()) break;
        sounds.emplace(std::move(name), std::make_unique<const std::string>(size, '\0'));
    }
    if (!r.end()) return false;
    if (r.dry()) return true;
    SoundCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    // Stored buffers are never freed (a sound may be playing from one).
    for (auto& [name, bytes] : c.sounds) c.retired.push_back(std::move(bytes));
    c.sounds = std::move(sounds);
    return true;
}

}  // namespace wk
