// F3D, F3DEX and F3DEX2: the same scene in the three encodings, and the commands each family
// decodes in its own way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Config.h"
#include "DisplayWindow.h"
#include "GBI.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"
#include "ucode_fixture.h"

using ucode::Command;
using ucode::Encoder;
using ucode::Family;
using ucode::Machine;

namespace
{

// Display lists are written into an emulated machine's memory, run as one task under a chosen
// microcode family, and judged by the triangles recorded or by what the decoder left in gSP, gDP
// and RSP. An Encoder supplies the commands whose encoding is not under test; the raw words are
// the encodings being tested. A case writes its data and list first, then selects the family, then
// runs the task, and only then reads the results. Those results are global state, so the cases
// build a new Machine for each run.
const u32 kList = 0x1000;
using ucode::frame;
using ucode::kModelView;
using ucode::kProjection;
using ucode::kVertices;
using ucode::kViewport;

// The elements of more are copied to the end. The two arguments must be different vectors, since
// inserting a vector's own range into itself is not allowed.
void append(std::vector<Command> &list, const std::vector<Command> &more)
{
    list.insert(list.end(), more.begin(), more.end());
}

// Yields five triangles: one from tri1, two from tri2 and two from the quad. The vertex address
// 0x06000000 is segment 6 with offset 0, so the segment command has to come before the load for it
// to resolve to kVertices.
std::vector<Command> scene(const Encoder &e)
{
    std::vector<Command> l = frame();
    append(l, {e.projection(kProjection), e.modelViewPush(kModelView), e.viewport(kViewport),
               e.segment(6, kVertices), e.shadeSmooth(), e.vertices(0x06000000, 4, 0)});
    append(l, e.tri1(0, 1, 2));
    append(l, e.tri2(0, 2, 3, 1, 2, 3));
    append(l, e.quad(0, 1, 2, 3));
    l.push_back(e.end());
    return l;
}

// The triangles are returned by value, so the result of one family can still be compared after its
// Machine is gone and another family has run.
std::vector<ucode::Triangle> runScene(Family f)
{
    Machine m;
    m.standardScene();
    m.commands(kList, scene(Encoder{f}));
    ucode::useFamily(m, f);
    m.runTask(kList);
    return ucode::drawnTriangles();
}

} // namespace

TEST(F3DFamilies, TheSameSceneInTheThreeEncodingsDrawsTheSameTriangles)
{
    const std::vector<ucode::Triangle> f3d = runScene(Family::Base);
    // Fatal on a mismatch, because the checks below index up to f3d[4].
    ASSERT_EQ(f3d.size(), 5u);
    // Clip space: the projection makes w = 100; the colours are those of the vertex records.
    const SPVertex &first = f3d[0].v[0];
    EXPECT_FLOAT_EQ(first.x, -50.0f);
    EXPECT_FLOAT_EQ(first.w, 100.0f);
    EXPECT_FLOAT_EQ(first.r, 1.0f);
    EXPECT_FLOAT_EQ(first.g, 0.0f);
    EXPECT_FLOAT_EQ(f3d[0].v[1].g, 1.0f);
    EXPECT_FLOAT_EQ(f3d[0].v[2].b, 1.0f);
    EXPECT_FLOAT_EQ(f3d[4].v[2].x, -50.0f) << "the quadrangle's second triangle ends at vertex 3";
    for (Family f : {Family::Ex, Family::Ex2})
    {
        const std::vector<ucode::Triangle> other = runScene(f);
        ASSERT_EQ(other.size(), f3d.size());
        for (size_t t = 0; t < f3d.size(); ++t)
        {
            for (u32 k = 0; k < 3; ++k)
            {
                const SPVertex &a = f3d[t].v[k];
                const SPVertex &b = other[t].v[k];
                EXPECT_FLOAT_EQ(a.x, b.x) << t << " " << k;
                EXPECT_FLOAT_EQ(a.y, b.y) << t << " " << k;
                EXPECT_FLOAT_EQ(a.z, b.z) << t << " " << k;
                EXPECT_FLOAT_EQ(a.w, b.w) << t << " " << k;
                EXPECT_FLOAT_EQ(a.r, b.r) << t << " " << k;
                EXPECT_FLOAT_EQ(a.b, b.b) << t << " " << k;
            }
        }
    }
}

