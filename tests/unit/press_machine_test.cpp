/*
 * Checks how a press machine turns two views of one key, a level read each frame and events
 * reported by a handler, into presses that a pass takes one by one. Frames are written as short
 * letter strings, frame_of makes a PressFrame of each, feed applies them in order to one
 * PressMachine, and take_press, press_waiting or m.down shows the outcome. The tables pin the
 * pairing window: the second source seen up to five frames after the first belongs to the same
 * press, and six frames after it is a new press.
 */
#include "src/keys/press_machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wk;

namespace {

// One frame written as letters: L the level reads down, P the events
// reported a press since the last frame, H the events say held; "" neither.
PressFrame frame_of(const std::string& s) {
    return PressFrame{s.find('L') != std::string::npos, s.find('P') != std::string::npos,
                      s.find('H') != std::string::npos};
}

// Feeds the frames in order, a pass taking a press after each; '1' where it
// got one.
std::string presses_taken(const std::vector<std::string>& frames) {
    // The machine takes one feed and one take per frame, so the place of a '1' is the frame that
    // made the press available. {"L", "P", "L", "P", ""} gives "1.1..": each P is matched to the L
    // before it and adds nothing.
    PressMachine m;
    std::string out;
    for (const std::string& f : frames) {
        feed(m, frame_of(f));
        out += take_press(m) ? '1' : '.';
    }
    return out;
}

TEST(PressMachine, OnePhysicalPressIsOnePressWhicheverSourceSeesItFirst) {
    struct Case {
        const char* what;
        std::vector<std::string> frames;
        const char* taken;
    } cases[] = {
        {"level first, the handler a frame later", {"L", "LPH", "LH", ""}, "1..."},
        {"level first, the handler's down and up 5 frames later, the level up by then",
         {"L", "", "", "", "", "P", ""},
         "1......"},
        {"level first, the handler 6 frames later: a press of its own", {"L", "", "", "", "", "", "P", ""}, "1.....1."},
        {"handler first, the level a frame later", {"PH", "LH", "LH", ""}, "1..."},
        {"handler first, the level 5 frames later", {"PH", "H", "H", "H", "H", "LH", ""}, "1......"},
        {"handler first, the level 6 frames later", {"PH", "H", "H", "H", "H", "H", "LH", ""}, "1.....1."},
        {"both within one frame", {"LPH", "LH", ""}, "1.."},
        {"a tap shorter than a frame, reported only", {"P", "", "", "", "", "", ""}, "1......"},
        {"a one-frame tap seen in the level only", {"L", "", "", "", "", "", ""}, "1......"},
        {"two presses, the handler a frame behind", {"L", "P", "L", "P", ""}, "1.1.."},
        {"two presses faster than the handler follows", {"L", "", "L", "P", "", "P", ""}, "1.1...."},
        {"two presses reported only", {"P", "", "", "P", ""}, "1..1."},
        {"a reported tap, then a press both see", {"P", "", "LPH", "LH", ""}, "1.1.."},
        {"held with auto-repeat", {"LPH", "LH", "LH", "LH", "LH", "LH", "LH", "LH", ""}, "1........"},
        {"held in the level only (a mouse button), pressed again", {"L", "L", "L", "", "L", ""}, "1...1."},
        {"the handler never reports the release", {"PH", "H", "H", "H", "H", "H", "H", "PH"}, "1......1"},
        {"released only", {"", "H", ""}, "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presses_taken(c.frames), c.taken) << c.what;
    }
}

TEST(PressMachine, PressesWaitForAPassOneAtATime) {
    PressMachine m;
    // Two presses while no pass takes any (a pass waiting for the game).
    for (const char* f : {"L", "P", "", "", "L", "P", "", ""}) feed(m, frame_of(f));
    EXPECT_TRUE(press_waiting(m));
    EXPECT_TRUE(take_press(m));
    EXPECT_TRUE(take_press(m));
    // Four sightings went in, L and P twice, so a third success here would mean a report was
    // counted apart from its level.
    EXPECT_FALSE(take_press(m));

    // However many, at most four wait.
    for (int i = 0; i < 10; ++i) {
        // The empty frame after each L is a release; without it the level would stay down and the
        // ten rounds would be one long press.
        feed(m, frame_of("L"));
        feed(m, frame_of(""));
    }
    int waiting = 0;
    while (take_press(m)) ++waiting;
    EXPECT_EQ(waiting, 4);
}

TEST(PressMachine, DownIsEitherSourceAtTheLastFrame) {
    struct Case {
        const char* frame;
        bool down;
    } cases[] = {{"L", true}, {"H", true}, {"LH", true}, {"P", false}, {"", false}};
    for (const Case& c : cases) {
        // A machine of its own for each row keeps the level or the hold of an earlier row out of
        // this one.
        PressMachine m;
        feed(m, frame_of(c.frame));
        EXPECT_EQ(m.down, c.down) << c.frame;
    }
}

}  // namespace
