// TGA reader: uncompressed and run-length images, colour-mapped, true-colour and grey.
// The pixel data the header declares must be present; a run-length packet cut short reads as 0.
#include <formats/vtga.h>

#include <cstdlib>
#include <cstring>

// Decodes a TGA image in a single call to ARGB words. vtga_set_buffer stores the data pointer, and
// vtga_process_image takes the length and passes both to vtga_decode. That reads the header and
// colour map through tga_reader, unpacks the pixels at their stored size, puts the rows in
// top-down order, swaps blue and red and widens everything to four bytes. vtga_process_image then
// packs these bytes into words in the same block, which goes to the caller; vtga_free does not
// release it.
struct vtga
{
    const uint8_t *data;
    uint32_t *last_pixels;
};

vtga_t *vtga_new(void)
{
    return (vtga_t *)calloc(1, sizeof(vtga_t));
}

void vtga_free(vtga_t *dec)
{
    free(dec);
}

bool vtga_set_buffer(vtga_t *dec, const void *data)
{
    if (!dec)
        return false;
    // The pointer is kept without a copy, so the data must stay valid until vtga_process_image has
    // run.
    dec->data = (const uint8_t *)data;
    return true;
}

namespace
{
struct tga_reader
{
    const uint8_t *data;
    size_t len;
    size_t pos;

    size_t left() const
    {
        // pos can move past len because u8 counts on after the end; the test keeps the subtraction
        // from wrapping.
        return pos < len ? len - pos : 0;
    }
    uint8_t u8()
    {
        // Past the end it yields 0 instead of failing, so callers that must notice missing data
        // ask left().
        return pos < len ? data[pos++] : (pos++, 0);
    }
    uint16_t u16()
    {
        uint16_t a = u8();
        return (uint16_t)(a | (u8() << 8));
    }
    void skip(size_t n)
    {
        pos = n > left() ? len : pos + n;
    }
};
} // namespace

