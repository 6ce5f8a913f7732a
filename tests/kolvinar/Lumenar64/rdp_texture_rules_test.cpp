// Texture rectangles on the GL back end against the RDP's own rules: YUV texels and their
// conversion, the texture filters and their fractions, the tiles' shifts, clamps, masks and mirrors
// (in one cycle and in copy mode) and rectangles at fractional coordinates.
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

// The alpha combiner's C input of the LOD fraction.
constexpr u32 kLodFraction = 0;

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

// A YUV tile loaded from an image declared 16-bit RGBA, as programs load it: an 8 x 8 texture of
// colour bars (a bar a pair of texels, its two lumas a little apart), the YUV tile's line one word
// (8 texels: the load puts each row's U and V pairs in lower TMEM and its lumas in upper TMEM, a
// word each), Load_Tile through that tile, and one cycle with point sampling and bi_lerp0 clear, so
// the filter converts each texel whatever bi_lerp1 says. The bars' U and V lie far from 128, where
// K3' U alone passes 2^15. The combiner's (1 - 0) TEXEL0 passes the converted texel (its alpha,
// (TEXEL0 - 0) times the LOD fraction as in the programs, makes the program one that computes the
// level of detail); rectangles at DsDx 1 and 0.5.
struct YuvBar
{
    u32 y, u, v;
};

// White, yellow, cyan, green, magenta, red, blue and black.
const YuvBar kYuvBars[8] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                            {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};

// The bar of texel x on row y, and the texel's luma.
const YuvBar &barAt(u32 x, u32 y)
{
    return kYuvBars[(x / 2 + 4 * (y % 2) + y / 2) % 8];
}
u32 barLuma(u32 x, u32 y)
{
    return barAt(x, y).y + 3 * (x & 1);
}

class YuvTileLoads : public RdpRules, public ::testing::WithParamInterface<u32>
{
};

TEST_P(YuvTileLoads, ShowTheConvertedTexels)
{
    constexpr u32 kTexture = 0x180000, kSide = 8;
    for (u32 y = 0; y < kSide; ++y)
    {
        for (u32 x = 0; x < kSide; x += 2)
        {
            const u32 a = kTexture + (y * kSide + x) * 2;
            r->w8(a, static_cast<u8>(barAt(x, y).u));
            r->w8(a + 1, static_cast<u8>(barLuma(x, y)));
            r->w8(a + 2, static_cast<u8>(barAt(x, y).v));
            r->w8(a + 3, static_cast<u8>(barLuma(x + 1, y)));
        }
    }
    const auto k9 = [](u32 i) { return static_cast<u32>(kK[i]) & 0x1FF; };
    std::vector<Command> list = clearList();
    append(list, {{0xEC000000u | (k9(0) << 13) | (k9(1) << 4) | (k9(2) >> 5),
                   ((k9(2) & 0x1F) << 27) | (k9(3) << 18) | (k9(4) << 9) | k9(5)},
                  rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kSide, kTexture),
                  setTile(G_IM_FMT_YUV, G_IM_SIZ_16b, 1, 0, 0),
                  loadTile(0, 0, 0, kSide - 1, kSide - 1),
                  setTileSize(0, 0, 0, kSide - 1, kSide - 1),
                  rdp::setOtherMode(harness::kOneCycle | GetParam(), 0),
                  rdp::setCombine(combine(kOne, kZero, kTexel0, kZeroD, kTexel0, kZeroA,
                                          kLodFraction, kZeroA))});
    constexpr s32 x0 = 40, x1 = 60, y0 = 40;
    append(list, texRect(false, 0, x0, y0, x0 + kSide, y0 + kSide, 0, 0, 1, 1));
    append(list, texRect(false, 0, x1, y0, x1 + 2 * kSide, y0 + 2 * kSide, 0, 0, 0.5, 0.5));
    draw(list);
    // R = Y + K0' V, G = Y + K1' U + K2' V, B = Y + K3' U, K' = (2 K + 1) / 256.
    const auto converted = [](u32 s, u32 t)
    {
        const s32 u = static_cast<s32>(barAt(s, t).u) - 128,
                  v = static_cast<s32>(barAt(s, t).v) - 128;
        const s32 luma = static_cast<s32>(barLuma(s, t));
        const auto k = [](u32 i) { return kK[i] * 2 + 1; };
        return (clamp9(luma + ((k(0) * v + 0x80) >> 8)) << 16) |
               (clamp9(luma + ((k(1) * u + k(2) * v + 0x80) >> 8)) << 8) |
               clamp9(luma + ((k(3) * u + 0x80) >> 8));
    };
    expectPicture(Screen(320, 240), x0 - 2, y0 - 2, x1 + 2 * kSide + 2, y0 + 2 * kSide + 2,
                  [&](s32 x, s32 y)
                  {
                      const s32 i = y - y0;
                      if (i >= 0 && i < static_cast<s32>(kSide) && x >= x0 &&
                          x < x0 + static_cast<s32>(kSide))
                      {
                          return converted(static_cast<u32>(x - x0), static_cast<u32>(i));
                      }
                      if (i >= 0 && i < 2 * static_cast<s32>(kSide) && x >= x1 &&
                          x < x1 + 2 * static_cast<s32>(kSide))
                      {
                          return converted(static_cast<u32>(x - x1) / 2, static_cast<u32>(i) / 2);
                      }
                      return 0u;
                  });
}

