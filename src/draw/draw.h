// The four per-frame drawing operations and the drawing state they share.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "src/lib/entity.h"

namespace wk {

class StateWriter;
class StateReader;

struct DrawContext;

// Created once before the script loop's first pass.
std::unique_ptr<DrawContext, void (*)(DrawContext*)> make_draw_context();

// With pad = true the key caps are the pad's buttons (the last menu step or
// order came from the pad).
void draw_status_hints(DrawContext& context, bool staying, bool weapon_out, bool off_post, bool pad = false);
void draw_menu(DrawContext& context, uint64_t row, uint64_t hire_index, bool pad = false);
// Shows how to open the menu: the key of `menu`, and while a controller is
// connected, the pad's binding of it too.
void draw_banner(DrawContext& context, OptTime first_frame, bool pad_connected = false);
void draw_notice(DrawContext& context, std::string_view text, bool menu_open);

// Whether the banner has had its time, as a snapshot holds it.
void save_banner_state(StateWriter& w);
bool load_banner_state(StateReader& r);

}  // namespace wk
