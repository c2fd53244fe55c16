// Guard posts and their watch: placing and removing posts, manning them, the
// post pass (manning near posts, removing far guards, walking guards back)
// and the stranger pass (telling off, fighting those who stay).
#include <gtest/gtest.h>

#include <cstring>

#include "sim/native_dispatch.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/back_off.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/post_watch.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/threats.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

// Test lists go through the program's own writer, so the text handed to guard-posts.txt is in the
// form that load_posts reads back.
std::string posts_file(const std::vector<GuardPost>& posts) { return format_posts(posts); }

// A guard for such a post has the model kGuardModel. The heading matters only to tests that check
// which way a guard is turned, so it defaults to 0.
GuardPost post_at(Vec3 pos, float heading = 0.0f) { return GuardPost{pos, kGuardModel, 0, heading}; }

// Mans every post of the list with a new guard, in order.
void man_all(PeopleWorld& w, TimePoint now) {
    // The place of a post in the loaded list is its number, and man_post is handed that same
    // number. In a world that starts without bodyguards, guard i therefore belongs to post i,
    // which many tests below rely on. Unlike post_pass, this has no limit of four and leaves out
    // no post for being far from the player.
    std::vector<GuardPost> posts = load_posts(w.people);
    for (uint64_t i = 0; i < posts.size(); ++i) man_post(w.people, i, posts[i], w.player(), now, Asker::upkeep);
}

}  // namespace

// --- placing, removing, manning ---------------------------------------------------

TEST(GuardPosts, PlacingPostsOneAndAHalfMetresApart) {
    PeopleWorld w;
    w.world().set_heading(w.player(), 45.0f);
    EXPECT_EQ(place_post(w.people, kGuardModel, w.player(), 0, at(0)), "Guard posted here (1 posts)");
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    const Bodyguard& g = w.guard(0);
    // The post number is optional because 0 is a real post. A bodyguard who belongs to no post has
    // no value here, not 0.
    EXPECT_EQ(g.post, std::optional<uint64_t>(0));
    EXPECT_TRUE(g.staying);
    EXPECT_EQ(g.task, kTaskHold);
    EXPECT_EQ(g.last_task, std::optional<TimePoint>(at(0)));
    EXPECT_EQ(w.ped(g.ped).heading, 45.0f) << "the guard faces the way the player faced";
    EXPECT_EQ(w.ped(g.ped).activity, sim::Activity::StandStill);
    EXPECT_EQ(w.count_logged("mod menu: guard post: manned"), 1u);

    // The gap is measured from the player to the existing post, and the limit itself is allowed:
    // 1.49 is refused while 1.5 is accepted. The refusal at 1.49 adds nothing, so the next success
    // counts 2 posts.
    w.world().move(w.player(), {1.49f, 0, 0});
    EXPECT_EQ(place_post(w.people, kGuardModel, w.player(), 0, at(1)), "There is a post right here already");
    w.world().move(w.player(), {1.5f, 0, 0});
    EXPECT_EQ(place_post(w.people, kGuardModel, w.player(), 0, at(2)), "Guard posted here (2 posts)");
    EXPECT_EQ(parse_posts(*w.game().read_data_file("guard-posts.txt")).size(), 2u);
    ASSERT_EQ(w.people.bodyguards.size(), 2u);
    EXPECT_EQ(w.guard(1).post, std::optional<uint64_t>(1));
    // The first guard stands within the 3 m in which man_post looks for a ped to take back, and is
    // of the right model. Only the fact that he is already a bodyguard keeps him from being taken
    // again.
    EXPECT_NE(w.guard(1).ped, w.guard(0).ped) << "the first post's guard is not taken for the second";
}

// Placing the post and making its guard are separate steps. The post is written to the file and
// reported as placed although the spawn fails, and the failure starts the post's back-off, which
// post_pass reads later.
TEST(GuardPosts, PostWhoseGuardCannotBeMadeIsStillPlaced) {
    PeopleWorld w;
    w.world().set_spawn_failure(sim::SpawnFailure::ReturnZero);
    EXPECT_EQ(place_post(w.people, kGuardModel, w.player(), 0, at(0)), "Guard posted here (1 posts)");
    EXPECT_TRUE(w.people.bodyguards.empty());
    EXPECT_EQ(w.count_logged("mod menu: guard post: the game did not make its guard"), 1u);
    EXPECT_EQ(parse_posts(*w.game().read_data_file("guard-posts.txt")).size(), 1u);
    // The post pass holds back from it for 30 s, then mans it.
    w.world().set_spawn_failure(sim::SpawnFailure::None);
    // The failure was at 0, so the wait ends at 30. At 29.9 the post is still skipped although
    // spawning works again, and at exactly 30 it is tried.
    post_pass(w.people, w.player(), at(29.9), Vec3{});
    EXPECT_TRUE(w.people.bodyguards.empty());
    post_pass(w.people, w.player(), at(30), Vec3{});
    EXPECT_EQ(w.people.bodyguards.size(), 1u);
}

