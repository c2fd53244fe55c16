// A whole pass of the script loop (menu_frame, then the drawing) makes no heap
// allocation of the module's own once its caches are filled: neither an idle
// pass nor one with the menu open, the order hints of an addressed bodyguard
// and a notice too long for a string's inline buffer.
//
// Counted are the allocations on the host's script thread. Left out are the
// stand-in host's drawing calls (it keeps a copy of every drawn text) and the
// once-a-second window lookup, whose simulated EnumWindows copies its list:
// the counted passes lie between two lookups.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/lib/host_api.h"
#include "src/lib/recorder/recording.h"
#include "src/lib/recorder/report_writer.h"
#include "src/mods/menu_controller.h"
#include "src/mods/notices.h"
#include "src/mods/people_lock.h"
#include "src/platform/platform.h"
#include "tests/unit/replaced_new.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};
thread_local bool t_driver = false;  // the test's own thread: world ticks, key events
thread_local int t_in_host = 0;      // inside one of the stand-in host's drawing calls
}  // namespace

void on_allocation(size_t) {
    if (g_counting.load() && !t_driver && t_in_host == 0) g_allocations.fetch_add(1);
}

using namespace wk;

namespace {

// The stand-in host's drawing entry points, wrapped so that what they
// allocate is not counted as the module's.
using DrawRect = void(WK_WINAPI*)(float, float, float, float, uint32_t);
using DrawText = void(WK_WINAPI*)(const char*, float, float, float, uint32_t, int32_t);
using DrawImage = void(WK_WINAPI*)(int32_t, float, float, float, float, float);
DrawRect g_draw_rect;
DrawText g_draw_text;
DrawImage g_draw_image;

void WK_WINAPI draw_rect(float x, float y, float w, float h, uint32_t colour) {
    ++t_in_host;
    g_draw_rect(x, y, w, h, colour);
    --t_in_host;
}
void WK_WINAPI draw_text(const char* text, float x, float y, float size, uint32_t colour, int32_t zero) {
    ++t_in_host;
    g_draw_text(text, x, y, size, colour, zero);
    --t_in_host;
}
void WK_WINAPI draw_image(int32_t id, float x, float y, float w, float h, float opacity) {
    ++t_in_host;
    g_draw_image(id, x, y, w, h, opacity);
    --t_in_host;
}

void wrap_host_drawing() {
    void* host = platform::loaded_module(kHostModuleName);
    ASSERT_NE(host, nullptr);
    std::map<std::string, void*> exports;
    for (const HostExport& e : kHostExports) exports[e.name] = platform::module_export(host, e.name);
    g_draw_rect = reinterpret_cast<DrawRect>(exports["drawRect"]);
    g_draw_text = reinterpret_cast<DrawText>(exports["drawText"]);
    g_draw_image = reinterpret_cast<DrawImage>(exports["drawImage"]);
    exports["drawRect"] = reinterpret_cast<void*>(&draw_rect);
    exports["drawText"] = reinterpret_cast<void*>(&draw_text);
    exports["drawImage"] = reinterpret_cast<void*>(&draw_image);
    sim::register_module(kHostModuleName, host, [exports](const char* name) -> void* {
        auto it = exports.find(name);
        return it == exports.end() ? nullptr : it->second;
    });
}

sim::GameSetup unloaded() {
    sim::GameSetup s;
    s.load = false;  // the host's drawing is wrapped before the module binds it
    return s;
}

struct FrameAllocations : ::testing::Test {
    sim::SimGame game{unloaded()};
    EntityHandle guard;
    bool snapshot_due = false;  // the first counted pass takes a snapshot

    void SetUp() override {
        t_driver = true;
        wrap_host_drawing();
        sim::SimWindow window;
        window.pid = platform::current_process_id();
        window.class_name = u"GameWindow";
        window.client = platform::Rect{0, 0, 1920, 1080};
        sim::set_windows({window});
        game.load();
        game.frame();

        // One bodyguard, and the upkeep throttled for the rest of the test:
        // every pass returns from it at its first comparison.
        guard = game.world().add_ped(sim::kCivilianModel, Vec3{0.0f, 2.0f, 0.0f});
        std::lock_guard<std::mutex> hold(people_lock());
        ASSERT_TRUE(people_record().has_value()) << "the game check did not pass";
        people_record()->people.bodyguards.push_back(new_bodyguard(guard));
        people_record()->people.next_upkeep = game.now() + seconds(3600);
    }

