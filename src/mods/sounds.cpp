#include "src/mods/sounds.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "src/lib/module_folder.h"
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
};

SoundCache& cache() {
    // Never destroyed: a sound may still be playing while the process ends.
    static SoundCache* c = new SoundCache;
    return *c;
}

std::string sound_path(std::string_view name) {
    return join_path(join_path(data_folder(), "sounds"), std::string(name) + ".wav");
}

}  // namespace

void play_sound(std::string_view name) {
    SoundCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.sounds.find(name);
    if (it == c.sounds.end()) {
        std::optional<std::string> bytes = platform::read_file(sound_path(name));
        auto stored = std::make_unique<const std::string>(bytes ? std::move(*bytes) : std::string());
        it = c.sounds.emplace(std::string(name), std::move(stored)).first;
    }
    if (!it->second->empty()) platform::play_sound_memory(it->second->data(), kPlayFlags);
}

}  // namespace wk