TEST(GuardPosts, PostPassMansAtMostFourPostsAndTheRestInLaterPasses) {
    PeopleWorld w;
    std::vector<GuardPost> posts;
    // The farthest post is at (45, 10), about 46 from the player, so all ten are near enough to be
    // manned and only the limit per pass and the back-offs hold them back.
    for (int i = 0; i < 10; ++i) posts.push_back(post_at({float(5 * i), 10, 0}));
    w.game().write_data_file("guard-posts.txt", posts_file(posts));
    w.world().set_spawn_failure(sim::SpawnFailure::ReturnZero);
    auto attempts = [&](double t) {
        // Failed spawns count as calls too, so the difference is the number of posts tried in this
        // pass, whether or not a guard came of it.
        uint64_t before = w.world().spawn_calls();
        post_pass(w.people, w.player(), at(t), Vec3{});
        return w.world().spawn_calls() - before;
    };
    // 4, 4, then the last 2: every post gets its turn before any is tried
    // again, and those that failed wait 30 s.
    EXPECT_EQ(attempts(0), 4u);
    EXPECT_EQ(attempts(3), 4u);
    EXPECT_EQ(attempts(6), 2u);
    EXPECT_EQ(attempts(9), 0u);
    EXPECT_EQ(w.count_logged("mod menu: guard post: the game did not make its guard"), 10u);
    // Posts 0 to 3 failed at 0 and are due at 30. Posts 4 to 7 failed at 3 and wait until 33, and
    // posts 8 and 9 failed at 6 and wait until 36.
    EXPECT_EQ(attempts(30), 4u) << "posts 0 to 3 again";
    std::vector<sim::LogLine> again = w.logged("mod menu: guard post: the game did not make its guard");
    // Ten failures were logged in the first round, so index 10 is the first line of the second
    // round.
    EXPECT_EQ(*again[10].field("post"), "0");

    // Spawns work again: the rest are manned, four a pass, once their waits end.
    w.world().set_spawn_failure(sim::SpawnFailure::None);
    // At 36 six posts are due, 4 to 7 since 33 and 8 and 9 just now, so four are manned here and
    // two at 39. Posts 0 to 3 failed again at 30 and still wait, which leaves six guards and not
    // ten.
    EXPECT_EQ(attempts(36), 4u);
    EXPECT_EQ(attempts(39), 2u);
    EXPECT_EQ(w.people.bodyguards.size(), 6u);
}

// Back-offs are kept by post number in a list beside the posts, so taking a post out must shift
// both lists alike. Otherwise a post would inherit the wait of its neighbour.
TEST(GuardPosts, RemovingAPostMovesTheLaterPostsBackOffsDownWithThem) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt",
                             posts_file({post_at({40, 0, 0}), post_at({1, 0, 0}), post_at({0, 40, 0})}));
    note_failure(post_back_off(w.people, 0), at(70));   // until 100
    note_failure(post_back_off(w.people, 2), at(170));  // until 200
    // The post at (1, 0, 0), number 1, is the nearest and goes. The post at (0, 40, 0) turns from
    // number 2 into number 1 and must bring its wait until 200 along. Had the back-offs stayed
    // put, it would now have the empty one of the removed post and be manned at 150, giving two
    // guards.
    EXPECT_EQ(remove_nearest_post(w.people, w.player(), at(140)), "Guard post removed");
    post_pass(w.people, w.player(), at(150), Vec3{});
    ASSERT_EQ(w.people.bodyguards.size(), 1u) << "the post at (0, 40) still waits";
    EXPECT_EQ(w.guard(0).post, std::optional<uint64_t>(0));
    // Post 0 had waited until 100, so it was due at 150. A successful manning clears the wait
    // instead of leaving an old time behind.
    EXPECT_FALSE(w.people.post_back_offs[0].until.has_value()) << "manned: forgotten";
}

// Removal has no reach limit: both posts are far beyond the 120 within which posts are manned, yet
// the one at 500 goes first and the one at 800 next. A further request on the empty list gives a
// message and changes nothing.
TEST(GuardPosts, RemovingTheNearestPostHoweverFar) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({800, 0, 0}), post_at({0, 500, 0})}));
    EXPECT_EQ(remove_nearest_post(w.people, w.player(), at(0)), "Guard post removed");
    ASSERT_EQ(load_posts(w.people).size(), 1u);
    EXPECT_EQ(load_posts(w.people)[0].pos.x, 800.0f);
    EXPECT_EQ(remove_nearest_post(w.people, w.player(), at(0)), "Guard post removed");
    EXPECT_EQ(remove_nearest_post(w.people, w.player(), at(0)), "No guard posts");
    EXPECT_EQ(*w.game().read_data_file("guard-posts.txt"), "");
}

TEST(GuardPosts, RemovingPostZeroRenumbersTheOthersAndDropsItsGuardAtOnce) {
    PeopleWorld w;
    // The hired bodyguard comes first in the list and has no post. He shows that removing post 0
    // neither drops nor renumbers someone who has no post number.
    w.add_hired({1, 1, 0});
    w.game().write_data_file("guard-posts.txt",
                             posts_file({post_at({5, 0, 0}), post_at({30, 0, 0}), post_at({60, 0, 0})}));
    man_all(w, at(0));
    ASSERT_EQ(w.people.bodyguards.size(), 4u);
    // The handles are kept before the removal, because afterwards the later guards move down one
    // place in the list and the same index means another guard.
    EntityHandle removed = w.guard(1).ped, second = w.guard(2).ped, third = w.guard(3).ped;

    EXPECT_EQ(remove_nearest_post(w.people, w.player(), at(1)), "Guard post removed");
    EXPECT_FALSE(w.world().exists(removed));
    ASSERT_EQ(w.people.bodyguards.size(), 3u);
    EXPECT_FALSE(w.guard(0).post.has_value()) << "the hired bodyguard stays as it was";
    EXPECT_EQ(w.guard(1).ped, second);
    // Guards of later posts have their number lowered by one along with the list. Left at 1, this
    // guard would belong to the post at (60, 0, 0) and be sent there.
    EXPECT_EQ(w.guard(1).post, std::optional<uint64_t>(0));
    EXPECT_EQ(w.guard(2).ped, third);
    EXPECT_EQ(w.guard(2).post, std::optional<uint64_t>(1));
}

