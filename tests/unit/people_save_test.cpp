// The save files: field syntax, line formats, whole files, writing with exact
// decimals, the lazy load, and saves that cannot lose the old file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "sim/sim_platform.h"
#include "src/lib/log.h"
#include "src/lib/module_folder.h"
#include "src/mods/people/save_files.h"
#include "src/platform/platform.h"
#include "tests/unit/save_choice_rows.h"

using namespace wk;

namespace {

constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();

// --- field syntax ------------------------------------------------------------------

TEST(SaveFields, Hexadecimal) {
    struct Case {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"1f", 0x1f},
        {"0x1f", 0x1f},
        {"0x0x1f", 0x1f},  // every leading "0x" goes
        {"0x0x0x0", 0},
        {"1F", 0x1f},
        {"0xABCdef", 0xabcdef},
        {"+1f", 0x1f},
        {"0x+1f", 0x1f},
        {"ffffffffffffffff", kMax64},
        {"00000000000000000000001", 1},  // leading zeros do not overflow
        {"0X1f", std::nullopt},          // upper-case X is not a prefix
        {"0x", std::nullopt},
        {"0x0x", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1f", std::nullopt},
        {"+0x1f", std::nullopt},
        {"++1", std::nullopt},
        {"1g", std::nullopt},
        {"10000000000000000", std::nullopt},  // 65 bits
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex(c.text), c.value) << c.text;
}

TEST(SaveFields, UnsignedDecimal) {
    struct Case {
        const char* text;
        std::optional<uint64_t> u64;
        std::optional<uint32_t> u32;
    } cases[] = {
        {"0", 0, 0},
        {"+7", 7, 7},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", 4294967296u, std::nullopt},
        {"18446744073709551615", kMax64, std::nullopt},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"0x1", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_u64(c.text), c.u64) << c.text;
        EXPECT_EQ(parse_u32(c.text), c.u32) << c.text;
    }
}

TEST(SaveFields, Float) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"1.5", 1.5f},
        {"-2", -2.0f},
        {"+3.", 3.0f},
        {".5", 0.5f},
        {"-.25", -0.25f},
        {"1e3", 1000.0f},
        {"1E-2", 0.01f},
        {"2.5e+1", 25.0f},
        {"0.1", 0.1f},              // nearest float, not a double narrowed twice
        {"16777217", 16777216.0f},  // rounds to the nearest float
        {"inf", inf},
        {"-Infinity", -inf},
        {"INF", inf},
        {"1e50", inf},
        {"-1e50", -inf},
        {"1e-50", 0.0f},
        {"0.000000000000000000000000000000000000000000000000001e60", 1e9f},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"0x1p3", std::nullopt},
        {"1.5f", std::nullopt},
        {"1,5", std::nullopt},
        {"+-1", std::nullopt},
        {"infinit", std::nullopt},
        {"nan(1)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_f32(c.text), c.value) << c.text;
    for (const char* nan : {"nan", "NaN", "-nan", "+NAN"}) {
        std::optional<float> v = parse_f32(nan);
        ASSERT_TRUE(v.has_value()) << nan;
        EXPECT_TRUE(std::isnan(*v)) << nan;
    }
}

TEST(SaveFields, AnyWhiteSpaceSeparates) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_fields("  a\tb \x0b c\x0c\r"), (V{"a", "b", "c"}));
    // no-break space, ideographic space, line separator, next line
    EXPECT_EQ(split_fields("a\u00a0b\u3000c\u2028d\u0085e"), (V{"a", "b", "c", "d", "e"}));
    // Other non-ASCII characters belong to the field.
    EXPECT_EQ(split_fields("\u00e9t\u00e9 x"), (V{"\u00e9t\u00e9", "x"}));
    EXPECT_TRUE(split_fields(" \t ").empty());
}

TEST(SaveFields, FirstFieldsOnly) {
    std::string_view f[3];
    EXPECT_EQ(first_fields(" a  b\tc d e", f, 3), 3u);
    EXPECT_EQ(f[2], "c");
    EXPECT_EQ(first_fields("a", f, 3), 1u);
    EXPECT_EQ(end_of_fields("a b c", 2), 3u);
    EXPECT_EQ(end_of_fields("a b", 2), std::string_view::npos) << "b may go on in the next piece";
    // A wide space cut by the end of the text decides nothing yet.
    EXPECT_EQ(end_of_fields("a \xE3\x80", 1), 1u);
    EXPECT_EQ(end_of_fields("ab\xE3\x80", 1), std::string_view::npos);
}

