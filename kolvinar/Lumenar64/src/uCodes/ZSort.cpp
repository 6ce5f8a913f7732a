// The ZSort decoder. It keeps the microcode's DMEM image (the game reads the transformed vertices
// and lit colours back) and draws the depth-sorted object lists as screen-space primitives.
#include "ZSort.h"

#include <algorithm>
#include <cmath>

#include "3DMath.h"
#include "DisplayWindow.h"
#include "GuestMemory.h"
#include "RDP.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

// Transforms and lights vertices inside the DMEM image, and draws linked lists of objects whose
// vertices are already in screen space. ZSort_MoveMem brings in data, matrices and the viewport;
// ZSort_MultMPMTX then projects with the combined matrix and the scale and translation kept in
// zSortRdp, while ZSort_Lighting depends on the lights ZSort_XFMLight stored before it. Screen
// positions are quarter pixels and depth travels as an inverse w, in the transform's output as
// well as in the objects drawn. ZSort_Init ties the handlers to their opcodes.
ZSORTRDP zSortRdp = {{0, 0}, {0, 0}};

u32 G_ZOBJ, G_ZRDPCMD, G_ZINTERPOLATE, G_ZXFMLIGHT, G_ZLIGHTING, G_ZLIGHTING_L, G_ZMTXTRNSP,
    G_ZMTXCAT;
u32 G_ZMULT_MPMTX, G_ZLINKSUBDL, G_ZSETSUBDL, G_ZWAITSIGNAL, G_ZSENDSIGNAL, G_ZSETSCISSOR;

// The fixed-point reciprocal of w. Zero gives the largest value instead of dividing. drawObject
// applies the same division to get w back.
s32 Calc_invw(s32 w)
{
    return w == 0 ? 0x7FFFFFFF : 0x7FFFFFFF / w;
}

// The length is first clipped to what RDRAM holds at the address, so an oversized copy is
// shortened, not refused. The opposite copy below does the same.
void ZSort_DMEMToRDRAM(u32 dmemOffset, u32 address, u32 length)
{
    length = guest::rdramClip(address, length);
    for (u32 i = 0; i < length; ++i)
    {
        guest::rdramSetByte(address + i, guest::dmemByte(dmemOffset + i));
    }
}

void ZSort_RDRAMToDMEM(u32 address, u32 dmemOffset, u32 length)
{
    length = guest::rdramClip(address, length);
    for (u32 i = 0; i < length; ++i)
    {
        guest::dmemSetByte(dmemOffset + i, guest::rdramByte(address + i));
    }
}

