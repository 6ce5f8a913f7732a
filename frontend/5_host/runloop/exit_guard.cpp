// Ending the frontend on a stop request while a core frame may not return.
#include "5_host/runloop/exit_guard.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/state/task_save.h"

namespace
{

enum guard_state
{
    GUARD_IDLE = 0,
    GUARD_IN_FRAME = 1,
    GUARD_TAKEN = 2
};

std::atomic<int> guard{GUARD_IDLE};
// Only the main thread runs frames.
int frame_depth;

[[noreturn]] void hold_forever(void)
{
    for (;;)
        pause();
}

} // namespace

void exit_guard_frame_enter(void)
{
    if (frame_depth++ == 0)
        guard.store(GUARD_IN_FRAME);
}

void exit_guard_frame_leave(void)
{
    if (frame_depth == 0 || --frame_depth != 0)
        return;
    int expected = GUARD_IN_FRAME;
    if (!guard.compare_exchange_strong(expected, GUARD_IDLE) && expected == GUARD_TAKEN)
        hold_forever();
}

bool exit_guard_take_over(void)
{
    int expected = GUARD_IN_FRAME;
    return guard.compare_exchange_strong(expected, GUARD_TAKEN);
}

void exit_guard_emergency_exit(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    log_warn("[Core]: The core did not finish its frame after the stop request; saving and ending "
             "without it.\n");
    // The core is held inside its frame: only its memory is read, nothing of it is called to run.
    content_save_files(st->use_sram);
    if (settings->bools.config_save_on_exit)
    {
        if (st->overrides_active)
        {
            if (host_config_unload_override())
                log_info("[Overrides]: Configuration overrides unloaded, original configuration "
                         "restored.\n");
            st->overrides_active = false;
        }
        video_driver_restore_cached(settings);
        command_dispatch(COMMAND_SAVE_CONFIG, nullptr);
    }
    std::fflush(nullptr);
    _exit(0);
}
