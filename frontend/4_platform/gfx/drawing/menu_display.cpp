// The menu drawing layer over the back ends' display records.
#include "4_platform/gfx/drawing/menu_display.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <compat/strl.h>
#include <file/file_path.h>
#include <formats/image.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_thread_wrapper.h"

namespace
{

// The display state that display_state_get hands out; the functions taking a state pointer work on
// whatever record they are given.
display_state_t display_st;
// Handle of the one-pixel texture used for plain coloured areas; 0 until
// display_white_texture_init succeeds.
uintptr_t white_texture;
// A negative value means no override, so 0 is a real setting: it switches the DPI part of the
// scale off.
float dpi_override = -1.0f;

// Room for four vertices of two floats, used for both positions and texture coordinates of the
// null record.
const float null_array[8] = {0, 0, 0, 0, 0, 0, 0, 0};
const float *null_get_default_vertices(void)
{
    return null_array;
}
const float *null_get_default_tex_coords(void)
{
    return null_array;
}
// Goes through the general font driver, so text can work even when no display record fits the
// video driver. The handle is written in either case and is null on failure.
bool null_font_init_first(void **font_handle, void *video_data, const char *font_path,
                          float font_size, bool is_threaded)
{
    font_handle_t *font = font_driver_init_first(video_data, font_path, font_size, false,
                                                 is_threaded, FONT_DRIVER_RENDER_DONT_CARE);
    *font_handle = font;
    return font != nullptr;
}

// Searched in this order; the null record takes any video driver.
const display_driver_interface *const display_records[] = {
    &gfx_display_ctx_gl, &gfx_display_ctx_d3d12, &gfx_display_ctx_d3d11, &display_ctx_null};

// Indexed by the numeric value of display_driver_type, so positions matter: 1 is gl, 9 is d3d11
// and 10 is d3d12. Entry 0 is null and must not be compared.
const char *const driver_type_idents[] = {nullptr, "gl",   "gl1",   "glcore", "vulkan", "metal",
                                          "d3d8",  "d3d9", "d3d10", "d3d11",  "d3d12",  "vita2d",
                                          "ctr",   "gx2",  "gdi",   "switch"};

// The last result of display_get_screen_scale, keyed by the frame size, so that the context driver
// is not asked for metrics on each call.
struct screen_scale_cache
{
    unsigned width, height;
    float scale;
    bool valid;
};

} // namespace

// The video driver data handed to fonts and textures (the wrapped driver's with threaded video).
void *video_data_for_display(void)
{
    void *data = video_state_get_ptr()->video_data;
    if (data && video_driver_is_threaded())
    {
        // If the wrapper has no inner data, its own pointer is returned instead of null.
        void *inner = video_thread_get_ptr_data(data);
        if (inner)
            data = inner;
    }
    return data;
}

// The fallback record: its type matches any driver, and its missing draw hooks make the drawing
// functions return early.
const display_driver_interface display_ctx_null = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    null_get_default_vertices,
    null_get_default_tex_coords,
    null_font_init_first,
    GFX_VIDEO_DRIVER_GENERIC,
    "null",
    false,
    nullptr,
    nullptr,
};

display_state_t *display_state_get(void)
{
    return &display_st;
}

void display_set_framebuffer_dims(unsigned width, unsigned height, size_t pitch)
{
    display_st.framebuf_width = width;
    display_st.framebuf_height = height;
    display_st.framebuf_pitch = pitch;
}

// Each output is optional; a null pointer skips that value.
void display_get_framebuffer_dims(unsigned *width, unsigned *height, size_t *pitch)
{
    if (width)
        *width = display_st.framebuf_width;
    if (height)
        *height = display_st.framebuf_height;
    if (pitch)
        *pitch = display_st.framebuf_pitch;
}

void display_set_header_height(unsigned height)
{
    display_st.header_height = height;
}

unsigned display_get_header_height(void)
{
    return display_st.header_height;
}

// The menu redraws while something animates or a ticker scrolls.
bool display_get_redraw_pending(void)
{
    return anim_get_ptr()->animation_is_active;
}

// This is the animation engine's own flag, which anim_update sets again at its end, so a value set
// here lasts until the next frame step at most.
void display_set_redraw_pending(bool on)
{
    anim_get_ptr()->animation_is_active = on;
}

bool display_get_ticker_active(void)
{
    return anim_get_ptr()->ticker_is_active;
}

// Gates the ticker part of anim_update: while it is off, the ticker indices stand still.
void display_set_ticker_active(bool on)
{
    anim_get_ptr()->ticker_is_active = on;
}