TEST(GuardPosts, RemovingAPostForgetsTheStrangersWhoWouldNotLeaveIt) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt",
                             posts_file({post_at({30, 0, 0}), post_at({5, 0, 0}), post_at({60, 0, 0})}));
    load_posts(w.people);
    // These handles stand for no peds in the world, so what happens to the foes here follows from
    // the list entries alone.
    const EntityHandle a{101, 1}, b{102, 1}, both{105, 1}, c{103, 1}, threat{104, 1};
    // A foe with a time in the second field is a threat to everybody, and one with a post number
    // is a stranger who would not leave that post. One entry can be both, as the third is. The
    // last is a threat tied to no post.
    w.people.foes = {Foe{a, std::nullopt, 0, at(0)}, Foe{b, std::nullopt, 1, at(0)}, Foe{both, at(0), 1, at(0)},
                     Foe{c, std::nullopt, 2, at(0)}, Foe{threat, at(0)}};
    // Post 1, at (5, 0, 0), is the nearest. The stranger b existed only for that post and is
    // dropped, a keeps post 0, and c moves from post 2 to post 1.
    EXPECT_EQ(remove_nearest_post(w.people, w.player(), at(1)), "Guard post removed");
    ASSERT_EQ(w.people.foes.size(), 4u);
    EXPECT_EQ(w.people.foes[0].ped, a);
    EXPECT_EQ(w.people.foes[0].post, std::optional<uint64_t>(0));
    EXPECT_EQ(w.people.foes[1].ped, both) << "a threat at that post stays everybody's foe";
    // Being a threat does not depend on the post, so the entry survives the loss of it.
    EXPECT_EQ(standing_of(&w.people.foes[1]), FoeStanding::Threat);
    EXPECT_EQ(w.people.foes[2].ped, c);
    EXPECT_EQ(w.people.foes[2].post, std::optional<uint64_t>(1));
    EXPECT_EQ(w.people.foes[3].ped, threat);
    EXPECT_FALSE(w.people.foes[3].post.has_value());
}

// The bodyguard entry is dropped whether or not the ped can be deleted. An entry that stayed would
// keep the number of a post that is no longer in the list.
TEST(GuardPosts, RemovedGuardIsDroppedEvenWhenTheGameKeepsItsPed) {
    PeopleWorld w({}, {Native::DELETE_PED});
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({5, 0, 0})}));
    man_all(w, at(0));
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    remove_nearest_post(w.people, w.player(), at(1));
    EXPECT_TRUE(w.people.bodyguards.empty());
}

// Of the peds within 3 m that qualify, the nearest becomes the guard and the others are deleted as
// copies. Three peds here stand nearer than the one taken, and each is passed over for a different
// reason: weak at 0.5 m, another model at 0.1 m, already a bodyguard at 0.2 m.
TEST(GuardPosts, ManningTakesTheNearestLivingPedOfTheModelAndDeletesExtraCopies) {
    PeopleWorld w;
    const Vec3 spot{10, 0, 0};
    EntityHandle near = w.add_ped({11, 0, 0}, kGuardModel);      // 1 m
    EntityHandle copy = w.add_ped({10, 2, 0}, kGuardModel);      // 2 m
    EntityHandle weak = w.add_ped({10.5f, 0, 0}, kGuardModel);   // health 20
    EntityHandle other = w.add_ped({10.1f, 0, 0}, kOtherModel);  // another model
    EntityHandle edge = w.add_ped({13, 0, 0}, kGuardModel);      // exactly 3 m
    EntityHandle taken = w.add_hired({10.2f, 0, 0}).ped;         // already a bodyguard
    w.world().set_health(weak, 20);

    // The near ped at 1 m is taken and the copy at 2 m is deleted. The ped at exactly 3 m is
    // outside the reach, so he is neither taken nor counted as a copy.
    man_post(w.people, 0, post_at(spot, 90.0f), w.player(), at(0), Asker::upkeep);
    ASSERT_EQ(w.people.bodyguards.size(), 2u);
    // Index 0 is the hired bodyguard added above, so the guard taken back is at index 1.
    EXPECT_EQ(w.guard(1).ped, near);
    EXPECT_EQ(w.world().spawn_calls(), 0u);
    EXPECT_FALSE(w.world().exists(copy));
    // A ped who does not qualify as a guard must not be deleted as a copy either. The same
    // conditions decide both.
    for (EntityHandle kept : {weak, other, edge, taken}) EXPECT_TRUE(w.world().exists(kept));
    std::vector<sim::LogLine> extra = w.logged("mod menu: guard post: extra copies removed");
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(*extra[0].field("removed"), "1");
    EXPECT_EQ(w.count_logged("mod menu: guard post: its guard taken back"), 1u);
    EXPECT_EQ(w.ped(near).heading, 90.0f);
    // A post's guard stays out of the player's group, so he does not follow the player about as a
    // group member would.
    EXPECT_FALSE(w.world().is_group_member(near, w.world().group_of(w.player())));
}

// A weak ped of the right model does not count as the post's guard. A new one is made beside him,
// and he is left in the world.
TEST(GuardPosts, OnlyAWeakPedNearbyMeansANewGuard) {
    PeopleWorld w;
    EntityHandle weak = w.add_ped({10.5f, 0, 0}, kGuardModel);
    w.world().set_health(weak, 20);
    man_post(w.people, 0, post_at({10, 0, 0}), w.player(), at(0), Asker::upkeep);
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_NE(w.guard(0).ped, weak);
    EXPECT_EQ(w.world().spawn_calls(), 1u);
    EXPECT_TRUE(w.world().exists(weak));
}

TEST(GuardPosts, ThePlayerIsNeverTakenAsAGuard) {
    // Even a player wearing the post's model, standing on the spot, listed
    // among the peds around him.
    PeopleWorld w;
    w.world().player_ped().model = kGuardModel;
    // With this the player is among the peds the search goes through, and he has the right model
    // at distance 0. Nothing but a check for the player himself keeps him from being chosen.
    w.world().nearby().include_self = true;
    EXPECT_EQ(place_post(w.people, kGuardModel, w.player(), 0, at(0)), "Guard posted here (1 posts)");
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_NE(w.guard(0).ped, w.player());
    // The player must not be treated as an extra copy either. This counts attempts, so a deletion
    // that the world would have refused shows up too.
    EXPECT_EQ(w.world().player_delete_attempts(), 0u);
}

