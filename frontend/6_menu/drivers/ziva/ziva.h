// ziva: the touch-oriented list menu drawn through the display layer: a header (system bar and
// title bar), a scrolling list of entries with icons, sublabels, switches and check marks, a
// navigation bar with tabs, a message box and a mouse cursor, in 22 colour themes. The state and
// the driver's internal interface, shared by its sources and its tests.
#ifndef MENU_DRIVERS_ZIVA_ZIVA_H
#define MENU_DRIVERS_ZIVA_ZIVA_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/drawing/menu_display.h"
#include "5_host/content/thumbnail.h"
#include "6_menu/drivers/menu_icon_files.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"

#include <lists/file_list.h>

struct font_handle_t;
struct menu_screensaver_t;
struct thumbnail_path_data_t;
struct settings_t;

enum
{
    ZIVA_THEME_COUNT = 22,
    ZIVA_ICON_COUNT = 67,
    ZIVA_MENU_TABS_MAX = 3,
    ZIVA_WRAP_BUFFER = 1024,
    ZIVA_MSGBOX_SIZE = 1024,
    ZIVA_TITLE_SIZE = 255
};

// Icon table indices with fixed roles.
enum ziva_icon_t
{
    ZIVA_ICON_POINTER = 0,
    ZIVA_ICON_BACK = 1,
    ZIVA_ICON_SWITCH_ON = 2,
    ZIVA_ICON_SWITCH_OFF = 3,
    ZIVA_ICON_SWITCH_BG = 4,
    ZIVA_ICON_TAB_MAIN = 5,
    ZIVA_ICON_TAB_PLAYLISTS = 6,
    ZIVA_ICON_TAB_SETTINGS = 7,
    ZIVA_ICON_TAB_BACK = 8,
    ZIVA_ICON_TAB_RESUME = 9,
    ZIVA_ICON_KEY = 10,
    ZIVA_ICON_KEY_HOVER = 11,
    ZIVA_ICON_FOLDER = 12,
    ZIVA_ICON_IMAGE = 14,
    ZIVA_ICON_ARCHIVE = 15,
    ZIVA_ICON_SETTINGS = 23,
    ZIVA_ICON_PLAYLIST = 25,
    ZIVA_ICON_CHECK = 55,
    ZIVA_ICON_SEARCH = 56,
    ZIVA_ICON_BATTERY_CRITICAL = 57,
    ZIVA_ICON_BATTERY_CHARGING = 65,
    ZIVA_ICON_SWITCH_VIEW = 66
};

enum ziva_list_view_t
{
    ZIVA_VIEW_PLAIN = 0,
    ZIVA_VIEW_PLAYLIST,
    ZIVA_VIEW_LIST_SMALL,
    ZIVA_VIEW_LIST_MEDIUM,
    ZIVA_VIEW_LIST_LARGE,
    ZIVA_VIEW_DUAL_ICON,
    ZIVA_VIEW_DESKTOP,
    ZIVA_VIEW_COUNT
};

enum ziva_nav_location_t
{
    ZIVA_NAV_BOTTOM = 0,
    ZIVA_NAV_RIGHT = 1,
    ZIVA_NAV_HIDDEN = 2
};

enum ziva_value_kind_t
{
    ZIVA_VALUE_NONE = 0,
    ZIVA_VALUE_TEXT,
    ZIVA_VALUE_SWITCH_ON,
    ZIVA_VALUE_SWITCH_OFF,
    ZIVA_VALUE_CHECKMARK
};

enum ziva_icon_kind_t
{
    ZIVA_ICON_KIND_NONE = 0,
    ZIVA_ICON_KIND_TEXTURE,
    ZIVA_ICON_KIND_EXPLORE,
    ZIVA_ICON_KIND_PLAYLIST
};

// Colour array indices (four vertices of red, green, blue, alpha each).
enum ziva_colour_t
{
    ZC_SYS_BAR_ICON = 0,
    ZC_HEADER_ICON,
    ZC_SYS_BAR_BG,
    ZC_TITLE_BAR_BG,
    ZC_LIST_BG,
    ZC_LIST_HL_BG,
    ZC_NAV_BAR_BG,
    ZC_SURFACE_BG,
    ZC_THUMB_BG,
    ZC_SIDE_BAR_BG,
    ZC_STATUS_BAR_BG,
    ZC_LIST_ICON,
    ZC_SWITCH_ON,
    ZC_SWITCH_ON_BG,
    ZC_SWITCH_OFF,
    ZC_SWITCH_OFF_BG,
    ZC_NAV_ICON_ACTIVE,
    ZC_NAV_ICON_PASSIVE,
    ZC_NAV_ICON_DISABLED,
    ZC_HEADER_SHADOW,
    ZC_BORDER_SHADOW_LEFT,
    ZC_BORDER_SHADOW_RIGHT,
    ZC_STATUS_BAR_SHADOW,
    ZC_SEL_SHADOW_TOP,
    ZC_SEL_SHADOW_BOTTOM,
    ZC_SCROLLBAR,
    ZC_DIVIDER,
    ZC_NAV_DIVIDER,
    ZC_SCREEN_FADE,
    ZC_MISSING_THUMB_ICON,
    ZC_COUNT
};

