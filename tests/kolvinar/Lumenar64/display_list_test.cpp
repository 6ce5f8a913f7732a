// The display-list walk, microcode identification and the geometry path down to the triangles
// the drawer hands to the graphics context.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "3DMath.h"
#include "Config.h"
#include "DisplayWindow.h"
#include "GBI.h"
#include "RSP.h"
#include "RendererHost.h"
#include "gDP.h"
#include "gSP.h"
#include "renderer_harness.h"

using harness::Renderer;

namespace
{

std::vector<u32> g_seenNext;
void recordCommand(u32, u32)
{
    g_seenNext.push_back(RSP.nextCmd);
}
void countedCall(u32 w0, u32 w1)
{
    gSPDlistCount(w0 & 0xFF, w1);
}

// Sets the microcode-dependent values the decoders would set (F3DEX2-like numbers).
void f3dex2Flags()
{
    G_SHADING_SMOOTH = 0x00200000;
    G_CULL_FRONT = 0x00000200;
    G_CULL_BACK = 0x00000400;
    G_CULL_BOTH = 0x00000600;
    G_TRI1 = 0x05;
    G_TRI2 = 0x06;
    G_QUAD = 0x07;
    G_MTX_PROJECTION = 0x04;
    G_MTX_LOAD = 0x02;
    G_MTX_PUSH = 0x01;
}

void writeMatrix(Renderer &r, u32 address, const f32 m[4][4])
{
    for (u32 i = 0; i < 16; ++i)
    {
        const s32 fixed = static_cast<s32>(std::lround(m[i / 4][i % 4] * 65536.0f));
        r.w16(address + i * 2, static_cast<u16>(static_cast<u32>(fixed) >> 16));
        r.w16(address + 32 + i * 2, static_cast<u16>(fixed & 0xFFFF));
    }
}

void writeViewport(Renderer &r, u32 address, s16 sx, s16 sy, s16 tx, s16 ty)
{
    const s16 v[8] = {static_cast<s16>(sx * 4), static_cast<s16>(sy * 4), 0x1FF, 0,
                      static_cast<s16>(tx * 4), static_cast<s16>(ty * 4), 0x1FF, 0};
    for (u32 i = 0; i < 8; ++i)
    {
        r.w16(address + i * 2, static_cast<u16>(v[i]));
    }
}

void writeVertex(Renderer &r, u32 address, s16 x, s16 y, s16 z, u8 c0, u8 c1, u8 c2, u8 a)
{
    r.w16(address + 0, static_cast<u16>(x));
    r.w16(address + 2, static_cast<u16>(y));
    r.w16(address + 4, static_cast<u16>(z));
    r.w16(address + 8, 32 * 3);
    r.w16(address + 10, 32 * 5);
    r.w8(address + 12, c0);
    r.w8(address + 13, c1);
    r.w8(address + 14, c2);
    r.w8(address + 15, a);
}

// A frame buffer to draw into, identity matrices and a 320 x 240 viewport.
void prepareScene(Renderer &r)
{
    f3dex2Flags();
    gDPSetColorImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000);
    // The projection gives every vertex w = 100, so that small coordinates lie inside the clip
    // volume.
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 100}};
    writeMatrix(r, 0x10C0, projection);
    gSPMatrix(0x10C0, static_cast<u8>(G_MTX_PROJECTION | G_MTX_LOAD));
    writeMatrix(r, 0x1000, identityMatrix);
    gSPMatrix(0x1000, static_cast<u8>(G_MTX_LOAD));
    writeViewport(r, 0x1100, 160, 120, 160, 120);
    gSPViewport(0x1100);
}

} // namespace

TEST(DisplayListTask, MatrixStackSizeComesFromTheTaskHeader)
{
    Renderer r;
    r.commands(0x2000, {{0xDF000000, 0}});
    const std::pair<u32, u32> cases[] = {{0, 32}, {0x400, 16}, {0x800, 32}, {0x40, 1}};
    for (const auto &c : cases)
    {
        r.task(0x2000, c.first);
        r.processDList();
        EXPECT_EQ(gSP.matrix.stackSize, c.second) << std::hex << c.first;
    }
}

