// RDP triangles on the GL back end against the RDP's own rules: the pixels a triangle's edges
// cover (at the N64's resolution and at larger outputs), the two pixels of a fill word, the shade
// planes stepped at each pixel and their nine-bit integer part, and the depth test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rdp_rules_fixture.h"

namespace
{

using namespace rdprules;

struct TriangleCase
{
    const char *what;
    bool fill; // fill mode, else one-cycle with the primitive colour
    Triangle t;
    // The span the RDP draws on a line (empty when x1 <= x0).
    std::function<Span(s32 y)> span;
};

// In one- and two-cycle mode the RDP draws a pixel when the sample at its upper-left corner lies
// on the triangle: on the line's first quarter, at or right of the left edge and left of the right
// edge. The edges' x are taken to an eighth of a pixel with a sticky lowest bit set by any
// fraction below a quarter, so the sample is compared with the edge's exact x: an edge a
// sixteenth past a column lies past its corner. In fill mode it fills every pixel that some
// quarter line of the triangle reaches, from the left edge's pixel to the right edge's.
const TriangleCase kTriangles[] = {
    {"left major, right edge one pixel a line",
     false,
     {true, 40, 80, 80, {40, 0}, {40, 1}, {40, 1}},
     [](s32 y) {
         return Span{40, 40 + (y - 40)};
     }},
    {"right major, left edge one pixel a line",
     false,
     {false, 40, 80, 80, {120, 0}, {120, -1}, {120, -1}},
     [](s32 y) {
         return Span{120 - (y - 40), 120};
     }},
    {"fill mode: the right edge's pixel and the last line's",
     true,
     {true, 40, 80, 80, {40, 0}, {40, 1}, {40, 1}},
     [](s32 y) {
         return Span{40, 41 + (y - 40)};
     }},
    // The first line's first quarter lies above yh: one-cycle mode leaves the line out.
    {"top half a line down",
     false,
     {true, 40.5, 60, 60, {40, 0}, {40, 0.5}, {40, 0.5}},
     [](s32 y) {
         return y == 40 ? Span{0, 0} : Span{40, 40 + (y - 40 + 1) / 2};
     }},
    {"fill mode: top half a line down",
     true,
     {true, 40.5, 60, 60, {40, 0}, {40, 0.5}, {40, 0.5}},
     [](s32 y) {
         return Span{40, 41 + (y - 40) / 2};
     }},
    // Edges a sixteenth past a column lie past its corner: the left one leaves the column out,
    // the right one takes it in.
    {"edges at a sixteenth",
     false,
     {true, 30, 40, 40, {38.0625, 0}, {42.0625, 0}, {42.0625, 0}},
     [](s32) {
         return Span{39, 43};
     }},
    {"edges on a column",
     false,
     {true, 30, 40, 40, {38, 0}, {42, 0}, {42, 0}},
     [](s32) {
         return Span{38, 42};
     }},
    {"edges a little before a column",
     false,
     {true, 30, 40, 40, {37.97, 0}, {41.97, 0}, {41.97, 0}},
     [](s32) {
         return Span{38, 42};
     }},
    // Slanted edges from fractional vertices, the minor edge turning at a fractional line: on
    // each line the edges' x at its first quarter line against the corners.
    {"slanted edges from fractional vertices",
     false,
     {true, 50.25, 70.5, 90.75, {60.3, -0.45}, {60.3, 0.8}, {76.7, -0.35}},
     [](s32 y) {
         return cornerSpan({true, 50.25, 70.5, 90.75, {60.3, -0.45}, {60.3, 0.8}, {76.7, -0.35}},
                           y);
     }},
    {"right major, slanted edges from fractional vertices",
     false,
     {false, 100.5, 112.75, 130.25, {130.6, 0.1875}, {130.6, -1.3}, {114.65, 0.55}},
     [](s32 y)
     {
         return cornerSpan(
             {false, 100.5, 112.75, 130.25, {130.6, 0.1875}, {130.6, -1.3}, {114.65, 0.55}}, y);
     }},
    // A left edge at x .45 covers the centre of pixel x but not its corner.
    {"left edge before the centre",
     false,
     {true, 30, 40, 40, {38.45, 0}, {42.55, 0}, {42.55, 0}},
     [](s32) {
         return Span{39, 43};
     }},
    // The minor edge changes at ym from M to L: a triangle with its middle vertex on the right.
    {"minor edge from M to L",
     false,
     {true, 100, 120, 140, {100, 0}, {100, 1}, {120, -1}},
     [](s32 y) {
         return y < 120 ? Span{100, 100 + (y - 100)} : Span{100, 120 - (y - 120)};
     }},
    // A flag that puts H on the wrong side gives no span: the RDP draws nothing.
    {"major flag against the edges",
     false,
     {false, 40, 80, 80, {40, 0}, {40, 1}, {40, 1}},
     [](s32) {
         return Span{0, 0};
     }},
};

void PrintTo(const TriangleCase &c, std::ostream *os)
{
    *os << c.what;
}

class TriangleEdges : public RdpRules, public ::testing::WithParamInterface<TriangleCase>
{
};

TEST_P(TriangleEdges, CoverThePixelsTheRdpDraws)
{
    const TriangleCase &c = GetParam();
    std::vector<Command> list = clearList();
    const u16 pixel = 0xFFC1; // yellow
    if (c.fill)
    {
        append(list, {rdp::setOtherMode(harness::kFill, 0),
                      rdp::setFillColor((u32(pixel) << 16) | pixel)});
    }
    else
    {
        append(list, {rdp::setOtherMode(harness::kOneCycle, 0),
                      rdp::setCombine(kPrimBothCycles),
                      {0xFA000000u, 0xFFFF00FFu}});
    }
    append(list, fillTriangle(c.t));
    draw(list);
    const Screen screen(320, 240);
    const s32 yTop = static_cast<s32>(c.t.yh) - 2, yBottom = static_cast<s32>(c.t.yl) + 2;
    expectPicture(screen, 20, yTop, 160, yBottom,
                  [&](s32 x, s32 y)
                  {
                      const bool lineIn =
                          y >= static_cast<s32>(std::floor(c.t.yh)) && y < std::ceil(c.t.yl);
                      const Span s = c.span(y);
                      return lineIn && x >= s.x0 && x < s.x1 ? rgb5551(pixel) : 0u;
                  });
}

INSTANTIATE_TEST_SUITE_P(Rules, TriangleEdges, ::testing::ValuesIn(kTriangles),
                         harness::caseName<TriangleCase>);

// Rectangles are walked as triangles are: in one and two cycles a line is drawn where its first
// quarter line lies within the rectangle's quarter-line span (uly <= 4 y < lry) and a pixel where
// its corner lies within the columns (ulx <= x < lrx), so a rectangle thinner than a pixel is drawn
// only where it reaches the next line's first quarter. Fill mode (and copy mode) draws every line
// that a quarter line of the rectangle reaches, from ulx's pixel to lrx's. Here rectangles 8 pixels
// wide and 1-3 quarter lines high, each one's top a quarter line below the one before, their left
// edges on a pixel or 1-2 quarters past it.
struct ThinRectCase
{
    const char *what;
    u32 cycle;    // harness::kOneCycle, kTwoCycle or kFill
    bool texture; // a texture rectangle (of the primitive colour), else a fill rectangle
};

const ThinRectCase kThinRects[] = {
    {"one-cycle fill rectangles", harness::kOneCycle, false},
    {"two-cycle fill rectangles", harness::kTwoCycle, false},
    {"one-cycle texture rectangles", harness::kOneCycle, true},
    {"fill mode", harness::kFill, false},
};

void PrintTo(const ThinRectCase &c, std::ostream *os)
{
    *os << c.what;
}

class ThinRectangles : public RdpRules, public ::testing::WithParamInterface<ThinRectCase>
{
};

TEST_P(ThinRectangles, ReachTheLinesWhoseFirstQuarterTheyCover)
{
    const ThinRectCase &c = GetParam();
    const bool fill = c.cycle == harness::kFill;
    const u16 pixel = 0xFFC1; // yellow
    std::vector<Command> list = clearList();
    if (fill)
    {
        append(list, {rdp::setOtherMode(harness::kFill, 0),
                      rdp::setFillColor((u32(pixel) << 16) | pixel)});
    }
    else
    {
        append(list, {rdp::setOtherMode(c.cycle, 0),
                      rdp::setCombine(kPrimBothCycles),
                      {0xFA000000u, 0xFFFF00FFu}});
    }
    constexpr u32 kRects = 12;
    // Rectangle n of height h (quarter lines): from quarter column 4 x + n % 3, 32 quarters wide,
    // top quarter line 4 y + n.
    const auto left = [](u32 n) { return 20 + 10 * static_cast<s32>(n); };
    const auto band = [](u32 h) { return 40 + 12 * static_cast<s32>(h); };
    for (u32 h = 1; h <= 3; ++h)
    {
        for (u32 n = 0; n < kRects; ++n)
        {
            const u32 x0 = static_cast<u32>(left(n)) * 4 + n % 3, x1 = x0 + 32;
            const u32 y0 = static_cast<u32>(band(h)) * 4 + n, y1 = y0 + h;
            if (c.texture)
            {
                append(list, texRect(false, 0, x0 / 4.0, y0 / 4.0, x1 / 4.0, y1 / 4.0, 0, 0, 1, 1));
            }
            else
            {
                list.push_back({0xF6000000u | (x1 << 12) | y1, (x0 << 12) | y0});
            }
        }
    }
    draw(list);
    expectPicture(Screen(320, 240), 16, band(1) - 2, left(kRects) + 2, band(3) + 8,
                  [&](s32 x, s32 y)
                  {
                      for (u32 h = 1; h <= 3; ++h)
                      {
                          for (u32 n = 0; n < kRects; ++n)
                          {
                              const s32 top = band(h) * 4 + static_cast<s32>(n);
                              const s32 bottom = top + static_cast<s32>(h);
                              const bool line = fill ? y >= top / 4 && y <= bottom / 4
                                                     : 4 * y >= top && 4 * y < bottom;
                              const s32 x0 = left(n) + (!fill && n % 3 != 0 ? 1 : 0);
                              const s32 x1 = left(n) + (fill || n % 3 != 0 ? 9 : 8);
                              if (line && x >= x0 && x < x1)
                              {
                                  return rgb5551(pixel);
                              }
                          }
                      }
                      return 0u;
                  });
}

INSTANTIATE_TEST_SUITE_P(Rules, ThinRectangles, ::testing::ValuesIn(kThinRects),
                         harness::caseName<ThinRectCase>);

// A fill word of two different pixels: fill-mode triangles alternate them by column as fill
// rectangles do, the high half on even columns.
TEST_F(RdpRules, FillTriangleAlternatesTheTwoPixelsOfTheFillWord)
{
    const Triangle t{true, 40, 80, 80, {41, 0}, {41, 1}, {41, 1}};
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(0xFFC1F801u)});
    append(list, fillTriangle(t));
    draw(list);
    expectPicture(Screen(320, 240), 30, 38, 130, 82,
                  [](s32 x, s32 y)
                  {
                      const bool in = y >= 40 && y < 80 && x >= 41 && x <= 41 + (y - 40);
                      return in ? ((x & 1) == 0 ? 0xFFFF00u : 0xFF0000u) : 0u;
                  });
}

