// Turbo3D and T3DUX: whole tasks of object records with their global and object states, vertex
// and triangle arrays and RDP command lists.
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

const u32 kTurbo3D = 0x2BDCFC8A;
const u32 kT3DUX = 0xBAD437F2;
const u32 kTask = 0x1000;
const u32 kGlob = 0x10000;
const u32 kState = 0x11000;
const u32 kVtx = 0x12000;
const u32 kTri = 0x13000;
const u32 kColors = 0x14000;
const u32 kGlobRdp = 0x15000;
const u32 kStateRdp = 0x16000;

// An RDP list ended by a zero pair.
void rdpList(Machine &m, u32 address, std::vector<Command> list)
{
    list.push_back({0, 0});
    m.commands(address, list);
}

// The global state: no other mode, segment 3 at 0x333333, the 320 x 240 viewport and an RDP list
// that sets the frame up.
void writeGlobState(Machine &m)
{
    m.w32(kGlob + 8, 0);
    m.w32(kGlob + 12, 0);
    for (u32 s = 0; s < 16; ++s)
    {
        m.w32(kGlob + 16 + 4 * s, s == 3 ? 0xFF333333u : 0);
    }
    m.viewport(kGlob + 80, 160, 120, 160, 120);
    m.w32(kGlob + 96, kGlobRdp);
    rdpList(m, kGlobRdp, ucode::frame());
}

const f32 kCombined[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 100}};

void writeVertices16(Machine &m)
{
    m.vertex16(kVtx + 0, -50, -50, 0, 0xFF0000FF);
    m.vertex16(kVtx + 16, 50, -50, 0, 0x00FF00FF);
    m.vertex16(kVtx + 32, 50, 50, 0, 0x0000FFFF);
    m.vertex16(kVtx + 48, -50, 50, 0, 0xFFFFFFFF);
}

void turbo3DState(Machine &m, u32 vtxCount, u32 triCount, u8 flag, u32 rdp = 0)
{
    m.w32(kState + 0, 0);
    m.w32(kState + 4, 2); // texture tile 2
    m.w8(kState + 8, static_cast<u8>(vtxCount));
    m.w8(kState + 9, 0);
    m.w8(kState + 10, static_cast<u8>(triCount));
    m.w8(kState + 11, flag);
    m.w32(kState + 12, rdp);
    m.w32(kState + 16, 0);
    m.w32(kState + 20, 0);
    m.matrix(kState + 24, kCombined);
}

void record(Machine &m, u32 at, std::initializer_list<u32> words)
{
    for (u32 w : words)
    {
        m.w32(at, w);
        at += 4;
    }
}

} // namespace

TEST(Turbo3DTask, ObjectsDrawTheirTrianglesWithTheirStates)
{
    Machine m;
    writeGlobState(m);
    writeVertices16(m);
    turbo3DState(m, 4, 2, 0);
    record(m, kTri, {0x00010200u, 0x00020300u});
    record(m, kTask, {kGlob, kState, kVtx, kTri, 0, 0, 0, 0});
    m.useChecksum(kTurbo3D);
    m.runTask(kTask);
    const std::vector<ucode::Triangle> t = ucode::drawnTriangles();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_FLOAT_EQ(t[0].v[1].x, 50.0f);
    EXPECT_FLOAT_EQ(t[1].v[2].y, 50.0f);
    EXPECT_FLOAT_EQ(t[0].v[0].w, 100.0f) << "through the object's matrix";
    EXPECT_EQ(gSP.segment[3], 0x333333u);
    EXPECT_EQ(gSP.texture.tile, 2u);
    EXPECT_EQ(gSP.textureTile[1], &gDP.tiles[3]);
    EXPECT_EQ(gSP.geometryMode & (G_SHADING_SMOOTH | G_CULL_BACK | 5u),
              G_SHADING_SMOOTH | G_CULL_BACK | 5u);
    EXPECT_TRUE(RSP.halt);
}

TEST(Turbo3DTask, ScreenSpaceObjectsAndAnEmptyTask)
{
    {
        Machine m;
        writeGlobState(m);
        // Screen-space vertices: quarter pixels and a 16.16 depth.
        for (u32 i = 0; i < 3; ++i)
        {
            const u32 a = kVtx + 16 * i;
            m.w16(a + 0, static_cast<u16>(40 * (i + 1)));
            m.w16(a + 2, 80);
            m.w32(a + 4, 0x8000);
        }
        turbo3DState(m, 3, 1, 2);
        record(m, kTri, {0x00010200u});
        record(m, kTask, {kGlob, kState, kVtx, kTri, 0, 0, 0, 0});
        m.useChecksum(kTurbo3D);
        m.runTask(kTask);
        const auto &draws = recording::log().triangles;
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].vertices.size(), 3u);
        EXPECT_FLOAT_EQ(draws[0].vertices[1].x, 20.0f);
        EXPECT_FLOAT_EQ(draws[0].vertices[1].y, 20.0f);
        EXPECT_FLOAT_EQ(draws[0].vertices[1].z, 0.5f);
    }
    {
        Machine m;
        writeGlobState(m);
        record(m, kTask, {kGlob, 0, kVtx, kTri});
        m.useChecksum(kTurbo3D);
        m.runTask(kTask);
        EXPECT_TRUE(RSP.halt);
        EXPECT_TRUE(recording::log().triangles.empty());
        EXPECT_EQ(gSP.segment[3], 0u) << "a record without an object state ends the task at once";
    }
}

