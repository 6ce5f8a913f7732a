// The renderer on the real GL back end (Mesa's OpenGL ES, EGL surfaceless): what it draws reaches
// the screen, colour copies reach RDRAM as RGBA5551 words, and the depth buffer read back from the
// GPU reaches RDRAM as the same N64 depth words the software depth renderer writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "Graphics/Context.h"
#include "Graphics/OpenGLContext/ThreadedOpenGl/opengl_Wrapper.h"
#include "Graphics/Window.h"
#include "RSP.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"
#include "gl_renderer_fixture.h"
#include "glsm/glsm.h"
#include "renderer_harness.h"
#include "vantric/options.h"
#include "vantric/vantric_glue.h"

using harness::Renderer;
namespace rdp = harness::rdp;

namespace
{

using namespace glrender;

// The depth image cleared the way games clear it, with a fill of the depth clear colour, then a
// triangle whose model x and y are screen pixels, at model z 0 (half way into the depth range)
// unless said, drawn with depth compare and update.
void drawDepthTriangle(Renderer &r, s16 z = 0)
{
    gDPSetScissor(0, 0, 0, 320 * 4, 240 * 4);
    gDPSetDepthImage(kDepth);
    gDPSetColorImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth);
    gDPSetOtherMode(harness::kFill, 0);
    gDPSetFillColor(DepthClearColor);
    gDPFillRectangle(0, 0, 319, 239);
    gDPSetColorImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour);
    gDPSetDepthImage(kDepth);
    gDPSetOtherMode(0, 0x30);
    harness::screenTransform(r, harness::kScreenPixels);
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH | G_ZBUFFER);
    const s16 xy[3][2] = {{10, 10}, {90, 10}, {10, 90}};
    for (u32 i = 0; i < 3; ++i)
    {
        r.w16(0x8000 + i * 16 + 0, static_cast<u16>(xy[i][0]));
        r.w16(0x8000 + i * 16 + 2, static_cast<u16>(xy[i][1]));
        r.w16(0x8000 + i * 16 + 4, static_cast<u16>(z));
        r.w32(0x8000 + i * 16 + 12, 0xFFFFFFFF);
    }
    gSPVertex(0x8000, 3, 0);
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);
}

// A rectangle in one-cycle mode (its colour from the primitive colour) in a colour image of the
// size given, then a full sync, which copies the colour buffer back to RDRAM.
void drawPrimRectangle(Renderer &r, u32 size, u32 colour, u32 ulx, u32 uly, u32 lrx, u32 lry)
{
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, size, 320, kColour),
                         rdp::setScissor(0, 0, 320, 240),
                         rdp::setOtherMode(harness::kOneCycle, 0),
                         rdp::setCombine(0x00FFFFFFFFFDF6FBull),
                         {0xFA000000u, colour},
                         rdp::fillRect(ulx, uly, lrx, lry),
                         rdp::fullSync()});
}

// A red square at 10..49 in a 16-bit image.
void drawRedSquare(Renderer &r)
{
    drawPrimRectangle(r, G_IM_SIZ_16b, 0xFF0000FFu, 10, 10, 49, 49);
}

// A bilinear texture rectangle of 8 x 8 pixels at (ulx, uly), two pixels a texel, from a 4 x 4
// texture black in its first row and column and white elsewhere; the full sync ends the list.
void drawMagnifiedTexture(Renderer &r, u32 ulx, u32 uly)
{
    const u32 kTexture = 0x180000;
    for (u32 t = 0; t < 4; ++t)
    {
        for (u32 s = 0; s < 4; ++s)
        {
            const u16 texel = s >= 1 && t >= 1 ? 0xFFFF : 0x0001; // RGBA5551, big-endian in RDRAM
            r.w8(kTexture + (t * 4 + s) * 2, static_cast<u8>(texel >> 8));
            r.w8(kTexture + (t * 4 + s) * 2 + 1, static_cast<u8>(texel));
        }
    }
    const u32 clampST = (2u << 18) | (2u << 8);
    const u32 tile =
        (G_IM_FMT_RGBA << 21) | (G_IM_SIZ_16b << 19) | (1u << 9); // one 64-bit word a row
    r.rdpList(
        0x300000,
        {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
         rdp::setScissor(0, 0, 320, 240),
         // bilinear filtering, texels filtered without conversion
         rdp::setOtherMode(harness::kOneCycle | (G_TF_BILERP << 12) | (6u << 9), 0),
         rdp::setCombine(0x00FFFFFFFFFCF279ull), // texel 0 as it is
         rdp::setTImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 4, kTexture),
         {0xF5000000u | tile, (7u << 24) | clampST},
         {0xF4000000u, (7u << 24) | ((3u * 4) << 12) | (3u * 4)}, // load 4 x 4 texels
         {0xF5000000u | tile, clampST},
         {0xF2000000u, ((3u * 4) << 12) | (3u * 4)},
         // 8 x 8 pixels from texel (0, 0), half a texel a pixel in both directions
         {0xE4000000u | (((ulx + 8) * 4) << 12) | ((uly + 8) * 4), ((ulx * 4) << 12) | (uly * 4)},
         {0, 0x02000200u},
         rdp::fullSync()});
}

// A display-list command that draws the depth scene: the depth clear belongs to the task whose
// end copies the depth buffer.
Renderer *g_scene = nullptr;
s16 g_sceneZ = 0;
void depthSceneCommand(u32, u32)
{
    drawDepthTriangle(*g_scene, g_sceneZ);
}

// The framebuffer bound for drawing at each clear of a depth buffer (the one the state machine
// binds before it clears).
std::vector<u32> g_depthClears;
PFNGLCLEARPROC g_clear = nullptr;
void recordingClear(GLbitfield mask)
{
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0)
    {
        g_depthClears.push_back(static_cast<u32>(gfxContext.drawBinding()));
    }
    g_clear(mask);
}

} // namespace

