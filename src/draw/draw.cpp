/*
 * Drawing operations that draw nothing, with an empty context whose deleter is made here, where
 * the type is complete.
 */
#include "src/draw/draw.h"

namespace wk {

struct DrawContext {};

std::unique_ptr<DrawContext, void (*)(DrawContext*)> make_draw_context() {
    return {new DrawContext, [](DrawContext* c) { delete c; }};
}

void draw_status_hints(DrawContext&, bool, bool, bool) {}
void draw_menu(DrawContext&, uint64_t, uint64_t) {}
void draw_banner(DrawContext&, OptTime) {}
void draw_notice(DrawContext&, std::string_view, bool) {}

}  // namespace wk
