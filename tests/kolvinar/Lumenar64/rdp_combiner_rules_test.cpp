// The combiner on the GL back end against the RDP's own rules: its sums' nine-bit wrap and
// saturation, the alpha compare with and without the alpha dither, the dithered shade, combined
// fill rectangles and the programs of the sample shifts.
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
#include "vantric/options.h"

namespace
{

using namespace rdprules;

// One cycle runs the second cycle's inputs, whose combined input is the first cycle's result: of
// the same inputs where the words set both cycles alike (the combined input of the first cycle
// reads 0), else of the first's own.
struct CombinerSumCase
{
    const char *what;
    bool twoCycles;
    CombineInputs first, second;
    u32 prim, env;              // 0xRRGGBBAA
    bool oneCycleFirst = false; // one cycle: the words' first cycle is first, else second
};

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
    // The first cycle of the same words gives env: (prim - env) env + env.
    {"one cycle reads the result of its words as combined",
     false,
     {},
     {kPrim, kEnv, kCombined, kEnv, kZeroA, kZeroA, kZeroA, kOneA},
     0xC8305AFFu,
     0x80E028FFu},
    {"one cycle reads the first cycle's words as combined", false, kOnePlusEnv,
     kPrimTimesCombinedPlusCombined, 0x40A0FFFFu, 0x2080C0FFu, true},
    {"one cycle of a first cycle of 0 reads combined as 0",
     false,
     {},
     kPrimTimesCombinedPlusOne,
     0x40A0FFFFu,
     0x2080C0FFu,
     true},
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
    const CombineInputs &first = c.twoCycles || c.oneCycleFirst ? c.first : c.second;
    std::vector<Command> list = clearList();
    append(list, {rdp::setOtherMode(c.twoCycles ? harness::kTwoCycle : harness::kOneCycle, 0),
                  rdp::setCombine(combineCycles(first, c.second)),
                  {0xFA000000u, c.prim},
                  {0xFB000000u, c.env},
                  rdp::fillRect(40, 40, 60, 50)});
    draw(list);
    u32 want = 0;
    for (u32 channel = 0; channel < 3; ++channel)
    {
        const u32 combined = cycleSum(first, channel, c, 0);
        want |= clamp9(cycleSum(c.second, channel, c, combined)) << (16 - 8 * channel);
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
        append(list, {rdp::setZImg(kDepth)});
        append(list, depthClearList());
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

// A picture decoded from palette indices one channel a pass, as video players draw it: three
// one-cycle rectangles of 8-bit indices into a 32-bit colour image, each through a palette of one
// channel's ramp (RGBA16 entries), filtered (bi_lerp0 set, no alpha dither). The combine,
// (texel 0 - 0) times the combined alpha, reads the first cycle's alpha, which the words set alike:
// the texel's alpha, 1. The blender adds the pixel times its alpha to the memory times 1 (force
// blend, image read), so the passes sum their channels. With the legacy blending option on (the
// core's default) and off.
class ChannelPasses : public RdpRules, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        enableLegacyBlending = GetParam() ? 1 : 0;
        RdpRules::SetUp();
    }
    void TearDown() override
    {
        RdpRules::TearDown();
        enableLegacyBlending = 0;
    }
};

