// RDP command lists drawn on the GL back end and checked pixel by pixel against what the RDP
// draws by its own rules: which pixels a triangle's edges cover, the two pixels of a 16-bit fill
// word in fill-mode triangles, the attributes at each pixel and the depth test.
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

#include "Combiner.h"
#include "CombinerKey.h"
#include "gDP.h"
#include "gl_renderer_fixture.h"
#include "renderer_harness.h"

namespace rdp = harness::rdp;
using namespace glrender;

namespace
{

using Command = std::pair<u32, u32>;

s32 fixed16(double v)
{
    return static_cast<s32>(std::lround(v * 65536.0));
}

// One edge of an RDP triangle: its x where the edge starts (pixels) and its slope (pixels a line).
struct Edge
{
    double x, slope;
};

// The coefficients of an RDP triangle as its command carries them. The y values are lines in
// quarters; H and M start on the line of yh (rounded down to a whole line), L starts at ym.
struct Triangle
{
    bool leftMajor; // the H edge is the left one
    double yh, ym, yl;
    Edge h, m, l;
};

// The values of one attribute: at the start of the H edge, per pixel along x, per line along H.
struct Plane
{
    double value, dx, de;
};

std::vector<u32> edgeWords(u32 command, const Triangle &t)
{
    const auto y14 = [](double y) { return static_cast<u32>(std::lround(y * 4.0)) & 0x3FFF; };
    return {(command << 24) | (t.leftMajor ? 1u << 23 : 0u) | y14(t.yl),
            (y14(t.ym) << 16) | y14(t.yh),
            static_cast<u32>(fixed16(t.l.x)),
            static_cast<u32>(fixed16(t.l.slope)),
            static_cast<u32>(fixed16(t.h.x)),
            static_cast<u32>(fixed16(t.h.slope)),
            static_cast<u32>(fixed16(t.m.x)),
            static_cast<u32>(fixed16(t.m.slope))};
}

// The sixteen shade words of four planes (r, g, b, a) in the RDP's layout: integer halves, then
// fraction halves, of the value and d/dx, then of d/de and d/dy. d/dy is the change down a line
// at the same x, d/de less the H edge's slope times d/dx, where that slope is given (else 0).
std::vector<u32> shadeWords(const Plane (&c)[4], std::optional<double> slopeH = std::nullopt)
{
    s32 v[4], dx[4], de[4], dy[4];
    for (u32 i = 0; i < 4; ++i)
    {
        v[i] = fixed16(c[i].value);
        dx[i] = fixed16(c[i].dx);
        de[i] = fixed16(c[i].de);
        dy[i] = slopeH ? fixed16(c[i].de - *slopeH * c[i].dx) : 0;
    }
    const auto hi = [](s32 a, s32 b)
    { return (static_cast<u32>(a) & 0xFFFF0000u) | (static_cast<u32>(b) >> 16); };
    const auto lo = [](s32 a, s32 b)
    { return (static_cast<u32>(a) << 16) | (static_cast<u32>(b) & 0xFFFF); };
    return {hi(v[0], v[1]),   hi(v[2], v[3]),   hi(dx[0], dx[1]), hi(dx[2], dx[3]),
            lo(v[0], v[1]),   lo(v[2], v[3]),   lo(dx[0], dx[1]), lo(dx[2], dx[3]),
            hi(de[0], de[1]), hi(de[2], de[3]), hi(dy[0], dy[1]), hi(dy[2], dy[3]),
            lo(de[0], de[1]), lo(de[2], de[3]), lo(dy[0], dy[1]), lo(dy[2], dy[3])};
}

std::vector<Command> pairs(const std::vector<u32> &words)
{
    std::vector<Command> out;
    for (size_t i = 0; i + 1 < words.size(); i += 2)
    {
        out.emplace_back(words[i], words[i + 1]);
    }
    return out;
}

std::vector<Command> fillTriangle(const Triangle &t)
{
    return pairs(edgeWords(0xC8, t));
}

std::vector<Command> shadeTriangle(const Triangle &t, const Plane (&c)[4],
                                   std::optional<double> slopeH = std::nullopt)
{
    std::vector<u32> w = edgeWords(0xCC, t);
    const std::vector<u32> s = shadeWords(c, slopeH);
    w.insert(w.end(), s.begin(), s.end());
    return pairs(w);
}

std::vector<Command> shadeZTriangle(const Triangle &t, const Plane (&c)[4], const Plane &z)
{
    std::vector<Command> out = shadeTriangle(t, c);
    out.emplace_back(static_cast<u32>(fixed16(z.value)), static_cast<u32>(fixed16(z.dx)));
    out.emplace_back(static_cast<u32>(fixed16(z.de)), 0u);
    out.front().first |= 0x01000000u;
    return out;
}

// Combine words: one-cycle mode reads the second cycle's inputs.
constexpr u64 kShadeInSecondCycle = 0x00FFFFFFFFFFFF3Eull; // cycle 0: 0, cycle 1: shade, alpha 1
constexpr u64 kPrimBothCycles = 0x00FFFFFFFFFDF6FBull;

// The list that opens every case: a 16-bit colour image at kColour, the full scissor, and the
// picture cleared to black in fill mode.
std::vector<Command> clearList()
{
    return {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
            rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
            rdp::setFillColor(0x00010001u), rdp::fillRect(0, 0, 319, 239)};
}

void append(std::vector<Command> &list, const std::vector<Command> &more)
{
    list.insert(list.end(), more.begin(), more.end());
}

// The pixels of a picture as a function of the column and line: 0xRRGGBB.
using Expected = std::function<u32(s32 x, s32 y)>;

// Every pixel of the screen area x0..x1, y0..y1 (inclusive) against the expectation, within
// 8 of 255 per channel (or the tolerance given); the first few misses are reported.
void expectPicture(const Screen &screen, s32 x0, s32 y0, s32 x1, s32 y1, const Expected &want,
                   int tolerance = 8)
{
    u32 misses = 0;
    for (s32 y = y0; y <= y1; ++y)
    {
        for (s32 x = x0; x <= x1; ++x)
        {
            const u32 got = screen.at(static_cast<u32>(x), static_cast<u32>(y));
            const u32 w = want(x, y);
            if (channelDistance(got, w) > tolerance && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got
                              << ", expected " << w;
            }
        }
    }
    EXPECT_EQ(misses, 0u) << "pixels beyond " << tolerance << " of 255";
}

// The RDP's 5-bit channel as 8 bits.
u32 rgb5551(u16 p)
{
    const auto c = [&](u32 shift)
    {
        const u32 v = (p >> shift) & 0x1F;
        return (v << 3) | (v >> 2);
    };
    return (c(11) << 16) | (c(6) << 8) | c(1);
}

// Combine words of the same inputs in both cycles: colour (a - b) * c + d, alpha likewise.
u64 combine(u32 a, u32 b, u32 c, u32 d, u32 aa, u32 ab, u32 ac, u32 ad)
{
    return (u64(a) << 52) | (u64(c) << 47) | (u64(aa) << 44) | (u64(ac) << 41) | (u64(a) << 37) |
           (u64(c) << 32) | (u64(b) << 28) | (u64(b) << 24) | (u64(aa) << 21) | (u64(ac) << 18) |
           (u64(d) << 15) | (u64(ab) << 12) | (u64(ad) << 9) | (u64(d) << 6) | (u64(ab) << 3) |
           u64(ad);
}
// The bits of a combine word that the first cycle reads.
constexpr u64 kFirstCycle = 0x00FFFE00F003FE00ull;
// The combiner's input numbers.
constexpr u32 kCombined = 0, kTexel0 = 1, kTexel1 = 2, kPrim = 3, kShade = 4, kOne = 6, kZero = 15;
constexpr u32 kZeroC = 31, kZeroA = 7, kOneA = 6;
constexpr u32 kK4 = 7, kK5 = 15; // the B and C inputs of the conversion's K4 and K5
// Texel 0 as it is, colour and alpha.
const u64 kTexel0Both = combine(kZero, kZero, kZeroC, kTexel0, kZeroA, kZeroA, kZeroA, kTexel0);

// The other-mode bits that leave texels unconverted by the filter (converted, a texel becomes its
// blue channel plus the YUV factors times its red and green).
constexpr u32 kTextureFilterNoConvert = 6u << 9;

// Tile, load and texture rectangle commands; texel coordinates in whole texels.
Command setTile(u32 format, u32 size, u32 line, u32 tmem, u32 tile, u32 palette = 0)
{
    return {0xF5000000u | (format << 21) | (size << 19) | (line << 9) | tmem,
            (tile << 24) | (palette << 20)};
}
Command loadTile(u32 tile, u32 s0, u32 t0, u32 s1, u32 t1)
{
    return {0xF4000000u | ((s0 * 4) << 12) | (t0 * 4), (tile << 24) | ((s1 * 4) << 12) | (t1 * 4)};
}
Command setTileSize(u32 tile, u32 s0, u32 t0, u32 s1, u32 t1)
{
    return {0xF2000000u | ((s0 * 4) << 12) | (t0 * 4), (tile << 24) | ((s1 * 4) << 12) | (t1 * 4)};
}
Command loadBlock(u32 tile, u32 lastTexel, u32 dxt)
{
    return {0xF3000000u, (tile << 24) | (lastTexel << 12) | dxt};
}
// A texture rectangle from (x0, y0) to (x1, y1) (pixels, the lower right one left out), starting at
// texel (s, t) with the steps a pixel dsdx and dtdy (flipped: s runs down the rectangle).
std::vector<Command> texRect(bool flip, u32 tile, double x0, double y0, double x1, double y1,
                             double s, double t, double dsdx, double dtdy)
{
    const auto q = [](double v, double scale) { return static_cast<u32>(std::lround(v * scale)); };
    return {{((flip ? 0xE5u : 0xE4u) << 24) | (q(x1, 4) << 12) | q(y1, 4),
             (tile << 24) | (q(x0, 4) << 12) | q(y0, 4)},
            {((q(s, 32) & 0xFFFF) << 16) | (q(t, 32) & 0xFFFF),
             ((q(dsdx, 1024) & 0xFFFF) << 16) | (q(dtdy, 1024) & 0xFFFF)}};
}

class RdpRules : public RendererOnGL
{
protected:
    explicit RdpRules(unsigned width = 320, unsigned height = 240) : RendererOnGL(width, height) {}

    void draw(std::vector<Command> list)
    {
        list.push_back(rdp::fullSync());
        r->rdpList(0x300000, list);
        r->updateScreen();
    }

    // The 16-bit colour image in RDRAM, columns x0 .. x1 - 1 of lines y0 .. y1 - 1, word for word.
    void expectColourWords(s32 x0, s32 y0, s32 x1, s32 y1,
                           const std::function<u16(s32, s32)> &want) const
    {
        u32 misses = 0;
        for (s32 y = y0; y < y1; ++y)
        {
            for (s32 x = x0; x < x1; ++x)
            {
                const u16 got = colourAt(static_cast<u32>(x), static_cast<u32>(y));
                if (got != want(x, y) && ++misses <= 4)
                {
                    ADD_FAILURE() << "RDRAM pixel " << x << ", " << y << ": " << std::hex << got
                                  << ", expected " << want(x, y);
                }
            }
        }
        EXPECT_EQ(misses, 0u);
    }
};

// A span of a line: columns x0 .. x1 - 1.
struct Span
{
    s32 x0, x1;
};

struct TriangleCase
{
    const char *what;
    bool fill; // fill mode, else one-cycle with the primitive colour
    Triangle t;
    // The span the RDP draws on a line (empty when x1 <= x0).
    std::function<Span(s32 y)> span;
};

// At n samples a pixel, n not a power of two, sample row y lies on quarter line 4 y / n and the
// samples at columns x / n, which the edges' eighths do not hold exactly: each edge is taken to the
// eighth below its x there, its lowest bit set where a fraction is left (the sticky bit), and the
// span runs from the first sample at or right of the left edge's eighth to the first at or right
// of the right one's.
Span cornerSpanInEighths(const Triangle &t, s32 y, s64 n)
{
    const auto q = [](double v) { return static_cast<s64>(std::lround(v * 4.0)); };
    const auto x = [](double v) { return static_cast<s64>(fixed16(v)) & ~1; };
    const auto d = [](double v) { return (static_cast<s64>(fixed16(v)) >> 2) & ~1; };
    const s64 yh = q(t.yh), ym = q(t.ym), yl = q(t.yl), start = yh & ~3, k = 4 * y;
    if (k < yh * n || k >= yl * n)
    {
        return {0, 0};
    }
    // x + (k / n - y0) d in eighths, n times over.
    const auto eighths = [&](double ex, double slope, s64 y0)
    {
        const s64 v = x(ex) * n + (k - n * y0) * d(slope);
        const s64 unit = 8192 * n;
        const s64 e = v >= 0 ? v / unit : -((-v + unit - 1) / unit);
        return e | (v != e * unit ? 1 : 0);
    };
    const s64 major = eighths(t.h.x, t.h.slope, start);
    const s64 minor = k < ym * n ? eighths(t.m.x, t.m.slope, start) : eighths(t.l.x, t.l.slope, ym);
    const s64 left = t.leftMajor ? major : minor, right = t.leftMajor ? minor : major;
    const auto column = [&](s64 e) { return static_cast<s32>((e * n + 7) >> 3); };
    return {column(left), column(right)};
}

// The span the corner rule gives on line y, from the edges' exact x (16.16, bit 0 clear): the
// pixels whose upper-left corner lies on the line's first quarter line within the triangle, at or
// right of the left edge and left of the right one.
// At twice the resolution (samples 2) y is a screen row, the sample row of quarter line 2 y, and
// the span is in screen columns, the samples at half pixels (which the edges' eighths hold
// exactly).
Span cornerSpan(const Triangle &t, s32 y, s64 samples = 1)
{
    const auto q = [](double v) { return static_cast<s64>(std::lround(v * 4.0)); };
    const auto x = [](double v) { return static_cast<s64>(fixed16(v)) & ~1; };
    const auto d = [](double v) { return (static_cast<s64>(fixed16(v)) >> 2) & ~1; };
    const s64 yh = q(t.yh), ym = q(t.ym), yl = q(t.yl), start = yh & ~3, k = 4 * y / samples;
    if ((samples & (samples - 1)) != 0)
    {
        return cornerSpanInEighths(t, y, samples);
    }
    if (k < yh || k >= yl)
    {
        return {0, 0};
    }
    const s64 major = x(t.h.x) + (k - start) * d(t.h.slope);
    const s64 minor =
        k < ym ? x(t.m.x) + (k - start) * d(t.m.slope) : x(t.l.x) + (k - ym) * d(t.l.slope);
    const s64 left = t.leftMajor ? major : minor, right = t.leftMajor ? minor : major;
    // The first column at or right of the left edge, and the first at or right of the right one.
    const auto ceil16 = [&](s64 v) { return static_cast<s32>((v * samples + 65535) >> 16); };
    return {ceil16(left), ceil16(right)};
}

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

s64 rdpPlaneValue(const Triangle &t, const Plane &plane, double unit, s32 x, s32 y);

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
        std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth),
                                     rdp::setScissor(0, 0, 320, 240),
                                     rdp::setOtherMode(harness::kFill, 0),
                                     rdp::setFillColor(0xFFFCFFFCu), rdp::fillRect(0, 0, 319, 239)};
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

// YUV textures: each pair of 16-bit texels holds U, Y0, V, Y1. The RDP's texture filter either
// passes the texel on as (U - 128, V - 128, Y) with alpha Y (filtering), or converts it with
// K0-K3: R = Y + K0' V, G = Y + K1' U + K2' V, B = Y + K3' U with K' = (2 K + 1) / 256, alpha Y
// (conversion; in two-cycle mode the second cycle may convert the first one's texel). One-cycle
// mode converts as the second cycle would: with bi_lerp1 clear it converts, with convert_one the
// filtered texel (filter and convert, as programs set it for YUV in one cycle). The combiner's
// (TEXEL0 - K4) K5 + TEXEL0 then gives the luma its offset and gain, as the one-cycle YUV combine
// mode does: c + ((c - K4) K5 + 128) / 256 per channel. The combiner's output clamp takes 9-bit
// results from 256 up to 255 and negative ones to 0.
struct YuvCase
{
    const char *what;
    u32 cycle;       // harness::kOneCycle or kTwoCycle
    u32 convertBits; // other-mode bits 9-11: bi_lerp0, bi_lerp1, convert_one
    bool converted;  // what the texel shows: converted, or the filter's raw (U, V, Y)
    bool block;      // a block load, else a tile load
    bool lumaTerms;  // the combiner adds (TEXEL0 - K4) K5 (one cycle)
    bool image32;    // drawn into a 32-bit colour image, else a 16-bit one
    bool triangle;   // drawn as a texture triangle, else a texture rectangle
};

std::vector<u32> textureWords(const Plane &s, const Plane &t, double slopeH,
                              const Plane &w = {0, 0, 0});

constexpr u32 kYuvWidth = 8, kYuvHeight = 2;
constexpr s32 kK[6] = {175, -43, -89, 222, 114, 42};

// U, V of texel pair p on row y, and Y of texel x.
u32 yuvU(u32 p, u32 y)
{
    static const u32 u[4] = {128, 100, 150, 128};
    return u[(p + y) % 4];
}
u32 yuvV(u32 p, u32 y)
{
    static const u32 v[4] = {128, 160, 110, 200};
    return v[(p + y) % 4];
}
u32 yuvY(u32 x, u32 y)
{
    return (x * 53 + y * 31 + 40) % 220 + 20;
}

u32 clamp9(s32 v)
{
    const u32 n = static_cast<u32>(v) & 0x1FF;
    return n < 0x100 ? n : n < 0x180 ? 255u : 0u;
}

u32 yuvExpected(bool converted, u32 x, u32 y)
{
    const s32 u = static_cast<s32>(yuvU(x / 2, y)) - 128,
              v = static_cast<s32>(yuvV(x / 2, y)) - 128;
    const s32 luma = static_cast<s32>(yuvY(x, y));
    if (!converted)
    {
        return (clamp9(u) << 16) | (clamp9(v) << 8) | clamp9(luma);
    }
    const auto k = [](u32 i) { return kK[i] * 2 + 1; };
    const s32 red = luma + ((k(0) * v + 0x80) >> 8);
    const s32 green = luma + ((k(1) * u + k(2) * v + 0x80) >> 8);
    const s32 blue = luma + ((k(3) * u + 0x80) >> 8);
    return (clamp9(red) << 16) | (clamp9(green) << 8) | clamp9(blue);
}

// The converted texel after the combiner's (TEXEL0 - K4) K5 + TEXEL0.
u32 withLumaTerms(u32 rgb)
{
    u32 out = 0;
    for (u32 shift : {16u, 8u, 0u})
    {
        const s32 c = static_cast<s32>((rgb >> shift) & 0xFF);
        out |= clamp9(c + (((c - kK[4]) * kK[5] + 0x80) >> 8)) << shift;
    }
    return out;
}

const YuvCase kYuv[] = {
    {"one cycle converted", harness::kOneCycle, 0, true, true, false, false, false},
    {"one cycle filtered", harness::kOneCycle, kTextureFilterNoConvert, false, true, false, false,
     false},
    {"one cycle converted tile load", harness::kOneCycle, 0, true, false, false, false, false},
    {"one cycle filtered and converted", harness::kOneCycle, 5u << 9, true, true, false, false,
     false},
    {"one cycle filtered and converted with the luma terms", harness::kOneCycle, 5u << 9, true,
     true, true, false, false},
    {"one cycle converted with the luma terms", harness::kOneCycle, 0, true, false, true, false,
     false},
    // Cycle 0 filters, cycle 1 converts texel 0: the combiner's first cycle takes texel 1.
    {"two cycles filtered then converted", harness::kTwoCycle, 5u << 9, true, true, false, false,
     false},
    // Into a 32-bit colour image: the 8-bit channels the filter gives are kept whole.
    {"one cycle filtered into a 32 bit image", harness::kOneCycle, kTextureFilterNoConvert, false,
     true, false, true, false},
    {"one cycle converted into a 32 bit image", harness::kOneCycle, 0, true, true, false, true,
     false},
    // A triangle of the rectangle's pixels with the rectangle's s and t planes.
    {"one cycle converted triangle", harness::kOneCycle, 0, true, true, false, false, true},
    {"one cycle filtered triangle", harness::kOneCycle, kTextureFilterNoConvert, false, true, false,
     false, true},
    {"one cycle converted triangle into a 32 bit image", harness::kOneCycle, 0, true, true, false,
     true, true},
};

void PrintTo(const YuvCase &c, std::ostream *os)
{
    *os << c.what;
}

class YuvTextures : public RdpRules, public ::testing::WithParamInterface<YuvCase>
{
};

// An 8 x 2 YUV texture drawn four pixels a texel with point sampling.
TEST_P(YuvTextures, ShowTheColoursOfTheRdpsFilter)
{
    const YuvCase &c = GetParam();
    constexpr u32 kTexture = 0x180000;
    for (u32 y = 0; y < kYuvHeight; ++y)
    {
        for (u32 p = 0; p < kYuvWidth / 2; ++p)
        {
            const u32 a = kTexture + (y * kYuvWidth + p * 2) * 2;
            r->w8(a, static_cast<u8>(yuvU(p, y)));
            r->w8(a + 1, static_cast<u8>(yuvY(p * 2, y)));
            r->w8(a + 2, static_cast<u8>(yuvV(p, y)));
            r->w8(a + 3, static_cast<u8>(yuvY(p * 2 + 1, y)));
        }
    }
    const auto k9 = [](u32 i) { return static_cast<u32>(kK[i]) & 0x1FF; };
    const Command convert{0xEC000000u | (k9(0) << 13) | (k9(1) << 4) | (k9(2) >> 5),
                          ((k9(2) & 0x1F) << 27) | (k9(3) << 18) | (k9(4) << 9) | k9(5)};
    std::vector<Command> list = clearList();
    if (c.image32)
    {
        list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_32b, 320, kColour),
                rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
                rdp::setFillColor(0x000000FFu), rdp::fillRect(0, 0, 319, 239)};
        r->reg(harness::Renderer::VI_STATUS) = 0x00003203;
    }
    // The render tile's line: a 64-bit word for each 8 texels.
    const u32 line = (kYuvWidth + 7) / 8;
    append(list, {convert, rdp::setTImg(G_IM_FMT_YUV, G_IM_SIZ_16b, kYuvWidth, kTexture)});
    if (c.block)
    {
        append(list, {setTile(G_IM_FMT_YUV, G_IM_SIZ_16b, 0, 0, 7),
                      loadBlock(7, kYuvWidth * kYuvHeight - 1, 2048 / (kYuvWidth * 2 / 8))});
    }
    else
    {
        append(list, {setTile(G_IM_FMT_YUV, G_IM_SIZ_16b, line, 0, 7),
                      loadTile(7, 0, 0, kYuvWidth - 1, kYuvHeight - 1)});
    }
    append(list, {setTile(G_IM_FMT_YUV, G_IM_SIZ_16b, line, 0, 0),
                  setTileSize(0, 0, 0, kYuvWidth - 1, kYuvHeight - 1)});
    // Texel 0 in one cycle, texel 1 in the first of two and the combined colour in the second.
    const u64 mux =
        c.cycle == harness::kTwoCycle
            ? (combine(kZero, kZero, kZeroC, kTexel1, kZeroA, kZeroA, kZeroA, kOneA) &
               kFirstCycle) |
                  (combine(kZero, kZero, kZeroC, kCombined, kZeroA, kZeroA, kZeroA, kOneA) &
                   ~kFirstCycle)
        : c.lumaTerms ? combine(kTexel0, kK4, kK5, kTexel0, kZeroA, kZeroA, kZeroA, kOneA)
                      : kTexel0Both;
    append(list, {rdp::setOtherMode(c.cycle | c.convertBits, 0), rdp::setCombine(mux)});
    constexpr s32 x0 = 40, y0 = 40;
    if (c.triangle)
    {
        const Triangle square{true,
                              y0,
                              y0 + kYuvHeight * 4,
                              y0 + kYuvHeight * 4,
                              {x0, 0},
                              {x0 + kYuvWidth * 4, 0},
                              {x0 + kYuvWidth * 4, 0}};
        std::vector<u32> words = edgeWords(0xCA, square);
        const std::vector<u32> tex = textureWords({0, 0.25, 0}, {0, 0, 0.25}, 0);
        words.insert(words.end(), tex.begin(), tex.end());
        append(list, pairs(words));
    }
    else
    {
        append(list, texRect(false, 0, x0, y0, x0 + kYuvWidth * 4, y0 + kYuvHeight * 4, 0, 0, 0.25,
                             0.25));
    }
    draw(list);
    expectPicture(Screen(320, 240), x0 - 2, y0 - 2, x0 + kYuvWidth * 4 + 2, y0 + kYuvHeight * 4 + 2,
                  [&](s32 x, s32 y)
                  {
                      if (x < x0 || x >= x0 + static_cast<s32>(kYuvWidth) * 4 || y < y0 ||
                          y >= y0 + static_cast<s32>(kYuvHeight) * 4)
                      {
                          return 0u;
                      }
                      const u32 texel = yuvExpected(c.converted, static_cast<u32>(x - x0) / 4,
                                                    static_cast<u32>(y - y0) / 4);
                      return c.lumaTerms ? withLumaTerms(texel) : texel;
                  });
}

