// wardkeep-soak [frames] [seed]: the whole module in the simulated game for a
// long run of frames (default one million), with a busy world driven from a
// seeded generator: strangers come, walk up to posts, attack, die and are
// cleaned up; the player walks, runs, drives and flies; keys are pressed at
// random and in menu sequences (hires, posts placed and removed, dismissals,
// orders to the bodyguard he points at). Between frames the people record is
// checked; memory and list sizes are sampled. Prints the figures and exits 1
// on the first broken invariant.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_platform.h"
#include "src/lib/recorder/recording.h"
#include "src/lib/recorder/report_writer.h"
#include "src/keys/key_bindings.h"
#include "src/mods/menu_controller.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people_lock.h"

using namespace wk;
using namespace wk::sim;

namespace {

constexpr int kFramesPerSecond = 60;
constexpr float kPlayArea = 250.0f;    // the player is turned back towards the middle beyond this
constexpr size_t kMostStrangers = 40;  // the game keeps the crowd around this size
constexpr uint64_t kSamples = 20;      // memory samples over the run
// Followers in formation: two closer than this for longer than the time
// below, while the player stands, share a spot (however many follow).
constexpr float kFollowersApart = 0.5f;
constexpr uint64_t kSharedSpotFrames = 5 * kFramesPerSecond;
constexpr float kFormationWithin = 8.0f;  // around the player

uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// Bytes the allocator has handed out and not had back: unlike the resident
// size it does not move with the allocator's own caching.
uint64_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

std::string megabytes(uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f MB", double(bytes) / (1024.0 * 1024.0));
    return buf;
}

uint8_t code(KeyAction a) { return kKeyActions[size_t(a)].default_code; }

// --- the random source ---------------------------------------------------------

struct Dice {
    std::mt19937_64 gen;
    explicit Dice(uint64_t seed) : gen(seed) {}
    uint64_t below(uint64_t n) { return n == 0 ? 0 : gen() % n; }
    // True with probability `per_second` / 60 in one frame.
    bool per_second(double rate) { return double(gen() % 1000000) < rate * 1e6 / kFramesPerSecond; }
    bool chance(double p) { return double(gen() % 1000000) < p * 1e6; }
    float between(float lo, float hi) { return lo + (hi - lo) * float(gen() % 100001) / 100000.0f; }
};

// --- what the driver reads of the people record --------------------------------

// A copy of the record taken between frames, when the script is not inside a
// pass (a model load holds the lock over several frames).
struct PeopleView {
    std::vector<Bodyguard> bodyguards;
    std::vector<Foe> foes;
    size_t told_off = 0;
    std::optional<std::vector<GuardPost>> posts;
    std::optional<std::vector<HireRecord>> hires;
};

enum class Peek { Taken, Busy, Gone };

Peek peek(PeopleView& view) {
    std::unique_lock<std::mutex> hold(people_lock(), std::try_to_lock);
    if (!hold.owns_lock()) return Peek::Busy;
    if (!people_record()) return Peek::Gone;
    const People& p = people_record()->people;
    view.bodyguards = p.bodyguards;
    view.foes = p.foes;
    view.told_off = p.told_off.size();
    view.posts = p.posts;
    view.hires = p.hires;
    return Peek::Taken;
}

// --- the invariants -------------------------------------------------------------

std::string handle_text(EntityHandle h) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%016" PRIx64 ":%016" PRIx64, h.lo, h.hi);
    return buf;
}

// The first broken invariant of the record, or empty.
std::string broken_invariant(const PeopleView& v) {
    const size_t posts = v.posts ? v.posts->size() : 0;
    uint64_t non_post = 0;
    for (size_t i = 0; i < v.bodyguards.size(); ++i) {
        const Bodyguard& b = v.bodyguards[i];
        if (b.post) {
            if (*b.post >= posts)
                return "bodyguard " + std::to_string(i) + " mans post " + std::to_string(*b.post) + " of " +
                       std::to_string(posts);
        } else {
            if (b.off_post) return "bodyguard " + std::to_string(i) + " is off_post without a post";
            ++non_post;
        }
        for (size_t k = i + 1; k < v.bodyguards.size(); ++k)
            if (b.ped == v.bodyguards[k].ped)
                return "ped " + handle_text(b.ped) + " held by bodyguards " + std::to_string(i) + " and " +
                       std::to_string(k);
    }
    if (non_post > kMaxHired) return std::to_string(non_post) + " bodyguards without a post";
    for (const Foe& f : v.foes)
        if (f.post && *f.post >= posts)
            return "foe " + handle_text(f.ped) + " would not leave post " + std::to_string(*f.post) + " of " +
                   std::to_string(posts);
    if (v.hires) {
        if (v.hires->size() > kMaxHired) return std::to_string(v.hires->size()) + " hires";
        // A hired bodyguard keeps its record until it goes down or is dismissed.
        for (const Bodyguard& b : v.bodyguards) {
            if (b.post || !b.active()) continue;
            bool found = false;
            for (const HireRecord& h : *v.hires) found = found || h.ped == b.ped;
            if (!found) return "hired bodyguard " + handle_text(b.ped) + " has no hire record";
        }
    }
    return {};
}

