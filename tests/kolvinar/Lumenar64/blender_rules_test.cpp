// The RDP's blender on the GL back end: triangles, a one-pixel line and fill rectangles drawn in
// one- and two-cycle mode over a picture of a known colour, each pixel checked against what the
// blender computes from its inputs with the RDP's own arithmetic.
//
// Per cycle the blender takes P and M from the pixel colour (the combiner's output, or in the
// second of two cycles the first cycle's result), the memory colour (the frame buffer), the blend
// colour or the fog colour; A from the pixel alpha, the fog alpha, the shade alpha or 0; B from
// 1 - A, the memory alpha (the pixel's coverage), 1 or 0. Where it blends, the result is
// (P * a + M * (b + 1)) >> 5 with a and b the 5-bit halves of A and B (with B the memory alpha,
// a keeps its top three bits and b its low two are set). In one cycle it blends only with force
// blend (the pixels here are fully covered and drawn without antialiasing), else the pixel takes P
// as it is; in two cycles the first cycle always blends and the second as one cycle does.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Config.h"
#include "gDP.h"
#include "gl_renderer_fixture.h"
#include "renderer_harness.h"
#include "vantric/options.h"

namespace rdp = harness::rdp;
using namespace glrender;

namespace
{

using Command = std::pair<u32, u32>;

struct Rgb
{
    u32 r, g, b;
    u32 word() const
    {
        return (r << 16) | (g << 8) | b;
    }
};

// The inputs the blender chooses from. The pixel is the primitive colour (the combiner passes it
// on); triangles carry a flat shade, fill rectangles none (their shade is 0).
constexpr Rgb kPrim{60, 150, 230};
constexpr u32 kPrimAlpha = 0xC0;
constexpr Rgb kBlend{200, 40, 120};
constexpr u32 kBlendAlpha = 0x80;
constexpr Rgb kFog{30, 220, 90};
constexpr u32 kFogAlpha = 0x40;
constexpr u32 kShadeAlpha = 0x60;
// The picture before: a 16-bit pixel of 5-bit channels 12, 4, 8 and coverage full (alpha bit 1).
constexpr u16 kMemory16 = (12u << 11) | (4u << 6) | (8u << 1) | 1u;

// The selectors of one cycle.
enum : u32
{
    Pixel = 0,
    Memory = 1,
    BlendColour = 2,
    FogColour = 3
};
enum : u32
{
    PixelAlpha = 0,
    FogAlpha = 1,
    ShadeAlpha = 2,
    ZeroAlpha = 3
};
enum : u32
{
    OneMinusA = 0,
    MemoryAlpha = 1,
    One = 2,
    Zero = 3
};

struct Cycle
{
    u32 p, a, m, b;
};

// The low other-mode bits of the two cycles' selectors, with force blend.
u32 blenderBits(const Cycle &c0, const Cycle &c1, bool force)
{
    return (c0.p << 30) | (c1.p << 28) | (c0.a << 26) | (c1.a << 24) | (c0.m << 22) | (c1.m << 20) |
           (c0.b << 18) | (c1.b << 16) | (force ? 0x4000u : 0u);
}

// What the RDP's blender sees at one pixel.
struct Inputs
{
    Rgb pixel;
    u32 pixelAlpha;
    Rgb memory;
    u32 memoryAlpha;
    u32 shadeAlpha;
};

Rgb colourOf(u32 sel, const Inputs &in)
{
    switch (sel)
    {
        case Pixel:
            return in.pixel;
        case Memory:
            return in.memory;
        case BlendColour:
            return kBlend;
        default:
            return kFog;
    }
}

Rgb blendCycle(const Cycle &c, bool blends, const Inputs &in)
{
    const Rgb p = colourOf(c.p, in), m = colourOf(c.m, in);
    if (!blends)
    {
        return p;
    }
    const u32 alphas[4] = {in.pixelAlpha, kFogAlpha, in.shadeAlpha, 0};
    const u32 a8 = alphas[c.a];
    const u32 b8 = c.b == OneMinusA     ? (~a8 & 0xFF)
                   : c.b == MemoryAlpha ? in.memoryAlpha
                   : c.b == One         ? 0xFF
                                        : 0;
    u32 a = a8 >> 3, b = b8 >> 3;
    if (c.b == MemoryAlpha)
    {
        a &= 0x1C;
        b |= 3;
    }
    const auto mix = [&](u32 pc, u32 mc) { return ((pc * a + mc * (b + 1)) >> 5) & 0xFF; };
    return {mix(p.r, m.r), mix(p.g, m.g), mix(p.b, m.b)};
}

// The blender's 8-bit result at a pixel of the picture. The memory colour of a 16-bit pixel is its
// 5-bit channels shifted up, its alpha the coverage (three bits, full here).
Rgb blended(bool twoCycles, const Cycle &c0, const Cycle &c1, bool force, u32 shadeAlpha)
{
    const auto up = [](u32 v) { return v << 3; };
    Inputs in{kPrim,
              kPrimAlpha,
              {up((kMemory16 >> 11) & 31), up((kMemory16 >> 6) & 31), up((kMemory16 >> 1) & 31)},
              0xE0,
              shadeAlpha};
    if (!twoCycles)
    {
        return blendCycle(c0, force, in);
    }
    in.pixel = blendCycle(c0, true, in);
    return blendCycle(c1, force, in);
}

s32 fixed16(double v)
{
    return static_cast<s32>(std::lround(v * 65536.0));
}

// A shaded triangle (flat shade of kShadeAlpha, optionally with depth) whose lines run from y0 to
// y1, its H edge starting at xh and its other edge at xm, both moving `slope` pixels a line; the
// H edge is the left one when leftMajor.
std::vector<Command> triangle(bool leftMajor, double y0, double y1, double xh, double xm,
                              double slopeH, double slopeM, bool depth)
{
    const auto y14 = [](double y) { return static_cast<u32>(std::lround(y * 4.0)) & 0x3FFF; };
    std::vector<u32> w = {((depth ? 0xCDu : 0xCCu) << 24) | (leftMajor ? 1u << 23 : 0u) | y14(y1),
                          (y14(y1) << 16) | y14(y0),
                          static_cast<u32>(fixed16(xm)),
                          static_cast<u32>(fixed16(slopeM)),
                          static_cast<u32>(fixed16(xh)),
                          static_cast<u32>(fixed16(slopeH)),
                          static_cast<u32>(fixed16(xm)),
                          static_cast<u32>(fixed16(slopeM))};
    // Shade: the integer words of r, g | b, a, then d/dx, fractions, d/de, d/dy, all flat.
    const u32 shade[16] = {
        (10u << 16) | 20u, (30u << 16) | kShadeAlpha, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    w.insert(w.end(), std::begin(shade), std::end(shade));
    if (depth)
    {
        w.insert(w.end(), {0x10000000u, 0u, 0u, 0u});
    }
    std::vector<Command> out;
    for (size_t i = 0; i + 1 < w.size(); i += 2)
    {
        out.emplace_back(w[i], w[i + 1]);
    }
    return out;
}

// Combine words of the same inputs in both cycles: colour (a - b) * c + d, alpha likewise.
u64 combine(u32 a, u32 b, u32 c, u32 d, u32 aa, u32 ab, u32 ac, u32 ad)
{
    return (u64(a) << 52) | (u64(c) << 47) | (u64(aa) << 44) | (u64(ac) << 41) | (u64(a) << 37) |
           (u64(c) << 32) | (u64(b) << 28) | (u64(b) << 24) | (u64(aa) << 21) | (u64(ac) << 18) |
           (u64(d) << 15) | (u64(ab) << 12) | (u64(ad) << 9) | (u64(d) << 6) | (u64(ab) << 3) |
           u64(ad);
}
constexpr u64 kFirstCycle = 0x00FFFE00F003FE00ull;
constexpr u32 kCombined = 0, kPrimInput = 3, kZero = 15, kZeroC = 31, kZeroA = 7;

// The primitives of a picture, each in a place of its own, and the pixels each covers.
struct Primitive
{
    const char *what;
    bool rectangle; // a fill rectangle, else a shaded triangle
    bool depth;     // drawn with depth compare and update (rectangles at the primitive depth)
    std::function<std::vector<Command>()> commands;
    std::function<bool(s32 x, s32 y)> covers;
};

const std::vector<Primitive> &primitives()
{
    static const std::vector<Primitive> list = {
        {"left-major triangle", false, false,
         [] { return triangle(true, 20, 60, 20, 20, 0, 1, false); },
         [](s32 x, s32 y) { return y >= 20 && y < 60 && x >= 20 && x < 20 + (y - 20); }},
        {"right-major triangle", false, false,
         [] { return triangle(false, 20, 60, 120, 120, 0, -1, false); },
         [](s32 x, s32 y) { return y >= 20 && y < 60 && x >= 120 - (y - 20) && x < 120; }},
        // A line one pixel wide, a pixel to the right each line.
        {"line", false, false, [] { return triangle(true, 20, 60, 140, 141, 1, 1, false); },
         [](s32 x, s32 y) { return y >= 20 && y < 60 && x == 140 + (y - 20); }},
        {"rectangle", true, false,
         [] { return std::vector<Command>{rdp::fillRect(200, 20, 260, 60)}; },
         [](s32 x, s32 y) { return x >= 200 && x < 260 && y >= 20 && y < 60; }},
        {"triangle with depth", false, true,
         [] { return triangle(true, 80, 120, 20, 20, 0, 1, true); },
         [](s32 x, s32 y) { return y >= 80 && y < 120 && x >= 20 && x < 20 + (y - 80); }},
        {"rectangle with depth", true, true,
         [] { return std::vector<Command>{rdp::fillRect(200, 80, 260, 120)}; },
         [](s32 x, s32 y) { return x >= 200 && x < 260 && y >= 80 && y < 120; }},
    };
    return list;
}

// In one cycle the blender takes the first cycle's selectors; the second cycle's bits then hold
// this mode, which would show the fog colour.
constexpr Cycle kIgnoredCycle{FogColour, ZeroAlpha, FogColour, One};

struct BlenderCase
{
    const char *what;
    bool twoCycles;
    Cycle c0, c1; // one cycle: the blender reads c0, and c1 stays kIgnoredCycle
    bool force;
};

const BlenderCase kBlenderCases[] = {
    {"blend colour passed through", false, {BlendColour, PixelAlpha, Pixel, OneMinusA}, {}, false},
    {"fog colour passed through", false, {FogColour, ZeroAlpha, Memory, One}, {}, false},
    {"pixel passed through", false, {Pixel, PixelAlpha, Memory, OneMinusA}, {}, false},
    {"memory passed through", false, {Memory, PixelAlpha, Pixel, OneMinusA}, {}, false},
    {"blend colour by pixel alpha over the pixel",
     false,
     {BlendColour, PixelAlpha, Pixel, OneMinusA},
     {},
     true},
    {"pixel by pixel alpha over memory", false, {Pixel, PixelAlpha, Memory, OneMinusA}, {}, true},
    {"fog colour by fog alpha over memory",
     false,
     {FogColour, FogAlpha, Memory, OneMinusA},
     {},
     true},
    {"blend colour by shade alpha over memory",
     false,
     {BlendColour, ShadeAlpha, Memory, OneMinusA},
     {},
     true},
    {"memory by fog alpha over the blend colour",
     false,
     {Memory, FogAlpha, BlendColour, OneMinusA},
     {},
     true},
    {"fog colour by pixel alpha plus memory by its alpha",
     false,
     {FogColour, PixelAlpha, Memory, MemoryAlpha},
     {},
     true},
    {"blend colour by shade alpha plus the pixel",
     false,
     {BlendColour, ShadeAlpha, Pixel, Zero},
     {},
     true},
    // The memory times 1 added, in the legacy table as well.
    {"pixel by pixel alpha plus memory", false, {Pixel, PixelAlpha, Memory, One}, {}, true},
    {"pixel by pixel alpha plus nothing", false, {Pixel, PixelAlpha, Memory, Zero}, {}, true},
    {"two cycles: blend colour over the pixel, then passed through",
     true,
     {BlendColour, PixelAlpha, Pixel, OneMinusA},
     {Pixel, ZeroAlpha, Memory, One},
     false},
    {"two cycles: fog colour over the pixel, then over memory",
     true,
     {FogColour, FogAlpha, Pixel, OneMinusA},
     {Pixel, PixelAlpha, Memory, OneMinusA},
     true},
    {"two cycles: fog over the pixel, then the blend colour",
     true,
     {FogColour, ShadeAlpha, Pixel, OneMinusA},
     {BlendColour, PixelAlpha, Pixel, OneMinusA},
     false},
    {"two cycles: blend colour over the pixel, then by fog alpha over the fog colour",
     true,
     {BlendColour, PixelAlpha, Pixel, OneMinusA},
     {Pixel, FogAlpha, FogColour, OneMinusA},
     true},
};

void PrintTo(const BlenderCase &c, std::ostream *os)
{
    *os << c.what;
}

// The picture cleared to the memory colour, the depth buffer to the farthest depth.
std::vector<Command> clearList()
{
    return {rdp::setZImg(kDepth),
            rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth),
            rdp::setScissor(0, 0, 320, 240),
            rdp::setOtherMode(harness::kFill, 0),
            rdp::setFillColor(0xFFFCFFFCu),
            rdp::fillRect(0, 0, 319, 239),
            rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
            rdp::setFillColor((u32(kMemory16) << 16) | kMemory16),
            rdp::fillRect(0, 0, 319, 239)};
}

// The RDP's 5-bit channel as 8 bits, as the VI shows a pixel left as it was.
u32 shown(u16 p)
{
    const auto c = [&](u32 shift)
    {
        const u32 v = (p >> shift) & 0x1F;
        return (v << 3) | (v >> 2);
    };
    return (c(11) << 16) | (c(6) << 8) | c(1);
}

// Each case with the blender emulated in the combiner program, and with the legacy blending option
// (the fixed-function table serves only the modes that mix the pixel with memory alone).
class BlenderRules : public RendererOnGL,
                     public ::testing::WithParamInterface<std::tuple<BlenderCase, bool>>
{
protected:
    void SetUp() override
    {
        enableLegacyBlending = std::get<1>(GetParam()) ? 1 : 0;
        RendererOnGL::SetUp();
    }
    void TearDown() override
    {
        RendererOnGL::TearDown();
        enableLegacyBlending = 0;
    }

    // Every primitive drawn in the case's blender mode over the cleared picture.
    void drawPrimitives(const BlenderCase &c)
    {
        const Cycle c1 = c.twoCycles ? c.c1 : kIgnoredCycle;
        const u64 prim =
            combine(kZero, kZero, kZeroC, kPrimInput, kZeroA, kZeroA, kZeroA, kPrimInput);
        const u64 passOn =
            combine(kZero, kZero, kZeroC, kCombined, kZeroA, kZeroA, kZeroA, kCombined);
        const u64 mux = c.twoCycles ? (prim & kFirstCycle) | (passOn & ~kFirstCycle) : prim;
        const u32 cycle = c.twoCycles ? harness::kTwoCycle : harness::kOneCycle;
        std::vector<Command> list = clearList();
        list.insert(list.end(), {rdp::setCombine(mux),
                                 {0xFA000000u, (kPrim.word() << 8) | kPrimAlpha},
                                 {0xF9000000u, (kBlend.word() << 8) | kBlendAlpha},
                                 {0xF8000000u, (kFog.word() << 8) | kFogAlpha},
                                 {0xEE000000u, 0x10000000u}});
        for (const Primitive &p : primitives())
        {
            u32 low = blenderBits(c.c0, c1, c.force);
            if (p.depth)
            {
                low |= 0x30u | (p.rectangle ? G_ZS_PRIM << 2 : 0u);
            }
            list.push_back(rdp::setOtherMode(cycle, low));
            const std::vector<Command> more = p.commands();
            list.insert(list.end(), more.begin(), more.end());
        }
        list.push_back(rdp::fullSync());
        r->rdpList(0x300000, list);
        r->updateScreen();
    }

    // Every pixel of the area the primitives lie in against the blender's result, within 8 of
    // 255 a channel (the GPU blends in floating point at 8 bits a channel, the RDP in 5-bit
    // factors); outside the primitives the picture keeps its colour.
    void expectPrimitives(const BlenderCase &c)
    {
        const Screen screen(320, 240);
        std::vector<u32> misses(primitives().size() + 1, 0);
        std::string first;
        for (s32 y = 10; y < 130; ++y)
        {
            for (s32 x = 10; x < 280; ++x)
            {
                size_t kind = primitives().size();
                u32 want = shown(kMemory16);
                for (size_t k = 0; k < primitives().size(); ++k)
                {
                    const Primitive &p = primitives()[k];
                    if (p.covers(x, y))
                    {
                        kind = k;
                        want = blended(c.twoCycles, c.c0, c.c1, c.force,
                                       p.rectangle ? 0u : kShadeAlpha)
                                   .word();
                    }
                }
                const u32 got = screen.at(static_cast<u32>(x), static_cast<u32>(y));
                if (channelDistance(got, want) > 8 && misses[kind]++ == 0)
                {
                    ADD_FAILURE() << (kind < primitives().size() ? primitives()[kind].what
                                                                 : "outside")
                                  << ": pixel " << x << ", " << y << " is " << std::hex << got
                                  << ", expected " << want;
                }
            }
        }
        for (size_t k = 0; k < misses.size(); ++k)
        {
            EXPECT_EQ(misses[k], 0u) << (k < primitives().size() ? primitives()[k].what : "outside")
                                     << ": pixels beyond 8 of 255";
        }
    }
};

TEST_P(BlenderRules, EachPrimitiveShowsTheBlendersResult)
{
    ASSERT_EQ(config.generalEmulation.enableLegacyBlending, std::get<1>(GetParam()) ? 1u : 0u);
    drawPrimitives(std::get<0>(GetParam()));
    expectPrimitives(std::get<0>(GetParam()));
}

// Draws of one combine whose blender modes differ take programs of their own (a program has its
// draw's blender compiled in): in one picture, a triangle in each case's mode, each showing its
// own mode's result.
class BlenderModesInOnePicture : public RendererOnGL
{
protected:
    void SetUp() override
    {
        enableLegacyBlending = 0;
        RendererOnGL::SetUp();
    }
};

TEST_F(BlenderModesInOnePicture, EachTriangleShowsItsOwnModesResult)
{
    const auto placeOf = [](size_t i)
    { return std::pair<s32, s32>(10 + 40 * s32(i % 7), 10 + 30 * s32(i / 7)); };
    const auto covers = [](s32 x0, s32 y0, s32 x, s32 y)
    { return y >= y0 && y < y0 + 16 && x >= x0 && x < x0 + (y - y0); };
    const u64 prim = combine(kZero, kZero, kZeroC, kPrimInput, kZeroA, kZeroA, kZeroA, kPrimInput);
    const u64 passOn = combine(kZero, kZero, kZeroC, kCombined, kZeroA, kZeroA, kZeroA, kCombined);
    std::vector<Command> list = clearList();
    list.insert(list.end(), {{0xFA000000u, (kPrim.word() << 8) | kPrimAlpha},
                             {0xF9000000u, (kBlend.word() << 8) | kBlendAlpha},
                             {0xF8000000u, (kFog.word() << 8) | kFogAlpha},
                             {0xEE000000u, 0x10000000u}});
    for (size_t i = 0; i < std::size(kBlenderCases); ++i)
    {
        const BlenderCase &c = kBlenderCases[i];
        list.push_back(
            rdp::setCombine(c.twoCycles ? (prim & kFirstCycle) | (passOn & ~kFirstCycle) : prim));
        list.push_back(
            rdp::setOtherMode(c.twoCycles ? harness::kTwoCycle : harness::kOneCycle,
                              blenderBits(c.c0, c.twoCycles ? c.c1 : kIgnoredCycle, c.force)));
        const auto [x0, y0] = placeOf(i);
        const std::vector<Command> t = triangle(true, y0, y0 + 16, x0, x0, 0, 1, false);
        list.insert(list.end(), t.begin(), t.end());
    }
    list.push_back(rdp::fullSync());
    r->rdpList(0x300000, list);
    r->updateScreen();
    const Screen screen(320, 240);
    for (size_t i = 0; i < std::size(kBlenderCases); ++i)
    {
        const BlenderCase &c = kBlenderCases[i];
        const auto [x0, y0] = placeOf(i);
        const u32 want = blended(c.twoCycles, c.c0, c.c1, c.force, kShadeAlpha).word();
        u32 misses = 0;
        for (s32 y = y0; y < y0 + 16; ++y)
        {
            for (s32 x = x0; x < x0 + 16; ++x)
            {
                const u32 got = screen.at(static_cast<u32>(x), static_cast<u32>(y));
                misses += channelDistance(got, covers(x0, y0, x, y) ? want : shown(kMemory16)) > 8;
            }
        }
        EXPECT_EQ(misses, 0u) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, BlenderRules,
                         ::testing::Combine(::testing::ValuesIn(kBlenderCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BlenderCase, bool>> &info)
                         {
                             return harness::caseName(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) ? "_legacy_blending" : "");
                         });

// A picture as the RDP test programs draw it with the blend colour: one cycle, the blender's P on
// the blend colour without force blend and the combine word left at 0, over a picture cleared in
// fill mode: a left- and a right-major fill triangle and a fill rectangle, each also with the
// depth buffer. The core's offered options have legacy blending on; the whole picture the VI shows
// must be the RDP's (the blend colour passed through), every pixel within 8 of 255 a channel.
class BlendColourPicture : public RendererOnGL
{
protected:
    void SetUp() override
    {
        enableLegacyBlending = 1;
        RendererOnGL::SetUp();
    }
    void TearDown() override
    {
        RendererOnGL::TearDown();
        enableLegacyBlending = 0;
    }
};

// A fill triangle between lines y0 and y1: H from xh and M from xm with their slopes; with depth, a
// flat depth near the front.
std::vector<Command> fillTriangle(bool leftMajor, double y0, double y1, double xh, double xm,
                                  double slopeH, double slopeM, bool depth)
{
    const auto y14 = [](double y) { return static_cast<u32>(std::lround(y * 4.0)) & 0x3FFF; };
    std::vector<Command> out = {
        {((depth ? 0xC9u : 0xC8u) << 24) | (leftMajor ? 1u << 23 : 0u) | y14(y1),
         (y14(y1) << 16) | y14(y0)},
        {static_cast<u32>(fixed16(xm)), static_cast<u32>(fixed16(slopeM))},
        {static_cast<u32>(fixed16(xh)), static_cast<u32>(fixed16(slopeH))},
        {static_cast<u32>(fixed16(xm)), static_cast<u32>(fixed16(slopeM))}};
    if (depth)
    {
        out.insert(out.end(), {{0x10000000u, 0u}, {0u, 0u}});
    }
    return out;
}

TEST_F(BlendColourPicture, TrianglesAndRectanglesShowTheBlendColour)
{
    ASSERT_EQ(config.generalEmulation.enableLegacyBlending, 1u);
    constexpr Rgb kColour{250, 130, 20};
    const u32 blendP = BlendColour << 30;
    std::vector<Command> list = clearList();
    list.insert(list.end(), {rdp::setCombine(0),
                             {0xF9000000u, (kColour.word() << 8) | 0xFF},
                             {0xEE000000u, 0x10000000u},
                             rdp::setOtherMode(harness::kOneCycle, blendP)});
    const auto add = [&](const std::vector<Command> &more)
    { list.insert(list.end(), more.begin(), more.end()); };
    add(fillTriangle(true, 16, 112, 16, 16, 0, 1, false));
    add(fillTriangle(false, 16, 112, 232, 232, 0, -1, false));
    list.push_back(rdp::fillRect(240, 16, 304, 112));
    list.push_back(rdp::setOtherMode(harness::kOneCycle, blendP | 0x30));
    add(fillTriangle(true, 128, 224, 16, 16, 0, 1, true));
    add(fillTriangle(false, 128, 224, 232, 232, 0, -1, true));
    list.push_back(rdp::setOtherMode(harness::kOneCycle, blendP | 0x30 | (G_ZS_PRIM << 2)));
    list.push_back(rdp::fillRect(240, 128, 304, 224));
    list.push_back(rdp::fullSync());
    r->rdpList(0x300000, list);
    r->updateScreen();

    const Screen screen(320, 240);
    u32 misses = 0;
    // The VI mode shows 237 lines (V_START 0x025..0x1FF), the rows below it stay black.
    for (s32 y = 0; y < 237; ++y)
    {
        for (s32 x = 0; x < 320; ++x)
        {
            const s32 top = y < 120 ? 16 : 128, line = y - top;
            const bool band = line >= 0 && line < 96;
            const bool inside = band && ((x >= 16 && x < 16 + line) ||
                                         (x >= 232 - line && x < 232) || (x >= 240 && x < 304));
            const u32 want = inside ? kColour.word() : shown(kMemory16);
            const u32 got = screen.at(static_cast<u32>(x), static_cast<u32>(y));
            if (channelDistance(got, want) > 8 && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got
                              << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(misses, 0u) << "pixels beyond 8 of 255";
}

} // namespace
