// The command dispatcher.
#include "quorvane/recording.h"
#include "quorvane/command.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cheevos/cheevos.h"
#include "quorvane/config_commands.h"
#include "content_aids/cheat_manager.h"
#include "content_aids/disk_control.h"
#include "quorvane/content.h"
#include "quorvane/core_impl.h"
#include "quorvane/core_options_file.h"
#include "quorvane/drivers.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_log.h"
#include "quorvane/host_msg.h"
#include "quorvane/lifecycle.h"
#include "quorvane/menu_state.h"
#include "quorvane/osd_msg.h"
#include "quorvane/paths.h"
#include "quorvane/platform_info.h"
#include "quorvane/rewind.h"
#include "quorvane/runahead.h"
#include "quorvane/savestate_cmd.h"

// Carries out frontend commands: command_dispatch takes a command id with an optional untyped
// argument and acts on the shared frontend state and settings, directly or through the helpers
// above it. Several commands are built from others and call the dispatcher again, as pausing does
// to stop the audio, so it must stay re-entrant. The volume steps also keep linear gains here,
// which the two getters hand out. The result is not a uniform success flag, so each case has to be
// read for what it returns.
static float audio_gain = 1.0f;
// Both gains are linear factors, where 1.0 equals 0 dB, and only the two volume step functions
// write them.
static float mixer_gain = 1.0f;

float command_audio_gain(void)
{
    return audio_gain;
}

float command_mixer_gain(void)
{
    return mixer_gain;
}

bool widgets_is_active(void)
{
    return frontend_state_get_ptr()->widgets_active;
}

static void push(const char *msg, unsigned frames)
{
    osd_msg_push(msg, 1, frames, true, nullptr, 0, 0);
}

// Clears a fast-forward override and restores the configured frame limit if the override had
// changed it. A null pointer is ignored.
void fastforward_override_reset(vexa_fastforwarding_override *ff)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (!ff)
        return;
    // Decided before the fields are cleared, as it depends on them. A negative ratio, or one equal
    // to the configured ratio, needs no new limit.
    bool recompute = ff->fastforward && ff->ratio >= 0.0f && ff->ratio != settings->floats.fastforward_ratio;
    ff->ratio = 0.0f;
    ff->fastforward = false;
    ff->notification = false;
    ff->inhibit_toggle = false;
    if (recompute)
        core_set_frame_limit(st, settings->floats.fastforward_ratio);
}

// Changes the volume by a number of decibels, kept within -80 to 12, and returns the linear gain
// rather than the decibel value. A step of 0.5 from 11.8 ends at 12.0. At a limit the message is
// still shown and the settings are still marked as modified.
float command_audio_volume_step(float step)
{
    settings_t *settings = host_settings();
    settings->modified = true;
    float v = settings->floats.audio_volume + step;
    if (v < -80.0f)
        v = -80.0f;
    if (v > 12.0f)
        v = 12.0f;
    settings->floats.audio_volume = v;
    char text[128];
    std::snprintf(text, sizeof(text), "%s: %.1f dB", host_msg(HOST_MSG_NO_ID, "Audio volume"), v);
    push(text, 180);
    log_info("[Audio]: %s\n", text);
    // Decibels to an amplitude factor: 0 dB gives 1.0, -20 dB gives 0.1 and the lower limit of -80
    // dB gives 0.0001, so the gain never quite reaches zero.
    audio_gain = std::pow(10.0f, v / 20.0f);
    return audio_gain;
}

// Works like command_audio_volume_step with the same limits, but on the mixer's own setting and
// gain, so the two volumes move independently.
float command_mixer_volume_step(float step)
{
    settings_t *settings = host_settings();
    settings->modified = true;
    float v = settings->floats.audio_mixer_volume + step;
    if (v < -80.0f)
        v = -80.0f;
    if (v > 12.0f)
        v = 12.0f;
    settings->floats.audio_mixer_volume = v;
    char text[128];
    std::snprintf(text, sizeof(text), "%s: %.1f dB", host_msg(HOST_MSG_NO_ID, "Audio volume"), v);
    push(text, 180);
    log_info("[Audio]: %s\n", text);
    mixer_gain = std::pow(10.0f, v / 20.0f);
    return mixer_gain;
}

// Brings the audio in line with st->paused, which the caller must have set beforehand. It does not
// compare with the earlier state, so pausing twice sends the stop command twice.
static void pause_state_apply(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->paused)
    {
        log_info("[Core]: Paused.\n");
        command_dispatch(COMMAND_AUDIO_STOP, nullptr);
    }
    else
    {
        log_info("[Core]: Unpaused.\n");
        command_dispatch(COMMAND_AUDIO_START, nullptr);
    }
}

