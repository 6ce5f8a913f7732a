// Bringing a core up and down: binding it, handing it the frontend's callbacks, loading its
// content, and its teardown.
#include "5_host/session/core_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "3_core/core_impl.h"
#include "3_core/core_options_file.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/core_callbacks.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/frame_split.h"
#include "5_host/netplay/netplay.h"
#include "5_host/session/environment.h"
#include "5_host/state/autosave.h"

// Starts a core and tears it down again. core_init binds the entry points, prepares the titles,
// paths and defaults the core may ask for, initialises the core, loads its content and then
// connects the frontend's callbacks. core_unload goes back through autosave, content, core,
// library and drivers, and ends with overrides and remaps. The flags symbols_inited, inited and
// game_loaded record how far a start got, and the teardown goes by them. Callbacks and overrides
// the core asked for sit in one session state, which the library teardown clears of them.
static session_state_t session_st;

session_state_t *session_state_get_ptr(void)
{
    return &session_st;
}

// Null until the commands register their table. It is kept by address, so the table must stay
// valid for as long as it is set here.
static const core_session_command_hooks *g_command_hooks;

void core_session_set_command_hooks(const core_session_command_hooks *hooks)
{
    g_command_hooks = hooks;
}

const core_session_command_hooks *core_session_command_hooks_get(void)
{
    return g_command_hooks;
}

bool core_set_default_callbacks(frontend_state_t *st, core_callbacks *cbs)
{
    // Late polling gives the core a different input reader. The choice only matters without
    // netplay, whose hook replaces this reader further down.
    vexa_input_state_t state_cb = core_poll_type_in_effect() == POLL_TYPE_LATE
                                      ? core_input_state_late_poll_cb
                                      : input_driver_state;
    core_callbacks_init(cbs);
    st->core.vexa_set_video_refresh(cbs->frame);
    st->core.vexa_set_audio_sample(audio_driver_sample);
    st->core.vexa_set_audio_sample_batch(audio_driver_sample_batch);
    st->core.vexa_set_input_state(state_cb);
    st->core.vexa_set_input_poll(core_input_poll_cb);
    // A netplay session stands in front of the core's callbacks and polls as the core asks.
    if (netplay_ctl(NETPLAY_CTL_IS_DATA_INITED, nullptr))
    {
        st->core.poll_type = POLL_TYPE_NORMAL;
        st->core.vexa_set_video_refresh(netplay_video_refresh_hook);
        st->core.vexa_set_audio_sample(netplay_audio_sample_hook);
        st->core.vexa_set_audio_sample_batch(netplay_audio_sample_batch_hook);
        st->core.vexa_set_input_state(netplay_input_state_hook);
    }
    return true;
}

bool core_verify_api_version(frontend_state_t *st)
{
    unsigned version = st->core.vexa_api_version();
    log_info("%s: %u\n%s %s: %u\n", host_msg(113, "Version of vantric API"), version, "[INFO]",
             host_msg(114, "Compiled against API"), 1u);
    // The match is exact: a core reporting 0 or 2 is refused, and core_init then fails.
    if (version != 1)
    {
        log_warn("%s\n", host_msg(199, "is compiled against a different version of vantric than "
                                       "this vantric implementation."));
        return false;
    }
    return true;
}

// A false return leaves what was done so far in place. core_unload undoes it, reading the flags
// set along the way, so each flag has to be set right after its step.
bool core_init(settings_t *settings, enum core_type type)
{
    frontend_state_t *st = frontend_state_get_ptr();
    bool auto_overrides = settings->bools.auto_overrides_enable;
    bool auto_remaps = settings->bools.auto_remaps_enable;
    unsigned poll_behavior = settings->uints.input_poll_type_behavior;
    float ratio = core_get_fastforward_ratio(settings, &session_state_get_ptr()->ff_override);

    // A newly bound main core may support achievements again (until it shows it has no memory).
    cheevos_state_get()->core_supports_achievements = true;
    if (!init_vantric_symbols(st, type, &st->core, nullptr, nullptr))
        return false;
    st->core_type = type;
    st->core.symbols_inited = true;

    // The core may leave the name and version null. Both are filled in before the title below
    // prints them with %s.
    st->core.vexa_get_system_info(&core_system_get()->info);
    if (!core_system_get()->info.library_name)
        core_system_get()->info.library_name = host_msg(0, "Unknown");
    if (!core_system_get()->info.library_version)
        core_system_get()->info.library_version = "v0";

    core_env_get()->title_buf[0] = '\0';
    std::snprintf(core_env_get()->title_buf, sizeof(core_env_get()->title_buf), "%s %s %s",
                  host_msg(122, "Quorvane"), core_system_get()->info.library_name,
                  core_system_get()->info.library_version);

    std::snprintf(
        core_system_get()->valid_extensions, sizeof(core_system_get()->valid_extensions), "%s",
        core_system_get()->info.valid_extensions ? core_system_get()->info.valid_extensions
                                                 : "zip");

    if (auto_overrides)
        st->overrides_active = host_config_load_override();

    // These defaults go in before the environment callback is connected, so a core that declares
    // its own achievement support or pixel format during the calls below has the last word.
    core_env_get()->supports_achievements = true;
    video_shader_presets_rearm();
    core_env_get()->pixel_format = VEXA_PIXEL_FORMAT_0RGB1555;

    st->core.vexa_set_environment(core_environment_callback);

    if (auto_remaps)
        host_config_load_remap();

    // Save paths are settled before vexa_init: from then on the core may ask for its save
    // directory, and it is given dir_current_savefile.
    path_fill_save_names(&st->globals);
    save_paths_resolve(st);
    video_state_get_ptr()->frame_cache_data = nullptr;

    st->core.vexa_init();
    st->core.inited = true;

    disk_control_set_initial(disk_control_get(), st->path_content, st->dir_current_savefile);
    if (!core_load_content(settings, st))
        return false;
    disk_control_verify_initial_index(disk_control_get(),
                                      settings->bools.notification_show_set_initial_disk);

    // This has to come before core_set_default_callbacks. With netplay active that call switches
    // the type to POLL_TYPE_NORMAL, and storing the configured type after it would undo the
    // switch.
    st->core.poll_type = poll_behavior;
    if (!core_verify_api_version(st))
        return false;
    if (!core_set_default_callbacks(st, &st->core_cb))
        return false;

    st->core.vexa_get_system_av_info(&st->av_info);
    core_set_frame_limit(st, ratio);
    st->frame_limit_last_time = host_time_usec();
    content_runtime_start(st);
    return true;
}

