// Binding a core's entry points, bringing it up, the calls into it, and its teardown.
#ifndef QUORVANE_CORE_IMPL_H
#define QUORVANE_CORE_IMPL_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "host/services/core_records.h"
#include "host/services/core_types.h"

struct frontend_state_t;
struct settings_t;

void core_system_clear(void);

bool init_vantric_symbols(frontend_state_t *st, enum core_type type, core_entry_points *core,
                          const char *path, void **lib_handle);
bool core_init(settings_t *settings, enum core_type type);
void core_unload(void);
void core_unload_library(core_entry_points *core);
bool core_get_system_info_from_path(const char *path, vexa_system_info *info, bool *supports_no_game);
// The subsystems the last system-info query's core declared: the frontend's own copies (at most 20,
// each with at most 10 content slots; memory lists are not kept), valid after the library is gone.
const vexa_subsystem_info *core_info_subsystems(unsigned *count);
bool core_set_default_callbacks(frontend_state_t *st, core_callbacks *cbs);
bool core_callbacks_init(core_callbacks *cbs);
void core_input_poll_cb(void);
int16_t core_input_state_late_poll_cb(unsigned port, unsigned device, unsigned index, unsigned id);

struct core_memory_request
{
    void *data;
    size_t size;
    unsigned id;
};
bool core_get_memory(core_memory_request *info);
bool core_load_game(core_load_game_info *info);
bool core_unload_game(void);
bool core_run(void);
bool core_verify_api_version(frontend_state_t *st);
void core_set_frame_limit(frontend_state_t *st, float ratio);
float core_get_fastforward_ratio(settings_t *settings, const vexa_fastforwarding_override *ff);
void content_runtime_start(frontend_state_t *st);
void content_runtime_clear(void);
unsigned core_poll_type_in_effect(void);
const char *core_window_title(void);
const char *core_runtime_content_path(void);
const char *core_runtime_core_path(void);

// The remembered device of each of the 16 ports (all ones = not set).
unsigned *core_port_devices(void);

// The library handle of the bound core.
void *core_library_handle(void);

#endif
