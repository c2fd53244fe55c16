// The whole module in the simulated game under faults of its surroundings: a
// data folder that is missing or read-only, saves whose replace is refused or
// whose write is cut short, a log that cannot be opened or written, a host
// without its optional exports, and natives of which only a random part was
// verified. Hires, posts and orders go through the menu keys as a player
// would press them; the module must keep working and no saved record may be
// lost or mangled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/mods/menu_controller.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people_lock.h"

using namespace wk;
namespace fs = std::filesystem;

namespace {

uint8_t code(KeyAction a) { return kKeyActions[size_t(a)].default_code; }

constexpr uint64_t kModel = kHireModels[0].model;

// Drives one game: keys as taps, menu rows by name, the people record read
// between frames, and what the player was told from the log.
struct Player {
    sim::SimGame& game;

    // The keys stay down until a whole pass saw them, and up until the next
    // did: a pass that yields for a model load reads its keys only afterwards.
    void tap(std::initializer_list<KeyAction> keys) {
        settle();
        for (KeyAction a : keys) game.key_down(code(a));
        game.frame();
        settle();
        for (KeyAction a : keys) game.key_up(code(a));
        game.frame();
        settle();
    }
    void tap(KeyAction a) { tap({a}); }

    // Opens the menu when needed, walks down to the row and chooses it.
    void choose(uint64_t row) {
        if (!menu_state().open) tap(KeyAction::menu);
        for (int i = 0; i < 5 && menu_state().row != row; ++i) tap(KeyAction::down);
        ASSERT_EQ(menu_state().row, row);
        tap(KeyAction::choose);
    }

    // Frames until no pass holds the people lock (a model load holds it over frames).
    void settle() {
        // Generous: without HAS_MODEL_LOADED every spawn waits its 200 frames.
        for (int i = 0; i < 20000; ++i) {
            {
                std::unique_lock<std::mutex> hold(people_lock(), std::try_to_lock);
                if (hold.owns_lock()) return;
            }
            game.frame();
        }
        FAIL() << "a pass held the people lock for 20000 frames";
    }

    // A copy of the record; empty when none is installed (the check failed or a pass faulted).
    std::optional<People> people() {
        settle();
        std::lock_guard<std::mutex> hold(people_lock());
        if (!people_record()) return std::nullopt;
        return people_record()->people;
    }

    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const sim::LogLine& l : game.log())
            if (const std::string* words = l.field("words"); words && l.message == "wardkeep")
                out.push_back(sim::unquote(*words));
        return out;
    }
    std::string last_notice() const {
        std::vector<std::string> n = notices();
        return n.empty() ? std::string() : n.back();
    }
    size_t logged(const std::string& message) const {
        size_t n = 0;
        for (const sim::LogLine& l : game.log()) n += l.message == message;
        return n;
    }

    void walk_to(Vec3 p) { game.world().move(game.world().player(), p); }
};

std::string hire_line(uint64_t model, uint64_t loadout) { return format_hire_line(HireRecord{{}, model, loadout, 0}); }

std::vector<std::string> temporaries(const sim::SimGame& game) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(game.data_folder(), ec))
        if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
    return out;
}

// What a later run would load from the files (the temporary standing in for
// a save file that has nothing) is what memory holds.
void expect_next_run_reads(const People& p) {
    People next;
    if (p.hires) {
        EXPECT_EQ(load_hires(next), *p.hires);
    }
    if (p.posts) {
        EXPECT_EQ(load_posts(next), *p.posts);
    }
}

// The loaded lists and their files say the same.
void expect_files_match(const sim::SimGame& game, const People& p) {
    if (p.hires) {
        EXPECT_EQ(game.read_data_file(kHiresFileName).value_or(""), format_hires(*p.hires));
    }
    if (p.posts) {
        EXPECT_EQ(game.read_data_file(kPostsFileName).value_or(""), format_posts(*p.posts));
    }
    EXPECT_EQ(temporaries(game), std::vector<std::string>{});
}

size_t hired(const People& p) {
    size_t n = 0;
    for (const Bodyguard& b : p.bodyguards) n += !b.is_post_guard();
    return n;
}

void expect_module_alive(Player& player) {
    ASSERT_TRUE(player.people()) << "the people record is gone";
    EXPECT_EQ(player.logged("wardkeep: failed; off for this run"), 0u);
    EXPECT_FALSE(player.game.host().script_returned());
    EXPECT_TRUE(player.game.world().bad_calls().empty());
}

