// RDP command lists, the RDP commands of display lists, fills mirrored into RDRAM and the
// frame-buffer fingerprints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "GraphicsDrawer.h"
#include "RDP.h"
#include "RSP.h"
#include "VI.h"
#include "gDP.h"
#include "gSP.h"
#include "renderer_harness.h"

using harness::Renderer;
namespace rdp = harness::rdp;

namespace
{

u32 g_marks = 0;
void mark(u32, u32)
{
    ++g_marks;
}

// A 320-wide 16-bit colour image with the scissor around it.
void colourImage320(Renderer &r, u32 address, u32 cycle)
{
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, address),
                         rdp::setScissor(0, 0, 320, 240), rdp::setOtherMode(cycle, 0)});
}

u16 pixel(Renderer &r, u32 base, u32 x, u32 y)
{
    return r.r16(base + (y * 320 + x) * 2);
}

} // namespace

TEST(RdpList, CurrentMeetsTheEndAndAnEndBelowCurrentCopiesNothing)
{
    Renderer r;
    r.rdpList(0x200000, {rdp::fullSync()});
    EXPECT_EQ(r.reg(Renderer::DPC_START), 0x200000u) << "DPC_START is the machine's to keep";
    EXPECT_EQ(r.reg(Renderer::DPC_CURRENT), 0x200008u);
    EXPECT_EQ(r.reg(Renderer::DPC_END), 0x200008u);
    EXPECT_EQ(r.reg(Renderer::MI_INTR) & 0x20u, 0x20u) << "a full sync raises the DP interrupt";
    EXPECT_EQ(r.interrupts, 1u);

    r.reg(Renderer::MI_INTR) = 0;
    r.reg(Renderer::DPC_START) = r.reg(Renderer::DPC_CURRENT) = 0x200008;
    r.reg(Renderer::DPC_END) = 0x200000;
    RDP_ProcessRDPList();
    EXPECT_EQ(r.reg(Renderer::MI_INTR), 0u);
    EXPECT_EQ(RDP.cmd_ptr, 0u);
}

TEST(RdpList, CommandSplitAcrossListsRunsWhenItsLastWordArrives)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kCopy);
    recording::reset();
    // A texture rectangle is 16 bytes: its first half now, its second in the next list.
    const u32 w0 = 0xE4000000u | ((40 * 4) << 12) | (40 * 4);
    const u32 w1 = ((8 * 4) << 12) | (8 * 4);
    r.rdpList(0x200000, {{w0, w1}});
    EXPECT_TRUE(recording::log().rects.empty());
    EXPECT_EQ(RDP.cmd_ptr, 2u);
    r.rdpList(0x200008, {{0, 0x10001000}});
    EXPECT_EQ(recording::log().rects.size(), 1u);
    EXPECT_EQ(RDP.cmd_ptr, 0u);
    EXPECT_EQ(RDP.cmd_cur, 0u);
}

TEST(RdpList, CommandAtTheEndOfTheRingRunsWithItsWrappedWords)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kCopy);
    recording::reset();
    RDP.cmd_ptr = RDP.cmd_cur = MAXCMD - 2;
    const u32 w0 = 0xE4000000u | ((40 * 4) << 12) | (40 * 4);
    const u32 w1 = ((8 * 4) << 12) | (8 * 4);
    r.rdpList(0x200000, {{w0, w1}, {0, 0x10001000}});
    EXPECT_EQ(recording::log().rects.size(), 1u);
    EXPECT_EQ(RDP.w0, w0);
    EXPECT_EQ(RDP.w3, 0x10001000u) << "the wrapped words follow the first ones";
}

// A list longer than the command buffer runs to its end, its last command included.
TEST(RdpList, AListLongerThanTheCommandBufferRunsToItsEnd)
{
    Renderer r;
    const u32 start = 0x100000;
    const u32 end = start + (MAXCMD + MAXCMD / 2) * 4; // one and a half buffers of no-ops
    for (u32 a = start; a < end; a += 4)
    {
        r.w32(a, 0);
    }
    r.w32(end, 0xE9000000);
    r.reg(Renderer::DPC_START) = r.reg(Renderer::DPC_CURRENT) = start;
    r.reg(Renderer::DPC_END) = end + 8;
    RDP_ProcessRDPList();
    EXPECT_EQ(r.reg(Renderer::DPC_CURRENT), end + 8);
    EXPECT_EQ(r.interrupts, 1u) << "the full sync at the end did not run";
    EXPECT_EQ(RDP.cmd_ptr, 0u);
}

