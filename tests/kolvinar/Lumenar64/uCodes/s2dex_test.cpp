// S2DEX and S2DEX2: sprites, rectangles with and without the object matrix, texture-load
// descriptors, selected display lists and backgrounds in one piece and in strips.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Config.h"
#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "uCodes/S2DEX.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Machine;

namespace
{

const u32 kList = 0x1000;
const u32 kObject = 0x10000;
const u32 kImage = 0x300000;

struct Sprite
{
    s16 objX = 0;
    u16 scaleW = 1024, imageW = 32 * 32;
    s16 objY = 0;
    u16 scaleH = 1024, imageH = 32 * 32;
    u16 stride = 8, adrs = 0;
    u8 fmt = G_IM_FMT_RGBA, siz = G_IM_SIZ_16b, pal = 0, flags = 0;
};

void writeSprite(Machine &m, u32 a, const Sprite &s)
{
    m.w16(a + 0, static_cast<u16>(s.objX));
    m.w16(a + 2, s.scaleW);
    m.w16(a + 4, s.imageW);
    m.w16(a + 6, 0);
    m.w16(a + 8, static_cast<u16>(s.objY));
    m.w16(a + 10, s.scaleH);
    m.w16(a + 12, s.imageH);
    m.w16(a + 14, 0);
    m.w16(a + 16, s.stride);
    m.w16(a + 18, s.adrs);
    m.w8(a + 20, s.fmt);
    m.w8(a + 21, s.siz);
    m.w8(a + 22, s.pal);
    m.w8(a + 23, s.flags);
}

struct Background
{
    u16 imageX = 0, imageW = 64 * 4;
    s16 frameX = 0;
    u16 frameW = 64 * 4, imageY = 0, imageH = 64 * 4;
    s16 frameY = 0;
    u16 frameH = 64 * 4;
    u32 imagePtr = kImage;
    u16 imageLoad = 0xFFF4;
    u8 fmt = G_IM_FMT_RGBA, siz = G_IM_SIZ_16b;
    u16 pal = 0, flip = 0;
    // Copy mode: TMEM layout of the loads (here 32 lines of 64 texels per load). One-cycle mode
    // reads the same bytes as scaleW, scaleH and imageYorig.
    u16 tmemW = 16, tmemH = 32 * 4, tmemLoadSH = 0, tmemLoadTH = 31, tmemSizeW = 16,
        tmemSize = 32 * 128;
};

void writeBackground(Machine &m, u32 a, const Background &b)
{
    const u16 h[] = {b.imageX, b.imageW, static_cast<u16>(b.frameX), b.frameW,
                     b.imageY, b.imageH, static_cast<u16>(b.frameY), b.frameH};
    for (u32 i = 0; i < 8; ++i)
    {
        m.w16(a + 2 * i, h[i]);
    }
    m.w32(a + 16, b.imagePtr);
    m.w16(a + 20, b.imageLoad);
    m.w8(a + 22, b.fmt);
    m.w8(a + 23, b.siz);
    m.w16(a + 24, b.pal);
    m.w16(a + 26, b.flip);
    const u16 t[] = {b.tmemW, b.tmemH, b.tmemLoadSH, b.tmemLoadTH, b.tmemSizeW, b.tmemSize};
    for (u32 i = 0; i < 6; ++i)
    {
        m.w16(a + 28 + 2 * i, t[i]);
    }
}

void runS2DEX(Machine &m, std::vector<Command> body,
              const std::string &text = ucode::gfxText("S2DEX", "1.07"))
{
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), body.begin(), body.end());
    l.push_back({0xB8000000u, 0});
    m.commands(kList, l);
    m.useVersionText(text);
    m.runTask(kList);
}

// The corners of the one screen-space quadrangle an object is drawn as.
struct Quad
{
    SPVertex v[4];
};

bool lastQuad(Quad &q)
{
    const auto &draws = recording::log().triangles;
    if (draws.empty() || draws.back().vertices.size() != 4)
    {
        return false;
    }
    for (u32 i = 0; i < 4; ++i)
    {
        q.v[i] = draws.back().vertices[i];
    }
    return true;
}

} // namespace

