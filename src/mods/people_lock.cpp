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
    g_record.emplace();
    return true;
}

constexpr uint16_t kPeopleStateVersion = 1;

void save_people_record_state(StateWriter& w) {
    // Taken only between passes, where nothing holds the lock; a lock held
    // all the same (a pass dropped by its host) leaves no state to take.
    std::unique_lock<std::mutex> hold(g_lock, std::try_to_lock);
    if (!hold.owns_lock()) return w.overflow();
    w.begin(StateId::people, kPeopleStateVersion);
    const bool present = g_record.has_value();
    w.flag(present);
    if (present) {
        save_state(w, g_record->people);
        w.value(g_record->controller.next_hire);
    }
    w.end();
}

bool load_people_record_state(StateReader& r) {
    if (!r.begin(StateId::people, kPeopleStateVersion)) return false;
    std::optional<PeopleRecord> record;
    if (r.flag()) {
        record.emplace();
        load_state(r, record->people);
        record->controller.next_hire = r.value<uint64_t>();
    }
    if (!r.end()) return false;
    if (r.dry()) return true;
    std::unique_lock<std::mutex> hold(g_lock, std::try_to_lock);
    if (!hold.owns_lock()) {
        r.fail("the people lock is held");
        return false;
    }
    g_record = std::move(record);
    return true;
}

}  // namespace wk
