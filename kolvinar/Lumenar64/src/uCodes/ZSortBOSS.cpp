// The ZSortBOSS decoder: the depth-sorted microcode of one game, which also decodes and mixes the
// game's ADPCM sound in DMEM, waits on the CPU through the RSP signal bits and chains a main and
// a sub display list. DMEM offsets in its commands are used as they stand and wrap at 4 KiB.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "3DMath.h"
#include "DisplayWindow.h"
#include "GuestMemory.h"
#include "N64Regs.h"
#include "RSP.h"
#include "ZSort.h"
#include "gDP.h"
#include "gSP.h"

// Carries what one command leaves for later ones. MoveMem and MoveWord store the viewport, fog
// table and w factor that MultMPMTX applies to vertices; loadObject then draws screen-space
// records laid out in quarter pixels like the ones MultMPMTX writes. Audio3 loads the coefficients
// Audio4 decodes with, Audio2 mixes from the DMEM area Audio4 fills, and Audio1 writes the history
// back to RDRAM. The list flags and the signal flag survive a paused task, so a command that runs
// again can tell where it stood.
struct ZSortBOSSState
{
    // Set to 1 once the main list has ended, as subdl is for the sub list. The list that ends
    // second finds the other's flag, clears both and halts the task.
    u32 maindl;
    u32 subdl;
    // Bits SetOtherMode may change, high word first. Both are zero after Init, so SetOtherMode
    // leaves the mode as it is until UpdateMask has run.
    u32 updatemask[2];
    // The viewport in quarter pixels, four times the values in gSP.viewport, because MultMPMTX
    // writes its screen coordinates in that unit.
    f32 view_scale[2];
    f32 view_trans[2];
    // The command list word last run from each of a node's three slots, kept from node to node and
    // across Obj commands.
    u32 rdpcmds[3];
    // Multiplies w before MultMPMTX inverts it and is divided out again in loadObject. It is also
    // the bound for projected x and y.
    f32 invw_factor;
    u8 fogtable[256];
    // ADPCM coefficients, two rows for each of four predictors: predictor p uses rows 2p and 2p +
    // 1.
    s16 table[8][8];
    bool waiting_for_signal;
};

ZSortBOSSState gstate;

u32 G_ZENDMAINDL, G_ZMOVEWORD, G_ZTRANSPOSEMTX, G_ZENDSUBDL, G_ZAUDIO1, G_ZAUDIO2, G_ZAUDIO3,
    G_ZAUDIO4;
u32 G_ZCLEARBUFFER, G_ZUPDATEMASK, G_ZTRIANGLECOMMAND, G_ZFLUSHRDPCMDBUFFER, G_ZSETOTHERMODE;
u32 G_ZTRANSFORMLIGHTS;
extern u32 G_ZRDPCMD, G_ZOBJ, G_ZWAITSIGNAL, G_ZLIGHTING, G_ZMTXCAT, G_ZMULT_MPMTX;