TEST_P(ChannelPasses, SumIntoThePicture)
{
    ASSERT_EQ(config.generalEmulation.enableLegacyBlending, GetParam() ? 1u : 0u);
    constexpr u32 kTexture = 0x180000, kPalette = 0x1C0000, kW = 16, kH = 8;
    constexpr s32 x0 = 40, y0 = 40;
    // The index of channel c's pass at texel (s, t).
    const auto index = [](u32 c, u32 s, u32 t)
    { return static_cast<u8>(((s * 16 + t * 5 + c * 77) * 37) & 0xFF); };
    const u64 texelTimesCombinedAlpha =
        combine(kTexel0, kZero, 7 /* combined alpha */, kZeroD, kZeroA, kZeroA, kZeroA, kTexel0);
    constexpr u32 kFill = 0x000000FFu;
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_32b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(kFill),
                                 rdp::fillRect(0, 0, 319, 239)};
    for (u32 c = 0; c < 3; ++c)
    {
        const u32 palette = kPalette + c * 0x200, texture = kTexture + c * 0x100;
        for (u32 i = 0; i < 256; ++i)
        {
            r->w16(palette + i * 2, static_cast<u16>(((i >> 3) << (11 - 5 * c)) | 1));
        }
        for (u32 t = 0; t < kH; ++t)
        {
            for (u32 s = 0; s < kW; ++s)
            {
                r->w8(texture + t * kW + s, index(c, s, t));
            }
        }
        list.push_back({0xE7000000u, 0u});
        append(list, paletteAndCi8Tile(palette, texture, kW, kH));
        append(list, {rdp::setOtherMode((G_TT_RGBA16 << 14) | (G_TF_BILERP << 12) | (1u << 11) |
                                            (3u << 4),
                                        (1u << 22) | (2u << 18) | (1u << 14) | (1u << 6)),
                      rdp::setCombine(texelTimesCombinedAlpha)});
        append(list, texRect(false, 0, x0, y0, x0 + kW, y0 + kH, 0, 0, 1, 1));
    }
    draw(list);
    // Each channel is its pass's texel times 255/256, by the blender's 31/32, plus 0 from the
    // other two passes.
    u32 misses = 0;
    for (s32 y = y0 - 2; y < y0 + s32(kH) + 2; ++y)
    {
        for (s32 x = x0 - 2; x < x0 + s32(kW) + 2; ++x)
        {
            u32 want = kFill >> 8;
            if (x >= x0 && x < x0 + s32(kW) && y >= y0 && y < y0 + s32(kH))
            {
                want = 0;
                for (u32 c = 0; c < 3; ++c)
                {
                    const u32 texel = expand5(index(c, u32(x - x0), u32(y - y0)) >> 3);
                    const u32 pixel = (texel * 255 + 128) >> 8;
                    want |= ((pixel * 31) >> 5) << (16 - 8 * c);
                }
            }
            const u32 got = r->r32(kColour + u32(y * 320 + x) * 4) >> 8;
            if (channelDistance(got, want) > 8 && ++misses <= 6)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got
                              << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(misses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, ChannelPasses, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info)
                         { return info.param ? "legacy_blending" : "emulated_blending"; });

// A texture rectangle's LOD fraction is that of a primitive of one level (the RDP's rectangles
// carry no level count): magnified or not, with detail and sharpen off, it is distant and gives 1,
// whatever level count the last triangle gave. Drawn as the texture rectangle test programs draw
// it (their public ROM's own words): cycle 0 all combined, then colour (1 - 0) texel 0 and alpha
// (texel 0 - 0) LOD fraction; filtered with bi_lerp0 set and no alpha dither; the blender's pixel
// by its alpha over the memory by 1 - alpha (force blend, image read); IA8 texels over a yellow
// fill, at DsDx 0.5, 1 and flipped; with the LOD option on (the core's default) and off. Only the
// pixels on whole texels are compared.
struct RectangleLodCase
{
    const char *what;
    bool lodOption;
    u32 triangleLevels; // the level field of a textured triangle drawn first, or none (0)
};

const RectangleLodCase kRectangleLods[] = {
    {"with the LOD option", true, 0},
    {"with the LOD option after a triangle of three levels", true, 3},
    {"without the LOD option", false, 0},
    {"without the LOD option after a triangle of two levels", false, 2},
};

void PrintTo(const RectangleLodCase &c, std::ostream *os)
{
    *os << c.what;
}

class RectangleLods : public RdpRules, public ::testing::WithParamInterface<RectangleLodCase>
{
protected:
    void SetUp() override
    {
        EnableLODEmulation = GetParam().lodOption ? 1 : 0;
        RdpRules::SetUp();
        if (!IsSkipped())
        {
            config.generalEmulation.enableLOD = EnableLODEmulation;
        }
    }
    void TearDown() override
    {
        RdpRules::TearDown();
        EnableLODEmulation = 0;
    }
};

TEST_P(RectangleLods, TakeTheLodFractionOfOneLevel)
{
    const RectangleLodCase &c = GetParam();
    ASSERT_EQ(config.generalEmulation.enableLOD, c.lodOption ? 1u : 0u);
    constexpr u32 kTexture = 0x180000, kSide = 8;
    // Opaque and half-transparent texels of several intensities (IA8: intensity, alpha nibbles).
    const auto texel = [](u32 s, u32 t) -> u8
    {
        const u32 k = s * 3 + t * 5;
        return static_cast<u8>(((k * 7 + 3) & 0xF) << 4 | (k % 3 == 0 ? 0x8 : 0xF));
    };
    for (u32 t = 0; t < kSide; ++t)
    {
        for (u32 s = 0; s < kSide; ++s)
        {
            r->w8(kTexture + t * kSide + s, texel(s, t));
        }
    }
    constexpr u16 kYellow = (31u << 11) | (28u << 6) | 1u;
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0),
                                 rdp::setFillColor(u32(kYellow) << 16 | kYellow),
                                 rdp::fillRect(0, 0, 319, 239),
                                 rdp::setTImg(G_IM_FMT_IA, G_IM_SIZ_8b, kSide, kTexture),
                                 setTile(G_IM_FMT_IA, G_IM_SIZ_8b, 1, 0, 7),
                                 loadTile(7, 0, 0, kSide - 1, kSide - 1),
                                 setTile(G_IM_FMT_IA, G_IM_SIZ_8b, 1, 0, 0),
                                 setTileSize(0, 0, 0, kSide - 1, kSide - 1),
                                 rdp::setOtherMode((G_TF_BILERP << 12) | (1u << 11) | (3u << 4),
                                                   (1u << 22) | (1u << 14) | (1u << 6)),
                                 rdp::setCombine(0x0000C10F2001FFull)};
    if (c.triangleLevels != 0)
    {
        // A small textured triangle away from the rectangles.
        const Triangle t{true, 200, 208, 208, {200, 0}, {200, 1}, {200, 1}};
        std::vector<u32> words = edgeWords(0xCA, t);
        words[0] |= (c.triangleLevels - 1) << 19;
        const std::vector<u32> tex = textureWords({0, 1, 0}, {0, 0, 1}, 0);
        words.insert(words.end(), tex.begin(), tex.end());
        append(list, pairs(words));
    }
    struct Rect
    {
        bool flip;
        s32 x0, y0;
        double step;
    };
    const Rect rects[] = {{false, 64, 52, 0.5}, {false, 112, 52, 1}, {true, 160, 52, 1}};
    for (const Rect &q : rects)
    {
        const double side = kSide / q.step;
        append(list,
               texRect(q.flip, 0, q.x0, q.y0, q.x0 + side, q.y0 + side, 0, 0, q.step, q.step));
    }
    draw(list);
    const Screen screen(320, 240);
    const u32 memory = rgb5551(kYellow);
    u32 misses = 0;
    for (const Rect &q : rects)
    {
        const s32 per = q.step < 1 ? 2 : 1;
        for (u32 m = 0; m < kSide; ++m)
        {
            for (u32 n = 0; n < kSide; ++n)
            {
                const s32 x = q.x0 + s32(n) * per, y = q.y0 + s32(m) * per;
                const u8 v = q.flip ? texel(m, n) : texel(n, m);
                const u32 i = (v >> 4) * 17, alpha = (v & 0xF) * 17;
                const u32 a = alpha >> 3, b = (255 - alpha) >> 3;
                u32 want = 0;
                for (u32 shift : {16u, 8u, 0u})
                {
                    want |= ((i * a + ((memory >> shift) & 0xFF) * (b + 1)) >> 5) << shift;
                }
                const u32 got = screen.at(u32(x), u32(y));
                if (channelDistance(got, want) > 10 && ++misses <= 6)
                {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got
                                  << ", expected " << want;
                }
            }
        }
    }
    EXPECT_EQ(misses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rules, RectangleLods, ::testing::ValuesIn(kRectangleLods),
                         harness::caseName<RectangleLodCase>);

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
    std::vector<Command> list = depthClearList();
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

