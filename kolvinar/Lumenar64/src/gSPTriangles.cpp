// Triangles, lines, DMA triangles, display-list control, modes, modify-vertex and 2D sprites.
#include <algorithm>
#include <cmath>
#include <utility>

#include "Config.h"
#include "DisplayWindow.h"
#include "FrameBuffer.h"
#include "GBI.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

// An index of 79 passes, while 80 and negative values are refused, although the vertex buffer
// itself holds VERTBUFF_SIZE entries.
bool validIndex(s32 v)
{
    return v >= 0 && v < MICROCODE_VERTICES;
}

// Has to list every command that ends in flushUnlessMoreTriangles and may continue a batch. A
// triangle command left out here would still draw, but each one before it would close the batch
// early.
bool isTriangle(u32 cmd)
{
    return cmd == G_TRI1 || cmd == G_TRI2 || cmd == G_TRIX || cmd == G_QUAD;
}

bool nextIsTriangle()
{
    return isTriangle(RSP.nextCmd);
}

// Triangles pile up in the drawer while the command ahead is another triangle, so a run of them
// goes out as one draw. Without smooth shading that wait is skipped, and each triangle command
// ends its own batch.
void flushUnlessMoreTriangles()
{
    if ((gSP.geometryMode & G_SHADING_SMOOTH) == 0 || !nextIsTriangle())
    {
        // A vertex load changes no state the draw takes: the triangles wait for those after it.
        if (RSP.holdTriangles && RSP.nextCmd == G_VTX)
        {
            drawer().holdTriangles();
        }
        else
        {
            drawer().drawTriangles();
        }
    }
}

// The top byte of the first word of a display list, read only inside RDRAM.
u32 firstCommandByte(u32 address)
{
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) >> 24 : 0;
}

} // namespace

// Queues a triangle without drawing it: whoever calls this must flush afterwards, as the wrappers
// below do once per command. The index check comes first because the clip and reject tests take
// the indices to look up vertices. A refused triangle is dropped silently and leaves the batch as
// it was.
void gSPTriangle(s32 v0, s32 v1, s32 v2)
{
    if (!validIndex(v0) || !validIndex(v1) || !validIndex(v2))
    {
        return;
    }
    GraphicsDrawer &d = drawer();
    if (d.isClipped(v0, v1, v2) || d.isRejected(v0, v1, v2))
    {
        return;
    }
    d.addTriangle(v0, v1, v2);
}

void gSP1Triangle(s32 v0, s32 v1, s32 v2)
{
    gSPTriangle(v0, v1, v2);
    flushUnlessMoreTriangles();
}

void gSP2Triangles(s32 v00, s32 v01, s32 v02, s32, s32 v10, s32 v11, s32 v12, s32)
{
    gSPTriangle(v00, v01, v02);
    gSPTriangle(v10, v11, v12);
    flushUnlessMoreTriangles();
}

void gSP4Triangles(s32 v00, s32 v01, s32 v02, s32 v10, s32 v11, s32 v12, s32 v20, s32 v21, s32 v22,
                   s32 v30, s32 v31, s32 v32)
{
    gSPTriangle(v00, v01, v02);
    gSPTriangle(v10, v11, v12);
    gSPTriangle(v20, v21, v22);
    gSPTriangle(v30, v31, v32);
    flushUnlessMoreTriangles();
}

// Splits the quadrangle along the v0-v2 diagonal. Both halves run round in the same direction, so
// culling treats them alike.
void gSP1Quadrangle(s32 v0, s32 v1, s32 v2, s32 v3)
{
    gSPTriangle(v0, v1, v2);
    gSPTriangle(v0, v2, v3);
    flushUnlessMoreTriangles();
}

// Must run before the command takes effect, since held triangles belong to the state set up before
// it. A vertex load or a further triangle keeps them waiting and lets the batch grow; anything
// else, such as a texture or mode change, draws them first.
void gSPDrawHeldTriangles(u32 cmd)
{
    GraphicsDrawer &d = drawer();
    if (d.hasHeldTriangles() && cmd != G_VTX && !isTriangle(cmd))
    {
        d.drawTriangles();
    }
}

