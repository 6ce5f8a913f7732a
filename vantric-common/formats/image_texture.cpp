// Image loading by file type: the readers step an image into ARGB8888 words, which are then
// put into the channel order the caller asked for.
#include <formats/image.h>
#include <formats/vbmp.h>
#include <formats/vjpeg.h>
#include <formats/vpng.h>
#include <formats/vtga.h>

#include <file/nbio.h>
#include <log/log.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

// Decides by the extension alone, in any letter case, without looking at the data.
enum image_type image_texture_get_type(const char *path)
{
    if (!path || !*path)
        return IMAGE_TYPE_NONE;
    const char *dot = strrchr(path, '.');
    if (!dot || !dot[1])
        return IMAGE_TYPE_NONE;
    // Five characters plus a terminator; the zeroed buffer ends the text for shorter extensions.
    char ext[6] = {};
    for (int i = 0; i < 5 && dot[1 + i]; i++)
        ext[i] = (char)tolower((unsigned char)dot[1 + i]);
    if (strlen(dot + 1) > 5)
        return IMAGE_TYPE_NONE;
    if (!strcmp(ext, "png"))
        return IMAGE_TYPE_PNG;
    if (!strcmp(ext, "jpg") || !strcmp(ext, "jpeg"))
        return IMAGE_TYPE_JPEG;
    if (!strcmp(ext, "bmp"))
        return IMAGE_TYPE_BMP;
    if (!strcmp(ext, "tga"))
        return IMAGE_TYPE_TGA;
    return IMAGE_TYPE_NONE;
}

// Moves the channels of each ARGB word to the given bit positions. With red at 0 and blue at 16,
// 0xFF112233 becomes 0xFF332211. False means that the order was already right and nothing changed;
// it is not an error.
bool image_texture_color_convert(unsigned r_shift, unsigned g_shift, unsigned b_shift,
                                 unsigned a_shift, struct texture_image *image)
{
    if (r_shift == 16 && g_shift == 8 && b_shift == 0 && a_shift == 24)
        return false;
    size_t n = (size_t)image->width * image->height;
    for (size_t i = 0; i < n; i++)
    {
        uint32_t c = image->pixels[i];
        uint32_t a = c >> 24, r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        image->pixels[i] = (r << r_shift) | (g << g_shift) | (b << b_shift) | (a << a_shift);
    }
    return true;
}

/* No graphics driver takes a texture wider or taller than this. */
#define IMAGE_TEXTURE_MAX_SIDE 16384u

// Built from single bytes, so neither alignment nor the machine's byte order matters.
static uint32_t be16_at(const uint8_t *p)
{
    return (uint32_t)p[0] << 8 | p[1];
}

static uint32_t le16_at(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

/* The size an image's header declares, read before anything is decoded; false when the header
 * does not tell (the reader then refuses the image or finds its size itself). */
static bool image_texture_declared_size(enum image_type type, const uint8_t *p, size_t len,
                                        uint64_t *w, uint64_t *h)
{
    switch (type)
    {
        case IMAGE_TYPE_PNG:
            // An 8-byte signature and a 4-byte chunk length come before "IHDR" at 12; width and
            // height follow at 16 and 20, hence the 24 bytes.
            if (len < 24 || memcmp(p + 12, "IHDR", 4) != 0)
                return false;
            *w = (uint64_t)be16_at(p + 16) << 16 | be16_at(p + 18);
            *h = (uint64_t)be16_at(p + 20) << 16 | be16_at(p + 22);
            return true;
        case IMAGE_TYPE_BMP:
        {
            // The longer headers end their height field at 22 + 4 = 26.
            if (len < 26)
                return false;
            int32_t bw, bh;
            // The header size at 14 is a 32-bit value, so its upper two bytes must be zero as well
            // before the 16-bit layout is assumed.
            if (le16_at(p + 14) == 12 && p[16] == 0 && p[17] == 0)
            {
                bw = (int32_t)le16_at(p + 18);
                bh = (int32_t)le16_at(p + 20);
            }
            else
            {
                // Copied rather than read through a cast pointer, as offset 18 need not be
                // aligned.
                memcpy(&bw, p + 18, 4);
                memcpy(&bh, p + 22, 4);
            }
            *w = (uint64_t)(bw < 0 ? -(int64_t)bw : bw);
            *h = (uint64_t)(bh < 0 ? -(int64_t)bh : bh);
            return true;
        }
        case IMAGE_TYPE_TGA:
            if (len < 18)
                return false;
            *w = le16_at(p + 12);
            *h = le16_at(p + 14);
            return true;
        case IMAGE_TYPE_JPEG:
            /* The first start-of-frame segment (SOF0..SOF15 but DHT, JPG and DAC) holds the size.
             */
            for (size_t i = 2; i + 9 <= len;)
            {
                if (p[i] != 0xFF)
                    return false;
                uint8_t marker = p[i + 1];
                // Extra 0xFF bytes may stand before a marker, so this moves on by one and looks
                // again.
                if (marker == 0xFF)
                {
                    i++;
                    continue;
                }
                // These markers stand alone without a length field, so just their two bytes are
                // skipped.
                if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
                {
                    i += 2;
                    continue;
                }
                if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                    marker != 0xCC)
                {
                    *h = be16_at(p + i + 5);
                    *w = be16_at(p + i + 7);
                    return true;
                }
                // The end of the image or the start of its scan data came before any frame header,
                // so no size can be told.
                if (marker == 0xD9 || marker == 0xDA)
                    return false;
                // The length field counts itself but not the two marker bytes: a length of 16
                // moves on by 18. Each step advances by at least 2, so the walk ends even when the
                // field is 0.
                i += 2 + be16_at(p + i + 2);
            }
            return false;
        default:
            return false;
    }
}

