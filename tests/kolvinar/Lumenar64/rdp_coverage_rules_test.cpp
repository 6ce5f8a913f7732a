// Coverage on the GL back end against the RDP's own rules: the pixels kept or left out by alpha
// and coverage, the coverage written to memory in each mode, counted at the edges, and kept under
// a blend.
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

} // namespace
