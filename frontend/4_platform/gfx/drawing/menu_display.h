// The menu drawing layer: quads, nine-slice boxes, the cursor, scissor rectangles, fonts and
// textures in screen pixels, drawn through the record of the running graphics back end.
#ifndef MENU_MENU_DISPLAY_H
#define MENU_MENU_DISPLAY_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/drawing/gfx_display.h"

struct settings_t;
struct font_handle_t;

enum display_menu_driver_kind
{
    DISPLAY_MENU_DRIVER_NONE = 0,
    DISPLAY_MENU_DRIVER_BITGUI = 1,
    DISPLAY_MENU_DRIVER_ZUVIV = 2,
    DISPLAY_MENU_DRIVER_ZIVA = 3,
    DISPLAY_MENU_DRIVER_VEV = 4,
    DISPLAY_MENU_DRIVER_RAVAVEZ = 6
};

struct display_state_t
{
    const display_driver_interface *driver;
    display_coord_array coords;
    size_t framebuf_pitch;
    unsigned framebuf_width;
    unsigned framebuf_height;
    unsigned header_height;
    int menu_driver_kind;
    bool has_windowed;
    bool msg_force;
    bool framebuf_dirty;
};

struct display_rotate_record
{
    float *matrix;
    float rotation;
    float scale_x;
    float scale_y;
    float scale_z;
    bool scale_enable;
};

extern const display_driver_interface display_ctx_null;

// The one display state of the process.
display_state_t *display_state_get(void);
// The video driver's data handed to fonts and textures (the wrapped driver's with threaded video);
// null without a running driver.
void *video_data_for_display(void);
// The 1 x 1 white texture drawn under every untextured quad (0 until made).
uintptr_t display_white_texture(void);

// Chooses the first record whose type matches the running video driver (the null record always
// does); false only when none matches.
bool display_driver_find(display_state_t *state);
// Whether a record of this type accepts the video driver ident (null: no driver).
bool display_driver_type_matches(display_driver_type type, const char *video_ident);

// Scale of the screen from its size and the display's DPI.
float display_get_screen_scale(unsigned width, unsigned height);
// The menu scale factor.
float display_get_dpi_scale(display_state_t *state, const settings_t *settings, unsigned width,
                            unsigned height);
// Tests fix the DPI the display reports (0 or less: none); a negative value restores the query.
void display_set_dpi_override(float dpi);

void display_scissor_begin(display_state_t *state, void *userdata, unsigned video_width,
                           unsigned video_height, int x, int y, unsigned width, unsigned height);
// The scissor rectangle display_scissor_begin hands to the back end.
void display_scissor_clip(unsigned video_width, unsigned video_height, int *x, int *y,
                          unsigned *width, unsigned *height);

font_handle_t *display_font_init(display_state_t *state, const char *font_path, float font_size,
                                 bool is_threaded);
void display_draw_bg(display_state_t *state, display_draw_record *draw, void *userdata,
                     bool add_opacity, float opacity);
void display_draw_quad(display_state_t *state, void *userdata, unsigned video_width,
                       unsigned video_height, int x, int y, unsigned w, unsigned h,
                       unsigned screen_width, unsigned screen_height, const float *color);
void display_draw_texture_slice(display_state_t *state, void *userdata, unsigned video_width,
                                unsigned video_height, int x, int y, unsigned w, unsigned h,
                                unsigned new_w, unsigned new_h, unsigned screen_width,
                                unsigned screen_height, const float *color, unsigned offset,
                                float scale_factor, uintptr_t texture);
void display_rotate_z(display_state_t *state, display_rotate_record *r, void *userdata);
void display_draw_cursor(display_state_t *state, void *userdata, unsigned video_width,
                         unsigned video_height, bool visible, const float *color, float size,
                         uintptr_t texture, float x, float y, unsigned screen_width,
                         unsigned screen_height);
// Index 0-43 of the on-screen keyboard key under (x, y), or -1.
int display_osk_ptr_at_pos(void *context, int x, int y, unsigned width, unsigned height);
// The on-screen keyboard over the lower half of the screen: 44 keys, the selected one on the
// highlight texture in text_colour, the others in white.
void display_draw_keyboard(display_state_t *state, void *userdata, unsigned video_width,
                           unsigned video_height, uintptr_t highlight, font_handle_t *font,
                           const char *const *labels, unsigned selected, uint32_t text_colour);
// A picture file (directory joined with file_name, or file_name alone without a directory) made a
// texture of the video driver. The menus' and widgets' icons are decoded once: a file whose bytes
// are the same as at its last decode hands over the pixels kept from then (a new video driver, as
// closing content brings, loads them again without decoding).
bool display_load_texture_file(const char *file_name, const char *directory, uintptr_t *id,
                               unsigned filter_type, unsigned *width, unsigned *height);
// Decodes the files of a directory that are not kept yet, on a few threads at once, so that their
// display_load_texture_file calls that follow find them decoded.
void display_prefetch_texture_files(const char *directory, const char *const *file_names,
                                    size_t count);
// Pictures decoded by display_load_texture_file and the prefetch since the start, and the bytes of
// the pixels kept.
unsigned display_texture_file_decodes(void);
size_t display_kept_picture_bytes(void);
void display_white_texture_init(void);
void display_white_texture_free(void);

#endif
