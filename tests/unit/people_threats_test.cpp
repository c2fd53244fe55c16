// Threat response: who counts as a foe, how long a foe is kept, the threat
// log, and how bodyguards are spread over the foes.
#include <gtest/gtest.h>

#include <algorithm>

#include "src/mods/people/post_watch.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/threats.h"
#include "src/mods/people/upkeep.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

// These tests check how peds enter and leave the foe list, and which of those foes each bodyguard
// may fight or is told to fight. Most build a PeopleWorld, put peds or ready-made Foe entries in
// it, run threat_step or the whole upkeep at times given by hand, and then read people.foes, the
// simulated peds and the log. State carries over from one step to the next, so the order and
// spacing of the times matter. The tests of foe_step and FoeShares need no world: they feed in
// standings, events and lists directly and compare the answers.
bool is_foe(const People& people, EntityHandle ped) {
    // Matches on the handle alone, so an entry counts whatever its standing: a threat, a post's
    // foe or both.
    for (const Foe& f : people.foes)
        if (f.ped == ped) return true;
    return false;
}

// Handed to threat_step as the player's side, and given to a ped to put him on that side.
uint32_t player_side() { return sim::player_relationship(); }

}  // namespace

// Pins the rules for becoming a foe, with the player at the origin. A shot at the player counts up
// to and including 70.0, being in combat with him only below 35.0. Combat with a bodyguard counts
// at 20 and not at 40; the rows leave the exact limit between the two open.
TEST(Threats, WhoBecomesAFoe) {
    PeopleWorld w;
    EntityHandle guard = w.add_hired({2, 0, 0}).ped;
    struct Case {
        const char* what;
        Vec3 at;
        enum { ShotPlayer, ShotGuard, FightsPlayer, FightsGuard } does;
        // Being on the player's side excuses only combat with a bodyguard: at 20 such a ped is no
        // foe, while one who shot a bodyguard or fights the player is a foe all the same.
        bool players_side;
        bool foe;
    };
    const Case cases[] = {
        {"shot the player from exactly 70.0", {70.0f, 0, 0}, Case::ShotPlayer, false, true},
        {"shot the player from 70.1", {0, 70.1f, 0}, Case::ShotPlayer, false, false},
        {"shot a bodyguard from 40, on the player's side", {40, 0, 0}, Case::ShotGuard, true, true},
        {"in combat with a bodyguard at 40", {0, 40, 0}, Case::FightsGuard, false, false},
        {"in combat with a bodyguard at 20", {0, 20, 0}, Case::FightsGuard, false, true},
        {"in combat with a bodyguard at 20, on the player's side", {0, -20, 0}, Case::FightsGuard, true, false},
        {"in combat with the player at 34.9", {-34.9f, 0, 0}, Case::FightsPlayer, true, true},
        {"in combat with the player at 35.0", {0, -35.0f, 0}, Case::FightsPlayer, false, false},
    };
    std::vector<EntityHandle> peds;
    for (const Case& c : cases) {
        EntityHandle p = w.add_ped(c.at);
        if (c.players_side) w.ped(p).relationship = player_side();
        switch (c.does) {
            case Case::ShotPlayer:
                // The one hurt comes first, the one who did it second; threat_step later finds the
                // hit in the victim's damaged_by.
                w.world().damage(w.player(), p, 1);
                break;
            case Case::ShotGuard:
                w.world().damage(guard, p, 1);
                break;
            case Case::FightsPlayer:
                // Sets the combat state without any hit, so these rows test the combat rule apart
                // from the shooting rule.
                w.ped(p).in_combat_with.push_back(w.player());
                break;
            case Case::FightsGuard:
                w.ped(p).in_combat_with.push_back(guard);
                break;
        }
        // peds[i] belongs to cases[i]; the checks below rely on the two running in step.
        peds.push_back(p);
    }

    // A single step judges all the rows together, so a ped who is refused must not be let in
    // because of his neighbours in the table.
    threat_step(w.people, w.player(), at(0), Vec3{}, player_side());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(is_foe(w.people, peds[i]), cases[i].foe);
    }
    // Three hits landed, two on the player and one on the bodyguard, yet the step writes one line
    // that sums them up.
    std::vector<sim::LogLine> hurt = w.logged("mod menu: bodyguards: someone was hurt");
    ASSERT_EQ(hurt.size(), 1u);
    EXPECT_EQ(*hurt[0].field("you"), "true");
    EXPECT_EQ(*hurt[0].field("guards"), "1");
    // The same hits are not counted again.
    EXPECT_TRUE(w.ped(w.player()).damaged_by.empty());
    EXPECT_TRUE(w.ped(guard).damaged_by.empty());
}

