// The vev menu: a row of category icons across the top with the entries of the highlighted
// category stacked under it, each with its icon, animated between entries, tabs and levels.
#ifndef MENU_DRIVERS_VEV_H
#define MENU_DRIVERS_VEV_H

#include <cstddef>
#include <cstdint>

#include <lists/file_list.h>

#include "5_host/content/thumbnail.h"
#include "6_menu/menu_driver.h"

struct font_handle_t;
struct menu_screensaver_t;
struct thumbnail_path_data_t;
struct texture_image;

enum
{
    VEV_ICON_COUNT = 118,
    VEV_SYSTEM_TABS = 9
};

// Icon numbers the driver names in code (the rest come from the entry-icon tables).
enum vev_icon_t
{
    VEV_ICON_MAIN_MENU = 0,
    VEV_ICON_SETTINGS = 1,
    VEV_ICON_HISTORY = 2,
    VEV_ICON_FAVORITES = 3,
    VEV_ICON_MUSICS = 4,
    VEV_ICON_NETPLAY = 5,
    VEV_ICON_IMAGES = 9,
    VEV_ICON_SETTING = 10,
    VEV_ICON_SUBSETTING = 11,
    VEV_ICON_ARROW = 12,
    VEV_ICON_SWITCH_ON = 42,
    VEV_ICON_SWITCH_OFF = 43,
    VEV_ICON_CLOCK = 44,
    VEV_ICON_BATTERY_FULL = 45,
    VEV_ICON_BATTERY_CHARGING = 46,
    VEV_ICON_BATTERY_80 = 47,
    VEV_ICON_BATTERY_20 = 50,
    VEV_ICON_POINTER = 51,
    VEV_ICON_ADD = 52,
    VEV_ICON_KEY = 53,
    VEV_ICON_KEY_HOVER = 54,
    VEV_ICON_DIALOG_SLICE = 55,
    VEV_ICON_CHECK = 109,
    VEV_ICON_DEFAULT = 113,
    VEV_ICON_DEFAULT_CONTENT = 114
};

enum vev_tab_t
{
    VEV_TAB_MAIN = 0,
    VEV_TAB_SETTINGS,
    VEV_TAB_HISTORY,
    VEV_TAB_FAVORITES,
    VEV_TAB_MUSIC,
    VEV_TAB_IMAGES,
    VEV_TAB_NETPLAY,
    VEV_TAB_ADD,
    VEV_TAB_EXPLORE
};

// One entry's drawing state, in the user data of its list item.
struct vev_entry_node_t
{
    char *fullpath;
    uintptr_t icon;
    uintptr_t content_icon;
    float alpha;
    float label_alpha;
    float zoom;
    float x;
    float y;
};

// Sizes and offsets of one layout, recomputed from the scale factor.
struct vev_layout_t
{
    float above_subitem_offset; // entries above the selection at depth 1
    float above_item_offset;    // entries above the selection deeper
    float active_item_factor;
    float under_item_offset;
    float c_active_zoom;
    float c_passive_zoom;
    float c_active_alpha;
    float c_passive_alpha;
    float i_active_alpha;
    float i_active_zoom;
    float i_passive_alpha;
    float i_passive_zoom;
    float shadow_offset;
    float font_size;
    float font2_size;
    float margins_screen_left;
    float margins_screen_top;
    float margins_setting_left;
    float margins_title_left;
    float margins_title_top;
    float margins_title_bottom;
    float margins_label_left;
    float margins_label_top;
    float icon_spacing_horizontal;
    float icon_spacing_vertical;
    float margins_dialog;
    float margins_slice;
};

// A snapshot of the menu pointer, taken by every render.
struct vev_pointer_t
{
    unsigned type;
    unsigned press_direction;
    int16_t x;
    int16_t y;
};