void gSPFlushTriangles()
{
    flushUnlessMoreTriangles();
}

// A no-op does not break up a batch by itself: if a triangle command follows, the queued triangles
// go on waiting.
void gSPNoOp()
{
    gSPFlushTriangles();
}

void gSPLine3D(s32 v0, s32 v1, s32)
{
    if (!validIndex(v0) || !validIndex(v1))
    {
        return;
    }
    drawer().drawLine(v0, v1, 1.5f);
}

// Each step of wd adds half a unit to the 1.5 base that gSPLine3D uses: a wd of 0 gives 1.5, and 3
// gives 3.0.
void gSPLineW3D(s32 v0, s32 v1, s32 wd, s32)
{
    if (!validIndex(v0) || !validIndex(v1))
    {
        return;
    }
    drawer().drawLine(v0, v1, static_cast<f32>(wd) * 0.5f + 1.5f);
}

void gSPWireTriangle(s32 v0, s32 v1, s32 v2, s32 wd)
{
    // The pairs close the loop, v0-v1, v1-v2, v2-v0. Each edge is checked separately, so one bad
    // index drops the two edges that touch it and leaves the third.
    for (const auto &[a, b] : {std::pair{v0, v1}, std::pair{v1, v2}, std::pair{v2, v0}})
    {
        if (wd == 0)
        {
            gSPLine3D(a, b, 0);
        }
        else
        {
            gSPLineW3D(a, b, wd, 0);
        }
    }
}

// Each triangle is a 16-byte record: a flag byte, three vertex indices, then three pairs of 16-bit
// s and t at offsets 4, 8 and 12. Triangles gather until the cull mode changes or the records run
// out.
void gSPDMATriangles(u32 tris, u32 n)
{
    const u32 address = RSP_SegmentToPhysical(tris);
    // The size is worked out in 64 bits so that a huge n cannot wrap round to a small length and
    // pass the check.
    if (!guest::rdramFits(address, static_cast<u64>(n) * 16))
    {
        return;
    }
    GraphicsDrawer &d = drawer();
    // Room for the worst case, in which no triangle is skipped: three vertices for each record.
    d.setDMAVerticesSize(n * 3);
    SPVertex *vertices = d.getVertexPtr(0);
    u32 gathered = 0;
    for (u32 i = 0; i < n; ++i)
    {
        const u32 r = address + i * 16;
        const u8 flag = guest::rdramByte(r);
        u32 mode = 0;
        if ((flag & 0x40) == 0)
        {
            // Flag bit 0x40 turns culling off for the triangle. Otherwise the culled side depends
            // on the viewport: a negative x scale has mirrored the vertices' x and so reversed
            // their winding, and the opposite side must go.
            mode = gSP.viewport.vscale[0] <= 0.0f ? G_CULL_FRONT : G_CULL_BACK;
        }
        if (mode != (gSP.geometryMode & G_CULL_BOTH))
        {
            // What has been gathered was collected under the old cull mode, so it is drawn before
            // geometryMode changes. The count then restarts for the new batch.
            d.drawDMATriangles(gathered);
            gathered = 0;
            gSP.geometryMode = (gSP.geometryMode & ~G_CULL_BOTH) | mode;
            gSP.changed |= CHANGED_GEOMETRYMODE;
        }
        const u32 v[3] = {guest::rdramByte(r + 1), guest::rdramByte(r + 2),
                          guest::rdramByte(r + 3)};
        if (v[0] >= VERTBUFF_SIZE || v[1] >= VERTBUFF_SIZE || v[2] >= VERTBUFF_SIZE)
        {
            continue;
        }
        // A plane's bit survives the AND just when all three vertices lie beyond that plane, which
        // means nothing can show. Codes 0x01, 0x03 and 0x01 leave 0x01 and the triangle is
        // skipped; 0x01, 0x02 and 0x00 leave 0, and it is kept because it may cross the view.
        if ((vertices[v[0]].clip & vertices[v[1]].clip & vertices[v[2]].clip) != 0)
        {
            continue;
        }
        for (u32 k = 0; k < 3; ++k)
        {
            SPVertex &dst = d.getCurrentDMAVertex();
            // The vertex is copied because texture coordinates belong to the triangle's corner
            // here, not to the shared vertex: another triangle may use the same index with
            // different s and t.
            dst = vertices[v[k]];
            // The coordinates carry five fraction bits, so a stored 48 becomes 1.5.
            dst.s = guest::rdramS16(r + 4 + k * 4) * 0.03125f;
            dst.t = guest::rdramS16(r + 6 + k * 4) * 0.03125f;
            ++gathered;
        }
    }
    d.drawDMATriangles(gathered);
}

