// zuviv: the menu drawn through the display layer as a sidebar of tabs beside the entry list, with
// a header (title, clock, battery) and a footer (button hints, core name). The state and the
// driver's internal interface, shared by its sources and its tests.
#ifndef MENU_DRIVERS_ZUVIV_H
#define MENU_DRIVERS_ZUVIV_H

#include <cstddef>
#include <cstdint>

#include <lists/file_list.h>

#include "4_platform/gfx/drawing/gfx_display.h"
#include "5_host/content/thumbnail.h"
#include "6_menu/menu_driver.h"

struct font_handle_t;
struct settings_t;
struct thumbnail_path_data_t;
struct menu_screensaver_t;

enum
{
    ZUVIV_ICON_COUNT = 116,
    ZUVIV_TAB_TEXTURES = 9,
    ZUVIV_THEME_COUNT = 8,
    ZUVIV_FONT_COUNT = 6,
    ZUVIV_PATH_MAX = 4096
};

enum zuviv_font_slot_t
{
    ZUVIV_FONT_FOOTER = 0,
    ZUVIV_FONT_TITLE,
    ZUVIV_FONT_TIME,
    ZUVIV_FONT_ENTRIES_LABEL,
    ZUVIV_FONT_ENTRIES_SUBLABEL,
    ZUVIV_FONT_SIDEBAR
};

enum zuviv_tab_t
{
    ZUVIV_TAB_MAIN = 0,
    ZUVIV_TAB_SETTINGS,
    ZUVIV_TAB_HISTORY,
    ZUVIV_TAB_FAVORITES,
    ZUVIV_TAB_MUSIC,
    ZUVIV_TAB_IMAGES,
    ZUVIV_TAB_NETPLAY,
    ZUVIV_TAB_ADD,
    ZUVIV_TAB_EXPLORE
};

// Icon numbers the driver names directly.
enum
{
    ZUVIV_ICON_SUBSETTING = 11,
    ZUVIV_ICON_CORE_INFOS = 19,
    ZUVIV_ICON_MUSIC = 36,
    ZUVIV_ICON_IMAGE = 37,
    ZUVIV_ICON_CLOCK = 44,
    ZUVIV_ICON_BATTERY_FULL = 45,
    ZUVIV_ICON_BATTERY_CHARGING = 46,
    ZUVIV_ICON_BATTERY_80 = 47,
    ZUVIV_ICON_BATTERY_60 = 48,
    ZUVIV_ICON_BATTERY_40 = 49,
    ZUVIV_ICON_BATTERY_20 = 50,
    ZUVIV_ICON_POINTER = 51,
    ZUVIV_ICON_DIALOG_SLICE = 56,
    ZUVIV_ICON_SELECT = 95,
    ZUVIV_ICON_START = 96,
    ZUVIV_ICON_BTN_U = 97,
    ZUVIV_ICON_BTN_D = 98,
    ZUVIV_ICON_BTN_R = 100
};

struct zuviv_font_t
{
    font_handle_t *font;
    display_coord_array block;
    int glyph_width;
    int wideglyph_width;
    int line_height;
    int line_ascender;
    int line_centre_offset;
};

struct zuviv_entry_node_t
{
    char *fullpath;
    char *display_name;
    uintptr_t icon;
    uintptr_t content_icon;
    unsigned height;
    unsigned y;
    unsigned sublabel_lines;
    bool wrap;
    // A content name too wide for its row, shown whole as the entry's sublabel.
    bool name_in_sublabel;
};

struct zuviv_theme_t
{
    float background[16];
    float *background_opacity;
    float header_footer_line[16];
    float selection_fill[16];
    float selection_border[16];
    float entries_border[16];
    float entries_icon[16];
    float sidebar_selected_icon[16];
    float message_background[16];
    uint32_t text;
    uint32_t selected_text;
    uint32_t sublabel_text;
    uint32_t screensaver_tint;
    float *bar;
    float *bar_top;
    float *bar_bottom;
    float *cursor_a;
    float *cursor_b;
    uintptr_t switch_tex;
    uintptr_t check_tex;
    uintptr_t cursor_noborder_tex;
    uintptr_t cursor_static_tex;
    const char *directory;
};

struct zuviv_footer_label_t
{
    const char *text;
    int width;
};

struct zuviv_pointer_t
{
    int64_t press_duration;
    float y_accel;
    unsigned type;
    int16_t x;
    int16_t y;
    bool pressed;
    bool dragged;
};

