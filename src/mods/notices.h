// The one-line notice: at most one at a time, visible for 4 s after posting,
// and logged when posted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wk {

class StateWriter;
class StateReader;

void post_notice(std::string text);
void post_notice(std::string_view text);  // copies first
inline void post_notice(const char* text) { post_notice(std::string_view(text)); }

// The text to draw this frame, if a notice is less than 4 whole seconds old.
std::optional<std::string> current_notice();
// The same copied into `out`, whose storage is reused, so a loop that keeps
// one string allocates only when a longer text comes. False, and `out` left
// as it was, when no notice is current.
bool current_notice(std::string& out);

// The notice showing, as a snapshot holds it.
void save_notices_state(StateWriter& w);
bool load_notices_state(StateReader& r);

}  // namespace wk