// A call: the caller's slot in the PC stack stays untouched as the return address, and the new
// list gets the slot above. A bad address or a full stack skips the call, and the calling list
// carries on.
void gSPDisplayList(u32 dl)
{
    const u32 address = RSP_SegmentToPhysical(dl);
    if (!guest::rdramFits(address, 8))
    {
        return;
    }
    if (RSP.PCi + 1 < GBI.PCStackSize && RSP.PCi + 1 < 18)
    {
        ++RSP.PCi;
        RSP.PC[RSP.PCi] = address;
        // The lookahead follows the jump, because the triangle commands decide from RSP.nextCmd
        // whether to flush.
        RSP.nextCmd = firstCommandByte(address);
    }
}

// A jump without return: it overwrites the current stack slot, so the end of the target list
// returns to whoever called the present one.
void gSPBranchList(u32 dl)
{
    const u32 address = RSP_SegmentToPhysical(dl);
    if (!guest::rdramFits(address, 8))
    {
        return;
    }
    // The PC already stands one 8-byte command past the branch, so equality with address + 8 means
    // the branch targets itself. Following it would spin for ever. The PC is put back on the
    // branch and processing halts, with infloop recording why.
    if (RSP.PC[RSP.PCi] == address + 8)
    {
        RSP.PC[RSP.PCi] -= 8;
        RSP.halt = true;
        RSP.infloop = true;
        return;
    }
    RSP.PC[RSP.PCi] = address;
    RSP.nextCmd = firstCommandByte(address);
}

// Branches unless the vertex's depth, scaled to 0..1023, is greater than zval. With z/w at 0.5 the
// depth is 511: a zval of 600 branches, and a zval of 500 carries on with the present list.
void gSPBranchLessZ(u32 branchdl, u32 vtx, u32 zval)
{
    const u32 address = RSP_SegmentToPhysical(branchdl);
    if (!guest::rdramFits(address, 8) || vtx >= VERTBUFF_SIZE)
    {
        return;
    }
    const SPVertex &v = drawer().getVertex(vtx);
    const f32 zf = v.z / v.w * 1023.0f;
    // Keeps the conversion to an integer defined: a w of zero can make the value infinite or NaN,
    // which fails this test. Such a vertex, like one whose depth falls outside 0..1023, takes the
    // branch.
    if (zf > -1.0e9f && zf < 1.0e9f)
    {
        const s32 zTest = static_cast<s32>(zf);
        if (zTest >= 0 && zTest <= 1023 && static_cast<s64>(zval) < zTest)
        {
            return;
        }
    }
    RSP.PC[RSP.PCi] = address;
}

void gSPBranchLessW(u32 branchdl, u32 vtx, u32 wval)
{
    const u32 address = RSP_SegmentToPhysical(branchdl);
    if (!guest::rdramFits(address, 8) || vtx >= VERTBUFF_SIZE)
    {
        return;
    }
    // Compares the clip-space w directly, without a divide, and an equal w does not branch.
    if (drawer().getVertex(vtx).w < static_cast<f32>(wval))
    {
        RSP.PC[RSP.PCi] = address;
    }
}

// Calls a list like gSPDisplayList, and also loads RSP.count with one more than the given number.
// A null address is refused here in addition to one that does not fit.
void gSPDlistCount(u32 count, u32 v)
{
    const u32 address = RSP_SegmentToPhysical(v);
    if (address == 0 || !guest::rdramFits(address, 8))
    {
        return;
    }
    if (RSP.PCi <= 8)
    {
        ++RSP.PCi;
        RSP.PC[RSP.PCi] = address;
        RSP.count = static_cast<s32>(count + 1);
        RSP.nextCmd = firstCommandByte(address);
    }
}

