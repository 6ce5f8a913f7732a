// What the RDP writes into a 16-bit colour image in one- and two-cycle mode: five bits a channel,
// taken from the blender's 8-bit channel c as c >> 3, one step higher where the low three bits of
// c exceed the dither value of the pixel, and 31 at most. The other mode's colour dither picks the
// values: 0 a magic square and 1 a Bayer matrix (4 x 4 patterns of 0-7 by the pixel's column and
// line), 2 noise, 3 none (every pixel truncated). The picture shows the five bits widened as the
// VI widens them, (q << 3) | (q >> 2). The renderer takes these steps with its "Dithering
// Quantization" option on; with it off (the default) a 16-bit colour image keeps eight bits.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gDP.h"
#include "gl_renderer_fixture.h"
#include "renderer_harness.h"
#include "vantric/options.h"

namespace rdp = harness::rdp;
using namespace glrender;

namespace
{

using Command = std::pair<u32, u32>;

// The cycle type bits alone (the harness's constants turn the colour dither off).
constexpr u32 kOneCycle = 0, kTwoCycle = 1u << 20;

// The primitive colour in both cycles, alpha 1.
constexpr u64 kPrimBothCycles = 0x00FFFFFFFFFDF6FBull;

constexpr u32 kMagicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
constexpr u32 kBayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};

u32 step5(u32 c, u32 dither)
{
    const u32 q = (c >> 3) + ((c & 7) > dither ? 1 : 0);
    return q > 31 ? 31 : q;
}

u32 widen5(u32 q)
{
    return (q << 3) | (q >> 2);
}

struct StepCase
{
    const char *name;
    u32 otherModeHigh; // cycle type and colour dither
    u32 red, green, blue;
};

// The dither value of pixel (x, y) for a case, 7 where nothing is added (truncation).
u32 ditherAt(u32 mode, u32 x, u32 y)
{
    const u32 i = (y & 3) * 4 + (x & 3);
    return mode == 0 ? kMagicSquare[i] : mode == 1 ? kBayer[i] : 7;
}

// The renderer with the "Dithering Quantization" option on, which takes these steps.
class Quantized : public RendererOnGL
{
protected:
    void SetUp() override
    {
        RendererOnGL::SetUp();
        if (IsSkipped() || HasFatalFailure())
        {
            return;
        }
        EnableDitheringQuantization = 1;
        startRenderer(320, 240);
    }

    // The pixels of the rectangle (x0, y0) - (x1, y1) of the colour given, drawn with the colour
    // dither given, whose word in RDRAM or colour on the screen miss the RDP's steps.
    u32 stepMisses(u32 mode, u32 red, u32 green, u32 blue, u32 x0, u32 y0, u32 x1, u32 y1)
    {
        const Screen screen(320, 240);
        u32 misses = 0;
        for (u32 y = y0; y < y1; ++y)
        {
            for (u32 x = x0; x < x1; ++x)
            {
                const u32 d = ditherAt(mode, x, y);
                const u32 r5 = step5(red, d), g5 = step5(green, d), b5 = step5(blue, d);
                const u16 word = static_cast<u16>((r5 << 11) | (g5 << 6) | (b5 << 1) | 1);
                const u32 shown = (widen5(r5) << 16) | (widen5(g5) << 8) | widen5(b5);
                const u16 stored = colourAt(x, y);
                const u32 seen = screen.at(x, y);
                if (((stored & 0xFFFE) != (word & 0xFFFE) || seen != shown) && ++misses <= 6)
                {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << stored << " "
                                  << seen << ", expected " << word << " " << shown;
                }
            }
        }
        return misses;
    }
};

void PrintTo(const StepCase &c, std::ostream *os)
{
    *os << c.name;
}

class ColourDither : public Quantized, public ::testing::WithParamInterface<StepCase>
{
};

