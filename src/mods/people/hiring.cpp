#include "src/mods/people/hiring.h"

#include <algorithm>

#include "src/lib/frame_wait.h"
#include "src/lib/host_api.h"
#include "src/lib/log.h"
#include "src/mods/natives/natives.h"
#include "src/mods/people/ped_setup.h"
#include "src/mods/people/save_files.h"
#include "src/mods/people/steering.h"
#include "src/mods/people/threats.h"
#include "src/platform/platform.h"

namespace wk {

namespace {

std::string limit_text() { return std::to_string(kMaxHired) + " bodyguards is the most"; }

SpawnResult failure(const char* text) { return SpawnResult{EntityHandle{}, text}; }

}  // namespace

NextModel next_model(uint64_t index) {
    // Wraps round after the last model: with 5 models, index 4 gives (4 + 1) % 5 = 0.
    uint64_t next = (index + 1) % kHireModels.size();
    return NextModel{next, std::string("Next to hire: ") + kHireModels[next].name};
}

std::string hire(People& people, uint64_t model, EntityHandle player, uint64_t loadout) {
    // Peds the game deleted free their places before counting.
    std::erase_if(people.bodyguards, [](const Bodyguard& b) { return !natives::does_entity_exist(b.ped); });
    uint64_t count = uint64_t(std::count_if(people.bodyguards.begin(), people.bodyguards.end(),
                                            [](const Bodyguard& b) { return !b.is_post_guard(); }));
    if (count >= kMaxHired) return limit_text();
    if (load_hires(people).size() >= kMaxHired) return limit_text();

    // Made at the spot it will keep to: no follower stands there.
    SpawnResult made = spawn_at_slot(people, model, player, loadout, new_hire_slot(people.bodyguards), Asker::menu);
    if (!made.ok()) return made.error;

    std::vector<HireRecord>& hires = load_hires(people);
    hires.push_back(HireRecord{made.ped, model, loadout, platform::current_process_id()});
    save_hires(people);
    return "Bodyguard " + std::to_string(count + 1) + " of " + std::to_string(kMaxHired) + " hired";
}

SpawnResult spawn_at_slot(People& people, uint64_t model, EntityHandle player, uint64_t loadout, uint64_t slot,
                          Asker asker) {
    float heading = natives::get_entity_heading(player);
    const SpawnSlot offset = spawn_slot(slot);
    Vec3 pos = natives::get_offset_from_entity_in_world_coords(player, offset.right, offset.forward);
    SpawnResult made = spawn_guard_ped(people, model, pos, heading, asker);
    if (!made.ok()) return made;
    adopt_bodyguard(people, made.ped, player, loadout, true);
    return made;
}

SpawnResult spawn_guard_ped(People& people, uint64_t model, Vec3 pos, float heading, Asker asker) {
    const HostApi* host = host_api();
    if (host == nullptr) return failure(kNoHostText);
    if (host->spawnPed == nullptr) return failure(kNoSpawnText);
    if (!natives::is_model_valid(model) || !natives::is_model_a_ped(model)) return failure(kNotAPedText);

    natives::request_model(model);
    // A model that never loads is still tried after the last wait; the
    // spawn's own answer decides. Whether to wait at all is the model waits'
    // call, asked once the model is not there at the first ask.
    ModelWaits& waits = people.model_waits;
    bool loaded = false;
    int waited = 0;
    TimePoint started{};
    Duration room = 0;  // how long the upkeep's wait may run
    auto put_off = [&] {
        natives::release_model(model);
        SpawnResult later;
        later.put_off = true;
        return later;
    };
    for (; waited < kModelWaitFrames; ++waited) {
        if (natives::has_model_loaded(model)) {
            loaded = true;
            break;
        }
        if (waited == 0) {
            started = wait_clock(waits);
            const WaitVerdict verdict = ask_to_wait(waits, model, asker, started);
            if (verdict == WaitVerdict::put_off) return put_off();
            if (verdict == WaitVerdict::at_once) break;
            room = wait_room(waits, started);
        } else if (asker == Asker::upkeep && elapsed(wait_clock(waits), started) >= room) {
            // Out of the minute's share: the rest of the wait is a later pass's.
            wait_cut(waits, started, wait_clock(waits));
            return put_off();
        }
        wait_frame();
    }
    const TimePoint ended = waited > 0 ? wait_clock(waits) : started;
    const float pos4[4] = {pos.x, pos.y, pos.z, 0.0f};
    EntityHandle ped{};
    int32_t made = host->spawnPed(model, pos4, heading, &ped);
    natives::release_model(model);
    log::info(log::kPeople, "mod menu: ped spawn", {log::hex("model", model, 16), log::boolean("made", made != 0)});

    // A ped the game made shows its model loaded, asked or not.
    const bool spawned = !ped.empty() && made != 0;
    if (waited > 0) {
        wait_ended(waits, model, loaded || spawned, started, ended, asker);
    } else if (loaded || spawned) {
        model_seen_loaded(waits, model);
    }
    if (!spawned) return failure(kNotMadeText);
    natives::set_entity_as_mission_entity(ped);
    natives::set_entity_visible(ped);
    return SpawnResult{ped, {}};
}

// A newly made ped comes with give_loadout true, one taken back with false. The list receives a
// copy of guard, so seating must come first for the entry to carry its ride.
void adopt_bodyguard(People& people, EntityHandle ped, EntityHandle player, uint64_t loadout, bool give_loadout) {
    uint32_t side = set_up_bodyguard(people, ped, player, loadout, give_loadout);
    Bodyguard guard = new_bodyguard(ped);
    EntityHandle vehicle = natives::get_vehicle_ped_is_in(player);
    if (!vehicle.empty()) seat_in_vehicle(guard, vehicle);
    people.bodyguards.push_back(guard);
    if (log::enabled(log::Level::Info)) {
        bool group = player_group(people, player).has_value();
        log::info(log::kPeople, "mod menu: bodyguard added", {log::boolean("group", group), log::hex("side", side, 8)});
    }
}

// Tries seats 0 to 7 in order; the driver's seat is -1 in the game's numbering and is never tried.
bool seat_in_vehicle(Bodyguard& guard, EntityHandle vehicle) {
    for (int32_t seat = 0; seat <= 7; ++seat) {
        if (!natives::is_vehicle_seat_free(vehicle, seat)) continue;
        natives::set_ped_into_vehicle(guard.ped, vehicle, seat);
        // The game is asked where the ped ended up; if the seating did not take, the next free
        // seat is tried.
        if (natives::get_vehicle_ped_is_in(guard.ped) == vehicle) {
            guard.ride = vehicle;
            return true;
        }
    }
    return false;
}

std::string dismiss_all(People& people) {
    std::vector<Bodyguard> kept, removed;
    for (Bodyguard& b : people.bodyguards) (b.is_post_guard() ? kept : removed).push_back(b);
    people.bodyguards = std::move(kept);

    for (Bodyguard& b : removed) {
        if (!natives::does_entity_exist(b.ped)) continue;
        natives::remove_ped_from_group(b.ped);
        // The player's own ped must never be deleted, even if it found its way
        // into the list.
        EntityHandle player = natives::get_player_ped();
        if (natives::does_entity_exist(player) && player == b.ped) continue;
        EntityHandle ped = b.ped;
        natives::delete_ped(&ped);
    }
    // The hires' fights end; a post's foe stays his post's, so that its
    // guards go on with the same stay and do not fight him as a new one.
    std::erase_if(people.foes, [](Foe& f) {
        const FoeStanding s = foe_step(standing_of(&f), FoeEvent::Dismissed).next;
        set_standing(f, s);
        return s == FoeStanding::None;
    });
    people.hires = std::vector<HireRecord>{};
    // Everybody means the hires of a file not read yet too.
    drop_unread_records(people.hires_file);
    save_hires(people);
    if (removed.empty()) return "No bodyguards";
    return std::to_string(removed.size()) + " bodyguards dismissed";
}

}  // namespace wk