TEST(DisplayListTask, ListPointersOutsideRdramRunNothingButEndTheTask)
{
    Renderer r;
    g_seenNext.clear();
    GBI.cmd[0x01] = recordCommand;
    // 0xFFFFFFF8 is masked to the last 8 bytes of RDRAM, which do not pass the range rule.
    r.w32(0x7FFFF8, 0x01000000);
    for (u32 pointer : {0xFFFFFFF8u, 0x007FFFFCu})
    {
        gDP.changed &= ~DPCHG_DLIST_PROCESSED;
        r.task(pointer);
        r.processDList();
        EXPECT_TRUE(g_seenNext.empty()) << std::hex << pointer;
        EXPECT_NE(gDP.changed & DPCHG_DLIST_PROCESSED, 0u) << "the end of the task still happens";
    }
}

TEST(DisplayListTask, CountedSubListReturnsAfterItsCommandsAndSeesTheCallersNext)
{
    Renderer r;
    g_seenNext.clear();
    GBI.cmd[0x01] = recordCommand;
    GBI.cmd[0x02] = countedCall;
    GBI.cmd[0x03] = recordCommand;
    // Caller: a counted call of 2 commands, then 0x03 (marks the return), then end.
    r.commands(0x3000, {{0x02000002, 0x3100}, {0x03000000, 0}, {0xDF000000, 0}});
    r.commands(0x3100, {{0x01000000, 0}, {0x01000000, 0}, {0x01000000, 0}});
    r.task(0x3000);
    r.processDList();
    ASSERT_EQ(g_seenNext.size(), 3u) << "two commands of the sub-list, one of the caller";
    EXPECT_EQ(g_seenNext[0], 0x01u);
    EXPECT_EQ(g_seenNext[1], 0x03u) << "the last counted command sees the caller's next command";
    EXPECT_EQ(g_seenNext[2], 0xDFu);
}

TEST(DisplayListTask, BranchToItselfHaltsAndCallsBeyondTheStackAreIgnored)
{
    Renderer r;
    r.commands(0x4000, {{0xDE010000, 0x4000}});
    r.task(0x4000);
    r.processDList();
    EXPECT_TRUE(RSP.halt);
    EXPECT_TRUE(RSP.infloop);

    // A list that calls itself forever stops at the stack depth and then at its end.
    GBI.PCStackSize = 4;
    r.commands(0x4100, {{0xDE000000, 0x4100}});
    r.task(0x4100);
    r.processDList();
    EXPECT_LT(RSP.PCi, 4u);
}

TEST(DisplayListTask, ListsThatLoopThroughEachOtherEndAtTheCommandBound)
{
    Renderer r;
    r.commands(0x5000, {{0xDE010000, 0x5100}});
    r.commands(0x5100, {{0xDE010000, 0x5000}});
    r.task(0x5000);
    r.processDList();
    EXPECT_NE(gDP.changed & DPCHG_DLIST_PROCESSED, 0u);
}

namespace
{

// Writes a version text into the data segment in N64 byte order at offset 0x100.
void writeText(Renderer &r, u32 data, const std::string &text)
{
    for (u32 i = 0; i < text.size(); ++i)
    {
        r.w8(data + 0x100 + i, static_cast<u8>(text[i]));
    }
    r.w8(data + 0x100 + static_cast<u32>(text.size()), 0);
}

std::string versionText(const char *family, std::initializer_list<std::pair<u32, const char *>> at)
{
    std::string s(48, ' ');
    s.replace(0, 3, "RSP");
    s.replace(4, 3, "Gfx");
    s.replace(14, std::string(family).size(), family);
    for (const auto &a : at)
    {
        s.replace(a.first, std::string(a.second).size(), a.second);
    }
    return s;
}

} // namespace