namespace
{

const u32 kSignal0 = 0x80;
const u32 kYielded = 0x100;
const u32 kTaskDone = 0x200;
const u32 kWaiting = 0x400;

u32 spStatus()
{
    // A missing register reads as 0, so WaitSignal then goes straight on instead of pausing.
    return REG.SP_STATUS != nullptr ? *REG.SP_STATUS : 0;
}

void setSpStatus(u32 v)
{
    if (REG.SP_STATUS != nullptr)
    {
        *REG.SP_STATUS = v;
    }
}

// Halts the task on the current command so that it runs again when the task resumes.
void pauseHere()
{
    // The PC already points past the running command, and a command is two words, so stepping back
    // 8 bytes makes it the next one to run.
    RSP.PC[RSP.PCi] -= 8;
    RSP.halt = true;
    RSP.infloop = true;
}

// Maps a DMEM offset that stands for a matrix to the live renderer matrix, so callers read and
// write it in place. Other offsets give nullptr, which callers must check unless they pass a known
// selector, as MoveMem does.
f32 (*matrixBySelector(u32 selector))[4]
{
    switch (selector)
    {
        case 0x830:
            return gSP.matrix.modelView[gSP.matrix.modelViewi];
        case 0x870:
            return gSP.matrix.projection;
        case 0x8B0:
            return gSP.matrix.combined;
        default:
            return nullptr;
    }
}

void setOtherMode()
{
    // The top byte is dropped because SetOtherMode lets the command's opcode byte into
    // otherMode.h: UpdateMask forces those mask bits on.
    gDPSetOtherMode(gDP.otherMode.h & 0x00FFFFFF, gDP.otherMode.l);
}

// Builds the mask of a mode field from its length minus one (low five bits) and its shift (bits 8
// to 12). The signed shift copies the top bit down, the unsigned one moves the run into place:
// length code 1 and shift 28 give 0xC0000000, then 0x0000000C.
u32 fieldMask(u32 w0)
{
    return static_cast<u32>(static_cast<s32>(0x80000000u) >> (w0 & 0x1F)) >> ((w0 >> 8) & 0x1F);
}

// A direction transformed by the upper 3 by 3 of the current modelview and scaled by its
// reciprocal length as the microcode approximates it.
void transformDirection(const f32 d[3], f32 out[3])
{
    const f32(*m)[4] = gSP.matrix.modelView[gSP.matrix.modelViewi];
    f32 v[3];
    for (u32 c = 0; c < 3; ++c)
    {
        v[c] = m[0][c] * d[0] + m[1][c] * d[1] + m[2][c] * d[2];
    }
    const f32 len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // This value stays for a zero vector, whose result is zero anyway, and avoids dividing by
    // zero.
    f32 f = 256.0f;
    if (len2 > 0.0f)
    {
        const f32 r = 1.0f / std::sqrt(len2);
        // One Newton step on the reciprocal root; with r already exact the bracket is -2 and the
        // step returns r. The cap leaves vectors shorter than 1/256 below unit length: a length of
        // 1/512 wants 512, gets 256 and ends at 0.5.
        f = std::min(r * (len2 * r * r - 3.0f) * -0.5f, 256.0f);
    }
    for (u32 c = 0; c < 3; ++c)
    {
        out[c] = v[c] * f;
    }
}

void readDirection(u32 offset, f32 out[3])
{
    const f32 d[3] = {guest::dmemS8(offset) / 256.0f, guest::dmemS8(offset + 1) / 256.0f,
                      guest::dmemS8(offset + 2) / 256.0f};
    transformDirection(d, out);
}

// Draws the node at a resolved address whose low three bits are its type; the result is the
// resolved address of the next node (0 ends the list).
u32 loadObject(u32 address)
{
    const u32 type = address & 7;
    const u32 node = address & ~7u;
    // A node is a 16-byte header (next pointer, three command list words) followed by 16 bytes for
    // each vertex. A header that runs past RDRAM ends the list.
    if (!guest::rdramFits(node, 16))
    {
        return 0;
    }
    const u32 next = guest::rdramWord(node);
    if (type == 0 || type == 2 || type == 4)
    {
        for (u32 k = 0; k < 3; ++k)
        {
            const u32 list = guest::rdramWord(node + 4 + 4 * k);
            // A list runs only when its word differs from the last one run from the same slot, so
            // neighbouring nodes that share state don't repeat it. Drawing must come after this
            // loop, since these commands set up the state the triangle is drawn with.
            if (list != gstate.rdpcmds[k])
            {
                gstate.rdpcmds[k] = list;
                ZSort_RDPCMD(0, list);
            }
        }
        // Type 0 only runs its command lists. Types outside 0, 2 and 4 do nothing but pass on the
        // next pointer.
        const u32 count = type == 2 ? 3 : type == 4 ? 4 : 0;
        if (count != 0 && guest::rdramFits(node + 16, 16 * count))
        {
            GraphicsDrawer &d = drawer();
            d.m_dmaVerticesNum = 0;
            // Read after the command lists have run, as they may change the mode. A raw coordinate
            // of 64 becomes 2.0 with perspective and 1.0 without.
            const f32 stScale = gDP.otherMode.texturePersp != 0 ? 0.03125f : 0.015625f;
            for (u32 i = 0; i < count; ++i)
            {
                const u32 a = node + 16 + 16 * i;
                SPVertex &v = d.getCurrentDMAVertex();
                v = SPVertex{};
                v.x = guest::rdramS16(a + 0) * 0.25f;
                v.y = guest::rdramS16(a + 2) * 0.25f;
                v.z = 0.0f;
                v.r = guest::rdramByte(a + 4) / 255.0f;
                v.g = guest::rdramByte(a + 5) / 255.0f;
                v.b = guest::rdramByte(a + 6) / 255.0f;
                v.a = guest::rdramByte(a + 7) / 255.0f;
                v.s = guest::rdramS16(a + 8) * stScale;
                v.t = guest::rdramS16(a + 10) * stScale;
                // Undoes the inversion in MultMPMTX. With factor 10 and w = 100, that method
                // stores 0x7FFFFFFF / 1000 = 2147483; inverting again gives 1000, and dividing by
                // 10 gives back 100.
                const s32 invw = static_cast<s32>(guest::rdramWord(a + 12));
                // A vertex without a positive inverse w is drawn at w = 1.
                v.w = invw > 0 && gstate.invw_factor != 0.0f
                          ? static_cast<f32>(Calc_invw(invw)) / gstate.invw_factor
                          : 1.0f;
            }
            d.drawScreenSpaceTriangle(count, graphics::drawmode::TRIANGLE_STRIP);
        }
    }
    return GBI_Resolve(next);
}

} // namespace

