// bitgui's state and life cycle, its driver record, the per-frame follow-up of the settings and
// the menu aspect lock (the menu may borrow the custom viewport while it is shown; the user's own
// values are given back whenever they could be lost).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "5_host/commands/command.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/drivers/bitgui/bitgui.h"

// The one bitgui state whose borrowed viewport the configuration save gives back.
static bitgui_state_t *g_active;

// ---- Aspect lock -----------------------------------------------------------------------------

static void save_video_settings(bitgui_state_t *st, const settings_t *s)
{
    // This copies whatever the settings hold at the moment, so it has to run before
    // bitgui_viewport_apply writes the locked values over them.
    st->saved_vp.aspect_ratio_index = s->uints.aspect_ratio_index;
    st->saved_vp.x = s->uints.custom_viewport_x;
    st->saved_vp.y = s->uints.custom_viewport_y;
    st->saved_vp.width = s->uints.custom_viewport_width;
    st->saved_vp.height = s->uints.custom_viewport_height;
}

// Tells whether the borrowed values are still in place. One differing field is enough for false,
// which means something else has set the viewport since, and callers then leave the settings alone
// instead of overwriting the newer choice.
static bool settings_hold_locked(const bitgui_state_t *st, const settings_t *s)
{
    return s->uints.aspect_ratio_index == ASPECT_RATIO_CUSTOM &&
           s->uints.custom_viewport_width == st->locked_vp.width &&
           s->uints.custom_viewport_height == st->locked_vp.height &&
           s->uints.custom_viewport_x == st->locked_vp.x &&
           s->uints.custom_viewport_y == st->locked_vp.y;
}

static void set_custom_aspect(unsigned width, unsigned height)
{
    // A zero width or height keeps the previous ratio, which avoids a division by zero. 1280 by
    // 960 gives 1.333.
    if (width && height)
        aspectratio_lut[ASPECT_RATIO_CUSTOM].value = (float)width / (float)height;
}

// Writes the user's saved values back into the settings.
static void restore_video_settings(bitgui_state_t *st, settings_t *s)
{
    // This changes only the settings and the ratio table. The video driver is not told, so a
    // caller that wants the change on screen dispatches the command itself or sets
    // aspect_apply_pending.
    s->uints.aspect_ratio_index = st->saved_vp.aspect_ratio_index;
    s->uints.custom_viewport_x = st->saved_vp.x;
    s->uints.custom_viewport_y = st->saved_vp.y;
    s->uints.custom_viewport_width = st->saved_vp.width;
    s->uints.custom_viewport_height = st->saved_vp.height;
    set_custom_aspect(st->saved_vp.width, st->saved_vp.height);
}

// Restores and applies the user's values when the settings still hold the locked ones.
static bool unlock_now(bitgui_state_t *st, settings_t *s)
{
    // The result tells callers whether the viewport was really given back, which they need in
    // order to decide on a later relock.
    if (!settings_hold_locked(st, s))
        return false;
    restore_video_settings(st, s);
    command_dispatch(COMMAND_VIDEO_SET_ASPECT_RATIO, nullptr);
    // The dispatch above has just applied the current settings, so an older deferred request is
    // dropped.
    st->aspect_apply_pending = false;
    return true;
}

