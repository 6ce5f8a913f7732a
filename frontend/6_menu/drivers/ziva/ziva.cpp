// The driver record and its life cycle: init, free, context reset and destroy, populate, the
// per-frame render (layout refresh, scroll clamping and the visible-entry pass), the message box,
// the wallpaper and the environment requests.
#include "6_menu/drivers/ziva/ziva.h"

#include <cstdlib>
#include <cstring>

#include <formats/image.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_screensaver.h"

namespace
{

// Keeps a driver handle from init to free and runs the menu's per-frame logic on it. The graphics
// resources have a shorter life: a context reset loads icons and wallpaper, and a context destroy
// releases them while the handle stays. Populating a list classifies it, starts the transition and
// raises need_compute; the next render measures the entries, places the scroll position and finds
// the visible rows. g_active is the handle that ziva_active gives out, set by init and cleared by
// free.
ziva_handle_t *g_active;

// This table and the two after it sort lists into kinds in ziva_populate_entries. Labels are
// compared whole, so a list whose label is absent from them gets none of the three flags.
const char *const playlist_labels[] = {"deferred_playlist_list", "load_recent",
                                       "deferred_favorites_list"};
const char *const file_list_labels[] = {
    "scan_directory",         "scan_file",         "deferred_images_list",
    "deferred_music_list",    "load_content",      "favorites",
    "video_shader_preset",    "video_shader_pass", "cheat_file_load",
    "cheat_file_load_append", "input_overlay",     "deferred_core_manager_list"};
const char *const dropdown_labels[] = {"deferred_dropdown_box_list",
                                       "deferred_dropdown_box_list_special",
                                       "deferred_dropdown_box_list_resolution",
                                       "deferred_dropdown_box_list_video_shader_parameter",
                                       "deferred_dropdown_box_list_video_shader_preset_parameter",
                                       "deferred_dropdown_box_list_video_shader_num_passes",
                                       "deferred_dropdown_box_list_playlist_default_core",
                                       "deferred_dropdown_box_list_playlist_label_display_mode",
                                       "deferred_dropdown_box_list_playlist_right_thumbnail_mode",
                                       "deferred_dropdown_box_list_playlist_left_thumbnail_mode",
                                       "deferred_dropdown_box_list_playlist_sort_mode",
                                       "deferred_dropdown_box_list_manual_content_scan_system_name",
                                       "deferred_dropdown_box_list_manual_content_scan_core_name",
                                       "deferred_dropdown_box_list_disk_index",
                                       "deferred_dropdown_box_list_input_description",
                                       "deferred_dropdown_box_list_input_description_kbd"};

// N is deduced from the table, so entries can be added without a count to keep in step. A null
// label matches nothing.
template <size_t N>
bool one_of(const char *label, const char *const (&list)[N])
{
    if (!label)
        return false;
    for (const char *l : list)
        if (!std::strcmp(label, l))
            return true;
    return false;
}

// Nothing is left to settle when the slide ends, as the animation's target is already the resting
// value 0.
void transition_x_done(void *) {}

// A handle of 0 stands for no wallpaper. Storing it after the unload means a second call does not
// release the texture twice.
void wallpaper_free(ziva_handle_t *zv)
{
    if (zv->wallpaper)
        video_driver_texture_unload(&zv->wallpaper);
    zv->wallpaper = 0;
}

// Returns the menu handle and passes the ziva handle out through *userdata. That pointer is nulled
// before the allocations, so a failure there does not leave a stale one with the caller.
void *ziva_init(void **userdata, bool video_is_threaded)
{
    settings_t *s = host_settings();
    if (!userdata || !s)
        return nullptr;
    *userdata = nullptr;
    menu_handle_t *menu = (menu_handle_t *)std::calloc(1, sizeof(menu_handle_t));
    ziva_handle_t *zv = (ziva_handle_t *)std::calloc(1, sizeof(ziva_handle_t));
    // One of the two allocations may have succeeded. free accepts null, so both can be released
    // without checking which.
    if (!menu || !zv)
    {
        std::free(menu);
        std::free(zv);
        return nullptr;
    }
    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    // The last_ values are the baseline against which ziva_render looks for a change of size,
    // scale or settings.
    zv->last_width = w;
    zv->last_height = h;
    zv->last_scale = display_get_dpi_scale(display_state_get(), s, w, h);
    // Has to match the product in ziva_render, which is computed again when the scale changes; a
    // scale of 1.5 gives 318.
    zv->unit = zv->last_scale * 212.0f;
    zv->last_show_nav_bar = s->bools.dudarozudi_show_nav_bar;
    zv->last_auto_rotate_nav_bar = s->bools.dudarozudi_auto_rotate_nav_bar;
    zv->landscape_opt_setting = s->uints.dudarozudi_landscape_layout_optimization;
    ziva_theme_apply(zv, (int)s->uints.dudarozudi_menu_color_theme);
    zv->thumbnail_path_data = thumbnail_path_new();
    // The screensaver is created only if the path data was, so the single test below covers both
    // failures.
    zv->screensaver = zv->thumbnail_path_data ? screensaver_new() : nullptr;
    if (!zv->screensaver)
    {
        std::free(zv->thumbnail_path_data);
        std::free(zv);
        std::free(menu);
        return nullptr;
    }
    // At rest: opaque and not displaced. The stack size of 1 is what ziva_transition_start
    // compares the first populated list with.
    zv->transition_alpha = 1.0f;
    zv->transition_x = 0.0f;
    zv->last_stack_size = 1;
    zv->back_tab = {ZIVA_ICON_TAB_BACK, 1, false};
    zv->resume_tab = {ZIVA_ICON_TAB_RESUME, 2, false};
    zv->m.location = ZIVA_NAV_BOTTOM;
    const uint32_t *lang = msg_language_get_ptr();
    // Without a language pointer the comparison uses 0. The flag is set for Japanese, Korean and
    // both forms of Chinese.
    const uint32_t l = lang ? *lang : 0;
    zv->wide_wrap = l == MSG_LANGUAGE_JAPANESE || l == MSG_LANGUAGE_KOREAN ||
                    l == MSG_LANGUAGE_CHINESE_SIMPLIFIED || l == MSG_LANGUAGE_CHINESE_TRADITIONAL;
    // The metrics come first because the next call passes on the header height they produce.
    ziva_layout_metrics(zv, w, h, zv->last_show_nav_bar, zv->last_auto_rotate_nav_bar);
    display_set_header_height(zv->m.header_height);
    ziva_playlist_icons_build(zv);
    (void)video_is_threaded;
    *userdata = zv;
    // Set once the failure returns are behind, so ziva_active does not hand out a handle that init
    // has given up.
    g_active = zv;
    return menu;
}

// Releases what hangs off the handle but not the handle's own memory. Pointers freed here directly
// are nulled afterwards.
void ziva_free(void *data)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return;
    ziva_fonts_free(zv);
    ziva_playlist_icons_free(zv);
    std::free(zv->thumbnail_path_data);
    zv->thumbnail_path_data = nullptr;
    screensaver_free(zv->screensaver);
    zv->screensaver = nullptr;
    // Animations write straight into the fields of the handle. Those tagged with the four animated
    // fields are killed here, since one still running would write into memory that may be gone.
    uintptr_t tag = (uintptr_t)&zv->scroll_y;
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&zv->transition_alpha;
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&zv->transition_x;
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&zv->fullscreen_alpha;
    anim_kill_by_tag(&tag);
    // Cleared only if it still points to this handle, so freeing an older one does not hide a
    // newer one.
    if (g_active == zv)
        g_active = nullptr;
}

