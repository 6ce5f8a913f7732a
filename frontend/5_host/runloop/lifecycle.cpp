// Start-up, (re)initialisation for a content and teardown.
#include "5_host/runloop/lifecycle.h"
#include "1_base/services/frontend_state_hooks.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "5_host/commands/command_interface.h"
#include "5_host/runloop/cli.h"
#include "5_host/runloop/runloop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <features/features_cpu.h>
#include <queues/task_queue.h>
#include <time/vtime.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/leftovers.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/perf_counters.h"
#include "1_base/services/platform_info.h"
#include "1_base/services/ui_notice.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_state.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/content_playlists.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/runloop/content_aids_glue.h"
#include "5_host/session/core_session.h"
#include "5_host/state/autosave.h"
#include "5_host/state/runahead.h"
#include "5_host/state/savestate_cmd.h"
#include "5_host/state/task_save.h"

// Brings the frontend up, restarts it for new content and tears it down. frontend_entry clears old
// state and starts a content load, which comes back through content_hooks into frontend_restart,
// and that runs frontend_main_deinit and then frontend_init. frontend_exit ends queued tasks,
// saves the configuration, asks for the main deinit through the state control and frees the rest.
// These functions share the frontend, content, video and audio state, so the order of their steps
// matters. This flag tells whether a task queue is running that has to be ended before another is
// made.
static bool task_queue_running;

// Run both at bring-up and at teardown, so that no mapper state passes from one content to the
// next.
void input_mapper_reset(input_mapper_t *mapper)
{
    std::memset(mapper, 0, sizeof(*mapper));
}

// Handed to task_queue_init as the queue's message callback, which puts the tasks' progress and
// results on the screen.
static void task_msg_push(queued_task *task, const char *msg, unsigned prio, unsigned duration,
                          bool flush)
{
    osd_task_msg_push(task, msg, prio, duration, flush);
}

// Steps a queue gets at exit to end its due work, and as many again once it is cancelled.
static const unsigned TASK_EXIT_PASSES = 128;

static void task_dropped_at_exit(queued_task *task)
{
    // A task may have no title, and a null pointer must not reach the %s.
    log_warn("[Tasks]: \"%s\" did not end before exit and was dropped.\n",
             task->title ? task->title : "(untitled task)");
}

// Ends the queue for good: tasks still queued run, are cancelled or are dropped with their cleanup.
static void frontend_task_queue_shutdown(void)
{
    unsigned dropped = task_queue_shutdown(TASK_EXIT_PASSES, task_dropped_at_exit);
    if (dropped)
        log_warn("[Tasks]: %u background task(s) dropped at exit.\n", dropped);
    task_queue_running = false;
}

// Also serves as a content lifecycle hook, so it may be called while a queue is running. That
// queue is ended first, and the new one takes its threading mode from the current settings.
void frontend_task_queue_init(void)
{
    settings_t *settings = host_settings();
    if (task_queue_running)
        task_queue_deinit();
    bool threaded = settings->bools.threaded_data_runloop_enable;
    if (threaded)
        task_queue_set_threaded(true);
    task_queue_init(threaded, task_msg_push);
    task_queue_running = true;
    // Comes after the queue is up; frontend_exit makes the matching cheevos_send_shutdown call
    // before it ends the queue.
    cheevos_send_begin();
}

// Puts the driver-facing state back to "nothing running". It drops the current driver pointers
// without freeing what they point to; frontend_exit therefore calls drivers_uninit earlier. A null
// cbs leaves the core callbacks as they are.
void frontend_state_reset(core_callbacks *cbs)
{
    video_driver_state_t *vst = video_state_get_ptr();
    audio_state_t *aus = audio_state_get_ptr();
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    widgets_state_t *widgets = widgets_state_get();
    if (widgets->initialised)
    {
        widgets_context_destroy(widgets);
        // The graphics context part is destroyed in either case, while persisting widgets keep the
        // rest. frontend_exit clears widgets_persisting beforehand so that its reset releases them
        // fully.
        if (!st->widgets_persisting)
            widgets_deinit(widgets);
    }
    st->widgets_active = false;
    video_display_server_destroy();
    vst->video_active = false;
    aus->audio_active = false;
    runloop_state_get_ptr()->osk_linefeed = false;
    ins->block_hotkey = false;
    ins->block_core_input = false;
    st->input_nonblock = false;
    st->menu_data_own = false;
    st->menu_alive = false;
    st->flush_input_frames = 0;
    vst->current_video = nullptr;
    vst->frame_cache_data = nullptr;
    aus->current_audio = nullptr;
    ins->current_input = nullptr;
    run_loop_menu_driver_forget();
    if (cbs)
    {
        // Frame and poll become functions that do nothing, so a stray call through them is
        // harmless. The three callbacks below become null and have to be tested before a call.
        cbs->frame = [](const void *, unsigned, unsigned, size_t) {};
        cbs->poll = []() {};
        cbs->sample = nullptr;
        cbs->sample_batch = nullptr;
        cbs->state = nullptr;
    }
    st->core.inited = false;
}

