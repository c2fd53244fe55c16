#include "src/mods/people_lock.h"

namespace wk {

namespace {
std::mutex g_lock;
std::optional<PeopleRecord> g_record;
}  // namespace

std::mutex& people_lock() { return g_lock; }
std::optional<PeopleRecord>& people_record() { return g_record; }

void install_fresh_people() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_record.emplace();
}

}  // namespace wk
