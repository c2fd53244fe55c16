// The people record as a snapshot holds it: every bodyguard, post, foe,
// back-off, model wait and save file's state, field by field. A field added
// to people.h is added here too (the round trip test tells when one is
// missing from the load).
#pragma once

#include "src/mods/people/people.h"

namespace wk {

class StateWriter;
class StateReader;

void save_state(StateWriter& w, const People& people);
void load_state(StateReader& r, People& people);

}  // namespace wk