static bool command_core_deinit(void)
{
    // The disk index is saved and the runtime log flushed while the core is still loaded; both
    // have to come before core_unload.
    disk_control_save_image_index(disk_control_get());
    runtime_log_flush_current();
    content_reset_savestate_backups();
    core_unload();
    content_deinit();
    runahead_flags_reset();
    // Wiped after the unload so that the next core does not inherit this one's hardware rendering
    // data.
    std::memset(&core_env_get()->hw_render, 0, sizeof(core_env_get()->hw_render));
    return true;
}

// Ends the running content and falls back to a frontend without any. Returns false only if that
// restart fails, in which case the core path is kept.
static bool command_close_content(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    // Sampled first, before the steps below can change the answer.
    bool content_was_loaded = content_is_inited();
    st->core_running = false;
    runtime_log_flush_current();
    // Runs before the overrides are unloaded, so an override of the auto-save setting still counts
    // for the content being closed.
    savestate_auto_save_on_close(settings->bools.savestate_auto_save, &st->globals, st->core_type);
    if (st->overrides_active)
    {
        if (host_config_unload_override())
            log_info("[Overrides]: Configuration overrides unloaded, original configuration restored.\n");
        st->overrides_active = false;
    }
    if (content_was_loaded)
    {
        // 1 quits whenever content was loaded, 2 only if the frontend was launched from the
        // command line. The value is read after the overrides are gone. Quitting does not return
        // early: the restart without content below still follows.
        unsigned q = settings->uints.quit_on_close_content;
        if (q == 1 || (q == 2 && st->globals.launched_from_cli))
            command_dispatch(COMMAND_QUIT, nullptr);
        content_load_info empty;
        std::memset(&empty, 0, sizeof(empty));
        if (!content_restart_without_content(&empty))
            return false;
    }
    st->path_core[0] = '\0';
    path_core_changed();
    return true;
}

// Tells the core which device sits in each port, for at most 16 ports. Where the core describes a
// port, the configured device must be in its list or be VEXA_DEVICE_NONE; with types 1 and 5
// listed, a configured 3 is skipped and the port stays as it was. Ports the core does not describe
// get the configured device unchecked.
static void command_controllers_init(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_system_t *sys = core_system_get();
    unsigned users = host_input_max_users();
    unsigned *devices = core_port_devices();
    for (unsigned port = 0; port < users && port < 16; port++)
    {
        unsigned device = settings->uints.input_vantric_device[port];
        if (port < sys->num_controller_info && sys->controller_info)
        {
            const vexa_controller_info *info = &sys->controller_info[port];
            bool found = device == VEXA_DEVICE_NONE;
            for (unsigned t = 0; t < info->num_types && !found; t++)
                found = info->types[t].id == device;
            if (!found)
                continue;
        }
        if (st->core.vexa_set_controller_port_device)
        {
            st->core.vexa_set_controller_port_device(port, device);
            // Recorded only once the core has been told, so the table holds what was really sent.
            devices[port] = device;
        }
    }
}

