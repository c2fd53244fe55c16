// The game check against real game images: the build check, the handler test
// at its boundaries, what is stored, what is logged, and that nothing the
// check did not verify is ever called.
#include "src/mods/game_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/game_image.h"
#include "sim/native_dispatch.h"
#include "sim/sim_platform.h"
#include "src/lib/log.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/people_lock.h"

using namespace wk;
using Shape = sim::HandlerShape;

namespace {

std::vector<std::string> g_lines;

bool capture(void*, const char* data, size_t len) {
    g_lines.emplace_back(data, len);
    return true;
}

// A line without its timestamp: "LEVEL target: message fields".
std::string untimed(const std::string& line) {
    size_t blank = line.find(' ');
    std::string rest = blank == std::string::npos ? line : line.substr(blank + 1);
    if (!rest.empty() && rest.back() == '\n') rest.pop_back();
    return rest;
}

std::vector<uint8_t> le32(uint32_t v) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

void put32(sim::GameImage& image, uint64_t offset, uint32_t v) { std::memcpy(image.commit(offset, 4), &v, 4); }

// The row that custom shapes use: nothing else lies within a page after it.
constexpr Native kRoomy = Native::IS_PED_A_PLAYER;

sim::ImageOptions with_shape(Native n, Shape s) {
    sim::ImageOptions o;
    o.shapes[n] = s;
    return o;
}

Shape custom(uint32_t p1_at, uint32_t jump_gap, int32_t jump_target, uint32_t load_delta = 0, bool short_jump = false,
             uint8_t load_register = 0xBA) {
    Shape s;
    s.kind = Shape::Kind::Custom;
    s.p1_at = p1_at;
    s.jump_gap = jump_gap;
    s.jump_target = jump_target;
    s.load_delta = load_delta;
    s.short_jump = short_jump;
    s.load_register = load_register;
    return s;
}

const std::string kExpected = "1.0.2.1 is (6af783d4, b06d000)";

struct CheckCase {
    std::string name;
    sim::ImageOptions options;
    std::function<void(sim::GameImage&)> prepare;  // what the layout alone cannot say
    bool no_game = false;
    std::string reason;          // empty: the check passes
    bool rows_tested = true;     // false: the build check stopped it, nothing stored
    std::vector<Native> failed;  // rows left out of the verified natives
};
using Prepare = std::function<void(sim::GameImage&)>;

CheckCase passes(std::string name, sim::ImageOptions o, Prepare prepare = nullptr) {
    CheckCase c;
    c.name = std::move(name);
    c.options = std::move(o);
    c.prepare = std::move(prepare);
    return c;
}

// Another build (or none): stopped before any row is tested.
CheckCase refused(std::string name, sim::ImageOptions o, std::string reason, Prepare prepare = nullptr) {
    CheckCase c = passes(std::move(name), std::move(o), std::move(prepare));
    c.reason = std::move(reason);
    c.rows_tested = false;
    return c;
}

CheckCase rows_fail(std::string name, sim::ImageOptions o, std::vector<Native> failed, std::string reason,
                    Prepare prepare = nullptr) {
    CheckCase c = passes(std::move(name), std::move(o), std::move(prepare));
    c.reason = std::move(reason);
    c.failed = std::move(failed);
    return c;
}

std::vector<CheckCase> cases() {
    const uint64_t pe = 0x80;  // the default e_lfanew
    auto opts = [](auto f) {
        sim::ImageOptions o;
        f(o);
        return o;
    };
    const std::string one = "1 of 83 natives are not where they should be: [\"IS_PED_A_PLAYER\"]";
    auto roomy_fails = [&](std::string name, Shape s) { return rows_fail(name, with_shape(kRoomy, s), {kRoomy}, one); };
    auto roomy_passes = [&](std::string name, Shape s) { return passes(name, with_shape(kRoomy, s)); };

    CheckCase no_game = refused("NoGame", {}, "ViceHook found no game");
    no_game.no_game = true;
    return {
        passes("GoodImage", {}),
        no_game,
        refused("AnotherStamp", opts([](auto& o) { o.stamp = 0x00C0FFEE; }),
                "this exe is (c0ffee, b06d000) (time, size), " + kExpected),
        refused("AnotherSizeField", opts([](auto& o) { o.size_of_image = 0xB06E000; }),
                "this exe is (6af783d4, b06e000) (time, size), " + kExpected),
        refused("ImageSizeReadOneBelow", {}, "this exe is (6af783d4, b06d000) (time, size), " + kExpected,
                [=](sim::GameImage& image) { sim::override_memory_read(image.base() + pe + 0x50, le32(0xB06CFFF)); }),
        passes("LfanewOf5000ClampedForBothReads", opts([](auto& o) { o.e_lfanew = 5000; })),
        // With e_lfanew unreadable the image size comes from base + 0x50.
        passes("LfanewUnreadableFallsBackTo0x50", {},
               [](sim::GameImage& image) {
                   sim::override_memory_read(image.base() + 0x3C, {});
                   put32(image, 0x50, sim::kGoodImageSize);
               }),
        refused("LfanewUnreadableIgnoresTheHeader", {}, "this exe is (0, 0) (time, size), " + kExpected,
                [](sim::GameImage& image) {
                    sim::override_memory_read(image.base() + 0x3C, {});
                    put32(image, 8, 0x12345678);  // out of reach with an image size of 0
                }),
        // In-place reads stay within the image size: first the stamp just fits and the size field
        // does not, then both just fit.
        refused("HeaderReadsStopAtTheImageSize", {}, "this exe is (6af783d4, 0) (time, size), " + kExpected,
                [](sim::GameImage& image) {
                    sim::override_memory_read(image.base() + 0x3C, {});
                    put32(image, 0x50, 0x80 + 12);
                }),
        refused("SizeFieldJustInReach", {}, "this exe is (6af783d4, b06d000) (time, size), " + kExpected,
                [](sim::GameImage& image) {
                    sim::override_memory_read(image.base() + 0x3C, {});
                    put32(image, 0x50, 0x80 + 0x54);
                }),
        // Below 64 bytes e_lfanew is not used: the header is taken to start at 0.
        refused("TinyImageReadsTheHeaderAt0", {}, "this exe is (12345678, 0) (time, size), " + kExpected,
                [](sim::GameImage& image) {
                    sim::override_memory_read(image.base() + 0x3C, {});
                    put32(image, 0x50, 63);
                    put32(image, 8, 0x12345678);
                }),
        rows_fail("TwoRowsFailInTableOrder", opts([](auto& o) {
                      o.shapes[Native::IS_PED_ARMED].kind = Shape::Kind::Moved;
                      o.shapes[Native::DOES_ENTITY_EXIST].kind = Shape::Kind::WrongHash;
                  }),
                  {Native::DOES_ENTITY_EXIST, Native::IS_PED_ARMED},
                  "2 of 83 natives are not where they should be: [\"DOES_ENTITY_EXIST\", \"IS_PED_ARMED\"]"),
        roomy_passes("P1At60Passes", custom(60, 0, 120)),
        roomy_fails("P1At61Fails", custom(61, 0, 120)),
        roomy_passes("JumpGap11Passes", custom(0, 11, 120)),
        roomy_fails("JumpGap12Fails", custom(0, 12, 120)),
        roomy_passes("ShortJumpPasses", custom(8, 3, 120, 0, true)),
        roomy_passes("NearJumpToLoadAt502Passes", custom(0, 0, 502)),
        roomy_passes("LoadAt502AfterTheTargetPasses", custom(0, 0, 490, 12)),
        roomy_fails("LoadAt503Fails", custom(0, 0, 495, 8)),
        roomy_fails("JumpLandingAt503Fails", custom(0, 0, 503)),
        roomy_passes("Load15AfterTheTargetPasses", custom(0, 0, 200, 15)),
        roomy_fails("Load16AfterTheTargetFails", custom(0, 0, 200, 16)),
        roomy_passes("LoadIntoAnyRegisterCounts", custom(0, 0, 200, 0, false, 0xBF)),
        roomy_fails("NearBackwardJumpFails", custom(40, 0, -16)),
        // rel8 -48 lands 2 before the handler; read as unsigned (208) it would reach a good load at 254.
        rows_fail("ShortBackwardJumpFails", with_shape(kRoomy, custom(40, 0, -2, 0, true)), {kRoomy}, one,
                  [](sim::GameImage& image) {
                      uint8_t* load = image.handler(kRoomy) + 254;
                      const uint64_t hash = native_entry(kRoomy).hash;
                      load[0] = 0x48;
                      load[1] = 0xBA;
                      std::memcpy(load + 2, &hash, 8);
                  }),
        // The first 64-bit load after the target decides, even when a later one holds the hash.
        rows_fail("FirstLoadDecides", with_shape(kRoomy, custom(0, 0, 200, 10)), {kRoomy}, one,
                  [](sim::GameImage& image) {
                      uint8_t* decoy = image.handler(kRoomy) + 200;
                      decoy[0] = 0x48;
                      decoy[1] = 0xB9;
                      std::memset(decoy + 2, 0x5A, 8);
                  }),
    };
}

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class GameCheckCase : public ::testing::TestWithParam<CheckCase> {
protected:
    void SetUp() override {
        log::install_sink(capture, nullptr);
        g_lines.clear();
        sim::clear_recorded_calls();
        sim::clear_memory_overrides();
    }
    void TearDown() override { sim::clear_memory_overrides(); }
};

bool people_installed() {
    std::lock_guard<std::mutex> hold(people_lock());
    return people_record().has_value();
}

}  // namespace

