// Core binding records shared by the core host modules.
#ifndef QUORVANE_CORE_TYPES_H
#define QUORVANE_CORE_TYPES_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

// The values are fixed by hand and leave out 2 and 3, so they cannot serve as indexes into a dense
// table.
enum core_type : unsigned
{
    CORE_TYPE_LIBRARY = 0,
    CORE_TYPE_DUMMY = 1,
    CORE_TYPE_IMAGE_VIEWER = 4
};

enum poll_type
{
    POLL_TYPE_EARLY = 0,
    POLL_TYPE_NORMAL = 1,
    POLL_TYPE_LATE = 2
};

// The 25 entry points of a core, in binding order, with the binding flags.
struct core_entry_points
{
    uint64_t serialization_quirks;
    void (*vexa_init)(void);
    void (*vexa_deinit)(void);
    unsigned (*vexa_api_version)(void);
    void (*vexa_get_system_info)(vexa_system_info *);
    void (*vexa_get_system_av_info)(vexa_system_av_info *);
    void (*vexa_set_environment)(vexa_environment_t);
    void (*vexa_set_video_refresh)(vexa_video_refresh_t);
    void (*vexa_set_audio_sample)(vexa_audio_sample_t);
    void (*vexa_set_audio_sample_batch)(vexa_audio_sample_batch_t);
    void (*vexa_set_input_poll)(vexa_input_poll_t);
    void (*vexa_set_input_state)(vexa_input_state_t);
    void (*vexa_set_controller_port_device)(unsigned, unsigned);
    void (*vexa_reset)(void);
    void (*vexa_run)(void);
    size_t (*vexa_serialize_size)(void);
    bool (*vexa_serialize)(void *, size_t);
    bool (*vexa_unserialize)(const void *, size_t);
    void (*vexa_cheat_reset)(void);
    void (*vexa_cheat_set)(unsigned, bool, const char *);
    bool (*vexa_load_game)(const vexa_game_info *);
    bool (*vexa_load_game_special)(unsigned, const vexa_game_info *, size_t);
    void (*vexa_unload_game)(void);
    unsigned (*vexa_get_region)(void);
    void *(*vexa_get_memory_data)(unsigned);
    size_t (*vexa_get_memory_size)(unsigned);
    // Kept as a plain unsigned, like poll_type_override in core_env_state, so storing a poll_type
    // needs no cast but reading it back as the enum does.
    unsigned poll_type;
    bool inited;
    bool symbols_inited;
    bool game_loaded;
    bool input_polled;
    bool has_subsystems;
    bool has_input_descriptors;
};

// The members have the types that the vexa_set_* entry points above accept: frame fits
// vexa_set_video_refresh, and state fits vexa_set_input_state. The environment callback has no
// place here.
struct core_callbacks
{
    vexa_video_refresh_t frame;
    vexa_audio_sample_t sample;
    vexa_audio_sample_batch_t sample_batch;
    vexa_input_state_t state;
    vexa_input_poll_t poll;
};

// Declared only, so this header can hold a pointer to it; code that looks inside needs the full
// definition.
struct string_list;

// Bundles pointers without copying or freeing what they point to, so the targets must outlive its
// use.
struct core_load_game_info
{
    vexa_game_info *info;
    struct string_list *content;
    // Has the type that core_subsystem_find returns, and is read-only through this pointer.
    const vexa_subsystem_info *special;
};

#endif
