// Blend factors and the combine word the drawer selects for the RDP's blender settings.
#include <gtest/gtest.h>

#include "Config.h"
#include "GraphicsDrawer.h"
#include "gDP.h"
#include "renderer_harness.h"

using harness::Renderer;
namespace rdp = harness::rdp;

namespace
{

// The low other-mode word of one blender formula (cycle 1 and 2 the same) with force blend.
u32 blender(u32 p, u32 a, u32 m, u32 b, bool force = true)
{
    const u32 c = (p << 30) | (p << 28) | (a << 26) | (a << 24) | (m << 22) | (m << 20) |
                  (b << 18) | (b << 16);
    return c | (force ? 0x4000u : 0u);
}

struct Factors
{
    bool enabled;
    u32 src, dst;
};

Factors drawWith(Renderer &r, u32 h, u32 l, u64 mux = 0)
{
    recording::reset();
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000),
                         rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(h, l),
                         rdp::setCombine(mux), rdp::fillRect(1, 1, 5, 5)});
    const recording::Log &log = recording::log();
    return {log.isEnabled(graphics::enable::BLEND), log.blendSrc, log.blendDst};
}

u32 f(const graphics::BlendParam &p)
{
    return static_cast<u32>(p);
}

} // namespace

TEST(BlendMode, RulesMapTheBlenderFormula)
{
    Renderer r;
    config.generalEmulation.enableLegacyBlending = 0;
    using namespace graphics::blend;
    struct Case
    {
        const char *what;
        u32 h, l;
        bool enabled;
        u32 src, dst;
    };
    const Case cases[] = {
        {"pixel * alpha + memory * (1 - alpha)", harness::kOneCycle, blender(0, 0, 1, 0), true,
         f(ONE), f(ONE_MINUS_SRC_ALPHA)},
        {"fog colour * shade alpha + pixel * (1 - alpha)", harness::kOneCycle, blender(3, 2, 0, 0),
         true, f(ONE), f(ZERO)},
        {"memory * fog alpha + pixel", harness::kOneCycle, blender(1, 1, 0, 0), true, f(ONE),
         f(CONSTANT_ALPHA)},
        {"memory * zero + memory", harness::kOneCycle, blender(1, 3, 1, 0), true, f(ZERO), f(ONE)},
        {"pixel + memory * one", harness::kOneCycle, blender(0, 0, 1, 2), true, f(ONE), f(ONE)},
        {"no force blend, pixel first", harness::kOneCycle, blender(0, 0, 1, 0, false), false, 0,
         0},
        {"no force blend, memory first", harness::kOneCycle, blender(1, 0, 0, 0, false), true,
         f(ZERO), f(ONE)},
        {"copy mode never blends", harness::kCopy, blender(0, 0, 1, 0), false, 0, 0},
    };
    for (const Case &c : cases)
    {
        const Factors got = drawWith(r, c.h, c.l);
        EXPECT_EQ(got.enabled, c.enabled) << c.what;
        if (c.enabled)
        {
            EXPECT_EQ(got.src, c.src) << c.what;
            EXPECT_EQ(got.dst, c.dst) << c.what;
        }
    }
}

TEST(BlendMode, TwoCycleModeReadsTheSecondCycle)
{
    Renderer r;
    config.generalEmulation.enableLegacyBlending = 0;
    // Cycle 1 says memory * zero + memory; cycle 2 says pixel * alpha + memory * (1 - alpha).
    const u32 l = (1u << 30) | (0u << 28) | (3u << 26) | (0u << 24) | (1u << 22) | (1u << 20) |
                  (0u << 18) | (0u << 16) | 0x4000u;
    const Factors got = drawWith(r, harness::kTwoCycle, l);
    EXPECT_TRUE(got.enabled);
    EXPECT_EQ(got.src, f(graphics::blend::ONE));
    EXPECT_EQ(got.dst, f(graphics::blend::ONE_MINUS_SRC_ALPHA));
}

TEST(BlendMode, LegacyTableDependsOnTheWholeWordAndTheCycle)
{
    Renderer r;
    config.generalEmulation.enableLegacyBlending = 1;
    using namespace graphics::blend;
    const u32 force = 0x4000;
    Factors got = drawWith(r, harness::kOneCycle, (0x0F1Au << 16) | force);
    EXPECT_EQ(got.src, f(ONE));
    EXPECT_EQ(got.dst, f(ZERO));
    got = drawWith(r, harness::kTwoCycle, (0x0F1Au << 16) | force);
    EXPECT_EQ(got.src, f(ZERO));
    EXPECT_EQ(got.dst, f(ONE));
    got = drawWith(r, harness::kOneCycle, (0x5000u << 16) | force);
    EXPECT_EQ(got.src, f(ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(got.dst, f(SRC_ALPHA));
    got = drawWith(r, harness::kOneCycle, (0x1234u << 16) | force);
    EXPECT_EQ(got.src, f(SRC_ALPHA));
    EXPECT_EQ(got.dst, f(ONE_MINUS_SRC_ALPHA)) << "any other word";
    config.generalEmulation.enableLegacyBlending = 0;
}

// The legacy table knows only the pixel and the memory colour: a mode that takes the blend or the
// fog colour, or that reads no memory, is blended by the program, with the rules' factors.
TEST(BlendMode, LegacyBlendingLeavesConstantColoursAndMemoryFreeModesToTheRules)
{
    Renderer r;
    config.generalEmulation.enableLegacyBlending = 1;
    using namespace graphics::blend;
    const u32 force = 0x4000;
    // Cycle 1: fog colour * shade alpha + pixel * (1 - A); the table says (SRC_ALPHA, ONE).
    Factors got = drawWith(r, harness::kOneCycle, (0xC912u << 16) | force);
    EXPECT_TRUE(got.enabled);
    EXPECT_EQ(got.src, f(ONE));
    EXPECT_EQ(got.dst, f(ZERO));
    // Memory * fog alpha + blend colour * (1 - A): the memory term in the factors.
    got = drawWith(r, harness::kOneCycle,
                   (((1u << 14) | (1u << 10) | (2u << 6) | (0u << 2)) << 16) | force);
    EXPECT_TRUE(got.enabled);
    EXPECT_EQ(got.src, f(ONE));
    EXPECT_EQ(got.dst, f(CONSTANT_ALPHA));
    // Memory passed through without force blend: the pixel stays as it was (the table wrote the
    // pixel).
    got = drawWith(r, harness::kOneCycle, (1u << 30));
    EXPECT_TRUE(got.enabled);
    EXPECT_EQ(got.src, f(ZERO));
    EXPECT_EQ(got.dst, f(ONE));
    config.generalEmulation.enableLegacyBlending = 0;
}

TEST(BlendMode, CombinerIsAskedForTheCurrentCombineWordAndDrawingState)
{
    Renderer r;
    const u64 muxes[] = {0x00FFFFFFFFFCF279ull, 0x0012182404FFF63Full, 0x00FC12FFFFFFFE38ull};
    for (u64 mux : muxes)
    {
        drawWith(r, harness::kOneCycle, 0, mux);
        ASSERT_FALSE(recording::log().combinerUpdates.empty());
        EXPECT_EQ(recording::log().combinerUpdates.back().mux, mux);
        EXPECT_EQ(recording::log().combinerUpdates.back().state, DrawingState::Rect);
    }
}