// bi_lerp1 clear and set (other-mode bit 10).
INSTANTIATE_TEST_SUITE_P(Rules, YuvTileLoads, ::testing::Values(0u, 1u << 10));

// Texture filtering of rectangles. Pixel (x, y) of a rectangle from (x0, y0) takes the texture
// coordinate of its upper-left corner, s = S + DsDx (x - x0) and t = T + DtDy (y - y0) (flipped, s
// runs down the rectangle and t across), held in 10.5 fixed point: no half texel is taken off. A
// point-sampling filter shows texel (s, t) by the coordinates' integer parts. The bilinear filter
// is a three-point one on the 5-bit fractions fs, ft: T00 + fs (T10 - T00) + ft (T01 - T00) when
// fs + ft < 1, else T11 + (1 - fs) (T01 - T11) + (1 - ft) (T10 - T11); with the mid-texel bit as
// well (average) a coordinate on the middle of four texels in both directions (fs = ft = 1/2)
// takes their average. At a larger output each screen pixel is sampled by the same rule at its own
// upper-left corner. A combine whose alpha reads the LOD fraction (of the draws whose programs
// compute the level of detail) filters the same.
struct FilterCase
{
    const char *what;
    u32 filter; // G_TF_POINT, G_TF_BILERP or G_TF_AVERAGE
    bool
        twoCycles; // the first cycle shows texel 1 (tile 1, the same texture), the second passes it
    bool flip;
    double s, t, dsdx, dtdy;
    s32 pixels;            // the rectangle's side
    u32 scale;             // screen pixels to an N64 pixel
    bool lodAlpha = false; // one cycle, colour (1 - 0) TEXEL0, alpha (TEXEL0 - 0) LOD fraction
};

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
    // Past the tile's last texel s is clamped, its fraction gone, while t still filters.
    {"bilinear twice past the clamped edge", G_TF_BILERP, false, false, 2.5, 0.25, 0.5, 0.5, 5, 1},
    {"point twice from fractions with the LOD fraction in alpha", G_TF_POINT, false, false, 0.25,
     0.75, 0.5, 0.5, 5, 1, true},
    {"bilinear twice from fractions with the LOD fraction in alpha", G_TF_BILERP, false, false,
     0.25, 0.40625, 0.5, 0.5, 5, 1, true},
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
        : c.lodAlpha ? combine(kOne, kZero, kTexel0, kZeroD, kTexel0, kZeroA, kLodFraction, kZeroA)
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
// has reached SH, the texel SH - SL of whole texels (in 10 bits: SH below SL gives 1024 less the
// difference); last a mask keeps the low mask bits, with the mirror bit flipping every other
// repeat. Texel (s, t) of the tile is TMEM column s of row t.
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
        texel = rel < 0       ? 0
                : reachedHigh ? static_cast<s32>(((a.hi >> 2) - (a.lo >> 2)) & 0x3FF)
                              : texel;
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