// The programs of keys that fix the draw's state (cvg_x_alpha, the filter, tile 0's texture and
// its addressing) in place of their uniforms draw what the programs that read the uniforms draw:
// filtered triangles on a texture that wraps (by 16 texels and by 32, past the texture), mirrors or
// clamps with its masks, of the average
// filter, a rectangle past a tile without masks, an anti-aliased shaded triangle whose alpha
// cvg_x_alpha takes, and rectangles of textures that are frame buffers (an 8-bit image read as I8
// texels, a 16-bit one as RGBA texels), each drawn right after a draw of a texture of its own: the
// program chosen before the draw binds its texture is then replaced by the one for that texture.
class FixedStatePrograms : public RdpRules
{
protected:
    void TearDown() override
    {
        CombinerKey::setFixedState(true);
        RdpRules::TearDown();
    }
};

TEST_F(FixedStatePrograms, DrawWhatTheProgramsOfTheUniformsDraw)
{
    constexpr u32 kLine = 16 * 2 / 8, kBytes = 0x280000, kImage = 0x2C0000;
    const u32 bilerp = harness::kOneCycle | kTextureFilterNoConvert | (1u << 19);
    const Triangle textured{true, 20.25, 40.5, 70.75, {200.3, -0.45}, {200.3, 2.7}, {260.9, -1.6}};
    const std::vector<u32> tex = textureWords({0.37, 0.31, 0.09}, {1.13, 0.07, 0.32},
                                              textured.h.slope, {16384.7, -60.3, 31.9});
    const auto texturedTriangle = [&](u32 filter, u32 tileWord, double dy)
    {
        Triangle t = textured;
        t.yh += dy;
        t.ym += dy;
        t.yl += dy;
        std::vector<Command> list = {
            {0xF5000000u | (G_IM_FMT_RGBA << 21) | (G_IM_SIZ_16b << 19) | (kLine << 9), tileWord},
            rdp::setOtherMode(bilerp | (filter << 12), 0),
            rdp::setCombine(kTexel0Both)};
        std::vector<u32> words = edgeWords(0xCA, t);
        words.insert(words.end(), tex.begin(), tex.end());
        append(list, pairs(words));
        return list;
    };
    const u32 masks = (4u << 14) | (4u << 4);
    std::vector<Command> list = gridTile(*r);
    // The grid's texture loaded again without the clear that opens gridTile's list.
    const std::vector<Command> gridLoad(list.begin() + std::ptrdiff_t(clearList().size()),
                                        list.end());
    append(list, texturedTriangle(G_TF_BILERP, masks, 0));
    append(list, texturedTriangle(G_TF_AVERAGE, masks, 50));
    append(list, texturedTriangle(G_TF_BILERP, masks | (1u << 18) | (1u << 8), 100));
    append(list, texturedTriangle(G_TF_BILERP, masks | (1u << 19) | (1u << 9), 150));
    // Wraps of 32 texels on the grid's 16.
    append(list, texturedTriangle(G_TF_BILERP, (5u << 14) | (5u << 4), 185));
    append(list, {setTile(G_IM_FMT_RGBA, G_IM_SIZ_16b, kLine, 0, 0),
                  rdp::setOtherMode(harness::kOneCycle | kTextureFilterNoConvert | (2u << 12), 0)});
    append(list, texRect(false, 0, 230, 10, 300, 60, 3.5, 2.25, 0.4, 0.3));
    const Plane shade[4] = {
        {20.3, 1.37, 2.11}, {230.9, -2.73, 0.35}, {100.05, 0.53, -1.29}, {2.5, 1.9, 1.1}};
    const Triangle aa{true, 70.5, 110.25, 150.75, {150.3, -0.6}, {150.3, 1.9}, {214.9, -0.35}};
    append(list, {rdp::setOtherMode(harness::kOneCycle, 0x8 | 0x1000 | 0x2000),
                  rdp::setCombine(
                      combine(kZero, kZero, kZeroC, kShade, kZeroA, kZeroA, kZeroA, kShade))});
    append(list, shadeTriangle(aa, shade, aa.h.slope));
    // The images drawn into, then read back as textures right after the grid's rectangle.
    const std::vector<Command> gridRect = texRect(false, 0, 230, 70, 300, 110, 0, 0, 0.5, 0.5);
    for (const auto &[format, size, address] : {std::tuple{G_IM_FMT_I, G_IM_SIZ_8b, kBytes},
                                                std::tuple{G_IM_FMT_RGBA, G_IM_SIZ_16b, kImage}})
    {
        append(list, {{0xE7000000u, 0u},
                      rdp::setCImg(format, size, 320, address),
                      rdp::setOtherMode(harness::kFill, 0),
                      rdp::setFillColor(0x10841084u),
                      rdp::fillRect(0, 0, 319, 239),
                      rdp::setOtherMode(harness::kOneCycle, 0),
                      rdp::setCombine(kShadeInSecondCycle)});
        append(list, shadeTriangle(aa, shade, aa.h.slope));
    }
    append(list, {{0xE7000000u, 0u}, rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour)});
    for (const auto &[format, size, address, y] :
         {std::tuple{G_IM_FMT_I, G_IM_SIZ_8b, kBytes, 120u},
          std::tuple{G_IM_FMT_RGBA, G_IM_SIZ_16b, kImage, 180u}})
    {
        append(list, gridLoad);
        append(list, {rdp::setOtherMode(bilerp, 0), rdp::setCombine(kTexel0Both)});
        append(list, gridRect);
        const u32 line = ((32u << size) >> 1) / 8;
        append(list, {rdp::setTImg(format, size, 320, address), setTile(format, size, line, 0, 7),
                      loadTile(7, 160, 90, 191, 121), setTile(format, size, line, 0, 0),
                      setTileSize(0, 160, 90, 191, 121)});
        append(list, texRect(false, 0, 10, y, 42, y + 32, 160, 90, 1, 1));
    }

    CombinerKey::setFixedState(false);
    draw(list);
    const Screen generic(320, 240);
    CombinerKey::setFixedState(true);
    draw(list);
    const Screen fixed(320, 240);
    // The textured draws' programs: tile 0 wrapping within its texture and past it, clamping and
    // neither, the average filter, a frame buffer's texture; and the anti-aliased triangle's
    // cvg_x_alpha.
    std::set<u64> kinds;
    for (const auto &entry : CombinerInfo::get().getCombiners())
    {
        const CombinerKey &key = entry.first;
        if (!key.hasFixedState())
            continue;
        if (key.fixesTexture())
        {
            kinds.insert(key.getOptions() &
                         (CombinerKey::kTile0WrapsBit | CombinerKey::kTile0InsideBit |
                          CombinerKey::kTile0ClampsBit | CombinerKey::kTile0PlainBit));
            kinds.insert(key.getOptions() & CombinerKey::kFilterAverageBit);
        }
        kinds.insert(key.getOptions() & CombinerKey::kCvgXAlphaBit);
    }
    for (const u64 kind :
         {CombinerKey::kTile0PlainBit | CombinerKey::kTile0WrapsBit,
          CombinerKey::kTile0PlainBit | CombinerKey::kTile0WrapsBit | CombinerKey::kTile0InsideBit,
          CombinerKey::kTile0PlainBit | CombinerKey::kTile0ClampsBit, CombinerKey::kTile0PlainBit,
          CombinerKey::kTile0ClampsBit, CombinerKey::kFilterAverageBit, CombinerKey::kCvgXAlphaBit})
        EXPECT_EQ(kinds.count(kind), 1u) << "no program of the options " << std::hex << kind;
    std::set<u32> colours;
    for (u32 y = 0; y < 240; ++y)
        for (u32 x = 0; x < 320; ++x)
            colours.insert(generic.at(x, y));
    EXPECT_GT(colours.size(), 200u) << "the draws drew too little to compare";
    EXPECT_EQ(screenMisses(
                  fixed, 0, 0, 320, 240, [&](u32 x, u32 y) { return generic.at(x, y); }, 0),
              0u);
}

} // namespace
