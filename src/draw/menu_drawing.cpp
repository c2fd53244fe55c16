// The open menu: logo, card, five rows with the selection and the shown hire
// model, and a footer of key hints.
#include <array>

#include "src/draw/draw.h"
#include "src/draw/menu_layout.h"
#include "src/draw/picture_name.h"
#include "src/draw/screen.h"

namespace wk {

namespace {

// Layout units from the window's top-left corner.
constexpr float kLogoCentre = 236.0f;
constexpr float kCardLeft = 56.0f;
constexpr float kRowsTop = 10.0f;  // first row's upper edge below the card's top
constexpr float kRowHeight = 40.0f;
constexpr float kPickLeft = 68.0f;
constexpr float kPickDrop = 3.0f;  // below the row's upper edge
constexpr float kCaptionLeft = 80.0f;
constexpr float kModelRight = 394.0f;
constexpr float kFooterLine = 238.0f;  // footer centre line below the card's top
constexpr float kFooterLeft = 76.0f;
constexpr float kCapGap = 4.0f;     // after a key cap
constexpr float kLabelGap = 1.0f;   // before a label
constexpr float kGroupGap = 18.0f;  // after a label

// The menu rows, top to bottom, as their pictures are named.
constexpr std::array<std::string_view, 5> kRowNames{"hire", "who", "posthere", "remove", "dismiss"};
constexpr size_t kWhoRow = 1;

struct FooterGroup {
    std::array<KeyAction, 2> keys;
    size_t key_count;
    std::string_view label;
};
constexpr std::array<FooterGroup, 3> kFooter{{
    {{KeyAction::up, KeyAction::down}, 2, "f-move"},
    {{KeyAction::choose}, 1, "f-choose"},
    {{KeyAction::menu}, 1, "f-close"},
}};

// A picture whose vertical centre is on `centre` (units), left edge at `left`.
void draw_centred(const Screen& screen, const Picture& picture, float left, float centre) {
    draw_picture(screen, picture, left * screen.unit, (centre - picture.height / 2.0f) * screen.unit);
}

void draw_footer(DrawContext& context, const Screen& screen, float centre, bool pad) {
    float x = kFooterLeft;
    for (const FooterGroup& group : kFooter) {
        // Missing pictures leave no gap: the pen moves only past what is drawn.
        for (size_t k = 0; k < group.key_count; ++k) {
            const CapRow caps = lookup_binding_caps(context, group.keys[k], pad, "mcap-", "mpad-");
            for (size_t i = 0; i < caps.count; ++i) {
                draw_centred(screen, caps.picture[i], x, centre);
                x = x + caps.picture[i].width + (i + 1 < caps.count ? CapRow::kChordGap : kCapGap);
            }
        }
        if (std::optional<Picture> label = lookup_texture(context, group.label)) {
            draw_centred(screen, *label, x + kLabelGap, centre);
            x = x + label->width + kGroupGap;
        }
    }
}

}  // namespace

void draw_menu(DrawContext& context, uint64_t row, uint64_t hire_index, bool pad) {
    const Screen screen = full_screen(window_size(context));
    const float s = screen.unit;
    const float top = menu_card_top(context);

    if (std::optional<Picture> logo = lookup_texture(context, "logo")) {
        draw_picture(screen, *logo, (kLogoCentre - logo->width / 2.0f) * s, kMenuTop * s);
    }
    std::optional<Picture> card = lookup_texture(context, "menu-card");
    if (!card) return;  // rows and footer would float without their card
    draw_picture(screen, *card, kCardLeft * s, top * s);

    for (size_t i = 0; i < kRowNames.size(); ++i) {
        const float g = top + kRowsTop + kRowHeight * float(i);
        const float centre = g + kRowHeight / 2.0f;
        const bool selected = i == row;
        const std::string_view state = selected ? "on" : "off";
        if (selected) {
            if (std::optional<Picture> pick = lookup_texture(context, "pick"))
                draw_picture(screen, *pick, kPickLeft * s, (g + kPickDrop) * s);
        }
        PictureName caption;
        caption.add("m-").add(kRowNames[i]).add("-").add(state);
        if (std::optional<Picture> picture = lookup_texture(context, caption.view()))
            draw_centred(screen, *picture, kCaptionLeft, centre);
        if (i == kWhoRow) {
            PictureName model;
            model.add("w-").add(hire_index).add("-").add(state);
            if (std::optional<Picture> picture = lookup_texture(context, model.view()))
                draw_centred(screen, *picture, kModelRight - picture->width, centre);
        }
    }
    draw_footer(context, screen, top + kFooterLine, pad);
}

}  // namespace wk