// Whether a loaded list matches its file (the file may be missing while the
// list was never changed).
std::string file_mismatch(const SimGame& game, const PeopleView& v) {
    if (v.hires) {
        std::string text = game.read_data_file(kHiresFileName).value_or("");
        if (text != format_hires(*v.hires)) return "bodyguards.txt differs from the hires:\n" + text;
    }
    if (v.posts) {
        std::string text = game.read_data_file(kPostsFileName).value_or("");
        if (text != format_posts(*v.posts)) return "guard-posts.txt differs from the posts:\n" + text;
    }
    return {};
}

// --- keys -------------------------------------------------------------------------

// Taps queued by the driver: each step presses its keys together, holds them
// a few frames, lets go, and waits a little before the next.
struct Tap {
    uint8_t vk;
    bool async;  // through the asynchronous key state instead of key events
};

class KeyPlayer {
public:
    explicit KeyPlayer(SimGame& game) : game_(game) {}

    bool idle() const { return held_.empty() && steps_.empty(); }
    void queue(std::vector<Tap> step) { steps_.push_back(std::move(step)); }

    void before_frame(uint64_t frame, Dice& dice) {
        if (!held_.empty() && frame >= release_at_) {
            for (const Tap& t : held_) t.async ? game_.set_async_key(t.vk, false) : game_.key_up(t.vk);
            held_.clear();
            next_at_ = frame + 1 + dice.below(8);
        }
        if (held_.empty() && !steps_.empty() && frame >= next_at_) {
            held_ = std::move(steps_.front());
            steps_.pop_front();
            for (const Tap& t : held_) t.async ? game_.set_async_key(t.vk, true) : game_.key_down(t.vk);
            release_at_ = frame + 1 + dice.below(4);
            ++presses_;
        }
    }
    uint64_t presses() const { return presses_; }

private:
    SimGame& game_;
    std::deque<std::vector<Tap>> steps_;
    std::vector<Tap> held_;
    uint64_t release_at_ = 0, next_at_ = 0, presses_ = 0;
};

// --- the run ------------------------------------------------------------------------

struct Figures {
    uint64_t checks = 0, busy = 0;
    uint64_t strangers_added = 0, walked_up = 0, attacks = 0, kills = 0, removals = 0, reused = 0, cleaned = 0;
    uint64_t drives = 0, flights = 0, teleports = 0, aims = 0, foe_entries = 0;
    size_t max_bodyguards = 0, max_foes = 0, max_told_off = 0, max_posts = 0, max_hires = 0, max_peds = 0;
    size_t max_guards_on_a_post = 0;
    size_t max_non_post = 0;
    size_t max_following = 0;
    uint64_t checks_with_ten_following = 0;  // frames the formation was judged with 10 or more following
    struct Memory {
        uint64_t frame, resident, heap;
    };
    std::vector<Memory> memory;
    std::vector<std::string> list_samples;
};

class Soak {
public:
    Soak(uint64_t frames, uint64_t seed) : frames_(frames), dice_(seed), game_(setup()), keys_(game_) {
        car_ = game_.world().add_vehicle({6, 4, 0}, 0.0f, 3, "car");
        plane_ = game_.world().add_vehicle({-8, 10, 0}, 90.0f, 1, "plane");
    }

    int run();
    // After the run: a report asked for as the report key asks, written over
    // the frames that follow, then copied to path.
    int write_report(const std::string& path);

private:
    static GameSetup setup() {
        GameSetup s;
        // One model that takes its time to load, so hires and mannings yield frames.
        s.world.models[kHireModels[5].model] = ModelInfo{true, true, 45};
        return s;
    }

    World& world() { return game_.world(); }
    EntityHandle player() { return world().player(); }
    Vec3 player_pos() { return world().player_ped().pos; }
    Vec3 near_player(float spread) {
        Vec3 c = player_pos();
        return {c.x + dice_.between(-spread, spread), c.y + dice_.between(-spread, spread), c.z};
    }

