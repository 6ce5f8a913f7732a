// The "bitmap" glyph renderer (the built-in 5 x 10 font scaled into its atlas once), the bitmap
// font tables of the pixel menu and the choice of a glyph renderer.
#include "4_platform/gfx/fonts/font_backend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <file/file_path.h>
#include <log/log.h>
#include <streams/chunked_stream.h>

#include "1_base/services/paths.h"

namespace
{

// Draws the packed 5 x 10 font in two forms: a scaled 16 x 16 glyph atlas behind a renderer's
// function table, and per-glyph bool tables, which can also be filled from 10 x 10 font files.
// font_backend_create_default tries the renderers in list order and hands back the first that
// starts. The atlas and its metrics live in one heap block made by bitmap_init, passed around as
// an opaque handle and released by bitmap_free. The bool tables are separate and go back through
// bitmap_font_lut_free.
struct bitmap_renderer
{
    unsigned scale;
    font_atlas atlas;
    font_glyph glyphs[256];
};

// Pixels run row by row, lowest bit first: (3, 2) is bit 2 * 5 + 3 = 13, so bit 5 of byte 1.
// Neither coordinate is range-checked.
bool font_pixel(const uint8_t *glyph, unsigned x, unsigned y)
{
    unsigned bit = y * FONT_WIDTH + x;
    return (glyph[bit / 8] >> (bit % 8)) & 1u;
}

void *bitmap_init(const char *, float font_size)
{
    bitmap_renderer *r = (bitmap_renderer *)std::calloc(1, sizeof(*r));
    if (!r)
        return nullptr;
    // Only whole multiples keep the pixels square: size 24 gives 2.4, so scale 2, while size 4
    // rounds to 0 and is raised to 1.
    int s = (int)roundf(font_size / (float)FONT_HEIGHT);
    r->scale = s < 1 ? 1 : (unsigned)s;
    unsigned scale = r->scale;
    // The extra pixel per cell leaves an empty column and row between neighbours. At scale 2 the
    // cells are 11 x 21 and the atlas 176 x 336.
    r->atlas.width = (FONT_WIDTH * scale + 1) * 16;
    r->atlas.height = (FONT_HEIGHT * scale + 1) * 16;
    r->atlas.buffer = (uint8_t *)std::calloc((size_t)r->atlas.width * r->atlas.height, 1);
    if (!r->atlas.buffer)
    {
        std::free(r);
        return nullptr;
    }
    const uint8_t *font = bitmap_font_5x10();
    for (unsigned c = 0; c < 256; c++)
    {
        unsigned cell_x = (c % 16) * (FONT_WIDTH * scale + 1);
        unsigned cell_y = (c / 16) * (FONT_HEIGHT * scale + 1);
        for (unsigned y = 0; y < FONT_HEIGHT; y++)
            for (unsigned x = 0; x < FONT_WIDTH; x++)
            {
                uint8_t value = font_pixel(font + c * 7, x, y) ? 255 : 0;
                // Each font pixel becomes a scale x scale block. At scale 2, pixel (1, 3) of code
                // 65 (cell origin 11, 84) fills columns 13 and 14 of atlas rows 90 and 91.
                for (unsigned yo = 0; yo < scale; yo++)
                    std::memset(r->atlas.buffer +
                                    (size_t)(cell_y + y * scale + yo) * r->atlas.width + cell_x +
                                    x * scale,
                                value, scale);
            }
        font_glyph *g = &r->glyphs[c];
        g->width = (int)(FONT_WIDTH * scale);
        g->height = (int)(FONT_HEIGHT * scale);
        g->atlas_offset_x = (int)cell_x;
        g->atlas_offset_y = (int)cell_y;
        g->draw_offset_x = 0;
        // Lifts the cell so that its first 8 rows stand above the baseline, matching the ascender
        // in bitmap_get_line_metrics.
        g->draw_offset_y = -8 * (int)scale;
        g->advance_x = (int)((FONT_WIDTH + 1) * scale);
        g->advance_y = 0;
    }
    r->atlas.dirty = true;
    return r;
}

font_atlas *bitmap_get_atlas(void *handle)
{
    // The atlas is embedded in the handle's block, so this pointer dies with bitmap_free, as do
    // those from bitmap_get_glyph.
    return handle ? &((bitmap_renderer *)handle)->atlas : nullptr;
}

const font_glyph *bitmap_get_glyph(void *handle, uint32_t code)
{
    // The atlas holds just the first 256 codes, although the packed font goes further.
    if (!handle || code >= 256)
        return nullptr;
    return &((bitmap_renderer *)handle)->glyphs[code];
}

void bitmap_free(void *handle)
{
    bitmap_renderer *r = (bitmap_renderer *)handle;
    if (!r)
        return;
    std::free(r->atlas.buffer);
    std::free(r);
}

const char *bitmap_get_default_font(void)
{
    // Must not be null, or font_backend_create_default would skip this renderer; bitmap_init
    // ignores the path anyway.
    return "";
}

bool bitmap_get_line_metrics(void *handle, font_line_metrics_t *metrics)
{
    bitmap_renderer *r = (bitmap_renderer *)handle;
    if (!r || !metrics)
        return false;
    // One row more than the 8 + 2 rows of ascender and descender, which leaves a gap between
    // lines.
    metrics->height = (float)((FONT_HEIGHT + 1) * r->scale);
    metrics->ascender = (float)(8 * r->scale);
    metrics->descender = (float)(2 * r->scale);
    return true;
}

// Order is preference, with the bitmap renderer as the fallback; the null entry ends the search
// loop.
const font_backend_t *const font_backends[] = {&stb_unicode_font_renderer, &bitmap_font_renderer,
                                               nullptr};

} // namespace