// A 24 x 12 rectangle of the primitive colour at (8, 4) over a black picture: each pixel's 16-bit
// word in RDRAM and its colour on the screen.
TEST_P(ColourDither, SixteenBitPixelsTakeTheRdpsSteps)
{
    const StepCase &c = GetParam();
    std::vector<Command> list = {
        rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
        rdp::setScissor(0, 0, 320, 240),
        rdp::setOtherMode(harness::kFill, 0),
        rdp::setFillColor(0x00010001u),
        rdp::fillRect(0, 0, 319, 239),
        rdp::setOtherMode(c.otherModeHigh, 0),
        rdp::setCombine(kPrimBothCycles),
        {0xFA000000u, (c.red << 24) | (c.green << 16) | (c.blue << 8) | 255},
        rdp::fillRect(8, 4, 32, 16),
        rdp::fullSync()};
    r->rdpList(0x2000, list);
    r->updateScreen();
    EXPECT_EQ(stepMisses((c.otherModeHigh >> 6) & 3, c.red, c.green, c.blue, 8, 4, 32, 16), 0u);
}

// The channels' low three bits run from 0 to 7 across the cases, and 250 rounds up past 31.
const StepCase kStepCases[] = {
    {"MagicSquare", kOneCycle | (0u << 6), 180, 61, 250},
    {"Bayer", kOneCycle | (1u << 6), 180, 61, 250},
    {"None", kOneCycle | (3u << 6), 183, 64, 255},
    {"MagicSquareTwoCycles", kTwoCycle | (0u << 6), 13, 142, 95},
};

INSTANTIATE_TEST_SUITE_P(RdpRules, ColourDither, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase> &info)
                         { return std::string(info.param.name); });

using ColourDithers = Quantized;

// Draws of one combine whose colour dithers differ take programs of their own (a program has its
// draw's dither compiled in): in one picture, rectangles of the magic square, the Bayer matrix,
// none and the magic square again each take their own steps.
TEST_F(ColourDithers, DrawsOfOneCombineTakeTheirOwnSteps)
{
    const u32 modes[] = {0, 1, 3, 0};
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setCombine(kPrimBothCycles),
                                 {0xFA000000u, (180u << 24) | (61u << 16) | (250u << 8) | 255}};
    for (u32 i = 0; i < std::size(modes); ++i)
        list.insert(list.end(), {rdp::setOtherMode(kOneCycle | (modes[i] << 6), 0),
                                 rdp::fillRect(8 + 32 * i, 4, 32 + 32 * i, 16)});
    list.push_back(rdp::fullSync());
    r->rdpList(0x2000, list);
    r->updateScreen();
    for (u32 i = 0; i < std::size(modes); ++i)
        EXPECT_EQ(stepMisses(modes[i], 180, 61, 250, 8 + 32 * i, 4, 32 + 32 * i, 16), 0u)
            << "rectangle " << i;
}

using ColourNoise = Quantized;

// With the noise dither each channel is c >> 3 or one step higher, both of them over a picture of
// a colour halfway between two steps.
TEST_F(ColourNoise, SixteenBitPixelsStepUpOrDown)
{
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(kOneCycle | (2u << 6), 0),
                                 rdp::setCombine(kPrimBothCycles),
                                 {0xFA000000u, (180u << 24) | (180u << 16) | (180u << 8) | 255},
                                 rdp::fillRect(0, 0, 64, 64),
                                 rdp::fullSync()};
    r->rdpList(0x2000, list);
    r->updateScreen();
    u32 up = 0, down = 0, other = 0;
    for (u32 y = 0; y < 64; ++y)
    {
        for (u32 x = 0; x < 64; ++x)
        {
            const u32 red = colourAt(x, y) >> 11;
            (red == 23 ? up : red == 22 ? down : other) += 1;
        }
    }
    EXPECT_EQ(other, 0u);
    EXPECT_GT(up, 0u);
    EXPECT_GT(down, 0u);
}

} // namespace
