/*
 * Creates the drawing state where its type is complete, deleter included.
 */
#include "src/draw/draw_context.h"

#include "src/draw/draw.h"

namespace wk {

std::unique_ptr<DrawContext, void (*)(DrawContext*)> make_draw_context() {
    return {new DrawContext, [](DrawContext* c) { delete c; }};
}

}  // namespace wk