TEST(MicrocodeIdentification, VersionTextsGiveTypesAndFlags)
{
    struct Case
    {
        std::string text;
        u32 type;
        bool NoN, Rej;
        u32 clipRatio;
    };
    std::string sw(40, ' ');
    sw.replace(0, 3, "RSP");
    sw.replace(4, 2, "SW");
    const Case cases[] = {
        {sw, F3D, false, false, 1},
        {versionText("F3DEX", {{28, "1.23"}}), F3DEX, false, false, 1},
        {versionText("F3DEX", {{28, "1.23"}, {40, ".Rej"}}), F3DEX, true, true, 2},
        {versionText("F3DEX", {{28, "0.96"}}), F3DEX, false, false, 1},
        {versionText("F3DEX", {{31, "2"}}), F3DEX2, false, false, 2},
        {versionText("F3DZEX", {{31, "2"}, {34, "6"}}), F3DZEX2_HWL, false, false, 2},
        {versionText("F3DFLX", {{31, "2"}}), F3DFLX2, true, false, 2},
        {versionText("L3DEX", {{24, "2"}}), L3DEX2, false, false, 2},
        {versionText("S2DEX", {{20, "1x.xx"}}), S2DEX, false, false, 1},
        {versionText("S2DEX", {{20, "11.05"}}), S2DEX_1_05, false, false, 1},
        {versionText("ZSortp", {}), ZSortp, false, false, 1},
    };
    Renderer r;
    u32 data = 0x20000;
    for (const Case &c : cases)
    {
        writeText(r, data, c.text);
        GBI.m_pCurrent = nullptr;
        gSPLoadUcodeEx(0x10000, data, 0x800);
        ASSERT_NE(GBI.m_pCurrent, nullptr) << c.text;
        EXPECT_EQ(GBI.m_pCurrent->type, c.type) << c.text;
        EXPECT_EQ(GBI.m_pCurrent->NoN, c.NoN) << c.text;
        EXPECT_EQ(GBI.m_pCurrent->Rej, c.Rej) << c.text;
        EXPECT_EQ(gSP.clipRatio, c.clipRatio) << c.text;
        data += 0x1000;
    }
}

std::vector<std::string> unknown_told;
void tell_unknown(const char *what)
{
    unknown_told.push_back(what);
}

// A microcode the renderer does not recognise keeps the decoder it had, and the renderer's host
// is told of it once: the glue tells the player that the core cannot run the program's own RSP
// code. A microcode it knows tells nothing.
TEST(MicrocodeIdentification, UnknownMicrocodeKeepsTheDecoderAndIsToldOnce)
{
    Renderer r;
    const renderer_host *previous = &renderer_host_get();
    renderer_host host = *previous;
    host.unknown_microcode = tell_unknown;
    renderer_set_host(&host);
    unknown_told.clear();
    writeText(r, 0x30000, versionText("F3DEX", {{28, "1.23"}}));
    gSPLoadUcodeEx(0x10000, 0x30000, 0x800);
    ASSERT_NE(GBI.m_pCurrent, nullptr);
    EXPECT_TRUE(unknown_told.empty()) << unknown_told.front();
    const size_t known = GBI.m_list.size();
    gSPLoadUcodeEx(0x10000, 0x31000, 0x800); // no "RSP" in its data
    EXPECT_EQ(GBI.m_pCurrent->type, static_cast<u32>(F3DEX));
    EXPECT_EQ(GBI.m_list.size(), known + 1);
    ASSERT_EQ(unknown_told.size(), 1u);
    EXPECT_NE(unknown_told[0].find("0x00010000"), std::string::npos) << unknown_told[0];
    gSPLoadUcodeEx(0x10000, 0x30000, 0x800);
    gSPLoadUcodeEx(0x10000, 0x31000, 0x800);
    EXPECT_EQ(GBI.m_list.size(), known + 1) << "the same addresses reuse their entry";
    EXPECT_EQ(unknown_told.size(), 1u);
    renderer_set_host(previous);
}

