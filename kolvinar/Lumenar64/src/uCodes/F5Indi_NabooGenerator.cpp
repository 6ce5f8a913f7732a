// The F5Indi_Naboo geometry generator: generated vertices, the particle simulation and the
// particle sprites drawn as texture rectangles. Most generators read parameter words that follow
// the command and step the display list past them.
#include <algorithm>
#include <cmath>

#include "DisplayWindow.h"
#include "F5Indi_Naboo.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gDP.h"
#include "gSP.h"

namespace
{

// Expands single generator commands into vertices, particle updates or textured rectangles.
// F5INDI_GeometryGen picks a generator by the low byte of w1, lets it read its parameter words
// relative to the current position, and then steps the list past them, so the order of reading and
// stepping matters. The particle step and the sprite drawing share a record layout: the step can
// write age-based table offsets into each vertex flag, and the drawing uses the flag to look up
// size and colour. Both rely on tables that earlier commands placed in DMEM.
bool g_clockStarted = false;
// Time of the first particle command since the last reset; respawn positions are derived from the
// seconds elapsed since then.
u32 dpc_clock0 = 0;

// A respawned particle whose age rate keeps it expired from age 0 is respawned at most this often.
constexpr u32 kMaxRespawns = 4;

} // namespace

void F5INDI_ResetParticleClock()
{
    g_clockStarted = false;
    dpc_clock0 = 0;
}

namespace
{

u32 param(u32 k)
{
    // The position still points at the running command, so k = 0 and 1 are its own two words and k
    // = 2 is the first parameter.
    const u32 address = RSP.PCi < 18 ? RSP.PC[RSP.PCi] + 4 * k : 0;
    // A parameter outside RDRAM reads as zero.
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) : 0;
}

void consume(u32 bytes)
{
    if (RSP.PCi < 18)
    {
        RSP.PC[RSP.PCi] += bytes;
    }
}

u32 highestBitCount(u32 mask)
{
    // Gives the number of slots needed to reach the highest set bit, not the number of set bits:
    // 0x14 gives 5, and 0 gives 0.
    u32 count = 0;
    for (u32 i = 0; i < 32; ++i)
    {
        if ((mask & (1u << i)) != 0)
        {
            count = i + 1;
        }
    }
    return count;
}

void genVertices(u32 w0, u32 w1)
{
    f32 saved[4][4];
    std::copy(&gSP.matrix.combined[0][0], &gSP.matrix.combined[0][0] + 16, &saved[0][0]);
    const IndiData &d = getIndiData();
    // The vertex transform uses the combined matrix, so the generator's matrix is put there for
    // one call and the saved one restored afterwards.
    std::copy(&d.mtx_vtx_gen[0][0], &d.mtx_vtx_gen[0][0] + 16, &gSP.matrix.combined[0][0]);
    // The generator's matrix is used as it stands, not rebuilt from the stacks.
    const u32 matrixChanged = gSP.changed & CHANGED_MATRIX;
    // A pending matrix change is held back during the call and raised again at the end; losing it
    // would leave the next draw with a stale matrix.
    gSP.changed &= ~CHANGED_MATRIX;
    // The 32-bit vertex mask is split over the command: its high half comes from w1 and its low
    // half from w0.
    const u32 A = (w1 & 0xFFFF0000u) | (w0 & 0xFFFF);
    const u32 count = highestBitCount(A);
    bool selected[32];
    for (u32 i = 0; i < 32; ++i)
    {
        selected[i] = (A & (1u << i)) != 0;
    }
    SWVertex v[32];
    // Unselected vertices below the highest set bit are read as well, so that array positions
    // match mask bits.
    const u32 n = F5_ReadSWVertices(0x170, count, v);
    gSPSWVertex(v, n, selected);
    std::copy(&saved[0][0], &saved[0][0] + 16, &gSP.matrix.combined[0][0]);
    gSP.changed |= matrixChanged;
}