namespace {

// Answers GET_PED_NEARBY_PEDS with a block listing one ped twice; the world
// answers everything else.
struct Doubled {
    sim::World* world;
    EntityHandle ped;
    // The handle list as the caller reads it: the count at byte 16, and the entries from byte 40
    // on, 16 bytes each. Two entries end at byte 72, the size of the block.
    alignas(16) uint8_t block[40 + 2 * 16] = {};
};
void answer_doubled(Native n, NativeCall& call, void* context) {
    auto* d = static_cast<Doubled*>(context);
    if (n != Native::GET_PED_NEARBY_PEDS) return d->world->answer(n, call);
    uint64_t count = 2;
    std::memcpy(d->block + 16, &count, 8);
    std::memcpy(d->block + 40, &d->ped, 16);
    std::memcpy(d->block + 56, &d->ped, 16);
    uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(d->block));
    // The third argument holds the address of the caller's pointer. The address of the block is
    // written there, so the caller reads straight from this object and it must outlive the call.
    std::memcpy(reinterpret_cast<void*>(uintptr_t(call.args[2])), &address, 8);
}

}  // namespace

// The second listing of the ped already taken has the right model and is within 3 m, just like a
// real copy. Without a check for the same handle the post would delete its own guard.
TEST(GuardPosts, PedListedTwiceIsOneGuardNotAnExtraCopy) {
    PeopleWorld w;
    EntityHandle ped = w.add_ped({10.5f, 0, 0}, kGuardModel);
    Doubled doubled{&w.world(), ped};
    // The answerer keeps a bare pointer to an object on the stack. The world's own answerer is put
    // back right after man_post, before that object goes out of scope.
    sim::set_native_answer(&answer_doubled, &doubled);
    man_post(w.people, 0, post_at({10, 0, 0}), w.player(), at(0), Asker::upkeep);
    w.world().install_answerer();
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(w.guard(0).ped, ped);
    EXPECT_TRUE(w.world().exists(ped));
    EXPECT_EQ(w.count_logged("mod menu: guard post: extra copies removed"), 0u);
}

// --- the post pass ---------------------------------------------------------------------

TEST(PostPass, PostsCloserThan120AreManned) {
    PeopleWorld w;
    // The limit is strict: 119.9 is manned and exactly 120 is not. The two posts lie on different
    // axes, so each distance is a single coordinate.
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({119.9f, 0, 0}), post_at({0, 120.0f, 0})}));
    post_pass(w.people, w.player(), at(0), Vec3{});
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(w.guard(0).post, std::optional<uint64_t>(0));
}

TEST(PostPass, AHugeListIsLookedAtASliceAPassAndStillMannedInTurn) {
    // Far posts fill the list; the one near the player is last. Each pass
    // looks at a bounded slice, so it is reached after a few passes, and
    // the posts nobody guards cost the pass no native call.
    PeopleWorld w;
    // Two full slices and ten more: the first two passes see only far posts, and the third reaches
    // the last ten with the near one at the end. The search therefore has to go on from where the
    // pass before stopped. If each pass began at post 0, the near post would not be reached.
    const size_t n = 2 * kMostPostsLookedAt + 10;
    std::vector<GuardPost> posts(n, post_at({5000, 5000, 0}));
    posts.back() = post_at({10, 0, 0});
    w.game().write_data_file("guard-posts.txt", posts_file(posts));
    load_posts(w.people);
    size_t passes = 0;
    // The bound of 5 ends the loop if the near post is not reached, so a failure shows in the
    // count of passes and not as a hang.
    while (w.people.bodyguards.empty() && passes < 5) {
        const size_t calls_before = sim::recorded_calls().size();
        post_pass(w.people, w.player(), at(3.0 * double(passes)), Vec3{});
        ++passes;
        if (w.people.bodyguards.empty()) {
            EXPECT_EQ(sim::recorded_calls().size(), calls_before) << "pass " << passes;
        }
    }
    EXPECT_EQ(passes, 3u);
    ASSERT_EQ(w.people.bodyguards.size(), 1u);
    EXPECT_EQ(w.guard(0).post, std::optional<uint64_t>(n - 1));
}

// Distance from the player decides, with 250.0 kept and 250.1 removed. For a guard held off his
// post it is his own position that counts, not that of the post, and a guard who is not staying is
// exempt at any distance.
TEST(PostPass, StayingGuardsFarFromThePlayerAreRemoved) {
    struct Case {
        const char* what;
        Vec3 post;
        bool off_post, staying;
        std::optional<Vec3> guard_at;  // moved there after manning
        bool removed;
    };
    const Case cases[] = {
        {"on its post 250.1 away", {250.1f, 0, 0}, false, true, std::nullopt, true},
        {"on its post exactly 250.0 away", {-250.0f, 0, 0}, false, true, std::nullopt, false},
        {"held off its post, itself 250.1 away", {5, 0, 0}, true, true, Vec3{0, 250.1f, 0}, true},
        {"held off a far post, itself close", {300, 0, 0}, true, true, Vec3{0, 5, 0}, false},
        {"following the player, its post far", {300, 10, 0}, true, false, Vec3{0, 300, 0}, false},
    };
    PeopleWorld w;
    std::vector<GuardPost> posts;
    for (const Case& c : cases) posts.push_back(post_at(c.post));
    w.game().write_data_file("guard-posts.txt", posts_file(posts));
    man_all(w, at(0));
    ASSERT_EQ(w.people.bodyguards.size(), std::size(cases));
    // Guards are followed by handle, because each removal shifts the places in the list. Counting
    // bodyguards would not do either, since a near post that loses its guard can be manned again.
    std::vector<EntityHandle> peds;
    for (size_t i = 0; i < std::size(cases); ++i) {
        Bodyguard& g = w.guard(i);
        g.off_post = cases[i].off_post;
        g.staying = cases[i].staying;
        if (cases[i].guard_at) w.world().move(g.ped, *cases[i].guard_at);
        peds.push_back(g.ped);
    }

    post_pass(w.people, w.player(), at(3), Vec3{});
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(find_bodyguard(w.people, peds[i]) == nullptr, cases[i].removed);
        EXPECT_EQ(w.world().exists(peds[i]), !cases[i].removed);
    }
    EXPECT_EQ(load_posts(w.people).size(), std::size(cases)) << "the posts themselves stay";
}

