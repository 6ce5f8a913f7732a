// The achievements' and netplay's part in the save states, as they install it.
#include "5_host/state/state_features.h"

// Holds the callbacks that the achievements and netplay install, and lets the state code call them
// without knowing whether either is present. Both tables start zeroed, so before installation
// queries answer false or 0 and notifications do nothing. Each wrapper tests its own pointer, so a
// table may be filled in part.
static savestate_achievement_hooks achievement_hooks;
static savestate_netplay_hooks netplay_hooks;

void savestate_set_achievement_hooks(const savestate_achievement_hooks *hooks)
{
    // The table is copied, so the caller's struct need not outlive the call; null clears all the
    // hooks again.
    achievement_hooks = hooks ? *hooks : savestate_achievement_hooks{};
}

void savestate_set_netplay_hooks(const savestate_netplay_hooks *hooks)
{
    netplay_hooks = hooks ? *hooks : savestate_netplay_hooks{};
}

bool state_hardcore_active(void)
{
    return achievement_hooks.hardcore_active && achievement_hooks.hardcore_active();
}

size_t state_achievements_size(void)
{
    return achievement_hooks.progress_size ? achievement_hooks.progress_size() : 0;
}

bool state_achievements_serialize(uint8_t *buffer, size_t size)
{
    // A missing hook reads the same as a failed one: false, with the buffer untouched.
    return achievement_hooks.progress_serialize &&
           achievement_hooks.progress_serialize(buffer, size);
}

bool state_achievements_deserialize(const uint8_t *data, size_t size)
{
    return achievement_hooks.progress_deserialize &&
           achievement_hooks.progress_deserialize(data, size);
}

void state_achievements_reset(void)
{
    if (achievement_hooks.progress_reset)
        achievement_hooks.progress_reset();
}

bool state_netplay_session_active(void)
{
    return netplay_hooks.session_active && netplay_hooks.session_active();
}

bool state_netplay_enabled(void)
{
    return netplay_hooks.enabled && netplay_hooks.enabled();
}

void state_netplay_loaded(const void *data, size_t size)
{
    if (netplay_hooks.state_loaded)
        netplay_hooks.state_loaded(data, size);
}

void state_netplay_rewind_begin(void)
{
    if (netplay_hooks.rewind_begin)
        netplay_hooks.rewind_begin();
}

void state_netplay_rewind_end(void)
{
    if (netplay_hooks.rewind_end)
        netplay_hooks.rewind_end();
}