void particles(u32 w0, u32 w1)
{
    const u32 corr = w0 & 0xFFFF;
    const u32 records = w1 >> 8;
    const u32 positions = param(2) & 0x00FFFFFF;
    const u32 aliveMask = param(3) & 0x00FFFFFF;
    const s32 vel[3] = {static_cast<s16>(param(4) >> 16), static_cast<s16>(param(4) & 0xFFFF),
                        static_cast<s16>(param(5) >> 16)};
    const u32 flags = param(5) & 0xFFFF;
    if (!g_clockStarted)
    {
        g_clockStarted = true;
        dpc_clock0 = F5INDI_Now();
    }
    // The particle records at 0xB00 are not loaded here; they must already be in DMEM, though they
    // are written back at the end.
    F5_CopyToDMEM(aliveMask, 0xC10, 8);
    const u32 L = F5_Word(0xC10);
    if (L == 0)
    {
        return;
    }
    F5_CopyToDMEM(positions, 0x170, 256);
    // Each slot below the highest live bit is stepped, including one whose own bit is clear.
    const u32 count = highestBitCount(L);
    u32 dead = 0;
    for (u32 c = 0; c < count; ++c)
    {
        const u32 R = 0xB00 + 8 * c;
        const u32 V = 0x170 + 8 * c;
        const u32 rate = F5_Half(R + 2);
        // The time step and rate multiply with 12 fraction bits: corr = 4096 and rate = 64 add 64
        // to the age.
        u16 F = static_cast<u16>(F5_Half(R) + ((corr * rate) >> 12));
        // A life lasts until age 4096. The test is a signed 16-bit one, so ages 4096 to 36863
        // count as expired; flag 0x2000 turns expiry off.
        if ((flags & 0x2000) == 0 && static_cast<s16>(static_cast<u16>(F - 4096)) >= 0)
        {
            F5_SetHalf(R, 0);
            if ((flags & 0x4000) == 0)
            {
                // Without the respawn flag the slot is only noted as dead; its position stays as
                // it was and its bit is removed from the live mask later.
                dead |= 1u << c;
                continue;
            }
            for (u32 k = 0; k < kMaxRespawns; ++k)
            {
                const u32 diff = F5INDI_Now() - dpc_clock0;
                // Elapsed seconds masked and added to a base give the new position: 100 & 0x3F =
                // 36, plus base 10, is 46. Shifting by 3 and 6 for y and z makes the axes change
                // at different rates.
                F5_SetHalf(V + 0, static_cast<u16>((diff & F5_Half(0xC18)) + F5_Half(0xC20)));
                F5_SetHalf(V + 2,
                           static_cast<u16>(((diff >> 3) & F5_Half(0xC1A)) + F5_Half(0xC22)));
                F5_SetHalf(V + 4,
                           static_cast<u16>(((diff >> 6) & F5_Half(0xC1C)) + F5_Half(0xC24)));
                F5_SetHalf(V + 6, static_cast<u16>(F5_Half(V + 6) & F5_Half(0xC1E)));
                F = static_cast<u16>((corr * rate) >> 12);
                if (static_cast<s16>(static_cast<u16>(F - 4096)) < 0)
                {
                    break;
                }
            }
        }
        F5_SetHalf(R, F);
        // Turns the age into a byte offset of a four-byte table entry: 2048 gives 128, and 4095
        // gives 252.
        const u16 h = static_cast<u16>((F >> 4) & 0xFC);
        if ((flags & 0x40) != 0)
        {
            // This is the high byte of the flag, which particleSprites uses to find the size; the
            // low byte, written below, finds the colour.
            F5_SetByte(V + 6, static_cast<u8>(h));
        }
        if ((flags & 0x20) != 0)
        {
            F5_SetByte(V + 7, static_cast<u8>(h));
        }
        s64 P[3];
        for (u32 k = 0; k < 3; ++k)
        {
            // Positions carry 12 extra fraction bits during the sum, so corr = 4096 moves a
            // particle by exactly one velocity.
            P[k] = static_cast<s64>(F5_S16(V + 2 * k)) * 4096 + static_cast<s64>(corr) * vel[k];
        }
        auto accelerate = [&](u32 table, u32 e)
        {
            for (u32 k = 0; k < 3; ++k)
            {
                P[k] += static_cast<s64>(corr) * F5_S16(table + e + 2 * k);
            }
        };
        if ((flags & 0x380) != 0)
        {
            // The table entry is chosen by slot, by age or by a byte in the record, in that order
            // of priority. Entries are 8 bytes, so the age form steps through 32 of them over a
            // life.
            const u32 e = (flags & 0x200) != 0  ? 8 * c
                          : (flags & 0x80) != 0 ? ((F >> 4) & 0xF8)
                                                : 8u * F5_Byte(R + 4);
            accelerate(0x380, e);
        }
        if ((flags & 0x1C00) != 0)
        {
            const u32 e = (flags & 0x1000) != 0  ? 8 * c
                          : (flags & 0x400) != 0 ? ((F >> 4) & 0xF8)
                                                 : 8u * F5_Byte(R + 5);
            accelerate(0x480, e);
        }
        for (u32 k = 0; k < 3; ++k)
        {
            s16 v = static_cast<s16>(P[k] >> 12);
            // Wraps each coordinate by at most one box size: with lo = -100 and size = 200, -110
            // becomes 90 and 105 becomes -95.
            if ((flags & 8) != 0)
            {
                const s16 lo = F5_S16(0xC00 + 2 * k);
                const s16 size = F5_S16(0xC08 + 2 * k);
                if (v < lo)
                {
                    v = static_cast<s16>(v + size);
                }
                if (v > lo + size)
                {
                    v = static_cast<s16>(v - size);
                }
            }
            F5_SetHalf(V + 2 * k, static_cast<u16>(v));
        }
    }
    F5_CopyToRDRAM(0x170, positions, 256);
    // Flag 4 keeps the new positions but leaves the live mask and the age records in RDRAM
    // unchanged.
    if ((flags & 4) != 0)
    {
        return;
    }
    if (guest::rdramFits(aliveMask, 4))
    {
        guest::rdramSetWord(aliveMask, L & ~dead);
    }
    F5_CopyToRDRAM(0xB00, records, 8 * count);
}

