// The module's state as a snapshot holds it: each state type saved, loaded
// over another state and saved again gives the same bytes (a field the load
// drops or a load that does nothing shows as other bytes), and a state that
// does not fit (another version, another size, cut short) is refused whole
// with a message naming its section. Replays from snapshots of whole runs
// are the replay_* tests.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_game.h"
#include "sim/sim_pad.h"
#include "src/draw/draw.h"
#include "src/keys/input_frame.h"
#include "src/keys/key_bindings.h"
#include "src/keys/keyboard_state.h"
#include "src/keys/pad_state.h"
#include "src/keys/press_machine.h"
#include "src/keys/press_queue.h"
#include "src/lib/module_state.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_writer.h"
#include "src/lib/state_io.h"
#include "src/mods/menu_controller.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/notices.h"
#include "src/mods/people/people_state.h"
#include "src/mods/people_lock.h"
#include "src/mods/sounds.h"

using namespace wk;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes saved(const std::function<void(StateWriter&)>& save) {
    Bytes room(1 << 20);
    StateWriter w(room.data(), room.size());
    save(w);
    EXPECT_FALSE(w.full());
    room.resize(w.size());
    return room;
}

// A people record with every field away from its default.
People every_field_set() {
    const EntityHandle a{11, 12}, b{21, 22};
    const TimePoint t{123456789};
    Bodyguard g = new_bodyguard(a);
    g.target = b;
    g.ride = EntityHandle{31, 32};
    g.post = 1;
    for (OptTime* o : {&g.last_task, &g.stuck_since, &g.last_teleport, &g.board_wait, &g.leave_since, &g.down_since,
                       &g.walk_back_since, &g.off_spot_since})
        *o = t + seconds(o - &g.last_task);
    g.last_distance = 4.5f;
    g.staying = g.off_post = true;
    g.weapon_out = false;
    g.task = kTaskWalkBack;
    g.follow_slot = 3;
    g.turned_count = 2;
    People p;
    p.group = EntityHandle{41, 42};
    for (OptTime* o : {&p.next_upkeep, &p.next_group_sync, &p.next_target_share, &p.next_post_check,
                       &p.next_stranger_check, &p.next_remake_check, &p.first_upkeep})
        *o = t + seconds(100 + (o - &p.next_upkeep));
    p.last_peds_around = 17;
    p.last_foes = 3;
    p.bodyguards = {g, new_bodyguard(b)};
    Foe only_post;
    only_post.ped = a;
    p.foes = {Foe{b, t, 1, t + seconds(2)}, only_post};
    p.told_off = {ToldOff{a, t}};
    p.posts = std::vector<GuardPost>{{Vec3{1, 2, 3}, 0x1234, 2, 90.0f}, {}};
    p.hires = std::vector<HireRecord>{{a, 0x99, 1, 4242}};
    p.hire_back_offs = {HireBackOff{{b, 0x98, 3, 7}, BackOff{t, seconds(8)}}};
    p.post_back_offs = {BackOff{}, BackOff{t, seconds(16)}};
    p.next_post_to_man = 1;
    p.model_waits.models = {ModelBackOff{0x77, BackOff{t, seconds(4)}}};
    p.model_waits.rest_until = t;
    p.model_waits.rest_after_pass = t + 1;
    p.model_waits.minute = {WaitSpan{t, t + seconds(1)}};
    p.model_waits.spent = ms(250);
    p.model_waits.pass_now = t + 5;
    p.model_waits.pass_started = t + 6;
    p.limit_logged = {HireRecord{b, 0x55, 0, 1}};
    for (SaveFileState* s : {&p.posts_file, &p.hires_file}) {
        s->unread = s->warned_unread = s->dismissed = true;
        s->pending = SavePending::replace;
        s->warned_step = 2;
        s->next_retry = t;
        s->file_is = "written";
        s->note_on_disk = "";
        s->temporary_print = Fingerprint{9, 10};
    }
    return p;
}

DrawContext every_drawing_field_set() {
    DrawContext c;
    c.sizes.emplace();
    (*c.sizes)["menu-card"] = PictureSize{400, 250};
    (*c.sizes)["banner"] = PictureSize{300, 80};
    c.textures["menu-card"] = 3;
    c.textures["missing"] = -1;
    c.window_width = 1280;
    c.window_height = 720;
    c.last_window_query = TimePoint{77};
    return c;
}