TEST(MicrocodeIdentification, TableIsSortedForTheBinarySearch)
{
    for (u32 i = 1; i < specialMicrocodesCount; ++i)
    {
        EXPECT_LT(specialMicrocodes[i - 1].crc, specialMicrocodes[i].crc) << i;
    }
}

TEST(GeometryState, MatrixFixedPointSegmentsAndRecordBounds)
{
    Renderer r;
    // Integer part -1, fraction 0x8000.
    r.w16(0x6000, 0xFFFF);
    r.w16(0x6020, 0x8000);
    f32 m[4][4];
    RSP_LoadMatrix(m, 0x6000);
    EXPECT_FLOAT_EQ(m[0][0], -0.5f);

    gSPSegment(3, 0x1234);
    gSPSegment(16, 0x5678);
    gSPSegment(-1, 0x5678);
    EXPECT_EQ(gSP.segment[3], 0x1234u);
    EXPECT_EQ(gSP.segment[0], 0u) << "a segment number above 15 changes nothing";

    // A light record whose 12 colour and direction bytes fit but whose 16 bytes do not.
    gSP.lights.rgb[0][0] = 0.25f;
    for (u32 i = 0; i < 16; ++i)
    {
        r.w8(0x7FFFF0 + i, 0xFF);
    }
    gSPLight(0x7FFFF1, 1);
    EXPECT_FLOAT_EQ(gSP.lights.rgb[0][0], 0.25f)
        << "the light is read only when all its bytes lie in RDRAM";
    gSPLightCBFD(0x7FFFE0, 0);
    EXPECT_FLOAT_EQ(gSP.lights.rgb[0][0], 0.25f) << "a CBFD light reads 40 bytes";

    // An other-mode mask as long as 64 bits is the whole word, not undefined.
    gDP.otherMode.h = 0x12345678;
    gSPSetOtherMode_H(64, 0, 0xCAFE0000);
    EXPECT_EQ(gDP.otherMode.h, 0xCAFE0000u);
    gSPSetOtherMode_L(8, 40, 0x1);
    EXPECT_EQ(gDP.otherMode.l & 0x1u, 0x1u);
}

TEST(GeometryDraw, TransformedVerticesAndColoursReachTheContext)
{
    Renderer r;
    prepareScene(r);
    // A translation by (10, 20, 0) in the modelview.
    f32 translate[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}};
    writeMatrix(r, 0x1040, translate);
    gSPMatrix(0x1040, static_cast<u8>(G_MTX_LOAD));
    writeVertex(r, 0x8000, 1, 2, 3, 255, 0, 0, 255);
    writeVertex(r, 0x8010, 4, 5, 6, 0, 255, 0, 128);
    writeVertex(r, 0x8020, 7, 8, 9, 0, 0, 255, 0);
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH);
    gSPVertex(0x8000, 3, 0);
    recording::reset();
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);

    const auto &tris = recording::log().triangles;
    ASSERT_EQ(tris.size(), 1u);
    ASSERT_EQ(tris[0].elements.size(), 3u);
    EXPECT_EQ(tris[0].elementsType, static_cast<u32>(graphics::datatype::UNSIGNED_SHORT));
    EXPECT_FALSE(tris[0].flatColors);
    const SPVertex &v1 = tris[0].vertices[1];
    EXPECT_FLOAT_EQ(v1.x, 14.0f);
    EXPECT_FLOAT_EQ(v1.y, 25.0f);
    EXPECT_FLOAT_EQ(v1.z, 6.0f);
    EXPECT_FLOAT_EQ(v1.w, 100.0f);
    EXPECT_FLOAT_EQ(v1.g, 1.0f);
    EXPECT_NEAR(v1.a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(v1.s, 3.0f);
    EXPECT_FLOAT_EQ(v1.t, 5.0f);
    EXPECT_EQ(v1.clip, 0);
}