INSTANTIATE_TEST_SUITE_P(Rules, YuvTextures, ::testing::ValuesIn(kYuv), harness::caseName<YuvCase>);

// The RDP's 5-bit channel as 8 bits.
u32 expand5(u32 v)
{
    return (v << 3) | (v >> 2);
}

// Texture filtering of rectangles. Pixel (x, y) of a rectangle from (x0, y0) takes the texture
// coordinate of its upper-left corner, s = S + DsDx (x - x0) and t = T + DtDy (y - y0) (flipped, s
// runs down the rectangle and t across), held in 10.5 fixed point: no half texel is taken off. A
// point-sampling filter shows texel (s, t) by the coordinates' integer parts. The bilinear filter
// is a three-point one on the 5-bit fractions fs, ft: T00 + fs (T10 - T00) + ft (T01 - T00) when
// fs + ft < 1, else T11 + (1 - fs) (T01 - T11) + (1 - ft) (T10 - T11); with the mid-texel bit as
// well (average) a coordinate on the middle of four texels in both directions (fs = ft = 1/2)
// takes their average. At a larger output each screen pixel is sampled by the same rule at its own
// upper-left corner.
struct FilterCase
{
    const char *what;
    u32 filter; // G_TF_POINT, G_TF_BILERP or G_TF_AVERAGE
    bool
        twoCycles; // the first cycle shows texel 1 (tile 1, the same texture), the second passes it
    bool flip;
    double s, t, dsdx, dtdy;
    s32 pixels; // the rectangle's side
    u32 scale;  // screen pixels to an N64 pixel
};

// The 4 x 4 texture's channels (0 red, 1 green, 2 blue): 5-bit values in no pattern that a
// filter of the wrong shape could still give.
u32 filterTexel5(u32 s, u32 t, u32 channel)
{
    const u32 h = ((s + 4 * t + 1) * 2654435761u) ^ (channel * 0x9E3779B9u);
    return (h * 2246822519u) >> 27;
}

u16 filterTexel16(u32 s, u32 t)
{
    return static_cast<u16>((filterTexel5(s, t, 0) << 11) | (filterTexel5(s, t, 1) << 6) |
                            (filterTexel5(s, t, 2) << 1) | 1);
}

// What the RDP shows at position (i, j) of the rectangle, in N64 pixels from its corner.
u32 filteredPixel(const FilterCase &c, double i, double j)
{
    const double along = c.flip ? j : i, down = c.flip ? i : j;
    // In 1/1024 texel, then to 10.5 and clamped to the tile's 0 .. 3.
    const auto coord = [](double start, double step, double n)
    {
        const s64 v = std::llround(start * 1024.0 + step * 1024.0 * n);
        return std::clamp<s64>(v >> 5, 0, 3 * 32);
    };
    const s64 s = coord(c.s, c.dsdx, along), t = coord(c.t, c.dtdy, down);
    const u32 s0 = static_cast<u32>(s >> 5), t0 = static_cast<u32>(t >> 5);
    const u32 fs = static_cast<u32>(s & 31), ft = static_cast<u32>(t & 31);
    const u32 s1 = std::min(s0 + 1, 3u), t1 = std::min(t0 + 1, 3u);
    u32 out = 0;
    for (u32 ch = 0; ch < 3; ++ch)
    {
        const double t00 = expand5(filterTexel5(s0, t0, ch)),
                     t10 = expand5(filterTexel5(s1, t0, ch));
        const double t01 = expand5(filterTexel5(s0, t1, ch)),
                     t11 = expand5(filterTexel5(s1, t1, ch));
        double v;
        if (c.filter == G_TF_POINT)
        {
            v = t00;
        }
        else if (c.filter == G_TF_AVERAGE && fs == 16 && ft == 16)
        {
            v = (t00 + t10 + t01 + t11) / 4.0;
        }
        else if (fs + ft < 32)
        {
            v = t00 + (fs * (t10 - t00) + ft * (t01 - t00)) / 32.0;
        }
        else
        {
            v = t11 + ((32 - fs) * (t01 - t11) + (32 - ft) * (t10 - t11)) / 32.0;
        }
        out |= static_cast<u32>(std::lround(v)) << (16 - 8 * ch);
    }
    return out;
}

const FilterCase kFilters[] = {
    {"bilinear twice from texel 0", G_TF_BILERP, false, false, 0, 0, 0.5, 0.5, 5, 1},
    {"bilinear twice half a texel in", G_TF_BILERP, false, false, 0.5, 0.5, 0.5, 0.5, 5, 1},
    {"bilinear twice from fractions", G_TF_BILERP, false, false, 0.25, 0.40625, 0.5, 0.5, 5, 1},
    {"bilinear at four to three", G_TF_BILERP, false, false, 0.125, 0, 0.75, 0.375, 4, 1},
    {"bilinear twice flipped", G_TF_BILERP, false, true, 0.25, 0.5, 0.5, 0.5, 5, 1},
    {"bilinear twice in two cycles", G_TF_BILERP, true, false, 0.25, 0.5, 0.5, 0.5, 5, 1},
    // From texel 0 the odd pixels lie on the middle of four texels, half a texel in the even ones.
    {"average twice from texel 0", G_TF_AVERAGE, false, false, 0, 0, 0.5, 0.5, 5, 1},
    {"average twice half a texel in", G_TF_AVERAGE, false, false, 0.5, 0.5, 0.5, 0.5, 5, 1},
    {"average twice from fractions", G_TF_AVERAGE, false, false, 0.25, 0.40625, 0.5, 0.5, 5, 1},
    {"point twice from fractions", G_TF_POINT, false, false, 0.25, 0.75, 0.5, 0.5, 5, 1},
    {"point one to one half a texel in", G_TF_POINT, false, false, 0.5, 0.5, 1, 1, 3, 1},
    {"point one to one at twice the output", G_TF_POINT, false, false, 0, 0, 1, 1, 4, 2},
    {"point one to one half a texel in at twice the output", G_TF_POINT, false, false, 0.5, 0.5, 1,
     1, 3, 2},
    {"bilinear twice from fractions at twice the output", G_TF_BILERP, false, false, 0.25, 0.40625,
     0.5, 0.5, 5, 2},
};

void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.what;
}

// The RDP's three-point filter (not the standard one) and the 4 x 4 texture of filterTexel16.
class FilterTexture : public RdpRules
{
protected:
    explicit FilterTexture(unsigned width = 320, unsigned height = 240) : RdpRules(width, height) {}

    void SetUp() override
    {
        bilinearMode = 0;
        RdpRules::SetUp();
    }

    // The clear, then the texture loaded and tiles 0 and 1 set to it.
    std::vector<Command> textureList()
    {
        constexpr u32 kTexture = 0x180000;
        for (u32 t = 0; t < 4; ++t)
        {
            for (u32 s = 0; s < 4; ++s)
            {
                r->w16(kTexture + (t * 4 + s) * 2, filterTexel16(s, t));
            }
        }
        std::vector<Command> list = clearList();
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, kTexture),
                      setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 0, 7), loadTile(7, 0, 0, 3, 3)});
        for (u32 tile : {0u, 1u})
        {
            append(list, {setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 0, tile),
                          setTileSize(tile, 0, 0, 3, 3)});
        }
        return list;
    }
};

class TextureFilters : public ::testing::WithParamInterface<FilterCase>, public FilterTexture
{
protected:
    TextureFilters() : FilterTexture(320 * GetParam().scale, 240 * GetParam().scale) {}
};

TEST_P(TextureFilters, ShowTheTexelsOfTheRdpsCoordinates)
{
    const FilterCase &c = GetParam();
    if (c.scale != 1)
    {
        ASSERT_EQ(DisplayWindow::get().getScaleX(), static_cast<f32>(c.scale));
    }
    std::vector<Command> list = textureList();
    const u64 mux =
        c.twoCycles ? (combine(kZero, kZero, kZeroC, kTexel1, kZeroA, kZeroA, kZeroA, kOneA) &
                       kFirstCycle) |
                          (combine(kZero, kZero, kZeroC, kCombined, kZeroA, kZeroA, kZeroA, kOneA) &
                           ~kFirstCycle)
                    : kTexel0Both;
    append(list, {rdp::setOtherMode((c.twoCycles ? harness::kTwoCycle : harness::kOneCycle) |
                                        (c.filter << 12) | kTextureFilterNoConvert,
                                    0),
                  rdp::setCombine(mux)});
    constexpr s32 x0 = 40, y0 = 40;
    append(list,
           texRect(c.flip, 0, x0, y0, x0 + c.pixels, y0 + c.pixels, c.s, c.t, c.dsdx, c.dtdy));
    draw(list);
    const s32 n = static_cast<s32>(c.scale);
    expectPicture(Screen(320 * c.scale, 240 * c.scale), (x0 - 2) * n, (y0 - 2) * n,
                  (x0 + c.pixels + 2) * n - 1, (y0 + c.pixels + 2) * n - 1,
                  [&](s32 x, s32 y)
                  {
                      const double i = static_cast<double>(x) / n - x0,
                                   j = static_cast<double>(y) / n - y0;
                      if (i < 0 || j < 0 || i >= c.pixels || j >= c.pixels)
                      {
                          return 0u;
                      }
                      return filteredPixel(c, i, j);
                  });
}

INSTANTIATE_TEST_SUITE_P(Rules, TextureFilters, ::testing::ValuesIn(kFilters),
                         harness::caseName<FilterCase>);

// Draws of one combine whose filters differ take programs of their own (a point-sampled draw's
// leaves the filter out): in one frame, rectangles point-sampled, filtered, point-sampled again
// and averaged each show the texels of their own filter.
TEST_F(FilterTexture, DrawsOfOneCombineTakeTheirOwnFilter)
{
    const FilterCase cases[] = {
        {"point", G_TF_POINT, false, false, 0.25, 0.40625, 0.5, 0.5, 5, 1},
        {"bilinear", G_TF_BILERP, false, false, 0.25, 0.40625, 0.5, 0.5, 5, 1},
        {"point again", G_TF_POINT, false, false, 0.25, 0.40625, 0.5, 0.5, 5, 1},
        {"average", G_TF_AVERAGE, false, false, 0.5, 0.5, 0.5, 0.5, 5, 1},
    };
    constexpr s32 y0 = 40, kStep = 20;
    std::vector<Command> list = textureList();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const FilterCase &c = cases[i];
        const double x0 = 40 + kStep * static_cast<double>(i);
        append(list, {rdp::setOtherMode(
                          harness::kOneCycle | (c.filter << 12) | kTextureFilterNoConvert, 0),
                      rdp::setCombine(kTexel0Both)});
        append(list,
               texRect(false, 0, x0, y0, x0 + c.pixels, y0 + c.pixels, c.s, c.t, c.dsdx, c.dtdy));
    }
    draw(list);
    const Screen screen(320, 240);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const FilterCase &c = cases[i];
        SCOPED_TRACE(c.what);
        const s32 x0 = 40 + kStep * static_cast<s32>(i);
        expectPicture(screen, x0, y0, x0 + c.pixels - 1, y0 + c.pixels - 1,
                      [&](s32 x, s32 y) { return filteredPixel(c, x - x0, y - y0); });
    }
}

// The bilinear filter weighs two texels by the five bits of fraction the 10.5 coordinate holds,
// however finely the rectangle's steps fall between them: black and white columns under steps of
// 307/1024 of a texel show the levels of whole 32nds.
class FilterFractions : public FilterTexture
{
};

TEST_F(FilterFractions, BilinearWeightsAreTheCoordinatesFiveBitFraction)
{
    constexpr u32 kTexture = 0x180000;
    const auto white = [](u32 s) { return (s & 1) != 0; };
    for (u32 t = 0; t < 4; ++t)
    {
        for (u32 s = 0; s < 4; ++s)
        {
            r->w16(kTexture + (t * 4 + s) * 2, white(s) ? 0xFFFFu : 0x0001u);
        }
    }
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 0, 7), loadTile(7, 0, 0, 3, 3),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 0, 0), setTileSize(0, 0, 0, 3, 3),
                  rdp::setOtherMode(
                      harness::kOneCycle | (G_TF_BILERP << 12) | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40, kPixels = 8;
    append(list, texRect(false, 0, x0, y0, x0 + kPixels, y0 + 2, 3.0 / 32, 0, 307.0 / 1024, 0));
    draw(list);
    expectPicture(
        Screen(320, 240), x0, y0, x0 + kPixels - 1, y0 + 1,
        [&](s32 x, s32)
        {
            const s64 s = (96 + 307 * (x - x0)) >> 5;
            const u32 s0 = static_cast<u32>(s >> 5), fs = static_cast<u32>(s & 31);
            const double a = white(s0) ? 255 : 0, b = white(s0 + 1) ? 255 : 0;
            return static_cast<u32>(std::lround(a + fs * (b - a) / 32.0)) * 0x010101u;
        },
        1);
}

// A tile's texel coordinates as the RDP takes them, for each axis: the pixel's coordinate in 10.5
// (kept to 16 bits) is shifted right by the tile's shift of 1 to 10, or left by 16 - shift for 11
// to 15; the tile's origin SL (in quarters, as 10.2) is taken off; then a clamped axis (the clamp
// bit, or a mask of 0) takes a negative coordinate to texel 0 and, where the shifted coordinate
// has reached SH, the texel SH - SL of whole texels; last a mask keeps the low mask bits, with
// the mirror bit flipping every other repeat. Texel (s, t) of the tile is TMEM column s of row t.
struct TileAxis
{
    u32 shift, mask;
    bool mirror, clamp;
    u32 lo, hi; // SL and SH (or TL and TH) in quarter texels
    double start, step;
};

struct TileCoordCase
{
    const char *what;
    TileAxis s, t;
};

u32 tileTexel(const TileAxis &a, s32 n)
{
    const s64 v = std::llround(a.start * 1024.0 + a.step * 1024.0 * n);
    s32 c = static_cast<s16>(static_cast<u16>(v >> 5));
    if (a.shift >= 11)
    {
        c = static_cast<s16>(static_cast<u16>(c << (16 - a.shift)));
    }
    else
    {
        c >>= a.shift;
    }
    const bool reachedHigh = (c >> 3) >= static_cast<s32>(a.hi);
    const s32 rel = c - static_cast<s32>(a.lo << 3);
    s32 texel = rel >> 5;
    if (a.clamp || a.mask == 0)
    {
        texel = rel < 0 ? 0 : reachedHigh ? static_cast<s32>((a.hi >> 2) - (a.lo >> 2)) : texel;
    }
    if (a.mask != 0)
    {
        if (a.mirror && ((texel >> a.mask) & 1) != 0)
        {
            texel = ~texel;
        }
        texel &= (1 << a.mask) - 1;
    }
    return static_cast<u32>(texel);
}

// The 16 x 16 texture: red the column, green the row, blue a mix of both.
u16 gridTexel(u32 s, u32 t)
{
    return static_cast<u16>(((s * 2) << 11) | ((t * 2) << 6) | (((s * 3 + t * 5) & 31) << 1) | 1);
}

constexpr u32 q4(u32 texels)
{
    return texels * 4;
}

const TileCoordCase kTileCoords[] = {
    {"no mask clamps to the tile",
     {0, 0, false, false, 0, q4(7), -3, 1},
     {0, 0, false, false, 0, q4(9), -2, 1}},
    {"mask wraps", {0, 2, false, false, 0, q4(15), 0, 1}, {0, 3, false, false, 0, q4(15), 0, 1}},
    {"mask mirrors", {0, 2, true, false, 0, q4(15), 0, 1}, {0, 1, true, false, 0, q4(15), 0, 1}},
    {"negative coordinates wrap and mirror",
     {0, 2, false, false, 0, q4(15), -7, 1},
     {0, 2, true, false, 0, q4(15), -7, 1}},
    {"clamp then wrap", {0, 2, false, true, 0, q4(9), -3, 1}, {0, 3, false, true, 0, q4(5), -2, 1}},
    {"clamp then mirror",
     {0, 2, true, true, 0, q4(10), -3, 1},
     {0, 2, true, true, 0, q4(6), -1, 1}},
    {"mask wider than the tile",
     {0, 3, false, false, 0, q4(3), 0, 1},
     {0, 3, true, false, 0, q4(3), 0, 1}},
    {"clamp from the tile's origin",
     {0, 0, false, false, q4(3), q4(12), 0, 1},
     {0, 0, false, true, q4(2), q4(8), 0, 1}},
    {"wrap from the tile's origin",
     {0, 2, false, false, q4(2), q4(15), 0, 1},
     {0, 2, true, false, q4(5), q4(15), 0, 1}},
    {"tile bounds in quarter texels",
     {0, 0, false, false, 5, 43, 0, 1},
     {0, 0, false, true, 2, 37, 0, 1}},
    {"shift right", {1, 3, false, false, 0, q4(15), 0, 1}, {2, 0, false, false, 0, q4(3), 0, 1}},
    {"shift left",
     {15, 4, false, false, 0, q4(15), 0, 0.5},
     {14, 0, false, false, 0, q4(15), 0, 0.25}},
    {"shift right then clamp",
     {1, 0, false, false, 0, q4(5), 0, 1},
     {3, 2, true, true, 0, q4(6), 0, 2}},
    {"shift left then mirror",
     {15, 2, true, false, 0, q4(15), 0, 0.5},
     {13, 2, true, false, 0, q4(15), 0, 0.125}},
    {"mirror without a mask clamps",
     {0, 0, true, false, 0, q4(6), -2, 1},
     {0, 0, true, true, 0, q4(11), -2, 1}},
    {"shift left past the coordinates' range",
     {11, 0, false, false, 0, q4(15), 31.5, 0.03125},
     {12, 3, true, false, 0, q4(15), 63, 0.0625}},
    {"clamp past the loaded rows then wrap",
     {0, 4, false, true, 0, q4(31), -3, 1},
     {0, 4, false, true, 0, q4(31), -2, 1}},
    {"shift left then clamp",
     {15, 3, false, true, 0, q4(9), -1, 0.5},
     {15, 3, true, true, 0, q4(11), 0, 0.5}},
    {"shift right of negative coordinates",
     {2, 2, false, false, 0, q4(15), -6, 1},
     {1, 0, false, false, 0, q4(15), -6, 1}},
};

class TileCoordinates : public RdpRules, public ::testing::WithParamInterface<TileCoordCase>
{
};

// An axis's clamp, mirror, mask and shift as a Set Tile command holds them.
u32 tileAxisBits(const TileAxis &a)
{
    return (a.clamp ? 2u << 8 : 0u) | (a.mirror ? 1u << 8 : 0u) | (a.mask << 4) | a.shift;
}

void PrintTo(const TileCoordCase &c, std::ostream *os)
{
    *os << c.what;
}

// The 32-bit texture: red the column, green the row, blue a mix of both, in whole bytes.
u32 gridTexel32(u32 s, u32 t)
{
    return ((s * 16) << 24) | ((t * 16) << 16) | (((s * 3 + t * 5) * 8 & 0xFF) << 8) | 0xFF;
}

