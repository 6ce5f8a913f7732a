// Binding a core's entry points, bringing it up, the calls into it, and its teardown.
#ifndef QUORVANE_CORE_IMPL_H
#define QUORVANE_CORE_IMPL_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "host/services/core_types.h"

struct frontend_state_t;
struct settings_t;

struct core_memory_map_copy
{
    vexa_memory_descriptor *descriptors;
    unsigned num_descriptors;
};

// What the frontend keeps about the loaded core.
struct core_system_t
{
    vexa_location_callback location_callback;
    vexa_disk_control_ext_callback disk_control;
    vexa_system_info info;
    core_memory_map_copy memory_map;
    const char *input_desc_text[16][36];
    vexa_subsystem_info *subsystems;
    unsigned num_subsystems;
    vexa_controller_info *controller_info;
    unsigned num_controller_info;
    unsigned rotation;
    unsigned performance_level;
    char valid_extensions[255];
    bool supports_no_game;
    bool supports_vfs;
};

// The core's requests kept beside the system record.
struct core_env_state
{
    unsigned pixel_format;
    bool supports_no_game;
    unsigned audio_latency_min;
    vexa_frame_time_callback frame_time;
    vexa_audio_callback audio_callback;
    vexa_hw_render_callback hw_render;
    bool hw_shared_context;
    const void *hw_negotiation;
    bool supports_achievements;
    bool save_state_in_background;
    unsigned poll_type_override;
    bool ignore_environment;
    vexa_keyboard_callback keyboard_callback;
    bool has_keyboard_callback;
    vexa_camera_callback camera;
    bool camera_wanted;
    bool location_active;
    char title_buf[64];
    // The core status message (set with SET_MESSAGE_EXT, type status).
    char status_msg[128];
    unsigned status_prio;
    float status_duration;
    bool status_set;
};

core_system_t *core_system_get(void);
core_env_state *core_env_get(void);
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
const vexa_subsystem_info *core_subsystem_find(const vexa_subsystem_info *subsystems, unsigned count,
                                               const char *name);
const char *core_window_title(void);
const char *core_runtime_content_path(void);
const char *core_runtime_core_path(void);

// The remembered device of each of the 16 ports (all ones = not set).
unsigned *core_port_devices(void);

// The library handle of the bound core.
void *core_library_handle(void);

#endif