// When the sub list is already done, the whole task ends. Otherwise control moves to the sub list
// at PC slot 1, but only once signal 0 is up; until then the command pauses and repeats, which is
// harmless because it just sets maindl to 1 again.
void ZSortBOSS_EndMainDL(u32, u32)
{
    if (gstate.subdl == 1)
    {
        gstate.maindl = gstate.subdl = 0;
        RSP.halt = true;
        return;
    }
    gstate.maindl = 1;
    if ((spStatus() & kSignal0) != 0)
    {
        // Clears the signal as it is used, so the next main list has to wait for a new one.
        setSpStatus(spStatus() & ~kSignal0);
        RSP.PCi = 1;
    }
    else
    {
        pauseHere();
    }
}

// Goes back to the main list in PC slot 0, or ends the task if that list has already finished.
void ZSortBOSS_EndSubDL(u32, u32)
{
    if (gstate.maindl == 1)
    {
        RSP.halt = true;
        gstate.maindl = gstate.subdl = 0;
        return;
    }
    RSP.PCi = 0;
    gstate.subdl = 1;
}

void ZSortBOSS_WaitSignal(u32, u32)
{
    // Only the first pass raises the waiting bit. Repeats of the paused command must leave it
    // alone, or they would set again the bit whose clearing lets the list go on.
    if (!gstate.waiting_for_signal)
    {
        setSpStatus((spStatus() & ~(kYielded | kTaskDone)) | kWaiting);
    }
    if ((spStatus() & kWaiting) != 0)
    {
        pauseHere();
        gstate.waiting_for_signal = true;
    }
    else
    {
        gstate.waiting_for_signal = false;
    }
}

void ZSortBOSS_MoveWord(u32 w0, u32 w1)
{
    const u32 offset = w0 & 0xFFF;
    guest::dmemSetWord(offset, w1);
    // Audio2 reads the same DMEM word as its output offset. The value therefore counts as the w
    // factor only when the next command is opcode 0x04, MoveMem; the word itself is stored either
    // way.
    if (offset == 0x10 && RSP.nextCmd == 0x04)
    {
        gstate.invw_factor = static_cast<f32>(w1);
    }
}

void ZSortBOSS_UpdateMask(u32 w0, u32 w1)
{
    gstate.updatemask[0] = w0 | 0xFF000000u;
    gstate.updatemask[1] = w1;
}

void ZSortBOSS_SetOtherMode(u32 w0, u32 w1)
{
    // Takes masked bits from the command and keeps the rest. For the low word, mask 0x0000FFFF,
    // old value 0x12345678 and w1 0xAAAABBBB give 0x1234BBBB.
    gDP.otherMode.h = (w0 & gstate.updatemask[0]) | (gDP.otherMode.h & ~gstate.updatemask[0]);
    gDP.otherMode.l = (w1 & gstate.updatemask[1]) | (gDP.otherMode.l & ~gstate.updatemask[1]);
    setOtherMode();
}

void ZSortBOSS_SetOtherMode_L(u32 w0, u32 w1)
{
    // w1 must arrive already shifted into its field, because it is ORed in without masking.
    gDP.otherMode.l = (gDP.otherMode.l & ~fieldMask(w0)) | w1;
    setOtherMode();
}

