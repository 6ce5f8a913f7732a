// The command dispatcher and the handlers of its larger commands.
#include "5_host/commands/command.h"
#include "4_platform/audio/audio_dspfilter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lists/string_list.h>
#include <net/net_socket.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "1_base/services/ui_notice.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/shaders/shader_dir_list.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/config_commands.h"
#include "5_host/content/content_playlists.h"
#include "5_host/content/screenshot.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/midi_driver.h"
#include "5_host/drivers/recording.h"
#include "5_host/netplay/netplay.h"
#include "5_host/session/core_session.h"
#include "5_host/state/autosave.h"
#include "5_host/state/rewind.h"
#include "5_host/state/runahead.h"
#include "5_host/state/savestate_cmd.h"
#include "5_host/state/task_save.h"

// Runs the host's commands: command_dispatch offers a command number and an untyped argument to a
// row of group helpers, and the one that owns the number does the work itself or calls a handler.
// Handlers dispatch further commands synchronously, so commands nest: a fullscreen toggle runs a
// driver restart, which in turn re-applies game focus. They share no private data beyond
// command_st; the rest of the state is read and written through the getters of the frontend,
// settings, video and input layers. Other subsystems ask for commands through hook tables, which
// command_install has to register before they can be used.
#define MSG_ID_DISK_CONTROL_UNSUPPORTED 282

float command_audio_gain(void)
{
    return audio_driver_get_volume_gain();
}

float command_mixer_gain(void)
{
    return audio_driver_get_mixer_volume_gain();
}

bool widgets_is_active(void)
{
    return frontend_state_get_ptr()->widgets_active;
}

// The one instance, zeroed at program start. The dispatcher uses it for the pending close request
// and the on-screen keyboard switch.
static command_state_t command_st;

command_state_t *command_state_get_ptr(void)
{
    return &command_st;
}

// Shares one set of osd_msg_push arguments among the plain text messages, so that callers choose
// just the text and its length in frames.
static void push(const char *msg, unsigned frames)
{
    osd_msg_push(msg, 1, frames, true, nullptr, 0, 0);
}

// Netplay is off: not re-entered, no instance, not armed.
static bool netplay_off(void)
{
    return !netplay_is_reentered() && !netplay_get() && !netplay_state_get_ptr()->netplay_enabled;
}

// ---------------------------------------------------------------------------------------------
// Video and input layer steps of the commands; an operation the driver lacks is skipped. The
// video drivers of this build have no poke interface, so the cursor is never shown or hidden.
// ---------------------------------------------------------------------------------------------

static bool command_video_has_windowed(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    return vst->current_video && vst->current_video->has_windowed &&
           vst->current_video->has_windowed(vst->video_data);
}

static void command_video_show_mouse(bool show)
{
    if (show)
        video_driver_show_mouse();
    else
        video_driver_hide_mouse();
}

// Returns false without touching mouse_grabbed when the input driver has no grab operation, so the
// flag keeps describing what a driver was really told. The st argument is not used.
bool input_mouse_grab(frontend_state_t *st)
{
    input_state_t *ins = input_state_get_ptr();
    if (!ins->current_input || !ins->current_input->grab_mouse)
        return false;
    ins->current_input->grab_mouse(ins->input_data, true);
    video_state_get_ptr()->mouse_grabbed = true;
    return true;
}

// Mirror of input_mouse_grab. A driver without the operation leaves mouse_grabbed as it was, which
// is why command_close_content clears the flag itself after calling this.
bool input_mouse_release(void)
{
    input_state_t *ins = input_state_get_ptr();
    if (!ins->current_input || !ins->current_input->grab_mouse)
        return false;
    ins->current_input->grab_mouse(ins->input_data, false);
    video_state_get_ptr()->mouse_grabbed = false;
    return true;
}

static void video_set_blocking(frontend_state_t *st, settings_t *settings)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Turns non-blocking presentation off, so the driver goes back to the configured swap
    // interval. Adaptive sync is requested only when the setting is on and the driver reports the
    // matching flag.
    if (vst->current_video && vst->current_video->set_nonblock_state)
        vst->current_video->set_nonblock_state(vst->video_data, false,
                                               settings->bools.video_adaptive_vsync &&
                                                   video_driver_test_flag(7),
                                               settings->uints.video_swap_interval);
}

// ---------------------------------------------------------------------------------------------
// Small functions of the dispatcher
// ---------------------------------------------------------------------------------------------

static float volume_step(float *setting, float step, char *out, size_t out_size)
{
    host_settings()->modified = true;
    float v = *setting + step;
    if (v < -80.0f)
        v = -80.0f;
    if (v > 12.0f)
        v = 12.0f;
    *setting = v;
    std::snprintf(out, out_size, "%s: %.1f dB", msg_text_get(MSG_ID_AUDIO_VOLUME), v);
    return v;
}

// Stores the new level first, then announces it, then hands the driver the matching gain. The mute
// argument affects what the widget shows and nothing else here; the gain is set whether or not the
// sound is muted.
float command_audio_volume_step(settings_t *settings, float step, bool widgets_active, bool mute)
{
    char msg[128];
    float v = volume_step(&settings->floats.audio_volume, step, msg, sizeof(msg));
    if (widgets_active)
        widgets_volume_update(v, mute);
    else
        push(msg, 180);
    log_info("[Audio]: %s\n", msg);
    // The setting is in decibels but the driver takes a linear factor: 0 dB gives 1.0, -20 dB
    // gives 0.1 and the upper limit of 12 dB about 3.98. The lower limit of -80 dB gives 0.0001,
    // so it is very quiet rather than zero.
    audio_driver_set_volume_gain(powf(10.0f, v / 20.0f));
    return audio_driver_get_volume_gain();
}

// Works like command_audio_volume_step on the mixer's own setting and gain, except that the
// message goes to the plain on-screen text even when widgets are active.
float command_mixer_volume_step(settings_t *settings, float step)
{
    char msg[128];
    float v = volume_step(&settings->floats.audio_mixer_volume, step, msg, sizeof(msg));
    push(msg, 180);
    log_info("[Audio]: %s\n", msg);
    audio_driver_set_mixer_volume_gain(powf(10.0f, v / 20.0f));
    return audio_driver_get_mixer_volume_gain();
}

