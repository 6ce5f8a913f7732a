// The geometry state: segments, matrices, viewport, lights, look-at, fog and texture scale.
#include "gSP.h"

#include <cmath>
#include <cstring>

#include "3DMath.h"
#include "GBI.h"
#include "GuestMemory.h"
#include "RSP.h"

// Most setters below store values here and raise bits in gSP.changed for whoever consumes the
// state. The tile code in gDPTiles.cpp shares it too: gDPSetTile and the frame buffer check read
// texture.tile, and gDPLoadBlock reads and updates DMAOffsets.
gSPInfo gSP;
bool g_ConkerUcode = false;

// Multiplies a row vector by the matrix in place: row 3 holds the translation, and the incoming w
// is ignored and taken as 1. x, y and z are copied first because vtx is overwritten while later
// components still need them.
static void defaultTransformVector(float vtx[4], float mtx[4][4])
{
    const float x = vtx[0], y = vtx[1], z = vtx[2];
    vtx[0] = x * mtx[0][0] + y * mtx[1][0] + z * mtx[2][0] + mtx[3][0];
    vtx[1] = x * mtx[0][1] + y * mtx[1][1] + z * mtx[2][1] + mtx[3][1];
    vtx[2] = x * mtx[0][2] + y * mtx[1][2] + z * mtx[2][2] + mtx[3][2];
    vtx[3] = x * mtx[0][3] + y * mtx[1][3] + z * mtx[2][3] + mtx[3][3];
}

// Multiplies by the transpose of the upper 3x3 and leaves out the translation, so it suits
// directions, not points. The result is a true inverse only when that 3x3 is a pure rotation; a
// scaled matrix leaves its scale in the vector.
static void defaultInverseTransformVector(float vec[3], float mtx[4][4])
{
    const float x = vec[0], y = vec[1], z = vec[2];
    vec[0] = mtx[0][0] * x + mtx[0][1] * y + mtx[0][2] * z;
    vec[1] = mtx[1][0] * x + mtx[1][1] * y + mtx[1][2] * z;
    vec[2] = mtx[2][0] * x + mtx[2][1] * y + mtx[2][2] * z;
}

// Calls go through these two pointers, so a replacement must keep the in-place contract and the
// row-vector layout of the defaults.
void (*gSPTransformVector)(float vtx[4], float mtx[4][4]) = defaultTransformVector;
void (*gSPInverseTransformVector)(float vec[3], float mtx[4][4]) = defaultInverseTransformVector;

// Reads a 64-byte matrix of 16.16 numbers stored as two blocks: sixteen signed integer halves,
// then sixteen fractions 32 bytes further on. It does no range check itself; the callers here test
// that 64 bytes fit first.
void RSP_LoadMatrix(f32 mtx[4][4], u32 address)
{
    for (u32 i = 0; i < 16; ++i)
    {
        const s32 integer = guest::rdramS16(address + i * 2);
        const u32 fraction = guest::rdramHalf(address + 32 + i * 2);
        // The halves are joined as unsigned so that a negative integer part is not shifted:
        // integer -1 with fraction 0x8000 gives 0xFFFF8000, which is -32768, or -0.5 after the
        // division.
        const s32 fixed = static_cast<s32>((static_cast<u32>(integer) << 16) | fraction);
        mtx[i >> 2][i & 3] = static_cast<f32>(fixed) / 65536.0f;
    }
}