// Clears what one run of a content switched on: pause, slow motion, the core's timing and audio
// callbacks and the fast-forward override. It is also installed as a lifecycle hook, and
// frontend_restart calls it between teardown and bring-up.
void frontend_runtime_flags_reset(void)
{
    session_state_t *ses = session_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    core_env_state *env = core_env_get();
    st->perfcnt_enabled = false;
    st->paused = false;
    st->idle = false;
    st->slowmotion = false;
    st->overrides_active = false;
    st->autosave_active = false;
    ses->frame_time_cb = nullptr;
    ses->frame_time_reference = 0;
    st->frame_time_last = 0;
    std::memset(&env->frame_time, 0, sizeof(env->frame_time));
    st->max_frames = 0;
    ses->audio_buffer_status_cb = nullptr;
    env->audio_latency_min = 0;
    // Mode 0 asks the command to turn game focus off. This goes through the command while the flag
    // is still set, because clearing the flag alone would skip whatever else the command does.
    if (st->game_focus_enabled)
    {
        int mode = 0;
        command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
    }
    st->game_focus_enabled = false;
    ses->game_focus_core_requested = false;
    fastforward_override_reset(&ses->ff_override);
}

// Forgets the content, its paths, the patch preferences and the command line's overrides. Entry
// and exit call it but frontend_restart does not, so paths already set for the new content are
// still there when frontend_init runs.
void frontend_globals_free(void)
{
    content_state_t *cst = content_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    content_file_override_free();
    content_deinit();
    path_subsystem_fullpaths_free();
    command_dispatch(COMMAND_RECORD_DEINIT, nullptr);
    cst->block_config_read = false;
    cst->sram_load_disabled = false;
    runloop_state_get_ptr()->sram_save_disabled = false;
    st->use_sram = false;
    cst->bps_pref = cst->ips_pref = cst->ups_pref = false;
    cst->patch_blocked = false;
    st->overrides_active = false;
    st->remaps_core_active = st->remaps_game_active = st->remaps_content_dir_active = false;
    st->core.has_subsystems = false;
    st->core.has_input_descriptors = false;
    st->path_content[0] = '\0';
    st->path_core[0] = '\0';
    st->path_config[0] = '\0';
    st->path_config_append[0] = '\0';
    st->path_basename[0] = '\0';
    st->path_subsystem[0] = '\0';
    host_config_dir_savefile()[0] = '\0';
    host_config_dir_savestate()[0] = '\0';
    // Freed before the memset, which would otherwise wipe the last pointer to the string. A null
    // remapfile is fine for free.
    std::free(st->globals.remapfile);
    std::memset(&st->globals, 0, sizeof(st->globals));
    cli_setting_override_unset_all();
}

// Takes down what belongs to the running content and returns false, with nothing done, when the
// frontend is not up. A repeated call is therefore harmless. The core goes late because the steps
// before it still use its memory.
bool frontend_main_deinit(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->is_inited)
        return false;
    // A state still being written needs the core (background save states) and its file.
    task_save_state_wait();
    command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    cmd_iface_deinit(command_state_get_ptr()->command_handles);
    input_mapper_reset(&input_state_get_ptr()->input_mapper);
    // The periodic autosave ends before COMMAND_SAVE_FILES below does the final write.
    autosave_deinit();
    st->autosave_active = false;
    command_dispatch(COMMAND_RECORD_DEINIT, nullptr);
    // Has to come before COMMAND_CORE_DEINIT, since the save RAM lives in the core's memory, and
    // before save_file_list_free, which drops the list of files.
    command_dispatch(COMMAND_SAVE_FILES, nullptr);
    command_dispatch(COMMAND_REWIND_DEINIT, nullptr);
    // Clears the cheat manager's pointers to the core's descriptors and library name while the
    // core is still there.
    host_cheats_deinit();
    command_dispatch(COMMAND_CORE_DEINIT, nullptr);
    content_file_override_free();
    content_deinit();
    path_subsystem_fullpaths_free();
    save_file_list_free();
    st->is_inited = false;
    return true;
}

