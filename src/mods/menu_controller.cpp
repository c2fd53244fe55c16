#include "src/mods/menu_controller.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "src/keys/input_frame.h"
#include "src/keys/key_bindings.h"
#include "src/lib/log.h"
#include "src/lib/recorder/report_writer.h"
#include "src/lib/state_io.h"
#include "src/mods/natives/natives.h"
#include "src/mods/notices.h"
#include "src/mods/people/guard_posts.h"
#include "src/mods/people/hiring.h"
#include "src/mods/people/orders.h"
#include "src/mods/people/steering.h"
#include "src/mods/people/upkeep.h"
#include "src/mods/people/weapons.h"
#include "src/mods/people_lock.h"
#include "src/mods/sounds.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

// Each published record sits behind a lock of its own and is copied whole.
// Only the script thread writes them; its own copy of what it last wrote
// lets it skip the lock when nothing changed, and read back without one.
template <typename T>
struct Published {
    std::mutex lock;
    T value{};
    T written{};  // the writer's copy, touched by the writer only
    T get() {
        std::lock_guard<std::mutex> hold(lock);
        return value;
    }
    void set(const T& v) {
        if (v == written) return;
        written = v;
        std::lock_guard<std::mutex> hold(lock);
        value = v;
    }
};

Published<MenuState> g_menu;
Published<TargetStatus> g_target;
Published<OptTime> g_first_frame;
Published<bool> g_pad_caps;
std::atomic<bool> g_pad_aim{false};
std::atomic<MenuPassTestHook> g_test_hook{nullptr};
uint64_t g_held_in = 0;  // the input frame whose controls were last held off

// A non-zero pointer here means the game has a loaded world to play in.
constexpr uint64_t kReadinessOffset = 0xAB56E38;

constexpr auto kControlHashes = [] {
    std::array<uint32_t, kHeldOffControls.size()> hashes{};
    for (size_t i = 0; i < hashes.size(); ++i) hashes[i] = name_hash(kHeldOffControls[i]);
    return hashes;
}();

bool game_ready() {
    const VerifiedNatives* verified = verified_natives();
    if (verified == nullptr) return false;
    uint64_t value = 0;
    const size_t read = platform::read_own_memory(verified->base + kReadinessOffset, &value, sizeof value);
    return read == sizeof value && value != 0;
}

EntityHandle live_player() {
    const EntityHandle player = natives::get_player_ped();
    if (player.empty() || !natives::does_entity_exist(player)) return {};
    return player;
}

// Picks the addressed ped, fires the oldest order press that does
// something at it, and publishes what it reports (as it was before the
// order). Presses that do nothing now (nobody addressed, `post` on post, a
// key the open menu takes) are dropped on the way.
void order_step(PeopleRecord& record, EntityHandle player, TimePoint now) {
    const EntityHandle target = pick_addressed_ped(player, input_frame().right_button || pad_aim());
    TargetStatus status;
    std::optional<BodyguardStatus> found;
    if (!target.empty() && !record.people.bodyguards.empty()) {
        found = bodyguard_status(record.people, target);
        if (found) status = TargetFlags{found->staying, found->weapon_out, found->off_post};
    }
    PressQueues& queues = press_queues();
    while (std::optional<Press> press = take_order_press(queues, g_menu.written.open)) {
        const Order order = Order(size_t(first_action(press->actions, kOrderActions)) - size_t(KeyAction::stay));
        if (!found || (order == Order::Post && !found->off_post)) continue;
        post_notice(give_order(record.people, order, target, now));
        send_moved_followers(record.people, player, now);
        break;
    }
    g_target.set(status);
}

// Runs the selected row; may change the hire index (the `who` row).
std::string row_action(People& people, MenuState& state, EntityHandle player, TimePoint now) {
    const uint64_t model = kHireModels[state.hire_index].model;
    switch (state.row) {
        case kRowHire:
            return hire(people, model, player, 0);
        case kRowWho: {
            NextModel next = next_model(state.hire_index);
            state.hire_index = next.index;
            return std::move(next.message);
        }
        case kRowPostHere:
            return place_post(people, model, player, 0, now);
        case kRowRemove:
            return remove_nearest_post(people, player, now);
        case kRowDismiss:
            return dismiss_all(people);
    }
    return {};
}

