// One iteration of the run loop, the play-time tick and the frame limiter.
#include "5_host/runloop/runloop.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/netplay/netplay.h"

#include <cmath>

#include "1_base/configuration/input_binds.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_state.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/aux_drivers.h"
#include "5_host/drivers/core_callbacks.h"
#include "5_host/drivers/drivers.h"
#include "5_host/drivers/recording.h"
#include "5_host/runloop/content_aids_glue.h"
#include "5_host/runloop/exit_guard.h"
#include "5_host/session/core_session.h"
#include "5_host/state/autosave.h"
#include "5_host/state/runahead.h"
#include "5_host/state/task_save.h"

static runloop_state_t runloop_st;

runloop_state_t *runloop_state_get_ptr(void)
{
    return &runloop_st;
}

void runloop_runtime_tick(frontend_state_t *st, float slowmotion_ratio, int64_t now)
{
    runloop_state_t *rls = runloop_state_get_ptr();
    double fps = st->av_info.timing.fps;
    // A core that reports no frame rate accounts no play time rather than dividing by zero.
    if (!(fps > 0.0))
        return;
    int64_t ft = (int64_t)((1.0 / fps) * 1000000.0);
    int64_t tick = ft;
    if (st->slowmotion)
        tick = (int64_t)((double)ft * (double)slowmotion_ratio);
    else if (st->fastmotion)
    {
        int64_t d = now - rls->core_runtime_last;
        rls->core_runtime_last = now;
        tick = d < ft ? d : ft;
    }
    core_host_state_get_ptr()->core_runtime_usec += tick;
}

int frame_limiter_step(frontend_state_t *st, int64_t clock_now, unsigned *slept_ms)
{
    if (slept_ms)
        *slept_ms = 0;
    if (st->frame_limit_min_time == 0)
        return 0;
    int64_t target = st->frame_limit_last_time + st->frame_limit_min_time;
    int64_t ms = (target - clock_now) / 1000;
    if (ms > 0)
    {
        st->frame_limit_last_time = target;
        if (slept_ms)
            *slept_ms = (unsigned)ms;
        return 1;
    }
    st->frame_limit_last_time = clock_now;
    return 0;
}

bool menu_run_core_frame(float slowmotion_ratio, bool running, int64_t now)
{
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    if (running)
    {
        ins->block_core_input = true;
        exit_guard_frame_enter();
        core_run();
        exit_guard_frame_leave();
        runloop_runtime_tick(st, slowmotion_ratio, now);
        ins->block_core_input = false;
        return false;
    }
    return !st->idle;
}

// Bind ids: D-pad up, down, left, right; the left stick's X+, X-, Y+, Y- (the right one's follow).
enum
{
    BIND_DPAD_UP = 4,
    BIND_ANALOG_LEFT_FIRST = 16,
    BIND_ANALOG_RIGHT_FIRST = 20
};

void runloop_analog_dpad_apply(settings_t *settings, unsigned users, analog_dpad_saved *saved)
{
    for (unsigned port = 0; port < users && port < CONFIG_MAX_USERS && port < 16; port++)
    {
        input_bind_t *binds = input_binds_get(port);
        for (unsigned d = 0; d < 4; d++)
            saved->axis[port][d] = binds[BIND_DPAD_UP + d].joyaxis;
        unsigned mode = settings->uints.input_analog_dpad_mode[port];
        if (mode == 0)
            continue;
        unsigned first = mode == 1 ? BIND_ANALOG_LEFT_FIRST : BIND_ANALOG_RIGHT_FIRST;
        const input_bind_t *xp = &binds[first], *xm = &binds[first + 1];
        const input_bind_t *yp = &binds[first + 2], *ym = &binds[first + 3];
        if (xp->joyaxis == xm->joyaxis || yp->joyaxis == ym->joyaxis)
            continue;
        binds[BIND_DPAD_UP].joyaxis = ym->joyaxis;
        binds[BIND_DPAD_UP + 1].joyaxis = yp->joyaxis;
        binds[BIND_DPAD_UP + 2].joyaxis = xm->joyaxis;
        binds[BIND_DPAD_UP + 3].joyaxis = xp->joyaxis;
    }
}

