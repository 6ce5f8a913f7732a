// The text layout of the Direct3D font renderers (d3d_font.h).
#include "4_platform/gfx/backends/d3d_common/d3d_font.h"

#include <cstring>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"

// Opens a glyph back end for a face, decodes a message into code points, measures it and splits it
// into lines that a driver's callback draws. d3d_font_render_msg settles position, scale and
// colours, then passes the text to render_lines, first for an offset shadow and then for the text
// itself. The face is the only state kept between calls, and measuring needs one that
// d3d_font_face_init has opened.
bool d3d_font_face_init(d3d_font_face *face, const char *font_path, float font_size)
{
    if (!font_backend_create_default(&face->backend, &face->backend_data, font_path, font_size))
    {
        log_warn("Couldn't initialize font renderer.\n");
        return false;
    }
    face->atlas = face->backend->get_atlas(face->backend_data);
    return true;
}

void d3d_font_face_free(d3d_font_face *face)
{
    // Clearing both pointers below makes a second call skip the back end's free.
    if (face->backend && face->backend_data && face->backend->free)
        face->backend->free(face->backend_data);
    face->backend = nullptr;
    face->backend_data = nullptr;
}

const font_glyph *d3d_font_face_get_glyph(const d3d_font_face *face, uint32_t code)
{
    if (!face->backend || !face->backend->get_glyph)
        return nullptr;
    return face->backend->get_glyph(face->backend_data, code);
}

bool d3d_font_face_line_metrics(const d3d_font_face *face, font_line_metrics_t *metrics)
{
    // A back end without the function and one that reports failure both give false, and
    // render_lines then draws the text as one line.
    return face->backend && face->backend->get_line_metrics &&
           face->backend->get_line_metrics(face->backend_data, metrics);
}

const font_glyph *d3d_font_glyph(const d3d_font_face *face, uint32_t code)
{
    const font_glyph *g = face->backend->get_glyph(face->backend_data, code);
    // Can still be null when the font lacks '?' too, so the width and layout loops skip such a
    // code point.
    return g ? g : face->backend->get_glyph(face->backend_data, '?');
}

bool d3d_font_next_code(const char **p, const char *end, uint32_t *code)
{
    const char *s = *p;
    if (s >= end)
        return false;
    unsigned char c = (unsigned char)*s;
    // The lead byte gives the sequence length, and each further byte adds six bits: 0xC3 0xA9 has
    // n = 2, starts with 3 and ends as (3 << 6) | 0x29 = 0xE9.
    unsigned n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // *p stays put on a cut sequence, so the callers' loops end here and the remaining bytes are
    // not drawn.
    if ((size_t)(end - s) < n)
        return false;
    uint32_t v = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (unsigned i = 1; i < n; i++)
        v = (v << 6) | ((unsigned char)s[i] & 0x3Fu);
    *p = s + n;
    *code = v;
    return true;
}

int d3d_font_message_width(const d3d_font_face *face, const char *msg, size_t len, float scale)
{
    if (!msg)
        return 0;
    int width = 0;
    const char *p = msg, *end = msg + len;
    uint32_t code;
    while (d3d_font_next_code(&p, end, &code))
        if (const font_glyph *g = d3d_font_glyph(face, code))
            width += g->advance_x;
    // The sum is scaled once and then cut, so it can differ from a pen moved by whole pixels: two
    // advances of 7 at scale 1.5 give 21 here, but 10 + 10 = 20 there.
    return (int)((float)width * scale);
}

uint32_t d3d_font_sprite_color(uint32_t rgba)
{
    // Reverses the byte order: 0xFF8000FF becomes 0xFF0080FF.
    return ((rgba >> 24) & 0xFF) | (((rgba >> 16) & 0xFF) << 8) | (((rgba >> 8) & 0xFF) << 16) |
           ((rgba & 0xFF) << 24);
}

// The message's lines, each a line height below the last (the whole text as one line when the
// face has no line metrics).
static void render_lines(const d3d_font_face *face, const char *msg, float scale, uint32_t rgba,
                         float x, float y, int align, float height, d3d_font_rounding rounding,
                         d3d_font_draw_line_fn draw_line, void *user)
{
    font_line_metrics_t metrics{};
    if (!d3d_font_face_line_metrics(face, &metrics))
    {
        draw_line(user, msg, std::strlen(msg), scale, rgba, x, y, align);
        return;
    }
    float line_step = metrics.height * scale / height;
    // Bounded by the text's length.
    for (int line = 0;; line++)
    {
        const char *delim = std::strchr(msg, '\n');
        // A text that ends in a newline gives a last line of length 0, which still reaches
        // draw_line.
        size_t len = delim ? (size_t)(delim - msg) : std::strlen(msg);
        // Both forms are equal on paper but can differ in the last bits of a float, enough to
        // round a line to another pixel, so they must not be merged.
        float offset = rounding.line_offset_in_one ? (float)line * scale * metrics.height / height
                                                   : (float)line * line_step;
        draw_line(user, msg, len, scale, rgba, x, y - offset, align);
        if (!delim)
            break;
        msg = delim + 1;
    }
}

void d3d_font_render_msg(const d3d_font_face *face, const char *msg, const font_params *params,
                         float width, float height, d3d_font_rounding rounding,
                         d3d_font_draw_line_fn draw_line, void *user)
{
    if (!msg || !*msg)
        return;
    // Without parameters: the on-screen message settings, with a shadow 2 pixels left and down.
    font_params p{};
    if (params)
        p = *params;
    else
    {
        const settings_t *settings = host_settings();
        p.x = settings->floats.video_message_pos_x;
        p.y = settings->floats.video_message_pos_y;
        p.scale = 1.0f;
        p.drop_x = -2;
        p.drop_y = -2;
        p.drop_mod = 0.3f;
        p.drop_alpha = 1.0f;
        p.text_align = TEXT_ALIGN_LEFT;
        uint32_t r = (uint32_t)(settings->floats.video_msg_color_r * 255.0f) & 0xFF;
        uint32_t g = (uint32_t)(settings->floats.video_msg_color_g * 255.0f) & 0xFF;
        uint32_t b = (uint32_t)(settings->floats.video_msg_color_b * 255.0f) & 0xFF;
        p.color = (r << 24) | (g << 16) | (b << 8) | 0xFF;
    }
    const float x = p.x, y = p.y, scale = p.scale;
    const int drop_x = p.drop_x, drop_y = p.drop_y, align = p.text_align;
    const uint32_t color = p.color;
    if (drop_x || drop_y)
    {
        // Cut toward zero: a channel of 255 at drop_mod 0.3 becomes 76.
        uint32_t r = (uint32_t)((float)((color >> 24) & 0xFF) * p.drop_mod);
        uint32_t g = (uint32_t)((float)((color >> 16) & 0xFF) * p.drop_mod);
        uint32_t b = (uint32_t)((float)((color >> 8) & 0xFF) * p.drop_mod);
        uint32_t a = (uint32_t)((float)(color & 0xFF) * p.drop_alpha);
        uint32_t shadow = ((r & 0xFF) << 24) | ((g & 0xFF) << 16) | ((b & 0xFF) << 8) | (a & 0xFF);
        // The drop is in pixels and grows with the text scale; dividing by the viewport size
        // brings it to the 0..1 units of x and y.
        render_lines(face, msg, scale, shadow, x + (float)drop_x * scale / width,
                     y + (float)drop_y * scale / height, align, height, rounding, draw_line, user);
    }
    render_lines(face, msg, scale, color, x, y, align, height, rounding, draw_line, user);
}
