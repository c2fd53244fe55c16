// The name hash, the loadouts, the weapon catalogue and its fallback order,
// drawing and holstering weapons and standing guard.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "src/mods/people/weapons.h"
#include "tests/unit/people_fixture.h"

using namespace wk;
using namespace wk::test;
using N = Native;

namespace {

// Worked by hand from the definition: 'a' = 97; 97 * 1025 = 99425;
// 99425 ^ (99425 >> 6 = 1553) = 98928; * 9 = 890352; ^ (890352 >> 11 = 434)
// = 889922 = 0xD9442; * 32769 mod 2^32 = 0xCA2E9442.
static_assert(name_hash("a") == 0xCA2E9442);
static_assert(name_hash("A") == 0xCA2E9442);
static_assert(name_hash("") == 0);

TEST(NameHash, IgnoresAsciiCaseOnly) {
    for (const char* name : kLoadouts) {
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name_hash(name), name_hash(lower)) << name;
        // The simulated game hashes names on its own; both must agree.
        EXPECT_EQ(name_hash(name), sim::game_hash(name)) << name;
    }
    EXPECT_NE(name_hash("\xc3\x89"), name_hash("\xc3\xa9"));  // É and é: not ASCII letters
    EXPECT_NE(name_hash("ab"), name_hash("ba"));
}

TEST(Catalogue, FourteenFullCategories) {
    struct Want {
        const char* name;
        size_t count;
    } want[] = {{"Pistols", 8},        {"Revolvers", 5},       {"SMGs", 8},          {"Shotguns", 11},
                {"Assault rifles", 6}, {"Tactical rifles", 5}, {"Sniper rifles", 5}, {"Machine guns", 2},
                {"Launchers", 4},      {"Explosives", 4},      {"Special", 2},       {"Melee", 28},
                {"Sports gear", 12},   {"Equipment", 6}};
    ASSERT_EQ(kWeaponCatalogue.size(), std::size(want));
    std::set<uint32_t> hashes;
    size_t total = 0;
    for (size_t i = 0; i < kWeaponCatalogue.size(); ++i) {
        const WeaponCategory& c = kWeaponCatalogue[i];
        EXPECT_STREQ(c.name, want[i].name);
        EXPECT_EQ(c.weapons.size(), want[i].count) << c.name;
        EXPECT_EQ(find_category(c.name), &c);
        // A short initialiser list would leave empty rows behind.
        for (const Weapon& w : c.weapons) {
            EXPECT_TRUE(w.name != nullptr && *w.name != '\0') << c.name;
            EXPECT_NE(w.hash, 0u) << c.name;
            hashes.insert(w.hash);
            ++total;
        }
    }
    EXPECT_EQ(hashes.size(), total);
    EXPECT_EQ(find_category("pistols"), nullptr);  // exact names only
}

uint32_t hash_of(const char* category, const char* weapon) {
    const WeaponCategory* c = find_category(category);
    if (c != nullptr)
        for (const Weapon& w : c->weapons)
            if (std::string_view(w.name) == weapon) return w.hash;
    ADD_FAILURE() << weapon << " is not in " << category;
    return 0;
}

TEST(Catalogue, FallbackFollowsCategoryThenCatalogueOrder) {
    struct Case {
        std::vector<uint32_t> has;
        uint32_t chosen;
    } cases[] = {
        {{hash_of("Pistols", "Duke 1922"), hash_of("Assault rifles", "Kozlov Hind")},
         hash_of("Assault rifles", "Kozlov Hind")},
        {{hash_of("SMGs", "Zhang Wu Type 9"), hash_of("Tactical rifles", "Wortham W-22")},
         hash_of("Tactical rifles", "Wortham W-22")},
        {{hash_of("Revolvers", "Duke Mustang .357"), hash_of("Pistols", "Scorpio Nipper .38")},
         hash_of("Pistols", "Scorpio Nipper .38")},
        {{hash_of("Shotguns", "Shrewsbury Hobo"), hash_of("Shotguns", "Girardi Verro")},
         hash_of("Shotguns", "Girardi Verro")},
        {{hash_of("Revolvers", "Wortham WCR1")}, hash_of("Revolvers", "Wortham WCR1")},
        {{hash_of("Melee", "Machete"), hash_of("Sniper rifles", "Fairview FF-50")}, 0},  // not in the fallback
        {{}, 0},
    };
    for (const Case& c : cases) {
        uint32_t got =
            fallback_weapon([&](uint32_t h) { return std::find(c.has.begin(), c.has.end(), h) != c.has.end(); });
        EXPECT_EQ(got, c.chosen);
    }
}

// --- through the game ------------------------------------------------------------------------