// Works out the locked rectangle from the framebuffer and window sizes and touches only locked_vp;
// bitgui_viewport_apply copies it to the settings. It reads frame_buf, so a framebuffer rebuild
// has to come first. If any size is zero, the rectangle stays 1 by 1.
void bitgui_viewport_compute(bitgui_state_t *st)
{
    settings_t *s = host_settings();
    st->locked_vp.aspect_index = ASPECT_RATIO_CUSTOM;
    video_viewport_t vp{};
    video_driver_get_viewport_info(&vp);
    const unsigned fw = st->frame_buf.width, fh = st->frame_buf.height;
    const unsigned vw = vp.full_width, vh = vp.full_height;
    unsigned w = 1, h = 1;
    if (fw && fh && vw && vh)
    {
        // Mode 2 scales by whole numbers, mode 3 fills the window, and other values fit the frame
        // to the window with its proportions kept. Without settings the fit is used.
        const unsigned mode = s ? s->uints.bitgui_aspect_ratio_lock : 1;
        bool fit = true;
        if (mode == 2)
        {
            // The smaller factor makes both sides fit. A 320x240 frame in a 1920x1080 window has
            // factors 6 and 4, so k is 4 and the result 1280x960. In a window smaller than the
            // frame k is 0, and fit stays true so the frame is shrunk below instead.
            unsigned kx = vw / fw, ky = vh / fh, k = kx < ky ? kx : ky;
            if (k >= 1)
            {
                w = fw * k;
                h = fh * k;
                fit = false;
            }
        }
        else if (mode == 3)
        {
            w = vw;
            h = vh;
            fit = false;
        }
        if (fit)
        {
            // A frame relatively wider than the window is limited by the window's width, otherwise
            // by its height. 320x240 in 1920x1080 compares 1.33 with 1.78, so the height stays
            // 1080 and the width becomes 1080 * 320 / 240 = 1440.
            if ((float)fw / (float)fh > (float)vw / (float)vh)
            {
                w = vw;
                // Multiplying before dividing keeps the integer result exact to the pixel;
                // dividing first would cut off the fraction of the scale.
                h = vw * fh / fw;
            }
            else
            {
                w = vh * fw / fh;
                h = vh;
            }
        }
        // The integer division can reach 0 in a very narrow window: 320x240 in a window 1 pixel
        // wide gives 1 * 240 / 320 = 0. The sides are kept at 1 or more so that set_custom_aspect
        // can form a ratio.
        if (w < 1)
            w = 1;
        if (h < 1)
            h = 1;
    }
    st->locked_vp.width = w;
    st->locked_vp.height = h;
    // Centres the rectangle: 1440 in 1920 leaves 240 on each side. The comparison keeps the
    // unsigned subtraction from wrapping when the window size is 0 and the side is 1.
    st->locked_vp.x = vw > w ? (vw - w) / 2 : 0;
    st->locked_vp.y = vh > h ? (vh - h) / 2 : 0;
}

// Puts the locked rectangle into the settings. With defer the video command is not sent here and
// only the flag is raised, as bitgui_frame does; bitgui_toggle passes false to have the change
// applied at once.
void bitgui_viewport_apply(bitgui_state_t *st, bool defer)
{
    settings_t *s = host_settings();
    if (!st || !s)
        return;
    s->uints.aspect_ratio_index = ASPECT_RATIO_CUSTOM;
    s->uints.custom_viewport_width = st->locked_vp.width;
    s->uints.custom_viewport_height = st->locked_vp.height;
    s->uints.custom_viewport_x = st->locked_vp.x;
    s->uints.custom_viewport_y = st->locked_vp.y;
    set_custom_aspect(st->locked_vp.width, st->locked_vp.height);
    if (defer)
        st->aspect_apply_pending = true;
    else
    {
        command_dispatch(COMMAND_VIDEO_SET_ASPECT_RATIO, nullptr);
        st->aspect_apply_pending = false;
    }
}

// Before any configuration is written: the user's viewport goes into the file, not the locked
// one, and the next frame locks the viewport again.
static void bitgui_before_config_save(void)
{
    // The hook takes no arguments, so the state can only be reached through g_active.
    bitgui_state_t *st = g_active;
    settings_t *s = host_settings();
    if (!st || !s || !st->menu_aspect_ratio_lock)
        return;
    if (settings_hold_locked(st, s))
    {
        restore_video_settings(st, s);
        // The flag makes bitgui_frame compute and apply the lock again although the lock setting
        // itself has not changed. Without it the user's viewport would stay in the settings while
        // the menu is shown.
        st->aspect_update_pending = true;
    }
}

// ---- Life cycle ------------------------------------------------------------------------------

static void bitgui_release(bitgui_state_t *st)
{
    // Frees what the state holds but not the state block itself. The failure path of bitgui_init
    // frees that block separately, after this call, because this function still reads it.
    bitgui_fonts_free(st);
    bitgui_buffers_free(st);
    std::free(st->thumbnail_path_data);
    st->thumbnail_path_data = nullptr;
}

