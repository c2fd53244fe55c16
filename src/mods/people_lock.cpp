/*
 * Owns the game-logic record and its mutex, and hands out references to both.
 */
#include "src/mods/people_lock.h"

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

}  // namespace wk
