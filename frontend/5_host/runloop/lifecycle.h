// Start-up, (re)initialisation for a content and teardown of the frontend.
#ifndef QUORVANE_LIFECYCLE_H
#define QUORVANE_LIFECYCLE_H

#include "1_base/services/core_types.h"
#include "1_base/services/frontend_fatal.h"

int frontend_entry(void);
bool frontend_init(int argc, char *argv[]);
void frontend_exit(void);
void frontend_state_reset(core_callbacks *cbs);
void frontend_globals_free(void);
bool frontend_main_deinit(void);
void frontend_runtime_flags_reset(void);
void frontend_task_queue_init(void);
void input_mapper_reset(struct input_mapper_t *mapper);

// Has start-up answer the services' and the content loading's requests (frontend_wire() calls
// it).
void frontend_lifecycle_install(void);

#endif
