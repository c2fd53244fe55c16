// The log line format, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/lib/log.h"

using namespace wk;
using log::Level;

namespace {

// 2026-12-19T02:13:47.051200Z
constexpr int64_t kStamp = 1797646427051200;

// Formats with the fixed kStamp, so the expected text can include the timestamp.
std::string line(Level level, const char* target, std::string_view message, std::initializer_list<log::Field> f) {
    std::string out;
    log::format_line(out, kStamp, level, target, message, f);
    return out;
}

// The sink stays installed for the rest of the process, so it reaches the current test's vector
// through this pointer. A test must set it before anything is logged, as capture uses it without a
// null check.
std::vector<std::string>* g_lines = nullptr;
bool capture(void*, const char* data, size_t len) {
    // Copies the bytes, timestamp and newline included.
    g_lines->emplace_back(data, len);
    return true;
}

}  // namespace

// Level names are padded to five characters, so INFO and WARN follow the timestamp after two
// blanks and ERROR after one. Nothing follows the message when there are no fields.
TEST(LogFormat, LinesAsWritten) {
    struct Case {
        std::string got;
        std::string want;
    };
    const std::string path = "D:\\Games\\scripts";
    // display writes a value bare, so the path keeps its single backslashes, while text quotes and
    // escapes it. The last argument of hex is the least number of digits: 0xA with 8 gives
    // 0x0000000a. A float is widened to double before printing, so 1.2f shows as
    // 1.2000000476837158, and a whole number keeps its .0.
    Case cases[] = {
        {line(Level::Info, log::kStartup, "wardkeep: loaded", {log::display("dir", path), log::hex("hook", 1, 6)}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep: wardkeep: loaded dir=D:\\Games\\scripts hook=0x000001\n"},
        {line(Level::Warn, log::kMods, "wardkeep: off: ViceHook found no game", {}),
         "2026-12-19T02:13:47.051200Z  WARN wardkeep::mods: wardkeep: off: ViceHook found no game\n"},
        {line(Level::Error, log::kMods, "wardkeep: failed; off for this run", {}),
         "2026-12-19T02:13:47.051200Z ERROR wardkeep::mods: wardkeep: failed; off for this run\n"},
        // Text values are quoted with backslashes, quotes and control characters escaped.
        {line(Level::Info, log::kMods, "wardkeep", {log::text("words", "a \"b\" C:\\x\nnext\ttab")}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep::mods: wardkeep words=\"a \\\"b\\\" C:\\\\x\\nnext\\ttab\"\n"},
        {line(Level::Info, log::kPeople, "mod menu: guard post: walking back",
              {log::uinteger("post", 3), log::f32("off", 35.0f)}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep::mods::people: mod menu: guard post: walking back post=3 "
         "off=35.0\n"},
        {line(Level::Info, log::kPeople, "x", {log::f32("off", 1.2f), log::f32("z", -0.5f), log::f32("big", 1e20f)}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep::mods::people: x off=1.2000000476837158 z=-0.5 "
         "big=100000002004087730000.0\n"},
        {line(Level::Info, log::kPeople, "mod menu: ped spawn",
              {log::hex("model", 0x338C29CB996D7D58, 16), log::boolean("made", true), log::boolean("no", false)}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep::mods::people: mod menu: ped spawn model=0x338c29cb996d7d58 "
         "made=true no=false\n"},
        {line(Level::Info, log::kPeople, "n", {log::integer("neg", -7), log::hex("side", 0xA, 8), log::hex("base", 0, 1)}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep::mods::people: n neg=-7 side=0x0000000a base=0x0\n"},
        {line(Level::Info, log::kKeys, "keys", {log::display("keys", "Keys { menu: 114 }")}),
         "2026-12-19T02:13:47.051200Z  INFO wardkeep::keys: keys keys=Keys { menu: 114 }\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(LogFormat, TimestampIsUtcWithMicroseconds) {
    std::string out;
    log::format_line(out, 0, Level::Info, "t", "m", {});
    EXPECT_EQ(out, "1970-01-01T00:00:00.000000Z  INFO t: m\n");
    // 951782400 seconds are 11016 whole days, which end on 29 February 2000; the 7 left over fills
    // the six-digit fraction as 000007. The string still holds the first line, so the exact match
    // also shows that format_line replaces its content.
    log::format_line(out, 951782400000007, Level::Info, "t", "m", {});  // a leap day
    EXPECT_EQ(out, "2000-02-29T00:00:00.000007Z  INFO t: m\n");
}

// Needs a process without a sink: the first install would otherwise return false and stop the
// test.
TEST(LogSink, EventsBeforeTheSinkAreDroppedAndLaterOnesWrittenWhole) {
    std::vector<std::string> lines;
    g_lines = &lines;
    EXPECT_FALSE(log::enabled(Level::Info));
    log::info(log::kStartup, "dropped");
    ASSERT_TRUE(log::install_sink(capture, nullptr));
    EXPECT_FALSE(log::install_sink(capture, nullptr));  // one sink per process
    EXPECT_TRUE(log::enabled(Level::Info));
    EXPECT_FALSE(log::enabled(Level::Debug));
    log::event(Level::Debug, log::kStartup, "never written");
    log::info(log::kStartup, "kept", {log::uinteger("n", 1)});
    // One line out of three events: the one before the sink and the Debug one left nothing.
    ASSERT_EQ(lines.size(), 1u);
    // Searches for the part after the timestamp, because the real time is not known here.
    EXPECT_NE(lines[0].find("  INFO wardkeep: kept n=1\n"), std::string::npos);
}

TEST(LogSink, FaultEventsAreTheSameLinesAndTooLongOnesAreDropped) {
    std::vector<std::string> lines;
    g_lines = &lines;
    // Leaves no trace; the count of one further down would be two if it did.
    log::fault_event(Level::Error, log::kMods, "before the sink");
    ASSERT_TRUE(log::install_sink(capture, nullptr));

    const std::string path = "C:\\x";
    // A named initializer_list keeps its array alive as long as itself, so both writers below can
    // be given the same fields.
    const std::initializer_list<log::Field> fields = {log::text("e", path), log::f32("off", 1.2f),
                                                      log::integer("n", -3), log::hex("h", 10, 4)};
    log::fault_event(Level::Warn, log::kMods, "wardkeep: off: the game check failed", fields);
    ASSERT_EQ(lines.size(), 1u);
    std::string want;
    // Any stamp will do, since the first 27 characters are cut from both lines before they are
    // compared.
    log::format_line(want, 0, Level::Warn, log::kMods, "wardkeep: off: the game check failed", fields);
    // Everything after the timestamp is the same as the ordinary line's.
    EXPECT_EQ(lines[0].substr(27), want.substr(27));

    // One that fills the fixed line exactly is written; one byte more is dropped.
    std::string fits(1024 - std::string("2026-12-19T02:13:47.051200Z ERROR wardkeep::mods: \n").size(), 'x');
    // The frame around the message takes 51 bytes with the newline, so 973 letters make a line of
    // exactly 1024.
    log::fault_event(Level::Error, log::kMods, fits);
    // At 1025 bytes the event is dropped whole, not cut to fit, so the count below stays at two.
    log::fault_event(Level::Error, log::kMods, fits + "x");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 1024u);
}
