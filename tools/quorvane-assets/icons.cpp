/*
 * Draws the menu's icons from geometry, each looked up by its file name. A shape is a function of
 * a point that is negative inside the figure; the builders work on a unit square with y growing
 * downward and join simple figures with unite, cut and intersect. S and with_letter wrap a
 * finished shape as a painter, pictures() keeps the painters by file name, and draw_icon finds one
 * and runs it on the caller's canvas. The painter table is built on first use and only read
 * afterwards. The public name lists are filled separately at start-up, so a listed name can be
 * drawn only if pictures() also has an entry for it.
 */
#include "icons.h"

#include "6_menu/drivers/menu_icon_files.h"

#include <cmath>
#include <functional>
#include <map>

namespace assets
{

namespace
{
// Copies a table of file names into strings. It calls the table's own begin() and end(), so a
// standard container fits but a plain C array does not.
template <typename Table>
std::vector<std::string> names_of(const Table &table)
{
    return std::vector<std::string>(table.begin(), table.end());
}
} // namespace

// These lists are built by dynamic initialisation before main's work begins, in the order they
// stand here. The order against other source files is not fixed, so a static initialiser elsewhere
// must not read them.
const std::vector<std::string> vev_icons = names_of(vev_icon_files);
const std::vector<std::string> zuviv_icons = names_of(zuviv_icon_files);
const std::vector<std::string> ziva_icons = names_of(ziva_icon_files);
// Tab names without their extension: "main_tab_passive.png" would become "main_tab_passive". The
// last four characters are dropped without looking at them, so each entry of the table has to end
// in a dot and three letters.
const std::vector<std::string> sidebar_tabs = []
{
    std::vector<std::string> out;
    for (std::string file : zuviv_tab_files)
        out.push_back(file.substr(0, file.size() - 4)); // less ".png"
    return out;
}();

// All five names have a painter in pictures(). A name added here needs one there as well, or
// draw_icon returns false for it.
const std::vector<std::string> widget_icons = {"menu_hourglass.png", "menu_volume_med.png",
                                               "menu_volume_max.png", "menu_volume_min.png",
                                               "menu_volume_mute.png"};

namespace
{

const float pi = 3.14159265358979f;
// A fraction of the canvas side, like the other lengths here: 0.075 comes to 4.8 pixels on a 64
// pixel canvas.
const float T = 0.075f; // the common stroke width
const rgba white = {1, 1, 1, 1};

// A box turned by angle (radians) about its centre.
shape turned_box(float cx, float cy, float hw, float hh, float angle)
{
    // With y pointing down, a positive angle turns the box clockwise on screen. At pi / 2 the
    // corner (hw, hh) lands on (cx - hh, cy + hw).
    float c = std::cos(angle), s = std::sin(angle);
    std::vector<float> v;
    // hw and hh are half the width and height. The corners go round the outline in turn; swapping
    // two of them would make the polygon cross itself.
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    for (const auto &p : corners)
    {
        v.push_back(cx + p[0] * c - p[1] * s);
        v.push_back(cy + p[0] * s + p[1] * c);
    }
    return polygon(v);
}

// Scales the point so that the ellipse becomes a unit circle, then multiplies the distance from
// that circle by the smaller radius. Along the short axis this is exact, along the long axis too
// small: with rx 0.3 and ry 0.1, a point 0.1 beyond the right end gives (0.4 / 0.3 - 1) * 0.1,
// about 0.033. Both radii are divisors and must not be zero.
shape ellipse(float cx, float cy, float rx, float ry)
{
    // Not an exact distance, close enough for strokes of a few pixels.
    return [=](float x, float y)
    {
        float k = std::min(rx, ry);
        return (std::hypot((x - cx) / rx, (y - cy) / ry) - 1.0f) * k;
    };
}

// Folds the distance at the outline, so the points within w / 2 on either side count as inside.
// Because ellipse() understates distance along the long axis, the stroke thickens there by the
// ratio of the radii: three times as wide at the ends of a 0.3 by 0.1 ellipse.
shape stroke_ellipse(float cx, float cy, float rx, float ry, float w)
{
    shape e = ellipse(cx, cy, rx, ry);
    return [=](float x, float y) { return std::fabs(e(x, y)) - w / 2; };
}

// Takes a flat list x, y, x, y and strokes from each point to the next; three points give two
// segments. The line is left open, so a closed outline has to repeat its first point at the end.
// Pass at least two points, as fewer leave unite() with an empty list.
shape polyline(std::vector<float> pts, float w)
{
    std::vector<shape> parts;
    // Testing i + 3 against the size, rather than i against size - 3, keeps the unsigned
    // arithmetic from wrapping on a short list.
    for (size_t i = 0; i + 3 < pts.size(); i += 2)
        parts.push_back(segment(pts[i], pts[i + 1], pts[i + 2], pts[i + 3], w));
    return unite(parts);
}

// A solid arrow head pointing along angle a with its tip at (x, y).
shape arrow_head(float x, float y, float a, float size)
{
    // (bx, by) is the middle of the base and (px, py) points from there to one corner, at right
    // angles to the direction. The base is 1.2 times as wide as the head is long: a tip at (0.82,
    // 0.5) with angle 0 and size 0.1 has its base corners at (0.72, 0.56) and (0.72, 0.44).
    float bx = x - std::cos(a) * size, by = y - std::sin(a) * size;
    float px = -std::sin(a) * size * 0.6f, py = std::cos(a) * size * 0.6f;
    return polygon({x, y, bx + px, by + py, bx - px, by - py});
}

// A straight arrow from (ax, ay) to (bx, by).
shape arrow(float ax, float ay, float bx, float by, float w = T)
{
    // atan2 copes with vertical arrows, where the x difference is zero.
    float a = std::atan2(by - ay, bx - ax);
    // The head keeps this length whatever the arrow's own length or stroke width, so a very short
    // arrow is nearly all head.
    float head = 0.16f;
    // The shaft ends 0.112 before the tip while the base of the head lies 0.16 before it. The two
    // overlap without a gap, and the wide stroke does not blunt the point.
    float sx = bx - std::cos(a) * head * 0.7f, sy = by - std::sin(a) * head * 0.7f;
    return unite({segment(ax, ay, sx, sy, w), arrow_head(bx, by, a, head)});
}

// Eight boxes, 45 degrees apart, around a round body with a hole in the middle. Each tooth is
// centred at 0.8 r and is 0.22 r long to either side, so it starts at 0.58 r, buried in the body
// of 0.78 r, and ends at 1.02 r, slightly beyond the given radius.
shape gear(float cx, float cy, float r)
{
    std::vector<shape> teeth = {circle(cx, cy, r * 0.78f)};
    for (int i = 0; i < 8; i++)
    {
        float a = i * pi / 4;
        teeth.push_back(turned_box(cx + std::cos(a) * r * 0.8f, cy + std::sin(a) * r * 0.8f,
                                   r * 0.22f, r * 0.17f, a));
    }
    return cut(unite(teeth), circle(cx, cy, r * 0.34f));
}

// A shape is painted in one colour, so inner detail can only show as holes: here the spindle hole
// and a thin groove around it.
shape disc(float cx, float cy, float r)
{
    return cut(cut(circle(cx, cy, r), circle(cx, cy, r * 0.2f)),
               ring(cx, cy, r * 0.45f, r * 0.06f));
}

// The tab shares the body's left edge at cx - 0.36 and sinks 0.05 into its top, which joins the
// two without a seam.
shape folder(float cx = 0.5f, float cy = 0.54f)
{
    return unite({box(cx, cy + 0.04f, 0.36f, 0.25f, 0.04f),
                  box(cx - 0.2f, cy - 0.22f, 0.16f, 0.06f, 0.04f)});
}

// A sheet with a square step of side f missing at its top right corner. The outline first slants
// across that corner, and the cut triangle then takes away what is left between the slant and the
// step.
shape page(float cx = 0.5f, float cy = 0.5f, float hw = 0.27f, float hh = 0.36f)
{
    float x0 = cx - hw, x1 = cx + hw, y0 = cy - hh, y1 = cy + hh, f = hw * 0.55f;
    // The triangle reaches 0.02 beyond the slanted edge; ending exactly on it could leave a faint
    // sliver along the slant.
    return cut(polygon({x0, y0, x1 - f, y0, x1, y0 + f, x1, y1, x0, y1}),
               polygon({x1 - f, y0 - 0.02f, x1 - f, y0 + f, x1 + 0.02f, y0 + f}));
}

// Horizontal strokes of equal length, step apart from y0 downward: y0 0.36, step 0.14 and n 3 put
// them at 0.36, 0.50 and 0.64. n has to be at least 1 so that unite() gets something to join.
shape lines(float x0, float x1, float y0, float step, int n, float w = T * 0.8f)
{
    std::vector<shape> parts;
    for (int i = 0; i < n; i++)
        parts.push_back(segment(x0, y0 + i * step, x1, y0 + i * step, w));
    return unite(parts);
}

// Ten corners, 36 degrees apart, alternate between the full radius and 0.45 of it. The first one
// is at -pi / 2, which is straight up, so the star stands on two points and reaches r above its
// centre but only about 0.81 r below it.
shape star(float cx, float cy, float r)
{
    std::vector<float> v;
    for (int i = 0; i < 10; i++)
    {
        float a = -pi / 2 + i * pi / 5, rr = i % 2 ? r * 0.45f : r;
        v.push_back(cx + std::cos(a) * rr);
        v.push_back(cy + std::sin(a) * rr);
    }
    return polygon(v);
}

// Everything, including the stem's stroke, scales with s. The flag begins on the stem's centre
// line, so the stroke hides the join.
shape note(float cx, float cy, float s)
{
    return unite({ellipse(cx - 0.08f * s, cy + 0.22f * s, 0.12f * s, 0.09f * s),
                  segment(cx + 0.03f * s, cy + 0.2f * s, cx + 0.03f * s, cy - 0.3f * s, T * s),
                  polygon({cx + 0.03f * s, cy - 0.34f * s, cx + 0.22f * s, cy - 0.2f * s,
                           cx + 0.22f * s, cy - 0.1f * s, cx + 0.03f * s, cy - 0.22f * s})});
}

shape picture(float cx, float cy, float hw, float hh)
{
    // The hills are drawn out to the full size of the picture and then limited to this inner box,
    // which keeps them from spilling over the frame's rounded corners.
    shape inside = box(cx, cy, hw - T, hh - T, 0.02f);
    shape hills = intersect(
        polygon({cx - hw, cy + hh, cx - hw * 0.3f, cy - hh * 0.1f, cx + hw * 0.1f, cy + hh * 0.4f,
                 cx + hw * 0.45f, cy + hh * 0.05f, cx + hw, cy + hh * 0.6f, cx + hw, cy + hh}),
        inside);
    return unite({frame(cx, cy, hw - T / 2, hh - T / 2, 0.05f, T), hills,
                  circle(cx + hw * 0.42f, cy - hh * 0.4f, hh * 0.18f)});
}

// A solid strip with holes for the perforations and the frame window. On each side 0.075 of
// material stays between the holes, which end 0.245 from the centre, and the window, which ends at
// 0.17; widening either eats into that bar.
shape film(float cx, float cy)
{
    std::vector<shape> holes;
    for (int i = 0; i < 4; i++)
    {
        // Four rows placed evenly about the centre, at -0.24, -0.08, 0.08 and 0.24.
        float y = cy - 0.24f + i * 0.16f;
        holes.push_back(box(cx - 0.28f, y, 0.035f, 0.04f));
        holes.push_back(box(cx + 0.28f, y, 0.035f, 0.04f));
    }
    shape body = cut(box(cx, cy, 0.38f, 0.33f, 0.04f), unite(holes));
    return cut(body, box(cx, cy, 0.17f, 0.25f, 0.02f));
}

// The triangle reaches r to the right of cx but only 0.7 r to the left, so cx is not the middle of
// its width.
shape play(float cx, float cy, float r)
{
    return polygon({cx - r * 0.7f, cy - r, cx + r, cy, cx - r * 0.7f, cy + r});
}

// r is measured along the axes, so each stroke runs about 1.41 r from the centre.
shape cross(float cx, float cy, float r, float w = T * 1.2f)
{
    return unite(
        {segment(cx - r, cy - r, cx + r, cy + r, w), segment(cx - r, cy + r, cx + r, cy - r, w)});
}

shape plus(float cx, float cy, float r, float w = T * 1.2f)
{
    return unite({segment(cx - r, cy, cx + r, cy, w), segment(cx, cy - r, cx, cy + r, w)});
}

// Only the three points scale with s, not the stroke, so a small tick should be given its own
// narrower width.
shape check(float cx, float cy, float s, float w = T * 1.3f)
{
    return polyline(
        {cx - 0.3f * s, cy, cx - 0.08f * s, cy + 0.22f * s, cx + 0.32f * s, cy - 0.24f * s}, w);
}

// The long hand points up and the short one right, which reads as three o'clock.
shape clock(float cx, float cy, float r)
{
    return unite({ring(cx, cy, r, T), segment(cx, cy, cx, cy - r * 0.6f, T),
                  segment(cx, cy, cx + r * 0.45f, cy, T)});
}

// Battery outline with a fill of `level` (0..1) and an optional lightning bolt.
shape battery(float level, bool charging)
{
    std::vector<shape> parts = {frame(0.47f, 0.5f, 0.33f, 0.19f, 0.04f, T),
                                box(0.85f, 0.5f, 0.04f, 0.08f, 0.02f)};
    // At level 0 the fill is left out altogether, which leaves the inside free for the exclamation
    // mark of battery_critical.png.
    if (level > 0)
    {
        // Half the width of a full charge, 0.2175, which leaves a gap between the fill and the
        // outline.
        float inner = 0.33f - T * 1.5f;
        float w = inner * level;
        // A box is given by its centre, so the centre moves as the width changes to hold the left
        // edge at 0.2525. At level 0.5 the half width is 0.109 and the fill ends at 0.47, the
        // middle of the battery. A level above 1 would run into the outline.
        parts.push_back(box(0.47f - inner + w, 0.5f, w, 0.19f - T * 1.5f));
    }
    shape b = unite(parts);
    if (charging)
    {
        shape bolt = polygon(
            {0.52f, 0.24f, 0.36f, 0.54f, 0.48f, 0.54f, 0.42f, 0.76f, 0.6f, 0.44f, 0.48f, 0.44f});
        // The cut with the slightly larger bolt comes first and leaves a clear margin of 0.04;
        // without it the bolt would merge with the fill, which has the same colour.
        b = unite({cut(b, grown(bolt, 0.04f)), bolt});
    }
    return b;
}

// A bar with fully rounded ends and two circles as grips. The direction cross and the two buttons
// are cut out of the joined body, and every length scales with s.
shape pad(float cx, float cy, float s)
{
    shape body = unite({box(cx, cy, 0.4f * s, 0.2f * s, 0.2f * s),
                        circle(cx - 0.25f * s, cy + 0.12f * s, 0.16f * s),
                        circle(cx + 0.25f * s, cy + 0.12f * s, 0.16f * s)});
    shape dpad = unite({box(cx - 0.22f * s, cy, 0.1f * s, 0.03f * s),
                        box(cx - 0.22f * s, cy, 0.03f * s, 0.1f * s)});
    shape buttons = unite({circle(cx + 0.17f * s, cy + 0.03f * s, 0.04f * s),
                           circle(cx + 0.27f * s, cy - 0.05f * s, 0.04f * s)});
    return cut(body, unite({dpad, buttons}));
}

// Each of the six strokes runs right through the chip and shows at both ends as a pin, 0.12 s
// beyond the body, which makes twelve pins.
shape chip(float cx, float cy, float s)
{
    std::vector<shape> pins;
    for (int i = -1; i <= 1; i++)
    {
        float o = i * 0.14f * s;
        pins.push_back(segment(cx + o, cy - 0.38f * s, cx + o, cy + 0.38f * s, T * 0.8f * s));
        pins.push_back(segment(cx - 0.38f * s, cy + o, cx + 0.38f * s, cy + o, T * 0.8f * s));
    }
    shape body = box(cx, cy, 0.26f * s, 0.26f * s, 0.04f * s);
    // The window is cut after the pins have been joined on. Cut from the body alone, it would be
    // crossed again by the strokes.
    return cut(unite({body, unite(pins)}), box(cx, cy, 0.12f * s, 0.12f * s, 0.02f * s));
}

// Three tracks at 0.28, 0.50 and 0.72, upright or lying. The same knob positions serve both ways,
// with the knob's longer side turned to lie across the track.
shape sliders(bool vertical)
{
    std::vector<shape> parts;
    const float knobs[3] = {0.35f, 0.62f, 0.45f};
    for (int i = 0; i < 3; i++)
    {
        float o = 0.28f + i * 0.22f;
        if (vertical)
        {
            parts.push_back(segment(o, 0.18f, o, 0.82f, T * 0.7f));
            parts.push_back(box(o, knobs[i], 0.08f, 0.05f, 0.02f));
        }
        else
        {
            parts.push_back(segment(0.18f, o, 0.82f, o, T * 0.7f));
            parts.push_back(box(knobs[i], o, 0.05f, 0.08f, 0.02f));
        }
    }
    return unite(parts);
}

// The handle starts 0.75 r out on both axes, about 1.06 r from the centre and so on the ring
// itself. It ends at 1.8 r on both axes, which for a lens at 0.42 with r 0.2 is 0.78.
shape magnifier(float cx, float cy, float r)
{
    return unite({ring(cx, cy, r, T * 1.2f),
                  segment(cx + r * 0.75f, cy + r * 0.75f, cx + r * 1.8f, cy + r * 1.8f, T * 1.6f)});
}

// The up arrow serves the load icons and the down arrow the save icons. Either way the arrow stays
// between y 0.16 and 0.66, above the tray's floor at 0.8.
shape tray_arrow(bool up)
{
    shape tray = polyline({0.18f, 0.6f, 0.18f, 0.8f, 0.82f, 0.8f, 0.82f, 0.6f}, T);
    return unite({tray, up ? arrow(0.5f, 0.66f, 0.5f, 0.16f) : arrow(0.5f, 0.16f, 0.5f, 0.66f)});
}

shape circular_arrow(float cx, float cy, float r, bool clockwise)
{
    if (clockwise)
    {
        // Angles grow clockwise because y points down. The tip sits at 297 degrees and points
        // along the circle, a quarter turn ahead of its own angle. The arc starts at -45 degrees,
        // the same place as 315, which leaves 18 degrees open, and stops 0.25 radians short so
        // that the stroke does not show past the tip.
        float a1 = pi * 1.65f;
        return unite(
            {arc(cx, cy, r, T, -pi * 0.25f, a1 - 0.25f),
             arrow_head(cx + std::cos(a1) * r, cy + std::sin(a1) * r, a1 + pi / 2, 0.17f)});
    }
    // The mirror image: the tip is at 243 degrees and points backwards along the circle. Taking
    // off a full turn puts the arc's start at about -103 degrees, below its end at 225, so that it
    // runs the long way round.
    float a0 = pi * 1.35f;
    return unite({arc(cx, cy, r, T, a0 - 2 * pi + 0.25f, pi * 1.25f),
                  arrow_head(cx + std::cos(a0) * r, cy + std::sin(a0) * r, a0 - pi / 2, 0.17f)});
}

// The outline spans cx - 0.22 to cx + 0.05, so cx lies near the mouth of the cone, and sound waves
// are centred close to it.
shape speaker(float cx, float cy)
{
    return polygon({cx - 0.22f, cy - 0.09f, cx - 0.1f, cy - 0.09f, cx + 0.05f, cy - 0.24f,
                    cx + 0.05f, cy + 0.24f, cx - 0.1f, cy + 0.09f, cx - 0.22f, cy + 0.09f});
}

// Arcs of radius 0.12, 0.23, 0.34 and so on, open 45 degrees to each side of the rightward
// direction.
shape waves(float cx, float cy, int n)
{
    std::vector<shape> parts;
    for (int i = 0; i < n; i++)
        parts.push_back(arc(cx, cy, 0.12f + i * 0.11f, T * 0.8f, -pi / 4, pi / 4));
    // For n of 0 a circle without size, outside the canvas, stands in for the empty list.
    return parts.empty() ? circle(-1, -1, 0) : unite(parts);
}

// The walls start 0.01 above the roof's lower edge, so no seam shows, and the door's lower edge
// matches that of the walls, which leaves it open at the bottom.
shape house(float cx, float cy)
{
    return unite({polygon({cx - 0.34f, cy - 0.02f, cx, cy - 0.32f, cx + 0.34f, cy - 0.02f}),
                  cut(box(cx, cy + 0.15f, 0.24f, 0.18f), box(cx, cy + 0.2f, 0.06f, 0.13f))});
}

// The arc leaves 0.6 radians free on each side of straight up, since 1.5 pi is the same direction
// as -pi / 2. The bar goes through that gap down to the centre.
shape power(float cx, float cy, float r)
{
    return unite({arc(cx, cy, r, T * 1.1f, -pi / 2 + 0.6f, 1.5f * pi - 0.6f),
                  segment(cx, cy - r - 0.04f, cx, cy, T * 1.1f)});
}

shape monitor(float cx, float cy)
{
    return unite({frame(cx, cy - 0.06f, 0.36f, 0.25f, 0.04f, T),
                  segment(cx, cy + 0.19f, cx, cy + 0.3f, T),
                  segment(cx - 0.16f, cy + 0.32f, cx + 0.16f, cy + 0.32f, T)});
}

shape person(float cx, float cy, float s)
{
    return unite({circle(cx, cy - 0.16f * s, 0.14f * s),
                  intersect(circle(cx, cy + 0.34f * s, 0.3f * s),
                            box(cx, cy + 0.2f * s, 0.4f * s, 0.2f * s))});
}

// From pi to 2 pi is the upper half of the circle, as y points down. The two legs carry on from
// its ends and sink 0.03 into the body.
shape lock(float cx, float cy)
{
    return unite({arc(cx, cy - 0.1f, 0.15f, T, pi, 2 * pi),
                  segment(cx - 0.15f, cy - 0.1f, cx - 0.15f, cy, T),
                  segment(cx + 0.15f, cy - 0.1f, cx + 0.15f, cy, T),
                  cut(box(cx, cy + 0.15f, 0.25f, 0.18f, 0.04f), circle(cx, cy + 0.13f, 0.045f))});
}

// The knob is a hole in a filled track but a solid disc in an outlined one, so it stands out from
// its surroundings in both styles.
shape toggle(bool on, bool filled)
{
    shape track = filled ? box(0.5f, 0.5f, 0.38f, 0.2f, 0.2f)
                         : frame(0.5f, 0.5f, 0.36f, 0.18f, 0.18f, T * 0.8f);
    float kx = on ? 0.68f : 0.32f;
    if (filled)
        return cut(track, circle(kx, 0.5f, 0.13f));
    return unite({track, circle(kx, 0.5f, 0.11f)});
}

// (x, y) is the tip of the pointer, not its centre; the figure extends to the right and down from
// there.
shape pointer_arrow(float x, float y, float s)
{
    return polygon({x, y, x, y + 0.62f * s, x + 0.15f * s, y + 0.48f * s, x + 0.26f * s,
                    y + 0.72f * s, x + 0.36f * s, y + 0.67f * s, x + 0.25f * s, y + 0.44f * s,
                    x + 0.45f * s, y + 0.44f * s});
}

// The cup is the lower part of a circle, limited by a box whose top at cy - 0.2 meets the lower
// edge of the rim bar. The handles are rings centred on the ends of the rim, half hidden by the
// cup.
shape trophy(float cx, float cy)
{
    return unite({intersect(circle(cx, cy - 0.16f, 0.24f), box(cx, cy - 0.06f, 0.3f, 0.14f)),
                  box(cx, cy - 0.24f, 0.24f, 0.04f), ring(cx - 0.24f, cy - 0.1f, 0.08f, T * 0.7f),
                  ring(cx + 0.24f, cy - 0.1f, 0.08f, T * 0.7f),
                  segment(cx, cy + 0.08f, cx, cy + 0.22f, T * 1.2f),
                  box(cx, cy + 0.27f, 0.16f, 0.04f, 0.01f)});
}

shape globe(float cx, float cy, float r)
{
    return unite({ring(cx, cy, r, T), stroke_ellipse(cx, cy, r * 0.45f, r, T * 0.8f),
                  segment(cx - r, cy, cx + r, cy, T * 0.8f)});
}

// Fills the arm whose index is lit and outlines the other three; an index outside 0 to 3 leaves
// all four outlined.
shape dpad(int lit)
{
    // Arms in the order up, down, left, right.
    const float dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    std::vector<shape> parts = {box(0.5f, 0.5f, 0.11f, 0.11f)};
    for (int i = 0; i < 4; i++)
    {
        float x = 0.5f + dirs[i][0] * 0.22f, y = 0.5f + dirs[i][1] * 0.22f;
        // The longer half, 0.13, lies along the arm's own direction.
        float hw = dirs[i][0] ? 0.13f : 0.11f, hh = dirs[i][0] ? 0.11f : 0.13f;
        parts.push_back(i == lit ? box(x, y, hw, hh, 0.03f)
                                 : frame(x, y, hw - 0.02f, hh - 0.02f, 0.03f, T * 0.6f));
    }
    return unite(parts);
}

// Uses the same order as dpad: up, down, left, right.
shape buttons_diamond(int lit)
{
    const float pos[4][2] = {{0.5f, 0.24f}, {0.5f, 0.76f}, {0.24f, 0.5f}, {0.76f, 0.5f}};
    std::vector<shape> parts;
    for (int i = 0; i < 4; i++)
        parts.push_back(i == lit ? circle(pos[i][0], pos[i][1], 0.13f)
                                 : ring(pos[i][0], pos[i][1], 0.11f, T * 0.6f));
    return unite(parts);
}

// A negative dir draws a centred knob with an extra ring; 0 to 3 mean up, down, left and right.
// The value indexes dirs unchecked, so nothing above 3 may be passed.
shape stick(int dir)
{
    std::vector<shape> parts = {ring(0.5f, 0.5f, 0.34f, T * 0.7f)};
    if (dir < 0)
    {
        parts.push_back(circle(0.5f, 0.5f, 0.16f));
        parts.push_back(ring(0.5f, 0.5f, 0.24f, T * 0.5f));
        return unite(parts);
    }
    const float dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    float dx = dirs[dir][0], dy = dirs[dir][1];
    // The knob moves 0.06 away from the arrow. Its edge is then 0.07 from the centre on that side,
    // clear of the arrow's base at 0.16.
    parts.push_back(circle(0.5f - dx * 0.06f, 0.5f - dy * 0.06f, 0.13f));
    parts.push_back(arrow_head(0.5f + dx * 0.3f, 0.5f + dy * 0.3f, std::atan2(dy, dx), 0.14f));
    return unite(parts);
}

shape lightning(float cx, float cy, float s)
{
    return polygon({cx + 0.06f * s, cy - 0.4f * s, cx - 0.22f * s, cy + 0.06f * s, cx - 0.02f * s,
                    cy + 0.06f * s, cx - 0.1f * s, cy + 0.4f * s, cx + 0.22f * s, cy - 0.08f * s,
                    cx + 0.02f * s, cy - 0.08f * s});
}

// Eight rays, 45 degrees apart, that begin at 0.25 and so stand clear of the disc's edge at 0.16.
shape sun(float cx, float cy)
{
    std::vector<shape> parts = {circle(cx, cy, 0.16f)};
    for (int i = 0; i < 8; i++)
    {
        float a = i * pi / 4;
        parts.push_back(segment(cx + std::cos(a) * 0.25f, cy + std::sin(a) * 0.25f,
                                cx + std::cos(a) * 0.36f, cy + std::sin(a) * 0.36f, T * 0.8f));
    }
    return unite(parts);
}

shape grid4()
{
    return unite({box(0.32f, 0.32f, 0.13f, 0.13f, 0.03f), box(0.68f, 0.32f, 0.13f, 0.13f, 0.03f),
                  box(0.32f, 0.68f, 0.13f, 0.13f, 0.03f), box(0.68f, 0.68f, 0.13f, 0.13f, 0.03f)});
}

// The tail starts at y 0.6, inside the body that reaches down to 0.68, so the two join.
shape bubble()
{
    return unite(
        {box(0.5f, 0.44f, 0.36f, 0.24f, 0.08f), polygon({0.3f, 0.6f, 0.48f, 0.6f, 0.28f, 0.8f})});
}

// The box runs between the centres of the two ellipses, so half of each stands out as a curved top
// and bottom.
shape cylinder()
{
    return unite({ellipse(0.5f, 0.26f, 0.3f, 0.1f), box(0.5f, 0.5f, 0.3f, 0.24f),
                  ellipse(0.5f, 0.74f, 0.3f, 0.1f)});
}

shape database()
{
    shape bands = unite({stroke_ellipse(0.5f, 0.42f, 0.3f, 0.1f, T * 0.6f),
                         stroke_ellipse(0.5f, 0.58f, 0.3f, 0.1f, T * 0.6f)});
    // Spans y from 0.5 to 1.1, so the bands are cut out of the cylinder only below its middle.
    shape lower_half = box(0.5f, 0.8f, 0.4f, 0.3f);
    return cut(cylinder(), intersect(bands, lower_half));
}

// The teeth step 0.03 left and right of the centre by turns, from y 0.2 to 0.52, with the slider
// just below them. All of it is cut from the solid body.
shape zip()
{
    std::vector<shape> teeth;
    for (int i = 0; i < 5; i++)
        teeth.push_back(box(0.5f + (i % 2 ? 0.03f : -0.03f), 0.2f + i * 0.08f, 0.035f, 0.025f));
    return cut(box(0.5f, 0.5f, 0.3f, 0.36f, 0.04f),
               unite({unite(teeth), box(0.5f, 0.66f, 0.06f, 0.08f, 0.02f)}));
}

// The quarter pi turn to the left makes the pencil run from lower left to upper right, with its
// point at the lower left. The cut shortens the body to about 0.29 s from the centre and the round
// point begins at 0.32 s, which leaves a thin gap between them.
shape pencil(float cx, float cy, float s)
{
    shape body = turned_box(cx, cy, 0.34f * s, 0.08f * s, -pi / 4);
    float tx = cx - std::cos(pi / 4) * 0.44f * s, ty = cy + std::sin(pi / 4) * 0.44f * s;
    return unite(
        {cut(body, turned_box(cx - 0.26f * s, cy + 0.26f * s, 0.08f * s, 0.1f * s, -pi / 4)),
         circle(tx + 0.04f * s, ty - 0.04f * s, 0.06f * s)});
}

shape camera()
{
    // The inner cut makes a ring of the two circles. Removing that ring from the body leaves the
    // lens as a solid disc of radius 0.09 in a clear border.
    return cut(unite({box(0.5f, 0.55f, 0.36f, 0.24f, 0.05f), box(0.42f, 0.3f, 0.1f, 0.05f, 0.02f)}),
               cut(circle(0.5f, 0.56f, 0.16f), circle(0.5f, 0.56f, 0.09f)));
}

shape cartridge()
{
    shape body =
        cut(polygon({0.2f, 0.18f, 0.8f, 0.18f, 0.8f, 0.72f, 0.7f, 0.82f, 0.3f, 0.82f, 0.2f, 0.72f}),
            box(0.5f, 0.38f, 0.2f, 0.12f, 0.02f));
    return cut(body, lines(0.34f, 0.66f, 0.66f, 0.08f, 2, T * 0.5f));
}

// The frame is open on the right, and the arrow starts inside it and leaves through the opening.
shape exit_door()
{
    return unite({polyline({0.5f, 0.22f, 0.22f, 0.22f, 0.22f, 0.78f, 0.5f, 0.78f}, T),
                  arrow(0.4f, 0.5f, 0.84f, 0.5f)});
}

shape floppy()
{
    shape body = polygon({0.2f, 0.2f, 0.7f, 0.2f, 0.8f, 0.3f, 0.8f, 0.8f, 0.2f, 0.8f});
    return cut(body, unite({box(0.48f, 0.3f, 0.16f, 0.07f), box(0.5f, 0.62f, 0.2f, 0.12f, 0.02f)}));
}

shape eject()
{
    return unite(
        {polygon({0.5f, 0.2f, 0.8f, 0.55f, 0.2f, 0.55f}), box(0.5f, 0.72f, 0.3f, 0.06f, 0.02f)});
}

// One stroke without lifting the pen: from the upper left to the lower right, to the foot, up the
// spine, then to the upper right and down to the lower left.
shape bluetooth()
{
    return polyline(
        {0.32f, 0.34f, 0.66f, 0.64f, 0.5f, 0.8f, 0.5f, 0.2f, 0.66f, 0.36f, 0.32f, 0.66f}, T);
}

shape wifi()
{
    std::vector<shape> parts = {circle(0.5f, 0.76f, 0.06f)};
    for (int i = 0; i < 3; i++)
        parts.push_back(arc(0.5f, 0.76f, 0.18f + i * 0.14f, T * 0.9f, -pi * 0.75f, -pi * 0.25f));
    return unite(parts);
}

shape mouse_body()
{
    return unite({cut(frame(0.5f, 0.54f, 0.22f, 0.32f, 0.2f, T), box(0.5f, 0.36f, 0.02f, 0.1f)),
                  segment(0.5f, 0.24f, 0.5f, 0.42f, T * 0.8f),
                  segment(0.3f, 0.44f, 0.7f, 0.44f, T * 0.7f)});
}

shape gun()
{
    return polygon({0.16f, 0.3f, 0.84f, 0.3f, 0.84f, 0.46f, 0.46f, 0.46f, 0.42f, 0.8f, 0.24f, 0.8f,
                    0.28f, 0.46f, 0.16f, 0.46f});
}

// The trigger is tall and narrow, the bumper wide and low; both are solid so that with_letter can
// cut the label out.
shape shoulder(bool trigger)
{
    return trigger ? box(0.5f, 0.52f, 0.28f, 0.32f, 0.16f) : box(0.5f, 0.55f, 0.36f, 0.2f, 0.12f);
}

shape venn()
{
    return unite({ring(0.4f, 0.4f, 0.2f, T), ring(0.6f, 0.4f, 0.2f, T), ring(0.5f, 0.6f, 0.2f, T)});
}

// The outline passes through (0.5, 0.5) twice, which makes the waist, and returns to its first
// point to close the top.
shape hourglass()
{
    return unite({polyline({0.28f, 0.2f, 0.72f, 0.2f, 0.5f, 0.5f, 0.72f, 0.8f, 0.28f, 0.8f, 0.5f,
                            0.5f, 0.28f, 0.2f},
                           T),
                  polygon({0.36f, 0.74f, 0.64f, 0.74f, 0.5f, 0.58f})});
}

shape nodes()
{
    return unite({circle(0.26f, 0.62f, 0.12f), circle(0.74f, 0.38f, 0.12f),
                  segment(0.26f, 0.62f, 0.74f, 0.38f, T), ring(0.5f, 0.5f, 0.38f, T * 0.6f)});
}

// Only the positions follow r. The dot and the strokes keep their widths, so the mark looks
// heavier when drawn small.
shape info_mark(float cx, float cy, float r)
{
    return unite({ring(cx, cy, r, T), circle(cx, cy - r * 0.45f, T * 0.8f),
                  segment(cx, cy - r * 0.1f, cx, cy + r * 0.5f, T * 1.2f)});
}

shape minus(float cx, float cy, float r)
{
    return segment(cx - r, cy, cx + r, cy, T * 1.2f);
}

shape stacked_boxes()
{
    return unite(
        {frame(0.44f, 0.44f, 0.24f, 0.24f, 0.04f, T), box(0.58f, 0.58f, 0.24f, 0.24f, 0.04f)});
}

shape stopwatch()
{
    return unite({ring(0.5f, 0.56f, 0.28f, T), box(0.5f, 0.18f, 0.07f, 0.04f),
                  segment(0.5f, 0.56f, 0.62f, 0.42f, T)});
}

shape plug()
{
    return unite({box(0.5f, 0.5f, 0.22f, 0.16f, 0.05f), segment(0.4f, 0.2f, 0.4f, 0.34f, T),
                  segment(0.6f, 0.2f, 0.6f, 0.34f, T), segment(0.5f, 0.66f, 0.5f, 0.84f, T)});
}

// The arcs around pi repeat those around 0 on the left side.
shape antenna()
{
    return unite({circle(0.5f, 0.5f, 0.07f), arc(0.5f, 0.5f, 0.2f, T * 0.8f, -pi / 4, pi / 4),
                  arc(0.5f, 0.5f, 0.33f, T * 0.8f, -pi / 4, pi / 4),
                  arc(0.5f, 0.5f, 0.2f, T * 0.8f, pi * 0.75f, pi * 1.25f),
                  arc(0.5f, 0.5f, 0.33f, T * 0.8f, pi * 0.75f, pi * 1.25f)});
}

shape window_frame()
{
    return unite({frame(0.5f, 0.5f, 0.36f, 0.3f, 0.04f, T), box(0.5f, 0.28f, 0.36f, 0.08f)});
}

using painter = std::function<void(canvas &, const glyph_face &)>;

// Captures the shape by value, because the painter lives on in the table after the builders have
// returned. The font argument is there only to fit the common signature.
painter S(shape s)
{
    return [s](canvas &c, const glyph_face &) { c.paint(s, white); };
}

// A picture with a letter cut out of it, or added to it.
painter with_letter(shape s, const std::string &text, float cx, float cy, float h, bool knock_out)
{
    return [=](canvas &c, const glyph_face &bold)
    {
        // The picture has to be painted before the letter, since erasing can only take away what
        // is already on the canvas.
        c.paint(s, white);
        // Shapes use fractions of the canvas but text is placed in pixels, hence the scaling: a
        // height of 0.36 on a 64 pixel canvas asks for 23 pixels.
        std::vector<float> m = bold.text_mask(text, cx * c.width(), cy * c.height(), h * c.height(),
                                              c.width(), c.height());
        if (knock_out)
            c.erase_mask(m);
        else
            c.paint_mask(m, white);
    };
}

// A picture with a small badge in its lower right corner.
shape badged(shape base, shape badge)
{
    // The cleared circle keeps the badge from running into the picture. The badge is not moved
    // here: the caller draws it around (0.74, 0.74) and within 0.2 of it, so that a star of radius
    // 0.18 still has a margin of 0.02.
    shape spot = circle(0.74f, 0.74f, 0.2f);
    return unite({cut(base, spot), badge});
}

// The local static is filled by the first call, which the language guards against concurrent
// callers, and the returned reference stays valid from then on. Keys are complete file names,
// extension included.
const std::map<std::string, painter> &pictures()
{
    static const std::map<std::string, painter> table = []
    {
        std::map<std::string, painter> t;
        // Stores a copy of one painter under several names. A name used again replaces the earlier
        // picture without notice.
        auto add = [&t](std::initializer_list<const char *> names, painter p)
        {
            for (const char *n : names)
                t[n] = p;
        };
        // Both marks are already placed for badged() and take the plain stroke width, as their
        // wider defaults would clog them at this size.
        shape small_plus = plus(0.74f, 0.74f, 0.12f, T);
        shape small_check = check(0.74f, 0.76f, 0.45f, T);

        // Our mark: the initial cut out of a disc, in a ring.
        add({"quorvane.png"},
            with_letter(unite({circle(0.5f, 0.5f, 0.34f), ring(0.5f, 0.5f, 0.42f, T * 0.6f)}), "Q",
                        0.5f, 0.5f, 0.36f, true));
        add({"settings.png", "setting.png", "settings_tab_passive.png"}, S(gear(0.5f, 0.5f, 0.4f)));
        add({"subsetting.png"}, S(unite({ring(0.5f, 0.5f, 0.3f, T),
                                         polyline({0.44f, 0.36f, 0.58f, 0.5f, 0.44f, 0.64f}, T)})));
        add({"history.png"},
            S(unite({circular_arrow(0.5f, 0.5f, 0.34f, false), segment(0.5f, 0.5f, 0.5f, 0.3f, T),
                     segment(0.5f, 0.5f, 0.64f, 0.58f, T)})));
        add({"favorites.png"}, S(star(0.5f, 0.52f, 0.4f)));
        add({"favorites-content.png"}, S(badged(page(), star(0.74f, 0.74f, 0.18f))));
        add({"add-favorite.png", "add_to_favorites.png"},
            S(badged(star(0.44f, 0.46f, 0.36f), small_plus)));
        add({"musics.png"}, S(unite({note(0.38f, 0.52f, 0.9f), note(0.66f, 0.44f, 0.9f)})));
        add({"music.png"}, S(note(0.5f, 0.5f, 1.0f)));
        add({"netplay.png"}, S(nodes()));
        add({"menu_room.png", "main_tab_passive.png"}, S(house(0.5f, 0.54f)));
        add({"menu_room_lan.png"},
            S(unite({house(0.5f, 0.44f), segment(0.5f, 0.76f, 0.5f, 0.88f, T),
                     segment(0.2f, 0.88f, 0.8f, 0.88f, T)})));
        add({"menu_room_relay.png"}, S(unite({house(0.42f, 0.56f), waves(0.62f, 0.32f, 2)})));
        add({"images.png", "image.png"}, S(picture(0.5f, 0.5f, 0.38f, 0.3f)));
        add({"arrow.png", "back.png", "back_tab.png"}, S(arrow(0.8f, 0.5f, 0.18f, 0.5f, T * 1.2f)));
        add({"run.png", "resume.png", "resume_tab.png"}, S(play(0.52f, 0.5f, 0.3f)));
        add({"start_core.png"}, S(badged(chip(0.44f, 0.44f, 0.9f), play(0.76f, 0.74f, 0.14f))));
        add({"close.png"}, S(cross(0.5f, 0.5f, 0.26f)));
        add({"savestate.png", "save_state.png"}, S(tray_arrow(false)));
        add({"loadstate.png", "load_state.png"}, S(tray_arrow(true)));
        add({"undo.png", "undo_load_state.png", "undo_save_state.png"},
            S(circular_arrow(0.5f, 0.52f, 0.3f, false)));
        add({"reload.png", "restart.png"}, S(circular_arrow(0.5f, 0.52f, 0.3f, true)));
        add({"core-infos.png"},
            S(badged(chip(0.44f, 0.44f, 0.9f), info_mark(0.76f, 0.76f, 0.15f))));
        add({"bluetooth.png"}, S(bluetooth()));
        add({"wifi.png"}, S(wifi()));
        add({"core-options.png", "core_options.png"}, S(sliders(false)));
        add({"core-input-remapping-options.png"},
            S(unite({pad(0.5f, 0.4f, 0.9f), arrow(0.24f, 0.8f, 0.5f, 0.8f, T * 0.8f),
                     arrow(0.76f, 0.8f, 0.5f, 0.8f, T * 0.8f)})));
        add({"core-cheat-options.png", "core_cheat_options.png"},
            S(unite({segment(0.22f, 0.8f, 0.58f, 0.44f, T * 1.3f), star(0.66f, 0.34f, 0.2f)})));
        add({"core-disk-options.png"},
            S(badged(disc(0.44f, 0.44f, 0.34f), gear(0.76f, 0.76f, 0.15f))));
        add({"core-shader-options.png", "shaders.png"}, S(venn()));
        add({"achievement-list.png"},
            S(unite({trophy(0.42f, 0.46f), lines(0.72f, 0.86f, 0.3f, 0.16f, 3, T * 0.6f)})));
        add({"menu_achievements.png"}, S(trophy(0.5f, 0.5f)));
        add({"screenshot.png", "take_screenshot.png"}, S(camera()));
        add({"rename.png"}, S(pencil(0.5f, 0.5f, 1.0f)));
        add({"file.png"}, S(page()));
        add({"load_content.png"},
            S(badged(page(0.44f, 0.46f), arrow(0.74f, 0.9f, 0.74f, 0.58f, T))));
        add({"folder.png"}, S(folder()));
        // The arrow is a hole in the folder; joined on, it would vanish in the solid body.
        add({"parent_directory.png"}, S(cut(folder(), arrow(0.5f, 0.74f, 0.5f, 0.4f, T))));
        add({"zip.png", "archive.png"}, S(zip()));
        add({"movie.png", "video.png"}, S(film(0.5f, 0.5f)));
        add({"core.png", "cores.png"}, S(chip(0.5f, 0.5f, 1.0f)));
        add({"database.png"}, S(database()));
        add({"cursor.png"},
            S(unite({pointer_arrow(0.34f, 0.22f, 0.9f), ring(0.34f, 0.22f, 0.08f, T * 0.5f)})));
        add({"pointer.png"}, S(pointer_arrow(0.26f, 0.14f, 1.05f)));
        add({"on.png", "switch_on.png"}, S(toggle(true, true)));
        add({"off.png", "switch_off.png"}, S(toggle(false, false)));
        add({"switch_bg.png"}, S(box(0.5f, 0.5f, 0.38f, 0.14f, 0.14f)));
        add({"clock.png"}, S(clock(0.5f, 0.5f, 0.34f)));
        add({"battery-full.png", "battery_100.png"}, S(battery(1.0f, false)));
        add({"battery-charging.png", "battery_charging.png"}, S(battery(0.6f, true)));
        add({"battery-80.png", "battery_80.png"}, S(battery(0.8f, false)));
        add({"battery_90.png"}, S(battery(0.9f, false)));
        add({"battery-60.png", "battery_60.png"}, S(battery(0.6f, false)));
        add({"battery_50.png"}, S(battery(0.5f, false)));
        add({"battery-40.png"}, S(battery(0.4f, false)));
        add({"battery_30.png"}, S(battery(0.3f, false)));
        add({"battery-20.png", "battery_20.png"}, S(battery(0.2f, false)));
        // An empty battery with an exclamation mark, centred on 0.47 like the outline, not on the
        // middle of the canvas.
        add({"battery_critical.png"},
            S(unite({battery(0.0f, false), segment(0.47f, 0.38f, 0.47f, 0.52f, T),
                     circle(0.47f, 0.61f, T * 0.6f)})));
        add({"add.png"}, S(unite({ring(0.5f, 0.5f, 0.36f, T), plus(0.5f, 0.5f, 0.18f)})));
        add({"menu_add.png"}, S(plus(0.5f, 0.5f, 0.3f, T * 1.5f)));
        add({"key.png"}, S(frame(0.5f, 0.5f, 0.42f, 0.42f, 0.1f, T * 0.5f)));
        // The selected key of the on-screen keyboard: its white label must stay readable on it, so
        // a see-through face inside a solid edge.
        add({"key-hover.png"},
            [](canvas &c, const glyph_face &)
            {
                // The face goes down first and the edge over it, so the edge stays fully opaque
                // where they overlap.
                c.paint(box(0.5f, 0.5f, 0.44f, 0.44f, 0.1f), {1.0f, 1.0f, 1.0f, 0.3f});
                c.paint(frame(0.5f, 0.5f, 0.44f, 0.44f, 0.1f, T * 0.5f), white);
            });
        // Half sizes of 0.5 fill the canvas to its borders, with only the corners rounded off.
        add({"dialog-slice.png"}, S(box(0.5f, 0.5f, 0.5f, 0.5f, 0.12f)));
        add({"menu_audio.png"}, S(unite({speaker(0.42f, 0.5f), waves(0.46f, 0.5f, 3)})));
        add({"menu_volume_mute.png"}, S(unite({speaker(0.36f, 0.5f), cross(0.7f, 0.5f, 0.1f, T)})));
        add({"menu_volume_min.png"}, S(unite({speaker(0.42f, 0.5f), waves(0.46f, 0.5f, 1)})));
        add({"menu_volume_med.png"}, S(unite({speaker(0.42f, 0.5f), waves(0.46f, 0.5f, 2)})));
        add({"menu_volume_max.png"}, S(unite({speaker(0.42f, 0.5f), waves(0.46f, 0.5f, 3)})));
        add({"menu_exit.png", "quit.png"}, S(exit_door()));
        add({"menu_frameskip.png"}, S(unite({play(0.34f, 0.5f, 0.22f), play(0.66f, 0.5f, 0.22f)})));
        add({"menu_rewind.png"}, S(unite({polygon({0.5f, 0.28f, 0.5f, 0.72f, 0.18f, 0.5f}),
                                          polygon({0.82f, 0.28f, 0.82f, 0.72f, 0.5f, 0.5f})})));
        add({"menu_info.png", "information.png"}, S(info_mark(0.5f, 0.5f, 0.36f)));
        add({"menu_help.png", "help.png"},
            with_letter(ring(0.5f, 0.5f, 0.36f, T), "?", 0.5f, 0.5f, 0.36f, false));
        add({"menu_network.png"}, S(globe(0.5f, 0.5f, 0.36f)));
        add({"menu_power.png", "menu_shutdown.png"}, S(power(0.5f, 0.54f, 0.3f)));
        add({"menu_saving.png"}, S(floppy()));
        add({"menu_updater.png", "update.png"},
            S(unite({ring(0.5f, 0.5f, 0.36f, T), arrow(0.5f, 0.26f, 0.5f, 0.72f)})));
        add({"menu_video.png"}, S(monitor(0.5f, 0.5f)));
        add({"menu_record.png"}, S(unite({ring(0.5f, 0.5f, 0.36f, T), circle(0.5f, 0.5f, 0.2f)})));
        add({"Vantric - Pad.png", "controls.png"}, S(pad(0.5f, 0.5f, 1.0f)));
        add({"input_BIND_ALL.png"},
            S(unite({pad(0.5f, 0.38f, 0.9f), lines(0.24f, 0.76f, 0.7f, 0.12f, 2, T * 0.7f)})));
        add({"menu_mixer.png"}, S(sliders(true)));
        add({"add_to_mixer.png"}, S(badged(sliders(true), small_plus)));
        add({"menu_log.png"}, S(unite({page(), lines(0.34f, 0.64f, 0.36f, 0.14f, 3, T * 0.6f)})));
        add({"menu_osd.png"},
            S(unite({monitor(0.5f, 0.5f), lines(0.28f, 0.52f, 0.36f, 0.1f, 2, T * 0.6f)})));
        add({"menu_ui.png"}, S(window_frame()));
        add({"menu_user.png"}, S(person(0.5f, 0.5f, 1.0f)));
        add({"menu_privacy.png"}, S(lock(0.5f, 0.5f)));
        add({"menu_latency.png"}, S(stopwatch()));
        add({"menu_drivers.png"}, S(plug()));
        add({"menu_playlist.png", "playlist.png", "playlists_tab_passive.png"},
            S(unite({lines(0.2f, 0.56f, 0.3f, 0.18f, 3), note(0.72f, 0.56f, 0.6f)})));
        add({"menu_quickmenu.png", "quickmenu.png"}, S(grid4()));
        add({"switch_view.png"},
            S(unite({box(0.3f, 0.5f, 0.12f, 0.26f, 0.03f), lines(0.52f, 0.82f, 0.3f, 0.2f, 3)})));
        add({"menu_overlay.png"}, S(unite({frame(0.42f, 0.42f, 0.24f, 0.24f, 0.04f, T),
                                           frame(0.58f, 0.58f, 0.24f, 0.24f, 0.04f, T)})));
        add({"menu_override.png"},
            S(badged(frame(0.44f, 0.44f, 0.28f, 0.28f, 0.04f, T), pencil(0.74f, 0.74f, 0.4f))));
        add({"menu_notifications.png"}, S(bubble()));
        add({"menu_stream.png"}, S(antenna()));
        // The numbers below are the direction indexes that dpad, stick and buttons_diamond share,
        // so a change of order in one of them swaps its icons here.
        add({"input_DPAD-U.png"}, S(dpad(0)));
        add({"input_DPAD-D.png"}, S(dpad(1)));
        add({"input_DPAD-L.png"}, S(dpad(2)));
        add({"input_DPAD-R.png"}, S(dpad(3)));
        add({"input_STCK-U.png"}, S(stick(0)));
        add({"input_STCK-D.png"}, S(stick(1)));
        add({"input_STCK-L.png"}, S(stick(2)));
        add({"input_STCK-R.png"}, S(stick(3)));
        add({"input_STCK-P.png"}, S(stick(-1)));
        add({"input_BTN-U.png"}, S(buttons_diamond(0)));
        add({"input_BTN-D.png"}, S(buttons_diamond(1)));
        add({"input_BTN-L.png"}, S(buttons_diamond(2)));
        add({"input_BTN-R.png"}, S(buttons_diamond(3)));
        add({"input_SELECT.png"}, S(frame(0.5f, 0.5f, 0.3f, 0.12f, 0.12f, T)));
        add({"input_START.png"},
            S(cut(box(0.5f, 0.5f, 0.32f, 0.14f, 0.14f), play(0.52f, 0.5f, 0.08f))));
        add({"input_LB.png"}, with_letter(shoulder(false), "L", 0.5f, 0.55f, 0.2f, true));
        add({"input_RB.png"}, with_letter(shoulder(false), "R", 0.5f, 0.55f, 0.2f, true));
        add({"input_LT.png"}, with_letter(shoulder(true), "L2", 0.5f, 0.54f, 0.2f, true));
        add({"input_RT.png"}, with_letter(shoulder(true), "R2", 0.5f, 0.54f, 0.2f, true));
        add({"input_ADC.png"},
            S(unite({ring(0.5f, 0.5f, 0.34f, T * 0.7f), circle(0.5f, 0.5f, 0.12f),
                     arrow_head(0.5f, 0.18f, -pi / 2, 0.1f), arrow_head(0.5f, 0.82f, pi / 2, 0.1f),
                     arrow_head(0.18f, 0.5f, pi, 0.1f), arrow_head(0.82f, 0.5f, 0, 0.1f)})));
        add({"input_MOUSE.png"}, S(mouse_body()));
        add({"input_LGUN.png"}, S(gun()));
        add({"input_TURBO.png"}, S(lightning(0.5f, 0.5f, 1.0f)));
        add({"menu_check.png"}, S(check(0.5f, 0.5f, 1.0f)));
        add({"menu_brightness.png"}, S(sun(0.5f, 0.5f)));
        add({"menu_pause.png"}, S(unite({box(0.38f, 0.5f, 0.07f, 0.26f, 0.02f),
                                         box(0.62f, 0.5f, 0.07f, 0.26f, 0.02f)})));
        add({"menu_hourglass.png"}, S(hourglass()));
        add({"default.png"}, S(cartridge()));
        add({"default-content.png"}, S(cut(box(0.5f, 0.5f, 0.3f, 0.36f, 0.05f),
                                           lines(0.32f, 0.68f, 0.34f, 0.14f, 3, T * 0.6f))));
        add({"menu_apply_toggle.png"}, S(badged(toggle(true, true), small_check)));
        add({"menu_apply_cog.png", "configurations.png"},
            S(badged(gear(0.44f, 0.44f, 0.34f), small_check)));
        add({"disc.png", "disk.png"}, S(disc(0.5f, 0.5f, 0.38f)));
        add({"eject.png"}, S(eject()));
        // A single line, so the step of 0 has no effect.
        add({"scan.png"}, S(unite({magnifier(0.42f, 0.42f, 0.18f),
                                   lines(0.16f, 0.36f, 0.8f, 0.0f, 1, T * 0.6f)})));
        add({"search.png"}, S(magnifier(0.42f, 0.42f, 0.2f)));
        add({"remove.png"}, S(unite({ring(0.5f, 0.5f, 0.36f, T), minus(0.5f, 0.5f, 0.18f)})));
        add({"state_slot.png"}, S(stacked_boxes()));
        add({"history_tab.png"}, S(clock(0.5f, 0.5f, 0.34f)));
        // Playlist icons of the system whose database the core names.
        add({"Nintendo - Nintendo 64.png"}, S(cartridge()));
        add({"Nintendo - Nintendo 64-content.png"}, S(badged(page(), cartridge())));
        return t;
    }();
    return table;
}

} // namespace

// Needs the exact file name, so an entry of sidebar_tabs must get its ".png" back first. For an
// unknown name it returns false and leaves the canvas untouched.
bool draw_icon(const std::string &file, canvas &c, const glyph_face &bold)
{
    auto it = pictures().find(file);
    if (it == pictures().end())
        return false;
    it->second(c, bold);
    return true;
}

} // namespace assets