// The checked entry for other callers: null pointers give false. A true result says what the
// header claims, not that the image can be decoded.
bool image_texture_get_declared_size(enum image_type type, const void *data, size_t len,
                                     uint64_t *width, uint64_t *height)
{
    return data && width && height &&
           image_texture_declared_size(type, (const uint8_t *)data, len, width, height);
}

// Decodes into a new pixel block that the image then owns. The shifts come here as alpha, red,
// green, blue, while image_texture_color_convert takes red, green, blue, alpha.
bool image_texture_load_buffer(enum image_type type, const void *data, size_t len,
                               struct texture_image *image, unsigned a_shift, unsigned r_shift,
                               unsigned g_shift, unsigned b_shift)
{
    void *pixels = nullptr;
    unsigned width = 0, height = 0;
    int r = IMAGE_STEP_ERROR;
    const uint8_t *bytes = (const uint8_t *)data;
    uint64_t declared_w = 0, declared_h = 0;
    // Tested before any reader runs, so an oversized picture costs no decoding or memory. A header
    // that gives no size passes, and the reader decides.
    if (bytes && image_texture_declared_size(type, bytes, len, &declared_w, &declared_h) &&
        (declared_w > IMAGE_TEXTURE_MAX_SIDE || declared_h > IMAGE_TEXTURE_MAX_SIDE))
    {
        log_error("[Image]: The picture is %llu x %llu pixels, more than the %u a side that a "
                  "texture can have; "
                  "it is not decoded.\n",
                  (unsigned long long)declared_w, (unsigned long long)declared_h,
                  IMAGE_TEXTURE_MAX_SIDE);
        image->pixels = nullptr;
        return false;
    }
    switch (type)
    {
        case IMAGE_TYPE_PNG:
        {
            vpng_decoder_t *png = vpng_new();
            if (!png)
                return false;
            if (!vpng_set_buffer(png, bytes, len) || !vpng_skip_signature(png))
            {
                vpng_free(png);
                return false;
            }
            // PNG has two phases: all chunks are gone through first, and pixels are decoded only
            // after the set of chunks proves complete.
            while (vpng_iterate_image(png))
            {
            }
            if (!vpng_chunks_complete(png))
            {
                vpng_free(png);
                return false;
            }
            while ((r = vpng_process_image(png, &pixels, len, &width, &height)) == IMAGE_STEP_NEXT)
            {
            }
            // The reader can go before the pixels are used, since the block was handed out through
            // the pointer above.
            vpng_free(png);
            break;
        }
        case IMAGE_TYPE_JPEG:
        {
            vjpeg_t *jpeg = vjpeg_new();
            if (!jpeg)
                return false;
            vjpeg_set_buffer(jpeg, bytes);
            while ((r = vjpeg_process_image(jpeg, &pixels, len, &width, &height)) ==
                   IMAGE_STEP_NEXT)
            {
            }
            vjpeg_free(jpeg);
            break;
        }
        case IMAGE_TYPE_BMP:
        {
            vbmp_t *bmp = vbmp_new();
            if (!bmp)
                return false;
            vbmp_set_buffer(bmp, bytes);
            while ((r = vbmp_process_image(bmp, &pixels, len, &width, &height)) == IMAGE_STEP_NEXT)
            {
            }
            vbmp_free(bmp);
            break;
        }
        case IMAGE_TYPE_TGA:
        {
            vtga_t *tga = vtga_new();
            if (!tga)
                return false;
            vtga_set_buffer(tga, bytes);
            while ((r = vtga_process_image(tga, &pixels, len, &width, &height)) == IMAGE_STEP_NEXT)
            {
            }
            vtga_free(tga);
            break;
        }
        default:
            return false;
    }
    // Both are needed: the reader must have reached its end and delivered a block. Whatever it did
    // deliver is released on failure, and free() accepts null.
    if (r != IMAGE_STEP_END || !pixels)
    {
        free(pixels);
        image->pixels = nullptr;
        return false;
    }
    image->pixels = (uint32_t *)pixels;
    image->width = width;
    image->height = height;
    // The result is ignored because false just says that no reordering was needed.
    image_texture_color_convert(r_shift, g_shift, b_shift, a_shift, image);
    return true;
}

// Loads a picture file into the image. The caller sets supports_rgba beforehand to choose the
// channel order.
bool image_texture_load(struct texture_image *image, const char *path)
{
    enum image_type type = image_texture_get_type(path);
    bool ok = false;
    if (type != IMAGE_TYPE_NONE)
    {
        // Red and blue trade places between the two orders; green at 8 and alpha at 24 are the
        // same in both.
        unsigned r_shift = image->supports_rgba ? 0 : 16;
        unsigned b_shift = image->supports_rgba ? 16 : 0;
        void *handle = nbio_intf->open(path, NBIO_MODE_READ);
        if (handle)
        {
            nbio_intf->start_read(handle);
            while (!nbio_intf->poll(handle))
            {
            }
            size_t len = 0;
            void *data = nbio_intf->get_data(handle, &len);
            // An empty or unmapped file gives null data and counts as a failed load.
            if (data)
                ok = image_texture_load_buffer(type, data, len, image, 24, r_shift, 8, b_shift);
            // Closed after decoding, because the data pointer belongs to the handle and ends with
            // it.
            nbio_intf->close(handle);
        }
    }
    // Brings the image to one known state whichever way the load failed. supports_rgba is cleared
    // too, so it must be set again before another try.
    if (!ok)
    {
        image->pixels = nullptr;
        image->width = 0;
        image->height = 0;
        image->supports_rgba = false;
    }
    return ok;
}