// The handle itself stays usable, and ziva_context_reset can load the graphics again from it.
void ziva_context_destroy(void *data)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return;
    ziva_icons_unload(zv);
    ziva_fonts_free(zv);
    wallpaper_free(zv);
    // Thumbnail textures go with the context; streaming asks for them again.
    file_list *list = menu_entries_get_selection_buf_ptr();
    for (size_t i = 0; list && i < list->size; i++)
        ziva_node_thumbnails_reset(ziva_node_at(list, i));
    display_white_texture_free();
    screensaver_context_destroy(zv->screensaver);
}

// Lays out at the last known size and loads the graphics again. Wallpaper and white texture are
// released before they are recreated, so a reset without a destroy in between does not leave the
// old textures behind.
void ziva_context_reset(void *data, bool video_is_threaded)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return;
    ziva_layout(zv, zv->last_width, zv->last_height, video_is_threaded);
    wallpaper_free(zv);
    display_white_texture_free();
    display_white_texture_init();
    ziva_icons_load(zv);
    screensaver_context_destroy(zv->screensaver);
    settings_t *s = host_settings();
    if (s && *s->paths.menu_wallpaper)
    {
        unsigned w = 0, h = 0;
        // A failed load stores 0, so that wallpaper_free does not try to unload a texture that was
        // never created.
        if (!display_load_texture_file(s->paths.menu_wallpaper, "", &zv->wallpaper, 2, &w, &h))
            zv->wallpaper = 0;
    }
}

