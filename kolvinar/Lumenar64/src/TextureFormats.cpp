// Texel converters from TMEM to host texels, and the table that picks one per format.
#include "TextureFormats.h"

#include <cstring>

#include "Graphics/Parameters.h"
#include "gDP.h"

using namespace graphics;

// These tables scale n-bit values to the full 4- or 8-bit range, rounded to the nearest: 3 of 31
// becomes 25, where repeating the bits would give 24. Zero stays zero and the largest input
// reaches 15 or 255.
const u8 One2Four[2] = {0, 15};
const u8 One2Eight[2] = {0, 255};
const u8 Three2Four[8] = {0, 2, 4, 6, 9, 11, 13, 15};
const u8 Three2Eight[8] = {0, 36, 73, 109, 146, 182, 219, 255};
const u8 Four2Eight[16] = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};
const u8 Five2Eight[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,
                           90,  99,  107, 115, 123, 132, 140, 148, 156, 165, 173,
                           181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
// Bytes per texel by size code. A 4-bit texel is half a byte and has 0 here, so that size cannot
// use the entry as a factor or divisor.
const u8 sizeBytes[4] = {0, 1, 2, 4};

namespace
{

// A byte of a texel row. Rows in TMEM wrap within its 4 KiB; other rows (background images) are
// read as they are.
inline u8 rowByte(const u64 *src, u32 offset)
{
    const u8 *base = reinterpret_cast<const u8 *>(TMEM);
    const u8 *p = reinterpret_cast<const u8 *>(src);
    if (p >= base && p < base + sizeof(TMEM))
    {
        // A row that starts at byte 4088 finds offset 12 at 4100, masked to byte 4.
        return base[(static_cast<u32>(p - base) + offset) & 0xFFF];
    }
    // No bound is applied outside TMEM; the caller has to keep the offset within its image.
    return p[offset];
}

// With i = 2 the byte index is XORed with 4, which undoes the swap of 32-bit halves that TMEM uses
// on odd lines: texel 0 comes from byte 4 and texel 8 from byte 0. With i = 0 the row is read
// straight. Even texels are the high nibble.
inline u32 texel4(const u64 *src, u16 x, u16 i)
{
    const u8 b = rowByte(src, static_cast<u32>((x >> 1) ^ (i << 1)));
    return (x & 1) != 0 ? (b & 0xF) : (b >> 4);
}

// Here x is already a byte index, so i = 2 again flips bit 2: texel 5 is read from byte 1.
inline u32 texel8(const u64 *src, u16 x, u16 i)
{
    return rowByte(src, static_cast<u32>(x ^ (i << 1)));
}

// The XOR works on halfword indices before they are doubled, so i = 2 moves by the same four
// bytes: texel 1 becomes halfword 3 at byte 6. Joining the bytes high first gives the same value
// on any host.
inline u32 texel16(const u64 *src, u16 x, u16 i)
{
    const u32 k = static_cast<u32>(x ^ i) * 2;
    return (static_cast<u32>(rowByte(src, k)) << 8) | rowByte(src, k + 1);
}

// Whole texels are swapped here: with i = 2 texel 1 becomes texel 3, at byte 12. The four bytes
// come out in their stored order, red first.
inline void texel32(const u64 *src, u16 x, u16 i, u8 rgba[4])
{
    const u32 k = static_cast<u32>(x ^ i) * 4;
    for (u32 j = 0; j < 4; ++j)
    {
        rgba[j] = rowByte(src, k + j);
    }
}

// The palette fills the upper half of TMEM with one 64-bit word for each 16-bit entry, and only
// the first two bytes of the word are read. Entry 3 is at (256 + 3) * 8 = 2072; the mask keeps the
// last at 4088.
inline u32 paletteEntry(u32 k)
{
    const u8 *base = reinterpret_cast<const u8 *>(TMEM);
    const u32 q = (256 + (k & 0xFF)) * 8;
    return (static_cast<u32>(base[q]) << 8) | base[q + 1];
}

// Red is the lowest byte, so a little-endian host stores R, G, B, A in the order GL reads for RGBA
// with UNSIGNED_BYTE. Channels are not masked: one above 255 would spill into its neighbour.
inline u32 pack8888(u32 r, u32 g, u32 b, u32 a)
{
    return (a << 24) | (b << 16) | (g << 8) | r;
}

// Red is the highest nibble, as UNSIGNED_SHORT_4_4_4_4 expects, the reverse of pack8888. Each
// channel has to be 15 or less.
inline u32 pack4444(u32 r, u32 g, u32 b, u32 a)
{
    return (r << 12) | (g << 8) | (b << 4) | a;
}

// Opaque red, 0xF801, becomes 0xFF0000FF.
inline u32 rgba5551To8888(u32 v)
{
    return pack8888(Five2Eight[(v >> 11) & 31], Five2Eight[(v >> 6) & 31],
                    Five2Eight[(v >> 1) & 31], One2Eight[v & 1]);
}

// Keeps the upper nibble of each byte: 0xABCD gives 0xAAAC.
inline u32 ia88To4444(u32 v)
{
    const u32 i = (v >> 8) >> 4, a = (v & 0xFF) >> 4;
    return pack4444(i, i, i, a);
}

// Nothing is lost here: 0xABCD has intensity 0xAB and alpha 0xCD and gives 0xCDABABAB.
inline u32 ia88To8888(u32 v)
{
    const u32 i = v >> 8, a = v & 0xFF;
    return pack8888(i, i, i, a);
}

} // namespace

// Fills table slots that have no converter. The constructor also compares against it to recognise
// such slots, so another empty function in its place would get a nonzero line shift.
u32 GetNone(u64 *, u16, u16, u8)
{
    return 0;
}

// Intensity formats use the value as alpha too: nibble 9 becomes 0x9999.
u32 GetI4_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    const u32 n = texel4(src, x, i);
    return pack4444(n, n, n, n);
}

