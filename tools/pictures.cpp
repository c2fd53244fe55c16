/*
 * Turns the tables of keys, buttons, rows and labels into a list of pictures, each with a name, a
 * size in units and a function that draws it. Sizes are measured from the fonts while the list is
 * built, but drawing happens later, when a caller runs the function on a canvas of that size.
 * Those functions hold references to the Fonts passed to ui_pictures(), which must outlive the
 * list. Measuring and drawing are separate steps, so text sizes and padding have to agree between
 * them. The same list gives the text of sizes.txt, and the tables' names are also handed out as
 * plain lists.
 */
#include "tools/pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "tools/icons.h"

namespace tools {

namespace {

// ---------------------------------------------------------------- tables

// Every key name a binding can have; codes without a name show "?".
constexpr std::array<const char*, 78> kKeyNames{
    "ENTER", "BKSP", "SPACE", "TAB",  "ESC", "UP", "DOWN", "LEFT", "RIGHT", "INS",  "DEL",  "HOME", "END",
    "PGUP",  "PGDN", "LMB",   "RMB",  "MMB", "M4", "M5",   "NUM0", "NUM1",  "NUM2", "NUM3", "NUM4", "NUM5",
    "NUM6",  "NUM7", "NUM8",  "NUM9", "F1",  "F2", "F3",   "F4",   "F5",    "F6",   "F7",   "F8",   "F9",
    "F10",   "F11",  "F12",   "A",    "B",   "C",  "D",    "E",    "F",     "G",    "H",    "I",    "J",
    "K",     "L",    "M",     "N",    "O",   "P",  "Q",    "R",    "S",     "T",    "U",    "V",    "W",
    "X",     "Y",    "Z",     "0",    "1",   "2",  "3",    "4",    "5",     "6",    "7",    "8",    "9",
};

// Every pad button a binding can name, as the key file spells it.
constexpr std::array<const char*, 16> kPadButtons{
    "A",    "B",     "X",  "Y",  "LB",      "RB",        "LT",        "RT",
    "BACK", "START", "LS", "RS", "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT",
};

// One menu row; it yields two pictures, so `name` appears once with "-on" and once with "-off".
struct Row {
    const char* name;  // the menu row, stem of m-<name>-on/off
    const char* caption;
};
constexpr std::array<Row, 5> kRows{{
    {"hire", "Hire bodyguard"},
    {"who", "Guard type"},
    {"posthere", "Post a guard here"},
    {"remove", "Remove nearest post"},
    {"dismiss", "Dismiss all bodyguards"},
}};

// Display names of the hire models, by hire index (w-<index>-on/off); the
// typographic apostrophe is for the picture only.
constexpr std::array<const char*, 8> kHireNames{
    "Private security", "Elite coast guard",          "Penthouse security", "Bouncer", "Guardia",
    "Hitman",           "Valentina\u2019s bodyguard", "Female security",
};

// Here `name` is the whole picture name, used without a prefix or suffix.
struct Label {
    const char* name;
    const char* text;
};
constexpr std::array<Label, 3> kFooterLabels{{{"f-move", "Move"}, {"f-choose", "Choose"}, {"f-close", "Close"}}};
// The banner's line that says how to open the menu; the module draws the
// caps of the menu's key (and pad buttons) after them.
constexpr std::array<Label, 2> kBannerLabels{{{"b-open", "Open the menu with"}, {"b-or", "or"}}};

// Holds a plain function pointer, which lets the table be constexpr; the Shape itself is built
// when the icon is drawn.
struct Icon {
    const char* name;
    Shape (*glyph)();
};
constexpr std::array<Icon, 5> kIcons{{
    {"p-post", pin_glyph},
    {"p-stay", hand_glyph},
    {"p-follow", footsteps_glyph},
    {"p-holster", holster_glyph},
    {"p-arm", crosshair_glyph},
}};

// ---------------------------------------------------------------- style

const Colour kCard = rgba(0x120F18E0);
// Slightly lighter and more opaque than kCard: alpha 0xE6 is about 0.90, against 0.88 for 0xE0.
// card() blends from this one at the top to kCard at the bottom.
const Colour kCardTop = rgba(0x1B1724E6);
const Colour kAccent = rgba(0xF670D2FF);
const Colour kAccentDeep = rgba(0xB8489EFF);
const Colour kText = rgba(0xF2F2F6FF);
const Colour kTextDim = rgba(0xB3AEC1FF);
const Colour kTextFaint = rgba(0x8A8598FF);
const Colour kHairline = rgba(0xFFFFFF1A);
const Colour kInk = rgba(0x17131EFF);

// The banner, drawn at (48, 48): its card starts kBannerLeft and kBannerTop
// inside the picture (see banner()).
constexpr int kBannerWidth = 460;
// The height includes the strip above the card, so the card itself is 160 - 40 = 120 units tall
// and 460 - 8 = 452 wide.
constexpr int kBannerHeight = 160;
constexpr float kBannerLeft = 8;
constexpr float kBannerTop = 40;

// Layout of the menu (units, relative to the card's top-left corner).
constexpr int kCardWidth = 360;
constexpr int kCardHeight = 262;
// Measured from the card's top; it leaves 262 - 218 = 44 units for the footer.
constexpr float kFooterRule = 218;
constexpr int kLogoHeight = 56;
constexpr int kPickWidth = 336;  // from x 12 to 348 inside the card
constexpr int kPickHeight = 34;

constexpr int kCaptionHeight = 24;
constexpr float kCaptionSize = 16;
constexpr int kModelHeight = 24;
constexpr float kModelSize = 15;
constexpr int kFooterHeight = 22;
constexpr float kFooterSize = 12;

// Measures of one size of cap, in units. Draw functions keep a reference to the style, so a
// CapStyle used for a picture must outlive it, as the two constants below do.
struct CapStyle {
    int height;
    int min_width;
    float text_size;
    float padding;
    float lip;  // the darker bottom edge that makes it read as a key
};
// With 5.5 units of padding on each side, a label wider than 11 units makes the cap wider than its
// square minimum of 22.
constexpr CapStyle kMenuCap{22, 22, 10.5f, 5.5f, 1.5f};
constexpr CapStyle kOrderCap{32, 32, 15, 9, 2.25f};
constexpr int kIconSize = 36;

// Rounds up to whole units but forgives a tiny excess from float sums: 22.0005 stays 22, while
// 22.3 becomes 23.
int ceil_units(float v) { return int(std::ceil(v - 1e-3f)); }

// ---------------------------------------------------------------- parts

void card(Canvas& c, const Shape& body, float top, float bottom) {
    // The hairline goes on after the body and lies just inside its edge, so it adds nothing to the
    // card's outer size.
    fill(c, body, vertical_gradient(top, kCardTop, bottom, kCard));
    fill(c, outline(body, 1.0f), kHairline);
}

void card(Canvas& c, float w, float h, float radius) { card(c, round_rect(0, 0, w, h, radius), 0, h); }

// A baseline that centres capital letters on `centre_y`.
float centred_baseline(const Font& font, float size, float centre_y) { return centre_y + cap_height(font, size) / 2; }

// Arrow keys show an arrow of the bold letters' weight instead of their
// name: the quarter turns from up, or -1 for any other key.
int arrow_turns(std::string_view key) {
    // The position in this array is the answer, the number of clockwise quarter turns that arrow()
    // expects, so the order matters: "DOWN" gives 2.
    constexpr std::array<std::string_view, 4> kArrowKeys{"UP", "RIGHT", "DOWN", "LEFT"};
    for (size_t i = 0; i < kArrowKeys.size(); ++i)
        if (key == kArrowKeys[i]) return int(i);
    return -1;
}

// For kMenuCap, a label 30 units wide gives 30 + 11 = 41, and one 8 units wide gives 19, raised to
// 22.
int cap_width(const Fonts& f, const CapStyle& s, const char* label) {
    return std::max(s.min_width, ceil_units(text_width(*f.bold, label, s.text_size) + 2 * s.padding));
}

// Paints from the back: rim, lip, face, then the lettering. `w` should come from cap() so that the
// label fits; with `turns` of 0 or more an arrow replaces the label.
void key_cap(Canvas& c, const Fonts& f, const CapStyle& s, float w, const char* label, int turns = -1) {
    const float h = float(s.height), r = h * 0.24f, inset = 0.75f;
    // A dark rim keeps the light key apart from bright scenery behind it.
    fill(c, round_rect(0, 0, w, h, r), rgba(0x0A080E99));
    fill(c, round_rect(inset, inset, w - inset, h - inset, r - inset), rgba(0xA29DB0FF));
    // The face stops `lip` units above the darker layer, which stays visible as the bottom edge.
    // For kMenuCap that layer ends at y 21.25 and the face at 19.75.
    Shape face = round_rect(inset, inset, w - inset, h - inset - s.lip, r - inset);
    fill(c, face, vertical_gradient(0, rgba(0xFFFFFFFF), h - s.lip, rgba(0xE3E1EAFF)));
    // Centres on the face and not on the whole cap, then a quarter unit lower: (22 - 1.5) / 2 +
    // 0.25 = 10.5 for kMenuCap.
    float face_mid = (h - s.lip) / 2 + 0.25f;
    if (turns >= 0) {
        fill(c, arrow({w / 2, face_mid}, s.text_size * 0.9f, s.text_size * 0.18f, turns), kInk);
        return;
    }
    float tw = text_width(*f.bold, label, s.text_size);
    draw_text(c, *f.bold, label, {(w - tw) / 2, centred_baseline(*f.bold, s.text_size, face_mid)}, s.text_size, kInk);
}

void emblem(Canvas& c, Point centre, float w, float h) {
    Shape s = shield(centre, w, h);
    fill(c, s, vertical_gradient(centre.y - h / 2, kAccent, centre.y + h / 2, kAccentDeep));
    // A negative growth shrinks the shield, so this line runs inside the edge: at height 60 it is
    // 4.8 units in and 1.5 wide. The minimum of 0.75 keeps it visible on small emblems.
    fill(c, outline(grow(s, -h * 0.08f), std::max(0.75f, h * 0.025f)), rgba(0xFFFFFF55));
    fill(c, keyhole({centre.x, centre.y - h * 0.02f}, h * 0.42f), rgba(0x120F18F2));
}

Picture text_picture(std::string name, const Font& font, const char* text, float size, int height, Colour colour) {
    // One spare unit on each side, matching the x of 1 where the text is drawn: text 40.2 units
    // wide gives 41 + 2 = 43. The function below keeps the `text` pointer, so the characters must
    // outlive the picture; the tables pass string literals.
    int w = ceil_units(text_width(font, text, size)) + 2;
    return {std::move(name), w, height, [&font, text, size, height, colour](Canvas& c) {
                draw_text(c, font, text, {1, centred_baseline(font, size, float(height) / 2)}, size, colour);
            }};
}

// ---------------------------------------------------------------- pictures

Picture banner(const Fonts& f) {
    // A notice shown with the menu closed lies over the banner's top 32
    // units during its first seconds, so the card starts below that strip and
    // the notice sits above it as it sits below the open menu. The card's left
    // edge lines up with the notice's and the menu card's. The banner names no
    // key itself, since the player may bind any: the module draws the line
    // that says how to open the menu over its lower part.
    return {"banner", kBannerWidth, kBannerHeight, [&f](Canvas& c) {
                const float top = kBannerTop, left = kBannerLeft, w = kBannerWidth, h = kBannerHeight;
                // round_rect() takes two corners, not a size, so the right and bottom edges are
                // those of the picture.
                Shape body = round_rect(left, top, w, h, 12);
                card(c, body, top, h);
                // Works out to (64, 100), the middle of the card's height and not of the
                // picture's.
                const Point centre{left + 56, top + (h - top) / 2};
                // Filling the card's own shape keeps the glow inside its rounded corners. Its
                // strength falls from 0.16 at the centre to 0.08 at 55 units and to nothing at
                // 110; the clamp stops it from going negative beyond that.
                fill(c, body, [centre](Point p) {
                    // A faint accent glow behind the emblem.
                    float d = std::hypot(p.x - centre.x, p.y - centre.y);
                    return faded(kAccent, 0.16f * std::clamp(1 - d / 110, 0.0f, 1.0f));
                });
                // Drawn after the glow, which would otherwise tint it.
                emblem(c, centre, 50, 60);
                const float text = centre.x + 48;
                draw_text(c, *f.bold, "WARDKEEP", {text, centre.y - 10}, 32, kText, 3.0f);
                draw_text(c, *f.regular, "Bodyguards & guard posts", {text + 2, centre.y + 12}, 15, kTextDim);
            }};
}

Picture logo(const Fonts& f) {
    return {"logo", kCardWidth, kLogoHeight, [&f](Canvas& c) {
                const float h = kLogoHeight;
                card(c, kCardWidth, h, 12);
                emblem(c, {33, h / 2}, 27, 33);
                draw_text(c, *f.bold, "WARDKEEP", {56, centred_baseline(*f.bold, 21, h / 2)}, 21, kText, 2.2f);
                const char* tag = "Bodyguards \u00B7 Posts";
                // Measured first so that the tag can end 18 units from the right edge, whatever
                // its width in the font.
                float tw = text_width(*f.regular, tag, 12.5f);
                draw_text(c, *f.regular, tag, {kCardWidth - 18 - tw, centred_baseline(*f.regular, 12.5f, h / 2)}, 12.5f,
                          kTextDim);
            }};
}

Picture menu_card() {
    return {"menu-card", kCardWidth, kCardHeight, [](Canvas& c) {
                card(c, kCardWidth, kCardHeight, 12);
                // The footer sits on a slightly darker band below a hairline.
                Shape band = intersect(round_rect(1, 1, kCardWidth - 1, kCardHeight - 1, 11),
                                       [](Point p) { return kFooterRule - p.y; });
                // The band is the card shrunk by 1 unit, with the radius down from 12 to 11 to
                // follow its corners. The second shape is negative where y is greater than
                // kFooterRule, so the intersection keeps what is below the rule, and the card's
                // hairline edge stays uncovered.
                fill(c, band, rgba(0x00000033));
                // One unit tall and centred on the rule, from y 217.5 to 218.5.
                fill(c, round_rect(14, kFooterRule - 0.5f, kCardWidth - 14, kFooterRule + 0.5f, 0.5f), kHairline);
            }};
}

Picture pick() {
    return {"pick", kPickWidth, kPickHeight, [](Canvas& c) {
                const float w = kPickWidth, h = kPickHeight;
                Shape body = round_rect(0, 0, w, h, 7);
                // The highlight is strongest at the left and fades to the right; the edge drawn
                // next follows the same direction with more strength.
                fill(c, body, horizontal_gradient(0, faded(kAccent, 0.30f), w, faded(kAccent, 0.07f)));
                fill(c, outline(body, 1.0f), horizontal_gradient(0, faded(kAccent, 0.45f), w, faded(kAccent, 0.10f)));
                // A solid bar at the left edge; its radius is half its width, which gives it round
                // ends.
                fill(c, round_rect(0, 6, 3.5f, h - 6, 1.75f), kAccent);
            }};
}

// `index` must be within kHireNames, as it is not checked. The on and off pictures share font,
// size and width and differ in colour alone, so the text does not shift when one replaces the
// other.
Picture model_name(const Fonts& f, int index, bool on) {
    const char* text = kHireNames[size_t(index)];
    const Font& font = *f.regular;
    const float chev = 5, gap = 8;
    float tw = text_width(font, text, kModelSize);
    // Margin, chevron and gap on each side of the text: a name 100 units wide gives 1 + 5 + 8 +
    // 100 + 8 + 5 + 1 = 128.
    int w = ceil_units(1 + chev + gap + tw + gap + chev + 1);
    std::string name = "w-" + std::to_string(index) + (on ? "-on" : "-off");
    return {
        std::move(name), w, kModelHeight, [&font, text, tw, w, on, chev, gap](Canvas& c) {
            const float mid = kModelHeight / 2.0f, right = float(w) - 1;
            Colour arrows = on ? kAccent : faded(kText, 0.22f);
            fill(c, chevron({1, mid}, 9, false, 1.6f), arrows);
            fill(c, chevron({right, mid}, 9, true, 1.6f), arrows);
            // Placed from the right, so the part gained by rounding the width up falls to the left
            // of the text. At 100.4 units the width is 129 and the text starts at 14.6 instead of
            // 14.
            float x = right - chev - gap - tw;
            draw_text(c, font, text, {x, centred_baseline(font, kModelSize, mid)}, kModelSize, on ? kText : kTextDim);
        }};
}

Picture icon(const Icon& i) {
    return {i.name, kIconSize, kIconSize, [glyph = i.glyph](Canvas& c) {
                const Point centre{kIconSize / 2.0f, kIconSize / 2.0f};
                // A quarter unit short of the picture's edge, which leaves room for the smoothed
                // rim of the disc.
                Shape disc = circle(centre, kIconSize / 2.0f - 0.25f);
                fill(c, disc, vertical_gradient(0, kCardTop, kIconSize, kCard));
                fill(c, outline(disc, 2.0f), faded(kAccent, 0.85f));
                fill(c, glyph(), kText);
            }};
}

// A pad button as a cap of the key caps' make: round face buttons and
// sticks, wider bumpers and triggers, pill-shaped BACK and START, and a
// D-pad cross with the pressed arm dark.
enum class PadShape { face, stick, shoulder, trigger, pill, dpad };

// Any name not listed counts as a D-pad button, and dpad_turns() in turn treats an unknown one as
// left. A new button of another kind needs its own line here.
PadShape pad_shape(std::string_view b) {
    if (b == "A" || b == "B" || b == "X" || b == "Y") return PadShape::face;
    if (b == "LS" || b == "RS") return PadShape::stick;
    if (b == "LB" || b == "RB") return PadShape::shoulder;
    if (b == "LT" || b == "RT") return PadShape::trigger;
    if (b == "BACK" || b == "START") return PadShape::pill;
    return PadShape::dpad;
}

// 0 up, 1 right, 2 down, 3 left, as arrow() turns.
int dpad_turns(std::string_view b) { return b == "DPAD_UP" ? 0 : b == "DPAD_RIGHT" ? 1 : b == "DPAD_DOWN" ? 2 : 3; }

int pad_cap_width(const Fonts& f, const CapStyle& s, const char* button) {
    switch (pad_shape(button)) {
        case PadShape::face:
        case PadShape::stick:
        case PadShape::dpad:
            return s.height;
        case PadShape::shoulder:
        case PadShape::trigger:
            // At least 1.45 times as wide as tall: 31.9 becomes 32 for kMenuCap, and 46.4 becomes
            // 47 for kOrderCap.
            return std::max(ceil_units(s.height * 1.45f), cap_width(f, s, button));
        case PadShape::pill:
            // The factor 0.72 has to match the one pad_cap_draw() applies to pill lettering, or
            // the padding around the text comes out wrong.
            return std::max(s.min_width, ceil_units(text_width(*f.bold, button, s.text_size * 0.72f) + 2 * s.padding));
    }
    return s.height;
}

// The D-pad is drawn and finished on its own. The other kinds choose three shapes, outer, lip and
// face, and then share the painting below. `w` is the width from pad_cap_width(), which for the
// D-pad equals the height.
void pad_cap_draw(Canvas& c, const Fonts& f, const CapStyle& s, float w, const char* button) {
    const float h = float(s.height), inset = 0.75f, r = h / 2;
    const PadShape shape = pad_shape(button);
    const Colour rim = rgba(0x0A080E99), lip = rgba(0xA29DB0FF);
    const Paint face_paint = vertical_gradient(0, rgba(0xFFFFFFFF), h - s.lip, rgba(0xE3E1EAFF));
    if (shape == PadShape::dpad) {
        // The cross: a light plus on a dark rim, the pressed arm in ink.
        const float arm = h * 0.36f, mid = h / 2;
        // Moves every edge outward by `grow_by`, or inward when it is negative, so that the rim
        // and the smaller light plus come from the same two bars. The half unit keeps the rim's
        // ends within the picture.
        auto cross = [&](float grow_by) {
            return unite(round_rect(mid - arm / 2 - grow_by, -grow_by + 0.5f, mid + arm / 2 + grow_by,
                                    h + grow_by - 0.5f, 2 + grow_by),
                         round_rect(0.5f - grow_by, mid - arm / 2 - grow_by, h - 0.5f + grow_by,
                                    mid + arm / 2 + grow_by, 2 + grow_by));
        };
        fill(c, cross(0), rim);
        fill(c, cross(-inset), face_paint);
        const int turns = dpad_turns(button);
        // Indexed by quarter turns from up; y grows downward, so up is -1. For DPAD_UP at height
        // 22 the arrow is centred on (11, 5.5), in the middle of the upper arm.
        const float dx[] = {0, 1, 0, -1}, dy[] = {-1, 0, 1, 0};
        const Point centre{mid + dx[turns] * h * 0.25f, mid + dy[turns] * h * 0.25f};
        fill(c, arrow(centre, h * 0.3f, h * 0.1f, turns), kInk);
        return;
    }
    Shape outer, lip_shape, face;
    float text_size = s.text_size, face_mid = (h - s.lip) / 2 + 0.25f;
    if (shape == PadShape::face || shape == PadShape::stick) {
        const Point centre{w / 2, h / 2};
        outer = circle(centre, r);
        lip_shape = circle(centre, r - inset);
        // Moving the circle up by half the lip and shrinking it by the same amount keeps its top
        // in place and raises its bottom by the whole lip. For kMenuCap it spans 0.75 to 19.75,
        // the same as a key cap's face.
        face = circle({w / 2, h / 2 - s.lip / 2}, r - inset - s.lip / 2);
        if (shape == PadShape::stick) text_size *= 0.82f;
    } else {
        // The corner radius tells the kinds apart: bumpers are squarer, triggers rounder, and a
        // pill gets half the height, which makes its ends full half circles.
        const float radius = shape == PadShape::shoulder ? h * 0.3f : shape == PadShape::trigger ? h * 0.42f : r;
        outer = round_rect(0, 0, w, h, radius);
        lip_shape = round_rect(inset, inset, w - inset, h - inset, radius - inset);
        face = round_rect(inset, inset, w - inset, h - inset - s.lip, radius - inset);
        if (shape == PadShape::pill) text_size *= 0.72f;
    }
    fill(c, outer, rim);
    fill(c, lip_shape, lip);
    fill(c, face, face_paint);
    // A thin ring inside the face, drawn before the letters so that it cannot cover them.
    if (shape == PadShape::stick) fill(c, outline(grow(face, -h * 0.12f), std::max(0.75f, h * 0.04f)), lip);
    // Measured at the reduced size, since sticks and pills have changed text_size by now.
    float tw = text_width(*f.bold, button, text_size);
    draw_text(c, *f.bold, button, {(w - tw) / 2, centred_baseline(*f.bold, text_size, face_mid)}, text_size, kInk);
}

Picture pad_cap(const Fonts& f, const CapStyle& s, std::string prefix, const char* button) {
    const int w = pad_cap_width(f, s, button);
    return {prefix + button, w, s.height, [&f, &s, w, button](Canvas& c) { pad_cap_draw(c, f, s, float(w), button); }};
}

// The plus between a chord's two buttons: light, with a dark rim against
// bright scenery.
Picture pad_plus(const CapStyle& s, std::string prefix) {
    // The width follows the height: 9.24 becomes 10 for kMenuCap and 13.44 becomes 14 for
    // kOrderCap.
    const int h = s.height, w = std::max(6, ceil_units(s.height * 0.42f));
    return {
        prefix + "plus", w, h, [w, h](Canvas& c) {
            const float cx = float(w) / 2, cy = float(h) / 2, arm = float(w) * 0.42f, t = float(h) * 0.06f;
            Shape plus = unite(capsule({cx - arm, cy}, {cx + arm, cy}, t), capsule({cx, cy - arm}, {cx, cy + arm}, t));
            // The rim is the same plus, 0.9 units larger all round, and has to go first to stay
            // behind the light one.
            fill(c, grow(plus, 0.9f), rgba(0x0A080E99));
            fill(c, plus, kText);
        }};
}

Picture cap(const Fonts& f, const CapStyle& s, std::string prefix, const char* key) {
    const int turns = arrow_turns(key);
    // An arrow key shows no lettering, so its name must not widen the cap: "RIGHT" stays as narrow
    // as "UP". The picture is still named after the key, as in "mcap-RIGHT".
    const int w = turns >= 0 ? s.min_width : cap_width(f, s, key);
    return {prefix + key, w, s.height, [&f, &s, w, key, turns](Canvas& c) { key_cap(c, f, s, float(w), key, turns); }};
}

}  // namespace

// The order here is the order of the lines in sizes.txt. Names must be unique, because the asset
// writer uses them as file names and map keys.
std::vector<Picture> ui_pictures(const Fonts& f) {
    std::vector<Picture> out;
    out.push_back(banner(f));
    out.push_back(logo(f));
    out.push_back(menu_card());
    out.push_back(pick());
    for (const Row& r : kRows) {
        // The selected caption is bold and the other regular, so the two pictures of a row are
        // measured separately and can differ in width.
        out.push_back(
            text_picture(std::string("m-") + r.name + "-on", *f.bold, r.caption, kCaptionSize, kCaptionHeight, kText));
        out.push_back(text_picture(std::string("m-") + r.name + "-off", *f.regular, r.caption, kCaptionSize,
                                   kCaptionHeight, kTextDim));
    }
    for (int i = 0; i < int(kHireNames.size()); ++i) {
        out.push_back(model_name(f, i, true));
        out.push_back(model_name(f, i, false));
    }
    for (const Label& l : kFooterLabels)
        out.push_back(text_picture(l.name, *f.regular, l.text, kFooterSize, kFooterHeight, kTextDim));
    for (const Icon& i : kIcons) out.push_back(icon(i));
    // Each cap is made in two sizes, told apart by the leading "m". Keys and pad buttons need
    // different prefixes too, since both tables contain names such as "A" and "B".
    for (const char* k : kKeyNames) out.push_back(cap(f, kMenuCap, "mcap-", k));
    for (const char* k : kKeyNames) out.push_back(cap(f, kOrderCap, "cap-", k));
    for (const char* b : kPadButtons) out.push_back(pad_cap(f, kMenuCap, "mpad-", b));
    out.push_back(pad_plus(kMenuCap, "mpad-"));
    for (const char* b : kPadButtons) out.push_back(pad_cap(f, kOrderCap, "pad-", b));
    out.push_back(pad_plus(kOrderCap, "pad-"));
    for (const Label& l : kBannerLabels)
        out.push_back(text_picture(l.name, *f.regular, l.text, kFooterSize, kFooterHeight, kTextDim));
    return out;
}

// One line for each picture, with name, width and height parted by spaces, such as "logo 360 56".
// Names must therefore contain no space.
std::string sizes_text(const std::vector<Picture>& pictures) {
    std::string s;
    for (const Picture& p : pictures)
        s += p.name + " " + std::to_string(p.width) + " " + std::to_string(p.height) + "\n";
    return s;
}

// The list is built on the first call and kept until the program ends, so callers may hold on to
// the reference. It follows the table's order, as do the two lists below.
const std::vector<std::string>& key_names() {
    static const std::vector<std::string> names(kKeyNames.begin(), kKeyNames.end());
    return names;
}

const std::vector<std::string>& pad_button_names() {
    static const std::vector<std::string> names(kPadButtons.begin(), kPadButtons.end());
    return names;
}

const std::vector<std::string>& row_names() {
    // Copies the stems, such as "hire", and leaves out the captions; the lambda runs once, when
    // the static is initialised.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Row& r : kRows) v.push_back(r.name);
        return v;
    }();
    return names;
}

}  // namespace tools
