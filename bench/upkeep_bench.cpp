// Cost of the upkeep tick against the simulated world.
//
//   busy/all       7 hired bodyguards, 8 manned posts, 100 peds around the
//                  player (10 of them attacking him, so 10 foes); every
//                  timer due, so every pass runs
//   busy/steering  the same scene between the pass timers: keep pass,
//                  threat step and steering only
//   idle/throttled the same scene within 300 ms of the last tick
//   idle/nobody    no bodyguards and no posts, between the post timers
//
// The world's answers to the natives are part of the measured time; the
// callgrind script separates the module's own instructions from them.
// "--ticks=N" runs N ticks of each scene without the benchmark library, for
// callgrind.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/busy_scene.h"
#include "sim/native_dispatch.h"
#include "sim/sim_game.h"
#include "src/lib/host_api.h"
#include "src/lib/module_folder.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"

using namespace wk;

namespace {

constexpr TimePoint kStart{seconds(1000)};
using bench::kTickStep;

struct Scene {
    sim::SimGame game{bench::busy_setup()};
    People busy;
    People nobody;
    TimePoint now = kStart;
    uint64_t natives_per_busy_tick = 0;

    Scene() {
        bench::make_ready(game);
        bench::lay_out_busy(game, busy, now, 7, 8, 100, 10);

        nobody.posts = std::vector<GuardPost>{};
        nobody.hires = std::vector<HireRecord>{};

        // Past the remake delay, foes found, fights handed out.
        for (int i = 0; i < 40; ++i) busy_tick(true);
        sim::clear_recorded_calls();
        busy_tick(true);
        natives_per_busy_tick = sim::recorded_call_count();
        sim::clear_recorded_calls();
    }

    void busy_tick(bool all_passes) {
        now = now + kTickStep;
        if (all_passes) {
            bench::make_all_passes_due(busy);
        } else {
            TimePoint later = now + seconds(3600);
            busy.next_post_check = busy.next_stranger_check = busy.next_remake_check = later;
            busy.next_group_sync = busy.next_target_share = later;
        }
        upkeep(busy, game.world().player(), now);
    }
    void throttled_tick() {
        busy.next_upkeep = now + kTickStep;
        upkeep(busy, game.world().player(), now);
    }
    void nobody_tick() {
        now = now + ms(16);
        nobody.first_upkeep = now - seconds(20);
        nobody.next_post_check = nobody.next_remake_check = now + seconds(1);
        upkeep(nobody, game.world().player(), now);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

template <typename Tick>
void run_ticks(benchmark::State& state, Tick tick) {
    Scene& s = scene();
    sim::clear_recorded_calls();
    uint64_t ticks = 0, natives = 0;
    for (auto _ : state) {
        tick(s);
        // The simulated game records every call; keep that from growing.
        if (++ticks % 256 == 0) {
            state.PauseTiming();
            natives += sim::recorded_call_count();
            sim::clear_recorded_calls();
            state.ResumeTiming();
        }
    }
    natives += sim::recorded_call_count();
    sim::clear_recorded_calls();
    state.counters["natives_per_tick"] = ticks ? double(natives) / double(ticks) : 0.0;
}

void BM_BusyAllPasses(benchmark::State& state) {
    run_ticks(state, [](Scene& s) { s.busy_tick(true); });
}
void BM_BusySteering(benchmark::State& state) {
    run_ticks(state, [](Scene& s) { s.busy_tick(false); });
}
void BM_IdleThrottled(benchmark::State& state) {
    run_ticks(state, [](Scene& s) { s.throttled_tick(); });
}
void BM_IdleNobody(benchmark::State& state) {
    run_ticks(state, [](Scene& s) { s.nobody_tick(); });
}

BENCHMARK(BM_BusyAllPasses)->Name("busy/all");
BENCHMARK(BM_BusySteering)->Name("busy/steering");
BENCHMARK(BM_IdleThrottled)->Name("idle/throttled");
BENCHMARK(BM_IdleNobody)->Name("idle/nobody");

// Fixed tick counts for callgrind: each scene in a function of its own so
// the script can tell them apart.
__attribute__((noinline)) void scene_busy_all(Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.busy_tick(true);
}
__attribute__((noinline)) void scene_busy_steering(Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.busy_tick(false);
}
__attribute__((noinline)) void scene_idle_throttled(Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.throttled_tick();
}
__attribute__((noinline)) void scene_idle_nobody(Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.nobody_tick();
}

int run_fixed(int n) {
    Scene& s = scene();
    auto count = [&](const char* name, void (*f)(Scene&, int)) {
        sim::clear_recorded_calls();
        f(s, n);
        std::printf("%s: %d ticks, %.1f natives per tick\n", name, n, double(sim::recorded_call_count()) / n);
        sim::clear_recorded_calls();
    };
    count("busy/all", scene_busy_all);
    count("busy/steering", scene_busy_steering);
    count("idle/throttled", scene_idle_throttled);
    count("idle/nobody", scene_idle_nobody);
    std::printf("bodyguards %zu, foes %zu, posts %zu\n", s.busy.bodyguards.size(), s.busy.foes.size(),
                s.busy.posts->size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--ticks=", 8) == 0) return run_fixed(std::atoi(argv[i] + 8));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::printf("scene: %zu bodyguards, %zu foes, %zu posts, %llu natives per busy tick\n",
                scene().busy.bodyguards.size(), scene().busy.foes.size(), scene().busy.posts->size(),
                static_cast<unsigned long long>(scene().natives_per_busy_tick));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