// Dropping one level resumes the caller at the PC kept in its slot. At level 0 there is no caller
// left, so the whole run halts.
void gSPEndDisplayList()
{
    if (RSP.PCi > 0)
    {
        --RSP.PCi;
    }
    else
    {
        RSP.halt = true;
    }
}

// Gathers the planes that at least one vertex is inside of. Once all five are covered, no single
// plane excludes the whole set and the answer is 0. Codes 0x01 and 0x03 invert to 0x1E and 0x1C,
// together 0x1E: nobody is inside CLIP_NEGX, so the result is 1 and the set is invisible. The
// order of v0 and vn does not matter, and the upper end is held within the buffer.
u32 gSPCullVertices(u32 v0, u32 vn)
{
    const u32 lo = std::min(v0, vn);
    const u32 hi = std::min<u32>(std::max(v0, vn), VERTBUFF_SIZE - 1);
    u32 clip = 0;
    for (u32 i = lo; i <= hi; ++i)
    {
        clip |= (~drawer().getVertex(i).clip) & CLIP_ALL;
        if (clip == CLIP_ALL)
        {
            return 0;
        }
    }
    return 1;
}

// Culling means ending the list early, so the rest of the present list is skipped and its caller
// resumes.
void gSPCullDisplayList(u32 v0, u32 vn)
{
    if (gSPCullVertices(v0, vn) != 0)
    {
        gSPEndDisplayList();
    }
}

// Clearing comes before setting, so a bit named in both ends up set.
void gSPGeometryMode(u32 clear, u32 set)
{
    gSP.geometryMode = (gSP.geometryMode & ~clear) | set;
    gSP.changed |= CHANGED_GEOMETRYMODE;
}

void gSPSetGeometryMode(u32 mode)
{
    gSP.geometryMode |= mode;
    gSP.changed |= CHANGED_GEOMETRYMODE;
}

void gSPClearGeometryMode(u32 mode)
{
    gSP.geometryMode &= ~mode;
    gSP.changed |= CHANGED_GEOMETRYMODE;
}

// ((1 << length) - 1) << shift without overflow: lengths and shifts of 32 or more are clamped.
static u32 otherModeMask(u32 length, u32 shift)
{
    if (shift >= 32)
    {
        return 0;
    }
    // A length of 32 is handled apart from the shift, and the 64-bit type keeps bits pushed past
    // bit 31 until the cast drops them. Length 2 at shift 20 gives 0x00300000.
    const u64 bits = length >= 32 ? 0xFFFFFFFFull : ((1ull << length) - 1);
    return static_cast<u32>((bits << shift) & 0xFFFFFFFFull);
}

// Replaces one field of the high mode word. The data is ORed in as given, so the caller must pass
// it already shifted into place and within the field. The change flag depends on whether the field
// touches the cycle type bits, not on whether the value differs.
void gSPSetOtherMode_H(u32 length, u32 shift, u32 data)
{
    const u32 mask = otherModeMask(length, shift);
    gDP.otherMode.h = (gDP.otherMode.h & ~mask) | data;
    if ((mask & 0x00300000) != 0)
    {
        gDP.changed |= DPCHG_CYCLE_TYPE;
    }
}

// The low word's counterpart, with the same demand on data. One wide field can raise both flags:
// length 32 at shift 0 touches the alpha compare bits and the render mode bits together.
void gSPSetOtherMode_L(u32 length, u32 shift, u32 data)
{
    const u32 mask = otherModeMask(length, shift);
    gDP.otherMode.l = (gDP.otherMode.l & ~mask) | data;
    if ((mask & 0x00000003) != 0)
    {
        gDP.changed |= DPCHG_ALPHA_COMPARE;
    }
    if ((mask & 0xFFFFFFF8) != 0)
    {
        gDP.changed |= DPCHG_RENDER_MODE;
    }
}

// The flag is worked out afresh on each call, so leaving the F3DEX2CBFD microcode clears it again.
void gSPSetupFunctions()
{
    g_ConkerUcode = GBI.getMicrocodeType() == F3DEX2CBFD;
}

