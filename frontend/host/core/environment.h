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
bool hw_render_context_matches_driver(const char *driver, bool switching, unsigned type, unsigned major);
bool clear_thread_waits_cb(bool starting, void *data);
bool mmap_preprocess_descriptors(vexa_memory_descriptor *first, unsigned count);
void core_log_printf(enum vexa_log_level level, const char *fmt, ...);
bool core_message_ext_to_queue(const vexa_system_av_info *av, const vexa_message_ext *msg);

#endif
