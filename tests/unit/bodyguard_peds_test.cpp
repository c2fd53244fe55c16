// "Is this ped one of ours", asked of many peds in a pass: the bodyguards'
// peds come in the order the game handed them out, which need not be sorted.
#include <gtest/gtest.h>

#include <vector>

#include "src/mods/people/people.h"

using namespace wk;

namespace {

EntityHandle h(uint64_t lo, uint64_t hi = 0) { return EntityHandle{lo, hi}; }

TEST(BodyguardPeds, OursInAnyOrderAndStrangersBetweenThem) {
    struct Case {
        const char* what;
        std::vector<EntityHandle> ours;       // in the bodyguards' order
        std::vector<EntityHandle> strangers;  // each sorts between or beside ours
    } cases[] = {
        {"descending", {h(9), h(7), h(5), h(3), h(1)}, {h(0), h(2), h(4), h(6), h(8), h(10)}},
        {"shuffled", {h(5), h(1), h(9), h(3)}, {h(2), h(4), h(6), h(10)}},
        {"one out of place at the end", {h(2), h(4), h(6), h(8), h(1)}, {h(3), h(5), h(7), h(9)}},
        {"same low word, high words unsorted", {h(7, 3), h(7, 1), h(7, 2), h(1, 9)}, {h(7, 0), h(7, 4), h(1, 8)}},
        {"high word decides only after the low word", {h(2, 0), h(1, 5)}, {h(1, 0), h(2, 5), h(0, 5)}},
        {"a ped twice", {h(4), h(2), h(4)}, {h(3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        People people;
        for (EntityHandle e : c.ours) people.bodyguards.push_back(new_bodyguard(e));
        const BodyguardPeds ours(people);
        for (EntityHandle e : c.ours) EXPECT_TRUE(ours.holds(e)) << e.lo << "," << e.hi;
        for (EntityHandle e : c.strangers) EXPECT_FALSE(ours.holds(e)) << e.lo << "," << e.hi;
        // The one-ped question agrees with the many-ped one.
        for (EntityHandle e : c.strangers) EXPECT_FALSE(is_bodyguard_ped(people, e));
    }
}

}  // namespace