// The first two fields of a kept line, one blank between.
std::string two_fields(std::string_view line) {
    std::vector<std::string_view> f = split_fields(line);
    std::string out;
    for (size_t i = 0; i < f.size() && i < 2; ++i) out += (i ? " " : "") + std::string(f[i]);
    return out;
}

// The line reader gives the same lines however the text is cut into pieces.
TEST(SaveFields, LinesInAnyPieces) {
    const std::string text = std::string(kByteOrderMark) + "a b c d\r\n\n" + std::string(3000, 'x') + " y z\n" +
                             "p \xE3\x80\x80 q r s " + std::string(5000, 'w') + "\n\xff bad\nlast";
    std::vector<std::string> want = {"a b", "", std::string(3000, 'x') + " y", "p q", "\xff bad", "last"};
    std::vector<bool> utf8 = {true, true, true, true, false, true};
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(4096), text.size()}) {
        LineReader reader;
        reader.fields = 2;
        std::vector<std::string> got;
        std::vector<bool> got_utf8;
        TextLine line;
        for (size_t at = 0; at < text.size(); at += piece) {
            std::string_view rest = std::string_view(text).substr(at, piece);
            while (next_line(reader, rest, line)) got.push_back(two_fields(line.text)), got_utf8.push_back(line.utf8);
        }
        if (last_line(reader, line)) got.push_back(two_fields(line.text)), got_utf8.push_back(line.utf8);
        EXPECT_EQ(got, want) << "pieces of " << piece;
        EXPECT_EQ(got_utf8, utf8) << "pieces of " << piece;
    }
}

