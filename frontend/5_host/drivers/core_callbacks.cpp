// The driver set's callbacks for a core, and one run of the core.
#include "5_host/drivers/core_callbacks.h"

#include "1_base/services/frontend_state.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_driver.h"
#include "5_host/drivers/frame_split.h"

static const core_frame_hooks *g_frame_hooks;

void core_run_set_frame_hooks(const core_frame_hooks *hooks)
{
    g_frame_hooks = hooks;
}

void core_input_poll_cb(void)
{
    if (core_poll_type_in_effect() == POLL_TYPE_NORMAL)
        input_driver_poll();
}

int16_t core_input_state_late_poll_cb(unsigned port, unsigned device, unsigned index, unsigned id)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->core.input_polled)
        input_driver_poll();
    st->core.input_polled = true;
    return input_driver_state(port, device, index, id);
}

bool core_callbacks_init(core_callbacks *cbs)
{
    if (!cbs)
        return false;
    cbs->frame = frame_split_enabled() ? frame_split_video_frame : video_driver_frame;
    cbs->sample = audio_driver_sample;
    cbs->sample_batch = audio_driver_sample_batch;
    cbs->state = core_poll_type_in_effect() == POLL_TYPE_LATE ? core_input_state_late_poll_cb
                                                              : input_driver_state;
    cbs->poll = input_driver_poll;
    return true;
}

bool core_run(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    unsigned poll = core_poll_type_in_effect();
    if (g_frame_hooks && !g_frame_hooks->pre_frame())
    {
        // The session holds this frame back: the last picture is shown again.
        input_driver_poll();
        video_driver_redraw_cached_frame();
        return false;
    }
    const bool split = frame_split_enabled();
    if (split)
        frame_split_run_begin();
    if (poll == POLL_TYPE_EARLY)
    {
        input_driver_poll();
        st->core.vexa_run();
    }
    else if (poll == POLL_TYPE_LATE)
    {
        st->core.input_polled = false;
        st->core.vexa_run();
        if (!st->core.input_polled)
            input_driver_poll();
    }
    else
        st->core.vexa_run();
    if (split)
        frame_split_run_end();
    if (g_frame_hooks)
        g_frame_hooks->post_frame();
    return true;
}