static void frontend_print_banner(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    char line[256];
    log_output("=== Build =======================================\n");
    if (st->frontend_driver && st->frontend_driver->get_cpu_model_name)
    {
        // Starts out empty, so a driver that writes no name causes no line in the log.
        char model[128] = "";
        st->frontend_driver->get_cpu_model_name(model, sizeof(model));
        if (*model)
            log_output("CPU Model Name: %s\n", model);
    }
    char features[128] = "";
    frontend_get_build_info(1, features, sizeof(features));
    std::snprintf(line, sizeof(line), "%s: %s\n", msg_text_get(MSG_ID_CAPABILITIES), features);
    log_output("%s", line);
    std::snprintf(line, sizeof(line), "Built: %s\n", __DATE__);
    log_output("%s", line);
    std::snprintf(line, sizeof(line), "Version: %s\n", QUORVANE_VERSION);
    log_output("%s", line);
    log_output("=================================================\n");
}

// Brings up the core, cheats, drivers and the services around them, and returns whether that
// worked. A frontend_fatal_error thrown inside the try block is logged by the catch and then runs
// on into the fail label, where the goto statements also arrive.
bool frontend_init(int argc, char *argv[])
{
    content_state_t *cst = content_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    st->osk_layout = 1;
    video_state_get_ptr()->video_active = true;
    audio_state_get_ptr()->audio_active = true;

    try
    {
        // Stays set during the whole bring-up and is cleared just before the successful return. A
        // failed start leaves it true until frontend_exit resets it.
        st->error_on_init = true;
        cst->init_fell_back_to_dummy = false;
        // Until a log file is opened, log lines go to the standard error stream.
        if (!settings->bools.log_to_file)
            log_file_deinit();
        // Comes early because the steps below rely on what it fills in, such as the content path,
        // the configuration path and the command line flags.
        bool verbose = quorvane_parse_input(st, &st->globals, argc, argv);
        if (verbose)
            frontend_print_banner();

        uint64_t cpu = cpu_features_get();
        if (!(cpu & CPU_FEATURE_SSE))
        {
            log_error("SSE code is compiled in, but CPU does not support this feature. Cannot "
                      "continue.\n");
            frontend_fatal("validate_cpu_features()");
        }
        if (!(cpu & CPU_FEATURE_SSE2))
        {
            log_error("SSE2 code is compiled in, but CPU does not support this feature. Cannot "
                      "continue.\n");
            frontend_fatal("validate_cpu_features()");
        }

        // What killed runs left (copies of the core, files under temporary names) goes before
        // this run makes its own.
        leftovers_remove_stale(st->path_config);

        frontend_task_queue_init();

        if (*st->path_content && path_get_media_type(st->path_content) == MEDIA_TYPE_IMAGE &&
            settings->bools.builtin_imageviewer_enable)
        {
            st->core_path_override = true;
            // An explicitly chosen core wins over the built-in viewer. Opening an image with
            // has_set_core false gives CORE_TYPE_IMAGE_VIEWER; with it true, the type comes from
            // explicit_core_type further down.
            if (!cst->has_set_core)
                st->core_type = CORE_TYPE_IMAGE_VIEWER;
        }

        if (st->frontend_driver && st->frontend_driver->set_screen_brightness)
            st->frontend_driver->set_screen_brightness(settings->uints.screen_brightness);

        if (!run_loop_menu_driver_select(settings, verbose))
            frontend_fatal("menu_driver_find_driver()");

        unsigned type = st->core_type;
        if (cst->has_set_core)
        {
            // The explicit choice counts for one bring-up: it is cleared as it is read, so the
            // next start uses st->core_type again.
            cst->has_set_core = false;
            type = cst->explicit_core_type;
        }
        if (!command_dispatch(COMMAND_CORE_INIT, &type))
        {
            // Decides between giving up and starting on the dummy core. Launched from the command
            // line with cli_load_menu_on_error false and no menu alive, retry is !(true && true &&
            // true) = false and the start fails. If any one of the three differs, for instance
            // with the menu already alive, retry is true.
            bool retry = !(st->globals.launched_from_cli && !st->globals.cli_load_menu_on_error &&
                           !st->menu_alive);
            if (!retry)
                goto fail;
            // Releases what the failed attempt set up before the dummy core is started in its
            // place.
            command_dispatch(COMMAND_CORE_DEINIT, nullptr);
            // Both the shared state and the local variable change: the command receives the local
            // one, while code that asks later reads st->core_type.
            st->core_type = CORE_TYPE_DUMMY;
            type = CORE_TYPE_DUMMY;
            if (!command_dispatch(COMMAND_CORE_INIT, &type))
                goto fail;
            // Records that the frontend is up but without the requested content, so that a true
            // result can be told apart from a real load.
            cst->init_fell_back_to_dummy = true;
        }

        // Waits until the core is initialised, as it reads the core's memory map and library name.
        host_cheats_init();
        drivers_init(st, settings, DRIVERS_ALL, verbose);
        cmd_iface_frontend_init();
        input_mapper_reset(&input_state_get_ptr()->input_mapper);
        command_dispatch(COMMAND_REWIND_INIT, nullptr);
        command_dispatch(COMMAND_CONTROLLERS_INIT, nullptr);
        if (*st->globals.record_path)
            command_dispatch(COMMAND_RECORD_INIT, nullptr);

        // The content can veto saving. With use_sram true and sram_save_disabled true the result
        // is false, so the notice is logged and no autosave starts.
        st->use_sram = st->use_sram && !runloop_state_get_ptr()->sram_save_disabled;
        if (!st->use_sram)
            log_info("[SRAM]: %s\n", msg_text_get(MSG_ID_SRAM_WILL_NOT_BE_SAVED));
        else
            command_dispatch(COMMAND_AUTOSAVE_INIT, nullptr);

        st->error_on_init = false;
        st->is_inited = true;
        return true;
    }
    catch (const frontend_fatal_error &)
    {
        log_error("%s: \"%s\"\n", msg_text_get(MSG_ID_FATAL_ERROR_RECEIVED_IN), st->error_string);
    }
// The successful path has already returned, so this cleanup runs for failures alone. The core may
// be partly up at this point, whatever step failed.
fail:
    command_dispatch(COMMAND_CORE_DEINIT, nullptr);
    st->is_inited = false;
    return false;
}