PressQueues some_presses() {
    PressQueues q;
    add_press(q, action_bit(KeyAction::menu), false);
    add_press(q, action_bit(KeyAction::stay) | action_bit(KeyAction::down), true);
    return q;
}

// A state of every subsystem's own, loaded and saved: one of the table.
struct Row {
    const char* what;
    std::function<void(StateWriter&)> save;
    std::function<bool(StateReader&)> load;
};

// The module in the simulated game, first as it starts and then busy: the
// menu open on `who` with its notice, a bodyguard addressed, a key held and
// one just pressed, a controller with a button held since it came and one
// pressed after.
struct SnapshotOfTheModule : ::testing::Test {
    // A controller library before the module looks for one.
    bool pad_library = (sim::install_xinput({"xinput1_4.dll"}), true);
    sim::SimGame game;

    void tap(KeyAction a) {
        game.key_down(kKeyActions[size_t(a)].default_code);
        game.frame();
        game.key_up(kKeyActions[size_t(a)].default_code);
        game.frame();
    }
    void busy() {
        game.frames(2);
        const EntityHandle guard = game.world().add_ped(sim::kCivilianModel, Vec3{0.0f, 2.0f, 0.0f});
        {
            std::lock_guard<std::mutex> hold(people_lock());
            ASSERT_TRUE(people_record().has_value());
            people_record()->people.bodyguards.push_back(new_bodyguard(guard));
        }
        game.run_for(seconds(7));  // the banner had its time
        tap(KeyAction::menu);
        tap(KeyAction::down);
        tap(KeyAction::choose);
        game.world().set_interaction_target({true, guard});
        game.key_down(kKeyActions[size_t(KeyAction::up)].default_code);
        game.frames(3);
        // A controller in the second slot, a button held since it came.
        sim::PadSlotState pad;
        pad.connected = true;
        pad.buttons = 0x1000;  // A
        sim::set_xinput_slot(1, pad);
        game.run_for(seconds(2));  // past the empty slot's pause
        pad.buttons = 0x1001;      // and the D-pad's up
        sim::set_xinput_slot(1, pad);
        game.frames(2);
        // A press the handler latched that no frame has fed yet.
        game.key_down(kKeyActions[size_t(KeyAction::stay)].default_code);
    }
};

TEST_F(SnapshotOfTheModule, EachStateTypeSavedLoadedOverAnotherAndSavedAgainGivesTheSameBytes) {
    const std::vector<Row> rows = {
        {"keyboard", save_keyboard_state, load_keyboard_state},
        {"pad", save_pad_state,
         [](StateReader& r) {
             return load_pad_state(r, reinterpret_cast<xinput::GetState>(rec::replayed_pad_function()));
         }},
        {"input", save_input_state, load_input_state},
        {"menu", save_menu_state, load_menu_state},
        {"notices", save_notices_state, load_notices_state},
        {"sounds", save_sounds_state, load_sounds_state},
        {"people", save_people_record_state, load_people_record_state},
        {"banner", save_banner_state, load_banner_state},
        {"report", rec::save_report_state, rec::load_report_state},
    };
    std::vector<Bytes> start;
    for (const Row& row : rows) start.push_back(saved(row.save));
    busy();
    ASSERT_TRUE(menu_state().open);
    ASSERT_TRUE(rec::request_report(rec::ReportCause::fault, "asked").size() > 0);
    std::vector<Bytes> now;
    for (const Row& row : rows) now.push_back(saved(row.save));

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        EXPECT_NE(start[i], now[i]) << row.what << ": the busy state must differ from the start's";
        // Back to the start's state, then to the busy one again.
        for (const Bytes* b : {&start[i], &now[i]}) {
            StateReader r(b->data(), b->size());
            EXPECT_TRUE(row.load(r)) << row.what << ": " << r.error();
            EXPECT_TRUE(r.at_end()) << row.what;
            EXPECT_EQ(saved(row.save), *b) << row.what;
        }
    }

    // The set-once ones: the game check's natives and the key bindings load
    // over themselves (a fresh replay's process has neither).
    for (const Row& row : {Row{"natives", save_natives_state, load_natives_state},
                           Row{"bindings", save_bindings_state, load_bindings_state}}) {
        const Bytes b = saved(row.save);
        EXPECT_GT(b.size(), 16u) << row.what;
        StateReader r(b.data(), b.size());
        EXPECT_TRUE(row.load(r)) << row.what << ": " << r.error();
        EXPECT_EQ(saved(row.save), b) << row.what;
    }
}