void ZSortBOSS_SetOtherMode_H(u32 w0, u32 w1)
{
    gDP.otherMode.h = (gDP.otherMode.h & ~fieldMask(w0)) | w1;
    setOtherMode();
}

void ZSortBOSS_TriangleCommand(u32, u32 w1)
{
    // The scale is 1 because loadObject scales s and t itself. The low three bits of w1 choose the
    // tile and the next three the level: 0x0B gives tile 3, level 1.
    gSPTexture(1.0f, 1.0f, (w1 >> 3) & 7, w1 & 7, 1);
    gSPSetGeometryMode(G_SHADING_SMOOTH | 0x04);
}

void ZSortBOSS_ClearBuffer(u32, u32)
{
    for (u32 o = 0xC20; o < 0xE20; o += 4)
    {
        guest::dmemSetWord(o, 0);
    }
}

// The low 12 bits of w0 are a DMEM offset, but a few offsets stand for renderer state: three
// matrices and, at 0, the viewport. Those are converted instead of copied; other offsets are plain
// transfers. Bit 23 turns the direction towards RDRAM for the combined matrix and the plain
// transfers.
void ZSortBOSS_MoveMem(u32 w0, u32 w1)
{
    const u32 code = w0 & 0xFFF;
    const u32 address = GBI_Resolve(w1);
    switch (code)
    {
        case 0x830:
        case 0x870:
            if (guest::rdramFits(address, 64))
            {
                RSP_LoadMatrix(matrixBySelector(code), address);
                gSP.changed |= CHANGED_MATRIX;
            }
            break;
        case 0x8B0:
            if (!guest::rdramFits(address, 64))
            {
                break;
            }
            if ((w0 & 0x00800000) == 0)
            {
                RSP_LoadMatrix(gSP.matrix.combined, address);
                // A combined matrix loaded whole is current as it stands, so the pending flag left
                // by a modelview or projection load is cleared.
                gSP.changed &= ~CHANGED_MATRIX;
            }
            else
            {
                // The combined matrix back in the N64 fixed-point layout: integer halves, then
                // fractions.
                for (u32 e = 0; e < 16; ++e)
                {
                    // For example 1.5 becomes 0x00018000, stored as 0x0001 in the first 32 bytes
                    // and 0x8000 at the same place in the second 32.
                    const u32 fixed =
                        static_cast<u32>(GBI_Trunc(gSP.matrix.combined[e >> 2][e & 3] * 65536.0));
                    guest::rdramSetHalf(address + 2 * e, static_cast<u16>(fixed >> 16));
                    guest::rdramSetHalf(address + 32 + 2 * e, static_cast<u16>(fixed & 0xFFFF));
                }
            }
            break;
        case 0:
        {
            if (!guest::rdramFits(address, 16))
            {
                break;
            }
            // Scale and centre arrive in quarter pixels. Raw 640 for both x values gives sx = tx =
            // 160, so the viewport starts at 0 and is 320 wide, while view_scale and view_trans
            // return to 640.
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
            gSP.viewport.x = tx - sx;
            gSP.viewport.y = ty - sy;
            gSP.viewport.width = 2 * sx;
            gSP.viewport.height = 2 * sy;
            gSP.viewport.nearz = tz - sz;
            gSP.viewport.farz = tz + sz;
            gSP.changed |= CHANGED_VIEWPORT;
            gstate.view_scale[0] = 4 * sx;
            gstate.view_scale[1] = 4 * sy;
            gstate.view_trans[0] = 4 * tx;
            gstate.view_trans[1] = 4 * ty;
            break;
        }
        default:
        {
            // The field holds the length minus one, so 0x0FF means 256 bytes. The mask removes the
            // direction bit and the opcode above it.
            const u32 length = ((w0 >> 12) + 1) & 0x7FF;
            if ((w0 & 0x00800000) != 0)
            {
                ZSort_DMEMToRDRAM(code, address, length);
            }
            else
            {
                ZSort_RDRAMToDMEM(address, code, length);
                if (code == 0x730)
                {
                    // MultMPMTX looks fog up in this copy, not in DMEM. Entries beyond a short or
                    // clipped load keep their earlier values.
                    const u32 n =
                        std::min<u32>(guest::rdramClip(address, length), sizeof(gstate.fogtable));
                    for (u32 i = 0; i < n; ++i)
                    {
                        gstate.fogtable[i] = guest::rdramByte(address + i);
                    }
                }
            }
            break;
        }
    }
}