// The command decides how data is read: an unsigned for the reinit, core init and disk index
// commands, a bool for the other disk moves, an int for game focus and a string for appending an
// image. The caller must pass a pointer to exactly that type. Null selects a default in some cases
// and is refused in others.
bool command_dispatch(enum command_id cmd, void *data)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
    case COMMAND_NONE:
        return false;
    case COMMAND_RESET:
        log_info("[Core]: %s.\n", host_msg(HOST_MSG_NO_ID, "Reset"));
        push(host_msg(HOST_MSG_NO_ID, "Reset"), 120);
        // The cached frame is dropped before the core resets, so the picture from before the reset
        // is not used again.
        st->frame_cache_data = nullptr;
        if (st->core.vexa_reset)
            st->core.vexa_reset();
        return false;
    case COMMAND_SET_FRAME_LIMIT:
        core_set_frame_limit(st, core_get_fastforward_ratio(settings, &st->ff_override));
        return true;
    case COMMAND_LOAD_CORE:
    case COMMAND_LOAD_CORE_INFO:
    {
        if (!*st->path_core)
            return false;
        core_system_t *sys = core_system_get();
        return core_get_system_info_from_path(st->path_core, &sys->info, &sys->supports_no_game);
    }
    case COMMAND_CLOSE_CONTENT:
        return command_close_content();
    case COMMAND_CLOSE_CONTENT_REQUEST:
        if (!st->menu_alive)
        {
            // Set before the menu opens, so the request is already pending when the menu comes up.
            // With the menu open already, nothing is changed.
            st->close_content_pending = true;
            command_dispatch(COMMAND_MENU_TOGGLE, nullptr);
        }
        return true;
    case COMMAND_LOAD_STATE:
        // Hardcore achievement mode refuses the load before the slot code is reached.
        if (cheevos_hardcore_active())
            return false;
        return command_state_slot(cmd);
    case COMMAND_UNDO_LOAD_STATE:
    case COMMAND_UNDO_SAVE_STATE:
        return command_state_slot(cmd);
    case COMMAND_SAVE_STATE:
        // With automatic indexing the slot number is raised before the save, for example from 4 to
        // 5, so the slot selected until then is not the one written.
        if (settings->bools.savestate_auto_index)
        {
            settings->ints.state_slot++;
            settings->modified = true;
        }
        return command_state_slot(cmd);
    case COMMAND_STATE_SLOT_MINUS:
        // The lowest slot is -1: from 0 one more step is allowed, from -1 none.
        if (settings->ints.state_slot >= 0)
        {
            settings->modified = true;
            settings->ints.state_slot--;
        }
        return true;
    case COMMAND_STATE_SLOT_PLUS:
        settings->modified = true;
        settings->ints.state_slot++;
        return true;
    case COMMAND_TAKE_SCREENSHOT:
        return false;
    case COMMAND_QUIT:
        return frontend_quit();
    case COMMAND_REINIT_UNFORCED:
        // Differs from a plain reinit only in dropping the forced fullscreen first.
        st->fullscreen_forced = false;
        [[fallthrough]];
    case COMMAND_REINIT:
    {
        // Without an argument all drivers are restarted. The same flags go to both calls, so
        // exactly the drivers taken down are brought back.
        unsigned flags = data ? *(const unsigned *)data : (unsigned)DRIVERS_ALL;
        drivers_uninit(flags);
        drivers_init(st, settings, flags, host_log_verbose());
        return true;
    }
    case COMMAND_REWIND_DEINIT:
        rewind_deinit(st);
        return true;
    case COMMAND_REWIND_INIT:
        if (cheevos_hardcore_active())
            return false;
        // Rewind that is switched off, or an enabled netplay, skips the setup but still counts as
        // success; only hardcore mode yields false.
        if (settings->bools.rewind_enable && !st->netplay_enabled)
            rewind_init(st, settings->sizes.rewind_buffer_size);
        return true;
    case COMMAND_REWIND_TOGGLE:
        // Applies the setting rather than flipping it, so the caller must have changed it already.
        // The comma discards the inner result, and the command reports true even if the init was
        // refused.
        return command_dispatch(settings->bools.rewind_enable ? COMMAND_REWIND_INIT : COMMAND_REWIND_DEINIT,
                                nullptr),
               true;
    case COMMAND_AUTOSAVE_INIT:
        return true;
    case COMMAND_AUDIO_STOP:
        return audio_driver_command_stop();
    case COMMAND_AUDIO_START:
        return audio_driver_command_start();
    case COMMAND_AUDIO_MUTE_TOGGLE:
        host_audio_mute_toggle();
        // Read after the toggle, so the message names the new state.
        push(host_audio_muted() ? host_msg(HOST_MSG_NO_ID, "Audio muted.")
                                : host_msg(HOST_MSG_NO_ID, "Audio unmuted."),
             180);
        return true;
    case COMMAND_FPS_TOGGLE:
        settings->bools.fps_show = !settings->bools.fps_show;
        return true;
    case COMMAND_CORE_DEINIT:
        return command_core_deinit();
    case COMMAND_CORE_INIT:
        // Savestate backups and the disk callback of the previous core are cleared even when data
        // is null and no core gets started.
        content_reset_savestate_backups();
        disk_control_set_callback(disk_control_get(), nullptr);
        if (!data)
            return false;
        return core_init(settings, (enum core_type)(*(const unsigned *)data));
    case COMMAND_RESUME:
        menu_state_leave(false);
        return true;
    case COMMAND_PAUSE_TOGGLE:
        // The flag has to change before pause_state_apply, which reads it to choose between
        // stopping and starting the audio.
        st->paused = !st->paused;
        pause_state_apply();
        return true;
    case COMMAND_UNPAUSE:
        st->paused = false;
        pause_state_apply();
        return true;
    case COMMAND_PAUSE:
        st->paused = true;
        pause_state_apply();
        return true;
    case COMMAND_SETTINGS_SET_DEFAULTS:
        host_config_set_defaults();
        return true;
    case COMMAND_SAVE_CONFIG:
        // The number picks the target: 0 the configuration itself, 1 core overrides, 2 content
        // directory overrides, 3 game overrides.
        command_config_save(0);
        return true;
    case COMMAND_SAVE_CORE_OVERRIDES:
        command_config_save(1);
        return true;
    case COMMAND_SAVE_CONTENT_DIR_OVERRIDES:
        command_config_save(2);
        return true;
    case COMMAND_SAVE_GAME_OVERRIDES:
        command_config_save(3);
        return true;
    case COMMAND_SAVE_NEW_CONFIG:
        return config_save_new(settings->paths.bitgui_config_directory, st->path_config);
    case COMMAND_MENU_PAUSE_CORE_APPLY:
        // With the menu open, the setting decides whether the audio stops or runs. With it closed,
        // the audio is started only if the setting is on, the one case in which the branch above
        // would have stopped it.
        if (st->menu_alive)
            command_dispatch(settings->bools.menu_pause_vantric ? COMMAND_AUDIO_STOP : COMMAND_AUDIO_START, nullptr);
        else if (settings->bools.menu_pause_vantric)
            command_dispatch(COMMAND_AUDIO_START, nullptr);
        return true;
    case COMMAND_MENU_TOGGLE:
        if (st->menu_alive)
            menu_state_leave(false);
        else
            menu_state_enter();
        return true;
    case COMMAND_AUDIO_REINIT:
        drivers_uninit(DRIVER_FLAG_AUDIO);
        drivers_init(st, settings, DRIVER_FLAG_AUDIO, host_log_verbose());
        return true;
    case COMMAND_SET_WINDOWED_SCALE:
        // Zero stands for no pending request. The value is cleared only at the end, after it has
        // been stored and used.
        if (st->pending_windowed_scale == 0)
            return false;
        settings->modified = true;
        settings->floats.video_scale = (float)st->pending_windowed_scale;
        // In a window the drivers are restarted for the new scale; in fullscreen it is only
        // stored.
        if (!settings->bools.video_fullscreen)
            command_dispatch(COMMAND_REINIT, nullptr);
        st->pending_windowed_scale = 0;
        return true;
    case COMMAND_DISK_INDEX:
        if (!data)
            return false;
        // A core without disk control gets a message and the command still returns true; only a
        // missing index yields false.
        if (disk_control_enabled(disk_control_get()))
            disk_control_set_index(disk_control_get(), *(const unsigned *)data, true);
        else
            push(host_msg(282, ""), 120);
        return true;
    case COMMAND_DISK_EJECT_TOGGLE:
    case COMMAND_DISK_NEXT:
    case COMMAND_DISK_PREV:
    {
        disk_control_interface_t *dc = disk_control_get();
        // Messages are on unless the caller passes a false bool.
        bool verbose = data ? *(const bool *)data : true;
        if (!disk_control_enabled(dc))
        {
            push(host_msg(282, ""), 120);
            return true;
        }
        if (cmd == COMMAND_DISK_EJECT_TOGGLE)
            disk_control_set_eject_state(dc, !disk_control_get_eject_state(dc), verbose);
        else if (cmd == COMMAND_DISK_NEXT)
            disk_control_set_index_next(dc, verbose);
        else
            disk_control_set_index_prev(dc, verbose);
        return true;
    }
    case COMMAND_DISK_APPEND_IMAGE:
        // Unlike the other disk commands, this one fails silently when disk control is
        // unavailable.
        if (!data || !disk_control_enabled(disk_control_get()))
            return false;
        return disk_control_append_image(disk_control_get(), (const char *)data);
    case COMMAND_CHEATS_APPLY:
        cheat_manager_apply_cheats();
        return true;
    case COMMAND_CHEAT_INDEX_PLUS:
        // An empty cheat list has no index to move, so the three cheat commands check the size
        // first and still report true.
        if (cheat_manager_get_size())
            cheat_manager_index_next();
        return true;
    case COMMAND_CHEAT_INDEX_MINUS:
        if (cheat_manager_get_size())
            cheat_manager_index_prev();
        return true;
    case COMMAND_CHEAT_TOGGLE:
        if (cheat_manager_get_size())
            cheat_manager_toggle();
        return true;
    case COMMAND_GRAB_MOUSE_TOGGLE:
        st->mouse_grabbed = !st->mouse_grabbed;
        return true;
    case COMMAND_GAME_FOCUS_TOGGLE:
    {
        // Mode 0 turns focus off, 1 turns it on, 2 flips it, and other values leave it alone.
        // Without an argument the command flips it, or turns it off while the menu is open. An
        // explicit mode is followed even in the menu.
        int mode = data ? *(const int *)data : (st->menu_alive ? 0 : 2);
        if (st->menu_alive && !data)
            mode = 0;
        bool old = st->game_focus_enabled;
        if (mode == 0)
            st->game_focus_enabled = false;
        else if (mode == 1)
            st->game_focus_enabled = true;
        else if (mode == 2)
            st->game_focus_enabled = !st->game_focus_enabled;
        // The message appears only on a real change, so asking for focus that is already on stays
        // quiet.
        if (old != st->game_focus_enabled)
            push(st->game_focus_enabled ? host_msg(HOST_MSG_NO_ID, "Game focus on")
                                        : host_msg(HOST_MSG_NO_ID, "Game focus off"),
                 60);
        return true;
    }
    case COMMAND_FULLSCREEN_TOGGLE:
        settings->bools.video_fullscreen = !settings->bools.video_fullscreen;
        settings->modified = true;
        st->fullscreen_forced = false;
        return true;
    case COMMAND_VOLUME_UP:
        // Half a decibel per command, so four of them raise the volume by 2 dB.
        command_audio_volume_step(0.5f);
        return true;
    case COMMAND_VOLUME_DOWN:
        command_audio_volume_step(-0.5f);
        return true;
    case COMMAND_MIXER_VOLUME_UP:
        command_mixer_volume_step(0.5f);
        return true;
    case COMMAND_MIXER_VOLUME_DOWN:
        command_mixer_volume_step(-0.5f);
        return true;
    case COMMAND_OSK_TOGGLE:
        st->osk_enabled = !st->osk_enabled;
        return true;
    case COMMAND_RECORD_INIT:
        // Set before recording_init runs. If that fails, the deinit command takes the flag back
        // and clears the streaming flag as well.
        st->recording_enabled = true;
        if (!recording_init(host_settings()))
        {
            command_dispatch(COMMAND_RECORD_DEINIT, nullptr);
            return false;
        }
        return true;
    case COMMAND_RECORD_DEINIT:
        // The recorder is closed while both flags are still set; they are cleared afterwards.
        recording_deinit();
        st->recording_enabled = false;
        st->streaming_enabled = false;
        return true;
    case COMMAND_RECORDING_TOGGLE:
        st->recording_enabled = !st->recording_enabled;
        return true;
    case COMMAND_STREAMING_TOGGLE:
        st->streaming_enabled = !st->streaming_enabled;
        return true;
    case COMMAND_RUNAHEAD_TOGGLE:
    {
        // The old value picks the message: if it was on, the text says disabled. Otherwise the
        // text gives the frame count and, where used, mentions the secondary instance. The format
        // string comes from host_msg, so any text it returns must keep a single %u for that count.
        bool old = settings->bools.run_ahead_enabled;
        settings->bools.run_ahead_enabled = !old;
        char text[256];
        if (old)
            std::snprintf(text, sizeof(text), "%s", host_msg(HOST_MSG_NO_ID, "Run-Ahead disabled."));
        else if (settings->bools.run_ahead_secondary_instance)
            std::snprintf(text, sizeof(text),
                          host_msg(HOST_MSG_NO_ID, "Run-Ahead enabled with Secondary Instance. Latency frames removed: %u."),
                          settings->uints.run_ahead_frames);
        else
            std::snprintf(text, sizeof(text), host_msg(HOST_MSG_NO_ID, "Run-Ahead enabled. Latency frames removed: %u."),
                          settings->uints.run_ahead_frames);
        osd_msg_push(text, 1, 100, false, nullptr, 0, 0);
        return true;
    }
    case COMMAND_RUMBLE_STOP:
        // Both motors of all 16 ports are set to zero, whether or not a port is in use, so no
        // rumble is left running.
        for (unsigned port = 0; port < 16; port++)
        {
            input_driver_set_rumble(port, VEXA_RUMBLE_STRONG, 0);
            input_driver_set_rumble(port, VEXA_RUMBLE_WEAK, 0);
        }
        return true;
    case COMMAND_SAVE_FILES:
        content_save_files(st->use_sram);
        return true;
    case COMMAND_CONTROLLERS_INIT:
        command_controllers_init();
        return true;
    case COMMAND_NETPLAY_INIT:
    case COMMAND_NETPLAY_INIT_DIRECT:
    case COMMAND_NETPLAY_INIT_DIRECT_DEFERRED:
    case COMMAND_NETPLAY_ENABLE_HOST:
        return false;
    case COMMAND_HISTORY_INIT:
        return false;
    case COMMAND_ADD_TO_FAVORITES:
        return false;
    case COMMAND_RESTART:
        return frontend_driver_restart();
    default:
        break;
    }
    // Commands without a case of their own end up here and report true although nothing was done.
    return true;
}
