// The terrain generators of the second F5Indi_Naboo game: a parameter block copied into the DMEM
// tables, per-vertex shading and height of a strip of the terrain grid handed to the polygon
// walker, and one sprite drawn as a texture rectangle at a transformed vertex. All arithmetic is
// the microcode's fixed point, 32-bit unless stated.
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

// Reads word k of the running command straight from RDRAM, counting from the command's own start,
// so k = 2 is the first word after w0 and w1. An address past the end of RDRAM reads as 0.
u32 param(u32 k)
{
    const u32 address = RSP.PCi < 18 ? RSP.PC[RSP.PCi] + 4 * k : 0;
    return guest::rdramFits(address, 4) ? guest::rdramWord(address) : 0;
}

u32 hi(u32 x)
{
    return x >> 16;
}

u32 lo(u32 x)
{
    return x & 0xFFFF;
}

u32 W(u32 o)
{
    return F5_Word(o);
}

u32 h(u32 o)
{
    return F5_Half(o);
}

u32 B(u32 o)
{
    return F5_Byte(o);
}

// k = 0 is the top byte: for 0x11223344, k = 1 shifts by 16 and gives 0x22.
u32 channel(u32 color, u32 k)
{
    return (color >> (24 - 8 * k)) & 0xFF;
}

u32 packColor(const u32 c[4])
{
    return ((c[0] & 0xFF) << 24) | ((c[1] & 0xFF) << 16) | ((c[2] & 0xFF) << 8) | (c[3] & 0xFF);
}

// E is a squared distance that genTerrain steps from column to column. K, L, M, N and J are
// derived from it by clampedProducts and hold only for the current column.
struct NabooVertexData
{
    SWVertex vtx;
    u32 E;
    u32 K, L, M, N, J;
};

// The two vertex rows of the strip being generated. genTerrain reinitialises position and E for
// each strip, and y is filled in by the shading functions.
NabooVertexData vd1, vd2;

// The high word of s × t limited to max; 0 when the signs differ.
u32 multAndClip(s32 s, s32 t, u32 max)
{
    if (((static_cast<u32>(s) ^ static_cast<u32>(t)) & 0x80000000u) != 0)
    {
        return 0;
    }
    // The product needs 64 bits. For example 0x40000000 × 0x40000000 has the high word 0x10000000,
    // which a max of 0x7FFF then cuts down.
    const s64 high = (static_cast<s64>(s) * t) >> 32;
    return static_cast<u32>(std::min<s64>(high, max));
}

// A snapshot of the DMEM tables that F5Naboo_CopyData00 and F5Naboo_CopyDataFF fill, taken once
// per strip so that the column loop need not reassemble the split values.
struct ShadingConstants
{
    u32 Kc, Lc, Mc, Nc, Ok, Pk, Tk, Zk, Ik, maxM, maxN, C1, C2c, hFar, hClip, hBase, sA, sB, o1, o2;
};

ShadingConstants shadingConstants()
{
    ShadingConstants k;
    // The two halves of a constant lie in different table rows, 16 bytes apart. F5Naboo_CopyData00
    // puts the high half of its parameter at 0xDE0 and the low half at 0xDF0, so the parameter
    // comes back with its halves exchanged: 0x00120034 gives Kc = 0x00340012.
    k.Kc = (W(0xDF0) & 0xFFFF0000u) | (W(0xDE0) >> 16);
    k.Lc = (W(0xDF0) << 16) | (W(0xDE0) & 0xFFFF);
    k.Mc = (W(0xDF4) & 0xFFFF0000u) | (W(0xDE4) >> 16);
    k.Nc = (W(0xDF4) << 16) | (W(0xDE4) & 0xFFFF);
    k.Ok = (W(0xE00) >> 16) | (W(0xE10) & 0xFFFF0000u);
    k.Pk = (W(0xE10) << 16) | (W(0xE00) & 0xFFFF);
    k.Tk = (W(0xE14) & 0xFFFF0000u) | (W(0xE04) >> 16);
    k.Zk = (W(0xE14) << 16) | (W(0xE04) & 0xFFFF);
    k.Ik = (W(0xE2C) & 0xFFFF0000u) | (W(0xE24) >> 16);
    k.maxM = W(0xE34) >> 16;
    k.maxN = W(0xE34) & 0xFFFF;
    k.C1 = W(0xE40);
    k.C2c = W(0xE48);
    k.hFar = W(0xE24) & 0xFFFF;
    k.hClip = W(0xE28) >> 16;
    k.hBase = W(0xE20) >> 16;
    k.sA = (W(0xDD8) << 16) | (W(0xDD0) & 0xFFFF);
    k.sB = (W(0xE28) << 16) | (W(0xE20) & 0xFFFF);
    k.o1 = B(0x0FC);
    k.o2 = B(0x0FD);
    return k;
}