void ZSortBOSS_TransposeMTX(u32, u32 w1)
{
    f32(*m)[4] = matrixBySelector(w1 & 0xFFF);
    if (m == nullptr)
    {
        return;
    }
    for (u32 i = 0; i < 3; ++i)
    {
        // Starting at i + 1 swaps each pair once; a full loop would swap it back. The fourth row
        // and column stay, so only the 3 by 3 part is turned, which for a pure rotation is its
        // inverse.
        for (u32 j = i + 1; j < 3; ++j)
        {
            std::swap(m[i][j], m[j][i]);
        }
    }
}

void ZSortBOSS_MTXCAT(u32 w0, u32 w1)
{
    f32(*a)[4] = matrixBySelector((w1 >> 16) & 0xFFF);
    f32(*b)[4] = matrixBySelector(w0 & 0xFFF);
    f32(*dest)[4] = matrixBySelector(w1 & 0xFFF);
    if (a == nullptr || b == nullptr || dest == nullptr)
    {
        return;
    }
    // The product goes through a temporary because dest may be the same matrix as a or b.
    f32 m[4][4];
    MultMatrix(a, b, m);
    CopyMatrix(dest, m);
}

// Projects 1 to 256 vertices of three s16 each into 16-byte records: screen x and y, inverse w,
// clip-space x and y, clip bits, fog, w. It uses the combined, viewport, fog and factor values
// current at this moment, so they must be loaded first. Records grow faster than the 6-byte
// sources are read, so an output area starting on the source overwrites vertices not yet read.
void ZSortBOSS_MultMPMTX(u32, u32 w1)
{
    const u32 n = (w1 >> 24) + 1;
    const u32 src = (w1 >> 12) & 0xFFF;
    const u32 dst = w1 & 0xFFF;
    const f32(*M)[4] = gSP.matrix.combined;
    const f32 f = gstate.invw_factor;
    for (u32 i = 0; i < n; ++i)
    {
        const f32 x = guest::dmemS16(src + 6 * i + 0);
        const f32 y = guest::dmemS16(src + 6 * i + 2);
        const f32 z = guest::dmemS16(src + 6 * i + 4);
        const f32 X = M[0][0] * x + M[1][0] * y + M[2][0] * z + M[3][0];
        const f32 Y = M[0][1] * x + M[1][1] * y + M[2][1] * z + M[3][1];
        const f32 Z = M[0][2] * x + M[1][2] * y + M[2][2] * z + M[3][2];
        const f32 W = M[0][3] * x + M[1][3] * y + M[2][3] * z + M[3][3];
        const s32 invw = Calc_invw(GBI_Trunc(f * W));
        // At or behind the eye there is no usable reciprocal, so the factor stands in and the
        // clamp below bounds the result. With factor 10, X = 50, W = 100 and viewport values of
        // 640, x is 0.5 * 640 + 640 = 960, or pixel 240.
        const f32 iw = W > 0.0f ? 1.0f / W : f;
        const f32 lo = std::min(-f, f), hi = std::max(-f, f);
        const s32 sx =
            GBI_Trunc(std::clamp(X * iw, lo, hi) * gstate.view_scale[0] + gstate.view_trans[0]);
        const s32 sy =
            GBI_Trunc(std::clamp(Y * iw, lo, hi) * gstate.view_scale[1] + gstate.view_trans[1]);
        // The clamp and the added 128 keep the index within 0 to 255, the size of fogtable.
        const s32 fogIndex =
            std::clamp(GBI_Trunc(gSP.fog.multiplier / 65536.0f * W + gSP.fog.offset), -128, 127) +
            128;
        // The high nibble marks the positive sides and the low nibble the negative ones; a point
        // exactly on a plane counts as outside. X = 120 with W = 100 sets 0x10, and a vertex with
        // all four values 0 sets 0x77.
        u8 clip = 0;
        clip |= X >= W ? 0x10 : 0;
        clip |= Y >= W ? 0x20 : 0;
        clip |= Z >= W ? 0x40 : 0;
        clip |= X <= -W ? 0x01 : 0;
        clip |= Y <= -W ? 0x02 : 0;
        clip |= Z <= -W ? 0x04 : 0;
        const u32 o = dst + 16 * i;
        guest::dmemSetHalf(o + 0, static_cast<u16>(sx));
        guest::dmemSetHalf(o + 2, static_cast<u16>(sy));
        guest::dmemSetWord(o + 4, static_cast<u32>(invw));
        guest::dmemSetHalf(o + 8, static_cast<u16>(GBI_Trunc(X)));
        guest::dmemSetHalf(o + 10, static_cast<u16>(GBI_Trunc(Y)));
        guest::dmemSetByte(o + 12, clip);
        guest::dmemSetByte(o + 13, gstate.fogtable[fogIndex]);
        guest::dmemSetHalf(o + 14, static_cast<u16>(GBI_Trunc(W)));
    }
}