TEST_F(RendererOnGL, RectangleReachesTheScreenAndRdram)
{
    drawRedSquare(*r);
    // The full sync copied the buffer back: red 255 with alpha is 0xF801 in RGBA5551.
    EXPECT_EQ(colourAt(10, 10), 0xF801);
    EXPECT_EQ(colourAt(30, 30), 0xF801);
    EXPECT_EQ(colourAt(48, 48), 0xF801);
    EXPECT_EQ(colourAt(60, 30), 0x0000);
    EXPECT_EQ(colourAt(30, 60), 0x0000);

    r->updateScreen();
    const std::vector<u8> inside = screenPixel(30, 30);
    EXPECT_EQ(inside, (std::vector<u8>{255, 0, 0, 255}));
    const std::vector<u8> outside = screenPixel(100, 100);
    EXPECT_EQ(outside[0], 0);
    EXPECT_EQ(outside[1], 0);
    EXPECT_EQ(outside[2], 0);
}

// At twice the resolution the buffer is drawn at scale 2, and its copy to RDRAM first scales it
// down into a framebuffer of the copy's own. On an EGL that offers images that framebuffer was
// given an external-image texture, which GLES cannot attach: the copy read zeros and RDRAM kept
// what it held (the picture was lost where a game or a new GL context read it back).
TEST_F(RendererOnGL, ScaledBufferCopiesToRdramAsWell)
{
    startRenderer(640, 480);
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 2.0f);
    drawRedSquare(*r);
    EXPECT_EQ(colourAt(12, 12), 0xF801);
    EXPECT_EQ(colourAt(30, 30), 0xF801);
    EXPECT_EQ(colourAt(47, 47), 0xF801);
    EXPECT_EQ(colourAt(60, 30), 0x0000);
}

// A buffer drawn at a whole number of times the N64's size is taken down to it on the CPU for its
// copy to RDRAM, where it was blitted with linear filtering: the CPU gives the blit's bytes, on a
// picture of random bytes (so every pair of neighbours differs and each rounding shows), at odd
// and even scales.
TEST_F(RendererOnGL, TakingABufferDownOnTheCpuGivesTheBytesOfTheLinearBlit)
{
    using namespace graphics;
    std::mt19937 random(7);
    for (u32 n : {2u, 3u, 4u})
    {
        SCOPED_TRACE("scale " + std::to_string(n));
        const u32 width = 98, lines = 40; // not a multiple of 4 pixels
        std::vector<u8> picture(size_t(width) * n * lines * n * 4);
        for (u8 &b : picture)
        {
            b = static_cast<u8>(random());
        }
        const ObjectHandle bigFbo = gfxContext.createFramebuffer();
        const ObjectHandle smallFbo = gfxContext.createFramebuffer();
        CachedTexture *big =
            addColourTarget(bigFbo, static_cast<u16>(width * n), static_cast<u16>(lines * n),
                            G_IM_FMT_RGBA, G_IM_SIZ_32b, picture.data());
        CachedTexture *small =
            addColourTarget(smallFbo, static_cast<u16>(width), static_cast<u16>(lines),
                            G_IM_FMT_RGBA, G_IM_SIZ_32b);
        Context::BlitFramebuffersParams blit;
        blit.readBuffer = bigFbo;
        blit.drawBuffer = smallFbo;
        blit.srcX1 = static_cast<s32>(width * n);
        blit.srcY1 = static_cast<s32>(lines * n);
        blit.dstX1 = static_cast<s32>(width);
        blit.dstY1 = static_cast<s32>(lines);
        blit.mask = blitMask::COLOR_BUFFER;
        blit.filter = textureParameters::FILTER_LINEAR;
        ASSERT_TRUE(gfxContext.blitFramebuffers(blit));
        std::vector<u8> blitted(size_t(width) * lines * 4);
        gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER, smallFbo);
        graphics::window::readPixels(0, 0, static_cast<s32>(width), static_cast<s32>(lines),
                                     blitted.data());
        std::vector<u8> cpu(blitted.size());
        scaleDownAsLinearBlit(picture.data(), size_t(width) * n, n, width, lines, cpu.data());
        size_t differ = 0;
        for (size_t i = 0; i < cpu.size(); ++i)
        {
            if (cpu[i] != blitted[i] && ++differ <= 4)
            {
                ADD_FAILURE() << "byte " << i << ": " << int(cpu[i]) << " where the blit gave "
                              << int(blitted[i]);
            }
        }
        EXPECT_EQ(differ, 0u);
        gfxContext.bindFramebuffer(bufferTarget::READ_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
        gfxContext.bindFramebuffer(bufferTarget::DRAW_FRAMEBUFFER,
                                   ObjectHandle::defaultFramebuffer);
        gfxContext.deleteFramebuffer(bigFbo);
        gfxContext.deleteFramebuffer(smallFbo);
        textureCache().removeFrameBufferTexture(big);
        textureCache().removeFrameBufferTexture(small);
    }
}

