// The text layout both Direct3D font renderers ("d3d11font", "d3d12font") share: the font face
// (its glyph back end and atlas), the UTF-8 walk, the width of a text, the placement of one line's
// glyphs as sprites, and the message as a whole (its lines, its drop shadow and its colours). Each
// driver keeps its atlas texture, its sprite buffer and its draw.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/fonts/font_driver.h"

struct d3d_font_face
{
    const font_backend_t *backend;
    void *backend_data;
    font_atlas *atlas;
};

// Opens the default glyph back end on the font (a warning in the log when it cannot).
bool d3d_font_face_init(d3d_font_face *face, const char *font_path, float font_size);
void d3d_font_face_free(d3d_font_face *face);
// A driver's new font record (zeroed, its d3d set, its face open, its texture's size the atlas's),
// or null when it cannot be made or the face cannot be opened; the record is freed with
// std::free.
template <typename Font, typename Driver>
Font *d3d_font_new(Driver *d3d, const char *font_path, float font_size)
{
    Font *font = (Font *)std::calloc(1, sizeof(Font));
    if (!font)
        return nullptr;
    font->d3d = d3d;
    if (!d3d_font_face_init(&font->face, font_path, font_size))
    {
        std::free(font);
        return nullptr;
    }
    font->texture.desc.Width = font->face.atlas->width;
    font->texture.desc.Height = font->face.atlas->height;
    return font;
}
// The back end's glyph of the code point, or null.
const font_glyph *d3d_font_face_get_glyph(const d3d_font_face *face, uint32_t code);
bool d3d_font_face_line_metrics(const d3d_font_face *face, font_line_metrics_t *metrics);

// The glyph drawn for a code point: its own, else the '?' glyph, else none.
const font_glyph *d3d_font_glyph(const d3d_font_face *face, uint32_t code);
// The next code point of the UTF-8 text [*p, end), advancing *p; false at its end or at a
// sequence cut short.
bool d3d_font_next_code(const char **p, const char *end, uint32_t *code);
int d3d_font_message_width(const d3d_font_face *face, const char *msg, size_t len, float scale);

// Where the two renderers' arithmetic has always parted; each keeps its own, so that its text
// lands on the pixels it always did.
struct d3d_font_rounding
{
    // The pen moves by the scaled advance cut to whole pixels (toward zero), not by the advance as
    // it is (d3d12).
    bool whole_pixel_pen;
    // Line n is placed n * scale * line height / viewport height below the first, multiplied out
    // left to right, not n times the one line step line height * scale / viewport height (d3d12).
    bool line_offset_in_one;
};

// One glyph's sprite: position and size in 0..1 of the viewport from its top left, and the
// glyph's rectangle in 0..1 of the atlas.
struct d3d_font_quad
{
    float pos[4];
    float coords[4];
};

// Lays out the line [msg, msg + len) at (pos_x, pos_y) (0..1, y up) in a viewport of width x
// height pixels, aligned as TEXT_ALIGN_*: emit(quad) for each glyph drawn, in order. The number
// of glyphs, at most len.
template <typename Emit>
unsigned d3d_font_layout_line(const d3d_font_face *face, const char *msg, size_t len, float scale,
                              float pos_x, float pos_y, int align, float width, float height,
                              d3d_font_rounding rounding, Emit emit)
{
    int x = (int)std::roundf(pos_x * width), y = (int)std::roundf((1.0f - pos_y) * height);
    if (align == TEXT_ALIGN_RIGHT)
        x -= d3d_font_message_width(face, msg, len, scale);
    else if (align == TEXT_ALIGN_CENTER)
        x += d3d_font_message_width(face, msg, len, scale) / -2;
    float fx = (float)x, fy = (float)y;
    float aw = (float)face->atlas->width, ah = (float)face->atlas->height;
    unsigned count = 0;
    const char *p = msg, *end = msg + len;
    uint32_t code;
    while (d3d_font_next_code(&p, end, &code))
    {
        const font_glyph *g = d3d_font_glyph(face, code);
        if (!g)
            continue;
        d3d_font_quad q;
        q.pos[0] = (fx + (float)g->draw_offset_x * scale) / width;
        q.pos[1] = (fy + (float)g->draw_offset_y * scale) / height;
        q.pos[2] = (float)g->width * scale / width;
        q.pos[3] = (float)g->height * scale / height;
        q.coords[0] = (float)g->atlas_offset_x / aw;
        q.coords[1] = (float)g->atlas_offset_y / ah;
        q.coords[2] = (float)g->width / aw;
        q.coords[3] = (float)g->height / ah;
        emit(q);
        count++;
        float step_x = (float)g->advance_x * scale, step_y = (float)g->advance_y * scale;
        if (rounding.whole_pixel_pen)
        {
            step_x = (float)(int)step_x;
            step_y = (float)(int)step_y;
        }
        fx += step_x;
        fy += step_y;
    }
    return count;
}

// Writes a glyph's sprite of one colour into a driver's sprite record (its pos, coords and four
// colours; the driver sets the rest).
template <typename Sprite>
void d3d_font_sprite_fill(Sprite *sprite, const d3d_font_quad &quad, uint32_t sprite_color)
{
    std::memcpy(sprite->pos, quad.pos, sizeof(sprite->pos));
    std::memcpy(sprite->coords, quad.coords, sizeof(sprite->coords));
    for (auto &c : sprite->colors)
        c = sprite_color;
}

// A colour word of the font parameters (R in the top byte) as the sprites take it (R lowest).
uint32_t d3d_font_sprite_color(uint32_t rgba);

// Draws one line of a message: its text, scale, colour word (R in the top byte), position (0..1,
// y up) and alignment.
typedef void (*d3d_font_draw_line_fn)(void *user, const char *line, size_t len, float scale,
                                      uint32_t rgba, float x, float y, int align);

// Draws the message as both renderers do: with the parameters (or, without them, the on-screen
// message settings and their shadow), the shadow first when it is offset, then the text, each line
// by line when the face has line metrics, the lines a line height apart in a viewport of width x
// height pixels.
void d3d_font_render_msg(const d3d_font_face *face, const char *msg, const font_params *params,
                         float width, float height, d3d_font_rounding rounding,
                         d3d_font_draw_line_fn draw_line, void *user);