TEST(S2DexDecoder, RectangleCoordinatesFollowTheMicrocodesFixedPoint)
{
    Machine m;
    Sprite s;
    s.objX = 40;
    s.objY = 40;
    writeSprite(m, kObject, s);
    s.flags = 0x01;
    writeSprite(m, kObject + 24, s);
    runS2DEX(m, {{0xB1000000u, 0}, {0x03000000u, kObject}, {0x03000000u, kObject + 24}});
    ASSERT_EQ(recording::log().triangles.size(), 2u);
    for (u32 k = 0; k < 2; ++k)
    {
        const auto &v = recording::log().triangles[k].vertices;
        ASSERT_EQ(v.size(), 4u);
        // (40 + 1) AND 0xFFFC = 40 quarter pixels; 32 texels at scale 1 end 32 pixels on.
        EXPECT_FLOAT_EQ(v[0].x, 10.0f);
        EXPECT_FLOAT_EQ(v[1].x, 42.0f);
        EXPECT_FLOAT_EQ(v[2].y, 42.0f);
        const f32 uls = k == 0 ? 0.0f : 1023 / 32.0f;
        const f32 lrs = k == 0 ? 1023 / 32.0f : 0.0f;
        EXPECT_FLOAT_EQ(v[0].s, uls) << "flip S exchanges the S range only";
        EXPECT_FLOAT_EQ(v[1].s, lrs);
    }
    EXPECT_EQ(gDP.tiles[0].line, 8u) << "the sprite tile";
    EXPECT_EQ(gDP.tiles[0].lrs, 31u);
}

TEST(S2DexDecoder, RotatedSpriteUsesTheObjectMatrix)
{
    Machine m;
    Sprite s;
    writeSprite(m, kObject, s);
    // A matrix that swaps x and y, placed at (100, 20).
    const u32 mtx = kObject + 0x100;
    m.w32(mtx + 0, 0);
    m.w32(mtx + 4, 0x10000);
    m.w32(mtx + 8, 0x10000);
    m.w32(mtx + 12, 0);
    m.w16(mtx + 16, 100 * 4);
    m.w16(mtx + 18, 20 * 4);
    m.w16(mtx + 20, 0x400);
    m.w16(mtx + 22, 0x400);
    runS2DEX(m, {{0x05000000u, mtx}, {0x04000000u, kObject}});
    Quad q;
    ASSERT_TRUE(lastQuad(q));
    // The sprite's right edge (x = 32) becomes the y extent.
    EXPECT_NEAR(q.v[0].x, 100.0f, 0.5f);
    EXPECT_NEAR(q.v[1].y - q.v[0].y, 32.0f, 0.5f);
    EXPECT_NEAR(q.v[1].x, q.v[0].x, 0.01f);
}

TEST(S2DexDecoder, RectangleWithTheMatrixSurvivesZeroScales)
{
    for (u16 base : {u16{0x400}, u16{0}})
    {
        Machine m;
        Sprite s;
        s.scaleW = 0;
        s.scaleH = 0;
        writeSprite(m, kObject, s);
        const u32 sub = kObject + 0x100;
        m.w16(sub + 0, 8 * 4);
        m.w16(sub + 2, 4 * 4);
        m.w16(sub + 4, base);
        m.w16(sub + 6, base);
        runS2DEX(m, {{0x05000002u, sub}, {0xB2000000u, kObject}});
        Quad q;
        ASSERT_TRUE(lastQuad(q)) << base;
        // Zero scales count as 1 (1/1024): the rectangle is drawn, with finite corners.
        for (const SPVertex &v : q.v)
        {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << base;
        }
        EXPECT_FLOAT_EQ(q.v[0].x, 8.0f) << base;
    }
}

