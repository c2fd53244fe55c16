#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "sim/sim_platform.h"
#include "src/keys/keyboard_state.h"

using namespace wk;

namespace {

void key_event(uint32_t code, int32_t up) { keyboard_handler(code, 1, 0, 0, 0, up == 0 ? 0 : 1, up); }

std::array<bool, 256> all_keys() {
    std::array<bool, 256> out{};
    for (int code = 0; code < 256; ++code) out[code] = key_down(uint8_t(code));
    return out;
}

bool odd(uint32_t code) { return code % 2 == 1; }

// One thread sends key events the way a host's input thread would, including
// codes past the table, while the script thread polls.
TEST(KeyboardState, EventsAndPollsFromTwoThreads) {
    constexpr uint8_t kHeld = 0x30, kNever = 0x31;
    key_event(kHeld, 0);
    key_event(kNever, 1);

    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int round = 0; round < 2000; ++round) {
            for (uint32_t code = 'A'; code <= 'Z'; ++code) {
                key_event(code, round % 2);
                key_event(code + 256, 0);
            }
        }
        // End with the even letters held; then the same codes past the table
        // pressed, which must not reach the letters (nor kNever via 0x131).
        for (uint32_t code = 'A'; code <= 'Z'; ++code) key_event(code, odd(code) ? 1 : 0);
        for (uint32_t code = 'A'; code <= 'Z'; ++code) key_event(code + 256, 0);
        key_event(kNever + 256, 0);
        done = true;
    });

    bool steady = true;
    do {
        for (uint32_t code = 'A'; code <= 'Z'; ++code) (void)key_down(uint8_t(code));
        if (!key_down(kHeld) || key_down(kNever)) steady = false;
    } while (!done.load());
    input.join();

    EXPECT_TRUE(steady);
    for (uint32_t code = 'A'; code <= 'Z'; ++code) EXPECT_EQ(key_down(uint8_t(code)), !odd(code)) << code;
    EXPECT_TRUE(key_down(kHeld));
    EXPECT_FALSE(key_down(kNever));
}

TEST(KeyboardState, CodesPastTheTableChangeNothing) {
    key_event(300 % 256, 1);
    key_event(0x41, 0);
    std::array<bool, 256> before = all_keys();
    key_event(300, 0);
    key_event(256 + 0x41, 1);
    key_event(0xFFFFFFFFu, 0);
    EXPECT_EQ(all_keys(), before);
    EXPECT_FALSE(key_down(300 % 256));
    EXPECT_TRUE(key_down(0x41));
}

TEST(KeyboardState, HandlerAloneHoldsAKeyUntilAnyUpFlag) {
    constexpr uint8_t kF3 = 0x72;
    ASSERT_FALSE(key_down(kF3));
    key_event(kF3, 0);
    // Repeats, and no release ever reported: it stays held.
    for (int i = 0; i < 100; ++i) {
        keyboard_handler(kF3, 1, 0, 0, 0, 1, 0);
        ASSERT_TRUE(key_down(kF3));
    }
    keyboard_handler(kF3, 1, 0, 0, 0, 1, -1);
    EXPECT_FALSE(key_down(kF3));
    key_event(kF3, 0);
    keyboard_handler(kF3, 1, 0, 0, 0, 1, 2);
    EXPECT_FALSE(key_down(kF3));
}

TEST(KeyboardState, AsyncStateAloneReadsDown) {
    constexpr uint8_t kLeftMouse = 0x01;
    ASSERT_FALSE(key_down(kLeftMouse));
    sim::set_async_key(kLeftMouse, true);
    EXPECT_TRUE(key_down(kLeftMouse));
    // A release from the host does not undo what the system says.
    key_event(kLeftMouse, 1);
    EXPECT_TRUE(key_down(kLeftMouse));
    sim::set_async_key(kLeftMouse, false);
    EXPECT_FALSE(key_down(kLeftMouse));
}

}  // namespace
