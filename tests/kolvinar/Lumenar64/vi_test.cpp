// The VI registers read into an output size, the display window's picture area, frame display
// and screen reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "Graphics/Parameters.h"
#include "N64Regs.h"
#include "VI.h"
#include "renderer_harness.h"
#include "vantric/vantric_glue.h"

using harness::Renderer;
namespace rdp = harness::rdp;

TEST(VideoInterface, InterlacedWidthsAndAZeroScale)
{
    Renderer r;
    r.vi320x240(0x100000);
    r.reg(Renderer::VI_STATUS) = 0x3242; // interlaced
    struct Case
    {
        u32 width, xScale, expectWidth;
    };
    // x scale 0x200 gives a full width of 320: a 640-wide line is halved (the steps' rule).
    const Case cases[] = {{640, 0x200, 320}, {1280, 0x400, 640}, {640, 0, 640}, {640, 0x201, 640}};
    for (const Case &c : cases)
    {
        r.reg(Renderer::VI_WIDTH) = c.width;
        r.reg(Renderer::VI_X_SCALE) = c.xScale;
        VI_UpdateSize();
        EXPECT_EQ(VI.width, c.expectWidth) << c.width << " " << c.xScale;
        EXPECT_EQ(VI.real_height % 2, 0u);
    }
}

TEST(VideoInterface, BufferHeightsAndPal)
{
    Renderer r;
    r.vi320x240(0x100000);
    r.reg(Renderer::VI_V_SYNC) = 625;
    VI_UpdateSize();
    EXPECT_TRUE(VI.PAL);
    EXPECT_EQ(VI_GetMaxBufferHeight(320), 290);
    r.reg(Renderer::VI_V_SYNC) = 0x20D;
    VI_UpdateSize();
    EXPECT_FALSE(VI.PAL);
    EXPECT_EQ(VI_GetMaxBufferHeight(640), 480);
    EXPECT_EQ(VI.real_height, 237u);
    EXPECT_EQ(VI.height, 240u) << "237 lines times the NTSC factor of 240 / 237";
}

TEST(DisplayWindowSize, AspectBoxesThePicture)
{
    const u32 w = vexa_screen_width, h = vexa_screen_height;
    vexa_screen_width = 1920;
    vexa_screen_height = 1080;
    {
        Renderer r;
        EXPECT_EQ(DisplayWindow::get().getWidth(), 1440u);
        EXPECT_EQ(DisplayWindow::get().getHeight(), 1080u);
    }
    vexa_screen_width = 1024;
    vexa_screen_height = 1024;
    {
        Renderer r;
        EXPECT_EQ(DisplayWindow::get().getWidth(), 1024u);
        EXPECT_EQ(DisplayWindow::get().getHeight(), 768u);
    }
    vexa_screen_width = w;
    vexa_screen_height = h;
}

TEST(DisplayWindowSize, ScreenReadOfAnOddWidthFitsItsBuffer)
{
    const u32 w = vexa_screen_width, h = vexa_screen_height;
    vexa_screen_width = 643;
    vexa_screen_height = 481;
    {
        Renderer r;
        void *dest = nullptr;
        long width = 0, height = 0;
        DisplayWindow::get().readScreen(&dest, &width, &height);
        ASSERT_NE(dest, nullptr);
        EXPECT_EQ(width, 641) << "the 4:3 picture inside a 643 x 481 screen";
        EXPECT_EQ(height, 481);
        const u8 *p = static_cast<const u8 *>(dest);
        EXPECT_EQ(p[static_cast<size_t>(width) * height * 3 - 1], 0)
            << "the last BGR byte lies in the buffer";
        std::free(dest);
    }
    vexa_screen_width = w;
    vexa_screen_height = h;
}

// The RDP fills the 320 x 240 buffer at 0x100000, which the VI set up before shows: what the
// screen update asked of the context.
const recording::Log &showFilledBuffer(Renderer &r)
{
    VI_UpdateSize();
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000),
                         rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
                         rdp::setFillColor(0x00010001), rdp::fillRect(0, 0, 319, 239)});
    recording::reset();
    r.updateScreen();
    return recording::log();
}

TEST(FrameDisplay, ShownFramesSwapAndAZeroViWidthIsSafe)
{
    Renderer r;
    r.vi320x240(0x100000);
    EXPECT_EQ(showFilledBuffer(r).swaps, 1u);
    ASSERT_FALSE(recording::log().rects.empty());
    EXPECT_TRUE(recording::log().rects.back().texrect) << "the frame is copied into the output";

    // An origin half a line into the buffer with a VI width of 0.
    r.reg(Renderer::VI_ORIGIN) = 0x100000 + 320;
    r.reg(Renderer::VI_WIDTH) = 0;
    frameBufferList().renderBuffer();
    SUCCEED();
}