// Thousands of small fill triangles in one list go out as one draw whose vertices outgrow the
// buffer the drawer made for an earlier small draw: every one of them is drawn, each in its own
// fill colour.
TEST_F(RdpRules, ADrawLargerThanTheFirstVertexBufferIsDrawnWhole)
{
    constexpr s32 kCell = 5; // each triangle in a cell of 5 x 5 pixels, 4 lines tall
    const auto colour = [](s32 cx, s32 cy)
    {
        const u32 n = static_cast<u32>(cx * 7 + cy * 3) % 31 + 1;
        return static_cast<u16>((n << 11) | ((31 - n) << 6) | (((n * 5) & 0x1F) << 1) | 1);
    };
    // A small draw first: the drawer's buffers are made for it, and must then grow.
    std::vector<Command> first = clearList();
    append(first, {rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(0xFFFFFFFFu)});
    append(first, fillTriangle({true, 10, 14, 14, {10, 0}, {10, 1}, {10, 1}}));
    draw(first);
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(harness::kFill, 0)});
    for (s32 cy = 0; cy < 240 / kCell; ++cy)
    {
        for (s32 cx = 0; cx < 320 / kCell; ++cx)
        {
            const u16 pixel = colour(cx, cy);
            const double x = cx * kCell, y = cy * kCell;
            append(list, {rdp::setFillColor((u32(pixel) << 16) | pixel)});
            append(list, fillTriangle({true, y, y + 4, y + 4, {x, 0}, {x, 1}, {x, 1}}));
        }
    }
    draw(list);
    // The screen shows the picture's first 237 lines.
    expectPicture(Screen(320, 240), 0, 0, 319, 236,
                  [&](s32 x, s32 y)
                  {
                      const s32 dx = x % kCell, dy = y % kCell;
                      const bool in = dy < 4 && dx <= dy;
                      return in ? rgb5551(colour(x / kCell, y / kCell)) : 0u;
                  });
}

