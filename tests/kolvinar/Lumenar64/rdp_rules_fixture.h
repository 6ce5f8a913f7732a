// The fixture of the RDP rule tests (rdp_*_rules_test.cpp): RDP command lists built from the
// triangle, tile, load and rectangle coefficients, drawn on the GL back end, and the pictures and
// RDRAM words checked against what the RDP draws by its own rules.
#pragma once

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

namespace rdprules
{

namespace rdp = harness::rdp;
using namespace glrender;

using Command = std::pair<u32, u32>;

inline s32 fixed16(double v)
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

inline std::vector<u32> edgeWords(u32 command, const Triangle &t)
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
inline std::vector<u32> shadeWords(const Plane (&c)[4], std::optional<double> slopeH = std::nullopt)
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

inline std::vector<Command> pairs(const std::vector<u32> &words)
{
    std::vector<Command> out;
    for (size_t i = 0; i + 1 < words.size(); i += 2)
    {
        out.emplace_back(words[i], words[i + 1]);
    }
    return out;
}

inline std::vector<Command> fillTriangle(const Triangle &t)
{
    return pairs(edgeWords(0xC8, t));
}

inline std::vector<Command> shadeTriangle(const Triangle &t, const Plane (&c)[4],
                                          std::optional<double> slopeH = std::nullopt)
{
    std::vector<u32> w = edgeWords(0xCC, t);
    const std::vector<u32> s = shadeWords(c, slopeH);
    w.insert(w.end(), s.begin(), s.end());
    return pairs(w);
}

inline std::vector<Command> shadeZTriangle(const Triangle &t, const Plane (&c)[4], const Plane &z)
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
inline std::vector<Command> clearList()
{
    return {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
            rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
            rdp::setFillColor(0x00010001u), rdp::fillRect(0, 0, 319, 239)};
}

// The depth image at kDepth, drawn as a 16-bit colour image with the full scissor, cleared in fill
// mode to the farthest depth (as games clear it before a frame).
inline std::vector<Command> depthClearList()
{
    return {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth), rdp::setScissor(0, 0, 320, 240),
            rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(0xFFFCFFFCu),
            rdp::fillRect(0, 0, 319, 239)};
}

inline void append(std::vector<Command> &list, const std::vector<Command> &more)
{
    list.insert(list.end(), more.begin(), more.end());
}

// The pixels of a picture as a function of the column and line: 0xRRGGBB.
using Expected = std::function<u32(s32 x, s32 y)>;

// Every pixel of the screen area x0..x1, y0..y1 (inclusive) against the expectation, within
// 8 of 255 per channel (or the tolerance given); the first few misses are reported.
inline void expectPicture(const Screen &screen, s32 x0, s32 y0, s32 x1, s32 y1,
                          const Expected &want, int tolerance = 8)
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
inline u32 rgb5551(u16 p)
{
    const auto c = [&](u32 shift)
    {
        const u32 v = (p >> shift) & 0x1F;
        return (v << 3) | (v >> 2);
    };
    return (c(11) << 16) | (c(6) << 8) | c(1);
}

// Combine words of the same inputs in both cycles: colour (a - b) * c + d, alpha likewise.
inline u64 combine(u32 a, u32 b, u32 c, u32 d, u32 aa, u32 ab, u32 ac, u32 ad)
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
inline Command setTile(u32 format, u32 size, u32 line, u32 tmem, u32 tile, u32 palette = 0)
{
    return {0xF5000000u | (format << 21) | (size << 19) | (line << 9) | tmem,
            (tile << 24) | (palette << 20)};
}
inline Command loadTile(u32 tile, u32 s0, u32 t0, u32 s1, u32 t1)
{
    return {0xF4000000u | ((s0 * 4) << 12) | (t0 * 4), (tile << 24) | ((s1 * 4) << 12) | (t1 * 4)};
}
inline Command setTileSize(u32 tile, u32 s0, u32 t0, u32 s1, u32 t1)
{
    return {0xF2000000u | ((s0 * 4) << 12) | (t0 * 4), (tile << 24) | ((s1 * 4) << 12) | (t1 * 4)};
}
inline Command loadBlock(u32 tile, u32 lastTexel, u32 dxt)
{
    return {0xF3000000u, (tile << 24) | (lastTexel << 12) | dxt};
}
// A texture of texels x rows from the image at an address loaded through tile 7, and tile 0 set to
// it (a line of the words a row of it takes, at TMEM 0, the same size).
inline std::vector<Command> loadedTile0(u32 format, u32 size, u32 texels, u32 rows, u32 address)
{
    const u32 line = (((texels << size) >> 1) + 7) / 8;
    return {rdp::setTImg(format, size, texels, address), setTile(format, size, line, 0, 7),
            loadTile(7, 0, 0, texels - 1, rows - 1), setTile(format, size, line, 0, 0),
            setTileSize(0, 0, 0, texels - 1, rows - 1)};
}
// A texture rectangle from (x0, y0) to (x1, y1) (pixels, the lower right one left out), starting at
// texel (s, t) with the steps a pixel dsdx and dtdy (flipped: s runs down the rectangle).
inline std::vector<Command> texRect(bool flip, u32 tile, double x0, double y0, double x1, double y1,
                                    double s, double t, double dsdx, double dtdy)
{
    const auto q = [](double v, double scale) { return static_cast<u32>(std::lround(v * scale)); };
    return {{((flip ? 0xE5u : 0xE4u) << 24) | (q(x1, 4) << 12) | q(y1, 4),
             (tile << 24) | (q(x0, 4) << 12) | q(y0, 4)},
            {((q(s, 32) & 0xFFFF) << 16) | (q(t, 32) & 0xFFFF),
             ((q(dsdx, 1024) & 0xFFFF) << 16) | (q(dtdy, 1024) & 0xFFFF)}};
}