// --- the data folder -----------------------------------------------------------------

TEST(DataFolderFaults, MissingAndCannotBeMadeHiresAndPostsLiveInMemory) {
    sim::GameSetup setup;
    setup.load = false;
    sim::SimGame game(setup);
    Player player{game};
    fs::remove_all(game.data_folder());
    game.load();  // the log lies in the module folder and opens
    sim::FileFaults faults;
    faults.folders_fail = true;
    faults.writes_fail = true;
    sim::set_file_faults(faults);
    game.frame();
    ASSERT_TRUE(player.people());

    player.choose(kRowHire);
    EXPECT_EQ(player.last_notice(), "Bodyguard 1 of 7 hired");
    player.choose(kRowHire);
    EXPECT_EQ(player.last_notice(), "Bodyguard 2 of 7 hired");
    player.choose(kRowPostHere);
    EXPECT_EQ(player.last_notice(), "Guard posted here (1 posts)");

    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->hires && p->posts);
    ASSERT_EQ(p->hires->size(), 2u);
    EXPECT_EQ(p->posts->size(), 1u);
    EXPECT_EQ(p->bodyguards.size(), 3u);

    // The game takes the first bodyguard away; the remembered hire makes it again.
    const EntityHandle lost = (*p->hires)[0].ped;
    game.world().remove(lost);
    game.run_for(seconds(15));
    p = player.people();
    ASSERT_TRUE(p && p->hires);
    ASSERT_EQ(p->hires->size(), 2u);
    EXPECT_NE((*p->hires)[0].ped, lost);
    EXPECT_TRUE(game.world().exists((*p->hires)[0].ped));
    EXPECT_EQ(hired(*p), 2u);
    EXPECT_EQ(player.logged("mod menu: bodyguard made again"), 1u);

    EXPECT_FALSE(fs::exists(game.data_folder()));
    expect_module_alive(player);
    sim::set_file_faults({});
}

TEST(DataFolderFaults, ReadOnlyFilesAreReadAndNeverChanged) {
    sim::GameSetup setup;
    const std::string hires = hire_line(kHireModels[1].model, 2) + hire_line(kHireModels[3].model, 0);
    const std::string posts = format_post_line(GuardPost{{5, 0, 0}, kHireModels[2].model, 1, 90.0f});
    setup.data_files["bodyguards.txt"] = hires;
    setup.data_files["guard-posts.txt"] = posts;
    sim::SimGame game(setup);
    Player player{game};
    sim::FileFaults faults;
    faults.folders_fail = true;
    faults.writes_fail = true;
    sim::set_file_faults(faults);

    // The post is manned at once; both hires are made again, one per remake pass.
    game.run_for(seconds(16));
    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->hires && p->posts);
    EXPECT_EQ(player.logged("mod menu: bodyguard made again"), 2u);
    ASSERT_EQ(p->hires->size(), 2u);
    for (const HireRecord& h : *p->hires) EXPECT_TRUE(game.world().exists(h.ped));
    EXPECT_EQ(hired(*p), 2u);
    EXPECT_EQ(p->bodyguards.size(), 3u);

    player.choose(kRowHire);
    EXPECT_EQ(player.last_notice(), "Bodyguard 3 of 7 hired");
    player.walk_to({-20, 0, 0});
    player.choose(kRowPostHere);
    EXPECT_EQ(player.last_notice(), "Guard posted here (2 posts)");
    p = player.people();
    ASSERT_TRUE(p && p->hires && p->posts);
    EXPECT_EQ(p->hires->size(), 3u);
    EXPECT_EQ(p->posts->size(), 2u);

    EXPECT_EQ(game.read_data_file("bodyguards.txt"), hires);
    EXPECT_EQ(game.read_data_file("guard-posts.txt"), posts);
    EXPECT_EQ(temporaries(game), std::vector<std::string>{});
    expect_module_alive(player);
    sim::set_file_faults({});
}

// --- saves -------------------------------------------------------------------------------

