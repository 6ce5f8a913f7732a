// vev: state, the two layouts and their scale rules, the life cycle and the driver record.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <string/stdstring.h>

#include "6_menu/drivers/vev/vev.h"
#include "6_menu/drivers/vev/vev_shared.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/menu_screensaver.h"
#include "6_menu/menu_state.h"

// The driver state the pixel-ticker hook scales by (the one live vev menu).
static vev_state_t *g_vev;

// Seven widening factors for small menu scale factors, shared by every vev menu of the process.
static float g_scale_mod[7] = {1, 1, 1, 1, 1, 1, 1};

// An index past the seven factors answers 1.0, which leaves a size multiplied by it unchanged.
float vev_scale_modifier(unsigned i)
{
    return i < 7 ? g_scale_mod[i] : 1.0f;
}

void vev_update_scale_modifiers(float f)
{
    // The fits below take the factor as a percentage: 0.5 becomes 50, which gives 2.583 for the
    // first factor and 2.466 for the sixth.
    float p = f * 100.0f;
    if (p >= 100.0f)
        return;
    g_scale_mod[0] = 4.083f - 0.03f * p;
    g_scale_mod[1] = 3.95f - 0.03f * p;
    g_scale_mod[2] = 3.033f - 0.02f * p;
    g_scale_mod[3] = 2.416f - 0.014f * p;
    g_scale_mod[4] = 6.933f - 0.06f * p;
    g_scale_mod[5] = 3.866f - 0.028f * p;
    g_scale_mod[6] = 134.179f * powf(p, -1.0778f);
    // The factors may widen but not shrink. At 99 percent the fifth fit gives 6.933 - 5.94 = 0.993
    // and is raised to 1. Written as a negated comparison, the test also catches NaN, which powf
    // returns for a negative percentage.
    for (float &m : g_scale_mod)
        if (!(m >= 1.0f))
            m = 1.0f;
}

// A setting of 1 forces the large layout and 2 the compact one; any other value, or no settings at
// all, lets the output size decide.
bool vev_use_large_layout(unsigned width, unsigned height)
{
    settings_t *s = host_settings();
    unsigned choice = s ? s->uints.vev_layout : 0;
    if (choice == 1)
        return true;
    if (choice == 2)
        return false;
    // Both sides must exceed their limit: 320 x 240 is compact, and so is 640 x 240.
    return width > 320 && height > 240;
}

float vev_compute_scale_factor(unsigned width, bool large_layout)
{
    settings_t *s = host_settings();
    float f = s ? s->floats.menu_scale_factor : 1.0f;
    // The sizes are laid out for a 1920 wide output, where a factor of 1 gives a scale of 1. A 320
    // wide compact output gets 320 / 1920 x 1.5 = 0.25.
    float scale = (float)width * f / 1920.0f;
    if (!large_layout)
        scale *= 1.5f;
    // The floor keeps the sizes cut to whole numbers above zero: at 0.1 the main font is still 3
    // and the icon 12.
    return scale < 0.1f ? 0.1f : scale;
}

// Offsets are in rows, relative to the selection. In the large layout at scale 1 a row is 64 high:
// the selected entry lies at 3 x 64 = 192 and the next at (1 + 5) x 64 = 384. The entry before it
// lies at (-1 - 1) x 64 = -128 at depth 1, but at (-1 + 1.5) x 64 = 32 deeper down.
float vev_item_y(const vev_state_t *vev, int i, size_t current)
{
    const vev_layout_t &l = vev->layout;
    float spacing = l.icon_spacing_vertical;
    int k = (int)current;
    if (i < k)
    {
        float above = vev->depth > 1 ? l.above_item_offset : l.above_subitem_offset;
        return spacing * ((float)(i - k) + above);
    }
    if (i == k)
        return spacing * l.active_item_factor;
    return spacing * ((float)(i - k) + l.under_item_offset);
}