TEST(F3DFamilies, ModelviewPushAndProjectionLoadReachTheMatrixStacks)
{
    for (Family f : {Family::Base, Family::Ex, Family::Ex2})
    {
        Machine m;
        m.standardScene();
        const Encoder e{f};
        m.commands(kList, {e.projection(kProjection), e.modelViewPush(kModelView), e.end()});
        ucode::useFamily(m, f);
        m.runTask(kList);
        // Index 0 is the bottom of the stack, so one push leaves the loaded matrix at
        // modelView[1]. The corner elements tell the two matrices apart: 100 for the projection, 1
        // for the modelview.
        EXPECT_EQ(gSP.matrix.modelViewi, 1u) << "pushed once";
        EXPECT_FLOAT_EQ(gSP.matrix.projection[3][3], 100.0f);
        EXPECT_FLOAT_EQ(gSP.matrix.modelView[1][3][3], 1.0f);
    }
}

TEST(F3DFamilies, CallsReturnBranchesJumpAndCulledListsEnd)
{
    for (Family f : {Family::Base, Family::Ex, Family::Ex2})
    {
        Machine m;
        // Has to run before vertex 3 is overwritten below, as it sets up the vertices that the
        // list loads.
        m.standardScene();
        const Encoder e{f};
        // F3DEX2 has its own opcodes for the display list and cull commands. In all three families
        // the display list command calls when bits 16 to 23 are 0 and branches when they are 1,
        // which is how the third one below differs from the first two.
        const u32 dlOp = f == Family::Ex2 ? 0xDE000000u : 0x06000000u;
        const u32 cullOp = f == Family::Ex2 ? 0x03000000u : 0xBE000000u;
        // Vertex 3 far outside: a list culled on vertex 3 alone ends before its triangle.
        m.vertex16(kVertices + 48, 5000, 5000, 0, 0xFFFFFFFF);
        std::vector<Command> main = frame();
        append(main, {e.projection(kProjection),
                      e.modelViewPush(kModelView),
                      e.viewport(kViewport),
                      e.segment(6, kVertices),
                      e.shadeSmooth(),
                      e.vertices(0x06000000, 4, 0),
                      {dlOp, 0x3000},
                      {dlOp, 0x3100},
                      {dlOp | 0x00010000u, 0x3200}});
        append(main, e.tri1(0, 1, 3)); // skipped: the branch does not return
        m.commands(kList, main);
        std::vector<Command> called = e.tri1(0, 1, 2);
        called.push_back(e.end());
        m.commands(0x3000, called);
        // F3D gives the range as byte offsets of 40 per vertex with the end exclusive: 120 / 40 =
        // 3 and 160 / 40 = 4, so vertex 3 alone. The other two give doubled indices with the end
        // inclusive, 3 * 2 = 6 in both words.
        const Command cull =
            f == Family::Base ? Command{cullOp | 120u, 160u} : Command{cullOp | (3u << 1), 3u << 1};
        std::vector<Command> culled = {cull};
        append(culled, e.tri1(1, 2, 3));
        culled.push_back(e.end());
        m.commands(0x3100, culled);
        std::vector<Command> branched = e.tri1(0, 2, 1);
        branched.push_back(e.end());
        m.commands(0x3200, branched);
        ucode::useFamily(m, f);
        m.runTask(kList);
        const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
        // Vertex 2 is last in the called triangle (0, 1, 2) and second in the branched one (0, 2,
        // 1), hence the equal y; the latter ends at vertex 1, whose x is 50. The branch leaves no
        // return address, so the end command of its list halts the task.
        ASSERT_EQ(t.size(), 2u) << "the called and the branched-to triangles only";
        EXPECT_FLOAT_EQ(t[0].v[2].y, t[1].v[1].y);
        EXPECT_FLOAT_EQ(t[1].v[2].x, 50.0f);
        EXPECT_TRUE(RSP.halt);
    }
}

