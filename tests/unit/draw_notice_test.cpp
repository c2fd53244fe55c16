// The start banner's fade and the notice box: width from the character
// count, its line with the menu open or closed, and its text.
#include "tests/unit/draw_fixture.h"

using namespace wk;
using namespace wk::test;

using BannerDrawing = DrawFixture;

TEST_F(BannerDrawing, ShowsForSixSecondsAndFadesInTheLast) {
    add_layout_pictures_except({});
    set_window(2560, 1080);  // stays at the window's left edge
    struct Case {
        Duration since;
        bool drawn;
        float opacity;
    } cases[] = {
        {0, true, 1.0f},         {ms(4999), true, 1.0f},   {seconds(5), true, 1.0f}, {ms(5500), true, 0.5f},
        {ms(5750), true, 0.25f}, {seconds(6), true, 0.0f}, {ms(6100), false, 0.0f},  {seconds(60), false, 0.0f},
    };
    for (const Case& c : cases) {
        const TimePoint first = sim::now() - c.since;
        auto placed = pictures(frame([&] { draw_banner(*context, first); }));
        ASSERT_EQ(placed.empty(), !c.drawn) << c.since;
        if (!c.drawn) continue;
        const double S = 1080 / 1013.0;
        ASSERT_EQ(placed[0].name, "banner");
        expect_placed(placed[0], 2560, 1080, 48 * S, 48 * S, 460 * S, 160 * S);
        // The line that names the menu key fades with it.
        for (const Placed& p : placed) EXPECT_NEAR(p.opacity, c.opacity, 1e-6) << c.since << " " << p.name;
    }
}

// The banner says how to open the menu: "b-open" and the menu key's cap, and
// while a controller is connected "b-or" and the pad's chord, each centred
// on the line 132 units below the banner's top, from 114 units in.
TEST_F(BannerDrawing, NamesTheMenuKeyAndWithAControllerThePadChord) {
    struct Case {
        const char* name;
        bool pad;
        std::vector<std::string> left_out;
        std::vector<std::string> shown;
        std::vector<double> lefts;  // units from the window's left edge
    } cases[] = {
        {"keys only", false, {}, {"banner", "b-open", "mcap-F3"}, {48, 162, 268}},
        {"with a controller",
         true,
         {},
         {"banner", "b-open", "mcap-F3", "b-or", "mpad-RS", "mpad-plus", "mpad-DPAD_UP"},
         {48, 162, 268, 307, 327, 354, 365}},
        {"no plus picture: the caps closer",
         true,
         {"mpad-plus"},
         {"banner", "b-open", "mcap-F3", "b-or", "mpad-RS", "mpad-DPAD_UP"},
         {48, 162, 268, 307, 327, 354}},
        {"half a chord: no pad at all", true, {"mpad-RS"}, {"banner", "b-open", "mcap-F3"}, {48, 162, 268}},
        {"no label: the caps move up", false, {"b-open"}, {"banner", "mcap-F3"}, {48, 162}},
    };
    const double S = 1080 / 1013.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add_layout_pictures_except(c.left_out);
        context = make_draw_context();  // reads the sizes afresh
        auto placed = pictures(frame([&] { draw_banner(*context, sim::now(), c.pad); }));
        ASSERT_EQ(names(placed), c.shown);
        for (size_t i = 1; i < placed.size(); ++i) {
            ListedPicture l = listed(placed[i].name);
            expect_placed(placed[i], 1920, 1080, c.lefts[i] * S, (48 + 132 - l.height / 2) * S, l.width * S,
                          l.height * S);
        }
    }
}

TEST_F(BannerDrawing, NothingBeforeTheFirstLiveFrame) {
    add_layout_pictures_except({});
    EXPECT_TRUE(frame([&] { draw_banner(*context, std::nullopt); }).empty());
    EXPECT_TRUE(host.textures().empty());
}