// Loads or multiplies into the projection or the top of the model-view stack. The projection has
// no stack, so a push bit sent with it is ignored. An address whose 64 bytes don't fit leaves the
// matrices and the flags as they were.
void gSPMatrix(u32 matrix, u8 param)
{
    const u32 address = RSP_SegmentToPhysical(matrix);
    if (!guest::rdramFits(address, 64))
    {
        return;
    }
    f32 mtx[4][4];
    RSP_LoadMatrix(mtx, address);
    if ((param & G_MTX_PROJECTION) != 0)
    {
        if ((param & G_MTX_LOAD) != 0)
        {
            CopyMatrix(gSP.matrix.projection, mtx);
        }
        else
        {
            MultMatrix2(gSP.matrix.projection, mtx);
        }
        gSP.changed |= CHANGED_MATRIX;
        return;
    }
    // A push copies the top up one slot, so that a following multiply starts from the parent
    // matrix. At the limit the push is skipped but the load or multiply still happens, overwriting
    // the current top; the bound of 31 keeps the new index within slots 0 to 31.
    if ((param & G_MTX_PUSH) != 0 && gSP.matrix.modelViewi < gSP.matrix.stackSize &&
        gSP.matrix.modelViewi < 31)
    {
        CopyMatrix(gSP.matrix.modelView[gSP.matrix.modelViewi + 1],
                   gSP.matrix.modelView[gSP.matrix.modelViewi]);
        ++gSP.matrix.modelViewi;
    }
    if ((param & G_MTX_LOAD) != 0)
    {
        CopyMatrix(gSP.matrix.modelView[gSP.matrix.modelViewi], mtx);
    }
    else
    {
        MultMatrix2(gSP.matrix.modelView[gSP.matrix.modelViewi], mtx);
    }
    gSP.changed |= CHANGED_MATRIX | CHANGED_LIGHT | CHANGED_LOOKAT;
}

// Writes straight into a chosen model-view slot and makes it current, without pushing. With
// multiply set, the loaded matrix is combined with slot 0, so slot 0 has to be loaded beforehand.
void gSPDMAMatrix(u32 matrix, u8 index, u8 multiply)
{
    const u32 address = RSP_SegmentToPhysical(matrix) + gSP.DMAOffsets.mtx;
    if (!guest::rdramFits(address, 64) || index >= 32)
    {
        return;
    }
    f32 mtx[4][4];
    RSP_LoadMatrix(mtx, address);
    gSP.matrix.modelViewi = index;
    if (multiply != 0)
    {
        MultMatrix(gSP.matrix.modelView[0], mtx, gSP.matrix.modelView[index]);
    }
    else
    {
        CopyMatrix(gSP.matrix.modelView[index], mtx);
    }
    // The projection is replaced by identity, so whatever gSPMatrix put there is lost until it is
    // loaded again.
    CopyMatrix(gSP.matrix.projection, identityMatrix);
    gSP.changed |= CHANGED_MATRIX | CHANGED_LIGHT | CHANGED_LOOKAT;
}

void gSPForceMatrix(u32 mptr)
{
    const u32 address = RSP_SegmentToPhysical(mptr);
    if (!guest::rdramFits(address, 64))
    {
        return;
    }
    RSP_LoadMatrix(gSP.matrix.combined, address);
    // CHANGED_MATRIX marks the combined matrix as out of date. Clearing it makes the forced matrix
    // stand; the next matrix command that raises the bit ends that.
    gSP.changed &= ~CHANGED_MATRIX;
}

// Rebuilds the combined matrix from the projection and the current model-view, then clears the bit
// that called for it. Modes other than 1 leave both the matrix and the bit alone.
void gSPCombineMatrices(u32 mode)
{
    if (mode != 1)
    {
        return;
    }
    MultMatrix(gSP.matrix.projection, gSP.matrix.modelView[gSP.matrix.modelViewi],
               gSP.matrix.combined);
    gSP.changed &= ~CHANGED_MATRIX;
}

void gSPPopMatrix(u32 param)
{
    if (param != 0)
    {
        return;
    }
    if (gSP.matrix.modelViewi > 0)
    {
        --gSP.matrix.modelViewi;
        gSP.changed |= CHANGED_MATRIX | CHANGED_LIGHT | CHANGED_LOOKAT;
    }
}

// Pops num matrices at once. A count larger than the depth is dropped whole rather than cut to
// fit, which also keeps the unsigned index from wrapping below zero.
void gSPPopMatrixN(u32, u32 num)
{
    if (num >= 1 && num <= gSP.matrix.modelViewi)
    {
        gSP.matrix.modelViewi -= num;
        gSP.changed |= CHANGED_MATRIX | CHANGED_LIGHT | CHANGED_LOOKAT;
    }
}