// Works from vev->scale_factor and the shared scale modifiers, so both must be up to date before
// the call. It fills in sizes and leaves the entry nodes alone; vev_apply_layout places those.
static void vev_layout_fill(vev_state_t *vev, bool large)
{
    vev_layout_t &l = vev->layout;
    const float s = vev->scale_factor;
    // Cut to a whole number, since the font is loaded at this size and the title margins take a
    // whole third of it. At scale 0.5 it is 16, the third is 5, and the title margins become 30 +
    // 5 = 35 at the top and 30 - 5 = 25 at the bottom.
    const unsigned F = (unsigned)(32.0f * s);
    l.above_subitem_offset = -1.0f;
    l.above_item_offset = 1.5f;
    l.active_item_factor = large ? 3.0f : 2.0f;
    l.under_item_offset = large ? 5.0f : 3.0f;
    l.c_active_zoom = 1.0f;
    l.c_passive_zoom = large ? 0.5f : 1.0f;
    l.c_active_alpha = 1.0f;
    l.c_passive_alpha = 0.85f;
    l.i_active_alpha = 1.0f;
    l.i_active_zoom = 1.0f;
    l.i_passive_alpha = 0.85f;
    l.i_passive_zoom = large ? 0.5f : 1.0f;
    l.shadow_offset = large ? 2.0f : 1.0f;
    l.font_size = (float)F;
    l.font2_size = 24.0f * s;
    l.margins_screen_left = (large ? 336.0f : 136.0f) * s;
    l.margins_screen_top = 288.0f * s;
    l.margins_setting_left = 600.0f * s * (large ? g_scale_mod[5] : 1.0f);
    l.margins_title_left = 60.0f * s;
    l.margins_title_top = 60.0f * s + (float)(F / 3);
    l.margins_title_bottom = 60.0f * s - (float)(F / 3);
    l.margins_label_left = 85.0f * s;
    l.margins_label_top = (float)F / 3.0f;
    l.icon_spacing_horizontal = (large ? 200.0f : 250.0f) * s;
    l.icon_spacing_vertical = (large ? 64.0f : 108.0f) * s;
    l.margins_dialog = 48.0f * s;
    l.margins_slice = 16.0f * s;
    vev->icon_size = (int)(128.0f * s);
    // The compact layout keeps the cursor at 64 whatever the scale.
    vev->cursor_size = large ? (int)(64.0f * s) : 64;
}

// Refills the layout and puts the nodes straight to their final places, without animation. The
// scale factor is taken as the caller left it, so a change of size or setting must be worked into
// vev->scale_factor first.
void vev_apply_layout(vev_state_t *vev)
{
    if (!vev)
        return;
    vev_layout_fill(vev, vev->use_ps3_layout);
    const vev_layout_t &l = vev->layout;
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t current = menu_selection_get();
    if (list)
        for (size_t i = 0; i < list->size; i++)
        {
            vev_entry_node_t *node = (vev_entry_node_t *)list->list[i].userdata;
            // An item may have no node yet; it is passed over and keeps its place in the count, so
            // the rows after it still land correctly.
            if (!node)
                continue;
            bool sel = i == current;
            node->alpha = node->label_alpha = sel ? l.i_active_alpha : l.i_passive_alpha;
            node->zoom = sel ? l.i_active_alpha : l.i_passive_zoom;
            node->y = vev_item_y(vev, (int)i, current);
        }
    // The old list holds the level above the current one, and at depth 1 there is none to place.
    if (vev->depth <= 1)
        return;
    file_list *old = &vev->selection_buf_old;
    size_t k = vev->selection_ptr_old;
    for (size_t i = 0; i < old->size; i++)
    {
        vev_entry_node_t *node = (vev_entry_node_t *)old->list[i].userdata;
        if (!node)
            continue;
        bool sel = i == k;
        // Of the level above, the entry that was opened stays visible as an icon without its
        // label; its siblings become transparent.
        node->alpha = sel ? l.i_active_alpha : 0.0f;
        node->label_alpha = 0.0f;
        node->zoom = sel ? l.i_active_alpha : l.i_passive_zoom;
        node->y = vev_item_y(vev, (int)i, k);
        // Two icon widths to the left, which is -256 at scale 1, to make room for the current
        // level.
        node->x = (float)(-2 * vev->icon_size);
    }
}

