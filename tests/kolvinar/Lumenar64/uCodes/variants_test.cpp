// The variants of F3D, F3DEX and F3DEX2: one list per variant at the opcodes it changes.
#include <gtest/gtest.h>

#include <vector>

#include "DisplayWindow.h"
#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::kModelView;
using ucode::kProjection;
using ucode::kVertices;
using ucode::kViewport;
using ucode::Machine;

namespace
{

// Every test writes its list here and starts the task here, so a second m.commands(kList, ...)
// replaces the first list. The branch target at 0x3000 leaves room for 1024 commands of 8 bytes.
const u32 kList = 0x1000;

// The first-generation matrix, viewport and geometry-mode commands.
std::vector<Command> f3dPrologue()
{
    std::vector<Command> l = ucode::frame();
    // The geometry word 0x204 is shading (0x4) plus smooth shading (0x200). The prologue has no
    // end command, so the caller has to append one.
    l.insert(l.end(), {{0x01030040u, kProjection},
                       {0x01060040u, kModelView},
                       {0x03800010u, kViewport},
                       {0xB7000000u, 0x00000204u}});
    return l;
}

// The same set-up in the F3DEX2 encoding, where smooth shading is bit 0x200000. The low 24 bits of
// the 0xD9 word are a keep mask, so 0xFFFFFF clears nothing before the new bits are set.
std::vector<Command> f3dex2Prologue()
{
    std::vector<Command> l = ucode::frame();
    l.insert(l.end(), {{0xDA380007u, kProjection},
                       {0xDA380002u, kModelView},
                       {0xDC080008u, kViewport},
                       {0xD9FFFFFFu, 0x00200004u}});
    return l;
}

// Takes the list by value, so a prologue can be extended in place as a temporary and the appended
// commands keep their order.
std::vector<Command> with(std::vector<Command> l, std::initializer_list<Command> more)
{
    l.insert(l.end(), more.begin(), more.end());
    return l;
}

// Each call places another microcode, and a machine holds at most three. Tests that run a second
// list on the same machine therefore call runTask directly and stay on the microcode placed here.
void runByChecksum(Machine &m, u32 crc, const std::vector<Command> &list)
{
    m.commands(kList, list);
    m.useChecksum(crc);
    m.runTask(kList);
}

void runByText(Machine &m, const std::string &text, const std::vector<Command> &list)
{
    m.commands(kList, list);
    m.useVersionText(text);
    m.runTask(kList);
}

const u32 kF3DBETA = 0x94C4C833, kF3DDKR = 0x6E6FC893, kF3DJFG = 0xBDE9D1FB,
          kF3DGOLDEN = 0x302BCA09;
const u32 kF3DPD = 0x1C4F7869, kF3DSETA = 0x2EDEE7BE, kL3D = 0x771CE0C4, kCBFD = 0x1B4ACE88;
const u32 kACCLAIM = 0xE44DF568;

} // namespace

TEST(F3DVariants, BetaIndicesAreStoredTimesFive)
{
    Machine m;
    m.standardScene();
    // Four vertices from slot 0 (bits 16-23 = 0), then one triangle (1, 2, 3) and a quadrangle.
    runByChecksum(m, kF3DBETA,
                  with(f3dPrologue(), {{0x04000000u | (4u << 9), kVertices},
                                       {0xBF000000u, 0x00050A0Fu},
                                       {0xB5000000u, 0x00050A0Fu},
                                       {0xB8000000u, 0}}));
    const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
    ASSERT_EQ(t.size(), 3u);
    // Vertex 1 is at x = 50 and vertex 3 at x = -50. Divided by ten as in F3D, the index byte 0x05
    // would give vertex 0 at x = -50 and fail here.
    EXPECT_FLOAT_EQ(t[0].v[0].x, 50.0f);
    EXPECT_FLOAT_EQ(t[0].v[2].x, -50.0f);
    EXPECT_FLOAT_EQ(t[2].v[2].x, -50.0f) << "the quadrangle's second triangle ends at vertex 3";
}