// A foe is dropped when either limit is reached, and both limits themselves already count as out:
// 8.0 s since he was last seen as a threat, or 105.0 from the player. None of these peds does
// anything hostile, so no step renews the time he was seen.
TEST(Threats, FoesAreForgottenAfterEightSecondsOrBeyond105) {
    PeopleWorld w;
    w.add_hired({2, 0, 0});
    EntityHandle quiet = w.add_ped({10, 0, 0});
    EntityHandle near = w.add_ped({104.9f, 0, 0});
    EntityHandle far = w.add_ped({0, 105.0f, 0});
    // The far one was seen 0.9 s before the first step, so only his distance can remove him; the
    // quiet one stands 10 away, so only time can.
    w.people.foes = {Foe{quiet, at(0)}, Foe{near, at(7)}, Foe{far, at(7)}};

    threat_step(w.people, w.player(), at(7.9), Vec3{}, player_side());
    EXPECT_TRUE(is_foe(w.people, quiet)) << "seen 7.9 s ago";
    EXPECT_TRUE(is_foe(w.people, near));
    EXPECT_FALSE(is_foe(w.people, far));
    threat_step(w.people, w.player(), at(8.0), Vec3{}, player_side());
    EXPECT_FALSE(is_foe(w.people, quiet)) << "seen 8.0 s ago";
    EXPECT_TRUE(is_foe(w.people, near));
}

TEST(Threats, FoesThatFallOrJoinUsAreDropped) {
    // Threats and strangers who would not leave a post (within its reach) alike.
    PeopleWorld w;
    // The post lies at y 10, so the peds of the second round stand at most 2 from it. The file has
    // no effect until load_posts reads it.
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{12, 10, 0}, kGuardModel, 0, 0.0f}));
    load_posts(w.people);
    std::vector<EntityHandle> fine;
    // The first round, without a post, makes plain threats; the second makes foes of post 0.
    for (std::optional<uint64_t> post : {std::optional<uint64_t>(), std::optional<uint64_t>(0)}) {
        // Asks whether there is a post at all, not whether its number is nonzero: post 0 is a real
        // post.
        float y = post ? 10.0f : 0.0f;
        EntityHandle dead = w.add_ped({10, y, 0}), weak = w.add_ped({11, y, 0}), gone = w.add_ped({12, y, 0});
        EntityHandle joined = w.add_ped({13, y, 0});
        fine.push_back(w.add_ped({14, y, 0}));
        w.world().kill(dead);
        // Health 20 already counts as fallen, although the ped still exists and was not killed.
        w.world().set_health(weak, 20);
        w.world().remove(gone);
        // Enters the ped as a bodyguard while he is still to be listed as a foe, the state a step
        // has to clear up.
        w.people.bodyguards.push_back(new_bodyguard(joined));
        // The fields are the ped, when he was last seen as a threat, his post, and when he was
        // last at it. A threat has only the second, a post's foe only the last two.
        for (EntityHandle f : {dead, weak, gone, joined, fine.back()})
            w.people.foes.push_back(post ? Foe{f, std::nullopt, post, at(0)} : Foe{f, at(0)});
    }
    threat_step(w.people, w.player(), at(1), Vec3{}, player_side());
    ASSERT_EQ(w.people.foes.size(), 2u);
    // Of ten entries the two sound ones remain, still in the order of the list: the threat first,
    // then the post's foe.
    EXPECT_EQ(w.people.foes[0].ped, fine[0]);
    EXPECT_EQ(w.people.foes[1].ped, fine[1]);
}