    void tap(KeyAction a) {
        game.key_down(kKeyActions[size_t(a)].default_code);
        game.frame();
        game.key_up(kKeyActions[size_t(a)].default_code);
        game.frame();
    }

    // The module's allocations over `passes` passes, starting right after a
    // window lookup when `after_lookup`.
    uint64_t allocations(int passes, bool after_lookup) {
        uint64_t lookups = sim::window_enumerations();
        if (after_lookup) {
            while (sim::window_enumerations() == lookups) step();
            lookups = sim::window_enumerations();
        }
        step();  // the simulated game's own records have room for a pass now
        if (snapshot_due) rec::g_recorder.ring.snapshot_frame = rec::g_recorder.ring.frames;  // at the first counted
        g_allocations = 0;
        g_counting = true;
        for (int i = 0; i < passes; ++i) step();
        g_counting = false;
        EXPECT_EQ(sim::window_enumerations(), lookups) << "a window lookup fell among the counted passes";
        return g_allocations.load();
    }
    void step() {
        game.frame();
        game.clear_calls();  // the simulated game records every native call
    }
};

TEST_F(FrameAllocations, NoneOnAnIdlePass) {
    game.run_for(seconds(7));  // past the start banner
    ASSERT_FALSE(menu_state().open);

    EXPECT_EQ(allocations(30, false), 0u);
    EXPECT_TRUE(game.draws().empty());
}

// A report is written over idle passes: past the one that opens its file,
// they allocate nothing either.
TEST_F(FrameAllocations, NoneOnIdlePassesThatWriteAReport) {
    game.run_for(seconds(180));  // a recording of more than four frames of writing, past the banner
    ASSERT_FALSE(rec::request_report(rec::ReportCause::key, "asked").empty());
    step();  // opens the file
    ASSERT_TRUE(rec::report_writing());
    EXPECT_EQ(allocations(3, false), 0u);
    EXPECT_TRUE(rec::report_writing()) << "the report must still be written in the counted passes";
}

// A snapshot of the module's state is made in the recorder's own room and
// copied into its ring: a pass that takes one allocates nothing either, idle
// or with the menu open and a bodyguard addressed.
TEST_F(FrameAllocations, NoneOnPassesThatTakeASnapshot) {
    const rec::Ring& ring = rec::g_recorder.ring;
    snapshot_due = true;
    game.run_for(seconds(7));
    EXPECT_EQ(allocations(1, false), 0u);
    EXPECT_EQ(ring.snapshot_frame, ring.frames - 1 + rec::kSnapshotFrames) << "the counted pass took no snapshot";

    tap(KeyAction::menu);
    game.world().set_interaction_target({true, guard});
    game.frame();
    ASSERT_TRUE(menu_state().open && target_status().has_value());
    EXPECT_EQ(allocations(1, true), 0u);
    EXPECT_EQ(ring.snapshot_frame, ring.frames - 1 + rec::kSnapshotFrames) << "the counted pass took no snapshot";
}

TEST_F(FrameAllocations, NoneOnAMenuPassWithHintsAndALongNotice) {
    tap(KeyAction::menu);
    tap(KeyAction::down);
    tap(KeyAction::choose);  // on `who`: "Next to hire: Elite coast guard"
    game.world().set_interaction_target({true, guard});
    game.frame();
    ASSERT_TRUE(menu_state().open);
    ASSERT_TRUE(target_status().has_value());
    const std::optional<std::string> notice = current_notice();
    ASSERT_TRUE(notice.has_value());
    ASSERT_GT(notice->size(), std::string().capacity()) << "the notice must not fit a string's inline buffer";

    EXPECT_EQ(allocations(30, true), 0u);
    bool drew_notice = false;
    for (const sim::DrawCall& d : game.draws()) drew_notice |= d.kind == sim::DrawCall::Kind::Text && d.text == *notice;
    EXPECT_TRUE(drew_notice);
    EXPECT_GT(game.draws().size(), 16u);  // the menu card's pictures and the hints besides the notice
}

}  // namespace
