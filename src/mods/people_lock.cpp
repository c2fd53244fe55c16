#include "src/mods/people_lock.h"

#include "src/lib/state_io.h"
#include "src/mods/people/people_state.h"

namespace wk {

namespace {
std::mutex g_lock;
std::optional<PeopleRecord> g_record;
}  // namespace

std::mutex& people_lock() { return g_lock; }
std::optional<PeopleRecord>& people_record() { return g_record; }

bool install_fresh_people() {
    std::unique_lock<std::mutex> hold(g_lock, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    // Destroys any old record first, so references into it end here.
    g_record.emplace();
    return true;
}

constexpr uint16_t kPeopleStateVersion = 1;

// Between passes nothing holds the lock, unless a pass the host dropped
// (a script started again) holds it for ever: then the record is out of
// every later pass's reach, and the state says only that.
void save_people_record_state(StateWriter& w) {
    std::unique_lock<std::mutex> hold(g_lock, std::try_to_lock);
    w.begin(StateId::people, kPeopleStateVersion);
    w.flag(!hold.owns_lock());
    if (hold.owns_lock()) {
        w.flag(g_record.has_value());
        if (g_record) {
            save_state(w, g_record->people);
            w.value(g_record->controller.next_hire);
        }
    }
    w.end();
}

bool load_people_record_state(StateReader& r) {
    if (!r.begin(StateId::people, kPeopleStateVersion)) return false;
    const bool held = r.flag();
    std::optional<PeopleRecord> record;
    if (!held && r.flag()) {
        record.emplace();
        load_state(r, record->people);
        record->controller.next_hire = r.value<uint64_t>();
    }
    if (!r.end()) return false;
    if (r.dry()) return true;
    if (!g_lock.try_lock()) {
        r.fail("the people lock is held in this process");
        return false;
    }
    g_record = std::move(record);
    // Held as the dropped pass held it: never given back.
    if (!held) g_lock.unlock();
    return true;
}

}  // namespace wk
