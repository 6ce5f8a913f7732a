// The VI's anti-alias filter in the renderer's frame display, against the core's own picture of
// the same RDRAM (vi_read_frame, which shows a frame buffer where no renderer draws): a 32-bit
// picture's pixels of partial coverage blend towards the colour behind them in modes 0 and 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "custom/video/vi_framebuffer.h"
#include "device/rcp/vi/vi_controller.h"
#include "gl_renderer_fixture.h"
#include "renderer_harness.h"

namespace rdp = harness::rdp;
using namespace glrender;

namespace
{

using Command = std::pair<u32, u32>;
using Regs = harness::Renderer;

// The core's VI showing the harness's registers and RDRAM.
vi_frame corePicture(const harness::Renderer &r)
{
    vi_controller vi{};
    const std::pair<u32, u32> regs[] = {
        {VI_STATUS_REG, Regs::VI_STATUS},   {VI_ORIGIN_REG, Regs::VI_ORIGIN},
        {VI_WIDTH_REG, Regs::VI_WIDTH},     {VI_V_SYNC_REG, Regs::VI_V_SYNC},
        {VI_H_START_REG, Regs::VI_H_START}, {VI_V_START_REG, Regs::VI_V_START},
        {VI_X_SCALE_REG, Regs::VI_X_SCALE}, {VI_Y_SCALE_REG, Regs::VI_Y_SCALE}};
    for (const auto &reg : regs)
    {
        vi.regs[reg.first] = r.regs[reg.second];
    }
    vi.expected_refresh_rate = 60;
    vi_frame frame;
    const bool shown = vi_read_frame(&vi, reinterpret_cast<const uint8_t *>(r.rdram.data()),
                                     r.rdram.size() * 4, &frame);
    EXPECT_TRUE(shown);
    return frame;
}

// A 32-bit picture of fills, each writing its colour word with its coverage: red covered whole;
// the 1-pixel outline of a square of dark red with a coverage of 3 (the border the console
// blends with the red around it); a blue area covered whole with a green line of coverage 0
// across it; and a block of grey with a coverage of 2, whose inner pixels have no fully covered
// neighbour and stay as they are.
std::vector<Command> coverageFills()
{
    std::vector<Command> list = {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_32b, 320, kColour),
                                 rdp::setScissor(0, 0, 320, 240),
                                 rdp::setOtherMode(harness::kFill, 0),
                                 rdp::setFillColor(0xFF0000FFu),
                                 rdp::fillRect(0, 0, 319, 239),
                                 rdp::setFillColor(0x1F000060u),
                                 rdp::fillRect(40, 40, 51, 40),
                                 rdp::fillRect(40, 51, 51, 51),
                                 rdp::fillRect(40, 41, 40, 50),
                                 rdp::fillRect(51, 41, 51, 50),
                                 rdp::setFillColor(0x0000FFFFu),
                                 rdp::fillRect(80, 40, 119, 59),
                                 rdp::setFillColor(0x00FF0000u),
                                 rdp::fillRect(80, 50, 119, 50),
                                 rdp::setFillColor(0x80808040u),
                                 rdp::fillRect(140, 40, 149, 49)};
    return list;
}

class ViAntiAlias : public RendererOnGL
{
protected:
    void show(std::vector<Command> list, u32 status)
    {
        r->reg(Regs::VI_STATUS) = status;
        list.push_back(rdp::fullSync());
        r->rdpList(0x300000, list);
        r->updateScreen();
    }

    // The screen's pixels over the fixture's area against the core's picture of RDRAM.
    void expectCorePicture()
    {
        const vi_frame frame = corePicture(*r);
        ASSERT_EQ(frame.width, 320u);
        ASSERT_EQ(frame.height, 240u);
        const Screen screen(320, 240);
        const u32 misses = screenMisses(
            screen, 30, 30, 160, 70,
            [&](u32 x, u32 y) { return frame.pixels[size_t(y) * frame.width + x]; }, 0);
        EXPECT_EQ(misses, 0u);
    }
};

struct ModeCase
{
    const char *what;
    u32 status; // 32-bit colour, the anti-alias mode in bits 8-9
    bool filters;
};

const ModeCase kModes[] = {
    {"mode 0 filters", 0x00003003u, true},
    {"mode 1 filters", 0x00003103u, true},
    {"mode 2 resamples only", 0x00003203u, false},
    {"mode 3 replicates", 0x00003303u, false},
};

void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.what;
}

class ViAntiAliasModes : public ViAntiAlias, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(ViAntiAliasModes, ShowThePictureTheCoresViShows)
{
    const ModeCase &c = GetParam();
    show(coverageFills(), c.status);
    expectCorePicture();
    // The fixture's border pixels are ones the filter moves, and the block's inner ones are not.
    const Screen screen(320, 240);
    EXPECT_EQ(screen.at(40, 45) != 0x1F0000u, c.filters);
    EXPECT_EQ(screen.at(100, 50) != 0x00FF00u, c.filters);
    EXPECT_EQ(screen.at(145, 45), 0x808080u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ViAntiAliasModes, ::testing::ValuesIn(kModes),
                         harness::caseName<ModeCase>);

// A 32-bit picture of red covered whole, then a one-cycle mode of the low other-mode word given
// that draws the primitive colour and alpha given.
std::vector<Command> redCoveredWhole(u32 low, u32 primitive)
{
    return {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_32b, 320, kColour),
            rdp::setScissor(0, 0, 320, 240),
            rdp::setOtherMode(harness::kFill, 0),
            rdp::setFillColor(0xFF0000FFu),
            rdp::fillRect(0, 0, 319, 239),
            rdp::setOtherMode(harness::kOneCycle, low),
            rdp::setCombine(0x00FFFFFFFFFDF6FBull), // the primitive colour and alpha
            {0xFA000000u, primitive}};
}

