// F5Rogue: chained blocks, inline-data commands, table-coloured triangles, generated sprites and
// height-field patches.
#include <gtest/gtest.h>

#include <vector>

#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "uCodes/F5Rogue.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Machine;

namespace
{

// Writes small display lists into the machine's memory, runs them under the microcode that kRogue
// selects, and reads the outcome from the globals gSP and gDP and from the recorded draws. The
// drawing tests share the opening that scene() builds, and run() starts at kBlockA, so a test has
// to write that block first. Many commands carry their data in the units after them; a plain state
// command placed behind such data, setting a segment or the clip ratio, shows that the decoder
// stepped over the right number of bytes.
const u32 kRogue = 0xDA51CCDB;
const u32 kBlockA = 0x1000;
const u32 kMatrix = 0x10000;
const u32 kRecords = 0x11000;
const u32 kColors = 0x12000;

// The first header word is the address that a 0xB5 command jumps to, or 0 when no block follows.
// Commands begin 8 bytes in, yet calls and tasks are given the header's address, not that of the
// first command.
void block(Machine &m, u32 address, u32 next, const std::vector<Command> &commands)
{
    m.w32(address, next);
    m.w32(address + 4, 0);
    m.commands(address + 8, commands);
}

void run(Machine &m)
{
    m.useChecksum(kRogue);
    m.runTask(kBlockA);
}

// The frame, a projection giving w = 100 (loaded with the projection flag), an inline viewport,
// the vertex colour table and four SWVertex records in slots 0-3.
std::vector<Command> scene(Machine &m)
{
    // x and y pass through unscaled, so a corner at 50 ends at 50 / 100 = 0.5 after the divide.
    const f32 projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 100}};
    m.matrix(kMatrix, projection);
    const s16 xy[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (u32 i = 0; i < 4; ++i)
    {
        m.w16(kRecords + 8 * i + 0, static_cast<u16>(xy[i][0]));
        m.w16(kRecords + 8 * i + 2, static_cast<u16>(xy[i][1]));
        m.w16(kRecords + 8 * i + 4, static_cast<u16>(10 * i));
    }
    // Entries are 4 bytes each, red at offset 0, green at 4 and blue at 8; triangle commands name
    // a colour by that offset.
    m.w32(kColors + 0, 0xFF0000FF);
    m.w32(kColors + 4, 0x00FF00FF);
    m.w32(kColors + 8, 0x0000FFFF);
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), {{0x01030040u, kMatrix},
                       {0x03800000u, 0},
                       {(640u << 16) | 480u, (0x1FFu << 16)},
                       {(640u << 16) | 480u, (0x1FFu << 16)},
                       {0x02000000u, kColors},
                       {0xB7000000u, 0x00000204u},
                       {0x04000000u | (4u << 10), kRecords}});
    // The list has no end command yet: the caller appends its own commands and 0xB8000000, then
    // places it with block().
    return l;
}

} // namespace

// The 0xB8 that ends the called list sits in the second block, so the return address has to
// survive the jump. Each segment store uses a different number, which tells the parts that ran
// from the part that was skipped.
TEST(F5RogueDecoder, CalledListsStartAfterTheirHeaderAndJumpAlongTheirBlocks)
{
    Machine m;
    const u32 called = 0x3000, next = 0x3800;
    block(
        m, called, next,
        {{0xBC000006u | (4u << 10), 0x4444}, {0xB5000000u, 0}, {0xBC000006u | (5u << 10), 0x5555}});
    block(m, next, 0, {{0xBC000006u | (6u << 10), 0x6666}, {0xB8000000u, 0}});
    block(m, kBlockA, 0,
          {{0x06000000u, called}, {0xBC000006u | (7u << 10), 0x7777}, {0xB8000000u, 0}});
    run(m);
    EXPECT_EQ(gSP.segment[4], 0x4444u);
    EXPECT_EQ(gSP.segment[5], 0u) << "the jump leaves the rest of the block";
    EXPECT_EQ(gSP.segment[6], 0x6666u);
    EXPECT_EQ(gSP.segment[7], 0x7777u) << "back in the caller after the call";
}

