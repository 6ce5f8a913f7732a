// Global run-time state of the frontend and the control switch over its flags.
#include "1_base/services/frontend_state.h"

#include <cstring>

#include "1_base/services/frontend_state_hooks.h"

static frontend_state_t frontend_state_st;

frontend_state_t *frontend_state_get_ptr(void)
{
    return &frontend_state_st;
}

// Base name without any archive handling: the text after the last separator.
static const char *state_plain_basename(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    const char *last = slash > backslash ? slash : backslash;
    return last ? last + 1 : path;
}

static bool (*g_main_deinit)(void);
static void (*g_runtime_flags_reset)(void);
static bool (*g_core_options_ctl)(frontend_state_t *st, unsigned request, void *data);

void frontend_state_set_lifecycle_hooks(bool (*main_deinit)(void),
                                        void (*runtime_flags_reset)(void))
{
    g_main_deinit = main_deinit;
    g_runtime_flags_reset = runtime_flags_reset;
}

void frontend_state_set_core_options_ctl(bool (*ctl)(frontend_state_t *st, unsigned request,
                                                     void *data))
{
    g_core_options_ctl = ctl;
}

bool frontend_state_ctl(enum frontend_state_ctl_id state, void *data)
{
    frontend_state_t *st = &frontend_state_st;

    switch (state)
    {
        case STATE_CTL_MAIN_DEINIT:
            return g_main_deinit && g_main_deinit();
        case STATE_CTL_IS_CORE_LOADED:
        {
            const char *path = (const char *)data;
            if (!path)
                return false;
            const char *a = state_plain_basename(path);
            const char *b = state_plain_basename(st->path_core);
            return *a && *b && std::strcmp(a, b) == 0;
        }
        case STATE_CTL_SET_IDLE:
            if (!data)
                return false;
            st->idle = *(const bool *)data;
            return true;
        case STATE_CTL_SET_WINDOWED_SCALE:
            if (!data)
                return false;
            st->pending_windowed_scale = *(const unsigned *)data;
            return true;
        case STATE_CTL_IS_MISSING_FIRMWARE:
            return st->missing_firmware;
        case STATE_CTL_SET_MISSING_FIRMWARE:
            st->missing_firmware = true;
            return true;
        case STATE_CTL_UNSET_MISSING_FIRMWARE:
            st->missing_firmware = false;
            return true;
        case STATE_CTL_IS_PAUSED:
            return st->paused;
        case STATE_CTL_SET_PAUSED:
            if (!data)
                return false;
            st->paused = *(const bool *)data;
            return true;
        case STATE_CTL_SET_SHUTDOWN:
            st->shutdown_requested = true;
            return true;
        case STATE_CTL_RESET_RUNTIME_FLAGS:
            if (g_runtime_flags_reset)
                g_runtime_flags_reset();
            return true;
        case STATE_CTL_GET_PERFCNT_PTR:
            if (!data)
                return false;
            *(bool **)data = &st->perfcnt_enabled;
            return true;
        case STATE_CTL_CORE_OPTIONS_COUNT:
        case STATE_CTL_GET_CORE_OPTIONS:
        case STATE_CTL_CORE_OPTION_PREV:
        case STATE_CTL_CORE_OPTION_NEXT:
            return g_core_options_ctl && g_core_options_ctl(st, state, data);
        case STATE_CTL_NONE:
        default:
            break;
    }
    return false;
}