// A foe of a post is measured against that post, not against the player. Each step that finds him
// within reach, 6.0 included, renews at_post, and the 8 s run only from the last such step.
TEST(Threats, StrangerWhoWouldNotLeaveIsKeptWhileHeLingersWhereverThePlayerIs) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{200, 0, 0}, kGuardModel, 0, 0.0f}));
    load_posts(w.people);
    w.add_hired({2, 0, 0});
    EntityHandle stranger = w.add_ped({200, 6.0f, 0});  // exactly 6.0 from the post: within its reach
    EntityHandle threat = w.add_ped({0, 110, 0});
    w.people.foes = {Foe{stranger, std::nullopt, 0, at(0)}, Foe{threat, at(0)}};

    // The player is 200 away; a threat this far is dropped at once.
    threat_step(w.people, w.player(), at(20), Vec3{}, player_side());
    ASSERT_EQ(w.people.foes.size(), 1u);
    EXPECT_EQ(w.people.foes[0].ped, stranger) << "lingering 20 s after he became a foe";
    EXPECT_EQ(w.people.foes[0].at_post, at(20));

    w.world().move(stranger, {200, 6.1f, 0});  // out of the post's reach
    // at_post still reads 20 from the step before, as he is now out of reach: 27.9 - 20 = 7.9 s
    // keeps him, 28 - 20 = 8 s does not.
    threat_step(w.people, w.player(), at(27.9), Vec3{}, player_side());
    EXPECT_TRUE(is_foe(w.people, stranger)) << "away 7.9 s";
    threat_step(w.people, w.player(), at(28), Vec3{}, player_side());
    EXPECT_FALSE(is_foe(w.people, stranger)) << "away 8 s";
}

// One entry can carry two parts, threat and post's foe, and each ends by its own rule while the
// other stays.
TEST(Threats, StrangerOfAPostWhoActsAsAThreatIsEverybodysFoeAndStillHisPosts) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{20, 0, 0}, kGuardModel, 0, 0.0f}));
    load_posts(w.people);
    w.add_hired({2, 0, 0});
    EntityHandle stranger = w.add_ped({20, 2, 0});
    w.people.foes = {Foe{stranger, std::nullopt, 0, at(0)}};
    w.world().attack(stranger, w.player());
    threat_step(w.people, w.player(), at(1), Vec3{}, player_side());
    // His attack is added to the entry he already has; a second entry for the same ped would make
    // him count twice.
    ASSERT_EQ(w.people.foes.size(), 1u);
    EXPECT_EQ(standing_of(&w.people.foes[0]), FoeStanding::ThreatAtPost);

    // He stops, and the player goes 105.0 away: no threat any more, but
    // still his post's foe while he stays.
    w.world().stop_attack(stranger);
    // The player's position is also an argument of threat_step, so the ped and the Vec3 passed
    // below have to be changed together.
    w.world().move(w.player(), {-85, 0, 0});
    // He was seen as a threat only 1 s ago, so it is the distance, not the time, that ends that
    // part.
    threat_step(w.people, w.player(), at(2), Vec3{-85, 0, 0}, player_side());
    ASSERT_EQ(w.people.foes.size(), 1u);
    EXPECT_EQ(standing_of(&w.people.foes[0]), FoeStanding::OfPost);
    // 58 s have passed since the last step, far more than 8, but this step finds him within reach
    // and renews at_post before he could be forgotten.
    threat_step(w.people, w.player(), at(60), Vec3{-85, 0, 0}, player_side());
    EXPECT_EQ(standing_of(&w.people.foes[0]), FoeStanding::OfPost) << "a minute on, still at the post";
}

