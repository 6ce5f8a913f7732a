// Content loading and save data live in tasks/; the core host reaches them through this header.
#ifndef QUORVANE_CONTENT_H
#define QUORVANE_CONTENT_H

#include "content/task_content.h"
#include "host/state/task_save.h"

void runtime_log_flush_current(void);

#endif