TEST(GeometryDraw, ScissorWidthRuleOfTheHackNeedsAViWidth)
{
    // Under the hack a 512-wide scissor takes the VI width register as its width and scales its
    // height by 512 / that width; with the register at 0 the scissor stays as the game set it.
    Renderer r;
    prepareScene(r);
    config.generalEmulation.hacks |= HACK_RESIDENT_EVIL2;
    gDPSetScissor(0, 0, 0, 512 * 4, 240 * 4);
    for (u32 i = 0; i < 3; ++i)
    {
        writeVertex(r, 0x8000 + i * 16, static_cast<s16>(i * 10), static_cast<s16>(i * 5), 0, 10,
                    20, 30, 255);
    }
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH);
    gSPVertex(0x8000, 3, 0);
    s32 heights[2] = {};
    s32 widths[2] = {};
    const u32 viWidths[2] = {640, 0};
    for (u32 k = 0; k < 2; ++k)
    {
        r.reg(Renderer::VI_WIDTH) = viWidths[k];
        gDP.changed |= DPCHG_SCISSOR;
        RSP.nextCmd = 0;
        gSP1Triangle(0, 1, 2);
        widths[k] = recording::log().scissor[2];
        heights[k] = recording::log().scissor[3];
    }
    ASSERT_GT(widths[1], 0);
    EXPECT_EQ(widths[0] * 512, widths[1] * 640) << "640 wide, then the game's 512";
    EXPECT_EQ(heights[0] * 240, heights[1] * 192) << "240 lines scaled to 192, then 240";
}

TEST(GeometryDraw, DirectionalLightAddsToAmbientAndOddVerticesUseTheSecondColour)
{
    Renderer r;
    prepareScene(r);
    // Light 1: colour (255, 0, 0), second colour (0, 255, 0), direction +z; ambient (0, 0, 64).
    const u32 light = 0x9000;
    r.w8(light + 0, 255);
    r.w8(light + 4, 0);
    r.w8(light + 5, 255);
    r.w8(light + 10, 127);
    const u32 ambient = 0x9020;
    r.w8(ambient + 2, 64);
    r.w8(ambient + 6, 64);
    gSPNumLights(1);
    gSPLight(light, 1);
    gSPLight(ambient, 2);
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH | G_LIGHTING);
    for (u32 i = 0; i < 3; ++i)
    {
        writeVertex(r, 0x8100 + i * 16, static_cast<s16>(i), 0, 0, 0, 0, 127, 255);
    }
    gSPVertex(0x8100, 3, 0);
    const SPVertex &even = drawer().getVertex(0);
    const SPVertex &odd = drawer().getVertex(1);
    EXPECT_FLOAT_EQ(even.r, 1.0f);
    EXPECT_FLOAT_EQ(even.g, 0.0f);
    EXPECT_NEAR(even.b, 64 / 255.0f, 1e-5);
    EXPECT_FLOAT_EQ(odd.r, 0.0f);
    EXPECT_FLOAT_EQ(odd.g, 1.0f);
    EXPECT_EQ(even.HWLight, 0);
}

TEST(GeometryDraw, FlatShadingDrawsEveryTriangleAndSmoothOnesBatch)
{
    Renderer r;
    prepareScene(r);
    for (u32 i = 0; i < 4; ++i)
    {
        writeVertex(r, 0x8200 + i * 16, static_cast<s16>(i * 10), static_cast<s16>(i), 0, 10, 20,
                    30, 255);
    }
    gSPGeometryMode(0xFFFFFFFF, G_SHADE);
    gSPVertex(0x8200, 4, 0);
    recording::reset();
    RSP.nextCmd = G_TRI1;
    gSP1Triangle(0, 1, 2);
    gSP1Triangle(1, 2, 3);
    EXPECT_EQ(recording::log().triangles.size(), 2u);
    EXPECT_TRUE(recording::log().triangles[0].flatColors);

    gSPSetGeometryMode(G_SHADING_SMOOTH);
    recording::reset();
    RSP.nextCmd = G_TRI1;
    gSP1Triangle(0, 1, 2);
    RSP.nextCmd = 0;
    gSP1Triangle(1, 2, 3);
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_EQ(recording::log().triangles[0].elements.size(), 6u);
}