TEST(RdpList, SourcesWrapWithTheirMemories)
{
    Renderer r;
    // DMEM with the XBUS bit: the word index wraps at 4 KiB.
    r.dmem[0] = 0xE9000000;
    r.reg(Renderer::DPC_STATUS) = 1;
    r.reg(Renderer::DPC_START) = r.reg(Renderer::DPC_CURRENT) = 0x1000;
    r.reg(Renderer::DPC_END) = 0x1008;
    RDP_ProcessRDPList();
    EXPECT_EQ(r.interrupts, 1u);

    // RDRAM of 4 MiB: an address beyond it wraps with the installed size, not at 16 MiB.
    r.reg(Renderer::DPC_STATUS) = 0;
    RDRAMSize = 0x3FFFFF;
    r.w32(0x100, 0xE9000000);
    r.reg(Renderer::DPC_START) = r.reg(Renderer::DPC_CURRENT) = 0x400100;
    r.reg(Renderer::DPC_END) = 0x400108;
    RDP_ProcessRDPList();
    EXPECT_EQ(r.interrupts, 2u);
    RDRAMSize = 0x7FFFFF;
}

TEST(RdpFill, FillCycleRectanglesReachRdramInclusiveOfTheirLowerRight)
{
    Renderer r;
    const u32 image = 0x100000;
    colourImage320(r, image, harness::kFill);
    r.rdpList(0x200000, {rdp::setFillColor(0xF801F801), rdp::fillRect(10, 10, 19, 19)});
    EXPECT_EQ(pixel(r, image, 10, 10), 0xF801);
    EXPECT_EQ(pixel(r, image, 19, 19), 0xF801);
    EXPECT_EQ(pixel(r, image, 20, 19), 0) << "columns 10..19 only";
    EXPECT_EQ(pixel(r, image, 9, 10), 0);
    EXPECT_EQ(pixel(r, image, 10, 20), 0) << "lines 10..19 only";
    EXPECT_EQ(pixel(r, image, 10, 9), 0);
    ASSERT_FALSE(recording::log().rects.empty());
    EXPECT_FALSE(recording::log().rects.back().texrect);

    // The scissor cuts the fill.
    r.rdpList(0x200100, {rdp::setScissor(0, 0, 100, 50), rdp::fillRect(90, 40, 200, 100)});
    EXPECT_EQ(pixel(r, image, 98, 48), 0xF801);
    EXPECT_EQ(pixel(r, image, 100, 45), 0);
    EXPECT_EQ(pixel(r, image, 95, 50), 0);
}

TEST(RdpFill, OddColumnsFillOnlyTheirOwnPixels)
{
    // A 16-bit fill word holds two pixels, even then odd; a rectangle from or to an odd column
    // shares its edge words with the pixels beside it, which keep their colour.
    Renderer r;
    const u32 image = 0x100000;
    colourImage320(r, image, harness::kFill);
    for (u32 x = 0; x < 32; ++x)
    {
        r.w16(image + 320 * 2 * 5 + x * 2, 0x1234);
    }
    r.rdpList(0x200000, {rdp::setFillColor(0xAAAA5555), rdp::fillRect(3, 5, 12, 5)});
    EXPECT_EQ(pixel(r, image, 2, 5), 0x1234);
    EXPECT_EQ(pixel(r, image, 3, 5), 0x5555);
    EXPECT_EQ(pixel(r, image, 4, 5), 0xAAAA);
    EXPECT_EQ(pixel(r, image, 12, 5), 0xAAAA);
    EXPECT_EQ(pixel(r, image, 13, 5), 0x1234);
}

