// The environment callback: the core's requests to the frontend.
#ifndef QUORVANE_ENVIRONMENT_H
#define QUORVANE_ENVIRONMENT_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

bool core_environment_callback(unsigned cmd, void *data);
// What a second instance of the core gets: answers to queries, and declarations acknowledged
// without touching the records of the first instance.
bool core_environment_query_callback(unsigned cmd, void *data);
bool hw_render_context_log_request(unsigned type, unsigned major);
// Whether the video driver the settings name renders a hardware context of this type (always while
// driver switching may change it). The video drivers' list answers for its drivers.
bool hw_render_context_matches_driver(const char *driver, bool switching, unsigned type, unsigned major);

// What the video drivers' list answers about hardware contexts, by driver name: whether a driver
// renders a context type, the context it prefers a core to ask for (VEXA_HW_CONTEXT_NONE for
// none), and the driver that renders a context (null for none). Registered by that list; without
// it no driver renders a context.
struct core_video_context_query
{
    bool (*renders)(const char *driver, unsigned type, unsigned major);
    unsigned (*preferred)(const char *driver);
    const char *(*driver_for)(unsigned type, unsigned major);
};
void core_environment_set_video_context_query(const core_video_context_query *query);
bool clear_thread_waits_cb(bool starting, void *data);
bool mmap_preprocess_descriptors(vexa_memory_descriptor *first, unsigned count);
void core_log_printf(enum vexa_log_level level, const char *fmt, ...);
bool core_message_ext_to_queue(const vexa_system_av_info *av, const vexa_message_ext *msg);

#endif
