// The simulated game's windows: a visible game window and, above it, the
// host's overlay window (class "ViceHookOverlay"), each of a given client
// size. The module must lay out for the game window, never the overlay.
// Without a display (Wine with no X server) no window can be made.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wk::sim::win {

struct ClientSize {
    int width = 0;
    int height = 0;
};

// "1280x1024" -> {1280, 1024}; empty when it is not two positive numbers.
std::optional<ClientSize> parse_client_size(const std::wstring& text);

// Opens the windows asked for and returns one line per window, with the
// client size it really got: "window: game 1280 x 1024 visible".
std::vector<std::string> open_game_windows(std::optional<ClientSize> game, std::optional<ClientSize> overlay);

// Hands waiting window messages on, so the windows stay responsive.
void pump_window_messages();

}  // namespace wk::sim::win
