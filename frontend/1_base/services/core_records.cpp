// The records of the loaded core.
#include "1_base/services/core_records.h"

#include <cstring>

// One record of each kind per process, zeroed at start; the getters hand out the same writable
// object every time.
static core_system_t core_system_st;
static core_env_state core_env_st;

core_system_t *core_system_get(void)
{
    return &core_system_st;
}

core_env_state *core_env_get(void)
{
    return &core_env_st;
}

const vexa_subsystem_info *core_subsystem_find(const vexa_subsystem_info *subsystems,
                                               unsigned count, const char *name)
{
    if (!subsystems || !name)
        return nullptr;
    for (unsigned i = 0; i < count; i++)
    {
        // Both names are tried on one entry before the next, so an earlier description beats a
        // later ident.
        if (subsystems[i].ident && std::strcmp(subsystems[i].ident, name) == 0)
            return &subsystems[i];
        if (subsystems[i].desc && std::strcmp(subsystems[i].desc, name) == 0)
            return &subsystems[i];
    }
    return nullptr;
}
