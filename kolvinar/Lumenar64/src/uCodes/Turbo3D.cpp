// The Turbo3D and T3DUX task decoders. Their task data is not a display list but a list of object
// records, each naming a global state, an object state, vertices and triangles, with short lists
// of raw RDP commands; the whole task is interpreted at once.
#include "DisplayWindow.h"
#include "F3D.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Interprets tasks made of fixed-size object records, 16 or 24 bytes long, with one walker for
// both families. For each record the global state, if named, is applied first, then the object's
// modes and matrix, its vertices, its RDP list and last its triangles, so that drawing sees the
// finished state. These two words hold the last set-tile command seen in a T3DUX list; the
// triangle loop reissues it with another palette. When the walk ends, RSP.halt is raised, because
// the task has been handled in one call.
u32 t32uxSetTileW0 = 0;
u32 t32uxSetTileW1 = 0;

namespace
{

// Upper bounds on the object records of one task and on the commands of one RDP list.
constexpr u32 kMaxObjects = 1u << 16;
constexpr u32 kMaxRdpCommands = 1u << 16;

// Turns away a nested call, should a command handler lead back into processRDP.
bool g_inRdpList = false;

// Runs a raw RDP list until the terminator, the end of RDRAM, the command limit or the work budget
// stops it. An address that resolves to 0 means no list.
void processRDP(u32 cmds, bool keepSetTile)
{
    u32 address = GBI_Resolve(cmds);
    if (address == 0 || g_inRdpList)
    {
        return;
    }
    g_inRdpList = true;
    RSP.LLE = true;
    // Every command, the first included, is read the same way: a texture rectangle carries its
    // texture words in the 8 bytes that follow it.
    for (u32 n = 0; n < kMaxRdpCommands && guest::rdramFits(address, 8) && guest::spendTaskWork();
         ++n)
    {
        const u32 w0 = guest::rdramWord(address);
        const u32 w1 = guest::rdramWord(address + 4);
        RSP.cmd = w0 >> 24;
        u32 length = 8;
        if (RSP.cmd == 0xE4 || RSP.cmd == 0xE5)
        {
            if (!guest::rdramFits(address, 16))
            {
                break;
            }
            RDP.w2 = guest::rdramWord(address + 8);
            RDP.w3 = guest::rdramWord(address + 12);
            length = 16;
        }
        // The terminator is tested as a sum, which is 0 for an all-zero command. It is checked
        // before dispatch, so the terminator is not executed.
        if (w0 + w1 == 0)
        {
            break;
        }
        // A later set-tile replaces an earlier one, so the last in the list is what the triangles
        // build on.
        if (keepSetTile && RSP.cmd == 0xF5)
        {
            t32uxSetTileW0 = w0;
            t32uxSetTileW1 = w1;
        }
        GBI.cmd[RSP.cmd](w0, w1);
        address += length;
    }
    RSP.LLE = false;
    g_inRdpList = false;
}

// The 100-byte record holds the other modes at 8, sixteen segment bases at 16, the viewport at 80
// and an RDP list pointer at 96. The segments are set before that pointer is resolved.
void loadGlobState(u32 pgstate, bool t3dux)
{
    const u32 address = GBI_Resolve(pgstate);
    if (!guest::rdramFits(address, 100))
    {
        return;
    }
    gDPSetOtherMode(guest::rdramWord(address + 8) & 0x00FFFFFF, guest::rdramWord(address + 12));
    for (u32 s = 0; s < 16; ++s)
    {
        gSPSegment(static_cast<s32>(s),
                   static_cast<s32>(guest::rdramWord(address + 16 + 4 * s) & 0x00FFFFFF));
    }
    gSPViewport(pgstate + 80);
    processRDP(guest::rdramWord(address + 96), t3dux);
}

void setObjectState(u32 tile, u32 om0, u32 om1, bool loadMatrix, u32 pstate, u32 renderState)
{
    gSP.texture.tile = tile;
    gSP.texture.scales = gSP.texture.scalet = 1.0f;
    gSP.textureTile[0] = &gDP.tiles[tile];
    // The second texture tile is the next one, wrapping from 7 to 0.
    gSP.textureTile[1] = &gDP.tiles[(tile + 1) & 7];
    gDPSetOtherMode(om0 & 0x00FFFFFF, om1);
    if (loadMatrix)
    {
        // The matrix directly follows the 24-byte state header.
        gSPForceMatrix(pstate + 24);
    }
    gSPClearGeometryMode(0x00030000);
    gSPSetGeometryMode(G_SHADING_SMOOTH | G_CULL_BACK | renderState | 5);
}

// A flag of 1 keeps the current matrix, and 2 treats the vertices as already projected. The
// state's RDP list runs even when the object has no triangles, so a record can serve just to
// change state.
void turbo3DObject(u32 pstate, u32 pvtx, u32 ptri)
{
    const u32 address = GBI_Resolve(pstate);
    if (!guest::rdramFits(address, 24))
    {
        return;
    }
    const u32 renderState = guest::rdramWord(address + 0);
    const u32 textureState = guest::rdramWord(address + 4);
    const u32 vtxCount = guest::rdramByte(address + 8);
    const u32 vtxV0 = guest::rdramByte(address + 9);
    const u32 triCount = guest::rdramByte(address + 10);
    const u32 flag = guest::rdramByte(address + 11);
    setObjectState(textureState & 7, guest::rdramWord(address + 16), guest::rdramWord(address + 20),
                   flag != 1, pstate, renderState);
    // Without a vertex pointer, the slots filled earlier remain in use.
    if (pvtx != 0)
    {
        gSPVertex(pvtx, vtxCount, vtxV0);
    }
    processRDP(guest::rdramWord(address + 12), false);
    if (ptri == 0 || !guest::spendTaskWork(triCount + vtxCount))
    {
        return;
    }
    const u32 tris = GBI_Resolve(ptri);
    GraphicsDrawer &d = drawer();
    if (flag == 2)
    {
        // Screen-space vertices: the position and depth replace those of the vertex slots.
        const u32 vtx = GBI_Resolve(pvtx);
        for (u32 i = 0; i < vtxCount; ++i)
        {
            // Records are 16 bytes. Positions are quarter pixels and depth is 16.16, so a raw x of
            // 642 is 160.5. w is 1 because no perspective division is left to do.
            const u32 a = vtx + 16 * i;
            if (!guest::rdramFits(a, 8))
            {
                break;
            }
            SPVertex &v = d.getVertex(i);
            v.x = guest::rdramS16(a + 0) / 4.0f;
            v.y = guest::rdramS16(a + 2) / 4.0f;
            v.z = static_cast<s32>(guest::rdramWord(a + 4)) / 65536.0f;
            v.w = 1.0f;
        }
        for (u32 t = 0; t < triCount && guest::rdramFits(tris + 4 * t, 4); ++t)
        {
            for (u32 k = 0; k < 3; ++k)
            {
                // Indices are expanded into three full vertices per triangle for the unindexed
                // draw.
                d.getCurrentDMAVertex() = d.getVertex(guest::rdramByte(tris + 4 * t + k));
            }
        }
        d.drawScreenSpaceTriangle(d.getDMAVerticesCount(), graphics::drawmode::TRIANGLES);
        return;
    }
    for (u32 t = 0; t < triCount && guest::rdramFits(tris + 4 * t, 4); ++t)
    {
        gSPTriangle(guest::rdramByte(tris + 4 * t), guest::rdramByte(tris + 4 * t + 1),
                    guest::rdramByte(tris + 4 * t + 2));
    }
    d.drawTriangles();
}

// Triangles here are 8 bytes: three vertex indices, a flat colour index, three texture coordinate
// indices and a palette. Both colours and coordinates are 4-byte entries of the table at pcol.
void t3duxObject(u32 pstate, u32 pvtx, u32 ptri, u32 pcol)
{
    const u32 address = GBI_Resolve(pstate);
    if (!guest::rdramFits(address, 24))
    {
        return;
    }
    const u32 renderState = guest::rdramWord(address + 0);
    const u32 geommode = guest::rdramByte(address + 4);
    const u32 texmode = guest::rdramByte(address + 5);
    const u32 vtxCount = guest::rdramByte(address + 6);
    const u32 triCount = guest::rdramByte(address + 8);
    const u32 matrixFlag = guest::rdramByte(address + 9);
    setObjectState(0, guest::rdramWord(address + 16), guest::rdramWord(address + 20),
                   (matrixFlag & 1) == 0, pstate, renderState);
    if (pvtx != 0)
    {
        gSPT3DUXVertex(pvtx, vtxCount, pcol);
    }
    processRDP(guest::rdramWord(address + 12), true);
    if (ptri == 0 || !guest::spendTaskWork(triCount + vtxCount))
    {
        return;
    }
    const u32 tris = GBI_Resolve(ptri);
    const u32 colors = GBI_Resolve(pcol);
    const bool flat = (geommode & 0x0F) == 0;
    const bool textured = texmode != 1;
    u32 curPal = (t32uxSetTileW1 >> 20) & 0x0F;
    // The palette bits are cleared so that a triangle's palette can simply be ORed in: palette 3
    // adds 0x00300000.
    t32uxSetTileW1 &= ~0x00F00000u;

    GraphicsDrawer &d = drawer();
    d.setDMAVerticesSize(3 * triCount);
    d.m_dmaVerticesNum = 0;
    for (u32 t = 0; t < triCount; ++t)
    {
        const u32 a = tris + 8 * t;
        if (!guest::rdramFits(a, 8))
        {
            break;
        }
        const u32 v[3] = {guest::rdramByte(a + 0), guest::rdramByte(a + 1),
                          guest::rdramByte(a + 2)};
        const u32 flag = guest::rdramByte(a + 3);
        const u32 vtex[3] = {guest::rdramByte(a + 4), guest::rdramByte(a + 5),
                             guest::rdramByte(a + 6)};
        const u32 pal = guest::rdramByte(a + 7);
        // Palette 0 means no change.
        if (textured && pal != 0)
        {
            const u32 w1 = (pal << 20) | t32uxSetTileW1;
            const u32 newPal = (w1 >> 20) & 0x0F;
            if (newPal != curPal)
            {
                // Triangles gathered so far belong to the old palette and must be drawn before the
                // tile changes.
                d.drawDMATriangles(d.getDMAVerticesCount());
                d.m_dmaVerticesNum = 0;
                curPal = newPal;
                RDP_SetTile(t32uxSetTileW0, w1);
            }
        }
        // The index test comes first, so isClipped is asked only about vertices this object
        // declares. A palette change made by a skipped triangle still stands.
        if (v[0] >= vtxCount || v[1] >= vtxCount || v[2] >= vtxCount ||
            d.isClipped(v[0], v[1], v[2]))
        {
            continue;
        }
        f32 flatColor[4] = {0, 0, 0, 0};
        if (flat)
        {
            for (u32 c = 0; c < 4; ++c)
            {
                flatColor[c] = guest::rdramByte(colors + 4 * flag + c) / 256.0f;
            }
        }
        for (u32 k = 0; k < 3; ++k)
        {
            SPVertex &out = d.getCurrentDMAVertex();
            out = d.getVertex(v[k]);
            if (textured)
            {
                // S is in the upper half and T in the lower, unsigned with five fraction bits:
                // 0x00400020 is (2.0, 1.0).
                const u32 st = guest::rdramWord(colors + 4 * vtex[k]);
                out.s = (st >> 16) / 32.0f;
                out.t = (st & 0xFFFF) / 32.0f;
            }
            else
            {
                out.s = out.t = 0.0f;
            }
            if (flat)
            {
                out.r = flatColor[0];
                out.g = flatColor[1];
                out.b = flatColor[2];
                out.a = flatColor[3];
            }
        }
    }
    d.drawDMATriangles(d.getDMAVerticesCount());
}

// The walk over the task's object records, shared by both families.
template <typename Object>
void runTask(u32 recordSize, bool t3dux, Object object)
{
    for (u32 n = 0; n < kMaxObjects && !RSP.halt && guest::spendTaskWork(); ++n)
    {
        // The index is checked before RSP.PC is read with it.
        if (RSP.PCi >= 18)
        {
            break;
        }
        const u32 pc = RSP.PC[RSP.PCi];
        if (!guest::rdramFits(pc, recordSize))
        {
            break;
        }
        const u32 pgstate = guest::rdramWord(pc);
        const u32 pstate = guest::rdramWord(pc + 4);
        // A record without an object state ends the list.
        if (pstate == 0)
        {
            break;
        }
        if (pgstate != 0)
        {
            loadGlobState(pgstate, t3dux);
        }
        object(pc, pstate);
        // The position advances only after the object has been handled, and is read afresh from
        // RSP.PC on the next pass.
        RSP.PC[RSP.PCi] += recordSize;
    }
    // Reached from every exit of the loop, the failed bounds checks included.
    RSP.halt = true;
}

} // namespace

// A record is four words: global state, object state, vertices and triangles.
void RunTurbo3D()
{
    runTask(16, false,
            [](u32 pc, u32 pstate)
            { turbo3DObject(pstate, guest::rdramWord(pc + 8), guest::rdramWord(pc + 12)); });
}

// Adds a fifth word, the colour table; the record's sixth word is not read.
void RunT3DUX()
{
    runTask(24, true,
            [](u32 pc, u32 pstate)
            {
                t3duxObject(pstate, guest::rdramWord(pc + 8), guest::rdramWord(pc + 12),
                            guest::rdramWord(pc + 16));
            });
}