TEST(SaveFaults, RefusedReplaceNeverWritesInPlaceAndTheTemporaryCarriesTheChange) {
    sim::SimGame game;
    Player player{game};
    // Another program holds both save files open: no replace gets through.
    sim::FileFaults faults;
    faults.held = {game.data_folder() + "/" + kHiresFileName, game.data_folder() + "/" + kPostsFileName};
    sim::set_file_faults(faults);
    game.frame();

    // Each step changes a list and saves it; the file must follow every time.
    struct Step {
        uint64_t row;
        Vec3 at;
        const char* notice;
    };
    const Step steps[] = {
        {kRowHire, {0, 0, 0}, "Bodyguard 1 of 7 hired"},
        {kRowHire, {0, 0, 0}, "Bodyguard 2 of 7 hired"},
        {kRowPostHere, {0, 0, 0}, "Guard posted here (1 posts)"},
        {kRowPostHere, {10, 0, 0}, "Guard posted here (2 posts)"},
        {kRowRemove, {9, 0, 0}, "Guard post removed"},
        {kRowHire, {9, 0, 0}, "Bodyguard 3 of 7 hired"},
        {kRowDismiss, {9, 0, 0}, "3 bodyguards dismissed"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.notice);
        player.walk_to(s.at);
        player.choose(s.row);
        EXPECT_EQ(player.last_notice(), s.notice);
        std::optional<People> p = player.people();
        ASSERT_TRUE(p);
        // The replace never got through, so the save files were never made;
        // each change waits in the temporary, which a later run reads.
        EXPECT_FALSE(game.read_data_file(kHiresFileName));
        EXPECT_FALSE(game.read_data_file(kPostsFileName));
        expect_next_run_reads(*p);
    }
    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->posts && p->hires);
    EXPECT_EQ(p->posts->size(), 1u);
    EXPECT_EQ(p->posts->front().pos, (Vec3{0, 0, 0}));
    EXPECT_TRUE(p->hires->empty());
    EXPECT_EQ(game.read_data_file("bodyguards.txt.tmp"), "");
    expect_module_alive(player);
    sim::set_file_faults({});
    // Once the replace is allowed again the next save puts everything in
    // place, and a file with no change since is put in place within seconds.
    player.walk_to({30, 0, 0});
    player.choose(kRowPostHere);
    p = player.people();
    ASSERT_TRUE(p);
    EXPECT_EQ(game.read_data_file(kPostsFileName), format_posts(*p->posts));
    game.run_for(seconds(6));
    EXPECT_EQ(temporaries(game), std::vector<std::string>{});
    EXPECT_EQ(game.read_data_file(kHiresFileName), "");
}

TEST(SaveFaults, InterruptedSavesLeaveTheLastWholeFile) {
    sim::SimGame game;
    Player player{game};
    game.frame();
    float x = 0;
    for (bool refused : {false, true}) {
        for (int64_t cut : {0, 1, 30, 45, 46, 47, 90, 4000}) {
            SCOPED_TRACE(testing::Message() << "replace refused " << refused << ", cut after " << cut);
            const std::string posts_before = game.read_data_file("guard-posts.txt").value_or("");
            const std::string hires_before = game.read_data_file("bodyguards.txt").value_or("");
            sim::FileFaults faults;
            if (refused)
                faults.held = {game.data_folder() + "/" + kHiresFileName, game.data_folder() + "/" + kPostsFileName};
            faults.write_cut_after = cut;
            sim::set_file_faults(faults);

            x += 4.0f;
            player.walk_to({x, 0, 0});
            player.choose(kRowPostHere);
            EXPECT_EQ(player.last_notice().rfind("Guard posted here", 0), 0u);
            std::optional<People> p = player.people();
            ASSERT_TRUE(p);
            const size_t hires_count = p->hires ? p->hires->size() : 0;
            if (hires_count < kMaxHired) player.choose(kRowHire);
            p = player.people();
            ASSERT_TRUE(p && p->posts && p->hires);
            sim::set_file_faults({});

            // Either the whole new text (the cut came after its end and the
            // replace went through) or the whole old one; a refused replace
            // leaves the new text in the temporary.
            const bool hire_saved = p->hires->size() != hires_count;
            const std::string posts_now = format_posts(*p->posts), hires_now = format_hires(*p->hires);
            const bool posts_whole = size_t(cut) >= posts_now.size();
            const bool hires_whole = hire_saved && size_t(cut) >= hires_now.size();
            EXPECT_EQ(game.read_data_file("guard-posts.txt").value_or(""),
                      posts_whole && !refused ? posts_now : posts_before);
            EXPECT_EQ(game.read_data_file("bodyguards.txt").value_or(""),
                      hires_whole && !refused ? hires_now : hires_before);
            std::vector<std::string> waiting;
            if (refused && hires_whole) waiting.push_back("bodyguards.txt.tmp");
            if (refused && posts_whole) waiting.push_back("guard-posts.txt.tmp");
            std::vector<std::string> seen = temporaries(game);
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, waiting);
            for (const std::string& t : seen) game.remove_data_file(t);
        }
    }
    // The first save after the faults writes everything memory kept.
    player.walk_to({x + 4.0f, 0, 0});
    player.choose(kRowPostHere);
    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->posts);
    EXPECT_EQ(p->posts->size(), 17u);
    EXPECT_EQ(game.read_data_file("guard-posts.txt"), format_posts(*p->posts));
    expect_module_alive(player);
}