// Overwrites two neighbouring 16-bit halves of a matrix, as if it still lay in memory in the split
// layout RSP_LoadMatrix reads. The float elements are turned back to 16.16, patched and converted
// again; where must be a multiple of 4.
void gSPInsertMatrix(u32 where, u32 num)
{
    if ((where & 0x3) != 0)
    {
        return;
    }
    where &= 0xFFFF;
    f32(*mtx)[4];
    u32 offset;
    // Each 64-byte window selects a matrix and is rebased to an offset of 0 to 0x3F: 0xFF84
    // becomes 4 in the model-view, 0xFFC4 becomes 4 in the projection.
    if (where >= 0xFF80 && where <= 0xFFBF)
    {
        mtx = gSP.matrix.modelView[gSP.matrix.modelViewi];
        offset = where + 0x80 - 0x10000;
    }
    else if (where >= 0xFFC0)
    {
        mtx = gSP.matrix.projection;
        offset = where + 0x40 - 0x10000;
    }
    else if (where <= 0x3F)
    {
        mtx = gSP.matrix.combined;
        offset = where;
    }
    else
    {
        return;
    }
    f32 *elements = &mtx[0][0];
    auto fixedOf = [](f32 v)
    {
        const f32 f = v * 65536.0f;
        // Written as a negated comparison so that NaN also takes this branch. Converting NaN or an
        // out-of-range float to an integer is undefined in C++, hence the explicit limits at both
        // ends.
        if (!(f > -2147483648.0f))
        {
            return static_cast<s32>(0x80000000u);
        }
        // 2147483520 is the largest float below 2^31; from there up the result is pinned to the
        // largest s32.
        return f < 2147483520.0f ? static_cast<s32>(f) : 0x7FFFFFFF;
    };
    // Offsets below 0x20 replace integer parts and keep fractions. Offset 4 gives e = 2; with num
    // 0x00010002 an element 2 of 0.5 (0x00008000) becomes 0x00018000, or 1.5, and element 3 gets
    // integer part 2.
    if (offset < 0x20)
    {
        const u32 e = offset >> 1;
        for (u32 k = 0; k < 2; ++k)
        {
            const u32 integer = k == 0 ? (num >> 16) : (num & 0xFFFF);
            const s32 fixed = fixedOf(elements[e + k]);
            const s32 v = static_cast<s32>((integer << 16) | (static_cast<u32>(fixed) & 0xFFFF));
            elements[e + k] = static_cast<f32>(v) / 65536.0f;
        }
    }
    else
    {
        // The fraction block starts 16 halfwords in, so offset 0x24 gives 18 - 16 = 2, the same
        // element as offset 4.
        const u32 e = (offset >> 1) - 16;
        for (u32 k = 0; k < 2; ++k)
        {
            const u32 fraction = k == 0 ? (num >> 16) : (num & 0xFFFF);
            const s32 fixed = fixedOf(elements[e + k]);
            const s32 v = static_cast<s32>((static_cast<u32>(fixed) & 0xFFFF0000u) | fraction);
            elements[e + k] = static_cast<f32>(v) / 65536.0f;
        }
    }
}

