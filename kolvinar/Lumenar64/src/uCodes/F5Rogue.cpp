// The F5Rogue decoder: F3D-style state commands, commands carrying their data inline, display
// lists made of chained blocks, triangles coloured and textured from RDRAM tables and sprites
// generated from projected vertices.
#include "F5Rogue.h"

#include <cmath>

#include "DisplayWindow.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Decodes display-list commands into vertex slots, triangles and textured rectangles. Vertex
// loading fills in positions alone; the triangle command later gives the slots their colours and,
// if textured, their coordinates, using the colour base and scale that earlier commands left in
// gSP, and gathers triangles until the next command is not one. Handlers with inline data read it
// relative to the program counter, then advance the counter past it. The two addresses here are
// shared state: the matrix and viewport commands store them, and the sprite generator rereads raw
// fixed-point values through them, so both must have run before it.
u32 F3DSWRS_PerspMatrixAddress = 0;
u32 F3DSWRS_ViewportAddress = 0;

namespace
{

u32 G_SWRS_OTHERMODE_L_EX, G_SWRS_JUMPSWDL, G_SWRS_OTHERMODE_H_EX;

// Address of the command being executed; its inline data starts at offset 8. A stack index of 18
// or more gives 0.
u32 commandAddress()
{
    return RSP.PCi < 18 ? RSP.PC[RSP.PCi] : 0;
}

// A word that does not fit in RDRAM reads as 0, so a bad table or link address yields zero data.
u32 wordAt(u32 address)
{
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) : 0;
}

// Counts the inline bytes alone, not the command's own 8: a textured triangle consumes 24, yet its
// next command lies at offset 32.
void consume(u32 bytes)
{
    if (RSP.PCi < 18)
    {
        RSP.PC[RSP.PCi] += bytes;
    }
}

// The first word of a display-list block links to the next block. The link is kept per stack
// level, so this must run after the program counter has been set to the new block.
void updateF5DL()
{
    if (RSP.PCi < 10)
    {
        RSP.F5DL[RSP.PCi] = wordAt(RSP.PC[RSP.PCi]) & 0x00FFFFFF;
    }
}

// Adjusts the slots of one triangle and appends them to the drawer's DMA vertex list.
void addVertices(const u32 vert[3])
{
    GraphicsDrawer &d = drawer();
    // Bits 24-25 of the second command word choose the corner used for flat shading; the remainder
    // maps the value 3 to corner 0 and keeps the index inside vert.
    const SPVertex &flatVertex = d.getVertex(vert[((RSP.w1 >> 24) & 3) % 3]);
    const f32 flat[4] = {flatVertex.r, flatVertex.g, flatVertex.b, flatVertex.a};
    for (u32 k = 0; k < 3; ++k)
    {
        SPVertex &v = d.getVertex(vert[k]);
        if ((gSP.geometryMode & G_SHADE) == 0)
        {
            v.flat_r = gDP.primColor.r;
            v.flat_g = gDP.primColor.g;
            v.flat_b = gDP.primColor.b;
            v.flat_a = gDP.primColor.a;
        }
        else if ((gSP.geometryMode & G_SHADING_SMOOTH) == 0)
        {
            v.r = v.flat_r = flat[0];
            v.g = v.flat_g = flat[1];
            v.b = v.flat_b = flat[2];
            v.a = v.flat_a = flat[3];
        }
        // Multiplying by w cancels a later division by w: depth 0.5 with w 4 stores 2, and 2 / 4
        // is 0.5 again. The slot itself changes, not just the appended copy.
        if (gDP.otherMode.depthSource == G_ZS_PRIM)
        {
            v.z = gDP.primDepth.z * v.w;
        }
        // The list takes a copy, so a later triangle can recolour the same slot without altering
        // this one.
        d.getCurrentDMAVertex() = v;
    }
}

// Drops the sign and the whole part: -2.25 gives 0.25.
f32 fractionOf(f32 m)
{
    const f32 a = std::fabs(m);
    return a - std::trunc(a);
}

} // namespace