// A 20 x 20 rectangle over a 16 x 16 texture of 16- or 32-bit texels, point sampled: the case's
// tile as tile 0 in one cycle, then as tile 1 read by the first of two cycles (the rectangle's
// tile 0 plain). A 32-bit tile's line counts the words of one half of TMEM.
TEST_P(TileCoordinates, FollowTheShiftClampMaskAndMirrorOfTheTile)
{
    const TileCoordCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kSide = 16;
    const u64 texel1 =
        (combine(kZero, kZero, kZeroC, kTexel1, kZeroA, kZeroA, kZeroA, kOneA) & kFirstCycle) |
        (combine(kZero, kZero, kZeroC, kCombined, kZeroA, kZeroA, kZeroA, kOneA) & ~kFirstCycle);
    for (u32 size : {G_IM_SIZ_16b, G_IM_SIZ_32b})
    {
        const bool wide = size == G_IM_SIZ_32b;
        for (u32 t = 0; t < kSide; ++t)
        {
            for (u32 s = 0; s < kSide; ++s)
            {
                if (wide)
                {
                    r->w32(kTexture + (t * kSide + s) * 4, gridTexel32(s, t));
                }
                else
                {
                    r->w16(kTexture + (t * kSide + s) * 2, gridTexel(s, t));
                }
            }
        }
        const u32 line = kSide * 2 / 8;
        for (u32 pass = 0; pass < (wide ? 2u : 4u); ++pass)
        {
            // Tile 0 and tile 1 from a tile load; a 16-bit texture also as tile 0 from a block
            // load, and (where the tile spans the whole texture) loaded by the tile it draws with.
            const bool block = pass == 2, own = pass == 3;
            const u32 tile = own ? 0 : pass & 1;
            if (own && (c.s.lo != 0 || c.t.lo != 0 || c.s.hi != q4(15) || c.t.hi != q4(15)))
            {
                continue;
            }
            SCOPED_TRACE(std::string(wide ? "32-bit" : "16-bit") +
                         (tile == 0 ? ", tile 0" : ", tile 1") + (block ? ", block load" : "") +
                         (own ? ", loaded by its own tile" : ""));
            const Command renderTile{0xF5000000u | (G_IM_FMT_RGBA << 21) | (size << 19) |
                                         (line << 9),
                                     (tile << 24) | (tileAxisBits(c.t) << 10) | tileAxisBits(c.s)};
            const Command tileSize{0xF2000000u | (c.s.lo << 12) | c.t.lo,
                                   (tile << 24) | (c.s.hi << 12) | c.t.hi};
            std::vector<Command> list = clearList();
            append(list, {rdp::setTImg(G_IM_FMT_RGBA, size, kSide, kTexture)});
            if (own)
            {
                append(list, {renderTile, loadTile(0, 0, 0, kSide - 1, kSide - 1)});
            }
            else
            {
                append(list, {setTile(G_IM_FMT_RGBA, size, line, 0, 7),
                              block ? loadBlock(7, kSide * kSide - 1, 2048 / line)
                                    : loadTile(7, 0, 0, kSide - 1, kSide - 1),
                              setTile(G_IM_FMT_RGBA, size, line, 0, 0),
                              setTileSize(0, 0, 0, kSide - 1, kSide - 1), renderTile, tileSize});
            }
            append(list, {rdp::setOtherMode((tile == 0 ? harness::kOneCycle : harness::kTwoCycle) |
                                                kTextureFilterNoConvert,
                                            0),
                          rdp::setCombine(tile == 0 ? kTexel0Both : texel1)});
            constexpr s32 x0 = 40, y0 = 40, kPixels = 20;
            append(list, texRect(false, 0, x0, y0, x0 + kPixels, y0 + kPixels, c.s.start, c.t.start,
                                 c.s.step, c.t.step));
            draw(list);
            expectPicture(
                Screen(320, 240), x0 - 2, y0 - 2, x0 + kPixels + 1, y0 + kPixels + 1,
                [&](s32 x, s32 y)
                {
                    if (x < x0 || y < y0 || x >= x0 + kPixels || y >= y0 + kPixels)
                    {
                        return 0u;
                    }
                    const u32 s = tileTexel(c.s, x - x0), t = tileTexel(c.t, y - y0);
                    return wide ? gridTexel32(s, t) >> 8 : rgb5551(gridTexel(s, t));
                },
                0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, TileCoordinates, ::testing::ValuesIn(kTileCoords),
                         harness::caseName<TileCoordCase>);

// Draws of one combine whose tiles address their texels in other ways take programs of their own
// (a program leaves out the mirror and the wrap of coordinates shifted left where its tile has
// neither): in one picture, rectangles whose tile wraps, mirrors, shifts left past the
// coordinates' range and wraps again each show their own tile's texels.
TEST_F(RdpRules, TilesOfOneCombineAddressTheirOwnTexels)
{
    constexpr u32 kTexture = 0x180000, kSide = 16, kLine = kSide * 2 / 8;
    const TileCoordCase cases[] = {kTileCoords[1], kTileCoords[2], kTileCoords[15], kTileCoords[1]};
    for (u32 t = 0; t < kSide; ++t)
    {
        for (u32 s = 0; s < kSide; ++s)
        {
            r->w16(kTexture + (t * kSide + s) * 2, gridTexel(s, t));
        }
    }
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kSide, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, 7),
                  loadTile(7, 0, 0, kSide - 1, kSide - 1),
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 y0 = 40, kPixels = 20;
    const auto left = [](size_t i) { return 20 + 30 * static_cast<s32>(i); };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const TileCoordCase &c = cases[i];
        append(list, {{0xF5000000u | (G_IM_FMT_RGBA << 21) | (G_IM_SIZ_16b << 19) | (kLine << 9),
                       (tileAxisBits(c.t) << 10) | tileAxisBits(c.s)},
                      {0xF2000000u | (c.s.lo << 12) | c.t.lo, (c.s.hi << 12) | c.t.hi}});
        append(list, texRect(false, 0, left(i), y0, left(i) + kPixels, y0 + kPixels, c.s.start,
                             c.t.start, c.s.step, c.t.step));
    }
    draw(list);
    const Screen screen(320, 240);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const TileCoordCase &c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.what);
        const s32 x0 = left(i);
        expectPicture(
            screen, x0, y0, x0 + kPixels - 1, y0 + kPixels - 1,
            [&](s32 x, s32 y)
            { return rgb5551(gridTexel(tileTexel(c.s, x - x0), tileTexel(c.t, y - y0))); },
            0);
    }
}

// The list that clears the picture and loads the 16 x 16 texture of gridTexel (written to RDRAM)
// as tile 0, with masks of 16 texels on s and t.
std::vector<Command> gridTile(harness::Renderer &renderer)
{
    constexpr u32 kTexture = 0x180000, kSide = 16, kLine = kSide * 2 / 8;
    for (u32 t = 0; t < kSide; ++t)
    {
        for (u32 s = 0; s < kSide; ++s)
        {
            renderer.w16(kTexture + (t * kSide + s) * 2, gridTexel(s, t));
        }
    }
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kSide, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, 7),
                  loadTile(7, 0, 0, kSide - 1, kSide - 1),
                  {0xF5000000u | (G_IM_FMT_RGBA << 21) | (G_IM_SIZ_16b << 19) | (kLine << 9),
                   (4u << 14) | (4u << 4)},
                  setTileSize(0, 0, 0, kSide - 1, kSide - 1)});
    return list;
}

// Copy mode takes a tile's coordinates four texels at a time: each cycle's coordinate (s, and t of
// the line) is shifted, taken from the tile's origin and cut to whole texels as in one cycle, the
// four pixels show texels s .. s + 3, and each of those is masked and mirrored on its own. The
// clamp bits do nothing in copy mode.
u32 copyTexel(const TileAxis &a, s32 step, s32 texel)
{
    const s64 v = std::llround(a.start * 1024.0 + a.step * 1024.0 * step);
    s32 c = static_cast<s16>(static_cast<u16>(v >> 5));
    if (a.shift >= 11)
    {
        c = static_cast<s16>(static_cast<u16>(c << (16 - a.shift)));
    }
    else
    {
        c >>= a.shift;
    }
    s32 n = ((c - static_cast<s32>(a.lo << 3)) >> 5) + texel;
    if (a.mask != 0)
    {
        if (a.mirror && ((n >> a.mask) & 1) != 0)
        {
            n = ~n;
        }
        n &= (1 << a.mask) - 1;
    }
    return static_cast<u32>(n);
}

// Each case keeps its coordinates within the 16 x 16 texture where its tile has no mask.
const TileCoordCase kCopyTileCoords[] = {
    {"mask wraps", {0, 2, false, false, 0, q4(15), 0, 4}, {0, 3, false, false, 0, q4(15), 0, 1}},
    {"mask mirrors", {0, 3, true, false, 0, q4(15), 0, 4}, {0, 2, true, false, 0, q4(15), 0, 1}},
    {"negative coordinates wrap and mirror",
     {0, 3, false, false, 0, q4(15), -8, 4},
     {0, 2, true, false, 0, q4(15), -3, 1}},
    {"clamp does nothing",
     {0, 2, false, true, 0, q4(9), -4, 4},
     {0, 2, true, true, 0, q4(5), -2, 1}},
    {"shift right", {1, 4, false, false, 0, q4(15), 0, 4}, {1, 4, false, false, 0, q4(15), 0, 1}},
    {"shift left", {15, 4, false, false, 0, q4(15), 0, 4}, {15, 4, true, false, 0, q4(15), 0, 1}},
    {"shift left of negative coordinates",
     {15, 4, true, false, 0, q4(15), -6, 4},
     {15, 3, false, false, 0, q4(15), -5, 1}},
    {"fractional coordinates",
     {0, 4, false, false, 0, q4(15), 2.75, 4},
     {0, 4, true, false, 0, q4(15), 1.5, 0.75}},
    {"wrap from the tile's origin",
     {0, 3, false, false, q4(2), q4(15), 0, 4},
     {0, 2, true, false, q4(3), q4(15), 0, 1}},
    // A DsDx other than 4 gives each word the four texels from its own s on all the same: texels
    // 0 1 2 3, 2 3 4 5, ... at a DsDx of 2, or 0 1 2 3, 8 9 10 11, ... at 8.
    {"two texels a word",
     {0, 0, false, false, 0, q4(15), 0, 2},
     {0, 0, false, false, 0, q4(15), 0, 0.5}},
    {"eight texels a word",
     {0, 4, false, false, 0, q4(15), 0, 8},
     {0, 4, false, false, 0, q4(15), 0, 2}},
    {"a step of a texel and a half from a fraction",
     {0, 0, false, false, 0, q4(15), 1.25, 1.5},
     {0, 4, true, false, 0, q4(15), 2.5, 1.25}},
    {"no step", {0, 0, false, false, 0, q4(15), 5, 0}, {0, 0, false, false, 0, q4(15), 3, 0}},
    {"two texels a word backwards",
     {0, 0, false, false, 0, q4(15), 11.5, -2},
     {0, 0, false, false, 0, q4(15), 15, -0.5}},
    {"four texels a word backwards, mirrored",
     {0, 4, true, false, 0, q4(15), 0, -4},
     {0, 0, false, false, 0, q4(15), 0, 0.75}},
    {"two texels a word with a shift",
     {1, 4, false, false, 0, q4(15), 0, 2},
     {0, 4, false, false, 0, q4(15), 0, 1}},
};

// A case's tile as tile 0 of the grid texture, and a copy-mode rectangle of 6 words a line over
// 20 lines at (40, 40) from the case's s and t with its DsDx and DtDy.
constexpr s32 kCopyX = 40, kCopyY = 40, kCopyPixels = 24, kCopyLines = 20;

std::vector<Command> copyTileList(harness::Renderer &renderer, const TileCoordCase &c)
{
    const auto axisBits = [](const TileAxis &a)
    { return (a.clamp ? 2u << 8 : 0u) | (a.mirror ? 1u << 8 : 0u) | (a.mask << 4) | a.shift; };
    std::vector<Command> list = gridTile(renderer);
    constexpr u32 kLine = 4;
    append(list, {{0xF5000000u | (G_IM_FMT_RGBA << 21) | (G_IM_SIZ_16b << 19) | (kLine << 9),
                   (axisBits(c.t) << 10) | axisBits(c.s)},
                  {0xF2000000u | (c.s.lo << 12) | c.t.lo, (c.s.hi << 12) | c.t.hi},
                  rdp::setOtherMode(harness::kCopy, 0)});
    append(list, texRect(false, 0, kCopyX, kCopyY, kCopyX + kCopyPixels - 1,
                         kCopyY + kCopyLines - 1, c.s.start, c.t.start, c.s.step, c.t.step));
    return list;
}

// The texel's word at a pixel of that rectangle, the cleared black (with its coverage bit) around
// it.
u16 copyTileWord(const TileCoordCase &c, s32 x, s32 y)
{
    if (x < kCopyX || y < kCopyY || x >= kCopyX + kCopyPixels || y >= kCopyY + kCopyLines)
    {
        return 1;
    }
    const u32 s = copyTexel(c.s, (x - kCopyX) / 4, (x - kCopyX) % 4);
    const u32 t = copyTexel(c.t, y - kCopyY, 0);
    return gridTexel(s, t);
}

class CopyModeTileCoordinates : public TileCoordinates
{
};

TEST_P(CopyModeTileCoordinates, FollowTheShiftMaskAndMirrorOfEachWordOfTexels)
{
    const TileCoordCase &c = GetParam();
    draw(copyTileList(*r, c));
    const auto word = [&](s32 x, s32 y) { return copyTileWord(c, x, y); };
    expectPicture(
        Screen(320, 240), kCopyX - 2, kCopyY - 2, kCopyX + kCopyPixels + 1, kCopyY + kCopyLines + 1,
        [&](s32 x, s32 y) { return rgb5551(word(x, y)); }, 0);
    expectColourWords(kCopyX, kCopyY, kCopyX + kCopyPixels, kCopyY + kCopyLines, word);
}

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeTileCoordinates, ::testing::ValuesIn(kCopyTileCoords),
                         harness::caseName<TileCoordCase>);

// At twice the resolution the four screen pixels of an N64 pixel show its texel: a word's texels
// run from its s cut to whole texels, whatever the fraction of s.
class CopyModeTileCoordinatesAtTwiceTheResolution
    : public RdpRules,
      public ::testing::WithParamInterface<TileCoordCase>
{
protected:
    CopyModeTileCoordinatesAtTwiceTheResolution() : RdpRules(640, 480) {}
};

TEST_P(CopyModeTileCoordinatesAtTwiceTheResolution, ShowEachPixelsTexelOnItsFourSamples)
{
    const TileCoordCase &c = GetParam();
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 2.0f);
    draw(copyTileList(*r, c));
    expectPicture(
        Screen(640, 480), 2 * kCopyX - 4, 2 * kCopyY - 4, 2 * (kCopyX + kCopyPixels) + 3,
        2 * (kCopyY + kCopyLines) + 3,
        [&](s32 x, s32 y) { return rgb5551(copyTileWord(c, x / 2, y / 2)); }, 0);
}

// Words of their own from fractions of s (t on whole texels: down the rectangle each screen row
// takes t where it crosses it, not the line's).
const TileCoordCase kFractionalCopyTileCoords[] = {
    {"a step of a texel and a half from a fraction",
     {0, 0, false, false, 0, q4(15), 1.25, 1.5},
     {0, 4, true, false, 0, q4(15), 2, 1}},
    {"a shift of a fraction",
     {1, 4, false, false, 0, q4(15), 0.5, 3},
     {0, 4, false, false, 0, q4(15), 0, 1}},
};

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeTileCoordinatesAtTwiceTheResolution,
                         ::testing::ValuesIn(kFractionalCopyTileCoords),
                         harness::caseName<TileCoordCase>);

// Texture rectangles at fractional positions, point sampled. The RDP walks a rectangle as a
// triangle whose left edge is ulx and right edge lrx: pixel (x, y) is drawn when its corner lies
// within, ulx <= x < lrx and uly <= y < lry (in quarters). Along a line the coordinate starts at
// the pixel of ulx, taken back by ulx's fraction (in 256ths) times the step, and adds the step a
// pixel; down the rectangle it starts on the line of uly and adds the step a line, with nothing
// taken off for a fractional uly. Flipped, s steps down and t along.
struct FractionalRectCase
{
    const char *what;
    bool flip;
    double x0, y0, x1, y1, s, t, dsdx, dtdy;
};

const FractionalRectCase kFractionalRects[] = {
    {"a quarter past the corner", false, 40.25, 40.5, 60.75, 57.25, 1, 2, 1, 1},
    {"magnified from fractions", false, 40.75, 41.25, 62.5, 58.75, 0.5, 0.25, 0.5, 0.5},
    {"minified from fractions", false, 40.25, 40.75, 60.25, 56.5, 0, 0, 2, 1.5},
    {"flipped from fractions", true, 40.5, 40.75, 58.25, 61.5, 3, 1, 1, 1},
};

// The texel of pixel p (a column when along, else a line) from the rectangle's edge e (pixels)
// with start and step in texels, through the RDP's 16.16 of its 10.5 coordinate.
u32 fractionalRectTexel(bool along, double e, double start, double step, s32 p)
{
    const s64 start16 = static_cast<s64>(std::lround(start * 32.0)) << 16;
    const s64 step16 = static_cast<s64>(std::lround(step * 1024.0)) << 11;
    const s64 edge = static_cast<s64>(std::lround(e * 4.0)), first = edge >> 2;
    s64 v;
    if (along)
    {
        const s64 xfrac = (edge & 3) << 6;
        v = (((start16 & ~0x1FF) - xfrac * ((step16 >> 8) & ~1)) & ~0x3FF) +
            (p - first) * (step16 & ~0x1F);
    }
    else
    {
        v = (start16 + (p - first) * step16) & ~0x3FF;
    }
    return static_cast<u32>(v >> 21) & 15;
}

class FractionalRects : public RdpRules, public ::testing::WithParamInterface<FractionalRectCase>
{
};

void PrintTo(const FractionalRectCase &c, std::ostream *os)
{
    *os << c.what;
}

TEST_P(FractionalRects, DrawTheCornersWithinAndTheTexelsTheRdpSteps)
{
    const FractionalRectCase &c = GetParam();
    std::vector<Command> list = gridTile(*r);
    append(list, {rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    append(list, texRect(c.flip, 0, c.x0, c.y0, c.x1, c.y1, c.s, c.t, c.dsdx, c.dtdy));
    draw(list);
    expectPicture(
        Screen(320, 240), 36, 36, 68, 66,
        [&](s32 x, s32 y) -> u32
        {
            if (4 * x < std::lround(c.x0 * 4) || 4 * x >= std::lround(c.x1 * 4) ||
                4 * y < std::lround(c.y0 * 4) || 4 * y >= std::lround(c.y1 * 4))
            {
                return 0;
            }
            const u32 along =
                fractionalRectTexel(true, c.x0, c.flip ? c.t : c.s, c.flip ? c.dtdy : c.dsdx, x);
            const u32 down =
                fractionalRectTexel(false, c.y0, c.flip ? c.s : c.t, c.flip ? c.dsdx : c.dtdy, y);
            return rgb5551(c.flip ? gridTexel(down, along) : gridTexel(along, down));
        },
        0);
}

INSTANTIATE_TEST_SUITE_P(Rules, FractionalRects, ::testing::ValuesIn(kFractionalRects),
                         harness::caseName<FractionalRectCase>);

// Texels of the 4- and 8-bit formats as the RDP loads and reads them. A block load copies the
// image's 64-bit words to TMEM one after the other and swaps the two 32-bit halves of each word
// that it counts on an odd line (the line counter steps by dxt a word, a line is 2048); a tile
// load puts row y at y lines of the tile into TMEM and swaps the halves of its words on odd rows.
// The texel walk reads row t at t lines, a 4-bit texel from the high nibble when its column is
// even, and undoes the swap on odd rows. I4 is the intensity in all four channels (alpha too);
// IA4 a 3-bit intensity i, as (i << 5) | (i << 2) | (i >> 1), and a 1-bit alpha; I8 and IA8 alike.
// With the TLUT on, every 4- and 8-bit texel is an index into the palette in the high half of
// TMEM, whatever its tile's format (IA4 and RGBA4 as CI4 alike), an entry a 64-bit word: RGBA16 or
// IA16 entries as the other mode's TLUT type says, a 4-bit texel the 16 entries of its tile's
// palette, an 8-bit texel the whole table whatever the tile's palette is.
struct TexelFormatCase
{
    const char *what;
    u32 format, size; // the render tile's
    u32 tlut;         // G_TT_NONE, G_TT_RGBA16 or G_TT_IA16
    bool block;       // a block load of 16-bit texels, else a tile load of 8-bit ones
    u32 width, height;
    u32 palette; // of the first drawing; the second takes palette + 3
};

const TexelFormatCase kTexelFormats[] = {
    {"I4 block load", G_IM_FMT_I, G_IM_SIZ_4b, G_TT_NONE, true, 16, 4, 0},
    {"I4 tile load of 24", G_IM_FMT_I, G_IM_SIZ_4b, G_TT_NONE, false, 24, 4, 0},
    {"IA4 block load", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_NONE, true, 16, 4, 0},
    {"IA4 block load of three words a line", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_NONE, true, 48, 4, 0},
    {"IA4 tile load of 24", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_NONE, false, 24, 4, 0},
    {"IA8 block load", G_IM_FMT_IA, G_IM_SIZ_8b, G_TT_NONE, true, 16, 4, 0},
    {"CI4 RGBA16 palette 0", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 0},
    {"CI4 RGBA16 palette 5", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 5},
    {"CI4 IA16 palette 2", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_IA16, true, 16, 4, 2},
    {"CI4 IA16 tile load of 24 palette 9", G_IM_FMT_CI, G_IM_SIZ_4b, G_TT_IA16, false, 24, 4, 9},
    {"CI8 RGBA16 block load", G_IM_FMT_CI, G_IM_SIZ_8b, G_TT_RGBA16, true, 16, 4, 0},
    {"CI8 IA16 block load of three words a line", G_IM_FMT_CI, G_IM_SIZ_8b, G_TT_IA16, true, 24, 4,
     1},
    {"IA4 IA16 palette 4", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_IA16, true, 16, 4, 4},
    {"IA4 RGBA16 palette 1", G_IM_FMT_IA, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 1},
    {"RGBA4 RGBA16 palette 6", G_IM_FMT_RGBA, G_IM_SIZ_4b, G_TT_RGBA16, true, 16, 4, 6},
    {"I4 IA16 tile load of 24 palette 3", G_IM_FMT_I, G_IM_SIZ_4b, G_TT_IA16, false, 24, 4, 3},
    {"IA8 IA16 block load", G_IM_FMT_IA, G_IM_SIZ_8b, G_TT_IA16, true, 16, 4, 0},
    {"I8 RGBA16 block load", G_IM_FMT_I, G_IM_SIZ_8b, G_TT_RGBA16, true, 16, 4, 0},
};

void PrintTo(const TexelFormatCase &c, std::ostream *os)
{
    *os << c.what;
}

class TexelFormats : public RdpRules, public ::testing::WithParamInterface<TexelFormatCase>
{
};

u8 imageByte(u32 k)
{
    return static_cast<u8>(((k + 7) * 2654435761u) >> 24);
}

u16 paletteEntry(u32 k)
{
    return static_cast<u16>(((k + 3) * 2246822519u) >> 16);
}

// Each case draws its texture one texel a pixel with point sampling, its colour and under it its
// alpha as grey, twice: with the tile's palette, then with the palette 3 further.
TEST_P(TexelFormats, ShowTheTexelsTheRdpReads)
{
    const TexelFormatCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    const u32 bits = c.size == G_IM_SIZ_4b ? 4 : 8;
    const u32 rowBytes = c.width * bits / 8, bytes = rowBytes * c.height;
    const u32 line = (rowBytes + 7) / 8;
    for (u32 k = 0; k < bytes + 16; ++k)
    {
        r->w8(kTexture + k, imageByte(k));
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, paletteEntry(k));
    }

    // TMEM as the load leaves it.
    std::vector<u8> tmem(4096, 0);
    const u32 words = line; // 64-bit words a line, as a block load counts them
    const u32 dxt = (2048 + words - 1) / words;
    const u32 lastTexel = (bytes + 1) / 2 - 1;
    if (c.block)
    {
        for (u32 k = 0; k < ((lastTexel + 1) * 2 + 7) / 8; ++k)
        {
            const u32 swap = ((k * dxt) & 0x800) != 0 ? 4 : 0;
            for (u32 b = 0; b < 8; ++b)
            {
                tmem[(k * 8 + b) ^ swap] = k * 8 + b < bytes + 16 ? imageByte(k * 8 + b) : 0;
            }
        }
    }
    else
    {
        for (u32 y = 0; y < c.height; ++y)
        {
            for (u32 b = 0; b < rowBytes; ++b)
            {
                tmem[(y * line * 8 + b) ^ ((y & 1) != 0 ? 4 : 0)] = imageByte(y * rowBytes + b);
            }
        }
    }
    // The texel at (s, t) as 0xAARRGGBB.
    const auto texel = [&](u32 s, u32 t, u32 palette)
    {
        const u32 a = (t * line * 8 + s * bits / 8) ^ ((t & 1) != 0 ? 4 : 0);
        u32 v = tmem[a];
        if (bits == 4)
        {
            v = (s & 1) != 0 ? v & 0xF : v >> 4;
        }
        const auto grey = [](u32 i, u32 alpha) { return (alpha << 24) | (i << 16) | (i << 8) | i; };
        if (c.tlut != G_TT_NONE)
        {
            const u16 e = paletteEntry(bits == 4 ? (palette << 4) | v : v);
            if (c.tlut == G_TT_IA16)
            {
                return grey(e >> 8, e & 0xFFu);
            }
            return ((e & 1u) != 0 ? 0xFF000000u : 0u) | (expand5(e >> 11) << 16) |
                   (expand5((e >> 6) & 31) << 8) | expand5((e >> 1) & 31);
        }
        if (c.format == G_IM_FMT_IA && bits == 4)
        {
            const u32 i = v >> 1;
            return grey((i << 5) | (i << 2) | (i >> 1), (v & 1) != 0 ? 255u : 0u);
        }
        if (c.format == G_IM_FMT_IA)
        {
            return grey((v >> 4) * 17, (v & 0xF) * 17);
        }
        const u32 i = bits == 4 ? v * 17 : v;
        return grey(i, i);
    };

    std::vector<Command> list = clearList();
    if (c.tlut != G_TT_NONE)
    {
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                      setTile(0, 0, 0, 256, 7),
                      {0xF0000000u, (7u << 24) | ((255u * 4) << 12)}});
    }
    if (c.block)
    {
        append(list, {rdp::setTImg(c.format, G_IM_SIZ_16b, 1, kTexture),
                      setTile(c.format, G_IM_SIZ_16b, 0, 0, 7), loadBlock(7, lastTexel, dxt)});
    }
    else
    {
        append(list, {rdp::setTImg(c.format, G_IM_SIZ_8b, rowBytes, kTexture),
                      setTile(c.format, G_IM_SIZ_8b, line, 0, 7),
                      loadTile(7, 0, 0, rowBytes - 1, c.height - 1)});
    }
    const u64 colour = kTexel0Both;
    const u64 alphaAsGrey =
        combine(kOne, kZero, 8 /* texel 0 alpha */, 7 /* 0 */, kZeroA, kZeroA, kZeroA, kOneA);
    constexpr s32 x0 = 40, y0 = 40;
    const s32 w = static_cast<s32>(c.width), h = static_cast<s32>(c.height);
    const u32 palettes[2] = {c.palette, (c.palette + 3) & 15};
    for (u32 p = 0; p < 2; ++p)
    {
        append(list, {setTile(c.format, c.size, line, 0, 0, palettes[p]),
                      setTileSize(0, 0, 0, c.width - 1, c.height - 1),
                      rdp::setOtherMode(
                          harness::kOneCycle | (c.tlut << 14) | kTextureFilterNoConvert, 0)});
        for (u32 a = 0; a < 2; ++a)
        {
            const s32 y = y0 + static_cast<s32>(p * 2 + a) * (h + 2);
            append(list, {rdp::setCombine(a == 0 ? colour : alphaAsGrey)});
            append(list, texRect(false, 0, x0, y, x0 + w, y + h, 0, 0, 1, 1));
        }
    }
    draw(list);
    // Exact texels: the GPU's 8-bit channels keep them within a step.
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + 4 * (h + 2),
        [&](s32 x, s32 y)
        {
            const s32 band = (y - y0) / (h + 2), row = (y - y0) % (h + 2);
            if (x < x0 || x >= x0 + w || y < y0 || band > 3 || row >= h)
            {
                return 0u;
            }
            const u32 v =
                texel(static_cast<u32>(x - x0), static_cast<u32>(row), palettes[band / 2]);
            return (band & 1) == 0 ? v & 0xFFFFFFu : (v >> 24) * 0x010101u;
        },
        3);
}