// Builds the state in stages, each run only if the one before succeeded, and returns the menu
// handle while the state goes out through userdata. On failure it returns null and leaves
// *userdata null.
static void *bitgui_init(void **userdata, bool)
{
    settings_t *settings = host_settings();
    if (!userdata || !settings)
        return nullptr;
    *userdata = nullptr;
    menu_handle_t *menu = (menu_handle_t *)std::calloc(1, sizeof(menu_handle_t));
    bitgui_state_t *st = (bitgui_state_t *)std::calloc(1, sizeof(bitgui_state_t));
    if (!menu || !st)
    {
        // One of the two allocations may have succeeded. Freeing a null pointer does nothing, so
        // both can be passed.
        std::free(menu);
        std::free(st);
        return nullptr;
    }
    const unsigned lock = settings->uints.bitgui_aspect_ratio_lock;

    st->menu_title[0] = '\0';
    st->menu_sublabel[0] = '\0';
    st->transparency_supported = bitgui_select_pixel_packer();
    bool ok = bitgui_fonts_init(st);

    if (ok)
    {
        // Taken before anything can borrow the viewport, so saved_vp holds the user's values from
        // the start.
        save_video_settings(st, settings);
        video_viewport_t vp{};
        video_driver_get_viewport_info(&vp);
        // The window size and the lock mode are recorded here so that bitgui_frame reacts only to
        // later changes. The lock itself is first put in place by bitgui_toggle.
        st->window_width = vp.full_width;
        st->window_height = vp.full_height;
        st->ignore_resize = false;
        st->menu_aspect_ratio_lock = lock;
        st->aspect_apply_pending = false;
        ok = bitgui_framebuffer_init(st, false);
    }
    if (ok)
    {
        // The header is two text rows high. bitgui_pointer_up reads this height back to tell
        // header taps from taps on entries.
        display_set_header_height(st->font_height_stride * 2);
        st->theme_preset_path[0] = '\0';
        bitgui_colors_load(st);

        menu_state_get_ptr()->begin = 0;
        st->scroll_y = 0;
        // These are copies of the settings as last acted upon. bitgui_frame compares them with the
        // live settings to notice a change, so a new setting that needs follow-up also needs its
        // copy filled here.
        st->bg_thickness = settings->bools.bitgui_background_filler_thickness_enable;
        st->border_thickness = settings->bools.bitgui_border_filler_thickness_enable;
        st->border_enable = settings->bools.bitgui_border_filler_enable;
        st->shadow_enable = settings->bools.menu_bitgui_shadows;
        st->particle_effect = settings->uints.bitgui_particle_effect;
        st->extended_ascii_enable = settings->bools.bitgui_extended_ascii;
        st->last_width = st->frame_buf.width;
        st->last_height = st->frame_buf.height;
        st->mouse_show = false;
        st->screensaver_active = false;
        if (st->particle_effect)
            bitgui_particles_init(st, st->frame_buf.width, st->frame_buf.height);
        bitgui_select_blitters(st->font_language, settings->bools.menu_bitgui_shadows,
                               settings->bools.bitgui_extended_ascii);
        st->thumbnail_path_data = thumbnail_path_new();
        ok = st->thumbnail_path_data != nullptr;
    }
    if (!ok)
    {
        // The driver frees what it made; the caller frees nothing after a failed init.
        bitgui_release(st);
        std::free(st);
        std::free(menu);
        return nullptr;
    }
    st->thumbnail_queue_size = st->left_thumbnail_queue_size = 0;
    st->show_fullscreen_thumbnail = false;
    st->thumbnail_load_pending = false;
    st->thumbnail_request_time = 0;
    std::memset(&st->pointer, 0, sizeof(st->pointer));
    anim_get_ptr()->updatetime_cb = bitgui_ticker_update_time;
    *userdata = st;
    // The global pointer and the save hook are set only after every stage has succeeded, so a
    // failed init cannot leave them pointing at freed memory.
    g_active = st;
    config_before_save_hook = bitgui_before_config_save;
    return menu;
}

// Slows the ticker to a quarter of its speed: an increment of 16 becomes 4. It is installed as the
// animation callback and changes the value in place.
void bitgui_ticker_update_time(float *increment, unsigned, unsigned)
{
    if (increment)
        *increment *= 0.25f;
}

static void bitgui_free(void *data)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st)
        return;
    // The shared callbacks are cleared only if this state is the active one and they still point
    // to bitgui's functions, so a callback installed by other code in the meantime survives.
    if (g_active == st)
    {
        g_active = nullptr;
        if (config_before_save_hook == bitgui_before_config_save)
            config_before_save_hook = nullptr;
        if (anim_get_ptr()->updatetime_cb == bitgui_ticker_update_time)
            anim_get_ptr()->updatetime_cb = nullptr;
    }
    bitgui_release(st);
}

static void bitgui_context_reset(void *data, bool)
{
    if (!data)
        return;
    video_state_get_ptr()->frame_time_count = 0;
}

