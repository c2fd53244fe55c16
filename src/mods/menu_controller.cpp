#include "src/lib/recorder/report_writer.h"
#include "src/mods/menu_controller.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "src/keys/key_bindings.h"
#include "src/keys/keyboard_state.h"
#include "src/keys/pad_buttons.h"
#include "src/keys/pad_state.h"
#include "src/lib/log.h"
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

// A non-zero pointer here means the game has a loaded world to play in.
constexpr uint64_t kReadinessOffset = 0xAB56E38;
constexpr int kRightMouseButton = 2;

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

bool& prev(ControllerState& c, KeyAction action) { return c.prev_keys[size_t(action)]; }

// All eleven keys of one pass, read at once (one hold of the key table's
// lock) and with their waiting presses taken, and the same of the pad.
struct PassKeys {
    KeyReading reading[kKeyActionCount];
    PadReading pad[kKeyActionCount];
    bool down(KeyAction a) const { return reading[size_t(a)].down; }
    // A press the key's or the pad binding's press machine counted since the
    // last pass: one per physical press, whichever source saw it first.
    bool edge(KeyAction a) const { return reading[size_t(a)].pressed || pad[size_t(a)].pressed; }
    // The press came from the pad alone.
    bool pad_edge(KeyAction a) const { return pad[size_t(a)].pressed && !reading[size_t(a)].pressed; }
};

// The pass's own frame of the keys and the pad, fed and read at once (frames
// yielded inside the pass feed their own).
PassKeys read_pass_keys() {
    PassKeys keys;
    const bool in_front = refresh_game_in_front();
    feed_and_read_keys(bound_keys().code.data(), kKeyActionCount, keys.reading);
    feed_pad(bound_pad_keys(), platform::monotonic_now(), in_front);
    read_pad_actions(keys.pad, kKeyActionCount);
    return keys;
}

// The pictures follow whatever the player last acted with: pad buttons after
// a menu step or an order from the pad, key caps after one from the keys.
void note_source(const PassKeys& keys, KeyAction acted) { g_pad_caps.set(keys.pad_edge(acted)); }

