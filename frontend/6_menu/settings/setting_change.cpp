// What happens when a setting changes: the general write handler applies a change by the
// entry's label message and fires its command when due; the general read handler refreshes a few
// values from their source; and the dedicated change, read and START handlers of the settings
// that need their own.
#include "6_menu/settings/setting_entry.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <log/log.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/app_host/uwp_window.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/content_playlists.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/midi_driver.h"
#include "5_host/drivers/recording.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/settings_services.h"

// Carries a changed setting over to the running program. The general write handler first works out
// which command is due, then offers the entry to the group functions in turn until one recognises
// its label, and last fires the command unless that group has made it unnecessary. Groups act on
// the entry's value, on the shared host settings, or on both, and may adjust other entries found
// by label. Dedicated handlers serve settings whose work does not fit this path, some of them
// using the same command helpers around their own steps.
static void mark_modified(void)
{
    if (settings_t *s = host_settings())
        s->modified = true;
}

static void osd_push(uint32_t msg)
{
    osd_msg_push(msg_text_get(msg), 1, 100, true, nullptr, 0, 0);
}

// Step 1 of the general write handler: the command due after this change, if any.
static uint32_t command_due(setting_entry_t *e)
{
    if (!e->command)
        return 0;
    // A boolean that merely triggers a command is switched back off here, so whatever reads the
    // value afterwards sees false, although the command may still be returned below.
    if ((e->flags & SETTING_FLAG_COMMAND_RESETS_VALUE) && e->type == SETTING_TYPE_BOOL &&
        e->value.boolean && *e->value.boolean)
        *e->value.boolean = false;
    // A command without the on-change flag waits until the entry is marked as triggered; until
    // then the result is 0.
    if (e->command_triggered || (e->flags & SETTING_FLAG_COMMAND_ON_CHANGE))
        return e->command;
    return 0;
}

static void fire(uint32_t command)
{
    // 0 means nothing is due, so callers can hand over the result of command_due() untested.
    if (command)
        command_dispatch(static_cast<command_id>(command), nullptr);
}

static bool log_file_in_use(void)
{
    FILE *stream = log_get_stream();
    // Logging to stderr does not count as a file, nor does a missing stream.
    return stream && stream != stderr;
}

static void log_file_reopen(const settings_t *s)
{
    // The log_to_file setting is passed along, so a call need not end with an open file; the
    // verbosity handler tests for one afterwards.
    log_file_init(s->bools.log_to_file, s->bools.log_to_file_timestamp, s->paths.log_dir);
}

// ---- Cheat-search ranges ---------------------------------------------------------------------

static void set_value_and_max(uint32_t msg, double max)
{
    setting_entry_t *e = setting_find_by_msg_id(msg);
    if (!e)
        return;
    // The value restarts at 0 together with the new maximum, since the old value could lie above
    // it.
    if (e->value.unsigned_integer)
        *e->value.unsigned_integer = 0;
    e->max = max;
}

static double search_mask(unsigned size_index)
{
    return static_cast<double>(cheat_manager_search_size_mask(size_index));
}

// ---- DAT file check --------------------------------------------------------------------------

static void dat_file_check(char *path)
{
    // An empty path means that no file is chosen and passes without a message.
    if (!path || !*path)
        return;
    uint64_t size = 0;
    if (!logiqx_dat_path_is_valid(path, &size))
    {
        // Empties the caller's own buffer, so a refused file does not remain as the chosen path.
        path[0] = '\0';
        osd_push(MSG_ID_INVALID_ARCADE_DAT_FILE);
        return;
    }
    uint64_t free_mem = frontend_driver_get_free_memory();
    // A reported 0 is taken as unknown, and a fixed limit of 8388608 bytes is used instead.
    uint64_t limit = free_mem ? free_mem : 8388608u;
    // The file may take up at most half the limit: of 8388608 bytes, 4194304 pass and 4194305 are
    // refused. Dividing in the first test keeps a huge size from slipping through when its double
    // wraps around.
    if (size > limit / 2u || size * 2u > limit)
    {
        path[0] = '\0';
        osd_push(MSG_ID_ARCADE_DAT_FILE_TOO_LARGE);
    }
}

