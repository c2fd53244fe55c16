// The open menu: logo and card, five rows with the selection and the shown
// hire model, and the footer's pen.
#include <fstream>

#include "tests/unit/draw_fixture.h"

using namespace wk;
using namespace wk::test;

namespace {

// S is pixels per layout unit, about 1.066 here. No test below lists a window, so the expected
// places rest on the 1920 x 1080 used when none is found.
constexpr double W = 1920, H = 1080, S = H / 1013.0;

// A picture at (left, top) in layout units, drawn at its listed size.
void expect_at(const Placed& p, double left, double top) {
    // The size comes from the picture's own name, so a right name drawn at another picture's size
    // fails too. An unlisted name adds a failure and compares against zeros.
    ListedPicture l = listed(p.name);
    expect_placed(p, W, H, left * S, top * S, l.width * S, l.height * S);
}

// Vertically centred on a line, in layout units.
void expect_centred(const Placed& p, double left, double centre) {
    expect_at(p, left, centre - listed(p.name).height / 2);
}

}  // namespace

using MenuDrawing = DrawFixture;

// The names are compared first, in draw order, because the indexed checks after them need exactly
// these pictures. The selection bar comes just before the label it lies under.
TEST_F(MenuDrawing, WhoRowSelectedWithLogo) {
    add_layout_pictures_except({});
    auto placed = pictures(frame([&] { draw_menu(*context, 1, 3); }));
    ASSERT_EQ(names(placed),
              (std::vector<std::string>{"logo", "menu-card", "m-hire-off", "pick", "m-who-on", "w-3-on",
                                        "m-posthere-off", "m-remove-off", "m-dismiss-off", "mcap-UP", "mcap-DOWN",
                                        "f-move", "mcap-ENTER", "f-choose", "mcap-F3", "f-close"}));
    // 236 is the centre line of the 360-unit logo, which gives the same left edge as the card: 236
    // - 180 = 56.
    expect_at(placed[0], 236 - 180, 48);
    // The logo's top, its height and a gap of 6 put the card at 110.
    const double top = 48 + 56 + 6;
    expect_at(placed[1], 56, top);
    expect_centred(placed[2], 80, top + 30);
    // The 34-unit bar is centred on its row: 53 + 34 / 2 = 70. Rows are 40 apart, starting at 30.
    expect_at(placed[3], 68, top + 53);
    expect_centred(placed[4], 80, top + 70);
    // The model's name is aligned by its right edge at 394, so its left depends on its width: 394
    // - 91 = 303.
    expect_centred(placed[5], 394 - 91, top + 70);
    expect_centred(placed[6], 80, top + 110);
    expect_centred(placed[7], 80, top + 150);
    expect_centred(placed[8], 80, top + 190);
    // Pen: cap, +w+4; label at +1, +w+18.
    const double c = top + 238;
    // For example, 110 + 53 + 4 = 167 puts f-move at 168, and 167 + 36 + 18 = 221 is the next cap.
    const double footer[] = {76, 110, 168, 221, 280, 346, 384};
    for (size_t i = 0; i < 7; ++i) expect_centred(placed[9 + i], footer[i], c);
}

// After a menu step from the pad the footer shows the pad's buttons; the
// menu's chord as its two buttons with the plus between them, 2 units apart.
TEST_F(MenuDrawing, PadFooterShowsTheButtonsAndTheChordOfMenu) {
    add_layout_pictures_except({});
    auto placed = pictures(frame([&] { draw_menu(*context, 0, 0, true); }));
    const std::vector<std::string> all = names(placed);
    // Nine pictures precede the footer: logo, card, bar, five row labels and the model's name.
    std::vector<std::string> footer(all.begin() + 9, all.end());
    ASSERT_EQ(footer, (std::vector<std::string>{"mpad-DPAD_UP", "mpad-DPAD_DOWN", "f-move", "mpad-A", "f-choose",
                                                "mpad-RS", "mpad-plus", "mpad-DPAD_UP", "f-close"}));
    const double c = 48 + 56 + 6 + 238;
    // Pen: 76, +21+4 for DPAD_UP, +23+4 for DPAD_DOWN; each label at +1, then +w+18; A +24+4; RS +25+2,
    // the plus +9+2, DPAD_UP +21+4.
    const double choose_width = listed("f-choose").width, move_width = listed("f-move").width;
    const double move_label = 128, choose_cap = move_label + move_width + 18;
    const double choose_label = choose_cap + 24 + 4, rs = choose_label + choose_width + 18;
    // In numbers: 76, 101, 129, 182, 211, 277, 304, 315 and 341.
    const double lefts[] = {76, 101, move_label + 1, choose_cap, choose_label + 1, rs, rs + 27, rs + 38, rs + 64};
    for (size_t i = 0; i < footer.size(); ++i) expect_centred(placed[9 + i], lefts[i], c);
}