bool core_unload_game(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The hardware context goes while the content is still loaded. The cached frame is forgotten
    // because its pointer may refer to memory the core owns.
    video_driver_destroy_hw_context();
    video_state_get_ptr()->frame_cache_data = nullptr;
    if (st->core.game_loaded)
    {
        log_info("[Core]: Unloading game..\n");
        st->core.vexa_unload_game();
        frame_split_write();
        core_env_get()->poll_type_override = 0;
        st->core.game_loaded = false;
    }
    audio_driver_stop_if_alive();
    return true;
}

void core_unload_library(core_entry_points *core)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The library is closed only for the main core's table. Another table is just zeroed, while
    // the frontend state below is reset in both cases.
    if (core == &st->core)
        core_library_close();
    // This wipes the flags along with the entry points, so inited, game_loaded and has_subsystems
    // are false again for the next core.
    std::memset(core, 0, sizeof(*core));
    core_env_get()->hw_shared_context = false;

    if (core_host_state_get_ptr()->core_options)
        core_options_deinit(*st->path_core_options ? st->path_core_options : nullptr);

    core_system_clear();
    // These callbacks point into the core's library. Once it is closed, calling one would jump to
    // code that is gone.
    session_state_get_ptr()->frame_time_cb = nullptr;
    std::memset(&core_env_get()->frame_time, 0, sizeof(core_env_get()->frame_time));
    session_state_get_ptr()->audio_buffer_status_cb = nullptr;
    st->frame_time_last = 0;
    core_env_get()->audio_latency_min = 0;
    st->max_frames = 0;

    if (st->game_focus_enabled && g_command_hooks)
        g_command_hooks->leave_game_focus();
    st->game_focus_enabled = false;
    session_state_get_ptr()->game_focus_core_requested = false;
    fastforward_override_reset(&session_state_get_ptr()->ff_override);
    core_env_get()->camera_wanted = false;
    core_env_get()->location_active = false;
}

void core_unload(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The autosave workers read the core's memory: they end before the core does.
    autosave_deinit();
    st->autosave_active = false;
    // Bound symbols are enough to go in, even with no content loaded: the hardware context and the
    // audio driver are stopped there as well, and game_loaded guards the core's own unload call.
    if (st->core.symbols_inited)
        core_unload_game();
    video_state_get_ptr()->frame_cache_data = nullptr;
    if (st->core.inited)
    {
        log_info("[Core]: Unloading core..\n");
        st->core.vexa_deinit();
    }
    log_info("[Core]: Unloading core symbols..\n");
    core_unload_library(&st->core);
    st->core.symbols_inited = false;
    drivers_uninit(DRIVERS_ALL);
    // The preset of the unloaded core's content does not carry over to the next core.
    video_shader_clear_current_preset();

    if (st->overrides_active)
    {
        if (host_config_unload_override())
            log_info("[Overrides]: Configuration overrides unloaded, original configuration "
                     "restored.\n");
        st->overrides_active = false;
    }
    if (st->remaps_core_active || st->remaps_content_dir_active || st->remaps_game_active)
    {
        // The globals own this heap string. Setting it to null keeps a later unload from freeing
        // it twice.
        std::free(st->globals.remapfile);
        st->globals.remapfile = nullptr;
        st->remaps_core_active = st->remaps_content_dir_active = st->remaps_game_active = false;
        host_config_remaps_reset();
    }
}
