// The F5Indi_Naboo data path: every move-memory command first copies bytes into DMEM as the
// RSP's DMA would, then hands them to the geometry state, loads software vertices or computes the
// microcode's lighting into the DMEM colour table that the triangle commands read.
#include <algorithm>

#include "F5Indi_Naboo.h"
#include "GuestMemory.h"
#include "RSP.h"
#include "gSP.h"

namespace
{

// Feeds DMEM and then acts on what arrived. F5INDI_MoveMem copies from an address or, when there
// is none, from the block stream whose position and remaining length live in DMEM, and then picks
// a consumer by the command's kind and destination. Vertices and matrices go on to the gSP state.
// Colours arriving at 0x480 start the lighting pass, which combines them with per-vertex factors
// and the light records at 0xB00 and writes results to 0xD40. Copying must come first, since the
// consumers read their input from DMEM.
const u32 kColorIn = 0x480;
const u32 kColorOut = 0xD40;
// Two bits per vertex pair, choosing for each vertex which of a light's two vectors applies.
const u32 kSelectMask = 0x5B0;

void copySegmented(u32 dmemAddr, u32 size)
{
    s32 left = static_cast<s32>(F5_Word(0xFDC));
    if (left < 0)
    {
        left = 0;
    }
    u32 src = F5_Word(0xFD4);
    s32 need = static_cast<s32>(size);
    // Each block carries 256 payload bytes after its 8-byte header, so a copy of at most 256
    // bytes crosses at most two blocks.
    for (u32 blocks = 0; left - need < 0 && blocks < 4; ++blocks)
    {
        F5_CopyToDMEM(src & 0x00FFFFFF, dmemAddr, static_cast<u32>(left));
        dmemAddr += static_cast<u32>(left);
        need -= left;
        const u32 link = F5_Word(0xFD8);
        src = link + 8;
        // The successor's own link is fetched now, so that DMEM describes the new block if the
        // copy runs past it too.
        F5_SetWord(0xFD8, guest::rdramWord(link & 0x00FFFFFF));
        left = 256;
        F5_SetWord(0xFDC, 0x100);
        F5_SetWord(0xFD4, src);
    }
    if (need < 0 || left - need < 0)
    {
        return;
    }
    F5_CopyToDMEM(src & 0x00FFFFFF, dmemAddr, static_cast<u32>(need));
    // The position and remainder are stored so that the next streamed command continues exactly
    // here.
    F5_SetWord(0xFD4, src + static_cast<u32>(need));
    F5_SetWord(0xFDC, static_cast<u32>(left - need));
}

void loadSTMatrix()
{
    IndiData &d = getIndiData();
    for (u32 k = 0; k < 16; ++k)
    {
        // The integer halves and the fraction halves are stored in separate tables: 0x0001 and
        // 0x8000 join to 0x00018000, which is 1.5.
        d.mtx_st_adjust[k] = static_cast<s32>((static_cast<u32>(F5_Half(0xE40 + 2 * k)) << 16) |
                                              F5_Half(0xE60 + 2 * k));
    }
}

bool positionOffsetsZero()
{
    return F5_Word(0x128) == 0 && F5_Word(0x12C) == 0;
}

void adjustVtx(u32 dmemAddr, u32 w1)
{
    SWVertex v[MICROCODE_VERTICES];
    const u32 n = F5_ReadSWVertices(dmemAddr, (w1 >> 24) & 0x7F, v);
    if (!positionOffsetsZero())
    {
        F5_AddPositionOffsets(v, n);
        for (u32 i = 0; i < n; ++i)
        {
            // The flag is cleared only on the path that moves the vertices; with zero offsets the
            // loaded flags are passed on.
            v[i].flag = 0;
        }
    }
    gSPSWVertex(v, n, nullptr);
}

void loadVtx(u32 dmemAddr, u32 w1)
{
    const u32 n = std::min<u32>((w1 >> 24) & 0x7F, MICROCODE_VERTICES);
    const u32 base = F5_Word(0x154);
    SWVertex v[MICROCODE_VERTICES];
    for (u32 i = 0; i < n; ++i)
    {
        // DMEM holds 16-bit indices into an array of packed 6-byte positions in RDRAM, so index 3
        // reads from base + 18.
        const u32 address = base + 6 * F5_Half(dmemAddr + 2 * i);
        v[i].x = guest::rdramS16(address + 0);
        v[i].y = guest::rdramS16(address + 2);
        v[i].z = guest::rdramS16(address + 4);
        v[i].flag = 0;
    }
    F5_AddPositionOffsets(v, n);
    gSPSWVertex(v, n, nullptr);
}

// A colour of the tables as its four channel bytes R, G, B, A.
struct Rgba
{
    u32 c[4];
};

Rgba readColor(u32 offset)
{
    return {{F5_Byte(offset), F5_Byte(offset + 1), F5_Byte(offset + 2), F5_Byte(offset + 3)}};
}

void writeColor(u32 offset, const Rgba &v)
{
    for (u32 k = 0; k < 4; ++k)
    {
        F5_SetByte(offset + k, static_cast<u8>(v.c[k]));
    }
}

// The colour factors of the even or odd vertices.
Rgba factor(u32 v)
{
    return readColor((v & 1) == 0 ? 0x158 : 0x15C);
}

u64 selectionMask()
{
    // The first word supplies the low 32 bits, so vertex pair 0 uses bits 0 and 1.
    return static_cast<u64>(F5_Word(kSelectMask)) |
           (static_cast<u64>(F5_Word(kSelectMask + 4)) << 32);
}

void clearSelectionMask()
{
    F5_SetWord(kSelectMask, 0);
    F5_SetWord(kSelectMask + 4, 0);
}

// Point-light attenuation of a vertex from a light position.
u32 attenuation(u32 v, u32 lightPos, u32 attWord)
{
    // The byte at 0x380 + v is a byte offset into the vertex records at 0x170, so several colours
    // can share one position.
    const u32 pos = 0x170 + F5_Byte(0x380 + v);
    u64 d2 = 0;
    for (u32 k = 0; k < 3; ++k)
    {
        // The difference wraps to 16 bits before it is squared.
        const s32 d =
            static_cast<s16>(static_cast<u16>(F5_Half(pos + 2 * k) - F5_Half(lightPos + 2 * k)));
        d2 += static_cast<u64>(static_cast<s64>(d) * d);
    }
    // The top bits make the factor a negative 64-bit number, so the result falls with distance:
    // attWord = 0xFFFF0000 and d2 = 0x8000 give h = 0xFFFF8000 and a result of 0x8000. Once the
    // top half is no longer 0xFFFF, the light has no effect.
    const u64 prod = (0xFFFF000000000000ull | (static_cast<u64>(attWord) << 16)) * d2;
    const u32 h = static_cast<u32>(prod >> 32);
    return (h >> 16) == 0xFFFF ? (h & 0xFFFF) : 0;
}

void ambient(u32 vertices, const Rgba &light)
{
    for (u32 v = 0; v < vertices; ++v)
    {
        const Rgba in = readColor(kColorIn + 4 * v);
        const Rgba f = factor(v);
        Rgba out = readColor(kColorOut + 4 * v);
        // Alpha comes from the input and the factor alone, so repeating this for each light does
        // not accumulate.
        out.c[3] = (in.c[3] * f.c[3]) >> 8;
        for (u32 k = 0; k < 3; ++k)
        {
            // Three bytes are multiplied, hence the shift by 16; the sum with earlier lights stops
            // at 255.
            out.c[k] = std::min<u32>(255, out.c[k] + ((in.c[k] * f.c[k] * light.c[k]) >> 16));
        }
        writeColor(kColorOut + 4 * v, out);
    }
}

void lightingBasic(u32 cnt)
{
    const u32 n = cnt & 0x7F;
    // Works in groups of four, so 5 vertices are processed as 8 and the output entries after the
    // last one are overwritten as well.
    const u32 vertices = 4 * ((n + 3) / 4);
    for (u32 v = 0; v < vertices; ++v)
    {
        const Rgba in = readColor(kColorIn + 4 * v);
        const Rgba f = factor(v);
        Rgba out;
        for (u32 k = 0; k < 4; ++k)
        {
            out.c[k] = (in.c[k] * f.c[k]) >> 8;
        }
        writeColor(kColorOut + 4 * v, out);
    }
}

void lightingOverlay1(u32 lights, u32 pairs)
{
    const u32 vertices = 2 * pairs;
    for (u32 l = 0; l < lights; ++l)
    {
        // A light record is 24 bytes: two vectors at +0 and +8, a colour at +0x10 whose fourth
        // byte is the mode, and the attenuation word at +0x14.
        const u32 r = 0xB00 + 24 * l;
        const Rgba light = readColor(r + 0x10);
        const u32 mode = light.c[3];
        if (mode == 0)
        {
            ambient(vertices, light);
            continue;
        }
        const u32 attWord = F5_Word(r + 0x14);
        // Each light starts from the full mask, because the loop below shifts its copy away.
        u64 mask = selectionMask();
        for (u32 p = 0; p < pairs; ++p)
        {
            const u32 sel = static_cast<u32>(mask & 3);
            mask >>= 2;
            for (u32 k = 0; k < 2; ++k)
            {
                const u32 v = 2 * p + k;
                const u32 pos = (sel & (1u << k)) != 0 ? r + 8 : r;
                const u32 att = attenuation(v, pos, attWord);
                const Rgba in = readColor(kColorIn + 4 * v);
                const Rgba f = factor(v);
                Rgba out = readColor(kColorOut + 4 * v);
                out.c[3] = (in.c[3] * f.c[3]) >> 8;
                for (u32 c = 0; c < 3; ++c)
                {
                    const u32 contrib = (light.c[c] * att) >> 16;
                    // Mode 4 adds to the earlier lights. Other nonzero modes replace the result
                    // with the average of the light and the factored input: 100 and 60 give 80.
                    out.c[c] = mode == 4 ? std::min<u32>(255, out.c[c] + contrib)
                                         : (contrib + ((in.c[c] * f.c[c]) >> 8)) >> 1;
                }
                writeColor(kColorOut + 4 * v, out);
            }
        }
    }
    // The mask serves one lighting pass and has to be loaded again for the next.
    clearSelectionMask();
    // All ones means no scaling. Multiplying by it would still darken, since 255 * 255 >> 8 is
    // 254.
    if (F5_Word(0x5A8) != 0xFFFFFFFFu)
    {
        const Rgba scale = readColor(0x5A8);
        for (u32 v = 0; v < vertices; ++v)
        {
            Rgba out = readColor(kColorOut + 4 * v);
            for (u32 c = 0; c < 4; ++c)
            {
                out.c[c] = (out.c[c] * scale.c[c]) >> 8;
            }
            writeColor(kColorOut + 4 * v, out);
        }
    }
}

void lightingOverlay2(u32 lights, u32 pairs)
{
    const u32 vertices = 2 * pairs;
    for (u32 l = 0; l < lights; ++l)
    {
        const u32 r = 0xB00 + 24 * l;
        const Rgba light = readColor(r + 0x10);
        const u32 mode = light.c[3];
        if (mode == 0)
        {
            ambient(vertices, light);
            continue;
        }
        const u64 mask = selectionMask();
        const u32 attWord = F5_Word(r + 0x14);
        for (u32 v = 0; v < vertices; ++v)
        {
            // The two selection bits of the vertex's pair.
            const u32 shift = 2 * (v / 2);
            // The vertex count can go beyond the 64 mask bits, and shifting by 64 or more is
            // undefined, so later pairs use the first vector.
            const u32 sel = shift < 64 ? static_cast<u32>((mask >> shift) & 3) : 0;
            const Rgba in = readColor(kColorIn + 4 * v);
            const Rgba f = factor(v);
            Rgba out = readColor(kColorOut + 4 * v);
            out.c[3] = (in.c[3] * f.c[3]) >> 8;
            if (mode == 1)
            {
                const u32 pos = (sel & (1u << (v & 1))) != 0 ? r + 8 : r;
                s32 dot = 0;
                for (u32 k = 0; k < 3; ++k)
                {
                    // The light vector is multiplied with the signed byte normal stored in the
                    // four-byte entry at 0x380.
                    dot += F5_S16(pos + 2 * k) * F5_S8(0x380 + 4 * v + k);
                }
                dot >>= 8;
                // A negative product means the surface faces away and gets no light.
                const u32 d = (dot & 0x8000) != 0 ? 0 : static_cast<u32>(dot) & 0xFFFF;
                for (u32 c = 0; c < 3; ++c)
                {
                    // For a light of 128, d = 0x2000 and full input and factor: 128 * 8192 >> 8 =
                    // 4096, then 4096 * 65025 >> 22 = 63.
                    const u64 term =
                        (static_cast<u64>((light.c[c] * d) >> 8) * (in.c[c] * f.c[c])) >> 22;
                    out.c[c] = static_cast<u32>(std::min<u64>(255, out.c[c] + term));
                }
            }
            else
            {
                const u32 att = attenuation(v, r, attWord);
                for (u32 c = 0; c < 3; ++c)
                {
                    // Adding 0x8000 before the shift rounds to the nearest value instead of down.
                    const u64 term =
                        (static_cast<u64>((light.c[c] * att) >> 16) * (in.c[c] * f.c[c]) +
                         0x8000) >>
                        16;
                    out.c[c] = static_cast<u32>(std::min<u64>(255, out.c[c] + term));
                }
            }
            writeColor(kColorOut + 4 * v, out);
        }
    }
    clearSelectionMask();
}

void lighting(u32 w0, u32 w1)
{
    if ((w0 & 0x00800000) != 0)
    {
        // RGB565 input colours rebuilt in place as four-byte colours.
        const u32 m = std::min<u32>(w1 >> 24, 66);
        // The input is copied out first, because the four-byte results overlap the two-byte
        // entries not yet read.
        u16 packed[66];
        for (u32 i = 0; i < m; ++i)
        {
            packed[i] = F5_Half(kColorIn + 2 * i);
        }
        for (u32 i = 0; i < m; ++i)
        {
            const u16 c = packed[i];
            writeColor(kColorIn + 4 * i,
                       Rgba{{static_cast<u32>(c >> 11) * 8u, static_cast<u32>((c >> 5) & 0x3F) * 4u,
                             static_cast<u32>(c & 0x1F) * 8u, 255u}});
        }
    }
    const u32 cnt = w1 >> 24;
    const u32 lights = F5_Byte(0x58B);
    // Bit 7 of either count selects the pass without lights.
    if ((cnt & 0x80) != 0 || (lights & 0x80) != 0)
    {
        lightingBasic(cnt);
        return;
    }
    const u32 n = cnt & 0x7F;
    const u32 pairs = (n + 1) / 2;
    // The light passes add to the output, so it must start at zero. Five vertices make 3 pairs and
    // clear 24 bytes.
    for (u32 i = 0; i < 8 * pairs; i += 4)
    {
        F5_SetWord(kColorOut + i, 0);
    }
    // With no lights the output stays zero, alpha included.
    if (lights == 0)
    {
        clearSelectionMask();
        return;
    }
    if ((w0 & 0x00400000) != 0)
    {
        lightingOverlay1(lights, pairs);
    }
    else
    {
        lightingOverlay2(lights, pairs);
    }
}

} // namespace