uintptr_t display_white_texture(void)
{
    return white_texture;
}

bool display_driver_type_matches(display_driver_type type, const char *video_ident)
{
    // Tested first because a generic record fits any driver, even with a null ident, and its table
    // entry is null.
    if (type == GFX_VIDEO_DRIVER_GENERIC)
        return true;
    unsigned t = (unsigned)type;
    if (!video_ident || t >= sizeof(driver_type_idents) / sizeof(driver_type_idents[0]))
        return false;
    return std::strcmp(driver_type_idents[t], video_ident) == 0;
}

// Picks the first matching record. The generic null record closes the list, so the search ends
// there at the latest. A null state only asks the question and stores nothing.
bool display_driver_find(display_state_t *state)
{
    const char *ident = video_driver_get_ident();
    for (const display_driver_interface *rec : display_records)
    {
        if (!display_driver_type_matches(rec->type, ident))
            continue;
        log_info("[Display]: Found display driver: \"%s\".\n", rec->ident);
        if (state)
            state->driver = rec;
        return true;
    }
    return false;
}

void display_set_dpi_override(float dpi)
{
    dpi_override = dpi;
}

// Combines a scale from the frame size with one from the pixel density, weighted by the physical
// diagonal. Without a usable density the size alone decides.
float display_get_screen_scale(unsigned width, unsigned height)
{
    static screen_scale_cache cache;
    if (cache.valid && cache.width == width && cache.height == height)
        return cache.scale;
    float diagonal = sqrtf((float)width * (float)width + (float)height * (float)height);
    // Proportional to the diagonal: 1920 x 1080 gives 1.0 and 3840 x 2160 gives 2.0.
    float base = diagonal / 2202.9071700822983f;
    float dpi = 0.0f;
    if (dpi_override >= 0.0f)
        dpi = dpi_override;
    else
    {
        // A missing driver, a missing hook or a failed query all end with dpi 0, which leaves
        // scale at base.
        video_context_driver_t *ctx = video_context_driver_get_ptr();
        if (!ctx || !ctx->get_metrics ||
            !ctx->get_metrics(video_context_driver_get_data(), 3, &dpi))
            dpi = 0.0f;
    }
    float scale = base;
    if (dpi > 0.0f)
    {
        // Between 12 and 24 inches the density scale is used alone, and both blends meet it at
        // those limits, so the result does not jump as the size changes.
        float inches = diagonal / dpi;
        float dpi_scale = dpi / 96.0f;
        if (inches > 24.0f)
        {
            // Fades from the density scale to the size scale between 24 and 32 inches: 28 inches
            // gives t = 0.5, and from 32 inches on only base counts.
            float t = (std::fmin(inches, 32.0f) - 24.0f) * 0.125f;
            scale = (1.0f - t) * dpi_scale + t * base;
        }
        else if (inches < 12.0f)
        {
            // Small screens lean towards the size scale: 6 inches gives t = 0.5, an even mix of
            // the two.
            float t = inches / 12.0f;
            scale = (1.0f - t) * base + t * dpi_scale;
        }
        else
            scale = dpi_scale;
    }
    // An override set by a test must not be cached past the next change of it.
    cache.valid = dpi_override < 0.0f;
    cache.width = width;
    cache.height = height;
    cache.scale = scale;
    return scale;
}

// The screen scale times the user's factor, where null settings count as factor 1 and a null state
// as kind 0.
float display_get_dpi_scale(display_state_t *state, const settings_t *settings, unsigned width,
                            unsigned height)
{
    float factor = settings ? settings->floats.menu_scale_factor : 1.0f;
    int kind = state ? state->menu_driver_kind : 0;
    float scale = display_get_screen_scale(width, height) * factor;
    // For this menu kind, 408 scaled units may take up at most a third of the width. At width 960
    // and scale 1, 408 exceeds 320, so the scale drops to about 0.784.
    if (kind == DISPLAY_MENU_DRIVER_ZUVIV && scale * 408.0f > (float)width * 0.3333333f)
        scale = (float)width * 0.3333333f / 408.0f;
    // Zero or negative results become 1, so that callers can divide by the scale.
    if (scale <= 0.0001f)
        scale = 1.0f;
    return scale;
}

