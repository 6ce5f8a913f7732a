// bitgui's ground floor: the 16-bit pixel packers, the frame buffer and its geometry, rectangle,
// pattern and border primitives, the bitmap fonts with the text and symbol blitters, and the
// hand-over of the finished frame to the video driver.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/drivers/bitgui/bitgui.h"

// ---- Pixel packers ---------------------------------------------------------------------------

static inline unsigned comp(uint32_t c, unsigned shift)
{
    return (c >> shift) & 0xFF;
}

// Colour scaled by its alpha, for layouts without an alpha channel.
static inline void premultiply(unsigned &r, unsigned &g, unsigned &b, unsigned a)
{
    // An opaque colour passes through untouched. Otherwise the 0.5 added below rounds to the
    // nearest step: a channel of 255 at alpha 128 becomes 128.
    if (a >= 255)
        return;
    float f = (float)a / 255.0f;
    r = (unsigned)((float)r * f + 0.5f);
    g = (unsigned)((float)g * f + 0.5f);
    b = (unsigned)((float)b * f + 0.5f);
}

// Bit 15 is set whatever the alpha, with five bits each of blue, green and red below it, so opaque
// red 0xFFFF0000 packs to 0x801F. Alpha survives only as the darkening done by premultiply.
static uint16_t pack_ps2(uint32_t c)
{
    unsigned a = comp(c, 24), r = comp(c, 16), g = comp(c, 8), b = comp(c, 0);
    premultiply(r, g, b, a);
    return (uint16_t)(0x8000u | ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3));
}

