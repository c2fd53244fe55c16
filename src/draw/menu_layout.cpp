/*
 * Places the menu card under the logo using looked-up picture sizes; without a logo the card moves
 * up to kMenuTop.
 */
#include "src/draw/menu_layout.h"

#include "src/draw/texture_cache.h"

namespace wk {

float menu_card_top(DrawContext& context) {
    if (std::optional<Picture> logo = lookup_texture(context, "logo")) return kMenuTop + logo->height + kLogoGap;
    return kMenuTop;
}

float menu_card_height(DrawContext& context) {
    std::optional<Picture> card = lookup_texture(context, "menu-card");
    return card ? card->height : 0.0f;
}

}  // namespace wk