// Cuts the rectangle to the frame in place. The negative origin is dealt with first, then an
// origin outside the frame, then the size; the later steps rely on the earlier ones.
void display_scissor_clip(unsigned video_width, unsigned video_height, int *x, int *y,
                          unsigned *width, unsigned *height)
{
    if (*x < 0)
    {
        // The part left of the frame comes off the width too, which keeps the right edge in place:
        // x = -10 with width 50 becomes x = 0 with width 40.
        unsigned cut = (unsigned)-*x;
        *width = *width > cut ? *width - cut : 0;
        *x = 0;
    }
    if (*y < 0)
    {
        unsigned cut = (unsigned)-*y;
        *height = *height > cut ? *height - cut : 0;
        *y = 0;
    }
    // An origin at or past the edge gives an empty rectangle. It also guarantees that video_width
    // - *x below cannot wrap, even for a frame of width 0.
    if ((unsigned)*x >= video_width)
    {
        *x = 0;
        *width = 0;
    }
    if ((unsigned)*y >= video_height)
    {
        *y = 0;
        *height = 0;
    }
    if (*width > video_width - (unsigned)*x)
        *width = video_width - (unsigned)*x;
    if (*height > video_height - (unsigned)*y)
        *height = video_height - (unsigned)*y;
}

// Does nothing when the back end has no scissor hook, so drawing then goes on unclipped. The
// rectangle is in pixels and may reach outside the frame.
void display_scissor_begin(display_state_t *state, void *userdata, unsigned video_width,
                           unsigned video_height, int x, int y, unsigned width, unsigned height)
{
    if (!state || !state->driver || !state->driver->scissor_begin)
        return;
    display_scissor_clip(video_width, video_height, &x, &y, &width, &height);
    state->driver->scissor_begin(userdata, video_width, video_height, x, y, width, height);
}

// Sizes below 2 are raised to 2 and a null path is passed as an empty string. Returns null when
// there is no driver or the font cannot be made.
font_handle_t *display_font_init(display_state_t *state, const char *font_path, float font_size,
                                 bool is_threaded)
{
    if (!state || !state->driver || !state->driver->font_init_first)
        return nullptr;
    if (font_size < 2.0f)
        font_size = 2.0f;
    void *font = nullptr;
    if (!state->driver->font_init_first(&font, video_data_for_display(), font_path ? font_path : "",
                                        font_size, is_threaded))
        return nullptr;
    return (font_handle_t *)font;
}

// Prepares a background record but does not draw it; the caller still passes it to the driver.
// Missing vertex and texture coordinates come from the driver's defaults.
void display_draw_bg(display_state_t *state, display_draw_record *draw, void *userdata,
                     bool add_opacity, float opacity)
{
    // Static because draw->coords points at it after the return. The next call overwrites it, so
    // one prepared record must be drawn before another is prepared.
    static display_coords coords;
    if (!state || !state->driver || !draw)
        return;
    const float *vertex = draw->vertex;
    const float *tex = draw->tex_coord;
    if (!vertex && state->driver->get_default_vertices)
        vertex = state->driver->get_default_vertices();
    if (!tex && state->driver->get_default_tex_coords)
        tex = state->driver->get_default_tex_coords();
    coords.vertices = (unsigned)draw->vertex_count;
    coords.vertex = vertex;
    coords.tex_coord = tex;
    coords.lut_tex_coord = tex;
    coords.color = draw->color;
    draw->coords = &coords;
    draw->scale_factor = 1.0f;
    draw->rotation = 0.0f;
    // The opacity is written through the const pointer into the caller's array, which must
    // therefore be writable and hold four colours of four floats.
    float *color = (float *)draw->color;
    if (!draw->texture)
    {
        // Without a picture the white texture lets the vertex colours show as they are, and the
        // opacity is applied only on request; with a picture it is applied whenever there are
        // colours.
        draw->texture = white_texture;
        if (add_opacity && color)
            color[3] = color[7] = color[11] = color[15] = opacity;
    }
    else if (color)
        color[3] = color[7] = color[11] = color[15] = opacity;
    draw->matrix_data =
        state->driver->get_default_mvp ? state->driver->get_default_mvp(userdata) : nullptr;
}