struct zuviv_state_t
{
    zuviv_pointer_t pointer;
    const zuviv_theme_t *theme;
    thumbnail_path_data_t *thumbnail_path_data;
    char *msgbox;
    file_list selection_buf_old;
    file_list horizontal_list;
    menu_screensaver_t *screensaver;
    zuviv_font_t fonts[ZUVIV_FONT_COUNT];
    void (*word_wrap)(char *dst, size_t dst_size, const char *src, int line_width,
                      int wide_glyph_width, unsigned max_lines);
    zuviv_footer_label_t footer_labels[5];

    thumbnail_t thumb_right;
    thumbnail_t thumb_left;
    uintptr_t logo_tex;
    uintptr_t cursor_border_tex;
    uintptr_t icons[ZUVIV_ICON_COUNT];
    // The default tab and content icons, shared by every playlist that has none of its own.
    uintptr_t playlist_default_icons[2];
    uintptr_t tab_tex[ZUVIV_TAB_TEXTURES];

    size_t sidebar_selection;
    size_t sidebar_selection_old;
    size_t selection;
    size_t selection_old;
    size_t selection_old_list;
    size_t search_filter_count;
    size_t sidebar_hovered;
    size_t first_visible;
    size_t last_visible;
    size_t sidebar_first_visible;
    size_t sidebar_last_visible;
    int depth;

    // Layout, in pixels.
    int header_height;
    int footer_height;
    int list_padding_depth1;
    int list_padding_deeper;
    int list_padding_vertical;
    int entry_height;
    int sublabel_gap;
    int entry_icon_size;
    int entry_icon_padding;
    int sidebar_width_expanded;
    int sidebar_padding_h;
    int sidebar_width_collapsed;
    int sidebar_padding_v;
    int sidebar_entry_gap;
    int sidebar_entry_height;
    int sidebar_icon_size;
    int sidebar_icon_padding;
    int bar_cap_height;
    int pointer_cursor_size;
    int thumbnail_bar_width;
    int fullscreen_margin;
    int px1, px2, px3, px5;

    unsigned footer_language;
    // The language the fonts were chosen for: a change of language loads them again.
    unsigned font_language;
    unsigned width;
    unsigned height;
    unsigned entries_height;
    unsigned pulse_phase;
    unsigned old_list_top;

    float sidebar_width;
    float sidebar_offset;
    float scale;
    float white[16];
    float cursor_alpha;
    float scroll;
    float sidebar_scroll;
    float list_alpha;
    float dialog_alpha;
    float sidebar_text_alpha;
    float thumbnail_bar_position;
    float fullscreen_alpha;
    float metadata_override;

    // Working colours.
    float colour_selection_border[16];
    float colour_selection_fill[16];
    float colour_entries_border[16];
    float colour_entries_icon[16];
    float colour_check[16];
    float colour_cursor_tint[16];
    float colour_cursor_pulse[16];
    float colour_message_bg[16];

    float old_list_scroll;
    int16_t pointer_threshold;
    int16_t pointer_x_old;
    int16_t pointer_y_old;
    uint8_t tab_count;
    uint8_t tabs[9];

    char title[ZUVIV_PATH_MAX];
    char assets_dir[ZUVIV_PATH_MAX];
    char png_dir[ZUVIV_PATH_MAX];
    char icons_dir[ZUVIV_PATH_MAX];
    char sidebar_dir[ZUVIV_PATH_MAX];
    char fullscreen_title[255];
    char core_text[255];
    char runtime_text[255];
    char last_played_text[255];
    char entry_index_text[255];
    unsigned core_lines;
    unsigned last_played_lines;
    size_t fullscreen_selection;

    bool cursor_in_sidebar;
    bool cursor_in_sidebar_old;
    bool going_back;
    bool sidebar_visible;
    bool empty_playlist;
    bool text_cursor_blink;
    bool dialog_wanted;
    bool dialog_shown;
    bool msgbox_active;
    bool layout_dirty;
    bool draw_old_list;
    bool assets_complete;
    bool is_playlist;
    bool is_playlist_old;
    bool pointer_over_sidebar;
    bool pointer_over_sidebar_old;
    bool mouse_shown;
    bool screensaver_active;
    bool cursor_mode;
    bool sidebar_collapsed;
    bool thumbnail_bar_shown;
    bool fullscreen_available;
    bool fullscreen_shown;
    bool is_builtin_player;
    bool metadata_override_wanted;
    bool is_db_list;
    bool is_file_browser;
    bool is_quick_menu;
    bool first_frame;