// The plain records, against their defaults.
template <typename T>
Bytes saved_value(const T& v) {
    return saved([&](StateWriter& w) { save_state(w, v); });
}
template <typename T>
Bytes reloaded(const Bytes& b) {
    T v{};
    StateReader r(b.data(), b.size());
    load_state(r, v);
    EXPECT_FALSE(r.failed()) << r.error();
    EXPECT_TRUE(r.at_end());
    return saved_value(v);
}

TEST(SnapshotRecords, EachRecordSavedLoadedOverItsDefaultAndSavedAgainGivesTheSameBytes) {
    PressMachine machine;
    machine.state = PressMachine::State::report_ahead;
    machine.unpaired = 2;
    machine.age[1] = 3;
    machine.down = true;
    machine.presses = 1;
    const struct {
        const char* what;
        Bytes value;
        Bytes of_default;
        Bytes (*reload)(const Bytes&);
    } rows[] = {
        {"people", saved_value(every_field_set()), saved_value(People{}), reloaded<People>},
        {"drawing", saved_value(every_drawing_field_set()), saved_value(DrawContext{}), reloaded<DrawContext>},
        {"press queues", saved_value(some_presses()), saved_value(PressQueues{}), reloaded<PressQueues>},
        {"press machine", saved_value(machine), saved_value(PressMachine{}), reloaded<PressMachine>},
    };
    for (const auto& row : rows) {
        EXPECT_NE(row.value, row.of_default) << row.what;
        EXPECT_EQ(row.reload(row.value), row.value) << row.what;
    }
}

// A record whose parts point at each other must agree: a post index past
// the posts would be read by the passes as it stands.
TEST(SnapshotRecords, APeopleRecordWhosePostsDoNotMatchIsRefused) {
    People guard_past = every_field_set();
    guard_past.bodyguards[0].post = 2;
    People foe_past = every_field_set();
    foe_past.posts.reset();
    foe_past.bodyguards[0].post.reset();
    for (const People* p : {&guard_past, &foe_past}) {
        const Bytes b = saved_value(*p);
        StateReader r(b.data(), b.size());
        People loaded;
        load_state(r, loaded);
        EXPECT_TRUE(r.failed());
        EXPECT_NE(r.error().find("post past the posts"), std::string::npos) << r.error();
    }
}

// Where the section `id` starts in a module's state.
size_t section_at(const Bytes& state, StateId id) {
    size_t at = 0;
    while (at + 8 <= state.size()) {
        uint16_t got;
        uint32_t length;
        std::memcpy(&got, state.data() + at, 2);
        std::memcpy(&length, state.data() + at + 4, 4);
        if (got == uint16_t(id)) return at;
        at += 8 + length;
    }
    ADD_FAILURE() << "no section " << state_name(id);
    return 0;
}

Bytes patched(Bytes b, size_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
    return b;
}

// A round trip cannot tell a key left out of the snapshot from one kept
// (both saves leave it out alike): what a loaded press still does can.
TEST_F(SnapshotOfTheModule, AKeyTappedBetweenTwoFramesKeepsItsPressThroughALoad) {
    game.frames(2);
    const Bytes before = saved(save_keyboard_state);
    const uint8_t menu = kKeyActions[size_t(KeyAction::menu)].default_code;
    game.key_down(menu);
    game.key_up(menu);  // latched by the handler, no longer held
    const Bytes tapped = saved(save_keyboard_state);
    for (const Bytes* b : {&before, &tapped}) {
        StateReader r(b->data(), b->size());
        ASSERT_TRUE(load_keyboard_state(r)) << r.error();
    }
    game.frames(3);
    EXPECT_TRUE(menu_state().open);
}

