// Entering and leaving the menu: the menu driver's toggle, presentation blocking, audio, rumble,
// game focus, the overlay and the screensaver; the menu's own keyboard hook and key states.
#include "6_menu/menu_state.h"

#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_sys.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_overlay.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/drivers.h"
#include "5_host/session/core_session.h"
#include "6_menu/menu_driver.h"

// Video context capability: adaptive vsync.
#define VIDEO_CAP_ADAPTIVE_VSYNC 7

// Moves the program between running content and showing the menu. Entering sets the core's
// keyboard callback aside and puts the menu's key hook in its place; leaving puts it back, so both
// share the live and the saved callback slot of the core host state. The same switch carries the
// menu driver's toggle, the menu_alive flag, blocking presentation, audio, game focus, the
// screensaver and the overlay. While installed, the hook records keys in a table where bit 0 of
// each byte means down now and bit 1 means down before the latest update.
void menu_input_key_event(bool down, unsigned keycode, uint32_t, uint16_t)
{
    uint8_t *keys = frontend_state_get_ptr()->menu_key_state;
    // Key code 0 is no key but a step for the whole table: the current bit moves to the previous
    // one and the current one clears, so 1 or 3 becomes 2, and 2 becomes 0.
    if (keycode == 0)
    {
        for (unsigned k = 0; k < 324; k++)
            keys[k] = (uint8_t)((keys[k] & 1) << 1);
        return;
    }
    if (keycode >= 324)
        return;
    // From 0, a press gives 1, a repeated press 3, a release 2 and a second release 0, so a fresh
    // press can be told from a held key.
    keys[keycode] = (uint8_t)(((keys[keycode] & 1) << 1) | (down ? 1 : 0));
}

void menu_driver_toggle(menu_handle_t *menu, const settings_t *settings, bool on,
                        vexa_keyboard_event_t *key_event, vexa_keyboard_event_t *key_event_saved)
{
    video_driver_state_t *vst = video_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    // Without settings each option counts as off and the swap interval as 0.
    bool pause_core = settings && settings->bools.menu_pause_vantric;
    bool audio_in_menu = settings && settings->bools.audio_enable_menu;
    bool overlay_hide = settings && settings->bools.input_overlay_hide_in_menu;
    bool overlay_enable = settings && settings->bools.input_overlay_enable;
    bool adaptive = settings && settings->bools.video_adaptive_vsync;
    unsigned swap = settings ? settings->uints.video_swap_interval : 0;
    const menu_driver_t *driver = menu ? menu->driver_ctx : nullptr;

    if (on)
        menu_context_reset_if_pending();
    if (driver && driver->toggle)
        driver->toggle(menu->userdata, on);
    // Changes only after the driver's toggle has run, which therefore still finds the flag's
    // former value.
    st->menu_alive = on;

    if (on)
    {
        // The inhibit flags are needed only when an overlay is loaded, enabled and about to be
        // hidden; switching off clears them in any case.
        if (overlay_hide && overlay_enable && input_overlay_get_ptr())
        {
            ms->select_inhibit = true;
            ms->cancel_inhibit = true;
        }
        bool nonblocking = false;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
        // Presentation is forced to block while the menu is up; adaptive vsync is passed only if
        // both the driver and the setting allow it.
        if (vst->current_video && vst->current_video->set_nonblock_state)
            vst->current_video->set_nonblock_state(
                vst->video_data, false,
                video_driver_test_flag(VIDEO_CAP_ADAPTIVE_VSYNC) && adaptive, swap);
        command_dispatch(COMMAND_RUMBLE_STOP, nullptr);
        // The off branch tests the same two settings before it starts audio again.
        if (pause_core && !audio_in_menu)
            command_dispatch(COMMAND_AUDIO_STOP, nullptr);
        if (key_event && key_event_saved)
        {
            // Switching on twice must not save the menu's own hook over the core's callback.
            if (*key_event != menu_input_key_event)
                *key_event_saved = *key_event;
            *key_event = menu_input_key_event;
            st->frame_time_last = 0;
        }
    }
    else
    {
        ms->select_inhibit = false;
        ms->cancel_inhibit = false;
        // Ends the forced blocking by applying the drivers' usual mode, which is left out once
        // shutdown has been requested.
        if (!st->shutdown_requested)
            driver_set_nonblock_state();
        if (pause_core && !audio_in_menu)
            command_dispatch(COMMAND_AUDIO_START, nullptr);
        if (key_event && key_event_saved)
            *key_event = *key_event_saved;
    }
}

static void menu_screensaver_off(void)
{
    menu_state_t *ms = menu_state_get_ptr();
    // Makes the call harmless when no screensaver runs, so entering and leaving can both make it
    // unconditionally.
    if (!ms->screensaver_active)
        return;
    ms->screensaver_active = false;
    menu_env_request_t req = {nullptr, MENU_ENV_SCREENSAVER_OFF};
    menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
}

// Needs the host settings to exist; without a menu handle only the toggle is left out and the
// other steps still run.
void menu_state_enter(void)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    menu_handle_t *menu = menu_handle_get();
    if (menu)
        menu_driver_toggle(menu, settings, true, &chs->key_event_cb, &chs->key_event_cb_saved);
    st->flush_input_frames = 1;
    if (settings->bools.audio_enable_menu && settings->bools.audio_enable_menu_bgm)
        audio_mixer_play_menu_music(nullptr, nullptr, nullptr, nullptr);
    if (st->game_focus_enabled)
    {
        int mode = 0;
        command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
    }
    menu_screensaver_off();
    // Idle time measured from here starts at entry, not at the last input before it.
    menu_state_get_ptr()->input_last_time = host_time_usec();
    // Must follow the toggle, which looks for a loaded overlay to decide on the inhibit flags.
    if (settings->bools.input_overlay_hide_in_menu)
        command_dispatch(COMMAND_OVERLAY_DEINIT, nullptr);
}

// Carries out the switch-off steps itself, because the saved callback may be restored only if the
// menu was up. A quiet leave skips automatic game focus and the overlay's return.
void menu_state_leave(bool quiet)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    menu_handle_t *menu = menu_handle_get();
    if (menu)
    {
        const menu_driver_t *driver = menu->driver_ctx;
        if (driver && driver->toggle)
            driver->toggle(menu->userdata, false);
        // Read before the next line clears it, as the callback decision below depends on it.
        bool was_alive = st->menu_alive;
        st->menu_alive = false;
        ms->select_inhibit = false;
        ms->cancel_inhibit = false;
        if (!st->shutdown_requested)
            driver_set_nonblock_state();
        if (settings->bools.menu_pause_vantric && !settings->bools.audio_enable_menu)
            command_dispatch(COMMAND_AUDIO_START, nullptr);
        // Only a menu that was up holds the core's callback aside: leaving one that was not (a
        // content load closes the menu) keeps the callback the core just registered.
        if (was_alive)
            chs->key_event_cb = chs->key_event_cb_saved;
    }
    st->flush_input_frames = 1;
    if (!quiet)
    {
        if (st->core_type != CORE_TYPE_DUMMY)
        {
            unsigned focus = settings->uints.input_auto_game_focus;
            // Mode 1 always takes focus, mode 2 only if the core asked for it, and other values
            // never do.
            if (focus == 1 || (focus == 2 && session_state_get_ptr()->game_focus_core_requested))
            {
                int mode = 1;
                command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
            }
        }
    }
    menu_screensaver_off();
    // The video drivers built so far have no poke interface whose menu texture would be hidden.
    if (!quiet && settings->bools.input_overlay_hide_in_menu)
        input_overlay_init(st);
}