// The oldest menu press that does something in the menu as it is; those
// that do nothing (any but `menu` while closed, left and right off the `who`
// row) are dropped on the way.
void menu_keys_step(PeopleRecord& record, EntityHandle player, TimePoint now) {
    ControllerState& c = record.controller;
    const MenuState before = g_menu.written;
    MenuStep step{before, c.next_hire, MenuStep::kNothing};
    bool from_pad = false;
    PressQueues& queues = press_queues();
    while (std::optional<Press> press = take_menu_press(queues, before.open)) {
        const KeyAction a = first_action(press->actions, kMenuActions);
        MenuEdges edges;
        bool* edge[] = {&edges.menu, &edges.up, &edges.down, &edges.left, &edges.right, &edges.choose, &edges.back};
        *edge[size_t(a)] = true;
        step = menu_step(before, c.next_hire, edges);
        if (step.effect == MenuStep::kNothing) continue;
        from_pad = press->pad;
        break;
    }
    c.next_hire = step.next_hire;
    std::optional<std::string> message;
    switch (step.effect) {
        case MenuStep::kOpened:
            play_sound("open");
            break;
        case MenuStep::kChosen:
            message = row_action(record.people, step.state, player, now);
            send_moved_followers(record.people, player, now);
            c.next_hire = step.state.hire_index;
            play_sound("move");
            break;
        case MenuStep::kMoved:
            play_sound("move");
            break;
        case MenuStep::kClosed:
        case MenuStep::kNothing:
            break;
    }
    // A pad button that closes the menu would reach the game in this pass
    // (B is the game's own cancel): the controls are held off once more.
    // Closing from the keys holds nothing off, as it always did.
    const bool closed_by_pad = step.effect == MenuStep::kClosed && from_pad;
    if (step.state.open || closed_by_pad) hold_off_game_controls();

    g_menu.set(step.state);
    if (message) post_notice(std::move(*message));
}

// The report key, when one is bound: a report of the recorder's memory, and
// a notice with its file's name.
void report_key_step() {
    if (!take_report_press()) return;
    std::string name = rec::request_report(rec::ReportCause::key, "the report key");
    if (!name.empty()) post_notice("Report: " + name);
}

// Steps 2.. of a pass, with the people lock held and a record installed.
void guarded_pass(PeopleRecord& record) {
    const TimePoint now = platform::monotonic_now();
    if (!game_ready()) return;
    const EntityHandle player = live_player();
    if (player.empty()) return;

    // The first live pass loads the bindings and samples its own frame (the
    // loop had nothing to sample until then), before the upkeep may wait.
    sample_missed_input_frame();
    if (!g_first_frame.written) g_first_frame.set(now);
    upkeep(record.people, player, now);
    if (MenuPassTestHook hook = g_test_hook.load()) hook();

    order_step(record, player, now);
    menu_keys_step(record, player, now);
    report_key_step();
}

}  // namespace

MenuStep menu_step(const MenuState& state, uint64_t next_hire, const MenuEdges& edges) {
    MenuStep step{state, next_hire, MenuStep::kNothing};
    MenuState& s = step.state;
    if (edges.menu) {
        if (!s.open) {
            s = MenuState{true, kRowHire, std::min<uint64_t>(next_hire, kHireModelCount - 1)};
            step.next_hire = s.hire_index;
            step.effect = MenuStep::kOpened;
        } else {
            s.open = false;
            s.row = kRowHire;
            step.effect = MenuStep::kClosed;
        }
        return step;
    }
    if (!s.open) return step;

    // The first key that holds acts; the others wait for their next press.
    if (edges.up) {
        s.row = (s.row + kMenuRows - 1) % kMenuRows;
    } else if (edges.down) {
        s.row = (s.row + 1) % kMenuRows;
    } else if (edges.left && s.row == kRowWho) {
        s.hire_index = (s.hire_index + kHireModelCount - 1) % kHireModelCount;
    } else if (edges.right && s.row == kRowWho) {
        s.hire_index = (s.hire_index + 1) % kHireModelCount;
    } else if (edges.back) {
        s.open = false;
        step.effect = MenuStep::kClosed;
        return step;
    } else if (edges.choose) {
        step.effect = MenuStep::kChosen;
        return step;
    } else {
        return step;
    }
    step.next_hire = s.hire_index;
    step.effect = MenuStep::kMoved;
    return step;
}

