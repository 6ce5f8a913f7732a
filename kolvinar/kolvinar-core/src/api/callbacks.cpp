/*
 * Keeps one debug and one state callback, each with its context pointer, in file-level variables
 * shared by the setters and reporters. Setting a callback replaces the previous one, and null
 * turns its reports off.
 */
#include "api/callbacks.h"

#include <cstdarg>
#include <cstdio>

static kv64p_debug_callback pDebugFunc = nullptr;
static void *DebugContext = nullptr;
static kv64p_state_callback pStateFunc = nullptr;
static void *StateContext = nullptr;

kv64p_error SetDebugCallback(kv64p_debug_callback func, void *context)
{
    pDebugFunc = func;
    DebugContext = context;
    return KV64ERR_SUCCESS;
}

kv64p_error SetStateCallback(kv64p_state_callback func, void *context)
{
    pStateFunc = func;
    StateContext = context;
    return KV64ERR_SUCCESS;
}

void DebugMessage(int level, const char *message, ...)
{
    // Returning here spares the formatting work when nobody listens.
    if (pDebugFunc == nullptr)
    {
        return;
    }
    char msgbuf[512];
    va_list args;
    va_start(args, message);
    std::vsnprintf(msgbuf, sizeof(msgbuf), message, args);
    va_end(args);
    // The text lives on this stack frame, so a callback that keeps it must copy it.
    pDebugFunc(DebugContext, level, msgbuf);
}

void StateChanged(kv64p_core_param param, int value)
{
    if (pStateFunc != nullptr)
    {
        pStateFunc(StateContext, param, value);
    }
}