INSTANTIATE_TEST_SUITE_P(Rules, TexelFormats, ::testing::ValuesIn(kTexelFormats),
                         harness::caseName<TexelFormatCase>);

// Palette entries as the RDP expands them, exact to the 8-bit value: an RGBA16 entry's 5-bit
// channels as (c << 3) | (c >> 2) and its alpha bit as 0 or 255, an IA16 entry as its intensity
// byte in red, green and blue and its alpha byte. A 4-bit texel, IA4 and RGBA4 alike, picks entry
// palette * 16 + texel of its tile's palette number.
struct PaletteEntryCase
{
    const char *what;
    u32 format, tlut, palette;
};

const PaletteEntryCase kPaletteEntries[] = {
    {"IA4 through IA16 entries of palette 3", G_IM_FMT_IA, G_TT_IA16, 3},
    {"IA4 through IA16 entries of palette 15", G_IM_FMT_IA, G_TT_IA16, 15},
    {"RGBA4 through RGBA16 entries of palette 0", G_IM_FMT_RGBA, G_TT_RGBA16, 0},
    {"RGBA4 through RGBA16 entries of palette 6", G_IM_FMT_RGBA, G_TT_RGBA16, 6},
};

void PrintTo(const PaletteEntryCase &c, std::ostream *os)
{
    *os << c.what;
}

class PaletteEntries : public RdpRules, public ::testing::WithParamInterface<PaletteEntryCase>
{
};

// Entry k holds each 5-bit value in some channel across its bank; the IA16 entries' bytes likewise.
u16 rgbaEntry(u32 k)
{
    return static_cast<u16>((((k * 5 + 3) & 31) << 11) | (((k * 3 + 7) & 31) << 6) |
                            (((k * 7 + 2) & 31) << 1) | (k & 1));
}

u16 iaEntry(u32 k)
{
    return static_cast<u16>((((k * 37 + 11) & 0xFF) << 8) | ((k * 73 + 5) & 0xFF));
}

// Two rows of 16 texels, 0 to 15 and 15 to 0, drawn one texel a pixel with point sampling: the
// colour, then the alpha as grey.
TEST_P(PaletteEntries, ExpandAsTheRdpDoes)
{
    const PaletteEntryCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    const auto texelOf = [](u32 s, u32 t) { return t == 0 ? s : 15 - s; };
    for (u32 t = 0; t < 2; ++t)
    {
        for (u32 s = 0; s < 16; s += 2)
        {
            r->w8(kTexture + t * 8 + s / 2,
                  static_cast<u8>((texelOf(s, t) << 4) | texelOf(s + 1, t)));
        }
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, c.tlut == G_TT_IA16 ? iaEntry(k) : rgbaEntry(k));
    }
    const u64 alphaAsGrey =
        combine(kOne, kZero, 8 /* texel 0 alpha */, 7 /* 0 */, kZeroA, kZeroA, kZeroA, kOneA);
    std::vector<Command> list = clearList();
    append(list,
           {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
            setTile(0, 0, 0, 256, 7),
            {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
            rdp::setTImg(c.format, G_IM_SIZ_8b, 8, kTexture),
            setTile(c.format, G_IM_SIZ_8b, 1, 0, 7),
            loadTile(7, 0, 0, 7, 1),
            setTile(c.format, G_IM_SIZ_4b, 1, 0, 0, c.palette),
            setTileSize(0, 0, 0, 15, 1),
            rdp::setOtherMode(harness::kOneCycle | (c.tlut << 14) | kTextureFilterNoConvert, 0)});
    constexpr s32 x0 = 40, y0 = 40;
    append(list, {rdp::setCombine(kTexel0Both)});
    append(list, texRect(false, 0, x0, y0, x0 + 16, y0 + 2, 0, 0, 1, 1));
    append(list, {rdp::setCombine(alphaAsGrey)});
    append(list, texRect(false, 0, x0, y0 + 3, x0 + 16, y0 + 5, 0, 0, 1, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + 18, y0 + 7,
        [&](s32 x, s32 y)
        {
            const bool alpha = y >= y0 + 3;
            const s32 t = y - (alpha ? y0 + 3 : y0);
            if (x < x0 || x >= x0 + 16 || t < 0 || t > 1)
            {
                return 0u;
            }
            const u32 k = c.palette * 16 + texelOf(static_cast<u32>(x - x0), static_cast<u32>(t));
            if (c.tlut == G_TT_IA16)
            {
                const u32 e = iaEntry(k);
                return (alpha ? e & 0xFF : e >> 8) * 0x010101u;
            }
            const u32 e = rgbaEntry(k);
            return alpha ? ((e & 1) != 0 ? 0xFFFFFFu : 0u) : rgb5551(static_cast<u16>(e));
        },
        0);
}

INSTANTIATE_TEST_SUITE_P(Rules, PaletteEntries, ::testing::ValuesIn(kPaletteEntries),
                         harness::caseName<PaletteEntryCase>);

// Copy mode writes texels one for one: a texture rectangle from (x0, y0) to (x1, y1), both
// included, with DsDx 4 (four texels a cycle) shows texel (s + x - x0, t + y - y0) at each pixel.
TEST_F(RdpRules, CopyModeTextureRectangleShowsEachTexelOnItsPixel)
{
    constexpr u32 kTexture = 0x180000, kTexels = 24, kRows = 4;
    for (u32 t = 0; t < kRows; ++t)
    {
        for (u32 s = 0; s < kTexels; ++s)
        {
            r->w16(kTexture + (t * kTexels + s) * 2, filterTexel16(s % 4, (t + s / 4) % 4));
        }
    }
    constexpr u32 kLine = kTexels * 2 / 8;
    std::vector<Command> list = clearList();
    append(list,
           {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kTexels, kTexture),
            setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, 7),
            loadTile(7, 0, 0, kTexels - 1, kRows - 1),
            setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, 0),
            setTileSize(0, 0, 0, kTexels - 1, kRows - 1), rdp::setOtherMode(harness::kCopy, 0)});
    constexpr s32 x0 = 41, y0 = 40, s0 = 2, t0 = 1, w = 16, h = 3;
    append(list, texRect(false, 0, x0, y0, x0 + w - 1, y0 + h - 1, s0, t0, 4, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + h + 2,
        [&](s32 x, s32 y)
        {
            if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + h)
            {
                return 0u;
            }
            const u32 s = static_cast<u32>(s0 + x - x0), t = static_cast<u32>(t0 + y - y0);
            return rgb5551(filterTexel16(s % 4, (t + s / 4) % 4));
        },
        0);
}

// The sixteen texture words of an RDP triangle: s and t (texels) at the start of the H edge, and
// their steps a pixel along x, a line along H and (from those and H's slope) a line down; w is 0.
// With w given, its plane is in units of w's integer part (0x8000 is 1).
std::vector<u32> textureWords(const Plane &s, const Plane &t, double slopeH, const Plane &w)
{
    const auto v = [](double texels) { return fixed16(texels * 32.0); };
    const auto hi = [](s32 a, s32 b)
    { return (static_cast<u32>(a) & 0xFFFF0000u) | (static_cast<u32>(b) >> 16); };
    const auto lo = [](s32 a, s32 b)
    { return (static_cast<u32>(a) << 16) | (static_cast<u32>(b) & 0xFFFF); };
    const s32 wv = fixed16(w.value), wx = fixed16(w.dx), we = fixed16(w.de),
              wy = fixed16(w.de - slopeH * w.dx);
    return {hi(v(s.value), v(t.value)),
            hi(wv, 0),
            hi(v(s.dx), v(t.dx)),
            hi(wx, 0),
            lo(v(s.value), v(t.value)),
            lo(wv, 0),
            lo(v(s.dx), v(t.dx)),
            lo(wx, 0),
            hi(v(s.de), v(t.de)),
            hi(we, 0),
            hi(v(s.de - slopeH * s.dx), v(t.de - slopeH * t.dx)),
            hi(wy, 0),
            lo(v(s.de), v(t.de)),
            lo(we, 0),
            lo(v(s.de - slopeH * s.dx), v(t.de - slopeH * t.dx)),
            lo(wy, 0)};
}

// A triangle over the 16 x 16 grid texture, its s and t planes in texels.
struct TexturedTriangleCase
{
    const char *what;
    Triangle t;
    Plane s, tt;
};

void PrintTo(const TexturedTriangleCase &c, std::ostream *os)
{
    *os << c.what;
}

class GridTriangles : public RdpRules, public ::testing::WithParamInterface<TexturedTriangleCase>
{
protected:
    // The grid texture as tile 0, then the case's triangle in the modes given.
    void drawOnGrid(const std::vector<Command> &modes)
    {
        const TexturedTriangleCase &c = GetParam();
        std::vector<Command> list = gridTile(*r);
        append(list, modes);
        std::vector<u32> words = edgeWords(0xCA, c.t);
        const std::vector<u32> tex = textureWords(c.s, c.tt, c.t.h.slope);
        words.insert(words.end(), tex.begin(), tex.end());
        append(list, pairs(words));
        draw(list);
    }
};

// Copy mode takes four 16-bit texels at a time: on each line it starts at the major edge's pixel
// with the planes' s and t at that pixel's corner (DsDx, the step of one such word, moving s from
// the edge to the pixel), shows texels s .. s + 3 on four pixels one for one, then adds DsDx and
// DtDx for the next four. A left edge upright gives the texture upright whatever the other edge
// does; a slanted one starts each line's texels at the s of its first pixel. With the major edge
// on the right the line starts at its rightmost pixel and its texels are written backwards, the
// first word's four from there leftwards, then the next word's.
const TexturedTriangleCase kCopyTriangles[] = {
    {"upright major edge", {true, 40, 72, 72, {40, 0}, {40, 1}, {40, 1}}, {3, 4, 0}, {2, 0, 1}},
    {"major edge moving left",
     {true, 40, 72, 72, {80, -0.5}, {96, 0}, {96, 0}},
     {40, 4, -2},
     {0, 0, 1}},
    {"major edge moving right",
     {true, 40, 72, 72, {40, 0.75}, {90, 0}, {90, 0}},
     {1, 4, 3},
     {5, 0, 1}},
    {"upright major edge on the right",
     {false, 40, 72, 72, {100, 0}, {100, -1}, {100, -1}},
     {3, 4, 0},
     {2, 0, 1}},
    {"major edge on the right moving left",
     {false, 40, 72, 72, {120, -0.75}, {60, 0}, {60, 0}},
     {6, 4, 1},
     {1, 0, 1}},
};

class CopyModeTriangles : public GridTriangles
{
};

TEST_P(CopyModeTriangles, CopyFourTexelsAtATimeFromTheMajorEdge)
{
    const TexturedTriangleCase &c = GetParam();
    drawOnGrid({rdp::setOtherMode(harness::kCopy, 0)});
    // The planes in 16.16 texels as the RDP holds them; the edges in 16.16 pixels.
    const auto fx = [](double v) { return static_cast<s64>(fixed16(v)); };
    const Triangle &g = c.t;
    expectPicture(
        Screen(320, 240), 20, 36, 140, 76,
        [&](s32 x, s32 y) -> u32
        {
            if (y < 40 || y >= 72)
            {
                return 0;
            }
            // The edges at the line's four quarter lines, in 16.16 pixels (slopes a quarter line).
            // The line starts at the pixel farthest out that the major edge reaches.
            const s64 out = g.leftMajor ? -1 : 1;
            s64 first = -out * (s64(1) << 30), last = out * (s64(1) << 30);
            for (s32 q = 0; q < 4; ++q)
            {
                const s64 k = (y - 40) * 4 + q;
                const s64 h = (fx(g.h.x) & ~1) + k * ((fx(g.h.slope) >> 2) & ~1);
                const s64 m = (fx(g.m.x) & ~1) + k * ((fx(g.m.slope) >> 2) & ~1);
                first = out * std::max(out * first, out * (h >> 16));
                last = out * std::min(out * last, out * (m >> 16));
            }
            if (x < std::min(first, last) || x > std::max(first, last))
            {
                return 0;
            }
            const double line = y - 40, edge = g.h.x + g.h.slope * line;
            const double s0 =
                c.s.value + c.s.de * line + c.s.dx * (static_cast<double>(first) - edge);
            const double t0 =
                c.tt.value + c.tt.de * line + c.tt.dx * (static_cast<double>(first) - edge);
            const s32 along = static_cast<s32>(-out * (x - first));
            const s32 word = along / 4, i = along % 4;
            const s32 s = static_cast<s32>(std::floor(s0 + c.s.dx * word + 1e-9)) + i;
            const s32 t = static_cast<s32>(std::floor(t0 + c.tt.dx * word + 1e-9));
            return rgb5551(gridTexel(static_cast<u32>(s) & 15, static_cast<u32>(t) & 15));
        },
        0);
}

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeTriangles, ::testing::ValuesIn(kCopyTriangles),
                         harness::caseName<TexturedTriangleCase>);

// A one-cycle triangle's attribute at pixel x of line y as the RDP steps it, in 16.16 of its
// unit (texels in 10.5 for s and t, so a unit of 32; colour levels with a unit of 1): the line's
// value on the H edge (the start value plus DsDe a line), taken to the pixel of the H edge on the
// line's first quarter line (the last one where H runs left in a left-major triangle or right in
// a right-major one, with three quarters of the change along the edge's x added back, DsDe -
// DsDy) by the edge's fraction in 256ths times DsDx, its low bits cleared; then DsDx a pixel from
// there.
s64 rdpPlaneValue(const Triangle &t, const Plane &plane, double unit, s32 x, s32 y)
{
    const auto q = [](double v) { return static_cast<s64>(std::lround(v * 4.0)); };
    const s64 value = fixed16(plane.value * unit), dsdx = fixed16(plane.dx * unit) & ~0x1F;
    const s64 dsde = fixed16(plane.de * unit),
              dsdy = fixed16((plane.de - t.h.slope * plane.dx) * unit);
    const s64 xh = static_cast<s64>(fixed16(t.h.x)) & ~1;
    const s64 dxhdy = static_cast<s64>(fixed16(t.h.slope));
    const s64 start = q(t.yh) & ~3;
    const bool mirrored = (dxhdy < 0) != t.leftMajor;
    const s64 k = 4 * y + (mirrored ? 0 : 3);
    const s64 major = xh + (k - start) * ((dxhdy >> 2) & ~1);
    const s64 xfrac = (major >> 8) & 0xFF, column = major >> 16;
    const s64 dsdiff = mirrored ? 0
                                : ((dsde >> 9) << 8) + ((dsde >> 9) << 7) - ((dsdy >> 9) << 8) -
                                      ((dsdy >> 9) << 7);
    const s64 line = value + (y - start / 4) * dsde;
    const s64 span = ((line & ~0x1FF) + dsdiff - xfrac * ((dsdx >> 8) & ~1)) & ~0x3FF;
    return span + (x - column) * dsdx;
}

// Point-sampled one-cycle triangles with fractional vertices whose planes put the pixels' corners
// on texels' edges, or step them by fractions of a texel: each pixel shows the texel of the RDP's
// fixed-point s and t, so the texture stands on the pixels without steps of a texel more or less.
const TexturedTriangleCase kTexturedTriangles[] = {
    {"left major, fractional steps",
     {true, 40.25, 58.5, 74.75, {50.3, -0.45}, {50.3, 2.7}, {100.9, -1.6}},
     {0.37, 0.61, 0.29},
     {2.13, 0.17, 0.83}},
    {"right major, fractional steps",
     {false, 38.75, 50.25, 73.5, {130.6, -0.3}, {130.6, -3.1}, {95.4, 0.9}},
     {5.11, -1.2499, 0.5001},
     {0.9, 0.2501, -1.7499}},
    {"left major, H running right",
     {true, 40, 60, 72, {40.25, 0.5}, {40.25, 1.5}, {70.25, -0.5}},
     {0.25, 1, 0.5},
     {0, 0, 1}},
    {"left major, H running left",
     {true, 40.5, 60, 72, {80.75, -0.25}, {80.75, 0.75}, {95.75, 0}},
     {3.75, 1, -0.25},
     {1, 0.5, 0.875}},
    {"right major, H running left",
     {false, 41, 55.25, 70.75, {120.5, -0.75}, {120.5, -2}, {92.5, 0.25}},
     {0.5, -1, 0.75},
     {0, 0, 1}},
};

class TexturedTriangles : public GridTriangles
{
};

// The triangle's pixels (by the corner rule) show the grid texture's texel at the coordinates
// texel(plane, x, y) gives for s and t, the area around them black.
void expectGridTexels(const Triangle &t, const Plane &s, const Plane &tt,
                      const std::function<u32(const Plane &, s32, s32)> &texel)
{
    expectPicture(
        Screen(320, 240), 20, 36, 140, 76,
        [&](s32 x, s32 y) -> u32
        {
            const Span span = cornerSpan(t, y);
            if (x < span.x0 || x >= span.x1)
            {
                return 0;
            }
            return rgb5551(gridTexel(texel(s, x, y), texel(tt, x, y)));
        },
        0);
}

TEST_P(TexturedTriangles, ShowTheTexelOfTheRdpsFixedPointCoordinates)
{
    const TexturedTriangleCase &c = GetParam();
    drawOnGrid({rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                rdp::setCombine(kTexel0Both)});
    expectGridTexels(c.t, c.s, c.tt,
                     [&](const Plane &p, s32 x, s32 y)
                     { return static_cast<u32>(rdpPlaneValue(c.t, p, 32.0, x, y) >> 21) & 15; });
}

INSTANTIATE_TEST_SUITE_P(Rules, TexturedTriangles, ::testing::ValuesIn(kTexturedTriangles),
                         harness::caseName<TexturedTriangleCase>);

// With perspective on, the RDP divides the pixel's fixed-point s and t (10.5, the integer parts
// of their 16.16 planes) by w's integer part (a fraction of 0x8000), stepped the same way: the
// 10.5 result is s times 0x8000 over w, taken down. Point-sampled, each pixel shows the texel of
// that quotient.
struct PerspectiveCase
{
    const char *what;
    Triangle t;
    Plane s, tt, w;
};

void PrintTo(const PerspectiveCase &c, std::ostream *os)
{
    *os << c.what;
}

const PerspectiveCase kPerspectiveTriangles[] = {
    {"left major, w falling to the right",
     {true, 40.25, 58.5, 74.75, {50.3, -0.45}, {50.3, 2.7}, {100.9, -1.6}},
     {0.37, 0.11, 0.09},
     {1.13, 0.07, 0.12},
     {16384.7, -60.3, 31.9}},
    {"right major, w growing downwards",
     {false, 38.75, 50.25, 73.5, {130.6, -0.3}, {130.6, -3.1}, {95.4, 0.9}},
     {2.11, -0.13, 0.17},
     {0.9, 0.05, -0.11},
     {9000.3, 17.7, 210.45}},
};

class PerspectiveTriangles : public RdpRules, public ::testing::WithParamInterface<PerspectiveCase>
{
};