// A shaded triangle over the cleared picture, in one cycle with the combiner passing the shade.
std::vector<Command> shadeList(const Triangle &t, const Plane (&colour)[4],
                               std::optional<double> slopeH = std::nullopt)
{
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(harness::kOneCycle, 0), rdp::setCombine(kShadeInSecondCycle)});
    append(list, shadeTriangle(t, colour, slopeH));
    return list;
}

// Shade in one-cycle mode: the colour at each pixel is the shade planes' value at its corner, and
// the pixels are the edges' (the combiner reads the second cycle's inputs in one-cycle mode).
TEST_F(RdpRules, ShadedTriangleTakesThePlanesAtEachPixel)
{
    // H vertical at x 60 from line 60 to 100, the right edge one pixel a line.
    const Triangle t{true, 60, 100, 100, {60, 0}, {60, 1}, {60, 1}};
    const Plane colour[4] = {{64, 2, 0}, {40, 0, 4}, {200, -1, 0}, {255, 0, 0}};
    draw(shadeList(t, colour));
    expectPicture(
        Screen(320, 240), 50, 58, 110, 102,
        [](s32 x, s32 y)
        {
            if (y < 60 || y >= 100 || x < 60 || x >= 60 + (y - 60))
            {
                return 0u;
            }
            const u32 red = 64 + 2 * (x - 60), green = 40 + 4 * (y - 60), blue = 200 - (x - 60);
            return (red << 16) | (green << 8) | blue;
        },
        0);
}

// Overlapping triangles, each after a Set Primitive Colour of its own, show each colour where the
// RDP draws it whether the triangles share a draw or not: a draw that goes on across the new
// colour gives the pixels of one closed before it, and a colour whose LOD fraction changes
// closes the draw. Small triangles share one draw (large ones draw their inner parts apart).
struct PrimColourRun
{
    const char *what;
    u32 cycle;       // harness::kOneCycle or kTwoCycle
    double size;     // lines of each triangle (and its width at the bottom)
    bool changeLod;  // each colour command gives another LOD fraction
    bool sharesDraw; // the triangles are drawn in fewer draws than one after each colour
};

void PrintTo(const PrimColourRun &c, std::ostream *os)
{
    *os << c.what;
}

class PrimColourRuns : public RdpRules, public ::testing::WithParamInterface<PrimColourRun>
{
};