struct Weapons : PeopleWorld {
    EntityHandle ped;
    void SetUp() override {
        verify_natives();
        PeopleWorld::SetUp();
        ped = world().add_ped(sim::kCivilianModel, Vec3{1, 1, 0});
        sim::clear_recorded_calls();
    }
    sim::Ped& p() { return *world().ped(ped); }
    std::vector<uint32_t> weapons_set() {
        std::vector<uint32_t> out;
        for (const sim::RecordedCall& c : sim::recorded_calls_of(N::SET_CURRENT_PED_WEAPON))
            out.push_back(uint32_t(c.slots[2]));
        return out;
    }
};

TEST_F(Weapons, LoadoutIndexAboveThreeGivesTheStealthCollection) {
    struct Case {
        uint64_t loadout;
        size_t index;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {~uint64_t(0), 3}};
    for (const Case& c : cases) {
        sim::clear_recorded_calls();
        give_loadout(ped, c.loadout);
        std::vector<sim::RecordedCall> calls = sim::recorded_calls_of(N::GIVE_WEAPON_COLLECTION_TO_PED);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(uint32_t(calls[0].slots[2]), name_hash(kLoadouts[c.index])) << c.loadout;
        EXPECT_EQ(uint32_t(calls[0].slots[3]), 0x066532DDu);
    }
    EXPECT_TRUE(world().bad_calls().empty());
}

TEST_F(Weapons, ArmedDrawsTheBestWeaponOrTheFirstFallback) {
    const uint32_t hind = hash_of("Assault rifles", "Kozlov Hind");
    const uint32_t duke = hash_of("Pistols", "Duke 1922");
    world().give_weapon(ped, duke);
    world().give_weapon(ped, hind);

    p().best_override = duke;
    EXPECT_EQ(weapon_set(ped, true), duke);
    EXPECT_EQ(count_of(N::HAS_PED_WEAPON), 0u);

    sim::clear_recorded_calls();
    p().best_override = 0;  // the game names none
    EXPECT_EQ(weapon_set(ped, true), hind);
    EXPECT_EQ(weapons_set(), std::vector<uint32_t>{hind});
    EXPECT_EQ(p().current_weapon, hind);
    EXPECT_EQ(log_events("mod menu: bodyguard: weapon set").back(), "armed=true weapon=0x01b42dd9");
}

TEST_F(Weapons, NoCatalogueWeaponSetsNothing) {
    world().give_weapon(ped, hash_of("Melee", "Machete"));
    p().best_override = 0;
    EXPECT_EQ(weapon_set(ped, true), 0u);
    EXPECT_TRUE(weapons_set().empty());
    EXPECT_EQ(log_events("mod menu: bodyguard: weapon set"), std::vector<std::string>{"armed=true weapon=0x00000000"});
}

TEST_F(Weapons, HolsteringPicksTheEmptyHand) {
    world().set_unarmed_answer(0xABCD1234);
    EXPECT_EQ(weapon_set(ped, false), 0xABCD1234u);
    world().set_unarmed_answer(0);  // the game reports none
    EXPECT_EQ(weapon_set(ped, false), kUnarmedWeapon);
    EXPECT_EQ(weapons_set(), (std::vector<uint32_t>{0xABCD1234, kUnarmedWeapon}));
    EXPECT_EQ(log_events("mod menu: bodyguard: weapon set").back(), "armed=false weapon=0xa2719263");
}

TEST_F(Weapons, StandGuardArmedStandsStillUnarmedPlaysTheScenario) {
    world().give_weapon(ped, hash_of("SMGs", "BZI Vatra"));
    stand_guard(ped, true);
    EXPECT_EQ(p().activity, sim::Activity::StandStill);
    EXPECT_EQ(log_events("mod menu: bodyguard: stands guard").back(), "armed=true before=false after=true");
    std::vector<Native> order = natives_of(sim::recorded_calls());
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), N::IS_PED_ARMED);
    EXPECT_EQ(order[1], N::CLEAR_PED_TASKS_IMMEDIATELY);
    EXPECT_EQ(order.back(), N::IS_PED_ARMED);

    stand_guard(ped, false);
    EXPECT_EQ(p().activity, sim::Activity::Scenario);
    EXPECT_EQ(log_events("mod menu: bodyguard: stands guard").back(), "armed=false before=true after=false");
    std::vector<sim::RecordedCall> scenario = sim::recorded_calls_of(N::TASK_START_SCENARIO_IN_PLACE_HASH);
    ASSERT_EQ(scenario.size(), 1u);
    EXPECT_EQ(uint32_t(scenario[0].slots[2]), 0x03F4C5C7u);
    EXPECT_TRUE(world().bad_calls().empty());
}

}  // namespace