// Step 3 of the shading: the clamped products of one vertex.
void clampedProducts(NabooVertexData &vd, const ShadingConstants &k)
{
    const u32 E = vd.E;
    // The difference wraps in 32 bits and is then read as signed. Once E has passed Kc it is
    // negative, so a positive factor makes the product 0 instead of a large unsigned number.
    vd.K = multAndClip(static_cast<s32>(k.Kc - E), static_cast<s32>(k.Ok), 0x7FFF) & 0xFFFF;
    vd.L = multAndClip(static_cast<s32>(k.Lc - E), static_cast<s32>(k.Pk), 0x7FFF) & 0xFFFF;
    vd.M = multAndClip(static_cast<s32>(k.Mc - E), static_cast<s32>(k.Tk), k.maxM) & 0xFFFF;
    vd.N = multAndClip(static_cast<s32>(k.Nc - E), static_cast<s32>(k.Zk), k.maxN) & 0xFFFF;
    // J grows with the square of E and is capped at 0x7FFF, the full weight of the height blend.
    // With a = 0x40000000 the square is 2^60, and the shift by 47 leaves 8192.
    const u64 a = (static_cast<u64>(k.Ik) * E) >> 16;
    vd.J = std::min<u32>(static_cast<u32>((a * a) >> 47) & 0xFFFF, 0x7FFF);
}

// Shades one vertex from its two input colours and derives its height. The low byte of each input
// is not an alpha but an index into the 512 bytes genTerrain copied to 0x380. The inputs at R + c
// and R + c + 120 stay untouched, since the results go 240 and 360 bytes further on.
void shade0C(NabooVertexData &vd, const ShadingConstants &k, u32 R, u32 c)
{
    const u32 cIn = W(R + c);
    const u32 cIn2 = W(R + c + 120);
    const u32 K = vd.K, L = vd.L, M = vd.M, N = vd.N, J = vd.J;
    // The weights M, N and f add up to 0xFFFE, so the shift by 16 brings a mix back to a byte.
    // This needs maxM + maxN to stay within 0xFFFE, otherwise f wraps.
    const u32 f = 0xFFFE - M - N;
    u32 mix[3];
    for (u32 ch = 0; ch < 3; ++ch)
    {
        mix[ch] = channel(k.C1, ch) * M + channel(k.C2c, ch) * N;
    }
    u32 color1[4];
    for (u32 ch = 0; ch < 3; ++ch)
    {
        color1[ch] = ((mix[ch] + f * channel(cIn, ch)) >> 16) & 0xFF;
    }
    // The square of K serves as alpha: K = 0x7FFF gives 255 and K = 0 gives 0.
    color1[3] = (K * K) >> 22;

    // The sum is masked to 8 bits, so an index that runs past 255 wraps to the start of the table.
    const u32 t1 = B(0x380 + (((cIn2 & 0xFF) + k.o2) & 0xFF));
    const u32 t2 = B(0x380 + (((cIn & 0xFF) + k.o1) & 0xFF));
    const u32 hTab = (k.hBase + ((t1 * k.sA + t2 * k.sB) >> 16)) & 0xFFFF;
    // The weights total 0x7FFF but the shift is 16, so this blend halves the height and the next
    // one halves it again. With K = J = 0, an hTab of 4096 becomes 2047 here and y = 1023.
    const u32 hNear = (k.hClip * K + (0x7FFF - K) * hTab) >> 16;
    vd.vtx.y = static_cast<s16>((k.hFar * J + hNear * (0x7FFF - J)) >> 16);

    const u32 q = B(0x4FF + t1);
    const u32 r = 255 - q;
    u32 color2[4];
    for (u32 ch = 0; ch < 3; ++ch)
    {
        // q pulls the second colour towards white: at q = 0 a channel of 200 stays at 199, at q =
        // 255 every channel becomes 254.
        const u32 blend = ((q * 255 + channel(cIn2, ch) * r) >> 8) & 0xFF;
        const u32 second = ((mix[ch] + f * blend) >> 16) & 0xFF;
        // K fades from the second colour to the first. A full-scale blend of 255 truncates to 254,
        // which is why 1 is added.
        color2[ch] = ((2 * (K * color1[ch] + (0x7FFF - K) * second)) >> 16) + 1;
    }
    color2[3] = ((L * 255 + (0x7FFF - L) * q) >> 15) + 1;
    F5_SetWord(R + c + 240, packColor(color1));
    F5_SetWord(R + c + 360, packColor(color2));
}