static void scrub_system_name(char *name)
{
    if (!name)
        return;
    // Each listed character is replaced one for one, so the length stays the same: "A/B: C?"
    // becomes "A_B_ C_". The loop stops before the terminator, which strchr would otherwise match.
    for (char *p = name; *p; p++)
        if (std::strchr("&*/:`\"<>?\\|", *p))
            *p = '_';
}

// ---- Favorites size --------------------------------------------------------------------------

static void favorites_resize(int32_t value)
{
    // A negative size means no practical limit: -1 becomes 2147483647.
    uint64_t limit = value < 0 ? static_cast<uint64_t>(INT32_MAX) : static_cast<uint64_t>(value);
    playlist_t *fav = playlist_get_favorites();
    if (!fav)
    {
        favorites_playlist_init();
        return;
    }
    // With the capacity unchanged the list is left alone, without trimming or rebuilding.
    if (playlist_capacity(fav) == limit)
        return;
    // Entries go from the end: with 12 entries and a limit of 10, index 11 is deleted first, then
    // index 10.
    while (playlist_size(fav) > limit)
        playlist_delete_index(fav, playlist_size(fav) - 1);
    // The list is rebuilt to take on the new capacity, and trimming has to come first because the
    // old list is gone after this call.
    favorites_playlist_deinit();
    favorites_playlist_init();
}

// ---- Background music ------------------------------------------------------------------------

static void menu_music_apply(const settings_t *s)
{
    // With menu audio off, music is neither started nor stopped here; the write for menu audio
    // itself stops it when switched off.
    if (!s->bools.audio_enable_menu)
        return;
    if (s->bools.audio_enable_menu_bgm)
        audio_driver_play_menu_music();
    else
        audio_driver_stop_menu_music();
}

// ---- The general handlers --------------------------------------------------------------------

// What a group of settings made of a change: not one of the group's settings, done (the commands
// the setting names are then due), or done with the commands left out.
enum write_step
{
    WRITE_OTHER,
    WRITE_FIRE,
    WRITE_DONE
};

// The picture, the window and the screen.
static write_step write_video(setting_entry_t *e)
{
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    switch (e->label_msg)
    {
        case MSG_ID_KEY_VIDEO_SHADER_ENABLE:
            if (e->value.boolean && !*e->value.boolean && video_shader_any_supported())
            {
                // The preset has to be kept before the shader is cleared, so that enabling shaders
                // again can restore it.
                video_shader_keep_disabled_preset();
                if (video_shader_t *shader = menu_shader_get())
                    menu_shader_clear(shader);
                setting_list_refresh();
                command_dispatch(COMMAND_SHADERS_APPLY, nullptr);
                mark_modified();
                // Set after the apply command, so the setting ends up off whatever that command
                // did to it.
                s->bools.video_shader_enable = false;
            }
            else
            {
                // This branch is also reached when shaders are turned off without any shader
                // support; then only the list is refreshed.
                if (e->value.boolean && *e->value.boolean && video_shader_any_supported())
                    video_shader_restore_disabled_preset();
                setting_list_refresh();
            }
            break;
        case MSG_ID_KEY_SCREEN_BRIGHTNESS:
        {
            const frontend_driver_t *drv = st->frontend_driver;
            // The brightness call is optional in a frontend driver, so it is tested before use.
            if (drv && drv->set_screen_brightness && e->value.unsigned_integer)
                drv->set_screen_brightness(*e->value.unsigned_integer);
            break;
        }
        case MSG_ID_KEY_VIDEO_WINDOW_OPACITY:
            video_display_server_set_window_opacity(s->uints.video_window_opacity);
            break;
        case MSG_ID_KEY_VIDEO_ROTATION:
            // The user's rotation is added to the one the core asks for and wraps after four
            // steps: 3 plus 2 gives 5, which becomes 1.
            if (e->value.unsigned_integer)
                video_driver_set_rotation(
                    (*e->value.unsigned_integer + core_system_get()->rotation) % 4u);
            {
                video_viewport_t vp;
                video_driver_get_viewport_info(&vp);
            }
            // The viewport and the aspect ratio are worked out after the rotation is set, so that
            // they fit the new orientation.
            setting_custom_viewport_snap(true);
            video_driver_set_aspect_ratio();
            break;
        case MSG_ID_KEY_SCREEN_ORIENTATION:
            if (e->value.unsigned_integer)
            {
                log_info("[Video]: Setting screen orientation to %d.\n",
                         static_cast<int>(*e->value.unsigned_integer));
                video_display_server_set_screen_orientation(*e->value.unsigned_integer);
            }
            break;
        case MSG_ID_KEY_VIDEO_SCALE:
            mark_modified();
            // Only whole scales are kept: 2.4 becomes 2 and 2.5 becomes 3.
            s->floats.video_scale = std::round(s->floats.video_scale);
            // A window is rebuilt at once, and the early return keeps the entry's own command from
            // running on top of that. In fullscreen the scale is just stored and the normal path
            // continues.
            if (!s->bools.video_fullscreen)
            {
                command_dispatch(COMMAND_REINIT, nullptr);
                return WRITE_DONE;
            }
            break;
        case MSG_ID_KEY_VIDEO_SMOOTH:
            video_driver_set_filtering(1, s->bools.video_ctx_scaling, s->bools.video_ctx_scaling);
            break;
        case MSG_ID_KEY_VIDEO_SCALE_INTEGER:
        {
            video_viewport_t vp;
            video_driver_get_viewport_info(&vp);
            if (e->value.boolean && *e->value.boolean)
                setting_custom_viewport_snap(false);
            break;
        }
        case MSG_ID_KEY_VIDEO_THREADED:
            if (e->value.boolean)
                task_queue_set_threaded(*e->value.boolean);
            break;
        case MSG_ID_KEY_VIDEO_REFRESH_RATE_AUTO:
        case MSG_ID_KEY_VIDEO_REFRESH_RATE_POLLED:
            if (e->value.fraction)
                setting_refresh_rate_apply(*e->value.fraction);
            // The entry's command is dropped for both refresh rate settings, even when there is no
            // value to apply.
            return WRITE_DONE;
        case MSG_ID_KEY_VIDEO_WINDOW_SHOW_DECORATIONS:
            video_display_server_set_window_decorations(s->bools.video_window_show_decorations);
            break;
        case MSG_ID_KEY_VIDEO_WINDOW_SAVE_POSITION:
            // Turned on, the window is kept where and as large as it is now, not where the
            // settings last had it, until the user moves or resizes it.
            uwp_window_remember_placement();
            break;
        default:
            return WRITE_OTHER;
    }
    return WRITE_FIRE;
}