// The display-list loop holds triangles across a vertex load: those before it and after it go out
// in one draw, each with its own vertices (the load overwrites the slots), and any other command
// draws the held ones first.
TEST(GeometryDraw, TrianglesOnBothSidesOfAVertexLoadGoOutInOneDraw)
{
    Renderer r;
    prepareScene(r);
    G_VTX = 0x01;
    for (u32 i = 0; i < 3; ++i)
    {
        writeVertex(r, 0x8400 + i * 16, static_cast<s16>(i * 10), static_cast<s16>(i), 0, 10, 20,
                    30, 255);
        writeVertex(r, 0x8440 + i * 16, static_cast<s16>(i * 10 + 50), static_cast<s16>(i), 0, 200,
                    20, 30, 255);
    }
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH);
    gSPVertex(0x8400, 3, 0);
    recording::reset();
    RSP.holdTriangles = true;
    RSP.nextCmd = G_VTX;
    gSP1Triangle(0, 1, 2);
    EXPECT_TRUE(recording::log().triangles.empty()) << "held across the load";
    gSPDrawHeldTriangles(G_VTX);
    gSPVertex(0x8440, 3, 0);
    RSP.nextCmd = 0;
    gSP1Triangle(0, 1, 2);
    const auto &tris = recording::log().triangles;
    ASSERT_EQ(tris.size(), 1u);
    ASSERT_EQ(tris[0].elements.size(), 6u);
    ASSERT_EQ(tris[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(tris[0].vertices[tris[0].elements[1]].x, 10.0f) << "the first triangle's own";
    EXPECT_FLOAT_EQ(tris[0].vertices[tris[0].elements[4]].x, 60.0f);

    // A command other than a load or a triangle draws the held triangles before it runs.
    recording::reset();
    RSP.nextCmd = G_VTX;
    gSP1Triangle(0, 1, 2);
    EXPECT_TRUE(recording::log().triangles.empty());
    gSPDrawHeldTriangles(0xE7);
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_EQ(recording::log().triangles[0].elements.size(), 3u);

    // Outside the loop's own commands triangles are drawn before a load.
    recording::reset();
    RSP.holdTriangles = false;
    RSP.nextCmd = G_VTX;
    gSP1Triangle(0, 1, 2);
    EXPECT_EQ(recording::log().triangles.size(), 1u);
    G_VTX = 0xFFFFFFFFu;
}

TEST(GeometryDraw, FullTriangleBatchDrawsBeforeItOverflows)
{
    Renderer r;
    prepareScene(r);
    for (u32 i = 0; i < 3; ++i)
    {
        writeVertex(r, 0x8300 + i * 16, static_cast<s16>(i * 10), static_cast<s16>(i * 5), 0, 10,
                    20, 30, 255);
    }
    gSPGeometryMode(0xFFFFFFFF, G_SHADE | G_SHADING_SMOOTH);
    gSPVertex(0x8300, 3, 0);
    recording::reset();
    RSP.nextCmd = G_TRI1;
    for (u32 i = 0; i < 400; ++i)
    {
        gSP1Triangle(0, 1, 2);
    }
    RSP.nextCmd = 0;
    gSPFlushTriangles();
    size_t total = 0;
    for (const auto &t : recording::log().triangles)
    {
        EXPECT_LE(t.elements.size(), 1024u);
        total += t.elements.size();
    }
    EXPECT_EQ(total, 1200u);
    EXPECT_GE(recording::log().triangles.size(), 2u);
}

TEST(GeometryDraw, VerticesBehindTheEyeAndOutOfRangeIndices)
{
    Renderer r;
    prepareScene(r);
    f32 m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0.00005f}};
    writeMatrix(r, 0x1080, m);
    gSPMatrix(0x1080, static_cast<u8>(G_MTX_LOAD));
    writeVertex(r, 0x8400, 0, 0, 0, 1, 2, 3, 4);
    gSPVertex(0x8400, 1, 0);
    EXPECT_NE(drawer().getVertex(0).clip & CLIP_W, 0)
        << "w of about 0.005 is behind the near plane";

    recording::reset();
    gSPVertex(0x8400, 2, 79);
    gSPVertex(0x8400, 1, 80);
    gSP1Triangle(0, 1, 80);
    EXPECT_TRUE(recording::log().triangles.empty());
}

