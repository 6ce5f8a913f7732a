// Depth buffers: the conversion table, host depth to N64 depth, and software depth rendering
// into RDRAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "DisplayWindow.h"
#include "GBI.h"
#include "RSP.h"
#include "SoftwareRender.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"
#include "renderer_harness.h"

using harness::Renderer;

TEST(DepthTable, EntriesFollowExponentAndMantissa)
{
    const u16 *lut = depthBufferList().getZLUT();
    EXPECT_EQ(lut[0], 0);
    EXPECT_EQ(lut[0x3FFFF], 0xFFFC);
    EXPECT_EQ(lut[0x1FFFF], 0x1FFC);
    EXPECT_EQ(lut[0x20000], 0x2000);
}

// The table and the software depth render, which computes the word where others read the
// table, both follow the console's rule, here counted bit by bit: the exponent's steps and the
// saturated top included.
TEST(DepthTable, ComputedWordEqualsEveryEntry)
{
    const auto reference = [](u32 i)
    {
        u32 e = 0;
        for (u32 bit = 17; bit >= 11 && ((i >> bit) & 1) != 0; --bit)
        {
            ++e;
        }
        const u32 shift = 6 - std::min<u32>(e, 6);
        return static_cast<u16>(((e << 11) | ((i >> shift) & 0x7FF)) << 2);
    };
    const u16 *lut = depthBufferList().getZLUT();
    u32 differ = 0, first = 0;
    for (u32 i = 0; i < 0x40000; ++i)
    {
        if ((depthTableWord(i) != reference(i) || lut[i] != reference(i)) && differ++ == 0)
        {
            first = i;
        }
    }
    EXPECT_EQ(differ, 0u) << "first at " << first << ": " << depthTableWord(first) << " and "
                          << lut[first] << " against " << reference(first);
}

TEST(DepthTable, HostDepthBecomesTheN64Word)
{
    EXPECT_EQ(DepthBufferToRDRAM::_FloatToUInt16(0.5f), 0x2000);
    EXPECT_EQ(DepthBufferToRDRAM::_FloatToUInt16(1.0f), 0xFFFC);
    EXPECT_EQ(DepthBufferToRDRAM::_FloatToUInt16(3.0f), 0xFFFC);
    EXPECT_EQ(DepthBufferToRDRAM::_FloatToUInt16(-0.1f), 0);
    EXPECT_EQ(DepthBufferToRDRAM::_FloatToUInt16(std::numeric_limits<f32>::quiet_NaN()), 0);
}

namespace
{

void writeVertex(Renderer &r, u32 address, s16 x, s16 y, s16 z)
{
    r.w16(address + 0, static_cast<u16>(x));
    r.w16(address + 2, static_cast<u16>(y));
    r.w16(address + 4, static_cast<u16>(z));
}

const u32 kDepth = 0x200000;

// A scene whose model x and y are screen pixels, with a 320-wide depth image cleared to 0xFFFF.
void depthScene(Renderer &r)
{
    VI.width = 320;
    config.frameBufferEmulation.copyDepthToRDRAM = Config::cdSoftwareRender;
    gDPSetColorImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000);
    gDPSetDepthImage(kDepth);
    ASSERT_NE(depthBufferList().getCurrent(), nullptr);
    gDPSetScissor(0, 0, 0, 320 * 4, 240 * 4);
    gDPSetOtherMode(0, 0x20); // depth update
    for (u32 i = 0; i < 320 * 240; ++i)
    {
        r.w16(kDepth + i * 2, 0xFFFF);
    }
    harness::screenTransform(r, harness::kScreenPixels);
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH);
}

u16 depthAt(Renderer &r, u32 x, u32 y)
{
    return r.r16(kDepth + (y * 320 + x) * 2);
}

} // namespace

TEST(SoftwareDepth, TrianglesWriteTheNearerTableWordIntoRdram)
{
    Renderer r;
    depthScene(r);
    writeVertex(r, 0x8000, 10, 10, 0);
    writeVertex(r, 0x8010, 50, 10, 0);
    writeVertex(r, 0x8020, 10, 50, 0);
    gSPVertex(0x8000, 3, 0);
    r.w16(kDepth + (25 * 320 + 25) * 2, 0x0004); // already nearer
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);

    const f32 Z = gSP.viewport.vtrans[2] * 32767.0f;
    const s32 fixedZ = static_cast<s32>(static_cast<f64>(Z) * 65536.0);
    const u16 expected = depthBufferList().getZLUT()[fixedZ / 8192];
    EXPECT_EQ(depthAt(r, 20, 20), expected);
    EXPECT_EQ(depthAt(r, 11, 48), expected);
    EXPECT_EQ(depthAt(r, 25, 25), 0x0004) << "a nearer stored value stays";
    EXPECT_EQ(depthAt(r, 60, 60), 0xFFFF) << "outside the triangle";
    EXPECT_EQ(depthAt(r, 45, 45), 0xFFFF) << "beyond the hypotenuse";
    EXPECT_EQ(depthAt(r, 5, 20), 0xFFFF);
    EXPECT_EQ(depthAt(r, 20, 70), 0xFFFF)
        << "below the triangle: its edges end at the lowest vertex";
}