// ---- Life cycle -------------------------------------------------------------------------------

static void vev_scale_pixel_ticker(float *increment, unsigned, unsigned)
{
    // The hook is called by the animation code without a menu argument, hence the global. With no
    // live menu the increment stays as it was.
    if (g_vev && increment)
        *increment *= g_vev->scale_factor;
}

// The order of the calls below is the order of the tabs on screen and differs from the enum:
// favourites come before history. Kiosk mode drops the settings and add tabs whatever their own
// switches say.
static void vev_build_tabs(vev_state_t *vev, const settings_t *s)
{
    vev->system_tab_end = 0;
    vev->tabs[0] = VEV_TAB_MAIN;
    auto add = [&](bool on, uint8_t tab)
    {
        // system_tab_end is the index of the last tab, not a count. With just settings and history
        // shown, tabs holds main, settings, history and system_tab_end is 2. The bound keeps the
        // index within the nine slots, which main and the eight calls below can fill exactly.
        if (on && vev->system_tab_end + 1 < VEV_SYSTEM_TABS)
            vev->tabs[++vev->system_tab_end] = tab;
    };
    add(s->bools.content_show_settings && !s->bools.kiosk_mode_enable, VEV_TAB_SETTINGS);
    add(s->bools.content_show_favorites, VEV_TAB_FAVORITES);
    add(s->bools.content_show_history, VEV_TAB_HISTORY);
    add(s->bools.content_show_images, VEV_TAB_IMAGES);
    add(s->bools.content_show_music, VEV_TAB_MUSIC);
    add(s->bools.content_show_netplay, VEV_TAB_NETPLAY);
    add(s->bools.content_show_add && !s->bools.kiosk_mode_enable, VEV_TAB_ADD);
    add(s->bools.content_show_explore, VEV_TAB_EXPLORE);
}

// The ribbon of the background pipelines: 32 rows of 32 columns, two vertices a column, each row
// running the other way from the one before. The ribbon's waves run along the rows (its height
// changes slowly across the screen), so 32 columns draw the same picture as twice as many. Across
// the rows the surface is smooth too: a pixel's shade is set by how many folds of it cover the
// pixel (and their slopes), which 32 rows resolve as well as twice as many, bar a pixel at the tips
// of the folds. Each triangle costs a software rasteriser its set-up whatever it covers, and most
// of these cover a few pixels, so the mesh is kept this small.
static void vev_ribbon_append(void)
{
    enum
    {
        ROWS = 32,
        COLS = 32,
        VERTS = ROWS * COLS * 2
    };
    // A menu made again (every content load makes one) finds the mesh already there.
    display_coord_array *ribbon = &display_state_get()->coords;
    if (ribbon->coords.vertices >= (unsigned)VERTS)
        return;
    // Static because of their size: 2048 vertices take 16 KB of positions and 32 KB of zeros, too
    // much for a small thread stack. The zero array has room for four floats a vertex and stands
    // in for the other three attributes.
    static float vertex[VERTS * 2];
    static float zero[VERTS * 4];
    unsigned n = 0;
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++)
        {
            // Odd rows run right to left. Row 0 ends at x = 1 on its upper edge, and row 1 starts
            // at that very point on its lower edge, so the strip goes on without a jump across the
            // screen.
            int col = (r & 1) ? COLS - 1 - c : c;
            float x = (float)col / (float)(COLS - 1) * 2.0f - 1.0f;
            vertex[n * 2] = x;
            // A column's two vertices sit on the lower and upper edge of its row: -1 and -0.9375
            // in row 0. The upper edge of the last row is 32 / 32, so the mesh reaches 1 exactly.
            vertex[n * 2 + 1] = (float)r / (float)ROWS * 2.0f - 1.0f;
            n++;
            vertex[n * 2] = x;
            vertex[n * 2 + 1] = (float)(r + 1) / (float)ROWS * 2.0f - 1.0f;
            n++;
        }
    display_coords coords = {vertex, zero, zero, zero, (unsigned)VERTS};
    display_coord_array_append(ribbon, &coords, VERTS);
}

