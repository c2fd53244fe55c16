// Where the menu card starts; the notice below an open menu follows it.
#pragma once

#include "src/draw/draw_context.h"

namespace wk {

// Layout units from the window's top edge.
inline constexpr float kMenuTop = 48.0f;  // the logo's top, or the card's without a logo
inline constexpr float kLogoGap = 6.0f;   // between the logo and the card

// kMenuTop + the logo's height + kLogoGap when "logo" is found, else kMenuTop.
float menu_card_top(DrawContext& context);

// The height of "menu-card" when found, else 0.
float menu_card_height(DrawContext& context);

}  // namespace wk