TEST(S2DexDecoder, TextureDescriptorsLoadOnceAndStatusIndicesStayInTheTable)
{
    Machine m;
    // A block descriptor with status word 1 (sid 4), flag 1 and mask 1.
    const u32 d = kObject;
    m.w32(d + 0, 0x00001033);
    m.w32(d + 4, kImage);
    m.w16(d + 8, 0);
    m.w16(d + 10, 255);
    m.w16(d + 12, 0x800);
    m.w16(d + 14, 4);
    m.w32(d + 16, 1);
    m.w32(d + 20, 1);
    // The same with sid 16, which names no status word.
    for (u32 i = 0; i < 24; i += 4)
    {
        m.w32(d + 24 + i, m.r32(d + i));
    }
    m.w16(d + 24 + 14, 16);
    m.w32(d + 24 + 4, kImage + 0x1000);
    // The first load marks status word 1; the out-of-table one loads but stores nothing; the
    // first again finds its flag and loads nothing, so the last image stays.
    runS2DEX(m, {{0xC1000000u, d}, {0xC1000000u, d + 24}, {0xC1000000u, d}});
    EXPECT_EQ(gDP.textureImage.address, kImage + 0x1000);
    EXPECT_EQ(gDP.tiles[7].loadType, static_cast<u32>(LOADTYPE_BLOCK));
    EXPECT_EQ(gSP.status[0], 0u);
    EXPECT_EQ(gSP.status[1], 1u);
    EXPECT_EQ(gSP.status[2], 0u);
    EXPECT_EQ(gSP.status[3], 0u);
}

TEST(S2DexDecoder, RdpHalfZeroSelectsAListOrDrawsATextureRectangle)
{
    Machine m;
    m.commands(0x3000, {{0xE4000000u | (40 << 12) | 40, 0},
                        {0xB4000000u, 0},
                        {0xB3000000u, 0x04000400},
                        {0xB8000000u, 0}});
    // Status word 0 (sid 0) with flag 1 under mask 1: the selection calls 0x00003000.
    runS2DEX(m, {{0xE4000000u | 0x3000, 1}, {0xB0000000u, 1}});
    EXPECT_EQ(gSP.selectDL.addr, 0x3000u);
    EXPECT_EQ(gSP.status[0], 1u);
    EXPECT_EQ(ucode::texturedRectCount(), 1u) << "the selected list's texture rectangle";
}

TEST(S2DexDecoder, BackgroundInOnePiece)
{
    Machine m;
    Background b;
    b.frameX = 16 * 4;
    b.frameY = 8 * 4;
    writeBackground(m, kObject, b);
    config.graphics2D.bgMode = Config::bgOnePiece;
    runS2DEX(m, {{0x02000000u, kObject}});
    EXPECT_EQ(gSP.bgImage.address, kImage);
    EXPECT_EQ(gSP.bgImage.width, 64u);
    EXPECT_EQ(gSP.bgImage.height, 64u);
    EXPECT_EQ(gDP.otherMode.cycleType, static_cast<u32>(G_CYC_COPY));
    Quad q;
    ASSERT_TRUE(lastQuad(q));
    EXPECT_FLOAT_EQ(q.v[0].x, 16.0f);
    EXPECT_FLOAT_EQ(q.v[0].y, 8.0f);
    EXPECT_FLOAT_EQ(q.v[3].x, 16.0f + 64.0f);
    EXPECT_FLOAT_EQ(q.v[3].s, 63.0f);
}

TEST(S2DexDecoder, WideBackgroundRuleNeedsAVideoWidth)
{
    for (u32 viWidth : {320u, 0u})
    {
        Machine m("Resident Evil II");
        m.regs[Machine::VI_WIDTH] = viWidth;
        Background b;
        b.imageW = 512 * 4;
        b.frameW = 320 * 4;
        writeBackground(m, kObject, b);
        config.graphics2D.bgMode = Config::bgStripped; // not used under this game's rule
        runS2DEX(m, {{0x02000000u, kObject}});
        // With a width the background is the VI's width; without one the record's own.
        EXPECT_EQ(gSP.bgImage.width, viWidth != 0 ? 320u : 512u) << viWidth;
        Quad q;
        ASSERT_TRUE(lastQuad(q)) << viWidth;
        EXPECT_TRUE(std::isfinite(q.v[3].x) && std::isfinite(q.v[3].y)) << viWidth;
    }
}

