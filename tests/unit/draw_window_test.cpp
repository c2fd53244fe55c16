// The game window's size: which window counts, the smallest size taken, and
// at most one search a second.
#include "src/draw/game_window.h"
#include "tests/unit/draw_fixture.h"

using namespace wk;
using wk::test::DrawFixture;

namespace {

// Belongs to this process and has an ordinary class, so it is a candidate unless a test changes a
// field. The client area starts at 0, 0, which makes its right and bottom edges equal to the width
// and height.
sim::SimWindow window(int32_t width, int32_t height, std::u16string class_name = u"GameWindow") {
    sim::SimWindow w;
    w.pid = platform::current_process_id();
    w.class_name = std::move(class_name);
    w.client = platform::Rect{0, 0, width, height};
    return w;
}

}  // namespace

using GameWindow = DrawFixture;

TEST_F(GameWindow, LaysOutFor1920x1080UntilAWindowIsAccepted) {
    WindowSize size = window_size(*context);
    EXPECT_EQ(size.width, 1920.0f);
    EXPECT_EQ(size.height, 1080.0f);
    // A search that finds nothing still counts as one, and the default size is returned.
    EXPECT_EQ(sim::window_enumerations(), 1u);
}

TEST_F(GameWindow, SearchesAgainOnlyAfterMoreThanOneSecond) {
    struct Case {
        // In nanoseconds, so seconds(1) + 1 is the shortest gap beyond a full second.
        Duration gap;
        bool searches;
    } cases[] = {
        {ms(500), false}, {seconds(1), false}, {seconds(1) + 1, true}, {ms(1200), true}, {0, false},
    };
    for (const Case& c : cases) {
        auto fresh = make_draw_context();
        // The first call always searches in a fresh context, and the gap is measured from it.
        window_size(*fresh);
        // The counter runs on across the cases, so each one compares the difference.
        uint64_t before = sim::window_enumerations();
        sim::advance(c.gap);
        window_size(*fresh);
        EXPECT_EQ(sim::window_enumerations() - before, c.searches ? 1u : 0u) << c.gap << " ns";
    }
}

TEST_F(GameWindow, PicksTheLargestVisibleClientAreaOfTheOwnProcess) {
    sim::SimWindow other_process = window(3000, 2000);
    other_process.pid = platform::current_process_id() + 1;
    sim::SimWindow hidden = window(2800, 1800);
    hidden.visible = false;
    sim::SimWindow no_rect = window(2600, 1600);
    no_rect.client_rect_fails = true;
    // Every window that must be ignored is larger than 1600 x 900, so missing any one rule changes
    // the result. The expected window is neither first nor last, which rules out a choice by
    // position.
    sim::set_windows({window(800, 600), other_process, hidden, window(2500, 1500, u"ViceHookOverlay"), no_rect,
                      window(1600, 900), window(1000, 700)});
    WindowSize size = window_size(*context);
    EXPECT_EQ(size.width, 1600.0f);
    EXPECT_EQ(size.height, 900.0f);
}

TEST_F(GameWindow, OnlyTheExactOverlayClassIsLeftOut) {
    struct Case {
        std::u16string class_name;
        bool taken;
    } cases[] = {
        {u"ViceHookOverlay", false},
        {u"ViceHookOverlayX", true},
        {u"vicehookoverlay", true},
        {u"ViceHook", true},
    };
    // The window is larger than the default 1920 x 1080, so a refused class shows up as the
    // default size.
    for (const Case& c : cases) {
        sim::set_windows({window(2560, 1440, c.class_name)});
        auto fresh = make_draw_context();
        WindowSize size = window_size(*fresh);
        EXPECT_EQ(size.width, c.taken ? 2560.0f : 1920.0f);
        EXPECT_EQ(size.height, c.taken ? 1440.0f : 1080.0f);
    }
}

TEST_F(GameWindow, FirstOfEqualAreasStays) {
    // All three areas are 960,000 pixels. A later window must be strictly larger to replace the
    // one found first.
    sim::set_windows({window(1200, 800), window(800, 1200), window(960, 1000)});
    WindowSize size = window_size(*context);
    EXPECT_EQ(size.width, 1200.0f);
    EXPECT_EQ(size.height, 800.0f);
}

TEST_F(GameWindow, SmallestAcceptedSizeIs320x200) {
    struct Case {
        int32_t width, height;
        bool accepted;
    } cases[] = {{319, 1000, false}, {1000, 199, false}, {320, 200, true}, {0, 0, false}};
    for (const Case& c : cases) {
        sim::set_windows({window(c.width, c.height)});
        auto fresh = make_draw_context();
        WindowSize size = window_size(*fresh);
        EXPECT_EQ(size.width, c.accepted ? float(c.width) : 1920.0f) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.accepted ? float(c.height) : 1080.0f) << c.width << " x " << c.height;
    }
}

TEST_F(GameWindow, KeepsTheLastAcceptedSizeWhenTheWindowGoesAway) {
    sim::set_windows({window(1280, 720)});
    window_size(*context);
    sim::set_windows({window(160, 90)});  // minimised
    // Past the one-second limit, so the next call really searches.
    sim::advance(seconds(2));
    WindowSize size = window_size(*context);
    // Proves that the small window was looked at and refused. Without this check, the old size
    // could simply mean that no search took place.
    EXPECT_EQ(sim::window_enumerations(), 2u);
    EXPECT_EQ(size.width, 1280.0f);
    EXPECT_EQ(size.height, 720.0f);
}