// Multiplies by a 16.16 number whose halves are stored apart. The unsigned products wrap, but the
// low 16 bits kept by the cast stay right for negative input: s = -2 with integer 1 and fraction
// 0x8000 gets 0xFFFF from the fraction and -2 from the integer part, together -3.
void F3DSWRS_ScaleST(s16 s, s16 t, s16 &S, s16 &T)
{
    const u32 sFrac = gSP.textureCoordScale[0] >> 16, tFrac = gSP.textureCoordScale[0] & 0xFFFF;
    const u32 sInt = gSP.textureCoordScale[1] >> 16, tInt = gSP.textureCoordScale[1] & 0xFFFF;
    S = static_cast<s16>(((sFrac * static_cast<u32>(static_cast<s32>(s))) >> 16) +
                         static_cast<u32>(s) * sInt);
    T = static_cast<s16>(((tFrac * static_cast<u32>(static_cast<s32>(t))) >> 16) +
                         static_cast<u32>(t) * tInt);
}

void F3DSWRS_SetColor(SPVertex &v, u32 c)
{
    v.r = ((c >> 24) & 0xFF) / 255.0f;
    v.g = ((c >> 16) & 0xFF) / 255.0f;
    v.b = ((c >> 8) & 0xFF) / 255.0f;
    v.a = (c & 0xFF) / 255.0f;
}

void F3DSWRS_Mtx(u32 w0, u32 w1)
{
    // Any command with the projection bit replaces the remembered address, taken as the plain low
    // 24 bits with no segment added.
    if ((((w0 >> 16) & 0xFF) & G_MTX_PROJECTION) != 0)
    {
        F3DSWRS_PerspMatrixAddress = w1 & 0x00FFFFFF;
    }
    F3D_Mtx(w0, w1);
}

void F3DSWRS_VertexColor(u32, u32 w1)
{
    gSPSetVertexColorBase(w1);
}

// The 16 data bytes are skipped for unknown types too, or they would be decoded as commands.
void F3DSWRS_MoveMem(u32 w0, u32)
{
    const u32 A = commandAddress();
    switch ((w0 >> 16) & 0xFF)
    {
        case 0x80:
            F3DSWRS_ViewportAddress = (A + 8) & 0x00FFFFFF;
            gSPViewport(F3DSWRS_ViewportAddress);
            break;
        case 0x82:
            // In the data the integer multipliers come before the fractions; the array holds them
            // the other way round.
            gSP.textureCoordScale[0] = wordAt(A + 16);
            gSP.textureCoordScale[1] = wordAt(A + 12);
            break;
        default:
            break;
    }
    consume(16);
}

// Loads 8-byte records of position and flag. A request that is empty, too large or outside RDRAM
// loads nothing and leaves the slots as they were.
void F3DSWRS_Vtx(u32 w0, u32 w1)
{
    const u32 n = (w0 >> 10) & 0x3F;
    const u32 address = (gSP.segment[(w1 >> 24) & 0x0F] + (w1 & RDRAMSize)) & RDRAMSize;
    if (n == 0 || n > MICROCODE_VERTICES || !guest::rdramFits(address, 8 * n))
    {
        return;
    }
    SWVertex v[MICROCODE_VERTICES];
    for (u32 i = 0; i < n; ++i)
    {
        const u32 a = address + 8 * i;
        v[i].x = guest::rdramS16(a + 0);
        v[i].y = guest::rdramS16(a + 2);
        v[i].z = guest::rdramS16(a + 4);
        v[i].flag = guest::rdramHalf(a + 6);
    }
    gSPSWVertex(v, n, nullptr);
}

void F3DSWRS_DList(u32, u32 w1)
{
    gSPDisplayList(w1);
    updateF5DL();
}

void F3DSWRS_BranchDList(u32, u32 w1)
{
    gSPBranchList(w1);
    updateF5DL();
}

// Moves to the next block of the chain at the same stack level, then reads that block's own link,
// so the two assignments cannot be swapped. Levels from 10 up keep no link, and the command does
// nothing there.
void F3DSWRS_JumpSWDL(u32, u32)
{
    if (RSP.PCi >= 10)
    {
        return;
    }
    RSP.PC[RSP.PCi] = RSP.F5DL[RSP.PCi];
    RSP.F5DL[RSP.PCi] = wordAt(RSP.PC[RSP.PCi]) & 0x00FFFFFF;
}

void F3DSWRS_EndDisplayList(u32, u32)
{
    gSPEndDisplayList();
}

