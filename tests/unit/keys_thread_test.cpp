#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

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

// One frame of the key, then a pass's reading of it.
KeyReading read_one(uint8_t code) {
    feed_keys(&code, 1);
    KeyReading r;
    read_keys(&code, 1, &r);
    return r;
}

// Up and read, whatever an earlier test (or repeat) left behind.
void start_up(uint8_t code) {
    key_event(code, 1);
    (void)read_one(code);
}

TEST(KeyboardState, PressesAreLatchedUntilTheNextFrame) {
    struct Case {
        const char* what;
        std::vector<int32_t> events;  // up flags, in order, between two readings
        bool down, pressed;
    } cases[] = {
        {"tap shorter than a frame", {0, 1}, false, true},
        {"held", {0}, true, true},
        {"held with auto-repeat", {0, 0, 0}, true, true},
        {"two taps within one frame: one press", {0, 1, 0, 1}, false, true},
        {"only released", {1}, false, false},
    };
    uint8_t code = 0xB0;  // codes no other test here touches
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start_up(++code);
        for (int32_t up : c.events) key_event(code, up);
        KeyReading r = read_one(code);
        EXPECT_EQ(r.down, c.down);
        EXPECT_EQ(r.pressed, c.pressed);
        EXPECT_EQ(key_down(code), c.down) << "key_down still says whether it is held";
        KeyReading again = read_one(code);
        EXPECT_FALSE(again.pressed) << "one press is taken once";
        EXPECT_EQ(again.down, c.down);
    }
}

TEST(KeyboardState, AHeldKeyPressedAgainAfterAReleaseIsANewPress) {
    constexpr uint8_t kKey = 0xC0;
    start_up(kKey);
    key_event(kKey, 0);
    ASSERT_TRUE(read_one(kKey).pressed);
    key_event(kKey, 0);  // auto-repeat while held
    EXPECT_FALSE(read_one(kKey).pressed);
    key_event(kKey, 1);
    key_event(kKey, 0);
    KeyReading r = read_one(kKey);
    EXPECT_TRUE(r.down);
    EXPECT_TRUE(r.pressed);
}

// Two presses waiting (made while no pass read the keys), then a pass that
// lists the key twice: both see the first press, the next pass the second.
TEST(KeyboardState, AKeyListedTwiceSeesAWaitingPressBothTimes) {
    constexpr uint8_t kKey = 0xC4;
    start_up(kKey);
    for (int i = 0; i < 8; ++i) (void)read_one(kKey);
    const uint8_t codes[] = {kKey, kKey};
    for (int press = 0; press < 2; ++press) {
        key_event(kKey, 0);
        key_event(kKey, 1);
        feed_keys(codes, 2);
        for (int i = 0; i < 8; ++i) feed_keys(codes, 2);  // the pairing runs out
    }
    for (bool expected : {true, true, false}) {
        KeyReading r[2];
        feed_and_read_keys(codes, 2, r);
        EXPECT_EQ(r[0].pressed, expected);
        EXPECT_EQ(r[1].pressed, expected);
    }
}

TEST(KeyboardState, OneKeyReadTwiceInOneReadingSeesItsPressBothTimes) {
    // Two actions of different groups may share a key.
    constexpr uint8_t kKey = 0xC1;
    start_up(kKey);
    key_event(kKey, 0);
    key_event(kKey, 1);
    const uint8_t codes[] = {kKey, 0xC2, kKey};
    feed_keys(codes, 3);
    KeyReading r[3];
    read_keys(codes, 3, r);
    EXPECT_TRUE(r[0].pressed);
    EXPECT_FALSE(r[1].pressed);
    EXPECT_TRUE(r[2].pressed);
}

TEST(KeyboardState, AsyncStateGoingDownIsAPressOnce) {
    constexpr uint8_t kRightMouse = 0x02;
    sim::set_async_key(kRightMouse, true);
    KeyReading r = read_one(kRightMouse);
    EXPECT_TRUE(r.down);
    EXPECT_TRUE(r.pressed);
    r = read_one(kRightMouse);
    EXPECT_TRUE(r.down);
    EXPECT_FALSE(r.pressed) << "held: no second press";
    sim::set_async_key(kRightMouse, false);
    EXPECT_FALSE(read_one(kRightMouse).down);
}

// The host's report of a press the asynchronous state showed a frame before
// is the same press, also when the key is up again by then.
TEST(KeyboardState, TheHandlersLateReportOfAnAsyncPressIsNoSecondPress) {
    constexpr uint8_t kKey = 0xC3;
    start_up(kKey);
    for (int i = 0; i < 8; ++i) (void)read_one(kKey);  // past any pairing left over
    sim::set_async_key(kKey, true);
    EXPECT_TRUE(read_one(kKey).pressed);
    sim::set_async_key(kKey, false);
    key_event(kKey, 0);
    key_event(kKey, 1);
    EXPECT_FALSE(read_one(kKey).pressed);
    EXPECT_FALSE(read_one(kKey).pressed);
}

}  // namespace