TEST(S2DexDecoder, StrippedCopyBackgroundLoadsAndDrawsItsStrips)
{
    Machine m;
    Background b;
    writeBackground(m, kObject, b);
    config.graphics2D.bgMode = Config::bgStripped;
    config.graphics2D.enableNativeResTexrects = 0;
    runS2DEX(m, {{0x02000000u, kObject}});
    // 64 rows, 32 per load: two strips, each loaded by tile from its own part of the image.
    EXPECT_EQ(ucode::texturedRectCount(), 2u);
    EXPECT_EQ(gDP.textureImage.address, kImage + 32 * 128);
    EXPECT_EQ(gDP.tiles[7].loadType, static_cast<u32>(LOADTYPE_TILE));
    EXPECT_FALSE(RSP.LLE);

    // Entirely outside the scissor box: no RDP command at all.
    recording::reset();
    gDP.textureImage.address = 0;
    b.frameX = 400 * 4;
    writeBackground(m, kObject, b);
    m.commands(kList, {{0x02000000u, kObject}, {0xB8000000u, 0}});
    m.runTask(kList);
    EXPECT_EQ(ucode::texturedRectCount(), 0u);
    EXPECT_EQ(gDP.textureImage.address, 0u);
}

TEST(S2DexDecoder, StrippedOneCycleBackgroundAndItsDegenerateRecords)
{
    struct Case
    {
        const char *name;
        u16 scaleW, scaleH;
        u8 fmt;
        bool draws;
    };
    const Case cases[] = {
        {"scale 1", 1024, 1024, G_IM_FMT_RGBA, true},
        {"zero x scale", 0, 1024, G_IM_FMT_RGBA, false},
        {"zero y scale", 1024, 0, G_IM_FMT_RGBA, false},
        {"a format without a TMEM budget", 1024, 1024, 5, false},
    };
    for (const Case &c : cases)
    {
        Machine m;
        Background b;
        b.fmt = c.fmt;
        b.tmemW = c.scaleW; // scaleW and scaleH share these bytes in the scaled record
        b.tmemH = c.scaleH;
        b.tmemLoadSH = 0; // imageYorig = 0
        b.tmemLoadTH = 0;
        writeBackground(m, kObject, b);
        config.graphics2D.bgMode = Config::bgStripped;
        config.graphics2D.enableNativeResTexrects = 0;
        runS2DEX(m, {{0x01000000u, kObject}});
        if (c.draws)
        {
            EXPECT_GT(ucode::texturedRectCount(), 0u) << c.name;
            // The box in DMEM: from 0 to the frame less the excess that the cover leaves (4).
            EXPECT_EQ(m.dmem32(0x548), (0u << 16) | (64u * 4 - 4)) << c.name;
            EXPECT_EQ(gDP.otherMode.cycleType, static_cast<u32>(G_CYC_1CYCLE)) << c.name;
        }
        else
        {
            EXPECT_EQ(ucode::texturedRectCount(), 0u) << c.name;
        }
        EXPECT_FALSE(RSP.LLE) << c.name;
    }
}

TEST(S2DexDecoder, Revision103AndS2DEX2ShareTheHandlers)
{
    {
        Machine m;
        Sprite s;
        s.objX = 40;
        writeSprite(m, kObject, s);
        runS2DEX(m, {{0x03000000u, kObject}}, ucode::gfxText("S2DEX  1.03", ""));
        EXPECT_EQ(m.microcodeType(), static_cast<u32>(S2DEX_1_03));
        EXPECT_EQ(gs_s2dexversion, 0u);
        Quad q;
        ASSERT_TRUE(lastQuad(q));
        EXPECT_FLOAT_EQ(q.v[0].x, 10.0f);
    }
    {
        Machine m;
        Sprite s;
        s.objX = 40;
        writeSprite(m, kObject, s);
        std::vector<Command> l = ucode::frame();
        l.insert(l.end(),
                 {{0x0B000000u, 0}, {0x01000000u, kObject}, {0xDB080004u, 7}, {0xDF000000u, 0}});
        m.commands(kList, l);
        m.useVersionText(ucode::gfxText("S2DEX", "2.05"));
        m.runTask(kList);
        EXPECT_EQ(gSP.status[1], 7u);
        Quad q;
        ASSERT_TRUE(lastQuad(q));
        EXPECT_FLOAT_EQ(q.v[1].x, 42.0f);
    }
}