TEST(F3DFamilies, MoveWordAndMoveMemByFamily)
{
    struct Case
    {
        Family f;
        std::vector<Command> list;
    };
    const u32 light = 0x10200;
    // F3D encodes two lights as (2 + 1) * 32 with the top bit set, F3DEX2 as 2 * 24. Light 2's
    // colour is one light further on, at offset 0x20 in F3D and 0x18 in F3DEX2. Light 1's record
    // is index 0x86 in F3D; in F3DEX2 it is offset 6 * 8 = 48, after two 24-byte look-at entries.
    const std::vector<Case> cases = {
        {Family::Base,
         {{0xBC000002u, 0x80000000u + ((2 + 1) << 5)},
          {0xBC000008u, 0x0100FF00u},
          {0xBC00200Au, 0x11223300u},
          {0x03860010u, light},
          {0xB8000000u, 0}}},
        {Family::Ex2,
         {{0xDB020000u, 2 * 24},
          {0xDB080000u, 0x0100FF00u},
          {0xDB0A0018u, 0x11223300u},
          {0xDC08060Au, light},
          {0xDF000000u, 0}}},
    };
    for (const Case &c : cases)
    {
        Machine m;
        // The colour 0x406080 is stored twice, followed by the direction bytes (0, 0, 0x7F), which
        // must arrive as a unit vector along z.
        m.w32(light + 0, 0x40608000u);
        m.w32(light + 4, 0x40608000u);
        m.w32(light + 8, 0x00007F00u);
        m.commands(kList, c.list);
        ucode::useFamily(m, c.f);
        m.runTask(kList);
        EXPECT_EQ(gSP.numLights, 2u);
        // The fog word 0x0100FF00 splits into two signed halves: the multiplier 0x0100 = 256 and
        // the offset 0xFF00 = -256.
        EXPECT_EQ(gSP.fog.multiplier, 0x0100);
        EXPECT_EQ(gSP.fog.offset, static_cast<s16>(0xFF00));
        // Light 2's colour from the move-word; light 1 from the record, with its direction.
        EXPECT_FLOAT_EQ(gSP.lights.rgb[1][0], 0x11 / 255.0f);
        EXPECT_FLOAT_EQ(gSP.lights.rgb[0][1], 0x60 / 255.0f);
        EXPECT_FLOAT_EQ(gSP.lights.xyz[0][2], 1.0f);
    }
}

TEST(F3DFamilies, ForcedMatrixSkipsTheCommandsThatCarryItsRest)
{
    const f32 m4[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 2}};
    struct Case
    {
        Family f;
        Command force;
        // How many commands after the forcing one must be passed over without being run.
        u32 skipped;
    };
    for (const Case &c : {Case{Family::Base, {0x039E0040u, 0x11000}, 3},
                          Case{Family::Ex2, {0xDC08000Eu, 0x11000}, 1}})
    {
        Machine m;
        m.matrix(0x11000, m4);
        const Encoder e{c.f};
        std::vector<Command> l = {c.force};
        // Segment 5 is the decoy and segment 4 the marker. Skipping too few commands would leave
        // 0x123456 in segment 5; skipping one too many would lose the write of 0x4000 to segment
        // 4.
        for (u32 i = 0; i < c.skipped; ++i)
        {
            l.push_back(e.segment(5, 0x123456)); // not interpreted
        }
        l.push_back(e.segment(4, 0x4000));
        l.push_back(e.end());
        m.commands(kList, l);
        ucode::useFamily(m, c.f);
        m.runTask(kList);
        EXPECT_FLOAT_EQ(gSP.matrix.combined[3][3], 2.0f);
        EXPECT_EQ(gSP.segment[5], 0u);
        EXPECT_EQ(gSP.segment[4], 0x4000u);
    }
}

