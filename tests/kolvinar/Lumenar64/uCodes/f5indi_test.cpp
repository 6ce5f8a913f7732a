// F5Indi_Naboo: chained display-list blocks, the pending sub-display list, the DMEM data path,
// triangle commands, the generators (on a fixed clock) and the polygon walker.
#include <gtest/gtest.h>

#include <vector>

#include "DisplayWindow.h"
#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "uCodes/F5Indi_Naboo.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Machine;

namespace
{

const u32 kNaboo = 0x23FEF05F;
const u32 kBlockA = 0x1000;
const u32 kBlockB = 0x2000;
const u32 kMatrix = 0x10000;
const u32 kViewport = 0x10100;
const u32 kRecords = 0x11000;

u32 g_now = 1000;
u32 fixedClock()
{
    return g_now;
}

// A block: its link word, then its commands.
void block(Machine &m, u32 address, u32 next, const std::vector<Command> &commands)
{
    m.w32(address, next);
    m.w32(address + 4, 0);
    m.commands(address + 8, commands);
}

void run(Machine &m)
{
    m.useChecksum(kNaboo);
    m.runTask(kBlockA);
}

// The frame, a combined matrix giving w = 100, the viewport, and four software vertices
// (x, y, z, flag records) loaded from DMEM 0x170.
std::vector<Command> sceneCommands(Machine &m)
{
    const f32 combined[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 100}};
    m.matrix(kMatrix, combined);
    m.viewport(kViewport, 160, 120, 160, 120);
    const s16 xy[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (u32 i = 0; i < 4; ++i)
    {
        m.w16(kRecords + 8 * i + 0, static_cast<u16>(xy[i][0]));
        m.w16(kRecords + 8 * i + 2, static_cast<u16>(xy[i][1]));
        m.w16(kRecords + 8 * i + 4, 0);
        m.w16(kRecords + 8 * i + 6, 0);
    }
    std::vector<Command> l = ucode::frame();
    // Shaded (geometry-mode bit 2): vertex colours are the tables', not the primitive colour.
    l.insert(l.end(), {{0x0105C03Fu, kMatrix},
                       {0x0101300Fu, kViewport},
                       {0x0111701Fu, (4u << 24) | kRecords},
                       {0xB7000000u, 0x00000004u}});
    return l;
}

u32 vertexAddress(u32 v)
{
    return 0x600 + 40 * v;
}

void dmemHost16(Machine &m, u32 hostOffset, u16 v)
{
    m.dmem16(hostOffset ^ 2, v);
}

void dmemHost8(Machine &m, u32 hostOffset, u8 v)
{
    m.dmem8(hostOffset ^ 3, v);
}

} // namespace

TEST(F5IndiNaboo, ChainedBlocksAndTheirLinks)
{
    Machine m;
    block(m, kBlockA, kBlockB, {{0xBC000200u, 0xAAAA}, {0xB5000000u, 0}, {0xBC000204u, 0xDEAD}});
    block(m, kBlockB, 0, {{0xBC000208u, 0xBBBB}, {0xB8000000u, 0}});
    run(m);
    EXPECT_EQ(m.dmem32(0x200), 0xAAAAu);
    EXPECT_EQ(m.dmem32(0x204), 0u) << "the jump leaves the rest of the block";
    EXPECT_EQ(m.dmem32(0x208), 0xBBBBu) << "the next block runs from its link plus 8";
    EXPECT_TRUE(RSP.halt);
}

TEST(F5IndiNaboo, ABlockLinkedToItselfEndsAtTheWalksBound)
{
    Machine m;
    block(m, kBlockA, kBlockA, {{0xBC000200u, 0x1111}, {0xB5000000u, 0}});
    run(m);
    EXPECT_EQ(m.dmem32(0x200), 0x1111u);
}

TEST(F5IndiNaboo, PendingSubListRunsOnceBeforeTheFirstTextureRectangle)
{
    Machine m;
    // The sub-list draws a rectangle of its own and ends with the end pair.
    const u32 sub = 0x3000;
    block(m, sub, 0,
          {{0xE4000000u | (40 << 12) | 40, 0}, {0, 0x04000400u}, {0xB8000000u, 0xFFFFFFFFu}});
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), {{0xBC00058Cu, sub},
                       {0xE4000000u | (80 << 12) | 80, 0},
                       {0, 0x04000400u},
                       {0xE4000000u | (120 << 12) | 120, 0},
                       {0, 0x04000400u},
                       {0xB8000000u, 0}});
    block(m, kBlockA, 0, l);
    run(m);
    EXPECT_EQ(ucode::texturedRectCount(), 3u) << "the sub-list's rectangle once, then the two";
    EXPECT_EQ(m.dmem32(0x58C), 0u);
    EXPECT_TRUE(RSP.halt) << "back at the main level, which ended";
}