// Reads 24-byte records, colour at 8 and direction at 16, with the two lookat records right after
// the lights. Directions are transformed by the modelview in place now, so that matrix must be set
// before this command, and Lighting must come after it.
void ZSortBOSS_TransformLights(u32, u32 w1)
{
    // 1 - (w1 >> 12) names one light or none for the values the game uses; anything else is
    // held to the light table.
    const s64 wanted = 1 - static_cast<s64>(w1 >> 12);
    const u32 n = static_cast<u32>(std::clamp<s64>(wanted, 0, 11));
    gSP.numLights = n;
    gSP.changed |= CHANGED_LIGHT;
    const u32 base = w1 & 0xFFF;
    for (u32 i = 0; i < n; ++i)
    {
        const u32 l = base + 24 * i;
        for (u32 c = 0; c < 3; ++c)
        {
            gSP.lights.rgb[i][c] = guest::dmemByte(l + 8 + c) / 255.0f;
        }
        readDirection(l + 16, gSP.lights.xyz[i]);
    }
    // With base 0x100 and one light, p is 0x118 and the lookat directions are read at 0x128 and
    // 0x140.
    const u32 p = base + 24 * n;
    readDirection(p + 16, gSP.lookat.xyz[0]);
    readDirection(p + 40, gSP.lookat.xyz[1]);
}

// Turns packed 3-byte normals into s and t pairs, 4 bytes each, from their dot products with the
// two lookat vectors. The normals are not transformed here, so TransformLights must have brought
// the lookat vectors into their space.
void ZSortBOSS_Lighting(u32 w0, u32 w1)
{
    const u32 n = (w1 >> 24) + 1;
    const u32 normals = w0 & 0xFFF;
    const u32 out = w1 & 0xFFE;
    for (u32 i = 0; i < n; ++i)
    {
        const f32 v[3] = {guest::dmemS8(normals + 3 * i) / 256.0f,
                          guest::dmemS8(normals + 3 * i + 1) / 256.0f,
                          guest::dmemS8(normals + 3 * i + 2) / 256.0f};
        // Normals are scaled to about half length, so adding 0.5 moves the product to roughly 0 to
        // 1. A normal of 64 along the lookat axis gives (0.25 + 0.5) * 1024 = 768.
        const f32 s = (DotProduct(v, gSP.lookat.xyz[0]) + 0.5f) * 1024.0f;
        const f32 t = (DotProduct(v, gSP.lookat.xyz[1]) + 0.5f) * 1024.0f;
        guest::dmemSetHalf(out + 4 * i, static_cast<u16>(GBI_Trunc(s)));
        guest::dmemSetHalf(out + 4 * i + 2, static_cast<u16>(GBI_Trunc(t)));
    }
}

void ZSortBOSS_Obj(u32 w0, u32 w1)
{
    for (u32 head : {w0, w1})
    {
        u32 address = GBI_Resolve(head);
        // The node cap and the task's work budget end a list that loops back on itself. The cap
        // counts afresh for each of the two lists.
        for (u32 n = 0; n < kZSortMaxNodes && address != 0 && guest::spendTaskWork(); ++n)
        {
            address = loadObject(address);
        }
    }
}