    std::string shared_spot(const PeopleView& v);
    void plan_keys();
    void menu_sequence(uint64_t row, bool choose);
    void world_events();
    void move_player();
    void clean_up();
    void trim_records();
    bool check(uint64_t frame);
    void sample(uint64_t frame);
    void report(double wall_seconds, const std::string& failure);

    EntityHandle any_ped() {
        std::vector<const Ped*> peds = world().peds();
        if (peds.size() < 2) return {};
        return peds[1 + dice_.below(peds.size() - 1)]->handle;
    }
    EntityHandle any_bodyguard() {
        if (view_.bodyguards.empty()) return {};
        return view_.bodyguards[dice_.below(view_.bodyguards.size())].ped;
    }
    // A staying post guard, to be told to follow: more than seven follow only
    // with post guards among them. Empty when there is none.
    EntityHandle staying_post_guard() {
        std::vector<EntityHandle> found;
        for (const Bodyguard& b : view_.bodyguards)
            if (b.active() && b.post && b.staying) found.push_back(b.ped);
        return found.empty() ? EntityHandle{} : found[dice_.below(found.size())];
    }

    uint64_t frames_;
    Dice dice_;
    SimGame game_;
    KeyPlayer keys_;
    PeopleView view_;
    bool view_fresh_ = false;
    EntityHandle car_, plane_;
    uint64_t frame_ = 0;
    size_t most_calls_ = 0;  // native calls in the busiest frame
    uint64_t air_until_ = 0;
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> dead_since_;   // ped -> frame first seen dead
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> close_since_;  // two followers' peds (lo words) -> frame
    float stand_heading_ = 0.0f;                                     // the player's heading at the last check
    std::vector<std::pair<uint64_t, uint64_t>> last_foes_;
    std::deque<std::pair<EntityHandle, uint64_t>> handed_on_;  // removed handle, frame the game reuses it
    std::string last_hires_text_, last_posts_text_;
    Figures figures_;
};

// Opens the menu if needed, walks to the row and, when asked, chooses it;
// sometimes closes the menu again afterwards.
void Soak::menu_sequence(uint64_t row, bool choose) {
    MenuState m = menu_state();
    uint64_t at = m.open ? m.row : 0;
    bool async = dice_.chance(0.2);
    if (!m.open) keys_.queue({{code(KeyAction::menu), async}});
    while (at != row) {
        bool down = (row + kMenuRows - at) % kMenuRows <= 2;
        keys_.queue({{code(down ? KeyAction::down : KeyAction::up), async}});
        at = down ? (at + 1) % kMenuRows : (at + kMenuRows - 1) % kMenuRows;
    }
    if (row == kRowWho && dice_.chance(0.5))
        keys_.queue({{code(dice_.chance(0.5) ? KeyAction::left : KeyAction::right), async}});
    if (choose) keys_.queue({{code(KeyAction::choose), async}});
    if (dice_.chance(0.5)) keys_.queue({{code(dice_.chance(0.5) ? KeyAction::menu : KeyAction::back), async}});
}

void Soak::plan_keys() {
    if (!keys_.idle() || !view_fresh_) return;
    if (!dice_.per_second(0.5)) return;
    // Posts have no limit; past a dozen the player mostly takes them away again.
    const size_t posts = view_.posts ? view_.posts->size() : 0;
    const uint64_t pick = posts >= 12 && dice_.chance(0.5) ? 50 : dice_.below(100);
    if (pick < 30) {
        menu_sequence(kRowHire, true);
    } else if (pick < 45) {
        menu_sequence(kRowPostHere, true);
    } else if (pick < 55) {
        menu_sequence(kRowRemove, true);
    } else if (pick < 62) {
        menu_sequence(kRowWho, dice_.chance(0.5));
    } else if (pick < 65) {
        menu_sequence(kRowDismiss, true);
    } else if (pick < 85) {
        // Orders at the bodyguard he points at: one key, or two in the same frame.
        // Now and then a post guard is told to follow, so that up to ten and
        // more follow at times.
        const EntityHandle post_guard = dice_.chance(0.3) ? staying_post_guard() : EntityHandle{};
        EntityHandle target = !post_guard.empty() ? post_guard : dice_.chance(0.85) ? any_bodyguard() : any_ped();
        world().set_interaction_target({!target.empty(), target});
        ++figures_.aims;
        constexpr KeyAction kOrders[] = {KeyAction::stay, KeyAction::follow, KeyAction::weapon, KeyAction::post};
        std::vector<Tap> step{
            {code(!post_guard.empty() ? KeyAction::follow : kOrders[dice_.below(4)]), dice_.chance(0.2)}};
        if (dice_.chance(0.2)) step.push_back({code(kOrders[dice_.below(4)]), false});
        keys_.queue(step);
    } else {
        // Anything at all, sometimes several keys at once.
        std::vector<Tap> step;
        for (uint64_t n = 1 + dice_.below(3); n > 0; --n)
            step.push_back({kKeyActions[dice_.below(kKeyActionCount)].default_code, dice_.chance(0.3)});
        keys_.queue(step);
    }
    if (dice_.chance(0.3)) world().set_interaction_target({});
}

