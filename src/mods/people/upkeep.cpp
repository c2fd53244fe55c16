#include "src/mods/people/upkeep.h"

#include "src/mods/natives/natives.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/bodyguard_upkeep.h"
#include "src/mods/people/model_waits.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/post_watch.h"
#include "src/mods/people/steering.h"
#include "src/mods/people/threats.h"

namespace wk {

void upkeep(People& people, EntityHandle player, TimePoint now) {
    if (people.next_upkeep && now < *people.next_upkeep) return;

    Vec3 P = natives::get_entity_coords(player);
    begin_wait_pass(people.model_waits, now);
    // Timers are armed before their pass runs, so a pass that fails part-way
    // still waits a full period. The two passes that may wait for models are
    // armed again from their end: a pass that waited seconds is followed by
    // a whole period of ordinary frames.
    if (due(people.next_post_check, now)) {
        arm(people.next_post_check, now, kPostCheckPeriod);
        const PassClock clock = start_pass_clock(now);
        post_pass(people, player, now, P);
        arm(people.next_post_check, clock.current(), kPostCheckPeriod);
    }
    if (!people.first_upkeep) people.first_upkeep = now;
    if (elapsed(now, *people.first_upkeep) >= kRemakeStartDelay && due(people.next_remake_check, now)) {
        arm(people.next_remake_check, now, kRemakeCheckPeriod);
        const PassClock clock = start_pass_clock(now);
        remake_pass(people, player, now);
        arm(people.next_remake_check, clock.current(), kRemakeCheckPeriod);
    }
    if (people.bodyguards.empty()) return;

    if (due(people.next_stranger_check, now)) {
        arm(people.next_stranger_check, now, kStrangerCheckPeriod);
        stranger_pass(people, player, now);
    }
    arm(people.next_upkeep, now, kUpkeepThrottle);

    keep_pass(people, now);
    if (people.bodyguards.empty()) return;

    SteerTick tick;
    tick.player = player;
    tick.now = now;
    tick.P = P;
    tick.G = natives::get_ped_relationship_group_hash(player);
    if (due(people.next_group_sync, now)) {
        arm(people.next_group_sync, now, kGroupSyncPeriod);
        group_sync(people, player, tick.G);
    }
    tick.V = natives::get_vehicle_ped_is_in(player);
    tick.in_air = natives::is_entity_in_air(player);

    threat_step(people, player, now, P, tick.G);

    tick.share_targets = due(people.next_target_share, now);
    if (tick.share_targets) arm(people.next_target_share, now, kTargetSharePeriod);
    tick.foes = foe_order(people, P);
    tick.speeds = follow_speeds(natives::get_entity_speed(player));
    tick.group = player_group(people, player);

    steer_bodyguards(people, tick);
}

}  // namespace wk