// Clears bit i of K for every vertex of the block strictly inside the exclusion box.
u32 vertexMask(u32 K, u32 box, u32 vtxAddr)
{
    for (u32 i = 0; i < 32; ++i)
    {
        bool inside = true;
        for (u32 k = 0; k < 3; ++k)
        {
            const s16 v = F5_S16(vtxAddr + 8 * i + 2 * k);
            // A box is 16 bytes, with the minimum corner first and the maximum at +8. A vertex on
            // a face is not inside and keeps its bit.
            inside = inside && v > F5_S16(box + 2 * k) && v < F5_S16(box + 8 + 2 * k);
        }
        if (inside)
        {
            K &= ~(1u << i);
        }
    }
    return K;
}

void particleSprites(u32 w0, u32 w1)
{
    const u32 vp = F5_Word(0x130);
    // Each half of the viewport word is halved. The limits below are 16-bit fractions of these, so
    // 0x8000 allows half of vpx.
    const u64 vpx = vp >> 17;
    const u64 vpy = (vp >> 1) & 0x7FFF;
    const u64 maxX = ((w0 & 0xFFFF) * vpx) >> 16;
    const u64 maxY = ((w1 >> 16) * vpy) >> 16;
    const u32 p4 = param(4), p5 = param(5), p6 = param(6), p7 = param(7);
    // The multipliers are split over two words, with the high halves forming the x value and the
    // low halves the y value.
    const u64 MX = (p4 & 0xFFFF0000u) | (p5 >> 16);
    const u64 xScale = MX * vpx * (p7 >> 16);
    const u64 MY = static_cast<u32>((p4 << 16) | (p5 & 0xFFFF));
    const u64 yScale = MY * vpy * (p7 & 0xFFFF);
    // The third word of the matrix block loaded at 0x5C0, supplying the low halves of Q and R.
    const u32 mp = F5_Word(0x5C8);
    const u64 Q = (p6 & 0xFFFF0000u) | (mp >> 16);
    const u64 R = static_cast<u32>((p6 << 16) | (mp & 0xFFFF));
    const u32 colorScale = param(3);
    const u32 blocks = (w0 >> 16) & 0xFF;
    u32 vtxAddr = param(2) & 0x00FFFFFF;
    const u32 boxes = param(9) & 0xFF;
    GraphicsDrawer &d = drawer();
    for (u32 b = 0; b < blocks; ++b, vtxAddr += 0x100)
    {
        SWVertex v[32];
        // Here the address is a DMEM offset, and each block holds 32 records of 8 bytes.
        // Transforming them overwrites the same vertex slots for every block.
        const u32 n = F5_ReadSWVertices(vtxAddr, 32, v);
        gSPSWVertex(v, n, nullptr);
        u32 K = param(8);
        for (u32 j = 0; j < boxes; ++j)
        {
            K = vertexMask(K, 0xC28 + 16 * j, vtxAddr);
        }
        for (u32 i = 0; i < 32; ++i)
        {
            const SPVertex &sv = d.getVertex(i);
            if ((K & (1u << i)) == 0 || sv.clip != 0)
            {
                continue;
            }
            const f32 screenX = (sv.x / sv.w) * gSP.viewport.vscale[0] + gSP.viewport.vtrans[0];
            const f32 screenY = (-sv.y / sv.w) * gSP.viewport.vscale[1] + gSP.viewport.vtrans[1];
            s32 wi = GBI_Trunc(sv.w);
            // A w that truncates to zero would divide by zero in the reciprocal below.
            if (wi == 0)
            {
                wi = 1;
            }
            const u64 invW = 0xFFFFFFFFu / static_cast<u32>(wi);
            const u32 flag = F5_Half(vtxAddr + 8 * i + 6);
            const u32 size = F5_Word(0x480 + (flag >> 8));
            // Sizes are half extents in quarter pixels. The lower bound of 4 gives at least one
            // pixel to each side and keeps the later divisions by sx and sy away from zero.
            const u64 sx = std::max<u64>(
                std::min<u64>(maxX, (((xScale * invW) >> 32) * (size >> 16)) >> 32), 4);
            const u64 sy = std::max<u64>(
                std::min<u64>(maxY, (((yScale * invW) >> 32) * (size & 0xFFFF)) >> 32), 4);
            const f32 offX = sx * 0.25f, offY = sy * 0.25f;
            const f32 ulx = screenX - offX;
            const f32 lrx = std::max(screenX + offX, 0.0f);
            const f32 uly = screenY - offY;
            const f32 lry = std::max(screenY + offY, 0.0f);
            // A zero w makes the screen position infinite or not a number, which is rejected here
            // before it reaches the rectangle.
            if (!std::isfinite(screenX) || !std::isfinite(screenY) || lrx - ulx <= 0.0f ||
                lry - uly <= 0.0f)
            {
                continue;
            }
            // G and H are the whole pixels beyond the left and top edges, as negative numbers, and
            // move the texture start: G = -2 with U = 0x10000 gives S = 2 * 8 - 16 = 0.
            const s64 G = ulx <= 0.0f ? GBI_Trunc(ulx) : 0;
            const s64 H = uly <= 0.0f ? GBI_Trunc(uly) : 0;
            // The texture step is inversely proportional to the sprite size, so a sprite twice as
            // large advances half as far per pixel.
            const u64 Q1 = (Q << 6) / sx;
            const u64 R1 = (R << 6) / sy;
            const s64 U = static_cast<s64>(std::min<u64>(Q1 << 6, 0x7FFFFFFF));
            const s64 Vv = static_cast<s64>(std::min<u64>(R1 << 6, 0x7FFFFFFF));
            const s16 S = static_cast<s16>(((-(G * U)) >> 16) * 8 - 16);
            const s16 T = static_cast<s16>(((-(H * Vv)) >> 16) * 8 - 16);
            const f32 dsdx = (static_cast<s32>(static_cast<u32>(Q1)) >> 16) / 1024.0f;
            const f32 dtdy = (static_cast<s32>(static_cast<u32>(R1)) >> 16) / 1024.0f;
            gDP.primDepth.z = (sv.z / sv.w) * gSP.viewport.vscale[2] + gSP.viewport.vtrans[2];
            gDP.primDepth.deltaZ = 0.0f;
            // The table colour is multiplied channel by channel with the command's scale; 255 *
            // 255 >> 8 is 254, so full scale dims very slightly.
            const u32 c = F5_Word(0x380 + (flag & 0xFF));
            f32 *prim[4] = {&gDP.primColor.r, &gDP.primColor.g, &gDP.primColor.b, &gDP.primColor.a};
            for (u32 k = 0; k < 4; ++k)
            {
                const u32 shift = 24 - 8 * k;
                *prim[k] = ((((c >> shift) & 0xFF) * ((colorScale >> shift) & 0xFF)) >> 8) / 255.0f;
            }
            gDPTextureRectangle(ulx, uly, lrx, lry, 0, S, T, dsdx, dtdy, false);
        }
    }
}

} // namespace