// The pads and their sensors.
static write_step write_input(setting_entry_t *e)
{
    frontend_state_t *st = frontend_state_get_ptr();
    switch (e->label_msg)
    {
        case MSG_ID_KEY_INPUT_MAX_USERS:
            command_dispatch(COMMAND_CONTROLLERS_INIT, nullptr);
            break;
        case MSG_ID_KEY_INPUT_SENSORS_ENABLE:
            // Only switching off acts here: three disable actions for each of ports 0 to 3, twelve
            // calls in all. Switching on sends nothing to the driver.
            if (e->value.boolean && !*e->value.boolean)
                // The disable actions of the accelerometer, the gyroscope and the illuminance
                // sensor.
                for (unsigned port = 0; port < 4; port++)
                    for (unsigned action : {1u, 3u, 5u})
                        input_driver_set_sensor_state(port, static_cast<vexa_sensor_action>(action),
                                                      0);
            break;
        case MSG_ID_KEY_INPUT_POLL_TYPE_BEHAVIOR:
            if (e->value.unsigned_integer)
                st->core.poll_type = *e->value.unsigned_integer;
            break;
        default:
            return WRITE_OTHER;
    }
    return WRITE_FIRE;
}

// Sound: the audio driver, its volumes, the menu's sounds and music, MIDI.
static write_step write_audio(setting_entry_t *e)
{
    settings_t *s = host_settings();
    switch (e->label_msg)
    {
        case MSG_ID_KEY_CHEEVOS_UNLOCK_SOUND_ENABLE:
            // Switching the unlock sound off leaves sounds that are already loaded in place.
            if (e->value.boolean && *e->value.boolean)
                audio_driver_load_menu_sounds();
            break;
        case MSG_ID_KEY_AUDIO_ENABLE_MENU:
            if (e->value.boolean && *e->value.boolean)
                audio_driver_load_menu_sounds();
            else
                audio_driver_stop_menu_music();
            break;
        case MSG_ID_KEY_AUDIO_MAX_TIMING_SKEW:
            mark_modified();
            // Copies from the entry to the settings; the general read handler copies the same
            // value the other way.
            if (e->value.fraction)
                s->floats.audio_max_timing_skew = *e->value.fraction;
            break;
        case MSG_ID_KEY_AUDIO_OUTPUT_RATE:
        case MSG_ID_KEY_AUDIO_LATENCY:
            // Output rate and latency take effect by reinitialising audio, and the return below
            // keeps the entry's own command from following it.
            command_dispatch(COMMAND_AUDIO_REINIT, nullptr);
            return WRITE_DONE;
        case MSG_ID_KEY_AUDIO_VOLUME:
            // Turns decibels into a linear gain: 0 gives 1.0, 20 gives 10.0 and -6 about 0.5.
            if (e->value.fraction)
                audio_driver_set_volume_gain(std::pow(10.0f, *e->value.fraction / 20.0f));
            break;
        case MSG_ID_KEY_AUDIO_MIXER_VOLUME:
            if (e->value.fraction)
                audio_driver_set_mixer_volume_gain(std::pow(10.0f, *e->value.fraction / 20.0f));
            break;
        case MSG_ID_KEY_MIDI_INPUT:
            midi_driver_set_input(s->arrays.midi_input);
            break;
        case MSG_ID_KEY_MIDI_OUTPUT:
            midi_driver_set_output(s->arrays.midi_output);
            break;
        case MSG_ID_KEY_MIDI_VOLUME:
            midi_driver_set_volume(s->uints.midi_volume);
            break;
        case MSG_ID_KEY_MENU_SOUND_BGM:
            menu_music_apply(s);
            break;
        default:
            return WRITE_OTHER;
    }
    return WRITE_FIRE;
}