// Picks the addressed ped, fires the order keys at it and publishes what it
// reports (as it was before the orders).
void order_step(PeopleRecord& record, const PassKeys& keys, EntityHandle player, TimePoint now) {
    const bool right_button = async_down(kRightMouseButton);
    ControllerState& c = record.controller;
    // The edges are worked out here (latched presses included), so they go
    // in as keys that are down now and were up before.
    const OrderKeys edges{keys.edge(KeyAction::stay), keys.edge(KeyAction::follow), keys.edge(KeyAction::weapon),
                          keys.edge(KeyAction::post)};

    const EntityHandle target = pick_addressed_ped(player, right_button || pad_aim());
    TargetStatus status;
    if (!target.empty() && !record.people.bodyguards.empty()) {
        if (std::optional<BodyguardStatus> s = bodyguard_status(record.people, target)) {
            status = TargetFlags{s->staying, s->weapon_out, s->off_post};
            bool ordered = false;
            for (Order order : orders_to_fire(edges, OrderKeys{}, s->off_post)) {
                note_source(keys, KeyAction(size_t(KeyAction::stay) + size_t(order)));
                post_notice(give_order(record.people, order, target, now));
                ordered = true;
            }
            if (ordered) send_moved_followers(record.people, player, now);
        }
    }

    for (KeyAction a : {KeyAction::stay, KeyAction::follow, KeyAction::weapon, KeyAction::post})
        prev(c, a) = keys.down(a);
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

void menu_keys_step(PeopleRecord& record, const PassKeys& keys, EntityHandle player, TimePoint now) {
    ControllerState& c = record.controller;
    constexpr KeyAction kMenuKeys[] = {KeyAction::menu,  KeyAction::up,     KeyAction::down, KeyAction::left,
                                       KeyAction::right, KeyAction::choose, KeyAction::back};
    bool edge[std::size(kMenuKeys)];
    for (size_t i = 0; i < std::size(kMenuKeys); ++i) edge[i] = keys.edge(kMenuKeys[i]);
    const MenuEdges edges{edge[0], edge[1], edge[2], edge[3], edge[4], edge[5], edge[6]};

    MenuStep step = menu_step(g_menu.written, c.next_hire, edges);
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
    if (step.effect != MenuStep::kNothing) note_source(keys, step.acted);
    // A pad button that closes the menu would reach the game in this pass
    // (B is the game's own cancel): the controls are held off once more.
    // Closing from the keys holds nothing off, as it always did.
    const bool closed_by_pad = step.effect == MenuStep::kClosed && keys.pad_edge(step.acted);
    if (step.state.open || closed_by_pad) hold_off_game_controls();

    g_menu.set(step.state);
    for (KeyAction a : kMenuKeys) prev(c, a) = keys.down(a);
    if (message) post_notice(std::move(*message));
}

// The report key, when one is bound: a report of the recorder's memory, and
// a notice with its file's name.
void report_key_step() {
    const uint8_t code = bound_report_key();
    if (code == 0) return;
    KeyReading reading;
    feed_and_read_keys(&code, 1, &reading);
    if (!reading.pressed) return;
    std::string name = rec::request_report(rec::ReportCause::key, "the report key");
    if (!name.empty()) post_notice("Report: " + name);
}

// Steps 2.. of a pass, with the people lock held and a record installed.
void guarded_pass(PeopleRecord& record) {
    const TimePoint now = platform::monotonic_now();
    if (!game_ready()) return;
    const EntityHandle player = live_player();
    if (player.empty()) return;

    if (!g_first_frame.written) g_first_frame.set(now);
    upkeep(record.people, player, now);
    if (MenuPassTestHook hook = g_test_hook.load()) hook();

    const PassKeys keys = read_pass_keys();
    order_step(record, keys, player, now);
    menu_keys_step(record, keys, player, now);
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
        step.acted = KeyAction::menu;
        return step;
    }
    if (!s.open) return step;

    // The first key that holds acts; the others wait for their next press.
    if (edges.up) {
        s.row = (s.row + kMenuRows - 1) % kMenuRows;
        step.acted = KeyAction::up;
    } else if (edges.down) {
        s.row = (s.row + 1) % kMenuRows;
        step.acted = KeyAction::down;
    } else if (edges.left && s.row == kRowWho) {
        s.hire_index = (s.hire_index + kHireModelCount - 1) % kHireModelCount;
        step.acted = KeyAction::left;
    } else if (edges.right && s.row == kRowWho) {
        s.hire_index = (s.hire_index + 1) % kHireModelCount;
        step.acted = KeyAction::right;
    } else if (edges.back) {
        s.open = false;
        step.effect = MenuStep::kClosed;
        step.acted = KeyAction::back;
        return step;
    } else if (edges.choose) {
        step.effect = MenuStep::kChosen;
        step.acted = KeyAction::choose;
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

void feed_bound_keys() {
    const bool in_front = refresh_game_in_front();
    const Keys& keys = bound_keys();
    feed_keys(keys.code.data(), kKeyActionCount);
    feed_pad(bound_pad_keys(), platform::monotonic_now(), in_front);
}

void hold_off_game_controls() {
    for (uint32_t hash : kControlHashes) natives::disable_control_action(hash);
}

MenuState menu_state() { return g_menu.get(); }
TargetStatus target_status() { return g_target.get(); }
OptTime first_frame() { return g_first_frame.get(); }
bool pad_caps() { return g_pad_caps.get(); }

void set_pad_aim(bool aiming) { g_pad_aim.store(aiming, std::memory_order_relaxed); }
bool pad_aim() { return g_pad_aim.load(std::memory_order_relaxed); }

void set_menu_pass_test_hook(MenuPassTestHook hook) { g_test_hook.store(hook); }

}  // namespace wk