TEST_P(PerspectiveTriangles, ShowTheTexelOfTheRdpsQuotient)
{
    const PerspectiveCase &c = GetParam();
    std::vector<Command> list = gridTile(*r);
    append(list, {rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert | (1u << 19), 0),
                  rdp::setCombine(kTexel0Both)});
    std::vector<u32> words = edgeWords(0xCA, c.t);
    const std::vector<u32> tex = textureWords(c.s, c.tt, c.t.h.slope, c.w);
    words.insert(words.end(), tex.begin(), tex.end());
    append(list, pairs(words));
    draw(list);
    expectGridTexels(
        c.t, c.s, c.tt,
        [&](const Plane &p, s32 x, s32 y)
        {
            const s64 w = std::max<s64>(rdpPlaneValue(c.t, c.w, 1.0, x, y) >> 16, 1);
            const s64 q = static_cast<s64>(
                std::floor(static_cast<double>((rdpPlaneValue(c.t, p, 32.0, x, y) >> 16) * 32768) /
                           static_cast<double>(w)));
            return static_cast<u32>(std::clamp<s64>(q, -32768, 32767) >> 5) & 15;
        });
}

INSTANTIATE_TEST_SUITE_P(Rules, PerspectiveTriangles, ::testing::ValuesIn(kPerspectiveTriangles),
                         harness::caseName<PerspectiveCase>);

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

// A palette load writes entry k of the image (from its first column, uls) into all four 16-bit
// halves of TMEM word tmem + k; from the upper half, the words wrap at the end of TMEM to the
// upper half's first and the texels below stay; below the upper half it writes over texels. A
// 16-bit tile read without the TLUT shows TMEM as it is: each entry four times over, a bar of
// colours.
struct PaletteLoadCase
{
    const char *what;
    u32 textureTexels;        // a 16-bit texture row loaded first at TMEM word 0, or none
    u32 tlutTmem, uls, count; // the palette load
    u32 drawTmem, drawTexels; // the 16-bit tile drawn without the TLUT
};

const PaletteLoadCase kPaletteLoads[] = {
    {"each entry in four halves", 0, 256, 0, 8, 256, 32},
    {"from the first column", 0, 300, 5, 6, 300, 24},
    {"below the upper half over the texels", 48, 4, 0, 4, 0, 48},
    {"past the last word to the upper half's first", 0, 510, 16, 4, 256, 8},
    {"past the last word leaving the texels", 32, 510, 0, 4, 0, 32},
};

void PrintTo(const PaletteLoadCase &c, std::ostream *os)
{
    *os << c.what;
}

class PaletteLoads : public RdpRules, public ::testing::WithParamInterface<PaletteLoadCase>
{
};

TEST_P(PaletteLoads, FillEveryHalfOfTheirWords)
{
    const PaletteLoadCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    const auto entry = [](u32 k) { return static_cast<u16>((((k + 3) * 2246822519u) >> 16) | 1); };
    const auto texel = [](u32 k) { return static_cast<u16>((((k + 11) * 2654435761u) >> 16) | 1); };
    for (u32 k = 0; k < 64; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
        r->w16(kTexture + k * 2, texel(k));
    }
    // TMEM's 16-bit halves as the loads leave them (only those the draw reads are compared).
    std::vector<u16> halves(2048, 0);
    std::vector<Command> list = clearList();
    if (c.textureTexels != 0)
    {
        const u32 line = c.textureTexels / 4;
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, c.textureTexels, kTexture),
                      setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, line, 0, 7),
                      loadTile(7, 0, 0, c.textureTexels - 1, 0)});
        for (u32 k = 0; k < c.textureTexels; ++k)
        {
            halves[k] = texel(k);
        }
    }
    append(list,
           {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
            setTile(0, 0, 0, c.tlutTmem, 7),
            {0xF0000000u | ((c.uls * 4) << 12), (7u << 24) | (((c.uls + c.count - 1) * 4) << 12)}});
    for (u32 i = 0; i < c.count; ++i)
    {
        for (u32 h = 0; h < 4; ++h)
        {
            const u32 word =
                c.tlutTmem >= 256 ? ((c.tlutTmem + i) & 255) | 256 : (c.tlutTmem + i) & 511;
            halves[word * 4 + h] = entry(c.uls + i);
        }
    }
    append(list, {setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, c.drawTexels / 4, c.drawTmem, 0),
                  setTileSize(0, 0, 0, c.drawTexels - 1, 0),
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40;
    const s32 w = static_cast<s32>(c.drawTexels);
    append(list, texRect(false, 0, x0, y0, x0 + w, y0 + 2, 0, 0, 1, 0));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + 4,
        [&](s32 x, s32 y)
        {
            if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + 2)
            {
                return 0u;
            }
            return rgb5551(halves[(c.drawTmem * 4 + static_cast<u32>(x - x0)) & 2047]);
        },
        3);
}

INSTANTIATE_TEST_SUITE_P(Rules, PaletteLoads, ::testing::ValuesIn(kPaletteLoads),
                         harness::caseName<PaletteLoadCase>);

// A palette drawn back from upper TMEM by a 16-bit tile of one word a line: row t of the tile is
// word tmem + t, entry t four times over, a strip four texels wide down the tile. The tile's own
// size and line say what it reads, whatever an earlier texture load left at that TMEM address.
TEST_F(RdpRules, APaletteLoadDrawnBackByATileOfOneWordALine)
{
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000, kEntries = 48;
    const auto entry = [](u32 k) { return static_cast<u16>((((k + 9) * 2246822519u) >> 16) | 1); };
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
        r->w16(kTexture + k * 2, static_cast<u16>(0xF801 + k));
    }
    std::vector<Command> list = clearList();
    // A 64 x 2 texture loaded at the palette's place first.
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 64, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 16, 256, 7), loadTile(7, 0, 0, 63, 1)});
    // Wrapped at 4 texels across and 64 rows down.
    Command drawTile = setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, 256, 0);
    drawTile.second |= (6u << 14) | (2u << 4);
    for (const s32 x0 : {40, 60})
    {
        append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                      setTile(G_IM_FMT_RGBA, G_IM_SIZ_4b, 0, 256, 7),
                      {0xF0000000u, (7u << 24) | (((kEntries - 1) * 4) << 12)},
                      drawTile,
                      setTileSize(0, 0, 0, 3, kEntries - 1),
                      rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                      rdp::setCombine(kTexel0Both)});
        append(list, texRect(false, 0, x0, 40, x0 + 4, 40 + kEntries, 0, 0, 1, 1));
    }
    draw(list);
    expectPicture(
        Screen(320, 240), 38, 38, 66, 40 + kEntries + 2,
        [&](s32 x, s32 y)
        {
            const bool in = y >= 40 && y < 40 + static_cast<s32>(kEntries) &&
                            ((x >= 40 && x < 44) || (x >= 60 && x < 64));
            return in ? rgb5551(entry(static_cast<u32>(y - 40))) : 0u;
        },
        3);
}

// A texture loaded as 16-bit RGBA and read by a colour-index tile: TMEM holds the image's bytes as
// they are, so the tile reads four 4-bit or two 8-bit indices from each loaded texel, from the high
// bits down, and draws them through the palette (in one cycle with bi_lerp0 set: no conversion).
// The rows keep the load's line and its swap of odd rows' words, whether the load's tile is the
// one drawn or another, and whether the image came from the CPU or the RDP drew it; copy mode
// writes the entries so read.
struct IndicesOfRgbaLoadCase
{
    const char *what;
    u32 size;     // of the colour-index tile
    u32 palette;  // of a 4-bit tile
    u32 loadTile; // the tile of the load: 0 is the tile drawn
    bool drawn;   // the image drawn by the RDP first, a 16-bit colour image filled with kIndexFill
    bool copy;    // drawn in copy mode, else in one cycle
};

constexpr u32 kIndexFill = 0x1234ABCDu;

const IndicesOfRgbaLoadCase kIndicesOfRgbaLoads[] = {
    {"CI4 palette 0", G_IM_SIZ_4b, 0, 7, false, false},
    {"CI4 palette 7 loaded by the tile drawn", G_IM_SIZ_4b, 7, 0, false, false},
    {"CI8", G_IM_SIZ_8b, 0, 7, false, false},
    {"CI8 loaded by the tile drawn", G_IM_SIZ_8b, 0, 0, false, false},
    {"CI4 of an image the RDP drew", G_IM_SIZ_4b, 2, 0, true, false},
    {"CI8 of an image the RDP drew", G_IM_SIZ_8b, 0, 7, true, false},
    {"CI4 palette 5 in copy mode", G_IM_SIZ_4b, 5, 7, false, true},
    {"CI8 loaded by the tile drawn in copy mode", G_IM_SIZ_8b, 0, 0, false, true},
    {"CI4 of an image the RDP drew in copy mode", G_IM_SIZ_4b, 1, 7, true, true},
    {"CI8 of an image the RDP drew in copy mode", G_IM_SIZ_8b, 0, 0, true, true},
};

void PrintTo(const IndicesOfRgbaLoadCase &c, std::ostream *os)
{
    *os << c.what;
}

class IndicesOfRgbaLoads : public RdpRules,
                           public ::testing::WithParamInterface<IndicesOfRgbaLoadCase>
{
};

TEST_P(IndicesOfRgbaLoads, DrawThroughThePalette)
{
    const IndicesOfRgbaLoadCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    constexpr u32 kTexels16 = 8;
    constexpr s32 kRows = 4; // rows of the 16-bit image
    const u32 perTexel = c.size == G_IM_SIZ_4b ? 4 : 2;
    const u32 width = kTexels16 * perTexel;
    const auto byteOf = [&](u32 k)
    { return c.drawn ? static_cast<u8>(kIndexFill >> (24 - 8 * (k & 3))) : imageByte(k); };
    for (u32 k = 0; k < kTexels16 * kRows * 2; ++k)
    {
        r->w8(kTexture + k, imageByte(k));
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, paletteEntry(k));
    }
    constexpr u32 kLine = kTexels16 * 2 / 8;
    std::vector<Command> list = clearList();
    if (c.drawn)
    {
        append(list, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kTexels16, kTexture),
                      rdp::setScissor(0, 0, kTexels16, kRows),
                      rdp::setFillColor(kIndexFill),
                      rdp::fillRect(0, 0, kTexels16 - 1, kRows - 1),
                      {0xE7000000u, 0u}, // pipe sync
                      rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                      rdp::setScissor(0, 0, 320, 240)});
    }
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                  setTile(0, 0, 0, 256, 7),
                  {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
                  rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kTexels16, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, c.loadTile),
                  loadTile(c.loadTile, 0, 0, kTexels16 - 1, kRows - 1),
                  setTile(G_IM_FMT_CI, c.size, kLine, 0, 0, c.palette),
                  setTileSize(0, 0, 0, width - 1, kRows - 1),
                  rdp::setOtherMode((c.copy ? harness::kCopy : harness::kOneCycle) |
                                        (G_TT_RGBA16 << 14) | (4u << 9),
                                    0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40;
    const s32 x1 = x0 + static_cast<s32>(width), y1 = y0 + kRows;
    append(list, c.copy ? texRect(false, 0, x0, y0, x1 - 1, y1 - 1, 0, 0, 4, 1)
                        : texRect(false, 0, x0, y0, x1, y1, 0, 0, 1, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + static_cast<s32>(width) + 2, y0 + kRows + 2,
        [&](s32 x, s32 y)
        {
            if (x < x0 || x >= x0 + static_cast<s32>(width) || y < y0 || y >= y0 + kRows)
            {
                return 0u;
            }
            const u32 s = static_cast<u32>(x - x0), t = static_cast<u32>(y - y0);
            const u8 byte = byteOf(t * kTexels16 * 2 + (c.size == G_IM_SIZ_4b ? s / 2 : s));
            const u32 index = c.size == G_IM_SIZ_8b ? byte
                              : (s & 1) != 0        ? (c.palette << 4) | (byte & 0xFu)
                                                    : (c.palette << 4) | (byte >> 4);
            return rgb5551(paletteEntry(index));
        },
        3);
}

INSTANTIATE_TEST_SUITE_P(Rules, IndicesOfRgbaLoads, ::testing::ValuesIn(kIndicesOfRgbaLoads),
                         harness::caseName<IndicesOfRgbaLoadCase>);

// Copy mode writes each texel's 16 bits into the 16-bit colour image as they are: a colour-index
// texel through the palette writes its entry's word, an IA16 entry's intensity and alpha bytes
// read as red, green, blue and the alpha bit, whatever the filter the other mode names. Where the
// alpha compare is on, a texel whose word has its low bit clear leaves the pixel.
struct CopyTexelCase
{
    const char *what;
    u32 size;   // of the colour-index tile
    u32 tlut;   // G_TT_RGBA16 or G_TT_IA16
    u32 filter; // the other mode's texture filter
    bool alphaCompare;
    u32 palette; // of a 4-bit tile
};

const CopyTexelCase kCopyTexels[] = {
    {"CI4 IA16 entries", G_IM_SIZ_4b, G_TT_IA16, G_TF_POINT, false, 3},
    {"CI4 IA16 entries filtered", G_IM_SIZ_4b, G_TT_IA16, G_TF_BILERP, false, 0},
    {"CI4 RGBA16 entries filtered", G_IM_SIZ_4b, G_TT_RGBA16, G_TF_BILERP, false, 5},
    {"CI8 RGBA16 entries averaged", G_IM_SIZ_8b, G_TT_RGBA16, G_TF_AVERAGE, false, 0},
    {"CI8 IA16 entries", G_IM_SIZ_8b, G_TT_IA16, G_TF_POINT, false, 0},
    {"CI4 RGBA16 entries alpha compared", G_IM_SIZ_4b, G_TT_RGBA16, G_TF_POINT, true, 1},
    {"CI8 IA16 entries alpha compared", G_IM_SIZ_8b, G_TT_IA16, G_TF_BILERP, true, 0},
};

void PrintTo(const CopyTexelCase &c, std::ostream *os)
{
    *os << c.what;
}

class CopyModeTexels : public RdpRules, public ::testing::WithParamInterface<CopyTexelCase>
{
};

TEST_P(CopyModeTexels, WriteThePalettesWordsAsTheyAre)
{
    const CopyTexelCase &c = GetParam();
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000;
    constexpr u32 kRowBytes = 16, kRows = 4;
    const u32 width = c.size == G_IM_SIZ_4b ? kRowBytes * 2 : kRowBytes;
    for (u32 k = 0; k < kRowBytes * kRows; ++k)
    {
        r->w8(kTexture + k, imageByte(k));
    }
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, paletteEntry(k));
    }
    constexpr u32 kLine = kRowBytes / 8;
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                  setTile(0, 0, 0, 256, 7),
                  {0xF0000000u, (7u << 24) | ((255u * 4) << 12)}});
    append(list, {rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kRowBytes, kTexture),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kLine, 0, 7),
                  loadTile(7, 0, 0, kRowBytes - 1, kRows - 1),
                  setTile(G_IM_FMT_CI, c.size, kLine, 0, 0, c.palette),
                  setTileSize(0, 0, 0, width - 1, kRows - 1),
                  rdp::setOtherMode(harness::kCopy | (c.tlut << 14) | (c.filter << 12),
                                    c.alphaCompare ? 1u : 0u)});
    constexpr s32 x0 = 40, y0 = 40;
    const s32 w = static_cast<s32>(width);
    append(list, texRect(false, 0, x0, y0, x0 + w - 1, y0 + kRows - 1, 0, 0, 4, 1));
    draw(list);
    // The pixel's word in the colour image, 1 where the alpha compare left the cleared pixel.
    const auto word = [&](s32 x, s32 y) -> u16
    {
        if (x < x0 || x >= x0 + w || y < y0 || y >= y0 + static_cast<s32>(kRows))
        {
            return 1;
        }
        const u32 s = static_cast<u32>(x - x0), t = static_cast<u32>(y - y0);
        const u8 byte = imageByte(t * kRowBytes + (c.size == G_IM_SIZ_4b ? s / 2 : s));
        const u32 index = c.size == G_IM_SIZ_8b ? byte
                          : (s & 1) != 0        ? (c.palette << 4) | (byte & 0xFu)
                                                : (c.palette << 4) | (byte >> 4);
        const u16 e = paletteEntry(index);
        return c.alphaCompare && (e & 1) == 0 ? u16{1} : e;
    };
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + w + 2, y0 + kRows + 2,
        [&](s32 x, s32 y) { return rgb5551(word(x, y)); }, 0);
    expectColourWords(x0, y0, x0 + w, y0 + static_cast<s32>(kRows), word);
}

INSTANTIATE_TEST_SUITE_P(Rules, CopyModeTexels, ::testing::ValuesIn(kCopyTexels),
                         harness::caseName<CopyTexelCase>);

// An 8-bit colour image takes a byte a pixel: in fill mode column x gets byte x & 3 of the fill
// word, from the top; in one cycle the combiner's red. Loaded back as CI8 texels, its bytes are
// indices into the palette.
TEST_F(RdpRules, AnEightBitColourImageReadsBackAsColourIndices)
{
    constexpr u32 kIndices = 0x180000, kPalette = 0x1C0000;
    constexpr u32 kWidth = 32, kHeight = 8;
    const auto entry = [](u32 k) { return static_cast<u16>((((k + 5) * 2246822519u) >> 16) | 1); };
    for (u32 k = 0; k < 256; ++k)
    {
        r->w16(kPalette + k * 2, entry(k));
    }
    constexpr u32 kFillBytes = 0x05102040u, kPrimRed = 0x33;
    std::vector<Command> list = clearList();
    append(list, {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  rdp::setScissor(0, 0, kWidth, kHeight),
                  rdp::setOtherMode(harness::kFill, 0),
                  rdp::setFillColor(kFillBytes),
                  rdp::fillRect(0, 0, kWidth - 1, 3),
                  rdp::setOtherMode(harness::kOneCycle, 0),
                  rdp::setCombine(kPrimBothCycles),
                  {0xFA000000u, (kPrimRed << 24) | 0x8040FFu},
                  rdp::fillRect(0, 4, kWidth, kHeight),
                  {0xE7000000u, 0u}, // pipe sync
                  rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                  rdp::setScissor(0, 0, 320, 240),
                  rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kPalette),
                  setTile(0, 0, 0, 256, 7),
                  {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
                  rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                  loadTile(7, 0, 0, kWidth - 1, kHeight - 1),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 0),
                  setTileSize(0, 0, 0, kWidth - 1, kHeight - 1),
                  rdp::setOtherMode(
                      harness::kOneCycle | (G_TT_RGBA16 << 14) | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    constexpr s32 x0 = 40, y0 = 40, y1 = 60;
    append(list, texRect(false, 0, x0, y0, x0 + kWidth, y0 + kHeight, 0, 0, 1, 1));
    // Drawn on again after the load (in one cycle, on the GPU alone), the image is read again:
    // its first two rows hold another index now.
    constexpr u32 kSecondRed = 0x77;
    append(list, {{0xE7000000u, 0u},
                  rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  rdp::setScissor(0, 0, kWidth, kHeight),
                  rdp::setOtherMode(harness::kOneCycle, 0),
                  rdp::setCombine(kPrimBothCycles),
                  {0xFA000000u, (kSecondRed << 24) | 0x8040FFu},
                  rdp::fillRect(0, 0, kWidth, 2),
                  {0xE7000000u, 0u},
                  rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                  rdp::setScissor(0, 0, 320, 240),
                  rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kIndices),
                  setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                  loadTile(7, 0, 0, kWidth - 1, kHeight - 1),
                  rdp::setOtherMode(
                      harness::kOneCycle | (G_TT_RGBA16 << 14) | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    append(list, texRect(false, 0, x0, y1, x0 + kWidth, y1 + kHeight, 0, 0, 1, 1));
    draw(list);
    expectPicture(
        Screen(320, 240), x0 - 2, y0 - 2, x0 + kWidth + 2, y1 + kHeight + 2,
        [&](s32 x, s32 y)
        {
            const bool second = y >= y1;
            const s32 top = second ? y1 : y0;
            if (x < x0 || x >= x0 + static_cast<s32>(kWidth) || y < top ||
                y >= top + static_cast<s32>(kHeight))
            {
                return 0u;
            }
            const u32 column = static_cast<u32>(x - x0);
            const s32 row = y - top;
            const u32 index = second && row < 2 ? kSecondRed
                              : row < 4         ? (kFillBytes >> (24 - 8 * (column & 3))) & 0xFF
                                                : kPrimRed;
            return rgb5551(entry(index));
        },
        3);
}

// An 8-bit colour image of 320 bytes a line, shown by the VI as 160 16-bit pixels a line: a fill
// writes the bytes of its fill word in turn, a copy-mode rectangle of CI8 texels copies their
// bytes one a pixel, and each pair of bytes is the 16-bit pixel the VI shows.
TEST_F(RdpRules, AnEightBitColourImageIsShownAsTheVisSixteenBitPixels)
{
    constexpr u32 kTexture = 0x180000, kTexels = 32, kRows = 16;
    // Indices of 0 among them reach RDRAM as the others do.
    const auto texel = [](u32 k) { return k % 5 == 0 ? u8(0) : imageByte(k); };
    for (u32 k = 0; k < kTexels * kRows; ++k)
    {
        r->w8(kTexture + k, texel(k));
    }
    constexpr u32 kFill = 0xFF01FF01u;
    constexpr u32 kLine = kTexels / 8;
    constexpr u32 x0 = 64, y0 = 100; // the rectangle, in bytes of the image
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0),
                                 rdp::setFillColor(kFill),
                                 rdp::fillRect(0, 0, 319, 239),
                                 {0xE7000000u, 0u}, // pipe sync
                                 rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kTexels, kTexture),
                                 setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kLine, 0, 7),
                                 loadTile(7, 0, 0, kTexels - 1, kRows - 1),
                                 setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kLine, 0, 0),
                                 setTileSize(0, 0, 0, kTexels - 1, kRows - 1),
                                 rdp::setOtherMode(harness::kCopy, 0)};
    append(list, texRect(false, 0, x0, y0, x0 + kTexels - 1, y0 + kRows - 1, 0, 0, 4, 1));
    r->reg(harness::Renderer::VI_WIDTH) = 160;
    r->reg(harness::Renderer::VI_X_SCALE) = 0x100;
    VI_UpdateSize();
    DisplayWindow::get().updateScale();
    draw(list);
    const auto byteAt = [&](u32 x, u32 y) -> u32
    {
        if (x >= x0 && x < x0 + kTexels && y >= y0 && y < y0 + kRows)
        {
            return texel((y - y0) * kTexels + x - x0);
        }
        return (kFill >> (24 - 8 * (x & 3))) & 0xFF;
    };
    // Each VI pixel on two screen pixels; the columns the VI hides at the edges are left out.
    expectPicture(
        Screen(320, 240), 16, 80, 303, 140,
        [&](s32 x, s32 y)
        {
            const u32 p = static_cast<u32>(x) / 2, line = static_cast<u32>(y);
            return rgb5551(static_cast<u16>((byteAt(p * 2, line) << 8) | byteAt(p * 2 + 1, line)));
        },
        3);
}