const font_backend_t bitmap_font_renderer = {
    bitmap_init, bitmap_get_atlas,       bitmap_get_glyph, bitmap_free, bitmap_get_default_font,
    "bitmap",    bitmap_get_line_metrics};

// On success the caller owns the handle, which belongs to the returned backend alone. On failure
// both outputs are null.
bool font_backend_create_default(const font_backend_t **backend, void **handle,
                                 const char *font_path, float font_size)
{
    for (int i = 0; font_backends[i]; i++)
    {
        // Starts again from the caller's path on each pass, so one backend's default font is never
        // offered to the next.
        const char *path = font_path;
        if (!path || !*path)
        {
            path =
                font_backends[i]->get_default_font ? font_backends[i]->get_default_font() : nullptr;
            if (!path)
                continue;
        }
        void *h = font_backends[i]->init(path, font_size);
        if (h)
        {
            log_info("[Font]: Using font rendering backend: %s.\n", font_backends[i]->ident);
            *backend = font_backends[i];
            *handle = h;
            return true;
        }
        log_error("[Font]: Failed to create rendering backend: %s.\n", font_backends[i]->ident);
    }
    *backend = nullptr;
    *handle = nullptr;
    return false;
}

// Bitmap font tables.

static bitmap_font *bitmap_font_alloc(uint16_t min, uint16_t max, unsigned glyph_bytes)
{
    bitmap_font *font = (bitmap_font *)std::calloc(1, sizeof(*font));
    if (!font)
        return nullptr;
    // The range is set before any glyph is allocated because bitmap_font_lut_free works out its
    // loop count from it.
    font->glyph_min = min;
    font->glyph_max = max;
    // Both ends are included, so min must not exceed max; 0xAC00 to 0xD7A3 gives 11172 glyphs.
    size_t count = (size_t)max - min + 1;
    font->lut = (bool **)std::calloc(count, sizeof(bool *));
    if (!font->lut)
    {
        std::free(font);
        return nullptr;
    }
    for (size_t i = 0; i < count; i++)
    {
        font->lut[i] = (bool *)std::calloc(glyph_bytes, sizeof(bool));
        if (!font->lut[i])
        {
            // Entries not reached yet are still null from calloc, and freeing null does nothing,
            // so a half-built font can be released the normal way.
            bitmap_font_lut_free(font);
            return nullptr;
        }
    }
    return font;
}

void bitmap_font_lut_free(bitmap_font *font)
{
    if (!font)
        return;
    if (font->lut)
    {
        size_t count = (size_t)font->glyph_max - font->glyph_min + 1;
        for (size_t i = 0; i < count; i++)
            std::free(font->lut[i]);
        std::free(font->lut);
    }
    std::free(font);
}

