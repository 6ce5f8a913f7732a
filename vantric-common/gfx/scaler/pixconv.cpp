/* Pixel-format converters. Every pixel of a row takes the same rule. */
#include <gfx/scaler/pixconv.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace
{

/* Bytes one row advances for a pixel size and stride. */
inline intptr_t row_advance(int bytes_per_pixel, int stride)
{
    switch (bytes_per_pixel)
    {
        // Clearing the low two bits keeps each row start a whole number of 4-byte pixels from the
        // first. A stride of 103 advances 100 bytes, and a negative stride of -6 advances -8,
        // since the mask rounds downwards.
        case 4:
            return (intptr_t)(stride & ~3);
        case 2:
            // The same rounding for 2-byte pixels: a stride of 101 advances 100 bytes.
            return (intptr_t)(stride >> 1) * 2;
        default:
            // The 3-byte format has no alignment to keep, so its stride is used to the byte.
            return stride;
    }
}

// memcpy lets p have any alignment and avoids the aliasing problems of a pointer cast. The value
// is in the byte order of the machine, so the shifts in the converters work on the number and not
// on memory order.
inline uint32_t load32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint16_t load16(const uint8_t *p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}

inline void store32(uint8_t *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

inline void store16(uint8_t *p, uint16_t v)
{
    memcpy(p, &v, 2);
}

// Byte order in memory is fixed here as blue, green, red, whatever the byte order of the machine.
// The casts keep just the low eight bits of each argument.
inline void store24(uint8_t *p, unsigned b, unsigned g, unsigned r)
{
    p[0] = (uint8_t)b;
    p[1] = (uint8_t)g;
    p[2] = (uint8_t)r;
}

// Nothing is masked, so each argument must already be in 0..255. A larger value would spill into
// the channel above it.
inline uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Widens 5 bits to 8 by repeating the top bits in the gap, so both ends of the range are reached:
// 0 stays 0, 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. The argument must be at most 31.
inline unsigned x5(unsigned c)
{
    return (c << 3) | (c >> 2);
}

// The 6-bit counterpart for green: 63 gives 252 | 3 = 255 and 32 gives 128 | 2 = 130. The argument
// must be at most 63.
inline unsigned x6(unsigned c)
{
    return (c << 2) | (c >> 4);
}

/* Walks the rows; pixel(out, in) converts one pixel at the two byte addresses. */
template <int InBpp, int OutBpp, typename Pixel>
void convert_rows(void *output, const void *input, int width, int height, int out_stride,
                  int in_stride, Pixel pixel)
{
    uint8_t *out_row = (uint8_t *)output;
    const uint8_t *in_row = (const uint8_t *)input;
    // The template sizes choose the rounding of each stride separately, so a 3-byte side keeps its
    // exact stride while a 4-byte side is rounded. Strides are in bytes and may be negative to
    // walk the rows upwards.
    const intptr_t out_adv = row_advance(OutBpp, out_stride);
    const intptr_t in_adv = row_advance(InBpp, in_stride);
    // A zero or negative width or height does no work and touches no memory.
    for (int h = 0; h < height; h++, out_row += out_adv, in_row += in_adv)
    {
        for (int w = 0; w < width; w++)
        {
            // The index is widened before the multiplication, so the byte offset is computed in
            // pointer width.
            pixel(out_row + (intptr_t)w * OutBpp, in_row + (intptr_t)w * InBpp);
        }
    }
}

} // namespace

void conv_0rgb1555_argb8888(void *o, const void *i, int w, int h, int os, int is)
{
    // Bit 15 of the source is masked away and alpha is set to 255. For example 0x7C00 has red 31
    // and becomes 0xFFFF0000.
    convert_rows<2, 4>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           store32(out,
                                   argb(255, x5((c >> 10) & 31), x5((c >> 5) & 31), x5(c & 31)));
                       });
}

void conv_rgb565_argb8888(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 4>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           // Red needs no mask, because c was loaded from 16 bits and the shift by
                           // 11 leaves just five. 0xF800 becomes 0xFFFF0000.
                           store32(out, argb(255, x5(c >> 11), x6((c >> 5) & 63), x5(c & 31)));
                       });
}

void conv_rgb565_abgr8888(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 4>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           // Red and blue trade places in the call to argb, which puts red in the
                           // low byte: 0xF800 becomes 0xFF0000FF.
                           store32(out, argb(255, x5(c & 31), x6((c >> 5) & 63), x5(c >> 11)));
                       });
}

void conv_rgb565_0rgb1555(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 2>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           // Shifting green by 6 instead of 5 drops its lowest bit and brings it
                           // from six bits to five, so 63 becomes 31. The top bit of the result
                           // stays zero: 0xFFFF becomes 0x7FFF.
                           unsigned r = c >> 11, g = (c >> 6) & 31, b = c & 31;
                           store16(out, (uint16_t)((r << 10) | (g << 5) | b));
                       });
}

