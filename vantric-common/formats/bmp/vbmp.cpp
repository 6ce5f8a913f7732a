// BMP reader: Windows and OS/2 headers, 4/8-bit palettes, 24-bit pixels, and 16/32-bit pixels
// described by channel masks. Header bytes past the end of the data read as 0; the pixel rows
// must be present.
#include <formats/vbmp.h>

#include <cstdlib>
#include <cstring>

// Both pointers are borrowed: vbmp_free releases neither the input data nor the decoded pixels.
struct vbmp
{
    const uint8_t *data;
    uint32_t *last_pixels;
};

namespace
{
// Little-endian reader whose position may run past the end, where each byte reads as 0. Header
// fields can thus be read without a length check at every step.
struct bmp_reader
{
    const uint8_t *data;
    size_t len;
    size_t pos;

    uint8_t u8()
    {
        return pos < len ? data[pos++] : (pos++, 0);
    }
    uint16_t u16()
    {
        // The low byte is read in a statement of its own, because the order of two reads within
        // one expression is not fixed.
        uint16_t a = u8();
        return (uint16_t)(a | (u8() << 8));
    }
    uint32_t u32()
    {
        uint32_t a = u16();
        return a | ((uint32_t)u16() << 16);
    }
    void skip(int64_t n)
    {
        // A negative or too long skip moves to the end of the data. Limiting the position first
        // keeps the subtraction from wrapping when it is already past the end.
        if (n < 0 || (uint64_t)n > len - (pos < len ? pos : len))
            pos = len;
        else
            pos += (size_t)n;
    }
};

int high_bit(uint32_t v)
{
    // Starting at -1 makes the result the index of the top set bit, and -1 for zero.
    int i = -1;
    while (v)
    {
        v >>= 1;
        i++;
    }
    return i;
}

int bit_count(uint32_t v)
{
    int n = 0;
    // Each turn clears the lowest set bit, so the loop runs once per set bit.
    for (; v; v &= v - 1)
        n++;
    return n;
}

// Moves the channel's top bit to bit 7 and fills the low bits by repeating the value, so that full
// intensity becomes 255. For mask 0x7C00 the shift is 14 - 7 = 7: 0x7C00 becomes 0xF8, and adding
// 0xF8 >> 5 = 7 gives 0xFF. This assumes that the mask's bits are adjacent.
uint8_t mask_channel(uint32_t v, uint32_t mask)
{
    int shift = high_bit(mask) - 7;
    int count = bit_count(mask);
    uint32_t c = v & mask;
    c = shift < 0 ? c << -shift : c >> shift;
    uint32_t result = c;
    // The count test matters for an empty mask, where the step would be 0 and the loop would not
    // end.
    for (int s = count; s < 8 && count > 0; s += count)
        result += c >> s;
    return (uint8_t)result;
}
} // namespace

vbmp_t *vbmp_new(void)
{
    return (vbmp_t *)calloc(1, sizeof(vbmp_t));
}

void vbmp_free(vbmp_t *dec)
{
    free(dec);
}

bool vbmp_set_buffer(vbmp_t *dec, const void *data)
{
    if (!dec)
        return false;
    // Keeps the pointer without copying, so the data must stay valid until vbmp_process_image has
    // run. Null is accepted here and refused there.
    dec->data = (const uint8_t *)data;
    return true;
}