void runloop_analog_dpad_restore(settings_t *settings, unsigned users,
                                 const analog_dpad_saved *saved)
{
    (void)settings;
    for (unsigned port = 0; port < users && port < CONFIG_MAX_USERS && port < 16; port++)
    {
        input_bind_t *binds = input_binds_get(port);
        for (unsigned d = 0; d < 4; d++)
            binds[BIND_DPAD_UP + d].joyaxis = saved->axis[port][d];
    }
}

static void runloop_vrr_frame_limit(frontend_state_t *st, settings_t *settings)
{
    session_state_t *ses = session_state_get_ptr();
    double fps = st->av_info.timing.fps;
    if (!(fps > 0.0))
    {
        st->frame_limit_min_time = 0;
        return;
    }
    if (st->fastmotion)
    {
        float ratio = (ses->ff_override.fastforward && ses->ff_override.ratio >= 0.0f)
                          ? ses->ff_override.ratio
                          : settings->floats.fastforward_ratio;
        st->frame_limit_min_time =
            ratio < 1.0f ? 0 : (int64_t)std::lroundf((float)(1000000.0 / (ratio * fps)));
    }
    else
        st->frame_limit_min_time = (int64_t)std::lroundf((float)(1000000.0 / fps));
}

// The menu's frames at their pace (the core's limit does not apply: with no core rate, or a
// fast-forward ratio of 0, it sets none, and nothing else capped the menu without vertical sync).
// An idle menu over a core that runs behind it keeps the core's pace.
static int runloop_menu_pace(frontend_state_t *st, settings_t *settings, int64_t now)
{
    session_state_t *ses = session_state_get_ptr();
    bool core_behind =
        !settings->bools.menu_pause_vantric && st->is_inited && st->core_type != CORE_TYPE_DUMMY;
    bool idle = !core_behind && run_loop_menu_idle(st, now);
    float ratio = (ses->ff_override.fastforward && ses->ff_override.ratio >= 0.0f)
                      ? ses->ff_override.ratio
                      : settings->floats.fastforward_ratio;
    int64_t saved = st->frame_limit_min_time;
    st->frame_limit_min_time = run_loop_menu_frame_time(
        idle, settings->bools.menu_throttle_framerate, st->av_info.timing.fps, ratio);
    unsigned slept = 0;
    int r = frame_limiter_step(st, host_time_usec(), &slept);
    st->frame_limit_min_time = saved;
    if (r)
        host_sleep_ms(slept);
    return r;
}

