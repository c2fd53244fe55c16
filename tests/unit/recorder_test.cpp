// The recorder's reports: written on a fault across frames beside the log,
// one WARN when they cannot be written, and read back with a clear error for
// every file that is not a whole report of this format. (Replays of whole
// runs are the replay_* tests: a replay needs a process of its own.)
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/lib/module_state.h"
#include "src/lib/recorder/native_door.h"
#include "src/lib/recorder/platform_door.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_format.h"
#include "src/lib/recorder/report_writer.h"
#include "src/platform/platform.h"

using namespace wk;

namespace {

std::vector<std::string> lines_with(const sim::SimGame& game, const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : game.log_lines())
        if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
}

std::string field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

// A game whose check turns the module off: the fault report follows.
sim::GameSetup no_game() {
    sim::GameSetup setup;
    setup.image.reset();
    return setup;
}

}  // namespace

TEST(Reports, AFaultThatTurnsTheModuleOffWritesOneReportBesideTheLog) {
    sim::SimGame game(no_game());
    game.frames(30);
    std::vector<std::string> written = lines_with(game, "INFO wardkeep: report ");
    ASSERT_EQ(written.size(), 1u);
    const std::string name = field(written[0], "file");
    EXPECT_EQ(name.rfind("Wardkeep-report-", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".wkr");
    std::optional<std::string> bytes = game.read_game_file(name);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(field(written[0], "bytes"), std::to_string(bytes->size()));
    rec::ReadReport read = rec::read_report(*bytes);
    ASSERT_TRUE(read.report) << read.error;
    EXPECT_EQ(read.report->head.cause, "the game check turned the module off");
    EXPECT_TRUE(read.report->head.from_start);
    EXPECT_GT(read.report->stream.size(), 0u);
    // Once per run, however long it goes on.
    game.frames(30);
    EXPECT_EQ(lines_with(game, "INFO wardkeep: report ").size(), 1u);
}

TEST(Reports, AReportThatCannotBeWrittenGivesOneWarnAndTheRunGoesOn) {
    sim::SimGame game;
    game.frames(5);
    sim::FileFaults faults;
    faults.writes_fail = true;
    sim::set_file_faults(faults);
    EXPECT_FALSE(rec::write_report_now(game.game_folder() + "/x.wkr", "asked"));
    EXPECT_FALSE(rec::request_report(rec::ReportCause::key, "the report key").empty());
    game.frames(5);
    EXPECT_EQ(lines_with(game, "WARN wardkeep: report: not written").size(), 2u);
    EXPECT_TRUE(lines_with(game, "INFO wardkeep: report ").empty());
    sim::set_file_faults({});
    // A key report less than 10 s after the last is refused; later it is written.
    EXPECT_TRUE(rec::request_report(rec::ReportCause::key, "the report key").empty());
    game.run_for(seconds(10));
    EXPECT_FALSE(rec::request_report(rec::ReportCause::key, "the report key").empty());
    game.frames(5);
    EXPECT_EQ(lines_with(game, "INFO wardkeep: report ").size(), 1u);
    EXPECT_TRUE(lines_with(game, "wardkeep: ready").size() == 1u);
}

TEST(Reports, AReportCutShortByTheDiskLeavesNoFile) {
    sim::SimGame game;
    game.frames(5);
    sim::FileFaults faults;
    faults.log_appends_fail = true;  // every write to an open file, as on a full disk
    sim::set_file_faults(faults);
    EXPECT_FALSE(rec::write_report_now(game.game_folder() + "/cut.wkr", "asked"));
    sim::set_file_faults({});
    EXPECT_FALSE(game.read_game_file("cut.wkr"));
    game.frames(5);
    EXPECT_TRUE(game.host().script_started() && !game.host().script_returned());
}

namespace {

// What the replay tool says of a file: the reader's error, else the error of
// the module's state its snapshot holds.
std::string report_error(const std::string& bytes) {
    rec::ReadReport read = rec::read_report(bytes);
    if (!read.report) return read.error;
    const rec::Report& r = *read.report;
    if (r.snapshot_at == rec::kNoSnapshot) return {};
    const std::string error = check_module_state(r.snapshot(), r.snapshot_bytes());
    return error.empty() ? error : "damaged: " + error;
}

// The report with its first chunk's bytes changed at `at` (from the chunk's
// start) and its check made again, as a writer would have written them.
std::string with_chunk_bytes(std::string report, size_t head, size_t at, const std::string& bytes) {
    uint32_t used;
    std::memcpy(&used, report.data() + head + 12, 4);
    report.replace(head + rec::kChunkHeadBytes + at, bytes.size(), bytes);
    const uint64_t check =
        rec::chunk_check(reinterpret_cast<const uint8_t*>(report.data() + head + rec::kChunkHeadBytes), used);
    std::memcpy(report.data() + head + 52, &check, 8);
    return report;
}

}  // namespace

TEST(Reports, EveryFileThatIsNotAWholeReportSaysWhy) {
    sim::SimGame game;
    game.frames(20);
    const std::string path = game.game_folder() + "/whole.wkr";
    ASSERT_TRUE(rec::write_report_now(path, "asked"));
    std::optional<std::string> whole = game.read_game_file("whole.wkr");
    ASSERT_TRUE(whole);
    rec::ReadReport read_whole = rec::read_report(*whole);
    ASSERT_TRUE(read_whole.report);
    EXPECT_EQ(report_error(*whole), "");

    // The snapshot taken at the loop's first frame, in the first chunk.
    const rec::Report& report = *read_whole.report;
    ASSERT_NE(report.snapshot_at, rec::kNoSnapshot);
    const size_t head = rec::encode_head(report.head).size();
    uint32_t first, snap;
    std::memcpy(&first, whole->data() + head + 8, 4);
    std::memcpy(&snap, whole->data() + head + 32, 4);
    ASSERT_EQ(snap - first, report.snapshot_at);
    std::string snapshot_moved = *whole;
    const uint32_t moved = first + 1;
    std::memcpy(snapshot_moved.data() + head + 32, &moved, 4);
    // The state's first section (the loop's): its length past the state's
    // end, then its version one this build does not read.
    const size_t state = snap + 5;
    const std::string longer = with_chunk_bytes(*whole, head, state + 4, std::string("\xff\xff\x00\x00", 4));
    const std::string other_version = with_chunk_bytes(*whole, head, state + 2, std::string("\x09\x00", 2));

    std::string other_format = *whole;
    other_format[8] = 7;
    // Format 1 noted a native's result by its size; this reader must not take it.
    std::string format_one = *whole;
    format_one[8] = 1;
    // Format 2 noted every native's argument sum, and its rows unmarked.
    std::string format_two = *whole;
    format_two[8] = 2;
    std::string flipped = *whole;
    flipped[whole->size() / 2] ^= 0x10;
    std::string no_end = whole->substr(0, whole->size() - 16) + std::string(16, 'x');
    const struct {
        const char* what;
        std::string bytes;
        std::string error_starts;
    } cases[] = {
        {"empty", "", "not a report"},
        {"another file", "WKREPORX and more", "not a report"},
        {"another format", other_format, "a report of another format (7)"},
        {"the first format", format_one, "a report of another format (1)"},
        {"the format before", format_two, "a report of another format (2)"},
        {"cut in the header", whole->substr(0, 20), "truncated: the file ends inside its header"},
        {"cut in a chunk", whole->substr(0, whole->size() / 2), "truncated: the file ends inside chunk 1"},
        {"cut before its end mark", whole->substr(0, whole->size() - 10), "truncated"},
        {"a byte changed", flipped, "damaged: chunk 1 does not hold what was written"},
        {"no end mark", no_end, "damaged: no end mark"},
        {"a snapshot not where its chunk says", snapshot_moved, "damaged: its snapshot is not where its chunk says"},
        {"a snapshot's section longer than it", longer, "damaged: the module's state has a section longer"},
        {"a snapshot of another version", other_version,
         "damaged: the module's state of loop: version 9, this build reads version 1"},
    };
    for (const auto& c : cases) {
        const std::string error = report_error(c.bytes);
        EXPECT_EQ(error.rfind(c.error_starts, 0), 0u) << c.what << ": " << error;
    }
}

namespace {

// Hands out the pieces of a text one by one.
struct Pieces {
    std::vector<std::string> left;
    size_t next = 0;
};
bool next_piece(void* context, std::string_view* piece) {
    auto* p = static_cast<Pieces*>(context);
    if (p->next == p->left.size()) return false;
    *piece = p->left[p->next++];
    return true;
}

// What the ring holds of a recording that fit in its first chunk.
std::string recorded_stream() {
    rec::Held held = rec::held();
    rec::ChunkInfo info;
    const uint8_t* bytes = rec::chunk_bytes(held.first_seq, &info);
    if (bytes == nullptr || held.first_seq != held.last_seq) return {};
    return std::string(reinterpret_cast<const char*>(bytes) + info.first, info.used - info.first);
}

}  // namespace

// The save files' doors: a file's stamp is answered from the record, not the
// disk, and a file written in pieces is checked by its bytes, whichever way
// the replay hands them over.
TEST(RecorderDoors, StampsAndPieceWritesReplayFromTheRecord) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "wk_recorder_doors";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string kept = (folder / "kept.txt").string(), written = (folder / "written.txt").string();
    ASSERT_TRUE(platform::write_file(kept, "twelve bytes"));
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(kept);
    ASSERT_TRUE(stamp);

    ASSERT_TRUE(rec::start_recording());
    EXPECT_EQ(platform::file_stamp(kept)->size, 12u);
    EXPECT_FALSE(platform::file_stamp(kept + ".none"));
    Pieces recorded{{"one ", "", "two"}};
    EXPECT_TRUE(platform::write_file_flushed(written, &next_piece, &recorded));
    rec::stop_recording();
    const std::string stream = recorded_stream();
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(platform::read_file(written), "one two");
    std::filesystem::remove_all(folder);

    const struct {
        const char* what;
        std::vector<std::string> pieces;
        bool whole;  // written as one text instead
        bool same;
    } cases[] = {
        {"the same pieces", {"one ", "", "two"}, false, true},
        {"other pieces of the same bytes", {"o", "ne two"}, false, true},
        {"the same bytes in one text", {"one two"}, true, true},
        {"other bytes", {"one ", "tw0"}, false, false},
        {"a piece fewer", {"one "}, false, false},
    };
    for (const auto& c : cases) {
        rec::start_replay(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
        const std::optional<platform::FileStamp> replayed = platform::file_stamp(kept);
        ASSERT_TRUE(replayed) << c.what;
        EXPECT_EQ(replayed->size, stamp->size) << c.what;
        EXPECT_EQ(replayed->time, stamp->time) << c.what;
        EXPECT_FALSE(platform::file_stamp(kept + ".none")) << c.what;
        Pieces now{c.pieces};
        const bool ok = c.whole ? platform::write_file_flushed(written, c.pieces[0])
                                : platform::write_file_flushed(written, &next_piece, &now);
        EXPECT_EQ(rec::g_replay.differed, !c.same) << c.what;
        EXPECT_EQ(ok, c.same) << c.what;
        if (!c.whole) {
            EXPECT_EQ(now.next, now.left.size()) << c.what << ": every piece taken";
        }
        EXPECT_EQ(rec::g_replay.at == rec::g_replay.end, c.same) << c.what;
        rec::g_recorder.mode = rec::Mode::off;
    }
    EXPECT_FALSE(std::filesystem::exists(written)) << "a replay writes nothing";
}

// The key sample's sum tells a replay that the module asks for other keys:
// every code counts, at every length a key set can have, and only the codes
// do (not where they are kept).
TEST(RecorderDoors, TheKeySampleSumSeesEveryCode) {
    for (size_t n = 1; n <= 20; ++n) {
        std::vector<uint8_t> codes(n), copy(n + 1);
        for (size_t i = 0; i < n; ++i) codes[i] = uint8_t(0x41 + i);
        std::copy(codes.begin(), codes.end(), copy.begin() + 1);
        const uint32_t sum = rec::os_door::sum_codes(codes.data(), n);
        EXPECT_EQ(sum, rec::os_door::sum_codes(copy.data() + 1, n)) << n;
        EXPECT_NE(sum, rec::os_door::sum_codes(codes.data(), n - 1)) << n;
        for (size_t i = 0; i < n; ++i) {
            std::vector<uint8_t> other = codes;
            other[i] = 0x7B;
            EXPECT_NE(sum, rec::os_door::sum_codes(other.data(), n)) << n << " at " << i;
        }
    }
}

// A native's record holds as much of its result as its typed call reads,
// by the result kinds of the native call table (copied here from it): a
// replay that handed back less would answer a coordinate or a handle in part.
TEST(RecorderNatives, EachNativeNotesTheResultBytesItsCallReads) {
    const struct {
        size_t bytes;
        std::vector<std::string> natives;
    } kinds[] = {
        {16, {"GET_PLAYER_PED", "GET_VEHICLE_PED_IS_IN", "GET_PED_GROUP_INDEX", "CREATE_GROUP"}},
        {12,
         {"GET_OFFSET_FROM_ENTITY_IN_WORLD_COORDS", "GET_GAMEPLAY_CAM_COORD", "GET_ENTITY_COORDS",
          "GET_CAMERA_ROTATION"}},
        {8, {"GET_ENTITY_MODEL"}},
        {4,
         {"GET_PED_RELATIONSHIP_GROUP_HASH", "GET_PLAYER_INDEX", "GET_DEFAULT_UNARMED_WEAPON_HASH",
          "GET_BEST_PED_WEAPON", "SHAPE_TEST_LOS", "GET_SHAPE_TEST_RESULT", "PERSCHAR_HASH_OF_PED", "GET_ENTITY_HEALTH",
          "GET_ENTITY_SPEED", "GET_ENTITY_HEADING"}},
        {1,
         {"DOES_ENTITY_EXIST",
          "IS_MODEL_A_PED",
          "IS_ENTITY_A_MISSION_ENTITY",
          "GET_PLAYER_TARGET_ENTITY",
          "GET_ENTITY_PLAYER_IS_FREE_AIMING_AT",
          "IS_PED_IN_ANY_VEHICLE",
          "IS_PED_ARMED",
          "IS_PED_GROUP_MEMBER",
          "IS_PED_IN_COMBAT",
          "HAS_ENTITY_BEEN_DAMAGED_BY_ENTITY",
          "HAS_ENTITY_BEEN_DAMAGED_BY_ANY_PED",
          "IS_VEHICLE_SEAT_FREE",
          "IS_ENTITY_DEAD",
          "IS_PED_SHOOTING",
          "IS_ENTITY_IN_AIR",
          "HAS_PED_WEAPON",
          "IS_MODEL_VALID",
          "HAS_MODEL_LOADED",
          "GET_PLAYER_INTERACTION_TARGET_ENTITY",
          "IS_PED_A_PLAYER"}},
    };
    for (size_t row = 0; row < kNativeTable.size(); ++row) {
        size_t expected = 0;  // a result that is not read
        for (const auto& k : kinds)
            for (const std::string& name : k.natives)
                if (name == kNativeTable[row].name) expected = k.bytes;
        EXPECT_EQ(rec::kResultNoted[row], expected) << kNativeTable[row].name;
    }
}

// The argument sum of a call's layout, known when it is compiled, is the
// one a replay takes over slots counted at run time; it sees every bit of
// every slot and each slot's place, and no address of an out area.
TEST(RecorderNatives, TheArgumentSumSeesEverySlotButAddresses) {
    using L = ArgLayout<EntityHandle, const void*, int32_t, EntityHandle>;
    static_assert(L::count == 6 && L::addresses == 0b100 && L::has_address);
    const auto sum_of = [](EntityHandle a, const void* p, int32_t v, EntityHandle b) {
        NativeArgs args;
        args.add(a);
        args.add(p);
        args.add(v);
        args.add(b);
        const uint64_t sum = arg_sum<L::addresses>(args.slots, std::make_index_sequence<L::count>{});
        EXPECT_EQ(sum, arg_sum(args.slots, args.count, L::addresses));
        return arg_sum_noted(sum);
    };
    const EntityHandle a{0x1111, 0x2222}, b{0x3333, 0x4444};
    int out = 0, other = 0;
    const uint32_t base = sum_of(a, &out, 7, b);
    EXPECT_EQ(sum_of(a, &other, 7, b), base) << "another address";
    EXPECT_NE(sum_of(b, &out, 7, a), base) << "the handles swapped";
    EXPECT_NE(sum_of(EntityHandle{a.hi, a.lo}, &out, 7, b), base) << "a handle's words swapped";
    for (int bit = 0; bit < 64; ++bit) {
        const uint64_t flip = 1ull << bit;
        EXPECT_NE(sum_of(EntityHandle{a.lo ^ flip, a.hi}, &out, 7, b), base) << "first slot, bit " << bit;
        EXPECT_NE(sum_of(a, &out, 7, EntityHandle{b.lo, b.hi ^ flip}), base) << "last slot, bit " << bit;
        if (bit < 32) {
            EXPECT_NE(sum_of(a, &out, int32_t(7u ^ uint32_t(flip)), b), base) << "the number, bit " << bit;
        }
    }
}

namespace {

uint64_t address_of(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// The stream of one chunk from its first record.
std::vector<uint8_t> chunk_stream(uint64_t seq) {
    rec::ChunkInfo info;
    const uint8_t* bytes = rec::chunk_bytes(seq, &info);
    if (bytes == nullptr) return {};
    return std::vector<uint8_t>(bytes + info.first, bytes + info.used);
}

}  // namespace

// A read of memory that gives the bytes the last read at that place gave is
// noted as a mark, and a replay hands back the bytes kept from that read,
// whatever the memory holds now.
TEST(RecorderDoors, AReadOfTheBytesReadBeforeIsNotedAsAMark) {
    uint8_t list[64], word[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (size_t i = 0; i < sizeof list; ++i) list[i] = uint8_t(i * 3);
    struct Read {
        const uint8_t* at;
        size_t len;
        uint8_t change;  // written over the list's first byte before the read
        size_t noted;    // the record's bytes
    };
    const Read reads[] = {
        {list, sizeof list, 0, 15 + 64},  // the first: whole
        {list, sizeof list, 0, 15},       // the same bytes: a mark
        {word, sizeof word, 0, 15 + 8},   // another place, kept apart
        {list, sizeof list, 0, 15},       // the list still the same
        {list, sizeof list, 9, 15 + 64},  // other bytes: whole
        {list, sizeof list, 9, 15},
    };
    std::vector<std::vector<uint8_t>> got;
    ASSERT_TRUE(rec::start_recording());
    for (const Read& r : reads) {
        if (r.change != 0) list[0] = r.change;
        const uint64_t before = rec::stream_bytes();
        std::vector<uint8_t> out(r.len);
        EXPECT_EQ(platform::read_own_memory(address_of(r.at), out.data(), r.len), r.len);
        EXPECT_EQ(rec::stream_bytes() - before, r.noted) << got.size();
        got.push_back(out);
    }
    rec::stop_recording();
    const std::vector<uint8_t> stream = chunk_stream(0);

    std::memset(list, 0xEE, sizeof list);
    rec::start_replay(stream.data(), stream.size());
    for (size_t i = 0; i < std::size(reads); ++i) {
        std::vector<uint8_t> out(reads[i].len);
        EXPECT_EQ(platform::read_own_memory(address_of(reads[i].at), out.data(), reads[i].len), reads[i].len);
        EXPECT_EQ(out, got[i]) << "read " << i;
    }
    EXPECT_FALSE(rec::g_replay.differed) << rec::g_replay.difference.recorded;
    EXPECT_EQ(rec::g_replay.at, rec::g_replay.end);
    rec::g_recorder.mode = rec::Mode::off;
}

// The mark refers to a read in its own chunk, after the chunk's first
// record: a report whose ring dropped the chunk before replays its reads.
TEST(RecorderDoors, NoReadIsNotedAsAMarkOfAReadBeforeItsChunksFirstRecord) {
    uint8_t list[64];
    for (size_t i = 0; i < sizeof list; ++i) list[i] = uint8_t(i * 5);
    uint8_t out[64];
    ASSERT_TRUE(rec::start_recording());
    while (rec::g_recorder.ring.seq == 0) platform::read_own_memory(address_of(list), out, sizeof out);
    const TimePoint now = platform::monotonic_now();  // the second chunk's first record
    platform::read_own_memory(address_of(list), out, sizeof out);
    rec::stop_recording();
    const std::vector<uint8_t> stream = chunk_stream(1);
    ASSERT_FALSE(stream.empty());

    rec::start_replay(stream.data(), stream.size());
    EXPECT_EQ(platform::monotonic_now(), now);
    uint8_t replayed[64] = {};
    EXPECT_EQ(platform::read_own_memory(address_of(list), replayed, sizeof replayed), sizeof replayed);
    EXPECT_EQ(std::memcmp(replayed, list, sizeof list), 0);
    EXPECT_FALSE(rec::g_replay.differed) << rec::g_replay.difference.recorded;
    EXPECT_EQ(rec::g_replay.at, rec::g_replay.end);
    rec::g_recorder.mode = rec::Mode::off;
}