// Chooses a device for each port the core describes, records it and tells the core. Ports at or
// beyond the user count, or beyond the 16 that the settings hold, get VEXA_DEVICE_NONE. With 4
// described ports and 2 users, ports 0 and 1 take the configured device and ports 2 and 3 are set
// to none.
void command_controllers_init(core_system_t *sys, unsigned users)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    unsigned *devices = core_port_devices();
    for (unsigned i = 0; i < sys->num_controller_info && sys->controller_info; i++)
    {
        unsigned device = VEXA_DEVICE_NONE;
        if (i < users && i < 16)
            device = settings->uints.input_vantric_device[i];
        const vexa_controller_info *info = &sys->controller_info[i];
        // Looks for the configured device among the types the core lists for this port and stops
        // at the first match. A device that is not listed at all falls out of the loop unchanged
        // and is still passed on to the core.
        for (unsigned t = 0; t < info->num_types && info->types; t++)
        {
            if (info->types[t].id != device)
                continue;
            // A listed type without a description counts as unknown to the core and is replaced by
            // the joypad. Ids 0 and 1 are exempt from this, so they are accepted without a
            // description.
            if (!info->types[t].desc && device >= 2)
            {
                log_warn(
                    "[Input]: Input device ID %u is unknown to this vantric implementation. Using "
                    "VEXA_DEVICE_JOYPAD.\n",
                    device);
                device = VEXA_DEVICE_JOYPAD;
            }
            break;
        }
        // The device array is written for the first 16 ports only, while the core is told about
        // every port it described.
        if (i < 16)
            devices[i] = device;
        // A running second instance of run-ahead takes the devices when it next starts.
        if (st->core.vexa_set_controller_port_device)
            st->core.vexa_set_controller_port_device(i, device);
    }
}

// Forgets a subsystem load that was being put together. The path strings are owned by the content
// state and come from the malloc family, so they are freed here.
static void pending_subsystem_clear(frontend_state_t *st)
{
    content_state_t *cst = content_state_get_ptr();
    cst->pending_subsystem_id = 0;
    cst->pending_subsystem_init = false;
    cst->pending_subsystem_rom_num = 0;
    // The loop variable is a reference to the array element, so setting it to null clears the
    // stored pointer. With a copy, the array would keep freed addresses and the next clear would
    // free them again.
    for (char *&rom : cst->pending_subsystem_roms)
    {
        std::free(rom);
        rom = nullptr;
    }
}

// Adds an image to the core's disk list and, for ordinary content, makes it the source of the save
// names. Autosave is stopped before the names change and started again once the save file list is
// rebuilt, so it does not run across the change. Nothing is altered if the disk control refuses
// the image.
bool command_disk_append_image(core_system_t *sys, const char *path)
{
    frontend_state_t *st = frontend_state_get_ptr();
    (void)sys;
    if (!disk_control_append_image(disk_control_get(), path))
        return false;
    if (st->use_sram)
        autosave_deinit();
    // Subsystem content keeps the save names it already has; the names are derived from the
    // appended image only when no subsystem is loaded.
    if (!*st->path_subsystem)
    {
        if (path)
        {
            // The order matters: the content names come from the path, the save names from the
            // content names, and the resolved paths and the file list from the save names.
            path_set_content_names(path);
            path_fill_save_names(&st->globals);
            save_paths_resolve(st);
        }
        save_file_list_fill(st);
    }
    command_dispatch(COMMAND_AUTOSAVE_INIT, nullptr);
    return true;
}

// Restarts the drivers named by flags and then puts back what a fresh driver does not know: game
// focus, the hidden cursor in fullscreen and, while the menu is open, blocking presentation.
void command_reinit(unsigned flags)
{
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    // The core's hardware-render request is kept across the re-initialisation.
    video_driver_reinit(settings, flags);
    // Both pointers are tested after the restart because the input driver may have been replaced,
    // or may be absent, by then.
    if (ins->current_input && ins->current_input->poll)
        ins->current_input->poll(ins->input_data);
    // Mode 3 re-applies the current focus state without changing it or showing a message, so that
    // the mouse grab and the hotkey block match the restarted drivers.
    unsigned mode = 3;
    command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
    ui_notice(UI_NOTICE_REDRAW);
    if (settings->bools.video_fullscreen)
        command_video_show_mouse(false);
    if (st->menu_alive)
        video_set_blocking(st, settings);
}

// Performs the closing work on the first call and marks the shutdown as requested. Later calls
// skip that work because shutdown_requested is set, and just send the hide notice again.
bool frontend_quit(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (!st->shutdown_requested)
    {
        savestate_auto_save_on_close(settings->bools.savestate_auto_save, &st->globals,
                                     st->core_type);
        // The automatic save state is waited for before the overrides and remaps are dropped, so
        // the configuration does not change underneath a save that is still running.
        task_save_state_wait();
        if (st->overrides_active)
        {
            if (host_config_unload_override())
                log_info("[Overrides]: Configuration overrides unloaded, original configuration "
                         "restored.\n");
            // Cleared even when the unloading failed; the result decides just whether the success
            // line is logged.
            st->overrides_active = false;
        }
        video_shader_clear_current_preset();
        if (st->remaps_core_active || st->remaps_game_active || st->remaps_content_dir_active)
        {
            std::free(st->globals.remapfile);
            st->globals.remapfile = nullptr;
            st->remaps_core_active = st->remaps_game_active = st->remaps_content_dir_active = false;
            host_config_remaps_reset();
        }
    }
    st->shutdown_requested = true;
    ui_notice(UI_NOTICE_HIDE_FOR_QUIT);
    return true;
}

// Carries out whatever st->paused now says; the pause, unpause and toggle commands set the flag
// first and then call this. It may be called with the flag unchanged, in which case the same state
// is announced again.
void pause_state_apply(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->widgets_active)
        widgets_state_get()->paused = st->paused;
    if (st->paused)
    {
        log_info("[Core]: %s\n", msg_text_get(MSG_ID_WIDGET_PAUSED));
        if (!st->widgets_active)
            push(msg_text_get(MSG_ID_WIDGET_PAUSED), 1);
        // Hands the last frame to the frame callback once more, so that the screen is drawn again
        // in its paused state. This is skipped while idle, without a loaded game or when no
        // callback is set.
        if (!st->idle && st->core.game_loaded && st->core_cb.frame)
        {
            // The repeated frame is shown, not recorded.
            bool suspended = vst->record_suspended;
            vst->record_suspended = true;
            // VEXA_HW_FRAME_BUFFER_VALID is a marker for a frame held by the graphics hardware,
            // not an address of pixels, so it is turned into null before the callback gets it.
            st->core_cb.frame(
                vst->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID ? nullptr
                                                                    : vst->frame_cache_data,
                vst->frame_cache_width, vst->frame_cache_height, vst->frame_cache_pitch);
            // The earlier value is put back rather than false, because recording may already have
            // been suspended before the pause.
            vst->record_suspended = suspended;
        }
    }
    else
        log_info("[Core]: %s\n", msg_text_get(MSG_ID_UNPAUSED));
}

void core_system_reset(void)
{
    core_system_clear();
}

// ---------------------------------------------------------------------------------------------
// Handlers of the larger commands
// ---------------------------------------------------------------------------------------------

static bool command_load_core_info(frontend_state_t *st)
{
    core_system_t *sys = core_system_get();
    if (!*st->path_core ||
        !core_get_system_info_from_path(st->path_core, &sys->info, &sys->supports_no_game))
        return false;
    // The current-core record has to exist before the lookup, which is given it as the place for
    // the entry it finds.
    if (!core_info_get_current_core())
        core_info_init_current_core();
    core_info_list_t *list = nullptr;
    if (!core_info_get_list(&list) || !list)
        return false;
    core_info_t *current = core_info_get_current_core();
    return current && core_info_list_get_info(list, current, st->path_core);
}