// Frees what the state owns but not the state itself. It also serves a half-finished vev_init, so
// it must cope with members that are still zero. Textures and fonts belong to the video context
// and go in vev_context_destroy.
static void vev_release(vev_state_t *vev)
{
    if (!vev)
        return;
    // The nodes hang on the list items, so they have to go before the lists that lead to them.
    vev_free_list_nodes(&vev->selection_buf_old, true);
    vev_free_list_nodes(&vev->horizontal_list, false);
    file_list_deinit(&vev->selection_buf_old);
    file_list_deinit(&vev->horizontal_list);
    display_coord_array_free(&vev->raster_block);
    display_coord_array_free(&vev->raster_block2);
    std::free(vev->box_message);
    vev->box_message = nullptr;
    std::free(vev->bg_file_path);
    vev->bg_file_path = nullptr;
    std::free(vev->thumbnail_path_data);
    vev->thumbnail_path_data = nullptr;
    if (vev->screensaver)
        screensaver_free(vev->screensaver);
    vev->screensaver = nullptr;
}

// Returns the menu handle and hands the driver state out through userdata, which stays null on
// failure. No font or icon is loaded here; that is left to the context reset.
static void *vev_init(void **userdata, bool video_is_threaded)
{
    (void)video_is_threaded;
    settings_t *s = host_settings();
    if (!userdata || !s)
        return nullptr;
    *userdata = nullptr;
    menu_handle_t *menu = (menu_handle_t *)std::calloc(1, sizeof(menu_handle_t));
    if (!menu)
        return nullptr;
    // Must run before vev_layout_fill below, which multiplies the settings margin by one of these
    // factors.
    vev_update_scale_modifiers(s->floats.menu_scale_factor);
    unsigned width = 0, height = 0;
    video_driver_get_size(&width, &height);
    // Zeroed memory matters: the lists, blocks and pointers start out empty, so vev_release can
    // run on the state at any later point of this function.
    vev_state_t *vev = (vev_state_t *)std::calloc(1, sizeof(vev_state_t));
    if (!vev)
    {
        std::free(menu);
        return nullptr;
    }
    vev->depth = vev->old_depth = 1;
    vev->alpha = 0.0f;
    vev_build_tabs(vev, s);

    menu_state_get_ptr()->prevent_populate = false;
    display_set_framebuffer_dims(width, height, 0);
    display_white_texture_init();
    vev_build_horizontal_list(vev);
    vev_ribbon_append();

    vev->screensaver = screensaver_new();
    vev->thumbnail_path_data = thumbnail_path_new();
    if (!vev->screensaver || !vev->thumbnail_path_data)
    {
        // The driver frees what it made; the caller frees nothing after a failed init.
        vev_release(vev);
        std::free(vev);
        std::free(menu);
        return nullptr;
    }
    vev->savestate_thumbnail_path[0] = vev->prev_savestate_thumbnail_path[0] = '\0';
    vev->thumbnails_wanted = vev->show_fullscreen_thumbnails = false;
    vev->fullscreen_thumbnail_alpha = 0.0f;
    vev->fullscreen_thumbnail_selection = 0;
    vev->fullscreen_thumbnail_label[0] = '\0';

    thumbnail_set_stream_delay(83.333336f);
    thumbnail_set_fade_duration(166.66667f);
    thumbnail_set_fade_missing(false);

    // The layout comes first because the scale depends on it (compact is 1.5 times larger), and
    // the sizes depend on both.
    vev->use_ps3_layout = vev_use_large_layout(width, height);
    vev->last_use_ps3_layout = vev->use_ps3_layout;
    vev->scale_factor = vev_compute_scale_factor(width, vev->use_ps3_layout);
    vev_layout_fill(vev, vev->use_ps3_layout);

    // The hook may be called before g_vev is set below; its null test then leaves the increment
    // unscaled.
    anim_get_ptr()->updatetime_cb = vev_scale_pixel_ticker;

    uint32_t lang = *msg_language_get_ptr();
    // These four languages are also the ones for which vev_context_reset_internal has a sample
    // glyph; a language added here must be added there, since that function chooses the word wrap
    // again.
    bool wide = lang == MSG_LANGUAGE_JAPANESE || lang == MSG_LANGUAGE_KOREAN ||
                lang == MSG_LANGUAGE_CHINESE_TRADITIONAL || lang == MSG_LANGUAGE_CHINESE_SIMPLIFIED;
    vev->word_wrap = wide ? word_wrap_wide : word_wrap;
    *userdata = vev;
    g_vev = vev;
    return menu;
}