namespace
{

// An embedded RDP list never runs another one: a list that names a list command is cut there.
bool g_inRdpList = false;

// A 12-bit DMEM address of the lighting and transform commands as a DMEM offset (wrapping).
u32 dmemAt(u32 value12)
{
    // Address 0x400 maps to offset 0, and lower ones wrap: 0x3FF becomes 0xFFF.
    return (value12 - 0x400) & 0xFFF;
}

// Returns a pointer to the live matrix, so writing through it changes the renderer's state. The
// model-view is the current stack entry. Callers passing an unchecked selector must test for
// nullptr.
f32 (*matrixBySelector(u32 selector))[4]
{
    switch (selector)
    {
        case 4:
            return gSP.matrix.modelView[gSP.matrix.modelViewi];
        case 6:
            return gSP.matrix.projection;
        case 8:
            return gSP.matrix.combined;
        default:
            return nullptr;
    }
}

// Draws one triangle or quad. type indexes the layouts and must be 0 to 4, which ZSort_Obj checks.
// Odd types have 8-byte vertices of position and colour; types 2 and 4 add texture coordinates and
// inverse w in 16 bytes.
void drawObject(u32 address, u32 type)
{
    static const struct
    {
        u32 size, count;
        bool textured;
    } layouts[5] = {{0, 0, false}, {8, 3, false}, {16, 3, true}, {8, 4, false}, {16, 4, true}};
    const auto &l = layouts[type];
    if (!guest::rdramFits(address, l.size * l.count))
    {
        return;
    }
    GraphicsDrawer &d = drawer();
    d.m_dmaVerticesNum = 0;
    // Without perspective correction the coordinates count half as much: a raw 64 is 2.0 with it
    // and 1.0 without.
    const f32 stScale = gDP.otherMode.texturePersp != 0 ? 0.03125f : 0.015625f;
    for (u32 i = 0; i < l.count; ++i)
    {
        const u32 a = address + i * l.size;
        SPVertex &v = d.getCurrentDMAVertex();
        v = SPVertex{};
        v.x = guest::rdramS16(a + 0) * 0.25f;
        v.y = guest::rdramS16(a + 2) * 0.25f;
        v.z = 0.0f;
        v.r = guest::rdramByte(a + 4) / 255.0f;
        v.g = guest::rdramByte(a + 5) / 255.0f;
        v.b = guest::rdramByte(a + 6) / 255.0f;
        v.a = guest::rdramByte(a + 7) / 255.0f;
        if (l.textured)
        {
            v.s = guest::rdramS16(a + 8) * stScale;
            v.t = guest::rdramS16(a + 10) * stScale;
            const s32 invw = static_cast<s32>(guest::rdramWord(a + 12));
            // Undoes the scaling by 31 made in ZSort_MultMPMTX: w = 1 was stored as 0x7FFFFFFF /
            // 31 = 69273666, and dividing again gives 31, hence 1.0. An inverse of 0 takes a very
            // large w instead of a division by zero.
            v.w = invw != 0 ? static_cast<f32>(0x7FFFFFFF / invw) * (1.0f / 31.0f) : 69273660.0f;
        }
        else
        {
            v.w = 1.0f;
        }
    }
    // As a strip, four vertices make the two triangles of a quad.
    d.drawScreenSpaceTriangle(l.count, graphics::drawmode::TRIANGLE_STRIP);
}

void setViewportTexture()
{
    gSP.texture.scales = gSP.texture.scalet = 1.0f;
    gSP.texture.level = 0;
    gSP.texture.on = 1;
    gSP.texture.tile = 0;
    gSPSetGeometryMode(G_SHADING_SMOOTH | 0x04);
}

} // namespace

// Runs an embedded RDP list up to opcode 0xDF. The guard flag stops a list from starting another
// through this handler.
void ZSort_RDPCMD(u32, u32 w1)
{
    u32 address = GBI_Resolve(w1);
    if (address == 0 || g_inRdpList)
    {
        return;
    }
    g_inRdpList = true;
    RSP.LLE = true;
    for (u32 n = 0;
         n < kZSortMaxRdpCommands && guest::rdramFits(address, 8) && guest::spendTaskWork(); ++n)
    {
        const u32 c0 = guest::rdramWord(address);
        const u32 c1 = guest::rdramWord(address + 4);
        RSP.cmd = c0 >> 24;
        if (RSP.cmd == 0xDF)
        {
            break;
        }
        u32 length = 8;
        if (RSP.cmd == 0xE4 || RSP.cmd == 0xE5)
        {
            if (!guest::rdramFits(address, 24))
            {
                break;
            }
            // A texture rectangle spans three 8-byte commands here; its extra words are the second
            // words of the two that follow, at 12 and 20.
            RDP.w2 = guest::rdramWord(address + 12);
            RDP.w3 = guest::rdramWord(address + 20);
            length = 24;
        }
        GBI.cmd[RSP.cmd](c0, c1);
        address += length;
    }
    RSP.LLE = false;
    g_inRdpList = false;
}

// Walks two linked lists, w0's first. The low three bits of a node pointer are the object type and
// the rest is the address, so a pointer ending in 3 is an untextured quad. A node holds the next
// pointer, one or three RDP lists, then the vertices at 8 or 16.
void ZSort_Obj(u32 w0, u32 w1)
{
    // The RDP lists last run, per position and across both heads. Neighbouring objects often share
    // state, and an unchanged list is not run again. Starting at 0 also skips empty pointers.
    u32 last[3] = {0, 0, 0};
    for (u32 head : {w0, w1})
    {
        u32 ptr = head;
        for (u32 n = 0; n < kZSortMaxNodes && guest::spendTaskWork(); ++n)
        {
            const u32 resolved = GBI_Resolve(ptr);
            if (resolved == 0)
            {
                break;
            }
            const u32 type = ptr & 7;
            const u32 node = resolved & ~7u;
            if (!guest::rdramFits(node, 16))
            {
                break;
            }
            const u32 next = guest::rdramWord(node);
            // Types 5 to 7 draw nothing, but the walk goes on through their next pointer.
            if (type <= 4)
            {
                const u32 lists = (type == 1 || type == 3) ? 1 : 3;
                for (u32 k = 0; k < lists; ++k)
                {
                    const u32 list = guest::rdramWord(node + 4 + 4 * k);
                    if (list != last[k])
                    {
                        ZSort_RDPCMD(0, list);
                        last[k] = list;
                    }
                }
                // Type 0 carries RDP lists and no vertices.
                if (type != 0)
                {
                    drawObject(node + (lists == 1 ? 8 : 16), type);
                }
            }
            ptr = next;
        }
    }
}