// In 8-, 16- and 32-bit images a fill takes the words wholly inside its columns and, in the words
// it covers in part, only its own pixels (a word's first pixel in its high bits); the pixels
// beside it keep theirs. A line that runs past the end of RDRAM is cut there.
TEST(RdpFill, EachPixelSizeFillsItsOwnPixelsOfWholeAndPartWords)
{
    for (const u32 size : {u32{G_IM_SIZ_8b}, u32{G_IM_SIZ_16b}, u32{G_IM_SIZ_32b}})
    {
        SCOPED_TRACE(testing::Message() << "pixel size " << size);
        Renderer r;
        const u32 image = 0x100000, width = 64, bits = 4u << size, perWord = 32 / bits;
        const u32 lineBytes = width * bits / 8, line = image + 5 * lineBytes;
        r.rdpList(0x300000,
                  {rdp::setCImg(G_IM_FMT_RGBA, size, width, image), rdp::setScissor(0, 0, width, 8),
                   rdp::setOtherMode(harness::kFill, 0)});
        for (u32 a = line; a < line + lineBytes; a += 4)
        {
            r.w32(a, 0x5A6B7C8Du);
        }
        r.rdpList(0x200000, {rdp::setFillColor(0xC1C2C3C4u), rdp::fillRect(3, 5, 41, 5)});
        for (u32 x = 0; x < width; ++x)
        {
            const u32 shift = 32 - bits * (x % perWord + 1), mask = (1u << (bits - 1) << 1) - 1;
            const u32 word = x >= 3 && x <= 41 ? 0xC1C2C3C4u : 0x5A6B7C8Du;
            EXPECT_EQ((r.r32(line + x / perWord * 4) >> shift) & mask, (word >> shift) & mask)
                << "column " << x;
        }
        EXPECT_EQ(r.r32(line - 4), 0u) << "the line above";
        EXPECT_EQ(r.r32(line + lineBytes), 0u) << "the line below";
    }
    Renderer r;
    const u32 top = 0x7FFF00;
    r.rdpList(0x300000, {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, top),
                         rdp::setScissor(0, 0, 320, 8), rdp::setOtherMode(harness::kFill, 0),
                         rdp::setFillColor(0x12345678u), rdp::fillRect(0, 0, 319, 1)});
    for (u32 a = top; a < 0x800000; a += 4)
    {
        EXPECT_EQ(r.r32(a), 0x12345678u) << std::hex << a;
    }
}

TEST(RdpFill, OneCycleRectanglesAreDrawnButNotWrittenToRdram)
{
    Renderer r;
    const u32 image = 0x100000;
    colourImage320(r, image, harness::kOneCycle);
    recording::reset();
    r.rdpList(0x200000, {rdp::setFillColor(0xFFFFFFFF), rdp::fillRect(10, 10, 19, 19)});
    EXPECT_EQ(pixel(r, image, 12, 12), 0);
    EXPECT_EQ(recording::log().rects.size(), 1u);
    EXPECT_FLOAT_EQ(gDP.rectColor.a, 0.0f);
}

TEST(RdpFill, InvertedRectanglesAreDropped)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kFill);
    recording::reset();
    r.rdpList(0x200000, {rdp::fillRect(19, 10, 10, 19)});
    EXPECT_TRUE(recording::log().rects.empty());
}