// Bit 15 stays clear, then come three bits of alpha and four each of red, green and blue.
static uint16_t pack_gx(uint32_t c)
{
    unsigned a = comp(c, 24), r = comp(c, 16), g = comp(c, 8), b = comp(c, 0);
    unsigned a3 = a >> 5;
    // Three alpha bits are coarser than four, so the colour is scaled by the ratio of the two
    // roundings. Alpha 144 gives (9/15) / (4/7) = 1.05, and a channel of 200 becomes 210. Testing
    // a3 keeps alphas below 32 from dividing by zero.
    if (a < 255 && a3 != 0)
    {
        float f = ((float)(a >> 4) / 15.0f) / ((float)(a >> 5) / 7.0f);
        auto scale = [f](unsigned v)
        {
            unsigned s = (unsigned)((float)v * f + 0.5f);
            // The factor can exceed one (alpha 48 gives 1.4), so a bright channel has to be capped
            // before it spills into its neighbour's bits.
            return s > 255 ? 255u : s;
        };
        r = scale(r);
        g = scale(g);
        b = scale(b);
    }
    return (uint16_t)((a3 << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
}

// Alpha on top, then blue, green and red: 0xFF336699 becomes 0xF963.
static uint16_t pack_psp(uint32_t c)
{
    return (uint16_t)(((comp(c, 24) >> 4) << 12) | ((comp(c, 0) >> 4) << 8) |
                      ((comp(c, 8) >> 4) << 4) | (comp(c, 16) >> 4));
}

// Blue on top, then green, red and alpha: 0xFF336699 becomes 0x963F.
static uint16_t pack_d3d(uint32_t c)
{
    return (uint16_t)(((comp(c, 0) >> 4) << 12) | ((comp(c, 8) >> 4) << 8) |
                      ((comp(c, 16) >> 4) << 4) | (comp(c, 24) >> 4));
}

// Green sits in a six-bit field but is reduced to five bits, so bit 5 of the result is always zero
// and opaque white packs to 0xFFDF.
static uint16_t pack_dingux(uint32_t c)
{
    unsigned a = comp(c, 24), r = comp(c, 16), g = comp(c, 8), b = comp(c, 0);
    premultiply(r, g, b, a);
    return (uint16_t)(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
}

// Red on top, then green, blue and alpha: 0xFF336699 becomes 0x369F. This is also the layout for a
// null, empty or unlisted ident.
static uint16_t pack_rgba4444(uint32_t c)
{
    return (uint16_t)(((comp(c, 16) >> 4) << 12) | ((comp(c, 8) >> 4) << 8) |
                      ((comp(c, 0) >> 4) << 4) | (comp(c, 24) >> 4));
}

// Shared by the whole program and valid before any selection. Colours packed earlier keep their
// old layout, so they have to be packed again after the packer changes.
static bitgui_pack_fn g_pack = pack_rgba4444;

uint16_t bitgui_pack(uint32_t argb)
{
    return g_pack(argb);
}

// Returns whether the chosen layout carries an alpha channel. The match is exact and
// case-sensitive, and a miss counts as a layout with alpha.
bool bitgui_select_pixel_packer_for(const char *ident)
{
    static const struct
    {
        const char *ident;
        bitgui_pack_fn fn;
        bool alpha;
    } table[] = {{"ps2", pack_ps2, false},          {"gx", pack_gx, true},
                 {"psp1", pack_psp, true},          {"d3d10", pack_d3d, true},
                 {"d3d11", pack_d3d, true},         {"d3d12", pack_d3d, true},
                 {"sdl_dingux", pack_dingux, false}};
    if (ident && *ident)
        for (const auto &row : table)
            if (std::strcmp(ident, row.ident) == 0)
            {
                g_pack = row.fn;
                return row.alpha;
            }
    g_pack = pack_rgba4444;
    return true;
}

bool bitgui_select_pixel_packer(void)
{
    return bitgui_select_pixel_packer_for(video_driver_get_ident());
}

// ---- Symbols ---------------------------------------------------------------------------------

// Ten rows of five pixels each, bit 4 the leftmost pixel.
static const uint8_t symbol_rows[BITGUI_SYMBOL_COUNT][10] = {
    {0x00, 0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00, 0x00, 0x00}, // backspace
    {0x00, 0x01, 0x01, 0x01, 0x05, 0x09, 0x1F, 0x08, 0x04, 0x00}, // enter
    {0x00, 0x04, 0x0E, 0x1B, 0x0A, 0x0A, 0x0A, 0x0E, 0x00, 0x00}, // shift up
    {0x00, 0x0E, 0x0A, 0x0A, 0x0A, 0x1B, 0x0E, 0x04, 0x00, 0x00}, // shift down
    {0x00, 0x00, 0x0E, 0x15, 0x1F, 0x15, 0x0E, 0x00, 0x00, 0x00}, // next
    {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}, // text cursor
    {0x00, 0x0A, 0x0A, 0x1F, 0x1F, 0x0E, 0x04, 0x04, 0x00, 0x00}, // charging
    {0x00, 0x06, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x00, 0x00}, // battery 100
    {0x00, 0x06, 0x0F, 0x09, 0x0F, 0x0F, 0x0F, 0x0F, 0x00, 0x00}, // battery 80
    {0x00, 0x06, 0x0F, 0x09, 0x09, 0x0F, 0x0F, 0x0F, 0x00, 0x00}, // battery 60
    {0x00, 0x06, 0x0F, 0x09, 0x09, 0x09, 0x0F, 0x0F, 0x00, 0x00}, // battery 40
    {0x00, 0x06, 0x0F, 0x09, 0x09, 0x09, 0x09, 0x0F, 0x00, 0x00}, // battery 20
    {0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x0C, 0x00}, // check mark
    {0x00, 0x00, 0x00, 0x0F, 0x1F, 0x0F, 0x00, 0x00, 0x00, 0x00}, // switch on, left
    {0x00, 0x00, 0x00, 0x1E, 0x1E, 0x1E, 0x00, 0x00, 0x00, 0x00}, // switch on, centre
    {0x00, 0x0E, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x00, 0x00}, // switch on, right
    {0x00, 0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E, 0x00, 0x00}, // switch off, left
    {0x00, 0x00, 0x00, 0x0F, 0x08, 0x0F, 0x00, 0x00, 0x00, 0x00}, // switch off, centre
    {0x00, 0x00, 0x00, 0x1E, 0x01, 0x1E, 0x00, 0x00, 0x00, 0x00}, // switch off, right
};

// ---- Blitters --------------------------------------------------------------------------------

enum blit_mode
{
    BLIT_ASCII = 0,
    BLIT_EXTENDED,
    BLIT_CJK,
    BLIT_RUS
};

// Blitter mode and shadow flag are global rather than part of bitgui_state_t, so they apply to all
// text and symbols drawn until the next bitgui_select_blitters.
static blit_mode g_blit_mode = BLIT_ASCII;
static bool g_blit_shadow = false;

// The language groups must stay the same as in bitgui_fonts_init: the CJK and RUS modes read
// st->fonts, the other two st->font_regular. Pass the language the fonts were really loaded for,
// since a failed load falls back to language 0 and leaves st->fonts empty.
void bitgui_select_blitters(unsigned font_language, bool shadows, bool extended_ascii)
{
    switch (font_language)
    {
        case 1:
        case 10:
        case 11:
        case 12:
            g_blit_mode = BLIT_CJK;
            break;
        case 9:
            g_blit_mode = BLIT_RUS;
            break;
        default:
            g_blit_mode = extended_ascii ? BLIT_EXTENDED : BLIT_ASCII;
            break;
    }
    g_blit_shadow = shadows;
}

size_t bitgui_utf8_next(const char *s, uint32_t *cp)
{
    const unsigned char c = (unsigned char)s[0];
    // *cp is left unwritten at the terminator, so a caller tests the byte first or presets the
    // variable.
    if (!c)
        return 0;
    if (c < 0x80)
    {
        *cp = c;
        return 1;
    }
    unsigned extra;
    uint32_t v;
    // A stray continuation byte or an impossible lead byte uses up one byte, so the walk always
    // moves forward.
    if (c < 0xC0 || c >= 0xF8)
    {
        *cp = 0xFFFD;
        return 1;
    }
    if (c < 0xE0)
    {
        extra = 1;
        v = c & 0x1F;
    }
    else if (c < 0xF0)
    {
        extra = 2;
        v = c & 0x0F;
    }
    else
    {
        extra = 3;
        v = c & 0x07;
    }
    // Each continuation byte adds six bits: C3 A9 starts with v = 3 and ends as (3 << 6) | 0x29 =
    // 0xE9.
    for (unsigned i = 1; i <= extra; i++)
    {
        const unsigned char d = (unsigned char)s[i];
        // The terminator is not a continuation byte, so the walk never passes it.
        if ((d & 0xC0) != 0x80)
        {
            *cp = 0xFFFD;
            // The byte that broke the sequence is not consumed and starts the next code point. E2
            // 82 41 returns 2 here, and the following call still finds the 'A'.
            return i;
        }
        v = (v << 6) | (d & 0x3F);
    }
    *cp = v;
    return extra + 1;
}

void bitgui_upper_text(char *text)
{
    // A capital never takes more bytes than its small letter, so the text is rewritten in place.
    char *out = text;
    for (const char *p = text; *p;)
    {
        uint32_t cp = 0;
        const size_t n = bitgui_utf8_next(p, &cp);
        // The encoder below writes at most two bytes, which reach up to 0x7FF, so capitals
        // delivered by the font's table must stay within that. For U+00FA the capital U+00DA is
        // written as C3 9A.
        const uint32_t capital = bitmap_font_5x10_upper(cp);
        if (capital == cp)
        {
            // The source bytes are copied instead of encoding cp again, so a malformed sequence
            // whose code point comes back unchanged keeps its bytes. Once a capital has been
            // shorter than its small letter, out lags behind p and the two ranges may overlap,
            // hence memmove.
            std::memmove(out, p, n);
            out += n;
        }
        else if (capital < 0x80)
            *out++ = (char)capital;
        else
        {
            *out++ = (char)(0xC0 | (capital >> 6));
            *out++ = (char)(0x80 | (capital & 0x3F));
        }
        p += n;
    }
    *out = '\0';
}

// w is both the clipping limit and the row stride that put uses to find a pixel.
struct blit_target
{
    uint16_t *buf;
    unsigned w;
    unsigned h;
};

// Clips pixel by pixel. A negative coordinate turns into a huge unsigned number and fails the
// comparison, so glyphs may hang over any edge of the buffer.
static inline void put(const blit_target &t, int x, int y, uint16_t c)
{
    if ((unsigned)x < t.w && (unsigned)y < t.h)
        t.buf[(size_t)y * t.w + (unsigned)x] = c;
}

// The cell is scanned row by row, and the shadow lands only to the right and below, on pixels the
// scan has yet to reach. Set pixels of the glyph therefore overwrite the shadow and one pass is
// enough. The shadow spills one column and one row past the cell.
static void draw_cell(const blit_target &t, int x, int y, const bool *cell, unsigned gw,
                      unsigned gh, uint16_t color, uint16_t shadow)
{
    for (unsigned j = 0; j < gh; j++)
        for (unsigned i = 0; i < gw; i++)
        {
            if (!cell[j * gw + i])
                continue;
            int px = x + (int)i, py = y + (int)j;
            put(t, px, py, color);
            if (g_blit_shadow)
            {
                put(t, px + 1, py, shadow);
                put(t, px, py + 1, shadow);
                put(t, px + 1, py + 1, shadow);
            }
        }
}

// A null buf in the result tells the blitters to draw nothing. fb_width becomes the row stride, so
// it is expected to equal the frame buffer's width; a larger value is cut down to that width.
static blit_target target_of(bitgui_state_t *st, unsigned fb_width)
{
    blit_target t{nullptr, 0, 0};
    if (!st || !st->frame_buf.data)
        return t;
    t.buf = st->frame_buf.data;
    t.w = fb_width < st->frame_buf.width ? fb_width : st->frame_buf.width;
    t.h = st->frame_buf.height;
    return t;
}

// The table starts at glyph_min, so the code point is range-checked before it is turned into an
// index. Null means there is nothing to draw.
static const bool *glyph_of(const bitmap_font *font, uint32_t cp)
{
    if (!font || !font->lut || cp < font->glyph_min || cp > font->glyph_max)
        return nullptr;
    return font->lut[cp - font->glyph_min];
}

// The 5 x 10 modes and the 10 x 10 modes differ on a missing glyph: the first still advance for a
// code within the font's range that has no cell, the second skip it without leaving a gap.
void bitgui_blit_text(bitgui_state_t *st, unsigned fb_width, int x, int y, const char *text,
                      uint16_t color, uint16_t shadow)
{
    blit_target t = target_of(st, fb_width);
    if (!t.buf || !text)
        return;
    if (g_blit_mode == BLIT_ASCII || g_blit_mode == BLIT_EXTENDED)
    {
        const bitmap_font *font = st->font_regular;
        if (!font)
            return;
        for (const char *p = text; *p;)
        {
            uint32_t cp;
            if (g_blit_mode == BLIT_ASCII)
            {
                // This mode works on bytes, not on code points. Both bytes of an accented letter
                // are dropped without advancing, so "Menú" is drawn as "Men".
                cp = (unsigned char)*p++;
                if (cp >= 0x80)
                    continue;
            }
            else
            {
                p += bitgui_utf8_next(p, &cp);
                // Folding comes before the range check, so it is the folded code that decides
                // whether the character is drawn or skipped.
                cp = bitmap_font_5x10_fold(cp);
                if (cp > font->glyph_max)
                    continue;
            }
            if (cp != ' ')
            {
                const bool *cell = glyph_of(font, cp);
                if (cell)
                    draw_cell(t, x, y, cell, FONT_WIDTH, FONT_HEIGHT, color, shadow);
            }
            x += FONT_WIDTH + 1;
        }
        return;
    }
    const bitmap_font *eng = st->fonts[BITGUI_FONT_ENG];
    for (const char *p = text; *p;)
    {
        uint32_t cp;
        p += bitgui_utf8_next(p, &cp);
        // The two oe ligatures lie above the Latin-1 range, so they are moved to 156 and 140,
        // their places in Windows-1252, before the lookup.
        if (cp == 0x153)
            cp = 156;
        else if (cp == 0x152)
            cp = 140;
        if (cp == ' ')
        {
            x += FONT_10X10_WIDTH + 1;
            continue;
        }
        const bool *cell = nullptr;
        // The first slot claims all codes up to its glyph_max. A code it covers without having a
        // cell is not looked for in the other fonts.
        if (eng && cp <= eng->glyph_max)
            cell = glyph_of(eng, cp);
        else if (g_blit_mode == BLIT_CJK)
        {
            // The first font with the glyph wins, so a character shared by several of them is
            // drawn from the CHN slot whatever the selected language is.
            const unsigned slots[] = {BITGUI_FONT_CHN, BITGUI_FONT_JPN, BITGUI_FONT_KOR};
            for (unsigned s : slots)
                if ((cell = glyph_of(st->fonts[s], cp)))
                    break;
        }
        else
            cell = glyph_of(st->fonts[BITGUI_FONT_RUS], cp);
        if (!cell)
            continue;
        draw_cell(t, x, y, cell, FONT_10X10_WIDTH, FONT_10X10_HEIGHT, color, shadow);
        x += FONT_10X10_WIDTH + 1;
    }
}

void bitgui_blit_symbol_any(bitgui_state_t *st, unsigned fb_width, int x, int y, unsigned symbol,
                            uint16_t color, uint16_t shadow)
{
    blit_target t = target_of(st, fb_width);
    if (!t.buf || symbol >= BITGUI_SYMBOL_COUNT)
        return;
    // The row bits are unpacked into the bool cell draw_cell expects, with bit 4 going to column
    // 0: a row of 0x08 sets the second pixel from the left. Symbols stay 5 x 10 even next to the
    // 10 x 10 fonts.
    bool cell[50];
    for (unsigned j = 0; j < 10; j++)
        for (unsigned i = 0; i < 5; i++)
            cell[j * 5 + i] = (symbol_rows[symbol][j] >> (4 - i)) & 1;
    draw_cell(t, x, y, cell, 5, 10, color, shadow);
}

// ---- Fonts -----------------------------------------------------------------------------------

void bitgui_fonts_free(bitgui_state_t *st)
{
    if (!st)
        return;
    // The pointers are cleared after freeing, because glyph_of and bitgui_blit_text take a null
    // font to mean that there is nothing to draw.
    bitmap_font_lut_free(st->font_regular);
    st->font_regular = nullptr;
    for (auto &f : st->fonts)
    {
        bitmap_font_lut_free(f);
        f = nullptr;
    }
}

static void fonts_warn(unsigned msg)
{
    osd_msg_push(msg_text_get(msg), 1, 256, false, nullptr, 0, 0);
}

// Loads the given 10 x 10 slots; on any failure frees them all.
static bool fonts_load_10x10(bitgui_state_t *st, const unsigned *slots, size_t count)
{
    // Indexed by bitgui_font_slot_t, so its order has to follow that enum.
    static const unsigned slot_language[BITGUI_FONT_LANG_COUNT] = {0, 11, 1, 10, 9};
    bool ok = true;
    for (size_t i = 0; i < count; i++)
    {
        unsigned s = slots[i];
        // The slot's old pointer is overwritten, so the slots must be empty when this is called;
        // bitgui_fonts_free empties them.
        st->fonts[s] = bitmap_font_lut_load_10x10(slot_language[s]);
        ok = ok && st->fonts[s];
    }
    if (!ok)
        for (auto &f : st->fonts)
        {
            bitmap_font_lut_free(f);
            f = nullptr;
        }
    return ok;
}

// Loads either a set of 10 x 10 fonts or the single built-in font and sets the glyph metrics to
// match. When a set fails to load, the language itself is switched to 0 and control drops out of
// the switch to the built-in font. False means no usable font was left. bitgui_framebuffer_init
// needs the strides set here.
bool bitgui_fonts_init(bitgui_state_t *st)
{
    if (!st)
        return false;
    uint32_t *lang = msg_language_get_ptr();
    unsigned language = lang ? *lang : 0;
    // Writes through the shared language pointer, so the whole program changes language and not
    // just the menu.
    auto to_english = [&](unsigned msg)
    {
        fonts_warn(msg);
        if (lang)
            *lang = 0;
    };
    switch (language)
    {
        case 1:
        case 10:
        case 11:
        case 12:
        {
            const unsigned slots[] = {BITGUI_FONT_ENG, BITGUI_FONT_CHN, BITGUI_FONT_JPN,
                                      BITGUI_FONT_KOR};
            if (fonts_load_10x10(st, slots, 4))
            {
                st->font_width = st->font_height = 10;
                st->font_width_stride = st->font_height_stride = 11;
                st->font_language = language;
                return true;
            }
            to_english(313);
            break;
        }
        case 9:
        {
            const unsigned slots[] = {BITGUI_FONT_ENG, BITGUI_FONT_RUS};
            if (fonts_load_10x10(st, slots, 2))
            {
                st->font_width = st->font_height = 10;
                st->font_width_stride = st->font_height_stride = 11;
                st->font_language = language;
                return true;
            }
            to_english(313);
            break;
        }
        case 0:
            break;
        case 16:
        case 17:
        case 20:
        case 21:
            to_english(314);
            break;
        default:
            // The remaining languages up to 22 use the built-in font but need its codes above 127.
            // Extended mode is therefore turned on in the settings, marked for saving, and in the
            // state's own copy.
            if (language > 22)
                to_english(314);
            else
            {
                settings_t *settings = host_settings();
                if (settings)
                {
                    settings->bools.bitgui_extended_ascii = true;
                    settings->modified = true;
                }
                st->extended_ascii_enable = true;
            }
            break;
    }
    st->font_regular = bitmap_font_lut_new_default();
    // Extended text looks up codes up to 255, so a font that ends earlier is rejected like a
    // failed load.
    if (!st->font_regular || st->font_regular->glyph_max < 255)
    {
        bitgui_fonts_free(st);
        return false;
    }
    st->font_width = FONT_WIDTH;
    st->font_height = FONT_HEIGHT;
    // The stride is one pixel more than the glyph, which leaves the gap that the shadow falls
    // into.
    st->font_width_stride = FONT_WIDTH + 1;
    st->font_height_stride = FONT_HEIGHT + 1;
    // The language these fonts were chosen for, so that the lists' refresh loads them again only
    // when it changes.
    st->font_language = lang ? *lang : 0;
    return true;
}

// ---- Buffers and geometry --------------------------------------------------------------------

static void buffer_free(bitgui_buffer_t *b)
{
    std::free(b->data);
    b->data = nullptr;
    b->width = b->height = 0;
}

static bool buffer_alloc(bitgui_buffer_t *b, unsigned w, unsigned h)
{
    // At least one element is requested, because calloc may return null for a size of zero and
    // that would look like a failure. The previous block is not released here, so call buffer_free
    // first. The new pixels are all zero.
    b->data = (uint16_t *)std::calloc(((size_t)w * h != 0) ? (size_t)w * h : 1, sizeof(uint16_t));
    if (!b->data)
        return false;
    b->width = w;
    b->height = h;
    return true;
}

// Gives up the pixel memory and the capacity, while bitgui_thumbnail_clear resets the image that
// was held in it.
static void thumbnail_release(bitgui_thumbnail_t *t)
{
    std::free(t->data);
    t->data = nullptr;
    t->max_width = t->max_height = 0;
    bitgui_thumbnail_clear(t);
}

// Records the capacity only; the size of the image actually held is tracked apart in width and
// height. A capacity of zero is accepted, as a very small text grid can produce one.
static bool thumbnail_alloc(bitgui_thumbnail_t *t, unsigned w, unsigned h)
{
    t->data = (uint16_t *)std::calloc(((size_t)w * h != 0) ? (size_t)w * h : 1, sizeof(uint16_t));
    if (!t->data)
        return false;
    t->max_width = w;
    t->max_height = h;
    return true;
}

void bitgui_buffers_free(bitgui_state_t *st)
{
    buffer_free(&st->frame_buf);
    buffer_free(&st->background_buf);
    buffer_free(&st->upscale_buf);
    thumbnail_release(&st->fs_thumbnail);
    thumbnail_release(&st->thumbnail);
    thumbnail_release(&st->left_thumbnail);
}

// Clears the lowest bit: a height of 192 at 16:9 gives 341, which becomes 340.
static inline unsigned even(unsigned v)
{
    return v & ~1u;
}

// Rebuilds everything that depends on the menu's size: frame buffer, text grid, background and
// thumbnail buffers. The fonts must be chosen first, since the grid is measured in their strides.
// After a false return some of the buffers may be missing, which the drawing functions check for.
bool bitgui_framebuffer_init(bitgui_state_t *st, bool defer_aspect_apply)
{
    settings_t *settings = host_settings();
    if (!st || !settings)
        return false;
    buffer_free(&st->frame_buf);
    buffer_free(&st->background_buf);
    thumbnail_release(&st->fs_thumbnail);
    thumbnail_release(&st->thumbnail);
    thumbnail_release(&st->left_thumbnail);

    unsigned aspect = settings->uints.bitgui_aspect_ratio;
    // The raw setting is stored before the range check, so a later comparison with the setting
    // finds no change even when a value above 8 is laid out as 0.
    st->menu_aspect_ratio = aspect;
    if (aspect > 8)
        aspect = 0;

    video_viewport_t vp{};
    video_driver_get_viewport_info(&vp);
    unsigned vw = vp.full_width, vh = vp.full_height;

    // The height is 240, or the output's own height when that is smaller, but never below 192 at
    // this point: 224 stays 224 and 100 becomes 192.
    unsigned h = 240;
    if (vh < 240)
        h = vh > 192 ? vh : 192;

    // These tables and inv below share one index and must be changed together. Entries 2, 4, 6 and
    // 8 keep the wide buffer of the entry before them but confine the layout to a centred 4:3
    // area, such as 320 within 426 for entry 2.
    static const unsigned fixed_w[9] = {320, 426, 426, 384, 384, 360, 360, 400, 400};
    static const unsigned fixed_lw[9] = {320, 426, 320, 384, 320, 360, 320, 400, 320};
    static const float ratio[9] = {4.0f / 3.0f, 16.0f / 9.0f, 16.0f / 9.0f, 1.6f,       1.6f,
                                   1.5f,        1.5f,         5.0f / 3.0f,  5.0f / 3.0f};
    unsigned w, lw;
    const bool centred = aspect == 2 || aspect == 4 || aspect == 6 || aspect == 8;
    if (h == 240)
    {
        w = fixed_w[aspect];
        lw = fixed_lw[aspect];
    }
    else
    {
        // The same shapes at a reduced height: at 224, entry 2 gets a width of 398 and a layout of
        // 298.
        w = even((unsigned)((float)h * ratio[aspect]));
        lw = centred ? even((unsigned)((float)h * (4.0f / 3.0f))) : w;
    }
    // The limit also keeps the buffer narrower than the line buffer in bitgui_fill_pattern, which
    // draws nothing for anything wider than that.
    if (w > BITGUI_FB_MAX_WIDTH)
        w = BITGUI_FB_MAX_WIDTH;
    if (lw > w)
        lw = w;

    // When the output is narrower than the buffer, the width leads and the height follows from it.
    // An output 300 wide with entry 2 gives 300 x 168; the 4:3 layout would be 224 and is raised
    // to 256. The height may end up below 192 here.
    if (vw < w)
    {
        static const float inv[9] = {0.75f,       0.5625f,     0.5625f, 0.625f, 0.625f,
                                     2.0f / 3.0f, 2.0f / 3.0f, 0.6f,    0.6f};
        w = even(vw);
        if (w < 256)
            w = 256;
        h = (unsigned)((float)w * inv[aspect]);
        if (centred)
        {
            lw = even((unsigned)((float)h * (4.0f / 3.0f)));
            if (lw < 256)
                lw = 256;
        }
        else
            lw = w;
        if (lw > w)
            lw = w;
    }

    if (!buffer_alloc(&st->frame_buf, w, h))
        return false;
    display_set_framebuffer_dims(w, h, (size_t)w * 2);
    st->layout_width = lw;

    // The fallback strides keep the divisions below from dividing by zero when no font has set its
    // own.
    const unsigned gw = st->font_width_stride ? st->font_width_stride : 6;
    const unsigned gh = st->font_height_stride ? st->font_height_stride : 11;
    // With lw 320, h 240 and strides 6 and 11 the grid is 288 / 6 = 48 columns by 188 / 11 = 17
    // rows, with 19 characters for the value. It starts at x 16 and y 26. The origin is taken from
    // the buffer width w, so a narrower layout comes out centred.
    st->term_width = lw > 32 ? (lw - 32) / gw : 0;
    st->term_height = h > 2 * gh + 30 ? (h - 2 * gh - 30) / gh : 0;
    st->value_maxlen = (unsigned)((float)st->term_width * 0.375f + 1.0f);
    st->term_start_x = (w - gw * st->term_width) / 2;
    st->term_start_y = (h - gh * st->term_height) / 2;

    if (!buffer_alloc(&st->background_buf, w, h) || !thumbnail_alloc(&st->fs_thumbnail, w, h))
        return false;
    // Thumbnails get 40 percent of the columns, at most 19, and half the grid's height less two
    // pixels: 48 x 17 cells give 114 x 91 pixels.
    unsigned mw_chars = (unsigned)((float)st->term_width * 0.4f);
    if (mw_chars > 19)
        mw_chars = 19;
    st->thumb_max_width = mw_chars * gw;
    unsigned mh = (unsigned)((float)(st->term_height * gh) * 0.5f);
    st->thumb_max_height = mh > 2 ? mh - 2 : 0;
    if (!thumbnail_alloc(&st->thumbnail, st->thumb_max_width, st->thumb_max_height) ||
        !thumbnail_alloc(&st->left_thumbnail, st->thumb_max_width, st->thumb_max_height))
        return false;

    st->theme_preset_path[0] = '\0';
    // The new buffers hold nothing but zeros, so both the background and the screen are marked as
    // out of date.
    st->bg_modified = true;
    st->force_redraw = true;

    if (settings->uints.bitgui_aspect_ratio_lock != 0 && !st->ignore_resize)
    {
        bitgui_viewport_compute(st);
        bitgui_viewport_apply(st, defer_aspect_apply);
    }
    return true;
}

// ---- Primitives ------------------------------------------------------------------------------

void bitgui_fill_rect(uint16_t *buf, unsigned bw, unsigned bh, unsigned x, unsigned y, unsigned w,
                      unsigned h, uint16_t color)
{
    if (!buf)
        return;
    unsigned x0 = x < bw ? x : bw, y0 = y < bh ? y : bh;
    // Comparing w with the room left, instead of adding first, keeps a huge w from wrapping
    // around. With bw 320, x 300 and w 50 the span ends at 320.
    unsigned x1 = (w > bw - x0) ? bw : x0 + w;
    unsigned y1 = (h > bh - y0) ? bh : y0 + h;
    for (unsigned py = y0; py < y1; py++)
        for (unsigned px = x0; px < x1; px++)
            buf[(size_t)py * bw + px] = color;
}

// Cuts off what lies outside instead of moving the rectangle: x = -5 with w = 20 fills columns 0
// to 14. Returns false when nothing remains to be drawn.
bool bitgui_fill_rect_signed(uint16_t *buf, int bw, int bh, int x, int y, int w, int h,
                             uint16_t color)
{
    auto clamp = [](long v, long hi) { return v < 0 ? 0L : v > hi ? hi : v; };
    long x0 = clamp(x, bw), x1 = clamp((long)x + w, bw);
    long y0 = clamp(y, bh), y1 = clamp((long)y + h, bh);
    if (!buf || x1 <= x0 || y1 <= y0)
        return false;
    for (long py = y0; py < y1; py++)
        for (long px = x0; px < x1; px++)
            buf[py * bw + px] = color;
    return true;
}

// Draws a checkerboard of one-pixel squares, or two-pixel squares when thick. Colours depend on
// the position in the buffer and not in the rectangle, so adjoining or overlapping fills line up
// without a seam.
void bitgui_fill_pattern(uint16_t *buf, unsigned bw, unsigned bh, unsigned x, unsigned y,
                         unsigned w, unsigned h, uint16_t dark, uint16_t light, bool thick)
{
    if (!buf || bw > BITGUI_LINE_BUFFER)
        return;
    unsigned x0 = x < bw ? x : bw, y0 = y < bh ? y : bh;
    unsigned x1 = (w > bw - x0) ? bw : x0 + w;
    unsigned y1 = (h > bh - y0) ? bh : y0 + h;
    if (x0 == x1)
        return;
    if (dark == light)
    {
        bitgui_fill_rect(buf, bw, bh, x0, y0, x1 - x0, y1 - y0, dark);
        return;
    }
    const unsigned k = thick ? 1 : 0;
    // One line per phase of the row bit; the pattern is anchored to the buffer.
    uint16_t lines[2][BITGUI_LINE_BUFFER];
    // Just the columns from x0 to x1 are filled in, and the copy below reads the same range. Phase
    // 0 starts with dark at column 0, phase 1 with light.
    for (unsigned phase = 0; phase < 2; phase++)
        for (unsigned px = x0; px < x1; px++)
            lines[phase][px] = (((px >> k) & 1) == phase) ? dark : light;
    for (unsigned py = y0; py < y1; py++)
        std::memcpy(buf + (size_t)py * bw + x0, lines[(py >> k) & 1] + x0,
                    (x1 - x0) * sizeof(uint16_t));
}

// Four bars, each five pixels thick and five pixels in from the edge. They overlap at the corners,
// where the anchored pattern makes them agree. The shadow runs along the inner left and top sides
// and the outer right and bottom sides, as if lit from the top left.
void bitgui_draw_border(bitgui_state_t *st, uint16_t *buf, unsigned bw, unsigned bh)
{
    if (!st || !buf || bw < 10 || bh < 10)
        return;
    const uint16_t d = st->colors.border_dark, l = st->colors.border_light;
    const bool thick = st->border_thickness;
    bitgui_fill_pattern(buf, bw, bh, 5, 5, bw - 10, 5, d, l, thick);
    bitgui_fill_pattern(buf, bw, bh, 5, bh - 10, bw - 10, 5, d, l, thick);
    bitgui_fill_pattern(buf, bw, bh, 5, 5, 5, bh - 10, d, l, thick);
    bitgui_fill_pattern(buf, bw, bh, bw - 10, 5, 5, bh - 10, d, l, thick);
    if (st->shadow_enable)
    {
        const uint16_t s = st->colors.shadow;
        bitgui_fill_rect(buf, bw, bh, 10, 10, 1, bh - 20, s);
        bitgui_fill_rect(buf, bw, bh, 10, 10, bw - 20, 1, s);
        bitgui_fill_rect(buf, bw, bh, bw - 5, 6, 1, bh - 10, s);
        bitgui_fill_rect(buf, bw, bh, 6, bh - 5, bw - 10, 1, s);
    }
}

void bitgui_background_prepare(bitgui_state_t *st, unsigned width, unsigned height, size_t pitch)
{
    // A wallpaper lives in this same background buffer, so while one is shown the pattern must not
    // be painted over it.
    if (!st || st->wallpaper_shown || !st->background_buf.data)
        return;
    if (width != st->background_buf.width || height != st->background_buf.height ||
        pitch != (size_t)width * 2)
        return;
    bitgui_fill_pattern(st->background_buf.data, width, height, 0, 0, width, height,
                        st->colors.bg_dark, st->colors.bg_light, st->bg_thickness);
    if (st->border_enable)
        bitgui_draw_border(st, st->background_buf.data, width, height);
}

// Starts a frame by overwriting the whole frame buffer, so text and symbols have to be drawn
// afterwards. If the sizes don't match or there is no background, the old pixels stay.
void bitgui_blit_background(bitgui_state_t *st, unsigned width, unsigned height, size_t pitch)
{
    if (!st || !st->frame_buf.data)
        return;
    if (width != st->frame_buf.width || height != st->frame_buf.height ||
        pitch != (size_t)width * 2)
        return;
    const size_t n = (size_t)width * height;
    if (st->screensaver_active)
    {
        for (size_t i = 0; i < n; i++)
            st->frame_buf.data[i] = st->colors.black;
        return;
    }
    if (st->background_buf.data && st->background_buf.width == width &&
        st->background_buf.height == height)
        std::memcpy(st->frame_buf.data, st->background_buf.data, n * sizeof(uint16_t));
}

// ---- Hand-over -------------------------------------------------------------------------------

void bitgui_upscale_factors(unsigned level, unsigned fb_w, unsigned fb_h, unsigned vp_w,
                            unsigned vp_h, unsigned *fx, unsigned *fy)
{
    *fx = *fy = 1;
    // No scaling is done when the viewport is no larger than the frame in both directions; being
    // larger in one is enough to go on. Level 1 then picks each axis separately, one above the
    // whole quotient: 320 x 240 in 1920 x 1080 gives 7 and 5. Higher levels are used directly as
    // the factor on both axes.
    if (level == 0 || !fb_w || !fb_h || (vp_w <= fb_w && vp_h <= fb_h))
        return;
    if (level == 1)
    {
        *fx = vp_w / fb_w + 1;
        *fy = vp_h / fb_h + 1;
    }
    else
        *fx = *fy = level;
}

void bitgui_set_texture(void *data)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    menu_state_t *ms = menu_state_get_ptr();
    settings_t *settings = host_settings();
    // A frame that has not been redrawn since the last hand-over is not sent again.
    if (!st || !st->frame_buf.data || !ms->framebuffer_dirty || !settings)
        return;
    ms->framebuffer_dirty = false;
    const unsigned w = st->frame_buf.width, h = st->frame_buf.height;
    unsigned level = settings->uints.bitgui_internal_upscale_level;
    unsigned fx = 1, fy = 1;
    if (level)
    {
        video_viewport_t vp{};
        video_driver_get_viewport_info(&vp);
        bitgui_upscale_factors(level, w, h, vp.width, vp.height, &fx, &fy);
    }
    const uint16_t *out = st->frame_buf.data;
    unsigned ow = w, oh = h;
    if (fx > 1 || fy > 1)
    {
        const unsigned uw = w * fx, uh = h * fy;
        // The enlarged buffer is kept between frames and replaced only when its size changes.
        if (!st->upscale_buf.data || st->upscale_buf.width != uw || st->upscale_buf.height != uh)
        {
            buffer_free(&st->upscale_buf);
            if (!buffer_alloc(&st->upscale_buf, uw, uh))
            {
                // Out of memory turns the upscaling off in the saved settings, so it is not tried
                // again on each frame. This frame goes out unscaled, because out still points at
                // the frame buffer.
                settings->uints.bitgui_internal_upscale_level = 0;
                settings->modified = true;
            }
        }
        if (st->upscale_buf.data)
        {
            // Source steps in 16.16 fixed point, rounded down so that the index never reaches w or
            // h. Doubling 320 gives a step of 32768, and column 639 reads source column 319.
            // Picking the nearest pixel this way adds no blended colours.
            const uint32_t sx = (uint32_t)(((uint64_t)w << 16) / uw),
                           sy = (uint32_t)(((uint64_t)h << 16) / uh);
            for (unsigned y = 0; y < uh; y++)
            {
                const uint16_t *src = st->frame_buf.data + (size_t)(((uint64_t)y * sy) >> 16) * w;
                uint16_t *dst = st->upscale_buf.data + (size_t)y * uw;
                for (unsigned x = 0; x < uw; x++)
                    dst[x] = src[((uint64_t)x * sx) >> 16];
            }
            out = st->upscale_buf.data;
            ow = uw;
            oh = uh;
        }
    }
    video_driver_set_texture_frame(out, false, ow, oh, 1.0f);
    video_driver_set_texture_enable(true, false);
}