// A post takes on a threat within its reach only while its guard is on duty there. From then on he
// counts as fought for staying, which is why he is kept after he stops and is not told off first.
TEST(Threats, ThreatWithinTheReachOfAPostOnDutyBecomesItsFoeAndIsNeverToldOff) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", format_posts({GuardPost{{20, 0, 0}, kGuardModel, 0, 0.0f},
                                                              GuardPost{{-20, 0, 0}, kGuardModel, 0, 0.0f}}));
    load_posts(w.people);
    for (uint64_t post : {0u, 1u}) {
        Bodyguard& g = w.add_hired({post == 0 ? 20.0f : -20.0f, 0, 0});
        g.post = post;
        g.staying = true;
        g.task = kTaskHold;
        g.off_post = post == 1;  // told to stay elsewhere: not on duty at its post
    }
    // The first stands exactly 6.0 from post 0, the second 3 from post 1, the third about 28 from
    // both. All are within 35 of the player, so their attacks make each a threat.
    const EntityHandle at_post = w.add_ped({20, 6.0f, 0}), at_other = w.add_ped({-20, 3, 0});
    const EntityHandle away = w.add_ped({0, 20, 0});
    for (EntityHandle t : {at_post, at_other, away}) w.world().attack(t, w.player());
    const char* fought = "mod menu: guard post: they would not leave: fought";

    threat_step(w.people, w.player(), at(0), Vec3{}, player_side());
    // The second step finds him within reach again, which must not count as a new stay or write
    // the line again.
    threat_step(w.people, w.player(), at(0.3), Vec3{}, player_side());
    ASSERT_EQ(w.people.foes.size(), 3u);
    EXPECT_EQ(standing_of(&w.people.foes[0]), FoeStanding::ThreatAtPost);
    EXPECT_EQ(w.people.foes[0].post, std::optional<uint64_t>(0));
    EXPECT_EQ(standing_of(&w.people.foes[1]), FoeStanding::Threat) << "his post's guard is not on duty";
    EXPECT_EQ(standing_of(&w.people.foes[2]), FoeStanding::Threat) << "at no post";
    EXPECT_EQ(w.count_logged(fought), 1u) << "once for the stay";

    // He stops shooting and stays: more than 8 s later still the post's foe,
    // and the stranger pass takes him for no newcomer.
    for (EntityHandle t : {at_post, at_other, away}) w.world().stop_attack(t);
    // 8.7 s after the last step that saw them attack, at 0.3: the threat part of all three lapses,
    // and only the one with a post has anything left.
    threat_step(w.people, w.player(), at(9), Vec3{}, player_side());
    ASSERT_EQ(w.people.foes.size(), 1u);
    EXPECT_EQ(w.people.foes[0].ped, at_post);
    EXPECT_EQ(standing_of(&w.people.foes[0]), FoeStanding::OfPost);
    stranger_pass(w.people, w.player(), at(9.5));
    stranger_pass(w.people, w.player(), at(16));
    EXPECT_EQ(w.count_logged("mod menu: guard post: someone walked up: told off"), 0u);
    EXPECT_EQ(w.count_logged(fought), 1u);
}