// Neither the state block nor the menu handle is freed here, just what hangs on the state.
static void vev_free(void *data)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (vev)
    {
        // Its own animations carry no tag that could stop them: they go by where they write.
        anim_kill_within(vev, sizeof(*vev));
        vev_release(vev);
        // The global and the hook are cleared only if they are still this menu's, so those
        // installed by another menu stay in place.
        if (g_vev == vev)
        {
            g_vev = nullptr;
            if (anim_get_ptr()->updatetime_cb == vev_scale_pixel_ticker)
                anim_get_ptr()->updatetime_cb = nullptr;
        }
    }
    display_white_texture_free();
    // The on-screen message font outlives the menu, so it is detached from any vertex block it was
    // bound to.
    font_handle_t *osd = font_driver_get_osd();
    if (osd && osd->renderer && osd->renderer->bind_block)
        osd->renderer->bind_block(osd->renderer_data, nullptr);
}

static void vev_fonts_free(vev_state_t *vev)
{
    // Loops over the addresses of the two members, so the null written below reaches the state and
    // a second call finds nothing to free. Each font lets go of its vertex block before it is
    // freed.
    for (font_handle_t **f : {&vev->font, &vev->font2})
        if (*f)
        {
            if ((*f)->renderer && (*f)->renderer->bind_block)
                (*f)->renderer->bind_block((*f)->renderer_data, nullptr);
            font_driver_free(*f);
            *f = nullptr;
        }
}

// The order matters: the layout gives the font sizes, and the fonts give the glyph width. Icons
// and wallpaper are reloaded on request, while fonts, playlist icons and thumbnails are renewed on
// every call.
void vev_context_reset_internal(vev_state_t *vev, bool is_threaded, bool reload_assets)
{
    if (!vev)
        return;
    const char *sample = nullptr;
    vev->font_language = *msg_language_get_ptr();
    // The sample is one character typical of the script, three bytes in UTF-8, and is measured
    // below. Null means a language that wraps at spaces and needs no wide glyph ratio.
    switch (vev->font_language)
    {
        case MSG_LANGUAGE_JAPANESE:
            sample = "\xE6\xBC\xA2"; // 漢
            break;
        case MSG_LANGUAGE_KOREAN:
            sample = "\xEB\xA9\x94"; // 메
            break;
        case MSG_LANGUAGE_CHINESE_TRADITIONAL:
            sample = "\xE4\xB8\xBB"; // 主
            break;
        case MSG_LANGUAGE_CHINESE_SIMPLIFIED:
            sample = "\xE8\x8F\x9C"; // 菜
            break;
        default:
            break;
    }
    vev->word_wrap = sample ? word_wrap_wide : word_wrap;
    char bg[4096], icon_dir[4096], font_path[4096];
    fill_pathname_app_special(bg, sizeof(bg), 10);
    // An empty answer keeps the background path from before.
    if (*bg)
    {
        std::free(vev->bg_file_path);
        vev->bg_file_path = strdup(bg);
    }
    fill_pathname_app_special(icon_dir, sizeof(icon_dir), 11);

    vev_apply_layout(vev);

    vev_fonts_free(vev);
    fill_pathname_app_special(font_path, sizeof(font_path), 12);
    display_state_t *display = display_state_get();
    vev->font = display_font_init(display, font_path, vev->layout.font_size, is_threaded);
    vev->font2 = display_font_init(display, font_path, vev->layout.font2_size, is_threaded);

    // Width of a wide glyph as a percentage of the letter a; 100 means equal widths and stands if
    // either measurement fails. With a at 12 and the sample at 21 the ratio is 175.
    vev->wide_glyph_width = 100;
    if (sample)
    {
        font_handle_t *f = vev->font ? vev->font : font_driver_get_osd();
        int a = font_driver_get_message_width(f, "a", 1, 1.0f);
        int w = font_driver_get_message_width(f, sample, std::strlen(sample), 1.0f);
        if (a > 0 && w > 0)
            vev->wide_glyph_width = w * 100 / a;
    }

    if (reload_assets)
    {
        vev_load_icons(vev, icon_dir);
        vev_load_wallpaper(icon_dir);
    }
    vev_load_playlist_icons(vev);
    if (vev->screensaver)
        screensaver_context_destroy(vev->screensaver);

    // The save state picture is updated either way. The content thumbnails need at least one side
    // enabled and a view whose entries can have them.
    if (!vev_any_thumbnail_enabled(vev))
        vev_update_savestate_thumbnail_image(vev);
    else
    {
        if (vev_in_playlist_view(vev) || vev->is_db_manager_list || vev->is_file_list ||
            vev->is_quick_menu)
            vev_update_thumbnail_image(vev);
        vev_update_savestate_thumbnail_image(vev);
    }
}