// Closes the content and forgets the core. Saving comes first, while the content's paths, settings
// and disk state still hold; then overrides, shader preset and remaps are dropped; then the
// frontend quits or restarts without content; last of all the core path is cleared.
static bool command_close_content(frontend_state_t *st, settings_t *settings)
{
    // Taken before anything is torn down, because content_is_inited may answer differently after
    // the restart, and both the quit or restart step and the subsystem cleanup depend on it.
    bool content_was_loaded = content_is_inited();
    st->core_running = false;

    disk_control_interface_t *dc = disk_control_get();
    unsigned images = disk_control_get_num_images(dc);
    // The disk position is worth remembering only for a set of at least two images and an index
    // inside it. With 3 images, indexes 0 to 2 are saved and 3 is not; with a single image nothing
    // is written.
    if (dc->record_enabled && images >= 2 && dc->index_record.image_index < images)
        disk_index_file_save(&dc->index_record);

    runtime_log_flush(settings->bools.content_runtime_log,
                      settings->bools.content_runtime_log_aggregate,
                      settings->paths.runtime_log_directory, settings->paths.playlist_directory);
    // Runs before the overrides are unloaded, so the save state is written with the settings the
    // content was running under.
    savestate_auto_save_on_close(settings->bools.savestate_auto_save, &st->globals, st->core_type);

    if (st->overrides_active)
    {
        st->path_config_append[0] = '\0';
        host_config_path_mirror();
        // The main configuration is reloaded without the command line's save folders fixing
        // them; afterwards they are fixed again only when the command line did fix them.
        bool save_fixed = config_cli_override_is_set(CONFIG_CLI_SAVE_PATH);
        bool state_fixed = config_cli_override_is_set(CONFIG_CLI_STATE_PATH);
        host_config_unload_override();
        config_cli_override_set(CONFIG_CLI_SAVE_PATH, save_fixed);
        config_cli_override_set(CONFIG_CLI_STATE_PATH, state_fixed);
        st->overrides_active = false;
        if (!settings->bools.video_fullscreen)
        {
            command_video_show_mouse(true);
            input_mouse_release();
            // Needed as well as input_mouse_release, which returns without changing the flag when
            // the input driver has no grab operation.
            video_state_get_ptr()->mouse_grabbed = false;
        }
    }

    video_shader_clear_current_preset();
    video_driver_restore_cached(settings);

    if (st->remaps_core_active || st->remaps_game_active || st->remaps_content_dir_active)
    {
        if (st->globals.remapfile)
        {
            std::free(st->globals.remapfile);
            st->globals.remapfile = nullptr;
        }
        // With these and overrides_active cleared, a quit dispatched further down finds nothing
        // left to unload in frontend_quit.
        st->remaps_core_active = st->remaps_game_active = st->remaps_content_dir_active = false;
        host_config_remaps_reset();
    }

    if (content_was_loaded)
    {
        // The value 1 quits after every close, 2 only if the content came from the command line,
        // and any other value does not quit. Started from the menu with 2, the frontend therefore
        // stays open.
        unsigned quit = settings->uints.quit_on_close_content;
        if (quit == 1 || (quit == 2 && st->globals.launched_from_cli))
            command_dispatch(COMMAND_QUIT, nullptr);
        content_load_info empty;
        // The load description is zeroed in full, so every pointer in it is null and every count
        // is zero, which describes a start with no content.
        std::memset(&empty, 0, sizeof(empty));
        // A failed restart leaves at once, so the core path, the core's system information and any
        // pending subsystem stay as they were.
        if (!content_restart_without_content(&empty))
            return false;
        // The restart resumes as a load does, which closes the menu; without content the menu is
        // all there is to show, and it comes back now so that this frame draws it on the new
        // video driver instead of the window keeping the closed content's last picture.
        if (!st->menu_alive && !st->shutdown_requested && st->core_type == CORE_TYPE_DUMMY)
            ui_notice(UI_NOTICE_SHOW);
    }

    st->path_core[0] = '\0';
    path_core_changed();
    core_system_reset();
    if (content_was_loaded)
        pending_subsystem_clear(st);
    return true;
}

// Takes the core down in a fixed order. The disk index, the runtime log and the achievements are
// dealt with while the core is still loaded, since they belong to the running content; the content
// and run-ahead state follow once it is unloaded.
static bool command_core_deinit(void)
{
    disk_control_save_image_index(disk_control_get());
    runtime_log_flush_current();
    content_reset_savestate_backups();
    cheevos_unload();
    core_unload();
    content_deinit();
    runahead_flags_reset();
    // The hardware-render request was made by the core that is now gone. Left in place, it would
    // still be standing when the next core starts, even one that asks for no such context.
    std::memset(&core_env_get()->hw_render, 0, sizeof(core_env_get()->hw_render));
    return true;
}

// Starts a netplay session; the armed mode survives the end of a running session that comes first.
static bool command_netplay_start(frontend_state_t *st, settings_t *settings, const char *server,
                                  unsigned port, bool deferred)
{
    // Both answers are read before the DEINIT command, which may wipe them. They are used straight
    // afterwards to arm the same role, server or client, again.
    bool armed = netplay_state_get_ptr()->netplay_enabled;
    bool server_mode = netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr);
    command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    if (armed)
        netplay_ctl(server_mode ? NETPLAY_CTL_ENABLE_SERVER : NETPLAY_CTL_ENABLE_CLIENT, nullptr);
    // A deferred start just stores the address and port for a later connection, while a direct one
    // opens the session now.
    bool ok =
        deferred ? netplay_set_connect_address(server, port) : netplay_init(settings, server, port);
    if (!ok)
    {
        // A second DEINIT clears whatever the failed attempt and the renewed arming left behind,
        // so a failure ends with netplay off.
        command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
        return false;
    }
    // Rewind and autosave are stopped once a session really runs. A deferred start leaves them
    // going; COMMAND_NETPLAY_DISCONNECT is what starts them again.
    if (!deferred)
    {
        rewind_deinit(rewind_state_get_ptr());
        autosave_deinit();
    }
    return true;
}

// Takes an address of the form host|port. For example, "example|5000" connects to host "example"
// on port 5000, while "example" and "example|" use the port from the settings. A null argument is
// treated as empty text and gives an empty host name.
static bool command_netplay_direct(frontend_state_t *st, settings_t *settings, const char *arg,
                                   bool deferred)
{
    struct string_list *fields = string_split(arg ? arg : "", "|");
    const char *host = fields && fields->size > 0 ? fields->elems[0].data : "";
    unsigned port = settings->uints.netplay_ip_port;
    if (fields && fields->size > 1 && fields->elems[1].data && *fields->elems[1].data)
        port = (unsigned)std::atoi(fields->elems[1].data);
    log_info(deferred ? "[Netplay]: Connecting to %s:%d (deferred)\n"
                      : "[Netplay]: Connecting to %s:%d (direct)\n",
             host, (int)port);
    bool ok = command_netplay_start(st, settings, host, port, deferred);
    // The list is freed only after the start, because host points into its first element.
    string_list_free(fields);
    return ok;
}