// Prepares a decode: the 8 by 8 coefficients go to gstate, and the 8 bytes of saved state go to
// DMEM 0, where Audio4 takes its two history samples. The resolved state address is kept at DMEM
// 8.
void ZSortBOSS_Audio3(u32 w0, u32 w1)
{
    const u32 table = GBI_Resolve(w0);
    for (u32 r = 0; r < 8; ++r)
    {
        for (u32 c = 0; c < 8; ++c)
        {
            gstate.table[r][c] = guest::rdramS16(table + 2 * (8 * r + c));
        }
    }
    const u32 source = GBI_Resolve(w1);
    ZSort_RDRAMToDMEM(source, 0, 8);
    guest::dmemSetWord(8, source);
}

void ZSortBOSS_Audio4(u32 w0, u32 w1)
{
    u32 src = GBI_Resolve(w1) + ((w0 >> 12) & 0xF);
    // Each 9-byte frame, a header and 16 nibbles, yields 16 samples, written one after another
    // from DMEM 0x30.
    const u32 frames = (w0 & 0xFFF) / 9;
    s32 older = guest::dmemS16(0);
    s32 newer = guest::dmemS16(2);
    u32 out = 0x30;
    for (u32 f = 0; f < frames; ++f, src += 9)
    {
        const u8 h = guest::rdramByte(src);
        const u32 p = h & 0x0F;
        // The table holds four predictors, so a higher number stops the decode before it would
        // index past the rows.
        if (p > 3)
        {
            break;
        }
        const s32 scale = 1 << (h >> 4);
        const s16 *A = gstate.table[2 * p];
        const s16 *B = gstate.table[2 * p + 1];
        for (u32 group = 0; group < 2; ++group)
        {
            s32 nib[8];
            for (u32 k = 0; k < 8; ++k)
            {
                const u8 byte = guest::rdramByte(src + 1 + 4 * group + k / 2);
                s32 v = (k & 1) == 0 ? (byte >> 4) : (byte & 0x0F);
                // Sign-extends the nibble: 0xF becomes -1 and 8 becomes -8. With a header of 0x30
                // the scale is 8, so 0xF ends as -8.
                v = v >= 8 ? v - 16 : v;
                nib[k] = v * scale;
            }
            s16 samples[8];
            for (u32 k = 0; k < 8; ++k)
            {
                // Coefficients have 11 fraction bits, hence the factor 2048 and the final shift by
                // 11. The history stays fixed for the group of eight, so the effect of earlier
                // samples comes in through the inner loop: for k = 2 it adds B[1] * nib[0] + B[0]
                // * nib[1].
                s64 acc = static_cast<s64>(A[k]) * older + static_cast<s64>(B[k]) * newer +
                          2048 * static_cast<s64>(nib[k]);
                for (u32 j = 0; j < k; ++j)
                {
                    acc += static_cast<s64>(B[k - 1 - j]) * nib[j];
                }
                samples[k] = static_cast<s16>(acc >> 11);
                guest::dmemSetHalf(out, static_cast<u16>(samples[k]));
                out += 2;
            }
            // The last two samples become the history of the next group, also across frames.
            older = samples[6];
            newer = samples[7];
        }
    }
}

void ZSortBOSS_Audio2(u32 w0, u32 w1)
{
    const u32 count = w1 >> 24;
    if (count == 0)
    {
        return;
    }
    // Step and start are 8.16 fixed point: 0x01 in bits 16 to 23 with 0x8000 below is 1.5 source
    // samples for each output.
    const f64 step = ((w0 >> 16) & 0xFF) + (w0 & 0xFFFF) / 65536.0;
    const f64 start = ((w1 >> 16) & 0xFF) + (w1 & 0xFFFF) / 65536.0;
    const s64 gA = guest::dmemHalf(0x904);
    const s64 gB = guest::dmemHalf(0x906);
    const u32 dst = guest::dmemWord(16);
    for (u32 k = 0; k < count; ++k)
    {
        const f64 pos = k * step + start;
        const u32 whole = static_cast<u32>(pos);
        const f64 frac = pos - whole;
        const s64 a = guest::dmemS16(0x30 + 2 * whole);
        const s64 b = guest::dmemS16(0x30 + 2 * whole + 2);
        // Linear interpolation, which also reads the sample after the current one. At position
        // 1.5, neighbours 100 and 200 give 150; a gain of 0x8000 then adds 75 to what the channel
        // already holds.
        const s64 sample =
            (a * 65536 + (b - a) * static_cast<s64>(std::fabs(frac) * 65536.0)) >> 16;
        const u32 o = dst + 4 * k;
        const s64 left = guest::dmemS16(o);
        const s64 right = guest::dmemS16(o + 2);
        // Each channel accumulates onto its own previous value.
        guest::dmemSetHalf(o, static_cast<u16>((left * 65536 + gA * sample) >> 16));
        guest::dmemSetHalf(o + 2, static_cast<u16>((right * 65536 + gB * sample) >> 16));
    }
}