TEST_P(PrimColourRuns, ShowEachTrianglesColourAsSeparateDrawsDo)
{
    const PrimColourRun &c = GetParam();
    const u32 colours[3] = {0xC8213AFFu, 0x1F9D57FFu, 0x6B0CE3FFu};
    // Each triangle starts 15 pixels right of and 5 lines below the one before.
    const auto list = [&](bool apart)
    {
        std::vector<Command> l = clearList();
        append(l, {rdp::setOtherMode(c.cycle, 0), rdp::setCombine(kPrimBothCycles)});
        for (u32 i = 0; i < 3; ++i)
        {
            if (apart)
            {
                l.push_back(rdp::setOtherMode(c.cycle, 0));
            }
            const u32 lod = c.changeLod ? 0x40 + 0x20 * i : 0x40;
            l.emplace_back(0xFA000000u | lod, colours[i]);
            const double x = 60 + 15 * i, y = 40 + 5 * i;
            append(l, fillTriangle({true, y, y + c.size, y + c.size, {x, 0}, {x, 1}, {x, 1}}));
        }
        return l;
    };
    const auto run = [&](bool apart, std::vector<u32> *pixels)
    {
        const u32 before = drawer().screenSpaceDraws();
        draw(list(apart));
        const Screen screen(320, 240);
        for (u32 y = 0; y < 240; ++y)
        {
            for (u32 x = 0; x < 320; ++x)
            {
                pixels->push_back(screen.at(x, y));
            }
        }
        return drawer().screenSpaceDraws() - before;
    };
    std::vector<u32> together, apart;
    const u32 drawsTogether = run(false, &together);
    const u32 drawsApart = run(true, &apart);
    ASSERT_EQ(together.size(), apart.size());
    u32 differ = 0;
    for (size_t i = 0; i < together.size(); ++i)
    {
        if (together[i] != apart[i] && ++differ <= 6)
        {
            ADD_FAILURE() << "pixel " << i % 320 << ", " << i / 320 << ": " << std::hex
                          << together[i] << " in one draw, " << apart[i] << " apart";
        }
    }
    EXPECT_EQ(differ, 0u);
    if (c.sharesDraw)
    {
        EXPECT_EQ(drawsTogether + 2, drawsApart);
    }
    else
    {
        EXPECT_EQ(drawsTogether, drawsApart);
    }
    // Line 65: the first triangle from column 60 to 85, the second from 75 to 95 over it, the
    // third from 90 to 105 over that.
    const Screen screen(320, 240);
    for (const auto &[from, to, colour] : {std::tuple<s32, s32, u32>{62, 73, colours[0]},
                                           {77, 88, colours[1]},
                                           {92, 103, colours[2]}})
    {
        expectPicture(
            screen, from, 65, to, 65, [&](s32, s32) { return colour >> 8; }, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, PrimColourRuns,
    ::testing::Values(
        PrimColourRun{"small, one cycle", harness::kOneCycle, 28, false, true},
        PrimColourRun{"small, two cycles", harness::kTwoCycle, 28, false, true},
        PrimColourRun{"small, LOD fraction changes", harness::kOneCycle, 28, true, false},
        PrimColourRun{"large, inner parts apart", harness::kOneCycle, 90, false, false}),
    harness::caseName<PrimColourRun>);

// Depth: two triangles shaped as bands over the cleared picture and depth buffer, red in rows
// 40-79 and columns 40-119, then green in rows 60-99 and columns 80-159, each with its depth
// planes. Where they overlap, the first stays where firstStays says.
class DepthPairs : public RdpRules
{
protected:
    void expectPair(const Plane &za, const Plane &zb,
                    const std::function<bool(s32, s32)> &firstStays)
    {
        const Plane red[4] = {{255, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 0, 0}};
        const Plane green[4] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 0}, {255, 0, 0}};
        std::vector<Command> list = depthClearList();
        append(list, clearList());
        append(list, {rdp::setZImg(kDepth), rdp::setOtherMode(harness::kOneCycle, 0x30),
                      rdp::setCombine(kShadeInSecondCycle)});
        append(list, shadeZTriangle(a, red, za));
        append(list, shadeZTriangle(b, green, zb));
        draw(list);
        expectPicture(Screen(320, 240), 30, 30, 170, 110,
                      [&](s32 x, s32 y)
                      {
                          const bool inA = y >= 40 && y < 80 && x >= 40 && x < 120;
                          const bool inB = y >= 60 && y < 100 && x >= 80 && x < 160;
                          if (inA && (!inB || firstStays(x, y)))
                          {
                              return 0xFF0000u;
                          }
                          return inB ? 0x00FF00u : 0u;
                      });
    }

    const Triangle a{true, 40, 80, 80, {40, 0}, {120, 0}, {120, 0}};
    const Triangle b{true, 60, 100, 100, {80, 0}, {160, 0}, {160, 0}};
};

// The first with a depth that grows along x, the second flat in depth: the nearer one shows, the
// first up to the column where its depth passes the second's, at the pixels' corners.
TEST_F(DepthPairs, KeepTheNearerTriangle)
{
    // The first's depth 0x2000 at column 40, 0x80 more a column; the second's 0x3820: the first
    // is nearer up to column 88, whose corner lies 0x20 nearer and whose centre 0x20 farther.
    expectPair({0x2000, 0x80, 0}, {0x3820, 0, 0}, [](s32 x, s32) { return x <= 88; });
}

// The depth the RDP compares is the 18 bits of its fixed-point z from bit 13, stepped as its other
// planes: where the second triangle's z lies beyond the first's by less than those bits hold,
// the two are equal and the first (drawn before, compared "less") stays.
TEST_F(DepthPairs, CompareTheFixedPointDepth)
{
    // The first's depth climbs 0.3125 a column and 0.0390625 a line; the second's lies a
    // thousandth beyond 0x2010, which its 18 bits hold as 0x2010.
    const Plane za{0x2000 + 0.05, 0.3125, 0.0390625}, zb{0x2000 + 16.001, 0, 0};
    const auto depth = [](const Triangle &t, const Plane &z, s32 x, s32 y)
    { return std::max<s64>(rdpPlaneValue(t, z, 1.0, x, y), 0) >> 13; };
    expectPair(za, zb, [&](s32 x, s32 y) { return depth(b, zb, x, y) >= depth(a, za, x, y); });
}