TEST(Sprite2D, ScalesBelowOneAndDrawsWithoutAScaleCommandAreSafe)
{
    Renderer r("NITRO64 TEST");
    ASSERT_NE(config.generalEmulation.hacks & HACK_NITRO64, 0u);
    prepareScene(r);
    // The sprite record: image, no palette, stride 32, 32 x 16, RGBA16.
    r.w32(0xA000, 0x00200000);
    r.w32(0xA004, 0);
    r.w16(0xA008, 32);
    r.w16(0xA00A, 32);
    r.w16(0xA00C, 16);
    r.w8(0xA00E, 0);
    r.w8(0xA00F, 2);
    // Scale 0.5 in both directions, then draw at (40, 30), then an unrelated command.
    r.commands(
        0xA100,
        {{0xBE000000, (512u << 16) | 512u}, {0xBD000000, (160u << 16) | 120u}, {0xDF000000, 0}});
    RSP.PCi = 0;
    RSP.PC[0] = 0xA100;
    recording::reset();
    gSPSprite2DBase(0xA000);
    EXPECT_EQ(RSP.PC[0], 0xA110u) << "the scale and the draw command are consumed";
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_FLOAT_EQ(recording::log().triangles[0].vertices[1].x, 40.0f + 32 / 0.5f);

    // A draw command first: scale 1, no flip.
    r.commands(0xA200, {{0xBD000000, (160u << 16) | 120u}, {0xDF000000, 0}});
    RSP.PC[0] = 0xA200;
    recording::reset();
    gSPSprite2DBase(0xA000);
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_FLOAT_EQ(recording::log().triangles[0].vertices[1].x, 40.0f + 32);
}

// A sprite's palette is loaded as programs load one: entry k in all four halves of TMEM word
// 256 + k, where the colour-index texels look it up.
TEST(Sprite2D, LoadsItsPaletteAnEntryAWord)
{
    Renderer r("NITRO64 TEST");
    prepareScene(r);
    const auto entry = [](u32 k) { return static_cast<u16>(k * 0x0101 + 3); };
    for (u32 k = 0; k < 256; ++k)
    {
        r.w16(0x30000 + k * 2, entry(k));
    }
    // The sprite record: image, palette, stride 32, 32 x 16, CI8.
    r.w32(0xA000, 0x00200000);
    r.w32(0xA004, 0x30000);
    r.w16(0xA008, 32);
    r.w16(0xA00A, 32);
    r.w16(0xA00C, 16);
    r.w8(0xA00E, G_IM_FMT_CI);
    r.w8(0xA00F, G_IM_SIZ_8b);
    r.commands(0xA100, {{0xBD000000, (160u << 16) | 120u}, {0xDF000000, 0}});
    RSP.PCi = 0;
    RSP.PC[0] = 0xA100;
    gSPSprite2DBase(0xA000);
    const u8 *tmem = reinterpret_cast<const u8 *>(TMEM);
    for (u32 k = 0; k < 256; ++k)
    {
        for (u32 h = 0; h < 4; ++h)
        {
            const u32 b = (256 + k) * 8 + h * 2;
            ASSERT_EQ((tmem[b] << 8) | tmem[b + 1], entry(k)) << "entry " << k << ", half " << h;
        }
    }
}
