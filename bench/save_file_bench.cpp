// Save files far larger than any player makes, 50 MB each:
//
//   posts     guard-posts.txt lines as the module writes them
//   hires     bodyguards.txt lines; the first seven name live peds of this
//             game process, so the first remake pass takes them back
//   newlines  guard-posts.txt of nothing but line feeds
//   one-line  guard-posts.txt of one line of words
//
// For each file the benchmark prints its size, the peak of heap bytes that
// loading it took on top of what was in use before (the kept records
// included) and the records kept. Heap bytes are counted by this program's
// own operator new, so the figures do not depend on the machine.
//
// "--saves" saves a 50 MB list of posts and one of hires, loaded from such
// files, and prints the peak of heap bytes each save took on top of the list
// itself; "--save-passes=N" saves the 50 MB list of posts N times inside
// scene_saves, for callgrind: bench/save_files.sh reports the module's own
// instructions per byte written.
//
// "--passes=N" then runs, with the hires file loaded and its seven
// bodyguards taken back, N more remake passes (scene_remake_passes) and N
// upkeep ticks with every timer due (scene_upkeep_ticks), for callgrind:
// bench/save_files.sh reports the module's own instructions per pass.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "bench/busy_scene.h"
#include "sim/sim_game.h"
#include "src/mods/people/bodyguard_upkeep.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/upkeep.h"
#include "src/platform/platform.h"

// --- heap bytes in use, and their peak -----------------------------------------------

namespace {

std::atomic<int64_t> g_in_use{0};
std::atomic<int64_t> g_peak{0};
constexpr size_t kHeader = 16;  // keeps the size; alignof(max_align_t)

void* counted_alloc(size_t n) {
    void* p = std::malloc(n + kHeader);
    if (p == nullptr) throw std::bad_alloc();
    std::memcpy(p, &n, sizeof n);
    int64_t now = g_in_use.fetch_add(int64_t(n)) + int64_t(n);
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + kHeader;
}

void counted_free(void* q) {
    if (q == nullptr) return;
    void* p = static_cast<char*>(q) - kHeader;
    size_t n;
    std::memcpy(&n, p, sizeof n);
    g_in_use.fetch_sub(int64_t(n));
    std::free(p);
}

}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

using namespace wk;

namespace {

constexpr size_t kFileBytes = size_t(50) << 20;

// Whole lines of `line` up to the size.
std::string fill(std::string_view line) {
    std::string out;
    out.reserve(kFileBytes + line.size());
    while (out.size() + line.size() <= kFileBytes) out += line;
    return out;
}

struct Loaded {
    int64_t peak_extra = 0;
    size_t records = 0;
};

template <typename Load>
Loaded measure_load(Load load) {
    People people;
    int64_t before = g_in_use.load();
    g_peak.store(before);
    Loaded got;
    got.records = load(people).size();
    got.peak_extra = g_peak.load() - before;
    return got;
}

void report(const char* name, size_t bytes, const Loaded& got) {
    std::printf("%-9s %10zu bytes  peak extra %10lld bytes (%.2fx)  records %zu\n", name, bytes,
                (long long)got.peak_extra, double(got.peak_extra) / double(bytes), got.records);
}

struct Game {
    sim::SimGame game{bench::busy_setup()};
    Game() { bench::make_ready(game); }
    void put(const char* name, const std::string& text) {
        game.remove_data_file(std::string(name) + ".tmp");
        game.write_data_file(name, text);
    }
};

__attribute__((noinline)) void scene_remake_passes(People& people, EntityHandle player, int n) {
    for (int i = 0; i < n; ++i) remake_pass(people, player, TimePoint{seconds(100)});
}

__attribute__((noinline)) void scene_upkeep_ticks(People& people, EntityHandle player, TimePoint& now, int n) {
    for (int i = 0; i < n; ++i) {
        now = now + seconds(3) + ms(1);  // every pass timer due
        upkeep(people, player, now);
    }
}

__attribute__((noinline)) void scene_post_ticks(People& people, EntityHandle player, TimePoint& now, int n) {
    scene_upkeep_ticks(people, player, now, n);
}

__attribute__((noinline)) void scene_saves(People& people, int n) {
    for (int i = 0; i < n; ++i) save_posts(people);
}

// The peak is the heap a save takes on top of the loaded list, against the
// size of the file it writes.
template <typename Load, typename Save>
void measure_save(const char* name, size_t file_bytes, Load load, Save save) {
    People people;
    size_t records = load(people).size();
    int64_t before = g_in_use.load();
    g_peak.store(before);
    save(people);
    Loaded got;
    got.records = records;
    got.peak_extra = g_peak.load() - before;
    report(name, file_bytes, got);
}

}  // namespace