// Bits 1 to 3 of w0 choose the target: 0 copies between RDRAM and DMEM, 4, 6 and 8 load a matrix,
// and 12 sets the viewport. Other values are ignored.
void ZSort_MoveMem(u32 w0, u32 w1)
{
    const u32 address = GBI_Resolve(w1);
    switch (w0 & 0x0E)
    {
        case 0:
        {
            // Both fields count 8-byte units and the length adds one byte: a field of 7 copies 57
            // bytes. Bit 0 set means from DMEM to RDRAM.
            const u32 length = ((w0 >> 15) & 0x1FF) * 8 + 1;
            const u32 offset = ((w0 >> 6) & 0x1FF) * 8;
            if ((w0 & 1) != 0)
            {
                ZSort_DMEMToRDRAM(offset, address, length);
            }
            else
            {
                ZSort_RDRAMToDMEM(address, offset, length);
            }
            break;
        }
        case 4:
        case 6:
        case 8:
            if (guest::rdramFits(address, 64))
            {
                RSP_LoadMatrix(matrixBySelector(w0 & 0x0E), address);
                // A combined matrix loaded directly must stand as it is, so the changed flag is
                // cleared to keep it from being rebuilt out of the other two. Loading either of
                // those requires the rebuild.
                if ((w0 & 0x0E) == 8)
                {
                    gSP.changed &= ~CHANGED_MATRIX;
                }
                else
                {
                    gSP.changed |= CHANGED_MATRIX;
                }
            }
            break;
        case 12:
        {
            if (!guest::rdramFits(address, 16))
            {
                break;
            }
            const f32 sx = guest::rdramS16(address + 0) * 0.25f;
            const f32 sy = guest::rdramS16(address + 2) * 0.25f;
            const f32 sz = guest::rdramS16(address + 4) / 1024.0f;
            const s16 fm = guest::rdramS16(address + 6);
            const f32 tx = guest::rdramS16(address + 8) * 0.25f;
            const f32 ty = guest::rdramS16(address + 10) * 0.25f;
            const f32 tz = guest::rdramS16(address + 12) / 1024.0f;
            const s16 fo = guest::rdramS16(address + 14);
            gSPFogFactor(fm, fo);
            gSP.viewport.vscale[0] = sx;
            gSP.viewport.vscale[1] = sy;
            gSP.viewport.vscale[2] = sz;
            gSP.viewport.vtrans[0] = tx;
            gSP.viewport.vtrans[1] = ty;
            gSP.viewport.vtrans[2] = tz;
            // Scale is half the size and translation the centre: 160 and 160 give x = 0 and width
            // 320.
            gSP.viewport.x = tx - sx;
            gSP.viewport.y = ty - sy;
            gSP.viewport.width = 2 * sx;
            gSP.viewport.height = 2 * sy;
            gSP.viewport.nearz = tz - sz;
            gSP.viewport.farz = tz + sz;
            gSP.changed |= CHANGED_VIEWPORT;
            // Back to quarter pixels, the unit ZSort_MultMPMTX writes and drawObject reads.
            zSortRdp.view_scale[0] = 4 * sx;
            zSortRdp.view_scale[1] = 4 * sy;
            zSortRdp.view_trans[0] = 4 * tx;
            zSortRdp.view_trans[1] = 4 * ty;
            setViewportTexture();
            break;
        }
        default:
            break;
    }
}