TEST_P(GameCheckCase, DecidesStoresAndLogs) {
    const CheckCase& c = GetParam();
    sim::GameImage image(c.options);
    if (c.prepare) c.prepare(image);
    const uint64_t base = c.no_game ? 0 : image.base();

    const bool ready = game_check(base);
    const bool expect_ready = c.reason.empty();
    EXPECT_EQ(ready, expect_ready);
    EXPECT_EQ(people_installed(), expect_ready);

    ASSERT_EQ(g_lines.size(), 1u);
    if (expect_ready) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(base));
        EXPECT_EQ(untimed(g_lines[0]),
                  std::string(" INFO wardkeep::mods: wardkeep: ready base=0x") + hex + " natives=83");
    } else {
        EXPECT_EQ(untimed(g_lines[0]), " WARN wardkeep::mods: wardkeep: off: " + c.reason);
    }

    // The verified rows: every row that did not fail, in table order.
    std::vector<Native> expected_rows;
    for (size_t i = 0; i < kNativeTable.size(); ++i) {
        Native n = Native(i);
        if (std::find(c.failed.begin(), c.failed.end(), n) == c.failed.end()) expected_rows.push_back(n);
    }
    const VerifiedNatives* v = verified_natives();
    if (!c.rows_tested) {
        EXPECT_EQ(v, nullptr);
        expected_rows.clear();
    } else {
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->base, base);
        ASSERT_EQ(v->pairs.size(), expected_rows.size());
        for (size_t i = 0; i < expected_rows.size(); ++i) {
            EXPECT_EQ(v->pairs[i].hash, native_entry(expected_rows[i]).hash);
            EXPECT_EQ(v->pairs[i].offset, native_entry(expected_rows[i]).offset);
        }
    }

    // Calling every native reaches exactly the verified handlers, each of
    // which really runs into the dispatcher.
    for (size_t i = 0; i < kNativeTable.size(); ++i) invoke(Native(i));
    std::vector<Native> reached;
    for (const sim::RecordedCall& call : sim::recorded_calls()) reached.push_back(call.native);
    EXPECT_EQ(reached, expected_rows);
}

INSTANTIATE_TEST_SUITE_P(Images, GameCheckCase, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(GameCheck, KeepsVerifiedNativesStoredBefore) {
    sim::GameImage image;
    const NativeEntry& first = kNativeTable[0];
    ASSERT_TRUE(set_verified_natives(image.base(), {{first.hash, first.offset}}));
    EXPECT_TRUE(game_check(image.base()));
    ASSERT_NE(verified_natives(), nullptr);
    EXPECT_EQ(verified_natives()->pairs.size(), 1u);
}

// The handler test on plain bytes: where it stops reading.
TEST(HandlerTest, NeedsTheBytesItLooksAt) {
    const uint64_t hash = 0x1122334455667788;
    uint8_t h[kHandlerWindow] = {0x83, 0x79, 0x10, 0x00, 0x78, 0x00, 0x48, 0xBA};
    std::memcpy(h + 8, &hash, 8);
    EXPECT_TRUE(handler_passes(h, hash));
    EXPECT_TRUE(handler_passes(h, hash, 16));
    EXPECT_FALSE(handler_passes(h, hash, 15));  // the immediate's last byte is out of reach
    EXPECT_FALSE(handler_passes(h, hash ^ 1));
}