void Soak::move_player() {
    Ped& me = world().player_ped();
    const Vec3 at = player_pos();
    const float from_middle = std::sqrt(at.x * at.x + at.y * at.y);
    // Towards the middle again when he strays too far: heading 0 faces +y, counter-clockwise.
    const float home = std::atan2(at.x, -at.y) * 180.0f / 3.14159265f;
    if (me.in_vehicle()) {
        if (dice_.per_second(0.3)) world().set_speed(me.vehicle, dice_.between(0.0f, 25.0f));
        if (dice_.per_second(0.2) || from_middle > kPlayArea)
            world().set_heading(me.vehicle, from_middle > kPlayArea ? home : dice_.between(0, 360));
        if (dice_.per_second(0.04)) {
            world().set_speed(me.vehicle, 0.0f);
            world().leave_vehicle(player());
            world().set_in_air(player(), false);
            world().set_in_air(plane_, false);
        }
        if (me.vehicle == plane_ && frame_ >= air_until_ && dice_.per_second(0.05)) {
            world().set_in_air(plane_, true);
            world().set_in_air(player(), true);
            air_until_ = frame_ + kFramesPerSecond * (2 + dice_.below(20));
            ++figures_.flights;
        }
        if (frame_ >= air_until_) {
            world().set_in_air(plane_, false);
            world().set_in_air(player(), false);
        }
        return;
    }
    if (dice_.per_second(0.4)) {
        const float speeds[] = {0.0f, 1.2f, 2.5f, 4.0f, 6.5f};
        world().set_speed(player(), speeds[dice_.below(5)]);
    }
    if (dice_.per_second(0.3) || from_middle > kPlayArea)
        world().set_heading(player(), from_middle > kPlayArea ? home : dice_.between(0, 360));
    if (dice_.per_second(0.015)) {
        EntityHandle v = dice_.chance(0.7) ? car_ : plane_;
        // The vehicle waits beside him; he takes the driver's seat.
        if (distance(world().vehicle(v)->pos, at) > 30.0f) world().move(v, near_player(5.0f));
        if (world().enter_vehicle(player(), v, -1)) ++figures_.drives;
    }
    if (dice_.per_second(0.01)) {
        // A jump or a fall: briefly in the air on foot.
        world().set_in_air(player(), true);
        air_until_ = frame_ + 20 + dice_.below(90);
        ++figures_.flights;
    }
    if (frame_ >= air_until_ && me.in_air) world().set_in_air(player(), false);
    if (dice_.per_second(0.002)) {
        // A long trip: far away from every post and bodyguard.
        world().move(player(), Vec3{dice_.between(-kPlayArea, kPlayArea), dice_.between(-kPlayArea, kPlayArea), 0});
        ++figures_.teleports;
    }
}