// Text colours 0xRRGGBBAA.
enum ziva_font_colour_t
{
    ZF_SYS_BAR = 0,
    ZF_TITLE,
    ZF_LIST,
    ZF_LIST_HL,
    ZF_HINT,
    ZF_HINT_HL,
    ZF_STATUS,
    ZF_COUNT
};

// One constant colour theme: 33 colours 0xRRGGBB and five opacities (header shadow, landscape
// border shadow, status bar shadow, selection marker shadow, screen fade).
struct ziva_theme_t
{
    const char *name;
    uint32_t colour[33];
    float opacity[5];
};

struct ziva_font_t
{
    font_handle_t *font;
    display_coord_array block;
    int glyph_width;
    int wide_glyph_width;
    int line_height;
    int line_ascender;
    int line_centre_offset;
    unsigned usage;
};

struct ziva_nav_tab_t
{
    unsigned icon;
    unsigned kind;
    bool on;
};

struct ziva_node_t
{
    thumbnail_t primary;
    thumbnail_t secondary;
    unsigned icon_index;
    unsigned icon_kind;
    float entry_width;
    float entry_height;
    float text_height;
    float x;
    float y;
};

struct ziva_playlist_icon_t
{
    char *key;
    char *file;
    uintptr_t texture;
};

// Layout metrics in pixels, all derived from the base unit.
struct ziva_metrics_t
{
    unsigned sys_bar_height;
    unsigned title_bar_height;
    unsigned header_shadow_height;
    unsigned selection_shadow_height;
    unsigned icon_size;
    unsigned sys_bar_icon_size;
    unsigned margin;
    unsigned sys_bar_margin;
    unsigned divider_width;
    unsigned sublabel_gap;
    unsigned sublabel_padding;
    unsigned nav_bar_size;
    unsigned nav_marker_height;
    unsigned cursor_size;
    unsigned nav_bar_width;  // right-hand bar
    unsigned nav_bar_height; // bottom bar
    unsigned header_height;
    unsigned location;
};

struct ziva_handle_t
{
    menu_input_t pointer;
    int64_t last_tab_switch_time;
    ziva_font_t font_title, font_list, font_hint;
    bool wide_wrap;
    thumbnail_path_data_t *thumbnail_path_data;
    ziva_playlist_icon_t *playlist_icons;
    size_t playlist_icon_count;
    uintptr_t wallpaper;
    uintptr_t icons[ZIVA_ICON_COUNT];
    menu_screensaver_t *screensaver;

    size_t last_stack_size;
    size_t first_visible;
    size_t last_visible;
    size_t scroll_target;
    unsigned last_width;
    unsigned last_height;
    ziva_metrics_t m;
    unsigned touch_feedback_index;
    unsigned landscape_entry_margin;
    unsigned landscape_entry_padding;
    bool landscape_optimization;

    unsigned nav_tab_count;
    unsigned nav_active;
    unsigned nav_last_active;
    ziva_nav_tab_t back_tab;
    ziva_nav_tab_t resume_tab;
    ziva_nav_tab_t tabs[ZIVA_MENU_TABS_MAX];
    bool nav_wrapped;

    uint32_t font_colour[ZF_COUNT];
    uint32_t screensaver_tint;
    float colour[ZC_COUNT][16];
    float border_shadow_opacity;
    float status_shadow_opacity;
    float marker_shadow_opacity;
    float screen_fade_opacity;

    struct
    {
        int x, y, width, height;
        bool active, dragging;
    } scrollbar;

    float last_scale;
    float unit;
    float scroll_y;
    float content_height;
    float scroll_y_at_press;
    float transition_alpha;
    float transition_x;
    float touch_feedback_alpha;
    int16_t pointer_start_x;
    int16_t pointer_start_y;
    int theme_index;
    unsigned landscape_opt_setting;
    unsigned view;
    // Thumbnail box of the thumbnail views, the stream delay handed to the thumbnail module and
    // the desktop view's last selection whose pictures had both been asked for.
    unsigned thumbnail_width;
    unsigned thumbnail_height;
    float thumbnail_stream_delay;
    size_t dual_thumbnail_selection;
    // The full-screen thumbnail viewer: shown flag, fade, the entry it shows and its title.
    float fullscreen_alpha;
    size_t fullscreen_selection;
    char fullscreen_title[ZIVA_TITLE_SIZE];
    // The desktop view's status bar about the selected game.
    struct
    {
        unsigned height;
        float alpha;
        float delay_timer;
        size_t selection;
        bool enabled;
        bool cached;
        char text[1024];
        char runtime_fallback[255];
        char last_played_fallback[255];
    } status;

