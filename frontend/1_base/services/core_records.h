// What the frontend keeps about the loaded core: its system record and the requests it made, which
// every part of the host reads. Binding the core (3_core) fills them.
#ifndef QUORVANE_CORE_RECORDS_H
#define QUORVANE_CORE_RECORDS_H

#include <vantric.h>

struct core_memory_map_copy
{
    vexa_memory_descriptor *descriptors;
    unsigned num_descriptors;
};

// A part of the core's save RAM that a save file of exactly its size holds on its own
// (VEXA_ENVIRONMENT_SET_SAVE_RAM_PARTS).
struct core_save_ram_part
{
    size_t offset;
    size_t size;
    char name[32];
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
    // The parts of the save RAM the core named for the game it loaded last.
    core_save_ram_part save_ram_parts[8];
    unsigned num_save_ram_parts;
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

// The subsystem of a list whose ident or description is name, or null.
const vexa_subsystem_info *core_subsystem_find(const vexa_subsystem_info *subsystems,
                                               unsigned count, const char *name);

#endif