// Works like shade0C but takes heights directly from the low colour bytes, without the table, and
// blends each vertex towards the average of two neighbours by the weight L.
void shade09(NabooVertexData &vd, const ShadingConstants &k, u32 R, u32 c, u32 Vw)
{
    const u32 K = vd.K, L = vd.L, M = vd.M, N = vd.N, J = vd.J;
    const u32 f = 0xFFFE - M - N;
    // In even columns both neighbours have the column's own offset. In odd columns they are the
    // even columns on either side: c = 4 reads offset 0 from the low address and offset 8 from the
    // high one.
    const u32 nLo = lo(Vw) + c - (c & 4);
    const u32 nHi = hi(Vw) + c + (c & 4);
    u32 out[2][3];
    u32 Yh[2];
    for (u32 set = 0; set < 2; ++set)
    {
        const u32 extra = 120 * set;
        const u32 w = W(R + c + extra), u = W(nLo + extra), v = W(nHi + extra);
        for (u32 ch = 0; ch < 3; ++ch)
        {
            const u32 avg = (channel(u, ch) + channel(v, ch)) >> 1;
            // The blended channel takes up to 23 bits and f up to 16, so their product would
            // overflow 32 bits.
            const u64 x = static_cast<u64>(L * avg + (0x7FFF - L) * channel(w, ch)) * f;
            out[set][ch] =
                static_cast<u32>((2 * (x >> 16) + M * channel(k.C1, ch) + N * channel(k.C2c, ch)) >>
                                 16) &
                0xFF;
        }
        // The height bytes get the same L blend as the colours, at half scale: a byte of 0x40 with
        // L = 0 gives 0x1FFF.
        const u32 Vy = ((((w & 0xFF) << 8) * (0x7FFF - L)) >> 16) +
                       (((((u & 0xFF) + (v & 0xFF)) << 7) * L) >> 16);
        Yh[set] = ((Vy * (0x7FFF - J) + k.hFar * J) >> 16) & 0xFFFF;
    }
    u32 color1[4] = {out[0][0], out[0][1], out[0][2], (K * K) >> 22};
    u32 color2[4];
    for (u32 ch = 0; ch < 3; ++ch)
    {
        color2[ch] = ((2 * (K * out[0][ch] + (0x7FFF - K) * out[1][ch])) >> 16) + 1;
    }
    color2[3] = (K * K) >> 22;
    // The height fades between the two sets with the same K as color2, so shape and colour change
    // together.
    vd.vtx.y = static_cast<s16>((2 * (K * Yh[0] + (0x7FFF - K) * Yh[1])) >> 16);
    F5_SetWord(R + c + 240, packColor(color1));
    F5_SetWord(R + c + 360, packColor(color2));
}