// Handles wallpapers and ignores other kinds of image; the answer is true either way.
bool ziva_load_image(void *userdata, void *image, menu_image_kind_t kind)
{
    ziva_handle_t *zv = (ziva_handle_t *)userdata;
    if (zv && image && kind == MENU_IMAGE_WALLPAPER)
    {
        // The old texture goes first, because the load overwrites the handle needed to unload it.
        wallpaper_free(zv);
        video_driver_texture_load(image, 2, &zv->wallpaper);
    }
    return true;
}

// Only stores the text, cut to the size of msgbox. A null or empty message leaves the stored text
// as it was.
void ziva_render_messagebox(void *data, const char *msg)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv || !msg || !*msg)
        return;
    strlcpy(zv->msgbox, msg, sizeof(zv->msgbox));
}

// Resets the state that belongs to one list. Entries are not measured here; need_compute leaves
// that to the next ziva_render, which knows the current size.
void ziva_populate_entries(void *data, const char *, const char *label, unsigned)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return;
    zv->title[0] = '\0';
    menu_entries_get_title(zv->title, sizeof(zv->title));
    zv->is_playlists_tab = label && !std::strcmp(label, "playlists_tab");
    zv->is_core_updater = label && !std::strcmp(label, "core_updater");
    // At most one of the three flags is true, as each test requires the earlier ones to have
    // failed. "load_recent" sets is_playlist, and the other two stay false.
    zv->is_playlist = one_of(label, playlist_labels);
    zv->is_file_list = !zv->is_playlist && one_of(label, file_list_labels);
    zv->is_dropdown = !zv->is_playlist && !zv->is_file_list && one_of(label, dropdown_labels);
    ziva_nav_tabs_build(zv, label);
    ziva_fullscreen_hide(zv, false);
    ziva_update_list_view(zv, zv->last_width, zv->last_height);
    zv->touch_feedback_index = 0;
    zv->touch_feedback_alpha = 0.0f;
    zv->pointer_armed = false;
    // Must come before tab_switch_in_progress is cleared, since the transition reads that flag to
    // choose its starting offset.
    ziva_transition_start(zv);
    zv->tab_switch_in_progress = false;
    zv->first_visible = zv->last_visible = 0;
    zv->need_compute = true;
}