// Runs foe_step by itself: it takes a standing and an event and gives the next standing and
// whether a fight for staying begins. In the first row WouldNotLeave gives OfPost and one fight,
// ActsAsThreat adds the threat part, and ThreatLapsed takes only that part away, so he ends as
// OfPost with one fight.
TEST(Threats, FoeStandingOverOrdersOfEvents) {
    using E = FoeEvent;
    using S = FoeStanding;
    struct Case {
        const char* what;
        std::vector<FoeEvent> events;
        // Only the last standing is compared; what happens on the way shows through the number of
        // fights.
        FoeStanding end;
        int fought;  // "they would not leave: fought" lines
    };
    // WouldNotLeave and InPostReach differ by where they start. The first makes a post's foe of
    // somebody who is no foe, but leaves a plain threat as he is. The second adds the post to a
    // threat and does nothing for somebody who is no foe. For one who is already the post's foe
    // neither begins another fight.
    const Case cases[] = {
        {"fought for staying, attacks, stops", {E::WouldNotLeave, E::ActsAsThreat, E::ThreatLapsed}, S::OfPost, 1},
        {"seen at the post again and again while he stays",
         {E::WouldNotLeave, E::ActsAsThreat, E::WouldNotLeave, E::ThreatLapsed, E::WouldNotLeave},
         S::OfPost,
         1},
        {"attacks, then leaves the post still attacking",
         {E::WouldNotLeave, E::ActsAsThreat, E::LeftPost},
         S::Threat,
         1},
        {"leaves the post, then stops", {E::WouldNotLeave, E::ActsAsThreat, E::LeftPost, E::ThreatLapsed}, S::None, 1},
        {"stops, then leaves the post", {E::WouldNotLeave, E::ActsAsThreat, E::ThreatLapsed, E::LeftPost}, S::None, 1},
        {"back at the post after he was forgotten: a new stay",
         {E::WouldNotLeave, E::LeftPost, E::WouldNotLeave},
         S::OfPost,
         2},
        {"a threat who lingers at a post is not fought a second time",
         {E::ActsAsThreat, E::WouldNotLeave},
         S::Threat,
         0},
        {"once forgotten as a threat he is fought for staying",
         {E::ActsAsThreat, E::WouldNotLeave, E::ThreatLapsed, E::WouldNotLeave},
         S::OfPost,
         1},
        {"falls in the middle of the fight", {E::WouldNotLeave, E::ActsAsThreat, E::Fell}, S::None, 1},
        {"lapses of a part he does not have change nothing", {E::WouldNotLeave, E::ThreatLapsed}, S::OfPost, 1},
        {"nor do they for nobody", {E::ThreatLapsed, E::LeftPost, E::Fell, E::InPostReach}, S::None, 0},
        {"a threat who lingers at a manned post is its foe: fought once, kept when he stops",
         {E::ActsAsThreat, E::InPostReach, E::ActsAsThreat, E::InPostReach, E::ThreatLapsed, E::WouldNotLeave},
         S::OfPost,
         1},
        {"a post's foe in reach again is no new stay", {E::WouldNotLeave, E::InPostReach}, S::OfPost, 1},
        {"a dismissal ends a threat", {E::ActsAsThreat, E::Dismissed}, S::None, 0},
        {"a dismissal keeps a post's foe who attacks: no second fight",
         {E::WouldNotLeave, E::ActsAsThreat, E::Dismissed, E::WouldNotLeave},
         S::OfPost,
         1},
        {"a dismissal keeps a threat at a post as its foe",
         {E::ActsAsThreat, E::InPostReach, E::Dismissed},
         S::OfPost,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from somebody who is no foe, and the standing is carried from event to
        // event.
        FoeStanding s = S::None;
        int fought = 0;
        for (FoeEvent e : c.events) {
            FoeStep step = foe_step(s, e);
            s = step.next;
            // Summed over the whole row, so a fight begun twice is caught even when the final
            // standing is right.
            fought += step.fought;
        }
        EXPECT_EQ(s, c.end);
        EXPECT_EQ(fought, c.fought);
    }
}

// The line is due when the number of foes changes or when the surroundings go from empty to not
// empty, but not when one more ped joins those already there. Around and foes run 0/0, 1/0, 2/0,
// 2/1, 0/0, and the lines come at 1, 3 and 4 s.
TEST(Threats, ThreatLineOnlyWhenSomethingChanges) {
    PeopleWorld w;
    auto step = [&](double t) { threat_step(w.people, w.player(), at(t), Vec3{}, player_side()); };
    // Reads the whole log each time, so the sizes below are totals since the start, not lines
    // added by the last step.
    auto lines = [&] { return w.logged("mod menu: bodyguards: threats"); };

    step(0);
    EXPECT_TRUE(lines().empty()) << "nobody around and no foes, as before";
    EntityHandle a = w.add_ped({5, 0, 0});
    step(1);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(*lines()[0].field("peds_around"), "1");
    EXPECT_EQ(*lines()[0].field("foes"), "0");
    w.add_ped({6, 0, 0});
    step(2);
    EXPECT_EQ(lines().size(), 1u) << "only the number around changed";
    w.ped(a).in_combat_with.push_back(w.player());
    step(3);
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(*lines()[1].field("peds_around"), "2");
    EXPECT_EQ(*lines()[1].field("foes"), "1");
    w.world().nearby().layout = sim::NearbyLayout::NullAddress;  // nobody around any more
    // His death empties the foe list. The ped at 6 still exists, so the 0 around comes from the
    // changed nearby list, not from the kill.
    w.world().kill(a);
    step(4);
    ASSERT_EQ(lines().size(), 3u);
    EXPECT_EQ(*lines()[2].field("peds_around"), "0");
    EXPECT_EQ(*lines()[2].field("foes"), "0");
}

// The result holds positions in people.foes, not peds: e, at distance 0, is entry 5 and so comes
// first, then b at 10, which is entry 2.
TEST(Threats, FoeOrderIsNearestFirstAndStable) {
    PeopleWorld w;
    EntityHandle a = w.add_ped({30, 0, 0}), b = w.add_ped({0, 10, 0}), c = w.add_ped({0, -30, 0});
    // Squared, 1e30 no longer fits a float, whose largest value is about 3.4e38. A distance worked
    // out that way becomes infinite and must still sort last.
    EntityHandle d = w.add_ped({-30, 0, 0}), e = w.add_ped({0, 0, 0}), f = w.add_ped({0, 0, 1e30f});
    w.people.foes = {Foe{f, at(0)}, Foe{a, at(0)}, Foe{b, at(0)}, Foe{c, at(0)}, Foe{d, at(0)}, Foe{e, at(0)}};
    // Equal distances keep the order of the list; 0 comes first, the far
    // one last.
    EXPECT_EQ(foe_order_indexes(w.people, Vec3{}), (std::vector<uint32_t>{5, 2, 1, 3, 4, 0}));
}

// Each bodyguard in turn gets the foe with the fewest bodyguards on him, the nearer one on a tie.
// The counts run 0 and 0, so the first takes the nearer; 1 and 0, so the second takes the farther;
// 1 and 1, so the third takes the nearer again.
TEST(Combat, BodyguardsAreSpreadOverTheFoesNearestFirst) {
    PeopleWorld w;
    // Both foes stand 13 or more from this post, out of its reach, so they stay plain threats whom
    // hired bodyguards and the post's guard share alike.
    w.game().write_data_file("guard-posts.txt", format_post_line(GuardPost{{-3, 0, 0}, kGuardModel, 0, 0.0f}));
    EntityHandle g0 = w.add_hired({2, 0, 0}).ped;
    EntityHandle g1 = w.add_hired({-2, 0, 0}).ped;
    Bodyguard& post_guard = w.add_hired({-3, 0, 0});
    post_guard.post = 0;
    post_guard.staying = true;
    post_guard.task = kTaskHold;
    // Set by hand so that the order to fight has something to clear.
    post_guard.walk_back_since = at(0);
    EntityHandle g2 = post_guard.ped;
    EntityHandle nearer = w.add_ped({10, 0, 0}), farther = w.add_ped({0, 20, 0});
    w.world().attack(nearer, w.player());
    w.world().attack(farther, w.player());

    upkeep(w.people, w.player(), at(0));
    EXPECT_EQ(w.guard(0).target, std::optional<EntityHandle>(nearer));
    EXPECT_EQ(w.guard(1).target, std::optional<EntityHandle>(farther));
    EXPECT_EQ(w.guard(2).target, std::optional<EntityHandle>(nearer)) << "a third takes the nearer again";
    EXPECT_EQ(w.ped(g0).activity, sim::Activity::Combat);
    EXPECT_EQ(w.ped(g1).task_target, farther);
    std::vector<sim::LogLine> told = w.logged("mod menu: bodyguard: told to fight");
    ASSERT_EQ(told.size(), 3u);
    // The field is true for a bodyguard who had no foe yet; when one is told again to fight the
    // foe it already has, it is false.
    EXPECT_EQ(*told[0].field("lost"), "true");
    // A post guard in a fight moves freely and stops walking back.
    EXPECT_FALSE(w.guard(2).walk_back_since.has_value());
    EXPECT_EQ(w.ped(g2).combat_movement, 2);
    EXPECT_EQ(w.ped(g2).combat_attributes[102], true);
    // Every bodyguard learns of every foe.
    EXPECT_EQ(w.ped(g0).registered_targets.size(), 2u);
}

// A threat is for every bodyguard, a post's stranger only for that post's guard while it is on
// duty. The guard's own foes come first, then the other threats, each part in foe order: for post
// 1 that is both1, at_post1 and then threat, although threat is the nearest of all.
TEST(Combat, StrangerWhoWouldNotLeaveIsLeftToTheGuardOfHisPost) {
    const EntityHandle threat{101, 1}, at_post0{102, 1}, at_post1{103, 1}, both1{104, 1};
    // The foes list in another order than the foe order.
    const std::vector<Foe> foes{Foe{at_post1, std::nullopt, 1, at(0)}, Foe{threat, at(0)}, Foe{both1, at(0), 1, at(0)},
                                Foe{at_post0, std::nullopt, 0, at(0)}};
    const std::vector<EntityHandle> order{threat, at_post0, both1, at_post1};
    // Runs in step with order: order[i] is foes[indexes[i]].ped, so 1, 3, 2, 0 name threat,
    // at_post0, both1 and at_post1.
    const std::vector<uint32_t> indexes{1, 3, 2, 0};
    auto guard_of = [](std::optional<uint64_t> post, bool off_post) {
        // The share depends on post and off_post alone, so every bodyguard here can have the same
        // handle.
        Bodyguard b = new_bodyguard(EntityHandle{1, 1});
        b.post = post;
        b.off_post = off_post;
        return b;
    };
    struct Case {
        const char* what;
        Bodyguard b;
        std::vector<EntityHandle> fights;
        bool any_without_threats;  // with only the strangers of posts left
    };
    const Case cases[] = {
        {"a hired bodyguard", guard_of(std::nullopt, false), {threat, both1}, false},
        {"the guard of post 0, its own stranger first", guard_of(0, false), {at_post0, threat, both1}, true},
        {"the guard of post 1, its own two first", guard_of(1, false), {both1, at_post1, threat}, true},
        {"a guard taken off post 1", guard_of(1, true), {threat, both1}, false},
        {"the guard of post 2, which has no stranger", guard_of(2, false), {threat, both1}, false},
    };
    // both1 is left out too: he is also a threat, and would give every bodyguard somebody to
    // fight.
    const std::vector<Foe> strangers_only{foes[0], foes[3]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a handle that is no foe, so anything left over from an earlier use would
        // show up in the share.
        std::vector<EntityHandle> scratch{EntityHandle{999, 1}};  // emptied when used
        EXPECT_EQ(FoeShares(foes, order, indexes).share_of(c.b, scratch), c.fights);
        EXPECT_TRUE(FoeShares(foes).any_for(c.b));
        EXPECT_EQ(FoeShares(strangers_only).any_for(c.b), c.any_without_threats);
        for (const Foe& f : foes) {
            bool in_share = std::find(c.fights.begin(), c.fights.end(), f.ped) != c.fights.end();
            // may_fight judges one foe without building the share, and must agree with it for
            // every pair.
            EXPECT_EQ(may_fight(c.b, f), in_share);
        }
    }
}

// An order is repeated only when three things hold together: 6 s have passed since the last one,
// the bodyguard is not shooting, and it is not in combat with its foe. Each step below removes one
// obstacle while another still stands.
TEST(Combat, ABusyBodyguardIsNotToldTheSameAgain) {
    PeopleWorld w;
    EntityHandle g = w.add_hired({2, 0, 0}).ped;
    EntityHandle foe = w.add_ped({10, 0, 0});
    w.world().attack(foe, w.player());
    upkeep(w.people, w.player(), at(0));
    ASSERT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 1u);

    w.ped(g).activity = sim::Activity::Idle;  // it lost the fight's thread
    upkeep(w.people, w.player(), at(5.9));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 1u) << "given its task less than 6 s ago";

    w.ped(g).shooting_override = true;
    upkeep(w.people, w.player(), at(7));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 1u) << "still shooting";

    w.ped(g).shooting_override = false;
    // The tick before was at 7, and upkeep does nothing until 300 ms later, so an earlier time
    // would test only the throttle.
    upkeep(w.people, w.player(), at(7.3));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 2u) << "idle and out of the fight: told again";
    std::vector<sim::LogLine> told = w.logged("mod menu: bodyguard: told to fight");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(*told[1].field("lost"), "false");

    // 6.7 s after the second order, so time no longer holds it back; only the fight it is in does.
    upkeep(w.people, w.player(), at(14));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 2u) << "already fighting that foe";
}

