// What the cheat manager and disk control get of the running core.
#include "5_host/runloop/content_aids_glue.h"

#include <cstring>

#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/paths.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/config_commands.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/netplay/netplay.h"
#include "5_host/state/task_save.h"

// Connects the cheat manager to the running core through a table of callbacks. host_cheats_init
// fills the table and loads the content's cheats, host_cheats_frame applies the memory cheats, and
// host_cheats_deinit frees the cheats and zeroes the table. The small wrappers look up the core's
// entry points at each call, so the table never holds a core function itself.
static void glue_cheat_reset(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->core.vexa_cheat_reset)
        st->core.vexa_cheat_reset();
}

static void glue_cheat_set(unsigned index, bool enabled, const char *code)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (st->core.vexa_cheat_set)
        st->core.vexa_cheat_set(index, enabled, code);
}

static size_t glue_memory_size(unsigned id)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return st->core.vexa_get_memory_size ? st->core.vexa_get_memory_size(id) : 0;
}

static void *glue_memory_data(unsigned id)
{
    frontend_state_t *st = frontend_state_get_ptr();
    return st->core.vexa_get_memory_data ? st->core.vexa_get_memory_data(id) : nullptr;
}

static bool glue_rumble(unsigned port, unsigned effect, uint16_t strength)
{
    return input_driver_set_rumble(port, (enum vexa_rumble_effect)effect, strength);
}

static bool glue_hardcore_active(void)
{
    return cheevos_hardcore_active();
}

static void glue_pause_hardcore(void)
{
    cheevos_state_t *cs = cheevos_state_get();
    // The call is a toggle: without this test, a second request would switch hardcore mode back
    // on.
    if (!cs->hardcore_paused)
        cheevos_toggle_hardcore(cs);
}

static vexa_memory_map glue_map;

// Needs an initialised core, since it takes the memory descriptors and library name from it. The
// descriptor array is shared, not copied, so host_cheats_deinit has to run before the core goes.
void host_cheats_init(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    core_system_t *sys = core_system_get();
    cheat_core_iface_t *core = cheat_manager_core();
    glue_map.descriptors = sys->memory_map.descriptors;
    glue_map.num_descriptors = sys->memory_map.num_descriptors;
    core->cheat_reset = glue_cheat_reset;
    core->cheat_set = glue_cheat_set;
    core->memory_map = glue_map.descriptors ? &glue_map : nullptr;
    core->get_memory_size = glue_memory_size;
    core->get_memory_data = glue_memory_data;
    core->set_rumble = glue_rumble;
    core->hardcore_active = glue_hardcore_active;
    core->pause_hardcore = glue_pause_hardcore;
    core->time_usec = host_time_usec;
    core->library_name = sys->info.library_name;
    core->content_name = host_path_basename(st->path_basename);

    cheat_manager_free();
    // With netplay on, the table stays filled but no cheats are loaded or applied here.
    if (netplay_state_get_ptr()->netplay_enabled)
        return;
    cheat_manager_alloc_if_empty();
    if (*settings->paths.cheat_database_path)
        cheat_manager_load_game_specific_cheats(settings->paths.cheat_database_path);
    if (settings->bools.apply_cheats_after_load)
        cheat_manager_apply_cheats();
}

void host_cheats_deinit(void)
{
    cheat_manager_free();
    std::memset(cheat_manager_core(), 0, sizeof(cheat_core_iface_t));
}

void host_cheats_frame(void)
{
    // After host_cheats_deinit this pointer is null, which makes the call a no-op until the next
    // host_cheats_init.
    if (cheat_manager_core()->get_memory_data)
        cheat_manager_apply_memory_cheats();
}