TEST(SaveFields, Lines) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines("a\r\nb\nc"), (V{"a", "b", "c"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(split_lines("a\rb\n"), (V{"a\rb"}));  // only a CR right before LF goes
    EXPECT_TRUE(split_lines("").empty());
}

// --- lines -----------------------------------------------------------------------------

TEST(SaveLines, GuardPost) {
    struct Case {
        const char* line;
        std::optional<GuardPost> post;
    } cases[] = {
        {"0x00000000000000ab 1.50 -2.25 30.00 90.500 2", GuardPost{{1.5f, -2.25f, 30.0f}, 0xab, 2, 90.5f}},
        {"  ab\t1.5 -2.25 30 90.5 2 extra fields  ", GuardPost{{1.5f, -2.25f, 30.0f}, 0xab, 2, 90.5f}},
        {"0x0x1f 1 2 3 4", GuardPost{{1, 2, 3}, 0x1f, 1, 4}},  // five fields: loadout 1
        {"1F 1 2 3 4 x", GuardPost{{1, 2, 3}, 0x1f, 1, 4}},    // bad loadout: 1
        {"1F 1 2 3 4 -3", GuardPost{{1, 2, 3}, 0x1f, 1, 4}},
        {"1f 1 2 3 4 9", GuardPost{{1, 2, 3}, 0x1f, 9, 4}},  // kept as read; 9 means 3 when used
        {"0X1f 1 2 3 4 0", std::nullopt},                    // upper-case X
        {"1f 1 2 3", std::nullopt},                          // four fields
        {"1f 1 2 z 4 0", std::nullopt},
        {"1f 1 2 3 0x4 0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_post_line(c.line), c.post) << c.line;
}

TEST(SaveLines, HireRecord) {
    struct Case {
        const char* line;
        std::optional<HireRecord> hire;
    } cases[] = {
        {"0x338c29cb996d7d58 0 4242 0000000000000001 00000000000000ab",
         HireRecord{{1, 0xab}, 0x338c29cb996d7d58, 0, 4242}},
        {"1f 3", HireRecord{{0, 0}, 0x1f, 3, 0}},                  // two fields: no pid, no ped
        {"1f +3 x 0x0x10 -1", HireRecord{{0x10, 0}, 0x1f, 3, 0}},  // bad optional fields read as 0
        {"1f 3 4294967296 1 2", HireRecord{{1, 2}, 0x1f, 3, 0}},   // pid over 32 bits
        {"1f", std::nullopt},
        {"1f x 1 1 1", std::nullopt},
        {"0X1f 3", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hire_line(c.line), c.hire) << c.line;
}

TEST(SaveLines, WholeFileSkipsBadLinesOnly) {
    const std::string lf = "1 2\nbad\n\n3 4\n5 6";  // the last line has no line feed
    const std::string crlf = "1 2\r\nbad\r\n\r\n3 4\r\n5 6";
    std::vector<HireRecord> want = {{{}, 1, 2, 0}, {{}, 3, 4, 0}, {{}, 5, 6, 0}};
    EXPECT_EQ(parse_hires(lf), want);
    EXPECT_EQ(parse_hires(crlf), want);

    // A line with a byte that is not UTF-8 goes; the lines around it stay.
    std::string broken = "1 1 2 3 4\n2 1 2 3 4 \xff\n3 1 2 3 4 \xe2\x82\n4 1 2 3 4 \u00e9\n";
    std::vector<GuardPost> posts = parse_posts(broken);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].model, 1u);
    EXPECT_EQ(posts[1].model, 4u);
}

// --- writing ----------------------------------------------------------------------------

TEST(SaveWriting, FixedDecimals) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.345f, 2, "12.35"},  // the float lies just above 12.345
        {12.344f, 2, "12.34"},
        {-7.5f, 2, "-7.50"},
        {0.0f, 2, "0.00"},
        {-0.0f, 2, "0.00"},  // no sign on a zero
        {-0.004f, 2, "0.00"},
        {-0.006f, 2, "-0.01"},
        {0.125f, 2, "0.12"},  // an exact tie goes to the even digit
        {0.375f, 2, "0.38"},
        {359.9996f, 3, "360.000"},
        {1e20f, 2, "100000002004087734272.00"},  // never an exponent
        {1e-8f, 3, "0.000"},
        {-123456.789f, 3, "-123456.789"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
}

TEST(SaveWriting, LineFormats) {
    GuardPost post{{12.345f, -0.004f, -7.5f}, 0x1f, 2, 359.9996f};
    EXPECT_EQ(format_post_line(post), "0x000000000000001f 12.35 0.00 -7.50 360.000 2\n");
    HireRecord hire{{1, 0xab}, 0x338C29CB996D7D58, 0, 4242};
    EXPECT_EQ(format_hire_line(hire), "0x338c29cb996d7d58 0 4242 0000000000000001 00000000000000ab\n");
    EXPECT_EQ(format_hires({}), "");
}

TEST(SaveWriting, ReadingBackRoundsToTheWrittenDecimals) {
    std::vector<GuardPost> posts = {{{12.345f, -100.999f, 3.0f}, 0xF63449A8E51DB6A3, 0, 45.12345f},
                                    {{-0.5f, 0.25f, 1e6f}, 1, 3, -180.0f}};
    std::vector<GuardPost> back = parse_posts(format_posts(posts));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (GuardPost{{12.35f, -101.0f, 3.0f}, 0xF63449A8E51DB6A3, 0, 45.123f}));
    EXPECT_EQ(back[1], posts[1]);

    std::vector<HireRecord> hires = {{{kMax64, 0}, kMax64, kMax64, 0xffffffffu}, {{}, 0, 0, 0}};
    EXPECT_EQ(parse_hires(format_hires(hires)), hires);
}

// --- loading and saving through the file system -----------------------------------------------

struct SaveFiles : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char tmpl[] = "/tmp/wk-save-XXXXXX";
        folder = mkdtemp(tmpl);
        set_module_folder(folder);
        sim::set_file_faults({});
    }
    std::string local(const std::string& name) { return folder + "/Wardkeep/" + name; }
    std::optional<std::string> read(const std::string& name) { return platform::read_file(local(name)); }
    void write(const std::string& name, const std::string& text) {
        platform::create_folders(folder + "/Wardkeep");
        platform::write_file(local(name), text);
    }
};

TEST_F(SaveFiles, FreshPeopleWithoutFilesLoadEmptyAndWriteNothing) {
    People people;
    EXPECT_TRUE(load_posts(people).empty());
    EXPECT_TRUE(load_hires(people).empty());
    EXPECT_TRUE(people.posts.has_value());
    EXPECT_FALSE(platform::is_file(local("guard-posts.txt")));
    EXPECT_FALSE(platform::is_file(local("bodyguards.txt")));
}