int main(int argc, char** argv) {
    int passes = 0;
    int post_passes = 0;
    int save_passes = 0;
    bool saves = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--save-passes=", 14) == 0) save_passes = std::atoi(argv[i] + 14);
        if (std::strcmp(argv[i], "--saves") == 0) saves = true;
        if (std::strncmp(argv[i], "--passes=", 9) == 0) passes = std::atoi(argv[i] + 9);
        if (std::strncmp(argv[i], "--post-passes=", 14) == 0) post_passes = std::atoi(argv[i] + 14);
    }

    Game g;
    sim::World& w = g.game.world();
    EntityHandle player = w.player();

    GuardPost far_post{{1234.56f, -2345.67f, 34.5f}, kHireModels[0].model, 2, 271.125f};
    if (saves || save_passes > 0) {
        const std::string posts = fill(format_post_line(far_post));
        g.put(kPostsFileName, posts);
        if (save_passes > 0) {
            People people;
            load_posts(people);
            std::printf("saving %zu bytes, %d times\n", posts.size(), save_passes);
            scene_saves(people, save_passes);
            return 0;
        }
        std::printf("saving:\n");
        measure_save(
            "posts", posts.size(), [](People & p) -> auto& { return load_posts(p); }, save_posts);
        const std::string hires = fill(format_hire_line(HireRecord{{}, kHireModels[0].model, 1, 0}));
        g.put(kHiresFileName, hires);
        measure_save(
            "hires", hires.size(), [](People & p) -> auto& { return load_hires(p); }, save_hires);
        return 0;
    }

    // With --post-passes: upkeep ticks with a 50 MB guard-posts.txt loaded
    // (a million posts far from the player) and no hires.
    if (post_passes > 0) {
        GuardPost post{{1234.56f, -2345.67f, 34.5f}, kHireModels[0].model, 2, 271.125f};
        g.put(kPostsFileName, fill(format_post_line(post)));
        g.put(kHiresFileName, "");
        People people;
        std::printf("posts loaded: %zu\n", load_posts(people).size());
        load_hires(people);
        TimePoint now{seconds(1000)};
        people.first_upkeep = now;
        scene_upkeep_ticks(people, player, now, 1);  // the first
        scene_post_ticks(people, player, now, post_passes);
        return 0;
    }

    // With --passes the loads of the three posts files are left out: the
    // passes are measured with the hires file only.
    if (passes == 0) {
        GuardPost post{{1234.56f, -2345.67f, 34.5f}, kHireModels[0].model, 2, 271.125f};
        const std::string posts = fill(format_post_line(post));
        g.put(kPostsFileName, posts);
        report("posts", posts.size(), measure_load([](People & p) -> auto& { return load_posts(p); }));

        const std::string newlines(kFileBytes, '\n');
        g.put(kPostsFileName, newlines);
        report("newlines", newlines.size(), measure_load([](People & p) -> auto& { return load_posts(p); }));

        std::string one_line = fill("word ");
        one_line.back() = '\n';
        g.put(kPostsFileName, one_line);
        report("one-line", one_line.size(), measure_load([](People & p) -> auto& { return load_posts(p); }));
        g.put(kPostsFileName, "");
    }

    // Seven live peds of this process first, then copies of one that is gone.
    std::string head;
    for (int i = 0; i < 7; ++i) {
        EntityHandle ped = w.add_ped(kHireModels[0].model, bench::around(3.0f, i, 7));
        head += format_hire_line(HireRecord{ped, kHireModels[0].model, 0, platform::current_process_id()});
    }
    std::string hires = head + fill(format_hire_line(HireRecord{{}, kHireModels[0].model, 1, 0}));
    hires.resize(hires.rfind('\n', kFileBytes - 1) + 1);
    g.put(kHiresFileName, hires);
    report("hires", hires.size(), measure_load([](People & p) -> auto& { return load_hires(p); }));

    if (passes > 0) {
        People people;
        people.posts = std::vector<GuardPost>{};
        load_hires(people);
        remake_pass(people, player, TimePoint{seconds(100)});  // the first: takes the seven back
        std::printf("after the first remake pass: %zu bodyguards, %zu hires\n", people.bodyguards.size(),
                    people.hires->size());
        int64_t before = g_in_use.load();
        g_peak.store(before);
        scene_remake_passes(people, player, passes);
        TimePoint now{seconds(1000)};
        people.first_upkeep = now;
        scene_upkeep_ticks(people, player, now, passes);
        std::printf("later passes: peak extra %lld bytes\n", (long long)(g_peak.load() - before));
    }
    return 0;
}