int frontend_iterate(void)
{
    session_state_t *ses = session_state_get_ptr();
    video_driver_state_t *vst = video_state_get_ptr();
    audio_state_t *aus = audio_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    unsigned frame_delay = settings->uints.video_frame_delay;
    bool vrr = settings->bools.vrr_runloop_enable;
    float slowmotion_ratio = settings->floats.slowmotion_ratio;
    int64_t now = host_time_usec();
    bool core_paused = st->paused || (settings->bools.menu_pause_vantric && st->menu_alive);

    // States that waited for another task go to the queue as it frees. A state load asked for
    // during the last frame is in place before this one runs: the queue reads a state in steps,
    // one each frame when it runs on the main thread, and a large state would otherwise reach the
    // core only frames later.
    task_save_state_waiting_run();
    task_load_state_wait();

    // A driver that lost its device answered its frame false; the restarted one presents again.
    if (video_driver_take_queued_reinit())
    {
        command_dispatch(COMMAND_REINIT, nullptr);
        vst->video_active = vst->video_data != nullptr;
    }

    if (ses->frame_time_cb)
    {
        bool locked = st->paused || st->input_nonblock || recording_state_get_ptr()->recording_data;
        int64_t delta;
        if (st->frame_time_last == 0 || locked)
            delta = ses->frame_time_reference;
        else
            delta = now - st->frame_time_last;
        if (locked)
            st->frame_time_last = 0;
        else
        {
            st->frame_time_last = now;
            if (st->slowmotion && slowmotion_ratio != 0.0f)
                delta = (int64_t)((float)delta / slowmotion_ratio);
        }
        if (!core_paused)
            ses->frame_time_cb(delta);
    }

    if (ses->audio_buffer_status_cb)
    {
        unsigned occupancy = 0;
        bool underrun = false;
        bool active = audio_driver_buffer_occupancy(&occupancy, &underrun);
        if (!core_paused)
            ses->audio_buffer_status_cb(active, occupancy, underrun);
    }

    // A netplay session held the core's frame back: the pass only showed the last picture.
    bool held_back = false;
    switch (run_loop_check_state(st, settings, now))
    {
        case RUN_LOOP_QUIT:
            st->frame_limit_last_time = 0;
            st->core_running = false;
            command_dispatch(COMMAND_QUIT, nullptr);
            return -1;
        case RUN_LOOP_POLLED_AND_SLEEP:
            netplay_ctl(NETPLAY_CTL_PAUSE, nullptr);
            host_sleep_ms(10);
            return 1;
        case RUN_LOOP_MENU_ITERATE:
            netplay_ctl(NETPLAY_CTL_PAUSE, nullptr);
            return runloop_menu_pace(st, settings, now);
        case RUN_LOOP_END:
            if (settings->bools.menu_pause_vantric && netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr))
                netplay_ctl(NETPLAY_CTL_PAUSE, nullptr);
            break;
        case RUN_LOOP_ITERATE:
        default:
        {
            st->core_running = true;
            // The autosave workers copy the save RAM only between frames.
            bool autosave = st->autosave_active;
            if (autosave)
                autosave_lock();
            core_env_state *env = core_env_get();
            if (env->camera_wanted)
                camera_driver_poll((void *)env->camera.frame_raw_framebuffer,
                                   (void *)env->camera.frame_opengl_texture);
            unsigned users = host_input_max_users();
            analog_dpad_saved dpad;
            runloop_analog_dpad_apply(settings, users, &dpad);
            if (frame_delay > 0 && !st->input_nonblock)
                host_sleep_ms(frame_delay);
            bool netplay_on = netplay_state_get_ptr()->netplay_enabled || netplay_is_reentered();
            exit_guard_frame_enter();
            content_frame_lock();
            if (settings->bools.run_ahead_enabled && settings->uints.run_ahead_frames > 0 &&
                !netplay_on)
                runahead_frame(settings->uints.run_ahead_frames,
                               settings->bools.run_ahead_hide_warnings,
                               settings->bools.run_ahead_secondary_instance);
            else
                held_back = !core_run();
            content_frame_unlock();
            exit_guard_frame_leave();
            runloop_runtime_tick(st, slowmotion_ratio, now);
            if (settings->bools.cheevos_enable)
                cheevos_do_frame();
            host_cheats_frame();
            runloop_analog_dpad_restore(settings, users, &dpad);
            if (autosave)
                autosave_unlock();
            break;
        }
    }

    if (st->menu_alive)
        return runloop_menu_pace(st, settings, now);

    if (vrr)
    {
        if (st->fastforward_after_frames && settings->bools.audio_sync)
        {
            if (st->fastforward_after_frames == 1)
            {
                audio_driver_set_nonblock(true);
                aus->audio_chunk_size = aus->audio_chunk_nonblock_size;
            }
            st->fastforward_after_frames++;
            if (st->fastforward_after_frames == 6)
            {
                audio_driver_set_nonblock(false);
                aus->audio_chunk_size = aus->audio_chunk_block_size;
                st->fastforward_after_frames = 0;
            }
        }
        runloop_vrr_frame_limit(st, settings);
    }

    // Without a limit of its own the core is paced at its own frame rate where nothing else
    // paces it: on the null video driver, and while a netplay session holds frames back.
    int64_t pace = run_loop_core_pace_time(held_back, st->fastmotion, video_driver_is_null(),
                                           st->frame_limit_min_time, st->av_info.timing.fps);
    if (pace != 0)
    {
        int64_t saved = st->frame_limit_min_time;
        st->frame_limit_min_time = pace;
        unsigned paced = 0;
        int r = frame_limiter_step(st, host_time_usec(), &paced);
        st->frame_limit_min_time = saved;
        if (r)
        {
            host_sleep_ms(paced);
            return 1;
        }
        return 0;
    }

    unsigned slept = 0;
    if (frame_limiter_step(st, host_time_usec(), &slept))
    {
        host_sleep_ms(slept);
        return 1;
    }
    return 0;
}
