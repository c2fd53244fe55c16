// The scenario runner's world lines: peds, vehicles, models, targeting and
// the events that change the world between frames.
#include <algorithm>

#include "sim/scenario_runner.h"

namespace wk::sim::scn {

// Applies each property as soon as it is read, so when a later word is unreadable the earlier ones
// have already taken effect. peek cannot be null in the error: property returns false only without
// having consumed the word.
void Runner::ped_properties(EntityHandle h, Words& w) {
    while (!w.done())
        if (!property(h, w))
            throw Unreadable("a property (at, heading, speed, health, relationship, ...)", w.peek()->text);
}

// Takes one keyword with its values and returns true, or returns false with nothing consumed so
// that the caller can word its own error. h may be a ped or a vehicle; p is null for a vehicle,
// and ped-only branches go through need_ped.
bool Runner::property(EntityHandle h, Words& w) {
    World& wd = world();
    Ped* p = wd.ped(h);
    auto need_ped = [&](const char* what) -> Ped& {
        if (p == nullptr) throw Unreadable(std::string("a ped for ") + what, "a vehicle");
        return *p;
    };
    if (w.take("at")) {
        wd.move(h, w.vec3());
    } else if (w.take("heading")) {
        wd.set_heading(h, read_float(w.next("a heading")));
    } else if (w.take("speed")) {
        wd.set_speed(h, read_float(w.next("a speed")));
    } else if (w.take("in-air")) {
        wd.set_in_air(h, read_switch(w.next("on or off")));
    } else if (w.take("health")) {
        wd.set_health(h, int32_t(read_int(w.next("a health"))));
    } else if (w.take("max-health")) {
        need_ped("max-health").max_health = int32_t(read_int(w.next("a health")));
    } else if (w.take("relationship")) {
        Ped& q = need_ped("relationship");
        // Both fields are set together, so they agree after this line. The group may be a name,
        // which read_hash hashes, while perschar and the weapons need a number.
        q.relationship = q.default_relationship = read_hash(w.next("a relationship group"));
    } else if (w.take("perschar")) {
        need_ped("perschar").perschar = uint32_t(read_u64(w.next("a hash")));
    } else if (w.take("mission")) {
        need_ped("mission").mission = read_switch(w.next("on or off"));
    } else if (w.take("visible")) {
        need_ped("visible").visible = read_switch(w.next("on or off"));
    } else if (w.take("weapon")) {
        // Called only for its check: a vehicle is refused before a weapon is given to it.
        need_ped("weapon");
        wd.give_weapon(h, uint32_t(read_u64(w.next("a weapon hash"))));
    } else if (w.take("armed")) {
        uint32_t weapon = uint32_t(read_u64(w.next("a weapon hash")));
        wd.give_weapon(h, weapon);
        need_ped("armed").current_weapon = weapon;
    } else if (w.take("best")) {
        need_ped("best").best_override = uint32_t(read_u64(w.next("a weapon hash")));
    } else if (w.take("shooting")) {
        // auto clears the override, while on and off fix it, so an empty override is a different
        // state from off.
        const Token& t = w.next("on, off or auto");
        Ped& q = need_ped("shooting");
        if (t.text == "auto")
            q.shooting_override.reset();
        else
            q.shooting_override = read_switch(t);
    } else if (w.take("hit")) {
        need_ped("hit").hit_damage = int32_t(read_int(w.next("a damage per hit")));
    } else if (w.take("obeys-flee")) {
        need_ped("obeys-flee").obeys_flee = read_switch(w.next("on or off"));
    } else {
        return false;
    }
    return true;
}

// The ped is added before its properties are read, because they are applied through its handle.
void Runner::make_ped(Words& w) {
    const Token& name = w.next("the ped's name");
    // Peds and vehicles share one set of names and player is reserved, so a new name must be free
    // in both.
    if (name.text == "player" || world().ped_named(name.text) != nullptr || world().vehicle_named(name.text) != nullptr)
        throw Unreadable("a new name", name.text);
    uint64_t model = kCivilianModel;
    // model is accepted only straight after the name, since add_ped needs it; later in the line it
    // is no property and is refused.
    if (w.take("model")) model = read_model(w.next("a model"));
    EntityHandle h = world().add_ped(model, Vec3{}, 0.0f, name.text);
    ped_properties(h, w);
}

void Runner::make_vehicle(Words& w) {
    const Token& name = w.next("the vehicle's name");
    if (name.text == "player" || world().ped_named(name.text) != nullptr || world().vehicle_named(name.text) != nullptr)
        throw Unreadable("a new name", name.text);
    EntityHandle h = world().add_vehicle(Vec3{}, 0.0f, 3, name.text);
    Vehicle* v = world().vehicle(h);
    // Vehicle words are tried first, then those shared with peds. A ped-only word such as mission
    // makes property itself throw, asking for a ped, so it never reaches the error below.
    while (!w.done()) {
        if (w.take("seats")) {
            v->passenger_seats = int32_t(read_int(w.next("a seat count")));
        } else if (w.take("refuse")) {
            v->refusing_seats.insert(int32_t(read_int(w.next("a seat"))));
        } else if (w.take("model")) {
            v->model = read_model(w.next("a model"));
        } else if (!property(h, w)) {
            throw Unreadable("a vehicle property (at, heading, speed, seats, refuse, model)", w.peek()->text);
        }
    }
}

// Returns false with no word consumed when the verb is not a world command, and true once the
// command is carried out. Commands with a fixed number of words leave any extra ones in w.
bool Runner::world_command(const std::string& verb, Words& w) {
    if (verb == "player") {
        ped_properties(world().player(), w);
    } else if (verb == "set") {
        EntityHandle h = entity(w.next("a name"));
        ped_properties(h, w);
    } else if (verb == "ped") {
        make_ped(w);
    } else if (verb == "vehicle") {
        make_vehicle(w);
    } else if (verb == "model") {
        uint64_t m = read_model(w.next("a model"));
        const ModelInfo* old = world().model(m);
        // Works on a copy of what the model already has, or on the defaults for a new one, so only
        // the words given change something. set_model comes after the loop, so an unreadable word
        // leaves the model as it was.
        ModelInfo info = old != nullptr ? *old : ModelInfo{};
        // never is stored as a load_frames of -1, load 5 as 5. When words contradict each other,
        // the last one wins.
        while (!w.done()) {
            if (w.take("valid"))
                info.valid = true;
            else if (w.take("invalid"))
                info.valid = false;
            else if (w.take("ped"))
                info.ped = true;
            else if (w.take("not-ped"))
                info.ped = false;
            else if (w.take("never"))
                info.load_frames = -1;
            else if (w.take("load"))
                info.load_frames = int32_t(read_int(w.next("a frame count")));
            else
                throw Unreadable("valid, invalid, ped, not-ped, load N or never", w.peek()->text);
        }
        world().set_model(m, info);
    } else if (verb == "spawn") {
        const Token& t = w.next("works, fails or no-handle");
        if (t.text == "works")
            world().set_spawn_failure(SpawnFailure::None);
        else if (t.text == "fails")
            world().set_spawn_failure(SpawnFailure::ReturnZero);
        else if (t.text == "no-handle")
            world().set_spawn_failure(SpawnFailure::NoHandle);
        else
            throw Unreadable("works, fails or no-handle", t.text);
    } else if (verb == "nearby") {
        // This refers to the world's own options: each word takes effect as it is read, and
        // options not named keep their earlier values. A word that is no option is tried as a
        // layout.
        NearbyOptions& o = world().nearby();
        while (!w.done()) {
            if (w.take("count"))
                o.count = read_u64(w.next("a count"));
            else if (w.take("real-count"))
                o.count.reset();
            else if (w.take("radius"))
                o.radius = read_float(w.next("a radius"));
            else if (w.take("self"))
                o.include_self = read_switch(w.next("on or off"));
            else
                o.layout = read_layout(w.next("a layout"));
        }
    } else if (verb == "camera") {
        if (!w.take("at")) throw Unreadable("at", w.done() ? "the end of the line" : w.peek()->text);
        Vec3 pos = w.vec3();
        // Without rotation the camera is given a default Vec3, not the rotation it had before.
        Vec3 rot;
        if (w.take("rotation")) rot = w.vec3();
        world().set_camera(pos, rot);
    } else if (verb == "ray") {
        // nearest clears the fixed hit, world fixes an empty handle and hits fixes an entity, so
        // no value and an empty handle must be kept apart.
        if (w.take("nearest")) {
            world().set_ray_hit(std::nullopt);
        } else if (w.take("world")) {
            world().set_ray_hit(EntityHandle{});
        } else if (w.take("hits")) {
            world().set_ray_hit(entity(w.next("a name")));
        } else if (w.take("status")) {
            world().set_shape_test_status(uint32_t(read_u64(w.next("a status"))));
        } else {
            throw Unreadable("nearest, world, hits NAME or status N",
                             w.done() ? "the end of the line" : w.peek()->text);
        }
    } else if (verb == "target") {
        const Token& which = w.next("interaction, aim or free-aim");
        if (which.text != "interaction" && which.text != "aim" && which.text != "free-aim")
            throw Unreadable("interaction, aim or free-aim", which.text);
        // none leaves the answer at its defaults, empty gives true with an empty handle, and a
        // name gives true with that entity's handle. none and empty are tested first, so an entity
        // with such a name cannot be picked here.
        TargetAnswer a;
        const Token& who = w.next("a name, none or empty");
        if (who.text == "none") {
            a = TargetAnswer{};
        } else if (who.text == "empty") {
            a = TargetAnswer{true, EntityHandle{}};
        } else {
            a = TargetAnswer{true, entity(who)};
        }
        if (which.text == "interaction") world().set_interaction_target(a);
        if (which.text == "aim") world().set_player_target(a);
        if (which.text == "free-aim") world().set_free_aim_target(a);
    } else if (verb == "unarmed-answer") {
        world().set_unarmed_answer(uint32_t(read_u64(w.next("a weapon hash"))));
    } else if (verb == "player-answer") {
        // normal removes the fixed answer; empty answers with an empty handle and missing with a
        // fixed handle that is not empty.
        const Token& t = w.next("normal, empty or missing");
        if (t.text == "normal")
            world().set_player_ped_answer(std::nullopt);
        else if (t.text == "empty")
            world().set_player_ped_answer(EntityHandle{});
        else if (t.text == "missing")
            world().set_player_ped_answer(EntityHandle{0xDEAD, 0xBEEF});
        else
            throw Unreadable("normal, empty or missing", t.text);
    } else if (verb == "group-reported") {
        world().set_player_group_reported(read_switch(w.next("on or off")));
    } else if (verb == "name") {
        std::string name = w.next("a new name").text;
        if (!w.take("spawned")) throw Unreadable("spawned", w.done() ? "the end of the line" : w.peek()->text);
        const auto& made = world().spawned();
        size_t n = made.size();
        // The number counts from 1 and defaults to the latest ped: with three made, no number
        // gives n = 3 and made[2], while 1 gives made[0].
        if (!w.done()) n = size_t(read_u64(w.next("a number")));
        // n is also 0 when nothing has been spawned and no number is given; without this test n -
        // 1 would index outside the list.
        if (n == 0 || n > made.size())
            throw Unreadable("a ped made by spawnPed (" + std::to_string(made.size()) + " so far)", std::to_string(n));
        Ped* p = world().ped(made[n - 1]);
        // A handle can still be in the spawned list after its ped has gone from the world.
        if (p == nullptr) throw Unreadable("a ped that still exists", "it removed");
        p->name = name;
    }
    // --- world events ---
    else if (verb == "kill") {
        world().kill(entity(w.next("a name")));
    } else if (verb == "remove") {
        world().remove(entity(w.next("a name")));
    } else if (verb == "reuse") {
        Token name = w.next("a name");
        EntityHandle h = entity(name);
        if (!w.take("model")) throw Unreadable("model", w.done() ? "the end of the line" : w.peek()->text);
        world().reuse_handle(h, read_model(w.next("a model")));
        // The name is set again so that later lines can use it for the ped now behind the handle.
        world().ped(h)->name = name.text;
    } else if (verb == "attack") {
        EntityHandle a = entity(w.next("the attacker"));
        world().attack(a, entity(w.next("the one attacked")));
    } else if (verb == "stop-attack") {
        world().stop_attack(entity(w.next("a name")));
    } else if (verb == "damage") {
        // The one hurt comes first here, the other way round from attack, which names the attacker
        // first.
        EntityHandle v = entity(w.next("the one hurt"));
        if (!w.take("by")) throw Unreadable("by", w.done() ? "the end of the line" : w.peek()->text);
        EntityHandle by = entity(w.next("who hurt it"));
        world().damage(v, by, int32_t(read_int(w.next("the damage"))));
    } else if (verb == "move") {
        EntityHandle h = entity(w.next("a name"));
        world().move(h, w.vec3());
    } else if (verb == "enter") {
        EntityHandle p = entity(w.next("a ped"));
        EntityHandle v = entity(w.next("a vehicle"));
        int32_t seat = -1;
        if (w.take("seat")) seat = int32_t(read_int(w.next("a seat")));
        // Any refusal is reported as a missing free seat; with no seat word, the seat tried and
        // shown is -1.
        if (!world().enter_vehicle(p, v, seat)) throw Unreadable("a free seat", std::to_string(seat));
    } else if (verb == "leave") {
        world().leave_vehicle(entity(w.next("a ped")));
    } else if (verb == "walk-up") {
        EntityHandle h = entity(w.next("a ped"));
        Vec3 to = w.vec3();
        const Token& how = w.next("stays or leaves");
        // The comparison passed to walk_up would take a misspelt word for leaves, so it is refused
        // here, before the world changes.
        if (how.text != "stays" && how.text != "leaves") throw Unreadable("stays or leaves", how.text);
        world().walk_up(h, to, how.text == "stays");
    } else if (verb == "combat") {
        Ped& p = ped(w.next("a ped"));
        if (!w.take("with")) throw Unreadable("with", w.done() ? "the end of the line" : w.peek()->text);
        EntityHandle other = entity(w.next("a name"));
        bool on = read_switch(w.next("on or off"));
        auto& list = p.in_combat_with;
        // Taking other out first keeps it in the list at most once however often on is repeated,
        // and is all that off needs. Only p's own list changes; the reverse direction needs its
        // own line.
        list.erase(std::remove(list.begin(), list.end(), other), list.end());
        if (on) list.push_back(other);
    } else {
        return false;
    }
    return true;
}

}  // namespace wk::sim::scn
