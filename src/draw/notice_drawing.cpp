// The notice: one line of text in a dark box with a coloured stripe, at the
// top left, or below the menu card while the menu is open.
#include "src/draw/draw.h"
#include "src/draw/draw_context.h"
#include "src/draw/menu_layout.h"
#include "src/draw/screen.h"
#include "src/lib/host_api.h"

namespace wk {

namespace {

// Layout units.
constexpr float kBoxLeft = 56.0f;
constexpr float kClosedLine = 64.0f;  // the box's centre line with the menu closed
constexpr float kBelowCard = 24.0f;   // centre line below the card with the menu open
constexpr float kBoxHalfHeight = 16.0f;
constexpr float kBoxPadding = 28.0f;  // box width beyond the text's
constexpr float kStripeWidth = 3.0f;
constexpr float kTextLeft = 70.0f;
constexpr float kTextSize = 18.0f;
constexpr float kCharWidth = 0.56f;  // average glyph width, in text heights
constexpr float kTextRise = 0.68f;   // text top above the centre line, in text heights

constexpr uint32_t kBoxColour = 0x120F18E0;
constexpr uint32_t kStripeColour = 0xF670D2FF;
constexpr uint32_t kTextColour = 0xF2F2F6FF;

// Unicode scalar values in UTF-8 text: every byte that does not continue a
// sequence starts one.
size_t scalar_count(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

void draw_notice(DrawContext& context, std::string_view text, bool menu_open) {
    const Screen screen = full_screen(window_size(context));
    const float s = screen.unit;
    const float y = menu_open ? menu_card_top(context) + menu_card_height(context) + kBelowCard : kClosedLine;
    const float width = kBoxPadding + float(scalar_count(text)) * kTextSize * kCharWidth;

    draw_rect(screen, kBoxLeft * s, (y - kBoxHalfHeight) * s, width * s, 2.0f * kBoxHalfHeight * s, kBoxColour);
    draw_rect(screen, kBoxLeft * s, (y - kBoxHalfHeight) * s, kStripeWidth * s, 2.0f * kBoxHalfHeight * s,
              kStripeColour);

    // The host reads a C string: a text with a NUL in it would be cut short,
    // so it is not drawn at all.
    const HostApi* host = host_api();
    if (host == nullptr || text.find('\0') != std::string_view::npos) return;
    context.text_buffer.assign(text);
    host->drawText(context.text_buffer.c_str(), kTextLeft * s / screen.width,
                   (y * s - kTextRise * kTextSize * s) / screen.height, kTextSize * s / screen.height, kTextColour, 0);
}

}  // namespace wk
