// A save file and its temporary across runs of the game: what the player last
// saw saved comes back in the next run, whatever order the runs, the kills,
// the refused replaces and the player's own edits between runs came in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "sim/sim_platform.h"
#include "src/lib/module_folder.h"
#include "src/mods/people/people.h"
#include "src/mods/people/save_files.h"
#include "src/platform/platform.h"

using namespace wk;

namespace {

struct SaveRuns : ::testing::Test {
    std::string folder;
    void SetUp() override {
        char tmpl[] = "/tmp/wk-runs-XXXXXX";
        folder = mkdtemp(tmpl);
        set_module_folder(folder);
        sim::set_file_faults({});
    }
    std::string local(const std::string& name) { return folder + "/Wardkeep/" + name; }
    void write(const std::string& name, const std::string& text) {
        platform::create_folders(folder + "/Wardkeep");
        platform::write_file(local(name), text);
    }
    void clear() {
        for (const char* name : {"guard-posts.txt", "guard-posts.txt.tmp", "guard-posts.txt.new"})
            platform::remove_file(local(name));
    }
};

std::vector<GuardPost> posts(size_t n, uint64_t first) {
    std::vector<GuardPost> v;
    for (size_t i = 0; i < n; ++i) v.push_back({{float(i), 1, 2}, first + i, 1, 0});
    return v;
}

// One run of the game that places these posts, each saved at once.
void run_placing(const std::vector<GuardPost>& placed) {
    People people;
    load_posts(people);
    for (const GuardPost& p : placed) {
        people.posts->push_back(p);
        save_posts(people);
    }
}

std::vector<GuardPost> joined(std::vector<GuardPost> a, const std::vector<GuardPost>& b, size_t take) {
    a.insert(a.end(), b.begin(), b.begin() + std::min(take, b.size()));
    return a;
}

size_t missing_from(const std::vector<GuardPost>& want, const std::vector<GuardPost>& got) {
    size_t n = 0;
    for (const GuardPost& p : want)
        if (std::find(got.begin(), got.end(), p) == got.end()) ++n;
    return n;
}

// The disk as a row leaves it before the run that is killed: what the player
// last saw saved (`saved`), and the files that hold it.
struct Before {
    std::vector<GuardPost> saved;
};

constexpr size_t kOld = 40;

// Each row lays out the files by an order of events; then a run loads and
// places `placed` posts, killed at every step of it in turn (with the save
// file held open by another program when `held`), and the run after it must
// find what the player last saw saved, give or take the one save the kill
// cut: never fewer records, never others.
TEST_F(SaveRuns, KilledAtEveryStepAfterEveryOrderOfEvents) {
    const std::string save = "guard-posts.txt", tmp = "guard-posts.txt.tmp";
    auto saved_by_run = [&](size_t n, uint64_t first) {
        People p;
        p.posts = posts(n, first);
        save_posts(p);
    };
    // A run whose last save was refused: the save kept `kOld` posts, the
    // temporary holds one post more.
    auto refused_last_save = [&]() {
        saved_by_run(kOld, 1000);
        sim::set_file_held(local(save), true);
        run_placing(posts(1, 5000));
        sim::set_file_held(local(save), false);
        return joined(posts(kOld, 1000), posts(1, 5000), 1);
    };
    struct Row {
        const char* what;
        std::function<Before()> lay_out;
        size_t placed;
        bool held;
    } rows[] = {
        {"save and no temporary",
         [&] {
             saved_by_run(kOld, 1000);
             return Before{posts(kOld, 1000)};
         },
         2, false},
        {"save and no temporary, held",
         [&] {
             saved_by_run(kOld, 1000);
             return Before{posts(kOld, 1000)};
         },
         2, true},
        {"first save", [&] { return Before{}; }, 2, false},
        {"save missing, temporary whole",
         [&] {
             write(tmp, format_posts(posts(kOld, 1000)));
             return Before{posts(kOld, 1000)};
         },
         2, false},
        {"save empty, temporary whole with its note",
         [&] {
             write(save, "");
             write(tmp, format_posts(posts(kOld, 1000)));
             write("guard-posts.txt.replaces", note_of_print(fingerprint_of("")));
             return Before{posts(kOld, 1000)};
         },
         2, false},
        {"save missing, temporary whole, held",
         [&] {
             write(tmp, format_posts(posts(kOld, 1000)));
             return Before{posts(kOld, 1000)};
         },
         2, true},
        {"refused last save, next run places nothing", [&] { return Before{refused_last_save()}; }, 0, false},
        {"refused last save, next run places a post", [&] { return Before{refused_last_save()}; }, 1, false},
        {"refused last save, next run held too", [&] { return Before{refused_last_save()}; }, 1, true},
        {"refused last save, then the player deletes the save",
         [&] {
             Before b{refused_last_save()};
             platform::remove_file(local(save));
             return b;
         },
         1, false},
        {"refused last save, then the player empties the save",
         [&] {
             refused_last_save();
             sim::age_file(local(tmp), seconds(60));
             write(save, "");
             return Before{};
         },
         1, false},
        {"refused last save, then the player writes his own save",
         [&] {
             refused_last_save();
             sim::age_file(local(tmp), seconds(60));
             write(save, format_posts(posts(3, 7000)));
             return Before{posts(3, 7000)};
         },
         1, false},
        {"refused last save, then the player deletes both",
         [&] {
             refused_last_save();
             platform::remove_file(local(save));
             platform::remove_file(local(tmp));
             return Before{};
         },
         1, false},
        {"temporary cut inside a line",
         [&] {
             saved_by_run(kOld, 1000);
             write(tmp, format_posts(posts(kOld + 1, 1000)).substr(0, 500));
             return Before{posts(kOld, 1000)};
         },
         1, false},
    };
    size_t all_trials = 0, all_damaged = 0, all_lost = 0;
    for (const Row& row : rows) {
        size_t trials = 0, damaged = 0, lost = 0;
        const std::vector<GuardPost> placed = posts(row.placed, 2000);
        for (int64_t step = 0;; ++step) {
            clear();
            Before before = row.lay_out();
            sim::FileFaults faults;
            faults.die_at_step = step;
            faults.write_piece = 200;  // a kill can cut a write between lines or inside one
            if (row.held) faults.held = {local(save)};
            sim::set_file_faults(faults);
            // The run under test; a save that starts after the kill does
            // nothing, as in a dead process.
            size_t done = 0;
            {
                People people;
                load_posts(people);
                for (const GuardPost& p : placed) {
                    people.posts->push_back(p);
                    save_posts(people);
                    if (!sim::file_process_dead()) ++done;
                }
            }
            bool died = sim::file_process_dead();
            sim::set_file_faults({});
            People next_run;
            const std::vector<GuardPost> got = load_posts(next_run);
            ++trials;
            // The saves that finished, and the one the kill cut, if any.
            const std::vector<GuardPost> finished = joined(before.saved, placed, done);
            const std::vector<GuardPost> cut = joined(before.saved, placed, done + 1);
            lost += missing_from(finished, got);
            if (got != finished && got != cut) {
                ++damaged;
                ADD_FAILURE() << row.what << ": killed at step " << step << ": " << got.size() << " records, "
                              << finished.size() << " saved";
            }
            if (!died) break;  // the run went to its end: every step has been tried
        }
        std::printf("%s: %zu kill trials, %zu damaged, %zu records lost\n", row.what, trials, damaged, lost);
        all_trials += trials;
        all_damaged += damaged;
        all_lost += lost;
    }
    std::printf("kill trials: %zu, damaged: %zu, records lost: %zu\n", all_trials, all_damaged, all_lost);
    EXPECT_GT(all_trials, 100u);
    EXPECT_EQ(all_damaged, 0u);
    EXPECT_EQ(all_lost, 0u);
}

// One run of the game under the harness: its People, what the disk holds
// for sure by the module's own account (`saved`: the file, or a temporary
// whose replace waits), and the list of the step a kill cut (`cut`).
struct Life {
    People people;
    std::vector<GuardPost> saved, cut;
    bool dead = false;
    explicit Life(const std::vector<GuardPost>& before) : saved(before) {
        load_posts(people);
        note();
    }
    void note() {
        if (dead) return;
        if (sim::file_process_dead()) {
            dead = true;
            cut = *people.posts;
            return;
        }
        if (!people.posts_file.unread && people.posts_file.pending != SavePending::write) saved = *people.posts;
    }
    void place(const GuardPost& p) {
        if (dead) return;
        people.posts->push_back(p);
        save_posts(people);
        note();
    }
    void retry(int64_t s) {
        if (dead) return;
        retry_waiting_saves(people, TimePoint{seconds(s)});
        note();
    }
};

// Kill, start, change, kill again, start: the second run is killed at every
// step of a play that waits on another program (a held file and its 5 s
// retries, an unread file and its merge, a ".new" that cannot be written, a
// temporary locked at the start), and for each such kill the third run, which
// places one more post, is killed at every step of its own. Each start must
// find what the run before last had for sure on the disk, or that and the
// save the kill cut: no record lost, no file damaged.
TEST_F(SaveRuns, KilledTwiceAcrossThreeRuns) {
    const std::string save = "guard-posts.txt";
    // The first run of most rows: five posts saved whole.
    const auto five_saved = [] {
        People p;
        p.posts = posts(5, 100);
        save_posts(p);
        return posts(5, 100);
    };
    struct Row {
        const char* what;
        std::function<std::vector<GuardPost>()> lay_out;  // the first run: what it left saved
        std::function<void(Life&)> play;                  // the second run, after its start
        std::vector<std::string> locked_at_start;         // names another program holds at the second start
    } rows[] = {
        {"file held, retried, freed",
         five_saved,
         [&](Life& l) {
             sim::set_file_held(local(save), true);
             l.place(posts(1, 200)[0]);
             l.retry(0);
             l.retry(6);
             l.place(posts(1, 201)[0]);
             sim::set_file_held(local(save), false);
             l.retry(12);
             l.retry(18);
         },
         {}},
        {"file unread at the start, then merged",
         five_saved,
         [&](Life& l) {
             l.place(posts(1, 200)[0]);
             sim::set_file_locked(local(save), false);
             l.retry(0);
             l.retry(6);
         },
         {save}},
        {"new text unwritable, then freed",
         five_saved,
         [&](Life& l) {
             sim::set_file_locked(local(save + ".new"), true);
             l.place(posts(1, 200)[0]);
             l.retry(0);
             l.retry(6);
             sim::set_file_locked(local(save + ".new"), false);
             l.retry(12);
         },
         {}},
        {"temporary locked at the start, file missing",
         [&] {
             write(save + ".tmp", format_posts(posts(3, 100)));
             return posts(3, 100);
         },
         [&](Life& l) {
             l.place(posts(1, 200)[0]);
             sim::set_file_locked(local(save + ".tmp"), false);
             l.retry(0);
             l.retry(6);
         },
         {save + ".tmp"}},
    };
    size_t trials = 0, damaged = 0, lost = 0;
    auto check = [&](const char* row, const char* when, const std::vector<GuardPost>& got, const Life& l) {
        ++trials;
        lost += missing_from(l.saved, got);
        if (got == l.saved || (l.dead && got == l.cut)) return;
        ++damaged;
        ADD_FAILURE() << row << ": " << when << ": " << got.size() << " records, " << l.saved.size() << " saved";
    };
    for (const Row& row : rows) {
        const size_t before = trials, damaged_before = damaged, lost_before = lost;
        for (int64_t k = 0;; ++k) {
            bool second_died = false;
            for (int64_t m = 0;; ++m) {
                clear();
                platform::remove_file(local(save + ".replaces"));
                platform::remove_file(local(save + ".unused"));
                sim::set_file_faults({});
                const std::vector<GuardPost> first = row.lay_out();
                sim::FileFaults faults;
                faults.die_at_step = k;
                faults.write_piece = 200;
                for (const std::string& name : row.locked_at_start) faults.locked.insert(local(name));
                sim::set_file_faults(faults);
                std::vector<GuardPost> loaded2;
                {
                    Life second(first);
                    row.play(second);
                    second_died = second.dead || sim::file_process_dead();
                    sim::set_file_faults({});
                    People start;
                    loaded2 = load_posts(start);
                    if (m == 0)
                        check(row.what, ("second run killed at step " + std::to_string(k)).c_str(), loaded2, second);
                }
                faults = {};
                faults.die_at_step = m;
                faults.write_piece = 200;
                sim::set_file_faults(faults);
                Life third(loaded2);
                third.place(posts(1, 300)[0]);
                third.retry(0);
                third.retry(6);
                const bool third_died = third.dead || sim::file_process_dead();
                sim::set_file_faults({});
                People last;
                check(row.what,
                      ("second run killed at step " + std::to_string(k) + ", third at " + std::to_string(m)).c_str(),
                      load_posts(last), third);
                if (!third_died) break;
            }
            if (!second_died) break;
        }
        std::printf("%s: %zu kill trials, %zu damaged, %zu records lost\n", row.what, trials - before,
                    damaged - damaged_before, lost - lost_before);
    }
    std::printf("three runs: kill trials: %zu, damaged: %zu, records lost: %zu\n", trials, damaged, lost);
    EXPECT_GT(trials, 200u);
    EXPECT_EQ(damaged, 0u);
    EXPECT_EQ(lost, 0u);
}

}  // namespace