TEST(PostPass, APostsGuardIsItsFirstActiveOneInTheList) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({0, 20, 0}), post_at({0, 40, 0})}));
    man_all(w, at(0));
    // Two more guards of post 0 after the guard of post 1; the first of
    // post 0 is down.
    for (int k = 0; k < 2; ++k) {
        // The reference is good only until the next bodyguard is added, as the list may move when
        // it grows. All fields are set before the loop goes round again.
        Bodyguard& extra = w.add_hired({3, 20, 0});
        extra.post = 0;
        extra.staying = true;
        extra.task = kTaskHold;
    }
    w.guard(0).down_since = at(0);
    // The list now holds the downed guard of post 0, the guard of post 1, and the two extras of
    // post 0 at indexes 2 and 3. Both extras stand 3 off the spot, so only their order decides
    // which one is walked back.
    const EntityHandle first_active = w.guard(2).ped, second = w.guard(3).ped;
    w.world().move(first_active, {3, 20, 0});
    // Manning the posts issues tasks of its own, so the recorded calls are cleared to leave only
    // those of the pass.
    w.clear_calls();
    post_pass(w.people, w.player(), at(3), Vec3{});
    EXPECT_EQ(w.calls_on(Native::TASK_GO_TO_COORD_ANY_MEANS, first_active), 1u);
    EXPECT_EQ(w.calls_on(Native::TASK_GO_TO_COORD_ANY_MEANS, second), 0u);
    EXPECT_EQ(w.people.bodyguards.size(), 4u) << "post 0 has an active guard: not manned again";
}

// The three guards take the three paths of the pass: one on his spot and holding is left alone,
// one off his spot is walked back, and one on his spot without the hold task is turned to the
// post's heading and set to hold again.
TEST(PostPass, GuardsAreWalkedBackToTheirSpots) {
    PeopleWorld w;
    // Posts on the x = 0 line so a guard moved along x is exactly that far off.
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({0, 20, 0}, 30.0f), post_at({0, 40, 0}, 60.0f),
                                                            post_at({0, 60, 0}, 90.0f)}));
    man_all(w, at(0));
    EntityHandle a = w.guard(0).ped, b = w.guard(1).ped, c = w.guard(2).ped;
    w.world().move(a, {1.2f, 20, 0});   // exactly 1.2 off: on its spot
    w.world().move(b, {1.25f, 40, 0});  // off its spot
    w.guard(2).task = kTaskNone;        // turned away to face a stranger
    w.world().set_heading(c, 180.0f);
    w.clear_calls();
    w.clear_log();
    size_t a_tasks = w.ped(a).tasks.size();

    post_pass(w.people, w.player(), at(3), Vec3{});
    EXPECT_EQ(w.ped(a).tasks.size(), a_tasks) << "a guard on its spot is left standing";
    EXPECT_FALSE(w.guard(0).walk_back_since.has_value());

    EXPECT_EQ(w.guard(1).task, kTaskWalkBack);
    EXPECT_EQ(w.calls_on(Native::CLEAR_PED_TASKS, b), 1u);
    ASSERT_EQ(w.ped(b).activity, sim::Activity::GoTo);
    EXPECT_EQ(w.ped(b).task_point, (Vec3{0, 40, 0}));
    std::vector<sim::LogLine> walking = w.logged("mod menu: guard post: walking back");
    ASSERT_EQ(walking.size(), 1u);
    EXPECT_EQ(*walking[0].field("post"), "1");
    // 1.25 has an exact binary form, so the logged distance can be compared as text.
    EXPECT_EQ(*walking[0].field("off"), "1.25");

    EXPECT_EQ(w.ped(c).heading, 90.0f);
    EXPECT_EQ(w.guard(2).task, kTaskHold);
    EXPECT_EQ(w.ped(c).activity, sim::Activity::StandStill);
    std::vector<sim::LogLine> back = w.logged("mod menu: guard post: back on its post");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(*back[0].field("post"), "2");

    // Still off after exactly 20 s: nothing; a moment later: told again.
    post_pass(w.people, w.player(), at(23), Vec3{});
    EXPECT_EQ(w.count_logged("mod menu: guard post: still walking back: told again"), 0u);
    post_pass(w.people, w.player(), at(23.001), Vec3{});
    EXPECT_EQ(w.count_logged("mod menu: guard post: still walking back: told again"), 1u);
    EXPECT_EQ(w.calls_on(Native::CLEAR_PED_TASKS, b), 1u) << "telling again does not clear its tasks";
    // One order from the start of the walk at 3 and one from the reminder. The calls were cleared
    // once, before the first pass, so the counts run through all of them.
    EXPECT_EQ(w.calls_on(Native::TASK_GO_TO_COORD_ANY_MEANS, b), 2u);

    // Back on its spot: heading restored, standing guard, logged.
    w.world().move(b, {0, 40.5f, 0});
    post_pass(w.people, w.player(), at(24), Vec3{});
    EXPECT_EQ(w.guard(1).task, kTaskHold);
    EXPECT_FALSE(w.guard(1).walk_back_since.has_value());
    EXPECT_EQ(w.ped(b).heading, 60.0f);
    // One of the two lines is from the third guard in the first pass, the other from this one.
    EXPECT_EQ(w.count_logged("mod menu: guard post: back on its post"), 2u);
}

namespace {

// Two manned posts, both guards pushed 5 off their spots.
void two_guards_pushed_off(PeopleWorld& w) {
    // Both are well past the 1.2 that counts as on the spot, so only a fight can keep the pass
    // from walking them back.
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({0, 20, 0}), post_at({0, 40, 0})}));
    man_all(w, at(0));
    w.world().move(w.guard(0).ped, {5, 20, 0});
    w.world().move(w.guard(1).ped, {5, 40, 0});
}

}  // namespace

