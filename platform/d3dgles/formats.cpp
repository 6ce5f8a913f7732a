// The DXGI format table of the GLES device core and the upload helper.
#include "d3dgles/d3dgles.h"

#include <cstring>
#include <vector>

namespace qv_gles
{
namespace
{

// Swizzle entries: which stored channel, or constant 0 or 1, a shader sees as r, g, b and a. {R,
// Z, Z, O} samples as (r, 0, 0, 1). For B4G4R4A4 the word 0xF123 holds A=F, R=1, G=2, B=3; GL
// loads it as R=F, G=1, B=2, A=3, and {G, B, A, R} gives back r=1, g=2, b=3, a=F.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, Z = GL_ZERO, O = GL_ONE;

// dxgi, internal format, format, type, swizzle, bytes, renders unswizzled, integer, converted
const format_info table[] = {
    {DXGI_FORMAT_R32G32B32A32_FLOAT,
     GL_RGBA32F,
     GL_RGBA,
     GL_FLOAT,
     {R, G, B, A},
     16,
     true,
     false,
     false},
    {DXGI_FORMAT_R32G32B32A32_UINT,
     GL_RGBA32UI,
     GL_RGBA_INTEGER,
     GL_UNSIGNED_INT,
     {R, G, B, A},
     16,
     true,
     true,
     false},
    {DXGI_FORMAT_R32G32B32A32_SINT,
     GL_RGBA32I,
     GL_RGBA_INTEGER,
     GL_INT,
     {R, G, B, A},
     16,
     true,
     true,
     false},
    {DXGI_FORMAT_R32G32B32_FLOAT,
     GL_RGB32F,
     GL_RGB,
     GL_FLOAT,
     {R, G, B, O},
     12,
     true,
     false,
     false},
    {DXGI_FORMAT_R16G16B16A16_FLOAT,
     GL_RGBA16F,
     GL_RGBA,
     GL_HALF_FLOAT,
     {R, G, B, A},
     8,
     true,
     false,
     false},
    {DXGI_FORMAT_R16G16B16A16_UINT,
     GL_RGBA16UI,
     GL_RGBA_INTEGER,
     GL_UNSIGNED_SHORT,
     {R, G, B, A},
     8,
     true,
     true,
     false},
    {DXGI_FORMAT_R16G16B16A16_SINT,
     GL_RGBA16I,
     GL_RGBA_INTEGER,
     GL_SHORT,
     {R, G, B, A},
     8,
     true,
     true,
     false},
    {DXGI_FORMAT_R32G32_FLOAT, GL_RG32F, GL_RG, GL_FLOAT, {R, G, Z, O}, 8, true, false, false},
    {DXGI_FORMAT_R32G32_UINT,
     GL_RG32UI,
     GL_RG_INTEGER,
     GL_UNSIGNED_INT,
     {R, G, Z, O},
     8,
     true,
     true,
     false},
    {DXGI_FORMAT_R32G32_SINT, GL_RG32I, GL_RG_INTEGER, GL_INT, {R, G, Z, O}, 8, true, true, false},
    {DXGI_FORMAT_R10G10B10A2_UNORM,
     GL_RGB10_A2,
     GL_RGBA,
     GL_UNSIGNED_INT_2_10_10_10_REV,
     {R, G, B, A},
     4,
     true,
     false,
     false},
    {DXGI_FORMAT_R10G10B10A2_UINT,
     GL_RGB10_A2UI,
     GL_RGBA_INTEGER,
     GL_UNSIGNED_INT_2_10_10_10_REV,
     {R, G, B, A},
     4,
     true,
     true,
     false},
    {DXGI_FORMAT_R11G11B10_FLOAT,
     GL_R11F_G11F_B10F,
     GL_RGB,
     GL_UNSIGNED_INT_10F_11F_11F_REV,
     {R, G, B, O},
     4,
     true,
     false,
     false},
    {DXGI_FORMAT_R8G8B8A8_UNORM,
     GL_RGBA8,
     GL_RGBA,
     GL_UNSIGNED_BYTE,
     {R, G, B, A},
     4,
     true,
     false,
     false},
    {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB,
     GL_SRGB8_ALPHA8,
     GL_RGBA,
     GL_UNSIGNED_BYTE,
     {R, G, B, A},
     4,
     true,
     false,
     false},
    {DXGI_FORMAT_R8G8B8A8_UINT,
     GL_RGBA8UI,
     GL_RGBA_INTEGER,
     GL_UNSIGNED_BYTE,
     {R, G, B, A},
     4,
     true,
     true,
     false},
    {DXGI_FORMAT_R8G8B8A8_SINT,
     GL_RGBA8I,
     GL_RGBA_INTEGER,
     GL_BYTE,
     {R, G, B, A},
     4,
     true,
     true,
     false},
    {DXGI_FORMAT_R16G16_FLOAT, GL_RG16F, GL_RG, GL_HALF_FLOAT, {R, G, Z, O}, 4, true, false, false},
    {DXGI_FORMAT_R16G16_UINT,
     GL_RG16UI,
     GL_RG_INTEGER,
     GL_UNSIGNED_SHORT,
     {R, G, Z, O},
     4,
     true,
     true,
     false},
    {DXGI_FORMAT_R16G16_SINT,
     GL_RG16I,
     GL_RG_INTEGER,
     GL_SHORT,
     {R, G, Z, O},
     4,
     true,
     true,
     false},
    {DXGI_FORMAT_R32_FLOAT, GL_R32F, GL_RED, GL_FLOAT, {R, Z, Z, O}, 4, true, false, false},
    {DXGI_FORMAT_R32_UINT,
     GL_R32UI,
     GL_RED_INTEGER,
     GL_UNSIGNED_INT,
     {R, Z, Z, O},
     4,
     true,
     true,
     false},
    {DXGI_FORMAT_R32_SINT, GL_R32I, GL_RED_INTEGER, GL_INT, {R, Z, Z, O}, 4, true, true, false},
    {DXGI_FORMAT_R8G8_UNORM, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {R, G, Z, O}, 2, true, false, false},
    {DXGI_FORMAT_R8G8_UINT,
     GL_RG8UI,
     GL_RG_INTEGER,
     GL_UNSIGNED_BYTE,
     {R, G, Z, O},
     2,
     true,
     true,
     false},
    {DXGI_FORMAT_R8G8_SINT, GL_RG8I, GL_RG_INTEGER, GL_BYTE, {R, G, Z, O}, 2, true, true, false},
    {DXGI_FORMAT_R16_FLOAT, GL_R16F, GL_RED, GL_HALF_FLOAT, {R, Z, Z, O}, 2, true, false, false},
    {DXGI_FORMAT_R16_UINT,
     GL_R16UI,
     GL_RED_INTEGER,
     GL_UNSIGNED_SHORT,
     {R, Z, Z, O},
     2,
     true,
     true,
     false},
    {DXGI_FORMAT_R16_SINT, GL_R16I, GL_RED_INTEGER, GL_SHORT, {R, Z, Z, O}, 2, true, true, false},
    {DXGI_FORMAT_R8_UNORM, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {R, Z, Z, O}, 1, true, false, false},
    {DXGI_FORMAT_R8_UINT,
     GL_R8UI,
     GL_RED_INTEGER,
     GL_UNSIGNED_BYTE,
     {R, Z, Z, O},
     1,
     true,
     true,
     false},
    {DXGI_FORMAT_R8_SINT, GL_R8I, GL_RED_INTEGER, GL_BYTE, {R, Z, Z, O}, 1, true, true, false},
    // A8 is kept in the red channel and read back as alpha.
    {DXGI_FORMAT_A8_UNORM, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {Z, Z, Z, R}, 1, false, false, false},
    // GL's 5_6_5 word has Direct3D's bit layout (R on top, B at the bottom).
    {DXGI_FORMAT_B5G6R5_UNORM,
     GL_RGB565,
     GL_RGB,
     GL_UNSIGNED_SHORT_5_6_5,
     {R, G, B, O},
     2,
     true,
     false,
     false},
    // A at bit 15 in Direct3D, at bit 0 in GL: words are rotated on upload.
    {DXGI_FORMAT_B5G5R5A1_UNORM,
     GL_RGB5_A1,
     GL_RGBA,
     GL_UNSIGNED_SHORT_5_5_5_1,
     {R, G, B, A},
     2,
     false,
     false,
     true},
    // Bytes B, G, R, A stored as GL's R, G, B, A.
    {DXGI_FORMAT_B8G8R8A8_UNORM,
     GL_RGBA8,
     GL_RGBA,
     GL_UNSIGNED_BYTE,
     {B, G, R, A},
     4,
     false,
     false,
     false},
    {DXGI_FORMAT_B8G8R8X8_UNORM,
     GL_RGBA8,
     GL_RGBA,
     GL_UNSIGNED_BYTE,
     {B, G, R, O},
     4,
     false,
     false,
     false},
    // The word's nibbles are A R G B from the top in Direct3D; GL reads R G B A from the top.
    {DXGI_FORMAT_B4G4R4A4_UNORM,
     GL_RGBA4,
     GL_RGBA,
     GL_UNSIGNED_SHORT_4_4_4_4,
     {G, B, A, R},
     2,
     false,
     false,
     false},
};

} // namespace

// Scans the table in order. The pointer leads into static data: it stays valid and must not be
// freed. Null means the format is not supported, and the other functions here test for it.
const format_info *format_lookup(DXGI_FORMAT format)
{
    for (const format_info &f : table)
        if (f.dxgi == format)
            return &f;
    return nullptr;
}

// Works on the texture bound to GL_TEXTURE_2D on the active unit. The storage is immutable, so a
// second call for the same texture fails, as does a level count too large for the size: 4x4 allows
// at most 3 levels.
bool create_storage(const format_info *format, GLsizei levels, GLsizei width, GLsizei height)
{
    if (!format || levels < 1 || width < 1 || height < 1)
        return false;
    // Drains errors left by earlier calls, so the check below sees only this one's. The limit of 8
    // keeps the loop finite if GL goes on reporting an error.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++)
    {
    }
    glTexStorage2D(GL_TEXTURE_2D, levels, format->internal_format, width, height);
    if (glGetError() != GL_NO_ERROR)
        return false;
    // The swizzle is texture state, so setting it once here covers later sampling. That is why
    // upload_rect can leave B, G, R, A bytes in their own order.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, format->swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, format->swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, format->swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, format->swizzle[3]);
    return true;
}

// Writes a rectangle into one level of the bound 2D texture, straight from the caller's memory
// when GL can describe the row pitch, otherwise through a packed copy. No buffer may be bound to
// GL_PIXEL_UNPACK_BUFFER, or GL would take the pointer for an offset into it.
bool upload_rect(const format_info *format, GLint level, GLint x, GLint y, GLsizei width,
                 GLsizei height, const void *data, size_t row_pitch)
{
    if (!format || !data || width <= 0 || height <= 0)
        return false;
    const size_t row = (size_t)width * format->bytes_per_pixel;
    // A pitch of 0 means the rows follow each other without padding.
    if (row_pitch == 0)
        row_pitch = row;
    // With a pitch shorter than a row, rows would overlap and the last could run past the caller's
    // data.
    if (row_pitch < row)
        return false;
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++)
    {
    }
    // Rows may start at any byte. Three R8 texels take 3 bytes, and at the default alignment of 4
    // GL would expect the next row one byte late.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts row length in pixels, so the pitch has to be a whole number of them. A pitch of
    // 256 is 64 pixels at 4 bytes each, but at 12 bytes it leaves a remainder of 4 and takes the
    // copying path.
    if (!format->convert_on_upload && row_pitch % format->bytes_per_pixel == 0)
    {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, (GLint)(row_pitch / format->bytes_per_pixel));
        glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format->format, format->type,
                        data);
        // Back to 0, meaning "use the width"; a leftover value would skew later uploads, including
        // those of the packed path, which relies on it being 0.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    else
    {
        // Pack (and convert) into whole rows first.
        std::vector<uint8_t> packed(row * (size_t)height);
        for (GLsizei r = 0; r < height; r++)
        {
            // The offset is computed in size_t so that large images do not overflow a 32-bit
            // product. Source rows step by the pitch, packed rows by the row's own size.
            const uint8_t *src = (const uint8_t *)data + (size_t)r * row_pitch;
            uint8_t *dst = packed.data() + (size_t)r * row;
            if (!format->convert_on_upload)
            {
                std::memcpy(dst, src, row);
                continue;
            }
            // Assumes 2-byte texels. B5G5R5A1 is the only table entry with the convert flag;
            // another format given that flag would need its own conversion here.
            for (GLsizei i = 0; i < width; i++)
            {
                uint16_t w;
                // Copied with memcpy because the caller's data need not be aligned for 16-bit
                // reads.
                std::memcpy(&w, src + 2 * (size_t)i, 2);
                // Rotates left by one bit, moving alpha from bit 15 to bit 0 and each colour up
                // one. Opaque red is 0xFC00 in Direct3D: shifted it is 0x1F800, with the old top
                // bit added 0x1F801, and the cast to 16 bits leaves 0xF801, which GL reads as
                // R=31, A=1.
                w = (uint16_t)((w << 1) | (w >> 15));
                std::memcpy(dst + 2 * (size_t)i, &w, 2);
            }
        }
        glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, format->format, format->type,
                        packed.data());
    }
    // Back to GL's default, which code that never sets the alignment depends on.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Also false when GL rejects the upload itself, for example because the rectangle reaches
    // outside the level.
    return glGetError() == GL_NO_ERROR;
}

} // namespace qv_gles