// Prepares a frame in a fixed order: layout, selection, entries, input, scroll limits, visible
// rows. Later steps use the results of earlier ones, so the order has to be kept.
void ziva_render(void *data, unsigned width, unsigned height, bool)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    settings_t *s = host_settings();
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (!zv || !list || !s)
        return;
    menu_state_t *ms = menu_state_get_ptr();
    const float scale = display_get_dpi_scale(display_state_get(), s, width, height);
    // Compares the current state with the values stored by init or an earlier frame. Turning a
    // screen from 1080 x 1920 to 1920 x 1080 triggers a new layout, and storing the new size keeps
    // the next frame from doing so again.
    if (scale != zv->last_scale || width != zv->last_width || height != zv->last_height ||
        s->uints.dudarozudi_landscape_layout_optimization != zv->landscape_opt_setting ||
        s->bools.dudarozudi_show_nav_bar != zv->last_show_nav_bar ||
        s->bools.dudarozudi_auto_rotate_nav_bar != zv->last_auto_rotate_nav_bar ||
        *msg_language_get_ptr() != zv->font_language)
    {
        zv->last_scale = scale;
        zv->unit = scale * 212.0f;
        zv->last_width = width;
        zv->last_height = height;
        zv->landscape_opt_setting = s->uints.dudarozudi_landscape_layout_optimization;
        zv->last_show_nav_bar = s->bools.dudarozudi_show_nav_bar;
        zv->last_auto_rotate_nav_bar = s->bools.dudarozudi_auto_rotate_nav_bar;
        ziva_selection_into_view(zv);
        ziva_layout(zv, width, height, false);
    }
    // The selection may lie past the end after the list shrank.
    if (list->size && ms->selection_ptr >= list->size)
        ms->selection_ptr = list->size - 1;
    // Read after the limit above: index 9 in a list that shrank to 5 entries is now 4. An empty
    // list leaves the index unchanged.
    const size_t selection = ms->selection_ptr;
    if (zv->need_compute)
    {
        if (zv->font_list.font && zv->font_hint.font)
            ziva_compute_entries(zv, list, width, height);
        // The new list has to start still. A running scroll animation or leftover pointer speed
        // would move scroll_y away from the position set below.
        uintptr_t tag = (uintptr_t)&zv->scroll_y;
        anim_kill_by_tag(&tag);
        menu_input_get_ptr()->y_accel = 0.0f;
        zv->scroll_animation_active = false;
        zv->scroll_target = 0;
        zv->scroll_y = ziva_scroll_target(zv, list, selection, height);
        zv->need_compute = false;
    }
    display_set_framebuffer_dims(width, height, 0);
    menu_input_t *in = menu_input_get_ptr();
    // Copied after the block above may have zeroed y_accel, so the scrolling below sees the reset
    // speed.
    zv->pointer = *in;
    // The menu logic is skipped while the screensaver runs, so scroll position and visible range
    // keep their last values.
    if (zv->screensaver_active)
    {
        screensaver_iterate(zv->screensaver, display_state_get(), anim_get_ptr(),
                            (int)s->uints.menu_screensaver_animation,
                            s->floats.menu_screensaver_animation_speed, zv->screensaver_tint, width,
                            height, s->paths.assets_directory);
        return;
    }
    const ziva_metrics_t &m = zv->m;
    if (zv->pointer.type != MENU_POINTER_NONE)
    {
        if (zv->scrollbar.dragging)
        {
            // Maps the pointer to a scroll position. With height 1000, header and bottom bar 100
            // each, g is 800; a scrollbar 80 high and 10 wide leaves a track of 700. Pointer y =
            // 500 is (500 - 100 - 50) / 700 = 0.5 of the way, so content 2400 high scrolls to 0.5
            // * 1600 = 800. A track of 0 or less gives 0, which avoids the division.
            const float g =
                (float)height - (float)m.header_height - (float)ziva_bottom_reserved(zv);
            const float track = g - (float)(zv->scrollbar.height + 2 * zv->scrollbar.width);
            zv->scroll_y =
                track > 0.0f ? ((float)zv->pointer.y - (float)m.header_height -
                                ((float)zv->scrollbar.height * 0.5f + (float)zv->scrollbar.width)) /
                                   track * (zv->content_height - g)
                             : 0.0f;
        }
        else if (!zv->fullscreen_shown)
            zv->scroll_y -= zv->pointer.y_accel;
    }
    // The limits apply to dragging, pointer speed and animation alike.
    const float view = (float)height - (float)m.header_height - (float)ziva_bottom_reserved(zv);
    if (zv->scroll_y < 0.0f)
        zv->scroll_y = 0.0f;
    if (zv->scroll_y > zv->content_height - view)
        zv->scroll_y = zv->content_height - view;
    // Content shorter than the view makes the limit above negative: 300 in a view of 800 gives
    // -500. This brings it back to 0, so it has to come last.
    if (zv->content_height < view || zv->scroll_y < 0.0f)
        zv->scroll_y = 0.0f;

    zv->first_visible = 0;
    const size_t n = list->size;
    // Starts as the last entry and keeps that value when no row lies below the view. An empty list
    // gives 0, which is then not a valid row.
    zv->last_visible = n ? n - 1 : 0;
    bool first_found = false;
    const float bottom = (float)height - (float)ziva_bottom_reserved(zv);
    for (size_t i = 0; i < n; i++)
    {
        const ziva_node_t *node = ziva_node_at(list, i);
        if (!node)
            break;
        const float y = (float)m.header_height - zv->scroll_y + node->y;
        if (!first_found)
        {
            // Rows that end at or above the header are skipped. With header 100, scroll 250 and
            // rows 100 high, rows 0 and 1 end at -50 and 50, so row 2, ending at 150, is the first
            // visible.
            if (y + node->entry_height <= (float)m.header_height)
                continue;
            zv->first_visible = i;
            first_found = true;
        }
        else if (i != 0 && y > bottom)
        {
            // The first row starting below the bottom edge ends the search. Continuing the numbers
            // with bottom = 900, row 11 starts at 950, so the last visible row is 10.
            zv->last_visible = i - 1;
            break;
        }
        // Reached by visible rows only, so hidden ones cannot react to the pointer.
        ziva_pointer_hover(zv, i, node, width, height);
    }
    ms->begin = zv->first_visible;
    ziva_entries_update(zv, list, selection);
}