TEST(Combat, UnarmedBodyguardDrawsItsBestWeaponToFight) {
    PeopleWorld w;
    EntityHandle g = w.add_hired({2, 0, 0}).ped;
    // The weapon is given but not drawn, which is why the line reports armed as false before the
    // order and armed_now as true after it.
    w.world().give_weapon(g, 0x63701876);
    EntityHandle foe = w.add_ped({10, 0, 0});
    w.world().attack(foe, w.player());
    upkeep(w.people, w.player(), at(0));
    std::vector<sim::LogLine> told = w.logged("mod menu: bodyguard: told to fight");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(*told[0].field("armed"), "false");
    EXPECT_EQ(*told[0].field("armed_now"), "true");
    EXPECT_EQ(*told[0].field("best"), "0x63701876");
    EXPECT_EQ(w.ped(g).current_weapon, 0x63701876u);
}

// At speed 5 the bodyguard is taken out of the group because there is a foe, but gets neither task
// nor target; at speed 3 the fight starts. The limit lies somewhere between.
TEST(Combat, RidingFastLeavesTheGroupButStartsNoFight) {
    PeopleWorld w;
    EntityHandle car = w.world().add_vehicle({0, 0, 0});
    ASSERT_TRUE(w.world().enter_vehicle(w.player(), car, -1));
    EntityHandle g = w.add_hired({0, 0, 0}).ped;
    // Seat -1 is the driver's and 0 a passenger's, so the bodyguard rides in the car the player
    // drives.
    ASSERT_TRUE(w.world().enter_vehicle(g, car, 0));
    upkeep(w.people, w.player(), at(0));  // no foes: the sync takes it into the group
    EntityHandle group = w.world().group_of(w.player());
    ASSERT_TRUE(w.world().is_group_member(g, group));

    w.world().set_speed(car, 5.0f);
    // Added only after the first tick, because a foe present from the start would have kept the
    // bodyguard out of the group it is meant to leave.
    EntityHandle foe = w.add_ped({10, 0, 0});
    w.world().attack(foe, w.player());
    upkeep(w.people, w.player(), at(0.3));
    EXPECT_FALSE(w.world().is_group_member(g, group));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 0u);
    // No target is noted either, so the next slow tick treats the foe as new and gives the first
    // order.
    EXPECT_FALSE(w.guard(0).target.has_value());

    w.world().set_speed(car, 3.0f);
    upkeep(w.people, w.player(), at(0.6));
    EXPECT_EQ(w.calls_on(Native::TASK_COMBAT_PED, g), 1u);
}

