// ZSort and ZSortBOSS: the transforms, lighting, transfers and audio they write into DMEM and
// RDRAM, checked word for word, and their object lists.
#include <gtest/gtest.h>

#include <vector>

#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Machine;

namespace
{

const u32 kList = 0x1000;
const u32 kMatrix = 0x10000;
const u32 kViewport = 0x10100;
const u32 kZSortBOSS = 0x553538CC;

// w = z + 100 for every vertex; a 320 x 240 viewport with fog multiplier 256.
void writeTransform(Machine &m)
{
    const f32 combined[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 100}};
    m.matrix(kMatrix, combined);
    m.viewport(kViewport, 160, 120, 160, 120, 0x1FF, 0x1FF);
    m.w16(kViewport + 6, 256);
}

void dmemVertex(Machine &m, u32 offset, s16 x, s16 y, s16 z)
{
    m.dmem16(offset, static_cast<u16>(x));
    m.dmem16(offset + 2, static_cast<u16>(y));
    m.dmem16(offset + 4, static_cast<u16>(z));
}

// The 16-byte transformed-vertex record as words.
struct Record
{
    s16 sx, sy;
    s32 invw;
    s16 x, y;
    u8 clip, fog;
    s16 w;
};

void expectRecord(const Machine &m, u32 offset, const Record &r, const char *what)
{
    EXPECT_EQ(static_cast<s16>(m.dmem16(offset + 0)), r.sx) << what;
    EXPECT_EQ(static_cast<s16>(m.dmem16(offset + 2)), r.sy) << what;
    EXPECT_EQ(static_cast<s32>(m.dmem32(offset + 4)), r.invw) << what;
    EXPECT_EQ(static_cast<s16>(m.dmem16(offset + 8)), r.x) << what;
    EXPECT_EQ(static_cast<s16>(m.dmem16(offset + 10)), r.y) << what;
    EXPECT_EQ(m.dmem8(offset + 12), r.clip) << what;
    EXPECT_EQ(m.dmem8(offset + 13), r.fog) << what;
    EXPECT_EQ(static_cast<s16>(m.dmem16(offset + 14)), r.w) << what;
}

void runZSort(Machine &m, std::vector<Command> body)
{
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), body.begin(), body.end());
    l.push_back({0xDF000000u, 0});
    m.commands(kList, l);
    m.useVersionText(ucode::gfxText("ZSortp", "0.33"));
    m.runTask(kList);
}

void runBoss(Machine &m, const std::vector<Command> &body)
{
    m.commands(kList, body);
    m.useChecksum(kZSortBOSS);
    m.runTask(kList);
}

} // namespace

TEST(ZSortDecoder, TransformedVerticesInDmemWordForWord)
{
    Machine m;
    writeTransform(m);
    // Inputs at 12-bit 0x500 (DMEM 0x100), outputs at 0x600 (DMEM 0x200).
    dmemVertex(m, 0x100, 50, -20, 10);
    dmemVertex(m, 0x106, 0, 0, -200);
    // A 12-bit address below 0x400 wraps as the RSP's does: 0x000 is DMEM 0xC00, and a record
    // written from DMEM 0xFF8 continues at 0.
    dmemVertex(m, 0xC00, 0, 0, -200);
    runZSort(m, {{0xDC000008u, kMatrix},
                 {0xDC00000Cu, kViewport},
                 {0xD6000000u, (1u << 24) | (0x500 << 12) | 0x600},
                 {0xD6000000u, (0x000 << 12) | 0x3F8}});
    expectRecord(m, 0x200, {930, 392, 0x7FFFFFFF / 3410, 50, -20, 0x00, 23, 110}, "inside");
    expectRecord(m, 0x210, {640, 480, 0x7FFFFFFF / -3100, 0, 0, 0x37, 0, -100}, "behind the eye");
    EXPECT_EQ(m.dmem32(0xFFC), static_cast<u32>(0x7FFFFFFF / -3100))
        << "the inverse w at DMEM 0xFFC";
    EXPECT_EQ(m.dmem8(0x004), 0x37) << "the clip flags wrapped to DMEM 4";
    EXPECT_EQ(static_cast<s16>(m.dmem16(0x006)), -100);
    EXPECT_EQ(gSP.changed & CHANGED_MATRIX, 0u) << "the loaded combined matrix is used as it is";
}