// Reads four scale and four translation halfwords. x and y are in quarter pixels: scale and
// translation of 640 and 480 become 160 and 120, giving an origin of 0, 0 and a size of 320 by
// 240.
void gSPViewport(u32 v)
{
    const u32 address = RSP_SegmentToPhysical(v);
    if (!guest::rdramFits(address, 16))
    {
        return;
    }
    gSP.viewport.vscale[0] = guest::rdramS16(address + 0) * 0.25f;
    gSP.viewport.vscale[1] = guest::rdramS16(address + 2) * 0.25f;
    gSP.viewport.vscale[2] = guest::rdramS16(address + 4) / 1024.0f;
    gSP.viewport.vscale[3] = guest::rdramS16(address + 6);
    gSP.viewport.vtrans[0] = guest::rdramS16(address + 8) * 0.25f;
    gSP.viewport.vtrans[1] = guest::rdramS16(address + 10) * 0.25f;
    gSP.viewport.vtrans[2] = guest::rdramS16(address + 12) / 1024.0f;
    gSP.viewport.vtrans[3] = guest::rdramS16(address + 14);

    // The flip must come before y is derived: with a translation of 120, a scale of -120 would put
    // y at 240 instead of 0. It is skipped while no microcode is current.
    if (gSP.viewport.vscale[1] < 0.0f && GBI.m_pCurrent != nullptr && !GBI.m_pCurrent->negativeY)
    {
        gSP.viewport.vscale[1] = -gSP.viewport.vscale[1];
    }

    gSP.viewport.x = gSP.viewport.vtrans[0] - gSP.viewport.vscale[0];
    gSP.viewport.y = gSP.viewport.vtrans[1] - gSP.viewport.vscale[1];
    gSP.viewport.width = std::fabs(gSP.viewport.vscale[0]) * 2;
    gSP.viewport.height = std::fabs(gSP.viewport.vscale[1] * 2);
    gSP.viewport.nearz = gSP.viewport.vtrans[2] - gSP.viewport.vscale[2];
    gSP.viewport.farz = gSP.viewport.vtrans[2] + gSP.viewport.vscale[2];
    gSP.changed |= CHANGED_VIEWPORT;
}

// Keeps the magnitude of the low 16 bits, so 0xFFFE and 2 both give 2. Widening before the
// negation lets -32768 become 32768.
void gSPClipRatio(u32 r)
{
    const s16 v = static_cast<s16>(r & 0xFFFF);
    gSP.clipRatio = static_cast<u32>(v < 0 ? -static_cast<s32>(v) : v);
    gSP.changed |= CHANGED_VIEWPORT;
}

void gSPSegment(s32 seg, s32 base)
{
    if (seg < 0 || seg > 15)
    {
        return;
    }
    gSP.segment[seg] = static_cast<u32>(base);
}

// sid is a byte offset into four words, so 0 to 15 are accepted and 12 selects the last; larger
// offsets are ignored.
void gSPSetStatus(u32 sid, u32 val)
{
    if (sid / 4 < 4)
    {
        gSP.status[sid / 4] = val;
    }
}

void gSPSetDMAOffsets(u32 mtxoffset, u32 vtxoffset)
{
    gSP.DMAOffsets.mtx = mtxoffset;
    gSP.DMAOffsets.vtx = vtxoffset;
}

// A nonzero offset makes gDPLoadBlock compare tex_shift with the size of each load, counting loads
// in tex_count or cancelling the offset, so both start from zero here.
void gSPSetDMATexOffset(u32 addr)
{
    gSP.DMAOffsets.tex_offset = RSP_SegmentToPhysical(addr);
    gSP.DMAOffsets.tex_shift = 0;
    gSP.DMAOffsets.tex_count = 0;
}

void gSPSetVertexColorBase(u32 base)
{
    gSP.vertexColorBase = RSP_SegmentToPhysical(base);
}

// The value is accepted and dropped; no state depends on it.
void gSPPerspNormalize(u16) {}

// Resets the geometry state before checking the addresses, so a rejected microcode still leaves an
// empty matrix stack, no geometry mode and zero fog, while RSP keeps its previous start addresses.
void gSPLoadUcodeEx(u32 uc_start, u32 uc_dstart, u16 uc_dsize)
{
    gSP.changed |=
        CHANGED_VIEWPORT | CHANGED_MATRIX | CHANGED_GEOMETRYMODE | CHANGED_LIGHT | CHANGED_LOOKAT;
    gSP.matrix.modelViewi = 0;
    gSP.fog.multiplier = gSP.fog.offset = 0;
    gSP.fog.multiplierf = gSP.fog.offsetf = 0;
    gSP.geometryMode = 0;
    gSP.status[0] = gSP.status[1] = gSP.status[2] = gSP.status[3] = 0;

    // The mask is for the range check alone; loadMicrocode and RSP receive the addresses as given.
    if (!guest::rdramFits(uc_start & 0x1FFFFFFF, 4096) ||
        !guest::rdramFits(uc_dstart & 0x1FFFFFFF, uc_dsize))
    {
        return;
    }
    GBI.loadMicrocode(uc_start, uc_dstart, uc_dsize);
    RSP.uc_start = uc_start;
    RSP.uc_dstart = uc_dstart;
}