struct vev_state_t
{
    int64_t last_tab_switch_time;
    char *box_message;
    char *bg_file_path;
    file_list selection_buf_old;
    file_list horizontal_list;
    vev_entry_node_t main_menu_node;
    vev_entry_node_t images_tab_node;
    vev_entry_node_t music_tab_node;
    vev_entry_node_t settings_tab_node;
    vev_entry_node_t history_tab_node;
    vev_entry_node_t favorites_tab_node;
    vev_entry_node_t add_tab_node;
    vev_entry_node_t explore_tab_node;
    vev_entry_node_t netplay_tab_node;
    vev_pointer_t pointer;
    font_handle_t *font;
    font_handle_t *font2;
    display_coord_array raster_block;
    display_coord_array raster_block2;
    void (*word_wrap)(char *dst, size_t dst_size, const char *src, int line_width, int wide_ratio,
                      unsigned max_lines);
    menu_screensaver_t *screensaver;
    thumbnail_path_data_t *thumbnail_path_data;
    thumbnail_t right_thumbnail;
    thumbnail_t left_thumbnail;
    thumbnail_t savestate_thumbnail;
    uintptr_t textures_bg;
    uintptr_t textures[VEV_ICON_COUNT];
    // The default tab and content icons, shared by every playlist that has none of its own.
    uintptr_t playlist_default_icons[2];
    size_t categories_selection_ptr;
    size_t categories_selection_ptr_old;
    size_t selection_ptr_old;
    size_t fullscreen_thumbnail_selection;
    size_t playlist_size;
    int depth;
    int old_depth;
    int icon_size;
    int cursor_size;
    int wide_glyph_width;
    int categories_active_idx;
    unsigned categories_active_idx_old;
    float fullscreen_thumbnail_alpha;
    float x;
    float alpha;
    float scale_factor;
    vev_layout_t layout;
    float arrow_alpha;
    float categories_x_pos;
    uint8_t system_tab_end;
    uint8_t tabs[VEV_SYSTEM_TABS];
    char title_name[255];
    char entry_index_str[32];
    char savestate_thumbnail_path[8204];
    char prev_savestate_thumbnail_path[8204];
    char fullscreen_thumbnail_label[255];
    bool thumbnails_wanted;
    bool show_fullscreen_thumbnails;
    bool mouse_show;
    bool screensaver_active;
    bool use_ps3_layout;
    bool last_use_ps3_layout;
    // The language the fonts were loaded for: a change of language loads them again.
    uint32_t font_language;
    bool assets_missing;
    bool is_playlist;
    bool is_db_manager_list;
    bool is_file_list;
    bool is_quick_menu;
    bool entry_idx_enabled;
};

extern const menu_driver_t menu_driver_vev;

// ---- State, layout and life cycle ----

// The choice of the large layout for this output size and "vev_layout".
bool vev_use_large_layout(unsigned width, unsigned height);
// The scale factor s for an output width (the compact layout scales by 1.5 more).
float vev_compute_scale_factor(unsigned width, bool large_layout);
// Recomputes the scale modifiers for "menu_scale_factor" (only below 1.0).
void vev_update_scale_modifiers(float menu_scale_factor);
float vev_scale_modifier(unsigned i);
// Every layout value and the visible entries' places.
void vev_apply_layout(vev_state_t *vev);
// The context-reset procedure; assets are reloaded only when asked.
void vev_context_reset_internal(vev_state_t *vev, bool is_threaded, bool reload_assets);
// The vertical offset of entry i for selection k, by the entry position rule.
float vev_item_y(const vev_state_t *vev, int i, size_t current);

// ---- Lists, navigation and animation ----

// The lowest point the list's rows reach: the top of the footer's line (the program's version and
// the core's name) where it is shown, else the screen's bottom.
float vev_list_bottom(const vev_state_t *vev, unsigned height);
void vev_visible_range(const vev_state_t *vev, unsigned height, size_t list_size, size_t current,
                       size_t *start, size_t *end);