    int64_t wiggle_start_ms;
    float wiggle_amplitude;
    unsigned wiggle_direction;
    bool wiggle_active;
};

extern const menu_driver_t menu_driver_zuviv;

// ---- Life cycle and layout (zuviv.cpp) -------------------------------------------------------
void zuviv_update_layout(zuviv_state_t *st, settings_t *settings, bool threaded);
bool zuviv_font_init(zuviv_font_t *font, bool threaded, const char *path, float size);
void zuviv_measure_footer_labels(zuviv_state_t *st);
// The system tabs present for these settings, in sidebar order (main menu first); the count after
// the main menu is returned.
unsigned zuviv_build_tabs(const settings_t *settings, uint8_t tabs[9]);
// Whether sidebar row r is a content tab (history, favorites, music, images or a playlist).
bool zuviv_row_is_content_tab(const zuviv_state_t *st, size_t row);

// ---- Lists and navigation (zuviv_lists.cpp) --------------------------------------------------
void zuviv_compute_layout(zuviv_state_t *st, settings_t *settings, size_t count);
void zuviv_scroll_to_selection(zuviv_state_t *st, bool animate, const zuviv_entry_node_t *node);
void zuviv_update_selection(zuviv_state_t *st, bool animate);
void zuviv_sidebar_enter(zuviv_state_t *st, settings_t *settings, uintptr_t tag);
void zuviv_sidebar_leave(zuviv_state_t *st, settings_t *settings, uintptr_t tag);
void zuviv_sidebar_select(zuviv_state_t *st, size_t row);
void zuviv_sidebar_update_collapse(zuviv_state_t *st, settings_t *settings, bool animate);
void zuviv_sidebar_reset(zuviv_state_t *st, settings_t *settings, unsigned video_height);
float zuviv_sidebar_scroll_target(const zuviv_state_t *st, unsigned video_height);
void zuviv_build_playlist_tabs(zuviv_state_t *st, settings_t *settings);
// Frees a node (display name, full path, node); null is fine.
void zuviv_node_free(zuviv_entry_node_t *node);
void zuviv_load_playlist_icons(zuviv_state_t *st);
void zuviv_unload_playlist_icons(zuviv_state_t *st);
void zuviv_start_wiggle(zuviv_state_t *st, unsigned direction);
void zuviv_apply_wiggle(zuviv_state_t *st, float *x, float *y);
bool zuviv_entry_is_setting(size_t selection);
// The action the menu core applies after the driver's filter (17 and 18 are ignored by it).
unsigned zuviv_entry_action_filter(zuviv_state_t *st, settings_t *settings, unsigned action);
// The display name of a playlist file as the sidebar shows it.
void zuviv_playlist_display_name(char *out, size_t size, const char *path, bool truncate);
// Wraps a sublabel into dst for an available width in pixels; the line count is returned.
unsigned zuviv_wrap_sublabel(const zuviv_state_t *st, char *dst, size_t dst_size, const char *src,
                             int available_width);
// Breaks a name into lines of at most available_width pixels in the sublabel font, at spaces
// where it can and between characters where a word is longer than a line; the line count is
// returned.
unsigned zuviv_wrap_name(const zuviv_state_t *st, char *dst, size_t dst_size, const char *name,
                         int available_width);
// A text's width in pixels in a font (by its glyph width when the font cannot measure it).
int zuviv_text_width(const zuviv_font_t &font, const char *text);
// The room of an entry's label and value in a row of entry_width pixels.
float zuviv_label_field(const zuviv_state_t *st, int entry_width, bool has_icon);
// The width of the current list's rows at a list padding once the sidebar and the thumbnail bar
// have reached their places.
int zuviv_row_width(const zuviv_state_t *st, int padding);
void zuviv_render(void *data, unsigned width, unsigned height, bool is_idle);
// The record's slots of zuviv.cpp (the record itself is put together in zuviv_lists.cpp).
void *zuviv_init(void **userdata, bool video_is_threaded);
void zuviv_free(void *data);
void zuviv_context_reset(void *data, bool threaded);
void zuviv_context_destroy(void *data);
void zuviv_render_messagebox(void *data, const char *msg);
int zuviv_list_push(void *data, void *userdata, menu_list_info_t *info, unsigned kind);
void zuviv_pointer_render(zuviv_state_t *st, settings_t *settings, unsigned width, unsigned height);