// Arms the server role and starts the session if content is loaded. Otherwise the role stays
// armed, a message says that netplay begins with the next load, and false is returned because no
// session runs yet.
static bool command_netplay_enable_host(frontend_state_t *st)
{
    bool content_loaded = content_is_inited();
    if (netplay_ctl(NETPLAY_CTL_IS_DATA_INITED, nullptr))
        command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    // The role has to be set before COMMAND_NETPLAY_INIT, since command_netplay_start reads it,
    // ends any session and then sets it again.
    netplay_ctl(NETPLAY_CTL_ENABLE_SERVER, nullptr);
    (void)st;
    if (content_loaded)
        return command_dispatch(COMMAND_NETPLAY_INIT, nullptr);
    push(msg_text_get(MSG_ID_NETPLAY_START_WHEN_LOADED), 480);
    return false;
}

// Handles the five disk commands, which differ in what data points to: a number for
// COMMAND_DISK_INDEX, a path for COMMAND_DISK_APPEND_IMAGE, and an optional bool for the others.
// The first two refuse a null argument, and an empty path is refused too.
static bool command_disk(frontend_state_t *st, enum command_id cmd, void *data)
{
    (void)st;
    disk_control_interface_t *dc = disk_control_get();
    if (cmd == COMMAND_DISK_INDEX && !data)
        return false;
    if (cmd == COMMAND_DISK_APPEND_IMAGE && (!data || !*(const char *)data))
        return false;
    // A core without disk control gets a message and the command still counts as done, so true
    // comes back although no disk changed.
    if (!disk_control_enabled(dc))
    {
        push(msg_text_get(MSG_ID_DISK_CONTROL_UNSUPPORTED), 120);
        return true;
    }
    bool verbose = data ? *(const bool *)data : true;
    switch (cmd)
    {
        case COMMAND_DISK_EJECT_TOGGLE:
            disk_control_set_eject_state(dc, !disk_control_get_eject_state(dc), verbose);
            ui_notice(UI_NOTICE_ENTRIES_REBUILD);
            return true;
        case COMMAND_DISK_NEXT:
            disk_control_set_index_next(dc, verbose);
            return true;
        case COMMAND_DISK_PREV:
            disk_control_set_index_prev(dc, verbose);
            return true;
        case COMMAND_DISK_INDEX:
            disk_control_set_index(dc, *(const unsigned *)data, false);
            return true;
        case COMMAND_DISK_APPEND_IMAGE:
        {
            // Appending can open or close the tray. Its state is compared before and after, and
            // the menu entries are rebuilt only if it differs.
            bool tray = disk_control_get_eject_state(dc);
            bool ok = command_disk_append_image(core_system_get(), (const char *)data);
            if (tray != disk_control_get_eject_state(dc))
                ui_notice(UI_NOTICE_ENTRIES_REBUILD);
            return ok;
        }
        default:
            break;
    }
    return true;
}

static bool command_grab_mouse_toggle(frontend_state_t *st)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // Both calls update mouse_grabbed themselves, so the lines after this read the new state, not
    // the old one. If the driver cannot grab, nothing is logged and the cursor is left alone.
    bool ok = vst->mouse_grabbed ? input_mouse_release() : input_mouse_grab(st);
    if (!ok)
        return false;
    log_info("[Input]: %s => %s\n", "Grab mouse state", vst->mouse_grabbed ? "ON" : "OFF");
    command_video_show_mouse(!vst->mouse_grabbed);
    return true;
}

static bool command_game_focus_toggle(frontend_state_t *st, settings_t *settings,
                                      const unsigned *arg)
{
    // Mode 0 switches focus off, 1 on, 2 toggles and 3 re-applies the present state; a missing
    // argument means toggle, and higher numbers do nothing.
    unsigned mode = arg ? *arg : 2;
    bool fullscreen = settings->bools.video_fullscreen || video_state_get_ptr()->fullscreen_forced;
    bool old = st->game_focus_enabled;
    bool now = old;
    bool changed = false;
    switch (mode)
    {
        case 0:
        case 1:
        case 2:
            // A toggle cannot switch focus on while the menu is open. With focus off and the menu
            // up, the result is false, equal to the old state, and the function returns without
            // any effect.
            now = mode == 0 ? false : mode == 1 ? true : (!old && !st->menu_alive);
            if (now == old)
                return true;
            st->game_focus_enabled = now;
            changed = true;
            break;
        case 3:
            break;
        default:
            return true;
    }
    // Focus takes the mouse and hides the cursor. Without focus the mouse is given back only in a
    // window; in fullscreen the grab stays as it is.
    if (now)
    {
        input_mouse_grab(st);
        command_video_show_mouse(false);
    }
    else if (!fullscreen)
    {
        input_mouse_release();
        command_video_show_mouse(true);
    }
    // The input layer's keyboard mapping follows block_hotkey (it has no flag of its own).
    input_state_get_ptr()->block_hotkey = now;
    // Mode 3 leaves changed false, so a driver restart does not flash a focus message each time.
    if (changed)
        push(msg_text_get(now ? MSG_ID_GAME_FOCUS_ON : MSG_ID_GAME_FOCUS_OFF), 60);
    log_info("[Input]: %s => %s\n", "Game Focus", now ? "ON" : "OFF");
    return true;
}

static bool command_fullscreen_toggle(frontend_state_t *st, settings_t *settings,
                                      const bool *redraw)
{
    video_driver_state_t *vst = video_state_get_ptr();
    // A forced fullscreen counts as fullscreen here. With the setting off but fullscreen forced,
    // the toggle therefore goes to a window instead of asking for fullscreen again.
    bool now = !(settings->bools.video_fullscreen || vst->fullscreen_forced);
    // Tested before any setting is written, so a driver that cannot change its window leaves the
    // configuration untouched.
    if (!command_video_has_windowed())
        return false;
    settings->modified = true;
    settings->bools.video_fullscreen = now;
    // The forced state ends here; otherwise it would override the setting just written when the
    // drivers start again.
    vst->fullscreen_forced = false;
    command_dispatch(COMMAND_REINIT, nullptr);
    // Done after the restart, which may have replaced the driver the cursor state was given to.
    command_video_show_mouse(!now);
    // In windowed fullscreen the grab is left alone in both directions; it follows the toggle only
    // for exclusive fullscreen.
    if (!settings->bools.video_windowed_fullscreen)
    {
        if (now)
            input_mouse_grab(st);
        else
            input_mouse_release();
    }
    if (redraw && *redraw)
        video_driver_redraw_cached_frame();
    return true;
}