TEST(ZSortDecoder, DmemTransfersWrapAndRoundTrip)
{
    Machine m;
    for (u32 i = 0; i < 17; ++i)
    {
        m.w8(0x30000 + i, static_cast<u8>(0xA0 + i));
    }
    // 17 bytes into DMEM from 0xFF8, then the same 17 bytes back out to 0x31000.
    const u32 down = 0xDC000000u | (2u << 15) | ((0xFF8u / 8) << 6);
    runZSort(m, {{down, 0x30000}, {down | 1u, 0x31000}});
    EXPECT_EQ(m.dmem8(0xFF8), 0xA0);
    EXPECT_EQ(m.dmem8(0xFFF), 0xA7);
    EXPECT_EQ(m.dmem8(0x000), 0xA8);
    EXPECT_EQ(m.dmem8(0x008), 0xB0);
    for (u32 i = 0; i < 17; ++i)
    {
        EXPECT_EQ(m.r8(0x31000 + i), 0xA0 + i) << i;
    }
    EXPECT_EQ(m.r8(0x31011), 0) << "nothing past the length";
}

TEST(ZSortDecoder, LightingWritesColoursAndTextureCoordinates)
{
    Machine m;
    const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    m.matrix(kMatrix, identity);
    // Light block at DMEM 0x300 (12-bit 0x700): no ambient, one red light along +z, no look-at.
    m.dmem32(0x300, 0x00000000);
    m.dmem32(0x308, 0xFF000000);
    m.dmem8(0x308 + 8, 0);
    m.dmem8(0x308 + 9, 0);
    m.dmem8(0x308 + 10, 127);
    // One normal (0, 0, 127) at DMEM 0x100, its colour at 0x110.
    m.dmem8(0x100, 0);
    m.dmem8(0x101, 0);
    m.dmem8(0x102, 127);
    m.dmem32(0x110, 0xFF80FF80);
    runZSort(m, {{0xDC000004u, kMatrix},
                 {0xDC000006u, kMatrix},
                 {0xD1000000u, 0x700},
                 {0xD2000000u | (0x510u << 12) | 0x500, (0x520u << 12) | 0x530}});
    EXPECT_EQ(gSP.numLights, 1u);
    EXPECT_FALSE(gSP.lookatEnable);
    EXPECT_EQ(m.dmem32(0x120), 0xFF000080u) << "red light on a white-red input; alpha kept";
    EXPECT_EQ(m.dmem32(0x130), (16384u << 16) | 16384u) << "s = t = (0 + 1) * 512, times 32";
}

TEST(ZSortDecoder, ObjectListsDrawTheirObjectsAndRunSharedRdpListsOnce)
{
    Machine m;
    // An RDP list holding one texture rectangle (24 bytes), then its end.
    const u32 rdp = 0x40000;
    m.commands(rdp, {{0xE4000000u | (40 << 12) | 40, 0},
                     {0xB4000000u, 0},
                     {0xB3000000u, 0x04000400},
                     {0xDF000000u, 0}});
    // Node 1: textured triangle (type 2) -> node 2: skipped type 5 -> node 3: shaded quadrangle
    // (type 3), all naming the same first RDP list; node 3 ends the list.
    const u32 n1 = 0x41000, n2 = 0x41100, n3 = 0x41200;
    m.w32(n1 + 0, n2 | 5);
    m.w32(n1 + 4, rdp);
    m.w32(n1 + 8, 0);
    m.w32(n1 + 12, 0);
    for (u32 v = 0; v < 3; ++v)
    {
        const u32 a = n1 + 16 + 16 * v;
        m.w16(a + 0, static_cast<u16>(40 * (v + 1)));
        m.w16(a + 2, 80);
        m.w32(a + 4, 0xFF0000FF);
        m.w16(a + 8, 32);
        m.w16(a + 10, 64);
        m.w32(a + 12, 0);
    }
    m.w32(n2 + 0, n3 | 3);
    m.w32(n2 + 4, rdp);
    m.w32(n3 + 0, 0);
    m.w32(n3 + 4, rdp);
    for (u32 v = 0; v < 4; ++v)
    {
        const u32 a = n3 + 8 + 8 * v;
        m.w16(a + 0, static_cast<u16>(4 * v));
        m.w16(a + 2, 8);
        m.w32(a + 4, 0x00FF00FF);
    }
    runZSort(m, {{0x80000000u | 0, n1 | 2}});
    EXPECT_EQ(ucode::texturedRectCount(), 1u) << "the shared RDP list runs once";
    const auto &draws = recording::log().triangles;
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[0].vertices.size(), 3u);
    EXPECT_FLOAT_EQ(draws[0].vertices[1].x, 20.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].s, 1.0f) << "32 times 1/32 with perspective correction";
    EXPECT_FLOAT_EQ(draws[0].vertices[0].w, 69273660.0f) << "an inverse w of 0";
    ASSERT_EQ(draws[1].vertices.size(), 4u);
    EXPECT_FLOAT_EQ(draws[1].vertices[3].x, 3.0f);
    EXPECT_FLOAT_EQ(draws[1].vertices[3].g, 1.0f);
    EXPECT_FALSE(RSP.LLE);
}