/* Decodes into R, G, B, A bytes; null on refusal. */
static uint8_t *vbmp_decode(const uint8_t *data, size_t len, unsigned *w_out, unsigned *h_out)
{
    bmp_reader in = {data, len, 0};
    if (in.u8() != 'B' || in.u8() != 'M')
        return nullptr;
    in.skip(8);
    uint32_t offset = in.u32();
    uint32_t hsz = in.u32();
    if (hsz != 12 && hsz != 40 && hsz != 56 && hsz != 108 && hsz != 124)
        return nullptr;
    int64_t width, height;
    if (hsz == 12)
    {
        // The 12-byte OS/2 header stores unsigned 16-bit sizes; the others store signed 32-bit
        // ones.
        width = in.u16();
        height = in.u16();
    }
    else
    {
        width = (int32_t)in.u32();
        height = (int32_t)in.u32();
    }
    if (in.u16() != 1)
        return nullptr;
    unsigned bpp = in.u16();
    if (bpp == 1)
        return nullptr;
    // A positive height means that rows are stored bottom first. They are decoded in file order
    // and turned over at the end.
    bool flip = height > 0;
    // The value is held in 64 bits, so even the lowest 32-bit height can be negated.
    if (height < 0)
        height = -height;
    /* Refuse what cannot be a picture: negative widths and blocks of 2 GiB or more. */
    if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height * 4 >= IMAGE_MAX_BYTES)
        return nullptr;
    uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
    if (hsz != 12)
    {
        uint32_t compression = in.u32();
        if (compression == 1 || compression == 2)
            return nullptr;
        in.skip(20);
        if (hsz == 40 || hsz == 56)
        {
            if (hsz == 56)
                in.skip(16);
            // These depths need channel masks, which are read just from the 108- and 124-byte
            // headers.
            if (bpp == 16 || bpp == 32)
                return nullptr;
        }
        else
        {
            rmask = in.u32();
            gmask = in.u32();
            bmask = in.u32();
            amask = in.u32();
            // 40 header bytes and 16 of masks are behind us, so 52 more complete 108, and another
            // 16 complete 124.
            in.skip(52);
            if (hsz == 124)
                in.skip(16);
        }
    }
    size_t w = (size_t)width, h = (size_t)height;
    // The reader now stands exactly here for each accepted header size. The skips to the pixel
    // rows are counted from this position.
    int64_t header_end = 14 + (int64_t)hsz;
    /* The pixel rows the header declares must be in the data (the last row may lack its
     * padding) before a block of the declared size is taken: a short file claiming a huge
     * picture is refused, not decoded from zeros. */
    uint64_t row_bytes = bpp == 4    ? (w + 1) / 2
                         : bpp == 8  ? w
                         : bpp == 16 ? w * 2
                         : bpp == 24 ? w * 3
                                     : w * 4;
    // Rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and a stride
    // of 12.
    uint64_t stride = (row_bytes + 3) & ~(uint64_t)3;
    // An offset that points into the header is mapped to the end of the data, where no row fits,
    // so the next test refuses it.
    uint64_t rows_start = (int64_t)offset >= header_end ? offset : len;
    if (rows_start > len || (uint64_t)(h - 1) * stride + row_bytes > len - rows_start)
        return nullptr;
    uint8_t *out = (uint8_t *)calloc(w * h, 4);
    if (!out)
        return nullptr;
    if (bpp < 16)
    {
        unsigned entry = hsz == 12 ? 3 : 4;
        // The palette size follows from the gap between header and pixels: with a 40-byte header
        // and offset 1078 it is (1078 - 54) / 4 = 256 entries.
        int64_t count = ((int64_t)offset - header_end) / entry;
        if (count < 1 || count > 256 || (bpp != 4 && bpp != 8))
        {
            free(out);
            return nullptr;
        }
        uint8_t pal[256][4] = {};
        for (int64_t i = 0; i < count; i++)
        {
            // Entries are stored blue, green, red; the fourth byte, if present, is read over and
            // the colour made opaque.
            pal[i][2] = in.u8();
            pal[i][1] = in.u8();
            pal[i][0] = in.u8();
            pal[i][3] = 255;
            if (entry == 4)
                in.u8();
        }
        /* Indices beyond the palette give opaque black. */
        for (int64_t i = count; i < 256; i++)
            pal[i][3] = 255;
        // Steps over the bytes left when the gap is not a whole number of entries.
        in.skip((int64_t)offset - header_end - count * entry);
        size_t row_bytes = bpp == 4 ? (w + 1) / 2 : w;
        size_t pad = (4 - row_bytes % 4) % 4;
        for (size_t y = 0; y < h; y++)
        {
            uint8_t *row = out + y * w * 4;
            // Each turn writes up to two pixels, because a 4-bit byte holds two. With an odd width
            // the second one is dropped.
            for (size_t x = 0; x < w;)
            {
                unsigned a, b;
                if (bpp == 4)
                {
                    uint8_t v = in.u8();
                    a = v >> 4;
                    b = v & 15;
                }
                else
                {
                    a = in.u8();
                    // The second byte is read only inside the row; otherwise an odd width would
                    // use up a byte of the padding or of the next row.
                    b = x + 1 < w ? in.u8() : 0;
                }
                memcpy(row + x * 4, pal[a], 4);
                x++;
                if (x < w)
                {
                    memcpy(row + x * 4, pal[b], 4);
                    x++;
                }
            }
            in.skip((int64_t)pad);
        }
    }
    else
    {
        in.skip((int64_t)offset - header_end);
        size_t pad = bpp == 24 ? (4 - (w * 3) % 4) % 4 : bpp == 16 ? (4 - (w * 2) % 4) % 4 : 0;
        // With these masks the file's bytes are plain blue, green, red, alpha and can be copied
        // without mask arithmetic.
        bool standard = bpp == 32 && rmask == 0x00FF0000u && gmask == 0x0000FF00u &&
                        bmask == 0x000000FFu && amask == 0xFF000000u;
        // This also refuses 16- and 32-bit pictures with the 12-byte header, whose masks are still
        // zero.
        if (bpp != 24 && !standard && (!rmask || !gmask || !bmask))
        {
            free(out);
            return nullptr;
        }
        for (size_t y = 0; y < h; y++)
        {
            uint8_t *row = out + y * w * 4;
            for (size_t x = 0; x < w; x++)
            {
                uint8_t *px = row + x * 4;
                if (bpp == 24)
                {
                    px[2] = in.u8();
                    px[1] = in.u8();
                    px[0] = in.u8();
                    px[3] = 255;
                }
                else if (standard)
                {
                    px[2] = in.u8();
                    px[1] = in.u8();
                    px[0] = in.u8();
                    px[3] = in.u8();
                }
                else
                {
                    uint32_t v = bpp == 16 ? in.u16() : in.u32();
                    px[0] = mask_channel(v, rmask);
                    px[1] = mask_channel(v, gmask);
                    px[2] = mask_channel(v, bmask);
                    // Without an alpha mask the pixel is opaque.
                    px[3] = amask ? mask_channel(v, amask) : 255;
                }
            }
            in.skip((int64_t)pad);
        }
    }
    if (flip)
    {
        size_t pitch = w * 4;
        uint8_t *tmp = (uint8_t *)malloc(pitch);
        if (!tmp)
        {
            free(out);
            return nullptr;
        }
        // Swaps rows from the outside inwards; with an odd height the middle row stays in place.
        for (size_t j = 0; j < h / 2; j++)
        {
            memcpy(tmp, out + j * pitch, pitch);
            memcpy(out + j * pitch, out + (h - 1 - j) * pitch, pitch);
            memcpy(out + (h - 1 - j) * pitch, tmp, pitch);
        }
        free(tmp);
    }
    *w_out = (unsigned)w;
    *h_out = (unsigned)h;
    return out;
}

int vbmp_process_image(vbmp_t *dec, void **pixels, size_t len, unsigned *width, unsigned *height)
{
    if (!dec || !dec->data)
        return IMAGE_STEP_ERROR;
    unsigned w = 0, h = 0;
    uint8_t *rgba = vbmp_decode(dec->data, len, &w, &h);
    if (!rgba)
        return IMAGE_STEP_ERROR;
    uint32_t *words = (uint32_t *)rgba;
    // Repacks in place from R, G, B, A bytes to ARGB words. Each word is built from the same four
    // bytes it replaces, so no pixel is overwritten before it is read.
    for (size_t i = 0; i < (size_t)w * h; i++)
    {
        const uint8_t *p = rgba + i * 4;
        words[i] = ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    }
    dec->last_pixels = words;
    *pixels = words;
    *width = w;
    *height = h;
    // The whole picture is decoded in one call, so a caller's stepping loop ends at once. The
    // pixels now belong to the caller, who releases them with free().
    return IMAGE_STEP_END;
}