// Fill-mode triangles in an 8-bit colour image take byte x & 3 of the fill word at column x, as
// fill rectangles do, whether the GPU decides the coverage from the triangle's edges or the walk's
// own spans are drawn. The image is read back from RDRAM, where a colour-index load copies it.
TEST_F(RdpRules, FillTriangleInAnEightBitImageTakesAByteOfTheFillWordByColumn)
{
    constexpr u32 kImage = 0x180000, kWidth = 32, kHeight = 8;
    constexpr u32 kFillBytes = 0x05102040u, kBackground = 0x01010101u;
    // The reach rule of fill mode: every pixel a quarter line reaches, from x = 2 to 2y + 3.
    const Triangle t{true, 0, kHeight, kHeight, {2, 0}, {2, 2}, {2, 2}};
    const bool edgeCoverage = graphics::Context::EdgeCoverage;
    for (const bool edges : {true, false})
    {
        graphics::Context::EdgeCoverage = edges && edgeCoverage;
        std::vector<Command> list = {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                                     rdp::setScissor(0, 0, kWidth, kHeight),
                                     rdp::setOtherMode(harness::kFill, 0),
                                     rdp::setFillColor(kBackground),
                                     rdp::fillRect(0, 0, kWidth - 1, kHeight - 1),
                                     rdp::setFillColor(kFillBytes)};
        append(list, fillTriangle(t));
        append(list, {{0xE7000000u, 0u}, // pipe sync
                      rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                      rdp::setScissor(0, 0, 320, 240),
                      rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                      setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                      loadTile(7, 0, 0, kWidth - 1, kHeight - 1)});
        draw(list);
        graphics::Context::EdgeCoverage = edgeCoverage;
        u32 misses = 0;
        for (u32 y = 0; y < kHeight; ++y)
        {
            for (u32 x = 0; x < kWidth; ++x)
            {
                const u32 a = kImage + y * kWidth + x;
                const u32 got = (r->r32(a & ~3u) >> (24 - 8 * (a & 3))) & 0xFF;
                const bool in = x >= 2 && x <= 2 * y + 3;
                const u32 want = ((in ? kFillBytes : kBackground) >> (24 - 8 * (x & 3))) & 0xFF;
                if (got != want && ++misses <= 6)
                {
                    ADD_FAILURE() << (edges ? "edges" : "spans") << ", pixel " << x << ", " << y
                                  << ": " << got << ", expected " << want;
                }
            }
        }
        EXPECT_EQ(misses, 0u) << (edges ? "edges" : "spans");
    }
}

// An 8-bit colour image copied to RDRAM (here by a colour-index load of it) writes the bytes the
// RDP drew, an index of 0 among them, in one cycle and in fill mode alike; the bytes it did not
// draw keep what RDRAM held, written by the CPU before, after and between the draws. Bytes the CPU
// wrote over a picture already copied are taken in before the RDP draws on it again, so that the
// same index drawn there again reaches RDRAM too.
TEST_F(RdpRules, AnEightBitImageCopiedToRdramTakesTheDrawnBytesAndKeepsTheRest)
{
    constexpr u32 kImage = 0x180000, kWidth = 32, kHeight = 8;
    constexpr u32 kFillBytes = 0x00330044u, kCpuByte = 0x11;
    std::vector<u8> bytes(kWidth * kHeight);
    for (u32 k = 0; k < kWidth * kHeight; ++k)
    {
        bytes[k] = static_cast<u8>(imageByte(k) | 0x80);
        r->w8(kImage + k, bytes[k]);
    }
    const auto write = [&](u32 y, u32 x0, u32 x1, const std::function<u8(u32)> &value, bool cpu)
    {
        for (u32 x = x0; x < x1; ++x)
        {
            bytes[y * kWidth + x] = value(x);
            if (cpu)
            {
                r->w8(kImage + y * kWidth + x, value(x));
            }
        }
    };
    const std::vector<Command> zeroRect = {rdp::setCImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                                           rdp::setScissor(0, 0, kWidth, kHeight),
                                           rdp::setOtherMode(harness::kOneCycle, 0),
                                           rdp::setCombine(kPrimBothCycles),
                                           {0xFA000000u, 0x000000FFu},
                                           rdp::fillRect(4, 0, 12, 2)};
    const std::vector<Command> copy = {{0xE7000000u, 0u}, // pipe sync
                                       rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                                       rdp::setScissor(0, 0, 320, 240),
                                       rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth, kImage),
                                       setTile(G_IM_FMT_CI, G_IM_SIZ_8b, kWidth / 8, 0, 7),
                                       loadTile(7, 0, 0, kWidth - 1, kHeight - 1)};
    const auto expectBytes = [&](const char *round)
    {
        u32 misses = 0;
        for (u32 k = 0; k < kWidth * kHeight; ++k)
        {
            const u32 a = kImage + k;
            const u32 got = (r->r32(a & ~3u) >> (24 - 8 * (a & 3))) & 0xFF;
            if (got != bytes[k] && ++misses <= 6)
            {
                ADD_FAILURE() << round << ", byte " << k % kWidth << ", " << k / kWidth << ": "
                              << got << ", expected " << u32(bytes[k]);
            }
        }
        EXPECT_EQ(misses, 0u) << round;
    };
    // Rows 0-1 columns 4-11 in one cycle with a red of 0, rows 4-5 columns 8-23 filled.
    std::vector<Command> list = zeroRect;
    append(list, {rdp::setOtherMode(harness::kFill, 0),
                  rdp::setFillColor(kFillBytes),
                  rdp::fillRect(8, 4, 23, 5),
                  {0xE7000000u, 0u}});
    r->rdpList(0x300000, list);
    for (u32 y : {0u, 1u})
    {
        write(
            y, 4, 12, [](u32) { return u8(0); }, false);
    }
    for (u32 y : {4u, 5u})
    {
        write(
            y, 8, 24, [&](u32 x) { return static_cast<u8>(kFillBytes >> (24 - 8 * (x & 3))); },
            false);
    }
    // Written by the CPU after the draws and before the copy: row 7.
    write(
        7, 0, kWidth, [](u32 x) { return static_cast<u8>(0x40 + x); }, true);
    draw(copy);
    expectBytes("first copy");

    // The CPU writes rows 0-1 over; the RDP draws its zeros there again.
    for (u32 y : {0u, 1u})
    {
        write(
            y, 0, kWidth, [&](u32) { return static_cast<u8>(kCpuByte); }, true);
        write(
            y, 4, 12, [](u32) { return u8(0); }, false);
    }
    list = zeroRect;
    append(list, copy);
    draw(list);
    expectBytes("drawn again");
}

// The combiner's sums as the RDP takes them: each cycle gives ((A - B) C + 256 D + 128) >> 8 in
// 9 bits, 1.0 being 256 as A, B or D and C counting in 256ths. A result of 256 to 383 saturates to
// 255, one of 384 to 511 (a negative sum) to 0; the second cycle reads the first's result as a
// 9-bit value, negative from 384 up as A, B or D and from 256 up as C. Alpha is summed alike, and
// the alpha compare takes the alpha the pixel gets, against the blend colour's alpha or, with
// alpha dither, against a random threshold.
struct CombineInputs
{
    u32 a, b, c, d, aa, ab, ac, ad;
};

u64 combineCycles(const CombineInputs &first, const CombineInputs &second)
{
    const CombineInputs &x = first, &y = second;
    return (u64(x.a & 15) << 52) | (u64(x.c & 31) << 47) | (u64(x.aa & 7) << 44) |
           (u64(x.ac & 7) << 41) | (u64(y.a & 15) << 37) | (u64(y.c & 31) << 32) |
           (u64(x.b & 15) << 28) | (u64(y.b & 15) << 24) | (u64(y.aa & 7) << 21) |
           (u64(y.ac & 7) << 18) | (u64(x.d & 7) << 15) | (u64(x.ab & 7) << 12) |
           (u64(x.ad & 7) << 9) | (u64(y.d & 7) << 6) | (u64(y.ab & 7) << 3) | u64(y.ad & 7);
}

struct CombinerSumCase
{
    const char *what;
    bool twoCycles;
    CombineInputs first, second; // one cycle runs the second
    u32 prim, env;               // 0xRRGGBBAA
};

// The combiner's inputs as this test uses them.
constexpr u32 kEnv = 5, kEnvAlphaC = 12, kZeroD = 7;

// The first cycle of the two-cycle cases: 1 + env.
const CombineInputs kOnePlusEnv = {kOne, kZero, kEnv, kOne, kZeroA, kZeroA, kZeroA, kOneA};
// The second cycle reads the first's result: as C, as C and D, as D.
const CombineInputs kPrimTimesCombinedPlusOne = {kPrim,  kZero,  kCombined, kOne,
                                                 kZeroA, kZeroA, kZeroA,    kOneA};
const CombineInputs kPrimTimesCombinedPlusCombined = {kPrim,  kZero,  kCombined, kCombined,
                                                      kZeroA, kZeroA, kZeroA,    kOneA};
const CombineInputs kPrimTimesEnvAlphaPlusCombined = {kPrim,  kZero,  kEnvAlphaC, kCombined,
                                                      kZeroA, kZeroA, kZeroA,     kOneA};

// (prim - env) env alpha, and that plus prim.
const CombineInputs kPrimLessEnvTimesEnvAlpha = {kPrim,  kEnv,   kEnvAlphaC, kZeroD,
                                                 kZeroA, kZeroA, kZeroA,     kOneA};
const CombineInputs kPrimLessEnvTimesEnvAlphaPlusPrim = {kPrim,  kEnv,   kEnvAlphaC, kPrim,
                                                         kZeroA, kZeroA, kZeroA,     kOneA};

const CombinerSumCase kCombinerSums[] = {
    // 1 + env: 383 saturates, 384 and 511 wrap to black.
    {"one cycle sums past one and a half wrap to black", false, {}, kOnePlusEnv, 0, 0x7F80FFFFu},
    // -(env prim) with env 255: -128 is black, -129 and less saturate.
    {"one cycle sums below minus a half saturate",
     false,
     {},
     {kZero, kEnv, kPrim, kZeroD, kZeroA, kZeroA, kZeroA, kOneA},
     0x8182C0FFu,
     0xFFFFFFFFu},
    // A C of 255 takes a 256th off: 200 env 255 is 199.
    {"one cycle products over 256",
     false,
     {},
     {kPrim, kZero, kEnv, kZeroD, kZeroA, kZeroA, kZeroA, kOneA},
     0xC8FF40FFu,
     0xFFFFFFFFu},
    // The nearest step of each sum, which colours held to 11 bits miss: (240 - 79) 247 / 256
    // is 155.3 and (144 - 97) 236 / 256 + 144 is 187.3.
    {"one cycle products take the nearest step",
     false,
     {},
     kPrimLessEnvTimesEnvAlpha,
     0xF0D1B1FFu,
     0x4F3010F7u},
    {"one cycle sums with a colour take the nearest step",
     false,
     {},
     kPrimLessEnvTimesEnvAlphaPlusPrim,
     0x8F9076FFu,
     0x586125ECu},
};

void PrintTo(const CombinerSumCase &c, std::ostream *os)
{
    *os << c.what;
}

// The value of an RGB input for a fill rectangle (no shade, no texels) on one channel; combined is
// the first cycle's 9-bit result, read as C or as A, B and D.
s32 colourInput(u32 input, u32 slot, u32 channel, const CombinerSumCase &c, u32 combined)
{
    const auto byte = [&](u32 word)
    { return static_cast<s32>((word >> (24 - 8 * channel)) & 0xFF); };
    const auto alpha = [](u32 word) { return static_cast<s32>(word & 0xFF); };
    const s32 nine = static_cast<s32>(combined);
    if (slot == 2) // C
    {
        switch (input)
        {
            case 0:
                return nine >= 256 ? nine - 512 : nine;
            case 3:
                return byte(c.prim);
            case 5:
                return byte(c.env);
            case 10:
                return alpha(c.prim);
            case 12:
                return alpha(c.env);
            default:
                return 0;
        }
    }
    switch (input)
    {
        case 0:
            return nine >= 384 ? nine - 512 : nine;
        case 3:
            return byte(c.prim);
        case 5:
            return byte(c.env);
        case 6:
            return slot == 1 ? 0 : 256; // B has no 1 (its 6 is the key centre, 0 here)
        default:
            return 0;
    }
}

u32 cycleSum(const CombineInputs &in, u32 channel, const CombinerSumCase &c, u32 combined)
{
    const s32 a = colourInput(in.a, 0, channel, c, combined);
    const s32 b = colourInput(in.b, 1, channel, c, combined);
    const s32 m = colourInput(in.c, 2, channel, c, combined);
    const s32 d = colourInput(in.d, 3, channel, c, combined);
    return static_cast<u32>((((a - b) * m + d * 256 + 128) >> 8) & 0x1FF);
}

u32 clamp9(u32 v)
{
    return v < 256 ? v : (v < 384 ? 255 : 0);
}

class CombinerSums : public RdpRules, public ::testing::WithParamInterface<CombinerSumCase>
{
};

TEST_P(CombinerSums, WrapAndSaturateAsTheRdpsNineBits)
{
    const CombinerSumCase &c = GetParam();
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(c.twoCycles ? harness::kTwoCycle : harness::kOneCycle, 0),
                  rdp::setCombine(combineCycles(c.twoCycles ? c.first : c.second, c.second)),
                  {0xFA000000u, c.prim},
                  {0xFB000000u, c.env},
                  rdp::fillRect(40, 40, 60, 50)});
    draw(list);
    u32 want = 0;
    for (u32 channel = 0; channel < 3; ++channel)
    {
        const u32 first = c.twoCycles ? cycleSum(c.first, channel, c, 0) : 0;
        want |= clamp9(cycleSum(c.second, channel, c, first)) << (16 - 8 * channel);
    }
    expectPicture(
        Screen(320, 240), 38, 38, 62, 52,
        [&](s32 x, s32 y) { return x >= 40 && x < 60 && y >= 40 && y < 50 ? want : 0u; }, 0);
}

INSTANTIATE_TEST_SUITE_P(Rules, CombinerSums, ::testing::ValuesIn(kCombinerSums),
                         harness::caseName<CombinerSumCase>);

struct AlphaCompareCase
{
    const char *what;
    bool dither;   // a random threshold, else the blend colour's alpha
    u32 primAlpha; // the alpha is 1 + this (A 1, C prim alpha, D 1) when sumsPastOne, else this
    bool sumsPastOne;
    u32 blendAlpha;
    u32 minPercent, maxPercent; // of the pixels drawn
    u32 cycle = harness::kOneCycle;
    // In two cycles, the first cycle's inputs when they differ from the second's: the compare
    // takes the first cycle's alpha in both modes (the coverage discard takes the final one).
    const CombineInputs *first = nullptr;
};

// The first cycle's alpha 0 or 1, its colour the primitive's.
const CombineInputs kAlphaZero = {kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, kZeroA};
const CombineInputs kAlphaOne = {kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, kOneA};

const AlphaCompareCase kAlphaCompares[] = {
    {"an alpha summed past one and a half wraps to 0 and fails", false, 0x99, true, 0x10, 0, 0},
    {"an alpha summed past one saturates and passes 255", false, 0x40, true, 0xFF, 100, 100},
    {"an alpha equal to the blend alpha passes", false, 0x80, false, 0x80, 100, 100},
    {"an alpha under the blend alpha fails", false, 0x7F, false, 0x80, 0, 0},
    {"a random threshold passes about half of alpha 128", true, 0x80, false, 0xFF, 35, 65},
    {"a random threshold passes every pixel of alpha 255", true, 0xFF, false, 0xFF, 100, 100},
    {"a random threshold passes few pixels of alpha 8", true, 0x08, false, 0x00, 0, 10},
    {"a random threshold in two cycles", true, 0x80, false, 0xFF, 35, 65, harness::kTwoCycle},
    {"an alpha summed past one and a half in two cycles", false, 0x99, true, 0x10, 0, 0,
     harness::kTwoCycle},
    {"two cycles compare the first alpha, which fails under a second that passes", false, 0xFF,
     false, 0x80, 0, 0, harness::kTwoCycle, &kAlphaZero},
    {"two cycles compare the first alpha, which passes over a second that fails", false, 0x40,
     false, 0x80, 100, 100, harness::kTwoCycle, &kAlphaOne},
};

void PrintTo(const AlphaCompareCase &c, std::ostream *os)
{
    *os << c.what;
}

// A fill rectangle over a square in the primitive colour 0xFF8000 with the other mode and combine
// given; the pixels around the square must stay black. A colour dither may move the colour's
// channels by up to the tolerance.
class AlphaSquares : public RdpRules
{
protected:
    static constexpr s32 x0 = 40, y0 = 40, side = 64;

    // Which pixels of the square show the primitive colour, line by line.
    std::vector<bool> drawSquare(std::pair<u32, u32> otherMode, u64 combineWord, u32 primAlpha,
                                 u32 blendAlpha, int tolerance = 1)
    {
        std::vector<Command> list = clearList();
        append(list, {otherMode,
                      rdp::setCombine(combineWord),
                      {0xFA000000u, 0xFF8000u << 8 | primAlpha},
                      {0xF9000000u, 0x000000u | blendAlpha},
                      rdp::fillRect(x0, y0, x0 + side, y0 + side)});
        draw(list);
        const Screen screen(320, 240);
        std::vector<bool> drawn;
        u32 other = 0;
        for (s32 y = y0 - 2; y < y0 + side + 2; ++y)
        {
            for (s32 x = x0 - 2; x < x0 + side + 2; ++x)
            {
                const u32 p = screen.at(static_cast<u32>(x), static_cast<u32>(y));
                const bool inside = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
                const bool primitive = channelDistance(p, 0xFF8000u) <= tolerance;
                if (inside)
                {
                    drawn.push_back(primitive);
                }
                if (!(inside && primitive) && p != 0)
                {
                    ++other;
                }
            }
        }
        EXPECT_EQ(other, 0u) << "pixels neither drawn in the primitive colour nor left black";
        return drawn;
    }

    static u32 percentOf(const std::vector<bool> &drawn)
    {
        return static_cast<u32>(std::count(drawn.begin(), drawn.end(), true) * 100 /
                                static_cast<s64>(drawn.size()));
    }
};

class AlphaCompares : public AlphaSquares, public ::testing::WithParamInterface<AlphaCompareCase>
{
};