TEST(Combat, LeastTakenFoeOfEachShareAsCountingTheHandOutsAgainFindsIt) {
    // Foes of every standing over three posts, bodyguards of every kind, and
    // a long run of hand-outs: each choice is the one a count of every
    // earlier hand-out over the bodyguard's share gives.
    uint64_t seed = 7;
    // A fixed seed gives the same draws on every run, so a failure can be repeated from its round
    // and hand-out number.
    auto next = [&](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the draw uses the high
        // ones. n must not be 0.
        return (seed >> 33) % n;
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<Foe> foes;
        const size_t n = 1 + next(12);
        for (size_t i = 0; i < n; ++i) {
            Foe f{EntityHandle{100 + i, 1}, std::nullopt};
            const uint64_t kind = next(3);  // threat, post's foe, both
            if (kind != 1) f.seen = at(0);
            // Kinds 0 and 2 have a time seen and kinds 1 and 2 a post, so no foe is left without a
            // standing.
            if (kind != 0) f.post = next(3);
            foes.push_back(f);
        }
        std::vector<uint32_t> indexes(n);
        // Rotates the list by the round: with 5 foes in round 7 the order is 2, 3, 4, 0, 1.
        for (size_t i = 0; i < n; ++i) indexes[i] = uint32_t((i + size_t(round)) % n);  // not the list's order
        std::vector<EntityHandle> order;
        for (uint32_t i : indexes) order.push_back(foes[i].ped);
        FoeShares shares(foes, order, indexes);
        std::vector<EntityHandle> taken, scratch;
        // With at most 12 foes, 40 hand-outs make the counts climb well past one, so ties and
        // repeated choices come up often.
        for (int k = 0; k < 40; ++k) {
            Bodyguard b = new_bodyguard(EntityHandle{1, 1});
            const uint64_t kind = next(5);
            if (kind > 0) b.post = kind - 1;  // 0..3; post 3 has no foes
            b.off_post = kind > 0 && next(4) == 0;
            // Without a foe for this bodyguard the share is empty, and share.front() below would
            // be undefined.
            if (!shares.any_for(b)) continue;
            const std::vector<EntityHandle>& share = shares.share_of(b, scratch);
            EntityHandle want = share.front();
            size_t fewest = SIZE_MAX;
            for (EntityHandle f : share) {
                // Counts what every earlier bodyguard took, not only those with the same share: a
                // threat taken by a hired bodyguard is also more taken for a post's guard.
                const size_t c = size_t(std::count(taken.begin(), taken.end(), f));
                // Strictly fewer, so on a tie the one earlier in the share stays: the guard's own
                // foes before the others, then the nearer.
                if (c < fewest) {
                    fewest = c;
                    want = f;
                }
            }
            ASSERT_EQ(shares.least_taken(b), want) << "hand-out " << k;
            // Now and then one keeps a foe it had (it counts all the same).
            const EntityHandle t = next(4) == 0 ? share[next(share.size())] : want;
            // The foe counted may differ from the one least_taken named, so the counts have to
            // follow take, and taken must record the same foe to stay comparable.
            shares.take(t);
            taken.push_back(t);
        }
    }
}