// The copy made as the renderer's context goes reads the scaled buffer and scales it down on the
// CPU, drawing nothing in the context; it writes the words the scaled copy through the GPU wrote,
// on the blends of a magnified filtered texture (where the two pixels of a pair differ) as on its
// plain texels and the background.
TEST_F(RendererOnGL, CopyWithoutDrawingWritesWhatTheScaledCopyWrites)
{
    startRenderer(640, 480);
    ASSERT_EQ(DisplayWindow::get().getScaleX(), 2.0f);
    config.generalEmulation.rdramImageDitheringMode = Config::bdmDisable;
    drawMagnifiedTexture(*r, 100, 100);
    drawRedSquare(*r);
    // The copies leave RDRAM as it is where the buffer holds nothing (a word of 0).
    std::vector<u16> scaled(320 * 240);
    for (u32 i = 0; i < scaled.size(); ++i)
    {
        scaled[i] = colourAt(i % 320, i / 320);
        r->w16(kColour + i * 2, 0);
    }
    ASSERT_TRUE(ColorBufferToRDRAM::get().copyToRDRAMWithoutDrawing(kColour));
    size_t differ = 0, blends = 0;
    for (u32 i = 0; i < scaled.size(); ++i)
    {
        const u16 cpu = colourAt(i % 320, i / 320);
        differ += cpu != scaled[i];
        blends +=
            scaled[i] != 0 && scaled[i] != 0x0001 && scaled[i] != 0xFFFF && scaled[i] != 0xF801;
        if (cpu != scaled[i] && differ <= 5)
        {
            ADD_FAILURE() << "pixel " << i % 320 << ", " << i / 320 << ": " << std::hex << cpu
                          << " where the scaled copy wrote " << scaled[i];
        }
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(blends, 0u) << "the picture had no blended pixels to compare";
    EXPECT_EQ(colourAt(30, 30), 0xF801);
}

// A 32-bit buffer reaches RDRAM as 0xRRGGBBAA words, and where it holds nothing (a word of 0)
// RDRAM keeps the word it has, also beside drawn pixels in the same group of four columns.
TEST_F(RendererOnGL, ThirtyTwoBitCopyWritesTheDrawnWordsAndKeepsTheOthers)
{
    drawPrimRectangle(*r, G_IM_SIZ_32b, 0x123456FFu, 37, 4, 42, 8);
    const auto word = [&](u32 x, u32 y) { return r->r32(kColour + (y * 320 + x) * 4); };
    std::vector<u32> drawn;
    for (u32 y = 0; y < 12; ++y)
    {
        for (u32 x = 32; x < 48; ++x)
        {
            const u32 w = word(x, y);
            if (w != 0)
            {
                EXPECT_EQ(w >> 8, 0x123456u) << "pixel " << x << ", " << y;
                drawn.push_back(y * 320 + x);
            }
            r->w32(kColour + (y * 320 + x) * 4, w != 0 ? 0xDEADBEEFu : 0x0BADF00Du);
        }
    }
    ASSERT_FALSE(drawn.empty()) << "the rectangle drew nothing";
    ASSERT_TRUE(ColorBufferToRDRAM::get().copyToRDRAM(kColour, true));
    u32 kept = 0;
    for (u32 y = 0; y < 12; ++y)
    {
        for (u32 x = 32; x < 48; ++x)
        {
            const bool in = std::find(drawn.begin(), drawn.end(), y * 320 + x) != drawn.end();
            const u32 w = word(x, y);
            if (in)
            {
                EXPECT_EQ(w >> 8, 0x123456u) << "pixel " << x << ", " << y;
            }
            else
            {
                EXPECT_EQ(w, 0x0BADF00Du) << "pixel " << x << ", " << y;
                kept += x >= 36 && x < 44 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(kept, 0u) << "no kept word shared a group of four with a drawn one";
}

// A 16-bit buffer reaches RDRAM as each pixel's RGBA5551 word with the blue-noise dither the
// copy's layer gives it at its column and line, and where it holds nothing RDRAM keeps its word:
// a rectangle whose columns start and end within groups of eight, in a colour the noise moves.
TEST_F(RendererOnGL, SixteenBitCopyWritesEachPixelsDitheredWordAndKeepsTheOthers)
{
    config.generalEmulation.rdramImageDitheringMode = Config::bdmBlueNoise;
    drawPrimRectangle(*r, G_IM_SIZ_16b, 0x8347C5FFu, 3, 2, 61, 9);
    FrameBuffer *buffer = frameBufferList().findBuffer(kColour);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->m_scale, 1.0f);
    std::vector<u32> drawn(320 * 12);
    gfxContext.bindFramebuffer(graphics::bufferTarget::READ_FRAMEBUFFER, buffer->m_FBO);
    opengl::FunctionWrapper::wrPixelStorei(GL_PACK_ALIGNMENT, 1);
    opengl::FunctionWrapper::wrReadPixels(0, 0, 320, 12, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    for (u32 i = 0; i < drawn.size(); ++i)
    {
        r->w16(kColour + i * 2, 0x1235);
    }
    ASSERT_TRUE(ColorBufferToRDRAM::get().copyToRDRAM(kColour, true));
    u32 misses = 0, dithered = 0;
    for (u32 y = 0; y < 12; ++y)
    {
        for (u32 x = 0; x < 72; ++x)
        {
            const u32 c = drawn[y * 320 + x];
            const u16 want = c != 0 ? ColorBufferToRDRAM::_RGBAtoRGBA16(c, x, y) : 0x1235;
            dithered += want != 0x1235 && want != ColorBufferToRDRAM::_RGBAtoRGBA16(c, 0, 0);
            if (colourAt(x, y) != want && ++misses <= 5)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << colourAt(x, y)
                              << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(misses, 0u);
    EXPECT_GT(dithered, 0u) << "the noise moved no pixel's word";
    EXPECT_NE(colourAt(3, 2), 0x1235) << "the rectangle drew nothing";
}

// A 16-bit fill word of two different pixels: even columns take the high half, odd ones the low
// half, on the screen as in RDRAM, whichever parity the rectangle starts on.
TEST_F(RendererOnGL, FillWordOfTwoPixelsAlternatesByColumn)
{
    r->rdpList(0x300000,
               {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
                rdp::setFillColor(0xF80107C1u), rdp::fillRect(11, 10, 40, 49), rdp::fullSync()});
    r->updateScreen();
    const std::vector<u8> red{255, 0, 0, 255}, green{0, 255, 0, 255};
    for (u32 x : {11u, 12u, 13u, 24u, 25u, 39u, 40u})
    {
        SCOPED_TRACE("column " + std::to_string(x));
        const bool odd = (x & 1) != 0;
        EXPECT_EQ(screenPixel(static_cast<s32>(x), 30), odd ? green : red);
        EXPECT_EQ(colourAt(x, 30), odd ? 0x07C1 : 0xF801);
    }
    EXPECT_EQ(screenPixel(10, 30)[0], 0);
    EXPECT_EQ(screenPixel(41, 30)[1], 0);
}

// A bilinear texture rectangle at two pixels per texel. The RDP takes each pixel's coordinates
// at its upper-left corner: pixel i of a row samples s = i / 2, so every second pixel shows a
// texel as it is and the ones between are even blends of two. The texture is 4 x 4 texels, black
// in its first row and column and white elsewhere.
TEST_F(RendererOnGL, MagnifiedFilteredTextureRectangleSamplesAtPixelCorners)
{
    const u32 ulx = 40, uly = 40;
    drawMagnifiedTexture(*r, ulx, uly);
    r->updateScreen();
    struct Probe
    {
        u32 i, j; // pixel in the rectangle
        int level;
    };
    const Probe probes[] = {
        {0, 2, 0},   // s 0: the black column
        {1, 2, 128}, // s 0.5: half way between black and white
        {2, 2, 255}, // s 1: white
        {2, 1, 128}, // t 0.5
        {2, 0, 0},   // t 0: the black row
        {5, 5, 255},
    };
    for (const Probe &p : probes)
    {
        SCOPED_TRACE("pixel " + std::to_string(p.i) + ", " + std::to_string(p.j));
        const std::vector<u8> px =
            screenPixel(static_cast<s32>(ulx + p.i), static_cast<s32>(uly + p.j));
        EXPECT_NEAR(px[0], p.level, 3);
        EXPECT_NEAR(px[2], p.level, 3);
    }
}

TEST_F(RendererOnGL, DepthReadBackFromTheGpuEqualsTheSoftwareDepth)
{
    // The GPU's depth buffer, copied back at the end of the task.
    g_scene = r.get();
    GBI.cmd[0x01] = depthSceneCommand;
    r->commands(0x3000, {{0x01000000u, 0}, {0xDF000000u, 0}});
    r->task(0x3000);
    config.frameBufferEmulation.copyDepthToRDRAM = Config::cdCopyFromVRam;
    r->processDList(); // a first frame makes the buffers: their depth buffer exists before its
                       // clear
    r->processDList(); // the task's clear fills the depth image with 0xFFFC, the copy then writes

    const u16 inside[3] = {depthAt(30, 30), depthAt(12, 80), depthAt(80, 12)};
    const u16 outside[2] = {depthAt(80, 80), depthAt(200, 200)};
    // The fragments' depth is the viewport's depth translation (z / w is 0): 511 / 1024.
    const u16 gpu = DepthBufferToRDRAM::_FloatToUInt16(gSP.viewport.vtrans[2]);
    for (u16 d : inside)
    {
        EXPECT_EQ(d, gpu);
    }
    for (u16 d : outside)
    {
        EXPECT_EQ(d, 0xFFFC) << "the cleared depth, far";
    }

    // The software depth renderer on the same scene gives the reference words.
    config.frameBufferEmulation.copyDepthToRDRAM = Config::cdSoftwareRender;
    r->processDList();
    const u16 software = depthAt(30, 30);
    // The table word of the viewport's depth translation (0x1FF / 0x400 of the range).
    const s32 fixedZ =
        static_cast<s32>(static_cast<f64>(gSP.viewport.vtrans[2] * 32767.0f) * 65536.0);
    EXPECT_EQ(software, depthBufferList().getZLUT()[fixedZ / 8192]);
    EXPECT_EQ(depthAt(80, 80), 0xFFFC) << "the clear colour beyond the hypotenuse";
    EXPECT_EQ(depthAt(12, 80), software);
    EXPECT_EQ(depthAt(80, 12), software);
    EXPECT_LE(std::abs(static_cast<int>(software) - static_cast<int>(gpu)), 4)
        << "the GPU's depth and the software raster's table index differ by their scales only";
}

// A display-list triangle whose corners lie at different depths: red at (40, 40) and green at
// (200, 40) with a w of 160, blue at (40, 200) with a w of 640, drawn in one cycle with the shade.
// The microcode hands the RDP shade planes in screen space, which it steps linearly along the
// lines: the colour at a pixel is the corners' weighted by where the pixel lies on the screen,
// not by their depth (perspective-correct weights gave the near corners' colours more).
void shadeSceneCommand(u32, u32)
{
    Renderer &r = *g_scene;
    gDPSetScissor(0, 0, 0, 320 * 4, 240 * 4);
    gDPSetColorImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour);
    gDPSetOtherMode(harness::kFill, 0);
    gDPSetFillColor(0x00010001u);
    gDPFillRectangle(0, 0, 319, 239);
    gDPSetOtherMode(harness::kOneCycle, 0);
    gDPSetCombine(0x00FFFFFF, 0xFFFFFF3E); // the shade
    // Clip x, y and w are the model's x, y and z.
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    harness::screenTransform(r, projection);
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH);
    // Screen (sx, sy) at w: model x = (sx - 160) w / 160, y = (120 - sy) w / 160.
    const struct
    {
        s16 sx, sy, w;
        u32 colour;
    } corners[3] = {
        {40, 40, 160, 0xFF0000FFu}, {200, 40, 160, 0x00FF00FFu}, {40, 200, 640, 0x0000FFFFu}};
    for (u32 i = 0; i < 3; ++i)
    {
        const auto &c = corners[i];
        r.w16(0x8000 + i * 16 + 0, static_cast<u16>((c.sx - 160) * c.w / 160));
        r.w16(0x8000 + i * 16 + 2, static_cast<u16>((120 - c.sy) * c.w / 160));
        r.w16(0x8000 + i * 16 + 4, static_cast<u16>(c.w));
        r.w32(0x8000 + i * 16 + 12, c.colour);
    }
    gSPVertex(0x8000, 3, 0);
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);
}

TEST_F(RendererOnGL, DisplayListTriangleShadeIsLinearOnTheScreen)
{
    g_scene = r.get();
    GBI.cmd[0x01] = shadeSceneCommand;
    r->commands(0x3000, {{0x01000000u, 0}, {0xDF000000u, 0}});
    r->task(0x3000);
    r->processDList();
    r->updateScreen();
    const Screen screen(320, 240);
    // At a pixel's centre (x + 0.5, y + 0.5) green weighs (x + 0.5 - 40) / 160, blue
    // (y + 0.5 - 40) / 160, red the rest.
    u32 misses = 0;
    for (const auto &[x, y] : {std::pair{80, 80}, {50, 150}, {150, 50}, {100, 60}, {45, 180}})
    {
        const double g = (x + 0.5 - 40) / 160, b = (y + 0.5 - 40) / 160, red = 1.0 - g - b;
        const auto level = [](double v) { return static_cast<u32>(std::lround(v * 255.0)); };
        const u32 want = (level(red) << 16) | (level(g) << 8) | level(b);
        const u32 got = screen.at(static_cast<u32>(x), static_cast<u32>(y));
        if (channelDistance(got, want) > 4 && ++misses <= 5)
        {
            ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << ", expected "
                          << want;
        }
    }
    EXPECT_EQ(misses, 0u);
}

// Frames that clear the depth image with a fill, as games do (the fill is a clear of the depth
// buffer where the shaders do not write depth, the option's default), the depth copied back from
// the GPU at the end of each.
class DepthClears : public RendererOnGL
{
protected:
    // Two frames of the depth scene with its triangle at model z: the triangle's depth word.
    u16 startScene(s16 z)
    {
        EnableFragmentDepthWrite = 0;
        startRenderer(320, 240);
        g_scene = r.get();
        g_sceneZ = z;
        GBI.cmd[0x01] = depthSceneCommand;
        r->commands(0x3000, {{0x01000000u, 0}, {0xDF000000u, 0}});
        r->task(0x3000);
        config.frameBufferEmulation.copyDepthToRDRAM = Config::cdCopyFromVRam;
        r->processDList(); // makes the buffers
        r->processDList();
        return depthAt(30, 30);
    }

    // The depth image cleared, and left the colour image; its RDRAM words overwritten.
    void clearDepthImage()
    {
        gDPSetColorImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kDepth);
        gDPSetOtherMode(harness::kFill, 0);
        gDPSetFillColor(DepthClearColor);
        gDPFillRectangle(0, 0, 319, 239);
        for (u32 i = 0; i < 320 * 240; ++i)
            r->w16(kDepth + i * 2, 0x1234);
    }
};

// The clear is made with the colour buffer drawn next bound: made on the depth image's own
// buffer, it would be a pass of the software rasteriser of its own. The draws after it see the
// cleared depth: a triangle behind the last frame's is drawn.
TEST_F(DepthClears, GoWithTheNextBuffersDraws)
{
    const u16 nearDepth = startScene(0);
    ASSERT_LT(nearDepth, 0xFFFC);
    g_sceneZ = 100;
    g_depthClears.clear();
    g_clear = ptrClear;
    ptrClear = recordingClear;
    r->processDList();
    ptrClear = g_clear;
    const FrameBuffer *colour = frameBufferList().findBuffer(kColour);
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(g_depthClears.size(), 1u) << "one clear of the depth a frame";
    EXPECT_EQ(g_depthClears[0], static_cast<u32>(colour->m_FBO))
        << "the clear is made on the colour buffer drawn after it";
    EXPECT_GT(depthAt(30, 30), nearDepth) << "the triangle behind the last frame's is drawn";
    EXPECT_EQ(depthAt(80, 80), 0xFFFC) << "the cleared depth beyond the triangle";
}

// A depth image cleared and read back before another buffer is drawn: the read sees the clear,
// made first through a framebuffer of the depth buffer's own, by the copy or before it; the
// buffer drawn into stays the depth image's.
TEST_F(DepthClears, AreSeenByAReadBeforeTheNextBuffer)
{
    for (const bool clearFirst : {false, true})
    {
        SCOPED_TRACE(clearFirst ? "the waiting clear done first" : "the copy does the clear");
        ASSERT_LT(startScene(0), 0xFFFC);
        clearDepthImage();
        const FrameBuffer *depthImage = frameBufferList().getCurrent();
        ASSERT_NE(depthImage, nullptr);
        ASSERT_EQ(gfxContext.drawBinding(), depthImage->m_FBO);
        if (clearFirst)
        {
            depthBufferList().clearPending();
            EXPECT_EQ(gfxContext.drawBinding(), depthImage->m_FBO);
        }
        ASSERT_TRUE(FrameBuffer_CopyDepthBuffer(kColour));
        EXPECT_EQ(depthAt(30, 30), 0xFFFC) << "the last frame's triangle is cleared";
        EXPECT_EQ(depthAt(200, 200), 0xFFFC);
    }
}

extern "C"
{
    void lum64ContextLost(void);
    void lum64ContextRestored(void);
}

namespace
{

struct DisplayCase
{
    const char *what;
    bool fbEmulation;
    bool viFirst; // the VI set up before the RDP draws
};

void PrintTo(const DisplayCase &c, std::ostream *os)
{
    *os << c.what;
}

class FrameDisplay : public RendererOnGL, public ::testing::WithParamInterface<DisplayCase>
{
};

// What the RDP drew reaches the screen at the VI's next update, with frame-buffer emulation on or
// off, and also when the program draws before it sets the VI up (the RDP test programs do). A new
// GL context (the frontend makes one when it toggles full screen) starts with a blank screen: the
// renderer shows the still picture again at the next update, though the program draws nothing
// more.
TEST_P(FrameDisplay, StillPictureReachesTheScreenAndSurvivesANewContext)
{
    const DisplayCase &c = GetParam();
    startRenderer(320, 240, c.fbEmulation, c.viFirst);
    drawRedSquare(*r);
    if (!c.viFirst)
    {
        r->vi320x240(kColour);
    }
    // The frontend shows only frames handed to it: the update must swap.
    const u32 swaps = DisplayWindow::get().getBuffersSwapCount();
    r->updateScreen();
    EXPECT_GT(DisplayWindow::get().getBuffersSwapCount(), swaps) << "no frame handed over";
    // Red and black within 8 of 255 per channel; what the screen showed is kept in the failure.
    const auto looks = [&](s32 x, s32 y, u32 want)
    {
        const std::vector<u8> p = screenPixel(x, y);
        const u32 got = (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2];
        EXPECT_LE(channelDistance(got, want), 8)
            << x << ", " << y << ": " << std::hex << got << " for " << want;
    };
    looks(30, 30, 0xFF0000);
    looks(100, 100, 0x000000);

    for (int toggle = 0; toggle < 2; ++toggle)
    {
        SCOPED_TRACE("after new context " + std::to_string(toggle + 1));
        lum64ContextLost();
        lum64ContextRestored();
        gfxContext.bindFramebuffer(graphics::bufferTarget::DRAW_FRAMEBUFFER,
                                   graphics::ObjectHandle::defaultFramebuffer);
        gfxContext.clearColorBuffer(0.0f, 0.0f, 1.0f, 1.0f); // the new screen, blue until drawn
        const u32 before = DisplayWindow::get().getBuffersSwapCount();
        r->updateScreen();
        r->updateScreen();
        EXPECT_GT(DisplayWindow::get().getBuffersSwapCount(), before) << "no frame handed over";
        looks(30, 30, 0xFF0000);
        looks(100, 100, 0x000000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FrameDisplay,
    ::testing::Values(DisplayCase{"emulated_buffers", true, true},
                      DisplayCase{"emulated_buffers_drawn_before_the_VI", true, false},
                      DisplayCase{"no_buffer_emulation", false, true},
                      DisplayCase{"no_buffer_emulation_drawn_before_the_VI", false, false}),
    [](const ::testing::TestParamInfo<DisplayCase> &info) { return std::string(info.param.what); });

} // namespace

namespace
{

// A 640 x 480 32-bit frame buffer that the CPU wrote, shown by an interlaced VI mode whose lines
// are two buffer rows apart (Y scale 2.0): the whole frame, both fields, reaches a 640 x 480 screen
// one row to a line, so every row keeps its own colour.
class InterlacedFrame : public RendererOnGL, public ::testing::WithParamInterface<bool>
{
protected:
    InterlacedFrame() : RendererOnGL(640, 480) {}
};

// A 640 x 480 32-bit frame buffer that the CPU wrote, shown by an interlaced VI mode whose lines
// are two buffer rows apart (Y scale 2.0), as the CPU test programs set it: the whole frame, both
// fields, reaches a 640 x 480 screen one row to a line and from the top, whichever field the VI
// is on, with the overscan buffer (the option's default) or without.
TEST_P(InterlacedFrame, ShowsBothFieldsRowForRow)
{
    EnableOverscan = GetParam() ? 1 : 0;
    startRenderer(640, 480, true, false);
    EnableOverscan = 0;
    const u32 origin = 0x100000;
    // Rows alternate red and green; columns alternate with blue on the rows whose number is a
    // multiple of 4, so both directions must be one for one.
    const auto colour = [](u32 x, u32 y)
    {
        if ((y & 3) == 0 && (x & 1) != 0)
        {
            return 0x0000FFu;
        }
        return (y & 1) == 0 ? 0xFF0000u : 0x00FF00u;
    };
    for (u32 y = 0; y < 480; ++y)
    {
        for (u32 x = 0; x < 640; ++x)
        {
            r->w32(origin + (y * 640 + x) * 4, (colour(x, y) << 8) | 0xFF);
        }
    }
    r->reg(Renderer::VI_STATUS) = 0x00000243; // 32-bit, interlaced, resampling
    r->reg(Renderer::VI_ORIGIN) = origin;
    r->reg(Renderer::VI_WIDTH) = 640;
    r->reg(Renderer::VI_V_SYNC) = 0x20D;
    r->reg(Renderer::VI_H_START) = (0x06C << 16) | 0x2EC;
    r->reg(Renderer::VI_V_START) = (0x025 << 16) | 0x1FF;
    r->reg(Renderer::VI_X_SCALE) = 0x400;
    r->reg(Renderer::VI_Y_SCALE) = 0x800;
    for (u32 frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        r->reg(Renderer::VI_V_CURRENT_LINE) = frame & 1; // the field
        r->updateScreen();
        const Screen screen(640, 480);
        u32 misses = 0;
        for (u32 y = 40; y < 440; ++y)
        {
            for (u32 x = 100; x < 540; ++x)
            {
                const u32 got = screen.at(x, y);
                if (channelDistance(got, colour(x, y)) > 8 && ++misses <= 4)
                {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got
                                  << ", expected " << colour(x, y);
                }
            }
        }
        EXPECT_EQ(misses, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Display, InterlacedFrame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info)
                         { return std::string(info.param ? "overscan_buffer" : "direct"); });

} // namespace

namespace
{

// A 320 x 240 16-bit frame buffer that the CPU wrote, in the standard NTSC mode (H_START
// 0x6C..0x2EC at X scale 0.5, V_START 0x25..0x1FF at Y scale 1): the frame display shows buffer
// pixel (x, y) on screen pixel (x, y), every column and each of the 237 active lines one for one
// from the top, the 3 rows below black; at twice the size each in a 2 x 2 block. (The picture was a
// little narrower than the buffer, its first columns and last ones black, one-pixel edges a pixel
// off.) The screen held another colour before: the rows the picture leaves are cleared, not kept.
// So it is in an output held top row first, where the copy and the black around it are blits.
uint32_t answerTopFirst(void)
{
    return 1;
}

class StandardModeGeometry : public RendererOnGL,
                             public ::testing::WithParamInterface<std::tuple<unsigned, bool>>
{
protected:
    StandardModeGeometry()
        : RendererOnGL(320 * std::get<0>(GetParam()), 240 * std::get<0>(GetParam()))
    {
    }
    // The renderer's host (the glue's, as the renderer started with it), answering that the
    // output holds its top row first when the case says so.
    void chooseOutputOrder()
    {
        m_previous = &renderer_host_get();
        m_host = renderer_host_get();
        if (std::get<1>(GetParam()))
        {
            m_host.output_top_first = answerTopFirst;
        }
        renderer_set_host(&m_host);
    }
    void TearDown() override
    {
        if (m_previous != nullptr)
        {
            renderer_set_host(m_previous);
        }
        RendererOnGL::TearDown();
    }

private:
    const renderer_host *m_previous = nullptr;
    renderer_host m_host{};
};

TEST_P(StandardModeGeometry, EveryBufferPixelOnItsOwnScreenPixel)
{
    const unsigned scale = std::get<0>(GetParam());
    chooseOutputOrder();
    // Red on odd columns, blue on columns 2 and 3 of every 4, green on odd lines: a shift or a
    // stretch of a pixel anywhere changes a channel.
    const auto colour = [](u32 x, u32 y)
    {
        return ((x & 1) != 0 ? 0xFF0000u : 0u) | ((y & 1) != 0 ? 0x00FF00u : 0u) |
               ((x & 2) != 0 ? 0x0000FFu : 0u);
    };
    for (u32 y = 0; y < 240; ++y)
    {
        for (u32 x = 0; x < 320; ++x)
        {
            const u32 c = colour(x, y);
            const u16 p =
                static_cast<u16>(((c >> 16) != 0 ? 0xF800 : 0) | ((c & 0xFF00) != 0 ? 0x07C0 : 0) |
                                 ((c & 0xFF) != 0 ? 0x003E : 0) | 1);
            r->w16(kColour + (y * 320 + x) * 2, p);
        }
    }
    gfxContext.bindFramebuffer(graphics::bufferTarget::DRAW_FRAMEBUFFER,
                               graphics::ObjectHandle::defaultFramebuffer);
    gfxContext.clearColorBuffer(1.0f, 1.0f, 1.0f, 1.0f);
    r->updateScreen();
    r->updateScreen();
    const Screen screen(320 * scale, 240 * scale);
    u32 misses = 0;
    for (u32 y = 0; y < 240 * scale; ++y)
    {
        for (u32 x = 0; x < 320 * scale; ++x)
        {
            const u32 line = y / scale;
            const u32 want = line < 237 ? colour(x / scale, line) : 0u;
            const u32 got = screen.at(x, y);
            if (channelDistance(got, want) > 8 && ++misses <= 6)
            {
                ADD_FAILURE() << "screen pixel " << x << ", " << y << ": " << std::hex << got
                              << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(misses, 0u);

    // Both reads of the screen give its rows bottom first, whichever order the output holds them
    // in: three bytes a pixel, red first (the second read) or blue first (the first).
    std::vector<u8> rgb(size_t(320 * scale) * 240 * scale * 3);
    int w2 = 0, h2 = 0;
    DisplayWindow::get().readScreen2(rgb.data(), &w2, &h2, 0);
    void *bgr = nullptr;
    long w1 = 0, h1 = 0;
    DisplayWindow::get().readScreen(&bgr, &w1, &h1);
    ASSERT_EQ(w2, int(320 * scale));
    ASSERT_EQ(h2, int(240 * scale));
    ASSERT_NE(bgr, nullptr);
    ASSERT_EQ(w1, long(w2));
    ASSERT_EQ(h1, long(h2));
    misses = 0;
    for (u32 y = 0; y < 240 * scale; ++y)
    {
        for (u32 x = 0; x < 320 * scale; ++x)
        {
            const size_t at = (size_t(240 * scale - 1 - y) * 320 * scale + x) * 3;
            const u8 *q = static_cast<const u8 *>(bgr) + at;
            const u32 second = (u32(rgb[at]) << 16) | (u32(rgb[at + 1]) << 8) | rgb[at + 2];
            const u32 first = (u32(q[2]) << 16) | (u32(q[1]) << 8) | q[0];
            if ((second != screen.at(x, y) || first != screen.at(x, y)) && ++misses <= 6)
            {
                ADD_FAILURE() << "read pixel " << x << ", " << y << ": " << std::hex << second
                              << " and " << first << ", on the screen " << screen.at(x, y);
            }
        }
    }
    std::free(bgr);
    EXPECT_EQ(misses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Display, StandardModeGeometry,
                         ::testing::Combine(::testing::Values(1u, 2u), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<unsigned, bool>> &info)
                         {
                             return "x" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_top_row_first" : "");
                         });

// A frame buffer the CPU wrote shows the values the VI gives its pixels: a 16-bit pixel's 5-bit
// channels widened by repeating their top bits, (c << 3) | (c >> 2), so that 31 is 255; a 32-bit
// pixel's bytes as they are. Column x holds the channel values x, x + 1 and x + 2 (16-bit) or
// three bytes of no pattern (32-bit), each shown on its own screen pixel.
class CpuPictureColours : public RendererOnGL, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CpuPictureColours, AreTheVisValues)
{
    const bool is32 = GetParam();
    const auto pixel = [&](u32 x, u32 y) -> u32 // 0xRRGGBB
    {
        if (is32)
        {
            return ((x * 2654435761u + y * 40503u) >> 8) & 0xFFFFFF;
        }
        const auto widen = [](u32 c) { return (c << 3) | (c >> 2); };
        const u32 c = x + y;
        return (widen(c & 31) << 16) | (widen((c + 1) & 31) << 8) | widen((c + 2) & 31);
    };
    for (u32 y = 0; y < 240; ++y)
    {
        for (u32 x = 0; x < 320; ++x)
        {
            const u32 c = x + y;
            if (is32)
            {
                r->w32(kColour + (y * 320 + x) * 4, (pixel(x, y) << 8) | 0xFF);
            }
            else
            {
                r->w16(kColour + (y * 320 + x) * 2,
                       static_cast<u16>(((c & 31) << 11) | (((c + 1) & 31) << 6) |
                                        (((c + 2) & 31) << 1) | 1));
            }
        }
    }
    if (is32)
    {
        r->reg(Renderer::VI_STATUS) = 0x00003203;
    }
    r->updateScreen();
    r->updateScreen();
    EXPECT_EQ(screenMisses(Screen(320, 240), 0, 0, 320, 237, pixel, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Display, CpuPictureColours, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info)
                         { return std::string(info.param ? "bits32" : "bits16"); });

// Pixels the CPU wrote over a picture the RDP drew join it at the VI's next update, each on its
// own block of screen pixels at the buffer's scale, and the RDP's pixels around them stay: at
// whole scales, where the copy from RDRAM is a plain copy, and with the mode the game left
// comparing alpha or not (only the transparent texels of the upload may be dropped).
class CpuWritesOverRdp : public RendererOnGL, public ::testing::WithParamInterface<unsigned>
{
protected:
    CpuWritesOverRdp() : RendererOnGL(320 * GetParam(), 240 * GetParam()) {}
};

TEST_P(CpuWritesOverRdp, JoinTheDrawnPictureOnTheirOwnPixels)
{
    const unsigned scale = GetParam();
    // Red on every 7th column of every 5th line: both halves of the RDRAM words, and runs of
    // green between them.
    const auto written = [](u32 x, u32 y) { return x % 7 == 3 && y % 5 == 1; };
    for (const bool alphaCompare : {false, true})
    {
        SCOPED_TRACE(alphaCompare ? "alpha compare on" : "alpha compare off");
        startRenderer(320 * scale, 240 * scale);
        r->rdpList(0x300000,
                   {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
                    rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(harness::kFill, 0),
                    rdp::setFillColor(0x07C107C1u), rdp::fillRect(0, 0, 319, 239),
                    rdp::setOtherMode(harness::kCopy, alphaCompare ? 1u : 0u), rdp::fullSync()});
        r->updateScreen();
        for (u32 y = 0; y < 240; ++y)
        {
            for (u32 x = 0; x < 320; ++x)
            {
                if (written(x, y))
                {
                    r->w16(kColour + (y * 320 + x) * 2, 0xF801);
                }
            }
        }
        r->updateScreen();
        const auto want = [&](u32 x, u32 y) -> u32
        {
            const u32 line = y / scale;
            if (line >= 237)
            {
                return 0;
            }
            return written(x / scale, line) ? 0xFF0000u : 0x00FF00u;
        };
        EXPECT_EQ(
            screenMisses(Screen(320 * scale, 240 * scale), 0, 0, 320 * scale, 240 * scale, want, 0),
            0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Display, CpuWritesOverRdp, ::testing::Values(1u, 2u, 3u),
                         [](const ::testing::TestParamInfo<unsigned> &info)
                         { return "x" + std::to_string(info.param); });

// A fill of one colour is set as a clear of the pixels its rectangle covers: it must give the
// picture that drawing the same rectangle gives, in the same order among the draws around it and
// within the scissor, at whole and at fractional scales (where edges can pass through pixel
// centres). The reference draws it as a one-cycle rectangle of the primitive colour, which covers
// the pixels a fill to lrx, lry covers when it ends at lrx + 1, lry + 1. The parameter is the
// scale in halves.
class FillAsClear : public RendererOnGL, public ::testing::WithParamInterface<unsigned>
{
protected:
    FillAsClear() : RendererOnGL(160 * GetParam(), 120 * GetParam()) {}

    std::vector<u32> picture(bool fillMode)
    {
        const auto primRect = [](u32 colour, u32 ulx, u32 uly, u32 lrx, u32 lry)
        {
            return std::vector<std::pair<u32, u32>>{rdp::setOtherMode(harness::kOneCycle, 0),
                                                    rdp::setCombine(0x00FFFFFFFFFDF6FBull),
                                                    {0xFA000000u, colour},
                                                    rdp::fillRect(ulx, uly, lrx, lry)};
        };
        std::vector<std::pair<u32, u32>> list = {
            rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, kColour),
            rdp::setScissor(0, 0, 320, 240)};
        const auto add = [&](const std::vector<std::pair<u32, u32>> &more)
        { list.insert(list.end(), more.begin(), more.end()); };
        // Red from ulx, uly to lrx, lry as a fill, or drawn to one pixel further.
        const auto red = [&](u32 ulx, u32 uly, u32 lrx, u32 lry)
        {
            if (fillMode)
                add({rdp::setOtherMode(harness::kFill, 0), rdp::setFillColor(0xF801F801u),
                     rdp::fillRect(ulx, uly, lrx, lry)});
            else
                add(primRect(0xFF0000FFu, ulx, uly, lrx + 1, lry + 1));
        };
        add(primRect(0x0000FFFFu, 5, 5, 300, 220)); // blue under the fill
        add({rdp::setScissor(21, 17, 203, 151)});
        red(11, 9, 250, 180);
        add({rdp::setScissor(0, 0, 320, 240)});
        // A fill that ends on an odd pixel, unscissored, and a green draw over part of it.
        red(240, 190, 262, 203);
        add(primRect(0x00FF00FFu, 100, 100, 245, 195));
        add({rdp::fullSync()});
        r->rdpList(0x300000, list);
        r->updateScreen();
        const Screen screen(160 * GetParam(), 120 * GetParam());
        std::vector<u32> px;
        for (u32 y = 0; y < screen.height(); ++y)
            for (u32 x = 0; x < screen.width(); ++x)
                px.push_back(screen.at(x, y));
        return px;
    }
};

TEST_P(FillAsClear, GivesThePictureOfTheDrawnRectangle)
{
    const std::vector<u32> drawn = picture(false);
    startRenderer(160 * GetParam(), 120 * GetParam());
    const std::vector<u32> filled = picture(true);
    ASSERT_EQ(filled.size(), drawn.size());
    const u32 w = 160 * GetParam(), half = GetParam();
    // The picture holds what the list draws: red in the scissored fill, blue outside it, green
    // over both.
    EXPECT_EQ(drawn[(30 * half / 2) * w + 30 * half / 2], 0xFF0000u);
    EXPECT_EQ(drawn[(30 * half / 2) * w + 220 * half / 2], 0x0000FFu);
    EXPECT_EQ(drawn[(120 * half / 2) * w + 120 * half / 2], 0x00FF00u);
    u32 misses = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        if (filled[i] != drawn[i] && ++misses <= 6)
        {
            ADD_FAILURE() << "screen pixel " << i % w << ", " << i / w << ": " << std::hex
                          << filled[i] << ", drawn " << drawn[i];
        }
    }
    EXPECT_EQ(misses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Display, FillAsClear, ::testing::Values(2u, 3u, 4u),
                         [](const ::testing::TestParamInfo<unsigned> &info)
                         { return "halves" + std::to_string(info.param); });

} // namespace