// The achievements' account and the cheat search.
static write_step write_cheevos_cheats(setting_entry_t *e)
{
    settings_t *s = host_settings();
    switch (e->label_msg)
    {
        case MSG_ID_KEY_CHEEVOS_USERNAME:
            // A password and a token belong to one account, so a new user name discards both,
            // while a new password discards only the token.
            s->arrays.cheevos_password[0] = '\0';
            s->arrays.cheevos_token[0] = '\0';
            break;
        case MSG_ID_KEY_CHEEVOS_PASSWORD:
            s->arrays.cheevos_token[0] = '\0';
            break;
        case MSG_ID_KEY_CHEAT_MEMORY_SEARCH_SIZE:
            if (e->value.unsigned_integer)
            {
                unsigned size = *e->value.unsigned_integer;
                // The value entries are limited to what the chosen size can hold, and their old
                // contents are reset because they may no longer fit.
                set_value_and_max(MSG_ID_KEY_CHEAT_VALUE, search_mask(size));
                set_value_and_max(MSG_ID_KEY_CHEAT_RUMBLE_VALUE, search_mask(size));
                // Size indexes 0 to 2 allow positions up to 255; from 3 on the maximum is 0, which
                // leaves no choice.
                set_value_and_max(MSG_ID_KEY_CHEAT_ADDRESS_BIT_POSITION, size < 3 ? 255.0 : 0.0);
            }
            break;
        case MSG_ID_KEY_CHEAT_START_OR_RESTART:
            if (e->value.unsigned_integer)
            {
                // The entry's value is used as a size index here, and its mask becomes the maximum
                // of all three search values.
                double mask = search_mask(*e->value.unsigned_integer);
                set_value_and_max(MSG_ID_KEY_CHEAT_SEARCH_EXACT, mask);
                set_value_and_max(MSG_ID_KEY_CHEAT_SEARCH_EQPLUS, mask);
                set_value_and_max(MSG_ID_KEY_CHEAT_SEARCH_EQMINUS, mask);
            }
            break;
        default:
            return WRITE_OTHER;
    }
    return WRITE_FIRE;
}