// Starts the frontend from a clean state and returns 0, or 1 when the content load failed and
// nothing came up. It first clears what an earlier run in the same process may have left, since
// the state objects outlive a single run.
int frontend_entry(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    runahead_init_flags();
    vtime_init();
    // A start of the frontend begins without a pending quit.
    st->shutdown_requested = false;
    session_state_get_ptr()->core_shutdown_requested = false;
    content_history_deinit();
    favorites_playlist_deinit();
    st->settings = host_settings();
    frontend_state_reset(&st->core_cb);
    frontend_runtime_flags_reset();
    frontend_globals_free();
    st->frontend_driver = frontend_driver_get();
    if (st->frontend_driver && st->frontend_driver->init)
        st->frontend_driver->init();
    // An earlier run that is still marked as up has its drivers released before new ones are made.
    if (st->is_inited)
        drivers_uninit(DRIVERS_ALL);
    // frontend_state_reset above has just cleared both flags, so they are set again for the
    // drivers to come.
    video_state_get_ptr()->video_active = true;
    audio_state_get_ptr()->audio_active = true;
    settings_t *settings = host_settings();
    // Each of the 16 ports starts as a plain joypad, which replaces the device set there before.
    for (unsigned port = 0; port < 16; port++)
    {
        settings->uints.input_vantric_device[port] = VEXA_DEVICE_JOYPAD;
        settings->modified = true;
    }
    // Set up ahead of the content load, so that messages raised during the load have a queue to go
    // to.
    osd_msg_queue_init();
    if (st->frontend_driver)
    {
        content_load_info info;
        // Zeroed so that the fields not set here read as null or 0; environ_get is the one
        // supplied.
        std::memset(&info, 0, sizeof(info));
        info.environ_get = st->frontend_driver->environment_get;
        // Content that failed to load while the frontend came up without it is no failed start:
        // the menu runs, and has shown why.
        if (!content_load_with_current_core(&info, true) && !st->is_inited)
            return 1;
    }
    return 0;
}

