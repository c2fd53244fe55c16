// Handing a frame back to the game from inside a pass (while a model loads).
// The script loop installs its waiting frame here, which still draws what the
// loop draws and holds the game's input while the menu is open; code that
// waits (spawning) calls wait_frame and needs to know nothing of drawing.
#pragma once

namespace wk {

using WaitingFrame = void (*)();

// Installed by the script loop before its first pass; null takes it away.
void set_waiting_frame(WaitingFrame frame);

// Yields one frame: the installed waiting frame, or else a bare scriptWait(0).
void wait_frame();

}  // namespace wk