// The log file, the core information cache, favourites, rewind, Wi-Fi and the manual scan's
// entries.
static write_step write_files(setting_entry_t *e)
{
    settings_t *s = host_settings();
    switch (e->label_msg)
    {
        case MSG_ID_KEY_LOG_TO_FILE:
            if (verbosity_is_enabled())
            {
                // Acts only if the setting and the log's actual state differ, so writing the same
                // value again does not disturb an open file.
                if (s->bools.log_to_file && !log_file_in_use())
                    log_file_reopen(s);
                else if (!s->bools.log_to_file && log_file_in_use())
                    log_file_deinit();
            }
            // Drops the command-line override, even while logging is off, so that it no longer
            // stands over the value just chosen.
            config_cli_override_set(CONFIG_CLI_LOG_TO_FILE, false);
            break;
        case MSG_ID_KEY_LOG_TO_FILE_TIMESTAMP:
        case MSG_ID_KEY_LOG_DIR:
            // An open file keeps the folder and timestamp choice it was opened with, so it is
            // closed and opened again. With no file open there is nothing to redo.
            if (verbosity_is_enabled() && log_file_in_use())
            {
                log_file_deinit();
                log_file_reopen(s);
            }
            break;
        case MSG_ID_KEY_CORE_INFO_CACHE_ENABLE:
            if (e->value.boolean && *e->value.boolean)
                core_info_cache_force_refresh(*s->paths.vantric_info_path
                                                  ? s->paths.vantric_info_path
                                                  : s->paths.vantric_directory);
            break;
        case MSG_ID_KEY_CONTENT_FAVORITES_SIZE:
            if (e->value.integer)
                favorites_resize(*e->value.integer);
            break;
        case MSG_ID_KEY_REWIND_BUFFER_SIZE_STEP:
            // Changes the step of another entry, the buffer size: a value of 10 becomes 10485760.
            // Widening to 64 bits before the shift matters from 4096 on, where a 32-bit result
            // would overflow.
            if (setting_entry_t *size = setting_find_by_msg_id(MSG_ID_KEY_REWIND_BUFFER_SIZE))
                if (e->value.unsigned_integer)
                    size->step =
                        static_cast<float>(static_cast<uint64_t>(*e->value.unsigned_integer) << 20);
            break;
        case MSG_ID_KEY_WIFI_ENABLED:
            if (e->value.boolean)
            {
                bool on = *e->value.boolean;
                task_push_wifi_switch(
                    on, msg_text_get(on ? MSG_ID_ENABLING_WIFI : MSG_ID_DISABLING_WIFI));
            }
            break;
        case MSG_ID_KEY_MANUAL_CONTENT_SCAN_SYSTEM_NAME_CUSTOM:
            // Works on the entry's own string, so the cleaned name is what the setting keeps.
            scrub_system_name(e->value.string);
            break;
        case MSG_ID_KEY_MANUAL_CONTENT_SCAN_FILE_EXTS:
            manual_content_scan_scrub_file_exts(e->value.string);
            break;
        case MSG_ID_KEY_MANUAL_CONTENT_SCAN_DAT_FILE:
            dat_file_check(e->value.string);
            break;
        default:
            return WRITE_OTHER;
    }
    return WRITE_FIRE;
}

void setting_general_write_handler(setting_entry_t *e)
{
    if (!e)
        return;
    // Taken before the groups run, because it may switch a trigger boolean back off and the groups
    // should see the final value.
    uint32_t due = command_due(e);

    using write_group = write_step (*)(setting_entry_t *);
    // No label occurs in two groups, so the order decides only how soon a match is found, not
    // which group handles it.
    static const write_group groups[] = {write_video, write_input, write_audio,
                                         write_cheevos_cheats, write_files};
    for (write_group group : groups)
    {
        write_step step = group(e);
        // Leaving here discards the due command, because the group has already done what was
        // needed or wants none sent.
        if (step == WRITE_DONE)
            return;
        if (step == WRITE_FIRE)
            break;
    }
    // Also reached when no group knows the label, so a setting that has nothing but a command
    // still gets it fired.
    fire(due);
}

void setting_general_read_handler(setting_entry_t *e)
{
    if (!e)
        return;
    const settings_t *s = host_settings();
    // Just two labels are refreshed from the settings; other entries keep the value they hold.
    if (e->label_msg == MSG_ID_KEY_VIDEO_REFRESH_RATE_AUTO && e->value.fraction)
        *e->value.fraction = s->floats.video_refresh_rate;
    else if (e->label_msg == MSG_ID_KEY_AUDIO_MAX_TIMING_SKEW && e->value.fraction)
        *e->value.fraction = s->floats.audio_max_timing_skew;
}