TEST_F(SaveFiles, LoadsOncePerRun) {
    write("bodyguards.txt", "1f 0\n");
    People people;
    ASSERT_EQ(load_hires(people).size(), 1u);
    write("bodyguards.txt", "1f 0\n2f 0\n");
    EXPECT_EQ(load_hires(people).size(), 1u);  // memory is the truth now
    EXPECT_EQ(sim::file_reads(hires_path()), 1u);
}

// A People whose lists are loaded with the given records.
People with_posts(std::vector<GuardPost> posts) {
    People p;
    p.posts = std::move(posts);
    return p;
}
People with_hires(std::vector<HireRecord> hires) {
    People p;
    p.hires = std::move(hires);
    return p;
}

TEST_F(SaveFiles, SaveCreatesTheFolderAndRewritesTheWholeFile) {
    People posts = with_posts({{{1, 2, 3}, 0xab, 0, 90}});
    sim::clear_disk_calls();
    save_posts(posts);
    EXPECT_EQ(read("guard-posts.txt"), "0x00000000000000ab 1.00 2.00 3.00 90.000 0\n");
    // The new text is whole on the disk before it becomes the temporary, the
    // note of the file it replaces is on the disk before it replaces the old
    // file, and the note goes once it has.
    const std::string file = local("guard-posts.txt"), temporary = file + ".tmp", fresh = file + ".new",
                      note = file + ".replaces";
    EXPECT_EQ(sim::disk_calls(),
              (std::vector<std::string>{"folders " + folder + "/Wardkeep", "write " + fresh, "flush " + fresh,
                                        "close " + fresh, "replace " + fresh + " " + temporary, "write " + note,
                                        "flush " + note, "close " + note, "replace " + temporary + " " + file,
                                        "remove " + note}));
    People none = with_posts({});
    save_posts(none);
    EXPECT_EQ(read("guard-posts.txt"), "");  // an empty file, not a missing one
    EXPECT_FALSE(platform::is_file(local("guard-posts.txt.tmp")));

    People hires = with_hires({{{5, 6}, 7, 1, 99}}), later;
    save_hires(hires);
    EXPECT_EQ(load_hires(later), (std::vector<HireRecord>{{{5, 6}, 7, 1, 99}}));
}

TEST_F(SaveFiles, ByteOrderMarkIsNotPartOfTheFirstLine) {
    write("bodyguards.txt",
          "\xEF\xBB\xBF"
          "1f 0\n2f 0\n");
    write("guard-posts.txt",
          "\xEF\xBB\xBF"
          "0x1f 1 2 3 4 0\r\n");
    People people;
    EXPECT_EQ(load_hires(people).size(), 2u);
    EXPECT_EQ(load_posts(people).size(), 1u);
    // Only at the very start: elsewhere it is a character of the field.
    EXPECT_EQ(parse_hires("1f 0\n\xEF\xBB\xBF"
                          "2f 0\n")
                  .size(),
              1u);
}

TEST_F(SaveFiles, InterruptedSaveKeepsTheOldFileWhole) {
    const std::string old_text = "0x0000000000000001 0 1 0000000000000002 0000000000000003\n";
    write("bodyguards.txt", old_text);
    sim::FileFaults faults;
    faults.write_cut_after = 10;
    sim::set_file_faults(faults);
    People two = with_hires({{{9, 9}, 9, 0, 9}, {{8, 8}, 8, 0, 8}});
    save_hires(two);
    sim::set_file_faults({});
    EXPECT_EQ(read("bodyguards.txt"), old_text);
    EXPECT_FALSE(platform::is_file(local("bodyguards.txt.tmp")));

    faults = {};
    faults.writes_fail = true;
    sim::set_file_faults(faults);
    People none = with_hires({});
    save_hires(none);
    sim::set_file_faults({});
    EXPECT_EQ(read("bodyguards.txt"), old_text);
}

TEST_F(SaveFiles, RefusedReplaceKeepsTheOldFileAndTheNewTextWaits) {
    const std::string old_text = "0x0000000000000001 0 0 0000000000000000 0000000000000000\n";
    const std::string new_text = "0x0000000000000002 0 0 0000000000000000 0000000000000000\n";
    write("bodyguards.txt", old_text);
    sim::FileFaults faults;
    faults.held = {local("bodyguards.txt")};  // another program has it open
    sim::set_file_faults(faults);
    People people = with_hires({{{}, 2, 0, 0}});
    save_hires(people);
    EXPECT_EQ(read("bodyguards.txt"), old_text) << "the only good copy is never truncated";
    EXPECT_EQ(read("bodyguards.txt.tmp"), new_text);
    sim::set_file_faults({});
    save_hires(people);  // the next save gets through
    EXPECT_EQ(read("bodyguards.txt"), new_text);
    EXPECT_FALSE(platform::is_file(local("bodyguards.txt.tmp")));
}

