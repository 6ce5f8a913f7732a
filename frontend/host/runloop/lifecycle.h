// Start-up, (re)initialisation for a content, quit and teardown of the frontend.
#ifndef QUORVANE_LIFECYCLE_H
#define QUORVANE_LIFECYCLE_H

#include <exception>

#include "host/services/core_types.h"

// A fatal error during start-up; unwinds to frontend_init.
class frontend_fatal_error : public std::exception
{
  public:
    const char *what() const noexcept override
    {
        return "fatal start-up error";
    }
};

int frontend_entry(void);
bool frontend_init(int argc, char *argv[]);
void frontend_exit(void);
bool frontend_quit(void);
[[noreturn]] void frontend_fatal(const char *name);
void frontend_state_reset(core_callbacks *cbs);
void frontend_globals_free(void);
bool frontend_main_deinit(void);
void frontend_runtime_flags_reset(void);
void frontend_task_queue_init(void);
void input_mapper_reset(struct input_mapper_t *mapper);

#endif
