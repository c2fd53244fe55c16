// Text files saved as UTF-16 with a byte order mark: decoded to UTF-8 in any
// pieces, a unit that is no character spoiling only its own line, and the
// save files, the key file and the sizes file read as their UTF-8 would be.
#include "src/lib/utf16_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "sim/sim_platform.h"
#include "src/draw/ui_sizes.h"
#include "src/keys/key_file.h"
#include "src/lib/module_folder.h"
#include "src/lib/text_file.h"
#include "src/mods/people/save_files.h"
#include "src/platform/platform.h"

using namespace wk;

namespace {

// UTF-16 code units as bytes in the given order, after the mark.
std::string utf16(std::u16string units, bool big, bool mark = true) {
    // The mark goes in as an ordinary unit, so the loop below gives it the chosen byte order: FF
    // FE for little-endian, FE FF for big-endian.
    if (mark) units.insert(units.begin(), u'\xFEFF');
    std::string out;
    for (char16_t u : units) {
        // U+20AC splits into 20 and AC, written as 20 AC when big and AC 20 when little.
        char hi = char(u >> 8), lo = char(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

TEST(Utf16Text, Decoding) {
    struct Case {
        const char* what;
        // A unit that is no character, or half a unit at the end, decodes to the byte FF. That
        // byte is never valid in UTF-8, so the later check by line rejects just the line it stands
        // in.
        std::string bytes;
        std::optional<std::string> utf8;  // empty: not UTF-16
    } cases[] = {
        {"little-endian", utf16(u"a 1\n", false), "a 1\n"},
        {"big-endian", utf16(u"a 1\n", true), "a 1\n"},
        {"two and three byte characters", utf16(u"\u00e9\u20ac", false), "\xC3\xA9\xE2\x82\xAC"},
        {"a surrogate pair", utf16(u"\U0001F600", true), "\xF0\x9F\x98\x80"},
        {"a lone high surrogate before a line feed", utf16(u"a\xD800\nb", false), "a\xFF\nb"},
        {"a lone low surrogate", utf16(u"a\xDC00z", true), "a\xFFz"},
        {"a high surrogate at the end", utf16(u"a\xD83D", false), "a\xFF"},
        {"an odd last byte", utf16(u"ab", false) + "c", "ab\xFF"},
        {"a mark further on is a character",
         utf16(u"a\n\xFEFF"
               u"b",
               false),
         "a\n\xEF\xBB\xBF"
         "b"},
        {"only the mark", utf16(u"", true), ""},
        {"no mark", std::string("a 1\n"), std::nullopt},
        {"UTF-16 without a mark is not guessed", utf16(u"a", false, false), std::nullopt},
        {"one byte", std::string("\xFF"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The preset text shows that a refused input leaves the output alone, which an empty
        // string could not tell from a cleared one.
        std::string out = "untouched";
        EXPECT_EQ(decode_utf16_file(c.bytes, out), c.utf8.has_value()) << c.what;
        EXPECT_EQ(out, c.utf8.value_or("untouched")) << c.what;
    }
}

struct Utf16Files : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char tmpl[] = "/tmp/wk-utf16-XXXXXX";
        folder = mkdtemp(tmpl);
        set_module_folder(folder);
        platform::create_folders(folder + "/Wardkeep");
        // The faults are shared by the whole process, so a read size set by an earlier test has to
        // be removed here.
        sim::set_file_faults({});
    }
    // Save files live in the Wardkeep folder below the module's folder, which SetUp has to create
    // before a test writes there.
    std::string local(const std::string& name) { return folder + "/Wardkeep/" + name; }
};

// The lines a file gives, read from the disk in pieces of every size.
TEST_F(Utf16Files, PiecesOfAnySizeGiveTheSameLines) {
    // Holds what a cut can damage: a CR LF, a surrogate pair, a lone surrogate and a last line
    // without a line feed.
    const std::string bytes = utf16(u"0x1f 1 2 3 4 0\r\n\u00e9 \U0001F600\nbad \xDC00 line\nlast", true);
    std::string whole;
    ASSERT_TRUE(decode_utf16_file(bytes, whole));
    std::vector<std::pair<std::string, bool>> want;
    for_each_line(whole, SIZE_MAX, [&](const TextLine& l) { want.push_back({std::string(l.text), l.utf8}); });
    // The last line counts although no line feed ends it. The check is fatal because want[2] and
    // want[3] are read next.
    ASSERT_EQ(want.size(), 4u);
    EXPECT_FALSE(want[2].second) << "the lone surrogate spoils its line";
    EXPECT_TRUE(want[3].second);
    platform::write_file(local("f.txt"), bytes);
    // The file is 74 bytes: 37 units with the mark. Odd sizes cut units in half, size 2 parts the
    // surrogate pair, and 65536 takes everything in one read.
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(65536)}) {
        sim::FileFaults faults;
        faults.read_piece = piece;
        sim::set_file_faults(faults);
        std::vector<std::pair<std::string, bool>> got;
        read_text_lines(local("f.txt"), SIZE_MAX, [&](const TextLine& l) {
            got.push_back({std::string(l.text), l.utf8});
        });
        // The UTF-8 flag is compared along with the text, so a cut must neither spoil a good line
        // nor mend the bad one.
        EXPECT_EQ(got, want) << "pieces of " << piece;
    }
}

TEST_F(Utf16Files, SaveFilesReadAsTheirUtf8AndAreWrittenBackInUtf8) {
    const std::u16string posts = u"0x1f 1.00 2.00 3.00 4.000 0\r\n0x2f 5.00 6.00 7.00 8.000 1\r\n";
    const std::u16string hires = u"0x1f 0\n0x2f 1 \xD800 7\n0x3f 2\n";  // the middle line is spoilt
    for (bool big : {false, true}) {
        // Written anew in each round, because the save at the end of the round before left this
        // file in UTF-8.
        platform::write_file(local("guard-posts.txt"), utf16(posts, big));
        platform::write_file(local("bodyguards.txt"), utf16(hires, big));
        People people;
        EXPECT_EQ(load_posts(people), parse_posts("0x1f 1 2 3 4 0\n0x2f 5 6 7 8 1\n")) << big;
        // The spoilt middle line is dropped whole, and the lines on either side of it are still
        // read.
        EXPECT_EQ(load_hires(people), parse_hires("0x1f 0\n0x3f 2\n")) << big;
        save_posts(people);
        // The first save already changes the encoding: the file now holds plain UTF-8 in the
        // program's own format, without the mark.
        EXPECT_EQ(platform::read_file(local("guard-posts.txt")), format_posts(*people.posts)) << big;
    }
}

TEST(Utf16KeyFile, ReadAsItsUtf8) {
    for (bool big : {false, true}) {
        KeysResult r = parse_keys(utf16(u"; \u00e9t\u00e9\r\nstay = Y\r\nfollow = \xDC00\r\nweapon = U\r\n", big));
        EXPECT_EQ(r.keys.code[size_t(KeyAction::stay)], 'Y') << big;
        EXPECT_EQ(r.keys.code[size_t(KeyAction::weapon)], 'U') << big;
        // The follow line holds a lone surrogate and is ignored, so the action keeps 0x47, the
        // letter G, which this file never names. The weapon line after it still takes effect.
        EXPECT_EQ(r.keys.code[size_t(KeyAction::follow)], 0x47) << big;
        // The accented comment line is valid text and must not be counted.
        EXPECT_EQ(r.not_utf8_lines, 1u) << "only the line of the lone surrogate";
    }
}

TEST_F(Utf16Files, SizesFileReadAsItsUtf8) {
    for (bool big : {false, true}) {
        platform::write_file(local("sizes.txt"), utf16(u"logo 360 56\r\nbanner 460 160\r\n", big));
        UiSizes sizes = load_ui_sizes(local("sizes.txt"));
        ASSERT_EQ(sizes.size(), 2u) << big;
        // The banner is on the second line, so this also shows that reading goes on past the first
        // CR LF.
        EXPECT_EQ(sizes.find("banner")->second.height, 160.0f);
    }
}

}  // namespace