TEST(PostPass, NoGuardIsWalkedBackDuringAFight) {
    PeopleWorld w;
    two_guards_pushed_off(w);
    EntityHandle foe = w.add_ped({30, 30, 0});
    w.guard(1).target = foe;  // fighting
    // The time in the second field makes this foe a threat, which concerns every guard. Guard 0
    // has no target himself and is still not walked back. Once the list is empty he is, while
    // guard 1 stays held by his own target.
    w.people.foes.push_back(Foe{foe, at(0)});
    post_pass(w.people, w.player(), at(3), Vec3{});
    EXPECT_FALSE(w.guard(0).walk_back_since.has_value());
    w.people.foes.clear();
    post_pass(w.people, w.player(), at(6), Vec3{});
    EXPECT_TRUE(w.guard(0).walk_back_since.has_value());
    EXPECT_FALSE(w.guard(1).walk_back_since.has_value()) << "a guard with a target is not walked back";
}

TEST(PostPass, AStrangerLingeringAtOnePostHoldsNoOtherGuardBack) {
    PeopleWorld w;
    two_guards_pushed_off(w);
    // No time in the second field, but a post number: this foe concerns only the guard of post 0.
    // Guard 1 is walked back in the same pass, where a threat would have held both.
    w.people.foes.push_back(Foe{w.add_ped({0, 22, 0}), std::nullopt, 0, at(0)});
    post_pass(w.people, w.player(), at(3), Vec3{});
    EXPECT_FALSE(w.guard(0).walk_back_since.has_value()) << "its own stranger is its fight";
    EXPECT_TRUE(w.guard(1).walk_back_since.has_value());
}

// --- the stranger pass ----------------------------------------------------------------

namespace {

// One manned post at (10, 0, 0); its guard's ped.
EntityHandle one_manned_post(PeopleWorld& w) {
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({10, 0, 0})}));
    man_all(w, at(0));
    return w.guard(0).ped;
}

}  // namespace

// The stranger stands 3 from the post. His warning is remembered from the time it was given, here
// 0: more than 6 s later he is fought, and at 60 s the warning lapses. Being fought does not renew
// that time.
TEST(StrangerPass, StrangerIsToldOffThenFoughtAndRememberedForAMinute) {
    PeopleWorld w;
    EntityHandle guard = one_manned_post(w);
    EntityHandle stranger = w.add_ped({13, 0, 0});
    w.world().walk_up(stranger, {13, 0, 0}, true);

    w.clear_calls();
    stranger_pass(w.people, w.player(), at(0));
    // The telling-off, from reading his model on, as one ordered run of calls.
    const std::vector<std::pair<Native, std::vector<uint64_t>>> told_off_calls = {
        {Native::GET_ENTITY_MODEL, {stranger.lo, stranger.hi}},
        {Native::TASK_TURN_PED_TO_FACE_ENTITY, {guard.lo, guard.hi, stranger.lo, stranger.hi, 3000, 0, 0, 0}},
        {Native::SET_BLOCKING_OF_NON_TEMPORARY_EVENTS, {stranger.lo, stranger.hi, 1}},
        {Native::SET_PED_KEEP_TASK, {stranger.lo, stranger.hi, 1}},
        {Native::TASK_FLEE_PED, {stranger.lo, stranger.hi, guard.lo, guard.hi, 0, 0}},
    };
    std::vector<std::pair<Native, std::vector<uint64_t>>> calls;
    // Collecting starts at the first model read of this stranger and then takes every call,
    // whoever it concerns. A foreign call in the middle of the run would therefore break the
    // comparison.
    for (const sim::RecordedCall& c : sim::recorded_calls())
        if (!calls.empty() || (c.native == Native::GET_ENTITY_MODEL && c.slots[0] == stranger.lo))
            calls.push_back({c.native, std::vector<uint64_t>(c.slots.begin(), c.slots.begin() + c.arg_count)});
    // Calls after the telling-off are cut away. The smaller size is used, so a run that is too
    // short stays short and fails the comparison instead of being padded.
    calls.resize(std::min(calls.size(), told_off_calls.size()));
    EXPECT_EQ(calls, told_off_calls);
    std::vector<sim::LogLine> told = w.logged("mod menu: guard post: someone walked up: told off");
    ASSERT_EQ(told.size(), 1u);
    char model[32], side[32];
    // The log writes the model as 16 hexadecimal digits and the side as 8, with leading zeros, so
    // the expected texts are built in the same widths.
    std::snprintf(model, sizeof model, "0x%016llx", static_cast<unsigned long long>(sim::kCivilianModel));
    std::snprintf(side, sizeof side, "0x%08x", sim::civilian_relationship());
    EXPECT_EQ(*told[0].field("model"), model);
    EXPECT_EQ(*told[0].field("side"), side);
    ASSERT_NE(w.ped(guard).last_task(), nullptr);
    EXPECT_EQ(w.ped(guard).last_task()->native, Native::TASK_TURN_PED_TO_FACE_ENTITY);
    EXPECT_EQ(w.ped(stranger).last_task()->native, Native::TASK_FLEE_PED);
    EXPECT_TRUE(w.ped(stranger).blocking_events);
    // Turning to the stranger takes the guard out of his hold. With the task at none, post_pass
    // sees a guard on his spot who is not holding, and restores his heading.
    EXPECT_EQ(w.guard(0).task, kTaskNone) << "the next post pass turns the guard back";

    stranger_pass(w.people, w.player(), at(6));
    EXPECT_TRUE(w.people.foes.empty()) << "6 s exactly: not yet";
    stranger_pass(w.people, w.player(), at(7));
    ASSERT_EQ(w.people.foes.size(), 1u);
    EXPECT_EQ(w.people.foes[0].ped, stranger);
    EXPECT_EQ(w.people.foes[0].post, std::optional<uint64_t>(0)) << "his post's guard fights him";
    EXPECT_EQ(w.count_logged("mod menu: guard post: they would not leave: fought"), 1u);
    stranger_pass(w.people, w.player(), at(8));
    EXPECT_EQ(w.people.foes.size(), 1u) << "a foe once";

    // Back within the minute: fought without a new warning.
    w.people.foes.clear();
    stranger_pass(w.people, w.player(), at(59.9));
    EXPECT_EQ(w.people.foes.size(), 1u);
    EXPECT_EQ(w.count_logged("mod menu: guard post: someone walked up: told off"), 1u);
    // After a minute the warning is forgotten: told off anew.
    w.people.foes.clear();
    // At exactly 60 the old warning no longer counts. He is warned a second time and is not a foe
    // until that warning has run its 6 s.
    stranger_pass(w.people, w.player(), at(60));
    EXPECT_TRUE(w.people.foes.empty());
    EXPECT_EQ(w.count_logged("mod menu: guard post: someone walked up: told off"), 2u);
}