static void vev_context_reset(void *data, bool is_threaded)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev)
        return;
    vev_context_reset_internal(vev, is_threaded, true);
    // Starts the frame time count over once the slow loading is done.
    video_state_get_ptr()->frame_time_count = 0;
}

// Lets go of what lives in the video context and keeps the state, so that a later context reset
// can load it all again. Handles that are zero were not loaded and are skipped.
static void vev_context_destroy(void *data)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev)
        return;
    for (uintptr_t &t : vev->textures)
        if (t)
            video_driver_texture_unload(&t);
    vev_unload_thumbnails(vev);
    vev_unload_playlist_icons(vev);
    if (vev->textures_bg)
        video_driver_texture_unload(&vev->textures_bg);
    display_white_texture_free();
    vev_fonts_free(vev);
    if (vev->screensaver)
        screensaver_context_destroy(vev->screensaver);
}

// ---- Toggle, environment and actions ------------------------------------------------------------

void vev_reset_tab_nodes(vev_state_t *vev)
{
    const vev_layout_t &l = vev->layout;
    size_t last = vev_last_tab_position(vev);
    // The last position is included, and the playlist tabs after the system tabs are covered too.
    for (size_t p = 0; p <= last; p++)
    {
        vev_entry_node_t *node = vev_tab_node(vev, p);
        if (!node)
            continue;
        bool active = (int)p == vev->categories_active_idx;
        // Below the top level the other tabs are hidden and the active one alone stays visible.
        node->alpha = active ? l.c_active_alpha : (vev->depth <= 1 ? l.c_passive_alpha : 0.0f);
        node->zoom = active ? l.c_active_zoom : l.c_passive_zoom;
    }
}

static void vev_toggle(void *data, bool shown)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev)
        return;
    vev->depth = (int)menu_entries_get_stack_size();
    if (!shown)
    {
        // Hiding takes effect at once; just the showing fades.
        vev->alpha = 0.0f;
        return;
    }
    thumbnail_reset(&vev->savestate_thumbnail);
    anim_entry_t e{};
    e.duration = 333.33334f;
    e.target_value = 1.0f;
    // The animation writes into the state on later frames, which is why vev_free stops animations
    // by address range before the state goes away.
    e.subject = &vev->alpha;
    e.easing = EASING_OUT_QUAD;
    e.tag = (uintptr_t)-1;
    anim_push(&e);
    menu_state_t *ms = menu_state_get_ptr();
    // Populating is let through in one case: a refresh is due and it is not a nonblocking one.
    ms->prevent_populate = !ms->entries_need_refresh || ms->entries_nonblocking_refresh;
    vev_reset_tab_nodes(vev);
}