// Sets the scissor and may derive a viewport from its size. A 320 by 240 scissor gives half sizes
// 160 and 120, stored in zSortRdp as 640 and 480. If the width does not exceed the stored scale
// minus translation, the viewport stays.
void SZort_SetScissor(u32 w0, u32 w1)
{
    RDP_SetScissor(w0, w1);
    const f32 width = gDP.scissor.lrx - gDP.scissor.ulx;
    if (width <= zSortRdp.view_scale[0] - zSortRdp.view_trans[0])
    {
        return;
    }
    const f32 hw = width / 2;
    const f32 hh = (gDP.scissor.lry - gDP.scissor.uly) / 2;
    gSP.viewport.vscale[0] = gSP.viewport.vtrans[0] = hw;
    gSP.viewport.vscale[1] = gSP.viewport.vtrans[1] = hh;
    gSP.viewport.x = gSP.viewport.y = 0;
    gSP.viewport.width = 2 * hw;
    gSP.viewport.height = 2 * hh;
    gSP.changed |= CHANGED_VIEWPORT;
    zSortRdp.view_scale[0] = zSortRdp.view_trans[0] = 4 * hw;
    zSortRdp.view_scale[1] = zSortRdp.view_trans[1] = 4 * hh;
    setViewportTexture();
}

void ZSort_MTXCAT(u32 w0, u32 w1)
{
    f32(*first)[4] = matrixBySelector(w0 & 0x0F);
    f32(*second)[4] = matrixBySelector((w1 >> 16) & 0x0F);
    f32(*dest)[4] = matrixBySelector(w1 & 0x0F);
    // Selectors other than 4, 6 and 8 name no matrix: the command does nothing.
    if (first == nullptr || second == nullptr || dest == nullptr)
    {
        return;
    }
    // The product is built in a local because the destination may be one of the factors.
    f32 m[4][4];
    MultMatrix(first, second, m);
    CopyMatrix(dest, m);
}

// Projects 1 to 256 vertices, the count being stored minus one. Input is three 16-bit coordinates
// (6 bytes), output a 16-byte record with screen position, inverse w, clip-space x and y, clip
// flags, fog and w.
void ZSort_MultMPMTX(u32, u32 w1)
{
    const u32 n = (w1 >> 24) + 1;
    const u32 src = dmemAt((w1 >> 12) & 0xFFF);
    const u32 dst = dmemAt(w1 & 0xFFF);
    const f32(*M)[4] = gSP.matrix.combined;
    for (u32 i = 0; i < n; ++i)
    {
        const f32 x = guest::dmemS16(src + 6 * i + 0);
        const f32 y = guest::dmemS16(src + 6 * i + 2);
        const f32 z = guest::dmemS16(src + 6 * i + 4);
        // Vertices are row vectors, so the translation is in row 3 of the matrix.
        const f32 X = M[0][0] * x + M[1][0] * y + M[2][0] * z + M[3][0];
        const f32 Y = M[0][1] * x + M[1][1] * y + M[2][1] * z + M[3][1];
        const f32 Z = M[0][2] * x + M[1][2] * y + M[2][2] * z + M[3][2];
        const f32 W = M[0][3] * x + M[1][3] * y + M[2][3] * z + M[3][3];
        const s32 sx = GBI_Trunc(X / W * zSortRdp.view_scale[0] + zSortRdp.view_trans[0]);
        const s32 sy = GBI_Trunc(Y / W * zSortRdp.view_scale[1] + zSortRdp.view_trans[1]);
        // w is scaled by 31 before it is truncated, which keeps some of its fraction: w = 2
        // becomes 62 and is stored as 34636833.
        const s32 invw = Calc_invw(GBI_Trunc(static_cast<f64>(W) * 31.0));
        s32 fog = 0;
        // Fog stays 0 for negative w, where the divided depth has no use.
        if (W >= 0.0f)
        {
            fog = std::clamp(GBI_Trunc(Z / W * gSP.fog.multiplier + gSP.fog.offset), 0, 255);
        }
        // One bit per failed boundary: 0x01 and 0x10 for x, 0x02 and 0x20 for y, 0x04 for a w too
        // near or behind the eye. Several can be set together.
        u8 clip = 0;
        if (X > W)
        {
            clip |= 0x01;
        }
        if (Y > W)
        {
            clip |= 0x02;
        }
        if (W < 0.1f)
        {
            clip |= 0x04;
        }
        if (X < -W)
        {
            clip |= 0x10;
        }
        if (Y < -W)
        {
            clip |= 0x20;
        }
        const u32 o = dst + 16 * i;
        guest::dmemSetHalf(o + 0, static_cast<u16>(sx));
        guest::dmemSetHalf(o + 2, static_cast<u16>(sy));
        guest::dmemSetWord(o + 4, static_cast<u32>(invw));
        guest::dmemSetHalf(o + 8, static_cast<u16>(GBI_Trunc(X)));
        guest::dmemSetHalf(o + 10, static_cast<u16>(GBI_Trunc(Y)));
        guest::dmemSetByte(o + 12, clip);
        guest::dmemSetByte(o + 13, static_cast<u8>(fog));
        guest::dmemSetHalf(o + 14, static_cast<u16>(GBI_Trunc(W)));
    }
}

