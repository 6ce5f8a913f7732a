// The environment callback: the core's requests to the frontend. It registers itself with the
// core binding (core_set_environment_callbacks), which hands it to the cores it binds.
#ifndef QUORVANE_ENVIRONMENT_H
#define QUORVANE_ENVIRONMENT_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

bool core_environment_callback(unsigned cmd, void *data);
// What a second instance of the core gets: answers to queries, and declarations acknowledged
// without touching the records of the first instance.
bool core_environment_query_callback(unsigned cmd, void *data);
bool clear_thread_waits_cb(bool starting, void *data);
bool mmap_preprocess_descriptors(vexa_memory_descriptor *first, unsigned count);
void core_log_printf(enum vexa_log_level level, const char *fmt, ...);
bool core_message_ext_to_queue(const vexa_system_av_info *av, const vexa_message_ext *msg);

// Gives the core binding its environment callbacks (frontend_wire() calls it).
void core_environment_install(void);

#endif