TEST(ZSortDecoder, SelfLinkedNodesAndEndlessRdpListsEnd)
{
    Machine m;
    // A state-only node that links to itself, naming an RDP list of no-ops without an end.
    const u32 node = 0x41000;
    m.w32(node + 0, node);
    m.w32(node + 4, 0x100000);
    runZSort(m, {{0x80000000u, node}, {0xDB000006u | (5u << 10), 0x4242}});
    EXPECT_EQ(gSP.segment[5], 0x4242u) << "the list goes on after the object command";
}

TEST(ZSortBossDecoder, TransformsWithTheFogTableAndClampedProjection)
{
    Machine m;
    writeTransform(m);
    for (u32 i = 0; i < 256; ++i)
    {
        m.w8(0x30000 + i, static_cast<u8>(i ^ 0x5A));
    }
    dmemVertex(m, 0x100, 50, -20, 10);
    dmemVertex(m, 0x106, 30, 0, -200);
    runBoss(m, {{0x040008B0u, kMatrix},
                {0x04000000u, kViewport},
                {0x040FF730u, 0x30000},
                {0x0C000000u, (1u << 24) | (0x100 << 12) | 0x200},
                {0x02000000u, 0}});
    expectRecord(m, 0x200, {930, 392, 0x7FFFFFFF / 1100, 50, -20, 0x00, 128 ^ 0x5A, 110}, "inside");
    // w <= 0: x times invw_factor (10) is clamped to 10 before the viewport.
    expectRecord(m, 0x210, {7040, 480, 0x7FFFFFFF / -1000, 30, 0, 0x37, 128 ^ 0x5A, -100},
                 "behind the eye");
    EXPECT_EQ(m.dmem8(0x730 + 3), 3 ^ 0x5A) << "the table also lands in DMEM";
}

TEST(ZSortBossDecoder, CombinedMatrixWrittenBackReloadsAsItWas)
{
    Machine m;
    const f32 mtx[4][4] = {{1.5f, -2, 0, 0}, {0.25f, 1, 0, 3}, {0, 0, -1, 0}, {7, 8, 9, 1}};
    m.matrix(kMatrix, mtx);
    runBoss(m, {{0x040008B0u, kMatrix}, {0x048008B0u, 0x12000}, {0x02000000u, 0}});
    for (u32 i = 0; i < 64; i += 4)
    {
        EXPECT_EQ(m.r32(0x12000 + i), m.r32(kMatrix + i)) << i;
    }
}