// ---- Drawing (zuviv_draw.cpp) ------------------------------------------------------------------
void zuviv_frame(void *data, video_frame_info_t *video_info);
// Where the header's status row goes: the battery and clock texts end (right-aligned) 4s short of
// their icons, icon_size square at icon_y. The row ends at W - 57s, or 12s left of right_limit (the
// left edge of the statistics box in the top right corner) when that comes first; shift is how far
// it moved left for it.
struct zuviv_header_status_t
{
    float battery_text_x;
    float battery_icon_x;
    float clock_text_x;
    float clock_icon_x;
    float icon_y;
    unsigned icon_size;
    float shift;
};
zuviv_header_status_t zuviv_header_status_layout(const zuviv_state_t *st, unsigned width,
                                                 bool battery_shown, int right_limit);
void zuviv_start_cursor_pulse(zuviv_state_t *st);
void zuviv_stop_cursor_pulse(void);
void zuviv_draw_cursor(zuviv_state_t *st, void *userdata, unsigned w, unsigned h, float x,
                       unsigned width, unsigned height, float y, float alpha);
// Fills out with one '*' per character of text (UTF-8 aware).
void zuviv_mask_text(char *out, size_t size, const char *text);
void zuviv_ticker(settings_t *s, const zuviv_font_t &f, const char *src, char *dst, size_t dst_size,
                  unsigned field, bool selected, unsigned *x_offset);
// The "Entry: %lu/%lu" format: the translation when its conversions match the English text, else
// the English text.
const char *zuviv_entry_index_format(const char *translated, const char *english);

// ---- Thumbnails and content metadata (zuviv_thumbs.cpp) ---------------------------------------
bool zuviv_side_enabled(const zuviv_state_t *st, int side);
void zuviv_update_thumbnail_image(void *data);
void zuviv_refresh_thumbnail_image(void *data, unsigned i);
void zuviv_set_thumbnail_content(void *data, const char *text);
void zuviv_unload_thumbnails(zuviv_state_t *st);
void zuviv_refresh_metadata(zuviv_state_t *st);
bool zuviv_metadata_toggle_available(const zuviv_state_t *st);
void zuviv_show_fullscreen_thumbnails(zuviv_state_t *st);
void zuviv_hide_fullscreen_thumbnails(zuviv_state_t *st, bool animate);
void zuviv_toggle_metadata(zuviv_state_t *st);
void zuviv_draw_thumbnail_bar(zuviv_state_t *st, void *userdata, unsigned w, unsigned h,
                              bool content_running, float opacity);
void zuviv_draw_fullscreen_thumbnails(zuviv_state_t *st, void *userdata, unsigned w, unsigned h);
// Helpers the thumbnail drawing shares with the rest of the frame (zuviv_draw.cpp).
void zuviv_text(const zuviv_font_t &font, const char *text, float x, float y, unsigned w,
                unsigned h, uint32_t colour, int align);
void zuviv_quad(void *userdata, unsigned w, unsigned h, int x, int y, int qw, int qh,
                const float *colour);
void zuviv_icon(void *userdata, unsigned w, unsigned h, unsigned size, uintptr_t texture, float x,
                float y, const float *colour);
void zuviv_blend(bool on, void *userdata);

// ---- Themes and icons (zuviv_theme.cpp) --------------------------------------------------------
const zuviv_theme_t *zuviv_theme_get(unsigned number);
void zuviv_set_theme(zuviv_state_t *st, unsigned number);
void zuviv_apply_background_opacity(zuviv_state_t *st, float opacity);
bool zuviv_load_theme_textures(zuviv_state_t *st);
void zuviv_unload_theme_textures(void);
uintptr_t zuviv_entry_icon(zuviv_state_t *st, unsigned label_id, unsigned type, bool selected);
// The icon number for an entry (ZUVIV_ICON_SUBSETTING means no icon).
unsigned zuviv_entry_icon_number(unsigned label_id, unsigned type);
// Whether the entry is drawn with an icon: its number is not ZUVIV_ICON_SUBSETTING, or it is an
// explore entry whose system has an icon.
bool zuviv_entry_has_icon(unsigned label_id, unsigned type);
const char *zuviv_icon_name(unsigned number);
void zuviv_set_colour_alpha(float *colour, float alpha);
// The theme number and background opacity applied last (process-wide).
unsigned zuviv_last_theme(void);
float zuviv_last_opacity(void);

#endif
