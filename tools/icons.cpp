/*
 * Builds pictures' outlines by combining signed distance functions: circles, capsules, rounded
 * boxes and polygons are joined or cut into one Shape, and nothing is drawn here. A caller
 * evaluates the result point by point when it fills it with a colour. Coordinates grow downward,
 * so a smaller y is higher up. The five icon glyphs have fixed coordinates, while the shield,
 * keyhole, arrow and chevron scale from their arguments.
 */
#include "tools/icons.h"

#include <cmath>

namespace tools {

namespace {

// The shape turned by `angle` radians (clockwise on screen) about `centre`.
Shape rotated(Shape s, Point centre, float angle) {
    float c = std::cos(angle), sn = std::sin(angle);
    // Turning the sample point back by the angle makes the shape appear turned forward: at a
    // quarter turn, a point right of the centre reads what lies above it in `s`. The copies
    // captured here keep the result usable after the arguments are gone.
    return [=](Point p) {
        float dx = p.x - centre.x, dy = p.y - centre.y;
        return s({centre.x + dx * c + dy * sn, centre.y - dx * sn + dy * c});
    };
}

Shape foot(Point centre, float angle) {
    // The sole ends 2 units below the centre and the heel starts at 2.3, so a thin gap parts them.
    Shape sole = ellipse({centre.x, centre.y - 3.0f}, 3.2f, 5.0f);
    Shape heel = ellipse({centre.x, centre.y + 5.0f}, 2.5f, 2.7f);
    return rotated(unite(sole, heel), centre, angle);
}

}  // namespace

Shape pin_glyph() {
    const Point c{18, 14.5f}, tip{18, 28.5f};
    const float r = 7.2f;
    // The sides of the point touch the round head.
    float d = tip.y - c.y, phi = std::acos(r / d);
    // A line from the tip touches the circle where cos(phi) = r / d. Here d is 14 and phi about 59
    // degrees, so the sides start near (11.8, 18.2) and (24.2, 18.2) and meet the head without a
    // corner.
    Point t1{c.x - r * std::sin(phi), c.y + r * std::cos(phi)}, t2{c.x + r * std::sin(phi), c.y + r * std::cos(phi)};
    Shape pin = unite(circle(c, r), polygon({t1, t2, tip}));
    return subtract(pin, circle(c, 2.9f));
}

Shape hand_glyph() {
    Shape hand = round_rect(12.6f, 16.5f, 23.8f, 28.0f, 4.2f);
    const float xs[4] = {14.0f, 17.1f, 20.2f, 23.1f}, tops[4] = {11.0f, 8.6f, 9.2f, 11.6f};
    // Each finger runs down to y 19, inside the palm that starts at 16.5, so no seam shows.
    // Spacing of about 3 against a width of 2.7 leaves narrow gaps.
    for (int i = 0; i < 4; ++i) hand = unite(hand, capsule({xs[i], tops[i]}, {xs[i], 19.0f}, 1.35f));
    hand = unite(hand, capsule({13.4f, 24.0f}, {9.4f, 18.6f}, 1.55f));
    return unite(hand, round_rect(14.6f, 26.0f, 21.8f, 30.0f, 1.0f));
}

Shape footsteps_glyph() { return unite(foot({13.4f, 21.4f}, -0.2f), foot({22.6f, 14.6f}, 0.2f)); }

Shape holster_glyph() {
    // A pistol pointing left, with an arrow down into the holster below it.
    Shape slide = unite(round_rect(8.0f, 9.6f, 28.0f, 15.2f, 1.3f), round_rect(9.0f, 8.4f, 11.0f, 10.4f, 0.5f));
    Shape grip = grow(polygon({{21.2f, 14.5f}, {27.4f, 14.5f}, {28.6f, 24.6f}, {23.4f, 25.0f}}), 0.6f);
    // The hole is cut before the guard joins the gun; cut afterwards, it would also bite into the
    // slide, which reaches down to y 15.2.
    Shape guard = subtract(round_rect(15.4f, 13.0f, 23.0f, 20.2f, 3.2f), round_rect(17.2f, 14.8f, 21.6f, 18.4f, 1.6f));
    Shape gun = unite(unite(slide, grip), guard);
    Shape arrow = unite(capsule({12.0f, 18.4f}, {12.0f, 24.5f}, 1.3f),
                        grow(polygon({{8.4f, 23.6f}, {15.6f, 23.6f}, {12.0f, 28.4f}}), 0.4f));
    return unite(gun, arrow);
}

Shape crosshair_glyph() {
    const Point c{18, 18};
    // The ring covers radii 6.7 to 8.4, and the four strokes below cross it from 12 to 6, leaving
    // the centre dot free.
    Shape s = outline(circle(c, 8.4f), 1.7f);
    s = unite(s, capsule({18, 6.0f}, {18, 12.0f}, 0.95f));
    s = unite(s, capsule({18, 24.0f}, {18, 30.0f}, 0.95f));
    s = unite(s, capsule({6.0f, 18}, {12.0f, 18}, 0.95f));
    s = unite(s, capsule({24.0f, 18}, {30.0f, 18}, 0.95f));
    return unite(s, circle(c, 1.9f));
}

Shape shield(Point c, float w, float h) {
    // Outline in a -1..1 box: a shallow peak on top, straight sides, then a
    // curve down to the point; rounded a little by growing a smaller copy.
    std::vector<Point> pts;
    auto put = [&](float x, float y) { pts.push_back({c.x + x * w / 2 * 0.94f, c.y + y * h / 2 * 0.94f}); };
    put(0, -1);
    put(1, -0.78f);
    put(1, -0.05f);
    for (int i = 1; i <= 12; ++i) {
        float t = float(i) / 12;  // quadratic from (1, -0.05) over (1, 0.62) to (0, 1)
        float x = (1 - t) * (1 - t) * 1 + 2 * (1 - t) * t * 1 + t * t * 0;
        float y = (1 - t) * (1 - t) * -0.05f + 2 * (1 - t) * t * 0.62f + t * t * 1;
        put(x, y);
    }
    // Mirrors the curve back up the left side, starting at 11 so that the bottom point is not
    // added twice.
    for (int i = 11; i >= 0; --i) {
        float t = float(i) / 12;
        float x = (1 - t) * (1 - t) * 1 + 2 * (1 - t) * t * 1;
        float y = (1 - t) * (1 - t) * -0.05f + 2 * (1 - t) * t * 0.62f + t * t * 1;
        put(-x, y);
    }
    put(-1, -0.78f);
    // The growth makes up for the 0.94 above: at 50 x 60 the half width is 23.5 + 1.5 = 25.
    return grow(polygon(std::move(pts)), std::min(w, h) * 0.03f);
}

Shape keyhole(Point c, float h) {
    Shape head = circle({c.x, c.y - h * 0.22f}, h * 0.25f);
    Shape stem = polygon({{c.x - h * 0.1f, c.y - h * 0.1f},
                          {c.x + h * 0.1f, c.y - h * 0.1f},
                          {c.x + h * 0.2f, c.y + h * 0.5f},
                          {c.x - h * 0.2f, c.y + h * 0.5f}});
    return unite(head, grow(stem, h * 0.02f));
}

Shape arrow(Point centre, float length, float thickness, int quarter_turns) {
    const float half = length / 2, head = length * 0.5f;
    const Point tip{centre.x, centre.y - half};
    // The shaft starts inside the head, and stops half a thickness early so that its round end
    // lands exactly on the arrow's lower end.
    Shape shaft = capsule({centre.x, tip.y + head * 0.5f}, {centre.x, centre.y + half - thickness / 2}, thickness / 2);
    Shape point = grow(polygon({tip, {centre.x + head * 0.78f, tip.y + head}, {centre.x - head * 0.78f, tip.y + head}}),
                       thickness * 0.12f);
    return rotated(unite(shaft, point), centre, float(quarter_turns) * 1.5707964f);
}

Shape chevron(Point tip, float height, bool pointing_right, float thickness) {
    float back = pointing_right ? tip.x - height * 0.42f : tip.x + height * 0.42f;
    Point a{back, tip.y - height / 2}, b{back, tip.y + height / 2};
    float r = thickness / 2;
    // The tip is on the line's centre, so the drawn stroke reaches half a thickness beyond it.
    return unite(capsule(a, tip, r), capsule(tip, b, r));
}

}  // namespace tools
