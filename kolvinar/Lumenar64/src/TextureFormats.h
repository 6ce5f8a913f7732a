// N64 texel formats and their conversion to host texels.
#pragma once

#include "Graphics/Parameter.h"
#include "Types.h"

// src points at the first 64-bit word of the texel's row and x counts texels from there. The TMEM
// walk passes i as 2 on odd rows and 0 on even ones; background images always pass 0. Callers that
// want 16-bit texels keep only the low half of the result.
typedef u32 (*GetTexelFunc)(u64 *src, u16 x, u16 i, u8 palette);

// One N64 format with its two host conversions. The loader takes the 32-bit set when autoIs32 is
// set or the tile itself is 32-bit, otherwise the 16-bit set. Function, type and internal format
// must come from the same set to agree on texel width.
struct TextureLoadParameters
{
    GetTexelFunc Get16 = nullptr;
    graphics::DatatypeParam glType16;
    graphics::InternalColorFormatParam glInternalFormat16;
    GetTexelFunc Get32 = nullptr;
    graphics::DatatypeParam glType32;
    graphics::InternalColorFormatParam glInternalFormat32;
    graphics::InternalColorFormatParam autoFormat;
    u32 lineShift = 0;
    // Block loads compare the area given by the tile's masks with this limit; above it, unclamped
    // sides fall back to the tile's own extent.
    u32 maxTexels = 0;
    bool autoIs32 = false;
};

class ImageFormat
{
public:
    static ImageFormat &get();
    // Masking keeps lut and size within 0 to 3 and a format of 5 or more reads entry 0, so the
    // index stays inside the table.
    const TextureLoadParameters &tlp(u32 lut, u32 size, u32 format) const
    {
        return m_tlp[lut & 3][size & 3][format < 5 ? format : 0];
    }

private:
    ImageFormat();
    TextureLoadParameters m_tlp[4][4][5];
};

extern const u8 One2Four[2];
extern const u8 One2Eight[2];
extern const u8 Three2Four[8];
extern const u8 Three2Eight[8];
extern const u8 Four2Eight[16];
extern const u8 Five2Eight[32];
extern const u8 sizeBytes[4];

u32 GetNone(u64 *src, u16 x, u16 i, u8 palette);
u32 GetI4_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetI4_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetI8_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetI8_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI4_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI4_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetIA31_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetIA31_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetIA44_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetIA44_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetIA88_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetIA88_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetRGBA5551_RGBA5551(u64 *src, u16 x, u16 i, u8 palette);
u32 GetRGBA5551_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetRGBA8888_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetRGBA8888_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI4RGBA_RGBA5551(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI4RGBA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI8RGBA_RGBA5551(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI8RGBA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI16RGBA_RGBA5551(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI16RGBA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI4IA_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI4IA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI8IA_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI8IA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI16IA_RGBA4444(u64 *src, u16 x, u16 i, u8 palette);
u32 GetCI16IA_RGBA8888(u64 *src, u16 x, u16 i, u8 palette);
