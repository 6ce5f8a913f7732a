// The font driver: one way for the frontend to draw text over the video output, independent of
// the graphics API. A font handle is a renderer of the running API and that renderer's data.
#ifndef GFX_FONT_DRIVER_H
#define GFX_FONT_DRIVER_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/video/video_driver.h"

// Graphics API codes of the renderer lists.
enum font_render_api
{
    FONT_DRIVER_RENDER_DONT_CARE = 0,
    FONT_DRIVER_RENDER_OPENGL_API = 1,
    FONT_DRIVER_RENDER_D3D11_API = 7,
    FONT_DRIVER_RENDER_D3D12_API = 8
};

struct font_glyph
{
    int width;
    int height;
    int atlas_offset_x;
    int atlas_offset_y;
    int draw_offset_x;
    int draw_offset_y;
    int advance_x;
    int advance_y;
};

struct font_atlas
{
    uint8_t *buffer;
    unsigned width;
    unsigned height;
    bool dirty;
};

struct font_line_metrics_t
{
    float height;
    float ascender;
    float descender;
};

struct font_renderer_t
{
    void *(*init)(void *video_data, const char *font_path, float font_size, bool is_threaded);
    void (*free)(void *data, bool is_threaded);
    void (*render_msg)(void *video_data, void *data, const char *msg, const font_params *params);
    const char *ident;
    const font_glyph *(*get_glyph)(void *data, uint32_t code);
    void (*bind_block)(void *data, void *block);
    void (*flush)(unsigned width, unsigned height, void *data);
    int (*get_message_width)(void *data, const char *msg, size_t msg_len, float scale);
    bool (*get_line_metrics)(void *data, font_line_metrics_t *metrics);
};

struct font_handle_t
{
    const font_renderer_t *renderer;
    void *renderer_data;
    float size;
};

extern const font_renderer_t gl_raster_font;
extern const font_renderer_t d3d11_font;

font_handle_t *font_driver_init_first(void *video_data, const char *font_path, float font_size,
                                      bool threading_hint, bool is_threaded, unsigned api);
void font_driver_render_msg(void *video_data, const char *msg, const font_params *params,
                            font_handle_t *font);
int font_driver_get_message_width(font_handle_t *font, const char *msg, size_t len, float scale);
int font_driver_get_line_height(font_handle_t *font, float scale);
int font_driver_get_line_ascender(font_handle_t *font, float scale);
int font_driver_get_line_descender(font_handle_t *font, float scale);
int font_driver_get_line_centre_offset(font_handle_t *font, float scale);
void font_driver_free(font_handle_t *font);
void font_driver_free_osd(void);
// The on-screen-display font (null until a back end makes it).
font_handle_t *font_driver_get_osd(void);
void font_driver_set_osd(font_handle_t *font);
// Right-to-left runs and Arabic shaping. The result is buffer (64 bytes) or a heap buffer the
// caller frees.
char *font_driver_reshape_msg(const char *msg, char *buffer);
// The contextual form of the Arabic character at pos (text starting at start), or 0.
uint32_t font_driver_arabic_replacement(const char *pos, const char *start);
void video_driver_draw_text(font_handle_t *font, const char *text, float x, float y, unsigned width,
                            unsigned height, uint32_t color, int text_align, float scale,
                            bool shadows_enable, float shadow_offset, bool draw_outside);

#endif
