// Log and state reports of the core API.
#pragma once

#include "api/kv64p_types.h"

kv64p_error SetDebugCallback(kv64p_debug_callback func, void *context);
kv64p_error SetStateCallback(kv64p_state_callback func, void *context);

// Formats into a 512-byte buffer (longer texts are cut) and hands it to the debug callback.
void DebugMessage(int level, const char *message, ...) __attribute__((format(printf, 2, 3)));
void StateChanged(kv64p_core_param param, int value);
