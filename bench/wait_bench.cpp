// How much of the game's time the module spends inside model waits, and
// whether those frames still show the player the menu: five simulated
// minutes of play with the menu open, in one of three scenes.
//
//   wait_bench hire60    the player hires a bodyguard whose model takes 60
//                        frames to load, every 10 s (dismissing all 3 s after)
//   wait_bench never     a remembered hire whose model never loads
//   wait_bench posts100  100 posts around the player whose spawns fail
//   wait_bench never100  100 posts around the player of a model that never
//                        loads; the player presses a menu key every 2 s
//   wait_bench never12   12 such posts and a remembered hire of that model,
//                        the same presses
//   wait_bench models3|models8|models16
//                        four posts of each of 3, 8 or 16 models that never
//                        load (each model backs off on its own, so only the
//                        waits' pace holds them back), the same presses
//   wait_bench slow150   100 posts of a model that loads 150 frames after
//                        it is asked for, the same presses
//
// Prints one line: frames, wait_frames (frames that ended with the script
// parked inside a pass, the people lock held), open_frames (those after the
// menu opened, early on), drawn_frames (of those, the ones that drew the menu
// card, called blockGameInput(3) once and disabled the 18 controls) and
// spawn_calls. The scenes with presses add presses (made and acted on) and
// the mean and worst delay from a press to the menu's move, in
// milliseconds. The figures are frame counts on the simulated clock, the
// same on every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/mods/menu_controller.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people_lock.h"

using namespace wk;

namespace {

constexpr uint64_t kFrames = 5 * 60 * 60;  // five minutes at 60 frames a second

uint8_t code(KeyAction a) { return kKeyActions[size_t(a)].default_code; }

struct Counts {
    uint64_t frames = 0, wait_frames = 0;
    uint64_t open_frames = 0, drawn_frames = 0;  // from the frame after the menu opened
};

class Bench {
public:
    explicit Bench(const sim::GameSetup& setup) : game_(setup) {}

    // One frame, counted.
    void frame() {
        game_.frame();
        ++counts_.frames;
        if (inside_pass()) ++counts_.wait_frames;
        if (!open_) return;
        ++counts_.open_frames;
        if (menu_drawn()) ++counts_.drawn_frames;
    }
    void tap(KeyAction a) {
        game_.key_down(code(a));
        frame();
        game_.key_up(code(a));
        frame();
    }
    // Holds the menu key until the menu is open (a pass that waits takes no keys).
    void open_menu() {
        game_.key_down(code(KeyAction::menu));
        while (!menu_state().open) frame();
        game_.key_up(code(KeyAction::menu));
        open_ = true;
    }
    void run_to_end() {
        while (counts_.frames < kFrames) frame();
    }
    // Presses `down` every 2 s to the end, each once its last one acted,
    // and times each from the press to the menu's move.
    void press_every_two_seconds() {
        constexpr uint64_t kEvery = 120;
        uint64_t next = counts_.frames;
        while (counts_.frames < kFrames) {
            while (counts_.frames < next && counts_.frames < kFrames) frame();
            if (counts_.frames >= kFrames) break;
            const uint64_t row = menu_state().row, pressed_at = counts_.frames;
            game_.key_down(code(KeyAction::down));
            frame();
            game_.key_up(code(KeyAction::down));
            while (menu_state().row == row && counts_.frames < kFrames) frame();
            if (menu_state().row == row) break;  // not acted on before the end
            const uint64_t delay = counts_.frames - pressed_at;
            ++acted_;
            delay_sum_ += delay;
            delay_worst_ = std::max(delay_worst_, delay);
            next = std::max(pressed_at + kEvery, counts_.frames);
        }
    }
    uint64_t frames() const { return counts_.frames; }
    sim::World& world() { return game_.world(); }

    void print(const char* scene) {
        std::printf("scene=%s frames=%llu wait_frames=%llu open_frames=%llu drawn_frames=%llu spawn_calls=%llu\n",
                    scene, (unsigned long long)counts_.frames, (unsigned long long)counts_.wait_frames,
                    (unsigned long long)counts_.open_frames, (unsigned long long)counts_.drawn_frames,
                    (unsigned long long)game_.world().spawn_calls());
    }
    void print_presses(const char* scene) {
        const double frame_ms = 1000.0 / 60.0;
        std::printf(
            "scene=%s frames=%llu wait_frames=%llu open_frames=%llu drawn_frames=%llu spawn_calls=%llu presses=%llu "
            "delay_mean_ms=%.0f delay_worst_ms=%.0f\n",
            scene, (unsigned long long)counts_.frames, (unsigned long long)counts_.wait_frames,
            (unsigned long long)counts_.open_frames, (unsigned long long)counts_.drawn_frames,
            (unsigned long long)game_.world().spawn_calls(), (unsigned long long)acted_,
            acted_ ? double(delay_sum_) / double(acted_) * frame_ms : 0.0, double(delay_worst_) * frame_ms);
    }

private:
    static bool inside_pass() {
        std::unique_lock<std::mutex> hold(people_lock(), std::try_to_lock);
        return !hold.owns_lock();
    }
    bool menu_drawn() {
        if (game_.host().block_input_calls() != 1 || game_.world().disabled_controls().size() != 18) return false;
        const std::vector<std::string>& paths = game_.host().textures();
        for (const sim::DrawCall& d : game_.draws()) {
            if (d.kind != sim::DrawCall::Kind::Image || d.texture < 0 || size_t(d.texture) >= paths.size()) continue;
            const std::string& p = paths[size_t(d.texture)];
            if (p.size() >= 13 && p.compare(p.size() - 13, 13, "menu-card.png") == 0) return true;
        }
        return false;
    }