TEST(StrangerPass, StrangerFoughtForStayingIsNeitherWarnedNorFoughtAgainWhileHeStays) {
    PeopleWorld w;
    EntityHandle guard = one_manned_post(w);
    EntityHandle stranger = w.add_ped({13, 0, 0});
    stranger_pass(w.people, w.player(), at(0));
    stranger_pass(w.people, w.player(), at(7));
    ASSERT_EQ(w.people.foes.size(), 1u);
    w.clear_calls();
    // Long after his warning is forgotten, still a foe of the post.
    for (double t : {30.0, 61.0, 62.0}) stranger_pass(w.people, w.player(), at(t));
    EXPECT_TRUE(w.people.told_off.empty());
    EXPECT_EQ(w.count_logged("mod menu: guard post: someone walked up: told off"), 1u);
    EXPECT_EQ(w.count_logged("mod menu: guard post: they would not leave: fought"), 1u);
    EXPECT_EQ(w.calls_on(Native::TASK_TURN_PED_TO_FACE_ENTITY, guard), 0u);

    // A threat standing at the post is not made a stranger of the post.
    w.people.foes = {Foe{stranger, at(62)}};
    // The warning is 13 s old at 63, past the 6 s and short of the minute, so by time alone he
    // would now be fought for staying. As he is already a foe, no post is written into his entry
    // and nothing is logged.
    w.people.told_off = {ToldOff{stranger, at(50)}};
    stranger_pass(w.people, w.player(), at(63));
    EXPECT_FALSE(w.people.foes[0].post.has_value());
    EXPECT_EQ(w.count_logged("mod menu: guard post: they would not leave: fought"), 1u);
}

// Apart from the one at 6.1, each ped who must be left alone stands within about 2.3 of the guard,
// so distance does not excuse him. Each differs from the plain stranger in one respect, and any
// one of these is enough.
TEST(StrangerPass, WhoIsNeverToldOff) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({10, 0, 0})}));
    man_all(w, at(0));
    EntityHandle car = w.world().add_vehicle({11, 1, 0});

    // The reach includes its limit: 6.0 is told off and 6.1 is not.
    EntityHandle plain = w.add_ped({10, 6.0f, 0});  // exactly 6.0: near enough
    EntityHandle far = w.add_ped({10, -6.1f, 0});
    EntityHandle in_car = w.add_ped({11, 1, 0});
    w.world().enter_vehicle(in_car, car, -1);
    EntityHandle mission = w.add_ped({11, -1, 0});
    w.ped(mission).mission = true;
    EntityHandle story = w.add_ped({9, 1, 0});
    w.ped(story).perschar = 0x1234;
    EntityHandle friendly = w.add_ped({9, -1, 0});
    w.ped(friendly).relationship = sim::player_relationship();
    EntityHandle dead = w.add_ped({10, 1, 0});
    w.world().kill(dead);
    EntityHandle weak = w.add_ped({10, -1, 0});
    w.world().set_health(weak, 20);
    EntityHandle hired = w.add_hired({10, 2, 0}).ped;

    stranger_pass(w.people, w.player(), at(0));
    ASSERT_EQ(w.people.told_off.size(), 1u);
    EXPECT_EQ(w.people.told_off[0].ped, plain);
    for (EntityHandle h : {far, in_car, mission, story, friendly, dead, weak, hired})
        EXPECT_EQ(w.calls_on(Native::TASK_FLEE_PED, h), 0u);
}

// A guard with a target or off his post is passed over, and the stranger goes to the nearest of
// those left. With both on duty this tie would go to guard 0, so guard 1 turning to the stranger
// shows that guard 0 was really left out.
TEST(StrangerPass, OnlyGuardsOnDutyJudgeStrangers) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({10, 0, 0}), post_at({16, 0, 0})}));
    man_all(w, at(0));
    EntityHandle stranger = w.add_ped({13, 0, 0});  // 3.0 from both posts

    w.guard(0).target = w.add_ped({50, 50, 0});  // the first guard is fighting
    stranger_pass(w.people, w.player(), at(0));
    EXPECT_EQ(w.calls_on(Native::TASK_TURN_PED_TO_FACE_ENTITY, w.guard(0).ped), 0u);
    EXPECT_EQ(w.calls_on(Native::TASK_TURN_PED_TO_FACE_ENTITY, w.guard(1).ped), 1u);

    w.guard(1).off_post = true;
    // The first warning is wiped so that an empty list afterwards means that no new one was given.
    w.people.told_off.clear();
    w.clear_calls();
    stranger_pass(w.people, w.player(), at(1));
    EXPECT_TRUE(w.people.told_off.empty()) << "no guard on duty: nobody is told off";
    EXPECT_EQ(w.calls_on(Native::TASK_FLEE_PED, stranger), 0u);
}

// The post at x = 16 comes first in the file here, the reverse of the test above, so the tie is
// settled by the order of the guards and not by their coordinates.
TEST(StrangerPass, EqualDistanceGoesToTheEarlierGuard) {
    PeopleWorld w;
    w.game().write_data_file("guard-posts.txt", posts_file({post_at({16, 0, 0}), post_at({10, 0, 0})}));
    man_all(w, at(0));
    w.add_ped({13, 0, 0});
    stranger_pass(w.people, w.player(), at(0));
    EXPECT_EQ(w.calls_on(Native::TASK_TURN_PED_TO_FACE_ENTITY, w.guard(0).ped), 1u);
    EXPECT_EQ(w.calls_on(Native::TASK_TURN_PED_TO_FACE_ENTITY, w.guard(1).ped), 0u);
}