    char msgbox[ZIVA_MSGBOX_SIZE];
    char title[ZIVA_TITLE_SIZE];
    char battery_text[12];
    char clock_text[255];
    int battery_width;
    int clock_width;

    bool portrait;
    bool need_compute;
    bool mouse_show;
    bool screensaver_active;
    bool is_playlists_tab;
    bool is_playlist;
    bool is_file_list;
    bool is_dropdown;
    bool is_core_updater;
    bool last_show_nav_bar;
    bool last_auto_rotate_nav_bar;
    // The language the fonts were chosen for: a change of language loads them again.
    uint32_t font_language;
    bool tab_switch_in_progress;
    bool scroll_animation_active;
    bool pointer_armed;
    bool primary_thumbnail;
    bool secondary_thumbnail;
    bool fullscreen_shown;
    bool transparent_bg;
};

extern const menu_driver_t menu_driver_ziva;

// What the bottom of the screen keeps from the list: the bottom navigation bar and the desktop
// view's status bar.
inline unsigned ziva_bottom_reserved(const ziva_handle_t *zv)
{
    return zv->m.nav_bar_height + zv->status.height;
}

// The node of entry i, or null (past the end, or an entry that has none).
inline ziva_node_t *ziva_node_at(file_list *list, size_t i)
{
    return list && i < list->size ? (ziva_node_t *)list->list[i].userdata : nullptr;
}
extern const ziva_theme_t ziva_themes[ZIVA_THEME_COUNT];

// Themes: the record of an index (any index outside 0-21 gives theme 0), applying it to the
// handle, and the transition fade applied before and undone after drawing.
const ziva_theme_t *ziva_theme_get(int index);
void ziva_theme_apply(ziva_handle_t *zv, int index);
void ziva_transition_colours_apply(ziva_handle_t *zv);
void ziva_transition_colours_restore(ziva_handle_t *zv);

// Layout: metrics from the base unit, the navigation bar's place, the list view and its mode, the
// entry boxes, the scroll bar and the scroll target of the selection.
void ziva_layout_metrics(ziva_handle_t *zv, unsigned width, unsigned height, bool show_nav,
                         bool auto_rotate);
void ziva_layout(ziva_handle_t *zv, unsigned width, unsigned height, bool threaded);
// The header's right-hand items in a frame this wide, x of their left edges: the system bar's
// battery icon and text and its clock, and the title bar's search and switch-view buttons. Each
// bar's right end keeps left of a navigation bar on the right and of its limit (sys_limit,
// title_limit: widgets_stats_right_limit over that bar), less the system bar's margin for its
// texts; core_field is what the system bar leaves for the core's name.
struct ziva_header_layout_t
{
    int sys_right;
    int battery_icon_x;
    int battery_text_x;
    int clock_text_x;
    int core_field;
    int title_right;
    int search_x;
    int switch_view_x;
};
ziva_header_layout_t ziva_header_layout(const ziva_handle_t *zv, unsigned width, bool battery_shown,
                                        int battery_width, bool clock_shown, int clock_width,
                                        int sys_limit, int title_limit);
void ziva_update_list_view(ziva_handle_t *zv, unsigned width, unsigned height);
void ziva_compute_entries(ziva_handle_t *zv, file_list *list, unsigned width, unsigned height);
// Whether the playlist's left thumbnail can be shown; with the setting off it is first turned to
// a kind that differs from the right one.
bool ziva_secondary_available(ziva_handle_t *zv);
void ziva_scrollbar_geometry(ziva_handle_t *zv, unsigned height);
float ziva_scroll_target(ziva_handle_t *zv, file_list *list, size_t selection, unsigned height);
// Wraps text into dst (dst_size bytes) at line_width characters. A text whose wrapped form does
// not fit is cut after the last whole line that does; dst is always terminated. Returns the
// number of lines written (0 for an empty text).
unsigned ziva_wrap(ziva_handle_t *zv, char *dst, size_t dst_size, const char *src, int line_width);

// Entries: the node and icon of a new entry, the value kind of a filled entry, the playlist icon
// list.
void ziva_list_insert(void *data, file_list *list, const char *path, const char *fullpath,
                      const char *label, size_t idx, unsigned type);