void F3DSWRS_MoveWord(u32 w0, u32 w1)
{
    switch (w0 & 0xFF)
    {
        case 4:
            gSPClipRatio(w1);
            break;
        case 6:
            // The 14-bit field names one of the 16 segments by its low four bits.
            gSPSegment(static_cast<s32>((w0 >> 10) & 0x0F), static_cast<s32>(w1 & 0x00FFFFFF));
            break;
        case 8:
            // Fog values are signed 16.16 numbers: 0x00018000 becomes 1.5.
            gSP.fog.multiplierf = static_cast<s32>(w1) / 65536.0f;
            gSP.changed |= CHANGED_FOGPOSITION;
            break;
        case 10:
            gSP.fog.offsetf = static_cast<s32>(w1) / 65536.0f;
            gSP.changed |= CHANGED_FOGPOSITION;
            break;
        case 14:
            gSPPerspNormalize(static_cast<u16>(w1 & 0xFFFF));
            break;
        default:
            break;
    }
}

// The inline mask marks the bits to keep: 0xFF with mask 0xF0 and w1 0x05 becomes 0xF5. w1 is not
// masked, so its bits are set even where the mask keeps old ones.
void F3DSWRS_SetOtherMode_L_EX(u32, u32 w1)
{
    const u32 mask = wordAt(commandAddress() + 8);
    gDP.otherMode.l = (gDP.otherMode.l & mask) | w1;
    consume(8);
}

void F3DSWRS_SetOtherMode_H_EX(u32, u32 w1)
{
    const u32 mask = wordAt(commandAddress() + 8);
    gDP.otherMode.h = (gDP.otherMode.h & mask) | w1;
    consume(8);
}

void F3DSWRS_Tri(u32 w0, u32 w1)
{
    const u32 A = commandAddress();
    const u32 count = RSP.cmd == 0xB4 ? 4 : 3;
    const bool textured = (w0 & 2) != 0;
    // Slot bytes hold the index times 5, so 15 means slot 3, and the fourth corner sits in the top
    // byte. The colour word has the same layout, but its bytes are offsets from the colour base.
    const u32 slots[4] = {((w1 >> 16) & 0xFF) / 5, ((w1 >> 8) & 0xFF) / 5, (w1 & 0xFF) / 5,
                          ((w1 >> 24) & 0xFF) / 5};
    const u32 colors = wordAt(A + 8);
    const u32 offsets[4] = {(colors >> 16) & 0xFF, (colors >> 8) & 0xFF, colors & 0xFF,
                            (colors >> 24) & 0xFF};
    GraphicsDrawer &d = drawer();
    const f32 divisor = gDP.otherMode.texturePersp != 0 ? 32.0f : 16.0f;
    for (u32 k = 0; k < count; ++k)
    {
        SPVertex &v = d.getVertex(slots[k]);
        F3DSWRS_SetColor(v, wordAt(gSP.vertexColorBase + offsets[k]));
        if (textured)
        {
            const u32 st = wordAt(A + 16 + 4 * k);
            s16 S, T;
            F3DSWRS_ScaleST(static_cast<s16>(st >> 16), static_cast<s16>(st & 0xFFFF), S, T);
            v.s = S / divisor;
            v.t = T / divisor;
        }
    }
    // A textured command skips four coordinate words even when a single triangle uses three. The
    // next opcode is fetched from behind the inline data because the batching test below depends
    // on it.
    consume(textured ? 24 : 8);
    RSP.nextCmd = wordAt(A + (textured ? 32 : 16)) >> 24;
    if (!d.isClipped(slots[0], slots[1], slots[2]))
    {
        const u32 t[3] = {slots[0], slots[1], slots[2]};
        addVertices(t);
    }
    // A quadrangle splits along the diagonal 0-2, and each half is tested for clipping on its own.
    if (count == 4 && !d.isClipped(slots[0], slots[2], slots[3]))
    {
        const u32 t[3] = {slots[0], slots[2], slots[3]};
        addVertices(t);
    }
    // The gathered list is drawn when the run of triangle commands ends. The test runs even if
    // this triangle was clipped, or those gathered earlier would be left waiting.
    if (RSP.nextCmd != G_TRI1 && RSP.nextCmd != G_TRI2)
    {
        const u32 saved = gSP.geometryMode;
        // With both cull bits set, the front bit is dropped for this draw alone, which leaves
        // back-face culling.
        if ((gSP.geometryMode & G_CULL_BOTH) == G_CULL_BOTH)
        {
            gSP.geometryMode &= ~G_CULL_FRONT;
        }
        d.drawDMATriangles(d.getDMAVerticesCount());
        gSP.geometryMode = saved;
    }
}