// ---- Dedicated handlers ----------------------------------------------------------------------

void setting_log_verbosity_change(setting_entry_t *e)
{
    if (!e || !e->value.boolean)
        return;
    const settings_t *s = host_settings();
    const config_platform_t *platform = config_platform_get();
    uint32_t due = command_due(e);
    if (*e->value.boolean)
    {
        log_file_reopen(s);
        // The console is a fallback for output when no log file could be opened or none is wanted,
        // and some platforms offer no such call.
        if (!log_file_in_use() && platform->attach_console)
            platform->attach_console();
    }
    else
    {
        // Has to be tested before the file is closed: afterwards no file would be in use, and a
        // console would be detached although the log went to a file.
        if (!log_file_in_use() && platform->detach_console)
            platform->detach_console();
        log_file_deinit();
    }
    config_cli_override_set(CONFIG_CLI_VERBOSITY, false);
    fire(due);
}

void setting_log_level_change(setting_entry_t *e)
{
    if (e && e->value.unsigned_integer)
        log_set_level(*e->value.unsigned_integer);
}

static void rate_control_apply(float delta)
{
    settings_t *s = host_settings();
    // Deltas below 0.0005 count as off: 0.0004 clears the flag and sends 0 to the driver, while
    // 0.005 sets the flag and is passed on unchanged.
    bool on = !(delta < 0.0005f);
    s->bools.audio_rate_control = on;
    audio_driver_set_rate_control_delta(on ? delta : 0.0f);
}

void setting_audio_rate_control_change(setting_entry_t *e)
{
    if (!e || !e->value.fraction)
        return;
    uint32_t due = command_due(e);
    mark_modified();
    rate_control_apply(*e->value.fraction);
    fire(due);
}

void setting_audio_rate_control_read(setting_entry_t *e)
{
    if (!e || !e->value.fraction || !e->label_msg)
        return;
    // The entry holds the setting; the delta in effect follows it (0 while rate control is off),
    // so reading never overwrites the setting with the working value.
    rate_control_apply(*e->value.fraction);
}

void setting_overlay_enable_change(setting_entry_t *e)
{
    if (!e || !e->value.boolean)
        return;
    const settings_t *s = host_settings();
    // An overlay that hides in the menu is taken down even when it has just been enabled;
    // menu_state_leave() brings it up again on a leave that is not quiet.
    if (s->bools.input_overlay_hide_in_menu || !*e->value.boolean)
        command_dispatch(COMMAND_OVERLAY_DEINIT, nullptr);
    else
        command_dispatch(COMMAND_OVERLAY_INIT, nullptr);
}

void setting_overlay_reload_change(setting_entry_t *e)
{
    if (!e)
        return;
    const settings_t *s = host_settings();
    // Reloads only an overlay that should be visible now. It is taken down first, so that the
    // second command loads it with the current settings.
    if (s->bools.input_overlay_enable && !s->bools.input_overlay_hide_in_menu)
    {
        command_dispatch(COMMAND_OVERLAY_DEINIT, nullptr);
        command_dispatch(COMMAND_OVERLAY_INIT, nullptr);
    }
}

void setting_cheevos_hardcore_change(setting_entry_t *e)
{
    if (!e)
        return;
    cheevos_follow_hardcore_setting();
}

void setting_cheevos_leaderboards_change(setting_entry_t *e)
{
    if (e)
        cheevos_apply_leaderboard_setting();
}

void setting_streaming_change(setting_entry_t *e)
{
    if (e)
        streaming_url_update(host_settings());
}

int setting_string_action_start_default(setting_entry_t *e)
{
    if (!e)
        return -1;
    // The default goes through the common string setter instead of being copied directly. An entry
    // without a default stays as it is, and the result is still 0.
    if (e->default_value.string)
        setting_set_from_string(e, e->default_value.string);
    return 0;
}

int setting_refresh_rate_auto_action_start(setting_entry_t *e)
{
    if (!e)
        return -1;
    // START discards the collected refresh rate samples, so measuring begins anew; the entry's
    // value is not touched here.
    video_monitor_reset_samples();
    return 0;
}

char *setting_resampler_options(void)
{
    return driver_options_join(DRIVER_LIST_AUDIO_RESAMPLER);
}