TEST(F3DVariants, DmaVertexLoadsAppendAndRestartForBillboards)
{
    struct Case
    {
        u32 crc;
        u32 firstCount; // vertices loaded by a command whose count field is 3
    };
    for (const Case c : {Case{kF3DDKR, 4}, Case{kF3DJFG, 3}})
    {
        Machine m;
        // Bit 16 is clear, so the load starts at slot 0. No scene is needed because only state
        // counters and selectors are checked.
        runByChecksum(m, c.crc, {{0x04000000u | (3u << 19), kVertices}, {0xB8000000u, 0}});
        EXPECT_EQ(gSP.vertexi, c.firstCount);
        // With the billboard on, an appending load restarts at slot 1; 0x0A selects modelview 2.
        m.commands(kList, {{0xBC000002u, 1},
                           {0xBC00000Au, 2u << 6},
                           {0x04010000u | (3u << 19), kVertices},
                           {0xB8000000u, 0}});
        m.runTask(kList);
        EXPECT_EQ(gSP.matrix.billboard, 1u);
        EXPECT_EQ(gSP.matrix.modelViewi, 2u);
        // Slot 1 plus the count gives 5 for kF3DDKR and 4 for kF3DJFG; a restart at slot 0 would
        // leave 4 and 3.
        EXPECT_EQ(gSP.vertexi, 1 + c.firstCount);
    }
}

TEST(F3DVariants, PackedTrianglesTakeTwoVerticesPerByteAndOnePerNibble)
{
    Machine m;
    m.standardScene();
    // Byte 0x21 of w1 and nibble 3 of w0: triangle (1, 2, 3).
    runByChecksum(m, kF3DGOLDEN,
                  with(f3dPrologue(),
                       {{0x04300040u, kVertices}, {0xB1000003u, 0x00000021u}, {0xB8000000u, 0}}));
    const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
    // In 0x21 the low nibble is the first vertex and the high nibble the second. The remaining
    // index fields are zero and must not add triangles of their own.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FLOAT_EQ(t[0].v[0].x, 50.0f);
    EXPECT_FLOAT_EQ(t[0].v[0].y, -50.0f);
    EXPECT_FLOAT_EQ(t[0].v[2].x, -50.0f);
}

TEST(F3DVariants, SmallerStateCommandsOfTheVariants)
{
    {
        Machine m;
        m.w32(0x40000, 0x12345678);
        // The 0x04 in bits 8-15 is segment 1 times 4, so segment 1 starts at 0x40000 and
        // 0x01000010 resolves to 0x40000 + 0x10. The segment has to be set before the command that
        // uses it.
        runByChecksum(m, kF3DPD,
                      {{0xBC000406u, 0x00040000u}, {0x07000000u, 0x01000010u}, {0xB8000000u, 0}});
        EXPECT_EQ(gSP.vertexColorBase, 0x40010u) << "through segment 1";
    }
    {
        // F3DSETA move-word: index 9 does nothing, index 8 with 0x40 sets light 3's colour.
        Machine m;
        runByChecksum(m, kF3DSETA,
                      {{0xBC000900u, 0xFF000000u}, {0xBC000840u, 0x80402000u}, {0xB8000000u, 0}});
        EXPECT_FLOAT_EQ(gSP.lights.rgb[2][0], 0x80 / 255.0f);
        EXPECT_FLOAT_EQ(gSP.lights.rgb[2][1], 0x40 / 255.0f);
        // The ignored index 9 command carries 0xFF as its top byte, so a decoder that took it for
        // a colour of the first light would leave 1.0 here.
        EXPECT_FLOAT_EQ(gSP.lights.rgb[0][0], 0.0f);
    }
    {
        Machine m;
        runByText(m, ucode::gfxText("F3DAM", "fo 2.06"),
                  {{0xD7000002u, 0xABCD1234u},
                   {0xDB08000Cu, 0x00020003u},
                   {0xDB080010u, 0x00040005u},
                   {0xDF000000u, 0}});
        EXPECT_EQ(gSP.textureCoordScaleOrg, 0xABCD1234u);
        EXPECT_EQ(gSP.textureCoordScale[0], 0x00020003u);
        EXPECT_EQ(gSP.textureCoordScale[1], 0x00040005u);
        // The w1 of 0xD7 is kept whole in textureCoordScaleOrg and does not become the texture
        // scale: as a 16-bit fraction its upper half 0xABCD would give about 0.67.
        EXPECT_FLOAT_EQ(gSP.texture.scales, 1.0f);
    }
}