TEST(F5IndiNaboo, SubListStopsBeforeAnOpcodeBDAndKeepsItsLastCommand)
{
    Machine m;
    const u32 sub = 0x3000;
    block(m, sub, 0,
          {{0xBC000300u, 0x12}, {0xBC000304u, 0x34}, {0xBD000000u, 0}, {0xBC000308u, 0x56}});
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), {{0xBC00058Cu, sub},
                       {0xE4000000u | (80 << 12) | 80, 0},
                       {0, 0x04000400u},
                       {0xB8000000u, 0}});
    block(m, kBlockA, 0, l);
    run(m);
    EXPECT_EQ(m.dmem32(0x304), 0x34u);
    EXPECT_EQ(m.dmem32(0x308), 0u) << "the commands from 0xBD on do not run";
    EXPECT_EQ(m.dmem32(0xE58), 0xBC000304u);
    EXPECT_EQ(m.dmem32(0xE5C), 0x34u);
}

TEST(F5IndiNaboo, StreamedMoveMemoryCrossesIntoTheNextBlock)
{
    Machine m;
    const u32 a = 0x20000, b = 0x21000;
    m.w32(a, b);
    m.w32(b, 0x22000);
    for (u32 i = 0; i < 256; ++i)
    {
        m.w8(a + 8 + i, static_cast<u8>(i));
        m.w8(b + 8 + i, static_cast<u8>(0x80 ^ i));
    }
    // 40 bytes left in block a; a 256-byte stream copy to DMEM 0x800.
    block(m, kBlockA, 0, {{0x02000028u, a}, {0x010800FFu, 0}, {0xB8000000u, 0}});
    run(m);
    EXPECT_EQ(m.dmem8(0x800), 0);
    EXPECT_EQ(m.dmem8(0x827), 39);
    EXPECT_EQ(m.dmem8(0x828), 0x80);
    EXPECT_EQ(m.dmem8(0x8FF), 0x80 ^ 215);
    EXPECT_EQ(m.dmem32(0xFDC), 40u) << "bytes left in block b";
    EXPECT_EQ(m.dmem32(0xFD4), b + 8 + 216);
    EXPECT_EQ(m.dmem32(0xFD8), 0x22000u) << "the link of the block after b";
}

TEST(F5IndiNaboo, Rgb565RebuildAndTheBasicLighting)
{
    Machine m;
    const u32 src = 0x20000;
    m.w16(src + 0, 0xFFFF);
    m.w16(src + 2, 0x0000);
    m.w16(src + 4, 0xF800);
    for (u32 o = 0xD40; o < 0xD80; o += 4)
    {
        m.dmem32(o, 0xEEEEEEEE);
    }
    m.dmem32(0x158, 0xFFFFFFFF); // even vertices' factors
    m.dmem32(0x15C, 0x80808080); // odd vertices'
    // Kind 0xA (bit 23 set: RGB565 input), 132 bytes to 0x480, count byte 0x85: basic lighting of
    // 5 vertices rounded up to 8.
    block(m, kBlockA, 0, {{0x01A48083u, (0x85u << 24) | src}, {0xB8000000u, 0}});
    run(m);
    EXPECT_EQ(m.dmem32(0x480), 0xF8FCF8FFu);
    EXPECT_EQ(m.dmem32(0x484), 0x000000FFu);
    EXPECT_EQ(m.dmem32(0x488), 0xF80000FFu);
    EXPECT_EQ(m.dmem32(0xD40), (247u << 24) | (251u << 16) | (247u << 8) | 254u);
    EXPECT_EQ(m.dmem32(0xD44), (0u << 24) | (0u << 16) | (0u << 8) | 127u) << "odd factors: half";
    EXPECT_NE(m.dmem32(0xD5C), 0xEEEEEEEEu) << "the eighth colour is written";
    EXPECT_EQ(m.dmem32(0xD60), 0xEEEEEEEEu) << "the ninth is not";
}