void ziva_list_clear(file_list *list);
// Releases both thumbnails of a node (textures and fades) and leaves them unknown.
void ziva_node_thumbnails_reset(ziva_node_t *node);
// Streams the thumbnails of the shown list's entries by the list-view mode: those on screen are
// requested after the stream delay, the others released.
void ziva_entries_update(ziva_handle_t *zv, file_list *list, size_t selection);
// The driver's own main menu (with the navigation bar) and content list; -1 leaves a list to the
// menu core.
int ziva_list_push(void *data, void *userdata, menu_list_info_t *info, unsigned kind);
// The desktop status bar's text about entry i of the shown playlist, built once the entry has
// been the selection for the stream delay, then faded in.
void ziva_status_bar_update(ziva_handle_t *zv, size_t i);
// Asks again for the pictures of entry i at the next update.
void ziva_refresh_thumbnail_image(void *data, unsigned i);
int ziva_icon_for_type(unsigned type);
int ziva_icon_for_label(const char *label, unsigned type);
unsigned ziva_value_kind(const ziva_handle_t *zv, const menu_entry_t *entry);
// A value drawn as text in the plain view, beside a label of label_width pixels: the text (cut or
// scrolled by the ticker "menu_ticker_smooth" chooses), the x shift of its right edge while the
// pixel ticker scrolls it, and the width it takes from the label.
struct ziva_value_text_t
{
    char text[255];
    float shift;
    int width;
};
void ziva_value_text(ziva_font_t *f, const char *value, int label_width, int margin, bool selected,
                     ziva_value_text_t *out);
// True when a playlist file of this name gets an icon of its own.
bool ziva_playlist_icon_wanted(const char *file_name);
void ziva_playlist_icons_build(ziva_handle_t *zv);
void ziva_playlist_icons_free(ziva_handle_t *zv);
void ziva_icons_load(ziva_handle_t *zv);
void ziva_icons_unload(ziva_handle_t *zv);

// Pointer and navigation.
// The cell of the navigation bar under (x, y): -1 none, 0 the back tab, 1..count a menu tab,
// count + 1 the resume tab.
int ziva_nav_hit(const ziva_handle_t *zv, unsigned x, unsigned y, unsigned width, unsigned height);
void ziva_nav_tabs_build(ziva_handle_t *zv, const char *label);
int ziva_switch_tab(ziva_handle_t *zv, unsigned action, int target);
unsigned ziva_translate_action(ziva_handle_t *zv, unsigned action);
void ziva_selection_into_view(ziva_handle_t *zv);
void ziva_pointer_hover(ziva_handle_t *zv, size_t i, const ziva_node_t *node, unsigned width,
                        unsigned height);
void ziva_touch_feedback_update(ziva_handle_t *zv, unsigned width, unsigned height);
void ziva_animate_scroll(ziva_handle_t *zv, float target, float duration);
// Fades *subject to target over the thumbnail fade duration (at once without one), replacing a
// fade already running on it.
void ziva_fade_to(float *subject, float target);
// The full-screen thumbnail viewer of entry i (thumbnail views only), and hiding it.
void ziva_fullscreen_open(ziva_handle_t *zv, size_t i);
void ziva_fullscreen_hide(ziva_handle_t *zv, bool fade);
// Cycles the thumbnail view setting of the screen's orientation (a playlist with pictures only).
void ziva_switch_thumbnail_view(ziva_handle_t *zv);
int ziva_pointer_down(void *data, unsigned x, unsigned y, unsigned ptr, menu_entry_callbacks_t *cbs,
                      menu_entry_t *entry, unsigned action);
int ziva_pointer_up(void *data, unsigned x, unsigned y, unsigned ptr,
                    menu_pointer_gesture_t gesture, menu_entry_callbacks_t *cbs,
                    menu_entry_t *entry, unsigned action);
int ziva_entry_action(void *userdata, menu_entry_t *entry, size_t i, unsigned action);
void ziva_navigation_set(void *data, bool scroll);
void ziva_navigation_clear(void *data, bool pending_push);
void ziva_navigation_set_last(void *data);
void ziva_navigation_alphabet(void *data, size_t *selection);

// Drawing.
void ziva_frame(void *data, video_frame_info_t *video_info);
// The text of the keyboard dialog: its label, a line break, then the typed text (masked for
// secrets).
void ziva_dialog_text(char *out, size_t size, const char *label, const char *typed, bool masked);
void ziva_transition_start(ziva_handle_t *zv);
// The battery icon of a percentage.
unsigned ziva_battery_icon(unsigned percent, bool charging);
// The screen's current width and height as the driver last laid it out.
void ziva_font_bind(ziva_font_t *f);
void ziva_font_unbind(ziva_font_t *f);
void ziva_font_flush(unsigned width, unsigned height, ziva_font_t *f);
void ziva_fonts_free(ziva_handle_t *zv);

// The handle of the active driver (null when ziva is not running); tests reach it through it.
ziva_handle_t *ziva_active(void);

#endif