// Flips the setting and reports the result; the run-ahead state itself is not touched here.
static void command_runahead_toggle(settings_t *settings)
{
    bool old = settings->bools.run_ahead_enabled;
    settings->bools.run_ahead_enabled = !old;
    char msg[256];
    if (old)
        std::snprintf(msg, sizeof(msg), "%s", msg_text_get(MSG_ID_RUNAHEAD_DISABLED));
    else if (settings->bools.run_ahead_secondary_instance)
        std::snprintf(msg, sizeof(msg),
                      msg_text_get(MSG_ID_RUN_AHEAD_ENABLED_WITH_SECONDARY_INSTANCE),
                      settings->uints.run_ahead_frames);
    else
        std::snprintf(msg, sizeof(msg),
                      msg_text_get(MSG_ID_RUN_AHEAD_ENABLED_LATENCY_FRAMES_REMOVED),
                      settings->uints.run_ahead_frames);
    osd_msg_push(msg, 1, 100, false, nullptr, 0, 0);
}

// Moves the cheat selection or switches the selected cheat, then shows it. With no cheats there is
// nothing to select, and the early return also keeps the remainder below from dividing by zero.
static void command_cheat(enum command_id cmd)
{
    cheat_manager_t *cm = cheat_manager_get();
    if (!cm->cheats || cm->size == 0)
        return;
    // The list may have become shorter since the last selection, so an index past its end goes
    // back to the first cheat.
    if (cm->ptr >= cm->size)
        cm->ptr = 0;
    switch (cmd)
    {
        case COMMAND_CHEAT_INDEX_PLUS:
            // Selection wraps at both ends: with 3 cheats, plus goes from 2 to 0 and minus from 0
            // to 2.
            cm->ptr = (cm->ptr + 1) % cm->size;
            break;
        case COMMAND_CHEAT_INDEX_MINUS:
            cm->ptr = cm->ptr == 0 ? cm->size - 1 : cm->ptr - 1;
            break;
        default:
            // The default branch serves COMMAND_CHEAT_TOGGLE. The whole set is applied again right
            // away so that the switch takes effect in the running game.
            cm->cheats[cm->ptr].state = !cm->cheats[cm->ptr].state;
            cheat_manager_apply_cheats();
            break;
    }
    cheat_manager_update(cm->ptr);
}

static bool command_reset(frontend_state_t *st)
{
    log_info("[Core]: %s.\n", msg_text_get(MSG_ID_RESET));
    push(msg_text_get(MSG_ID_RESET), 120);
    // Drops the cached picture from before the reset, so that a pause does not hand it to the
    // frame callback again.
    video_state_get_ptr()->frame_cache_data = nullptr;
    if (st->core.vexa_reset)
        st->core.vexa_reset();
    cheevos_reset_game(st->widgets_active);
    // The reset is passed to netplay only from outside it. The re-entry test keeps a reset that
    // comes from within netplay from starting another one, and the guard marks this section for
    // the same purpose.
    if (!netplay_is_reentered() && netplay_get())
    {
        netplay_guard_enter();
        netplay_core_reset(netplay_get());
        netplay_guard_leave();
    }
    return false;
}

// The core type arrives as an unsigned behind data. Without it the function fails, but the save
// state backups and the disk callback have been reset by then.
static bool command_core_init(const void *data)
{
    content_reset_savestate_backups();
    disk_control_set_callback(disk_control_get(), nullptr);
    if (!data)
        return false;
    return core_init(host_settings(), (enum core_type)(*(const unsigned *)data));
}

// ---------------------------------------------------------------------------------------------
// The dispatcher
// ---------------------------------------------------------------------------------------------

// A video driver that lost its device restarts the driver set at once; one that cannot start
// saves the driver to use next time.
static void video_restart(void)
{
    command_dispatch(COMMAND_REINIT, nullptr);
}

static void video_save_config(void)
{
    command_dispatch(COMMAND_SAVE_CONFIG, nullptr);
}

// Tables like this one have static storage because command_install hands over their addresses,
// which must stay valid for as long as the other layer uses them.
static const video_driver_command_hooks video_command_hooks = {video_restart, video_save_config};

// What the running core's requests and its teardown have the commands do.
static void session_reinit_drivers(unsigned flags)
{
    // Passing the address of a parameter is fine because dispatching is synchronous:
    // COMMAND_REINIT reads the flags before this function returns.
    command_dispatch(COMMAND_REINIT, &flags);
}

static void session_restart_recording(void)
{
    // Recording is ended first so that the new start picks up the current state of the core.
    // Ending it also clears streaming_enabled, so what starts again is a recording.
    command_dispatch(COMMAND_RECORD_DEINIT, nullptr);
    command_dispatch(COMMAND_RECORD_INIT, nullptr);
}

static void session_leave_game_focus(void)
{
    // Mode 0 switches focus off outright; a toggle could switch it on if it was off already.
    unsigned mode = 0;
    command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
}

static const core_session_command_hooks session_command_hooks = {
    session_reinit_drivers, session_restart_recording, runtime_log_flush_current,
    session_leave_game_focus};
// What the driver set, the achievements and netplay have the commands do.
static void drivers_load_core_info(void)
{
    command_dispatch(COMMAND_LOAD_CORE_INFO, nullptr);
}

static const drivers_command_hooks drivers_hooks = {drivers_load_core_info};

static void cheevos_reset(void)
{
    command_dispatch(COMMAND_RESET, nullptr);
}

static void rewind_start(void)
{
    command_dispatch(COMMAND_REWIND_INIT, nullptr);
}

static void rewind_stop(void)
{
    command_dispatch(COMMAND_REWIND_DEINIT, nullptr);
}

static const cheevos_command_hooks cheevos_hooks = {cheevos_reset, rewind_start, rewind_stop};

static void netplay_load_core(void)
{
    command_dispatch(COMMAND_LOAD_CORE, nullptr);
}

static void netplay_connect(const char *address, bool deferred)
{
    // The cast drops const just to fit the dispatcher's untyped argument; command_netplay_direct
    // takes it as const text again and does not write to it.
    command_dispatch(deferred ? COMMAND_NETPLAY_INIT_DIRECT_DEFERRED : COMMAND_NETPLAY_INIT_DIRECT,
                     (void *)address);
}

static void netplay_start(void)
{
    command_dispatch(COMMAND_NETPLAY_INIT, nullptr);
}

static void netplay_stop(void)
{
    command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
}

static void netplay_resume(void)
{
    command_dispatch(COMMAND_RESUME, nullptr);
}

static const netplay_command_hooks netplay_hooks = {netplay_load_core, netplay_connect,
                                                    netplay_start, netplay_stop, netplay_resume};