void vev_selection_changed(vev_state_t *vev, bool animate);
vev_entry_node_t *vev_tab_node(vev_state_t *vev, size_t tab_position);
size_t vev_last_tab_position(const vev_state_t *vev);
// The tab id of a position, or -1 for a playlist tab.
int vev_tab_id(const vev_state_t *vev, size_t tab_position);
void vev_build_horizontal_list(vev_state_t *vev);
void vev_reset_horizontal_list(vev_state_t *vev);
vev_entry_node_t *vev_horizontal_node_new(vev_state_t *vev, size_t i);
void vev_free_list_nodes(file_list *list, bool actiondata);
unsigned vev_filter_action(vev_state_t *vev, unsigned action);
bool vev_in_playlist_view(const vev_state_t *vev);
void vev_reset_tab_nodes(vev_state_t *vev);
void vev_list_cache(void *data, unsigned view, unsigned action);
void vev_render(void *data, unsigned width, unsigned height, bool idle);
int vev_pointer_up(void *data, unsigned x, unsigned y, unsigned ptr, menu_pointer_gesture_t gesture,
                   menu_entry_callbacks_t *cbs, menu_entry_t *entry, unsigned action);

// ---- Drawing ----

void vev_frame(void *data, video_frame_info_t *video_info);
void vev_render_messagebox(void *data, const char *msg);
// The battery and the clock at the top right of a frame this wide: the icons' squares' left edges
// (the clock's is drawn at half size about its centre) and the texts' right ends. battery_width is
// the battery text's width, counted only when battery_shown. While right_limit is left of the
// width (widgets_stats_right_limit), the row moves left by shift so that its right end keeps left
// of it.
struct vev_header_status_t
{
    float battery_icon_x;
    float battery_text_right;
    float clock_icon_x;
    float clock_text_right;
    float right;
    float shift;
};
vev_header_status_t vev_header_status_layout(const vev_state_t *vev, unsigned width,
                                             int battery_width, bool battery_shown,
                                             int right_limit);
// Text colour for an alpha: the menu font colour with A = alpha x 255.
uint32_t vev_text_color(float alpha);
// The text a keyboard dialog shows: its label, a line break and the typed text, masked with one
// '*' per character when the dialog edits a secret.
void vev_dialog_text(char *out, size_t size, const char *label, const char *typed, bool masked);

// ---- Themes, icons and assets ----

const char *vev_icon_theme_name(void);
const float *vev_gradient_colors(unsigned color_theme);
const char *vev_icon_file_name(unsigned icon);
void vev_load_icons(vev_state_t *vev, const char *icon_dir);
void vev_load_wallpaper(const char *icon_dir);
bool vev_load_image(void *userdata, void *image, menu_image_kind_t kind);
void vev_load_playlist_icons(vev_state_t *vev);
void vev_unload_playlist_icons(vev_state_t *vev);
uintptr_t vev_entry_icon(vev_state_t *vev, const vev_entry_node_t *playlist_node, unsigned label_id,
                         unsigned type, bool checked);
// The icon number of the entry-icon rule, or -1 when it answers a texture of its own (a
// playlist tab's content icon, an achievement badge).
int vev_entry_icon_number(const vev_state_t *vev, unsigned label_id, unsigned type, bool checked);
// Whether the video layer takes RGBA pixels.
bool vev_video_rgba(void);
// The process-wide tint of entry and tab icons.
float *vev_item_color(void);

// ---- Thumbnails ----

bool vev_thumbnail_side_enabled(const vev_state_t *vev, int side);
bool vev_any_thumbnail_enabled(const vev_state_t *vev);
void vev_update_thumbnail_image(void *data);
void vev_refresh_thumbnail_image(void *data, unsigned i);
void vev_set_thumbnail_system(void *data, char *system, size_t len);
void vev_get_thumbnail_system(void *data, char *system, size_t len);
void vev_set_thumbnail_content(void *data, const char *content);
void vev_update_savestate_thumbnail_path(void *data, unsigned i);
void vev_update_savestate_thumbnail_image(void *data);
void vev_unload_thumbnails(vev_state_t *vev);
void vev_show_fullscreen_thumbnails(vev_state_t *vev, size_t selection);
void vev_hide_fullscreen_thumbnails(vev_state_t *vev, bool animate);
void vev_draw_thumbnails(vev_state_t *vev, void *userdata, unsigned width, unsigned height,
                         bool shadows);
void vev_draw_fullscreen_thumbnails(vev_state_t *vev, void *userdata, unsigned width,
                                    unsigned height, bool shadows, unsigned color_theme,
                                    size_t selection);

#endif