struct NoticeDrawing : DrawFixture {
    // The box, the stripe and the text of a notice on a W x H window.
    void expect_notice(const std::vector<sim::DrawCall>& draws, double W, double H, double line, double chars,
                       const std::string& text) {
        const double S = H / 1013.0;
        ASSERT_EQ(draws.size(), 3u);
        const sim::DrawCall &box = draws[0], &stripe = draws[1], &words = draws[2];
        ASSERT_EQ(box.kind, sim::DrawCall::Kind::Rect);
        EXPECT_EQ(box.colour, 0x120F18E0u);
        EXPECT_NEAR(box.x, 56 * S / W, kFraction);
        EXPECT_NEAR(box.y, (line - 16) * S / H, kFraction);
        EXPECT_NEAR(box.w, (28 + chars * 18 * 0.56) * S / W, kFraction);
        EXPECT_NEAR(box.h, 32 * S / H, kFraction);
        ASSERT_EQ(stripe.kind, sim::DrawCall::Kind::Rect);
        EXPECT_EQ(stripe.colour, 0xF670D2FFu);
        EXPECT_NEAR(stripe.x, box.x, kFraction);
        EXPECT_NEAR(stripe.y, box.y, kFraction);
        EXPECT_NEAR(stripe.w, 3 * S / W, kFraction);
        EXPECT_NEAR(stripe.h, box.h, kFraction);
        ASSERT_EQ(words.kind, sim::DrawCall::Kind::Text);
        EXPECT_EQ(words.text, text);
        EXPECT_EQ(words.colour, 0xF2F2F6FFu);
        EXPECT_NEAR(words.x, 70 * S / W, kFraction);
        EXPECT_NEAR(words.y, (line - 0.68 * 18) * S / H, kFraction);
        EXPECT_NEAR(words.size, 18 * S / H, kFraction);
    }
};

TEST_F(NoticeDrawing, TenCharactersWithTheMenuClosed) {
    add_layout_pictures_except({});
    auto draws = frame([&] { draw_notice(*context, "0123456789", false); });
    expect_notice(draws, 1920, 1080, 64, 10, "0123456789");
    // 128.8 units wide, from 48 to 80 units down.
    const double S = 1080 / 1013.0;
    EXPECT_NEAR(draws[0].w * 1920 / S, 128.8, 1e-3);
    EXPECT_NEAR(draws[0].y * 1080 / S, 48, 1e-3);
    EXPECT_NEAR((draws[0].y + draws[0].h) * 1080 / S, 80, 1e-3);
}

TEST_F(NoticeDrawing, BelowTheMenuCardWhenTheMenuIsOpen) {
    struct Case {
        std::vector<std::string> left_out;
        double line;
    } cases[] = {
        {{}, 48 + 56 + 6 + 262 + 24},
        {{"logo"}, 48 + 262 + 24},
        {{"logo", "menu-card"}, 48 + 24},
    };
    for (const Case& c : cases) {
        add_layout_pictures_except(c.left_out);
        auto fresh = make_draw_context();
        expect_notice(frame([&] { draw_notice(*fresh, "Hired", true); }), 1920, 1080, c.line, 5, "Hired");
    }
}

TEST_F(NoticeDrawing, WidthCountsCharactersNotBytes) {
    set_window(2560, 1080);  // stays at the window's left edge
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80";  // 7 characters, 12 bytes
    expect_notice(frame([&] { draw_notice(*context, text, false); }), 2560, 1080, 64, 7, text);
}

TEST_F(NoticeDrawing, TextWithANulIsAnEmptyBox) {
    using namespace std::string_view_literals;
    auto draws = frame([&] { draw_notice(*context, "a\0b"sv, false); });
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].kind, sim::DrawCall::Kind::Rect);
    EXPECT_EQ(draws[1].kind, sim::DrawCall::Kind::Rect);
    EXPECT_NEAR(draws[0].w, (28 + 3 * 18 * 0.56) * (1080 / 1013.0) / 1920, kFraction);
}
