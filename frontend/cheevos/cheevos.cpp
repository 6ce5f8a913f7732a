// Achievements: hardcore-mode state and the address lookup the client reads memory through.
#include "cheevos/cheevos.h"

#include "configuration/configuration.h"
#include "quorvane/core_impl.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_log.h"

static cheevos_state_t cheevos_state;

cheevos_state_t *cheevos_state_get(void)
{
    return &cheevos_state;
}

bool cheevos_hardcore_active(void)
{
    settings_t *settings = host_settings();
    if (!settings)
        return false;
    return settings->bools.cheevos_enable && settings->bools.cheevos_hardcore_mode_enable &&
           !cheevos_state.hardcore_paused;
}

void cheevos_do_frame(void)
{
    // Nothing is evaluated without a loaded achievement set.
    if (cheevos_state.loaded)
        cheevos_state.frames++;
}

void cheevos_reset_game(bool widgets_ready)
{
    (void)widgets_ready;
    cheevos_state.frames = 0;
}

void cheevos_unload(void)
{
    cheevos_state.loaded = false;
    cheevos_state.frames = 0;
    cheevos_state.hardcore_paused = false;
}

void cheevos_toggle_hardcore(cheevos_state_t *state)
{
    if (!state)
        return;
    state->hardcore_paused = !state->hardcore_paused;
    log_info("[Cheevos]: Hardcore mode %s.\n", state->hardcore_paused ? "paused" : "resumed");
}

bool cheevos_check_disallowed_settings(void)
{
    // Per-core restrictions come with an achievement set; none is loaded in this build.
    return false;
}

// A descriptor holds the address when it is in its range, or, for a descriptor with a select
// mask, when the address matches its start under the mask and is within its length.
static bool descriptor_holds(const vexa_memory_descriptor *d, uint32_t address)
{
    if (d->select == 0)
        return address >= d->start && address - d->start < d->len;
    return ((d->start ^ address) & d->select) == 0 && address - d->start < d->len;
}

uint8_t *cheevos_address_to_pointer(uint32_t address, size_t *avail)
{
    if (avail)
        *avail = 0;
    core_system_t *sys = core_system_get();
    if (sys->memory_map.descriptors && sys->memory_map.num_descriptors)
    {
        for (unsigned i = 0; i < sys->memory_map.num_descriptors; i++)
        {
            const vexa_memory_descriptor *d = &sys->memory_map.descriptors[i];
            if (!d->ptr || !descriptor_holds(d, address))
                continue;
            size_t into = (size_t)address - d->start;
            if (avail)
                *avail = d->len - into;
            return (uint8_t *)d->ptr + d->offset + into;
        }
        return nullptr;
    }
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->core.vexa_get_memory_data || !st->core.vexa_get_memory_size)
        return nullptr;
    uint8_t *ram = (uint8_t *)st->core.vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM);
    size_t size = st->core.vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM);
    if (!ram || address >= size)
        return nullptr;
    if (avail)
        *avail = size - address;
    return ram + address;
}
