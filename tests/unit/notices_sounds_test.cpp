// The notice slot (4 s of visibility, logged when posted) and the sound cache
// (one read per name, played from memory that never moves).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_platform.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/mods/notices.h"
#include "src/mods/sounds.h"
#include "src/platform/platform.h"
#include "tests/unit/wav_fixture.h"

using namespace wk;

namespace {

std::vector<std::string> g_lines;
bool capture(void*, const char* data, size_t len) {
    g_lines.emplace_back(data, len);
    return true;
}

TimePoint at_ms(int64_t v) { return TimePoint{ms(v)}; }

// --- notices -------------------------------------------------------------------------

TEST(Notices, VisibleForFourWholeSecondsFromTheLastPost) {
    sim::set_now(at_ms(1000));
    EXPECT_EQ(current_notice(), std::nullopt);  // nothing posted yet

    post_notice("Bodyguard 1 of 7 hired");
    sim::set_now(at_ms(1000 + 3999));
    EXPECT_EQ(current_notice(), "Bodyguard 1 of 7 hired");
    sim::set_now(at_ms(1000 + 4000));
    EXPECT_EQ(current_notice(), std::nullopt);

    // Two in the same frame: the second replaces the first and has its own 4 s.
    sim::set_now(at_ms(10000));
    post_notice("Next to hire: Bouncer");
    post_notice(std::string("No bodyguards"));
    EXPECT_EQ(current_notice(), "No bodyguards");
    sim::set_now(at_ms(13900));
    EXPECT_EQ(current_notice(), "No bodyguards");

    // The same text again restarts the clock.
    post_notice("No bodyguards");
    sim::set_now(at_ms(17800));
    EXPECT_EQ(current_notice(), "No bodyguards");
    sim::set_now(at_ms(17900));
    EXPECT_EQ(current_notice(), std::nullopt);

    // An empty text is a notice like any other.
    post_notice("");
    EXPECT_EQ(current_notice(), "");
}

TEST(Notices, EveryPostIsLoggedAsItsWords) {
    ASSERT_TRUE(log::install_sink(capture, nullptr));
    g_lines.clear();
    post_notice(std::string_view("Guard post \"A\" removed"));
    ASSERT_EQ(g_lines.size(), 1u);
    const std::string tail = " INFO wardkeep::mods: wardkeep words=\"Guard post \\\"A\\\" removed\"\n";
    ASSERT_GE(g_lines[0].size(), tail.size());
    EXPECT_EQ(g_lines[0].substr(g_lines[0].size() - tail.size()), tail);
}

// --- sounds ----------------------------------------------------------------------------

struct Sounds : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char tmpl[] = "/tmp/wk-sound-XXXXXX";
        folder = mkdtemp(tmpl);
        set_module_folder(folder);
        platform::create_folders(folder + "/Wardkeep/sounds");
    }
    std::string path(const std::string& name) { return folder + "/Wardkeep/sounds/" + name + ".wav"; }
    void put(const std::string& name, const std::string& bytes) { platform::write_file(path(name), bytes); }
};

TEST_F(Sounds, ReadOnceAndPlayedFromMemoryWithFlags7) {
    const std::string wav = test::make_wav("open");
    put("open", wav);
    play_sound("open");
    put("open", "changed on disk");  // not noticed during the run
    play_sound("open");

    EXPECT_EQ(sim::file_reads(path("open")), 1u);
    std::vector<sim::SoundPlay> plays = sim::sound_plays();
    ASSERT_EQ(plays.size(), 2u);
    for (const sim::SoundPlay& p : plays) {
        EXPECT_EQ(p.flags, 7u);
        EXPECT_EQ(std::memcmp(p.data, wav.data(), wav.size()), 0);
    }
    EXPECT_EQ(plays[0].data, plays[1].data);
}

TEST_F(Sounds, MissingOrEmptyFileStaysSilentAndIsNotLookedForAgain) {
    put("open", "");  // 0 bytes
    for (int i = 0; i < 3; ++i) {
        play_sound("move");  // no such file
        play_sound("open");
    }
    EXPECT_TRUE(sim::sound_plays().empty());
    EXPECT_EQ(sim::file_reads(path("move")), 1u);
    EXPECT_EQ(sim::file_reads(path("open")), 1u);

    // A file that appears later is not noticed either.
    put("move", "RIFF");
    play_sound("move");
    EXPECT_TRUE(sim::sound_plays().empty());
}

TEST_F(Sounds, BuffersStayPutWhileTheCacheGrows) {
    const std::string open = test::make_wav("open");
    put("open", open);
    play_sound("open");
    for (int i = 0; i < 200; ++i) {
        std::string name = "extra" + std::to_string(i);
        put(name, test::make_wav(std::string(size_t(i + 1), 'x')));
        play_sound(name);
    }
    play_sound("open");
    std::vector<sim::SoundPlay> plays = sim::sound_plays();
    ASSERT_EQ(plays.size(), 202u);
    EXPECT_EQ(plays.front().data, plays.back().data);
    EXPECT_EQ(std::memcmp(plays.back().data, open.data(), open.size()), 0);
}

// Only an image whose every chunk lies within the bytes read goes to the
// system; the rest stays silent like a missing file.
TEST_F(Sounds, WavesThatDoNotFitTheirBytesStaySilent) {
    const std::string good = test::make_wav("abc");  // odd data: a pad byte follows
    std::string riff_too_long = good;
    riff_too_long[4] = char(riff_too_long[4] + 2);
    std::string data_too_long = good;
    data_too_long[40] = char(data_too_long[40] + 2);  // one more would only take the pad byte
    std::string no_data = good.substr(0, 36);
    no_data[4] = 28;
    std::string short_format = good;
    short_format[16] = 14;  // "fmt " of 14 bytes: the rest is read as the next chunk
    struct Case {
        const char* what;
        std::string bytes;
        bool plays;
    } cases[] = {
        {"whole", good, true},
        {"trailing bytes after the RIFF", good + "junk", true},
        {"last pad byte missing", good.substr(0, good.size() - 1).replace(4, 1, 1, char(good[4] - 1)), true},
        {"cut short", good.substr(0, good.size() - 2), false},
        {"RIFF size past the end", riff_too_long, false},
        {"data size past the end", data_too_long, false},
        {"no data chunk", no_data, false},
        {"format too short", short_format, false},
        {"odd chunk, its pad byte, then the data",
         test::wav_of({{"fmt ", test::kPcmFormat}, {"LIST", "odd"}, {"data", "ab"}}), true},
        {"fmt of 14 bytes, all there", test::wav_of({{"fmt ", test::kPcmFormat.substr(0, 14)}, {"data", "ab"}}), false},
        {"not WAVE", std::string(good).replace(8, 4, "AVI "), false},
        {"RIFF header only", good.substr(0, 12).replace(4, 1, 1, char(4)), false},
        {"11 bytes", good.substr(0, 11), false},
    };
    for (const Case& c : cases) EXPECT_EQ(wav_fits(c.bytes), c.plays) << c.what;
    for (size_t i = 0; i < std::size(cases); ++i) put("s" + std::to_string(i), cases[i].bytes);
    size_t expected = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        play_sound("s" + std::to_string(i));
        expected += cases[i].plays;
    }
    EXPECT_EQ(sim::sound_plays().size(), expected);
}

}  // namespace