// Stores the 8-byte record in guest order x, y, z, flag; loadBlock later reads the same records in
// host order.
void writeVertex(u32 offset, const SWVertex &v)
{
    F5_SetHalf(offset + 0, static_cast<u16>(v.x));
    F5_SetHalf(offset + 2, static_cast<u16>(v.y));
    F5_SetHalf(offset + 4, static_cast<u16>(v.z));
    F5_SetHalf(offset + 6, v.flag);
}

// Loads count records that lie at a host offset of DMEM as vertices from index first.
void loadBlock(u32 hostOffset, u32 count, s32 first)
{
    // A range that starts below zero or runs past the vertex buffer is dropped whole; this also
    // bounds the local array.
    if (count == 0 || first < 0 || static_cast<u32>(first) + count > MICROCODE_VERTICES)
    {
        return;
    }
    SWVertex v[MICROCODE_VERTICES];
    for (u32 i = 0; i < count; ++i)
    {
        const u32 o = hostOffset + 8 * i;
        // In host order the two halves of each 32-bit word are exchanged, so y comes before x and
        // flag before z.
        v[i].y = static_cast<s16>(F5_HostHalf(o));
        v[i].x = static_cast<s16>(F5_HostHalf(o + 2));
        v[i].flag = F5_HostHalf(o + 4);
        v[i].z = static_cast<s16>(F5_HostHalf(o + 6));
    }
    if (F5_Half(0x128) != 0 || F5_Half(0x12A) != 0 || F5_Half(0x12C) != 0)
    {
        F5_AddPositionOffsets(v, count);
    }
    gSPSWVertex(v, static_cast<u32>(first), count);
}

