// Cores compiled into the frontend, bound through the same entry-point table as a library core.
#ifndef QUORVANE_BUILTIN_CORES_H
#define QUORVANE_BUILTIN_CORES_H

#include "quorvane/core_types.h"

bool builtin_core_bind(enum core_type type, core_entry_points *core);

#endif