static void bitgui_context_destroy(void *) {}

// Gives the window width below which bitgui_frame rebuilds the framebuffer, paired there with a
// height of 240. Aspect 3 gives 384, which is 240 * 16 / 10.
static unsigned nominal_width(unsigned aspect)
{
    switch (aspect)
    {
        case 1:
        case 2:
            return 426;
        case 3:
        case 4:
            return 384;
        case 5:
        case 6:
            return 360;
        case 7:
        case 8:
            return 400;
        default:
            return 320;
    }
}

// The dummy core's frame is as wide as the wide aspects' framebuffers (16:9, 16:10); the others
// keep 320.
static unsigned bitgui_idle_frame_width(const settings_t *s)
{
    // Values 5 to 8 give 320 here but 360 or 400 in nominal_width, so the two functions are not
    // interchangeable.
    const unsigned ratio = s->uints.bitgui_aspect_ratio;
    return (ratio == 1 || ratio == 2) ? 426 : ((ratio == 3 || ratio == 4) ? 384 : 320);
}

// Compares the cached copies with the live settings and the window size, then updates the copies,
// raises redraw flags or rebuilds what depends on them. The order matters: the framebuffer is
// settled before the lock is computed from its size.
static void bitgui_frame(void *data, video_frame_info_t *video_info)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !s || !video_info)
        return;

    if (st->bg_thickness != s->bools.bitgui_background_filler_thickness_enable ||
        st->border_thickness != s->bools.bitgui_border_filler_thickness_enable ||
        st->border_enable != s->bools.bitgui_border_filler_enable)
    {
        // The copies are updated together with the flags; otherwise the difference would remain
        // and force a redraw on every frame.
        st->bg_thickness = s->bools.bitgui_background_filler_thickness_enable;
        st->border_thickness = s->bools.bitgui_border_filler_thickness_enable;
        st->border_enable = s->bools.bitgui_border_filler_enable;
        st->bg_modified = st->force_redraw = true;
    }
    if (st->shadow_enable != s->bools.menu_bitgui_shadows)
    {
        bitgui_select_blitters(st->font_language, s->bools.menu_bitgui_shadows,
                               s->bools.bitgui_extended_ascii);
        st->shadow_enable = s->bools.menu_bitgui_shadows;
        st->bg_modified = st->force_redraw = true;
    }
    if (st->particle_effect != s->uints.bitgui_particle_effect)
    {
        // Switching from one effect to another also sets the particles up afresh. The redraw is
        // needed for value 0 too, so that the last particles disappear from the picture.
        st->particle_effect = s->uints.bitgui_particle_effect;
        if (st->particle_effect)
            bitgui_particles_init(st, st->frame_buf.width, st->frame_buf.height);
        st->force_redraw = true;
    }
    // Particles move, so an active effect needs a redraw on every frame. During the screensaver
    // that holds only if its own setting allows it.
    if (st->particle_effect &&
        (!st->screensaver_active || s->bools.bitgui_particle_effect_screensaver))
        st->force_redraw = true;
    if (st->extended_ascii_enable != s->bools.bitgui_extended_ascii)
    {
        bitgui_select_blitters(st->font_language, s->bools.menu_bitgui_shadows,
                               s->bools.bitgui_extended_ascii);
        st->extended_ascii_enable = s->bools.bitgui_extended_ascii;
        st->force_redraw = true;
    }
    // The transparency setting counts only where the pixel format supports it, and the preset path
    // only for theme 0. The cached values are not updated here: bitgui_colors_load has to do that,
    // or the colours would be loaded again on every frame.
    if (st->color_theme != s->uints.bitgui_menu_color_theme ||
        (st->transparency_supported &&
         st->transparency_enable != s->bools.menu_bitgui_transparency) ||
        (st->color_theme == 0 &&
         std::strncmp(s->paths.bitgui_menu_theme_preset, st->theme_preset_path,
                      sizeof(st->theme_preset_path)) != 0))
        bitgui_colors_load(st);
    if (st->menu_aspect_ratio != s->uints.bitgui_aspect_ratio)
    {
        st->ignore_resize = false;
        bitgui_framebuffer_init(st, true);
    }
    // Entered when the lock mode changes, or when the user's values were given back for a while
    // and the lock has to return.
    if (st->menu_aspect_ratio_lock != s->uints.bitgui_aspect_ratio_lock ||
        st->aspect_update_pending)
    {
        st->menu_aspect_ratio_lock = s->uints.bitgui_aspect_ratio_lock;
        if (st->menu_aspect_ratio_lock)
        {
            st->ignore_resize = false;
            bitgui_viewport_compute(st);
            bitgui_viewport_apply(st, true);
        }
        else
        {
            // The lock was switched off while the menu is shown, so the saved values go back and
            // the video change is left pending.
            restore_video_settings(st, s);
            st->aspect_apply_pending = true;
        }
        st->aspect_update_pending = false;
    }
    const unsigned ww = video_info->width, wh = video_info->height;
    if (ww != st->window_width || wh != st->window_height)
    {
        const unsigned nominal = nominal_width(s->uints.bitgui_aspect_ratio);
        // Both the old and the new size are tested, so the framebuffer is rebuilt on entering a
        // small window and again on leaving it. With aspect 1, going from 400 to 800 wide rebuilds
        // because 400 is below 426; going from 1920 to 1280 does not, if both heights are at least
        // 240.
        if (ww < nominal || st->window_width < nominal || wh < 240 || st->window_height < 240)
            bitgui_framebuffer_init(st, true);
        if (s->uints.bitgui_aspect_ratio_lock && !st->ignore_resize)
        {
            bitgui_viewport_compute(st);
            bitgui_viewport_apply(st, true);
        }
        // Stored last, because the test above still needs the previous size.
        st->window_width = ww;
        st->window_height = wh;
    }
    if (st->thumbnail_load_pending)
    {
        // The wait lets the user scroll past entries without a load for each. A setting of 200
        // becomes 200000, and 300000 with the fullscreen thumbnail. The cast comes before the
        // multiplication so that it is done in 64 bits.
        int64_t delay = (int64_t)s->uints.bitgui_thumbnail_delay * 1000;
        if (st->show_fullscreen_thumbnail)
            delay = delay * 3 / 2;
        if (menu_state_get_ptr()->current_time - st->thumbnail_request_time >= delay)
            bitgui_thumbnails_load(st, s->bools.network_on_demand_thumbnails);
    }
    if (s->bools.menu_mouse_enable || s->bools.menu_pointer_enable)
    {
        menu_input_get_pointer_state(&st->pointer);
        if (st->pointer.type != 0 && st->pointer.pressed)
            st->force_redraw = true;
    }
    else
        st->pointer.type = 0;
}