// At twice the resolution each N64 pixel is four samples, each taken by the same rule at its own
// corner, the edges to an eighth of a pixel: the right edge of one pixel a line steps every screen
// row (whole N64 pixels drawn twice as large would step every second row), and a left edge at
// x 40.2 (40.125) leaves out the sample at 40.0 whose screen pixel's centre it covers.
class RdpRulesAtTwiceTheResolution : public RdpRules
{
protected:
    explicit RdpRulesAtTwiceTheResolution(unsigned n = 2) : RdpRules(320 * n, 240 * n) {}

    // Each of kHuggedTriangles over the cleared picture at n samples a pixel, every screen pixel
    // around it against the samples the RDP's corner rule covers.
    void expectHuggedTriangles(s32 n);
};

TEST_F(RdpRulesAtTwiceTheResolution, TriangleEdgesFollowTheScreensRows)
{
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 2.0f);
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(harness::kOneCycle, 0),
                  rdp::setCombine(kPrimBothCycles),
                  {0xFA000000u, 0xFFFF00FFu}});
    append(list, fillTriangle({true, 40, 80, 80, {40.2, 0}, {40.2, 1}, {40.2, 1}}));
    draw(list);
    // Screen row Y is N64 line Y / 2 at its top or half way down; the right edge lies at
    // Y / 2 + 0.125, the left one at 40.125.
    expectPicture(Screen(640, 480), 60, 70, 180, 170,
                  [](s32 x, s32 y)
                  { return y >= 80 && y < 160 && x >= 81 && x <= y ? 0xFFFF00u : 0u; });
}

// Triangles without shade, texture or depth are drawn in primitives that hug their edges: at
// twice the resolution every screen pixel whose sample lies on the triangle is drawn and no
// other, whatever the edges' slopes (steep and shallow, rising and falling) and fractions.
const Triangle kHuggedTriangles[] = {
    {true, 40.25, 52.5, 75.75, {60.3, -0.45}, {60.3, 2.7}, {93.15, -2.1}},
    {false, 30.5, 31.25, 90.5, {150.7, -0.03}, {150.7, -9.5}, {143.58, 0.06}},
    {true, 60, 100, 100, {40.9, 0.0625}, {40.9, 0.2}, {40.9, 0.2}},
    {false, 20.75, 70.5, 110.25, {130.1, 0.3}, {130.1, -0.7}, {95.25, 1.5}},
    {true, 80.5, 80.75, 81.5, {70.2, -40.0}, {70.2, 60.0}, {85.2, -20.0}},
};

void RdpRulesAtTwiceTheResolution::expectHuggedTriangles(s32 n)
{
    for (const Triangle &t : kHuggedTriangles)
    {
        SCOPED_TRACE(testing::Message() << "triangle from line " << t.yh << " to " << t.yl);
        std::vector<Command> list = clearList();
        append(list, {rdp::setOtherMode(harness::kOneCycle, 0),
                      rdp::setCombine(kPrimBothCycles),
                      {0xFA000000u, 0xFFFF00FFu}});
        append(list, fillTriangle(t));
        draw(list);
        const s32 yTop = n * static_cast<s32>(t.yh) - 2 * n,
                  yBottom = n * static_cast<s32>(t.yl) + 2 * n;
        expectPicture(Screen(320 * n, 240 * n), 10 * n, yTop, 200 * n, yBottom,
                      [&](s32 x, s32 y)
                      {
                          const Span span = cornerSpan(t, y, n);
                          return x >= span.x0 && x < span.x1 ? 0xFFFF00u : 0u;
                      });
    }
}

TEST_F(RdpRulesAtTwiceTheResolution, TrianglesWithoutPlanesCoverTheSamplesTheRdpDraws)
{
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 2.0f);
    expectHuggedTriangles(2);
}

// At twice the resolution the software depth render writes the N64 pixels whose corner sample the
// triangle covers (the sample rows between a line's leave the image alone), each at the word of
// the triangle's depth, and no other: a shaded, depth-tested triangle of each hugged shape.
TEST_F(RdpRulesAtTwiceTheResolution, SoftwareDepthTakesTheCornerSamplesOfEachLine)
{
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 2.0f);
    config.frameBufferEmulation.copyDepthToRDRAM = Config::cdSoftwareRender;
    const Plane white[4] = {{255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}};
    for (const Triangle &t : kHuggedTriangles)
    {
        SCOPED_TRACE(testing::Message() << "triangle from line " << t.yh << " to " << t.yl);
        std::vector<Command> list = depthClearList();
        append(list, clearList());
        append(list, {rdp::setZImg(kDepth), rdp::setOtherMode(harness::kOneCycle, 0x30),
                      rdp::setCombine(kShadeInSecondCycle)});
        append(list, shadeZTriangle(t, white, {0x2000, 0, 0}));
        draw(list);
        u32 drawn = 0, misses = 0;
        u16 word = 0xFFFC;
        for (s32 y = 0; y < 240; ++y)
        {
            const Span span = cornerSpan(t, 2 * y, 2);
            for (s32 x = 0; x < 320; ++x)
            {
                const u16 got = depthAt(static_cast<u32>(x), static_cast<u32>(y));
                const bool covered = 2 * x >= span.x0 && 2 * x < span.x1;
                if (covered && drawn++ == 0)
                {
                    word = got;
                }
                if (got != (covered ? word : 0xFFFC) && ++misses <= 4)
                {
                    ADD_FAILURE() << "depth at " << x << ", " << y << ": " << std::hex << got
                                  << (covered ? " inside" : " outside");
                }
            }
        }
        EXPECT_EQ(misses, 0u);
        EXPECT_GT(drawn, 20u);
        EXPECT_LT(word, 0xFFFC) << "the triangle's depth";
    }
}