namespace
{

// Fills the parts two light formats share: two colours scaled so that 255 becomes 1, and a signed
// direction brought to unit length. Bytes 3 and 7 are left to the caller, which has to check the
// range and the slot.
void readLightColors(u32 address, u32 slot)
{
    gSP.lights.rgb[slot][0] = guest::rdramByte(address + 0) * 0.0039215689f;
    gSP.lights.rgb[slot][1] = guest::rdramByte(address + 1) * 0.0039215689f;
    gSP.lights.rgb[slot][2] = guest::rdramByte(address + 2) * 0.0039215689f;
    gSP.lights.rgb2[slot][0] = guest::rdramByte(address + 4) * 0.0039215689f;
    gSP.lights.rgb2[slot][1] = guest::rdramByte(address + 5) * 0.0039215689f;
    gSP.lights.rgb2[slot][2] = guest::rdramByte(address + 6) * 0.0039215689f;
    gSP.lights.xyz[slot][0] = guest::rdramS8(address + 8);
    gSP.lights.xyz[slot][1] = guest::rdramS8(address + 9);
    gSP.lights.xyz[slot][2] = guest::rdramS8(address + 10);
    Normalize(gSP.lights.xyz[slot]);
}

} // namespace

// Lights are numbered from 1 and stored from slot 0. The change bit is raised before the checks,
// so even a rejected light causes an update.
void gSPLight(u32 l, s32 n)
{
    gSP.changed |= CHANGED_LIGHT;
    if (n < 1 || n > 8)
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(l);
    // The record is 16 bytes (the positional light's values lie behind the direction).
    if (!guest::rdramFits(address, 16))
    {
        return;
    }
    const u32 i = static_cast<u32>(n - 1);
    readLightColors(address, i);
    gSP.lights.ca[i] = guest::rdramByte(address + 3);
    gSP.lights.la[i] = guest::rdramByte(address + 7);
    // The position starts at the same byte 8 as the direction, so both readings of those bytes are
    // stored.
    gSP.lights.pos_xyzw[i][0] = guest::rdramS16(address + 8);
    gSP.lights.pos_xyzw[i][1] = guest::rdramS16(address + 10);
    gSP.lights.pos_xyzw[i][2] = guest::rdramS16(address + 12);
    gSP.lights.pos_xyzw[i][3] = 0.0f;
    gSP.lights.qa[i] = guest::rdramByte(address + 14);
}

// Here n is the slot itself, 0 to 11, not a number counted from 1. la and qa are not written and
// keep what an earlier light left in the slot.
void gSPLightCBFD(u32 l, s32 n)
{
    gSP.changed |= CHANGED_LIGHT;
    if (n < 0 || n > 11)
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(l);
    // Colours and direction in the first 11 bytes, the position at 32 to 39.
    if (!guest::rdramFits(address, 40))
    {
        return;
    }
    const u32 i = static_cast<u32>(n);
    readLightColors(address, i);
    gSP.lights.pos_xyzw[i][0] = guest::rdramS16(address + 32);
    gSP.lights.pos_xyzw[i][1] = guest::rdramS16(address + 34);
    gSP.lights.pos_xyzw[i][2] = guest::rdramS16(address + 36);
    gSP.lights.pos_xyzw[i][3] = guest::rdramS16(address + 38);
    gSP.lights.ca[i] = guest::rdramByte(address + 12) / 16.0f;
}

