// Models: which are valid and which are peds, loading after a request, and
// the host's spawnPed making a ped of a model.
#include "sim/world_internal.h"

namespace wk::sim {

using namespace detail;

// The model table decides what can be requested and spawned: answer_model() starts the loading
// clock, model_loaded() reads it, and spawn_ped() may insist on it. These defaults load one frame
// after the request, and the car is valid but not a ped.
void World::set_default_models() {
    for (uint64_t m : kGamePedModels) models_[m] = ModelInfo{true, true, 1};
    models_[kPlayerModel] = ModelInfo{true, true, 1};
    models_[kCivilianModel] = ModelInfo{true, true, 1};
    models_[kCarModel] = ModelInfo{true, false, 1};
}

void World::set_model(uint64_t model, ModelInfo info) { models_[model] = info; }

const ModelInfo* World::model(uint64_t model) const {
    auto it = models_.find(model);
    return it == models_.end() ? nullptr : &it->second;
}

bool World::model_loaded(uint64_t m) const {
    const ModelInfo* info = model(m);
    // Negative load_frames means the model never loads. It must be ruled out before the unsigned
    // cast below, which would turn -1 into a huge number.
    if (info == nullptr || !info->valid || info->load_frames < 0) return false;
    auto it = requested_at_.find(m);
    return it != requested_at_.end() && frame_ >= it->second + uint64_t(info->load_frames);
}

bool World::answer_model(Native n, NativeCall& c) {
    uint64_t m = c.args[0];
    const ModelInfo* info = model(m);
    switch (n) {
        case Native::IS_MODEL_VALID:
            put_bool(c, info != nullptr && info->valid);
            return true;
        case Native::IS_MODEL_A_PED:
            put_bool(c, info != nullptr && info->valid && info->ped);
            return true;
        case Native::REQUEST_MODEL:
            requested_.push_back(m);
            // emplace keeps the first request's frame, so asking again every frame does not
            // restart the wait. Invalid models are logged in requested_ but get no clock.
            if (info != nullptr && info->valid) requested_at_.emplace(m, frame_);
            return true;
        case Native::HAS_MODEL_LOADED:
            put_bool(c, model_loaded(m));
            return true;
        case Native::RELEASE_MODEL:
            // Released models may be unloaded: the next user has to ask again.
            released_.push_back(m);
            requested_at_.erase(m);
            return true;
        default:
            return false;
    }
}

int32_t World::spawn_ped(uint64_t m, const float* pos4, float heading, EntityHandle* out) {
    // Counted before any check, so failed calls count too.
    ++spawn_calls_;
    if (spawn_failure_ == SpawnFailure::ReturnZero) return 0;
    // Reports success without making a ped or writing to out.
    if (spawn_failure_ == SpawnFailure::NoHandle) return 1;
    const ModelInfo* info = model(m);
    if (info == nullptr || !info->valid || !info->ped) return 0;
    if (options_.spawn_requires_loaded && !model_loaded(m)) return 0;
    EntityHandle h = add_ped(m, Vec3{pos4[0], pos4[1], pos4[2]}, heading);
    spawned_.push_back(h);
    // With a null out the ped is still made and recorded in spawned_.
    if (out != nullptr) *out = h;
    return 1;
}

}  // namespace wk::sim
