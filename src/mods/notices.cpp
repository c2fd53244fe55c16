/*
 * Keeps at most one notice in a single slot behind a mutex. Posting stamps the text with the
 * monotonic clock and replaces whatever was there; reading copies the text out and empties the
 * slot once its time is over. A snapshot holds the text and its posting time, and loading replaces
 * the slot only after the record was read to its end.
 */
#include "src/mods/notices.h"

#include <mutex>

#include "src/lib/log.h"
#include "src/lib/state_io.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

struct Notice {
    std::string text;
    TimePoint posted;
};

std::mutex g_lock;
std::optional<Notice> g_slot;

constexpr Duration kVisibleFor = seconds(4);

}  // namespace

void post_notice(std::string text) {
    if (log::enabled(log::Level::Info)) log::info(log::kMods, "wardkeep", {log::text("words", text)});
    // Read before the lock is taken, so time spent waiting for it counts towards the 4 s.
    TimePoint now = platform::monotonic_now();
    std::lock_guard<std::mutex> hold(g_lock);
    g_slot = Notice{std::move(text), now};
}

void post_notice(std::string_view text) { post_notice(std::string(text)); }

bool current_notice(std::string& out) {
    std::lock_guard<std::mutex> hold(g_lock);
    // The usual frame: no notice, and no need to ask the clock.
    if (!g_slot) return false;
    // The division drops fractions: at 3.9 s the age counts as 3 and the notice shows, at 4.0 s it
    // is cleared.
    TimePoint now = platform::monotonic_now();
    // Visible while fewer than 4 whole seconds have passed; then gone.
    if (elapsed(now, g_slot->posted) / seconds(1) >= kVisibleFor / seconds(1)) {
        g_slot.reset();
        return false;
    }
    out.assign(g_slot->text);
    return true;
}

std::optional<std::string> current_notice() {
    std::string text;
    if (!current_notice(text)) return std::nullopt;
    return text;
}

constexpr uint16_t kNoticesStateVersion = 1;

void save_notices_state(StateWriter& w) {
    std::lock_guard<std::mutex> hold(g_lock);
    w.begin(StateId::notices, kNoticesStateVersion);
    w.flag(g_slot.has_value());
    if (g_slot) {
        w.text(g_slot->text);
        w.value(g_slot->posted);
    }
    w.end();
}

bool load_notices_state(StateReader& r) {
    if (!r.begin(StateId::notices, kNoticesStateVersion)) return false;
    std::optional<Notice> slot;
    if (r.flag()) {
        std::string text = r.text();
        slot = Notice{std::move(text), r.value<TimePoint>()};
    }
    if (!r.end()) return false;
    // A dry read goes through the whole record but leaves the slot as it is.
    if (r.dry()) return true;
    std::lock_guard<std::mutex> hold(g_lock);
    g_slot = std::move(slot);
    return true;
}

}  // namespace wk