// An anti-aliased one-cycle draw with cvg_x_alpha over a picture covered whole writes the coverage
// of its alpha (half: 4 eighths, clamp writes 3), and the VI filters the draw's edge pixels that
// have fully covered neighbours as the core's picture of the same RDRAM does.
TEST_F(ViAntiAlias, ADrawsCoverageOfItsAlphaIsFiltered)
{
    std::vector<Command> list = redCoveredWhole((1u << 3) | (1u << 6) | (1u << 12), 0x1F000080u);
    list.push_back(rdp::fillRect(40, 40, 52, 52));
    show(list, 0x00003003u);
    EXPECT_EQ(r->r32(kColour + (45 * 320 + 40) * 4), 0x1F000060u);
    expectCorePicture();
    EXPECT_NE(Screen(320, 240).at(40, 45), 0x1F0000u);
}

// An anti-aliased one-cycle triangle (clamp, not blended) over a picture covered whole leaves the
// coverage of its slanted edge's pixels partial, and the VI filters them as the core's picture of
// the same RDRAM does.
TEST_F(ViAntiAlias, ATrianglesEdgesAreFiltered)
{
    // Left major from line 40 to 60: H straight down x 40, the minor edge 0.7 pixels a line right.
    const auto fixed = [](double v) { return static_cast<u32>(std::lround(v * 65536.0)); };
    std::vector<Command> list = redCoveredWhole((1u << 3) | (1u << 6), 0x1F000000u);
    list.insert(list.end(), {{0xC8800000u | (60 * 4), ((60 * 4) << 16) | (40 * 4)},
                             {fixed(40.0), fixed(0.7)},
                             {fixed(40.0), 0u},
                             {fixed(40.0), fixed(0.7)}});
    show(list, 0x00003003u);
    const u32 edge = r->r32(kColour + (50 * 320 + 47) * 4);
    EXPECT_EQ(edge & 0xFFFFFF00u, 0x1F000000u);
    EXPECT_LT(edge & 0xE0u, 0xE0u);
    expectCorePicture();
    EXPECT_NE(Screen(320, 240).at(47, 50), 0x1F0000u);
}

// The same picture written into RDRAM by the CPU (or a DMA) with no RDP draw: its alpha bytes are
// the coverage the VI reads, so the frame display filters it as the core's picture of the same
// RDRAM does (it showed the picture as it is: the square's border dark, 31,0,0, where the console
// shows it near the red around it).
TEST_F(ViAntiAlias, APictureTheCpuWroteIsFilteredByItsCoverage)
{
    const auto fill = [&](u32 word, u32 x0, u32 y0, u32 x1, u32 y1)
    {
        for (u32 y = y0; y <= y1; ++y)
        {
            for (u32 x = x0; x <= x1; ++x)
            {
                r->w32(kColour + (y * 320 + x) * 4, word);
            }
        }
    };
    fill(0xFF0000FFu, 0, 0, 319, 239);
    fill(0x1F000060u, 40, 40, 51, 40);
    fill(0x1F000060u, 40, 51, 51, 51);
    fill(0x1F000060u, 40, 41, 40, 50);
    fill(0x1F000060u, 51, 41, 51, 50);
    fill(0x0000FFFFu, 80, 40, 119, 59);
    fill(0x00FF0000u, 80, 50, 119, 50);
    fill(0x80808040u, 140, 40, 149, 49);
    for (const ModeCase &c : kModes)
    {
        SCOPED_TRACE(c.what);
        r->reg(Regs::VI_STATUS) = c.status;
        r->updateScreen();
        expectCorePicture();
        const Screen screen(320, 240);
        EXPECT_EQ(screen.at(40, 45) != 0x1F0000u, c.filters);
        EXPECT_EQ(screen.at(145, 45), 0x808080u);
    }
}

// A draw whose alpha is not its coverage (one cycle without anti-aliasing: the program's alpha, 0
// here) leaves the frame to be shown as drawn: filtering it would blend every pixel of it.
TEST_F(ViAntiAlias, AFrameWhoseAlphaIsNotCoverageIsShownAsDrawn)
{
    std::vector<Command> list = coverageFills();
    list.push_back(rdp::setOtherMode(harness::kOneCycle, 0));
    list.push_back(rdp::setCombine(0x00FFFFFFFFFDF6FBull)); // the primitive colour
    list.push_back({0xFA000000u, 0x00FF0000u});
    list.push_back(rdp::fillRect(200, 40, 210, 50));
    show(list, 0x00003003u);
    const Screen screen(320, 240);
    EXPECT_EQ(screen.at(40, 45), 0x1F0000u);
    EXPECT_EQ(screen.at(205, 45), 0x00FF00u);
    EXPECT_EQ(screen.at(211, 45), 0xFF0000u);
}

} // namespace