// A wide line is drawn as a strip of two screen-space triangles: both reach the depth image, in
// each cull mode (the geometry mode culls the display list's triangles, not a line's).
TEST(SoftwareDepth, WideLinesWriteTheirWholeQuad)
{
    G_CULL_FRONT = 0x00000200;
    G_CULL_BACK = 0x00000400;
    for (const u32 cull : {0u, 0x00000200u, 0x00000400u})
    {
        SCOPED_TRACE(testing::Message() << "cull " << cull);
        Renderer r;
        r.vi320x240(0x100000);
        VI_UpdateSize();
        DisplayWindow::get().updateScale();
        depthScene(r);
        gSP.geometryMode |= cull;
        // From (40, 100) to (200, 100), 6.5 pixels wide.
        writeVertex(r, 0x8000, 40, 100, 0);
        writeVertex(r, 0x8010, 200, 100, 0);
        gSPVertex(0x8000, 2, 0);
        gSPLineW3D(0, 1, 10, 0);
        for (const auto &[x, y] : {std::pair{50u, 98u}, std::pair{50u, 102u}, std::pair{190u, 98u},
                                   std::pair{190u, 102u}})
        {
            EXPECT_NE(depthAt(r, x, y), 0xFFFF) << x << ", " << y;
        }
        EXPECT_EQ(depthAt(r, 120, 106), 0xFFFF) << "below the line";
        EXPECT_EQ(depthAt(r, 210, 100), 0xFFFF) << "beyond its end";
    }
}

TEST(SoftwareDepth, FarDepthsUseTheLastTableEntry)
{
    Renderer r;
    depthScene(r);
    writeVertex(r, 0x8000, 100, 100, 32000);
    writeVertex(r, 0x8010, 140, 100, 32000);
    writeVertex(r, 0x8020, 100, 140, 32000);
    gSPVertex(0x8000, 3, 0);
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);
    EXPECT_EQ(depthAt(r, 110, 110), 0xFFFC);
}

TEST(SoftwareDepth, DepthWritesStayInsideRdram)
{
    Renderer r;
    depthScene(r);
    // A depth image at the very end of RDRAM: rows below it would lie beyond the memory.
    gDPSetDepthImage(0x7FF000);
    gDPSetOtherMode(0, 0x20);
    for (u32 a = 0x7FF000; a < 0x800000; a += 2)
    {
        r.w16(a, 0xFFFF);
    }
    writeVertex(r, 0x8000, 0, 0, 0);
    writeVertex(r, 0x8010, 300, 0, 0);
    writeVertex(r, 0x8020, 0, 230, 0);
    gSPVertex(0x8000, 3, 0);
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);
    EXPECT_LT(r.r16(0x7FF000 + 2 * 2), 0xFFFFu) << "the rows inside RDRAM are written";
    EXPECT_LT(r.r16(0x7FFFFC), 0xFFFFu) << "down to the end of RDRAM";
}

namespace
{

// The six corners of a span's quad as renderTriangles takes them (the primitives' screen pixels).
std::vector<SPVertex> quadOf(const DepthSpan &s)
{
    const f32 xs[4] = {s.x0, s.x1, s.x0, s.x1}, ys[4] = {s.y0, s.y0, s.y1, s.y1};
    std::vector<SPVertex> out;
    for (u32 i : {0u, 1u, 2u, 1u, 3u, 2u})
    {
        SPVertex v{};
        v.x = xs[i];
        v.y = ys[i];
        v.z = s.z[i];
        v.w = 1.0f;
        v.modify = MODIFY_ALL;
        out.push_back(v);
    }
    return out;
}

std::vector<u16> depthImage(Renderer &r)
{
    std::vector<u16> image(320 * 240);
    for (u32 i = 0; i < image.size(); ++i)
    {
        image[i] = r.r16(kDepth + i * 2);
    }
    return image;
}

} // namespace

