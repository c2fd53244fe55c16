// The scenario runner against a stand-in target: its output lines, how it
// reads set-up, world lines and actions, and how expectations decide. The
// runs against the real module are the tests/scenarios/*.scn files.
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sim/scenario_runner.h"
#include "src/lib/log.h"
#include "src/platform/platform.h"

using namespace wk;
using namespace wk::sim;

namespace {

// Records what the runner asked of the game and answers from canned records.
class FakeTarget : public ScenarioTarget {
public:
    // Replaces the world on each start but leaves the events, log, files and canned records as
    // they are, so a test may fill those before the run. The set-up's data_files are not copied
    // into files: what a script sets before the start is checked in setup, what it writes later in
    // files.
    void start(const GameSetup& s) override {
        ++starts;
        setup = s;
        world_ = std::make_unique<World>(s.world);
    }
    // Needs start() first, as does frame(): world_ is null until then and is dereferenced
    // unchecked.
    World& world() override { return *world_; }
    void frame() override {
        world_->tick(kDefaultFrameTime);
        events.push_back("frame");
    }
    // Only notes the wait; unlike frame() it does not tick the world. The count is in nanoseconds,
    // cut down to whole milliseconds: 2.5 s is 2500000000 / 1000000 = 2500.
    void run_for(Duration d) override { events.push_back("wait " + std::to_string(d / 1000000) + "ms"); }
    // The flag here means up, while in async_key below it means down; swapping the two would turn
    // every recorded press around.
    void key(uint8_t vk, bool up) override { events.push_back((up ? "up " : "down ") + std::to_string(vk)); }
    void async_key(uint8_t vk, bool down) override {
        events.push_back("async " + std::to_string(vk) + (down ? " down" : " up"));
    }
    // Of the twelve bytes only the one at index 2 is recorded, so a change in the others would not
    // show in the events.
    void pad(int32_t r, std::array<uint8_t, 12> b) override {
        events.push_back("pad " + std::to_string(r) + " " + std::to_string(b[2]));
    }
    void unload() override { events.push_back("unload"); }
    void load_again() override { events.push_back("load"); }
    void restart_script() override { events.push_back("restart-script"); }
    void set_readiness(uint64_t v) override { events.push_back("readiness " + std::to_string(v)); }
    std::string game_folder() override { return "/games/vc"; }
    uint64_t game_base() override { return 0x7ff600000000; }
    void write_data_file(const std::string& n, std::string_view t) override { files[n] = std::string(t); }
    void remove_data_file(const std::string& n) override { files.erase(n); }
    void lock_data_file(const std::string& n, bool locked) override {
        events.push_back((locked ? "lock " : "unlock ") + n);
    }
    void hold_data_file(const std::string& n, bool held) override { events.push_back((held ? "hold " : "free ") + n); }
    // A name not in files gives nullopt, which is not the same as an empty file: that gives an
    // empty string.
    std::optional<std::string> read_data_file(const std::string& n) override {
        auto it = files.find(n);
        return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::vector<std::string> log_lines() override { return log; }
    std::vector<std::string> host_log() override { return host; }
    std::vector<DrawCall> draws() override { return drawn; }
    uint64_t block_input_calls() override { return 0; }
    std::vector<std::string> texture_paths() override { return {}; }
    std::vector<RecordedCall> calls() override { return recorded; }
    void clear_calls() override { recorded.clear(); }

    // Builds the line with the module's own formatter rather than by hand, so the log expectations
    // are tried on the form the module really writes. The time is fixed, in microseconds, which
    // keeps the lines the same from run to run.
    void add_log(log::Level level, const char* target, std::string_view message,
                 std::initializer_list<log::Field> fields = {}) {
        std::string line;
        log::format_line(line, 1797638400LL * 1000000 + 51200, level, target, message, fields);
        line.pop_back();  // the line feed
        log.push_back(line);
    }

    int starts = 0;
    GameSetup setup;
    std::vector<std::string> events, log, host;
    std::map<std::string, std::string> files;
    std::vector<DrawCall> drawn;
    std::vector<RecordedCall> recorded;

private:
    std::unique_ptr<World> world_;
};

// Runs a whole script on the target and returns what was printed. The target is not reset, so a
// second run on it sees the events and records of the first.
std::string run(FakeTarget& t, std::string_view text, ScenarioResult* result = nullptr) {
    std::ostringstream out;
    ScenarioResult r = run_scenario(text, t, out);
    if (result != nullptr) *result = r;
    return out.str();
}

TEST(ScenarioRunner, PrintsOneLinePerExpectationAndTheCounts) {
    FakeTarget t;
    t.host = {"Wardkeep: started (Wardkeep.log has the details)"};
    ScenarioResult r;
    std::string out = run(t,
                          "# a comment\n"
                          "expect host-log \"Wardkeep: started (Wardkeep.log has the details)\" count 1\n"
                          "\n"
                          "expect host-log \"something else\"   # trailing comment\n",
                          &r);
    // The script's line is echoed as written, trailing comment included, while comment lines and
    // blank ones print nothing. Without a count the expectation asks for at least one match.
    EXPECT_EQ(out,
              "PASS host-log \"Wardkeep: started (Wardkeep.log has the details)\" count 1\n"
              "FAIL host-log \"something else\"   # trailing comment: expected at least 1 such lines, saw 0\n"
              "1 passed, 1 failed\n");
    EXPECT_EQ(r.passed, 1u);
    EXPECT_EQ(r.failed, 1u);
}

// Every script has one line that cannot be read. All but the one whose file text never ends close
// with an expectation that would pass, as nothing was recorded: a runner that carried on would
// count 1 passed instead of 0.
TEST(ScenarioRunner, AnUnreadableLineFailsAndEndsTheRun) {
    const char* cases[] = {
        "frames 2\nfly away\nexpect no calls\n",
        "frames 2\nwait soon\nexpect no calls\n",
        "frames 2\npress NOSUCHKEY\nexpect no calls\n",
        "frames 2\nexpect calls NO_SUCH_NATIVE\nexpect no calls\n",
        "frames 2\nfile a.txt <<END\nnever ended\n",
        "frames 2\nimage none\nexpect no calls\n",  // set-up after the game started
        "frames 2\nexpect log \"unclosed\nexpect no calls\n",
    };
    for (const char* text : cases) {
        FakeTarget t;
        ScenarioResult r;
        std::string out = run(t, text, &r);
        EXPECT_EQ(r.passed, 0u) << text;
        EXPECT_EQ(r.failed, 1u) << text;
        // rfind with position 0 can match only at the start, so this asks whether the output
        // begins with the text.
        EXPECT_EQ(out.rfind("FAIL line ", 0), 0u) << out;
        EXPECT_NE(out.find("0 passed, 1 failed\n"), std::string::npos) << out;
    }
}

TEST(ScenarioRunner, SetUpLinesReachTheTargetWhenTheGameStarts) {
    FakeTarget t;
    // The lines before "frames 2" only gather the set-up; that line starts the game, and the file
    // line after it goes to the running target.
    run(t,
        "image stamp 0x1234 e_lfanew 5000\n"
        "image moved CREATE_GROUP TASK_FLEE_PED\n"
        "image wrong-hash IS_PED_A_PLAYER\n"
        "host missing spawnPed getPadState version 7\n"
        "file Wardkeep.ini <<END\n"
        "[keys]\n"
        "menu=F5\n"
        "END\n"
        "file bodyguards.txt missing\n"
        "world leave-frames 5 spawn-needs-load off\n"
        "frames 2\n"
        "file guard-posts.txt text \"0x1 1 2 3 4\"\n");
    EXPECT_EQ(t.starts, 1);
    // The lines below read through the optional, so the test must stop here if it is empty.
    ASSERT_TRUE(t.setup.image.has_value());
    EXPECT_EQ(t.setup.image->stamp, 0x1234u);
    EXPECT_EQ(t.setup.image->e_lfanew, 5000u);
    // Two natives on the moved line and one on the wrong-hash line: the three image lines add to
    // one image, and a later one does not replace the stamp of the first.
    EXPECT_EQ(t.setup.image->shapes.size(), 3u);
    EXPECT_EQ(t.setup.image->shapes[Native::CREATE_GROUP].kind, HandlerShape::Kind::Moved);
    EXPECT_EQ(t.setup.image->shapes[Native::IS_PED_A_PLAYER].kind, HandlerShape::Kind::WrongHash);
    EXPECT_EQ(t.setup.missing_exports, (std::set<std::string>{"spawnPed", "getPadState"}));
    EXPECT_EQ(t.setup.hook_version, 7u);
    // The text between the markers keeps the line feed of its last line; the END line itself is
    // not part of it.
    EXPECT_EQ(t.setup.data_files.at("Wardkeep.ini"), std::optional<std::string>("[keys]\nmenu=F5\n"));
    // A file set as missing has an entry without a value. With no entry at all, at() would throw.
    EXPECT_FALSE(t.setup.data_files.at("bodyguards.txt").has_value());
    EXPECT_EQ(t.setup.world.leave_vehicle_frames, 5u);
    EXPECT_FALSE(t.setup.world.spawn_requires_loaded);
    EXPECT_EQ(t.events, (std::vector<std::string>{"frame", "frame"}));
    EXPECT_EQ(t.files.at("guard-posts.txt"), "0x1 1 2 3 4");  // after the start: written at once

    // A start line begins the game without running a frame.
    FakeTarget none;
    run(none, "image none\nstart\n");
    EXPECT_FALSE(none.setup.image.has_value());
}

TEST(ScenarioRunner, FileBytesRepeatsAndLocks) {
    FakeTarget t;
    // The doubled backslashes leave the escapes for the runner to decode. The line "frames 1"
    // parts the set-up from the actions: c.txt is locked through the set-up before it, and
    // unlocked and held by calls on the target after it.
    run(t,
        "file a.txt text \"\\xEF\\xBB\\xBFmenu = T\\x0a\"\n"
        "file b.txt repeat 3 \"ab\\n\"\n"
        "file c.txt locked\n"
        "frames 1\n"
        "file c.txt unlocked\n"
        "file c.txt held\n"
        "file d.txt text \"pid {pid}\"\n");
    EXPECT_EQ(t.setup.data_files.at("a.txt"), std::optional<std::string>("\xEF\xBB\xBFmenu = T\n"));
    // The escape is decoded before the text is repeated, so three times "ab\n" makes nine bytes in
    // three lines.
    EXPECT_EQ(t.setup.data_files.at("b.txt"), std::optional<std::string>("ab\nab\nab\n"));
    EXPECT_EQ(t.setup.locked_files, (std::set<std::string>{"c.txt"}));
    EXPECT_EQ(t.events, (std::vector<std::string>{"frame", "unlock c.txt", "hold c.txt"}));
    EXPECT_EQ(t.files.at("d.txt"), "pid " + std::to_string(platform::current_process_id()));
}

TEST(ScenarioRunner, ActionsAndWorldLinesDriveTheTargetInOrder) {
    FakeTarget t;
    ScenarioResult r;
    // Ped, vehicle, enter, kill and remove lines work on the target's world and leave no event;
    // the keys, pad, wait and readiness lines show up in events.
    std::string out = run(t,
                          "ped guard model hire3 at 1 2 3 heading 90 health 150 relationship GANG armed 0x1B42DD9\n"
                          "vehicle car at 5 0 0 seats 2\n"
                          "tap F3\n"
                          "async RMB down\n"
                          "pad 1 41\n"
                          "wait 2.5s\n"
                          "readiness 0\n"
                          "enter guard car seat 1\n"
                          "expect ped guard alive health 150 in-vehicle car seat 1 armed relationship GANG\n"
                          "kill guard\n"
                          "expect ped guard dead\n"
                          "expect no ped guard alive\n"
                          "expect peds model hire3 dead count 1\n"
                          "remove guard\n"
                          "expect ped guard gone\n"
                          "expect ped player alive on-foot\n",
                          &r);
    EXPECT_EQ(r.failed, 0u) << out;
    EXPECT_EQ(r.passed, 6u);
    // A tap is a press and a release with a frame after each, so that the game sees both. F3 is
    // virtual key 0x72, or 114, and the right mouse button is 2.
    EXPECT_EQ(t.events, (std::vector<std::string>{"down 114", "frame", "up 114", "frame", "async 2 down", "pad 1 41",
                                                  "wait 2500ms", "readiness 0"}));
}

TEST(ScenarioRunner, LogExpectationsMatchLinesAsTheModuleWritesThem) {
    FakeTarget t;
    // The hook field is written with six digits, 0x000001. The second case below asks for eight
    // and must fail: fields are compared as text, not as numbers.
    t.add_log(log::Level::Info, log::kStartup, "wardkeep: loaded",
              {log::display("dir", "/games/vc"), log::hex("hook", 1, 6)});
    t.add_log(log::Level::Warn, log::kMods, "wardkeep: off: ViceHook found no game");
    // Blanks, quotes, an equals sign and a final backslash in one value: the field has to be
    // quoted and escaped in the line, and read back whole.
    t.add_log(log::Level::Info, log::kMods, "wardkeep", {log::text("words", "Say \"hi\" x=1\\")});
    t.add_log(log::Level::Info, log::kMods, "wardkeep", {log::text("words", "Bodyguard 1 of 7 hired")});
    struct Case {
        const char* line;
        bool pass;
    };
    // {game} stands for the target's game_folder(), and * takes any level, target, message or
    // field value. Four lines were added, hence count 4; two of them have the message "wardkeep"
    // with a words field, and those are the notices, hence count 2.
    const Case cases[] = {
        {"expect log INFO wardkeep \"wardkeep: loaded\" dir={game} hook=0x000001", true},
        {"expect log INFO wardkeep \"wardkeep: loaded\" hook=0x00000001", false},
        {"expect log * * \"wardkeep: loaded\" dir=* count 1", true},
        {"expect log WARN wardkeep::mods \"wardkeep: off: ViceHook found no game\"", true},
        {"expect log INFO wardkeep::mods \"wardkeep: off: ViceHook found no game\"", false},
        {"expect log-line \"WARN wardkeep::mods: wardkeep: off: ViceHook found no game\"", true},
        {"expect log-line \"INFO wardkeep: wardkeep: loaded dir={game} hook=0x000001\"", true},
        {"expect no log * * \"wardkeep: ready\"", true},
        {"expect log * * * count 4", true},
        {"expect notice \"Bodyguard 1 of 7 hired\"", true},
        {"expect notice \"Say \\\"hi\\\" x=1\\\\\"", true},
        {"expect log INFO wardkeep::mods wardkeep words=\"Say \\\"hi\\\" x=1\\\\\"", true},
        {"expect notice count 2", true},
        {"expect no notice \"Bodyguard down\"", true},
        {"expect notice \"Bodyguard down\"", false},
    };
    for (const Case& c : cases) {
        ScenarioResult r;
        std::string out = run(t, c.line, &r);
        // An unreadable line also counts as failed, so a case that should fail would pass for a
        // mere slip in its script; the output printed here tells the two apart.
        EXPECT_EQ(r.passed == 1 && r.failed == 0, c.pass) << c.line << "\n" << out;
    }
}

TEST(ScenarioRunner, CallFileAndDrawingExpectations) {
    FakeTarget t;
    // Started by hand because the player's handle, needed for the canned calls, comes from the
    // world.
    t.start(GameSetup{});
    EntityHandle player = t.world().player();
    RecordedCall health{Native::SET_ENTITY_HEALTH, 0, 7, {}};
    // A handle fills two slots, low half first, which puts the health in slot 2. In the cases
    // @player covers both slots but * only one, so "@player 400" and "* * 401" both test slot 2.
    health.slots[0] = player.lo, health.slots[1] = player.hi, health.slots[2] = 400;
    RecordedCall speed{Native::TASK_GO_TO_COORD_ANY_MEANS, 0, 10, {}};
    float one = 1.0f;
    // Copies the float's bits, 0x3F800000; a plain assignment would convert the value to the
    // integer 1. The line below writes the bits of -1.0 directly, the same with the sign bit set.
    std::memcpy(&speed.slots[4], &one, 4);
    speed.slots[9] = 0xBF800000;  // -1.0f
    t.recorded = {health, health, speed};
    t.files["bodyguards.txt"] = "0x338c29cb996d7d58 0 42\n";
    DrawCall text;
    text.kind = DrawCall::Kind::Text;
    text.text = "Guard post removed";
    // A default DrawCall counts as a rectangle, so there are two draws in all but one rect.
    t.drawn = {DrawCall{}, text};
    struct Case {
        const char* line;
        bool pass;
    };
    // The text and <<END forms compare the whole file, with its final line feed, while contains
    // looks for a part. An expectation that names no native, "expect no calls", is about all three
    // recorded calls.
    const Case cases[] = {
        {"expect calls SET_ENTITY_HEALTH count 2", true},
        {"expect calls SET_ENTITY_HEALTH args @player 400 count 2", true},
        {"expect calls SET_ENTITY_HEALTH args * * 401", false},
        {"expect calls TASK_GO_TO_COORD_ANY_MEANS args * * * * 1.0 * * * * -1.0", true},
        {"expect calls any count 3", true},
        {"expect no calls DELETE_PED", true},
        {"expect no calls", false},
        {"expect file bodyguards.txt text \"0x338c29cb996d7d58 0 42\\n\"", true},
        {"expect file bodyguards.txt <<END\n0x338c29cb996d7d58 0 42\nEND", true},
        {"expect file bodyguards.txt contains \"0 42\"", true},
        {"expect file guard-posts.txt missing", true},
        {"expect file bodyguards.txt missing", false},
        {"expect drawn \"Guard post removed\"", true},
        {"expect no drawn \"Guard post removed\"", false},
        {"expect draws 2", true},
        {"expect draws rect 1", true},
        {"expect no draws", false},
    };
    for (const Case& c : cases) {
        ScenarioResult r;
        std::string out = run(t, c.line, &r);
        EXPECT_EQ(r.passed == 1 && r.failed == 0, c.pass) << c.line << "\n" << out;
    }
}

TEST(ScenarioLog, SplitsLinesIntoLevelTargetMessageAndFields) {
    std::string line;
    // The message has colons of its own, so the parser must not take the last one for the end of
    // the target. The e value has a blank, an equals sign and quotes to try the splitting of
    // fields.
    log::format_line(line, 1797638400LL * 1000000, log::Level::Info, log::kPeople, "mod menu: guard post: walking back",
                     {log::uinteger("post", 2), log::f32("off", 1.2f), log::text("e", "a b=\"c\"")});
    line.pop_back();
    std::optional<LogLine> l = parse_log_line(line);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->timestamp, "2026-12-19T00:00:00.000000Z");
    EXPECT_EQ(l->level, "INFO");
    EXPECT_EQ(l->target, "wardkeep::mods::people");
    EXPECT_EQ(l->message, "mod menu: guard post: walking back");
    ASSERT_EQ(l->fields.size(), 3u);
    EXPECT_EQ(*l->field("post"), "2");
    // The float is written as the double it widens to, with the digits that 1.2f really holds, not
    // as 1.2.
    EXPECT_EQ(*l->field("off"), "1.2000000476837158");
    // field() gives the value as it stands in the line, still quoted and escaped; unquote()
    // restores the text.
    EXPECT_EQ(unquote(*l->field("e")), "a b=\"c\"");
    EXPECT_FALSE(parse_log_line("not a log line").has_value());
}

TEST(ScenarioTokens, QuotedRunsKeepTheirBlanks) {
    std::vector<scn::Token> t = scn::tokenize("expect log  \"a \\\"b\\\"\" words=\"x y\" # not this");
    // The double blank makes no empty token and the comment is dropped, leaving expect, log, the
    // quoted text and the words pair.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[2].text, "a \"b\"");
    EXPECT_TRUE(t[2].quoted);
    EXPECT_EQ(t[3].text, "words=x y");
    // Quotes inside a word are taken off too, but only a word that is quoted from its start is
    // marked as quoted.
    EXPECT_FALSE(t[3].quoted);
}

TEST(ScenarioTokens, EscapesInQuotes) {
    // The raw strings hold the words just as a script would. In the second, the escaped backslash
    // comes first, so the r after it is a plain letter. The last needs its length given, since a
    // string built from the pointer alone would end at the zero byte.
    const std::pair<const char*, std::string> cases[] = {
        {R"("a\"b")", "a\"b"},
        {R"("a\\r")", "a\\r"},
        {R"("a\nb\tc")", "a\nb\tc"},
        {R"("\x00\xfF")", std::string("\x00\xff", 2)},
    };
    for (const auto& [word, text] : cases) {
        std::vector<scn::Token> t = scn::tokenize(word);
        ASSERT_EQ(t.size(), 1u) << word;
        EXPECT_EQ(t[0].text, text) << word;
    }
}

// A backslash before any other letter is a slip, not that letter: the run
// stops at that line and says what it saw.
TEST(ScenarioRunner, AnUnknownEscapeFailsWithItsLineNumber) {
    // Here each escape is two characters, a backslash and what follows it, not the control
    // character.
    for (const char* escape : {"\\r", "\\a", "\\0", "\\ "}) {
        FakeTarget t;
        ScenarioResult r;
        const std::string bad = std::string("expect drawn \"x") + escape + "y\"";
        // The comment line is counted too, which makes the bad line number 3. The expectation
        // after it would pass if the run went on.
        std::string out = run(t, "frames 2\n# text\n" + bad + "\nexpect no calls\n", &r);
        EXPECT_EQ(r.failed, 1u) << out;
        EXPECT_EQ(r.passed, 0u) << out;
        EXPECT_EQ(out.rfind("FAIL line 3 (" + bad + "): expected one of the escapes", 0), 0u) << out;
        // The line feed straight after the escape shows that the message quotes just those two
        // characters, not the rest of the word.
        EXPECT_NE(out.find(std::string("saw ") + escape + "\n"), std::string::npos) << out;
    }
}

}  // namespace