TEST(FrameBuffers, AuxiliaryBufferGetsAFingerprintWhenTheGameLeavesIt)
{
    Renderer r;
    VI.width = 320;
    const u32 aux = 0x180000;
    // A 64-wide buffer drawn down to line 10, then another colour image.
    for (u32 i = 0; i < 8; ++i)
    {
        r.w32(aux + i * 4, 0xAAAAAAAA);
    }
    r.rdpList(0x200000,
              {rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 64, aux), rdp::setScissor(0, 0, 64, 64),
               rdp::setOtherMode(harness::kOneCycle, 0), rdp::fillRect(0, 0, 63, 10),
               rdp::setCImg(G_IM_FMT_RGBA, G_IM_SIZ_16b, 320, 0x100000)});
    // 10 lines of 128 bytes: max(4, 1280 / 200) = 6 words.
    EXPECT_EQ(r.r32(aux + 0), 2u);
    EXPECT_EQ(r.r32(aux + 4), 6u);
    EXPECT_EQ(r.r32(aux + 8), 4u);
    EXPECT_EQ(r.r32(aux + 12), 3u);
    EXPECT_EQ(r.r32(aux + 16), 0u);
    EXPECT_EQ(r.r32(aux + 20), 0u);
    EXPECT_EQ(r.r32(aux + 24), 0xAAAAAAAAu) << "the fingerprint ends after 6 words";

    FrameBuffer *pBuffer = frameBufferList().findBuffer(aux);
    ASSERT_NE(pBuffer, nullptr);
    EXPECT_TRUE(pBuffer->isValid(true));
    r.w32(aux + 4, 7); // bits 0 and 16 are ignored
    EXPECT_TRUE(pBuffer->isValid(true));
    r.w32(aux + 8, 0x12345678);
    EXPECT_FALSE(pBuffer->isValid(true)) << "the CPU overwrote the fingerprint";
}

TEST(DisplayListRdp, TextureRectangleConsumesItsHalfCommands)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kCopy);
    G_RDPHALF_1 = 0xE1;
    G_RDPHALF_2 = 0xF1;
    g_marks = 0;
    GBI.cmd[0x01] = mark;
    GBI.cmd[0xE1] = mark;
    const u32 w0 = 0xE4000000u | ((40 * 4) << 12) | (40 * 4);
    const u32 w1 = ((8 * 4) << 12) | (8 * 4);
    r.commands(
        0x5000,
        {{w0, w1}, {0xE1000000, 0}, {0xF1000000, 0x04000400}, {0x01000000, 0}, {0xDF000000, 0}});
    r.task(0x5000);
    recording::reset();
    r.processDList();
    EXPECT_EQ(g_marks, 1u) << "the two half commands were taken by the rectangle";
    EXPECT_EQ(recording::log().rects.size(), 1u);

    // Followed by a plain 0xB3 it takes one command.
    g_marks = 0;
    r.commands(0x5100, {{w0, w1}, {0xB3000000, 0x04000400}, {0x01000000, 0}, {0xDF000000, 0}});
    r.task(0x5100);
    r.processDList();
    EXPECT_EQ(g_marks, 1u);
}

TEST(DisplayListRdp, InlineTriangleGatheringStopsAtTheLongestCommand)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kOneCycle);
    // 100 commands that never close the triangle.
    for (u32 i = 0; i < 100; ++i)
    {
        r.commands(0x6000 + i * 8, {{0xB4000000, 0}});
    }
    RSP.PCi = 0;
    RSP.PC[0] = 0x6000;
    RSP.count = -1;
    recording::reset();
    RDP_Half_1(0xC8000000);
    EXPECT_LE(RSP.PC[0], 0x6000u + 44 * 8) << "at most the words of the longest RDP command";
    EXPECT_TRUE(recording::log().triangles.empty());

    // A list that ends with RDRAM stops there.
    RSP.PC[0] = 0x7FFFF0;
    RDP_Half_1(0xC8000000);
    EXPECT_LE(RSP.PC[0], 0x800000u);
}

// An RDP triangle inside a display list is drawn before the list goes on, so that the RSP's own
// drawing that follows lands after it.
TEST(DisplayListRdp, InlineTriangleIsDrawnAtOnce)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kOneCycle);
    // The triangle's first word comes with the call, the other seven as the second words of the
    // commands after it, the last one 0xB3.
    const u32 words[8] = {0xC8000000u | (40 * 4),
                          (20u * 4 << 16) | (10 * 4),
                          50u << 16,
                          0,
                          50u << 16,
                          1u << 16,
                          50u << 16,
                          0};
    for (u32 i = 1; i < 8; ++i)
    {
        r.w32(0x6000 + (i - 1) * 8, i < 7 ? 0xB4000000u : 0xB3000000u);
        r.w32(0x6000 + (i - 1) * 8 + 4, words[i]);
    }
    RSP.PCi = 0;
    RSP.PC[0] = 0x6000;
    RSP.count = -1;
    recording::reset();
    RDP_Half_1(words[0]);
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_FALSE(recording::log().triangles[0].vertices.empty());
}