// The depth render's own path for the edge walk's spans writes the words and answers the largest
// y that drawing each span's quad as two screen-space triangles gives: spans on a row's start, the
// further sample rows of a line, spans cut by the scissor, and spans of other shapes. The spans are
// an RDP triangle's, which the RSP's geometry mode never culls: they draw in each cull mode.
TEST(SoftwareDepth, SpansDrawAsTheirQuads)
{
    const f32 third = 1.0f / 3.0f;
    const DepthSpan spans[] = {
        {10.0f, 60.0f, 20.0f, 20.5f, {0.2f, 0.6f, 0.25f, 0.65f}}, // first of two sample rows
        {10.0f, 60.0f, 20.5f, 21.0f, {0.2f, 0.6f, 0.25f, 0.65f}}, // second: no row starts in it
        {5.5f, 7.25f, 30.0f, 30.0f + third, {0.9f, 0.1f, 0.5f, 0.5f}},
        {5.5f, 7.25f, 30.0f + third, 30.0f + 2 * third, {0.9f, 0.1f, 0.5f, 0.5f}},
        {5.5f, 7.25f, 30.0f + 2 * third, 31.0f, {0.9f, 0.1f, 0.5f, 0.5f}},
        {0.0f, 1.0f, 40.0f, 41.0f, {0.3f, 0.3f, 0.3f, 0.3f}},       // one pixel at one sample
        {-20.0f, 15.0f, 50.0f, 50.5f, {0.4f, 0.1f, 0.4f, 0.1f}},    // left of the scissor
        {300.0f, 330.5f, 60.0f, 60.5f, {0.1f, 0.7f, 0.1f, 0.7f}},   // past its right edge
        {100.0f, 200.0f, 239.5f, 240.0f, {0.5f, 0.5f, 0.5f, 0.5f}}, // its last line
        {100.0f, 200.0f, 240.0f, 240.5f, {0.0f, 0.0f, 0.0f, 0.0f}}, // below it
        {50.0f, 90.0f, 70.0f, 70.5f, {-0.5f, 1.5f, -0.5f, 1.5f}},   // depth beyond the range
        {50.0f, 90.0f, 80.25f, 83.75f, {0.6f, 0.2f, 0.8f, 0.1f}},   // other shapes: rows below
        {90.0f, 50.0f, 90.0f, 92.0f, {0.6f, 0.2f, 0.8f, 0.1f}},     // a start that is not a
        {50.0f, 90.0f, 102.0f, 100.0f, {0.6f, 0.2f, 0.8f, 0.1f}},   // row's, or running left
        {90.0f, 50.0f, 112.0f, 110.0f, {0.6f, 0.2f, 0.8f, 0.1f}},   // or up
        {120.0f, 121.0f, 5.0f, 45.0f, {0.7f, 0.0f, 0.3f, 0.9f}},
        {30.0f, 70.0f, 130.25f, 131.5f, {0.2f, 0.4f, 0.6f, 0.8f}}, // one row, not at the start
        {70.0f, 30.0f, 140.0f, 140.5f, {0.2f, 0.4f, 0.6f, 0.8f}},
    };
    G_CULL_FRONT = 0x00000200;
    G_CULL_BACK = 0x00000400;
    for (const u32 cull : {0u, 0x00000200u, 0x00000400u, 0x00000600u})
    {
        for (const bool lle : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "cull " << cull << (lle ? " (RDP)" : ""));
            std::vector<u16> asQuads, asSpans;
            std::vector<f32> quadsY, spansY;
            for (const bool own : {false, true})
            {
                Renderer r;
                depthScene(r);
                gDPSetScissor(0, 0, 0, 320 * 4 - 2, 240 * 4); // right edge at 319.5
                gSP.geometryMode = (gSP.geometryMode & ~G_CULL_BOTH) | cull;
                RSP.LLE = lle;
                for (const DepthSpan &s : spans)
                {
                    const std::vector<SPVertex> quad = quadOf(s);
                    (own ? spansY : quadsY)
                        .push_back(own ? renderDepthSpans(&s, 1)
                                       : renderTriangles(quad.data(), nullptr, 6, false));
                }
                (own ? asSpans : asQuads) = depthImage(r);
                RSP.LLE = false;
            }
            EXPECT_EQ(spansY, quadsY) << "each span's largest y";
            u32 written = 0, differ = 0;
            for (size_t i = 0; i < asQuads.size(); ++i)
            {
                written += asQuads[i] != 0xFFFF ? 1 : 0;
                differ += asQuads[i] != asSpans[i] ? 1 : 0;
            }
            EXPECT_EQ(differ, 0u);
            EXPECT_GT(written, 200u) << "the spans draw";
        }
    }
}