void Soak::world_events() {
    if (dice_.per_second(0.4)) {
        uint64_t model = dice_.chance(0.3) ? kHireModels[dice_.below(kHireModels.size())].model : kCivilianModel;
        world().add_ped(model, near_player(dice_.chance(0.5) ? 8.0f : 60.0f));
        ++figures_.strangers_added;
    }
    if (dice_.per_second(0.15) && view_.posts && !view_.posts->empty()) {
        if (EntityHandle p = any_ped(); !p.empty() && !world().ped(p)->mission) {
            Vec3 post = (*view_.posts)[dice_.below(view_.posts->size())].pos;
            world().walk_up(p, Vec3{post.x + dice_.between(-2, 2), post.y + dice_.between(-2, 2), post.z},
                            dice_.chance(0.4));
            ++figures_.walked_up;
        }
    }
    if (dice_.per_second(0.06)) {
        EntityHandle a = any_ped();
        if (!a.empty() && !world().ped(a)->mission) {
            EntityHandle victim = dice_.chance(0.6) ? player() : any_bodyguard();
            if (!victim.empty()) {
                world().attack(a, victim);
                ++figures_.attacks;
            }
        }
    }
    if (dice_.per_second(0.02)) {
        world().kill(dice_.chance(0.5) ? any_bodyguard() : any_ped());
        ++figures_.kills;
    }
    if (dice_.per_second(0.01)) world().set_health(any_bodyguard(), int32_t(dice_.below(40)));
    if (dice_.per_second(0.015)) {
        const bool guard = dice_.chance(0.5);
        const EntityHandle gone = guard ? any_bodyguard() : any_ped();
        world().remove(gone);
        ++figures_.removals;
        // Now and then the game soon hands that handle to a ped standing at a post.
        if (guard && !gone.empty() && dice_.chance(0.5)) handed_on_.push_back({gone, frame_ + 30 + dice_.below(150)});
    }
    if (!handed_on_.empty() && frame_ >= handed_on_.front().second) {
        const EntityHandle old = handed_on_.front().first;
        handed_on_.pop_front();
        if (view_.posts && !view_.posts->empty() && world().ped(old) == nullptr) {
            // A post without its guard when there is one, so that manning may take the ped.
            uint64_t at = dice_.below(view_.posts->size());
            for (uint64_t i = 0; i < view_.posts->size(); ++i) {
                bool manned = false;
                for (const Bodyguard& b : view_.bodyguards) manned = manned || (b.post == i && b.active());
                if (!manned) at = i;
            }
            const GuardPost& post = (*view_.posts)[at];
            world().reuse_handle(old, post.model);
            world().move(old, Vec3{post.pos.x + dice_.between(-1, 1), post.pos.y + dice_.between(-1, 1), post.pos.z});
            ++figures_.reused;
        }
    }
    if (dice_.per_second(0.004)) {
        // The game hands a handle it took back to a new ped, sometimes of a hire model.
        if (EntityHandle old = dice_.chance(0.5) ? any_bodyguard() : any_ped(); !old.empty()) {
            world().reuse_handle(old, dice_.chance(0.5) ? kHireModels[dice_.below(8)].model : kCivilianModel);
            ++figures_.reused;
        }
    }
    if (dice_.per_second(0.02)) world().set_speed(plane_, 0.0f);
}

// The game's own clean-up: bodies go after a while, strangers far away go,
// and the crowd stays about the same size.
void Soak::clean_up() {
    std::vector<EntityHandle> gone;
    size_t strangers = 0;
    const Vec3 me = player_pos();
    for (const Ped* p : world().peds()) {
        if (p->is_player) continue;
        auto key = std::make_pair(p->handle.lo, p->handle.hi);
        if (p->dead()) {
            uint64_t since = dead_since_.emplace(key, frame_).first->second;
            uint64_t wait = p->mission ? 60 : 20;
            if (frame_ - since > wait * kFramesPerSecond) gone.push_back(p->handle);
            continue;
        }
        if (!p->mission) {
            ++strangers;
            if (distance(p->pos, me) > 300.0f) gone.push_back(p->handle);
        }
    }
    if (strangers > kMostStrangers) {
        for (const Ped* p : world().peds())
            if (!p->is_player && !p->mission) {
                gone.push_back(p->handle);
                break;
            }
    }
    for (EntityHandle h : gone) {
        world().remove(h);
        ++figures_.cleaned;
    }
    for (auto it = dead_since_.begin(); it != dead_since_.end();)
        it = world().ped(EntityHandle{it->first.first, it->first.second}) ? std::next(it) : dead_since_.erase(it);
}

// The simulator's own records of what happened (task lists, the call
// record) are not the game's memory; they are cut back so that growth in the
// figures is the module's.
void Soak::trim_records() {
    for (const Ped* cp : world().peds()) {
        Ped* p = world().ped(cp->handle);
        p->tasks.clear();
        std::sort(p->damaged_by.begin(), p->damaged_by.end(),
                  [](EntityHandle a, EntityHandle b) { return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi; });
        p->damaged_by.erase(std::unique(p->damaged_by.begin(), p->damaged_by.end()), p->damaged_by.end());
    }
}

