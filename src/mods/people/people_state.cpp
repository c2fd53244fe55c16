/*
 * Writes the whole People record to a StateWriter and reads it back from a StateReader, one small
 * save and load pair per record type, with list helpers that take such a pair's half as an
 * argument. The calls pass no field names, so each load has to ask for the same fields in the same
 * order as its save. Damage is noted on the reader, not returned, and the record is filled in
 * place, so after a failed load it may be partly overwritten. The last step of the load holds the
 * post indices against the posts.
 */
#include "src/mods/people/people_state.h"

#include "src/lib/state_io.h"

namespace wk {

namespace {

// --- the records' parts --------------------------------------------------------

void save_back_off(StateWriter& w, const BackOff& b) {
    // Kept as an optional so that unset, which allows a try at any time, comes back unset and not
    // as some point in time.
    w.optional(b.until);
    w.value(b.wait);
}
BackOff load_back_off(StateReader& r) {
    BackOff b;
    b.until = r.optional<TimePoint>();
    // The save takes the type from the field, while the load names it here; a field that changes
    // its type needs the new one in its load as well.
    b.wait = r.value<Duration>();
    return b;
}

// Serves the hires, their back-offs and the limit_logged list alike, so a change here alters all
// three in the stream. Hire records compare equal only when all four fields match, so a field left
// out would keep a loaded back-off from matching its hire.
void save_hire(StateWriter& w, const HireRecord& h) {
    w.value(h.ped);
    w.value(h.model);
    w.value(h.loadout);
    w.value(h.pid);
}
HireRecord load_hire(StateReader& r) {
    HireRecord h;
    h.ped = r.value<EntityHandle>();
    h.model = r.value<uint64_t>();
    h.loadout = r.value<uint64_t>();
    h.pid = r.value<uint32_t>();
    return h;
}

void save_post(StateWriter& w, const GuardPost& p) {
    w.value(p.pos);
    w.value(p.model);
    w.value(p.loadout);
    w.value(p.heading);
}
GuardPost load_post(StateReader& r) {
    GuardPost p;
    p.pos = r.value<Vec3>();
    p.model = r.value<uint64_t>();
    p.loadout = r.value<uint64_t>();
    p.heading = r.value<float>();
    return p;
}

void save_bodyguard(StateWriter& w, const Bodyguard& b) {
    w.optional(b.target);
    w.optional(b.ride);
    w.optional(b.post);
    // The order of this list is the order in the stream. The load walks its own list of the same
    // eight times, and two swapped there would trade their meanings without any error, as they all
    // have one type.
    for (const OptTime* t : {&b.last_task, &b.stuck_since, &b.last_teleport, &b.board_wait, &b.leave_since,
                             &b.down_since, &b.walk_back_since, &b.off_spot_since})
        w.optional(*t);
    w.value(b.ped);
    w.value(b.last_distance);
    w.flag(b.staying);
    w.flag(b.off_post);
    w.flag(b.weapon_out);
    w.value(b.task);
    w.value(b.follow_slot);
    w.value(b.turned_count);
}
Bodyguard load_bodyguard(StateReader& r) {
    Bodyguard b;
    b.target = r.optional<EntityHandle>();
    b.ride = r.optional<EntityHandle>();
    // Taken as it comes: the posts are read after the bodyguards, so whether this index fits can
    // only be told at the end of load_state.
    b.post = r.optional<uint64_t>();
    for (OptTime* t : {&b.last_task, &b.stuck_since, &b.last_teleport, &b.board_wait, &b.leave_since, &b.down_since,
                       &b.walk_back_since, &b.off_spot_since})
        *t = r.optional<TimePoint>();
    b.ped = r.value<EntityHandle>();
    b.last_distance = r.value<float>();
    b.staying = r.flag();
    b.off_post = r.flag();
    b.weapon_out = r.flag();
    // The bound is one past the last state: kTaskWalkBack is 5, so the limit is 6 and 0 to 5 are
    // the states that fit. A task state added after it has to move this bound.
    b.task = r.below<uint8_t>(kTaskWalkBack + 1);
    b.follow_slot = r.value<uint32_t>();
    b.turned_count = r.value<uint8_t>();
    return b;
}

void save_foe(StateWriter& w, const Foe& f) {
    w.value(f.ped);
    w.optional(f.seen);
    w.optional(f.post);
    w.value(f.at_post);
}
Foe load_foe(StateReader& r) {
    Foe f;
    f.ped = r.value<EntityHandle>();
    f.seen = r.optional<TimePoint>();
    f.post = r.optional<uint64_t>();
    f.at_post = r.value<TimePoint>();
    return f;
}

void save_told_off(StateWriter& w, const ToldOff& t) {
    w.value(t.ped);
    w.value(t.at);
}
ToldOff load_told_off(StateReader& r) {
    ToldOff t;
    t.ped = r.value<EntityHandle>();
    t.at = r.value<TimePoint>();
    return t;
}

void save_hire_back_off(StateWriter& w, const HireBackOff& h) {
    // The hire and its back-off follow each other directly, with nothing between them, so the load
    // must call the two part loaders in this order.
    save_hire(w, h.hire);
    save_back_off(w, h.back_off);
}
HireBackOff load_hire_back_off(StateReader& r) {
    HireBackOff h;
    h.hire = load_hire(r);
    h.back_off = load_back_off(r);
    return h;
}

void save_model_back_off(StateWriter& w, const ModelBackOff& m) {
    w.value(m.model);
    save_back_off(w, m.back_off);
}
ModelBackOff load_model_back_off(StateReader& r) {
    ModelBackOff m;
    m.model = r.value<uint64_t>();
    m.back_off = load_back_off(r);
    return m;
}

void save_span(StateWriter& w, const WaitSpan& s) {
    w.value(s.started);
    w.value(s.ended);
}
WaitSpan load_span(StateReader& r) {
    WaitSpan s;
    s.started = r.value<TimePoint>();
    s.ended = r.value<TimePoint>();
    return s;
}

void save_waits(StateWriter& w, const ModelWaits& m);
void load_waits(StateReader& r, ModelWaits& m);

void save_save_file(StateWriter& w, const SaveFileState& s) {
    w.flag(s.unread);
    w.flag(s.warned_unread);
    w.flag(s.dismissed);
    // Stored as its number, so renumbering SavePending would change what an existing snapshot
    // says.
    w.value(uint8_t(s.pending));
    w.value(s.warned_step);
    w.optional(s.next_retry);
    w.text(s.file_is);
    w.text(s.note_on_disk);
    w.value(s.temporary_print.size);
    w.value(s.temporary_print.hash);
}
SaveFileState load_save_file(StateReader& r) {
    SaveFileState s;
    s.unread = r.flag();
    s.warned_unread = r.flag();
    s.dismissed = r.flag();
    // Bounded before the cast, so that a damaged byte does not become a value the enum lacks:
    // write is 2, which makes the limit 3.
    s.pending = SavePending(r.below<uint8_t>(uint8_t(SavePending::write) + 1));
    s.warned_step = r.value<uint8_t>();
    s.next_retry = r.optional<TimePoint>();
    s.file_is = r.text();
    s.note_on_disk = r.text();
    // The fingerprint goes field by field, its size first, and both parts are read as 64-bit
    // numbers.
    s.temporary_print.size = r.value<uint64_t>();
    s.temporary_print.hash = r.value<uint64_t>();
    return s;
}

// A list: its count, then each entry. Each entry takes at least a byte, so a
// damaged count cannot ask for more entries than the bytes left.
template <typename T, typename Save>
void save_list(StateWriter& w, const std::vector<T>& list, Save save) {
    w.count(list.size());
    for (const T& e : list) save(w, e);
}
template <typename T, typename Load>
void load_list(StateReader& r, std::vector<T>& list, Load load) {
    // The record may already hold entries; without this the loaded ones would be added behind
    // them.
    list.clear();
    const size_t n = r.count(1);
    list.reserve(n);
    // The reader is asked before each entry, not after it, so the entry in which it failed is
    // still appended. The list means something only when the reader has not failed by the end.
    for (size_t i = 0; i < n && !r.failed(); ++i) list.push_back(load(r));
}

template <typename T, typename Save>
void save_optional_list(StateWriter& w, const std::optional<std::vector<T>>& list, Save save) {
    // The flag keeps a list that was not loaded yet apart from one that is loaded and empty: the
    // first is the flag alone, the second the flag and a count of 0.
    w.flag(list.has_value());
    if (list) save_list(w, *list, save);
}
template <typename T, typename Load>
void load_optional_list(StateReader& r, std::optional<std::vector<T>>& list, Load load) {
    list.reset();
    if (!r.flag()) return;
    // Puts an empty list in place first, as load_list fills an existing vector.
    list.emplace();
    load_list(r, *list, load);
}

void save_waits(StateWriter& w, const ModelWaits& m) {
    save_list(w, m.models, save_model_back_off);
    w.optional(m.rest_until);
    w.optional(m.rest_after_pass);
    save_list(w, m.minute, save_span);
    w.value(m.spent);
    w.value(m.pass_now);
    w.value(m.pass_started);
}
void load_waits(StateReader& r, ModelWaits& m) {
    load_list(r, m.models, load_model_back_off);
    m.rest_until = r.optional<TimePoint>();
    m.rest_after_pass = r.optional<TimePoint>();
    load_list(r, m.minute, load_span);
    m.spent = r.value<Duration>();
    m.pass_now = r.value<TimePoint>();
    m.pass_started = r.value<TimePoint>();
}

}  // namespace

void save_state(StateWriter& w, const People& p) {
    w.optional(p.group);
    // These seven times share one type as well, so their order here and in load_state must stay
    // the same.
    for (const OptTime* t : {&p.next_upkeep, &p.next_group_sync, &p.next_target_share, &p.next_post_check,
                             &p.next_stranger_check, &p.next_remake_check, &p.first_upkeep})
        w.optional(*t);
    w.value(p.last_peds_around);
    w.value(p.last_foes);
    // Bodyguards and foes go ahead of the posts they point into by index, which is why the load
    // checks those indices last.
    save_list(w, p.bodyguards, save_bodyguard);
    save_list(w, p.foes, save_foe);
    save_list(w, p.told_off, save_told_off);
    save_optional_list(w, p.posts, save_post);
    save_optional_list(w, p.hires, save_hire);
    save_list(w, p.hire_back_offs, save_hire_back_off);
    save_list(w, p.post_back_offs, save_back_off);
    w.value(p.next_post_to_man);
    save_waits(w, p.model_waits);
    save_list(w, p.limit_logged, save_hire);
    save_save_file(w, p.posts_file);
    save_save_file(w, p.hires_file);
}

void load_state(StateReader& r, People& p) {
    // Each member is assigned or emptied before it is filled, so nothing from the earlier record
    // is mixed into a complete load.
    p.group = r.optional<EntityHandle>();
    for (OptTime* t : {&p.next_upkeep, &p.next_group_sync, &p.next_target_share, &p.next_post_check,
                       &p.next_stranger_check, &p.next_remake_check, &p.first_upkeep})
        *t = r.optional<TimePoint>();
    p.last_peds_around = r.value<uint64_t>();
    p.last_foes = r.value<uint64_t>();
    load_list(r, p.bodyguards, load_bodyguard);
    load_list(r, p.foes, load_foe);
    load_list(r, p.told_off, load_told_off);
    load_optional_list(r, p.posts, load_post);
    load_optional_list(r, p.hires, load_hire);
    load_list(r, p.hire_back_offs, load_hire_back_off);
    load_list(r, p.post_back_offs, load_back_off);
    p.next_post_to_man = r.value<uint64_t>();
    load_waits(r, p.model_waits);
    load_list(r, p.limit_logged, load_hire);
    p.posts_file = load_save_file(r);
    p.hires_file = load_save_file(r);
    // The passes index the posts by these without asking again.
    const size_t posts = p.posts ? p.posts->size() : 0;
    // With 3 posts the indices 0 to 2 pass and 3 fails. Posts that are not loaded count as 0, so
    // then a bodyguard with any post index fails the load, while hired ones, which have none,
    // pass.
    for (const Bodyguard& b : p.bodyguards)
        if (b.post && *b.post >= posts) r.fail("a bodyguard's post past the posts");
    // A foe that is only a threat has no post and is skipped; one tied to a post follows the same
    // bound.
    for (const Foe& f : p.foes)
        if (f.post && *f.post >= posts) r.fail("a foe's post past the posts");
}

}  // namespace wk