u32 GetI4_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    const u32 c = Four2Eight[texel4(src, x, i)];
    return pack8888(c, c, c, c);
}

u32 GetI8_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    const u32 c = texel8(src, x, i) >> 4;
    return pack4444(c, c, c, c);
}

u32 GetI8_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    const u32 c = texel8(src, x, i);
    return pack8888(c, c, c, c);
}

// Without a palette lookup the index itself is shown as grey. Palette 3 with texel 10 makes 0x3A;
// the 4-bit channels take its upper nibble, 0x3333, while the 32-bit version gives 0x3A3A3A3A.
u32 GetCI4_RGBA4444(u64 *src, u16 x, u16 i, u8 palette)
{
    const u32 c = ((static_cast<u32>(palette) << 4) | texel4(src, x, i)) & 0xFF;
    return pack4444(c >> 4, c >> 4, c >> 4, c >> 4);
}

u32 GetCI4_RGBA8888(u64 *src, u16 x, u16 i, u8 palette)
{
    const u32 c = ((static_cast<u32>(palette) << 4) | texel4(src, x, i)) & 0xFF;
    return pack8888(c, c, c, c);
}

// The upper three bits are intensity and the lowest is alpha: 1011 has intensity 5, scaled to 11,
// and full alpha, giving 0xBBBF.
u32 GetIA31_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    const u32 n = texel4(src, x, i);
    const u32 c = Three2Four[n >> 1];
    return pack4444(c, c, c, One2Four[n & 1]);
}

u32 GetIA31_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    const u32 n = texel4(src, x, i);
    const u32 c = Three2Eight[n >> 1];
    return pack8888(c, c, c, One2Eight[n & 1]);
}

// Both halves already have four bits, so 0xA5 becomes 0xAAA5 without rounding.
u32 GetIA44_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    const u32 v = texel8(src, x, i);
    const u32 c = v >> 4;
    return pack4444(c, c, c, v & 0xF);
}

u32 GetIA44_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    const u32 v = texel8(src, x, i);
    const u32 c = Four2Eight[v >> 4];
    return pack8888(c, c, c, Four2Eight[v & 0xF]);
}

u32 GetIA88_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    return ia88To4444(texel16(src, x, i));
}

u32 GetIA88_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    return ia88To8888(texel16(src, x, i));
}

// The texel already has the layout of UNSIGNED_SHORT_5_5_5_1 and passes unchanged.
u32 GetRGBA5551_RGBA5551(u64 *src, u16 x, u16 i, u8)
{
    return texel16(src, x, i);
}

u32 GetRGBA5551_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    return rgba5551To8888(texel16(src, x, i));
}

u32 GetRGBA8888_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    u8 c[4];
    texel32(src, x, i, c);
    return pack4444(c[0] >> 4, c[1] >> 4, c[2] >> 4, c[3] >> 4);
}

u32 GetRGBA8888_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    u8 c[4];
    texel32(src, x, i, c);
    return pack8888(c[0], c[1], c[2], c[3]);
}

// The palette number selects a block of 16 entries: palette 2 with texel 5 reads entry 37. The
// 32-bit version expands the entry found here.
u32 GetCI4RGBA_RGBA5551(u64 *src, u16 x, u16 i, u8 palette)
{
    return paletteEntry((static_cast<u32>(palette) << 4) + texel4(src, x, i));
}