void publish_controller_off() noexcept {
    try {
        g_menu.set(MenuState{});
        g_target.set(std::nullopt);
        g_pad_caps.set(false);
    } catch (...) {
        // A lock that cannot be taken leaves the last records; drawing
        // copes with either.
    }
}

void menu_frame() {
    std::unique_lock<std::mutex> hold(people_lock(), std::try_to_lock);
    if (!hold.owns_lock()) return publish_controller_off();
    std::optional<PeopleRecord>& record = people_record();
    if (!record) return publish_controller_off();
    try {
        guarded_pass(*record);
    } catch (...) {
        // Whatever the fault left behind is not trusted again: people, orders
        // and the menu stay off for the rest of the run. The published menu and
        // target go back to closed and none, so the loop does not keep a dead
        // menu on screen with the game's input blocked.
        record.reset();
        hold.unlock();
        publish_controller_off();
        log::fault_event(log::Level::Error, log::kMods, "wardkeep: failed; off for this run");
        rec::request_report(rec::ReportCause::fault, "the controller failed");
    }
}

void note_input_frame(bool waiting) {
    const InputFrame& f = input_frame();
    g_pad_caps.set(f.pad_caps);
    // The menu binding's second button would reach the game (the phone) in
    // a frame yielded inside a pass, long before the pass that opens the
    // menu; the pass itself holds the controls off when it opens it.
    if (waiting && f.menu_pressed && !g_menu.written.open) hold_off_game_controls();
}

void hold_off_game_controls() {
    // Once a frame, however many reasons the frame has.
    const uint64_t frame = current_input_frame();
    if (frame != 0 && frame == g_held_in) return;
    g_held_in = frame;
    for (uint32_t hash : kControlHashes) natives::disable_control_action(hash);
}

MenuState menu_state() { return g_menu.get(); }
TargetStatus target_status() { return g_target.get(); }
OptTime first_frame() { return g_first_frame.get(); }
bool pad_caps() { return g_pad_caps.get(); }

void set_pad_aim(bool aiming) { g_pad_aim.store(aiming, std::memory_order_relaxed); }
bool pad_aim() { return g_pad_aim.load(std::memory_order_relaxed); }

void set_menu_pass_test_hook(MenuPassTestHook hook) { g_test_hook.store(hook); }

constexpr uint16_t kMenuStateVersion = 1;

void save_menu_state(StateWriter& w) {
    w.begin(StateId::menu, kMenuStateVersion);
    const MenuState m = g_menu.get();
    w.flag(m.open);
    w.value(m.row);
    w.value(m.hire_index);
    const TargetStatus t = g_target.get();
    w.flag(t.has_value());
    if (t) {
        w.flag(t->staying);
        w.flag(t->weapon_out);
        w.flag(t->off_post);
    }
    w.optional(g_first_frame.get());
    w.flag(g_pad_caps.get());
    w.flag(g_pad_aim.load(std::memory_order_relaxed));
    w.value(g_held_in);
    w.end();
}

bool load_menu_state(StateReader& r) {
    if (!r.begin(StateId::menu, kMenuStateVersion)) return false;
    MenuState m;
    m.open = r.flag();
    m.row = r.below<uint64_t>(kMenuRows);
    m.hire_index = r.below<uint64_t>(kHireModelCount);
    TargetStatus t;
    if (r.flag()) t = TargetFlags{r.flag(), r.flag(), r.flag()};
    const OptTime first = r.optional<TimePoint>();
    const bool caps = r.flag();
    const bool aim = r.flag();
    const uint64_t held_in = r.value<uint64_t>();
    if (!r.end()) return false;
    if (r.dry()) return true;
    // Through the records' own writer, under their locks, as a pass would.
    g_menu.set(m);
    g_target.set(t);
    g_first_frame.set(first);
    g_pad_caps.set(caps);
    g_pad_aim.store(aim, std::memory_order_relaxed);
    g_held_in = held_in;
    return true;
}

}  // namespace wk
