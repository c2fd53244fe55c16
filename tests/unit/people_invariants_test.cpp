// Long randomised runs of the upkeep against a busy world: peds come, go,
// die and attack, the player walks and drives, the menu places and removes
// posts and hires, the nearby-peds block is sometimes garbage, saves fail,
// spawning fails, and (in some runs) natives are missing. After every tick
// the people lists must still hold together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "sim/native_dispatch.h"
#include "sim/sim_platform.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"
#include "tests/unit/people_world.h"

using namespace wk;
using namespace wk::test;

namespace {

// Passes every native to the world, except that GET_PED_NEARBY_PEDS now and
// then answers with a garbage block: wild counts, duplicates, the player,
// bodyguards, handles of nobody, or an address that points nowhere.
struct Hostile {
    // Both pointers are borrowed from run, which shares its generator so that one seed fixes the
    // garbage as well as the events.
    sim::World* world = nullptr;
    std::mt19937_64* rng = nullptr;
    bool active = false;
    // A 40-byte header followed by 600 handles of 16 bytes. That is more than the fixed counts up
    // to 513 used below, so those stay within the block.
    alignas(16) uint8_t block[40 + 600 * 16] = {};
};

// Stands between the code and the world as the native answerer. When active, a quarter of the
// answers is a random address, a quarter a low one, and half point at the block.
void answer_hostile(Native n, NativeCall& call, void* context) {
    auto* h = static_cast<Hostile*>(context);
    if (n != Native::GET_PED_NEARBY_PEDS || !h->active) return h->world->answer(n, call);
    std::mt19937_64& rng = *h->rng;
    uint64_t address = 0;
    switch (rng() % 4) {
        case 0:
            address = rng();
            break;  // anywhere at all
        case 1:
            address = 0x10000 + rng() % 0x100000;
            break;  // low and probably unmapped
        default: {
            std::vector<const sim::Ped*> peds = h->world->peds();
            // Ordinary sizes, both sides of the step from 512 to 513, a random 64-bit number, and
            // the true number of peds.
            const uint64_t counts[] = {0, 1, 3, 50, 512, 513, rng(), uint64_t(peds.size())};
            uint64_t count = counts[rng() % 8];
            for (size_t i = 0; i < 40; ++i) h->block[i] = uint8_t(rng());
            // Written after the noise, which would otherwise overwrite the count at byte 16.
            std::memcpy(h->block + 16, &count, 8);
            for (size_t i = 0; i < 600; ++i) {
                // Half of the entries are peds of the world, picked with repeats; a quarter are
                // random handles and a quarter empty.
                EntityHandle e;
                switch (rng() % 4) {
                    case 0:
                        e = EntityHandle{rng(), rng()};
                        break;
                    case 1:
                        e = EntityHandle{};
                        break;
                    default:
                        e = peds.empty() ? EntityHandle{} : peds[rng() % peds.size()]->handle;
                        break;
                }
                // Entry i starts at byte 40 + 16 * i, so entry 2 is at 72.
                std::memcpy(h->block + 40 + 16 * i, &e, 16);
            }
            address = uint64_t(reinterpret_cast<uintptr_t>(h->block));
            if (rng() % 4 == 0) address += rng() % 64;  // misaligned
        }
    }
    // The handle takes the first two arguments; the third is the address of the caller's variable,
    // which receives the block's address.
    void* slot = reinterpret_cast<void*>(static_cast<uintptr_t>(call.args[2]));
    if (slot != nullptr) std::memcpy(slot, &address, 8);
}

// The asserts leave only this function when they fail, so the caller has to ask for a fatal
// failure itself.
void check_invariants(PeopleWorld& w, int step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    const People& p = w.people;
    // Posts not loaded yet count as none, so a guard holding any post index then fails.
    size_t posts = p.posts ? p.posts->size() : 0;
    uint64_t hired = 0;
    for (size_t i = 0; i < p.bodyguards.size(); ++i) {
        const Bodyguard& b = p.bodyguards[i];
        if (b.post) {
            ASSERT_LT(*b.post, posts) << "a post index past the posts";
        } else {
            ++hired;
            ASSERT_FALSE(b.off_post) << "off_post on a hired bodyguard";
        }
        ASSERT_NE(b.ped, w.player()) << "the player as a bodyguard";
        // Compares each pair once, by looking only at later records.
        for (size_t k = i + 1; k < p.bodyguards.size(); ++k)
            ASSERT_NE(b.ped, p.bodyguards[k].ped) << "one ped held by two records";
    }
    ASSERT_LE(hired, kMaxHired);
    if (p.hires) {
        ASSERT_LE(p.hires->size(), kMaxHired);
    }
}

// All choices come from one seeded generator, so a failing step can be reached again with the same
// seed, missing natives and step count.
void run(uint64_t seed, std::set<Native> unverified, int steps) {
    PeopleWorld w({}, unverified);
    std::mt19937_64 rng(seed);
    Hostile hostile{&w.world(), &rng};
    // From here natives go through the hostile answerer, which lives on this stack frame and must
    // be replaced before it ends.
    sim::set_native_answer(&answer_hostile, &hostile);

    // Saved posts and hires are in place before the first upkeep, so the run starts with lists to
    // load rather than empty ones.
    w.game().write_data_file("guard-posts.txt", format_posts({GuardPost{{10, 0, 0}, kGuardModel, 0, 0.0f},
                                                              GuardPost{{-40, 30, 0}, kOtherModel, 2, 90.0f},
                                                              GuardPost{{200, 0, 0}, kGuardModel, 9, 0.0f}}));
    w.game().write_data_file("bodyguards.txt", "0x338c29cb996d7d58 0\n0xf63449a8e51db6a3 1 0\n");
    EntityHandle car = w.world().add_vehicle({3, 3, 0});
    std::vector<EntityHandle> extras;

    // Never picks the first ped in the world's list. With fewer than two peds the handle is empty,
    // and some callers below pass that on as it is.
    auto any_ped = [&]() -> EntityHandle {
        std::vector<const sim::Ped*> peds = w.world().peds();
        return peds.size() < 2 ? EntityHandle{} : peds[1 + rng() % (peds.size() - 1)]->handle;
    };
    auto near_player = [&](float spread) {
        Vec3 c = w.world().player_ped().pos;
        // Maps 0 to 2000 onto -1 to 1 and scales it: 500 gives -0.5, which is -4 with a spread of
        // 8. The height stays the player's.
        auto r = [&] { return (float(rng() % 2001) / 1000.0f - 1.0f) * spread; };
        return Vec3{c.x + r(), c.y + r(), c.z};
    };

    TimePoint now = at(0);
    for (int step = 0; step < steps; ++step) {
        // Values 21 to 23 do nothing, so some steps are plain upkeep.
        switch (rng() % 24) {
            case 0:
            case 1: {
                uint64_t model = rng() % 3 == 0 ? kGuardModel : sim::kCivilianModel;
                extras.push_back(w.add_ped(near_player(rng() % 2 ? 8.0f : 60.0f), model));
                break;
            }
            case 2:
                w.world().kill(any_ped());
                break;
            case 3:
                w.world().remove(any_ped());
                break;
            case 4:
                w.world().set_health(any_ped(), int32_t(rng() % 40));
                break;
            case 5:
                if (EntityHandle a = any_ped(); !a.empty()) w.world().attack(a, rng() % 2 ? w.player() : any_ped());
                break;
            case 6:
                w.world().move(w.world().player(), near_player(rng() % 3 == 0 ? 300.0f : 20.0f));
                break;
            case 7:
                w.world().enter_vehicle(w.player(), car, -1);
                w.world().set_speed(car, float(rng() % 8));
                break;
            case 8:
                w.world().leave_vehicle(w.player());
                break;
            case 9:
                w.world().set_in_air(w.player(), rng() % 2 == 0);
                break;
            case 10:
                w.world().set_speed(w.player(), float(rng() % 70) / 10.0f);
                break;
            case 11:
                place_post(w.people, rng() % 2 ? kGuardModel : kOtherModel, w.player(), 0, now);
                break;
            case 12:
                remove_nearest_post(w.people, w.player(), now);
                break;
            case 13:
                hire(w.people, kHireModels[rng() % kHireModels.size()].model, w.player(), 0);
                break;
            case 14:
                // Happens about once in 192 steps (24 * 8), rarely enough for the list to fill up
                // in between.
                if (rng() % 8 == 0) dismiss_all(w.people);
                break;
            case 15:
                hostile.active = !hostile.active;
                break;
            case 16: {
                // Replaces all the faults at once, so a failing disk stays that way over many
                // steps until this case is drawn again.
                sim::FileFaults f;
                f.writes_fail = rng() % 3 == 0;
                f.replace_fails = rng() % 2 == 0;
                f.folders_fail = rng() % 5 == 0;
                sim::set_file_faults(f);
                break;
            }
            case 17:
                w.world().set_spawn_failure(rng() % 3 == 0 ? sim::SpawnFailure::ReturnZero : sim::SpawnFailure::None);
                break;
            case 18:
                if (EntityHandle a = any_ped(); !a.empty()) w.world().walk_up(a, {10, 1, 0}, rng() % 2 == 0);
                break;
            case 19:
                if (!w.people.bodyguards.empty())
                    w.people.bodyguards[rng() % w.people.bodyguards.size()].staying ^= true;
                break;
            case 20:
                if (EntityHandle a = any_ped(); !a.empty()) w.world().reuse_handle(a, kGuardModel);
                break;
            default:
                break;
        }
        // Peds not cleaned up by the game would pile up over thousands of steps.
        while (extras.size() > 120) {
            w.world().remove(extras.front());
            extras.erase(extras.begin());
        }
        // The world moves 16 ms but the upkeep's clock 16 to 415 ms, so time-based upkeep comes
        // due within far fewer steps.
        w.world().tick(ms(16));
        now = now + ms(16 + int64_t(rng() % 400));
        upkeep(w.people, w.player(), now);
        check_invariants(w, step);
        // Stops at the first broken step; going on would bury it under failures that follow from
        // it.
        if (testing::Test::HasFatalFailure()) return;
        // Keeps the recording from growing through thousands of steps.
        if (step % 64 == 0) sim::clear_recorded_calls();
    }
    // The faults are global and would make the file writes of later tests fail.
    sim::set_file_faults({});
    w.world().install_answerer();
    EXPECT_TRUE(w.world().bad_calls().empty()) << "every native was called with its slot count";
}

}  // namespace

TEST(PeopleInvariants, RandomRunAllNativesThere) { run(20240501, {}, 4000); }

// Leaves out the existence and health checks and group creation: the lists must hold even when the
// upkeep cannot ask these questions.
TEST(PeopleInvariants, RandomRunWithSomeNativesMissing) {
    run(77, {Native::DOES_ENTITY_EXIST, Native::GET_ENTITY_HEALTH, Native::CREATE_GROUP}, 3000);
}

// Without these natives a ped can be neither deleted nor asked for its model, death or position,
// and the same invariants must still hold.
TEST(PeopleInvariants, RandomRunWithoutDeleteAndModelChecks) {
    run(9001, {Native::DELETE_PED, Native::GET_ENTITY_MODEL, Native::IS_ENTITY_DEAD, Native::GET_ENTITY_COORDS}, 3000);
}