// Two following bodyguards on foot near the standing player, told to keep
// to the same spot beside him, that have kept within kFollowersApart of each
// other for kSharedSpotFrames; or empty. (Two spots are 1.72 apart at the
// least and a follower stops within 0.75 of its own, so followers of two
// spots may end closer than kFollowersApart; that is no shared spot.)
std::string Soak::shared_spot(const PeopleView& v) {
    const Ped& me = world().player_ped();
    std::vector<const Ped*> followers;
    size_t following = 0;
    for (const Bodyguard& b : v.bodyguards) {
        if (!b.active() || b.staying) continue;
        ++following;
        const Ped* p = world().ped(b.ped);
        if (p == nullptr || p->dead() || p->in_vehicle() || b.target || p->activity != Activity::Follow) continue;
        if (distance(p->pos, me.pos) <= kFormationWithin) followers.push_back(p);
    }
    // Standing means in one place facing one way: a turn moves every spot.
    const bool stands = !me.in_vehicle() && !me.in_air && me.speed == 0.0f && me.heading == stand_heading_;
    stand_heading_ = me.heading;
    std::map<std::pair<uint64_t, uint64_t>, uint64_t> close;
    figures_.max_following = std::max(figures_.max_following, following);
    if (stands && following >= 10) ++figures_.checks_with_ten_following;
    if (stands) {
        for (size_t i = 0; i < followers.size(); ++i)
            for (size_t k = i + 1; k < followers.size(); ++k) {
                const Ped &a = *followers[i], &b = *followers[k];
                if (distance(a.pos, b.pos) >= kFollowersApart || distance(a.task_point, b.task_point) >= 0.01f)
                    continue;
                auto key = std::minmax(a.handle.lo, b.handle.lo);
                auto it = close_since_.find(key);
                uint64_t since = it != close_since_.end() ? it->second : frame_;
                close[key] = since;
                if (frame_ - since > kSharedSpotFrames)
                    return "followers " + handle_text(a.handle) + " and " + handle_text(b.handle) +
                           " share a spot beside the standing player";
            }
    }
    close_since_ = std::move(close);
    return {};
}

bool Soak::check(uint64_t frame) {
    PeopleView v;
    switch (peek(v)) {
        case Peek::Busy:
            ++figures_.busy;
            view_fresh_ = false;
            return true;
        case Peek::Gone:
            report(0, "frame " + std::to_string(frame) + ": the people record is gone (a controller pass failed)");
            return false;
        case Peek::Taken:
            break;
    }
    ++figures_.checks;
    view_ = v;
    view_fresh_ = true;
    std::string broken = broken_invariant(v);
    if (broken.empty()) {
        std::string hires_text = v.hires ? format_hires(*v.hires) : "";
        std::string posts_text = v.posts ? format_posts(*v.posts) : "";
        // The files are compared when a list changed, and now and then anyway.
        if (hires_text != last_hires_text_ || posts_text != last_posts_text_ || frame % 3600 == 0)
            broken = file_mismatch(game_, v);
        last_hires_text_ = std::move(hires_text);
        last_posts_text_ = std::move(posts_text);
    }
    if (broken.empty()) broken = shared_spot(v);
    if (!broken.empty()) {
        report(0, "frame " + std::to_string(frame) + ": " + broken);
        return false;
    }

    size_t non_post = 0;
    std::map<uint64_t, size_t> per_post;
    for (const Bodyguard& b : v.bodyguards) {
        if (!b.post)
            ++non_post;
        else if (b.active())
            ++per_post[*b.post];
    }
    for (auto& [post, n] : per_post) figures_.max_guards_on_a_post = std::max(figures_.max_guards_on_a_post, n);
    figures_.max_non_post = std::max(figures_.max_non_post, non_post);
    figures_.max_bodyguards = std::max(figures_.max_bodyguards, v.bodyguards.size());
    figures_.max_foes = std::max(figures_.max_foes, v.foes.size());
    figures_.max_told_off = std::max(figures_.max_told_off, v.told_off);
    figures_.max_posts = std::max(figures_.max_posts, v.posts ? v.posts->size() : 0);
    figures_.max_hires = std::max(figures_.max_hires, v.hires ? v.hires->size() : 0);
    // New foe entries since the last look.
    std::vector<std::pair<uint64_t, uint64_t>> foes;
    for (const Foe& f : v.foes) foes.emplace_back(f.ped.lo, f.ped.hi);
    for (auto& f : foes)
        if (std::find(last_foes_.begin(), last_foes_.end(), f) == last_foes_.end()) ++figures_.foe_entries;
    last_foes_ = std::move(foes);
    return true;
}

// The simulator's own records that it keeps for tests and that the driver
// cannot trim (sounds played, peds spawned, models requested and released;
// the call record is emptied every frame but keeps the room of its busiest
// frame), as the vectors hold them: their capacity doubles as they grow.
uint64_t simulator_records(World& world, size_t most_calls) {
    auto held = [](size_t n, size_t size) { return uint64_t(std::bit_ceil(n)) * size; };
    return held(most_calls, sizeof(RecordedCall)) + held(sound_plays().size(), sizeof(SoundPlay)) +
           held(world.spawned().size(), sizeof(EntityHandle)) +
           held(world.requested_models().size(), sizeof(uint64_t)) +
           held(world.released_models().size(), sizeof(uint64_t));
}