static void bitgui_toggle(void *data, bool on)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !s)
        return;
    if (s->uints.bitgui_aspect_ratio_lock)
    {
        if (on)
        {
            // The order is fixed: the user's values are saved, the rectangle computed, and only
            // then are the settings overwritten.
            save_video_settings(st, s);
            bitgui_viewport_compute(st);
            bitgui_viewport_apply(st, false);
        }
        else
        {
            // Does nothing if the viewport was changed while the menu was open, so that choice is
            // kept.
            unlock_now(st, s);
            st->ignore_resize = false;
        }
    }
    if (!on)
    {
        std::free(st->upscale_buf.data);
        // Cleared after the free so that no later code uses or frees the old pointer again.
        st->upscale_buf = {nullptr, 0, 0};
        video_driver_set_texture_enable(false, false);
    }
}

// Compares a label with the text of a message number. A null label or a message without text never
// matches.
static bool label_is(const char *label, unsigned msg)
{
    const char *key = msg_text_get(msg);
    return label && key && std::strcmp(label, key) == 0;
}

static void bitgui_populate_entries(void *data, const char *, const char *label, unsigned)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !s)
        return;
    const uint32_t *lang = msg_language_get_ptr();
    // A new language needs other glyphs. The fonts are reloaded first, because the blitters are
    // chosen by font_language, and the framebuffer is set up again last.
    if (lang && *lang != st->font_language)
    {
        bitgui_fonts_free(st);
        bitgui_fonts_init(st);
        bitgui_select_blitters(st->font_language, st->shadow_enable, st->extended_ascii_enable);
        bitgui_framebuffer_init(st, true);
    }
    st->is_playlist = label_is(label, 2132) || label_is(label, 3555) || label_is(label, 2131);
    st->menu_title[0] = '\0';
    menu_entries_get_title(st->menu_title, sizeof(st->menu_title));
    // Drops a load still waiting for the previous list. This comes before bitgui_navigation_set,
    // so that nothing its thumbnail scan sets is wiped out.
    st->thumbnail_load_pending = false;
    bitgui_navigation_set(st, true);
    // unlock_now stands last in the condition because it has effects: it may run only when the
    // lock is on and the label matches. ignore_resize then keeps a window resize in bitgui_frame
    // from locking the viewport again.
    if (s->uints.bitgui_aspect_ratio_lock && label_is(label, 2192) && unlock_now(st, s))
    {
        st->ignore_resize = true;
        st->reinit_pending = true;
    }
}