// Overwrites one attribute of a vertex that is already loaded and transformed; where selects
// which. The modify bits mark values that were set directly, and an unknown selector changes
// nothing.
void gSPModifyVertex(u32 vtx, u32 where, u32 val)
{
    if (vtx >= VERTBUFF_SIZE)
    {
        return;
    }
    SPVertex &v = drawer().getVertex(vtx);
    switch (where)
    {
        case 16:
            // Each colour byte is scaled by 1/255, so 255 becomes 1.0.
            v.r = ((val >> 24) & 0xFF) * 0.0039215689f;
            v.g = ((val >> 16) & 0xFF) * 0.0039215689f;
            v.b = ((val >> 8) & 0xFF) * 0.0039215689f;
            v.a = (val & 0xFF) * 0.0039215689f;
            v.modify |= MODIFY_RGBA;
            break;
        case 20:
            // The value has five fraction bits and is divided by the texture scale, so multiplying
            // by that scale gives back the coordinate the command named: 64 is 2.0, stored as 4.0
            // under a scale of 0.5.
            v.s = static_cast<s16>(val >> 16) * 0.03125f / gSP.texture.scales;
            v.t = static_cast<s16>(val & 0xFFFF) * 0.03125f / gSP.texture.scalet;
            break;
        case 24:
        {
            // Screen positions come in quarter pixels, so 960 means 240.0.
            const f32 X = static_cast<s16>(val >> 16) * 0.25f;
            const f32 Y = static_cast<s16>(val & 0xFFFF) * 0.25f;
            if ((config.generalEmulation.hacks & HACK_HALBREK) != 0)
            {
                // Under this setting the vertex keeps the screen position as it is, and MODIFY_XY
                // tells it apart from clip coordinates. A w of zero could not be divided by, so it
                // becomes 1 and the vertex no longer counts as clipped by w.
                v.x = X;
                v.y = Y;
                v.modify |= MODIFY_XY;
                if (v.w == 0.0f || gDP.otherMode.depthSource == G_ZS_PRIM)
                {
                    v.w = 1.0f;
                    v.clip &= ~CLIP_W;
                }
            }
            else
            {
                DisplayWindow &wnd = DisplayWindow::get();
                if (gSP.viewport.vscale[0] != 0.0f)
                {
                    // Inverts gSPScreenX, so that the usual projection lands on the requested
                    // pixel. With a scale and translation of 160, X at 240 and w at 2, this gives
                    // 0.5 and then 1.0 after the multiplication by w; gSPScreenX turns that back
                    // into 240. The negation below makes it a division by the scale's absolute
                    // value, as gSPScreenX uses.
                    v.x = (X - gSP.viewport.vtrans[0]) / gSP.viewport.vscale[0];
                    if (gSP.viewport.vscale[0] < 0.0f)
                    {
                        v.x = -v.x;
                    }
                    v.x *= v.w;
                }
                if (wnd.isAdjustScreen())
                {
                    v.x *= wnd.getAdjustScale();
                    if (gSP.matrix.projection[3][2] == -1.0f)
                    {
                        v.w *= wnd.getAdjustScale();
                    }
                }
                if (gSP.viewport.vscale[1] != 0.0f)
                {
                    // Inverts gSPScreenY, where y grows downward, hence the swapped subtraction.
                    // It comes after the adjustment above because y must be multiplied by the w
                    // the vertex finally keeps.
                    v.y = (gSP.viewport.vtrans[1] - Y) / gSP.viewport.vscale[1];
                    if (gSP.viewport.vscale[1] < 0.0f)
                    {
                        v.y = -v.y;
                    }
                    v.y *= v.w;
                }
            }
            // The old side codes describe the position before the move and could get the vertex's
            // triangles rejected. CLIP_W is left alone, as moving x and y says nothing about w.
            v.clip &= ~(CLIP_NEGX | CLIP_POSX | CLIP_NEGY | CLIP_POSY);
            break;
        }
        case 28:
            v.z = static_cast<f32>(val) * 7.450694e-9f;
            v.modify |= MODIFY_Z;
            v.clip &= ~CLIP_W;
            break;
        default:
            break;
    }
}