// Builds one strip in a fixed order: input colours into DMEM, start position and distance of both
// rows, shading and vertex records column by column, transformation of the records, and finally
// the walker state. The tables must already have been filled by the two copy commands.
void genTerrain(u32 w0, u32 w1, bool is0C)
{
    const u32 off = w0 & 0xFFF;
    const u32 p2 = param(2), p3 = param(3), p4 = param(4), p5 = param(5);
    if (is0C)
    {
        // Only shade0C looks heights up, so the other variant skips this copy. The address is the
        // one F5Naboo_CopyData00 left at 0x0F8.
        F5_CopyToDMEM(W(0x0F8) & 0x00FFFFFF, 0x380, 512);
    }
    const u32 R1 = F5_HostHalf(off + 2);
    const u32 R2 = F5_HostHalf(off + 10);
    F5_CopyToDMEM(p4 & 0x00FFFFFF, R1, 40);
    // The half at 0xDBC is the RDRAM distance from the first row to the second, set by
    // F5Naboo_CopyDataFF.
    F5_CopyToDMEM((p4 & 0x00FFFFFF) + h(0xDBC), R2, 40);
    // Without bit 15 no second input set is loaded, and the shading reads whatever DMEM holds 120
    // bytes after each row.
    if ((w0 & 0x8000) != 0)
    {
        F5_CopyToDMEM(p5 & 0x00FFFFFF, R1 + 120, 40);
        F5_CopyToDMEM((p5 & 0x00FFFFFF) + h(0xDBC), R2 + 120, 40);
    }

    const ShadingConstants k = shadingConstants();
    const s32 dx =
        (static_cast<s32>(static_cast<s8>(w1 >> 24)) << 16) - static_cast<s32>(W(0xDD0) >> 16);
    const u32 base = static_cast<u32>(static_cast<u64>(static_cast<s64>(dx) * dx) >> 16);
    // E advances by forward differences instead of squaring in each column. This is exact when the
    // byte at 0xDCC is the square of the step: with step 8, byte 64 and dx = 2.0, E starts at 4.0,
    // G is 96.0 and the next E is 100.0, or 10 squared. G then grows by 128.0 to 224.0, giving
    // 324.0.
    u32 G = static_cast<u32>(dx) * h(0xDC6) + (W(0xDCC) << 16);
    const u32 g = W(0xDD4) << 16;
    // The half at 0xDC0 is the step shifted left by 8, so the addition lands in the z byte. With a
    // step of 8 and a z byte of 0x10, vd1 gets z = 0x1800 and vd2 z = 0x1000.
    const u32 o = w1 + h(0xDC0);
    vd1.vtx.x = static_cast<s16>(((o >> 24) & 0xFF) << 8);
    vd1.vtx.z = static_cast<s16>(o & 0xFF00);
    vd1.vtx.flag = static_cast<u16>((o & 0xFF) << 8);
    const s32 dz = (static_cast<s32>(static_cast<s8>((o >> 8) & 0xFF)) << 16) -
                   static_cast<s32>(W(0xDD4) >> 16);
    vd1.E = static_cast<u32>((static_cast<u64>(static_cast<s64>(dz) * dz) >> 16)) + base;
    vd2.vtx.x = static_cast<s16>(((w1 >> 24) & 0xFF) << 8);
    vd2.vtx.z = static_cast<s16>(w1 & 0xFF00);
    vd2.vtx.flag = static_cast<u16>((w1 & 0xFF) << 8);
    const s32 dz2 =
        (static_cast<s32>(static_cast<s8>((w1 >> 8) & 0xFF)) << 16) - static_cast<s32>(h(0xDDC));
    vd2.E = static_cast<u32>((static_cast<u64>(static_cast<s64>(dz2) * dz2) >> 16)) + base;

    const u32 first = p4 >> 24;
    const u32 last = p5 >> 24;
    // Both bounds are byte offsets into the 40-byte colour rows and last is included, so 0 to 36
    // covers ten columns. A first above last generates nothing.
    for (u32 c = first; c <= last; c += 4)
    {
        // The products must be refreshed before shading, because E moved at the end of the
        // previous column.
        clampedProducts(vd1, k);
        clampedProducts(vd2, k);
        if (is0C)
        {
            shade0C(vd1, k, R1, c);
            shade0C(vd2, k, R2, c);
        }
        else
        {
            shade09(vd1, k, R1, c, W(off + 32));
            shade09(vd2, k, R2, c, W(off + 36));
        }
        // Colours take 4 bytes and vertex records 8, hence 2 * c. The second row starts 80 bytes
        // on, after ten records.
        writeVertex(0x170 + 2 * c, vd1.vtx);
        writeVertex(0x170 + 2 * c + 80, vd2.vtx);
        vd1.E += G;
        vd2.E += G;
        // Adding in 16 bits unsigned lets x wrap past 0x7FFF.
        vd1.vtx.x = static_cast<s16>(static_cast<u16>(vd1.vtx.x) + h(0xDC0));
        vd2.vtx.x = static_cast<s16>(static_cast<u16>(vd2.vtx.x) + h(0xDC0));
        vd1.vtx.flag = static_cast<u16>(vd1.vtx.flag + h(0xDC6));
        vd2.vtx.flag = static_cast<u16>(vd2.vtx.flag + h(0xDCE));
        G += g;
    }

    const u32 k1 = p2 >> 21;
    const u32 k2 = (p2 >> 5) & 0x7FF;
    // k1 is a byte offset in 8-byte records and 5 * k1 the matching offset in 40-byte vertices,
    // which start at 0x600. With k1 = 16 and a base of 0x600, the first index is 80 / 40 = 2.
    loadBlock(0x170 + k1, (p2 >> 16) & 0x1F,
              (static_cast<s32>(5 * k1 + F5_HostHalf(off + 18)) - 0x600) / 40);
    loadBlock(0x1C0 + k2, p2 & 0x1F,
              (static_cast<s32>(5 * k2 + F5_HostHalf(off + 26)) - 0x600) / 40);

    // Hands the strip to the walker: AA and BB are the quadrangle masks of its two rows, CC the
    // starting index, TT the index step per column and EE the DMEM offset of the index record.
    NabooData &n = getNabooData();
    n.AA = static_cast<u16>(p3 >> 16);
    n.BB = static_cast<s16>(p3 & 0xFFFF);
    n.CC = static_cast<u8>(w0 >> 16);
    n.TT = static_cast<u8>(w1 >> 16);
    n.DD = 0;
    n.EE = static_cast<s16>(off);
    n.HH = static_cast<s16>(h(0xDB8));
    F5Naboo_DrawPolygons();
}

} // namespace