// Gives the lower layers their way back to the dispatcher, so they can request commands without
// depending on this code. It has to run before any of them needs a hook.
void command_install(void)
{
    video_driver_set_command_hooks(&video_command_hooks);
    core_session_set_command_hooks(&session_command_hooks);
    drivers_set_command_hooks(&drivers_hooks);
    cheevos_set_command_hooks(&cheevos_hooks);
    netplay_set_command_hooks(&netplay_hooks);
}

// The commands are run in groups, one a subsystem; each group's helper runs the commands of its
// own and clears *handled for any other.

// Content, the core and its information, the history and favourites, disks and save files.
static bool command_dispatch_content(enum command_id cmd, void *data, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_RESET:
            return command_reset(st);
        case COMMAND_SET_FRAME_LIMIT:
            core_set_frame_limit(
                st, core_get_fastforward_ratio(settings, &session_state_get_ptr()->ff_override));
            return true;
        case COMMAND_LOAD_CORE:
            // The pending subsystem is dropped first because it was chosen for the previous core.
            pending_subsystem_clear(st);
            return command_dispatch(COMMAND_LOAD_CORE_INFO, nullptr);
        case COMMAND_LOAD_CORE_INFO:
            return command_load_core_info(st);
        case COMMAND_CLOSE_CONTENT:
            return command_close_content(st, settings);
        case COMMAND_CLOSE_CONTENT_REQUEST:
            // The menu closes the content at its next frame, the one it opens with or, when it is
            // up already, the next one it runs.
            command_state_get_ptr()->close_content_pending = true;
            if (!st->menu_alive)
                command_dispatch(COMMAND_MENU_TOGGLE, nullptr);
            return true;
        case COMMAND_QUIT:
            return frontend_quit();
        case COMMAND_HISTORY_DEINIT:
            content_history_deinit();
            return true;
        case COMMAND_HISTORY_INIT:
            return content_history_init();
        case COMMAND_CORE_INFO_DEINIT:
            core_info_deinit_list();
            core_info_free_current_core();
            return true;
        case COMMAND_CORE_INFO_INIT:
            core_info_reload(settings);
            return true;
        case COMMAND_CORE_DEINIT:
            return command_core_deinit();
        case COMMAND_CORE_INIT:
            return command_core_init(data);
        case COMMAND_RESTART:
            return frontend_driver_restart();
        case COMMAND_ADD_TO_FAVORITES:
            return favorites_add((const struct string_list *)data);
        case COMMAND_RESET_CORE_ASSOCIATION:
            // A missing index is accepted and does nothing; the command still reports success.
            if (data)
                playlist_reset_core_association(*(const size_t *)data);
            return true;
        case COMMAND_DISK_EJECT_TOGGLE:
        case COMMAND_DISK_NEXT:
        case COMMAND_DISK_PREV:
        case COMMAND_DISK_INDEX:
        case COMMAND_DISK_APPEND_IMAGE:
            return command_disk(st, cmd, data);
        case COMMAND_SAVE_FILES:
            content_save_files(st->use_sram);
            return true;
        default:
            *handled = false;
            return false;
    }
}

// Save states and their slot, rewind, autosave and run-ahead.
static bool command_dispatch_states(enum command_id cmd, void *, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_LOAD_STATE:
            if (cheevos_hardcore_active())
            {
                // Refused, but never without a word: the key would seem to do nothing.
                osd_msg_push(msg_text_get(MSG_ID_LOADING_A_STATE_IS_DISABLED_IN), 1, 180, true,
                             nullptr, 0, 0);
                return false;
            }
            return command_state_slot(STATE_SLOT_LOAD);
        case COMMAND_UNDO_LOAD_STATE:
            return command_state_slot(STATE_SLOT_UNDO_LOAD);
        case COMMAND_UNDO_SAVE_STATE:
            return command_state_slot(STATE_SLOT_UNDO_SAVE);
        case COMMAND_SAVE_STATE:
            // The slot advances before the save, so the state goes to a new slot and the last one
            // is kept: at slot 3 the save is written to slot 4, which then remains the current
            // one.
            if (settings->bools.savestate_auto_index)
            {
                settings->ints.state_slot++;
                settings->modified = true;
            }
            return command_state_slot(STATE_SLOT_SAVE);
        case COMMAND_STATE_SLOT_MINUS:
            // The slot can go down to -1 and stops there: 0 becomes -1, and -1 stays without
            // marking the settings modified.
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
        case COMMAND_REWIND_DEINIT:
            rewind_deinit(rewind_state_get_ptr());
            return true;
        case COMMAND_REWIND_INIT:
            // Hardcore mode rules out rewinding and is the one case reported as a failure. A
            // disabled setting, active netplay or the dummy core simply leaves rewind off and
            // returns true.
            if (cheevos_hardcore_active())
                return false;
            // Without content (the dummy core) there is nothing to rewind.
            if (settings->bools.rewind_enable && netplay_off() && st->core_type != CORE_TYPE_DUMMY)
                rewind_init(rewind_state_get_ptr(), settings->sizes.rewind_buffer_size);
            return true;
        case COMMAND_REWIND_TOGGLE:
            // Brings rewind into line with the setting and does not flip it, so the setting has to
            // be changed before this command is sent.
            command_dispatch(settings->bools.rewind_enable ? COMMAND_REWIND_INIT
                                                           : COMMAND_REWIND_DEINIT,
                             nullptr);
            return true;
        case COMMAND_AUTOSAVE_INIT:
            command_autosave_init();
            return true;
        case COMMAND_RUNAHEAD_TOGGLE:
            command_runahead_toggle(settings);
            return true;
        default:
            *handled = false;
            return false;
    }
}

// The audio driver, its filter, the volume and the mixer's.
static bool command_dispatch_audio(enum command_id cmd, void *, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_AUDIO_STOP:
            // MIDI notes sound outside the audio stream, so stopping the audio driver would not
            // end the ones being held.
            midi_driver_all_sounds_off();
            return audio_driver_command_stop();
        case COMMAND_AUDIO_START:
            return audio_driver_command_start();
        case COMMAND_AUDIO_MUTE_TOGGLE:
            host_audio_mute_toggle();
            if (st->widgets_active)
                widgets_volume_update(settings->floats.audio_volume, host_audio_muted());
            else
                push(host_audio_muted() ? msg_text_get(MSG_ID_AUDIO_MUTED)
                                        : msg_text_get(MSG_ID_AUDIO_UNMUTED),
                     180);
            return true;
        case COMMAND_DSP_FILTER_INIT:
            return audio_driver_dsp_filter_reload(settings->paths.audio_dsp_plugin);
        case COMMAND_AUDIO_REINIT:
            // Just the audio driver is taken down and started again; the video and input drivers
            // keep running.
            drivers_uninit(DRIVER_FLAG_AUDIO);
            drivers_init(st, settings, DRIVER_FLAG_AUDIO, host_log_verbose());
            return true;
        case COMMAND_VOLUME_UP:
        case COMMAND_VOLUME_DOWN:
            // One key press is half a decibel, so going from 0 to -6 dB takes twelve presses.
            command_audio_volume_step(settings, cmd == COMMAND_VOLUME_UP ? 0.5f : -0.5f,
                                      st->widgets_active, host_audio_muted());
            return true;
        case COMMAND_MIXER_VOLUME_UP:
        case COMMAND_MIXER_VOLUME_DOWN:
            command_mixer_volume_step(settings, cmd == COMMAND_MIXER_VOLUME_UP ? 0.5f : -0.5f);
            return true;
        default:
            *handled = false;
            return false;
    }
}

