// The "stb-unicode" glyph renderer: TrueType glyphs rasterised on demand into a fixed atlas of 256
// cells, each new code point taking the least recently used cell.
#include "4_platform/gfx/fonts/font_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <log/log.h>
#include <streams/file_stream.h>
#include <winrt/storage/vfs_uwp.h>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
// A damaged outline must not end the program: the rasteriser's own checks are left out, as in
// an optimised build.
#define STBTT_assert(x) ((void)0)
#include <stb/stb_truetype.h>

namespace
{

// One atlas cell and the code point drawn in it. The slot's position in slots fixes its cell for
// good, while next chains it to other slots whose code points share the same low byte.
struct glyph_slot
{
    glyph_slot *next;
    font_glyph glyph;
    uint32_t charcode;
    unsigned last_used;
};

// Must stay plain data: stb_init allocates it with calloc and stb_free releases it with free, so
// no constructor or destructor runs.
struct stb_unicode_font
{
    // Owned by this struct and kept until stb_free, because stb_truetype reads outlines and
    // metrics straight from this buffer on each new glyph.
    uint8_t *font_data;
    stbtt_fontinfo info;
    int max_glyph_size;
    float scale_factor;
    float line_height;
    float ascender;
    float descender;
    font_atlas atlas;
    glyph_slot slots[256];
    // Chain heads indexed by the low byte of the code point: 0x41 and 0x141 both land in bucket
    // 0x41.
    glyph_slot *uc_map[256];
    unsigned usage_counter;
};

// Font files store numbers big-endian, so the bytes 0x01 0x02 give 258 on any host.
uint16_t be16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}

uint32_t be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// The glyph rasteriser trusts every offset in the file, so a cut or damaged file is refused here:
// the table directory and every table lie inside the file, and every glyph's outline inside the
// glyph table.
bool font_tables_in_bounds(const uint8_t *data, int64_t len, int offset)
{
    if (offset < 0 || (int64_t)offset + 12 > len)
        return false;
    const uint8_t *dir = data + offset;
    uint32_t tables = be16(dir + 4);
    // Twelve header bytes plus 16 for each table record: two tables at offset 0 need 44 bytes.
    if ((int64_t)offset + 12 + (int64_t)tables * 16 > len)
        return false;
    // A position left at -1 means the table is absent or too short for the fields read from it
    // further down.
    int64_t glyf_len = -1, loca_off = -1, loca_len = 0, maxp_off = -1, head_off = -1;
    int64_t hhea_off = -1, hmtx_len = 0;
    for (uint32_t i = 0; i < tables; i++)
    {
        const uint8_t *rec = dir + 12 + i * 16;
        int64_t at = be32(rec + 8), size = be32(rec + 12);
        if (at + size > len)
            return false;
        if (!std::memcmp(rec, "glyf", 4))
            glyf_len = size;
        else if (!std::memcmp(rec, "loca", 4))
            loca_off = at, loca_len = size;
        else if (!std::memcmp(rec, "maxp", 4) && size >= 6)
            maxp_off = at;
        else if (!std::memcmp(rec, "head", 4) && size >= 54)
            head_off = at;
        else if (!std::memcmp(rec, "hhea", 4) && size >= 36)
            hhea_off = at;
        else if (!std::memcmp(rec, "hmtx", 4))
            hmtx_len = size;
    }
    // Each glyph's advance: the long metrics, then one side bearing for every further glyph.
    if (hhea_off >= 0 && maxp_off >= 0)
    {
        // With 3 long metrics and 5 glyphs, hmtx needs 3 * 4 + 2 * 2 = 16 bytes.
        int64_t metrics = be16(data + hhea_off + 34), glyphs = be16(data + maxp_off + 4);
        if (metrics == 0 || metrics * 4 + std::max<int64_t>(glyphs - metrics, 0) * 2 > hmtx_len)
            return false;
    }
    if (glyf_len < 0)
        return true; // outlines of another kind: no glyph table to check
    if (loca_off < 0 || maxp_off < 0 || head_off < 0)
        return false;
    uint32_t glyphs = be16(data + maxp_off + 4);
    bool long_offsets = be16(data + head_off + 50) != 0;
    int64_t entry = long_offsets ? 4 : 2;
    // The table has one entry more than there are glyphs, since an outline runs from its own entry
    // to the next one. The loop below therefore includes g == glyphs.
    if (((int64_t)glyphs + 1) * entry > loca_len)
        return false;
    for (uint32_t g = 0; g <= glyphs; g++)
    {
        const uint8_t *e = data + loca_off + g * entry;
        // Short entries hold half the byte offset, so a stored 300 means byte 600.
        int64_t at = long_offsets ? (int64_t)be32(e) : (int64_t)be16(e) * 2;
        if (at > glyf_len)
            return false;
    }
    return true;
}