// Projects one vertex to the centre of a sprite, derives half sizes from the raw perspective
// matrix and draws a rectangle around the centre. The inline data is skipped first, so an early
// return still leaves the list at the next command.
void F3DSWRS_TexrectGen(u32 w0, u32 w1)
{
    const u32 A = commandAddress();
    consume(16);
    const u32 slot = ((w0 >> 8) & 0xFF) / 5;
    const SPVertex &V = drawer().getVertex(slot);
    if (V.clip != 0)
    {
        return;
    }
    const bool flip = (w0 & 1) != 0;
    const f32 X = V.x * gSP.viewport.vscale[0] / V.w + gSP.viewport.vtrans[0];
    const f32 Y = gSP.viewport.vtrans[1] - V.y * gSP.viewport.vscale[1] / V.w;
    if (!std::isfinite(X) || !std::isfinite(Y))
    {
        return;
    }
    s32 wi = GBI_Trunc(V.w);
    // A w that truncates to 0 becomes 1, which keeps the integer divisions below defined.
    if (wi == 0)
    {
        wi = 1;
    }
    const u64 hx = guest::rdramHalf(F3DSWRS_ViewportAddress) >> 1;
    const u64 hy = guest::rdramHalf(F3DSWRS_ViewportAddress + 2) >> 1;
    const u32 mtx = F3DSWRS_PerspMatrixAddress;
    // A matrix in RDRAM keeps its integer halves first and the fraction halves 32 bytes later;
    // joined, they make a 16.16 number.
    const u64 P00 =
        (static_cast<u32>(guest::rdramHalf(mtx + 0)) << 16) | guest::rdramHalf(mtx + 32);
    const u64 P11 =
        (static_cast<u32>(guest::rdramHalf(mtx + 10)) << 16) | guest::rdramHalf(mtx + 42);
    const u32 sizes = wordAt(A + 12);
    u64 Wf = sizes >> 16, Hf = sizes & 0xFFFF;
    if (flip)
    {
        std::swap(Wf, Hf);
    }
    const u64 divisor = static_cast<u32>(wi);
    // Half sizes in quarter pixels. With hx 320, P00 0x10000, width 10 and w 100, ox is 32, fx is
    // 8 and the sprite spans 16 pixels. The factors need at most 15, 32 and 16 bits, so the
    // product fits in 64.
    const u32 ox = static_cast<u32>((hx * P00 * Wf / divisor) >> 16);
    const u32 oy = static_cast<u32>((hy * P11 * Hf / divisor) >> 16);
    const f32 fx = ox / 4.0f, fy = oy / 4.0f;
    // Leaving on a zero size also protects the divisions by ox and oy below.
    if (fx <= 0.0f || fy <= 0.0f)
    {
        return;
    }
    const u32 extent = wordAt(A + 16);
    const u32 S = (extent & 0xFFFF0000u) |
                  static_cast<u32>(GBI_Trunc(fractionOf(gSP.matrix.combined[0][0]) * 65536.0f));
    const u32 T = (extent << 16) |
                  static_cast<u32>(GBI_Trunc(fractionOf(gSP.matrix.combined[0][1]) * 65536.0f));
    // Texture step per pixel with 10 fraction bits. An extent of 1024 (32 texels in 1/32 units), a
    // zero low half and ox 32 give 2048, or 2 texels per pixel. A flipped rectangle walks s along
    // its height, hence the swapped divisors.
    u32 ds = (S / (flip ? oy : ox)) >> 10;
    u32 dt = (T / (flip ? ox : oy)) >> 10;
    s16 s0 = -16, t0 = -16;
    // A mirrored axis starts at the far end and steps backwards; the wrapped negation turns into a
    // negative step in the s16 cast below. The 16 is half a texel.
    if ((w0 & 2) != 0)
    {
        ds = 0u - ds;
        s0 = static_cast<s16>((extent >> 16) - 16);
    }
    if ((w0 & 4) != 0)
    {
        dt = 0u - dt;
        t0 = static_cast<s16>((extent & 0xFFFF) - 16);
    }
    const f32 dsdx = static_cast<s16>(ds) / 1024.0f;
    const f32 dtdy = static_cast<s16>(dt) / 1024.0f;
    const u32 cx = flip ? dt : ds;
    const u32 cy = flip ? ds : dt;
    const f32 ulx = X - fx;
    if (ulx <= 0.0f)
    {
        s0 = static_cast<s16>(static_cast<u32>(s0) -
                              cx * static_cast<u32>(GBI_Trunc(4.0f * ulx)) * 512u);
    }
    const f32 uly = Y - fy;
    if (uly <= 0.0f)
    {
        t0 = static_cast<s16>(static_cast<u32>(t0) -
                              cy * static_cast<u32>(GBI_Trunc(4.0f * uly)) * 512u);
    }
    // Depth and colour go into the primitive registers and stay there after the sprite, so
    // following commands see them.
    gDP.primDepth.z = V.z * gSP.viewport.vscale[2] / V.w + gSP.viewport.vtrans[2];
    gDP.primDepth.deltaZ = 0.0f;
    gDP.primColor.r = ((w1 >> 24) & 0xFF) / 255.0f;
    gDP.primColor.g = ((w1 >> 16) & 0xFF) / 255.0f;
    gDP.primColor.b = ((w1 >> 8) & 0xFF) / 255.0f;
    gDP.primColor.a = (w1 & 0xFF) / 255.0f;
    if ((gSP.geometryMode & 0x00010000) != 0)
    {
        gDPSetFogColor((w1 >> 24) & 0xFF, (w1 >> 16) & 0xFF, (w1 >> 8) & 0xFF,
                       static_cast<u32>(GBI_Trunc(255.0f * V.a)) & 0xFF);
    }
    gDPTextureRectangle(ulx, uly, X + fx, Y + fy, static_cast<s32>(gSP.texture.tile), s0, t0, dsdx,
                        dtdy, flip);
}

