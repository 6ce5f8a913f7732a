// Decoded display lists drawn by the real GL back end (Mesa's OpenGL ES, EGL surfaceless): an
// F3DEX2 scene reaches the screen and its depth reaches RDRAM; an S2DEX sprite and a background
// in one piece and in strips reach the screen with their texels in place.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "RSP.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"
#include "gl_decoders.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Machine;

namespace
{

// A cleared colour image (fill colour of two 16-bit pixels), then a frame in one-cycle mode whose
// texels are filtered, not converted from YUV.
std::vector<Command> clearedColour(u32 fill, u64 combine)
{
    return {ucode::setScissor(0, 0, 320, 240),
            ucode::setCImg(kColour),
            ucode::setOtherMode(3u << 20, 0),
            {0xF7000000u, fill},
            {0xF6000000u | ((319u * 4) << 12) | (239u * 4), 0},
            ucode::setOtherMode(6u << 9, 0),
            ucode::setCombine(combine)};
}

// 16-bit RGBA texels: red, blue and the fill green.
const u16 kRed = 0xF801;
const u16 kBlue = 0x003F;
const u32 kGreenFill = 0x07C107C1u;
const std::vector<u8> kRedPixel{255, 0, 0, 255};
const std::vector<u8> kBluePixel{0, 0, 255, 255};
const std::vector<u8> kGreenPixel{0, 255, 0, 255};
// The texel colour in both cycles.
const u64 kTexel = 0x00FFFFFFFFFCF279ull;
const u32 kImage = 0x300000;
const u32 kObject = 0x30000;

// An image of w x h texels whose texel is `a` where pick(x, y) holds and `b` elsewhere.
template <typename Pick>
void image16(Machine &m, u32 address, u32 w, u32 h, u16 a, u16 b, Pick pick)
{
    for (u32 y = 0; y < h; ++y)
    {
        for (u32 x = 0; x < w; ++x)
        {
            m.w16(address + 2 * (y * w + x), pick(x, y) ? a : b);
        }
    }
}

// An F3DEX2 display list at kList that clears the frame and draws a green square from (20, 20)
// to (100, 100) in the shade colour, with the given other-mode low word and geometry mode.
void greenSquare(Machine &m, u32 otherModeL, u32 geometryMode)
{
    // Model x and y are screen pixels: screen y = 120 - clip y / w * 160.
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {-160, 120, 0, 160}};
    m.matrix(0x10000, projection);
    m.matrix(0x10040, identity);
    m.viewport(0x10100, 160, 160, 160, 120);
    const s16 xy[4][2] = {{20, 20}, {100, 20}, {100, 100}, {20, 100}};
    for (u32 i = 0; i < 4; ++i)
    {
        m.vertex16(0x20000 + 16 * i, xy[i][0], xy[i][1], 0, 0x00FF00FF);
    }
    std::vector<Command> l = clearedFrame(kShade, 0, otherModeL);
    l.insert(l.end(), {{0xDA380007u, 0x10000},
                       {0xDA380002u, 0x10040},
                       {0xDC080008u, 0x10100},
                       {0xD9000000u, geometryMode},
                       {0x01004008u, 0x20000},
                       {0x06000204u, 0x00000406u},
                       {0xDF000000u, 0}});
    m.commands(kList, l);
    m.useVersionText(ucode::gfxText("F3DEX", "fo 2.06"));
}

} // namespace

TEST_F(DecodersOnGL, S2DEXSpriteReachesTheScreenWithItsTexels)
{
    // A 32 x 32 texture, red on the left half and blue on the right, loaded by a block descriptor
    // and drawn as a rectangle at (40, 30) at scale 1.
    image16(*m, kImage, 32, 32, kRed, kBlue, [](u32 x, u32) { return x < 16; });
    const u32 t = kObject;
    m->w32(t + 0, 0x00001033);
    m->w32(t + 4, kImage);
    m->w16(t + 8, 0);      // TMEM address
    m->w16(t + 10, 255);   // 256 words
    m->w16(t + 12, 0x100); // 8 words a line
    m->w16(t + 14, 0);
    m->w32(t + 16, 1);
    m->w32(t + 20, 1);
    const u32 s = kObject + 24;
    const u16 sprite[] = {40 * 4, 1024, 32 * 32, 0, 30 * 4, 1024, 32 * 32, 0, 8, 0};
    for (u32 i = 0; i < 10; ++i)
    {
        m->w16(s + 2 * i, sprite[i]);
    }
    m->w8(s + 20, G_IM_FMT_RGBA);
    m->w8(s + 21, G_IM_SIZ_16b);
    m->w8(s + 22, 0);
    m->w8(s + 23, 0);
    std::vector<Command> l = clearedColour(kGreenFill, kTexel);
    l.insert(l.end(), {{0xC3000000u, kObject}, {0xB8000000u, 0}});
    m->commands(kList, l);
    m->useVersionText(ucode::gfxText("S2DEX", "1.07"));
    m->runTask(kList);
    m->runTask(kList);
    m->updateScreen();
    EXPECT_EQ(screenPixel(44, 34), kRedPixel);
    EXPECT_EQ(screenPixel(54, 60), kRedPixel);
    EXPECT_EQ(screenPixel(58, 34), kBluePixel);
    EXPECT_EQ(screenPixel(70, 60), kBluePixel);
    EXPECT_EQ(screenPixel(38, 45), kGreenPixel) << "left of the sprite";
    EXPECT_EQ(screenPixel(75, 45), kGreenPixel) << "right of the sprite";
    EXPECT_EQ(screenPixel(50, 65), kGreenPixel) << "below the sprite";
}