// The video driver, the window, screenshots and shaders.
static bool command_dispatch_video(enum command_id cmd, void *data, bool *handled)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_TAKE_SCREENSHOT:
            // A screenshot that cannot even be started (no content, so no picture; no frame; a
            // folder that cannot be made) is said on screen like one whose file could not be
            // written.
            if (!screenshot_take(settings->paths.screenshot_directory, st->path_basename, false,
                                 vst->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID, false, true))
            {
                osd_msg_push(msg_text_get(MSG_ID_FAILED_TO_TAKE_SCREENSHOT), 1,
                             st->paused ? 1 : 180, true, nullptr, 0, 0);
                return false;
            }
            return true;
        case COMMAND_REINIT_UNFORCED:
        case COMMAND_REINIT:
            // The unforced variant differs just in this: fullscreen forced from outside is
            // dropped, so the restart follows the fullscreen setting.
            if (cmd == COMMAND_REINIT_UNFORCED)
                vst->fullscreen_forced = false;
            // Without an argument all drivers restart; otherwise data points to the unsigned set
            // of driver flags.
            command_reinit(data ? *(const unsigned *)data : (unsigned)DRIVERS_ALL);
            return true;
        case COMMAND_FPS_TOGGLE:
            settings->bools.fps_show = !settings->bools.fps_show;
            return true;
        case COMMAND_VIDEO_APPLY_STATE_CHANGES:
            // A driver without the poke operation (the null driver) has nothing to apply.
            video_driver_apply_state_changes();
            return true;
        case COMMAND_VIDEO_SET_BLOCKING_STATE:
            video_set_blocking(st, settings);
            return true;
        case COMMAND_VIDEO_SET_ASPECT_RATIO:
            video_driver_set_aspect_ratio();
            return true;
        case COMMAND_SET_WINDOWED_SCALE:
            // Zero means that no new window scale is waiting. The value is cleared once used, so
            // repeating the command returns false and does not restart the drivers again.
            if (st->pending_windowed_scale == 0)
                return false;
            settings->modified = true;
            settings->floats.video_scale = (float)st->pending_windowed_scale;
            // In fullscreen the scale is stored for the next windowed start, and the restart is
            // spared.
            if (!settings->bools.video_fullscreen)
                command_dispatch(COMMAND_REINIT, nullptr);
            st->pending_windowed_scale = 0;
            return true;
        case COMMAND_FULLSCREEN_TOGGLE:
            return command_fullscreen_toggle(st, settings, (const bool *)data);
        case COMMAND_SHADERS_APPLY:
            ui_notice(UI_NOTICE_SHADER_PRESET_APPLY);
            return true;
        case COMMAND_SHADER_PRESET_NOTIFY:
            // The UI companion of this frontend has no operations.
            return true;
        case COMMAND_SHADER_NEXT:
        case COMMAND_SHADER_PREV:
            shader_dir_list_cycle(settings, shader_dir_list_get_ptr(), cmd == COMMAND_SHADER_NEXT,
                                  cmd == COMMAND_SHADER_PREV);
            return true;
        default:
            *handled = false;
            return false;
    }
}

// Recording and streaming.
static bool command_dispatch_recording(enum command_id cmd, void *, bool *handled)
{
    recording_state_t *rec = recording_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_RECORD_INIT:
            // Set before the start so that a failure, which runs COMMAND_RECORD_DEINIT, ends with
            // the flag cleared. Set afterwards, it would wrongly stay true.
            st->recording_enabled = true;
            if (!recording_init(settings))
            {
                command_dispatch(COMMAND_RECORD_DEINIT, nullptr);
                return false;
            }
            return true;
        case COMMAND_RECORD_DEINIT:
            st->recording_enabled = false;
            // One stop serves both uses: ending a recording also ends streaming, so the two flags
            // cannot be left disagreeing.
            rec->streaming_enabled = false;
            return recording_deinit();
        case COMMAND_RECORDING_TOGGLE:
            // Streaming sets recording_enabled too, through COMMAND_RECORD_INIT, so this toggle
            // stops a running stream instead of starting a recording beside it.
            command_dispatch(st->recording_enabled ? COMMAND_RECORD_DEINIT : COMMAND_RECORD_INIT,
                             nullptr);
            return true;
        case COMMAND_STREAMING_TOGGLE:
            if (rec->streaming_enabled)
                command_dispatch(COMMAND_RECORD_DEINIT, nullptr);
            else
            {
                // Streaming is a recording with this flag set beforehand. If the start fails, the
                // DEINIT it runs clears the flag; setting it after the start would leave it on
                // with nothing running.
                rec->streaming_enabled = true;
                command_dispatch(COMMAND_RECORD_INIT, nullptr);
            }
            return true;
        default:
            *handled = false;
            return false;
    }
}

// The overlay, the pads and their rumble, the mouse grab, game focus and the on-screen keyboard.
static bool command_dispatch_input(enum command_id cmd, void *data, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_OVERLAY_INIT:
            input_overlay_init(st);
            return true;
        case COMMAND_OVERLAY_DEINIT:
            input_overlay_free(input_overlay_get_ptr());
            // The shared pointer is cleared straight after the free, so that later overlay
            // commands do not receive a freed overlay.
            input_overlay_set_ptr(nullptr);
            return true;
        case COMMAND_OVERLAY_SET_LAYOUT:
        {
            overlay_layout_desc_t layout{};
            overlay_layout_desc_from_settings(settings, &layout);
            input_overlay_set_layout(input_overlay_get_ptr(), &layout);
            return true;
        }
        case COMMAND_OVERLAY_SET_ALPHA:
            input_overlay_apply_alpha(input_overlay_get_ptr(),
                                      settings->floats.input_overlay_opacity);
            return true;
        case COMMAND_OVERLAY_NEXT:
            return input_overlay_next(settings, data && *(const bool *)data);
        case COMMAND_RUMBLE_STOP:
            // Both motors of all 16 ports are set to zero strength, whether or not a pad is
            // connected or rumbling.
            for (unsigned port = 0; port < 16; port++)
            {
                input_driver_set_rumble(port, VEXA_RUMBLE_STRONG, 0);
                input_driver_set_rumble(port, VEXA_RUMBLE_WEAK, 0);
            }
            return true;
        case COMMAND_GRAB_MOUSE_TOGGLE:
            return command_grab_mouse_toggle(st);
        case COMMAND_GAME_FOCUS_TOGGLE:
            return command_game_focus_toggle(st, settings, (const unsigned *)data);
        case COMMAND_OSK_TOGGLE:
            command_state_get_ptr()->osk_enabled = !command_state_get_ptr()->osk_enabled;
            return true;
        case COMMAND_CONTROLLERS_INIT:
            command_controllers_init(core_system_get(), host_input_max_users());
            return true;
        default:
            *handled = false;
            return false;
    }
}

