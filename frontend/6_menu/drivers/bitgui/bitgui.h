// bitgui: the menu drawn in software into a small 16-bit frame buffer with bitmap fonts, handed
// to the video driver as the menu texture. The state and the driver's internal interface, shared
// by its sources and its tests.
#ifndef MENU_DRIVERS_BITGUI_H
#define MENU_DRIVERS_BITGUI_H

#include <cstddef>
#include <cstdint>

#include "6_menu/menu_driver.h"

struct bitmap_font;
struct texture_image;
struct thumbnail_path_data_t;
struct settings_t;

enum
{
    BITGUI_FB_MAX_WIDTH = 426,
    BITGUI_FB_MAX_HEIGHT = 240,
    BITGUI_LINE_BUFFER = 432,
    BITGUI_PARTICLES = 256,
    BITGUI_THEMES = 33,
    BITGUI_PATH_MAX = 4096
};

enum bitgui_symbol_t
{
    BITGUI_SYMBOL_BACKSPACE = 0,
    BITGUI_SYMBOL_ENTER,
    BITGUI_SYMBOL_SHIFT_UP,
    BITGUI_SYMBOL_SHIFT_DOWN,
    BITGUI_SYMBOL_NEXT,
    BITGUI_SYMBOL_TEXT_CURSOR,
    BITGUI_SYMBOL_CHARGING,
    BITGUI_SYMBOL_BATTERY_100,
    BITGUI_SYMBOL_BATTERY_80,
    BITGUI_SYMBOL_BATTERY_60,
    BITGUI_SYMBOL_BATTERY_40,
    BITGUI_SYMBOL_BATTERY_20,
    BITGUI_SYMBOL_CHECKMARK,
    BITGUI_SYMBOL_SWITCH_ON_LEFT,
    BITGUI_SYMBOL_SWITCH_ON_CENTRE,
    BITGUI_SYMBOL_SWITCH_ON_RIGHT,
    BITGUI_SYMBOL_SWITCH_OFF_LEFT,
    BITGUI_SYMBOL_SWITCH_OFF_CENTRE,
    BITGUI_SYMBOL_SWITCH_OFF_RIGHT,
    BITGUI_SYMBOL_COUNT
};

// Nine colours 0xAARRGGBB.
struct bitgui_theme_t
{
    uint32_t hover;
    uint32_t normal;
    uint32_t title;
    uint32_t bg_dark;
    uint32_t bg_light;
    uint32_t border_dark;
    uint32_t border_light;
    uint32_t shadow;
    uint32_t particle;
};

struct bitgui_thumbnail_t
{
    uint16_t *data;
    unsigned max_width;
    unsigned max_height;
    unsigned width;
    unsigned height;
    char path[BITGUI_PATH_MAX];
    bool valid;
};

struct bitgui_particle_t
{
    float a, b, c, d;
};

// The 16-bit frame buffer and its siblings; pitch is always width * 2.
struct bitgui_buffer_t
{
    uint16_t *data;
    unsigned width;
    unsigned height;
};

enum bitgui_font_slot_t
{
    BITGUI_FONT_ENG = 0,
    BITGUI_FONT_CHN,
    BITGUI_FONT_JPN,
    BITGUI_FONT_KOR,
    BITGUI_FONT_RUS,
    BITGUI_FONT_LANG_COUNT
};

struct bitgui_state_t
{
    // Thumbnails.
    int64_t thumbnail_request_time;
    thumbnail_path_data_t *thumbnail_path_data;
    bitgui_thumbnail_t fs_thumbnail;
    bitgui_thumbnail_t thumbnail;
    bitgui_thumbnail_t left_thumbnail;
    unsigned thumbnail_queue_size;
    unsigned left_thumbnail_queue_size;
    bool entry_has_thumbnail;
    bool entry_has_left_thumbnail;
    bool show_fullscreen_thumbnail;
    bool thumbnail_load_pending;

    // Fonts.
    bitmap_font *font_regular;
    bitmap_font *fonts[BITGUI_FONT_LANG_COUNT];
    unsigned font_language;

    // Buffers.
    bitgui_buffer_t frame_buf;
    bitgui_buffer_t background_buf;
    bitgui_buffer_t upscale_buf;

    // Metrics.
    unsigned font_width;
    unsigned font_height;
    unsigned font_width_stride;  // GW
    unsigned font_height_stride; // GH
    unsigned layout_width;       // LW
    unsigned term_width;         // TW
    unsigned term_height;        // TH
    unsigned term_start_x;       // TX
    unsigned term_start_y;       // TY
    unsigned value_maxlen;       // VCW
    unsigned thumb_max_width;    // MW
    unsigned thumb_max_height;   // MH
    unsigned last_width;
    unsigned last_height;
    unsigned window_width;
    unsigned window_height;

