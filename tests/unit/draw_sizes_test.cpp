// The picture sizes file: line and word rules, number syntax, later lines
// winning, and text that is not UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "src/draw/ui_sizes.h"
#include "src/lib/text_fields.h"

using namespace wk;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// NaN compares unequal to itself, so two NaNs need their own test. The == also takes 0 and -0 as
// equal, which lets the "logo 0 -0" case match a size of 0 by 0; a test that cares about the sign
// has to check it separately.
bool same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST(UiSizes, LineRules) {
    struct Case {
        std::string text;
        std::string name;                   // looked up afterwards
        std::optional<PictureSize> expect;  // empty: not listed
        // How many names the whole text leaves listed, after repeated names have merged into one.
        // It tells a refused line from a name that merely differs: "Logo 1 2" does not answer to
        // "logo" but still counts 1, while "logo nan 2" counts 0.
        size_t entries;
    } cases[] = {
        {"logo 360 56\n", "logo", PictureSize{360, 56}, 1},
        {"logo 360 56\r\nbanner 460 160\r\n", "banner", PictureSize{460, 160}, 2},
        {"logo 360 56\r\nbanner 460 160\r\n", "logo", PictureSize{360, 56}, 2},
        {"a 1 2\nlogo 3 4", "logo", PictureSize{3, 4}, 2},  // last line without a line feed
        {"logo 360\n", "logo", std::nullopt, 0},
        {"logo\n", "logo", std::nullopt, 0},
        {"logo wide 56\n", "logo", std::nullopt, 0},
        {"logo 360 high\n", "logo", std::nullopt, 0},
        {"logo 360 56 extra words\n", "logo", PictureSize{360, 56}, 1},
        {"logo 1 2\nlogo 3 4\n", "logo", PictureSize{3, 4}, 1},
        {"logo 1 2\nlogo 3 x\n", "logo", PictureSize{1, 2}, 1},  // a bad later line replaces nothing
        {"  \t logo \t  360    56  \n\n\n", "logo", PictureSize{360, 56}, 1},
        {"logo\xC2\xA0"
         "360\xE3\x80\x80"
         "56\n",
         "logo", PictureSize{360, 56}, 1},                      // Unicode spaces
        {"Logo 1 2\n", "logo", std::nullopt, 1},                // names are case-sensitive
        {"# 1 2\n#logo 3 4\n", "#logo", PictureSize{3, 4}, 2},  // no comment syntax
        {"logo 360 56\n\xFF\n", "logo", std::nullopt, 0},       // not UTF-8: nothing at all
        {"", "logo", std::nullopt, 0},
        {"logo 1.5 2e1\n", "logo", PictureSize{1.5f, 20}, 1},
        {"logo 0 -0\n", "logo", PictureSize{0, 0}, 1},
        // Sizes the drawing cannot use are bad lines like any other.
        {"logo 1.5 -2e1\n", "logo", std::nullopt, 0},
        {"logo INF 2\n", "logo", std::nullopt, 0},
        {"logo 2 -Infinity\n", "logo", std::nullopt, 0},
        {"logo nan 2\n", "logo", std::nullopt, 0},
        {"logo 1e40 2\n", "logo", std::nullopt, 0},  // rounds to infinity
        {"logo 1 2\nlogo nan 4\n", "logo", PictureSize{1, 2}, 1},
        {"\xEF\xBB\xBFlogo 1 2\n", "logo", PictureSize{1, 2}, 1},  // byte order mark
    };
    for (const Case& c : cases) {
        UiSizes sizes = parse_ui_sizes(c.text);
        EXPECT_EQ(sizes.size(), c.entries) << c.text;
        auto found = sizes.find(c.name);
        // This has to be an ASSERT: the lines below read through the iterator, which must not
        // happen when the name was not found.
        ASSERT_EQ(found != sizes.end(), c.expect.has_value()) << c.text;
        // Both sides agree that the name is not listed, so there is no size to compare.
        if (!c.expect) continue;
        EXPECT_TRUE(same(found->second.width, c.expect->width)) << c.text << " width " << found->second.width;
        EXPECT_TRUE(same(found->second.height, c.expect->height)) << c.text << " height " << found->second.height;
    }
}

// The number parser takes more than the sizes file does. Infinity and NaN are valid results here,
// and it is parse_ui_sizes that refuses such lines. Refusing them in parse_f32 would break this
// table, and accepting them in the sizes file would break the one above.
TEST(UiSizes, NumberSyntax) {
    struct Case {
        const char* word;
        // Empty when the word is not a number at all. A number out of range still has a value:
        // 1e40 is above the largest float, about 3.4e38, and becomes infinity, while 1e-60 is too
        // small for a float and becomes 0.
        std::optional<float> expect;
    } cases[] = {
        {"56", 56.0f},
        {"+56", 56.0f},
        {"-0.25", -0.25f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e2", 100.0f},
        {"1E+2", 100.0f},
        {"25e-2", 0.25f},
        {"007", 7.0f},
        {"1e40", kInf},
        {"-1e40", -kInf},
        {"1e-60", 0.0f},
        {"inf", kInf},
        {"+iNf", kInf},
        {"-INFINITY", -kInf},
        {"nan", NAN},
        {"NaN", NAN},
        {"", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {"12px", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(1)", std::nullopt},
        {"--1", std::nullopt},
        {"1_000", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<float> got = parse_f32(c.word);
        // An ASSERT again, since *c.expect is read below whenever a value came back and must then
        // exist.
        ASSERT_EQ(got.has_value(), c.expect.has_value()) << c.word;
        if (got) {
            EXPECT_TRUE(same(*got, *c.expect)) << c.word << " gave " << *got;
        }
    }
    // The value rounds to zero but must keep its minus sign. same() cannot see that, so the sign
    // bit is read directly.
    EXPECT_TRUE(std::signbit(*parse_f32("-1e-60")));
}