TEST_P(AlphaCompares, KeepThePixelsWhoseAlphaReachesTheThreshold)
{
    const AlphaCompareCase &c = GetParam();
    const CombineInputs in =
        c.sumsPastOne ? CombineInputs{kZero, kZero, kZeroC, kPrim, kOneA, kZeroA, 3, kOneA}
                      : CombineInputs{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    const u32 percent = percentOf(drawSquare(rdp::setOtherMode(c.cycle, c.dither ? 3u : 1u),
                                             combineCycles(c.first != nullptr ? *c.first : in, in),
                                             c.primAlpha, c.blendAlpha));
    EXPECT_GE(percent, c.minPercent);
    EXPECT_LE(percent, c.maxPercent);
}

INSTANTIATE_TEST_SUITE_P(Rules, AlphaCompares, ::testing::ValuesIn(kAlphaCompares),
                         harness::caseName<AlphaCompareCase>);

// Draws of one combine with the alpha compare off and on take programs of their own (a program
// leaves the compare out where its draw does not compare): in one picture, an alpha under the
// blend alpha is drawn where the compare is off and left out where it is on.
TEST_F(AlphaSquares, DrawsOfOneCombineCompareAsTheirOwnModeSays)
{
    const u64 primAlpha = combineCycles({kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3},
                                        {kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3});
    std::vector<Command> list = clearList();
    append(list, {rdp::setCombine(primAlpha),
                  {0xFA000000u, 0xFF8000u << 8 | 0x40},
                  {0xF9000000u, 0x80},
                  rdp::setOtherMode(harness::kOneCycle, 0),
                  rdp::fillRect(x0, y0, x0 + 16, y0 + 16),
                  rdp::setOtherMode(harness::kOneCycle, 1),
                  rdp::fillRect(x0 + 32, y0, x0 + 48, y0 + 16)});
    draw(list);
    const Screen screen(320, 240);
    u32 drawnOff = 0, drawnOn = 0;
    for (s32 y = y0; y < y0 + 16; ++y)
    {
        for (s32 x = x0; x < x0 + 16; ++x)
        {
            drawnOff += channelDistance(screen.at(u32(x), u32(y)), 0xFF8000u) <= 1;
            drawnOn += screen.at(u32(x + 32), u32(y)) != 0;
        }
    }
    EXPECT_EQ(drawnOff, 16u * 16u) << "the square drawn without the compare";
    EXPECT_EQ(drawnOn, 0u) << "the square whose alpha the compare fails";
}

// The alpha dither moves the alpha before the compare takes it: by 7/255 (t - 1/2), t being the
// pixel's threshold in [0, 1). The pattern (alpha dither 0) is the magic square's where the colour
// dither is the magic square or noise, the Bayer matrix's where it is the Bayer matrix or none;
// the other pattern (1) is the other matrix, noise (2) a random threshold and none (3) leaves the
// alpha alone. The patterns count with the "Dithering" option on; noise counts either way.
struct AlphaDitherCase
{
    const char *what;
    bool patternOption;
    u32 colourDither, alphaDither;
    u32 primAlpha, blendAlpha;
    // The pattern's thresholds in sixteenths, entry 4 y + x at the pixel's column and line
    // modulo 4, and the pixels drawn exactly where the moved alpha reaches the blend alpha; with
    // none, the share of the pixels drawn.
    const u32 *pattern;
    u32 minPercent, maxPercent;
    u32 cycle = harness::kOneCycle;
};

const u32 kMagicSixteenths[16] = {0, 11, 12, 7, 14, 5, 2, 9, 3, 8, 15, 4, 13, 6, 1, 10};
const u32 kBayerSixteenths[16] = {0, 12, 3, 15, 8, 4, 11, 7, 2, 14, 1, 13, 10, 6, 9, 5};

const AlphaDitherCase kAlphaDithers[] = {
    {"the pattern lifts an alpha one under the blend alpha", true, 0, 0, 0x7F, 0x80,
     kMagicSixteenths, 0, 0},
    {"the pattern drops an alpha one over the blend alpha", true, 0, 0, 0x81, 0x80,
     kMagicSixteenths, 0, 0},
    {"the pattern of a noise colour dither is the magic square", true, 2, 0, 0x7E, 0x80,
     kMagicSixteenths, 0, 0},
    {"the pattern of a Bayer colour dither is the Bayer matrix", true, 1, 0, 0x7F, 0x80,
     kBayerSixteenths, 0, 0},
    {"the other pattern of a magic square colour dither is the Bayer matrix", true, 0, 1, 0x7F,
     0x80, kBayerSixteenths, 0, 0},
    {"the other pattern of a colour dither of none is the magic square", true, 3, 1, 0x81, 0x80,
     kMagicSixteenths, 0, 0},
    {"the pattern in two cycles moves the first cycle's alpha", true, 0, 0, 0x7F, 0x80,
     kMagicSixteenths, 0, 0, harness::kTwoCycle},
    {"no alpha dither keeps an alpha one under the blend alpha out", true, 0, 3, 0x7F, 0x80,
     nullptr, 0, 0},
    {"noise scatters an alpha equal to the blend alpha", false, 3, 2, 0x80, 0x80, nullptr, 35, 65},
    {"noise lets some of an alpha one under the blend alpha through", false, 3, 2, 0x7F, 0x80,
     nullptr, 20, 50},
    {"noise leaves out some of an alpha one over the blend alpha", false, 3, 2, 0x81, 0x80, nullptr,
     50, 80},
    {"noise with the pattern option", true, 0, 2, 0x80, 0x80, nullptr, 35, 65},
    {"noise in two cycles", false, 3, 2, 0x80, 0x80, nullptr, 35, 65, harness::kTwoCycle},
    {"noise keeps an alpha four under the blend alpha out", false, 3, 2, 0x7C, 0x80, nullptr, 0, 0},
};

void PrintTo(const AlphaDitherCase &c, std::ostream *os)
{
    *os << c.what;
}

class AlphaDitheredCompares : public AlphaSquares,
                              public ::testing::WithParamInterface<AlphaDitherCase>
{
protected:
    void SetUp() override
    {
        AlphaSquares::SetUp();
        if (IsSkipped() || !GetParam().patternOption)
        {
            return;
        }
        EnableDitheringPattern = 1;
        startRenderer(320, 240);
    }
};

TEST_P(AlphaDitheredCompares, TakeTheAlphaTheDitherMoved)
{
    const AlphaDitherCase &c = GetParam();
    const CombineInputs in{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    const std::vector<bool> drawn =
        drawSquare(rdp::setOtherMode(c.cycle | (c.colourDither << 6) | (c.alphaDither << 4), 1),
                   combineCycles(in, in), c.primAlpha, c.blendAlpha, c.patternOption ? 4 : 1);
    if (c.pattern == nullptr)
    {
        const u32 percent = percentOf(drawn);
        EXPECT_GE(percent, c.minPercent);
        EXPECT_LE(percent, c.maxPercent);
        return;
    }
    u32 misses = 0;
    for (s32 y = 0; y < side; ++y)
    {
        for (s32 x = 0; x < side; ++x)
        {
            // alpha + 7 (t / 16 - 1/2) >= blend alpha, in sixteenths of a step.
            const u32 t = c.pattern[4 * ((y0 + y) & 3) + ((x0 + x) & 3)];
            const bool want = 16 * s32(c.primAlpha) + 7 * s32(t) - 56 >= 16 * s32(c.blendAlpha);
            if (drawn[static_cast<size_t>(y * side + x)] != want && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x0 + x << ", " << y0 + y
                              << (want ? " left out" : " drawn");
            }
        }
    }
    EXPECT_EQ(misses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, AlphaDitheredCompares, ::testing::ValuesIn(kAlphaDithers),
                         harness::caseName<AlphaDitherCase>);

// With the quantisation option on, a shaded triangle drawn into a 16-bit colour image keeps the
// RDP's five bits a channel: the 8-bit shade c becomes c >> 3, one step higher where its low three
// bits exceed the dither value at the pixel's column and line modulo 4 (the magic square's or the
// Bayer matrix's 0-7, the other mode's colour dither; none truncates), shown widened as
// (q << 3) | (q >> 2). The dithering pattern option, on as well, changes nothing of that. Without
// the options (every other test here) the picture keeps the 8-bit shade.
struct DitherCase
{
    const char *what;
    u32 colourDither; // the other mode's rgb_dither_sel: 0 magic square, 1 Bayer, 3 none
};

const DitherCase kDithers[] = {
    {"magic square", 0},
    {"ordered matrix", 1},
    {"none", 3},
};

void PrintTo(const DitherCase &c, std::ostream *os)
{
    *os << c.what;
}

class DitheredShade : public RdpRules, public ::testing::WithParamInterface<DitherCase>
{
protected:
    void SetUp() override
    {
        RdpRules::SetUp();
        if (IsSkipped())
        {
            return;
        }
        EnableDitheringPattern = 1;
        EnableDitheringQuantization = 1;
        startRenderer(320, 240);
    }
};

TEST_P(DitheredShade, MovesAndQuantisesTheShadeByTheOtherModesMatrix)
{
    const DitherCase &c = GetParam();
    const Triangle t{true, 60, 100, 100, {60, 0}, {60, 1}, {60, 1}};
    const Plane colour[4] = {{64, 2, 0}, {40, 4, 0}, {150, -3, 2}, {255, 0, 0}};
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(harness::kOneCycle | (c.colourDither << 6) | (3u << 4), 0),
                  rdp::setCombine(kShadeInSecondCycle)});
    append(list, shadeTriangle(t, colour));
    draw(list);
    static const u32 kMagic[4][4] = {{0, 6, 1, 7}, {4, 2, 5, 3}, {3, 5, 2, 4}, {7, 1, 6, 0}};
    static const u32 kBayer[4][4] = {{0, 4, 1, 5}, {4, 0, 5, 1}, {3, 7, 2, 6}, {7, 3, 6, 2}};
    expectPicture(
        Screen(320, 240), 50, 58, 110, 102,
        [&c](s32 x, s32 y)
        {
            if (y < 60 || y >= 100 || x < 60 || x >= 60 + (y - 60))
            {
                return 0u;
            }
            const s32 n = x - 60, m = y - 60;
            const u32 channels[3] = {u32(64 + 2 * n), u32(40 + 4 * n), u32(150 - 3 * n + 2 * m)};
            const u32 d = c.colourDither == 0   ? kMagic[y & 3][x & 3]
                          : c.colourDither == 1 ? kBayer[y & 3][x & 3]
                                                : 7;
            u32 want = 0;
            for (u32 v : channels)
            {
                const u32 q = std::min<u32>((v >> 3) + ((v & 7) > d ? 1 : 0), 31);
                want = (want << 8) | (q << 3) | (q >> 2);
            }
            return want;
        },
        0);
}

INSTANTIATE_TEST_SUITE_P(Rules, DitheredShade, ::testing::ValuesIn(kDithers),
                         harness::caseName<DitherCase>);

// Coverage and alpha: the pixels here are fully covered, so with cvg_x_alpha the coverage becomes
// the alpha's eighths and a pixel of alpha under 32 (an eighth of 256) is left out; the final
// cycle's alpha counts. With alpha_cvg_sel and no cvg_x_alpha the alpha compare takes an eighth,
// the renderer's stand-in for the coverage, against the blend alpha; with both set it takes the
// first cycle's alpha as without them.
struct CoverageCase
{
    const char *what;
    u32 cycle;
    u32 firstAlpha, alpha; // the two cycles' alpha (one cycle: alpha)
    bool cvgXAlpha, alphaCvgSel, compare;
    u32 blendAlpha;
    bool drawn;
};

const CoverageCase kCoverages[] = {
    {"cvg x alpha leaves out alpha under an eighth", harness::kOneCycle, 0, 0x1F, true, false,
     false, 0, false},
    {"cvg x alpha keeps alpha of an eighth", harness::kOneCycle, 0, 0x20, true, false, false, 0,
     true},
    {"cvg x alpha takes the second cycle's alpha", harness::kTwoCycle, 0xFF, 0x10, true, false,
     false, 0, false},
    {"cvg x alpha keeps a second alpha over a first of 0", harness::kTwoCycle, 0, 0xFF, true, false,
     false, 0, true},
    {"cvg x alpha with the compare passing", harness::kOneCycle, 0, 0x40, true, false, true, 0x30,
     true},
    {"cvg x alpha with the compare failing", harness::kOneCycle, 0, 0x40, true, false, true, 0x41,
     false},
    {"alpha cvg sel compares an eighth: a blend alpha under it passes", harness::kOneCycle, 0, 0,
     false, true, true, 0x1F, true},
    {"alpha cvg sel compares an eighth: a blend alpha over it fails", harness::kOneCycle, 0, 0xFF,
     false, true, true, 0x20, false},
    {"alpha cvg sel without the compare draws alpha 0", harness::kOneCycle, 0, 0, false, true,
     false, 0, true},
    {"alpha cvg sel and cvg x alpha compare the alpha", harness::kOneCycle, 0, 0x80, true, true,
     true, 0x80, true},
    {"alpha cvg sel and cvg x alpha compare the alpha and fail", harness::kOneCycle, 0, 0x7F, true,
     true, true, 0x80, false},
};

void PrintTo(const CoverageCase &c, std::ostream *os)
{
    *os << c.what;
}

class Coverages : public RdpRules, public ::testing::WithParamInterface<CoverageCase>
{
};

// A fill rectangle and a triangle of the primitive colour, its alpha from the primitive's in the
// last cycle and the environment's in the first of two.
TEST_P(Coverages, KeepOrLeaveOutThePixelsByAlphaAndCoverage)
{
    const CoverageCase &c = GetParam();
    const CombineInputs last{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    const CombineInputs first{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, kEnv};
    const u32 low =
        (c.compare ? 1u : 0u) | (c.cvgXAlpha ? 1u << 12 : 0u) | (c.alphaCvgSel ? 1u << 13 : 0u);
    for (bool triangle : {false, true})
    {
        SCOPED_TRACE(triangle ? "triangle" : "rectangle");
        std::vector<Command> list = clearList();
        constexpr s32 x0 = 40, y0 = 40, side = 32;
        append(list, {rdp::setOtherMode(c.cycle, low),
                      rdp::setCombine(combineCycles(first, last)),
                      {0xFA000000u, 0xFF800000u | c.alpha},
                      {0xFB000000u, 0x00000000u | c.firstAlpha},
                      {0xF9000000u, c.blendAlpha}});
        if (triangle)
        {
            append(list,
                   fillTriangle(
                       {true, y0, y0 + side, y0 + side, {x0, 0}, {x0 + side, 0}, {x0 + side, 0}}));
        }
        else
        {
            append(list, {rdp::fillRect(x0, y0, x0 + side, y0 + side)});
        }
        draw(list);
        expectPicture(
            Screen(320, 240), x0 - 2, y0 - 2, x0 + side + 1, y0 + side + 1,
            [&](s32 x, s32 y)
            {
                const bool in = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
                return in && c.drawn ? 0xFF8000u : 0u;
            },
            0);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, Coverages, ::testing::ValuesIn(kCoverages),
                         harness::caseName<CoverageCase>);

// The coverage a one- or two-cycle draw leaves in memory, where the draw does not blend: the top
// three bits of a 32-bit pixel's alpha byte (the low five are 0) and the low bit of a 16-bit
// pixel, the highest of its three. A pixel covered whole has a coverage of 8; clamp writes it less
// one, 7, and so does zap. With cvg_x_alpha the coverage is the alpha's eighths, (alpha * 8 + 4) /
// 256, which clamp writes less one and zap leaves at 7. The fill under the draw writes its colour
// word as it is, alpha bits and all.
struct CoverageWriteCase
{
    const char *what;
    u32 size;  // the colour image's pixel size
    u32 cycle; // one or two cycles
    u32 cvgDest;
    bool cvgXAlpha;
    u32 alpha;    // the primitive's alpha, which the draw's alpha is
    u32 coverage; // the coverage written (0-7)
};

constexpr u32 kCvgClamp = 0, kCvgZap = 2;

const CoverageWriteCase kCoverageWrites[] = {
    {"clamp writes full coverage whatever the alpha", G_IM_SIZ_32b, harness::kOneCycle, kCvgClamp,
     false, 0x00, 7},
    {"clamp in two cycles", G_IM_SIZ_32b, harness::kTwoCycle, kCvgClamp, false, 0x40, 7},
    {"zap writes full coverage", G_IM_SIZ_32b, harness::kOneCycle, kCvgZap, false, 0x10, 7},
    {"clamp with cvg x alpha of half", G_IM_SIZ_32b, harness::kOneCycle, kCvgClamp, true, 0x80, 3},
    {"clamp with cvg x alpha of a quarter", G_IM_SIZ_32b, harness::kOneCycle, kCvgClamp, true, 0x40,
     1},
    {"clamp with cvg x alpha of one", G_IM_SIZ_32b, harness::kTwoCycle, kCvgClamp, true, 0xFF, 6},
    {"zap with cvg x alpha", G_IM_SIZ_32b, harness::kOneCycle, kCvgZap, true, 0x80, 7},
    {"16 bit clamp sets the coverage bit whatever the alpha", G_IM_SIZ_16b, harness::kOneCycle,
     kCvgClamp, false, 0x00, 7},
    {"16 bit zap", G_IM_SIZ_16b, harness::kTwoCycle, kCvgZap, false, 0x00, 7},
    // The coverage bit is the top of the three: clear for a coverage of 1 (alpha byte 0x20).
    {"16 bit clamp with cvg x alpha of a quarter leaves the bit clear", G_IM_SIZ_16b,
     harness::kOneCycle, kCvgClamp, true, 0x40, 1},
    {"16 bit clamp with cvg x alpha of three quarters sets the bit", G_IM_SIZ_16b,
     harness::kOneCycle, kCvgClamp, true, 0xC0, 5},
};

void PrintTo(const CoverageWriteCase &c, std::ostream *os)
{
    *os << c.what;
}

class CoverageWrites : public RdpRules, public ::testing::WithParamInterface<CoverageWriteCase>
{
};

// A fill of a grey whose alpha bits hold a coverage of 3 (its 16-bit word's low bit clear), then a
// rectangle of the primitive colour over part of it with anti-aliasing and image read on.
TEST_P(CoverageWrites, LeaveThePixelsCoverageInMemory)
{
    const CoverageWriteCase &c = GetParam();
    const bool wide = c.size == G_IM_SIZ_32b;
    const u32 fill = wide ? 0x40404060u : 0x42104210u;
    const CombineInputs prim{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    const u32 low = (1u << 3) | (1u << 6) | (c.cvgDest << 8) | (c.cvgXAlpha ? 1u << 12 : 0u);
    constexpr u32 x0 = 40, y0 = 40, side = 16;
    draw({rdp::setCImg(G_IM_FMT_RGBA, c.size, 320, kColour),
          rdp::setScissor(0, 0, 320, 240),
          rdp::setOtherMode(harness::kFill, 0),
          rdp::setFillColor(fill),
          rdp::fillRect(0, 0, 319, 239),
          rdp::setOtherMode(c.cycle, low),
          rdp::setCombine(combineCycles(prim, prim)),
          {0xFA000000u, 0xFF800000u | c.alpha},
          rdp::fillRect(x0, y0, x0 + side, y0 + side)});
    u32 misses = 0;
    for (u32 y = y0 - 2; y < y0 + side + 2; ++y)
    {
        for (u32 x = x0 - 2; x < x0 + side + 2; ++x)
        {
            const bool in = x >= x0 && x < x0 + side && y >= y0 && y < y0 + side;
            u32 got, want;
            if (wide)
            {
                got = r->r32(kColour + (y * 320 + x) * 4);
                want = in ? 0xFF800000u | (c.coverage << 5) : fill;
            }
            else
            {
                got = colourAt(x, y);
                want = in ? 0xFC00u | (c.coverage >> 2) : (fill & 0xFFFF);
            }
            if (got != want && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got
                              << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(misses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, CoverageWrites, ::testing::ValuesIn(kCoverageWrites),
                         harness::caseName<CoverageWriteCase>);

// A draw without anti-aliasing writes its alpha as it is, and its program has no coverage write;
// one with it writes its coverage: in one picture, rectangles of one combine with anti-aliasing
// off, on (clamp) and off again leave the primitive's alpha, full coverage less one, and the alpha.
TEST_F(RdpRules, DrawsOfOneCombineWriteCoverageAsTheirAntiAliasingSays)
{
    const CombineInputs prim{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    constexpr u32 kAntiAliased = (1u << 3) | (1u << 6), kAliased = 1u << 6;
    constexpr u32 y0 = 40, side = 16, x0[] = {40, 80, 120};
    const u32 low[] = {kAliased, kAntiAliased, kAliased};
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_32b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0),
                                 rdp::setFillColor(0x40404060u),
                                 rdp::fillRect(0, 0, 319, 239),
                                 rdp::setCombine(combineCycles(prim, prim)),
                                 {0xFA000000u, 0xFF800000u | 0x40}};
    for (u32 i = 0; i < 3; ++i)
    {
        list.push_back(rdp::setOtherMode(harness::kOneCycle, low[i]));
        list.push_back(rdp::fillRect(x0[i], y0, x0[i] + side, y0 + side));
    }
    draw(list);
    const u32 want[] = {0xFF800040u, 0xFF8000E0u, 0xFF800040u};
    for (u32 i = 0; i < 3; ++i)
    {
        u32 misses = 0;
        for (u32 y = y0; y < y0 + side; ++y)
        {
            for (u32 x = x0[i]; x < x0[i] + side; ++x)
            {
                const u32 got = r->r32(kColour + (y * 320 + x) * 4);
                if (got != want[i] && ++misses <= 3)
                {
                    ADD_FAILURE() << "rectangle " << i << ", pixel " << x << ", " << y << ": "
                                  << std::hex << got << ", expected " << want[i];
                }
            }
        }
        EXPECT_EQ(misses, 0u) << "rectangle " << i;
    }
}

// The coverage the RDP counts at pixel (x, y) of a triangle, 0-8, worked out from the edges' exact
// x (16.16, bit 0 clear): each quarter line k of the line within yh .. yl - 1 has two samples, at
// eighths 0 and 4 of the pixel on the line's first and third quarter lines and at 2 and 6 on the
// second and fourth, each covered at or right of the left edge and left of the right one.
u32 countedCoverage(const Triangle &t, s32 x, s32 y)
{
    const auto q = [](double v) { return static_cast<s64>(std::lround(v * 4.0)); };
    const auto fx = [](double v) { return static_cast<s64>(fixed16(v)) & ~1; };
    const auto d = [](double v) { return (static_cast<s64>(fixed16(v)) >> 2) & ~1; };
    const s64 yh = q(t.yh), ym = q(t.ym), yl = q(t.yl), start = yh & ~3;
    u32 covered = 0;
    for (s64 k = 4 * y; k < 4 * y + 4; ++k)
    {
        if (k < yh || k >= yl)
        {
            continue;
        }
        const s64 major = fx(t.h.x) + (k - start) * d(t.h.slope);
        const s64 minor =
            k < ym ? fx(t.m.x) + (k - start) * d(t.m.slope) : fx(t.l.x) + (k - ym) * d(t.l.slope);
        const s64 left = t.leftMajor ? major : minor, right = t.leftMajor ? minor : major;
        for (const s64 eighth : {s64(0), s64(4)})
        {
            const s64 sample = (8 * s64(x) + ((k & 1) != 0 ? 2 : 0) + eighth) * 8192;
            covered += sample >= left && sample < right ? 1 : 0;
        }
    }
    return covered;
}

// A 32-bit colour image at kColour, the full scissor, and the picture filled with the word given.
std::vector<Command> filled32(u32 fill)
{
    return {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_32b, 320, kColour),
            rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
            rdp::setFillColor(fill), rdp::fillRect(0, 0, 319, 239)};
}

// Every word of that image over columns x0 .. x1 - 1 and lines y0 .. y1 - 1 against the
// expectation: want(x, y) gives the word and the bits of it compared. The first few misses are
// reported, each with the pixel's coverage as cvg(x, y) gives it.
void expectWords(const harness::Renderer &r, s32 x0, s32 y0, s32 x1, s32 y1,
                 const std::function<std::pair<u32, u32>(s32, s32)> &want,
                 const std::function<u32(s32, s32)> &cvg)
{
    u32 misses = 0;
    for (s32 y = y0; y < y1; ++y)
    {
        for (s32 x = x0; x < x1; ++x)
        {
            const auto [word, mask] = want(x, y);
            const u32 got = r.r32(kColour + static_cast<u32>(y * 320 + x) * 4);
            if (((got ^ word) & mask) != 0 && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << " (coverage " << cvg(x, y)
                              << "): " << std::hex << got << ", expected " << word << " in "
                              << mask;
            }
        }
    }
    EXPECT_EQ(misses, 0u);
}

// An anti-aliased one- or two-cycle draw that does not blend counts each pixel's coverage at a
// triangle's edges: it draws every pixel that one of its 8 samples covers (also where the corner
// is not covered) and writes the coverage as the mode says: clamp the coverage less one, zap 7,
// and with cvg_x_alpha (alpha * coverage + 4) / 256, less one.
struct CountedCoverageCase
{
    const char *what;
    u32 cycle;
    u32 cvgDest;
    bool cvgXAlpha;
    u32 alpha; // the primitive's
};

const CountedCoverageCase kCountedCoverages[] = {
    {"clamp writes each pixel's coverage less one", harness::kOneCycle, kCvgClamp, false, 0x00},
    {"clamp in two cycles", harness::kTwoCycle, kCvgClamp, false, 0x40},
    {"zap writes full coverage on the edges' pixels too", harness::kOneCycle, kCvgZap, false, 0x10},
    {"clamp with cvg x alpha takes the coverage times the alpha", harness::kOneCycle, kCvgClamp,
     true, 0xFF},
};

void PrintTo(const CountedCoverageCase &c, std::ostream *os)
{
    *os << c.what;
}

class CountedCoverages : public RdpRules, public ::testing::WithParamInterface<CountedCoverageCase>
{
};

// Triangles of slanted edges from fractional vertices on either side, a minor edge that turns,
// and a sliver whose pixels' corners it never covers, each over a 32-bit fill covered whole.
TEST_P(CountedCoverages, WriteThePixelsCoverageAtTheEdges)
{
    const CountedCoverageCase &c = GetParam();
    const Triangle triangles[] = {
        {true, 50.25, 70.5, 90.75, {60.3, -0.45}, {60.3, 0.8}, {76.7, -0.35}},
        {false, 100.5, 112.75, 130.25, {130.6, 0.1875}, {130.6, -1.3}, {114.65, 0.55}},
        {true, 140, 150.5, 160, {150.1, 0.1}, {150.1, 1.5}, {165.85, -1.45}},
        {true, 170.25, 200, 200, {200.3, 0.05}, {200.6, 0.05}, {200.6, 0.05}},
    };
    const u32 fill = 0x204060FFu;
    const CombineInputs prim{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    const u32 low = (1u << 3) | (1u << 6) | (c.cvgDest << 8) | (c.cvgXAlpha ? 1u << 12 : 0u);
    for (const Triangle &t : triangles)
    {
        SCOPED_TRACE(testing::Message() << "triangle from line " << t.yh);
        std::vector<Command> list = filled32(fill);
        append(list, {rdp::setOtherMode(c.cycle, low),
                      rdp::setCombine(combineCycles(prim, prim)),
                      {0xFA000000u, 0xFF800000u | c.alpha}});
        append(list, fillTriangle(t));
        draw(list);
        u32 partial = 0;
        const auto cvgAt = [&](s32 x, s32 y) { return countedCoverage(t, x, y); };
        expectWords(
            *r, 20, static_cast<s32>(t.yh) - 1, 220, static_cast<s32>(t.yl) + 2,
            [&](s32 x, s32 y)
            {
                const u32 cvg = cvgAt(x, y);
                u32 written = cvg - 1;
                if (c.cvgDest == kCvgZap)
                {
                    written = 7;
                }
                else if (c.cvgXAlpha)
                {
                    written = std::max<s32>(static_cast<s32>((c.alpha * cvg + 4) >> 8) - 1, 0);
                }
                partial += cvg > 0 && cvg < 8 ? 1 : 0;
                return std::pair{cvg == 0 ? fill : 0xFF800000u | (written << 5), 0xFFFFFFFFu};
            },
            cvgAt);
        EXPECT_GT(partial, 10u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CountedCoverages, ::testing::ValuesIn(kCountedCoverages),
                         harness::caseName<CountedCoverageCase>);

// An anti-aliased draw that blends keeps the memory's coverage as its mode says: clamp adds the
// pixel's coverage to the memory's, up to full (7 in the top three bits; the low five bits of a
// saturated sum are not checked), zap writes full coverage, save keeps the memory's. The blender
// keeps the memory's colour (P and M memory), or for save mixes the primitive with it by the
// primitive's alpha. The fill under the draw has a coverage of 3 (alpha byte 0x60).
struct BlendedCoverageCase
{
    const char *what;
    bool triangle; // else a rectangle, covered whole
    bool mix;      // P the pixel, A its alpha, M memory, B 1 - A; else P and M memory
    u32 cvgDest;
};

constexpr u32 kCvgSave = 3;

const BlendedCoverageCase kBlendedCoverages[] = {
    {"clamp adds a whole pixel's coverage", false, false, kCvgClamp},
    {"clamp adds each edge pixel's coverage", true, false, kCvgClamp},
    {"zap writes full coverage", true, false, kCvgZap},
    {"save keeps the memory's under a mix by the pixel's alpha", true, true, kCvgSave},
};

void PrintTo(const BlendedCoverageCase &c, std::ostream *os)
{
    *os << c.what;
}

class BlendedCoverages : public RdpRules, public ::testing::WithParamInterface<BlendedCoverageCase>
{
};

TEST_P(BlendedCoverages, KeepTheMemorysCoverageAsTheModeSays)
{
    const BlendedCoverageCase &c = GetParam();
    const u32 fill = 0x40404060u;
    const Triangle t{true, 50.25, 70.5, 90.75, {60.3, -0.45}, {60.3, 0.8}, {76.7, -0.35}};
    const CombineInputs prim{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    const u32 blender =
        c.mix ? (1u << 22) | (1u << 20) : (1u << 30) | (1u << 28) | (1u << 22) | (1u << 20);
    const u32 low = blender | (1u << 14) | (1u << 3) | (1u << 6) | (c.cvgDest << 8);
    std::vector<Command> list = filled32(fill);
    append(list, {rdp::setOtherMode(harness::kOneCycle, low),
                  rdp::setCombine(combineCycles(prim, prim)),
                  {0xFA000000u, 0xFF800080u}});
    if (c.triangle)
    {
        append(list, fillTriangle(t));
    }
    else
    {
        append(list, {rdp::fillRect(50, 50, 70, 90)});
    }
    draw(list);
    const auto cvgAt = [&](s32 x, s32 y) -> u32
    {
        if (c.triangle)
        {
            return countedCoverage(t, x, y);
        }
        return x >= 50 && x < 70 && y >= 50 && y < 90 ? 8 : 0;
    };
    u32 drawn = 0;
    expectWords(
        *r, 40, 48, 90, 93,
        [&](s32 x, s32 y)
        {
            const u32 cvg = cvgAt(x, y);
            u32 kept = 3;
            if (cvg > 0 && c.cvgDest == kCvgClamp)
            {
                kept = std::min(3 + cvg, 7u);
            }
            else if (cvg > 0 && c.cvgDest == kCvgZap)
            {
                kept = 7;
            }
            drawn += cvg > 0 ? 1 : 0;
            // The colour stays the memory's where the draw keeps it or draws nothing.
            const bool colour = cvg == 0 || !c.mix;
            return std::pair{(fill & 0xFFFFFF00u) | (kept << 5), colour ? 0xFFFFFFE0u : 0xE0u};
        },
        cvgAt);
    EXPECT_GT(drawn, 100u);
    // A pixel inside the triangle mixes the primitive's red with the memory's.
    const u32 red = r->r32(kColour + (60 * 320 + 60) * 4) >> 24;
    EXPECT_TRUE(!c.mix || (red > 0x40u && red < 0xFFu)) << std::hex << red;
}

INSTANTIATE_TEST_SUITE_P(Rules, BlendedCoverages, ::testing::ValuesIn(kBlendedCoverages),
                         harness::caseName<BlendedCoverageCase>);

// The modes whose memory coverage the alpha's blend factors cannot keep: the RDP writes it from
// the pixel's coverage cvg (times the alpha with cvg_x_alpha, (alpha * cvg + 4) / 256) and the
// memory's mem (3 here, the fill's alpha byte 0x60): clamp min(cvg + mem, 7) where the pixel
// blends (force_blend, or where cvg + mem stays below 8) and cvg - 1 elsewhere, wrap
// (cvg + mem) mod 8, zap 7, save mem. The blender mixes the primitive (alpha 0x80) with the
// memory by the pixel's alpha, keeps the memory's colour (P and M memory) or passes the
// primitive (no force_blend; P, A, M and B all the pixel's).
struct FetchedCoverageCase
{
    const char *what;
    u32 size;
    u32 cycle;
    enum Blender
    {
        Mix,
        Keep,
        Pass
    } blender;
    u32 cvgDest;
    bool cvgXAlpha;
};

constexpr u32 kCvgWrap = 1;

const FetchedCoverageCase kFetchedCoverages[] = {
    {"clamp under a mix by the pixel's alpha", G_IM_SIZ_32b, harness::kOneCycle,
     FetchedCoverageCase::Mix, kCvgClamp, false},
    {"zap under a mix by the pixel's alpha", G_IM_SIZ_32b, harness::kOneCycle,
     FetchedCoverageCase::Mix, kCvgZap, false},
    {"wrap under a blend", G_IM_SIZ_32b, harness::kOneCycle, FetchedCoverageCase::Keep, kCvgWrap,
     false},
    {"clamp with cvg x alpha under a blend", G_IM_SIZ_32b, harness::kOneCycle,
     FetchedCoverageCase::Keep, kCvgClamp, true},
    {"wrap without a blend", G_IM_SIZ_32b, harness::kOneCycle, FetchedCoverageCase::Pass, kCvgWrap,
     false},
    {"wrap without a blend in two cycles", G_IM_SIZ_32b, harness::kTwoCycle,
     FetchedCoverageCase::Pass, kCvgWrap, false},
    {"save without a blend", G_IM_SIZ_32b, harness::kOneCycle, FetchedCoverageCase::Pass, kCvgSave,
     false},
    {"16 bit clamp under a mix by the pixel's alpha", G_IM_SIZ_16b, harness::kOneCycle,
     FetchedCoverageCase::Mix, kCvgClamp, false},
};

void PrintTo(const FetchedCoverageCase &c, std::ostream *os)
{
    *os << c.what;
}

class FetchedCoverages : public RdpRules, public ::testing::WithParamInterface<FetchedCoverageCase>
{
};

TEST_P(FetchedCoverages, WriteTheRdpsMemoryCoverage)
{
    const FetchedCoverageCase &c = GetParam();
    if (!graphics::Context::FramebufferFetch)
    {
        GTEST_SKIP() << "the context cannot read the colour buffer's pixel in a program";
    }
    const bool wide = c.size == G_IM_SIZ_32b;
    // A 16-bit fill word keeps its coverage bit (the top of the three) clear: the memory's
    // coverage is then 0 on the GPU, as the word's bit says.
    const u32 fill = wide ? 0x40404060u : 0x42104210u, mem = wide ? 3 : 0;
    const Triangle t{true, 50.25, 70.5, 90.75, {60.3, -0.45}, {60.3, 0.8}, {76.7, -0.35}};
    const CombineInputs prim{kZero, kZero, kZeroC, kPrim, kZeroA, kZeroA, kZeroA, 3};
    u32 low = (1u << 3) | (1u << 6) | (c.cvgDest << 8) | (c.cvgXAlpha ? 1u << 12 : 0u);
    if (c.blender == FetchedCoverageCase::Mix)
    {
        low |= (1u << 22) | (1u << 20) | (1u << 14);
    }
    else if (c.blender == FetchedCoverageCase::Keep)
    {
        low |= (1u << 30) | (1u << 28) | (1u << 22) | (1u << 20) | (1u << 14);
    }
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, c.size, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(fill),
                                 rdp::fillRect(0, 0, 319, 239)};
    append(list, {rdp::setOtherMode(c.cycle, low),
                  rdp::setCombine(combineCycles(prim, prim)),
                  {0xFA000000u, 0xFF800080u}});
    append(list, fillTriangle(t));
    draw(list);
    const auto written = [&](u32 cvg)
    {
        const u32 pixel = c.cvgXAlpha ? (0x80 * cvg + 4) >> 8 : cvg;
        const bool blends = c.blender != FetchedCoverageCase::Pass || pixel + mem < 8;
        switch (c.cvgDest)
        {
            case kCvgClamp:
                return blends ? std::min(pixel + mem, 7u) : std::max(pixel, 1u) - 1;
            case kCvgWrap:
                return (pixel + mem) & 7;
            case kCvgZap:
                return 7u;
            default:
                return mem;
        }
    };
    u32 misses = 0, drawn = 0, wrapped = 0;
    for (s32 y = 48; y < 93; ++y)
    {
        for (s32 x = 40; x < 90; ++x)
        {
            const u32 cvg = countedCoverage(t, x, y);
            const u32 cvgWritten = written(cvg);
            drawn += cvg > 0 ? 1 : 0;
            wrapped += cvg > 0 && cvg + mem >= 8 && cvg + mem < 15 ? 1 : 0;
            u32 got, want, mask;
            if (wide)
            {
                got = r->r32(kColour + static_cast<u32>(y * 320 + x) * 4);
                mask = c.blender == FetchedCoverageCase::Mix && cvg > 0 ? 0xE0u : 0xFFFFFFE0u;
                const u32 colour = c.blender == FetchedCoverageCase::Pass ? 0xFF800000u : fill;
                want = cvg == 0 ? fill : (colour & 0xFFFFFF00u) | (cvgWritten << 5);
            }
            else
            {
                got = colourAt(static_cast<u32>(x), static_cast<u32>(y));
                mask = cvg > 0 ? 1u : 0xFFFFu;
                want = cvg == 0 ? fill & 0xFFFF : cvgWritten >> 2;
            }
            if (((got ^ want) & mask) != 0 && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << " (coverage " << cvg
                              << "): " << std::hex << got << ", expected " << want << " in "
                              << mask;
            }
        }
    }
    EXPECT_EQ(misses, 0u);
    EXPECT_GT(drawn, 100u);
    EXPECT_GT(wrapped, 10u);
    if (c.blender == FetchedCoverageCase::Mix && wide)
    {
        // Half the primitive's colour and half the memory's.
        const u32 word = r->r32(kColour + (60 * 320 + 60) * 4);
        const s32 got[] = {s32(word >> 24), s32((word >> 16) & 0xFF), s32((word >> 8) & 0xFF)};
        const s32 want[] = {(0xFF * 0x80 + 0x40 * 0x7F) / 255, (0x80 * 0x80 + 0x40 * 0x7F) / 255,
                            0x40 * 0x7F / 255};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(got[k], want[k], 2) << "channel " << k << " of " << std::hex << word;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, FetchedCoverages, ::testing::ValuesIn(kFetchedCoverages),
                         harness::caseName<FetchedCoverageCase>);

// Fill rectangles in one- and two-cycle mode go through the combiner and the blender: they draw
// the combiner's colour over the columns ulx .. lrx - 1 and lines uly .. lry - 1 (fill mode takes
// the lower right column and line as well), and rectangles have no shade (it reads 0). With the
// primitive as their depth source they take the depth test as triangles do.
struct CombinedRectCase
{
    const char *what;
    u32 cycle;
    bool clearFirst; // the list clears the picture in fill mode before
    bool depth;      // depth compare and update with the primitive depth
    bool fbEmulation;
    bool viFirst; // the VI set up before the RDP draws, else after the list
};

const CombinedRectCase kCombinedRects[] = {
    {"two cycles", harness::kTwoCycle, true, false, true, true},
    {"one cycle with depth", harness::kOneCycle, true, true, true, true},
    {"one cycle as the first command without buffer emulation", harness::kOneCycle, false, false,
     false, true},
    // Without buffer emulation the depth image was set before the one buffer existed: the
    // rectangles were drawn without a depth buffer.
    {"one cycle with depth without buffer emulation", harness::kOneCycle, true, true, false, true},
    {"two cycles with depth without buffer emulation", harness::kTwoCycle, true, true, false, true},
    {"one cycle with depth before the VI without buffer emulation", harness::kOneCycle, true, true,
     false, false},
};

void PrintTo(const CombinedRectCase &c, std::ostream *os)
{
    *os << c.what;
}

class CombinedFillRectangles : public RdpRules,
                               public ::testing::WithParamInterface<CombinedRectCase>
{
};

// Two rectangles of the primitive colour plus the shade: the second, green, overlaps the first,
// red, and lies behind it in depth where the depth test is on. The depth image is set and cleared
// as programs do it: the depth image first, then a fill of the clear value with the depth image as
// the colour image.
TEST_P(CombinedFillRectangles, DrawTheCombinersColour)
{
    const CombinedRectCase &c = GetParam();
    startRenderer(320, 240, c.fbEmulation, c.viFirst);
    const u64 primPlusShade = combine(kOne, kZero, kPrim, kShade, kZeroA, kZeroA, kZeroA, kOneA);
    std::vector<Command> list;
    if (c.depth)
    {
        append(list, {rdp::setZImg(kDepth), rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth),
                      rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
                      rdp::setFillColor(0xFFFCFFFCu), rdp::fillRect(0, 0, 319, 239)});
    }
    if (c.clearFirst)
    {
        append(list, clearList());
    }
    else
    {
        append(list, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                      rdp::setScissor(0, 0, 320, 240)});
    }
    // Depth compare and update, the primitive's depth.
    const u32 low = c.depth ? 0x30u | (G_ZS_PRIM << 2) : 0u;
    append(list, {rdp::setOtherMode(c.cycle, low),
                  rdp::setCombine(primPlusShade),
                  {0xFA000000u, 0xFF0000FFu},
                  {0xEE000000u, 0x10000000u},
                  rdp::fillRect(40, 40, 100, 80),
                  {0xFA000000u, 0x00FF00FFu},
                  {0xEE000000u, 0x20000000u},
                  rdp::fillRect(70, 60, 130, 100),
                  rdp::fullSync()});
    r->rdpList(0x300000, list);
    if (!c.viFirst)
    {
        r->vi320x240(kColour);
    }
    r->updateScreen();
    expectPicture(Screen(320, 240), 30, 30, 140, 110,
                  [&](s32 x, s32 y)
                  {
                      const bool inRed = x >= 40 && x < 100 && y >= 40 && y < 80;
                      const bool inGreen = x >= 70 && x < 130 && y >= 60 && y < 100;
                      if (inGreen && !(inRed && c.depth))
                      {
                          return 0x00FF00u;
                      }
                      return inRed ? 0xFF0000u : 0u;
                  });
}

INSTANTIATE_TEST_SUITE_P(Rules, CombinedFillRectangles, ::testing::ValuesIn(kCombinedRects),
                         harness::caseName<CombinedRectCase>);

// The programs of triangles with edge records drawn at a power-of-two count of samples a pixel
// step the samples by shifts and masks of the count: one list of triangles by every rule (shaded,
// with edges on samples, shaded with depth, textured with perspective and filtering,
// anti-aliased, fill mode) drawn at 1 to 4 samples a pixel shows every screen pixel as the
// programs that divide by the uniform's count show it. At 3 samples both draws take those.
class SampleShiftPrograms : public RdpRules, public ::testing::WithParamInterface<u32>
{
protected:
    SampleShiftPrograms() : RdpRules(320 * GetParam(), 240 * GetParam()) {}

    void TearDown() override
    {
        CombinerKey::setSampleShifts(true);
        RdpRules::TearDown();
    }
};

TEST_P(SampleShiftPrograms, DrawWhatTheProgramsOfTheUniformsCountDraw)
{
    const u32 n = GetParam();
    ASSERT_EQ(DisplayWindow::get().getScaleX(), static_cast<f32>(n));
    const Triangle shaded{true, 40.5, 61.25, 90.75, {100.3, -0.6}, {100.3, 1.9}, {147.9, -0.35}};
    const Plane shade[4] = {
        {20.3, 1.37, 2.11}, {230.9, -2.73, 0.35}, {100.05, 0.53, -1.29}, {255, 0, 0}};
    const Triangle near{true, 110.25, 130.5, 170.75, {160.3, -0.45}, {160.3, 1.8}, {196.7, -0.35}};
    const Triangle far{false, 120.5, 140.75, 180.25, {230.6, -0.2}, {230.6, -1.9}, {192.65, 0.55}};
    const Plane red[4] = {{250.5, -1.1, 0.3}, {10.25, 0.6, 0.2}, {0, 0, 0}, {255, 0, 0}};
    const Plane green[4] = {{0, 0, 0}, {240.75, -0.8, -0.45}, {30.5, 1.3, 0}, {255, 0, 0}};
    const Triangle textured{true, 40.25, 58.5, 74.75, {230.3, -0.45}, {230.3, 2.7}, {280.9, -1.6}};
    const Triangle smooth{false, 150.5, 170.25, 210.75, {90.7, -0.3}, {90.7, -1.4}, {62.7, 0.25}};
    const Triangle filled{true, 180.25, 200.5, 230.75, {250.3, 0.4}, {250.3, 1.1}, {264.4, -0.6}};
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0),
                                 rdp::setFillColor(0xFFFCFFFCu), rdp::fillRect(0, 0, 319, 239)};
    append(list, gridTile(*r));
    append(list, {rdp::setOtherMode(harness::kOneCycle, 0), rdp::setCombine(kShadeInSecondCycle)});
    append(list, shadeTriangle(shaded, shade, shaded.h.slope));
    // Edges on samples' columns, upright and slanted, and a sixteenth and a thirty-second of a
    // pixel past them (half an eighth at 2 samples, a quarter at 4): the sticky bit decides which
    // samples they take.
    for (const Triangle &t :
         {Triangle{true, 5, 30, 30, {10, 0}, {30.5, 0}, {30.5, 0}},
          Triangle{true, 5, 30, 30, {40, 0}, {40, 1}, {40, 1}},
          Triangle{false, 5, 30, 30, {120, 0}, {120, -0.5}, {120, -0.5}},
          Triangle{true, 5, 30, 30, {130.0625, 0}, {140.03125, 0}, {140.03125, 0}}})
    {
        append(list, shadeTriangle(t, shade, t.h.slope));
    }
    append(list, {rdp::setZImg(kDepth), rdp::setOtherMode(harness::kOneCycle, 0x30)});
    append(list, shadeZTriangle(near, red, {0x2000 + 0.05, 0.3125, 0.0390625}));
    append(list, shadeZTriangle(far, green, {0x2060 + 0.7, -0.25, 0.02}));
    append(list,
           {rdp::setOtherMode(
                harness::kOneCycle | kTextureFilterNoConvert | (G_TF_BILERP << 12) | (1u << 19), 0),
            rdp::setCombine(kTexel0Both)});
    std::vector<u32> words = edgeWords(0xCA, textured);
    const std::vector<u32> tex = textureWords({0.37, 0.11, 0.09}, {1.13, 0.07, 0.12},
                                              textured.h.slope, {16384.7, -60.3, 31.9});
    words.insert(words.end(), tex.begin(), tex.end());
    append(list, pairs(words));
    append(list, {rdp::setOtherMode(harness::kOneCycle, (1u << 3) | (1u << 6)),
                  rdp::setCombine(kShadeInSecondCycle)});
    append(list, shadeTriangle(smooth, shade, smooth.h.slope));
    append(list, {rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(0xF83FF83Fu)});
    append(list, fillTriangle(filled));
    // The shaded triangle's combine into an 8-bit image, which is drawn at one sample a pixel,
    // between draws into the picture: each draw takes the program of its buffer's count. The
    // image is shown on the picture as I8 texels.
    constexpr u32 kBytes = 0x280000;
    append(list, {rdp::setCImg(G_IM_FMT_I, G_IM_SIZ_8b, 320, kBytes),
                  rdp::setFillColor(0x10101010u), rdp::fillRect(0, 0, 319, 239),
                  rdp::setOtherMode(harness::kOneCycle, 0), rdp::setCombine(kShadeInSecondCycle)});
    append(list, shadeTriangle(shaded, shade, shaded.h.slope));
    append(list, {{0xE7000000u, 0u}, rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour)});
    append(list, shadeTriangle(far, shade, far.h.slope));
    append(list, {rdp::setTImg(G_IM_FMT_I, G_IM_SIZ_8b, 320, kBytes),
                  setTile(G_IM_FMT_I, G_IM_SIZ_8b, 8, 0, 7), loadTile(7, 80, 40, 143, 103),
                  setTile(G_IM_FMT_I, G_IM_SIZ_8b, 8, 0, 0), setTileSize(0, 80, 40, 143, 103),
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    append(list, texRect(false, 0, 0, 90, 64, 154, 80, 40, 1, 1));

    // The draws' programs by their sample shift (-1 for the uniform's count).
    const auto programs = []
    {
        std::map<int, u32> shifts;
        for (const auto &entry : CombinerInfo::get().getCombiners())
        {
            ++shifts[entry.first.sampleShift()];
        }
        return shifts;
    };
    CombinerKey::setSampleShifts(false);
    draw(list);
    const Screen generic(320 * n, 240 * n);
    const std::map<int, u32> genericPrograms = programs();
    CombinerKey::setSampleShifts(true);
    draw(list);
    const Screen shifted(320 * n, 240 * n);
    const std::map<int, u32> shiftPrograms = programs();
    EXPECT_EQ(genericPrograms.size(), 1u) << "a program built for a sample count";
    const int k = n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : -1;
    EXPECT_GT(shiftPrograms.count(0), 0u) << "no program for the 8-bit image's one sample";
    EXPECT_EQ(shiftPrograms.count(k), 1u) << "no program for " << n << " samples a pixel";
    EXPECT_EQ(shiftPrograms.size(), k > 0 ? 3u : 2u);
    std::set<u32> imageColours;
    for (u32 y = 90 * n; y < 154 * n; ++y)
    {
        for (u32 x = 0; x < 64 * n; ++x)
        {
            imageColours.insert(generic.at(x, y));
        }
    }
    EXPECT_GT(imageColours.size(), 20u) << "the 8-bit image shows no triangle";
    u32 drawnPixels = 0;
    for (u32 y = 0; y < generic.height(); ++y)
    {
        for (u32 x = 0; x < generic.width(); ++x)
        {
            drawnPixels += generic.at(x, y) != generic.at(0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(drawnPixels, 8000 * n * n) << "the triangles drawn too little to compare";
    EXPECT_EQ(screenMisses(
                  shifted, 0, 0, shifted.width(), shifted.height(),
                  [&](u32 x, u32 y) { return generic.at(x, y); }, 0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, SampleShiftPrograms, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