u32 GetCI4RGBA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette)
{
    return rgba5551To8888(GetCI4RGBA_RGBA5551(src, x, i, palette));
}

// An 8-bit index reaches all 256 entries, so the palette number is not used.
u32 GetCI8RGBA_RGBA5551(u64 *src, u16 x, u16 i, u8)
{
    return paletteEntry(texel8(src, x, i));
}

u32 GetCI8RGBA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette)
{
    return rgba5551To8888(GetCI8RGBA_RGBA5551(src, x, i, palette));
}

// Only the upper byte of the texel is the index: 0x1234 reads entry 0x12.
u32 GetCI16RGBA_RGBA5551(u64 *src, u16 x, u16 i, u8)
{
    return paletteEntry(texel16(src, x, i) >> 8);
}

u32 GetCI16RGBA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette)
{
    return rgba5551To8888(GetCI16RGBA_RGBA5551(src, x, i, palette));
}

// The same entries as in the RGBA converters, but read as 8 bits of intensity and 8 of alpha.
u32 GetCI4IA_RGBA4444(u64 *src, u16 x, u16 i, u8 palette)
{
    return ia88To4444(paletteEntry((static_cast<u32>(palette) << 4) + texel4(src, x, i)));
}

u32 GetCI4IA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette)
{
    return ia88To8888(paletteEntry((static_cast<u32>(palette) << 4) + texel4(src, x, i)));
}

u32 GetCI8IA_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    return ia88To4444(paletteEntry(texel8(src, x, i)));
}

u32 GetCI8IA_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    return ia88To8888(paletteEntry(texel8(src, x, i)));
}

u32 GetCI16IA_RGBA4444(u64 *src, u16 x, u16 i, u8)
{
    return ia88To4444(paletteEntry(texel16(src, x, i) >> 8));
}

u32 GetCI16IA_RGBA8888(u64 *src, u16 x, u16 i, u8)
{
    return ia88To8888(paletteEntry(texel16(src, x, i) >> 8));
}

// Built on the first call; C++ runs the initialisation of a local static once even when threads
// race for it.
ImageFormat &ImageFormat::get()
{
    static ImageFormat format;
    return format;
}

