// Glyph renderers: fill an 8-bit coverage atlas that the API font renderers draw from.
// "stb-unicode" rasterises TrueType glyphs into 256 cells reused least recently used first;
// "bitmap" scales the built-in 5 x 10 font once. Also the bitmap fonts of the pixel menu.
#ifndef GFX_FONT_BACKEND_H
#define GFX_FONT_BACKEND_H

#include <cstdint>

#include "4_platform/gfx/fonts/font_driver.h"

struct font_backend_t
{
    void *(*init)(const char *font_path, float font_size);
    font_atlas *(*get_atlas)(void *handle);
    const font_glyph *(*get_glyph)(void *handle, uint32_t code);
    void (*free)(void *handle);
    const char *(*get_default_font)(void);
    const char *ident;
    bool (*get_line_metrics)(void *handle, font_line_metrics_t *metrics);
};

extern const font_backend_t stb_unicode_font_renderer;
extern const font_backend_t bitmap_font_renderer;

bool font_backend_create_default(const font_backend_t **backend, void **handle,
                                 const char *font_path, float font_size);

// A glyph table: one array of width x height bytes (1 ink, 0 background) per code point.
struct bitmap_font
{
    bool **lut;
    uint16_t glyph_min;
    uint16_t glyph_max;
};

#define FONT_WIDTH 5
#define FONT_HEIGHT 10
#define FONT_10X10_WIDTH 10
#define FONT_10X10_HEIGHT 10

// The built-in 5 x 10 font: BITMAP_FONT_5X10_GLYPHS glyphs of 7 bytes (ASCII, Latin-1 and Latin
// Extended-A and -B by their code points), pixel (x, y) at bit y * 5 + x.
#define BITMAP_FONT_5X10_GLYPHS 0x250
const uint8_t *bitmap_font_5x10(void);
// The code point whose glyph stands for one the table lacks (a Vietnamese letter with two marks
// above is drawn with one of them); any other code point comes back unchanged.
uint32_t bitmap_font_5x10_fold(uint32_t code);
// The capital of a small letter of ASCII, Latin-1 and Latin Extended-A and -B, as Unicode cases
// it, when the table holds that capital; any other code point comes back unchanged (a letter
// without a single capital, such as "ß", or whose capital the table lacks).
uint32_t bitmap_font_5x10_upper(uint32_t code);

bitmap_font *bitmap_font_lut_new_default(void);
// The 10 x 10 font of a language from the pixel menu's font folder, or null.
bitmap_font *bitmap_font_lut_load_10x10(unsigned language);
// The same from a given folder.
bitmap_font *bitmap_font_lut_load_10x10_from(const char *dir, unsigned language);
void bitmap_font_lut_free(bitmap_font *font);

#endif
