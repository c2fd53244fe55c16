// The name hash, the loadouts, the weapon catalogue and its fallback order,
// drawing and holstering weapons and standing guard.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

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
// Folding to lower case has to come before the mixing steps: 'A' taken as 65 would start from 65 *
// 1025 = 66625 instead of 99425 and end in another hash.
static_assert(name_hash("A") == 0xCA2E9442);
static_assert(name_hash("") == 0);

// The position of a name is its loadout index in the loadout test below, so reordering these
// changes which collection an index is expected to give.
const char* const kLoadoutNames[] = {"LOADOUT_CHEAT_BASIC_WEAPONS", "LOADOUT_CHEAT_GUNSLINGER_WEAPONS",
                                     "LOADOUT_CHEAT_HEAVY_WEAPONS", "LOADOUT_CHEAT_STEALTH_WEAPONS"};

// The expected catalogue, written out here apart from kWeaponCatalogue, so that an entry changed,
// moved or dropped there makes a test fail instead of changing the expectation with it.
struct CatalogueRow {
    const char* name;
    std::vector<std::pair<const char*, uint32_t>> weapons;  // name and hash, in catalogue order
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order of rows and of weapons within a row is part of the expectation: rows are compared with
// kWeaponCatalogue index by index, and the fallback tests rely on which weapon of a category comes
// first or last.
const std::vector<CatalogueRow>& catalogue() {
    // clang-format off
    static const std::vector<CatalogueRow> rows = {
        {"Pistols", {{"Duke 1922", 0x63701876}, {"Fairview Kalinga .50", 0x29EB8AE0}, {"Girardi ES18", 0xB46F4EFE}, {"Girardi ES9", 0x362C337E}, {"Klose K17", 0x5875B5DC}, {"Klose K17 MCD", 0x58A6DAA2}, {"Schlamm DRX", 0x9FCAD864}, {"Scorpio Nipper .38", 0xA0F6D6A7}}},
        {"Revolvers", {{"Duke Mustang .357", 0x63900E61}, {"Hawk & Little .38", 0xB0942FB7}, {"Hawk & Little Morgan", 0x796A1F2A}, {"Scorpio Akulus", 0xA96D4140}, {"Wortham WCR1", 0x40C2BFB8}}},
        {"SMGs", {{"AdB PD-90", 0x78F78BAD}, {"BZI Vatra", 0x5EA6E528}, {"Deever Tech DSG", 0x3B209582}, {"Schlamm DW-9", 0x42A2194A}, {"Vom Feuer VF5", 0x9B877501}, {"Vom Feuer VF5C", 0xEDDA1BF8}, {"Wortham W-10", 0x241C85A2}, {"Zhang Wu Type 9", 0x817F229B}}},
        {"Shotguns", {{"Fortune & Son Gorse 425", 0x73C0E6BD}, {"Fortune & Son Moreland 850", 0xF238661C}, {"Girardi AZ1200", 0x2E40179C}, {"Girardi Super400", 0xA4C51AAE}, {"Girardi Verro", 0x218CBD7D}, {"Goodwin Comshot 12", 0x8A47693C}, {"Kozlov KVGA-12", 0x62315124}, {"Mason & Keen Longshot", 0x6EE185AC}, {"Mason & Keen Shortstraw", 0xDD26FA33}, {"Shrewsbury Drifter", 0x3A7F4DE1}, {"Shrewsbury Hobo", 0xF6A49C8C}}},
        {"Assault rifles", {{"AdB FRA", 0xD20C3144}, {"Duke 556", 0x298D4E30}, {"Hillinger Heathen", 0x1CDD313E}, {"Kozlov Hind", 0x01B42DD9}, {"Kozlov KZ-59", 0x5DD5E66D}, {"Vom Feuer VF-G1", 0xB371B958}}},
        {"Tactical rifles", {{"Hawk & Little Mediator", 0xE685E32F}, {"Hillinger M306", 0xACBF3E81}, {"Hillinger M306 TMR", 0xCF339C0D}, {"Wortham W-14", 0x77080F3E}, {"Wortham W-22", 0x5694B416}}},
        {"Sniper rifles", {{"Fairview FF-50", 0xF6F083A9}, {"Fairview FF-SR", 0x2F824957}, {"Fortune & Son Laird 350", 0x13A8DC79}, {"Shrewsbury SM-69", 0x3DB03763}, {"Shrewsbury SMS-01", 0xC4E9D4ED}}},
        {"Machine guns", {{"AdB M350", 0xD1882243}, {"Goodwin LMG 6", 0xF2FB85F4}}},
        {"Launchers", {{"Arras Bullhead", 0x9C7767FE}, {"Deever Tech GLR40", 0x7115D13A}, {"Hauners H-AT", 0x1FEF3CBD}, {"Hillinger Boomer", 0x9A605B86}}},
        {"Explosives", {{"Flash Grenade", 0x82ACE2D4}, {"Frag Grenade", 0xC24E18BF}, {"Molotov", 0x517AB3F0}, {"Sticky Bomb", 0x25EAE03C}}},
        {"Special", {{"Arras Flasher", 0xCECD88AB}, {"Coil Shocker", 0xF591E1D5}}},
        {"Melee", {{"Aluminum Bat", 0xA856495A}, {"Baseball Bat", 0x29E48687}, {"Baton", 0x304358ED}, {"Brass Knuckles", 0xE9578D10}, {"Bushcraft Knife", 0x8D6185FC}, {"Chef's Knife", 0x98E79C22}, {"Claw Hammer", 0xF59F9D17}, {"Cleaver", 0xD5B28DE0}, {"Club Hammer", 0x92B24A47}, {"Combat Knife", 0x4969611C}, {"Crowbar", 0xD39BACD9}, {"Diving Knife", 0xEC26DA4A}, {"EDC Knife", 0xBB98E9A9}, {"Fillet Knife", 0x1F1A340C}, {"Hunting Knife", 0x6B992EEE}, {"Machete", 0xED6E6008}, {"Mallet", 0x72E7B75C}, {"Pipe", 0x2EDAFB4B}, {"Pipe Wrench", 0xDC972F17}, {"Pool Cue", 0x25DCBACC}, {"Shovel", 0xFB1F3128}, {"Sledgehammer", 0x027DF103}, {"Spade", 0x44B3E022}, {"Survival Knife", 0xA17B7528}, {"Switchblade", 0x3DEF9F33}, {"Torque Wrench", 0xC64CC482}, {"Vegetable Knife", 0x8A545EC9}, {"Wrench", 0x6531E559}}},
        {"Sports gear", {{"Basketball", 0x665A20B5}, {"Driver", 0x0208AC5F}, {"Easter Egg", 0xB77A8708}, {"Football", 0x300AEA9F}, {"Iron", 0x2B14D923}, {"Mini Football", 0x9BFBEA47}, {"Mini Putter", 0x74FBF8D2}, {"Putter", 0x1D1EABBB}, {"Tennis Racket", 0x7B806ACE}, {"Volleyball", 0xC35C9BF1}, {"Wedge", 0x6D3C24F6}, {"Wheee Disc", 0x48281305}}},
        {"Equipment", {{"Binoculars", 0x9B1C613C}, {"Camera", 0xA6023444}, {"Fishing Rod", 0xCCCA787D}, {"Flashlight", 0xEBA4BBDE}, {"Gas Can", 0xA2FB1CAE}, {"Metal Detector", 0xD17E2826}}},
    };
    // clang-format on
    return rows;
}

TEST(NameHash, IgnoresAsciiCaseOnly) {
    for (const char* name : kLoadoutNames) {
        std::string lower = name;
        // The cast keeps the argument in the range std::tolower accepts; a plain char can be
        // negative, and passing that is undefined.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name_hash(name), name_hash(lower)) << name;
        // The simulated game hashes names on its own; both must agree.
        EXPECT_EQ(name_hash(name), sim::game_hash(name)) << name;
    }
    // The second bytes, 0x89 and 0xA9, differ by 0x20 just as 'A' and 'a' do, so folding that set
    // this bit without checking for A to Z would make the two hashes equal.
    EXPECT_NE(name_hash("\xc3\x89"), name_hash("\xc3\xa9"));  // É and é: not ASCII letters
    // The same letters in another order must hash differently, which a plain sum of the characters
    // would not manage.
    EXPECT_NE(name_hash("ab"), name_hash("ba"));
}

TEST(Catalogue, FourteenFullCategories) {
    // Fatal on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(kWeaponCatalogue.size(), catalogue().size());
    for (size_t i = 0; i < kWeaponCatalogue.size(); ++i) {
        const WeaponCategory& c = kWeaponCatalogue[i];
        const CatalogueRow& want = catalogue()[i];
        EXPECT_STREQ(c.name, want.name);
        // Compares addresses: the lookup must return the catalogue's own entry, not an equal copy.
        EXPECT_EQ(find_category(want.name), &c);
        ASSERT_EQ(c.weapons.size(), want.weapons.size()) << want.name;
        for (size_t k = 0; k < want.weapons.size(); ++k) {
            EXPECT_STREQ(c.weapons[k].name, want.weapons[k].first) << want.name;
            EXPECT_EQ(c.weapons[k].hash, want.weapons[k].second) << want.weapons[k].first;
        }
    }
    // Unlike name_hash, the category lookup does not fold case, and a name it does not find gives
    // null.
    EXPECT_EQ(find_category("pistols"), nullptr);  // exact names only
}

// Looks a weapon up in the expected table, so the cases below can use names instead of bare
// hashes. Comparing through string_view compares the text; two const char pointers would compare
// addresses. A misspelt name marks the test as failed and yields 0, the same value that means no
// weapon was found.
uint32_t hash_of(const char* category, const char* weapon) {
    for (const CatalogueRow& c : catalogue())
        if (std::string_view(c.name) == category)
            for (auto [name, hash] : c.weapons)
                if (std::string_view(name) == weapon) return hash;
    ADD_FAILURE() << weapon << " is not in " << category;
    return 0;
}

TEST(Catalogue, FallbackFollowsCategoryThenCatalogueOrder) {
    // Where two weapons are held and one is expected, the expected one is listed second, so a
    // result that followed the order of the list would fail. In the fourth case both are shotguns,
    // and Girardi Verro wins because it stands fifth in its row while Shrewsbury Hobo stands last.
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
        // The fallback sees the inventory through this yes or no question about one hash, so the
        // order of its choice has to come from the catalogue.
        uint32_t got =
            fallback_weapon([&](uint32_t h) { return std::find(c.has.begin(), c.has.end(), h) != c.has.end(); });
        EXPECT_EQ(got, c.chosen);
    }
    // The whole fallback order: holding the last weapon of this category and
    // of every later one, this category's is drawn.
    const char* const order[] = {"Assault rifles", "Tactical rifles", "SMGs", "Shotguns", "Pistols", "Revolvers"};
    // Taking the last weapon of a category shows that the search goes through the whole category
    // before it moves on to the next.
    auto last_of = [](const char* category) {
        for (const CatalogueRow& c : catalogue())
            if (std::string_view(c.name) == category) return c.weapons.back().second;
        // Written as 0u because both returns must deduce the same type; a plain 0 would be an int
        // and would not compile.
        return 0u;
    };
    for (size_t k = 0; k < std::size(order); ++k) {
        std::vector<uint32_t> has;
        // The test compares j before lowering it, so the body runs from the last index down to k
        // and the unsigned j is not used after wrapping. With k = 4 it adds Revolvers (5), then
        // Pistols (4), and Pistols must win although it was added last.
        for (size_t j = std::size(order); j-- > k;) has.push_back(last_of(order[j]));
        uint32_t got = fallback_weapon([&](uint32_t h) { return std::find(has.begin(), has.end(), h) != has.end(); });
        EXPECT_EQ(got, last_of(order[k])) << order[k];
    }
}