TEST_F(MenuDrawing, WithoutLogoTheCardStartsAt48) {
    add_layout_pictures_except({"logo"});
    auto placed = pictures(frame([&] { draw_menu(*context, 0, 0); }));
    ASSERT_EQ(placed.size(), 15u);
    EXPECT_EQ(names(placed)[0], "menu-card");
    expect_at(placed[0], 56, 48);
    EXPECT_EQ(placed[1].name, "pick");
    // The first row's centre is 48 + 30 = 78, less half the bar's 34 gives 61.
    expect_at(placed[1], 68, 61);
    EXPECT_EQ(placed[2].name, "m-hire-on");
    expect_centred(placed[2], 80, 78);
    EXPECT_EQ(placed[3].name, "m-who-off");
    EXPECT_EQ(placed[4].name, "w-0-off");
    // Row 1 is not selected here, so the narrower "off" picture is right-aligned: 394 - 140 = 254.
    expect_centred(placed[4], 394 - 140, 118);
    EXPECT_EQ(placed[8].name, "mcap-UP");
    expect_centred(placed[8], 76, 48 + 238);
}

// Without the card neither rows nor footer are drawn, though their pictures exist.
TEST_F(MenuDrawing, MissingCardStopsAfterTheLogo) {
    add_layout_pictures_except({"menu-card"});
    auto placed = pictures(frame([&] { draw_menu(*context, 2, 3); }));
    EXPECT_EQ(names(placed), std::vector<std::string>{"logo"});
}

TEST_F(MenuDrawing, MissingFooterPicturesDoNotMoveThePen) {
    add_layout_pictures_except({"mcap-DOWN", "f-move"});
    auto placed = pictures(frame([&] { draw_menu(*context, 4, 3); }));
    ASSERT_EQ(placed.size(), 14u);
    const std::vector<std::string> all = names(placed);
    std::vector<std::string> footer(all.begin() + 9, all.end());
    EXPECT_EQ(footer, (std::vector<std::string>{"mcap-UP", "mcap-ENTER", "f-choose", "mcap-F3", "f-close"}));
    const double c = 110 + 238;
    // The missing cap and label take up neither width nor gap, so ENTER sits at 110, where DOWN
    // would have been. Then 110 + 54 + 4 = 168 puts f-choose at 169.
    const double left[] = {76, 110, 169, 235, 273};
    for (size_t i = 0; i < 5; ++i) expect_centred(placed[9 + i], left[i], c);
}

TEST_F(MenuDrawing, MenuKeyWithoutACapLeavesNoGapBeforeItsLabel) {
    // The listed pictures hold no cap for F6, and the setting is written before the first draw.
    std::ofstream(sim::local_path(data_folder() + "\\Wardkeep.ini")) << "menu = F6\n";
    add_layout_pictures_except({});
    auto placed = pictures(frame([&] { draw_menu(*context, 0, 3); }));
    ASSERT_EQ(placed.back().name, "f-close");
    EXPECT_EQ(placed[placed.size() - 2].name, "f-choose");
    // 346 is where the F3 cap starts by default; the label takes that place, plus its usual 1.
    expect_centred(placed.back(), 346 + 1, 110 + 238);
}