// Three samples a pixel, a count that is not a power of two: the edge walk divides by it exactly.
class RdpRulesAtThreeTimesTheResolution : public RdpRulesAtTwiceTheResolution
{
protected:
    RdpRulesAtThreeTimesTheResolution() : RdpRulesAtTwiceTheResolution(3) {}
};

TEST_F(RdpRulesAtThreeTimesTheResolution, TrianglesWithoutPlanesCoverTheSamplesTheRdpDraws)
{
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 3.0f);
    expectHuggedTriangles(3);
}

// The shade at a pixel is the integer part of the RDP's fixed-point value, as a 9-bit number:
// 256 to 383 saturate to 255, 384 to 511 (and so values a little below 0) give 0, and the
// values beyond wrap, so a shade that falls far below 0 shows white.
TEST_F(RdpRules, ShadeTakesTheNineBitIntegerPartOfItsFixedPointValue)
{
    // H vertical at x 60 from line 60, the right edge a pixel or a pixel and a half a line: the
    // second one large enough to be drawn with an inner part of certain coverage.
    struct
    {
        Triangle t;
        Plane colour[4];
    } const cases[] = {
        {{true, 60, 100, 100, {60, 0}, {60, 1}, {60, 1}},
         {{100.75, 7.375, 0}, {20.5, 0.375, 0.625}, {230.5, -9.5, 0}, {255, 0, 0}}},
        {{true, 60, 140, 140, {60, 0}, {60, 1.5}, {60, 1.5}},
         {{10.75, 1.375, 0}, {20.5, 0.375, 0.625}, {230.5, -1.25, 0}, {255, 0, 0}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.t.yl);
        draw(shadeList(c.t, c.colour));
        expectPicture(
            Screen(320, 240), 50, 58, 190, 142,
            [&](s32 x, s32 y)
            {
                const Span span = cornerSpan(c.t, y);
                if (x < span.x0 || x >= span.x1)
                {
                    return 0u;
                }
                u32 out = 0;
                for (u32 k = 0; k < 3; ++k)
                {
                    const u32 v =
                        static_cast<u32>(rdpPlaneValue(c.t, c.colour[k], 1.0, x, y) >> 16) & 0x1FF;
                    out |= (v < 256 ? v : v < 384 ? 255u : 0u) << (16 - 8 * k);
                }
                return out;
            },
            0);
    }
}

// Gouraud-shaded triangles with fractional edges and planes, their d/dy words as a list gives
// them: each pixel shows the shade's 9-bit integer part as the RDP steps the planes (the major
// edge's x on the line's first or last quarter line, its fraction in 256ths, the low bits the
// RDP clears), however the triangle is cut into the primitives that bound it.
struct GouraudCase
{
    const char *what;
    Triangle t;
    Plane colour[4];
};

const GouraudCase kGouraud[] = {
    {"left major, H running left",
     {true, 40.5, 61.25, 90.75, {100.3, -0.6}, {100.3, 1.9}, {147.9, -0.35}},
     {{20.3, 1.37, 2.11}, {230.9, -2.73, 0.35}, {100.05, 0.53, -1.29}, {255, 0, 0}}},
    {"left major, H running right",
     {true, 30.25, 55.5, 80, {40.7, 0.45}, {40.7, 3.1}, {118.2, -1.2}},
     {{5.9, 2.97, -0.49}, {128.5, 0.013, 1.7}, {250.3, -1.66, -0.07}, {255, 0, 0}}},
    {"right major, H running right",
     {false, 35.75, 47.25, 99.5, {150.1, 0.8}, {150.1, -2.4}, {122.5, 1.05}},
     {{77.7, -1.11, 2.5}, {10.1, 3.33, 0.2}, {200.2, -0.77, -1.1}, {255, 0, 0}}},
    {"right major, H running left, shade leaving 0 to 255",
     {false, 20, 44.75, 70.25, {170.55, -1.3}, {170.55, -4.2}, {67.8, 0.9}},
     {{240.6, 4.03, 0.61}, {3.3, -0.91, -0.17}, {128.2, 1.7, 3.9}, {255, 0, 0}}},
};

void PrintTo(const GouraudCase &c, std::ostream *os)
{
    *os << c.what;
}

// The 9-bit integer parts of the colour planes at sample (x, y) of n a pixel: the RDP's value at
// the pixel, and a sample i, j of n further in it adds i / n d/dx and j / n d/dy.
u32 rdpShade(const GouraudCase &c, s32 x, s32 y, s32 n)
{
    const s32 px = x / n, py = y / n, i = x % n, j = y % n;
    u32 out = 0;
    for (u32 k = 0; k < 3; ++k)
    {
        const Plane &p = c.colour[k];
        const s64 dx = fixed16(p.dx) & ~0x1F, dy = fixed16(p.de - c.t.h.slope * p.dx);
        const s64 sub = i * dx + j * dy;
        const s64 v =
            rdpPlaneValue(c.t, p, 1.0, px, py) + (sub >= 0 ? sub / n : -((-sub + n - 1) / n));
        const u32 level = static_cast<u32>(v >> 16) & 0x1FF;
        out |= (level < 256 ? level : level < 384 ? 255u : 0u) << (16 - 8 * k);
    }
    return out;
}

class GouraudTriangles : public RdpRules, public ::testing::WithParamInterface<GouraudCase>
{
protected:
    explicit GouraudTriangles(unsigned width = 320, unsigned height = 240) : RdpRules(width, height)
    {
    }

    // The case's triangle over the cleared picture, every screen pixel of the area around it
    // against the RDP's shade at its sample, n samples a pixel.
    void expectShade(s32 n)
    {
        const GouraudCase &c = GetParam();
        draw(shadeList(c.t, c.colour, c.t.h.slope));
        expectPicture(
            Screen(320 * n, 240 * n), 10 * n, 15 * n, 200 * n, 105 * n,
            [&](s32 x, s32 y)
            {
                const Span span = cornerSpan(c.t, y, n);
                return x < span.x0 || x >= span.x1 ? 0u : rdpShade(c, x, y, n);
            },
            0);
    }
};

TEST_P(GouraudTriangles, ShowTheShadeTheRdpSteps)
{
    expectShade(1);
}

INSTANTIATE_TEST_SUITE_P(Rules, GouraudTriangles, ::testing::ValuesIn(kGouraud),
                         harness::caseName<GouraudCase>);

// At twice the resolution each screen pixel takes the shade at its own sample, and the pixels
// drawn are the samples the RDP's rule covers.
class GouraudTrianglesAtTwiceTheResolution : public GouraudTriangles
{
protected:
    explicit GouraudTrianglesAtTwiceTheResolution(unsigned n = 2)
        : GouraudTriangles(320 * n, 240 * n), m_samples(static_cast<s32>(n))
    {
    }

    void expectTheShadeOfEachSample()
    {
        ASSERT_EQ(DisplayWindow::get().getScaleX(), static_cast<f32>(m_samples));
        expectShade(m_samples);
    }

    const s32 m_samples;
};

TEST_P(GouraudTrianglesAtTwiceTheResolution, ShowTheShadeOfEachSample)
{
    expectTheShadeOfEachSample();
}

INSTANTIATE_TEST_SUITE_P(Rules, GouraudTrianglesAtTwiceTheResolution, ::testing::ValuesIn(kGouraud),
                         harness::caseName<GouraudCase>);

// At three samples a pixel the planes' steps between a pixel's samples are divided by 3 exactly.
class GouraudTrianglesAtThreeTimesTheResolution : public GouraudTrianglesAtTwiceTheResolution
{
protected:
    GouraudTrianglesAtThreeTimesTheResolution() : GouraudTrianglesAtTwiceTheResolution(3) {}
};

TEST_P(GouraudTrianglesAtThreeTimesTheResolution, ShowTheShadeOfEachSample)
{
    expectTheShadeOfEachSample();
}

INSTANTIATE_TEST_SUITE_P(Rules, GouraudTrianglesAtThreeTimesTheResolution,
                         ::testing::ValuesIn(kGouraud), harness::caseName<GouraudCase>);

// Triangles that share edges, as a program draws a turning cube's faces: each face split along a
// diagonal into two triangles, and two faces side by side (four triangles). Their commands are
// computed on the CPU from the vertices, as such a program computes them (programTriangle), and
// each case has the shared edge once as the major edge H and once as a minor edge (M or L), or as
// M in one triangle and L in the other, left and right major. The RDP's corner rule puts every
// pixel next to a shared edge in one triangle exactly: drawn with the blender mixing half the
// primitive colour into the picture, a pixel left out shows the background and one drawn twice
// three quarters of the colour.
struct Point
{
    double x, y;
};

// The command of the triangle through three points as a program computes it: the points taken
// down the screen, H from the first to the last, M from the first to the middle one and L from the
// middle one to the last, each edge's slope from the points themselves; the y values down to
// quarter lines, H and M given at the first point's whole line and L at the middle point's quarter
// line; left major where the middle point lies right of H.
Triangle programTriangle(Point a, Point b, Point c)
{
    std::array<Point, 3> v{a, b, c};
    std::sort(v.begin(), v.end(), [](const Point &p, const Point &q) { return p.y < q.y; });
    const Point &p1 = v[0], &p2 = v[1], &p3 = v[2];
    const auto slope = [](const Point &from, const Point &to)
    { return to.y - from.y > 1e-9 ? (to.x - from.x) / (to.y - from.y) : 0.0; };
    const auto quarter = [](double y) { return std::floor(y * 4.0) / 4.0; };
    const double sh = slope(p1, p3), sm = slope(p1, p2), sl = slope(p2, p3);
    const double line = std::floor(p1.y), ym = quarter(p2.y);
    const bool leftMajor = (p3.x - p1.x) * (p2.y - p1.y) - (p3.y - p1.y) * (p2.x - p1.x) < 0;
    return {leftMajor,
            quarter(p1.y),
            ym,
            quarter(p3.y),
            {p1.x + (line - p1.y) * sh, sh},
            {p1.x + (line - p1.y) * sm, sm},
            {p2.x + (ym - p2.y) * sl, sl}};
}

struct SharedEdgeCase
{
    const char *what;
    std::vector<Point> points;
    std::vector<std::array<int, 3>> triangles; // indices into points
    bool sync;                                 // a full sync after the triangles
};

// The points mirrored about the picture's middle column: the left-major triangles turn right major.
std::vector<Point> mirrored(std::vector<Point> points)
{
    for (Point &p : points)
    {
        p.x = 320.0 - p.x;
    }
    return points;
}

const std::vector<Point> kFaceHm = {{120.4, 40.3}, {210.8, 90.7}, {180.2, 150.6}, {80.9, 200.1}};
const std::vector<Point> kFaceHl = {{90.8, 30.5}, {150.6, 80.3}, {240.3, 150.2}, {170.2, 210.7}};
const std::vector<Point> kFaceMl = {{159.3, 38.6}, {262.1, 122.4}, {164.8, 221.2}, {62.5, 131.7}};
const std::vector<Point> kTwoFaces = {{100.2, 60.7},  {190.6, 50.3}, {200.4, 140.9},
                                      {110.9, 150.2}, {250.3, 80.6}, {255.7, 170.4}};

const SharedEdgeCase kSharedEdges[] = {
    {"a face whose diagonal is H of one triangle and M of the other, left major",
     kFaceHm,
     {{0, 1, 2}, {0, 2, 3}},
     true},
    {"a face whose diagonal is H of one triangle and M of the other, right major",
     mirrored(kFaceHm),
     {{0, 1, 2}, {0, 2, 3}},
     true},
    {"a face whose diagonal is H of one triangle and L of the other, left major",
     kFaceHl,
     {{1, 2, 3}, {0, 1, 3}},
     true},
    {"a face whose diagonal is H of one triangle and L of the other, right major",
     mirrored(kFaceHl),
     {{1, 2, 3}, {0, 1, 3}},
     true},
    {"a face whose diagonal is M of one triangle and L of the other",
     kFaceMl,
     {{0, 1, 3}, {1, 2, 3}},
     true},
    {"two faces side by side, four triangles",
     kTwoFaces,
     {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}},
     true},
    {"two faces side by side, mirrored",
     mirrored(kTwoFaces),
     {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}},
     true},
    // A program that feeds the RDP its list leaves it open: the triangles are drawn all the same.
    {"two faces in a list without a sync after them",
     kTwoFaces,
     {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}},
     false},
};