// --- the log ---------------------------------------------------------------------------------

TEST(LogFaults, UnopenableLogLeavesTheModuleWorking) {
    sim::GameSetup setup;
    setup.load = false;
    sim::SimGame game(setup);
    Player player{game};
    sim::FileFaults faults;
    faults.writes_fail = true;
    sim::set_file_faults(faults);
    game.load();
    sim::set_file_faults({});

    game.frame();
    player.choose(kRowHire);
    EXPECT_FALSE(game.read_game_file("Wardkeep.log"));
    EXPECT_EQ(game.host_log(), std::vector<std::string>{"Wardkeep: started (Wardkeep.log has the details)"});
    // The player still sees the notice, and the hire is saved.
    bool drawn = false;
    for (const sim::DrawCall& d : game.draws()) drawn = drawn || d.text == "Bodyguard 1 of 7 hired";
    EXPECT_TRUE(drawn);
    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->hires);
    EXPECT_EQ(p->hires->size(), 1u);
    EXPECT_EQ(game.read_data_file("bodyguards.txt"), format_hires(*p->hires));
    EXPECT_FALSE(game.host().script_returned());
}

TEST(LogFaults, FailedAppendsLoseTheirLinesOnly) {
    sim::SimGame game;
    Player player{game};
    game.frame();
    sim::FileFaults faults;
    faults.log_appends_fail = true;
    sim::set_file_faults(faults);
    player.choose(kRowHire);
    sim::set_file_faults({});
    player.choose(kRowHire);

    // Whole lines only, and the lost ones are the ones written during the fault.
    for (const std::string& line : game.log_lines()) EXPECT_TRUE(sim::parse_log_line(line)) << line;
    EXPECT_EQ(player.notices(), std::vector<std::string>{"Bodyguard 2 of 7 hired"});
    EXPECT_EQ(player.logged("mod menu: ped spawn"), 1u);
    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->hires);
    EXPECT_EQ(p->hires->size(), 2u);
    EXPECT_EQ(game.read_data_file("bodyguards.txt"), format_hires(*p->hires));
    expect_module_alive(player);
}

// --- the host ----------------------------------------------------------------------------------

TEST(HostFaults, WithoutOptionalExportsNothingIsSpawnedAndTheRestWorks) {
    sim::GameSetup setup;
    setup.missing_exports = {"getPadState", "spawnPed"};
    const std::string hires = hire_line(kModel, 0);
    setup.data_files["bodyguards.txt"] = hires;
    sim::SimGame game(setup);
    Player player{game};
    // A ped of the hire model beside the player can still be taken as a post's guard.
    const EntityHandle local = game.world().add_ped(kModel, {1, 0, 0});
    game.set_pad(1, {0, 0, 255});
    game.frame();
    EXPECT_FALSE(pad_aim());

    player.choose(kRowHire);
    EXPECT_EQ(player.last_notice(), kNoSpawnText);
    player.choose(kRowPostHere);
    EXPECT_EQ(player.last_notice(), "Guard posted here (1 posts)");
    EXPECT_EQ(player.logged("mod menu: guard post: its guard taken back"), 1u);
    player.walk_to({30, 0, 0});
    player.choose(kRowPostHere);
    EXPECT_EQ(player.last_notice(), "Guard posted here (2 posts)");
    EXPECT_GE(player.logged("mod menu: guard post: the game did not make its guard"), 1u);

    // The remembered hire cannot be made again; it stays remembered for a later run.
    game.run_for(seconds(12));
    bool why = false;
    for (const sim::LogLine& l : game.log())
        if (l.message == "mod menu: bodyguard could not be made again")
            why = why || (l.field("e") && sim::unquote(*l.field("e")) == kNoSpawnText);
    EXPECT_TRUE(why);
    EXPECT_EQ(game.read_data_file("bodyguards.txt"), hires);

    // Orders still reach the guard that was taken on.
    game.world().set_interaction_target({true, local});
    player.tap(KeyAction::follow);
    EXPECT_EQ(player.last_notice(), "Bodyguard: following you");
    EXPECT_EQ(game.world().spawn_calls(), 0u);
    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->posts);
    EXPECT_EQ(p->posts->size(), 2u);
    EXPECT_EQ(game.read_data_file("guard-posts.txt"), format_posts(*p->posts));
    expect_module_alive(player);
}