// The menu, pausing, the configuration files and the UI companion.
static bool command_dispatch_menu(enum command_id cmd, void *, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_RESUME:
            ui_notice(UI_NOTICE_HIDE);
            return true;
        case COMMAND_PAUSE_TOGGLE:
            // The flag changes first because pause_state_apply reads it to decide what to show and
            // log.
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
            // The number selects what is written: 0 the main configuration, 1 the core's
            // overrides, 2 those of the content folder and 3 those of the game.
            return command_config_save(0);
        case COMMAND_SAVE_CORE_OVERRIDES:
            return command_config_save(1);
        case COMMAND_SAVE_CONTENT_DIR_OVERRIDES:
            return command_config_save(2);
        case COMMAND_SAVE_GAME_OVERRIDES:
            return command_config_save(3);
        case COMMAND_SAVE_NEW_CONFIG:
            return config_save_new(settings->paths.menu_config_directory, st->path_config);
        case COMMAND_MENU_PAUSE_CORE_APPLY:
            // With the menu open, sound stops or plays according to the pause setting. With it
            // closed, sound is started only if that setting is on, as otherwise the menu had no
            // reason to stop it.
            if (st->menu_alive)
                command_dispatch(settings->bools.menu_pause_vantric ? COMMAND_AUDIO_STOP
                                                                    : COMMAND_AUDIO_START,
                                 nullptr);
            else if (settings->bools.menu_pause_vantric)
                command_dispatch(COMMAND_AUDIO_START, nullptr);
            return true;
        case COMMAND_MENU_TOGGLE:
            // Just asks the interface to open or close; menu_alive is not changed here, so code
            // after this command should not take it as already switched.
            ui_notice(st->menu_alive ? UI_NOTICE_HIDE : UI_NOTICE_SHOW);
            return true;
        case COMMAND_UI_COMPANION_TOGGLE:
            return true;
        default:
            *handled = false;
            return false;
    }
}

// The network and netplay.
static bool command_dispatch_netplay(enum command_id cmd, void *data, bool *handled)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();

    switch (cmd)
    {
        case COMMAND_NETPLAY_HOST_TOGGLE:
            // Only a host, or a client with a live connection, is disconnected. Netplay that is
            // armed as a client but not connected turns into a host instead.
            if (netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr) &&
                (netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr) ||
                 netplay_ctl(NETPLAY_CTL_IS_CONNECTED, nullptr)))
                command_dispatch(COMMAND_NETPLAY_DISCONNECT, nullptr);
            else
                command_dispatch(COMMAND_NETPLAY_ENABLE_HOST, nullptr);
            return true;
        case COMMAND_NETWORK_INIT:
            network_init();
            return true;
        case COMMAND_NETPLAY_INIT:
            // The argument may name the server; without it the address from the settings is used.
            // The port comes from the settings in both cases, unlike in the direct commands.
            return command_netplay_start(
                st, settings, data ? (const char *)data : settings->paths.netplay_ip_address,
                settings->uints.netplay_ip_port, false);
        case COMMAND_NETPLAY_INIT_DIRECT:
            return command_netplay_direct(st, settings, (const char *)data, false);
        case COMMAND_NETPLAY_INIT_DIRECT_DEFERRED:
            return command_netplay_direct(st, settings, (const char *)data, true);
        case COMMAND_NETPLAY_DEINIT:
            netplay_deinit(st);
            return true;
        case COMMAND_NETPLAY_GAME_WATCH:
            netplay_ctl(NETPLAY_CTL_TOGGLE_PLAY_SPECTATE, nullptr);
            return true;
        case COMMAND_NETPLAY_ENABLE_HOST:
            return command_netplay_enable_host(st);
        case COMMAND_NETPLAY_DISCONNECT:
            // Netplay is disconnected and disarmed before rewind is asked for, because
            // COMMAND_REWIND_INIT starts nothing unless netplay_off() holds.
            netplay_ctl(NETPLAY_CTL_DISCONNECT, nullptr);
            netplay_ctl(NETPLAY_CTL_DISABLE, nullptr);
            if (settings->bools.rewind_enable)
                command_dispatch(COMMAND_REWIND_INIT, nullptr);
            // Rewind and autosave were stopped when the session began, so each is started again if
            // its setting asks for it. An interval of 0 means no autosave.
            if (settings->uints.autosave_interval != 0)
                command_dispatch(COMMAND_AUTOSAVE_INIT, nullptr);
            return true;
        default:
            *handled = false;
            return false;
    }
}

// The achievements' hardcore mode and the cheats.
static bool command_dispatch_cheevos_cheats(enum command_id cmd, void *, bool *handled)
{
    switch (cmd)
    {
        case COMMAND_ACHIEVEMENTS_HARDCORE_TOGGLE:
            // The toggle works within the setting: with hardcore mode disabled there, the command
            // does nothing and still reports success.
            if (host_settings()->bools.cheevos_hardcore_mode_enable)
                cheevos_toggle_hardcore(cheevos_state_get());
            return true;
        case COMMAND_CHEATS_APPLY:
            cheat_manager_apply_cheats();
            return true;
        case COMMAND_CHEAT_INDEX_PLUS:
        case COMMAND_CHEAT_INDEX_MINUS:
        case COMMAND_CHEAT_TOGGLE:
            command_cheat(cmd);
            return true;
        default:
            *handled = false;
            return false;
    }
}

// Offers the command to each group in turn and returns the answer of the first that owns it. A new
// command needs a case in one group; if two groups had a case for it, the earlier one in the table
// would win.
bool command_dispatch(enum command_id cmd, void *data)
{
    using command_group = bool (*)(enum command_id, void *, bool *);
    static const command_group groups[] = {
        command_dispatch_content, command_dispatch_states,    command_dispatch_audio,
        command_dispatch_video,   command_dispatch_recording, command_dispatch_input,
        command_dispatch_menu,    command_dispatch_netplay,   command_dispatch_cheevos_cheats};

    if (cmd == COMMAND_NONE)
        return false;
    for (command_group group : groups)
    {
        // Set to true again for every group, since a helper just clears it. This keeps a command
        // that ran and failed, with ok false, apart from one the group does not know; the first
        // ends the search, the second continues it.
        bool handled = true;
        bool ok = group(cmd, data, &handled);
        if (handled)
            return ok;
    }
    // The table's no-op commands succeed; a number outside the table is no command.
    return cmd > COMMAND_NONE && cmd <= COMMAND_LAST;
}