// The output keeps the frame it was given: the same frame with nothing drawn since is neither
// drawn nor swapped again, and a new drawing or another way of showing the buffer is.
TEST(FrameDisplay, AFrameIsDrawnAgainOnlyAfterSomethingChanged)
{
    Renderer r;
    r.vi320x240(0x100000);
    VI_UpdateSize();
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000),
                         rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
                         rdp::setFillColor(0x00010001), rdp::fillRect(0, 0, 319, 239)});
    r.updateScreen();
    recording::reset();
    r.updateScreen();
    EXPECT_EQ(recording::log().swaps, 0u) << "the output holds this frame";
    EXPECT_TRUE(recording::log().rects.empty());
    EXPECT_EQ(recording::log().colorClears, 0u);

    r.rdpList(0x300100, {rdp::setFillColor(0xF801F801), rdp::fillRect(8, 8, 15, 15)});
    recording::reset();
    r.updateScreen();
    EXPECT_EQ(recording::log().swaps, 1u) << "drawn into since";
    recording::reset();
    r.updateScreen();
    EXPECT_EQ(recording::log().swaps, 0u);

    r.reg(Renderer::VI_H_START) += 0x00020002;
    recording::reset();
    r.updateScreen();
    EXPECT_EQ(recording::log().swaps, 1u) << "the VI shows it in another place";
}

// A picture the CPU wrote is uploaded and drawn again only when its pixels changed.
TEST(FrameDisplay, ACpuPictureIsUploadedAgainOnlyWhenItsPixelsChange)
{
    Renderer r;
    r.vi320x240(0x100000);
    VI_UpdateSize();
    for (u32 i = 0; i < 320 * 240; ++i)
    {
        r.w16(0x100000 + 2 * i, static_cast<u16>((i * 0x0843) | 1));
    }
    recording::reset();
    r.updateScreen();
    ASSERT_EQ(recording::log().swaps, 1u) << "the picture is shown";
    ASSERT_FALSE(recording::log().rects.empty());
    recording::reset();
    r.updateScreen();
    EXPECT_TRUE(recording::log().rects.empty()) << "the same pixels: nothing uploaded or drawn";
    EXPECT_EQ(recording::log().swaps, 0u);

    r.w16(0x100000 + 2 * (100 * 320 + 50), 0xF801);
    recording::reset();
    r.updateScreen();
    EXPECT_FALSE(recording::log().rects.empty()) << "a pixel changed";
    EXPECT_EQ(recording::log().swaps, 1u);
}

// The picture is copied into the output with the hybrid filter's linear sampling where the copy
// scales it, and sampled nearest where each pixel lands on one output pixel (the same picture).
TEST(FrameDisplay, AOneToOneCopySamplesNearest)
{
    const unsigned savedWidth = vexa_screen_width, savedHeight = vexa_screen_height;
    vexa_screen_width = 640;
    vexa_screen_height = 480;
    struct Case
    {
        const char *what;
        u32 hybrid;
        u32 xScale;    // VI_X_SCALE: 0x200 shows 320 pixels on the 640 output pixels, twice each
        bool oneToOne; // at the 640 x 480 output the copy maps its pixels one to one
        bool nearest;
    };
    const Case cases[] = {
        {"one to one, hybrid filter", 1, 0x200, true, true},
        {"scaled, hybrid filter", 1, 0x1E0, false, false},
        {"one to one, no hybrid filter", 0, 0x200, true, true},
        {"scaled, no hybrid filter", 0, 0x1E0, false, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        Renderer r; // reads the configuration from the options
        config.generalEmulation.enableHybridFilter = c.hybrid;
        r.vi320x240(0x100000);
        r.reg(Renderer::VI_X_SCALE) = c.xScale;
        ASSERT_EQ(showFilledBuffer(r).swaps, 1u);
        ASSERT_FALSE(recording::log().rects.empty());
        ASSERT_TRUE(recording::log().rects.back().texrect);
        // The copy's corners: output pixels across (clip-space x) against picture pixels
        // (texture s of the 640-wide buffer texture).
        const std::vector<RectVertex> &v = recording::log().rects.back().vertices;
        ASSERT_EQ(v.size(), 4u);
        const f32 outPixels = (v[1].x - v[0].x) / 2.0f * 640.0f;
        const f32 inPixels = (v[1].s0 - v[0].s0) * 640.0f;
        EXPECT_EQ(std::lround(outPixels) == std::lround(inPixels), c.oneToOne)
            << "output " << outPixels << " pixels for " << inPixels << " of the picture";
        const u32 filter = static_cast<u32>(c.nearest ? graphics::textureParameters::FILTER_NEAREST
                                                      : graphics::textureParameters::FILTER_LINEAR);
        EXPECT_EQ(recording::log().rects.back().minFilter, filter);
        EXPECT_EQ(recording::log().rects.back().magFilter, filter);
    }
    vexa_screen_width = savedWidth;
    vexa_screen_height = savedHeight;
}

TEST(FrameDisplay, BlankedViShowsBlack)
{
    Renderer r;
    r.vi320x240(0x100000);
    r.reg(Renderer::VI_STATUS) = 0x3200; // no colour type: blank
    recording::reset();
    frameBufferList().renderBuffer();
    EXPECT_EQ(recording::log().swaps, 1u);
    EXPECT_GE(recording::log().colorClears, 1u);
    EXPECT_TRUE(recording::log().rects.empty());
}