void PrintTo(const SharedEdgeCase &c, std::ostream *os)
{
    *os << c.what;
}

// Whether (x, y) lies inside the triangle abc, farther than margin from each of its edges that no
// other triangle of the case shares.
bool insideAwayFromOutline(const SharedEdgeCase &c, const std::array<int, 3> &tri, double x,
                           double y, double margin)
{
    const auto shared = [&](int i, int j)
    {
        u32 n = 0;
        for (const auto &t : c.triangles)
        {
            const bool hasI = std::find(t.begin(), t.end(), i) != t.end();
            const bool hasJ = std::find(t.begin(), t.end(), j) != t.end();
            n += hasI && hasJ ? 1 : 0;
        }
        return n > 1;
    };
    double side[3];
    for (u32 e = 0; e < 3; ++e)
    {
        const Point &a = c.points[tri[e]], &b = c.points[tri[(e + 1) % 3]];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        side[e] = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / length;
    }
    const double sign = side[0] + side[1] + side[2] < 0 ? -1.0 : 1.0;
    for (u32 e = 0; e < 3; ++e)
    {
        const bool edgeShared = shared(tri[e], tri[(e + 1) % 3]);
        if (sign * side[e] < (edgeShared ? 0.0 : margin))
        {
            return false;
        }
    }
    return true;
}