TEST(F3DFamilies, OtherModeFieldsByFamily)
{
    struct Case
    {
        Family f;
        Command cmd;
        bool high;
        u32 expectMask; // the bits the command replaced
    };
    // In F3D 0x0302 is shift 3, length 2, giving the mask 3 << 3 = 0x18. In F3DEX2 0x0A01 is
    // length 1 + 1 = 2 and shift 32 - 10 - 2 = 20, giving 3 << 20 = 0x00300000.
    const Case cases[] = {
        // F3D: shift in bits 8-15, length in bits 0-7.
        {Family::Base, {0xB9000302u, 0}, false, 0x18},
        {Family::Base, {0xBA001402u, 0}, true, 0x00300000},
        // F3DEX2: length + 1, shift counted from the top.
        {Family::Ex2, {0xE2001F00u, 0}, false, 0x1},
        {Family::Ex2, {0xE2001C03u, 0}, false, 0xF},
        {Family::Ex2, {0xE3000A01u, 0}, true, 0x00300000},
        // A length of 256 covers the whole word without passing it.
        {Family::Ex2, {0xE20000FFu, 0}, false, 0xFFFFFFFF},
    };
    for (const Case &c : cases)
    {
        Machine m;
        m.commands(kList, {c.cmd, Encoder{c.f}.end()});
        ucode::useFamily(m, c.f);
        // Both words start with all bits set and the commands carry zero data, so the bits that
        // read 0 afterwards are exactly the field replaced, and ~word gives its mask.
        gDP.otherMode.l = 0xFFFFFFFF;
        gDP.otherMode.h = 0xFFFFFFFF;
        // The task start keeps the other mode; only the command clears its field.
        m.runTask(kList);
        const u32 word = c.high ? gDP.otherMode.h : gDP.otherMode.l;
        EXPECT_EQ(~word, c.expectMask) << std::hex << c.cmd.first;
    }
}

TEST(F3DFamilies, IndexLayoutsOfTheTriangleCommands)
{
    // F3D bytes 9, 19, 29 are vertices 0, 1, 2 (division by 10); F3DEX2 bytes 2, 4, 6 are 1, 2, 3.
    struct Case
    {
        Family f;
        Command tri;
        f32 firstX, lastX;
    };
    // The F3D bytes 0x09, 0x1D, 0x13 are 9, 29, 19 and divide down to vertices 0, 2, 1, so x runs
    // from -50 to 50; the remainders show that the division truncates. The other two halve 2, 4, 6
    // to vertices 1, 2, 3, but F3DEX reads them from the second word and F3DEX2 from the first.
    const Case cases[] = {
        {Family::Base, {0xBF000000u, 0x00091D13u}, -50.0f, 50.0f},
        {Family::Ex, {0xBF000000u, 0x00020406u}, 50.0f, -50.0f},
        {Family::Ex2, {0x05020406u, 0}, 50.0f, -50.0f},
    };
    for (const Case &c : cases)
    {
        Machine m;
        m.standardScene();
        const Encoder e{c.f};
        std::vector<Command> l = frame();
        append(l, {e.projection(kProjection), e.modelViewPush(kModelView), e.viewport(kViewport),
                   e.vertices(kVertices, 4, 0), c.tri, e.end()});
        m.commands(kList, l);
        ucode::useFamily(m, c.f);
        m.runTask(kList);
        const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_FLOAT_EQ(t[0].v[0].x, c.firstX);
        EXPECT_FLOAT_EQ(t[0].v[2].x, c.lastX);
    }
}

TEST(F3DFamilies, F3DEX2VertexLoadCountsBackFromItsEndIndex)
{
    Machine m;
    m.standardScene();
    // Four vertices whose end index is 10: slots 6 to 9.
    const Encoder e{Family::Ex2};
    // In 0x01004014 bits 12 to 19 hold the count, 4, and the low byte 0x14 = 20 is twice the end
    // index, 10. The first slot is 10 - 4 = 6, so the scene's vertex 0 lands in slot 6 and its
    // vertex 3 in slot 9.
    m.commands(kList, {e.projection(kProjection),
                       e.modelViewPush(kModelView),
                       {0x01004014u, kVertices},
                       e.end()});
    ucode::useFamily(m, Family::Ex2);
    m.runTask(kList);
    EXPECT_FLOAT_EQ(drawer().getVertex(6).x, -50.0f);
    EXPECT_FLOAT_EQ(drawer().getVertex(9).y, 50.0f);
}
