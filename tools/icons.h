// The vector shapes of the order icons and the emblem, in layout units.
#pragma once

#include "tools/canvas.h"

namespace tools {

// Glyphs for a 36 x 36 unit icon, centred on (18, 18).
Shape pin_glyph();        // go back to the post
Shape hand_glyph();       // stay here
Shape footsteps_glyph();  // follow me
Shape holster_glyph();    // put the weapon away
Shape crosshair_glyph();  // draw the weapon

// The module's emblem: a shield with a keyhole, centred on `centre`.
Shape shield(Point centre, float width, float height);
Shape keyhole(Point centre, float height);

// An arrow `length` long centred on `centre` with a shaft `thickness` wide,
// pointing up turned clockwise by `quarter_turns` quarter turns.
Shape arrow(Point centre, float length, float thickness, int quarter_turns);

// A chevron pointing left or right, `height` tall, drawn as a line `thickness` wide.
Shape chevron(Point tip, float height, bool pointing_right, float thickness);

}  // namespace tools