TEST(ZSortBossDecoder, AdpcmDecodeAndMixIntoDmem)
{
    Machine m;
    // Codebook: predictor 0 all zero; predictor 1 with B[0] = 1.0 (2048).
    const u32 table = 0x30000;
    m.w16(table + 2 * (8 * 3 + 0), 2048);
    // The two samples before the first frame, copied to DMEM 0-7 by Audio3.
    const u32 state = 0x30100;
    m.w16(state + 0, 0);
    m.w16(state + 2, 100);
    m.w32(state + 4, 0xCAFEF00D);
    // Three frames: predictor 0 scale 2, predictor 1 scale 2, and predictor 4, which stops.
    const u8 frames[27] = {0x10, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                           0x11, 0x11, 0x11, 0x11, 0x11, 0x00, 0x00, 0x00, 0x00,
                           0x04, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    const u32 src = 0x30200;
    for (u32 i = 0; i < 27; ++i)
    {
        m.w8(src + 1 + i, frames[i]);
    }
    for (u32 o = 0x30; o < 0x90; o += 2)
    {
        m.dmem16(o, 0xEEEE);
    }
    // The mix: gains one half and one quarter into left/right pairs at DMEM 0x200.
    m.dmem16(0x904, 0x8000);
    m.dmem16(0x906, 0x4000);
    m.dmem32(16, 0x200);
    for (u32 k = 0; k < 4; ++k)
    {
        m.dmem16(0x200 + 4 * k, 1000);
        m.dmem16(0x202 + 4 * k, 1000);
    }
    runBoss(m, {{0x22000000u | table, state},
                {0x24000000u | (1u << 12) | 27, src},
                {0x1C010000u, 4u << 24},
                {0x26000000u | (12u << 2), 0x30300},
                {0x02000000u, 0}});
    const s16 expected[32] = {2, 4, 6, 8, 10, 12, 14, -16, -14, -12, -10, -8, -6, -4, -2, 0,
                              2, 4, 4, 4, 4,  4,  4,  4,   4,   0,   0,   0,  0,  0,  0,  0};
    for (u32 i = 0; i < 32; ++i)
    {
        EXPECT_EQ(static_cast<s16>(m.dmem16(0x30 + 2 * i)), expected[i]) << i;
    }
    EXPECT_EQ(m.dmem16(0x70), 0xEEEE) << "the frame with predictor 4 is not decoded";
    EXPECT_EQ(m.dmem32(8), 0x30100u) << "Audio3 keeps the state address";
    const s16 left[4] = {1001, 1002, 1003, 1004};
    const s16 right[4] = {1000, 1001, 1001, 1002};
    for (u32 k = 0; k < 4; ++k)
    {
        EXPECT_EQ(static_cast<s16>(m.dmem16(0x200 + 4 * k)), left[k]) << k;
        EXPECT_EQ(static_cast<s16>(m.dmem16(0x202 + 4 * k)), right[k])
            << k << ": onto the right's own value";
    }
    // Audio1: the word at 0x30 (samples 2 and 4) to DMEM 0, then DMEM 0-7 to RDRAM.
    EXPECT_EQ(m.r32(0x30300), 0x00020004u);
    EXPECT_EQ(m.r32(0x30304), 0xCAFEF00Du);
}

TEST(ZSortBossDecoder, SignalWaitsPauseUntilTheCpuClearsTheBit)
{
    Machine m;
    const std::vector<Command> list = {{0x12000000u, 0}, {0x06000100u, 0x1234}, {0x02000000u, 0}};
    runBoss(m, list);
    EXPECT_NE(m.regs[Machine::SP_STATUS] & 0x400, 0u);
    EXPECT_EQ(m.dmem32(0x100), 0u) << "paused on the wait";
    m.runTask(kList);
    EXPECT_EQ(m.dmem32(0x100), 0u) << "still waiting";
    m.regs[Machine::SP_STATUS] &= ~0x400u;
    m.runTask(kList);
    EXPECT_EQ(m.dmem32(0x100), 0x1234u) << "the wait passes and the list goes on";
}

TEST(ZSortBossDecoder, MainListHandsOverToTheSubListOnSignalZero)
{
    Machine m;
    m.commands(0x3000, {{0x06000104u, 0x5678}, {0x1A000000u, 0}});
    m.dmem32(TASK_YIELD_DATA_PTR, 0x3000);
    m.regs[Machine::SP_STATUS] = 0x80;
    runBoss(m, {{0x06000100u, 0x1234}, {0x02000000u, 0}});
    EXPECT_EQ(m.dmem32(0x104), 0x5678u) << "the sub list ran after the main one";
    EXPECT_EQ(m.regs[Machine::SP_STATUS] & 0x80, 0u) << "signal 0 taken";
    EXPECT_TRUE(RSP.halt);
}

TEST(ZSortBossDecoder, LightCountIsHeldToTheLightTable)
{
    Machine m;
    for (u32 o = 0x400; o < 0x480; ++o)
    {
        m.dmem8(o, 0x40);
    }
    // (w1 >> 12) of 0xFFFFF would make 1 - it about four billion lights; it names none.
    runBoss(m, {{0x18000000u, 0xFFFFF400u}, {0x02000000u, 0}});
    EXPECT_EQ(gSP.numLights, 0u);
    m.commands(kList, {{0x18000000u, 0x00000400u}, {0x02000000u, 0}});
    m.runTask(kList);
    EXPECT_EQ(gSP.numLights, 1u);
    EXPECT_FLOAT_EQ(gSP.lights.rgb[0][0], 0x40 / 255.0f);
}