// Tiles whose t bounds are reversed (Set Tile Size with TH below TL), as programs draw them: a grid
// of rectangles from s = t = -14.0 over a 12 x 16 texture loaded with a tile line of 3 words, each
// cell's tile with TL 7 and TH 0 or TL 8 and TH 2 and a mask, mirror or clamp on t (s wraps at 8
// texels within normal bounds). By the RDP's clamp a t below TL is texel 0 and every other t has
// reached TH, texel (TH - TL) & 0x3FF, which the mask then wraps or mirrors; without a clamp the
// mask wraps t - TL. TMEM is filled by a block load first, so that the rows a clamp without a mask
// reaches (row 1017 or 1018, far past the texture) hold known texels.
TEST_F(RdpRules, ReversedTileBoundsClampAsTheRdpCompares)
{
    constexpr u32 kTexture = 0x180000, kFill = 0x1A0000, kWidth = 12, kHeight = 16, kLine = 3;
    const auto fillTexel = [](u32 k)
    { return static_cast<u16>(((k + 17) * 2654435761u) >> 16 | 1); };
    std::vector<u16> halves(2048);
    for (u32 k = 0; k < 2048; ++k)
    {
        r->w16(kFill + k * 2, fillTexel(k));
        halves[k] = fillTexel(k);
    }
    for (u32 t = 0; t < kHeight; ++t)
    {
        for (u32 s = 0; s < kWidth; ++s)
        {
            r->w16(kTexture + (t * kWidth + s) * 2, gridTexel(s, t));
            halves[((kLine * t) * 4 + s) ^ ((t & 1) * 2)] = gridTexel(s, t);
        }
    }
    std::vector<Command> list = clearList();
    append(list, {rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, kFill),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, 0, 0, 7), loadBlock(7, 2047, 0),
                  rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, kWidth, kTexture),
                  setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, 7),
                  loadTile(7, 0, 0, kWidth - 1, kHeight - 1),
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert, 0),
                  rdp::setCombine(kTexel0Both)});
    const TileAxis sAxis{0, 3, false, false, 0, q4(kWidth - 1), -14, 1};
    // Mask, mirror and clamp on t by column; the bounds by row.
    const struct
    {
        u32 mask;
        bool mirror, clamp;
    } kModes[] = {
        {0, false, true}, {3, false, false}, {3, true, false}, {3, false, true}, {3, true, true}};
    const u32 kBounds[2][2] = {{7, 0}, {8, 2}};
    constexpr s32 kPixels = 24;
    const auto cellX = [](u32 col) { return 20 + 30 * static_cast<s32>(col); };
    const auto cellY = [](u32 row) { return 40 + 30 * static_cast<s32>(row); };
    const auto tAxis = [&](u32 col, u32 row)
    {
        return TileAxis{0,
                        kModes[col].mask,
                        kModes[col].mirror,
                        kModes[col].clamp,
                        q4(kBounds[row][0]),
                        q4(kBounds[row][1]),
                        -14,
                        1};
    };
    for (u32 row = 0; row < 2; ++row)
    {
        for (u32 col = 0; col < std::size(kModes); ++col)
        {
            const TileAxis t = tAxis(col, row);
            append(list,
                   {{0xF5000000u | (G_IM_FMT_RGBA << 21) | (G_IM_SIZ_16b << 19) | (kLine << 9),
                     (tileAxisBits(t) << 10) | tileAxisBits(sAxis)},
                    {0xF2000000u | (sAxis.lo << 12) | t.lo, (sAxis.hi << 12) | t.hi}});
            append(list, texRect(false, 0, cellX(col), cellY(row), cellX(col) + kPixels,
                                 cellY(row) + kPixels, -14, -14, 1, 1));
        }
    }
    draw(list);
    for (u32 row = 0; row < 2; ++row)
    {
        for (u32 col = 0; col < std::size(kModes); ++col)
        {
            SCOPED_TRACE("cell " + std::to_string(col) + ", " + std::to_string(row));
            const s32 x0 = cellX(col), y0 = cellY(row);
            const TileAxis t = tAxis(col, row);
            expectPicture(
                Screen(320, 240), x0, y0, x0 + kPixels - 1, y0 + kPixels - 1,
                [&](s32 x, s32 y)
                {
                    const u32 S = tileTexel(sAxis, x - x0), T = tileTexel(t, y - y0);
                    return rgb5551(halves[((kLine * T * 4 + S) ^ ((T & 1) * 2)) & 0x7FF]);
                },
                0);
        }
    }
}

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

} // namespace