TEST(RdpTriangles, RunsOnOneTileDrawTogetherWhenAnotherCommandComes)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kOneCycle);
    recording::reset();
    // A fill triangle: yl 40, ym 20, yh 10 (quarter lines x4), x edges at 50, slopes 0 and 1; the
    // major edge H (slope 1) is the right one. The syncs and a fill colour between two triangles
    // change nothing they are drawn with; the other mode at the end does.
    auto tri = [](u32 tile)
    {
        const u32 yl = 40 * 4, ym = 20 * 4, yh = 10 * 4;
        return std::vector<std::pair<u32, u32>>{{0xC8000000u | (tile << 16) | yl, (ym << 16) | yh},
                                                {50u << 16, 0},
                                                {50u << 16, 1u << 16},
                                                {50u << 16, 0},
                                                {0xEF000000, 0}};
    };
    std::vector<std::pair<u32, u32>> cmds = tri(0);
    std::vector<std::pair<u32, u32>> second = {
        {0xE7000000, 0}, {0xE6000000, 0}, {0xE8000000, 0}, {0xF7000000, 0xFFFFFFFF}};
    const std::vector<std::pair<u32, u32>> triangle = tri(0);
    second.insert(second.end(), triangle.begin(), triangle.end() - 1);
    cmds.insert(cmds.end() - 1, second.begin(), second.end());
    // Commands into RDRAM and through the interpreter.
    u32 a = 0x210000;
    for (const auto &c : cmds)
    {
        r.w32(a, c.first);
        r.w32(a + 4, c.second);
        a += 8;
    }
    r.reg(Renderer::DPC_START) = r.reg(Renderer::DPC_CURRENT) = 0x210000;
    r.reg(Renderer::DPC_END) = a;
    RDP_ProcessRDPList();
    ASSERT_EQ(recording::log().triangles.size(), 1u)
        << "one draw for both triangles, at the other mode";
    EXPECT_EQ(recording::log().triangles[0].vertices.size() % 3, 0u);
    EXPECT_GE(recording::log().triangles[0].vertices.size(), 6u);
}

// RDP triangles reach the back end as a few primitives that bound them, each vertex with the
// triangle's edge record, whatever their size: the primitives must hold the centre of every pixel
// the RDP draws (the back end keeps those pixels by the record). Of a large 1-cycle triangle the
// part whose coverage is certain comes as draws of their own without records (their program
// leaves the edge walk out): each pixel centre they hold is one the RDP draws, and every pixel
// the RDP draws is held by exactly one primitive of all the draws (none drawn twice). The pixels
// are the edge walk's: a quarter line at a time, x in 16.16 pixels taken to an eighth with a
// sticky lowest bit where the edge lies past the eighth; one-cycle mode draws a pixel whose corner
// sample lies at or right of the left edge and left of the right one, fill mode every pixel a
// quarter line of the line reaches.
struct EdgeTriangle
{
    const char *what;
    bool leftMajor;
    s32 yh, ym, yl;                // quarter lines
    double xh, dh, xm, dm, xl, dl; // pixels, pixels a line
};

const EdgeTriangle kEdgeTriangles[] = {
    {"three lines", true, 40, 48, 52, 10, 0, 10, 1, 11, -2},
    {"half the screen", true, 4 * 20, 4 * 120, 4 * 220, 20, 0.5, 20, 2.5, 270, -2},
    {"whole screen, right major", false, 0, 4 * 100, 4 * 240, 319, -0.2, 319, -3.19, 0, 1.3},
    {"steep sliver", true, 4 * 10, 4 * 11, 4 * 230, 5, 1.4, 5, 300, 305, -1.4},
    {"almost flat", false, 4 * 50 + 1, 4 * 50 + 3, 4 * 51 + 2, 330, -250, 330, -250, 40, 120},
    {"M turns to L inside a line", true, 4 * 30 + 2, 4 * 60 + 1, 4 * 90 + 3, 100, 0.25, 100, 1.75,
     152.7, -1.6},
    {"beyond the scissor", true, -4 * 100, 4 * 100, 4 * 400, -50, 0.3, -50, 3, 250, -2.5},
};