// Opcodes 0xB4 and 0xBF share one handler, which tells them apart by RSP.cmd and batches by
// comparing the next opcode with G_TRI1 and G_TRI2.
void F5Rogue_Init()
{
    GBI_BeginInit(false, 10);
    static const GBICommand rows[] = {
        {&G_SPNOOP, 0x00, F3D_SPNoOp},
        {&G_MTX, 0x01, F3DSWRS_Mtx},
        {&G_RESERVED0, 0x02, F3DSWRS_VertexColor},
        {&G_MOVEMEM, 0x03, F3DSWRS_MoveMem},
        {&G_VTX, 0x04, F3DSWRS_Vtx},
        {&G_RESERVED1, 0x05, F3DSWRS_TriGen},
        {&G_DL, 0x06, F3DSWRS_DList},
        {&G_RESERVED2, 0x07, F3DSWRS_BranchDList},
        {&G_RESERVED3, 0x08, F3D_Reserved3},
        {&G_SWRS_OTHERMODE_L_EX, 0xB3, F3DSWRS_SetOtherMode_L_EX},
        {&G_TRI2, 0xB4, F3DSWRS_Tri},
        {&G_SWRS_JUMPSWDL, 0xB5, F3DSWRS_JumpSWDL},
        {&G_CLEARGEOMETRYMODE, 0xB6, F3D_ClearGeometryMode},
        {&G_SETGEOMETRYMODE, 0xB7, F3D_SetGeometryMode},
        {&G_ENDDL, 0xB8, F3DSWRS_EndDisplayList},
        {&G_SETOTHERMODE_L, 0xB9, F3D_SetOtherMode_L},
        {&G_SETOTHERMODE_H, 0xBA, F3D_SetOtherMode_H},
        {&G_TEXTURE, 0xBB, F3D_Texture},
        {&G_MOVEWORD, 0xBC, F3DSWRS_MoveWord},
        {&G_POPMTX, 0xBD, F3DSWRS_TexrectGen},
        {&G_SWRS_OTHERMODE_H_EX, 0xBE, F3DSWRS_SetOtherMode_H_EX},
        {&G_TRI1, 0xBF, F3DSWRS_Tri},
    };
    GBI_Install(rows);
}