TEST(F5IndiNaboo, TriangleCommandsColourBatchAndBoundTheirIndices)
{
    Machine m;
    std::vector<Command> l = sceneCommands(m);
    m.dmem32(0xD40, 0xFF0000FF);
    m.dmem32(0xD44, 0x00FF00FF);
    m.dmem32(0xD48, 0x0000FFFF);
    // Two 16-byte triangles batched into one draw, then one whose vertex address lies below the
    // vertex buffer (left out), then a 32-byte one computing its texture coordinates at the
    // origin of the subtracted vector (a zero distance).
    const u32 v = vertexAddress(0), w = vertexAddress(1), x = vertexAddress(2),
              y = vertexAddress(3);
    l.insert(l.end(), {{0xBF000000u, (v << 16) | w},
                       {0x00000408u, x << 16},
                       {0xBF000000u, (v << 16) | x},
                       {0x00000408u, y << 16},
                       {0xBC000200u, 1},
                       {0xBF000000u, (0x100u << 16) | w},
                       {0x00000408u, x << 16},
                       {0xBC000204u, 2},
                       {0xBF000A00u, (v << 16) | w},
                       {0x00000408u, x << 16},
                       {0, 0},
                       {0, 0},
                       {0xBC000208u, 3},
                       {0xB8000000u, 0}});
    block(m, kBlockA, 0, l);
    run(m);
    const auto &draws = recording::log().triangles;
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].r, 1.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[1].g, 1.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[5].x, -50.0f) << "the second triangle ends at vertex 3";
    EXPECT_EQ(draws[1].vertices.size(), 3u) << "the computed-coordinate triangle";
    EXPECT_EQ(m.dmem32(0x208), 3u) << "the 32-byte command was consumed whole";
    EXPECT_EQ(m.dmem32(0x204), 2u);
}

TEST(F5IndiNaboo, GeneratedVerticesOnlyTheSelectedOnes)
{
    Machine m;
    std::vector<Command> l = sceneCommands(m);
    // Generator 0x18 with A = 0x0005: vertices 0 and 2 from the records at DMEM 0x170.
    l.push_back({0x05000005u, 0x00000018u});
    l.push_back({0xB8000000u, 0});
    block(m, kBlockA, 0, l);
    m.useChecksum(kNaboo);
    // The scene loads four vertices; mark vertex 1 afterwards by giving the records other values.
    m.runTask(kBlockA);
    const f32 before1 = drawer().getVertex(1).x;
    for (u32 i = 0; i < 4; ++i)
    {
        m.dmem16(0x170 + 8 * i, static_cast<u16>(10 * (i + 1)));
    }
    // The generator transforms with the matrix of its own move-memory.
    m.commands(kBlockA + 8, {{0x010E403Fu, kMatrix}, {0x05000005u, 0x00000018u}, {0xB8000000u, 0}});
    m.runTask(kBlockA);
    EXPECT_FLOAT_EQ(drawer().getVertex(0).x, 10.0f);
    EXPECT_FLOAT_EQ(drawer().getVertex(2).x, 30.0f);
    EXPECT_FLOAT_EQ(drawer().getVertex(1).x, before1) << "not selected";
}

TEST(F5IndiNaboo, ParticlesMoveRespawnAndDieOnTheFixedClock)
{
    F5INDI_SetClock(fixedClock);
    g_now = 1000;
    Machine m;
    const u32 records = 0x30000, positions = 0x30100, alive = 0x30200;
    // corr = 0x1000. Particle 0's rate keeps it expired even from age 0: it is respawned a
    // bounded number of times. Particle 1 moves on; particle 2 expires and respawns once.
    const u16 ages[3] = {0, 0, 4000};
    const u16 rates[3] = {0x1000, 0x10, 0x100};
    for (u32 i = 0; i < 3; ++i)
    {
        m.w16(records + 8 * i + 0, ages[i]);
        m.w16(records + 8 * i + 2, rates[i]);
        m.w16(positions + 8 * i + 0, 100);
        m.w16(positions + 8 * i + 2, 200);
        m.w16(positions + 8 * i + 4, 300);
    }
    m.w32(alive, 0x7);
    // The respawn box: masks 0, bases (10, 20, 30), flag mask 0xFFFF.
    m.dmem16(0xC1E, 0xFFFF);
    m.dmem16(0xC20, 10);
    m.dmem16(0xC22, 20);
    m.dmem16(0xC24, 30);
    // Velocity (0x1000, 0, 0), flags 0x4000 (respawn).
    block(m, kBlockA, 0,
          {{0x05001000u, (records << 8) | 0x27},
           {positions, alive},
           {0x10000000u, 0x00004000u},
           {0xBC000200u, 9},
           {0xB8000000u, 0}});
    // The particle records live in DMEM while the microcode runs.
    for (u32 i = 0; i < 24; i += 4)
    {
        m.dmem32(0xB00 + i, m.r32(records + i));
    }
    run(m);
    EXPECT_EQ(m.dmem32(0x200), 9u) << "the 16 parameter bytes were consumed";
    // Respawned at the base (10, 20, 30), then moved by corr times the velocity (4096 units).
    EXPECT_EQ(static_cast<s16>(m.r16(positions + 0)), 10 + 4096);
    EXPECT_EQ(static_cast<s16>(m.r16(positions + 2)), 20);
    EXPECT_EQ(static_cast<s16>(m.r16(positions + 8)), 100 + 4096);
    EXPECT_EQ(static_cast<s16>(m.r16(positions + 16)), 10 + 4096);
    EXPECT_EQ(m.r16(records + 0), 4096u) << "still expired after its bounded respawns";
    EXPECT_EQ(m.r16(records + 8), 16u);
    EXPECT_EQ(m.r16(records + 16), 256u) << "age after the respawn";
    EXPECT_EQ(m.r32(alive), 0x7u) << "respawning particles stay alive";

    // The same without the respawn flag: particle 0 dies and is taken out of the alive mask.
    m.w32(alive, 0x1);
    m.dmem16(0xB00, 4000);
    m.commands(kBlockA + 24, {{0x10000000u, 0}});
    m.runTask(kBlockA);
    EXPECT_EQ(m.r32(alive), 0u);
    F5INDI_SetClock(nullptr);
}

