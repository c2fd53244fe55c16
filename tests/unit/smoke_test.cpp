/*
 * Sends one typed native call through the table of verified natives to the simulated game image
 * and checks the slots that arrive.
 */
#include <gtest/gtest.h>

#include "sim/game_image.h"
#include "sim/native_dispatch.h"
#include "src/mods/natives/natives.h"

using namespace wk;

TEST(Smoke, TypedCallReachesDispatcher) {
    sim::GameImage image;
    std::vector<VerifiedPair> pairs;
    for (const NativeEntry& e : kNativeTable) pairs.push_back({e.hash, e.offset});
    set_verified_natives(image.base(), pairs);
    natives::set_ped_accuracy(EntityHandle{5, 6});
    auto calls = sim::recorded_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].native, Native::SET_PED_ACCURACY);
    EXPECT_EQ(calls[0].arg_count, 3);
    // The handle fills two slots, and the wrapper adds 100 itself as the third.
    EXPECT_EQ(calls[0].slots[0], 5u);
    EXPECT_EQ(calls[0].slots[1], 6u);
    EXPECT_EQ(calls[0].slots[2], 100u);
}