TEST_F(DecodersOnGL, S2DEXBackgroundInOnePieceAndInStripsReachesTheScreen)
{
    for (u32 mode : {u32{Config::bgOnePiece}, u32{Config::bgStripped}})
    {
        SCOPED_TRACE(mode == Config::bgOnePiece ? "one piece" : "stripped");
        // A 64 x 64 image, red in its upper half and blue in its lower, framed at (16, 8). The
        // stripped mode loads it in two strips of 32 lines.
        image16(*m, kImage, 64, 64, kRed, kBlue, [](u32, u32 y) { return y < 32; });
        const u16 bg[] = {0, 64 * 4, 16 * 4, 64 * 4, 0, 64 * 4, 8 * 4, 64 * 4};
        for (u32 i = 0; i < 8; ++i)
        {
            m->w16(kObject + 2 * i, bg[i]);
        }
        m->w32(kObject + 16, kImage);
        m->w16(kObject + 20, 0xFFF4);
        m->w8(kObject + 22, G_IM_FMT_RGBA);
        m->w8(kObject + 23, G_IM_SIZ_16b);
        m->w16(kObject + 24, 0);
        m->w16(kObject + 26, 0);
        const u16 tmem[] = {16, 32 * 4, 0, 31, 16, 32 * 128};
        for (u32 i = 0; i < 6; ++i)
        {
            m->w16(kObject + 28 + 2 * i, tmem[i]);
        }
        config.graphics2D.bgMode = mode;
        config.graphics2D.enableNativeResTexrects = 0;
        std::vector<Command> l = clearedColour(kGreenFill, kTexel);
        l.insert(l.end(), {{0x02000000u, kObject}, {0xB8000000u, 0}});
        m->commands(kList, l);
        m->useVersionText(ucode::gfxText("S2DEX", "1.07"));
        m->runTask(kList);
        m->runTask(kList);
        m->updateScreen();
        EXPECT_EQ(screenPixel(20, 10), kRedPixel);
        EXPECT_EQ(screenPixel(75, 38), kRedPixel);
        EXPECT_EQ(screenPixel(20, 42), kBluePixel) << "the second strip";
        EXPECT_EQ(screenPixel(75, 70), kBluePixel);
        EXPECT_EQ(screenPixel(12, 30), kGreenPixel) << "left of the frame";
        EXPECT_EQ(screenPixel(85, 30), kGreenPixel) << "right of the frame";
        EXPECT_EQ(screenPixel(40, 4), kGreenPixel) << "above the frame";
        EXPECT_EQ(screenPixel(40, 75), kGreenPixel) << "below the frame";
        // The next mode starts from a fresh machine.
        restart();
    }
}

TEST_F(DecodersOnGL, F3DEX2SceneReachesTheScreenAndItsDepthRdram)
{
    greenSquare(*m, 0x30, 0x00200005u); // shade, smooth, z buffer; no culling
    config.frameBufferEmulation.copyDepthToRDRAM = Config::cdCopyFromVRam;
    m->runTask(kList); // a first frame makes the buffers
    m->runTask(kList);
    const u16 gpu = DepthBufferToRDRAM::_FloatToUInt16(gSP.viewport.vtrans[2]);
    EXPECT_EQ(depthAt(60, 60), gpu);
    EXPECT_EQ(depthAt(30, 90), gpu);
    EXPECT_EQ(depthAt(150, 150), 0xFFFC) << "the cleared depth outside";
    m->updateScreen();
    EXPECT_EQ(screenPixel(60, 60), (std::vector<u8>{0, 255, 0, 255}));
    const std::vector<u8> outside = screenPixel(150, 150);
    EXPECT_EQ(outside[1], 0);
}

// A triangle the RDP draws from a list of its own, with no state set since the display list's
// last triangle, still covers only its own pixels: the triangles of a display list and those of
// the RDP's commands take different programs.
TEST_F(DecodersOnGL, AnRdpTriangleAfterADisplayListsTriangleCoversOnlyItsPixels)
{
    greenSquare(*m, 0, 0x00200004u); // shade, smooth; no culling
    m->runTask(kList);
    m->runTask(kList);
    // A shaded triangle in red, left major, lines 30 to 39 between x 150.45 and 154.55 (both
    // edges upright): the RDP samples the pixels' corners, so column 150, whose centre lies
    // inside, is left out, and 151 to 154 are drawn. Its shade is the same at every pixel.
    const auto fixed = [](double pixels) { return static_cast<u32>(std::lround(pixels * 65536)); };
    std::vector<Command> tri = {{0xCC800000u | (40u * 4), ((40u * 4) << 16) | (30u * 4)},
                                {fixed(154.55), 0},
                                {fixed(150.45), 0},
                                {fixed(154.55), 0},
                                {0x00FF0000u, 0x000000FFu}};
    for (int i = 0; i < 7; ++i)
    {
        tri.push_back({0, 0});
    }
    tri.push_back({0xE9000000u, 0}); // full sync
    m->rdpList(0x380000, tri);
    m->updateScreen();
    EXPECT_EQ(screenPixel(60, 60), kGreenPixel) << "the display list's square";
    for (s32 y : {30, 35, 39})
    {
        EXPECT_EQ(screenPixel(150, y)[0], 0) << "column 150, line " << y;
        EXPECT_EQ(screenPixel(151, y), (std::vector<u8>{255, 0, 0, 255})) << "line " << y;
        EXPECT_EQ(screenPixel(154, y), (std::vector<u8>{255, 0, 0, 255})) << "line " << y;
        EXPECT_EQ(screenPixel(155, y)[0], 0) << "column 155, line " << y;
    }
}