// Answers 0 for a request it handled and -1 for an unknown one or a missing handle.
int ziva_environ(unsigned type, void *, void *userdata)
{
    ziva_handle_t *zv = (ziva_handle_t *)userdata;
    if (!zv)
        return -1;
    switch (type)
    {
        case MENU_ENV_RESET_HORIZONTAL_LIST:
            // The icon list is rebuilt before the icons are loaded. An open playlists tab also
            // asks for a refresh, as its entries would otherwise still show the old list.
            ziva_playlist_icons_build(zv);
            ziva_icons_load(zv);
            if (zv->is_playlists_tab)
                menu_entries_request(MENU_ENTRIES_SET_REFRESH, nullptr);
            return 0;
        case MENU_ENV_MOUSE_CURSOR_SHOW:
            zv->mouse_show = true;
            return 0;
        case MENU_ENV_MOUSE_CURSOR_HIDE:
            zv->mouse_show = false;
            return 0;
        case MENU_ENV_SCREENSAVER_ON:
            zv->screensaver_active = true;
            return 0;
        case MENU_ENV_SCREENSAVER_OFF:
            zv->screensaver_active = false;
            return 0;
        default:
            return -1;
    }
}

size_t ziva_get_selection(void *data)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    return zv ? zv->nav_active : 0;
}

// The plain view reports the depth of the menu stack and the tab view the number of navigation
// tabs. Other views report 0.
size_t ziva_get_size(void *data, menu_list_view_t view)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return 0;
    if (view == MENU_VIEW_PLAIN)
        return menu_entries_get_stack_size();
    if (view == MENU_VIEW_TABS)
        return zv->nav_tab_count;
    return 0;
}

void ziva_set_thumbnail_system(void *data, char *system, size_t)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (zv && zv->thumbnail_path_data)
        thumbnail_set_system(zv->thumbnail_path_data, system, menu_playlist_get_cached());
}

// An unset system leaves the buffer as it was, so the caller has to initialise it.
void ziva_get_thumbnail_system(void *data, char *system, size_t len)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv || !zv->thumbnail_path_data || !system || !len || !*zv->thumbnail_path_data->system)
        return;
    strlcpy(system, zv->thumbnail_path_data->system, len);
}

int ziva_osk_ptr_at_pos(void *data, int x, int y, unsigned width, unsigned height)
{
    return data ? display_osk_ptr_at_pos(data, x, y, width, height) : -1;
}

// Assigns callbacks by name to a value-initialised record, so callbacks not named here are null.
constexpr menu_driver_t make_ziva(void)
{
    menu_driver_t d{};
    d.render_messagebox = ziva_render_messagebox;
    d.render = ziva_render;
    d.frame = ziva_frame;
    d.init = ziva_init;
    d.free = ziva_free;
    d.context_reset = ziva_context_reset;
    d.context_destroy = ziva_context_destroy;
    d.populate_entries = ziva_populate_entries;
    d.navigation_clear = ziva_navigation_clear;
    d.navigation_set = ziva_navigation_set;
    d.navigation_set_last = ziva_navigation_set_last;
    // Both alphabet directions share one function.
    d.navigation_descend_alphabet = ziva_navigation_alphabet;
    d.navigation_ascend_alphabet = ziva_navigation_alphabet;
    d.list_insert = ziva_list_insert;
    d.list_clear = ziva_list_clear;
    d.list_get_selection = ziva_get_selection;
    d.list_get_size = ziva_get_size;
    d.load_image = ziva_load_image;
    d.ident = "ziva";
    d.environ = ziva_environ;
    d.set_thumbnail_system = ziva_set_thumbnail_system;
    d.get_thumbnail_system = ziva_get_thumbnail_system;
    d.refresh_thumbnail_image = ziva_refresh_thumbnail_image;
    d.list_push = ziva_list_push;
    d.osk_ptr_at_pos = ziva_osk_ptr_at_pos;
    d.pointer_down = ziva_pointer_down;
    d.pointer_up = ziva_pointer_up;
    d.entry_action = ziva_entry_action;
    return d;
}

} // namespace

