// Hiring and spawning: the eight hire models, the one path by which every ped
// of the module is made, adopting a ped as a bodyguard, seating it beside the
// player and dismissing all bodyguards.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "src/mods/people/model_waits.h"
#include "src/mods/people/people.h"

namespace wk {

struct HireModel {
    const char* name;  // display name
    uint64_t model;    // model hash, handed unchanged to the game and the host
};

inline constexpr std::array<HireModel, 8> kHireModels{{
    {"Private security", 0x338C29CB996D7D58},
    {"Elite coast guard", 0x9840711075AE2DD8},
    {"Penthouse security", 0x0CF7D6E42B585A9F},
    {"Bouncer", 0xF63449A8E51DB6A3},
    {"Guardia", 0x47A40FB31D871395},
    {"Hitman", 0x47552309E06E00EB},
    {"Valentina's bodyguard", 0x93DC85E366C863A5},
    {"Female security", 0x1DB6838691F188B1},
}};

// How many frames spawning waits at most for a requested model.
inline constexpr int kModelWaitFrames = 200;

// Failure texts of spawning.
inline constexpr const char* kNoHostText = "ViceHook is not there";
inline constexpr const char* kNoSpawnText = "This ViceHook cannot spawn peds";
inline constexpr const char* kNotAPedText = "Not a ped in this game";
inline constexpr const char* kNotMadeText = "The game didn't make the guard";

// The menu's next-model step: the new index and its message.
struct NextModel {
    uint64_t index;
    std::string message;  // "Next to hire: <display name>"
};
NextModel next_model(uint64_t index);

// A new ped, the failure text when there is none, or put off: the upkeep
// may not wait for the model now (model_waits.h) and tries at a later pass.
struct SpawnResult {
    EntityHandle ped;
    std::string error;  // empty on success
    bool put_off = false;
    bool ok() const { return error.empty() && !put_off; }
};

// Hires one bodyguard of `model` beside the player; returns the message.
std::string hire(People& people, uint64_t model, EntityHandle player, uint64_t loadout);

// Makes a ped at SpawnSlot (slot mod 7) beside the player and adopts it
// (with its loadout).
SpawnResult spawn_at_slot(People& people, uint64_t model, EntityHandle player, uint64_t loadout, uint64_t slot,
                          Asker asker);

// Makes a ped through the host: model checks, loading (yielding frames while
// the model waits allow it), spawnPed, release of the model.
SpawnResult spawn_guard_ped(People& people, uint64_t model, Vec3 pos, float heading, Asker asker);

// Sets the ped up as a bodyguard, seats it in the player's vehicle if he is in
// one, and appends it to the bodyguards.
void adopt_bodyguard(People& people, EntityHandle ped, EntityHandle player, uint64_t loadout, bool give_loadout);

// Puts the bodyguard's ped into the first free seat 0..7 that takes it; sets
// `ride` then. False when no seat took it.
bool seat_in_vehicle(Bodyguard& guard, EntityHandle vehicle);

// Sends every hired bodyguard away (post guards stay) and empties the hires.
std::string dismiss_all(People& people);

}  // namespace wk