TEST(F3DVariants, TexaSynthesisesTextureLoads)
{
    Machine m;
    // The list holds none of the RDP's own image, tile or load commands, so the state checked
    // below has to come from the decoder expanding these two commands.
    runByText(m, ucode::gfxText("F3DTEX/A", "1.23"),
              {{0xB50FF0C0u, 0x00300000u}, {0xBE000100u, 0x0207C07Cu}, {0xB8000000u, 0}});
    EXPECT_EQ(gDP.textureImage.address, 0x300000u);
    EXPECT_EQ(gDP.tiles[7].loadType, static_cast<u32>(LOADTYPE_BLOCK));
    EXPECT_EQ(gDP.tiles[0].format, static_cast<u32>(G_IM_FMT_CI));
    EXPECT_EQ(gDP.tiles[0].size, static_cast<u32>(G_IM_SIZ_4b));
    EXPECT_EQ(gDP.tiles[0].line, 2u) << "the line from w1's top byte";
    // 0x07C is 31 in 10.2 fixed point, the last texel of a row of 32. That agrees with the line of
    // 2: two 64-bit words hold 32 texels of 4 bits.
    EXPECT_EQ(gDP.tiles[0].lrs, 0x1Fu);
}

// The line families draw lines: their line command's, and the edges of the triangles of their
// triangle commands (a display list's triangles become a wire frame).
TEST(F3DVariants, LineFamiliesDrawLinesAndTheirTrianglesEdges)
{
    struct Case
    {
        const char *name;
        // When set, the microcode is found by kL3D and `text` is not used.
        bool byChecksum;
        std::string text;
        // Selects both the prologue and the end opcode, which must match the encoding of the three
        // commands below.
        bool f3dex2;
        Command vtx;
        Command line;
        Command tri; // the triangle of vertices 0, 1 and 2
    };
    // L3D stores vertex indices times ten (0x0A is vertex 1, 0x14 vertex 2), the other two times
    // two (0x02 and 0x04). The vertex commands differ in layout, but each loads four vertices from
    // slot 0.
    const Case cases[] = {
        {"L3D",
         true,
         "",
         false,
         {0x04300040u, kVertices},
         {0xB5000000u, 0x00000A03u},
         {0xBF000000u, 0x00000A14u}},
        {"L3DEX",
         false,
         ucode::gfxText("L3DEX", "1.23"),
         false,
         {0x0400103Fu, kVertices},
         {0xB5000000u, 0x00000203u},
         {0xBF000000u, 0x00000204u}},
        {"L3DEX2",
         false,
         ucode::gfxText("L3DEX", "2.08"),
         true,
         {0x01004008u, kVertices},
         {0x08000202u, 0},
         {0x05000204u, 0}},
    };
    for (const Case &c : cases)
    {
        Machine m;
        m.standardScene();
        // A line from vertex 0 to vertex 1, then the triangle.
        const Command end = c.f3dex2 ? Command{0xDF000000u, 0} : Command{0xB8000000u, 0};
        const std::vector<Command> l =
            with(c.f3dex2 ? f3dex2Prologue() : f3dPrologue(), {c.vtx, c.line, c.tri, end});
        if (c.byChecksum)
        {
            runByChecksum(m, kL3D, l);
        }
        else
        {
            runByText(m, c.text, l);
        }
        // Lines wider than the back end's widest are drawn as two screen-space triangles each:
        // the line, then the edges 0-1, 1-2 and 2-0.
        const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
        // One line and three edges at two triangles each make 8. On screen the vertices are at 160
        // ± 80 across and 120 ± 60 down with y flipped, so vertex 0 is (80, 180), vertex 1 (240,
        // 180) and vertex 2 (240, 60).
        ASSERT_EQ(t.size(), 8u) << c.name;
        EXPECT_FLOAT_EQ(t[0].v[0].x, 80.0f) << c.name << ": vertex 0 on screen";
        EXPECT_FLOAT_EQ(t[1].v[2].x, 240.0f) << c.name << ": vertex 1 on screen";
        EXPECT_FLOAT_EQ(t[2].v[0].x, 80.0f) << c.name << ": the first edge from vertex 0";
        EXPECT_FLOAT_EQ(t[3].v[2].x, 240.0f) << c.name << ": to vertex 1";
        EXPECT_FLOAT_EQ(t[4].v[0].y, 180.0f) << c.name << ": the second edge from vertex 1";
        EXPECT_FLOAT_EQ(t[5].v[2].y, 60.0f) << c.name << ": to vertex 2";
        // Width moves the corners at right angles to the line. The horizontal and vertical lines
        // above keep one coordinate exact, but this edge is diagonal, so only the sum of its two
        // starting corners is exact: 2 * 60.
        EXPECT_FLOAT_EQ(t[6].v[0].y + t[6].v[1].y, 120.0f) << c.name << ": the third from vertex 2";
    }
}

