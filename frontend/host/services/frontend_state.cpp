// Global run-time state of the frontend and the control switch over its flags.
#include "host/services/frontend_state.h"

#include <cstring>

#include "host/services/frontend_state_hooks.h"

// Holds the single state object of the frontend and answers numbered requests that read or change
// its flags. Callers either take the pointer and use the fields directly or go through
// frontend_state_ctl; both reach the same object. Teardown, the flag reset and the core options
// are reached through function pointers that other code registers, so these requests have their
// effect only after registration. Nothing here takes a lock.
static frontend_state_t frontend_state_st;

frontend_state_t *frontend_state_get_ptr(void)
{
    return &frontend_state_st;
}

// Base name without any archive handling: the text after the last separator.
static const char *state_plain_basename(const char *path)
{
    // Both separators are looked for, whatever the platform. In "cores/x\y.so" the backslash comes
    // later, so the name is "y.so".
    const char *slash = std::strrchr(path, '/');
    const char *backslash = std::strrchr(path, '\\');
    const char *last = slash > backslash ? slash : backslash;
    // A path that ends in a separator gives an empty string, not null.
    return last ? last + 1 : path;
}

// These stay null until their setter runs, so each use tests the pointer first. A later
// registration replaces the earlier one, and registering null removes it.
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

// The result has two meanings: for a query it is the flag itself, for a change it tells whether
// the change was made. A false from a query is therefore not an error. What data must point to
// depends on the request.
bool frontend_state_ctl(enum frontend_state_ctl_id state, void *data)
{
    frontend_state_t *st = &frontend_state_st;

    switch (state)
    {
        case STATE_CTL_MAIN_DEINIT:
            return g_main_deinit && g_main_deinit();
        case STATE_CTL_IS_INITED:
            return st->is_inited;
        case STATE_CTL_IS_DUMMY_CORE:
            return st->core_type == CORE_TYPE_DUMMY;
        case STATE_CTL_IS_CORE_LOADED:
        {
            const char *path = (const char *)data;
            if (!path)
                return false;
            const char *a = state_plain_basename(path);
            const char *b = state_plain_basename(st->path_core);
            // Only the file names are compared, with case: "/a/x.so" matches a loaded "/b/x.so".
            // The empty checks keep two empty names from counting as a match when no core path is
            // set.
            return *a && *b && std::strcmp(a, b) == 0;
        }
        case STATE_CTL_IS_BPS_PREF:
            return st->bps_pref;
        case STATE_CTL_UNSET_BPS_PREF:
            st->bps_pref = false;
            return true;
        case STATE_CTL_IS_PATCH_BLOCKED:
            return st->patch_blocked;
        case STATE_CTL_IS_UPS_PREF:
            return st->ups_pref;
        case STATE_CTL_UNSET_UPS_PREF:
            st->ups_pref = false;
            return true;
        case STATE_CTL_IS_IPS_PREF:
            return st->ips_pref;
        case STATE_CTL_UNSET_IPS_PREF:
            st->ips_pref = false;
            return true;
        case STATE_CTL_SET_BLOCK_CONFIG_READ:
            st->block_config_read = true;
            return true;
        case STATE_CTL_UNSET_BLOCK_CONFIG_READ:
            st->block_config_read = false;
            return true;
        case STATE_CTL_HAS_SET_NETPLAY_NICKNAME:
            return st->has_set_netplay_nickname;
        case STATE_CTL_HAS_SET_SUBSYSTEMS:
            return st->core.has_subsystems;
        case STATE_CTL_IS_IDLE:
            return st->idle;
        case STATE_CTL_SET_IDLE:
            if (!data)
                return false;
            // The data must point to a bool; null is refused and leaves the flag as it was.
            st->idle = *(const bool *)data;
            return true;
        case STATE_CTL_SET_WINDOWED_SCALE:
            if (!data)
                return false;
            // The scale is only stored as pending and read as unsigned; nothing is resized here.
            st->pending_windowed_scale = *(const unsigned *)data;
            return true;
        case STATE_CTL_IS_OVERRIDES_ACTIVE:
            return st->overrides_active;
        case STATE_CTL_IS_REMAPS_CORE_ACTIVE:
            return st->remaps_core_active;
        case STATE_CTL_SET_REMAPS_CORE_ACTIVE:
            st->remaps_core_active = true;
            return true;
        case STATE_CTL_IS_REMAPS_CONTENT_DIR_ACTIVE:
            return st->remaps_content_dir_active;
        case STATE_CTL_SET_REMAPS_CONTENT_DIR_ACTIVE:
            st->remaps_content_dir_active = true;
            return true;
        case STATE_CTL_IS_REMAPS_GAME_ACTIVE:
            return st->remaps_game_active;
        case STATE_CTL_SET_REMAPS_GAME_ACTIVE:
            st->remaps_game_active = true;
            return true;
        case STATE_CTL_IS_MISSING_FIRMWARE:
            return st->missing_firmware;
        case STATE_CTL_SET_MISSING_FIRMWARE:
            st->missing_firmware = true;
            return true;
        case STATE_CTL_UNSET_MISSING_FIRMWARE:
            st->missing_firmware = false;
            return true;
        case STATE_CTL_IS_GAME_OPTIONS_ACTIVE:
            return st->game_options_active;
        case STATE_CTL_IS_FOLDER_OPTIONS_ACTIVE:
            return st->folder_options_active;
        case STATE_CTL_IS_PAUSED:
            return st->paused;
        case STATE_CTL_SET_PAUSED:
            if (!data)
                return false;
            st->paused = *(const bool *)data;
            return true;
        case STATE_CTL_SET_SHUTDOWN:
            // This switch can raise the shutdown request but has no request that lowers it.
            st->shutdown_requested = true;
            return true;
        case STATE_CTL_RESET_RUNTIME_FLAGS:
            // Answers true even when no reset hook is registered, unlike the deinit request, which
            // answers false without its hook.
            if (g_runtime_flags_reset)
                g_runtime_flags_reset();
            return true;
        case STATE_CTL_GET_PERFCNT_PTR:
            // The caller passes the address of a bool pointer and receives the address of the live
            // flag, not its value. Later enable and disable requests show through that pointer,
            // which stays valid because the state object is static.
            if (!data)
                return false;
            *(bool **)data = &st->perfcnt_enabled;
            return true;
        case STATE_CTL_SET_PERFCNT_ENABLE:
            st->perfcnt_enabled = true;
            return true;
        case STATE_CTL_UNSET_PERFCNT_ENABLE:
            st->perfcnt_enabled = false;
            return true;
        case STATE_CTL_IS_PERFCNT_ENABLE:
            return st->perfcnt_enabled;
        case STATE_CTL_HAS_CORE_OPTIONS:
            // Tests only that an options object exists; it may still hold no options.
            return st->core_options != nullptr;
        case STATE_CTL_CORE_OPTIONS_COUNT:
        case STATE_CTL_GET_CORE_OPTIONS:
        case STATE_CTL_CORE_OPTION_PREV:
        case STATE_CTL_CORE_OPTION_NEXT:
            // The four requests share one hook, which gets the request number to tell them apart.
            // Without a hook they answer false.
            return g_core_options_ctl && g_core_options_ctl(st, state, data);
        case STATE_CTL_HAS_CORE_RUN:
            return st->core_running;
        // The empty request and unknown numbers change nothing and end in the false below.
        case STATE_CTL_NONE:
        default:
            break;
    }
    return false;
}
