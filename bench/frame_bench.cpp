// The module's own cost of one script-loop pass and of one busy upkeep tick,
// counted by callgrind, and the heap allocations of each.
//
//   frame_bench idle [passes]    menu closed, nothing to draw, upkeep throttled
//   frame_bench menu [passes]    menu open on the `who` row, upkeep throttled
//   frame_bench idle-pad|menu-pad [passes]
//                                the same with a controller connected (read
//                                every pass; without one, each empty slot is
//                                asked once a second)
//   frame_bench idle-pad-rt|menu-pad-rt|idle-pad-a|menu-pad-a [passes]
//                                the same with the right trigger held all
//                                the way (as when driving) or A held
//   frame_bench full [passes]    the same with a notice on screen and the
//                                order hints of an addressed bodyguard
//   frame_bench busy HIRED POSTS PEDS FOES [ticks [LINGERING [FIGHTS]]]
//                                one upkeep tick with every pass due: HIRED
//                                bodyguards and POSTS manned posts around the
//                                player, PEDS peds around him, FOES of them
//                                attacking him, and LINGERING strangers at
//                                each post who would not leave; FIGHTS 1:
//                                every tick is the start of a fight (no
//                                bodyguard has a target yet) and no targets
//                                are shared, so that only the hand-out of the
//                                foes grows with bodyguards times foes
//
// Each run prints one line of name=value figures; "allocations" are the heap
// allocations made on the thread that runs the module (the host's script
// thread for the loop's passes, this one for the busy ticks), so they include
// what the stand-in host and the simulated world allocate there.
//
// bench/perf.sh runs it under callgrind: collection is off at the start and is
// switched on only inside the script main (the loop's passes) and inside
// measured_tick, and off again inside everything that stands in for the game,
// the host and the OS. The counts of the measured passes lie between
// CALLGRIND_ZERO_STATS and CALLGRIND_DUMP_STATS below.
//
// The loop's passes run through the whole loop as the host runs it
// (SimGame::frame), between two of the once-a-second game window lookups: the
// simulated EnumWindows copies its window list, an allocation that is the
// stand-in's. The busy ticks call upkeep directly on a frozen world (no world
// ticks), so that every tick meets the same scene.
#include <valgrind/callgrind.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bench/busy_scene.h"
#include "sim/native_dispatch.h"
#include "sim/sim_game.h"
#include "sim/sim_pad.h"
#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/draw/draw_context.h"
#include "src/lib/host_api.h"
#include "src/lib/module_state.h"
#include "src/lib/recorder/host_door.h"
#include "src/lib/recorder/recording.h"
#include "src/lib/module_folder.h"
#include "src/mods/menu_controller.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/notices.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"
#include "src/mods/people_lock.h"

using namespace wk;

// --- heap allocations, split by thread -----------------------------------------