// The character map the rasteriser chose (at index_map) is read as the file says, so its counts
// and the offsets it follows must stay inside the file.
bool char_map_in_bounds(const uint8_t *data, int64_t len, int64_t index_map)
{
    if (index_map <= 0 || index_map + 14 > len)
        return false;
    const uint8_t *m = data + index_map;
    switch (be16(m))
    {
        case 0:
            return index_map + 6 + 256 <= len;
        case 6:
            return index_map + 10 + (int64_t)be16(m + 8) * 2 <= len;
        case 12:
        case 13:
            return index_map + 16 <= len && index_map + 16 + (int64_t)be32(m + 12) * 12 <= len;
        case 4:
        {
            // These header fields hold doubled values, hence the shifts. With 3 segments, range is
            // 2 and shift is 1, so 1 + 2 * 2 + 1 = 6 items are checked instead of 3.
            int64_t segs = be16(m + 6) >> 1, range = be16(m + 8) >> 1, shift = be16(m + 12) >> 1;
            // The search may step past the segment count by what the header's search fields allow.
            int64_t items = std::max(segs, shift + 2 * range + 1);
            int64_t ends = index_map + 14, starts = ends + segs * 2 + 2,
                    offsets = ends + segs * 6 + 2;
            if (ends + items * 2 + 2 > len || offsets + items * 2 > len)
                return false;
            for (int64_t i = 0; i < items; i++)
            {
                int64_t start = be16(data + starts + i * 2), last = be16(data + ends + i * 2);
                int64_t range_offset = be16(data + offsets + i * 2);
                // A zero range offset means the glyph comes from the delta alone. Any other value
                // counts from the position of its own entry, so the last code of the segment gives
                // the furthest read.
                if (range_offset && last >= start &&
                    offsets + i * 2 + range_offset + (last - start) * 2 + 2 > len)
                    return false;
            }
            return true;
        }
        default:
            return false; // a mapping the rasteriser cannot read
    }
}

// Compares ages rather than raw stamps, so the order survives a wrap of the unsigned counter: at
// counter 5, a stamp of 0xFFFFFFFE has age 7. On a tie the lower index wins.
glyph_slot *find_oldest(stb_unicode_font *f)
{
    glyph_slot *oldest = &f->slots[0];
    for (int i = 1; i < 256; i++)
        if ((f->usage_counter - f->slots[i].last_used) > (f->usage_counter - oldest->last_used))
            oldest = &f->slots[i];
    return oldest;
}

// Finds the chain through the slot's current charcode, so it has to run before that field is
// overwritten. A slot that is not in the chain only gets its next pointer cleared.
void unlink_slot(stb_unicode_font *f, glyph_slot *slot)
{
    glyph_slot **link = &f->uc_map[slot->charcode & 0xFF];
    while (*link)
    {
        if (*link == slot)
        {
            *link = slot->next;
            break;
        }
        link = &(*link)->next;
    }
    slot->next = nullptr;
}