// Fills its share of the shading tables, the vertex-address table and the pointers. The halves it
// leaves alone belong to F5Naboo_CopyDataFF, so half writes must not be widened to words.
void F5Naboo_CopyData00(u32 w0, u32 w1)
{
    u32 p[16];
    for (u32 k = 0; k < 16; ++k)
    {
        p[k] = param(k);
    }
    F5_SetWord(0x0F8, p[3]);
    F5_SetWord(0x0FC, (((w0 >> 16) & 0xFF) << 24) | ((p[10] & 0xFF) << 16));
    F5_SetWord(0xDD0, (hi(p[2]) << 16) | hi(p[14]));
    F5_SetHalf(0xDD4, static_cast<u16>(lo(p[2])));
    F5_SetWord(0xDD8, (hi(p[2]) << 16) | lo(p[14]));
    F5_SetWord(0xDDC, (lo(p[2]) << 16) | 0x100);
    // Each value is stored twice, 8 bytes apart; shadingConstants reads the first copy.
    for (u32 o : {0xDE0u, 0xDE8u})
    {
        F5_SetHalf(o, static_cast<u16>(hi(p[4])));
    }
    for (u32 o : {0xDF0u, 0xDF8u})
    {
        F5_SetHalf(o, static_cast<u16>(lo(p[4])));
    }
    for (u32 o : {0xE00u, 0xE08u})
    {
        F5_SetHalf(o, static_cast<u16>(hi(p[5])));
    }
    for (u32 o : {0xE10u, 0xE18u})
    {
        F5_SetHalf(o, static_cast<u16>(lo(p[5])));
    }
    for (u32 o : {0xDE4u, 0xDECu})
    {
        F5_SetWord(o, (hi(p[6]) << 16) | hi(p[8]));
    }
    for (u32 o : {0xDF4u, 0xDFCu})
    {
        F5_SetWord(o, (lo(p[6]) << 16) | lo(p[8]));
    }
    for (u32 o : {0xE04u, 0xE0Cu})
    {
        F5_SetWord(o, (hi(p[7]) << 16) | hi(p[9]));
    }
    for (u32 o : {0xE14u, 0xE1Cu})
    {
        F5_SetWord(o, (lo(p[7]) << 16) | lo(p[9]));
    }
    F5_SetWord(0xE20, (lo(w0) << 16) | hi(p[13]));
    F5_SetHalf(0xE24, static_cast<u16>(hi(p[15])));
    // The upper half is the low half of w0 rounded up to a multiple of 256, so 0x1234 becomes
    // 0x1300. The lower half is a sign-extended byte: 0xF0 becomes 0xFFF0.
    F5_SetWord(0xE28, (((lo(w0) + 0xFF) & 0xFF00) << 16) |
                          static_cast<u16>(static_cast<s16>(static_cast<s8>(p[11] & 0xFF))));
    F5_SetWord(0xE30, 0x7FFF7FFF);
    F5_SetHalf(0xE2C, static_cast<u16>(lo(p[15])));
    F5_SetWord(0xE38, 0x7FFF7FFF);
    F5_SetWord(0xE34, p[12]);
    F5_SetWord(0xE3C, p[12]);
    F5_SetWord(0xE40, p[10]);
    F5_SetWord(0xE44, p[10]);
    F5_SetWord(0xE48, p[11]);
    F5_SetWord(0xE4C, p[11]);
    F5_CopyToDMEM(w1 >> 8, 0xC68, 240);
    // Builds the table stripVertex looks up: 29 vertex addresses, 40 bytes apart, from 0x600 to
    // 0xA60.
    for (u32 k = 0; k < 29; ++k)
    {
        F5_SetHalf(0xD58 + 2 * k, static_cast<u16>(0x600 + 40 * k));
    }
    F5_SetByte(0x37E, 0xFF);
}