namespace {
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_main_allocations{0};   // the driver: world ticks, host hand-over, busy ticks
std::atomic<uint64_t> g_other_allocations{0};  // the host's script thread: the loop's passes
thread_local bool t_main = false;

void count_allocation() {
    if (!g_counting.load(std::memory_order_relaxed)) return;
    (t_main ? g_main_allocations : g_other_allocations).fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// GCC takes free() inside a replaced operator delete for a mismatch with the
// operator new above it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
    count_allocation();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, std::align_val_t align) {
    count_allocation();
    size_t a = size_t(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "frame_bench: %s\n", what);
    std::exit(2);
}

struct Figures {
    const char* scene;
    uint64_t passes = 0;
    uint64_t natives = 0;
    uint64_t draws = 0;
    uint64_t allocations = 0;
    uint64_t driver_allocations = 0;
    size_t bodyguards = 0, posts = 0, peds_around = 0, foes = 0;
    uint64_t recorded = 0;  // bytes the recorder noted in the counted passes
};

void print(const Figures& f) {
    std::printf(
        "scene=%s passes=%llu natives=%llu draws=%llu allocations=%llu driver_allocations=%llu "
        "bodyguards=%zu posts=%zu peds_around=%zu foes=%zu recorded=%llu ring=%llu\n",
        f.scene, (unsigned long long)f.passes, (unsigned long long)f.natives, (unsigned long long)f.draws,
        (unsigned long long)f.allocations, (unsigned long long)f.driver_allocations, f.bodyguards, f.posts,
        f.peds_around, f.foes, (unsigned long long)f.recorded,
        (unsigned long long)(rec::kChunks * rec::kChunkBytes));
}

void start_counting() {
    g_main_allocations = 0;
    g_other_allocations = 0;
    sim::clear_recorded_calls();
    CALLGRIND_ZERO_STATS;
    g_counting = true;
}
void stop_counting(const char* scene) {
    g_counting = false;
    CALLGRIND_DUMP_STATS_AT(scene);
}

// --- idle and menu: whole loop passes ------------------------------------------------

sim::GameSetup live_setup() {
    sim::GameSetup s;
    // Seven hires from an earlier run and eight posts: the remake pass makes
    // the hires again, the post pass mans the posts.
    std::vector<GuardPost> posts;
    for (int i = 0; i < 8; ++i)
        posts.push_back(GuardPost{bench::around(12.0f, i, 8), kHireModels[size_t(i)].model, 0, 0.0f});
    std::vector<HireRecord> hires;
    for (int i = 0; i < 7; ++i) hires.push_back(HireRecord{EntityHandle{}, kHireModels[size_t(i)].model, 0, 0});
    s.data_files[kPostsFileName] = format_posts(posts);
    s.data_files[kHiresFileName] = format_hires(hires);
    return s;
}

template <typename F>
void with_people(F f) {
    std::lock_guard<std::mutex> hold(people_lock());
    if (!people_record()) fail("no people record: the game check did not pass");
    f(people_record()->people);
}

void tap(sim::SimGame& game, KeyAction a) {
    game.key_down(kKeyActions[size_t(a)].default_code);
    game.frame();
    game.key_up(kKeyActions[size_t(a)].default_code);
    game.frame();
}

enum class Frame { idle, menu, full };
enum class Held { nothing, right_trigger, a };

int run_frames(Frame kind, uint64_t passes, bool pad = false, Held held = Held::nothing) {
    // Between two window lookups there are 60 passes of 1/60 s.
    if (passes == 0 || passes > 55) fail("passes: 1 to 55");
    sim::SimGame game{live_setup()};
    sim::SimWindow window;
    window.pid = platform::current_process_id();
    window.class_name = u"GameWindow";
    window.client = platform::Rect{0, 0, 1920, 1080};
    sim::set_windows({window});
    if (pad) {
        sim::PadSlotState controller;
        controller.connected = true;
        sim::set_xinput_slot(0, controller);
    }

    // The remake pass starts after 10 s and makes one hire every 3 s.
    game.run_for(seconds(40));
    const bool menu_open = kind != Frame::idle;
    if (menu_open) {
        tap(game, KeyAction::menu);
        tap(game, KeyAction::down);
    }
    if (held != Held::nothing) {
        sim::PadSlotState controller;
        controller.connected = true;
        if (held == Held::right_trigger) controller.right_trigger = 255;
        if (held == Held::a) controller.buttons = 0x1000;
        sim::set_xinput_slot(0, controller);
    }
    // Past the banner and any notice (A on the `who` row names the next model).
    game.run_for(seconds(7));

    const char* names[2][3] = {{"idle-pad", "idle-pad-rt", "idle-pad-a"}, {"menu-pad", "menu-pad-rt", "menu-pad-a"}};
    Figures f{kind == Frame::full ? "full"
              : pad               ? names[menu_open ? 1 : 0][size_t(held)]
              : menu_open         ? "menu"
                                  : "idle"};
    with_people([&](People& p) {
        // Throttled: the upkeep returns at its first comparison.
        p.next_upkeep = game.now() + seconds(3600);
        f.bodyguards = p.bodyguards.size();
        f.posts = p.posts ? p.posts->size() : 0;
        if (kind == Frame::full && !p.bodyguards.empty())
            game.world().set_interaction_target({true, p.bodyguards.front().ped});
    });
    if (kind == Frame::full) tap(game, KeyAction::choose);  // "Next to hire: ...", shown for 4 s
    const bool full = kind == Frame::full;
    if (menu_state().open != menu_open || target_status().has_value() != full || current_notice().has_value() != full)
        fail("scene not as set up");

    // With nothing to draw the window is never looked for; with the menu open
    // the passes start right after a lookup.
    uint64_t lookups = sim::window_enumerations();
    if (menu_open) {
        while (sim::window_enumerations() == lookups) {
            game.frame();
            sim::clear_recorded_calls();
        }
        lookups = sim::window_enumerations();
    }
    game.frame();  // the recorded calls and the host's draw list have room for a pass now
    sim::clear_recorded_calls();

    const uint64_t recorded_before = rec::stream_bytes();
    start_counting();
    for (uint64_t i = 0; i < passes; ++i) {
        game.frame();
        f.natives += sim::recorded_call_count();
        f.draws += game.draws().size();
        sim::clear_recorded_calls();
    }
    stop_counting(f.scene);
    if (sim::window_enumerations() != lookups) fail("a window lookup fell among the measured passes");

    f.recorded = rec::stream_bytes() - recorded_before;
    f.passes = passes;
    f.allocations = g_other_allocations;
    f.driver_allocations = g_main_allocations;
    print(f);
    return 0;
}

// --- busy: one upkeep tick, every pass due ------------------------------------------

struct BusyScene {
    sim::SimGame game{bench::busy_setup()};
    People people;
    TimePoint now{seconds(1000)};
    EntityHandle player;