// Fills each slot of the four palette modes, four texel sizes and five formats, so a lookup within
// those ranges finds a function to call, GetNone where nothing can be converted.
ImageFormat::ImageFormat()
{
    enum Fmt16
    {
        F4444,
        F5551
    };
    enum Auto
    {
        A4,
        A5551,
        A8
    };
    struct Row
    {
        GetTexelFunc get16;
        Fmt16 fmt16;
        GetTexelFunc get32;
        // The format used when neither 16 nor 32 bits is forced. A8 selects the Get32 converter,
        // the other two Get16.
        Auto autoFormat;
        u32 maxTexels;
    };
    auto set = [this](u32 lut, u32 size, u32 format, const Row &row)
    {
        TextureLoadParameters &p = m_tlp[lut][size][format];
        p.Get16 = row.get16;
        p.glType16 = row.fmt16 == F5551 ? datatype::UNSIGNED_SHORT_5_5_5_1
                                        : datatype::UNSIGNED_SHORT_4_4_4_4;
        p.glInternalFormat16 =
            row.fmt16 == F5551 ? internalcolorFormat::RGB5_A1 : internalcolorFormat::RGBA4;
        p.Get32 = row.get32;
        p.glType32 = datatype::UNSIGNED_BYTE;
        p.glInternalFormat32 = internalcolorFormat::RGBA8;
        p.autoIs32 = row.autoFormat == A8;
        p.autoFormat = row.autoFormat == A8      ? internalcolorFormat::RGBA8
                       : row.autoFormat == A5551 ? internalcolorFormat::RGB5_A1
                                                 : internalcolorFormat::RGBA4;
        // A slot counts as empty only when both converters are missing.
        const bool none = row.get16 == GetNone && row.get32 == GetNone;
        // The base-2 logarithm of the texels in one 64-bit word of a line: 16, 8 and 4. The 32-bit
        // size also uses 2, because TMEM splits those texels over its two halves and a line counts
        // 16 bits of each. A line of 40 words of 8-bit texels is 40 << 3 = 320 texels.
        static const u32 shifts[4] = {4, 3, 2, 2};
        p.lineShift = none ? 0 : shifts[size];
        p.maxTexels = row.maxTexels;
    };
    const Row none4_8192{GetNone, F4444, GetNone, A4, 8192};

    // LUT 0: no palette.
    set(0, 0, 0, {GetI4_RGBA4444, F4444, GetI4_RGBA8888, A4, 8192});
    set(0, 0, 1, none4_8192);
    set(0, 0, 2, {GetCI4_RGBA4444, F4444, GetCI4_RGBA8888, A4, 8192});
    // IA4's 3-bit intensity has no exact 4-bit form: its texels are walked into 32-bit ones.
    set(0, 0, 3, {GetIA31_RGBA4444, F4444, GetIA31_RGBA8888, A8, 8192});
    set(0, 0, 4, {GetI4_RGBA4444, F4444, GetI4_RGBA8888, A4, 8192});
    set(0, 1, 0, {GetI8_RGBA4444, F4444, GetI8_RGBA8888, A8, 4096});
    set(0, 1, 1, {GetNone, F4444, GetNone, A4, 4096});
    set(0, 1, 2, {GetI8_RGBA4444, F4444, GetI8_RGBA8888, A8, 4096});
    set(0, 1, 3, {GetIA44_RGBA4444, F4444, GetIA44_RGBA8888, A4, 4096});
    set(0, 1, 4, {GetI8_RGBA4444, F4444, GetI8_RGBA8888, A8, 4096});
    set(0, 2, 0, {GetRGBA5551_RGBA5551, F5551, GetRGBA5551_RGBA8888, A5551, 2048});
    set(0, 2, 1, {GetNone, F4444, GetNone, A8, 2048});
    set(0, 2, 2, {GetIA88_RGBA4444, F4444, GetIA88_RGBA8888, A8, 2048});
    set(0, 2, 3, {GetIA88_RGBA4444, F4444, GetIA88_RGBA8888, A8, 2048});
    set(0, 2, 4, {GetNone, F4444, GetNone, A4, 2048});

    // LUT 1 and 2: RGBA16 palette.
    for (u32 lut : {1u, 2u})
    {
        // The palette takes the upper 2 KiB of TMEM, which leaves room for 4096 4-bit or 2048
        // 8-bit texels, half of the counts without a palette. Format 1 is set apart because it has
        // no converter.
        for (u32 f : {0u, 2u, 3u, 4u})
        {
            set(lut, 0, f, {GetCI4RGBA_RGBA5551, F5551, GetCI4RGBA_RGBA8888, A5551, 4096});
            set(lut, 1, f, {GetCI8RGBA_RGBA5551, F5551, GetCI8RGBA_RGBA8888, A5551, 2048});
        }
        set(lut, 0, 1, none4_8192);
        set(lut, 1, 1, {GetNone, F4444, GetNone, A4, 4096});
        set(lut, 2, 0, {GetCI16RGBA_RGBA5551, F5551, GetCI16RGBA_RGBA8888, A5551, 2048});
        set(lut, 2, 1, {GetNone, F4444, GetNone, A8, 2048});
        set(lut, 2, 2, {GetNone, F4444, GetNone, A4, 2048});
        set(lut, 2, 3, {GetCI16RGBA_RGBA5551, F5551, GetCI16RGBA_RGBA8888, A5551, 2048});
        set(lut, 2, 4, {GetNone, F4444, GetNone, A4, 2048});
    }

    // LUT 3: IA16 palette.
    for (u32 f : {0u, 2u, 3u, 4u})
    {
        set(3, 0, f, {GetCI4IA_RGBA4444, F4444, GetCI4IA_RGBA8888, A8, 4096});
        set(3, 1, f, {GetCI8IA_RGBA4444, F4444, GetCI8IA_RGBA8888, A8, 2048});
    }
    set(3, 0, 1, {GetNone, F4444, GetNone, A8, 8192});
    set(3, 1, 1, {GetNone, F4444, GetNone, A8, 4096});
    set(3, 2, 0, {GetCI16IA_RGBA4444, F4444, GetCI16IA_RGBA8888, A8, 2048});
    set(3, 2, 1, {GetNone, F4444, GetNone, A8, 2048});
    set(3, 2, 2, {GetNone, F4444, GetNone, A8, 2048});
    set(3, 2, 3, {GetCI16IA_RGBA4444, F4444, GetCI16IA_RGBA8888, A8, 2048});
    set(3, 2, 4, {GetNone, F4444, GetNone, A8, 2048});

    // 32-bit texels: only RGBA has a converter.
    for (u32 lut = 0; lut < 4; ++lut)
    {
        set(lut, 3, 0, {GetRGBA8888_RGBA4444, F4444, GetRGBA8888_RGBA8888, A8, 1024});
        // 1024 texels of four bytes fill the 4 KiB, also for slots without a converter.
        for (u32 f = 1; f < 5; ++f)
        {
            set(lut, 3, f, {GetNone, F4444, GetNone, lut == 3 ? A8 : A4, 1024});
        }
    }
}