void Soak::sample(uint64_t frame) {
    const uint64_t heap = heap_in_use(), records = simulator_records(world(), most_calls_);
    figures_.memory.push_back({frame, resident_bytes(), heap > records ? heap - records : 0});
    char buf[240];
    std::snprintf(
        buf, sizeof buf,
        "frame %9" PRIu64
        ": rss %s, heap less records %s, bodyguards %zu, foes %zu, told_off %zu, posts %zu, hires %zu, peds %zu",
        frame, megabytes(figures_.memory.back().resident).c_str(), megabytes(figures_.memory.back().heap).c_str(),
        view_.bodyguards.size(), view_.foes.size(), view_.told_off, view_.posts ? view_.posts->size() : 0,
        view_.hires ? view_.hires->size() : 0, world().peds().size());
    figures_.list_samples.push_back(buf);
}

int Soak::run() {
    game_.frame();
    if (peek(view_) != Peek::Taken) {
        std::fprintf(stderr, "soak: the game check did not pass\n");
        return 1;
    }
    const auto wall_start = std::chrono::steady_clock::now();
    const uint64_t every = std::max<uint64_t>(1, frames_ / kSamples);
    for (frame_ = 1; frame_ <= frames_; ++frame_) {
        plan_keys();
        keys_.before_frame(frame_, dice_);
        world_events();
        move_player();
        if (frame_ % 30 == 0) clean_up();
        if (frame_ % 600 == 0) trim_records();
        game_.frame();
        most_calls_ = std::max(most_calls_, recorded_call_count());
        game_.clear_calls();
        if (!check(frame_)) return 1;
        figures_.max_peds = std::max(figures_.max_peds, world().peds().size());
        if (frame_ % every == 0 || frame_ == 1000) sample(frame_);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    if (game_.host().script_returned()) {
        report(wall, "the script main returned");
        return 1;
    }
    if (!world().bad_calls().empty()) {
        report(wall, "a native was called with the wrong slot count");
        return 1;
    }
    report(wall, {});
    return 0;
}

int Soak::write_report(const std::string& path) {
    // The simulated game's clock starts at 1000 s.
    const double minutes = double(game_.now().ns - seconds(1000)) / 60e9;
    std::printf("recorder: %" PRIu64 " bytes noted in %.1f simulated minutes (%.0f bytes a minute); the ring holds %zu\n",
                rec::stream_bytes(), minutes, double(rec::stream_bytes()) / minutes, rec::kChunks * rec::kChunkBytes);
    const std::string name = rec::request_report(rec::ReportCause::key, "the end of a soak");
    if (name.empty()) {
        std::fprintf(stderr, "soak: the report was refused\n");
        return 1;
    }
    uint64_t frames = 0;
    do {
        game_.frame();
        ++frames;
    } while (rec::report_writing());
    std::optional<std::string> bytes = game_.read_game_file(name);
    if (!bytes) {
        std::fprintf(stderr, "soak: no report %s\n", name.c_str());
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), std::streamsize(bytes->size()));
    std::printf("report: %zu bytes, written over %" PRIu64 " frames, copied to %s\n", bytes->size(), frames,
                path.c_str());
    return out ? 0 : 1;
}

// Counts of what the module said, from its log.
struct LogCounts {
    uint64_t lines = 0, bytes = 0;
    std::map<std::string, uint64_t> notices;  // by the notice's first words
    std::map<std::string, uint64_t> events;
};

LogCounts count_log(const std::string& path) {
    LogCounts c;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        ++c.lines;
        c.bytes += line.size() + 1;
        std::optional<LogLine> l = parse_log_line(line);
        if (!l) continue;
        if (const std::string* words = l->field("words"); words && l->message == "wardkeep") {
            std::string w = unquote(*words);
            // Numbers vary; the kind of notice is what counts.
            if (w.find(" hired") != std::string::npos)
                w = "Bodyguard N of 7 hired";
            else if (w.rfind("Guard posted here", 0) == 0)
                w = "Guard posted here";
            else if (w.find("bodyguards dismissed") != std::string::npos)
                w = "N bodyguards dismissed";
            else if (w.rfind("Next to hire", 0) == 0)
                w = "Next to hire";
            ++c.notices[w];
        } else {
            ++c.events[l->level + " " + l->message];
        }
    }
    return c;
}

