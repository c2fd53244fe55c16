/*
 * Flattens the module's state into one run of sections and rebuilds it from such bytes. At the
 * loop's top, recording writes the run straight into the recorder's buffer, while a replay writes
 * a fresh one of its own and compares it with the recorded bytes. Loading goes through one reader
 * twice, first dry and then for real, so an error in the check leaves the subsystems as they were.
 * The loop's own part cannot be put in place here: it goes back to the caller, and one global
 * holds it until the script main takes it.
 */
#include "src/lib/module_state.h"

#include <cstring>
#include <vector>

#include "src/draw/draw.h"
#include "src/keys/input_frame.h"
#include "src/keys/key_bindings.h"
#include "src/keys/keyboard_state.h"
#include "src/keys/pad_state.h"
#include "src/lib/recorder/replay.h"
#include "src/lib/recorder/report_writer.h"
#include "src/mods/menu_controller.h"
#include "src/mods/natives/native_call.h"
#include "src/mods/notices.h"
#include "src/mods/people_lock.h"
#include "src/mods/sounds.h"

namespace wk {

namespace {

constexpr uint16_t kLoopStateVersion = 1;

std::optional<ResumedLoop> g_resumed;

// The sections of a state, each as (id, bytes): for telling which differs.
struct Section {
    uint16_t id;
    const uint8_t* data;
    uint32_t size;
};
// Walks the headers: the id in bytes 0-1, the payload size in bytes 4-7, the payload from byte 8.
// A payload of 3 bytes gives a Section of 11, header included, and the next one starts 11 bytes
// on. The Sections point into data, which must outlive them.
std::vector<Section> sections_of(const uint8_t* data, size_t n) {
    std::vector<Section> out;
    size_t at = 0;
    while (n - at >= 8) {
        uint16_t id;
        uint32_t size;
        std::memcpy(&id, data + at, 2);
        std::memcpy(&size, data + at + 4, 4);
        // Cannot wrap, since the loop's condition leaves at least 8 bytes; a section cut short
        // ends the list.
        if (size > n - at - 8) break;
        out.push_back(Section{id, data + at, size + 8});
        at += 8 + size_t(size);
    }
    return out;
}

// In a replay: the state now against the one recorded at the same point.
void compare_with(const uint8_t* recorded, uint32_t n, const LoopState& loop) {
    std::vector<uint8_t> room(rec::kSnapshotBytes);
    StateWriter w(room.data(), room.size());
    save_module_state(w, loop);
    if (!w.full() && w.size() == n && std::memcmp(room.data(), recorded, n) == 0) return;
    const std::vector<Section> was = sections_of(recorded, n), now = sections_of(room.data(), w.size());
    std::string which;
    // Runs to the longer list, so a section that only one side has counts as a difference: with 3
    // recorded and 4 now, i = 3 names now[3].
    for (size_t i = 0; i < was.size() || i < now.size(); ++i) {
        if (i < was.size() && i < now.size() && was[i].id == now[i].id && was[i].size == now[i].size &&
            std::memcmp(was[i].data, now[i].data, was[i].size) == 0)
            continue;
        // The game check of a replay from the run's start reads the replay's
        // own game image in place (no answer of it is recorded), so its
        // table may differ where the calls agree; the calls are compared.
        if (i < was.size() && i < now.size() && was[i].id == now[i].id && was[i].id == uint16_t(StateId::natives))
            continue;
        which = state_name(StateId(i < was.size() ? was[i].id : now[i].id));
        break;
    }
    // Still empty when only the natives section differed.
    if (which.empty()) return;
    rec::state_differs("the module's state at the loop's top (a snapshot)", std::string("another state of ") + which);
}

}  // namespace

// read_module_state loads in this same order, so a new section needs its place in both.
void save_module_state(StateWriter& w, const LoopState& loop) {
    w.begin(StateId::loop, kLoopStateVersion);
    w.flag(loop.ready);
    w.flag(loop.drawing_off);
    // Tells the reader whether a draw context's section follows further on.
    w.flag(loop.context != nullptr);
    w.end();
    save_natives_state(w);
    save_bindings_state(w);
    save_keyboard_state(w);
    save_pad_state(w);
    save_input_state(w);
    save_menu_state(w);
    save_notices_state(w);
    save_sounds_state(w);
    save_people_record_state(w);
    if (loop.context != nullptr) save_state(w, *loop.context);
    save_banner_state(w);
    rec::save_report_state(w);
}

namespace {

// One pass over the sections, dry or loading.
std::string read_module_state(const uint8_t* data, size_t n, bool dry, ResumedLoop& loop) {
    StateReader r(data, n, dry);
    bool context = false;
    if (r.begin(StateId::loop, kLoopStateVersion)) {
        loop.ready = r.flag();
        loop.drawing_off = r.flag();
        context = r.flag();
        r.end();
    }
    load_natives_state(r);
    load_bindings_state(r);
    load_keyboard_state(r);
    load_pad_state(r, reinterpret_cast<xinput::GetState>(rec::replayed_pad_function()));
    load_input_state(r);
    load_menu_state(r);
    load_notices_state(r);
    load_sounds_state(r);
    load_people_record_state(r);
    // The flag stays false if the loop section did not read. The dry pass builds a context too,
    // which goes away with check_module_state's local loop.
    if (context && !r.failed()) {
        loop.context = make_draw_context();
        load_state(r, *loop.context);
    }
    load_banner_state(r);
    rec::load_report_state(r);
    // Leftover bytes are an error of their own only if nothing failed earlier, which keeps the
    // first error.
    if (!r.failed() && !r.at_end()) r.fail("more sections than this build knows");
    return r.error();
}

}  // namespace

std::string check_module_state(const uint8_t* data, size_t n) {
    ResumedLoop loop;
    return read_module_state(data, n, true, loop);
}

std::string load_module_state(const uint8_t* data, size_t n, ResumedLoop& loop) {
    // Whole or not at all: nothing is loaded unless every section reads.
    std::string error = check_module_state(data, n);
    if (!error.empty()) return error;
    return read_module_state(data, n, false, loop);
}

void snapshot_point(const LoopState& loop) {
    if (rec::replaying()) {
        uint32_t n = 0;
        if (const uint8_t* recorded = rec::take_snapshot(&n)) {
            compare_with(recorded, n, loop);
            rec::snapshot_replayed();
        }
        return;
    }
    if (!rec::snapshot_due()) return;
    StateWriter w(rec::snapshot_room(), rec::kSnapshotBytes);
    save_module_state(w, loop);
    // A state that outgrew the room is given up whole; only put_snapshot hands over a finished
    // one.
    if (w.full()) return rec::snapshot_skipped();
    rec::put_snapshot(w.size());
}

void set_resumed_loop(ResumedLoop loop) { g_resumed = std::move(loop); }

std::optional<ResumedLoop> take_resumed_loop() {
    std::optional<ResumedLoop> loop = std::move(g_resumed);
    // Moving from an optional leaves it engaged, so without the reset a second take would return a
    // loop with its flags but no context.
    g_resumed.reset();
    return loop;
}

}  // namespace wk