// Saves 8 bytes of decoder state in the layout Audio3 loads. The word w0 points to, rounded down
// to a multiple of 4, replaces the history at DMEM 0, so this must follow the Audio4 that still
// needs the old one.
void ZSortBOSS_Audio1(u32 w0, u32 w1)
{
    guest::dmemSetWord(0, guest::dmemWord(((w0 >> 2) & 0x3FF) * 4));
    ZSort_DMEMToRDRAM(0, GBI_Resolve(w1), 8);
}

void ZSortBOSS_Init()
{
    GBI_BeginInit(false, 10);
    // Clearing by bytes requires the struct to stay plain data. It also resets the list flags and
    // forgets the command lists last run.
    std::memset(&gstate, 0, sizeof(gstate));
    // Stands until a MoveWord supplies another factor; loadObject treats a factor of 0 as no depth
    // and draws at w = 1.
    gstate.invw_factor = 10.0f;
    static const GBICommand rows[] = {
        {&G_SPNOOP, 0x00, F3D_SPNoOp},
        {&G_ZENDMAINDL, 0x02, ZSortBOSS_EndMainDL},
        {&G_MOVEMEM, 0x04, ZSortBOSS_MoveMem},
        {&G_ZMOVEWORD, 0x06, ZSortBOSS_MoveWord},
        {&G_ZTRANSPOSEMTX, 0x08, ZSortBOSS_TransposeMTX},
        {&G_ZMTXCAT, 0x0A, ZSortBOSS_MTXCAT},
        {&G_ZMULT_MPMTX, 0x0C, ZSortBOSS_MultMPMTX},
        {&G_ZRDPCMD, 0x0E, ZSort_RDPCMD},
        {&G_ZOBJ, 0x10, ZSortBOSS_Obj},
        {&G_ZWAITSIGNAL, 0x12, ZSortBOSS_WaitSignal},
        {&G_ZLIGHTING, 0x14, ZSortBOSS_Lighting},
        {&G_RESERVED0, 0x16, F3D_Reserved0},
        {&G_ZTRANSFORMLIGHTS, 0x18, ZSortBOSS_TransformLights},
        {&G_ZENDSUBDL, 0x1A, ZSortBOSS_EndSubDL},
        {&G_ZAUDIO2, 0x1C, ZSortBOSS_Audio2},
        {&G_ZCLEARBUFFER, 0x1E, ZSortBOSS_ClearBuffer},
        {&G_RESERVED1, 0x20, F3D_Reserved1},
        {&G_ZAUDIO3, 0x22, ZSortBOSS_Audio3},
        {&G_ZAUDIO4, 0x24, ZSortBOSS_Audio4},
        {&G_ZAUDIO1, 0x26, ZSortBOSS_Audio1},
        {&G_ZUPDATEMASK, 0xDD, ZSortBOSS_UpdateMask},
        {&G_ZTRIANGLECOMMAND, 0xDE, ZSortBOSS_TriangleCommand},
        {&G_ZFLUSHRDPCMDBUFFER, 0xDF, F3D_Reserved0},
        {&G_RDPHALF_1, 0xE1, F3D_RDPHalf_1},
        {&G_SETOTHERMODE_L, 0xE2, ZSortBOSS_SetOtherMode_L},
        {&G_SETOTHERMODE_H, 0xE3, ZSortBOSS_SetOtherMode_H},
        {&G_ZSETOTHERMODE, 0xEF, ZSortBOSS_SetOtherMode},
        {&G_RDPHALF_2, 0xF1, F3D_RDPHalf_2},
    };
    GBI_Install(rows);
}