// Position comes first in this layout and one colour serves both rgb and rgb2. There is no
// direction, so xyz keeps its earlier value.
void gSPLightAcclaim(u32 l, s32 n)
{
    gSP.changed |= CHANGED_LIGHT;
    if (n < 0 || n > 9)
    {
        return;
    }
    const u32 address = RSP_SegmentToPhysical(l);
    if (!guest::rdramFits(address, 16))
    {
        return;
    }
    const u32 i = static_cast<u32>(n);
    gSP.lights.pos_xyzw[i][0] = guest::rdramS16(address + 0);
    gSP.lights.pos_xyzw[i][1] = guest::rdramS16(address + 2);
    gSP.lights.pos_xyzw[i][2] = guest::rdramS16(address + 4);
    gSP.lights.ca[i] = guest::rdramS16(address + 10);
    // Read as an unsigned fraction, so 0x8000 gives 0.5 and the result stays below 1.
    gSP.lights.la[i] = guest::rdramHalf(address + 12) / 65536.0f;
    gSP.lights.qa[i] = guest::rdramHalf(address + 14);
    for (u32 c = 0; c < 3; ++c)
    {
        gSP.lights.rgb[i][c] = gSP.lights.rgb2[i][c] =
            guest::rdramByte(address + 6 + c) * 0.0039215689f;
    }
}

// Recolours light lightNum without touching its direction or position, and raises CHANGED_HW_LIGHT
// instead of CHANGED_LIGHT. The lowest byte of the packed colour is ignored.
void gSPLightColor(u32 lightNum, u32 packedColor)
{
    if (lightNum < 1 || lightNum > 8)
    {
        return;
    }
    const u32 i = lightNum - 1;
    gSP.lights.rgb[i][0] = gSP.lights.rgb2[i][0] = ((packedColor >> 24) & 0xFF) * 0.0039215689f;
    gSP.lights.rgb[i][1] = gSP.lights.rgb2[i][1] = ((packedColor >> 16) & 0xFF) * 0.0039215689f;
    gSP.lights.rgb[i][2] = gSP.lights.rgb2[i][2] = ((packedColor >> 8) & 0xFF) * 0.0039215689f;
    gSP.changed |= CHANGED_HW_LIGHT;
}

void gSPNumLights(s32 n)
{
    if (n < 0 || n > 11)
    {
        return;
    }
    gSP.numLights = static_cast<u32>(n);
    gSP.changed |= CHANGED_LIGHT;
}

void gSPLookAt(u32 l, u32 n)
{
    const u32 address = RSP_SegmentToPhysical(l);
    if (!guest::rdramFits(address, 12))
    {
        return;
    }
    const s8 x = guest::rdramS8(address + 8);
    const s8 y = guest::rdramS8(address + 9);
    const s8 z = guest::rdramS8(address + 10);
    if (n < 2)
    {
        gSP.lookat.xyz[n][0] = x;
        gSP.lookat.xyz[n][1] = y;
        gSP.lookat.xyz[n][2] = z;
        Normalize(gSP.lookat.xyz[n]);
    }
    // Index 0 turns look-at on whatever its vector; index 1 does so only if x or y is nonzero, so
    // (0, 0, 127) turns it off. The test uses the raw bytes, not the normalized vector.
    gSP.lookatEnable = n == 0 || (n == 1 && (x != 0 || y != 0));
    gSP.changed |= CHANGED_LOOKAT;
}

void gSPFogFactor(s16 fm, s16 fo)
{
    gSP.fog.multiplier = fm;
    gSP.fog.offset = fo;
    gSP.fog.multiplierf = fm / 256.0f;
    gSP.fog.offsetf = fo / 256.0f;
    gSP.changed |= CHANGED_FOGPOSITION;
}

// Switching texturing off changes nothing but the on field: scale, level and tile stay, and the
// tile code goes on using texture.tile.
void gSPTexture(f32 sc, f32 tc, u32 level, u32 tile, u32 on)
{
    gSP.texture.on = on;
    if (on == 0)
    {
        return;
    }
    // A scale of zero is replaced by 1, so coordinates are not collapsed to a single point.
    gSP.texture.scales = sc != 0.0f ? sc : 1.0f;
    gSP.texture.scalet = tc != 0.0f ? tc : 1.0f;
    gSP.texture.level = level;
    gSP.texture.tile = tile & 7;
    // These point into gDP.tiles, so later gDPSetTile calls show through without another
    // gSPTexture. The second tile wraps: tile 7 pairs with tile 0.
    gSP.textureTile[0] = &gDP.tiles[tile & 7];
    gSP.textureTile[1] = &gDP.tiles[(tile + 1) & 7];
    gSP.changed |= CHANGED_TEXTURE;
}
