// Binding a core's entry points, the records of the bound core and the calls into it that need no
// driver, and the probe of a core library's system information. Bringing a core up and down is
// the core session's (5_host/session/core_session.h).
#ifndef QUORVANE_CORE_IMPL_H
#define QUORVANE_CORE_IMPL_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "1_base/services/core_records.h"
#include "1_base/services/core_types.h"

struct frontend_state_t;
struct settings_t;
struct core_option_manager;

// What the frontend keeps of the bound core beside its entry points: its options and where the
// game's or the folder's options file came from, its keyboard callback (and the one put aside
// while the menu takes the keyboard), and the play time of the running content.
struct core_host_state_t
{
    struct core_option_manager *core_options;
    bool game_options_active;
    bool folder_options_active;
    vexa_keyboard_event_t key_event_cb;
    vexa_keyboard_event_t key_event_cb_saved;
    // Microseconds of play since the content started (or the play time was last written).
    int64_t core_runtime_usec;
};

core_host_state_t *core_host_state_get_ptr(void);

void core_system_clear(void);

bool init_vantric_symbols(frontend_state_t *st, enum core_type type, core_entry_points *core,
                          const char *path, void **lib_handle);
bool core_get_system_info_from_path(const char *path, vexa_system_info *info,
                                    bool *supports_no_game);
// The subsystems the last system-info query's core declared: the frontend's own copies (at most 20,
// each with at most 10 content slots; memory lists are not kept), valid after the library is gone.
const vexa_subsystem_info *core_info_subsystems(unsigned *count);

struct core_memory_request
{
    void *data;
    size_t size;
    unsigned id;
};
bool core_get_memory(core_memory_request *info);
void core_set_frame_limit(frontend_state_t *st, float ratio);
float core_get_fastforward_ratio(settings_t *settings, const vexa_fastforwarding_override *ff);
// Clears a fast-forward override; the frame limit follows the settings' ratio again.
void fastforward_override_reset(vexa_fastforwarding_override *ff);
void content_runtime_start(frontend_state_t *st);
void content_runtime_clear(void);
unsigned core_poll_type_in_effect(void);
const char *core_window_title(void);
const char *core_runtime_content_path(void);
const char *core_runtime_core_path(void);

// The remembered device of each of the 16 ports (all ones = not set).
unsigned *core_port_devices(void);

// The frontend's environment callbacks: the one a bound core gets and the one a second instance
// of it gets. Registered by the environment callback (5_host/session/environment); without them a
// probed library's environment is not set back and a second instance hears no answers.
struct core_environment_callbacks
{
    vexa_environment_t main;
    vexa_environment_t second;
};
void core_set_environment_callbacks(const core_environment_callbacks *callbacks);
const core_environment_callbacks *core_environment_callbacks_get(void);

// The library handle of the bound core, and its closing (with the core's performance counters).
void *core_library_handle(void);
void core_library_close(void);

#endif