// ---- Navigation ------------------------------------------------------------------------------

static void bitgui_navigation_clear(void *data, bool)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st)
        return;
    menu_state_get_ptr()->begin = 0;
    st->scroll_y = 0;
}

// Refreshes the thumbnails and the sublabel for the current selection, and with scroll also moves
// the list. It reads selection_ptr, so the selection has to be moved before the call.
void bitgui_navigation_set(void *data, bool scroll)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st)
        return;
    bitgui_thumbnails_scan(st, false);
    bitgui_sublabel_update(st);
    if (!scroll)
        return;
    menu_state_t *ms = menu_state_get_ptr();
    // Keeps the selection near the middle without running past either end. With 20 rows and 50
    // entries, selection 4 starts at 0, selection 25 at 15, and selection 45 at 30. A list shorter
    // than the screen starts at 0.
    const size_t n = menu_entries_get_size(), sel = ms->selection_ptr, th = st->term_height,
                 h = th / 2;
    size_t start;
    if (sel < h)
        start = 0;
    else if (sel + h < n)
        start = sel - h;
    else
        start = n > th ? n - th : 0;
    ms->begin = start;
    // The same position in pixels: entry 15 with a stride of 10 gives 150. It has to change
    // together with begin.
    st->scroll_y = (int16_t)(start * st->font_height_stride);
}

static void bitgui_navigation_set_last(void *data)
{
    bitgui_navigation_set(data, true);
}

static void bitgui_navigation_alphabet(void *data, size_t *)
{
    bitgui_navigation_set(data, true);
}

// ---- Environment, pointer and actions --------------------------------------------------------

static int bitgui_environ(unsigned type, void *, void *userdata)
{
    bitgui_state_t *st = (bitgui_state_t *)userdata;
    if (!st)
        return -1;
    menu_state_t *ms = menu_state_get_ptr();
    switch (type)
    {
        case MENU_ENV_MOUSE_CURSOR_SHOW:
            st->mouse_show = true;
            ms->framebuffer_dirty = true;
            return 0;
        case MENU_ENV_MOUSE_CURSOR_HIDE:
            st->mouse_show = false;
            ms->framebuffer_dirty = false;
            return 0;
        case MENU_ENV_SCREENSAVER_ON:
            st->screensaver_active = true;
            // Without this the switch might not show, since the particle effect may stop forcing
            // redraws while the screensaver is active.
            st->force_redraw = true;
            return 0;
        case MENU_ENV_SCREENSAVER_OFF:
            st->screensaver_active = false;
            st->force_redraw = true;
            return 0;
        default:
            return -1;
    }
}

// Runs before an entry's action, from both the key and the pointer path, and returns the action to
// carry out. It may change the viewport or the thumbnail view on the way.
unsigned bitgui_entry_action_filter(bitgui_state_t *st, menu_entry_t *entry, unsigned action)
{
    settings_t *s = host_settings();
    if (!st || !s)
        return action;
    if (action == MENU_ACTION_OK && s->uints.bitgui_aspect_ratio_lock && entry)
    {
        static const unsigned save_entries[] = {4393, 4396, 4399, 4402, 3971};
        for (unsigned id : save_entries)
            if (label_is(entry->label, id))
            {
                // For these entries the user's viewport is back in the settings before the action
                // runs. The lock returns on the next frame, but only if it was really released
                // here.
                if (unlock_now(st, s))
                    st->aspect_update_pending = true;
                break;
            }
        return action;
    }
    // In a playlist the scan action toggles the fullscreen thumbnail; returning no action keeps
    // the scan itself from running as well.
    if (action == MENU_ACTION_SCAN && st->is_playlist)
    {
        bitgui_toggle_fullscreen_thumbnail(st);
        return MENU_ACTION_NONE;
    }
    return action;
}

static int bitgui_entry_action(void *userdata, menu_entry_t *entry, size_t i, unsigned action)
{
    bitgui_state_t *st = (bitgui_state_t *)userdata;
    return menu_entry_action(entry, i, bitgui_entry_action_filter(st, entry, action));
}