// Which copy a start takes, by what the file, its temporary and the note
// beside the temporary hold. Times are no input.
TEST(SaveCopies, ChooseCopy) {
    using F = SaveCopy;
    using T = TemporaryCopy;
    using N = TemporaryNote;
    using A = LoadAction;
    struct Case {
        F file;
        T temporary;
        N note;
        A action;
    } cases[] = {
        // No temporary: the file, once it reads.
        {F::missing, T::missing, N::none, A::read_file},
        {F::present, T::missing, N::other_file, A::read_file},
        {F::unreadable, T::missing, N::none, A::wait},
        // A whole temporary with its note.
        {F::missing, T::whole, N::other_file, A::take_temporary},  // the player deleted the file only
        {F::present, T::whole, N::replaced_file, A::take_temporary},
        {F::present, T::whole, N::other_file, A::file_stands},           // copied back, edited or emptied
        {F::unreadable, T::whole, N::replaced_file, A::take_temporary},  // by size and time
        {F::unreadable, T::whole, N::other_file, A::wait},
        // A temporary of an earlier release says nothing of what it replaces.
        {F::missing, T::whole, N::none, A::take_temporary},
        {F::present, T::whole, N::none, A::keep_aside},
        {F::unreadable, T::whole, N::none, A::wait},
        // Cut inside a line: never meant to replace anything, never lost.
        {F::missing, T::cut, N::none, A::keep_aside},
        {F::present, T::cut, N::replaced_file, A::keep_aside},
        {F::unreadable, T::cut, N::replaced_file, A::wait},
        // Never replaced unread, never chosen blind.
        {F::missing, T::unreadable, N::none, A::wait},
        {F::present, T::unreadable, N::replaced_file, A::wait},
        {F::present, T::whole, N::unreadable, A::wait},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_copy(c.file, c.temporary, c.note), c.action)
            << int(c.file) << " " << int(c.temporary) << " " << int(c.note);
}

TEST(SaveCopies, Notes) {
    // FNV-1a's published values.
    EXPECT_EQ(note_of_print(fingerprint_of("")), "size 0 fnv1a64 cbf29ce484222325\n");
    EXPECT_EQ(note_of_print(fingerprint_of("a")), "size 1 fnv1a64 af63dc4c8601ec8c\n");
    // The print is the same however the bytes come in pieces.
    Fingerprint pieces;
    fingerprint_feed(pieces, "1 0");
    fingerprint_feed(pieces, "\n");
    EXPECT_EQ(pieces, fingerprint_of("1 0\n"));
    EXPECT_NE(fingerprint_of("1 0\n"), fingerprint_of("1 1\n"));
    EXPECT_NE(fingerprint_of(""), fingerprint_of(std::string(1, '\0')));
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"none\n", true},
        {"size 4 fnv1a64 0123456789abcdef\n", true},
        {"stamp 4 133000000000000000\n", true},
        {"size 4 fnv1a64 0123456789abcde\n", false},  // cut by a kill
        {"size 4 fnv1a64 0123456789abcdef", false},
        {"stamp 4\n", false},
        {"", false},
        {"none", false},
    };
    for (const Case& c : cases) EXPECT_EQ(note_is_valid(c.text), c.valid) << c.text;
}

std::vector<GuardPost> numbered_posts(size_t n, uint64_t first) {
    std::vector<GuardPost> v;
    for (size_t i = 0; i < n; ++i) v.push_back({{float(i), 1, 2}, first + i, 1, 0});
    return v;
}

// The start-up choice through real files (the rows run under Wine too).
TEST_F(SaveFiles, StartTakesTheCopyByWhatTheFilesHold) {
    struct SimHands : choice::Hands {
        SaveFiles& t;
        explicit SimHands(SaveFiles& f) : t(f) {}
        std::string path(const std::string& name) override { return t.local(name); }
        void hold(const std::string& name, bool on) override { sim::set_file_held(t.local(name), on); }
        void lock(const std::string& name, bool on) override { sim::set_file_locked(t.local(name), on); }
        void set_time(const std::string& name, int64_t time) override { sim::set_file_time(t.local(name), time); }
    } hands(*this);
    choice::run_rows(hands,
                     [](const std::string& row, const std::string& what) { ADD_FAILURE() << row << ": " << what; });
}