class SharedEdges : public RdpRules,
                    public ::testing::WithParamInterface<std::tuple<SharedEdgeCase, s32>>
{
protected:
    SharedEdges() : RdpRules(320 * std::get<1>(GetParam()), 240 * std::get<1>(GetParam())) {}
};

TEST_P(SharedEdges, LeaveNoPixelOutAndDrawNoneTwice)
{
    const SharedEdgeCase &c = std::get<0>(GetParam());
    const s32 n = std::get<1>(GetParam());
    // The primitive colour red at half alpha, mixed into the picture by its alpha (force blend).
    const u32 blend = (1u << 22) | (1u << 20) | 0x4000u | 0x40u;
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(harness::kOneCycle, blend),
                  rdp::setCombine(kPrimBothCycles),
                  {0xFA000000u, 0xFF000080u}});
    std::vector<Triangle> triangles;
    for (const auto &t : c.triangles)
    {
        triangles.push_back(programTriangle(c.points[t[0]], c.points[t[1]], c.points[t[2]]));
        append(list, fillTriangle(triangles.back()));
    }
    if (c.sync)
    {
        draw(list);
    }
    else
    {
        r->rdpList(0x300000, list);
        r->updateScreen();
    }
    // By the corner rule every sample of the faces lies in one triangle: none between the
    // triangles, none in two. (Near the outline the program's quarter lines and fixed-point edges
    // move it by up to a quarter pixel.)
    const auto count = [&](s32 x, s32 y)
    {
        u32 k = 0;
        for (const Triangle &t : triangles)
        {
            const Span s = cornerSpan(t, y, n);
            k += x >= s.x0 && x < s.x1 ? 1 : 0;
        }
        return k;
    };
    u32 ruleMisses = 0;
    for (s32 y = 0; y < 236 * n; ++y)
    {
        for (s32 x = 0; x < 320 * n; ++x)
        {
            bool inside = false;
            for (const auto &t : c.triangles)
            {
                inside = inside || insideAwayFromOutline(c, t, static_cast<double>(x) / n,
                                                         static_cast<double>(y) / n, 0.3);
            }
            const u32 k = count(x, y);
            if ((k > 1 || (inside && k == 0)) && ++ruleMisses <= 4)
            {
                ADD_FAILURE() << "the rule covers sample " << x << ", " << y << " " << k
                              << " times";
            }
        }
    }
    EXPECT_EQ(ruleMisses, 0u);
    const Screen screen(320 * n, 240 * n);
    EXPECT_EQ(screenMisses(
                  screen, 0, 0, 320 * n, 236 * n,
                  [&](u32 x, u32 y)
                  { return count(static_cast<s32>(x), static_cast<s32>(y)) > 0 ? 0x7F0000u : 0u; },
                  12),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, SharedEdges,
                         ::testing::Combine(::testing::ValuesIn(kSharedEdges),
                                            ::testing::Values(1, 2)),
                         [](const auto &info)
                         {
                             return harness::caseName(std::get<0>(info.param).what) + "_x" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