TEST_F(SnapshotOfTheModule, AStateThatDoesNotFitIsRefusedWholeSayingWhichSectionAndWhy) {
    busy();
    const Bytes whole = saved([](StateWriter& w) { save_module_state(w, LoopState{true, false, nullptr}); });
    ASSERT_EQ(check_module_state(whole.data(), whole.size()), "");

    Bytes larger = whole;  // the loop's section one byte longer than its fields
    larger.insert(larger.begin() + 8 + 3, 0);
    larger[4] += 1;
    Bytes more = whole;
    more.insert(more.end(), {uint16_t(StateId::report), 0, 1, 0, 0, 0, 0, 0});
    const size_t sounds = section_at(whole, StateId::sounds), menu = section_at(whole, StateId::menu);
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"another version", patched(whole, 2, {9, 0}),
         "the module's state of loop: version 9, this build reads version 1"},
        {"a larger section", larger, "the module's state of loop: its size does not match (1 bytes left over)"},
        {"cut in a section", Bytes(whole.begin(), whole.begin() + long(menu) + 12),
         "the module's state of menu: its length runs past the end of the snapshot"},
        {"a section more", more, "the module's state of report: more sections than this build knows"},
        {"a count past its section", patched(whole, sounds + 8, {0xff, 0xff, 0xff, 0}),
         "the module's state of sounds: a count larger than its section"},
        {"a menu row past the menu", patched(whole, menu + 9, {9}),
         "the module's state of menu: a value out of its range"},
    };
    for (const auto& c : cases) EXPECT_EQ(check_module_state(c.bytes.data(), c.bytes.size()), c.error) << c.what;

    // Refused whole: a damaged last section loads none of those before it.
    post_notice(std::string("another notice"));
    const Bytes notice = saved(save_notices_state);
    ResumedLoop loop;
    const Bytes last_damaged = patched(whole, section_at(whole, StateId::report) + 2, {9, 0});
    EXPECT_NE(load_module_state(last_damaged.data(), last_damaged.size(), loop), "");
    EXPECT_EQ(saved(save_notices_state), notice);
    EXPECT_EQ(load_module_state(whole.data(), whole.size(), loop), "");
    EXPECT_NE(saved(save_notices_state), notice);
}

// A replay that reaches a recorded snapshot compares the module's state
// with it: the same state goes on, another stops the replay naming the
// section that differs.
TEST_F(SnapshotOfTheModule, AReplayComparesTheStateAtEachRecordedSnapshot) {
    busy();
    const LoopState loop{true, false, nullptr};
    const Bytes state = saved([&](StateWriter& w) { save_module_state(w, loop); });
    auto record = [](const Bytes& s) {
        Bytes r{rec::kTagSnapshot, 0, 0, 0, 0};
        const uint32_t n = uint32_t(s.size());
        std::memcpy(r.data() + 1, &n, 4);
        r.insert(r.end(), s.begin(), s.end());
        return r;
    };
    const Bytes same = record(state);
    Bytes other = state;
    other[section_at(state, StateId::notices) + 8 + 5] ^= 1;  // a letter of the notice's text
    const Bytes differs = record(other);

    rec::start_replay(same.data(), same.size(), 10, 100);
    snapshot_point(loop);
    EXPECT_FALSE(rec::g_replay.differed);
    EXPECT_EQ(rec::g_replay.calls, 101u);
    EXPECT_EQ(rec::g_replay.at, rec::g_replay.end);

    rec::start_replay(differs.data(), differs.size(), 10, 100);
    snapshot_point(loop);
    ASSERT_TRUE(rec::g_replay.differed);
    EXPECT_EQ(rec::g_replay.difference.call, 100u);  // the snapshot's own
    EXPECT_EQ(rec::g_replay.difference.now, "another state of notices");
    rec::g_recorder.mode = rec::Mode::off;
}

// When the loop's top takes the next snapshot: once the stream has moved on
// 16 chunks or 1,800 frames since the last, whichever comes first, so that
// a busy scene's ring still holds one near its oldest chunk.
TEST(SnapshotsDue, AfterSixteenChunksOrThirtySecondsOfFrames) {
    ASSERT_TRUE(rec::start_recording());
    rec::Ring& r = rec::g_recorder.ring;
    EXPECT_TRUE(rec::snapshot_point_due()) << "the loop's first frame takes one";
    const struct {
        const char* what;
        uint64_t chunks, frames;
        bool due;
    } cases[] = {
        {"nothing since", 0, 0, false},   {"15 chunks", 15, 0, false},     {"16 chunks", 16, 0, true},
        {"1,799 frames", 0, 1799, false}, {"1,800 frames", 0, 1800, true},
    };
    static const uint8_t piece[1024] = {};
    for (const auto& c : cases) {
        rec::snapshot_skipped();  // as if one was taken now
        const uint64_t seq = r.seq;
        while (r.seq < seq + c.chunks) {
            rec::put_tag(rec::kTagItem);
            rec::put(piece, sizeof piece);
        }
        r.frames += c.frames;
        EXPECT_EQ(rec::snapshot_point_due(), c.due) << c.what;
        EXPECT_EQ(rec::snapshot_due(), c.due) << c.what;
    }
    rec::stop_recording();
    EXPECT_FALSE(rec::snapshot_point_due()) << "no snapshot while the recorder is off";
}

}  // namespace