    // Copies of the settings that frame follows.
    unsigned particle_effect;
    unsigned color_theme;
    unsigned menu_aspect_ratio;
    unsigned menu_aspect_ratio_lock;
    bool bg_thickness;
    bool border_thickness;
    bool border_enable;
    bool shadow_enable;
    bool extended_ascii_enable;
    bool transparency_enable;
    char theme_preset_path[BITGUI_PATH_MAX];

    // Packed colours.
    struct
    {
        uint16_t hover;
        uint16_t normal;
        uint16_t title;
        uint16_t bg_dark;
        uint16_t bg_light;
        uint16_t border_dark;
        uint16_t border_light;
        uint16_t shadow;
        uint16_t particle;
        uint16_t black;
        uint16_t particle_dimmed;
    } colors;

    // Aspect lock.
    struct
    {
        unsigned x, y, width, height;
        unsigned aspect_index;
    } locked_vp;
    struct
    {
        unsigned aspect_ratio_index;
        unsigned x, y, width, height;
    } saved_vp;

    bitgui_particle_t particles[BITGUI_PARTICLES];

    // Navigation.
    int16_t scroll_y;
    menu_input_pointer_t pointer;
    bool is_playlist;

    // Texts.
    char msgbox[1024];
    char menu_title[255];
    char menu_sublabel[1024];

    // Flags.
    bool bg_modified;
    bool force_redraw;
    bool reinit_pending;
    bool aspect_update_pending;
    bool aspect_apply_pending;
    bool ignore_resize;
    bool mouse_show;
    bool screensaver_active;
    bool transparency_supported;
    bool wallpaper_shown;
    bool widgets_owner;
    bool osk_was_open;
};

// ---- Pixels, fonts and primitives ----------------------------------------------------------
typedef uint16_t (*bitgui_pack_fn)(uint32_t argb);
bool bitgui_select_pixel_packer(void);
// The same choice by a given ident (null = none), for the tests.
bool bitgui_select_pixel_packer_for(const char *ident);
uint16_t bitgui_pack(uint32_t argb);

bool bitgui_fonts_init(bitgui_state_t *st);
void bitgui_fonts_free(bitgui_state_t *st);
void bitgui_select_blitters(unsigned font_language, bool shadows, bool extended_ascii);
bool bitgui_framebuffer_init(bitgui_state_t *st, bool defer_aspect_apply);
void bitgui_buffers_free(bitgui_state_t *st);

void bitgui_fill_pattern(uint16_t *buf, unsigned bw, unsigned bh, unsigned x, unsigned y,
                         unsigned w, unsigned h, uint16_t dark, uint16_t light, bool thick);
void bitgui_fill_rect(uint16_t *buf, unsigned bw, unsigned bh, unsigned x, unsigned y, unsigned w,
                      unsigned h, uint16_t color);
bool bitgui_fill_rect_signed(uint16_t *buf, int bw, int bh, int x, int y, int w, int h,
                             uint16_t color);
void bitgui_draw_border(bitgui_state_t *st, uint16_t *buf, unsigned bw, unsigned bh);
void bitgui_background_prepare(bitgui_state_t *st, unsigned width, unsigned height, size_t pitch);
void bitgui_blit_background(bitgui_state_t *st, unsigned width, unsigned height, size_t pitch);

// Draws through the blitters selected by bitgui_select_blitters.
void bitgui_blit_text(bitgui_state_t *st, unsigned fb_width, int x, int y, const char *text,
                      uint16_t color, uint16_t shadow);
void bitgui_blit_symbol_any(bitgui_state_t *st, unsigned fb_width, int x, int y, unsigned symbol,
                            uint16_t color, uint16_t shadow);
// Decodes one UTF-8 code point from s, stopping at the terminator; a malformed sequence counts
// as one unknown code point (0xFFFD). Returns the bytes consumed (0 at the end of the text).
size_t bitgui_utf8_next(const char *s, uint32_t *cp);
// Writes the text's small letters as capitals in place, the accented ones of the built-in font
// as well as the plain ones (UTF-8: "Menú" becomes "MENÚ").
void bitgui_upper_text(char *text);

void bitgui_set_texture(void *data);
// The upscale factors set_texture would use for a viewport (1 x 1 when the frame is handed over
// unscaled).
void bitgui_upscale_factors(unsigned level, unsigned fb_w, unsigned fb_h, unsigned vp_w,
                            unsigned vp_h, unsigned *fx, unsigned *fy);