// --- natives -------------------------------------------------------------------------------------

// Natives without which a pass never gets past its player check; the rest are left out at random.
bool always_verified(Native n) { return n == Native::GET_PLAYER_PED || n == Native::DOES_ENTITY_EXIST; }

class UnverifiedNatives : public testing::TestWithParam<uint64_t> {};

TEST_P(UnverifiedNatives, RandomPartVerifiedNoCrashNoRecordLost) {
    std::mt19937_64 rng(GetParam());
    const uint64_t left_out_in_100 = 10 + rng() % 60;
    sim::GameSetup setup;
    setup.load = false;
    const std::vector<GuardPost> saved_posts{GuardPost{{12, 0, 0}, kHireModels[4].model, 0, 0.0f},
                                             GuardPost{{-15, 5, 0}, kHireModels[6].model, 3, 180.0f}};
    setup.data_files["guard-posts.txt"] = format_posts(saved_posts);
    setup.data_files["bodyguards.txt"] = hire_line(kHireModels[1].model, 1) + hire_line(kHireModels[2].model, 2);
    sim::SimGame game(setup);
    Player player{game};

    std::vector<VerifiedPair> pairs;
    std::set<std::string> missing;
    for (size_t i = 0; i < kNativeTable.size(); ++i) {
        if (always_verified(Native(i)) || rng() % 100 >= left_out_in_100)
            pairs.push_back({kNativeTable[i].hash, kNativeTable[i].offset});
        else
            missing.insert(kNativeTable[i].name);
    }
    const size_t verified = pairs.size();
    ASSERT_TRUE(set_verified_natives(game.image()->base(), std::move(pairs)));
    game.load();
    game.frame();
    ASSERT_TRUE(player.people()) << "the game check did not pass";
    ASSERT_EQ(verified_natives()->pairs.size(), verified) << "the check replaced the stored natives";
    std::string names;
    for (const std::string& n : missing) names += n + " ";
    SCOPED_TRACE("left out: " + names);

    // A busy minute: hires, posts, orders, attackers, deaths and removals.
    const EntityHandle attacker = game.world().add_ped(sim::kCivilianModel, {8, 8, 0});
    const EntityHandle car = game.world().add_vehicle({3, 3, 0});
    constexpr KeyAction kOrders[] = {KeyAction::stay, KeyAction::follow, KeyAction::weapon, KeyAction::post};
    for (int round = 0; round < 12; ++round) {
        player.walk_to({float(round) * 5.0f, float(rng() % 20), 0});
        player.choose(rng() % 3 == 0 ? kRowPostHere : kRowHire);
        std::optional<People> p = player.people();
        ASSERT_TRUE(p) << "round " << round;
        expect_files_match(game, *p);
        if (!p->bodyguards.empty()) {
            game.world().set_interaction_target({true, p->bodyguards[rng() % p->bodyguards.size()].ped});
            player.tap(kOrders[rng() % 4]);
        }
        switch (rng() % 4) {
            case 0:
                game.world().attack(attacker, game.world().player());
                break;
            case 1:
                game.world().enter_vehicle(game.world().player(), car, -1);
                break;
            case 2:
                game.world().leave_vehicle(game.world().player());
                break;
            default:
                if (!p->bodyguards.empty()) game.world().remove(p->bodyguards.front().ped);
                break;
        }
        game.run_for(seconds(4));
    }

    std::optional<People> p = player.people();
    ASSERT_TRUE(p && p->posts && p->hires);
    // Posts are only removed by the player: the saved ones are still first, whatever the natives said.
    ASSERT_GE(p->posts->size(), saved_posts.size());
    EXPECT_TRUE(std::equal(saved_posts.begin(), saved_posts.end(), p->posts->begin()));
    expect_files_match(game, *p);
    EXPECT_LE(p->hires->size(), kMaxHired);

    player.choose(kRowRemove);
    player.choose(kRowDismiss);
    p = player.people();
    ASSERT_TRUE(p && p->posts && p->hires);
    EXPECT_TRUE(p->hires->empty());
    expect_files_match(game, *p);
    expect_module_alive(player);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UnverifiedNatives, testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

}  // namespace