// Answers 0 for a request it handled and -1 for an unknown one or when there is no state.
static int vev_environ(unsigned type, void *, void *userdata)
{
    vev_state_t *vev = (vev_state_t *)userdata;
    if (!vev)
        return -1;
    switch (type)
    {
        case MENU_ENV_RESET_HORIZONTAL_LIST:
            vev_reset_horizontal_list(vev);
            return 0;
        case MENU_ENV_MOUSE_CURSOR_SHOW:
            vev->mouse_show = true;
            return 0;
        case MENU_ENV_MOUSE_CURSOR_HIDE:
            vev->mouse_show = false;
            return 0;
        case MENU_ENV_SCREENSAVER_ON:
            vev->screensaver_active = true;
            return 0;
        case MENU_ENV_SCREENSAVER_OFF:
            vev->screensaver_active = false;
            return 0;
        default:
            return -1;
    }
}

static int vev_entry_action(void *userdata, menu_entry_t *entry, size_t i, unsigned action)
{
    vev_state_t *vev = (vev_state_t *)userdata;
    // The action passes through vev's own filter first, which may replace it; without a state it
    // goes on unchanged.
    return menu_entry_action(entry, i, vev ? vev_filter_action(vev, action) : action);
}

// Slots defined with the lists.
void vev_populate_entries(void *data, const char *path, const char *label, unsigned type);
void vev_navigation_clear(void *data, bool pending_push);
void vev_navigation_set(void *data, bool scroll);
void vev_navigation_set_last(void *data);
void vev_navigation_alphabet(void *data, size_t *selection);
void vev_list_insert(void *data, file_list *list, const char *path, const char *fullpath,
                     const char *label, size_t idx, unsigned type);
void vev_list_free(file_list *list, size_t idx, size_t size);
void vev_list_clear(file_list *list);
size_t vev_list_get_selection(void *data);
size_t vev_list_get_size(void *data, menu_list_view_t view);
void *vev_list_get_entry(void *data, menu_list_view_t view, unsigned i);

// Slots not named here stay null from the empty braces. Being constexpr, the function lets the
// record be built at compile time.
static constexpr menu_driver_t make_vev(void)
{
    menu_driver_t d{};
    d.render_messagebox = vev_render_messagebox;
    d.render = vev_render;
    d.frame = vev_frame;
    d.init = vev_init;
    d.free = vev_free;
    d.context_reset = vev_context_reset;
    d.context_destroy = vev_context_destroy;
    d.populate_entries = vev_populate_entries;
    d.toggle = vev_toggle;
    d.navigation_clear = vev_navigation_clear;
    d.navigation_set = vev_navigation_set;
    d.navigation_set_last = vev_navigation_set_last;
    d.navigation_descend_alphabet = vev_navigation_alphabet;
    // One function serves both directions: it receives the selection by pointer and is not told
    // which way the jump went.
    d.navigation_ascend_alphabet = vev_navigation_alphabet;
    d.lists_init = vev_lists_init;
    d.bind_init = vev_bind_init;
    d.list_insert = vev_list_insert;
    d.list_free = vev_list_free;
    d.list_clear = vev_list_clear;
    d.list_cache = vev_list_cache;
    d.list_push = vev_list_push;
    d.list_get_selection = vev_list_get_selection;
    d.list_get_size = vev_list_get_size;
    d.list_get_entry = vev_list_get_entry;
    d.load_image = vev_load_image;
    d.ident = "vev";
    d.environ = vev_environ;
    d.update_thumbnail_image = vev_update_thumbnail_image;
    d.refresh_thumbnail_image = vev_refresh_thumbnail_image;
    d.set_thumbnail_system = vev_set_thumbnail_system;
    d.get_thumbnail_system = vev_get_thumbnail_system;
    d.set_thumbnail_content = vev_set_thumbnail_content;
    d.osk_ptr_at_pos = display_osk_ptr_at_pos;
    d.update_savestate_thumbnail_path = vev_update_savestate_thumbnail_path;
    d.update_savestate_thumbnail_image = vev_update_savestate_thumbnail_image;
    d.pointer_up = vev_pointer_up;
    d.entry_action = vev_entry_action;
    return d;
}

// constinit makes the build fail if the record ever needed run-time code, so other static
// initialisers can read it in any order. The extern declaration in vev.h gives this const object
// external linkage.
constinit const menu_driver_t menu_driver_vev = make_vev();