// Ends the frontend for good. Tasks and the configuration come first, while everything they use
// still exists, then the core and content, then the drivers and shared state.
void frontend_exit(void)
{
    runloop_state_t *rls = runloop_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    bool save_on_exit = settings->bools.config_save_on_exit;
    // Background work still queued ends while the core, the content and the drivers that its
    // completions report to are still there. A state asked for before the quit is written first
    // (a quit that came after a shutdown request, from a signal or the core, has not waited).
    if (task_queue_running)
    {
        task_save_state_wait();
        // Achievement awards still on their way are kept for the next start, not waited for.
        cheevos_send_shutdown();
        frontend_task_queue_shutdown();
    }
    // Done before the save, so that the configuration is written from the settings as this call
    // leaves them; exit_guard_emergency_exit keeps the same order. The save also has to precede
    // frontend_globals_free, which empties the configuration path.
    video_driver_restore_cached(settings);
    if (save_on_exit)
        command_dispatch(COMMAND_SAVE_CONFIG, nullptr);
    // Cleared here so that frontend_state_reset near the end releases the widgets completely.
    st->widgets_persisting = false;
    st->menu_data_own = false;
    // Reaches frontend_main_deinit through the hook that frontend_lifecycle_install registers.
    frontend_state_ctl(STATE_CTL_MAIN_DEINIT, nullptr);
    // Logged at this point because frontend_runtime_flags_reset below clears perfcnt_enabled.
    if (st->perfcnt_enabled)
        perf_counters_frontend_log();
    if (st->frontend_driver && st->frontend_driver->deinit)
        st->frontend_driver->deinit();
    if (st->frontend_driver && st->frontend_driver->exitspawn)
        st->frontend_driver->exitspawn(st->path_core, (unsigned)sizeof(st->path_core),
                                       rls->launch_arguments);
    rls->has_set_netplay_nickname = false;
    st->error_on_init = false;
    st->is_inited = false;
    content_state_get_ptr()->block_config_read = false;
    content_history_deinit();
    favorites_playlist_deinit();
    osd_msg_queue_deinit();
    drivers_uninit(DRIVERS_ALL);
    frontend_runtime_flags_reset();
    frontend_globals_free();
    // What the teardown itself queued.
    frontend_task_queue_shutdown();
    if (st->frontend_driver && st->frontend_driver->shutdown)
        st->frontend_driver->shutdown(false);
    frontend_state_reset(&st->core_cb);
    // Dropped once the driver's deinit, exitspawn and shutdown calls are done. frontend_entry
    // fetches it again on a new start.
    st->frontend_driver = nullptr;
    // Near the very end, so that the teardown steps above can still write to the log file.
    log_file_deinit();
    vtime_deinit();
}

// Loading content brings the frontend down and up anew on the new core and content: the pending
// subsystem (a netplay room's contents) starts, the new content's preset (automatic or from the
// command line) is what the shader screens show, and the history, the favourites, the shown state
// and the aspect ratio follow the new content.
static bool frontend_restart(int argc, char *argv[])
{
    content_state_t *cst = content_state_get_ptr();
    // The result is ignored on purpose: on the first load nothing is up yet, and false then just
    // means there was nothing to take down.
    frontend_main_deinit();
    frontend_runtime_flags_reset();
    // On failure the pending subsystem and the history, favourites and aspect ratio steps are
    // skipped, and the caller gets false.
    if (!frontend_init(argc, argv))
        return false;
    if (cst->pending_subsystem_init)
    {
        // No core type is passed here, unlike in frontend_init, which hands over the address of
        // its choice.
        command_dispatch(COMMAND_CORE_INIT, nullptr);
        cst->pending_subsystem_init = false;
        cst->pending_subsystem_rom_num = 0;
        // Taken by reference, so that setting rom to null changes the array itself. A plain copy
        // would leave freed pointers in it.
        for (char *&rom : cst->pending_subsystem_roms)
        {
            std::free(rom);
            rom = nullptr;
        }
    }
    ui_notice(UI_NOTICE_SHADER_PRESET_CHANGED);
    command_dispatch(COMMAND_HISTORY_INIT, nullptr);
    favorites_playlist_init();
    command_dispatch(COMMAND_RESUME, nullptr);
    command_dispatch(COMMAND_VIDEO_SET_ASPECT_RATIO, nullptr);
    return true;
}

// Gives the command the argument-free form that the hook table needs, as does
// content_netplay_start below.
static void content_load_core(void)
{
    command_dispatch(COMMAND_LOAD_CORE, nullptr);
}

static void content_netplay_start(void)
{
    command_dispatch(COMMAND_NETPLAY_INIT, nullptr);
}

// Filled by position, so the entries have to follow the order of the struct's fields. Being
// static, the table stays valid for as long as the program runs.
static const content_lifecycle_hooks content_hooks = {frontend_restart, frontend_task_queue_init,
                                                      content_load_core, content_netplay_start};
// Has to run before frontend_entry, whose content load depends on these hooks to restart the
// frontend.
void frontend_lifecycle_install(void)
{
    frontend_state_set_lifecycle_hooks(frontend_main_deinit, frontend_runtime_flags_reset);
    content_set_lifecycle_hooks(&content_hooks);
}