// Draws the code point into the slot's own cell and fills in its metrics. It does not touch the
// hash chains or the usage stamp; the callers keep those.
void render_glyph(stb_unicode_font *f, glyph_slot *slot, uint32_t code)
{
    int index = (int)(slot - f->slots);
    int m = f->max_glyph_size;
    // Cells lie 16 to a row with one spare pixel between them. For index 37 and m = 16 the cell
    // starts at x = 5 * 17 = 85 and y = 2 * 17 = 34.
    int cell_x = (index % 16) * (m + 1);
    int cell_y = (index / 16) * (m + 1);
    // A code point the font lacks gives index 0, the font's missing-glyph shape, so it still takes
    // up a slot like any other.
    int glyph_index = stbtt_FindGlyphIndex(&f->info, (int)code);
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&f->info, glyph_index, &advance, &lsb);
    font_glyph *g = &slot->glyph;
    g->width = m;
    g->height = m;
    g->atlas_offset_x = cell_x;
    g->atlas_offset_y = cell_y;
    g->advance_x = (int)lroundf((float)advance * f->scale_factor);
    g->advance_y = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!stbtt_IsGlyphEmpty(&f->info, glyph_index) &&
        stbtt_GetGlyphBox(&f->info, glyph_index, &x0, &y0, &x1, &y1))
    {
        // The cell is cleared first so that no ink of the evicted glyph stays.
        for (int y = 0; y < m; y++)
            std::memset(f->atlas.buffer + (size_t)(cell_y + y) * f->atlas.width + cell_x, 0,
                        (size_t)m);
        // The outline is drawn from the cell's top left corner and cut at m by m pixels, so its
        // place relative to the pen is carried by the draw offsets instead.
        stbtt_MakeGlyphBitmap(&f->info, f->atlas.buffer + (size_t)cell_y * f->atlas.width + cell_x,
                              m, m, (int)f->atlas.width, f->scale_factor, f->scale_factor,
                              glyph_index);
        g->draw_offset_x = (int)((float)x0 * f->scale_factor);
        // Font units grow upwards and the atlas downwards, hence the sign change. With y1 = 1450
        // and a scale of 0.01, top is -14.5 and the offset becomes -15.
        float top = -(float)y1 * f->scale_factor;
        g->draw_offset_y = (int)(top < 0 ? std::floor(top) : std::ceil(top));
    }
    else
    {
        for (int y = 0; y < m; y++)
            std::memset(f->atlas.buffer + (size_t)(cell_y + y) * f->atlas.width + cell_x, 0,
                        (size_t)m);
        g->draw_offset_x = 0;
        g->draw_offset_y = 0;
    }
    f->atlas.dirty = true;
}

// A hit only renews the usage stamp; a miss evicts the oldest slot and redraws its cell. The
// returned pointer refers to the slot itself, so its contents change once that slot is reused for
// another code point.
const font_glyph *stb_get_glyph(void *handle, uint32_t code)
{
    stb_unicode_font *f = (stb_unicode_font *)handle;
    if (!f)
        return nullptr;
    for (glyph_slot *s = f->uc_map[code & 0xFF]; s; s = s->next)
        if (s->charcode == code)
        {
            s->last_used = f->usage_counter++;
            return &s->glyph;
        }
    glyph_slot *slot = find_oldest(f);
    // The old entry leaves its chain first, while charcode still names the old bucket.
    unlink_slot(f, slot);
    slot->charcode = code;
    slot->next = f->uc_map[code & 0xFF];
    f->uc_map[code & 0xFF] = slot;
    render_glyph(f, slot, code);
    slot->last_used = f->usage_counter++;
    return &slot->glyph;
}

// Also used on the failure paths of stb_init: calloc left the buffers null, and free accepts null.
void stb_free(void *handle)
{
    stb_unicode_font *f = (stb_unicode_font *)handle;
    if (!f)
        return;
    std::free(f->atlas.buffer);
    std::free(f->font_data);
    std::free(f);
}