TEST(F5RogueDecoder, InlineDataCommandsAndTheirFields)
{
    Machine m;
    block(m, kBlockA, 0,
          {// Texture-coordinate scale: the integer word at +12 into slot 1, the fraction at +16
           // into 0.
           {0x03820000u, 0},
           {0, 0x00020003u},
           {0x80004000u, 0},
           // The 14-bit segment field 0x13 names segment 3.
           {0xBC000006u | (0x13u << 10), 0x00ABCDEFu},
           // A matrix without the projection flag keeps the perspective address.
           {0x01010040u, 0x0055AA00u},
           {0x01000040u, 0x00123400u},
           // Set-other-mode with a mask in the next unit.
           {0xBE000000u, 0x00000C00u},
           {0xFF0000FFu, 0},
           {0xB8000000u, 0}});
    gDP.otherMode.h = 0x12345678;
    run(m);
    EXPECT_EQ(gSP.textureCoordScale[0], 0x80004000u);
    EXPECT_EQ(gSP.textureCoordScale[1], 0x00020003u);
    EXPECT_EQ(gSP.segment[3], 0xABCDEFu);
    EXPECT_EQ(F3DSWRS_PerspMatrixAddress, 0x55AA00u);
    // The mask is the first word of the unit after 0xBE: 0x12345678 & 0xFF0000FF = 0x12000078, and
    // with 0xC00 set the low half is 0x0C78. The upper half is left out of the comparison.
    EXPECT_EQ((gDP.otherMode.h & 0xFFFF), ((0x12345678u & 0xFF0000FFu) | 0x00000C00u) & 0xFFFF);
}

// Vertex bytes are slot numbers times 5, so 0x050A means slots 0, 1 and 2, and 0x0A0F means slots
// 0, 2 and 3. The unit after the command, 0x00000408, holds byte offsets into the colour table: 0,
// 4 and 8 for red, green and blue.
TEST(F5RogueDecoder, TrianglesFromTheColourTableBatchAndTextureScales)
{
    Machine m;
    std::vector<Command> l = scene(m);
    // Texture scale: fraction 0.5 in s (0x8000), integer 1 in s and t.
    l.insert(l.end(), {{0x03820000u, 0},
                       {0, 0x00010001u},
                       {0x80000000u, 0},
                       // Two untextured triangles in a row, then a textured one.
                       {0xBF000000u, 0x0000050Au},
                       {0x00000408u, 0},
                       {0xBF000000u, 0x00000A0Fu},
                       {0x00000408u, 0},
                       {0xBC000004u, 0x2},
                       {0xBF000002u, 0x0000050Au},
                       {0x00000408u, 0},
                       {(64u << 16) | 32u, (32u << 16) | 64u},
                       {0, 0},
                       {0xBC000006u | (8u << 10), 0x8888},
                       {0xB8000000u, 0}});
    block(m, kBlockA, 0, l);
    run(m);
    const auto &draws = recording::log().triangles;
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[0].vertices.size(), 6u) << "two triangle commands, one draw";
    EXPECT_FLOAT_EQ(draws[0].vertices[0].r, 1.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[1].g, 1.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[5].x, -50.0f) << "slot 3 (byte 15 / 5)";
    ASSERT_EQ(draws[1].vertices.size(), 3u);
    // s = 64: (0.5 * 64) + 64 * 1 = 96, divided by 32 with perspective on.
    EXPECT_FLOAT_EQ(draws[1].vertices[0].s, 3.0f);
    // The scale of t has no fraction, so 32 * 1 = 32, and 32 / 32 = 1.
    EXPECT_FLOAT_EQ(draws[1].vertices[0].t, 1.0f);
    EXPECT_EQ(gSP.segment[8], 0x8888u) << "the command after the 32-byte triangle ran";
}