// constinit makes the compiler reject the record unless it is initialised at compile time, so it
// is complete before any dynamic initialiser runs.
constinit const menu_driver_t menu_driver_ziva = make_ziva();

// Null until ziva_init has succeeded and again after the active handle was freed, so callers have
// to check.
ziva_handle_t *ziva_active(void)
{
    return g_active;
}

// Both ziva_context_destroy and ziva_free call this. Font pointer and coordinate block are cleared
// after release, so a second call does not free the same memory again.
void ziva_fonts_free(ziva_handle_t *zv)
{
    ziva_font_t *fonts[] = {&zv->font_title, &zv->font_list, &zv->font_hint};
    for (ziva_font_t *f : fonts)
    {
        // Unbinding comes first, while the font still exists.
        ziva_font_unbind(f);
        if (f->font)
            font_driver_free(f->font);
        f->font = nullptr;
        std::free((void *)f->block.coords.vertex);
        std::free((void *)f->block.coords.color);
        std::free((void *)f->block.coords.tex_coord);
        std::free((void *)f->block.coords.lut_tex_coord);
        f->block = display_coord_array{};
    }
}

// Starts the fade and, where the mode asks for it, a slide. Mode 3 shows the list at once, mode 1
// only fades, mode 0 also slides between tabs, and mode 2 slides on changes of depth too. Without
// settings mode 0 applies.
void ziva_transition_start(ziva_handle_t *zv)
{
    settings_t *s = host_settings();
    const unsigned mode = s ? s->uints.dudarozudi_menu_transition_animation : 0;
    const size_t depth = menu_entries_get_stack_size();
    uintptr_t tag_a = (uintptr_t)&zv->transition_alpha, tag_x = (uintptr_t)&zv->transition_x;
    // A transition still running from the previous list would go on writing to the same two
    // fields.
    anim_kill_by_tag(&tag_a);
    anim_kill_by_tag(&tag_x);
    if (mode == 3)
    {
        zv->transition_alpha = 1.0f;
        zv->transition_x = 0.0f;
        zv->last_stack_size = depth;
        return;
    }
    zv->transition_alpha = 0.0f;
    anim_entry_t a{};
    a.subject = &zv->transition_alpha;
    a.target_value = 1.0f;
    a.duration = 200.0f;
    a.easing = EASING_OUT_QUAD;
    a.tag = tag_a;
    // If the animation cannot be queued, the final value is set directly; the menu would otherwise
    // stay transparent.
    if (!anim_push(&a))
        zv->transition_alpha = 1.0f;
    zv->transition_x = 0.0f;
    if (!zv->tab_switch_in_progress)
    {
        // In mode 2, going from depth 1 to 2 starts at 1 and going back starts at -1.
        if (mode == 2 && depth > zv->last_stack_size)
            zv->transition_x = 1.0f;
        else if (mode == 2 && depth < zv->last_stack_size)
            zv->transition_x = -1.0f;
        else if ((mode == 0 || mode == 2) && depth == 1 && zv->last_stack_size == 1 &&
                 zv->nav_active != zv->nav_last_active)
        {
            // Moving from tab 0 to tab 1 starts at 1. When the move wrapped around, as from tab 3
            // to tab 0, the indices suggest the opposite direction, so the sign is flipped from -1
            // to 1.
            float x = zv->nav_active < zv->nav_last_active ? -1.0f : 1.0f;
            zv->transition_x = zv->nav_wrapped ? -x : x;
        }
    }
    else if (mode != 1)
        zv->transition_x = -1.0f;
    // Updated after the comparisons above, which need the previous depth.
    zv->last_stack_size = depth;
    // An offset of 0 is already the resting value, so no animation is queued.
    if (zv->transition_x != 0.0f)
    {
        anim_entry_t e{};
        e.subject = &zv->transition_x;
        e.target_value = 0.0f;
        e.duration = 200.0f;
        e.easing = EASING_OUT_QUAD;
        e.tag = tag_x;
        e.cb = transition_x_done;
        if (!anim_push(&e))
            zv->transition_x = 0.0f;
    }
}
