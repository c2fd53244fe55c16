// The drawing state the script loop owns: picture sizes, textures, the game
// window's size. Drawing keeps nothing else between frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "src/draw/ui_sizes.h"
#include "src/lib/entity.h"

namespace wk {

class StateWriter;
class StateReader;

// Picture name -> texture id from createTexture; -1 for a picture whose file
// was missing. Entries are never removed or retried.
using TextureCache = NameMap<int32_t>;

struct DrawContext {
    std::optional<UiSizes> sizes;  // loaded on the first texture lookup
    TextureCache textures;
    float window_width = 1920.0f;  // pixels: last accepted client size
    float window_height = 1080.0f;
    OptTime last_window_query;
    std::string text_buffer;  // reused for the NUL-terminated notice text
};

// The drawing state as a snapshot holds it: the sizes read, the textures
// made (their ids stand; no picture is loaded again), the window's size.
void save_state(StateWriter& w, const DrawContext& c);
bool load_state(StateReader& r, DrawContext& c);

}  // namespace wk