// Reads the light table from DMEM: the ambient colour, then from offset 8 one 24-byte record per
// light, with the colour at 0 and the signed direction at 8, then two look-at records laid out
// alike.
void ZSort_XFMLight(u32, u32 w1)
{
    // The ambient colour takes the slot after the lights, so at most 11 lights fit the table.
    const u32 n = std::min<u32>(((w1 >> 12) & 0xFF) + 1, 11);
    gSPNumLights(static_cast<s32>(n));
    const u32 base = dmemAt(w1 & 0xFFF);
    for (u32 c = 0; c < 3; ++c)
    {
        // Ambient goes to index n, where ZSort_Lighting looks for it through numLights.
        gSP.lights.rgb[n][c] = guest::dmemByte(base + c) / 255.0f;
    }
    for (u32 i = 0; i < n; ++i)
    {
        const u32 l = base + 8 + 24 * i;
        for (u32 c = 0; c < 3; ++c)
        {
            gSP.lights.rgb[i][c] = guest::dmemByte(l + c) / 255.0f;
            gSP.lights.xyz[i][c] = guest::dmemS8(l + 8 + c);
        }
        // Directions in eye space, where ZSort_Lighting lights the transformed normals.
        Normalize(gSP.lights.xyz[i]);
    }
    const u32 p = base + 8 + 24 * n;
    for (u32 c = 0; c < 3; ++c)
    {
        gSP.lookat.xyz[0][c] = guest::dmemS8(p + 8 + c);
        gSP.lookat.xyz[1][c] = guest::dmemS8(p + 32 + c);
    }
    gSP.lookatEnable = guest::dmemByte(p + 32) != 0 && guest::dmemByte(p + 33) != 0;
}

// Turns packed 3-byte normals and 4-byte colours into lit colours and texture coordinates. The
// lights must have been loaded by ZSort_XFMLight and the model-view matrix must be the current
// one.
void ZSort_Lighting(u32 w0, u32 w1)
{
    const u32 n = (w1 >> 24) + 1;
    const u32 normals = dmemAt(w0 & 0xFFF);
    const u32 colors = dmemAt((w0 >> 12) & 0xFFF);
    const u32 outColors = dmemAt((w1 >> 12) & 0xFFF);
    const u32 outTex = dmemAt(w1 & 0xFFF);
    const u32 numLights = std::min<u32>(gSP.numLights, 11);
    for (u32 i = 0; i < n; ++i)
    {
        f32 normal[3] = {static_cast<f32>(guest::dmemS8(normals + 3 * i + 0)),
                         static_cast<f32>(guest::dmemS8(normals + 3 * i + 1)),
                         static_cast<f32>(guest::dmemS8(normals + 3 * i + 2))};
        TransformVectorNormalize(normal, gSP.matrix.modelView[gSP.matrix.modelViewi]);
        // The lit colour: the ambient light and every light facing the normal.
        f32 lit[3] = {gSP.lights.rgb[numLights][0], gSP.lights.rgb[numLights][1],
                      gSP.lights.rgb[numLights][2]};
        for (u32 l = 0; l < numLights; ++l)
        {
            const f32 d = DotProduct(normal, gSP.lights.xyz[l]);
            // A light behind the surface has a negative product and would darken the result, so it
            // is skipped.
            if (d > 0.0f)
            {
                for (u32 c = 0; c < 3; ++c)
                {
                    lit[c] += gSP.lights.rgb[l][c] * d;
                }
            }
        }
        // The normal is carried on through the projection to get reflection coordinates. The
        // look-at vectors, when enabled, supply the S and T axes; otherwise x and y serve.
        f32 dir[3] = {normal[0], normal[1], normal[2]};
        TransformVectorNormalize(dir, gSP.matrix.projection);
        f32 fx = dir[0], fy = dir[1];
        if (gSP.lookatEnable)
        {
            fx = DotProduct(dir, gSP.lookat.xyz[0]);
            fy = DotProduct(dir, gSP.lookat.xyz[1]);
        }
        // Maps -1..1 to 0..1024 texels; the store below adds five fraction bits, so a component of
        // 0 becomes 512 and is written as 16384.
        const f32 s = (fx + 1.0f) * 512.0f;
        const f32 t = (fy + 1.0f) * 512.0f;
        const u32 c = colors + 4 * i;
        const u32 o = outColors + 4 * i;
        for (u32 k = 0; k < 3; ++k)
        {
            // The sum of lights is capped at 1 before it scales the vertex colour, so the byte
            // cannot overflow.
            const f32 v = std::min(lit[k], 1.0f) * (guest::dmemByte(c + k) / 255.0f);
            guest::dmemSetByte(o + k, static_cast<u8>(GBI_Trunc(v * 255.0f)));
        }
        // Alpha is passed through unlit.
        guest::dmemSetByte(o + 3, guest::dmemByte(c + 3));
        guest::dmemSetHalf(outTex + 4 * i + 0, static_cast<u16>(GBI_Trunc(s * 32.0f)));
        guest::dmemSetHalf(outTex + 4 * i + 2, static_cast<u16>(GBI_Trunc(t * 32.0f)));
    }
}