void F5INDI_MoveMem(u32 w0, u32 w1)
{
    // The size is stored minus one, so 0x3F means 64 bytes.
    const u32 size = (w0 & 0xFF) + 1;
    const u32 dmemAddr = (w0 >> 8) & 0xFFF;
    const u32 kind = (w0 >> 20) & 0xF;
    if ((w1 & 0x00FFFFFF) != 0)
    {
        // A direct copy is rounded down to whole words, while a streamed one takes the exact size.
        F5_CopyToDMEM(w1 & 0x00FFFFFF, dmemAddr, size & ~3u);
    }
    else if ((w0 & 0xFF) != 0)
    {
        copySegmented(dmemAddr, size);
    }

    switch (kind)
    {
        case 0:
            // The whole first word is compared, fixing destination and size together: here 16
            // bytes at 0x130, which the sprite generator also reads.
            if (w0 == 0x0101300F)
            {
                gSPViewport(w1);
            }
            else if (w0 == 0x010E403F)
            {
                const u32 address = w1 & 0x00FFFFFF;
                if (guest::rdramFits(address, 64))
                {
                    RSP_LoadMatrix(getIndiData().mtx_vtx_gen, address);
                }
                // Reads the 64 bytes just copied to 0xE40, so it depends on the copy above.
                loadSTMatrix();
            }
            else if (w0 == 0x0105C03F)
            {
                gSPForceMatrix(w1);
            }
            break;
        case 1:
            adjustVtx(dmemAddr, w1);
            break;
        case 3:
            // Stores the light count that the next lighting pass reads.
            F5_SetByte(0x58B, static_cast<u8>(w1 >> 24));
            break;
        case 5:
            loadVtx(dmemAddr, w1);
            break;
        default:
            // For the remaining kinds, the arrival of data at the input colour table is what
            // triggers lighting.
            if (dmemAddr == 0x480)
            {
                lighting(w0, w1);
            }
            break;
    }
}