// All 256 palette entries at palette loaded into TMEM's upper half, then a CI8 image of width x
// height texels at image loaded by tile 7 and set as tile 0.
inline std::vector<Command> paletteAndCi8Tile(u32 palette, u32 image, u32 width, u32 height)
{
    return {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, palette),
            setTile(0, 0, 0, 256, 7),
            {0xF0000000u, (7u << 24) | ((255u * 4) << 12)},
            rdp::setTImg(G_IM_FMT_CI, G_IM_SIZ_8b, width, image),
            setTile(G_IM_FMT_CI, G_IM_SIZ_8b, width / 8, 0, 7),
            loadTile(7, 0, 0, width - 1, height - 1),
            setTile(G_IM_FMT_CI, G_IM_SIZ_8b, width / 8, 0, 0),
            setTileSize(0, 0, 0, width - 1, height - 1)};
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

// At n samples a pixel, n not a power of two, sample row y lies on quarter line 4 y / n and the
// samples at columns x / n, which the edges' eighths do not hold exactly: each edge is taken to the
// eighth below its x there, its lowest bit set where a fraction is left (the sticky bit), and the
// span runs from the first sample at or right of the left edge's eighth to the first at or right
// of the right one's.
inline Span cornerSpanInEighths(const Triangle &t, s32 y, s64 n)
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
inline Span cornerSpan(const Triangle &t, s32 y, s64 samples = 1)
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

// The RDP's 5-bit channel as 8 bits.
inline u32 expand5(u32 v)
{
    return (v << 3) | (v >> 2);
}

// The 4 x 4 texture's channels (0 red, 1 green, 2 blue): 5-bit values in no pattern that a
// filter of the wrong shape could still give.
inline u32 filterTexel5(u32 s, u32 t, u32 channel)
{
    const u32 h = ((s + 4 * t + 1) * 2654435761u) ^ (channel * 0x9E3779B9u);
    return (h * 2246822519u) >> 27;
}

inline u16 filterTexel16(u32 s, u32 t)
{
    return static_cast<u16>((filterTexel5(s, t, 0) << 11) | (filterTexel5(s, t, 1) << 6) |
                            (filterTexel5(s, t, 2) << 1) | 1);
}

// The 16 x 16 texture: red the column, green the row, blue a mix of both.
inline u16 gridTexel(u32 s, u32 t)
{
    return static_cast<u16>(((s * 2) << 11) | ((t * 2) << 6) | (((s * 3 + t * 5) & 31) << 1) | 1);
}

// The list that clears the picture and loads the 16 x 16 texture of gridTexel (written to RDRAM)
// as tile 0, with masks of 16 texels on s and t.
inline std::vector<Command> gridTile(harness::Renderer &renderer)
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

inline u8 imageByte(u32 k)
{
    return static_cast<u8>(((k + 7) * 2654435761u) >> 24);
}

inline u16 paletteEntry(u32 k)
{
    return static_cast<u16>(((k + 3) * 2246822519u) >> 16);
}

// The sixteen texture words of an RDP triangle: s and t (texels) at the start of the H edge, and
// their steps a pixel along x, a line along H and (from those and H's slope) a line down; w is 0.
// With w given, its plane is in units of w's integer part (0x8000 is 1).
inline std::vector<u32> textureWords(const Plane &s, const Plane &t, double slopeH,
                                     const Plane &w = {0, 0, 0})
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

// A one-cycle triangle's attribute at pixel x of line y as the RDP steps it, in 16.16 of its
// unit (texels in 10.5 for s and t, so a unit of 32; colour levels with a unit of 1): the line's
// value on the H edge (the start value plus DsDe a line), taken to the pixel of the H edge on the
// line's first quarter line (the last one where H runs left in a left-major triangle or right in
// a right-major one, with three quarters of the change along the edge's x added back, DsDe -
// DsDy) by the edge's fraction in 256ths times DsDx, its low bits cleared; then DsDx a pixel from
// there.
inline s64 rdpPlaneValue(const Triangle &t, const Plane &plane, double unit, s32 x, s32 y)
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

inline u64 combineCycles(const CombineInputs &first, const CombineInputs &second)
{
    const CombineInputs &x = first, &y = second;
    return (u64(x.a & 15) << 52) | (u64(x.c & 31) << 47) | (u64(x.aa & 7) << 44) |
           (u64(x.ac & 7) << 41) | (u64(y.a & 15) << 37) | (u64(y.c & 31) << 32) |
           (u64(x.b & 15) << 28) | (u64(y.b & 15) << 24) | (u64(y.aa & 7) << 21) |
           (u64(y.ac & 7) << 18) | (u64(x.d & 7) << 15) | (u64(x.ab & 7) << 12) |
           (u64(x.ad & 7) << 9) | (u64(y.d & 7) << 6) | (u64(y.ab & 7) << 3) | u64(y.ad & 7);
}

// The combiner's inputs as this test uses them.
constexpr u32 kEnv = 5, kEnvAlphaC = 12, kZeroD = 7;

} // namespace rdprules