// Builds the opcode table, pairing each command variable with its number and handler. Commands
// without an implementation of their own share F3D_Reserved0, and 0xED goes to SZort_SetScissor so
// that the viewport can follow the scissor.
void ZSort_Init()
{
    GBI_BeginInit(false, 10);
    static const GBICommand rows[] = {
        {&G_SPNOOP, 0x00, F3D_SPNoOp},
        {&G_RESERVED0, 0x02, F3D_Reserved0},
        {&G_RESERVED1, 0x05, F3D_Reserved1},
        {&G_RESERVED2, 0x07, F3D_Reserved2},
        {&G_RESERVED3, 0x08, F3D_Reserved3},
        {&G_ZOBJ, 0x80, ZSort_Obj},
        {&G_ZRDPCMD, 0x81, ZSort_RDPCMD},
        {&G_RDPHALF_CONT, 0xB2, F3D_RDPHalf_Cont},
        {&G_RDPHALF_2, 0xB3, F3D_RDPHalf_2},
        {&G_RDPHALF_1, 0xB4, F3D_RDPHalf_1},
        {&G_CLEARGEOMETRYMODE, 0xB6, F3D_ClearGeometryMode},
        {&G_SETGEOMETRYMODE, 0xB7, F3D_SetGeometryMode},
        {&G_TEXTURE, 0xBB, F3D_Texture},
        {&G_CULLDL, 0xBE, F3D_CullDL},
        {&G_ZINTERPOLATE, 0xD0, F3D_Reserved0},
        {&G_ZXFMLIGHT, 0xD1, ZSort_XFMLight},
        {&G_ZLIGHTING, 0xD2, ZSort_Lighting},
        {&G_ZLIGHTING_L, 0xD3, F3D_Reserved0},
        {&G_ZMTXTRNSP, 0xD4, F3D_Reserved0},
        {&G_ZMTXCAT, 0xD5, ZSort_MTXCAT},
        {&G_ZMULT_MPMTX, 0xD6, ZSort_MultMPMTX},
        {&G_ZLINKSUBDL, 0xD7, F3D_Reserved0},
        {&G_ZSETSUBDL, 0xD8, F3D_Reserved0},
        {&G_ZWAITSIGNAL, 0xD9, F3D_Reserved0},
        {&G_ZSENDSIGNAL, 0xDA, F3D_Reserved0},
        {&G_MOVEWORD, 0xDB, F3D_MoveWord},
        {&G_MOVEMEM, 0xDC, ZSort_MoveMem},
        {&G_DL, 0xDE, F3D_DList},
        {&G_ENDDL, 0xDF, F3D_EndDL},
        {&G_SETOTHERMODE_L, 0xE2, F3D_SetOtherMode_L},
        {&G_SETOTHERMODE_H, 0xE3, F3D_SetOtherMode_H},
        {&G_ZSETSCISSOR, 0xED, SZort_SetScissor},
    };
    GBI_Install(rows);
}