// A temporary that cannot be read at the start is kept, tried again, taken
// once it reads and joined by what the run did meanwhile.
TEST_F(SaveFiles, UnreadableTemporaryIsNeverOverwrittenUnread) {
    const std::string tmp = "guard-posts.txt.tmp";
    write(tmp, format_posts(numbered_posts(3, 1)));  // a first save cut between its moves
    sim::set_file_locked(local(tmp), true);
    People people;
    EXPECT_TRUE(load_posts(people).empty());
    people.posts->push_back(numbered_posts(1, 9)[0]);
    save_posts(people);
    EXPECT_EQ(read(tmp + ""), std::nullopt);  // still locked
    sim::set_file_locked(local(tmp), false);
    EXPECT_EQ(parse_posts(*read(tmp)).size(), 3u) << "the only copy is untouched";
    retry_waiting_saves(people, TimePoint{seconds(1)});
    retry_waiting_saves(people, TimePoint{seconds(7)});
    std::vector<GuardPost> got = parse_posts(read("guard-posts.txt").value_or(""));
    std::vector<uint64_t> models;
    for (const GuardPost& p : got) models.push_back(p.model);
    EXPECT_EQ(models, (std::vector<uint64_t>{9, 1, 2, 3}));
    EXPECT_FALSE(platform::is_file(local(tmp)));
}

// A save refused at any step, after an earlier save whose replace was
// refused, is tried again with the newest text: the retry never puts the
// older temporary in place and stops there.
TEST_F(SaveFiles, EveryFailedSaveIsTriedAgainWithTheNewestText) {
    struct Row {
        const char* what;
        sim::FileFaults faults;
    } rows[] = {
        {"new text cannot be written",
         [] {
             sim::FileFaults f;
             f.writes_fail = true;
             return f;
         }()},
        {"its move to the temporary is refused",
         [] {
             sim::FileFaults f;
             f.replace_fails = true;
             return f;
         }()},
        {"its replace of the file is refused", {}},
    };
    for (Row& row : rows) {
        for (const char* name : {"guard-posts.txt", "guard-posts.txt.tmp", "guard-posts.txt.replaces"})
            platform::remove_file(local(name));
        People people = with_posts(numbered_posts(3, 1));
        save_posts(people);
        sim::set_file_held(local("guard-posts.txt"), true);
        people.posts = numbered_posts(4, 1);
        save_posts(people);  // waits in the temporary
        row.faults.held.insert(local("guard-posts.txt"));
        sim::set_file_faults(row.faults);
        people.posts = numbered_posts(5, 1);
        save_posts(people);
        sim::set_file_faults({});
        for (int64_t s : {0, 6, 12}) retry_waiting_saves(people, TimePoint{seconds(s)});
        EXPECT_EQ(read("guard-posts.txt"), format_posts(numbered_posts(5, 1))) << row.what;
        EXPECT_FALSE(platform::is_file(local("guard-posts.txt.tmp"))) << row.what;
        EXPECT_FALSE(save_waits(people.posts_file)) << row.what;
    }
}

// "Dismiss all" while bodyguards.txt cannot be read drops the file's
// records unread; a hire made after it is kept; with the file locked for the
// whole run, the next start takes the temporary by the note of the file's
// size and time.
TEST_F(SaveFiles, DismissalNeedsNoReading) {
    write("bodyguards.txt", format_hires({{{}, 1, 0, 0}, {{}, 2, 0, 0}}));
    sim::set_file_locked(local("bodyguards.txt"), true);
    People people;
    EXPECT_TRUE(load_hires(people).empty());
    people.hires = std::vector<HireRecord>{};
    drop_unread_records(people.hires_file);
    save_hires(people);
    people.hires->push_back({{}, 3, 0, 0});
    save_hires(people);
    for (int64_t s : {0, 6, 12}) retry_waiting_saves(people, TimePoint{seconds(s)});
    EXPECT_EQ(read("bodyguards.txt.replaces").value_or("").substr(0, 6), "stamp ");
    sim::set_file_locked(local("bodyguards.txt"), false);
    People next;
    EXPECT_EQ(load_hires(next), (std::vector<HireRecord>{{{}, 3, 0, 0}}));
    EXPECT_EQ(read("bodyguards.txt"), format_hires({{{}, 3, 0, 0}}));
}