// --- through the game ------------------------------------------------------------------------

struct Weapons : PeopleWorld {
    EntityHandle ped;
    // GoogleTest calls just this override, so the base set-up has to be called from here.
    void SetUp() override {
        verify_natives();
        PeopleWorld::SetUp();
        ped = world().add_ped(sim::kCivilianModel, Vec3{1, 1, 0});
        // Drops whatever set-up recorded, so the counts and call orders in the tests cover their
        // own calls alone.
        sim::clear_recorded_calls();
    }
    sim::Ped& p() { return *world().ped(ped); }
    // The weapons passed to SET_CURRENT_PED_WEAPON since the last clear, oldest first. The ped's
    // handle fills slots 0 and 1, so the weapon hash is in slot 2.
    std::vector<uint32_t> weapons_set() {
        std::vector<uint32_t> out;
        for (const sim::RecordedCall& c : sim::recorded_calls_of(N::SET_CURRENT_PED_WEAPON))
            out.push_back(uint32_t(c.slots[2]));
        return out;
    }
};

TEST_F(Weapons, LoadoutIndexAboveThreeGivesTheStealthCollection) {
    // The largest 64-bit value guards the upper limit: treated as signed it would be -1 and could
    // end up at index 0 instead of 3.
    struct Case {
        uint64_t loadout;
        size_t index;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {~uint64_t(0), 3}};
    for (const Case& c : cases) {
        // Without this the calls of earlier cases would add up and the check for exactly one call
        // would fail from the second case on.
        sim::clear_recorded_calls();
        give_loadout(ped, c.loadout);
        std::vector<sim::RecordedCall> calls = sim::recorded_calls_of(N::GIVE_WEAPON_COLLECTION_TO_PED);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(uint32_t(calls[0].slots[2]), sim::game_hash(kLoadoutNames[c.index])) << c.loadout;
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
    // When the game names a best weapon, the fallback search must not run, so the ped is not asked
    // about any weapon.
    EXPECT_EQ(count_of(N::HAS_PED_WEAPON), 0u);

    sim::clear_recorded_calls();
    // Now the fallback decides: the ped holds both weapons, and assault rifles come before
    // pistols, so the rifle is drawn although the pistol was given first.
    p().best_override = 0;  // the game names none
    EXPECT_EQ(weapon_set(ped, true), hind);
    EXPECT_EQ(weapons_set(), std::vector<uint32_t>{hind});
    EXPECT_EQ(p().current_weapon, hind);
    EXPECT_EQ(log_events("mod menu: bodyguard: weapon set").back(), "armed=true weapon=0x01b42dd9");
}

TEST_F(Weapons, NoCatalogueWeaponSetsNothing) {
    // The machete is in the catalogue, but Melee is not among the fallback categories, so holding
    // it counts as having nothing to draw.
    world().give_weapon(ped, hash_of("Melee", "Machete"));
    p().best_override = 0;
    EXPECT_EQ(weapon_set(ped, true), 0u);
    EXPECT_TRUE(weapons_set().empty());
    // The attempt is still logged, once, with a zero weapon, even though no weapon was set.
    EXPECT_EQ(log_events("mod menu: bodyguard: weapon set"), std::vector<std::string>{"armed=true weapon=0x00000000"});
}

TEST_F(Weapons, HolsteringPicksTheEmptyHand) {
    world().set_unarmed_answer(0xABCD1234);
    // This hash is in no catalogue row, which shows that the game's answer is used as it comes,
    // without a lookup.
    EXPECT_EQ(weapon_set(ped, false), 0xABCD1234u);
    // A zero answer counts as no answer, and weapon_set then uses its own constant instead of
    // passing 0 on.
    world().set_unarmed_answer(0);  // the game reports none
    EXPECT_EQ(weapon_set(ped, false), 0xA2719263u);
    EXPECT_EQ(weapons_set(), (std::vector<uint32_t>{0xABCD1234, 0xA2719263}));
    EXPECT_EQ(log_events("mod menu: bodyguard: weapon set").back(), "armed=false weapon=0xa2719263");
}

TEST_F(Weapons, StandGuardArmedStandsStillUnarmedPlaysTheScenario) {
    world().give_weapon(ped, hash_of("SMGs", "BZI Vatra"));
    stand_guard(ped, true);
    EXPECT_EQ(p().activity, sim::Activity::StandStill);
    // The values before and after come from asking IS_PED_ARMED at both ends of the call. Having
    // been given a weapon is not enough to count as armed; it has to be drawn first.
    EXPECT_EQ(log_events("mod menu: bodyguard: stands guard").back(), "armed=true before=false after=true");
    std::vector<Native> order = natives_of(sim::recorded_calls());
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), N::IS_PED_ARMED);
    // The old tasks are cleared before the new one is given; clearing later would also remove the
    // task of standing still.
    EXPECT_EQ(order[1], N::CLEAR_PED_TASKS_IMMEDIATELY);
    EXPECT_EQ(order.back(), N::IS_PED_ARMED);

    // Carries on from the armed state left by the first call, which is why the log now says
    // before=true.
    stand_guard(ped, false);
    EXPECT_EQ(p().activity, sim::Activity::Scenario);
    EXPECT_EQ(log_events("mod menu: bodyguard: stands guard").back(), "armed=false before=true after=false");
    std::vector<sim::RecordedCall> scenario = sim::recorded_calls_of(N::TASK_START_SCENARIO_IN_PLACE_HASH);
    // Nothing was cleared between the two calls, so a single scenario start also shows that the
    // armed call started none.
    ASSERT_EQ(scenario.size(), 1u);
    EXPECT_EQ(uint32_t(scenario[0].slots[2]), 0x03F4C5C7u);
    EXPECT_TRUE(world().bad_calls().empty());
}

}  // namespace