// --- finding the nearest spot --------------------------------------------------------------

TEST(PostSpots, NearestSpotWithinTheReachAsAWalkOfEverySpotFindsIt) {
    // Spots on a lattice 2.5 apart around the origin (cell borders on both
    // sides of zero), with repeats at one place, asked from points between.
    std::vector<Spot> spots;
    // The condition keeps the lattice points whose x + y is a multiple of 4, about a quarter of
    // them. The gaps leave many points between spots, where several can be equally near.
    for (int x = -6; x <= 6; ++x)
        for (int y = -6; y <= 6; ++y)
            if ((x * 7 + y * 3) % 4 == 0)
                spots.push_back({{}, {2.5f * float(x), 2.5f * float(y), 0}, uint64_t(spots.size()), 0});
    // The number 999 must not come back from any search. This spot is always as far away as spot
    // 3, and of two equal distances the earlier spot wins.
    spots.push_back({{}, spots[3].pos, 999, 0});  // the same place as an earlier spot
    const SpotGrid grid(spots, 6.0f);
    // The plain search is the standard the grid is held to: the limit counts as within, and only a
    // strictly smaller distance replaces the best so far, which keeps the earlier spot on a tie.
    auto walk = [&](Vec3 at) -> const Spot* {
        const Spot* best = nullptr;
        for (const Spot& s : spots)
            if (distance(s.pos, at) <= 6.0f && (best == nullptr || distance(s.pos, at) < distance(best->pos, at)))
                best = &s;
        return best;
    };
    int found = 0;
    // The spots reach to 15 on either side, so with a reach of 6 nothing is found past 21. Going
    // on to 24 covers points without an answer, and the uneven steps of 0.7 and 1.3 put the points
    // at ever different places within the cells.
    for (float x = -24.0f; x <= 24.0f; x += 0.7f)
        for (float y = -24.0f; y <= 24.0f; y += 1.3f) {
            const Spot* want = walk({x, y, 0.5f});
            const Spot* got = grid.nearest({x, y, 0.5f}, 6.0f);
            // Both must agree on whether there is a spot at all. This one stops the test, because
            // the result is read through the pointer just below.
            ASSERT_EQ(want == nullptr, got == nullptr) << x << " " << y;
            if (want == nullptr) continue;
            ++found;
            EXPECT_EQ(got->post, want->post) << x << " " << y;
        }
    // Without this the test would pass even if both searches found nothing anywhere.
    EXPECT_GT(found, 100);
}

TEST(PostSpots, EdgesOfTheReach) {
    // The third spot lies 40 up, so a search that looked only at x and y would find it from the
    // ground.
    const SpotGrid grid({{{}, {10, 0, 0}, 0, 0}, {{}, {-10, 0, 0}, 1, 1}, {{}, {0, 0, 40}, 2, 2}}, 6.0f);
    struct Case {
        const char* what;
        Vec3 at;
        float within;
        int64_t post;  // -1: none
    } cases[] = {
        {"exactly 6.0 away", {16, 0, 0}, 6.0f, 0},     {"just beyond", {16.01f, 0, 0}, 6.0f, -1},
        {"a shorter reach", {13, 0, 0}, 2.0f, -1},     {"above a spot, too high", {0, 0, 33}, 6.0f, -1},
        {"above a spot, within", {0, 0, 35}, 6.0f, 2}, {"at no place", {NAN, 0, 0}, 6.0f, -1},
        {"far out", {3e38f, -3e38f, 0}, 6.0f, -1},
    };
    for (const Case& c : cases) {
        const Spot* s = grid.nearest(c.at, c.within);
        EXPECT_EQ(s ? int64_t(s->post) : -1, c.post) << c.what;
    }
    // Both spots are exactly 3 away, on opposite sides of zero, so they may be met in either order
    // while searching. The result must follow their order in the list all the same.
    const SpotGrid tie({{{}, {3, 0, 0}, 0, 0}, {{}, {-3, 0, 0}, 1, 1}}, 6.0f);
    ASSERT_NE(tie.nearest({0, 0, 0}, 6.0f), nullptr);
    EXPECT_EQ(tie.nearest({0, 0, 0}, 6.0f)->post, 0u) << "equal distances: the earlier spot";
}

// A ped listed more than once keeps the place where he first appears: {5, 1} is at 0 and 2 and
// gives 0, {3, 1} is at 1 and 4 and gives 1. Both words of the handle count, so {3, 2} is another
// ped, and {3, 3} is not found.
TEST(PostSpots, HandleIndexKeepsTheFirstPlaceOfAPedAlsoAsItGrows) {
    std::vector<EntityHandle> peds = {{5, 1}, {3, 1}, {5, 1}, {3, 2}, {3, 1}, {9, 9}};
    HandleIndex index(peds, [](EntityHandle h) { return h; });
    EXPECT_EQ(index.find({5, 1}), 0);
    EXPECT_EQ(index.find({3, 1}), 1);
    EXPECT_EQ(index.find({3, 2}), 3);
    EXPECT_EQ(index.find({3, 3}), -1);
    // Appended far past its first size, with handles that differ only in
    // their high word: every one found at its place.
    for (uint32_t i = 0; i < 500; ++i) index.add(EntityHandle{7, i}, 6 + i);
    // Adding a known ped again must leave his first place standing, also after the index has grown
    // and its entries have been moved.
    index.add(EntityHandle{5, 1}, 999);
    for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ(index.find(EntityHandle{7, i}), int64_t(6 + i)) << i;
    EXPECT_EQ(index.find({5, 1}), 0);
    EXPECT_EQ(index.find({9, 9}), 5);
    // An index without entries must answer -1 as well, although there is nothing in it to search.
    EXPECT_EQ(HandleIndex().find({5, 1}), -1);
}