// Draws one coloured rectangle given from the top left corner. The colour array holds four floats
// for each of the four vertices.
void display_draw_quad(display_state_t *state, void *userdata, unsigned video_width,
                       unsigned video_height, int x, int y, unsigned w, unsigned h,
                       unsigned screen_width, unsigned screen_height, const float *color)
{
    (void)screen_width;
    if (w == 0 || h == 0 || !state || !state->driver || !state->driver->draw)
        return;
    display_coords coords = {nullptr, color, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.color = color;
    draw.coords = &coords;
    draw.matrix_data = nullptr;
    draw.texture = white_texture;
    draw.vertex_count = 4;
    draw.width = w;
    draw.height = h;
    draw.x = (float)x;
    // Back ends get y measured from the bottom of the screen to the lower edge: screen height
    // 1080, y = 100 and h = 50 give 930.
    draw.y = (float)screen_height - (float)y - (float)h;
    draw.scale_factor = 1.0f;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    if (state->driver->blend_begin)
        state->driver->blend_begin(userdata);
    state->driver->draw(&draw, userdata, video_width, video_height);
    if (state->driver->blend_end)
        state->driver->blend_end(userdata);
}

// Rotates, and optionally scales, the driver's default matrix into r->matrix. On an early return
// r->matrix is left unwritten, so a caller must not count on its contents then.
void display_rotate_z(display_state_t *state, display_rotate_record *r, void *userdata)
{
    if (!r || !r->matrix || !state || !state->driver || !state->driver->get_default_mvp ||
        state->driver->handles_transform)
        return;
    const float *m = (const float *)state->driver->get_default_mvp(userdata);
    if (!m)
        return;
    float c = cosf(r->rotation), s = sinf(r->rotation);
    // Built apart from the source, so r->matrix may be the same memory as the driver's matrix.
    float out[16];
    for (int i = 0; i < 4; i++)
    {
        const float *g = m + i * 4;
        // Each group of four mixes its first two values by the angle and keeps the others. At
        // angle 0 with unit scales the result is the default matrix unchanged.
        out[i * 4 + 0] = c * g[0] - s * g[1];
        out[i * 4 + 1] = s * g[0] + c * g[1];
        out[i * 4 + 2] = g[2];
        out[i * 4 + 3] = g[3];
        if (r->scale_enable)
        {
            out[i * 4 + 0] *= r->scale_x;
            out[i * 4 + 1] *= r->scale_y;
            out[i * 4 + 2] *= r->scale_z;
        }
    }
    std::memcpy(r->matrix, out, sizeof(out));
}

// Draws a texture as nine slices: corners keep their proportions, edges stretch one way and the
// middle both ways. w and h are the texture's size, new_w and new_h the size on screen, and offset
// the corner's side in texture pixels.
void display_draw_texture_slice(display_state_t *state, void *userdata, unsigned video_width,
                                unsigned video_height, int x, int y, unsigned w, unsigned h,
                                unsigned new_w, unsigned new_h, unsigned screen_width,
                                unsigned screen_height, const float *color, unsigned offset,
                                float scale_factor, uintptr_t texture)
{
    static const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    if (screen_width == 0 || screen_height == 0 || !state || !state->driver ||
        !state->driver->draw || w == 0 || h == 0)
        return;
    float scale = std::fmin(scale_factor, (float)new_w / (float)w);
    // The corner uses the smallest of the three scales, so it shrinks with a small target. A 64 x
    // 64 texture with offset 16, drawn at 200 x 100 with factor 1, keeps corners of 16 and a
    // middle 168 wide.
    float corner = (float)offset * std::fmin(scale, (float)new_h / (float)h);
    float mid_w = (float)new_w - 2 * corner;
    float mid_h = (float)new_h - 2 * corner;
    float tex_cw = (float)offset / (float)w, tex_ch = (float)offset / (float)h;
    // Twice the offset must not exceed w or h, as the subtraction is unsigned. For w = 64 and
    // offset 16 the spans are 0.25, 0.5 and 0.25.
    float tex_mw = (float)(w - 2 * offset) / (float)w, tex_mh = (float)(h - 2 * offset) / (float)h;
    float matrix[16];
    display_rotate_record rot = {matrix, 0.0f, 1.0f, 1.0f, 1.0f, true};
    display_rotate_z(state, &rot, userdata);

    // Columns and rows: texture spans, and edges on whole pixels, so that neighbouring slices meet
    // without a gap or an overlap whatever the corner's fractional size.
    const float col_t[3] = {tex_cw, tex_mw, tex_cw};
    const float row_t[3] = {tex_ch, tex_mh, tex_ch};
    // With x = 10, corner 16 and mid_w 168 the edges are 10, 26, 194 and 210.
    const float col_edge[4] = {(float)x, std::round((float)x + corner),
                               std::round((float)x + corner + mid_w),
                               std::round((float)x + 2 * corner + mid_w)};
    // The top row lies above the line y (in top-left pixels: from y - corner).
    const float row_edge[4] = {std::round((float)y - corner), (float)y,
                               std::round((float)y + mid_h), std::round((float)y + mid_h + corner)};
    float tex_y = 0.0f;
    for (int row = 0; row < 3; row++)
    {
        float tex_x = 0.0f;
        const float row_h = row_edge[row + 1] - row_edge[row];
        for (int col = 0; col < 3; col++)
        {
            const float col_w = col_edge[col + 1] - col_edge[col];
            // In strip order, the first two vertices take the lower edge of the slice's texture
            // span and the last two the upper edge.
            float tc[8] = {tex_x,
                           tex_y + row_t[row],
                           tex_x + col_t[col],
                           tex_y + row_t[row],
                           tex_x,
                           tex_y,
                           tex_x + col_t[col],
                           tex_y};
            // The coordinates and the record live on the stack for this pass only, so the back end
            // has to use them during the draw call.
            display_coords coords = {nullptr, color ? color : white, tc, tc, 4};
            display_draw_record draw = {};
            draw.color = coords.color;
            draw.coords = &coords;
            draw.matrix_data = state->driver->handles_transform ? nullptr : matrix;
            draw.texture = texture;
            draw.vertex_count = 4;
            // A negative span is turned into 0 before the cast, because converting a negative
            // float to unsigned is undefined.
            draw.width = (unsigned)(col_w > 0 ? col_w : 0);
            draw.height = (unsigned)(row_h > 0 ? row_h : 0);
            draw.x = col_edge[col];
            draw.y = (float)screen_height - row_edge[row + 1];
            draw.scale_factor = 1.0f;
            draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
            if (draw.width && draw.height)
                state->driver->draw(&draw, userdata, video_width, video_height);
            // Advanced even when the slice was too small to draw, so that the following slices
            // keep their part of the texture.
            tex_x += col_t[col];
        }
        tex_y += row_t[row];
    }
}

// Draws a square centred on (x, y), where y counts from the top. The fraction of size is dropped.
void display_draw_cursor(display_state_t *state, void *userdata, unsigned video_width,
                         unsigned video_height, bool visible, const float *color, float size,
                         uintptr_t texture, float x, float y, unsigned screen_width,
                         unsigned screen_height)
{
    (void)screen_width;
    if (!visible || !state || !state->driver || !state->driver->draw)
        return;
    unsigned side = (unsigned)size;
    display_coords coords = {nullptr, color, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.color = color;
    draw.coords = &coords;
    draw.texture = texture;
    draw.vertex_count = 4;
    draw.width = side;
    draw.height = side;
    draw.x = x - (float)side / 2.0f;
    // The lower edge measured from the bottom: screen height 720, y = 100 and side 64 give 588.
    draw.y = (float)screen_height - y - (float)side / 2.0f;
    draw.scale_factor = 1.0f;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    if (state->driver->blend_begin)
        state->driver->blend_begin(userdata);
    state->driver->draw(&draw, userdata, video_width, video_height);
    if (state->driver->blend_end)
        state->driver->blend_end(userdata);
}

// Finds the key under a point in a grid of 4 rows of 11, or returns -1. The geometry repeats that
// of display_draw_keyboard, and the two must change together or touches will miss the drawn keys.
int display_osk_ptr_at_pos(void *, int x, int y, unsigned width, unsigned height)
{
    // At 1280 x 720 the keys are 72 x 72, as 720 / 10 is less than 1280 / 11. The grid then starts
    // at x = 244 and its first row at y = 396.
    int kw = (int)std::min(width / 11, height / 10);
    int kh = (int)(height / 10);
    float x0 = (float)width * 0.5f - (float)kw * 11 * 0.5f;
    for (int i = 0; i < 44; i++)
    {
        int row = i / 11;
        float left = (float)(kw * (i % 11)) + x0;
        float top = (float)height * 0.5f + (float)kh * 1.5f +
                    (float)(int)((float)height * (float)row / 10.0f) - (float)kh;
        // The comparisons are strict, so a point exactly on a border belongs to no key.
        if ((float)x > left && (float)x < left + (float)kw && (float)y > top &&
            (float)y < top + (float)kh)
            return i;
    }
    return -1;
}

// Draws the dark lower half, the highlight under the selected key and then the labels. labels must
// hold 44 entries, of which any may be null; a selected value of 44 or more highlights nothing.
void display_draw_keyboard(display_state_t *state, void *userdata, unsigned video_width,
                           unsigned video_height, uintptr_t highlight, font_handle_t *font,
                           const char *const *labels, unsigned selected, uint32_t text_colour)
{
    video_driver_state_t *vst = video_state_get_ptr();
    static const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    static float dark[16] = {0, 0, 0, 0.85f, 0, 0, 0, 0.85f, 0, 0, 0, 0.85f, 0, 0, 0, 0.85f};
    if (!state || !state->driver || !labels || !video_width || !video_height)
        return;
    unsigned w = video_width, h = video_height;
    display_draw_quad(state, userdata, w, h, 0, (int)(h / 2), w, h / 2, w, h, dark);
    unsigned kw = std::min(w / 11, h / 10), kh = h / 10;
    float x0 = (float)w * 0.5f - (float)kw * 11 * 0.5f;
    float font_size = font ? font->size : 0.0f;
    const video_poke_interface_t *poke = vst->poke;
    for (unsigned i = 0; i < 44; i++)
    {
        unsigned col = i % 11, row = i / 11;
        float left = (float)(kw * col) + x0;
        float top = (float)h * 0.5f + (float)kh * 1.5f +
                    (float)(int)((float)h * (float)row / 10.0f) - (float)kh;
        uint32_t colour = 0xFFFFFFFFu;
        if (i == selected)
        {
            colour = text_colour;
            if (kw && kh && state->driver->draw)
            {
                float matrix[16];
                display_rotate_record rot = {matrix, 0.0f, 1.0f, 1.0f, 1.0f, true};
                display_rotate_z(state, &rot, userdata);
                display_coords coords = {nullptr, white, nullptr, nullptr, 4};
                display_draw_record draw = {};
                draw.color = white;
                draw.coords = &coords;
                // display_rotate_z writes nothing for a back end that has no default matrix or
                // does the transform itself, so those get null instead of the local array.
                draw.matrix_data =
                    state->driver->get_default_mvp && !state->driver->handles_transform ? matrix
                                                                                        : nullptr;
                draw.texture = highlight;
                draw.vertex_count = 4;
                draw.width = kw;
                draw.height = kh;
                draw.x = left;
                draw.y = (float)h - top - (float)kh;
                draw.scale_factor = 1.0f;
                draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
                if (state->driver->blend_begin)
                    state->driver->blend_begin(userdata);
                state->driver->draw(&draw, userdata, w, h);
                if (state->driver->blend_end)
                    state->driver->blend_end(userdata);
            }
        }
        // Checked after the highlight, so a selected key without a label is still marked. A zero
        // low byte in the colour leaves the text out.
        if (!(colour & 0xFF) || !labels[i] || !poke || !poke->set_osd_msg)
            continue;
        float x = left + (float)kw / 2.0f;
        // The key's centre plus a third of the font size: at height 720 with size 30, row 0 is
        // centred on 432 and its text is placed at 442.
        float y = (float)kh + (float)h / 2.0f + (float)(int)((float)h * (float)row / 10.0f) +
                  font_size / 3.0f;
        // Labels more than 64 pixels outside the frame are skipped.
        if (x < -64.0f || x > (float)w + 64.0f || y < -64.0f || y > (float)h + 64.0f)
            continue;
        font_params params = {};
        // Text positions are fractions of the frame with y counted from the bottom, so 442 of 720
        // becomes about 0.386.
        params.x = x / (float)w;
        params.y = 1.0f - y / (float)h;
        params.scale = 1.0f;
        params.color = colour;
        params.full_screen = true;
        params.text_align = TEXT_ALIGN_CENTER;
        void *data = vst->video_data;
        if (data)
            poke->set_osd_msg(data, labels[i], &params, font);
    }
}

namespace
{

// Decoded pictures by path and channel order, with the file's bytes they came from. Icons are small
// (128 x 128 for the menus' themes); larger pictures (wallpapers, thumbnails) are decoded every
// time, and the oldest used picture leaves when the kept pixels pass their limit.
const int64_t kept_file_max_bytes = 1 << 20;
// At four bytes a pixel, the largest kept picture takes 1 MiB, so one always fits within the total
// limit below.
const size_t kept_picture_max_pixels = 512 * 512;
// Counts decoded pixels only; the file bytes stored next to them are extra.
const size_t kept_pixels_max_bytes = 48u << 20;

// Holds the complete file contents, so a changed file is noticed by comparison and not by its time
// stamp. used is the kept_clock value of the last access.
struct kept_picture
{
    std::string bytes;
    unsigned width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint64_t used = 0;
};

// Guards the map, kept_bytes and kept_clock, which the prefetch threads share. decodes is atomic
// because it is counted outside this lock.
std::mutex kept_lock;
size_t kept_bytes = 0;
uint64_t kept_clock = 0;
std::atomic<unsigned> decodes{0};

// Made at its first use: nothing of the display layer runs before main.
std::map<std::string, kept_picture> &kept_pictures()
{
    static std::map<std::string, kept_picture> pictures;
    return pictures;
}

// The joined path is also the base of the key for kept pictures, so the same file reached through
// differently written paths is kept twice.
std::string picture_path(const char *file_name, const char *directory)
{
    char path[4096];
    if (directory && *directory)
        fill_pathname_join(path, directory, file_name, sizeof(path));
    else
        strlcpy_vexa__(path, file_name, sizeof(path));
    return path;
}

bool channel_order_rgba(void)
{
    video_display_lock();
    bool rgba = video_state_get_ptr()->use_rgba;
    video_display_unlock();
    return rgba;
}

// The pixels kept for key when they came from these bytes, copied into image (malloc'd).
bool take_kept(const std::string &key, const std::string &bytes, texture_image *image)
{
    std::lock_guard<std::mutex> hold(kept_lock);
    std::map<std::string, kept_picture> &kept = kept_pictures();
    auto found = kept.find(key);
    // Different bytes mean that the file has changed. The stale entry stays until keep replaces it
    // after the new decode.
    if (found == kept.end() || found->second.bytes != bytes)
        return false;
    const kept_picture &k = found->second;
    const size_t size = k.pixels.size() * sizeof(uint32_t);
    // At least one byte is requested, since malloc(0) may return null and would look like a
    // failure.
    image->pixels = (uint32_t *)std::malloc(size ? size : 1);
    if (!image->pixels)
        return false;
    // Copied while the lock is held, because another thread could otherwise evict the entry in the
    // middle of it.
    std::memcpy(image->pixels, k.pixels.data(), size);
    image->width = k.width;
    image->height = k.height;
    found->second.used = ++kept_clock;
    return true;
}

// Stores a copy of a decoded picture and makes room first. The caller goes on owning image.pixels.
void keep(const std::string &key, std::string bytes, const texture_image &image)
{
    // Widened before multiplying, so large dimensions do not wrap in 32 bits and slip under the
    // limit.
    const size_t pixels = (size_t)image.width * image.height;
    if (pixels > kept_picture_max_pixels)
        return;
    std::lock_guard<std::mutex> hold(kept_lock);
    std::map<std::string, kept_picture> &kept = kept_pictures();
    auto old = kept.find(key);
    // An entry can exist because the file changed or because two threads decoded the same picture
    // at once. Its size comes off the total before the new one is added.
    if (old != kept.end())
    {
        kept_bytes -= old->second.pixels.size() * sizeof(uint32_t);
        kept.erase(old);
    }
    // Evicts the least recently used entries until the new picture fits.
    while (!kept.empty() && kept_bytes + pixels * sizeof(uint32_t) > kept_pixels_max_bytes)
    {
        auto oldest = std::min_element(kept.begin(), kept.end(),
                                       [](const auto &a, const auto &b)
                                       { return a.second.used < b.second.used; });
        kept_bytes -= oldest->second.pixels.size() * sizeof(uint32_t);
        kept.erase(oldest);
    }
    // Inserted after the eviction loop, as a fresh entry with used = 0 would be the first to be
    // thrown out.
    kept_picture &k = kept[key];
    k.bytes = std::move(bytes);
    k.width = image.width;
    k.height = image.height;
    k.pixels.assign(image.pixels, image.pixels + pixels);
    k.used = ++kept_clock;
    kept_bytes += pixels * sizeof(uint32_t);
}

// The picture at path decoded into image (pixels malloc'd), in the channel order asked for; a small
// file's picture comes from what was kept when the file's bytes have not changed.
bool decode_picture(const std::string &path, bool rgba, texture_image *image)
{
    image->supports_rgba = rgba;
    void *data = nullptr;
    int64_t len = 0;
    enum filestream_status status = FILESTREAM_OK;
    // The read is limited to kept_file_max_bytes. A missing file fails at once without counting as
    // a decode; other failures fall through to the ordinary loader.
    if (!filestream_read_file_limited(path.c_str(), kept_file_max_bytes, &data, &len, &status) ||
        !data)
    {
        std::free(data);
        if (status == FILESTREAM_MISSING)
            return false;
        // Large or unusual files go the ordinary way, each time.
        decodes++;
        return image_texture_load(image, path.c_str());
    }
    std::string bytes((const char *)data, (size_t)len);
    std::free(data);
    // The channel order is part of the key, because the same file decodes to different pixel
    // values in each order.
    const std::string key = path + (rgba ? "|rgba" : "|bgra");
    if (take_kept(key, bytes, image))
        return true;
    const enum image_type type = image_texture_get_type(path.c_str());
    decodes++;
    // Only the shifts 0 and 16 trade places between the two orders; 24 and 8 are common to both.
    if (type == IMAGE_TYPE_NONE ||
        !image_texture_load_buffer(type, bytes.data(), bytes.size(), image, 24, rgba ? 0 : 16, 8,
                                   rgba ? 16 : 0))
    {
        image->pixels = nullptr;
        image->width = image->height = 0;
        return false;
    }
    image->supports_rgba = rgba;
    // bytes is moved away here, so it must not be read afterwards; the decoder above has already
    // finished with it.
    keep(key, std::move(bytes), *image);
    return true;
}

} // namespace

// Decodes the file, or takes the kept copy, and uploads it as a texture. The size is reported once
// decoding succeeds, even if the upload then fails.
bool display_load_texture_file(const char *file_name, const char *directory, uintptr_t *id,
                               unsigned filter_type, unsigned *width, unsigned *height)
{
    if (!file_name || !*file_name || !id)
        return false;
    texture_image image = {};
    if (!decode_picture(picture_path(file_name, directory), channel_order_rgba(), &image))
        return false;
    if (width)
        *width = image.width;
    if (height)
        *height = image.height;
    bool ok = video_driver_texture_load(&image, filter_type, id);
    std::free(image.pixels);
    return ok;
}

// Decodes the named files ahead of time so that later loads find them kept. Nothing is uploaded,
// and files or pictures over the limits gain nothing, as they are not kept.
void display_prefetch_texture_files(const char *directory, const char *const *file_names,
                                    size_t count)
{
    if (!file_names || count == 0)
        return;
    // Read once here, so that all workers decode in the same channel order.
    const bool rgba = channel_order_rgba();
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; i++)
        if (file_names[i] && *file_names[i])
            paths.push_back(picture_path(file_names[i], directory));
    // Shared counter that gives each path to exactly one worker. paths is complete before the
    // threads start and is only read by them.
    std::atomic<size_t> next{0};
    auto work = [&]
    {
        for (size_t i; (i = next++) < paths.size();)
        {
            texture_image image = {};
            // The caller's copy is dropped at once; the one stored by keep is what matters.
            if (decode_picture(paths[i], rgba, &image))
                std::free(image.pixels);
        }
    };
    // The cores this process may run on (a program pinned to a few has only those).
    cpu_set_t set;
    CPU_ZERO(&set);
    const size_t cores = sched_getaffinity(0, sizeof(set), &set) == 0
                             ? (size_t)std::max(1, CPU_COUNT(&set))
                             : std::max(1u, std::thread::hardware_concurrency());
    // At most three helpers, and one for each eight files: 4 cores and 20 paths give 2, while
    // fewer than 8 paths stay on the calling thread. cores is at least 1, so the subtraction
    // cannot wrap.
    const size_t helpers = std::min<size_t>({3, cores - 1, paths.size() / 8});
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; i++)
        threads.emplace_back(work);
    // The calling thread takes its share too, which also covers the case without helpers.
    work();
    // The workers refer to locals of this function, so they must be joined before it returns.
    for (std::thread &t : threads)
        t.join();
}

// Counts attempts since the start of the process, including failed ones; pictures taken from the
// kept copies do not add to it.
unsigned display_texture_file_decodes(void)
{
    return decodes.load();
}

// Pixel bytes only, the same figure that keep holds against its limit.
size_t display_kept_picture_bytes(void)
{
    std::lock_guard<std::mutex> hold(kept_lock);
    return kept_bytes;
}

// Uploads a single opaque white pixel, to be tinted by vertex colours. If the upload fails,
// white_texture keeps its earlier value.
void display_white_texture_init(void)
{
    static uint32_t pixel = 0xFFFFFFFFu;
    texture_image image = {&pixel, 1, 1, true};
    uintptr_t id = 0;
    if (video_driver_texture_load(&image, 1, &id))
        white_texture = id;
}

void display_white_texture_free(void)
{
    if (white_texture)
        video_driver_texture_unload(&white_texture);
    // Cleared so that a second call does nothing and later draws do not use a released handle.
    white_texture = 0;
}