TEST(Turbo3DTask, RdpListsStepOverTextureRectangleWordsAndStopWithoutAnEnd)
{
    Machine m;
    writeGlobState(m);
    // A texture rectangle (16 bytes, here the list's first command) followed by a primitive
    // colour, then the end pair.
    rdpList(m, kStateRdp,
            {{0xE4000000u | (40 << 12) | 40, 0}, {0, 0x04000400u}, {0xFA000000u, 0x11223344u}});
    turbo3DState(m, 0, 0, 1, kStateRdp);
    // A second object whose RDP list has no end and runs to the end of RDRAM.
    const u32 state2 = kState + 0x100;
    for (u32 i = 0; i < 88; i += 4)
    {
        m.w32(state2 + i, m.r32(kState + i));
    }
    m.w32(state2 + 12, 0x400000);
    for (u32 a = 0x400000; a < 0x800000; a += 8)
    {
        m.w32(a, 0xE7000000u);
    }
    record(m, kTask, {kGlob, kState, 0, 0, 0, state2, 0, 0, 0, 0, 0, 0});
    m.useChecksum(kTurbo3D);
    m.runTask(kTask);
    EXPECT_EQ(ucode::texturedRectCount(), 1u);
    EXPECT_FLOAT_EQ(gDP.primColor.r, 0x11 / 255.0f);
    EXPECT_FLOAT_EQ(gDP.primColor.a, 0x44 / 255.0f);
    EXPECT_FALSE(RSP.LLE);
    EXPECT_TRUE(RSP.halt);
}

TEST(T3DUXTask, PalettesFlushTheBatchAndFlatColoursTakeAQuarterByte)
{
    Machine m;
    writeGlobState(m);
    // Eight-byte vertices; the colour array holds per-vertex colours, flat colours and texture
    // coordinates.
    const s16 xy[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
    for (u32 i = 0; i < 4; ++i)
    {
        m.w16(kVtx + 8 * i + 0, static_cast<u16>(xy[i][0]));
        m.w16(kVtx + 8 * i + 2, static_cast<u16>(xy[i][1]));
        m.w16(kVtx + 8 * i + 4, 0);
        m.w32(kColors + 4 * i, 0x80808080u);
    }
    m.w32(kColors + 4 * 8, 0xFF00FFFFu);       // flat colour entry 8
    m.w32(kColors + 4 * 9, (64u << 16) | 96u); // texture coordinates entry 9: s 2, t 3
    // The state: flat shading, textured, 4 vertices, 4 triangles; its RDP list sets tile 0.
    m.w32(kState + 0, 0);
    m.w8(kState + 4, 0);
    m.w8(kState + 5, 0);
    m.w8(kState + 6, 4);
    m.w8(kState + 8, 4);
    m.w8(kState + 9, 0);
    m.w32(kState + 12, kStateRdp);
    m.matrix(kState + 24, kCombined);
    rdpList(m, kStateRdp, {{0xF5100000u, 0x00000000u}});
    // Palette 1, palette 1 again (no flush), an index equal to the vertex count (skipped), then
    // palette 2 (flush first).
    record(m, kTri,
           {0x00010208u, 0x09090901u, 0x00020308u, 0x09090901u, 0x00010408u, 0x09090900u,
            0x01020308u, 0x09090902u});
    record(m, kTask, {kGlob, kState, kVtx, kTri, kColors, 0, 0, 0, 0, 0, 0, 0});
    m.useChecksum(kT3DUX);
    m.runTask(kTask);
    const auto &draws = recording::log().triangles;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertices.size(), 6u) << "two triangles with palette 1";
    EXPECT_EQ(draws[1].vertices.size(), 3u) << "the last with palette 2";
    const SPVertex &v = draws[0].vertices[0];
    EXPECT_FLOAT_EQ(v.r, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(v.g, 0.0f);
    EXPECT_FLOAT_EQ(v.s, 2.0f);
    EXPECT_FLOAT_EQ(v.t, 3.0f);
    EXPECT_EQ(gDP.tiles[0].palette, 2u);
}

TEST(T3DUXTask, UntexturedObjectsKeepThePalette)
{
    Machine m;
    writeGlobState(m);
    for (u32 i = 0; i < 3; ++i)
    {
        m.w16(kVtx + 8 * i, static_cast<u16>(10 * i));
    }
    m.w8(kState + 4, 1); // smooth
    m.w8(kState + 5, 1); // untextured
    m.w8(kState + 6, 3);
    m.w8(kState + 8, 1);
    m.matrix(kState + 24, kCombined);
    m.w32(kState + 12, kStateRdp);
    rdpList(m, kStateRdp, {{0xF5100000u, 0x00300000u}});
    record(m, kTri, {0x00010200u, 0x05050507u});
    record(m, kTask, {kGlob, kState, kVtx, kTri, kColors, 0, 0, 0, 0, 0, 0, 0});
    m.useChecksum(kT3DUX);
    m.runTask(kTask);
    EXPECT_EQ(gDP.tiles[0].palette, 3u) << "the list's own set-tile, not the triangle's palette";
    const auto &draws = recording::log().triangles;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].vertices[2].s, 0.0f);
}