TEST(F5IndiNaboo, CopyDataGeneratorAlternatesItsLayouts)
{
    Machine m;
    std::vector<Command> l;
    // 0x0F with the layout byte 0: 56 parameter bytes; then with 0xFF: 8 bytes; then 0x4F resets.
    l.push_back({0x05000000u, 0x0000000Fu});
    for (u32 i = 0; i < 7; ++i)
    {
        l.push_back({0x11111111u * i, 0x22222222u});
    }
    l.push_back({0x0500BEEFu, 0x0000000Fu});
    l.push_back({0, 0});
    l.push_back({0xBC000200u, 7});
    l.push_back({0x05000000u, 0x0000004Fu});
    l.push_back({0xB8000000u, 0});
    block(m, kBlockA, 0, l);
    run(m);
    EXPECT_EQ(m.dmem16(0xD58), 0x600u);
    EXPECT_EQ(m.dmem16(0xD58 + 2 * 28), 0x600u + 40 * 28);
    EXPECT_EQ(m.dmem16(0xDBC), 0xBEEFu) << "the second 0x0F used the other layout";
    EXPECT_EQ(m.dmem32(0x200), 7u) << "each generator consumed its own parameter length";
    EXPECT_EQ(m.dmem8(0x37E), 0u) << "0x4F clears the layout byte";
}

TEST(F5IndiNaboo, PolygonWalkerDrawsTheSelectedQuadrangle)
{
    Machine m;
    std::vector<Command> l = sceneCommands(m);
    l.push_back({0xB8000000u, 0});
    block(m, kBlockA, 0, l);
    run(m);
    recording::reset();
    for (u32 k = 0; k < 29; ++k)
    {
        m.dmem16(0xD58 + 2 * k, static_cast<u16>(0x600 + 40 * k));
    }
    // The record at EE - 16 = 0x300 - 16: indices 0, 2, 4 (vertices 0, 1, 2) and 0, 4, 6.
    const u32 G = 0x300 - 16;
    dmemHost16(m, G + 0x10, 0);
    dmemHost16(m, G + 0x16, 2);
    dmemHost16(m, G + 0x14, 4);
    dmemHost16(m, G + 8 + 0x10, 0);
    dmemHost16(m, G + 8 + 0x16, 4);
    dmemHost16(m, G + 8 + 0x14, 6);
    for (u32 idx = 0; idx <= 6; idx += 2)
    {
        dmemHost8(m, 0xB78 + 2 * idx + 3, 0xFF); // red
        dmemHost8(m, 0xB78 + 2 * idx + 0, 0xFF); // alpha
    }
    m.dmem32(0x100, 0x12345678);
    NabooData &n = getNabooData();
    n.AA = 0x0080;
    n.BB = 0;
    n.EE = 0x300;
    n.HH = 0;
    n.CC = 0;
    n.TT = 0;
    F5Naboo_DrawPolygons();
    const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[0].v[1].x, 50.0f) << "vertex 1";
    EXPECT_FLOAT_EQ(t[1].v[2].x, -50.0f) << "vertex 3";
    EXPECT_FLOAT_EQ(t[0].v[0].r, 1.0f);
    EXPECT_EQ(n.AA, 0x0100u);
    EXPECT_EQ(m.dmem32(0x100), 0u) << "HH = 0 zeroes the mode word";
}