// ---- Themes --------------------------------------------------------------------------------
const bitgui_theme_t *bitgui_builtin_theme(unsigned theme, bool transparent);
void bitgui_colors_load(bitgui_state_t *st);
void bitgui_theme_colors(bitgui_state_t *st, bitgui_theme_t *out);
// Fills out from a preset file; the fallback theme when the file cannot be used. Queues the
// wallpaper load when the preset names one and queue_wallpaper is set. True when the file was
// used.
bool bitgui_theme_preset_load(bitgui_state_t *st, bitgui_theme_t *out, const char *path,
                              unsigned aspect, bool queue_wallpaper);
// The same from the text of a preset file (base_dir resolves a relative wallpaper name).
bool bitgui_theme_preset_parse(const char *text, const char *base_dir, unsigned aspect,
                               bitgui_theme_t *out, char *wallpaper, size_t wallpaper_size);
// A hexadecimal colour value; false only when the number does not fit 32 bits.
bool bitgui_parse_hex_color(const char *text, uint32_t *out);
void bitgui_wallpaper_process(bitgui_state_t *st, const texture_image *image);

// ---- State and slots -----------------------------------------------------------------------
extern const menu_driver_t menu_driver_bitgui;
void bitgui_navigation_set(void *data, bool scroll);
void bitgui_viewport_compute(bitgui_state_t *st);
void bitgui_viewport_apply(bitgui_state_t *st, bool defer);
// The action bitgui_entry_action hands on.
unsigned bitgui_entry_action_filter(bitgui_state_t *st, menu_entry_t *entry, unsigned action);

// ---- Thumbnails and particles --------------------------------------------------------------
void bitgui_thumbnails_scan(bitgui_state_t *st, bool force);
void bitgui_thumbnails_load(bitgui_state_t *st, bool on_demand);
bool bitgui_load_image(void *userdata, void *image, menu_image_kind_t kind);
bool bitgui_image_downscale(unsigned method, unsigned max_w, unsigned max_h,
                            const texture_image *src, texture_image *out);
void bitgui_thumbnail_process(bitgui_state_t *st, bitgui_thumbnail_t *thumb, unsigned *queue,
                              const texture_image *image);
void bitgui_thumbnail_clear(bitgui_thumbnail_t *thumb);
void bitgui_draw_fullscreen_thumbnail(bitgui_state_t *st, unsigned width, unsigned height);
void bitgui_draw_mini_thumbnail(bitgui_state_t *st, bitgui_thumbnail_t *thumb, unsigned side,
                                unsigned width, unsigned height);
void bitgui_toggle_fullscreen_thumbnail(bitgui_state_t *st);
void bitgui_refresh_thumbnail_image(void *data, unsigned i);
void bitgui_particles_init(bitgui_state_t *st, unsigned width, unsigned height);
void bitgui_particles_update(bitgui_state_t *st, unsigned width, unsigned height);
// The one seedable source behind the particles, so that frames can be reproduced.
void bitgui_rand_seed(unsigned seed);
int bitgui_rand(void);
// Whether the fullscreen view is on for the selected entry.
bool bitgui_fullscreen_shown(const bitgui_state_t *st);

// ---- Screen --------------------------------------------------------------------------------
void bitgui_render(void *data, unsigned width, unsigned height, bool is_idle);
void bitgui_render_messagebox(void *data, const char *msg);
int bitgui_osk_ptr_at_pos(void *data, int x, int y, unsigned width, unsigned height);
void bitgui_draw_messagebox(bitgui_state_t *st, const char *text, unsigned width, unsigned height);
void bitgui_draw_osk(bitgui_state_t *st, unsigned width, unsigned height);
void bitgui_sublabel_update(bitgui_state_t *st);
unsigned bitgui_value_kind(const char *value, bool checked, bool switch_icons);
// Fits a text into a field of len characters (UTF-8 characters counted) through the menu's
// tickers; a selected text scrolls. *x_offset (may be null) gets the smooth ticker's pixel offset.
// Returns whether the text scrolls.
bool bitgui_fit_text(char *out, size_t out_size, const char *text, unsigned len,
                     unsigned glyph_width, bool selected, unsigned *x_offset);
// The animation layer's per-frame hook: smooth tickers move a quarter as fast in this low
// resolution.
void bitgui_ticker_update_time(float *increment, unsigned video_width, unsigned video_height);
size_t bitgui_utf8_len(const char *s);

#endif
