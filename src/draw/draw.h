// The four per-frame drawing operations and the drawing state they share.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "src/lib/entity.h"

namespace wk {

struct DrawContext;

// Created once before the script loop's first pass.
std::unique_ptr<DrawContext, void (*)(DrawContext*)> make_draw_context();

void draw_status_hints(DrawContext& context, bool staying, bool weapon_out, bool off_post);
void draw_menu(DrawContext& context, uint64_t row, uint64_t hire_index);
void draw_banner(DrawContext& context, OptTime first_frame);
void draw_notice(DrawContext& context, std::string_view text, bool menu_open);

}  // namespace wk