void *stb_init(const char *font_path, float font_size)
{
    if (font_size < 1.0f || !font_path || !*font_path)
        return nullptr;
    if (!(vfs_uwp_stat(font_path, nullptr) & 1))
        return nullptr;
    void *buf = nullptr;
    int64_t len = 0;
    // Twelve bytes are the size of the table directory's header.
    if (!filestream_read_file(font_path, &buf, &len) || !buf || len < 12)
    {
        std::free(buf);
        return nullptr;
    }
    stb_unicode_font *f = (stb_unicode_font *)std::calloc(1, sizeof(*f));
    if (!f)
    {
        std::free(buf);
        return nullptr;
    }
    // From here on f owns the file data, so later failures call stb_free and no longer free buf
    // directly.
    f->font_data = (uint8_t *)buf;
    int offset = stbtt_GetFontOffsetForIndex(f->font_data, 0);
    // The order matters: the tables are checked before stbtt_InitFont parses them, and index_map,
    // head and hhea are only known once it has run.
    if (offset < 0 || !font_tables_in_bounds(f->font_data, len, offset) ||
        !stbtt_InitFont(&f->info, f->font_data, offset) ||
        !char_map_in_bounds(f->font_data, len, f->info.index_map) || f->info.head <= 0 ||
        f->info.hhea <= 0 || (int64_t)f->info.head + 20 > len || (int64_t)f->info.hhea + 10 > len)
    {
        stb_free(f);
        return nullptr;
    }
    const uint8_t *head = f->font_data + f->info.head;
    const uint8_t *hhea = f->font_data + f->info.hhea;
    unsigned units_per_em = be16(head + 18);
    // These fields are signed 16-bit values; without the cast a descent of -480 would read as
    // 65056.
    int ascent = (int16_t)be16(hhea + 4);
    int descent = (int16_t)be16(hhea + 6);
    int line_gap = (int16_t)be16(hhea + 8);
    if (units_per_em == 0)
    {
        stb_free(f);
        return nullptr;
    }
    f->scale_factor = font_size / (float)units_per_em;
    // At size 32 with 2048 units per em the scale is 0.015625. A descent of -480 then gives a
    // descender of 7.5 + 0.5 = 8, stored as a positive distance.
    f->line_height = (float)(ascent - descent + line_gap) * f->scale_factor + 0.5f;
    f->ascender = (float)ascent * f->scale_factor + 0.5f;
    f->descender = (float)-descent * f->scale_factor + 0.5f;
    f->max_glyph_size = (int)font_size;
    // Sixteen cells of size plus one along each side: size 32 gives a 528 by 528 atlas.
    f->atlas.width = f->atlas.height = (unsigned)(f->max_glyph_size + 1) * 16;
    f->atlas.buffer = (uint8_t *)std::calloc((size_t)f->atlas.width * f->atlas.height, 1);
    if (!f->atlas.buffer)
    {
        stb_free(f);
        return nullptr;
    }
    for (int i = 0; i < 256; i++)
    {
        f->slots[i].charcode = (uint32_t)i;
        f->slots[i].last_used = 0;
        f->slots[i].next = nullptr;
        f->uc_map[i] = nullptr;
    }
    // Every cell starts free (never used); the first 256 code points fill them in order.
    for (uint32_t c = 0; c < 256; c++)
    {
        glyph_slot *slot = &f->slots[c];
        slot->charcode = c;
        slot->next = f->uc_map[c];
        f->uc_map[c] = slot;
        render_glyph(f, slot, c);
        slot->last_used = f->usage_counter++;
    }
    // Looking up letters and digits again makes their stamps the newest, so control characters and
    // punctuation are evicted before them. The first eviction takes slot 0.
    for (uint32_t c = 0; c < 256; c++)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            stb_get_glyph(f, c);
    return f;
}

font_atlas *stb_get_atlas(void *handle)
{
    return handle ? &((stb_unicode_font *)handle)->atlas : nullptr;
}

const char *stb_get_default_font(void)
{
    // No system font paths are known on this platform.
    return nullptr;
}

bool stb_get_line_metrics(void *handle, font_line_metrics_t *metrics)
{
    stb_unicode_font *f = (stb_unicode_font *)handle;
    if (!f || !metrics)
        return false;
    metrics->height = f->line_height;
    metrics->ascender = f->ascender;
    metrics->descender = f->descender;
    return true;
}

} // namespace

// The entries are positional and must follow the field order of font_backend_t.
const font_backend_t stb_unicode_font_renderer = {
    stb_init,      stb_get_atlas,       stb_get_glyph, stb_free, stb_get_default_font,
    "stb-unicode", stb_get_line_metrics};
