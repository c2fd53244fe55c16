#include "src/mods/people/bodyguard_upkeep.h"

#include <algorithm>
#include <string>
#include <vector>

#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/notices.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/threats.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

uint64_t hired_count(const People& people) {
    return uint64_t(std::count_if(people.bodyguards.begin(), people.bodyguards.end(),
                                  [](const Bodyguard& b) { return !b.is_post_guard(); }));
}

bool held_by_hired(const People& people, EntityHandle ped) {
    return std::any_of(people.bodyguards.begin(), people.bodyguards.end(),
                       [&](const Bodyguard& b) { return !b.is_post_guard() && b.ped == ped; });
}

// Alive enough to stay a bodyguard (or be taken back as one).
bool alive(EntityHandle ped) {
    return !natives::is_entity_dead(ped) && natives::get_entity_health(ped) >= kLeastAliveHealth;
}

void delete_ped(EntityHandle ped) {
    // The game clears the handle it is given; hand it a copy.
    natives::delete_ped(&ped);
}

}  // namespace

void remake_pass(People& people, EntityHandle player, TimePoint now) {
    // Worked on in place: a long list is not copied at every pass.
    std::vector<HireRecord>& hires = load_hires(people);
    const uint32_t pid = platform::current_process_id();
    const PassClock clock = start_pass_clock(now);
    keep_hire_back_offs_of(people, hires);
    for (size_t i = 0; i < hires.size(); ++i) {
        const HireRecord h = hires[i];
        if (held_by_hired(people, h.ped)) continue;

        bool exists = natives::does_entity_exist(h.ped);
        uint64_t model = exists ? natives::get_entity_model(h.ped) : 0;
        uint64_t count = hired_count(people);
        // A ped some post guard already holds is not taken a second time, and
        // a save file with more hires than the limit never yields more than
        // seven hired bodyguards. The player's own ped is never taken, however
        // a stale or hostile file names it: that hire is made again instead.
        bool room = count < kMaxHired;
        if (room && h.pid == pid && model == h.model && exists && alive(h.ped) && !is_bodyguard_ped(people, h.ped) &&
            h.ped != player) {
            log::info(log::kPeople, "mod menu: bodyguard taken back", {log::uinteger("at", i)});
            adopt_bodyguard(people, h.ped, player, h.loadout, false);
            continue;
        }

        // One make-again per pass, whatever its outcome.
        if (!room) {
            // Not a failure to retry: said once per hire and run.
            if (std::find(people.limit_logged.begin(), people.limit_logged.end(), h) == people.limit_logged.end()) {
                people.limit_logged.push_back(h);
                std::string e = std::to_string(kMaxHired) + " bodyguards is the most";
                log::info(log::kPeople, "mod menu: bodyguard could not be made again",
                          {log::uinteger("at", i), log::text("e", e)});
            }
            return;
        }
        // One that failed lately waits its turn; the next hire that is due
        // goes ahead of it.
        if (hire_backing_off(people, h, now)) continue;
        SpawnResult made = spawn_at_slot(people, h.model, player, h.loadout, count, Asker::upkeep);
        // Its model may not be waited for now: a later pass makes it, and a
        // hire after it whose model is there goes ahead.
        if (made.put_off) continue;
        if (!made.ok()) {
            note_failure(hire_back_off(people, h), clock.current());
            log::info(log::kPeople, "mod menu: bodyguard could not be made again",
                      {log::uinteger("at", i), log::text("e", made.error)});
            return;
        }
        forget_hire_back_off(people, h);
        log::info(log::kPeople, "mod menu: bodyguard made again", {log::uinteger("at", i)});
        hires[i] = HireRecord{made.ped, h.model, h.loadout, pid};
        save_hires(people);
        return;
    }
}

void keep_pass(People& people, TimePoint now) {
    std::vector<EntityHandle> fallen;
    std::vector<Bodyguard>& list = people.bodyguards;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Bodyguard& b = list[i];
        if (!natives::does_entity_exist(b.ped)) continue;  // its hire stays: the remake pass makes it again
        if (!b.down_since && !alive(b.ped)) {
            b.down_since = now;
            if (!b.is_post_guard()) fallen.push_back(b.ped);
            post_notice(kBodyguardDownText);
        }
        if (b.down_since && more_than(now, *b.down_since, kBodyRemovedAfter)) {
            delete_ped(b.ped);
            continue;
        }
        if (kept != i) list[kept] = std::move(b);
        ++kept;
    }
    list.resize(kept);

    for (EntityHandle ped : fallen) {
        std::vector<HireRecord>& hires = load_hires(people);
        size_t before = hires.size();
        std::erase_if(hires, [&](const HireRecord& h) { return h.ped == ped; });
        if (hires.size() != before) save_hires(people);
    }
}

void group_sync(People& people, EntityHandle player, uint32_t side) {
    struct Member {
        EntityHandle ped;
        bool staying;
        bool fighting;  // there is a foe for it to fight
    };
    std::vector<Member> members;
    for (const Bodyguard& b : people.bodyguards)
        if (b.active()) members.push_back({b.ped, b.staying, has_foe_to_fight(people.foes, b)});

    for (const Member& m : members) {
        join_side(m.ped, side);
        if (m.fighting) continue;  // the fight keeps its own profile until its foes are gone
        apply_combat_profile(m.ped);
        if (m.staying) continue;
        if (std::optional<EntityHandle> group = player_group(people, player)) {
            if (!natives::is_ped_group_member(m.ped, *group)) natives::set_ped_as_group_member(m.ped, *group);
            natives::set_ped_can_teleport_to_group_leader(m.ped, *group);
        }
    }
}

}  // namespace wk