void PrintTo(const EdgeTriangle &t, std::ostream *os)
{
    *os << t.what;
}

class RdpTrianglePrimitives : public ::testing::TestWithParam<std::tuple<EdgeTriangle, bool>>
{
};

TEST_P(RdpTrianglePrimitives, BoundTheTrianglesPixelsInAFewVertices)
{
    const auto &[t, fill] = GetParam();
    Renderer r;
    colourImage320(r, 0x100000, fill ? harness::kFill : harness::kOneCycle);
    const auto fixed = [](double v)
    { return static_cast<u32>(static_cast<s32>(std::lround(v * 65536.0))); };
    const u32 yMask = 0x3FFF;
    const std::vector<std::pair<u32, u32>> list = {
        {0xC8000000u | (t.leftMajor ? 1u << 23 : 0u) | (static_cast<u32>(t.yl) & yMask),
         ((static_cast<u32>(t.ym) & yMask) << 16) | (static_cast<u32>(t.yh) & yMask)},
        {fixed(t.xl), fixed(t.dl)},
        {fixed(t.xh), fixed(t.dh)},
        {fixed(t.xm), fixed(t.dm)},
        rdp::fullSync()};
    recording::reset();
    r.rdpList(0x210000, list);
    std::vector<const recording::TriangleDraw *> bounds, inner;
    size_t recordVertices = 0;
    for (const recording::TriangleDraw &draw : recording::log().triangles)
    {
        EXPECT_EQ(draw.vertices.size() % 3, 0u);
        (draw.edges.empty() ? inner : bounds).push_back(&draw);
        if (!draw.edges.empty())
        {
            ASSERT_EQ(draw.edges.size(), draw.vertices.size());
            recordVertices += draw.vertices.size();
        }
    }
    ASSERT_FALSE(bounds.empty());
    EXPECT_LE(recordVertices, 3u * 5u * 6u) << "three trapezoids at most, each cut in five";
    if (fill)
    {
        EXPECT_TRUE(inner.empty()) << "fill mode's pixels take their colours by the records";
    }
    // The walk: the edges L, H, M from the command's words (x 28 bits, slopes 30 bits a line, both
    // with bit 0 cleared, the slopes taken a quarter line).
    const auto x0 = [&](u32 i)
    { return static_cast<s64>(static_cast<s32>(list[1 + i].first << 4) >> 4) & ~1; };
    const auto d = [&](u32 i)
    { return static_cast<s64>((static_cast<s32>(list[1 + i].second << 2) >> 2) >> 2) & ~1; };
    const s64 yStart = t.yh & ~3, top = std::max(t.yh, 0), bottom = std::min(t.yl, 240 * 4);
    for (const recording::TriangleDraw *draw : bounds)
        for (const TriangleEdges &e : draw->edges)
        {
            EXPECT_EQ(e.x[0], x0(1));
            EXPECT_EQ(e.slope[0], d(1));
            EXPECT_EQ(e.x[3] & 3, fill ? graphics::triangleEdges::ReachRule
                                       : graphics::triangleEdges::CornerRule);
            EXPECT_EQ(e.y[2], top);
            EXPECT_EQ(e.y[3], bottom);
        }

    // The pixels the walk draws.
    const auto edges = [&](s64 k, s64 &left, s64 &right)
    {
        const s64 h = x0(1) + (k - yStart) * d(1);
        const s64 minor = k < t.ym ? x0(2) + (k - yStart) * d(2) : x0(0) + (k - t.ym) * d(0);
        left = (t.leftMajor ? h : minor) >> 13;
        right = (t.leftMajor ? minor : h) >> 13;
    };
    // Whether a primitive holds a point: inside all three edges, a point on an edge belonging to
    // one of the two primitives that share it (by the edge's direction, as rasterisers decide).
    const auto holds = [](const SPVertex *v, double px, double py)
    {
        const double area = (double(v[1].x) - v[0].x) * (double(v[2].y) - v[0].y) -
                            (double(v[1].y) - v[0].y) * (double(v[2].x) - v[0].x);
        if (area == 0)
        {
            return false;
        }
        const u32 order[3] = {0, area > 0 ? 1u : 2u, area > 0 ? 2u : 1u};
        for (u32 k = 0; k < 3; ++k)
        {
            const SPVertex &a = v[order[k]], &b = v[order[(k + 1) % 3]];
            const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
            const double c = dx * (py - a.y) - dy * (px - a.x);
            if (c < 0 || (c == 0 && !(dy > 0 || (dy == 0 && dx < 0))))
            {
                return false;
            }
        }
        return true;
    };
    const auto held =
        [&](const std::vector<const recording::TriangleDraw *> &draws, double px, double py)
    {
        u32 n = 0;
        for (const recording::TriangleDraw *draw : draws)
        {
            for (size_t i = 0; i + 2 < draw->vertices.size(); i += 3)
            {
                n += holds(&draw->vertices[i], px, py) ? 1 : 0;
            }
        }
        return n;
    };
    std::set<std::pair<s64, s64>> pixels;
    u32 drawn = 0, missed = 0;
    for (s64 y = top >> 2; top < bottom && y <= (bottom - 1) >> 2; ++y)
    {
        s64 first = 0, end = 0;
        if (fill)
        {
            s64 lo = 1 << 20, hi = -(1 << 20);
            for (s64 k = y * 4; k < y * 4 + 4; ++k)
            {
                s64 left, right;
                edges(k, left, right);
                if (k >= top && k < bottom && left <= right)
                {
                    lo = std::min(lo, left);
                    hi = std::max(hi, right);
                }
            }
            if (lo <= hi)
            {
                first = lo >> 3;
                end = (hi >> 3) + 1;
            }
        }
        else if (y * 4 >= top)
        {
            s64 left, right;
            edges(y * 4, left, right);
            first = (left + 7) >> 3;
            end = (right + 7) >> 3;
        }
        for (s64 x = std::max<s64>(first, 0); x < std::min<s64>(end, 320); ++x)
        {
            ++drawn;
            pixels.insert({x, y});
            const u32 n = held(bounds, x + 0.5, y + 0.5) + held(inner, x + 0.5, y + 0.5);
            if (n != 1 && ++missed <= 5)
            {
                ADD_FAILURE() << "pixel " << x << ", " << y << " lies in " << n << " primitives";
            }
        }
    }
    EXPECT_GT(drawn, 0u);
    EXPECT_EQ(missed, 0u);
    u32 innerPixels = 0, strays = 0;
    for (const recording::TriangleDraw *draw : inner)
    {
        for (size_t i = 0; i + 2 < draw->vertices.size(); i += 3)
        {
            const SPVertex *v = &draw->vertices[i];
            const auto [xlo, xhi] = std::minmax({v[0].x, v[1].x, v[2].x});
            const auto [ylo, yhi] = std::minmax({v[0].y, v[1].y, v[2].y});
            // Within the scissor (0, 0 - 320, 240): the GL scissor cuts every draw to it.
            for (s64 y = std::max<s64>(s64(std::floor(ylo)), 0); y <= std::min<s64>(s64(yhi), 239);
                 ++y)
            {
                for (s64 x = std::max<s64>(s64(std::floor(xlo)), 0);
                     x <= std::min<s64>(s64(xhi), 319); ++x)
                {
                    if (holds(v, x + 0.5, y + 0.5))
                    {
                        ++innerPixels;
                        if (pixels.count({x, y}) == 0 && ++strays <= 5)
                        {
                            ADD_FAILURE() << "pixel " << x << ", " << y
                                          << " of a draw without records is not the walk's";
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(strays, 0u);
    if (!fill && drawn > 4000)
    {
        EXPECT_GT(innerPixels, drawn / 2) << "most of a large triangle needs no edge walk";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, RdpTrianglePrimitives,
                         ::testing::Combine(::testing::ValuesIn(kEdgeTriangles), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<EdgeTriangle, bool>> &info)
                         {
                             return harness::caseName(std::get<0>(info.param).what) +
                                    (std::get<1>(info.param) ? "_fill" : "_one_cycle");
                         });

// A list that ends with a triangle has it drawn by its end (it waited for the next command, so
// that a program that leaves its list open lost its last triangles from the picture). A list of
// screen-space vertices started afresh (as the 2D microcodes do) while RDP triangles wait to be
// drawn (a draw the next command may go on with) takes none of their edge records: its vertices
// are drawn as they are.
TEST(RdpTriangles, OtherScreenSpaceDrawsTakeNoEdgeRecords)
{
    Renderer r;
    colourImage320(r, 0x100000, harness::kOneCycle);
    const std::pair<u32, u32> triangle[] = {{0xC8000000u | (40 * 4), (20u * 4 << 16) | (10 * 4)},
                                            {50u << 16, 0},
                                            {50u << 16, 1u << 16},
                                            {50u << 16, 0}};
    recording::reset();
    r.rdpList(0x210000, {triangle[0], triangle[1], triangle[2], triangle[3]});
    GraphicsDrawer &d = drawer();
    EXPECT_EQ(d.getDMAVerticesCount(), 0u);
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_FALSE(recording::log().triangles[0].edges.empty());
    // The same triangle handed to the drawer as within a list: it waits.
    u32 data[44] = {};
    for (u32 i = 0; i < 4; ++i)
    {
        data[2 * i] = triangle[i].first;
        data[2 * i + 1] = triangle[i].second;
    }
    LLETriangle::get()->draw(false, false, false, data);
    ASSERT_GT(d.getDMAVerticesCount(), 0u);
    recording::reset();
    d.m_dmaVerticesNum = 0;
    for (u32 i = 0; i < 4; ++i)
    {
        SPVertex &v = d.getCurrentDMAVertex();
        v = SPVertex{};
        v.x = (i & 1) != 0 ? 100.0f : 10.0f;
        v.y = (i & 2) != 0 ? 100.0f : 10.0f;
        v.w = 1.0f;
    }
    d.drawScreenSpaceTriangle(4, graphics::drawmode::TRIANGLE_STRIP);
    ASSERT_EQ(recording::log().triangles.size(), 1u);
    EXPECT_EQ(recording::log().triangles[0].vertices.size(), 4u);
    EXPECT_TRUE(recording::log().triangles[0].edges.empty());
    LLETriangle::get()->drawPending();
}

TEST(FrameBuffers, ColourImageInsideTheCurrentOneGetsItsOriginInPixels)
{
    // A colour image set inside the current buffer (same width and size) draws into that buffer
    // from an origin: the byte offset within the line, in pixels of the image's size.
    struct Case
    {
        u32 size, offsetBytes, originX;
    };
    const Case cases[] = {
        {G_IM_SIZ_4b, 5, 10}, {G_IM_SIZ_8b, 5, 5}, {G_IM_SIZ_16b, 6, 3}, {G_IM_SIZ_32b, 8, 2}};
    for (const Case &c : cases)
    {
        Renderer r;
        VI.width = 320;
        const u32 stride = (320u << c.size) >> 1;
        r.rdpList(
            0x200000,
            {rdp::setCImg(G_IM_FMT_RGBA, c.size, 320, 0x100000), rdp::setScissor(0, 0, 320, 240),
             rdp::setOtherMode(harness::kOneCycle, 0), rdp::fillRect(0, 0, 319, 99),
             rdp::setCImg(G_IM_FMT_RGBA, c.size, 320, 0x100000 + stride * 10 + c.offsetBytes)});
        FrameBuffer *pBuffer = frameBufferList().getCurrent();
        ASSERT_NE(pBuffer, nullptr) << c.size;
        EXPECT_EQ(pBuffer->m_startAddress, 0x100000u) << c.size;
        EXPECT_EQ(pBuffer->m_originX, c.originX) << c.size;
        EXPECT_EQ(pBuffer->m_originY, 10u) << c.size;
    }
}