    sim::SimGame game_;
    Counts counts_;
    bool open_ = false;
    uint64_t acted_ = 0, delay_sum_ = 0, delay_worst_ = 0;  // presses and their delays, in frames
};

sim::GameSetup base_setup() {
    sim::GameSetup s;
    s.data_files[kHiresFileName] = std::string();
    s.data_files[kPostsFileName] = std::string();
    return s;
}

int hire60() {
    sim::GameSetup s = base_setup();
    s.world.models[kHireModels[0].model] = sim::ModelInfo{true, true, 60};
    Bench b(s);
    b.frame();
    b.open_menu();
    // Row 0 is hire; up from it is dismiss, down from there is hire again.
    while (b.frames() + 700 < kFrames) {
        const uint64_t start = b.frames();
        b.tap(KeyAction::choose);
        while (b.frames() < start + 180) b.frame();
        b.tap(KeyAction::up);
        b.tap(KeyAction::choose);
        b.tap(KeyAction::down);
        while (b.frames() < start + 600) b.frame();
    }
    b.run_to_end();
    b.print("hire60");
    return 0;
}

int never() {
    sim::GameSetup s = base_setup();
    const uint64_t model = kHireModels[3].model;
    s.world.models[model] = sim::ModelInfo{true, true, -1};
    s.data_files[kHiresFileName] = format_hire_line(HireRecord{EntityHandle{}, model, 0, 0});
    Bench b(s);
    b.frame();
    b.open_menu();
    b.run_to_end();
    b.print("never");
    return 0;
}

int posts100() {
    sim::GameSetup s = base_setup();
    std::vector<GuardPost> posts;
    for (int i = 0; i < 100; ++i) {
        float a = 6.2831853f * float(i) / 100.0f, r = 20.0f + float(i % 5) * 15.0f;
        posts.push_back(GuardPost{Vec3{r * std::cos(a), r * std::sin(a), 0.0f}, kHireModels[0].model, 0, 0.0f});
    }
    s.data_files[kPostsFileName] = format_posts(posts);
    Bench b(s);
    b.world().set_spawn_failure(sim::SpawnFailure::ReturnZero);
    b.world().move(b.world().player(), Vec3{});
    b.open_menu();  // held through the first pass's mannings
    b.run_to_end();
    b.print("posts100");
    return 0;
}

constexpr uint64_t kNeverLoads = kHireModels[3].model;

// n posts on rings 20 to 80 around the player, all of the model that never loads.
std::string ring_of_posts(int n) {
    std::vector<GuardPost> posts;
    for (int i = 0; i < n; ++i) {
        float a = 6.2831853f * float(i) / float(n), r = 20.0f + float(i % 5) * 15.0f;
        posts.push_back(GuardPost{Vec3{r * std::cos(a), r * std::sin(a), 0.0f}, kNeverLoads, 0, 0.0f});
    }
    return format_posts(posts);
}

int never_posts(const char* scene, int posts, bool remembered_hire) {
    sim::GameSetup s = base_setup();
    s.world.models[kNeverLoads] = sim::ModelInfo{true, true, -1};
    s.data_files[kPostsFileName] = ring_of_posts(posts);
    if (remembered_hire) s.data_files[kHiresFileName] = format_hire_line(HireRecord{EntityHandle{}, kNeverLoads, 0, 0});
    Bench b(s);
    b.world().move(b.world().player(), Vec3{});
    b.open_menu();
    b.press_every_two_seconds();
    b.run_to_end();
    b.print_presses(scene);
    return 0;
}

}  // namespace

// Four posts of each of `models` models that never load, on rings 20 to 80
// around the player.
int never_models(const char* scene, int models) {
    sim::GameSetup s = base_setup();
    std::vector<GuardPost> posts;
    const int n = models * 4;
    for (int i = 0; i < n; ++i) {
        const uint64_t model = 0x5ea7000000000000ull + uint64_t(i % models);
        s.world.models[model] = sim::ModelInfo{true, true, -1};
        float a = 6.2831853f * float(i) / float(n), r = 20.0f + float(i % 5) * 15.0f;
        posts.push_back(GuardPost{Vec3{r * std::cos(a), r * std::sin(a), 0.0f}, model, 0, 0.0f});
    }
    s.data_files[kPostsFileName] = format_posts(posts);
    Bench b(s);
    b.world().move(b.world().player(), Vec3{});
    b.open_menu();
    b.press_every_two_seconds();
    b.run_to_end();
    b.print_presses(scene);
    return 0;
}

int slow150() {
    sim::GameSetup s = base_setup();
    s.world.models[kNeverLoads] = sim::ModelInfo{true, true, 150};
    s.data_files[kPostsFileName] = ring_of_posts(100);
    Bench b(s);
    b.world().move(b.world().player(), Vec3{});
    b.open_menu();
    b.press_every_two_seconds();
    b.run_to_end();
    b.print_presses("slow150");
    return 0;
}

int main(int argc, char** argv) {
    std::string scene = argc > 1 ? argv[1] : "";
    if (scene == "hire60") return hire60();
    if (scene == "never") return never();
    if (scene == "posts100") return posts100();
    if (scene == "never100") return never_posts("never100", 100, false);
    if (scene == "never12") return never_posts("never12", 12, true);
    if (scene == "models3") return never_models("models3", 3);
    if (scene == "models8") return never_models("models8", 8);
    if (scene == "models16") return never_models("models16", 16);
    if (scene == "slow150") return slow150();
    std::fprintf(stderr, "usage: wait_bench hire60|never|posts100|never100|never12|models3|models8|models16|slow150\n");
    return 2;
}