TEST(F5RogueDecoder, GeneratedSpritesFollowPerspectiveAndAlwaysConsumeTheirBytes)
{
    Machine m;
    std::vector<Command> l = scene(m);
    l.insert(l.end(), {// A sprite of size factor 0: nothing drawn.
                       {0xBD000000u, 0xFFFFFFFFu},
                       {0, 0},
                       {0, 0},
                       {0xBC000004u, 0x3},
                       // Size factors 100 at vertex 0.
                       {0xBD000000u, 0x80808080u},
                       {0, (100u << 16) | 100u},
                       {(1u << 16) | 1u, 0},
                       {0xB8000000u, 0}});
    block(m, kBlockA, 0, l);
    run(m);
    // The ratio is set between the two sprites, so it shows that the undrawn one still used up its
    // 24 bytes.
    EXPECT_EQ(gSP.clipRatio, 3u);
    EXPECT_EQ(ucode::texturedRectCount(), 1u);
    // This is the second sprite's colour word; the first one's 0xFF would give 1.0.
    EXPECT_FLOAT_EQ(gDP.primColor.r, 0x80 / 255.0f);
}

// An n by n patch has (n - 1) * (n - 1) cells of two triangles: 32 for 5 by 5 and 8 for 3 by 3.
// Each matched edge adds two triangles to the larger patch (32 + 2 * 2 = 36) and one to the
// smaller (8 + 1 = 9).
TEST(F5RogueDecoder, HeightFieldPatchesDrawFarthestFirst)
{
    struct Case
    {
        const char *name;
        u32 w0, w1;
        size_t triangles;
    };
    const Case cases[] = {
        {"5 by 5, no options", 0x05000000u, 0, 32},
        {"5 by 5, two edges matched", 0x05000000u, 0x01000100u, 36},
        {"3 by 3, one edge matched", 0x05000001u, 0x00000002u, 9},
        {"3 by 3 ignores the 5 by 5 option value", 0x05000001u, 0x01010101u, 8},
        {"quad", 0x05000200u, 0, 2},
        {"unknown kind", 0x05000100u, 0, 0},
    };
    for (const Case &c : cases)
    {
        Machine m;
        std::vector<Command> l = scene(m);
        const u32 heights = 0x20000, colors = 0x21000;
        for (u32 i = 0; i < 25; ++i)
        {
            m.w8(heights + i, static_cast<u8>(i % 3));
            m.w32(colors + 4 * i, 0x80808080u);
        }
        // Grid origin (-40, -40) with step 20 in x and z; depth grows with z.
        l.insert(l.end(), {{c.w0, c.w1},
                           {heights, colors},
                           {(25u << 16) | 100u, 0},
                           {0, 0},
                           {(static_cast<u32>(static_cast<u16>(-40)) << 16) | 1u,
                            (static_cast<u32>(static_cast<u16>(-40)) << 16) | 20u},
                           {0xBC000004u, 0x2},
                           {0xB8000000u, 0}});
        block(m, kBlockA, 0, l);
        run(m);
        const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
        EXPECT_EQ(t.size(), c.triangles) << c.name;
        EXPECT_EQ(gSP.clipRatio, 2u) << c.name << ": 40 bytes consumed";
        // Leaves out the quad and the unknown kind; the latter draws nothing, so its list has no
        // front() or back().
        if (c.triangles > 2)
        {
            auto depth = [](const ucode::Triangle &tri) {
                return (tri.v[0].z / tri.v[0].w + tri.v[1].z / tri.v[1].w +
                        tri.v[2].z / tri.v[2].w) /
                       3;
            };
            for (size_t i = 1; i < t.size(); ++i)
            {
                // Neighbours may lie at the same depth, so the small margin keeps rounding from
                // failing a tie.
                EXPECT_GE(depth(t[i - 1]) + 1e-4f, depth(t[i])) << c.name << " " << i;
            }
            // The loop would also accept a patch of one constant depth; this strict comparison
            // does not.
            EXPECT_GT(depth(t.front()), depth(t.back())) << c.name;
        }
    }
}
