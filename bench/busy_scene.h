// The busy scene both benchmarks measure: hired bodyguards and manned posts
// around the player, peds in a ring around him, some of them attacking him.
// Posts lie 12 m out and the calm peds 40 to 65 m out, so that nobody counts
// as a stranger at a post; the attackers stand 25 m out. The world never
// ticks, so the scene stays as laid out. No script thread runs: the ticks run
// on the caller's thread and spawning never waits (models load at once).
#pragma once

#include <cmath>
#include <vector>

#include "sim/sim_game.h"
#include "src/lib/host_api.h"
#include "src/lib/module_folder.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"

namespace wk::bench {

inline constexpr Duration kTickStep = ms(300);

inline sim::GameSetup busy_setup() {
    sim::GameSetup s;
    s.load = false;
    s.copy_assets = false;
    for (const HireModel& m : kHireModels) s.world.models[m.model] = sim::ModelInfo{true, true, 0};
    return s;
}

// Point i of n on a circle around the origin (where the player stands).
inline Vec3 around(float radius, int i, int n) {
    float a = 6.2831853f * float(i) / float(n);
    return Vec3{radius * std::cos(a), radius * std::sin(a), 0.0f};
}

// All natives verified against the game's image, the host bound, the data
// folder in the game folder.
inline void make_ready(sim::SimGame& game) {
    std::vector<VerifiedPair> pairs;
    for (const NativeEntry& e : kNativeTable) pairs.push_back({e.hash, e.offset});
    set_verified_natives(game.image()->base(), pairs);
    bind_host();
    set_module_folder(game.game_folder());
}

// Lays the scene out in the world and in people (posts saved and manned, the
// hires made), at time now.
inline void lay_out_busy(sim::SimGame& game, People& people, TimePoint now, int hired, int posts, int peds, int foes) {
    sim::World& w = game.world();
    EntityHandle player = w.player();
    std::vector<GuardPost> list;
    for (int i = 0; i < posts; ++i)
        list.push_back(GuardPost{around(12.0f, i, posts), kHireModels[size_t(i) % kHireModels.size()].model, 0, 0.0f});
    people.posts = list;
    save_posts(people);
    for (size_t i = 0; i < list.size(); ++i) man_post(people, i, list[i], player, now, Asker::upkeep);
    for (int i = 0; i < hired; ++i) hire(people, kHireModels[size_t(i)].model, player, 0);
    int calm = peds - foes;
    for (int i = 0; i < calm; ++i) w.add_ped(sim::kCivilianModel, around(40.0f + float(i % 6) * 5.0f, i, calm));
    for (int i = 0; i < foes; ++i) w.attack(w.add_ped(sim::kCivilianModel, around(25.0f, i, foes)), player);
}

// Makes every pass of the next upkeep tick due.
inline void make_all_passes_due(People& people) {
    people.next_post_check.reset();
    people.next_stranger_check.reset();
    people.next_remake_check.reset();
    people.next_group_sync.reset();
    people.next_target_share.reset();
}

}  // namespace wk::bench