// Reads a sprite's description, sets up the image as texture tile 0, then consumes the commands
// that follow in the display list itself, drawing one rectangle for each draw command until the
// run of sprite commands ends.
void gSPSprite2DBase(u32 base)
{
    const u32 address = RSP_SegmentToPhysical(base);
    if (!guest::rdramFits(address, 20))
    {
        return;
    }
    const u32 imagePtr = guest::rdramWord(address + 0);
    const u32 tlutPtr = guest::rdramWord(address + 4);
    const s16 stride = guest::rdramS16(address + 8);
    const s16 width = guest::rdramS16(address + 10);
    const s16 height = guest::rdramS16(address + 12);
    const u8 format = guest::rdramByte(address + 14) & 7;
    const u8 size = guest::rdramByte(address + 15) & 3;
    const s16 imageX = guest::rdramS16(address + 16);
    const s16 imageY = guest::rdramS16(address + 18);

    if (tlutPtr != 0)
    {
        // The palette loaded through a 4-bit tile, as programs load one: each entry in a word.
        gDPSetTextureImage(G_IM_FMT_RGBA, G_IM_SIZ_16b, 1, tlutPtr);
        gDPSetTile(G_IM_FMT_RGBA, G_IM_SIZ_4b, 0, 256, 7, 0, 0, 0, 0, 0, 0, 0);
        gDPLoadTLUT(7, 0, 0, 1020, 0);
        gDP.otherMode.textureLUT = format != 0 ? G_TT_RGBA16 : G_TT_NONE;
    }
    else
    {
        gDP.otherMode.textureLUT = G_TT_NONE;
    }

    gSP.bgImage.address = RSP_SegmentToPhysical(imagePtr);
    gSP.bgImage.width = static_cast<u32>(static_cast<s32>(stride));
    gSP.bgImage.height = static_cast<u32>(static_cast<s32>(imageY) + height);
    gSP.bgImage.format = format;
    gSP.bgImage.size = size;
    gSP.bgImage.palette = 0;
    gSP.bgImage.imageX = imageX;
    gSP.bgImage.imageY = imageY;
    gSP.bgImage.scaleW = gSP.bgImage.scaleH = 1.0f;
    gDP.tiles[0].textureMode = 2;

    if (config.frameBufferEmulation.enable != 0)
    {
        FrameBuffer *pBuffer = frameBufferList().findBuffer(gSP.bgImage.address);
        if (pBuffer != nullptr)
        {
            if (pBuffer->m_cfb)
            {
                // A buffer marked m_cfb is dropped from the list, and the sprite keeps the texture
                // mode set above. Any other buffer found at the image's address becomes the tile's
                // source instead.
                frameBufferList().removeBuffer(pBuffer->m_startAddress);
            }
            else
            {
                gDP.tiles[0].textureMode = 4;
                gDP.tiles[0].loadType = LOADTYPE_TILE;
                gDP.tiles[0].frameBufferAddress = pBuffer->m_startAddress;
                gDP.changed |= DPCHG_TMEM;
            }
        }
    }

    // Unit scales let the sprite's s and t be given directly in texels.
    gSP.texture.scales = gSP.texture.scalet = 1.0f;
    gSP.texture.level = 0;
    gSP.texture.on = 1;
    gSP.texture.tile = 0;
    gSP.textureTile[0] = &gDP.tiles[0];
    gSP.textureTile[1] = &gDP.tiles[1];
    gDPSetTexturePersp(1);
    gSP.changed |= CHANGED_TEXTURE;

    // One depth serves the whole sprite: the primitive depth if the mode selects it, otherwise the
    // viewport's near value.
    const f32 z = gDP.otherMode.depthSource == G_ZS_PRIM ? gDP.primDepth.z : gSP.viewport.nearz;
    // Unset until a scale-and-flip command comes: scale 1, no flip.
    f32 scaleX = 1.0f, scaleY = 1.0f;
    u32 flipX = 0, flipY = 0;
    GraphicsDrawer &d = drawer();
    // The step limit ends the loop even if the list holds an endless run of sprite commands.
    for (u32 steps = 0; steps < guest::kMaxLookAhead; ++steps)
    {
        // Sixteen bytes are needed, not eight, since the command after the current one is read as
        // well.
        if (RSP.PCi >= 18 || !guest::rdramFits(RSP.PC[RSP.PCi], 16))
        {
            break;
        }
        const u32 pc = RSP.PC[RSP.PCi];
        const u32 w0 = guest::rdramWord(pc);
        const u32 w1 = guest::rdramWord(pc + 4);
        RSP.cmd = w0 >> 24;
        RSP.nextCmd = guest::rdramWord(pc + 8) >> 24;
        // Moving the PC here marks the command as consumed, so the display-list loop goes on after
        // the sprite's commands.
        RSP.PC[RSP.PCi] += 8;

        if (RSP.cmd == 0xBE)
        {
            // A scale-and-flip command matters just to a draw that follows it. If neither a draw
            // nor another such command is next, the sprite is finished.
            if (RSP.nextCmd != 0xBD && RSP.nextCmd != 0xBE)
            {
                return;
            }
            flipX = (w0 >> 8) & 0xFF;
            flipY = w0 & 0xFF;
            scaleX = static_cast<f32>(w1 >> 16) / 1024.0f;
            scaleY = static_cast<f32>(w1 & 0xFFFF) / 1024.0f;
            continue;
        }

        const f32 x0 = static_cast<s16>(w1 >> 16) * 0.25f;
        const f32 y0 = static_cast<s16>(w1 & 0xFFFF) * 0.25f;
        // The scale is texels per pixel, so a larger one shrinks the sprite: a raw 2048 is 2.0,
        // and a width of 32 covers 16 pixels. A zero scale would divide by zero and gives an empty
        // span instead.
        const f32 x1 = scaleX != 0.0f ? x0 + width / scaleX : x0;
        const f32 y1 = scaleY != 0.0f ? y0 + height / scaleY : y0;
        // Flipping swaps the screen edges while the texture coordinates keep their order, which
        // mirrors the image in place.
        const f32 left = flipX != 0 ? x1 : x0, right = flipX != 0 ? x0 : x1;
        const f32 top = flipY != 0 ? y1 : y0, bottom = flipY != 0 ? y0 : y1;
        f32 s0 = imageX, s1 = static_cast<f32>(imageX + width - 1);
        f32 t0 = imageY, t1 = static_cast<f32>(imageY + height - 1);
        if ((config.generalEmulation.hacks & HACK_NITRO64) != 0 && scaleY > 0.0f)
        {
            gSP.bgImage.height = static_cast<u32>(gSP.bgImage.height / scaleY);
            gSP.bgImage.width = static_cast<u32>(gSP.bgImage.width * scaleY);
            gSP.bgImage.imageY /= scaleY;
            t0 /= scaleY;
            t1 /= scaleY;
        }

        if (stride > 0)
        {
            // The corners run top left, top right, bottom left, bottom right, the order in which a
            // four-vertex strip covers the rectangle.
            const f32 xs[4] = {left, right, left, right};
            const f32 ys[4] = {top, top, bottom, bottom};
            const f32 ss[4] = {s0, s1, s0, s1};
            const f32 ts[4] = {t0, t0, t1, t1};
            for (u32 k = 0; k < 4; ++k)
            {
                SPVertex &vtx = d.getCurrentDMAVertex();
                // Cleared first, so that no colour, clip code or modify flag from an earlier use
                // of this slot leaks in.
                vtx = SPVertex{};
                vtx.x = xs[k];
                vtx.y = ys[k];
                vtx.z = z;
                vtx.w = 1.0f;
                vtx.s = ss[k];
                vtx.t = ts[k];
            }
            d.drawScreenSpaceTriangle(4, graphics::drawmode::TRIANGLE_STRIP);
        }

        // A further sprite command keeps the loop going, and the scale and flip stay in force
        // until replaced.
        if (RSP.nextCmd != 0xBD && RSP.nextCmd != 0xBE)
        {
            return;
        }
    }
}