void F5Naboo_CopyDataFF(u32 w0, u32 w1)
{
    const u32 p2 = param(2), p3 = param(3);
    F5_SetHalf(0xDB8, 0);
    F5_SetWord(0x100, 0);
    F5_SetHalf(0xDBC, static_cast<u16>(lo(w0)));
    const u32 b = (w0 >> 16) & 0xFF;
    // Twice the step and the byte c feed the forward differences of genTerrain; 2 * c, stored at
    // 0xDD6, is the amount its increment grows per column.
    F5_SetWord(0xDC4, 2 * b);
    F5_SetWord(0xDC8, b << 24);
    F5_SetWord(0xDC0, (b << 24) | 0xFFFF);
    const u32 c = w1 >> 24;
    F5_SetWord(0xDCC, c);
    F5_SetHalf(0xDD6, static_cast<u16>(2 * c));
    for (u32 o : {0xDE2u, 0xDEAu})
    {
        F5_SetHalf(o, static_cast<u16>(hi(p2)));
    }
    for (u32 o : {0xDF2u, 0xDFAu})
    {
        F5_SetHalf(o, static_cast<u16>(lo(p2)));
    }
    for (u32 o : {0xE02u, 0xE0Au})
    {
        F5_SetHalf(o, static_cast<u16>(hi(p3)));
    }
    for (u32 o : {0xE12u, 0xE1Au})
    {
        F5_SetHalf(o, static_cast<u16>(lo(p3)));
    }
    for (u32 o : {0xE26u, 0xE2Eu})
    {
        F5_SetHalf(o, static_cast<u16>((w1 >> 8) & 0xFFFF));
    }
}

void F5Naboo_GenVertices0C(u32 w0, u32 w1)
{
    genTerrain(w0, w1, true);
}

void F5Naboo_GenVertices09(u32 w0, u32 w1)
{
    genTerrain(w0, w1, false);
}