TEST(F3DEX2Variants, CbfdFourTrianglesWithFiveBitIndices)
{
    Machine m;
    m.standardScene();
    // Vertices in slots 28-31; opcode 0x1F with bit 23 gives the first index 31.
    const u32 t1 = (31u << 23) | (30u << 18) | (7u << 15); // third index 7 * 4 + 1 = 29
    // The second triangle fills bits 0-14 of w0, just below the 3-bit field of the first one.
    const u32 t2 = (28u << 10) | (29u << 5) | 30u;
    // The vertex command holds the end slot times two: 0x40 is 32, less 4 vertices is slot 28. In
    // w1, bits 30-31 are the low two bits of the first triangle's third index (the 1 in 7 * 4 +
    // 1), and triangles (28, 31, 30) and (29, 28, 31) follow. The first index reaches into the
    // opcode byte: 0x10 plus 31 >> 1 is 0x1F.
    runByChecksum(m, kCBFD,
                  with(f3dex2Prologue(),
                       {{0x01004040u, kVertices},
                        {0x10000000u | t1 | t2, (1u << 30) | (28u << 25) | (31u << 20) |
                                                    (30u << 15) | (29u << 10) | (28u << 5) | 31u},
                        {0xDF000000u, 0}}));
    const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
    ASSERT_EQ(t.size(), 4u);
    // Slot 31 holds the fourth vertex (-50, 50), slot 29 the second (50, -50).
    EXPECT_FLOAT_EQ(t[0].v[0].x, -50.0f);
    EXPECT_FLOAT_EQ(t[0].v[0].y, 50.0f);
    EXPECT_FLOAT_EQ(t[0].v[2].x, 50.0f);
    EXPECT_FLOAT_EQ(t[0].v[2].y, -50.0f);
    EXPECT_FLOAT_EQ(t[3].v[2].x, -50.0f);
}

TEST(F3DEX2Variants, CbfdMoveWordSegmentAndCoordinateModifiersStayInTheirTables)
{
    Machine m;
    const u32 lightRecord = 0x30000;
    // Every byte is 0x80, so the colour check does not depend on where in the record the colour
    // lies.
    for (u32 i = 0; i < 40; i += 4)
    {
        m.w32(lightRecord + i, 0x80808080u);
    }
    runByChecksum(m, kCBFD,
                  {// Segment field of 14 bits (0x13): the 4-bit field (3) names the segment.
                   {0xDB060000u | (0x13u << 2), 0x00123456u},
                   // Modifiers: [2], [3] = 10, 20; then kind 1 at i = 2.
                   {0xDB100004u, 0x000A0014u},
                   {0xDB100014u, 0x80004000u},
                   // Kind 1 at i = 3 would store [16]: dropped.
                   {0xDB100016u, 0x80008000u},
                   // Offset 96 (bits 5-18): CBFD light 0.
                   {0xDC000C0Au, lightRecord},
                   {0xDF000000u, 0}});
    EXPECT_EQ(gSP.segment[3], 0x123456u);
    // Kind 1 stores two fractions of 65536 at 4 + i and 5 + i, and their sums with the base pair
    // at 12 + i and 13 + i. At i = 2 that is [6] = 0.5, [7] = 0.25, [14] = 10.5 and [15] = 20.25;
    // at i = 3, [7] and [8] become 0.5 and [15] becomes 20.5.
    const f32 *mod = gSP.cbfd.vertexCoordMod;
    EXPECT_FLOAT_EQ(mod[6], 0.5f);
    EXPECT_FLOAT_EQ(mod[14], 10.5f) << "[2] + [6]";
    EXPECT_FLOAT_EQ(mod[7], 0.5f) << "rewritten by the i = 3 store";
    EXPECT_FLOAT_EQ(mod[8], 0.5f);
    EXPECT_FLOAT_EQ(mod[15], 20.5f) << "[3] + [7]";
    EXPECT_FALSE(gSP.cbfd.advancedLighting) << "nothing was written past the modifiers";
    EXPECT_FLOAT_EQ(gSP.lights.rgb[0][0], 0x80 / 255.0f);
    // Command 0xDD is what sets the flag, which shows that the false result above was not simply a
    // flag that never changes.
    m.commands(kList, {{0xDD000000u, 0}, {0xDF000000u, 0}});
    m.runTask(kList);
    EXPECT_TRUE(gSP.cbfd.advancedLighting);
}