    bool fights = false;  // every tick starts the fights afresh

    BusyScene(int hired, int posts, int peds, int foes, int lingering, bool fights_) : fights(fights_) {
        bench::make_ready(game);
        player = game.world().player();
        bench::lay_out_busy(game, people, now, hired, posts, peds, foes, lingering);
        // Past the remake delay, foes found, fights handed out.
        for (int i = 0; i < 40; ++i) tick();
    }

    void tick() {
        now = now + bench::kTickStep;
        bench::make_all_passes_due(people);
        if (fights) {
            people.next_target_share = now + seconds(3600);
            for (Bodyguard& b : people.bodyguards) {
                b.target.reset();
                b.last_task.reset();
            }
        }
        upkeep(people, player, now);
    }
};

// The one function of the busy ticks that callgrind counts in.
__attribute__((noinline)) void measured_tick(BusyScene& s) { s.tick(); }

int run_busy(int hired, int posts, int peds, int foes, uint64_t ticks, int lingering, bool fights) {
    if (hired < 0 || hired > 7 || posts < 0 || peds < foes || foes < 0 || ticks == 0 || lingering < 0)
        fail("bad scene size");
    BusyScene s(hired, posts, peds, foes, lingering, fights);
    sim::clear_recorded_calls();
    measured_tick(s);  // the recorded calls have room for a tick now

    // In the game a tick runs inside the script's frame, where the recorder
    // notes each native.
    // The busy scene runs no script main, so the recording starts here.
    if (std::getenv("WK_BENCH_NO_RECORDER") == nullptr) rec::start_recording();
    Figures f{"busy"};
    const uint64_t recorded_before = rec::stream_bytes();
    start_counting();
    for (uint64_t i = 0; i < ticks; ++i) {
        sim::clear_recorded_calls();
        measured_tick(s);
        f.natives += sim::recorded_call_count();
    }
    stop_counting(f.scene);
    f.recorded = rec::stream_bytes() - recorded_before;
    rec::stop_recording();

    f.passes = ticks;
    f.allocations = g_main_allocations;  // the module's and the world's: see perf.sh for the module's own
    f.bodyguards = s.people.bodyguards.size();
    f.posts = s.people.posts->size();
    f.peds_around = s.game.world().peds_near(s.player).size();
    f.foes = s.people.foes.size();
    if (f.bodyguards != size_t(hired + posts) || f.foes != size_t(foes + posts * lingering))
        fail("scene not as set up");
    print(f);
    return 0;
}

// --- snapshot: the module's state of a busy scene, saved into the ring --------------

// The one function of the snapshot scene that callgrind counts in: a
// snapshot due at the loop's top, made and copied into the ring.
__attribute__((noinline)) void measured_snapshot(const LoopState& loop) {
    rec::g_recorder.ring.snapshot_frame = 0;
    snapshot_point(loop);
}

int run_snapshot(int hired, int posts, int peds, int foes, uint64_t snapshots, int lingering) {
    if (hired < 0 || hired > 7 || posts < 0 || peds < foes || foes < 0 || snapshots == 0 || lingering < 0)
        fail("bad scene size");
    BusyScene s(hired, posts, peds, foes, lingering, false);
    {
        std::lock_guard<std::mutex> hold(people_lock());
        people_record().emplace();
        people_record()->people = s.people;
    }
    // The drawing state as a frame of play leaves it: every picture's size
    // and texture.
    DrawContext context;
    std::ifstream sizes(WK_SOURCE_DIR "/assets/Wardkeep/ui/sizes.txt");
    std::stringstream text;
    text << sizes.rdbuf();
    context.sizes = parse_ui_sizes(text.str());
    if (context.sizes->empty()) fail("no picture sizes");
    int32_t id = 1;
    for (const auto& [name, size] : *context.sizes) context.textures.emplace(name, id++);
    if (!rec::start_recording()) fail("no recorder");
    const LoopState loop{true, false, &context};
    measured_snapshot(loop);
    Figures f{"snapshot"};
    const uint64_t recorded_before = rec::stream_bytes();
    start_counting();
    for (uint64_t i = 0; i < snapshots; ++i) measured_snapshot(loop);
    stop_counting(f.scene);
    f.recorded = rec::stream_bytes() - recorded_before;
    rec::stop_recording();
    f.passes = snapshots;
    f.allocations = g_main_allocations;
    f.bodyguards = s.people.bodyguards.size();
    f.posts = s.people.posts->size();
    f.foes = s.people.foes.size();
    print(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    t_main = true;
    // WK_BENCH_NO_RECORDER=1: the module as it runs without its recorder.
    if (std::getenv("WK_BENCH_NO_RECORDER") != nullptr) rec::set_recording_wanted(false);
    auto arg = [&](int i, long fallback) { return i < argc ? std::strtol(argv[i], nullptr, 10) : fallback; };
    std::string scene = argc > 1 ? argv[1] : "";
    if (scene == "idle") return run_frames(Frame::idle, uint64_t(arg(2, 50)));
    if (scene == "menu") return run_frames(Frame::menu, uint64_t(arg(2, 50)));
    if (scene == "full") return run_frames(Frame::full, uint64_t(arg(2, 50)));
    if (scene == "idle-pad") return run_frames(Frame::idle, uint64_t(arg(2, 50)), true);
    if (scene == "menu-pad") return run_frames(Frame::menu, uint64_t(arg(2, 50)), true);
    if (scene == "idle-pad-rt") return run_frames(Frame::idle, uint64_t(arg(2, 50)), true, Held::right_trigger);
    if (scene == "menu-pad-rt") return run_frames(Frame::menu, uint64_t(arg(2, 50)), true, Held::right_trigger);
    if (scene == "idle-pad-a") return run_frames(Frame::idle, uint64_t(arg(2, 50)), true, Held::a);
    if (scene == "menu-pad-a") return run_frames(Frame::menu, uint64_t(arg(2, 50)), true, Held::a);
    if (scene == "snapshot" && argc >= 6)
        return run_snapshot(int(arg(2, 0)), int(arg(3, 0)), int(arg(4, 0)), int(arg(5, 0)), uint64_t(arg(6, 20)),
                            int(arg(7, 0)));
    if (scene == "busy" && argc >= 6)
        return run_busy(int(arg(2, 0)), int(arg(3, 0)), int(arg(4, 0)), int(arg(5, 0)), uint64_t(arg(6, 20)),
                        int(arg(7, 0)), arg(8, 0) != 0);
    std::fprintf(stderr,
                 "usage: frame_bench idle|menu|full|idle-pad|menu-pad|idle-pad-rt|menu-pad-rt|idle-pad-a|menu-pad-a "
                 "[passes]\n"
                 "       frame_bench busy HIRED POSTS PEDS FOES [ticks [LINGERING [FIGHTS]]]\n"
                 "       frame_bench snapshot HIRED POSTS PEDS FOES [snapshots [LINGERING]]\n");
    return 2;
}
