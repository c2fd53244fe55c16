// The one locked record of game logic: People together with the menu
// controller's own fields. Only the script thread takes the lock.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "src/mods/people/people.h"

namespace wk {

class StateWriter;
class StateReader;

// The menu controller's fields that live and die with People.
struct ControllerState {
    uint64_t next_hire = 0;  // hire-model index shown at the next opening
};

struct PeopleRecord {
    People people;
    ControllerState controller;
};

// The lock and the record behind it; the record is empty until the game check
// installs one and after a failed controller pass removed it. The lock is
// only ever taken with a try: a host that drops the script mid-pass and runs
// it again must find it held, not wait for it for ever.
std::mutex& people_lock();
std::optional<PeopleRecord>& people_record();  // only with people_lock() held

// Replaces the record by a fresh one, under the lock. False, and nothing
// changed, when the lock is held.
bool install_fresh_people();

// The record (or none) as a snapshot holds it.
void save_people_record_state(StateWriter& w);
bool load_people_record_state(StateReader& r);

}  // namespace wk