TEST_F(SaveFiles, UnreadableSaveIsNeverReplacedUntilItReadsAgain) {
    const std::string old_text =
        "0x0000000000000001 0 0 0000000000000000 0000000000000000\n"
        "0x0000000000000002 0 0 0000000000000000 0000000000000000\n";
    write("bodyguards.txt", old_text);
    sim::FileFaults faults;
    faults.locked = {local("bodyguards.txt")};
    sim::set_file_faults(faults);
    People people;
    EXPECT_TRUE(load_hires(people).empty());
    people.hires->push_back({{}, 3, 0, 0});  // a hire in this run
    save_hires(people);
    sim::set_file_faults({});
    EXPECT_EQ(read("bodyguards.txt"), old_text) << "nothing replaced it while it could not be read";
    EXPECT_FALSE(platform::is_file(local("bodyguards.txt.tmp")));

    people.hires->push_back({{}, 4, 0, 0});
    save_hires(people);  // readable again: read first, then both kept
    std::vector<HireRecord> saved = parse_hires(read("bodyguards.txt").value_or(""));
    std::vector<uint64_t> models;
    for (const HireRecord& h : saved) models.push_back(h.model);
    EXPECT_EQ(models, (std::vector<uint64_t>{3, 4, 1, 2}));
    EXPECT_EQ(*people.hires, saved);
}

TEST_F(SaveFiles, FailedFolderCreationIsSilent) {
    sim::FileFaults faults;
    faults.folders_fail = true;
    sim::set_file_faults(faults);
    People people = with_posts({{{1, 2, 3}, 1, 0, 0}});
    save_posts(people);  // must not crash; nothing to write into
    sim::set_file_faults({});
    EXPECT_FALSE(platform::is_file(local("guard-posts.txt")));
}

// The process dies at every step of a save, with the file free and with it
// held by another program; whatever the disk holds then must read back to at
// least as many records as the smaller of the old and the new list.
TEST_F(SaveFiles, KilledAtEveryStepOfASaveLosesNoRecord) {
    auto list = [](size_t n, uint64_t first) {
        std::vector<GuardPost> v;
        for (size_t i = 0; i < n; ++i) v.push_back({{float(i), 1, 2}, first + i, 1, 0});
        return v;
    };
    struct Case {
        const char* what;
        size_t old_count, new_count;
        bool held;  // the save file is held open: the replace is refused
    } cases[] = {
        {"grows", 40, 41, false},
        {"shrinks", 41, 40, false},
        {"emptied", 40, 0, false},
        {"first save", 0, 40, false},
        {"grows, held", 40, 41, true},
        {"shrinks, held", 41, 40, true},
        {"second refused save", 40, 42, true},
    };
    size_t trials = 0, damaged = 0;
    for (const Case& c : cases) {
        for (int64_t step = 0;; ++step) {
            platform::remove_file(local("guard-posts.txt"));
            platform::remove_file(local("guard-posts.txt.tmp"));
            if (c.old_count > 0 || std::string_view(c.what) != "first save") {
                People before = with_posts(list(c.old_count, 1000));
                save_posts(before);
            }
            sim::FileFaults faults;
            if (c.held) faults.held = {local("guard-posts.txt")};
            if (std::string_view(c.what) == "second refused save") {
                // An earlier refused save left its temporary behind.
                sim::set_file_faults(faults);
                People earlier = with_posts(list(c.old_count + 1, 3000));
                save_posts(earlier);
            }
            faults.die_at_step = step;
            faults.write_piece = 200;  // a kill can cut a write between lines or inside one
            sim::set_file_faults(faults);
            People after = with_posts(list(c.new_count, 2000));
            save_posts(after);
            bool died = sim::file_process_dead();
            sim::set_file_faults({});
            People next_run;
            size_t got = load_posts(next_run).size();
            ++trials;
            if (got < std::min(c.old_count, c.new_count)) {
                ++damaged;
                ADD_FAILURE() << c.what << ": killed at step " << step << " read back " << got << " records";
            }
            if (!died) break;  // the save ran to its end: every step has been tried
        }
    }
    EXPECT_GT(trials, 50u);
    EXPECT_EQ(damaged, 0u);
    std::printf("kill trials: %zu, damaged files: %zu\n", trials, damaged);
}

}  // namespace