static uint8_t *vtga_decode(const uint8_t *data, size_t len, unsigned *w_out, unsigned *h_out)
{
    tga_reader in = {data, len, 0};
    unsigned id_len = in.u8();
    bool indexed = in.u8() != 0;
    unsigned type = in.u8();
    unsigned map_first = in.u16();
    unsigned map_len = in.u16();
    unsigned map_bits = in.u8();
    in.skip(4);
    unsigned w = in.u16();
    unsigned h = in.u16();
    unsigned depth = in.u8();
    bool top_down = (in.u8() & 0x20) != 0;
    // The header is 18 bytes long. A shorter input was read as zeros above without harm and is
    // turned away here, before any of the values is used.
    if (len < 18 || !w || !h || (uint64_t)w * h * 4 >= IMAGE_MAX_BYTES)
        return nullptr;
    bool rle = type >= 8;
    // Run-length types are the plain ones plus 8, so type 10 is handled as type 2 with packets.
    unsigned base = rle ? type - 8 : type;
    if (base < 1 || base > 3 || (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return nullptr;
    /* A map entry must fit the four-byte held pixel and give at least one component. */
    if (indexed && (map_bits == 0 || map_bits > 32 || map_bits % 8))
        return nullptr;
    // Bytes per unpacked pixel: for an indexed image the size of a map entry, not that of the
    // index.
    unsigned comp = indexed ? map_bits / 8 : depth / 8;
    size_t pixel_count = (size_t)w * h;
    in.skip(id_len);
    uint8_t *map = nullptr;
    if (indexed)
    {
        in.skip(map_first);
        size_t map_size = (size_t)map_len * comp;
        if (in.left() < map_size)
            return nullptr;
        map = (uint8_t *)malloc(map_size ? map_size : 1);
        if (!map)
            return nullptr;
        memcpy(map, in.data + in.pos, map_size);
        in.pos += map_size;
    }
    /* The pixel data must be able to hold the picture the header declares before a block of
     * that size is taken: every pixel of an uncompressed image (one index byte each when
     * indexed), and for run-length data at least one packet per 128 pixels. */
    uint64_t stored = indexed ? 1 : depth / 8;
    // For 300 run-length pixels of 24 bits this asks for 3 packets of 1 + 3 bytes, 12 in all,
    // since one packet covers at most 128 pixels.
    uint64_t need = rle ? (pixel_count + 127) / 128 * (1 + stored) : pixel_count * stored;
    if (in.left() < need)
    {
        free(map);
        return nullptr;
    }
    uint8_t *img = (uint8_t *)calloc(pixel_count * 4, 1); /* room for the expansion */
    if (!img)
    {
        free(map);
        return nullptr;
    }
    if (!indexed && !rle)
    {
        size_t row = (size_t)w * comp;
        for (unsigned i = 0; i < h; i++)
        {
            if (in.left() < row)
                break;
            unsigned dst = top_down ? i : h - 1 - i;
            memcpy(img + (size_t)dst * row, in.data + in.pos, row);
            in.pos += row;
        }
    }
    else
    {
        uint8_t held[4] = {};
        unsigned run = 0;
        bool repeat = false;
        auto read_pixel = [&]()
        {
            if (indexed)
            {
                unsigned index = in.u8();
                // An index beyond the map falls back to entry 0, which keeps the copy inside the
                // map.
                if (index >= map_len)
                    index = 0;
                memset(held, 0, 4);
                if (map_len)
                    memcpy(held, map + (size_t)index * comp, comp);
            }
            else
                for (unsigned k = 0; k < depth / 8; k++)
                    held[k] = in.u8();
        };
        for (size_t i = 0; i < pixel_count; i++)
        {
            // A repeat packet still running needs no more input, so it is allowed to finish from
            // held even when the data has ended.
            if (in.left() == 0 && (!rle || run == 0 || !repeat))
            {
                /* The data is used up: every further pixel is the one read from zero bytes,
                 * so fill the rest at once. */
                read_pixel();
                for (size_t k = i; k < pixel_count; k++)
                    memcpy(img + k * comp, held, comp);
                break;
            }
            if (rle)
            {
                if (run == 0)
                {
                    uint8_t hd = in.u8();
                    // The low seven bits hold the count less one and the top bit marks a repeat:
                    // 0x84 means one stored pixel used five times, 0x04 five separate pixels.
                    run = (hd & 127u) + 1;
                    repeat = (hd & 128u) != 0;
                    // Both kinds of packet begin with a pixel; for a repeat it stays in held,
                    // while the others read a new one on every further turn.
                    read_pixel();
                }
                else if (!repeat)
                    read_pixel();
                run--;
            }
            else
                read_pixel();
            memcpy(img + i * comp, held, comp);
        }
        free(map);
        // Rows stored bottom-up are swapped in pairs from the outside in. With 5 rows, 0 and 4
        // then 1 and 3 change places, and row 2 is skipped as its own partner.
        if (!top_down)
        {
            size_t row = (size_t)w * comp;
            uint8_t *tmp = (uint8_t *)malloc(row);
            if (!tmp)
            {
                free(img);
                return nullptr;
            }
            for (unsigned j = 0; 2 * j < h; j++)
            {
                unsigned k = h - 1 - j;
                if (k == j)
                    continue;
                memcpy(tmp, img + (size_t)j * row, row);
                memcpy(img + (size_t)j * row, img + (size_t)k * row, row);
                memcpy(img + (size_t)k * row, tmp, row);
            }
            free(tmp);
        }
    }
    // Three- and four-byte pixels are stored as blue, green, red; exchanging the first and third
    // byte gives the order that the packing into words expects.
    if (comp >= 3)
        for (size_t i = 0; i < pixel_count; i++)
        {
            uint8_t t = img[i * comp];
            img[i * comp] = img[i * comp + 2];
            img[i * comp + 2] = t;
        }
    /* Expand in place from the end so nothing is overwritten before it is read. */
    if (comp < 4)
        for (size_t i = pixel_count; i-- > 0;)
        {
            const uint8_t *s = img + i * comp;
            // The components pass through locals because source and target can overlap: with three
            // bytes per pixel, pixel 1 is read from bytes 3 to 5 and written to 4 to 7.
            uint8_t r, g, b, a;
            if (comp == 1)
                r = g = b = s[0], a = 255;
            else if (comp == 2)
                r = g = b = s[0], a = s[1];
            else
                r = s[0], g = s[1], b = s[2], a = 255;
            uint8_t *d = img + i * 4;
            d[0] = r;
            d[1] = g;
            d[2] = b;
            d[3] = a;
        }
    *w_out = w;
    *h_out = h;
    return img;
}

int vtga_process_image(vtga_t *dec, void **pixels, size_t len, unsigned *width, unsigned *height)
{
    if (!dec || !dec->data)
        return IMAGE_STEP_ERROR;
    unsigned w = 0, h = 0;
    uint8_t *rgba = vtga_decode(dec->data, len, &w, &h);
    if (!rgba)
        return IMAGE_STEP_ERROR;
    // The words share memory with the bytes. This works in place because all four bytes of a pixel
    // are read before its word is stored over them.
    uint32_t *words = (uint32_t *)rgba;
    for (size_t i = 0; i < (size_t)w * h; i++)
    {
        const uint8_t *p = rgba + i * 4;
        words[i] = ((uint32_t)p[3] << 24) | ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
    }
    dec->last_pixels = words;
    *pixels = words;
    *width = w;
    *height = h;
    return IMAGE_STEP_END;
}