static int bitgui_pointer_up(void *data, unsigned, unsigned y, unsigned ptr,
                             menu_pointer_gesture_t gesture, menu_entry_callbacks_t *,
                             menu_entry_t *entry, unsigned)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st)
        return -1;
    menu_state_t *ms = menu_state_get_ptr();
    const size_t sel = ms->selection_ptr, n = menu_entries_get_size();
    const unsigned header = display_get_header_height();
    unsigned action = MENU_ACTION_NONE;
    switch (gesture)
    {
        case MENU_GESTURE_TAP:
        case MENU_GESTURE_SHORT_PRESS:
            // While the fullscreen thumbnail is shown, a tap on the header closes it and a tap
            // elsewhere selects the current entry, whatever row lies underneath.
            if (bitgui_fullscreen_shown(st))
            {
                if (y < header)
                {
                    bitgui_toggle_fullscreen_thumbnail(st);
                    return 0;
                }
                action = MENU_ACTION_SELECT;
            }
            else if (y < header)
                action = MENU_ACTION_CANCEL;
            else if (ptr >= n)
                return 0;
            else if (ptr == sel)
                action = MENU_ACTION_SELECT;
            else
            {
                // The first tap on another entry only moves the selection, and a second tap
                // activates it. The list is not scrolled, so the rows stay where they are under
                // the finger.
                ms->selection_ptr = ptr;
                bitgui_thumbnails_scan(st, false);
                bitgui_sublabel_update(st);
                return 0;
            }
            break;
        case MENU_GESTURE_LONG_PRESS:
            // A long press counts only on the entry already selected; elsewhere it is ignored.
            if (ptr < n && ptr == sel)
                action = MENU_ACTION_START;
            else
                return 0;
            break;
        default:
            return 0;
    }
    return menu_entry_action(entry, sel, bitgui_entry_action_filter(st, entry, action));
}

// ---- Thumbnail system ------------------------------------------------------------------------

static void bitgui_set_thumbnail_system(void *data, char *system, size_t)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st || !st->thumbnail_path_data)
        return;
    thumbnail_set_system(st->thumbnail_path_data, system, menu_playlist_get_cached());
}

static void bitgui_get_thumbnail_system(void *data, char *system, size_t len)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    // With no system known the caller's buffer is left untouched, so the caller has to give it a
    // defined content beforehand.
    if (!st || !st->thumbnail_path_data || !system || !len || !*st->thumbnail_path_data->system)
        return;
    std::snprintf(system, len, "%s", st->thumbnail_path_data->system);
}

// ---- The record ------------------------------------------------------------------------------

static constexpr menu_driver_t make_bitgui(void)
{
    // Slots not assigned below keep the value they get from this initialisation.
    menu_driver_t d{};
    d.set_texture = bitgui_set_texture;
    d.render_messagebox = bitgui_render_messagebox;
    d.render = bitgui_render;
    d.frame = bitgui_frame;
    d.init = bitgui_init;
    d.free = bitgui_free;
    d.context_reset = bitgui_context_reset;
    d.context_destroy = bitgui_context_destroy;
    d.populate_entries = bitgui_populate_entries;
    d.toggle = bitgui_toggle;
    d.navigation_clear = bitgui_navigation_clear;
    d.navigation_set = bitgui_navigation_set;
    d.navigation_set_last = bitgui_navigation_set_last;
    d.navigation_descend_alphabet = bitgui_navigation_alphabet;
    d.navigation_ascend_alphabet = bitgui_navigation_alphabet;
    d.load_image = bitgui_load_image;
    d.ident = "bitgui";
    d.environ = bitgui_environ;
    d.refresh_thumbnail_image = bitgui_refresh_thumbnail_image;
    d.set_thumbnail_system = bitgui_set_thumbnail_system;
    d.get_thumbnail_system = bitgui_get_thumbnail_system;
    d.osk_ptr_at_pos = bitgui_osk_ptr_at_pos;
    d.pointer_up = bitgui_pointer_up;
    d.entry_action = bitgui_entry_action;
    d.idle_frame_width = bitgui_idle_frame_width;
    return d;
}

// constinit makes the build fail if the record cannot be made at compile time, so it is ready
// before any dynamic initialisation runs.
constinit const menu_driver_t menu_driver_bitgui = make_bitgui();