TEST(F3DEX2Variants, AcclaimLightsFromOffset96AndFlexLookAt)
{
    {
        Machine m;
        const u32 rec = 0x30000;
        m.w16(rec + 0, 100);
        m.w16(rec + 2, 200);
        m.w16(rec + 4, 300);
        m.w8(rec + 6, 0x40);
        m.w8(rec + 7, 0x50);
        m.w8(rec + 8, 0x60);
        // The offset is 0x0C * 8 = 96. With 24-byte records after two look-at entries that is
        // light 96 / 24 - 2 = 2. The same word loads light 0 under kCBFD, so the meaning depends
        // on the microcode.
        runByChecksum(m, kACCLAIM, {{0xDC000C0Au, rec}, {0xDF000000u, 0}});
        EXPECT_FLOAT_EQ(gSP.lights.pos_xyzw[2][0], 100.0f);
        EXPECT_FLOAT_EQ(gSP.lights.pos_xyzw[2][2], 300.0f);
        EXPECT_FLOAT_EQ(gSP.lights.rgb[2][1], 0x50 / 255.0f);
    }
    {
        Machine m;
        const u32 rec = 0x30000;
        m.w16(rec + 8, 0);
        // The vector (0, 3, 4) in 8.8 fixed point has length 5, so it is stored normalised as (0,
        // 0.6, 0.8).
        m.w16(rec + 10, 3 * 256);
        m.w16(rec + 12, 4 * 256);
        // gSP is global state, so the flag is cleared first to make sure that the command sets it.
        gSP.lookatEnable = false;
        runByText(m, ucode::gfxText("F3DFLX", "fo 2.06"), {{0xDC00030Au, rec}, {0xDF000000u, 0}});
        EXPECT_TRUE(gSP.lookatEnable);
        EXPECT_FLOAT_EQ(gSP.lookat.xyz[0][1], 0.6f);
        EXPECT_FLOAT_EQ(gSP.lookat.xyz[0][2], 0.8f);
        EXPECT_NE(gSP.changed & CHANGED_LOOKAT, 0u);
    }
}

TEST(F3DEX2Variants, ZexBranchesOnW)
{
    Machine m;
    m.standardScene();
    // w of every vertex is 100: a branch on w below 200 is taken, one below 50 is not.
    m.commands(0x3000, {{0x05000204u, 0}, {0xDF000000u, 0}});
    // 0xE1 only records the target for the branches after it. With w = 100 the limit 50 falls
    // through and the limit 200 jumps. The jump does not return: the end command at 0x3000 ends
    // the whole list, and the triangle after the branches is not reached.
    runByText(m, ucode::gfxText("F3DZEX.NoN", "fo 2.06H"),
              with(f3dex2Prologue(), {{0x01004008u, kVertices},
                                      {0xE1000000u, 0x3000},
                                      {0x04000002u, 50},
                                      {0x04000002u, 200},
                                      {0x05020406u, 0},
                                      {0xDF000000u, 0}}));
    const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
    ASSERT_EQ(t.size(), 1u) << "only the branched-to triangle";
    // The triangle at 0x3000 starts at vertex 0, x = -50, while the one after the branches would
    // start at vertex 1, x = 50.
    EXPECT_FLOAT_EQ(t[0].v[0].x, -50.0f);
}