bitmap_font *bitmap_font_lut_new_default(void)
{
    // One bool per pixel, indexed y * FONT_WIDTH + x, in place of the packed bits.
    bitmap_font *font = bitmap_font_alloc(0, BITMAP_FONT_5X10_GLYPHS - 1, FONT_WIDTH * FONT_HEIGHT);
    if (!font)
        return nullptr;
    const uint8_t *data = bitmap_font_5x10();
    for (unsigned c = 0; c < BITMAP_FONT_5X10_GLYPHS; c++)
        for (unsigned y = 0; y < FONT_HEIGHT; y++)
            for (unsigned x = 0; x < FONT_WIDTH; x++)
                font->lut[c][y * FONT_WIDTH + x] = font_pixel(data + c * 7, x, y);
    return font;
}

namespace
{

struct font_10x10_file
{
    unsigned language;
    const char *name;
    uint16_t first;
    uint16_t last;
    // Must equal the glyph count times 13 bytes, as 100 pixels take 12.5 bytes: 0x0400 to 0x045F
    // is 96 glyphs, so 1248.
    int64_t size;
};

const font_10x10_file font_10x10_files[] = {
    {0, "bitmap10x10_eng.bin", 0x0000, 0x00FF, 3328},
    {1, "bitmap10x10_jpn.bin", 0x3000, 0x30FF, 3328},
    {9, "bitmap10x10_rus.bin", 0x0400, 0x045F, 1248},
    {10, "bitmap10x10_kor.bin", 0xAC00, 0xD7A3, 145236},
    {11, "bitmap10x10_chn.bin", 0x4E00, 0x9FFF, 272896},
    {12, "bitmap10x10_chn.bin", 0x4E00, 0x9FFF, 272896},
};

} // namespace

bitmap_font *bitmap_font_lut_load_10x10_from(const char *dir, unsigned language)
{
    const font_10x10_file *entry = nullptr;
    for (const font_10x10_file &f : font_10x10_files)
        if (f.language == language)
            entry = &f;
    if (!entry)
    {
        log_warn("[bitmap 10x10] No font file found for specified language: %u\n", language);
        return nullptr;
    }
    char path[4096];
    fill_pathname_join(path, dir ? dir : "", entry->name, sizeof(path));
    void *buf = nullptr;
    int64_t len = 0;
    if (!vzipstream_read_file(path, &buf, &len) || !buf)
    {
        std::free(buf);
        log_warn("[bitmap 10x10] Failed to read font file: %s\n", path);
        return nullptr;
    }
    // The unpacking loop has no bounds check of its own and relies on this exact match to stay
    // inside the buffer.
    if (len != entry->size)
    {
        std::free(buf);
        log_warn("[bitmap 10x10] Font file has invalid size: %s\n", path);
        return nullptr;
    }
    bitmap_font *font =
        bitmap_font_alloc(entry->first, entry->last, FONT_10X10_WIDTH * FONT_10X10_HEIGHT);
    if (!font)
    {
        std::free(buf);
        return nullptr;
    }
    const uint8_t *bytes = (const uint8_t *)buf;
    size_t count = (size_t)entry->last - entry->first + 1;
    for (size_t i = 0; i < count; i++)
    {
        // Tables are indexed from the file's first code, not from zero: 0x0410 in the range
        // starting at 0x0400 is entry 16, at byte 208.
        const uint8_t *glyph = bytes + i * 13;
        for (unsigned bit = 0; bit < FONT_10X10_WIDTH * FONT_10X10_HEIGHT; bit++)
            font->lut[i][bit] = (glyph[bit / 8] >> (bit % 8)) & 1u;
    }
    std::free(buf);
    return font;
}

// Supplies the directory and leaves the rest to bitmap_font_lut_load_10x10_from, including the
// null result for an unknown language or a bad file.
bitmap_font *bitmap_font_lut_load_10x10(unsigned language)
{
    char dir[4096];
    fill_pathname_app_special(dir, sizeof(dir), 15);
    return bitmap_font_lut_load_10x10_from(dir, language);
}