void F5INDI_GeometryGen(u32 w0, u32 w1)
{
    switch (w1 & 0xFF)
    {
        case 0x09:
            F5Naboo_GenVertices09(w0, w1);
            // Stepping comes after the call because the parameters are addressed from the current
            // position.
            consume(16);
            break;
        case 0x0C:
            F5Naboo_GenVertices0C(w0, w1);
            consume(16);
            break;
        case 0x0F:
            // DMEM byte 0x37E tells the two forms apart, which carry 14 and 2 parameter words;
            // subcommand 0x4F resets it to zero.
            if (F5_Byte(0x37E) == 0)
            {
                F5Naboo_CopyData00(w0, w1);
                consume(56);
            }
            else
            {
                F5Naboo_CopyDataFF(w0, w1);
                consume(8);
            }
            break;
        case 0x15:
            F5Naboo_TexrectGen(w0, w1);
            consume(24);
            break;
        case 0x18:
            genVertices(w0, w1);
            break;
        case 0x24:
            // Runs first so that tables and state set by the sub-list apply to the sprites.
            F5INDI_RunSubDL();
            particleSprites(w0, w1);
            consume(32);
            break;
        case 0x27:
            particles(w0, w1);
            consume(16);
            break;
        case 0x4F:
            F5_SetByte(0x37E, 0);
            break;
        default:
            break;
    }
}
