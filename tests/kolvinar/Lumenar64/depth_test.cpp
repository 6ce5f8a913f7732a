// Depth buffers: the conversion table, host depth to N64 depth, and software depth rendering
// into RDRAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "BufferCopy.h"
#include "Config.h"
#include "DepthBuffer.h"
#include "GBI.h"
#include "RSP.h"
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

void writeMatrix(Renderer &r, u32 address, const f32 m[4][4])
{
    for (u32 i = 0; i < 16; ++i)
    {
        const s32 fixed = static_cast<s32>(std::lround(m[i / 4][i % 4] * 65536.0f));
        r.w16(address + i * 2, static_cast<u16>(static_cast<u32>(fixed) >> 16));
        r.w16(address + 32 + i * 2, static_cast<u16>(fixed & 0xFFFF));
    }
}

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
    G_MTX_PROJECTION = 0x04;
    G_MTX_LOAD = 0x02;
    G_SHADING_SMOOTH = 0x00200000;
    G_CULL_BOTH = 0x00000600;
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
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {-160, 120, 0, 160}};
    writeMatrix(r, 0x1000, identity);
    writeMatrix(r, 0x1040, projection);
    gSPMatrix(0x1040, static_cast<u8>(G_MTX_PROJECTION | G_MTX_LOAD));
    gSPMatrix(0x1000, static_cast<u8>(G_MTX_LOAD));
    const s16 vp[8] = {160 * 4, 160 * 4, 0x1FF, 0, 160 * 4, 120 * 4, 0x1FF, 0};
    for (u32 i = 0; i < 8; ++i)
    {
        r.w16(0x1100 + i * 2, static_cast<u16>(vp[i]));
    }
    gSPViewport(0x1100);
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