void F5Naboo_TexrectGen(u32 w0, u32)
{
    // The byte counts 8-byte units and a vertex takes 40 bytes: 0x0F means address 120, which is
    // vertex 3.
    const u32 vertex = ((w0 >> 8) & 0xFF) * 8 / 40;
    if (vertex >= MICROCODE_VERTICES)
    {
        return;
    }
    const SPVertex &v = drawer().getVertex(vertex);
    if (v.clip != 0)
    {
        return;
    }
    s32 wi = GBI_Trunc(v.w);
    // wi is a divisor below, so a w that truncates to 0 is raised to 1.
    if (wi == 0)
    {
        wi = 1;
    }
    const u32 vp = F5_Word(0x130);
    const u64 vx = vp >> 17;
    const u64 vy = (vp >> 1) & 0x7FFF;
    const bool flip = (w0 & 1) != 0;
    const u32 p3 = param(3), p4 = param(4), p5 = param(5), p6 = param(6), p7 = param(7);
    u64 sizeX = hi(p3), sizeY = lo(p3);
    if (flip)
    {
        std::swap(sizeX, sizeY);
    }
    const u64 PX = (p5 & 0xFFFF0000u) | hi(p6);
    const u64 PY = (lo(p5) << 16) | lo(p6);
    const u64 divisor = static_cast<u64>(static_cast<u32>(wi));
    // The factors have at most 16, 15 and 32 bits, so the product fits in 64. The result is half
    // the sprite's extent in quarter pixels.
    u32 offXi = static_cast<u32>(((sizeX * vx * PX) / divisor) >> 16);
    u32 offYi = static_cast<u32>(((PY * vy * sizeY) / divisor) >> 16);
    const f32 offX = offXi * 0.25f;
    const f32 offY = offYi * 0.25f;
    // Leaving on a zero extent also protects the divisions by offXi and offYi further down.
    if (!(2 * offX > 0.0f) || !(2 * offY > 0.0f))
    {
        return;
    }
    const f32 screenX = (v.x / v.w) * gSP.viewport.vscale[0] + gSP.viewport.vtrans[0];
    const f32 screenY = (-v.y / v.w) * gSP.viewport.vscale[1] + gSP.viewport.vtrans[1];
    if (!std::isfinite(screenX) || !std::isfinite(screenY))
    {
        return;
    }
    const f32 ulx = screenX - offX, uly = screenY - offY;
    const f32 lrx = screenX + offX, lry = screenY + offY;

    auto fraction = [](f32 m)
    { return static_cast<u32>(GBI_Trunc(std::fabs(m - std::trunc(m)) * 65536.0f)); };
    // A 16.16 number: the texture extent from p4 above the fraction of a matrix element, where 0.5
    // contributes 0x8000.
    const u32 FX = fraction(gSP.matrix.combined[0][0]) | (p4 & 0xFFFF0000u);
    const u32 FY = fraction(gSP.matrix.combined[0][1]) | (lo(p4) << 16);
    if (flip)
    {
        std::swap(offXi, offYi);
    }
    // With an extent of 1024 (32 texels) and offXi = 64 (32 pixels across), the step is 0x4000000
    // / 64 >> 10 = 1024, or 1.0 texel per pixel.
    u32 dsdxI = (FX / offXi) >> 10;
    u32 dtdyI = (FY / offYi) >> 10;
    s32 S = -16, T = -16;
    // A mirrored axis starts at the far edge of the texture and steps backwards. The 16 is half a
    // texel.
    if ((w0 & 2) != 0)
    {
        dsdxI = 0u - dsdxI;
        S = static_cast<s32>(hi(p4)) - 16;
    }
    if ((w0 & 4) != 0)
    {
        dtdyI = 0u - dtdyI;
        T = static_cast<s32>(lo(p4)) - 16;
    }
    const f32 dsdx = static_cast<s16>(dsdxI) / 1024.0f;
    const f32 dtdy = static_cast<s16>(dtdyI) / 1024.0f;
    if (flip)
    {
        std::swap(dsdxI, dtdyI);
    }
    if (ulx <= 0.0f)
    {
        S = static_cast<s32>(static_cast<u32>(S) -
                             512u * dsdxI * static_cast<u32>(GBI_Trunc(4.0f * ulx)));
    }
    if (uly <= 0.0f)
    {
        T = static_cast<s32>(static_cast<u32>(T) -
                             512u * dtdyI * static_cast<u32>(GBI_Trunc(4.0f * uly)));
    }
    // The sub display list runs before depth and colour are set, so it cannot replace the values
    // this sprite needs.
    F5INDI_RunSubDL();
    gDP.primDepth.z = (v.z / v.w) * gSP.viewport.vscale[2] + gSP.viewport.vtrans[2];
    gDP.primDepth.deltaZ = 0.0f;
    gDP.primColor.r = ((p7 >> 24) & 0xFF) / 255.0f;
    gDP.primColor.g = ((p7 >> 16) & 0xFF) / 255.0f;
    gDP.primColor.b = ((p7 >> 8) & 0xFF) / 255.0f;
    gDP.primColor.a = (p7 & 0xFF) / 255.0f;
    if ((gSP.geometryMode & 0x00010000) != 0)
    {
        gDPSetFogColor((p7 >> 24) & 0xFF, (p7 >> 16) & 0xFF, (p7 >> 8) & 0xFF,
                       static_cast<u32>(GBI_Trunc(255.0f * v.a)) & 0xFF);
    }
    gDPTextureRectangle(ulx, uly, lrx, lry, static_cast<s32>(gSP.texture.tile), static_cast<s16>(S),
                        static_cast<s16>(T), dsdx, dtdy, flip);
}