void conv_0rgb1555_rgb565(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 2>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           unsigned r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
                           // Green gains a sixth bit by repeating its top bit, so full scale stays
                           // full scale: 31 becomes 62 | 1 = 63, 16 becomes 33 and 15 becomes 30.
                           unsigned g6 = (g << 1) | (g >> 4);
                           store16(out, (uint16_t)((r << 11) | (g6 << 5) | b));
                       });
}

void conv_bgr24_argb8888(void *o, const void *i, int w, int h, int os, int is)
{
    // The source is read byte by byte with blue first, so three-byte pixels need no alignment and
    // no read goes past the last pixel.
    convert_rows<3, 4>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       { store32(out, argb(255, in[2], in[1], in[0])); });
}

void conv_bgr24_rgb565(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<3, 2>(
        o, i, w, h, os, is,
        [](uint8_t *out, const uint8_t *in)
        { store16(out, (uint16_t)(((in[2] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[0] >> 3))); });
}

void conv_0rgb1555_bgr24(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 3>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           store24(out, x5(c & 31), x5((c >> 5) & 31), x5((c >> 10) & 31));
                       });
}

void conv_rgb565_bgr24(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 3>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           store24(out, x5(c & 31), x6((c >> 5) & 63), x5(c >> 11));
                       });
}

void conv_argb8888_bgr24(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<4, 3>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           uint32_t c = load32(in);
                           // Alpha is discarded. The value 0xFF112233 is stored as the bytes 33,
                           // 22, 11 in hexadecimal.
                           store24(out, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                       });
}

void conv_abgr8888_bgr24(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<4, 3>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           uint32_t c = load32(in);
                           // Red sits in the low byte of this source, so the outer two channels
                           // are taken in the opposite order to conv_argb8888_bgr24.
                           store24(out, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
                       });
}

void conv_argb8888_abgr8888(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<4, 4>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           // Alpha and green keep their places under the mask while the outer
                           // colour bytes swap: 0x80112233 becomes 0x80332211. Applying the rule
                           // twice gives back the input.
                           uint32_t c = load32(in);
                           store32(out,
                                   (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16));
                       });
}

void conv_argb8888_0rgb1555(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<4, 2>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           uint32_t c = load32(in);
                           // Each channel keeps its top five bits and alpha is lost, so 0xFFFFFFFF
                           // becomes 0x7FFF.
                           unsigned r = ((c >> 16) & 0xFF) >> 3, g = ((c >> 8) & 0xFF) >> 3,
                                    b = (c & 0xFF) >> 3;
                           store16(out, (uint16_t)((r << 10) | (g << 5) | b));
                       });
}

void conv_argb8888_rgba4444(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<4, 2>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           uint32_t c = load32(in);
                           // The top four bits of each channel are picked directly, and alpha
                           // moves from the highest position to the lowest. 0x80FF4020 gives a =
                           // 8, r = 15, g = 4, b = 2 and is stored as 0xF428.
                           unsigned a = (c >> 28) & 15, r = (c >> 20) & 15, g = (c >> 12) & 15,
                                    b = (c >> 4) & 15;
                           store16(out, (uint16_t)((r << 12) | (g << 8) | (b << 4) | a));
                       });
}

void conv_rgba4444_argb8888(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 4>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           unsigned r = (c >> 12) & 15, g = (c >> 8) & 15, b = (c >> 4) & 15,
                                    a = c & 15;
                           // Multiplying by 17 repeats a nibble in both halves of the byte, so 15
                           // becomes 255 and 8 becomes 136.
                           store32(out, argb(a * 17, r * 17, g * 17, b * 17));
                       });
}

void conv_rgba4444_rgb565(void *o, const void *i, int w, int h, int os, int is)
{
    convert_rows<2, 2>(o, i, w, h, os, is,
                       [](uint8_t *out, const uint8_t *in)
                       {
                           unsigned c = load16(in);
                           unsigned r = (c >> 12) & 15, g = (c >> 8) & 15, b = (c >> 4) & 15;
                           // Channels are widened by shifts alone, with zeros in the new low bits:
                           // a nibble of 15 becomes 30 in red and blue and 60 in green. Alpha is
                           // not carried over.
                           store16(out, (uint16_t)(((r << 1) << 11) | ((g << 2) << 5) | (b << 1)));
                       });
}

// The colour sums in conv_yuyv_argb8888 can fall below 0 or pass 255, and argb needs every channel
// within a byte.
static inline unsigned yuv_clamp(int v)
{
    return v < 0 ? 0u : (v > 255 ? 255u : (unsigned)v);
}