void Soak::report(double wall, const std::string& failure) {
    const Figures& f = figures_;
    const double sim_seconds = double(frame_ > frames_ ? frames_ : frame_) / kFramesPerSecond;
    std::printf("soak: frames %" PRIu64 " of %" PRIu64 ", simulated time %.0f s (%.2f h)\n", std::min(frame_, frames_),
                frames_, sim_seconds, sim_seconds / 3600.0);
    if (wall > 0) std::printf("soak: wall time %.1f s, %.0f frames per second\n", wall, double(frames_) / wall);
    std::printf("soak: checks %" PRIu64 " (skipped while a pass held the lock: %" PRIu64 ")\n", f.checks, f.busy);
    std::printf(
        "soak: key presses %" PRIu64 ", aims %" PRIu64 ", strangers %" PRIu64 ", walk-ups %" PRIu64 ", attacks %" PRIu64
        ", kills %" PRIu64 ", removals %" PRIu64 ", handles reused %" PRIu64 ", cleaned up %" PRIu64 "\n",
        keys_.presses(), f.aims, f.strangers_added, f.walked_up, f.attacks, f.kills, f.removals, f.reused, f.cleaned);
    std::printf("soak: drives %" PRIu64 ", flights %" PRIu64 ", long trips %" PRIu64 ", foe entries %" PRIu64 "\n",
                f.drives, f.flights, f.teleports, f.foe_entries);
    std::printf(
        "soak: max bodyguards %zu (without a post %zu), foes %zu, told_off %zu, posts %zu, hires %zu, "
        "guards on one post %zu, world peds %zu\n",
        f.max_bodyguards, f.max_non_post, f.max_foes, f.max_told_off, f.max_posts, f.max_hires, f.max_guards_on_a_post,
        f.max_peds);
    std::printf("soak: max following %zu; formation judged with ten or more following at %" PRIu64 " frames\n",
                f.max_following, f.checks_with_ten_following);

    LogCounts log = count_log(game_.game_folder() + "/Wardkeep.log");
    std::printf("soak: log %" PRIu64 " lines, %s\n", log.lines, megabytes(log.bytes).c_str());
    for (auto& [text, n] : log.notices) std::printf("soak:   notice %-40s %8" PRIu64 "\n", text.c_str(), n);
    for (auto& [text, n] : log.events) std::printf("soak:   event  %-60s %8" PRIu64 "\n", text.c_str(), n);

    for (const std::string& s : f.list_samples) std::printf("soak: %s\n", s.c_str());
    if (f.memory.size() >= 3) {
        const Figures::Memory &start = f.memory.front(), &middle = f.memory[f.memory.size() / 2],
                              &end = f.memory.back();
        auto line = [&](const char* what, uint64_t Figures::Memory::*field) {
            std::printf("soak: %s at frames %" PRIu64 " / %" PRIu64 " / %" PRIu64
                        ": %s / %s / %s; growth start->end %+.2f MB, middle->end %+.2f MB\n",
                        what, start.frame, middle.frame, end.frame, megabytes(start.*field).c_str(),
                        megabytes(middle.*field).c_str(), megabytes(end.*field).c_str(),
                        (double(end.*field) - double(start.*field)) / 1048576.0,
                        (double(end.*field) - double(middle.*field)) / 1048576.0);
        };
        line("rss", &Figures::Memory::resident);
        // The sanitizers' allocators report nothing here.
        if (end.heap != 0) line("heap in use less the simulator's records", &Figures::Memory::heap);
    }
    std::printf(
        "soak: simulator records kept: %zu sound plays, %zu spawned peds, %zu model requests and releases,"
        " room for %zu calls (%s)\n",
        sound_plays().size(), world().spawned().size(),
        world().requested_models().size() + world().released_models().size(), most_calls_,
        megabytes(simulator_records(world(), most_calls_)).c_str());
    if (!failure.empty())
        std::printf("soak: FAILED: %s\nsoak: the game folder is kept: %s\n", failure.c_str(),
                    game_.game_folder().c_str());
    else
        std::printf("soak: every invariant held\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t frames = 1000000, seed = 1;
    std::string report_path;
    if (argc > 2 && std::string(argv[argc - 2]) == "--report") {
        report_path = argv[argc - 1];
        argc -= 2;
    }
    if (argc > 1) frames = std::strtoull(argv[1], nullptr, 10);
    if (argc > 2) seed = std::strtoull(argv[2], nullptr, 10);
    if (argc > 3 || frames == 0) {
        std::fprintf(stderr, "usage: wardkeep-soak [frames] [seed] [--report FILE]\n");
        return 2;
    }
    std::printf("soak: %" PRIu64 " frames, seed %" PRIu64 "\n", frames, seed);
    Soak soak(frames, seed);
    int status = soak.run();
    if (status == 0 && !report_path.empty()) status = soak.write_report(report_path);
    std::fflush(stdout);
    // On a failure the game folder (log and save files) stays for a look.
    if (status != 0) std::_Exit(status);
    return 0;
}
