// Bringing a core up and down: binding its entry points, handing it the environment callback and
// the frontend's callbacks, loading its content, and its teardown.
#ifndef QUORVANE_CORE_SESSION_H
#define QUORVANE_CORE_SESSION_H

#include <vantric.h>

#include "1_base/services/core_records.h"
#include "1_base/services/core_types.h"

struct frontend_state_t;
struct settings_t;

// What the running core asked of the frontend through its environment, kept for the run loop:
// its frame-time and audio-buffer callbacks, its fast-forward override, its own shutdown and its
// request for game focus.
struct session_state_t
{
    vexa_frame_time_callback_t frame_time_cb;
    // The frame time handed to frame_time_cb when no time is measured (microseconds).
    int64_t frame_time_reference;
    vexa_audio_buffer_status_callback_t audio_buffer_status_cb;
    vexa_fastforwarding_override ff_override;
    bool core_shutdown_requested;
    bool game_focus_core_requested;
};

session_state_t *session_state_get_ptr(void);

bool core_init(settings_t *settings, enum core_type type);
void core_unload(void);
void core_unload_library(core_entry_points *core);
bool core_unload_game(void);
bool core_set_default_callbacks(frontend_state_t *st, core_callbacks *cbs);
bool core_verify_api_version(frontend_state_t *st);

// What the numbered commands do for the running core, registered by them (5_host/commands): restart
// the driver set with these DRIVERS_* flags, start a running recording anew, flush the play time
// of the running content, and leave game focus. Without them none of it happens.
struct core_session_command_hooks
{
    void (*reinit_drivers)(unsigned flags);
    void (*restart_recording)(void);
    void (*flush_runtime_log)(void);
    void (*leave_game_focus)(void);
};
void core_session_set_command_hooks(const core_session_command_hooks *hooks);
const core_session_command_hooks *core_session_command_hooks_get(void);

#endif