void conv_yuyv_argb8888(void *output, const void *input, int width, int height, int out_stride,
                        int in_stride)
{
    uint8_t *out_row = (uint8_t *)output;
    const uint8_t *in_row = (const uint8_t *)input;
    const intptr_t out_adv = row_advance(4, out_stride);
    for (int h = 0; h < height; h++, out_row += out_adv, in_row += in_stride)
    {
        // Four input bytes describe two neighbouring pixels, so the loop runs only while two more
        // output columns fit.
        for (int w = 0; w + 1 < width; w += 2)
        {
            const uint8_t *g = in_row + (intptr_t)w * 2;
            // Both colour differences are stored with an offset of 128, and a byte of 128 means no
            // colour. They are shared by the two pixels of the group, while each pixel has its own
            // brightness at byte 0 or 2.
            int u = g[1] - 128;
            int v = g[3] - 128;
            for (int k = 0; k < 2; k++)
            {
                int y = g[k * 2];
                // The factors are in 1/64 units and the added 32 rounds to nearest before the
                // shift. With y = 100, u = 0 and v = 20, red is (6400 + 1800 + 32) >> 6 = 128,
                // green is 86 and blue is 100.
                int r = (64 * y + 90 * v + 32) >> 6;
                int gr = (64 * y - 22 * u - 46 * v + 32) >> 6;
                int b = (64 * y + 113 * u + 32) >> 6;
                store32(out_row + (intptr_t)(w + k) * 4,
                        argb(255, yuv_clamp(r), yuv_clamp(gr), yuv_clamp(b)));
            }
        }
    }
}

void conv_copy(void *output, const void *input, int width, int height, int out_stride,
               int in_stride)
{
    (void)width;
    uint8_t *out_row = (uint8_t *)output;
    const uint8_t *in_row = (const uint8_t *)input;
    // The row length comes from the strides and not from the width, so padding is copied too. Both
    // buffers must hold this many bytes in every row, the last included. Absolute values keep the
    // length positive for bottom-up images: strides of -64 and 60 copy 60 bytes.
    int len = abs(in_stride) < abs(out_stride) ? abs(in_stride) : abs(out_stride);
    for (int h = 0; h < height; h++, out_row += out_stride, in_row += in_stride)
    {
        memcpy(out_row, in_row, (size_t)len);
    }
}

// Equal formats get the plain copy, whichever format it is. Other pairs are looked up in order and
// matched on both ends, and NULL tells the caller that no direct conversion exists. No chain
// through a third format is tried.
scaler_convert_fn scaler_pixconv_find(enum scaler_pixel_format in_fmt,
                                      enum scaler_pixel_format out_fmt)
{
    static const struct
    {
        scaler_pixel_format in;
        scaler_pixel_format out;
        scaler_convert_fn fn;
    } table[] = {
        {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_ARGB8888, conv_0rgb1555_argb8888},
        {SCALER_PIXEL_RGB565, SCALER_PIXEL_ARGB8888, conv_rgb565_argb8888},
        {SCALER_PIXEL_RGB565, SCALER_PIXEL_ABGR8888, conv_rgb565_abgr8888},
        {SCALER_PIXEL_RGB565, SCALER_PIXEL_0RGB1555, conv_rgb565_0rgb1555},
        {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_RGB565, conv_0rgb1555_rgb565},
        {SCALER_PIXEL_BGR24, SCALER_PIXEL_ARGB8888, conv_bgr24_argb8888},
        {SCALER_PIXEL_BGR24, SCALER_PIXEL_RGB565, conv_bgr24_rgb565},
        {SCALER_PIXEL_0RGB1555, SCALER_PIXEL_BGR24, conv_0rgb1555_bgr24},
        {SCALER_PIXEL_RGB565, SCALER_PIXEL_BGR24, conv_rgb565_bgr24},
        {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_BGR24, conv_argb8888_bgr24},
        {SCALER_PIXEL_ABGR8888, SCALER_PIXEL_BGR24, conv_abgr8888_bgr24},
        {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_ABGR8888, conv_argb8888_abgr8888},
        {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_0RGB1555, conv_argb8888_0rgb1555},
        {SCALER_PIXEL_ARGB8888, SCALER_PIXEL_RGBA4444, conv_argb8888_rgba4444},
        {SCALER_PIXEL_RGBA4444, SCALER_PIXEL_ARGB8888, conv_rgba4444_argb8888},
        {SCALER_PIXEL_RGBA4444, SCALER_PIXEL_RGB565, conv_rgba4444_rgb565},
        {SCALER_PIXEL_YUYV, SCALER_PIXEL_ARGB8888, conv_yuyv_argb8888},
    };
    if (in_fmt == out_fmt)
    {
        return conv_copy;
    }
    for (const auto &e : table)
    {
        if (e.in == in_fmt && e.out == out_fmt)
        {
            return e.fn;
        }
    }
    return NULL;
}
