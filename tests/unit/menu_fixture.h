// A live game for the menu controller's tests: the module loaded into the
// simulated game with the check passed, keys pressed through the host's
// keyboard handler, and what the player was told (notices) and heard (sounds)
// read back from the log and the sound calls.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/keys/key_bindings.h"
#include "src/mods/menu_controller.h"
#include "src/mods/people_lock.h"
#include "tests/unit/wav_fixture.h"

namespace wk::test {

// Distinct bytes per sound file, so a play can be told apart by its data.
inline const std::string kOpenBytes = make_wav("open-sound");
inline const std::string kMoveBytes = make_wav("move-sound");

inline sim::GameSetup live_setup() {
    sim::GameSetup s;
    s.copy_assets = false;
    s.data_files["sounds/open.wav"] = kOpenBytes;
    s.data_files["sounds/move.wav"] = kMoveBytes;
    return s;
}

inline uint8_t code(KeyAction a) { return kKeyActions[size_t(a)].default_code; }

struct LiveGame : ::testing::Test {
    sim::SimGame game{live_setup()};

    void SetUp() override {
        game.frame();
        ASSERT_TRUE(has_people()) << "the game check did not pass";
    }

    void hold(KeyAction a) { game.key_down(code(a)); }
    void let_go(KeyAction a) { game.key_up(code(a)); }
    // One pass with the keys down, then one with them up.
    void tap(std::initializer_list<KeyAction> keys) {
        for (KeyAction a : keys) hold(a);
        game.frame();
        for (KeyAction a : keys) let_go(a);
        game.frame();
    }
    void tap(KeyAction a) { tap({a}); }

    void open_menu() {
        tap(KeyAction::menu);
        ASSERT_TRUE(menu_state().open);
    }

    // Every notice posted so far, as posted.
    std::vector<std::string> notices() const {
        std::vector<std::string> out;
        for (const sim::LogLine& l : game.log()) {
            const std::string* words = l.field("words");
            if (l.target != "wardkeep::mods" || l.message != "wardkeep" || words == nullptr) continue;
            out.push_back(words->size() >= 2 ? words->substr(1, words->size() - 2) : *words);
        }
        return out;
    }

    // Every sound played so far: "open", "move" or "?".
    static std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (const sim::SoundPlay& p : sim::sound_plays()) {
            if (std::memcmp(p.data, kOpenBytes.data(), kOpenBytes.size()) == 0)
                out.push_back("open");
            else if (std::memcmp(p.data, kMoveBytes.data(), kMoveBytes.size()) == 0)
                out.push_back("move");
            else
                out.push_back("?");
        }
        return out;
    }

    // The people record, changed from the test between frames (the script
    // thread is parked in its frame wait then).
    static bool has_people() {
        std::lock_guard<std::mutex> hold(people_lock());
        return people_record().has_value();
    }
    static void with_people(const std::function<void(People&)>& f) {
        std::lock_guard<std::mutex> hold(people_lock());
        ASSERT_TRUE(people_record().has_value());
        f(people_record()->people);
    }
    static Bodyguard guard(size_t i) {
        Bodyguard copy;
        with_people([&](People& p) {
            ASSERT_LT(i, p.bodyguards.size());
            copy = p.bodyguards[i];
        });
        return copy;
    }

    // A new ped taken on as a bodyguard: a hired one two metres ahead of the
    // player, or a post guard on a post of its own six metres to his right.
    EntityHandle add_bodyguard(bool post_guard = false) {
        const Vec3 at = post_guard ? Vec3{6.0f, 0.0f, 0.0f} : Vec3{0.0f, 2.0f, 0.0f};
        const EntityHandle ped = game.world().add_ped(sim::kCivilianModel, at);
        with_people([&](People& p) {
            Bodyguard b = new_bodyguard(ped);
            if (post_guard) {
                if (!p.posts) p.posts.emplace();
                b.post = p.posts->size();
                p.posts->push_back(GuardPost{at, sim::kCivilianModel, 0, 0.0f});
            }
            p.bodyguards.push_back(b);
        });
        return ped;
    }

    // The game names the ped as the player's interaction target.
    void point_at(EntityHandle ped) { game.world().set_interaction_target({!ped.empty(), ped}); }
};

}  // namespace wk::test
