// Order hints: which entries show, top to bottom, placed in the window's
// centred 16:9 box against its bottom right.
#include "tests/unit/draw_fixture.h"

using namespace wk;
using namespace wk::test;

namespace {

struct Box {
    double W, H;       // window
    double left, top;  // 16:9 box
    double bw, bh;
    double S() const { return bh / 1013.0; }
    double right() const { return left + bw - 37.5 * S(); }
    double bottom() const { return top + bh; }
};

// An entry's key cap and icon: the cap's right edge on the caps' line, the
// icon 13 units to its left, both centred on the entry's line.
void expect_entry(const Box& box, const Placed& cap, const Placed& icon, double centre_units_up) {
    const double S = box.S();
    const double yc = box.bottom() - centre_units_up * S;
    ListedPicture c = listed(cap.name), i = listed(icon.name);
    expect_placed(cap, box.W, box.H, box.right() - c.width * S, yc - c.height * S / 2, c.width * S, c.height * S);
    expect_placed(icon, box.W, box.H, box.right() - c.width * S - 13 * S - i.width * S, yc - i.height * S / 2,
                  i.width * S, i.height * S);
}

}  // namespace

struct HintDrawing : DrawFixture {
    void SetUp() override {
        DrawFixture::SetUp();
        add_layout_pictures_except({});
    }
};

TEST_F(HintDrawing, FollowerWithWeaponOutOnAWideWindowSitsInTheCentred16x9Box) {
    set_window(2560, 1080);
    auto placed = pictures(frame([&] { draw_status_hints(*context, false, true, false); }));
    ASSERT_EQ(names(placed), (std::vector<std::string>{"cap-T", "p-stay", "cap-Y", "p-holster"}));
    Box box{2560, 1080, 320, 0, 1920, 1080};
    expect_entry(box, placed[0], placed[1], 153 + 96);
    expect_entry(box, placed[2], placed[3], 201);
}

TEST_F(HintDrawing, StayingPostGuardOffPostOnATallWindowHasThreeEntries) {
    set_window(1280, 1024);
    auto placed = pictures(frame([&] { draw_status_hints(*context, true, false, true); }));
    ASSERT_EQ(names(placed), (std::vector<std::string>{"cap-H", "p-post", "cap-G", "p-follow", "cap-Y", "p-arm"}));
    Box box{1280, 1024, 0, 152, 1280, 720};
    expect_entry(box, placed[0], placed[1], 153 + 144);
    expect_entry(box, placed[2], placed[3], 153 + 96);
    expect_entry(box, placed[4], placed[5], 201);
}

// After an order from the pad: each entry shows its chord, the second button
// against the caps' line, the plus and the held button to its left 2 units
// apart, the icon 13 units left of them all; a chord missing one button's
// picture drops its entry.
TEST_F(HintDrawing, PadChordsSitRightAlignedWithTheIconLeftOfBoth) {
    struct Case {
        const char* name;
        std::vector<std::string> left_out;
        std::vector<std::string> shown;
    } cases[] = {
        {"both entries",
         {},
         {"pad-LT", "pad-plus", "pad-DPAD_LEFT", "p-stay", "pad-LT", "pad-plus", "pad-DPAD_DOWN", "p-holster"}},
        {"no plus", {"pad-plus"}, {"pad-LT", "pad-DPAD_LEFT", "p-stay", "pad-LT", "pad-DPAD_DOWN", "p-holster"}},
        {"a chord without its second button", {"pad-DPAD_LEFT"}, {"pad-LT", "pad-plus", "pad-DPAD_DOWN", "p-holster"}},
    };
    Box box{1920, 1080, 0, 0, 1920, 1080};
    const double S = box.S();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_layout_pictures_except(c.left_out);
        context = make_draw_context();
        auto placed = pictures(frame([&] { draw_status_hints(*context, false, true, false, true); }));
        ASSERT_EQ(names(placed), c.shown);
        // Walk each entry from its icon back: the caps run from the caps' line leftwards.
        size_t start = 0;
        for (size_t k = 0; k < placed.size(); ++k) {
            if (placed[k].name.rfind("p-", 0) != 0) continue;
            double width = 0;
            for (size_t i = start; i < k; ++i) width += listed(placed[i].name).width + (i + 1 < k ? 2 : 0);
            const double up = placed.size() - k > 1 ? 153 + 96 : 201;
            const double yc = box.bottom() - up * S;
            double x = box.right() - width * S;
            for (size_t i = start; i < k; ++i) {
                ListedPicture l = listed(placed[i].name);
                expect_placed(placed[i], box.W, box.H, x, yc - l.height * S / 2, l.width * S, l.height * S);
                x += (l.width + 2) * S;
            }
            ListedPicture icon = listed(placed[k].name);
            expect_placed(placed[k], box.W, box.H, box.right() - width * S - 13 * S - icon.width * S,
                          yc - icon.height * S / 2, icon.width * S, icon.height * S);
            start = k + 1;
        }
    }
}

TEST_F(HintDrawing, MissingKeyCapDropsItsEntryAndTheOthersKeepTheirPlaces) {
    add_layout_pictures_except({"cap-G", "p-post"});
    auto placed = pictures(frame([&] { draw_status_hints(*context, true, true, true); }));
    // The post entry keeps its cap without the icon; the follow entry is gone.
    ASSERT_EQ(names(placed), (std::vector<std::string>{"cap-H", "cap-Y", "p-holster"}));
    Box box{1920, 1080, 0, 0, 1920, 1080};
    const double S = box.S();
    expect_placed(placed[0], 1920, 1080, box.right() - 33 * S, box.bottom() - (153 + 144) * S - 27 * S / 2, 33 * S,
                  27 * S);
    expect_entry(box, placed[1], placed[2], 201);
}
