// Achievements integration: hardcore mode, the achievement address space over the core's
// memory, activation of a game's definitions, the per-frame evaluation and its events, and the
// progress block carried in save states. Everything here runs on the main thread.
#include "5_host/cheevos/cheevos.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <features/features_cpu.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "5_host/cheevos/cheevos_load.h"
#include "5_host/cheevos/cheevos_request.h"
#include "5_host/state/state_features.h"

#include <lists/string_list.h>

// As ach_runtime_init leaves the runtime (its list tails on its empty lists), with "N/A" as the
// hash of no game and a core that supports achievements until it says otherwise; every member not
// named starts zero (GCC 12 warns of them all the same).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
static cheevos_state_t cheevos_state = {
    .runtime = {.next_memref = &cheevos_state.runtime.memrefs,
                .next_variable = &cheevos_state.runtime.variables},
    .hash = "N/A",
    .core_supports_achievements = true,
};
#pragma GCC diagnostic pop

cheevos_state_t *cheevos_state_get(void)
{
    return &cheevos_state;
}

static void cheevos_message(const char *text, unsigned frames, unsigned category = 0)
{
    osd_msg_push(text, 0, frames, false, nullptr, 0, category);
}

// A line longer than 255 characters is cut off by vsnprintf. The finished text goes to the log as
// a %s argument, so a percent sign inside it is not read as a format again.
static void cheevos_runtime_log(const char *fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    log_info("[ACHIEVEMENTS]: %s\n", line);
}

// Worked out from the settings and the pause flag on each call and never stored, so the answer can
// change between two calls as soon as a setting does. What the running game was last adjusted to
// is kept apart, in hardcore_applied.
bool cheevos_hardcore_active(void)
{
    settings_t *settings = host_settings();
    if (!settings)
        return false;
    return settings->bools.cheevos_enable && settings->bools.cheevos_hardcore_mode_enable &&
           !cheevos_state.hardcore_paused;
}

/* ---- memory ---- */

static int cheevos_core_memory(unsigned id, uint8_t **data, size_t *size, void *ud)
{
    (void)ud;
    frontend_state_t *st = frontend_state_get_ptr();
    // Returning 0 says that the core offers no memory interface at all. A return of 1 only says
    // that it was asked: the pointer and the size are whatever the core answered, a null pointer
    // included.
    if (!st->core.vexa_get_memory_data || !st->core.vexa_get_memory_size)
        return 0;
    *data = (uint8_t *)st->core.vexa_get_memory_data(id);
    *size = st->core.vexa_get_memory_size(id);
    return 1;
}

// Builds the achievement address space from the descriptors the core declared or, with none,
// through cheevos_core_memory. The layout depends on patchdata.console_id, so the patch data must
// be parsed first. It can be called again for the same game, as the first frame and a reset do.
bool cheevos_init_memory(cheevos_state_t *state)
{
    cheevos_log = cheevos_runtime_log;
    core_system_t *sys = core_system_get();
    ach_memory_descriptor_t descriptors[ACH_MAX_MEMORY_DESCRIPTORS];
    unsigned count = 0;
    if (sys->memory_map.descriptors)
    {
        count = sys->memory_map.num_descriptors;
        // The copies go into a fixed array on the stack, so descriptors past its size are left
        // out.
        if (count > ACH_MAX_MEMORY_DESCRIPTORS)
            count = ACH_MAX_MEMORY_DESCRIPTORS;
        for (unsigned i = 0; i < count; i++)
        {
            const vexa_memory_descriptor *d = &sys->memory_map.descriptors[i];
            descriptors[i] = {d->flags,  d->ptr,        d->offset, d->start,
                              d->select, d->disconnect, d->len,    d->addrspace};
        }
    }
    return ach_memory_regions_init(&state->memory, count ? descriptors : nullptr, count,
                                   state->patchdata.console_id, cheevos_core_memory, nullptr) != 0;
}

// The runtime's window on the core's memory: puts 1 to 4 bytes together with the lowest address as
// the lowest byte. Bytes 34 12 (hex) read with num_bytes 2 give 0x1234. An unmapped address or
// another width reads as 0, which the caller cannot tell from a stored zero.
uint32_t cheevos_peek(uint32_t address, uint32_t num_bytes, void *ud)
{
    (void)ud;
    if (num_bytes < 1 || num_bytes > 4)
        return 0;
    uint64_t avail = 0;
    const uint8_t *p = ach_memory_find_avail(&cheevos_state.memory, address, &avail);
    if (!p)
        return 0;
    // A value starting in the last bytes of a region reads only what the region holds.
    uint32_t value = 0;
    // Bytes past the region stay zero in the result: a 4-byte read with avail 2 fills only the low
    // 16 bits.
    for (uint32_t i = 0; i < num_bytes && i < avail; i++)
        value |= (uint32_t)p[i] << (8 * i);
    return value;
}

static int cheevos_address_has_memory(uint32_t address, void *ud)
{
    return ach_memory_find((const ach_memory_regions_t *)ud, address) != nullptr;
}

// A descriptor holds the address when it is in its range, or, for a descriptor with a select
// mask, when the address matches its start under the mask and is within its length.
static bool descriptor_holds(const vexa_memory_descriptor *d, uint32_t address)
{
    // The lower bound is tested before the subtraction, so that the difference cannot wrap. With
    // start 0x1000 and len 0x100, address 0x10FF is held and 0x1100 is not.
    if (d->select == 0)
        return address >= d->start && address - d->start < d->len;
    // The XOR leaves the bits that differ, and only those under the mask count. With start 0x2000,
    // select 0xF000 and len 0x800, address 0x2345 differs by 0x345, which the mask drops, and
    // 0x345 is below 0x800, so it is held. Address 0x2900 also matches under the mask but lies
    // 0x900 in, past the length.
    return ((d->start ^ address) & d->select) == 0 && address - d->start < d->len;
}

// Resolves an address straight from the core's descriptors or its system RAM, not through the
// regions in cheevos_state.memory, so it does not need cheevos_init_memory to have run. On success
// avail counts the bytes from the address to the end of its block, the addressed byte included; on
// failure it is 0.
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
            // The first descriptor with memory that holds the address wins, so the core's order
            // decides between overlapping ones. A descriptor without a pointer is passed over and
            // a later one may still answer.
            if (!d->ptr || !descriptor_holds(d, address))
                continue;
            // With start 0x8000, len 0x2000 and address 0x8010, into is 0x10 and avail becomes
            // 0x1FF0. The descriptor's own offset is added to the pointer only and does not
            // shorten avail.
            size_t into = (size_t)address - d->start;
            if (avail)
                *avail = d->len - into;
            return (uint8_t *)d->ptr + d->offset + into;
        }
        // Once a core declares descriptors they are the whole map: an address outside them does
        // not fall back to system RAM.
        return nullptr;
    }
    frontend_state_t *st = frontend_state_get_ptr();
    if (!st->core.vexa_get_memory_data || !st->core.vexa_get_memory_size)
        return nullptr;
    uint8_t *ram = (uint8_t *)st->core.vexa_get_memory_data(VEXA_MEMORY_SYSTEM_RAM);
    size_t size = st->core.vexa_get_memory_size(VEXA_MEMORY_SYSTEM_RAM);
    // Without descriptors the address is a plain index into system RAM, so the last valid one is
    // size - 1.
    if (!ram || address >= size)
        return nullptr;
    if (avail)
        *avail = size - address;
    return ram + address;
}

/* ---- lookups ---- */

static cheevos_achievement_t *cheevos_find_achievement(uint32_t id)
{
    // Core achievements are searched first, so an id found in both lists resolves to the core one.
    // The result points into the patch data's own array and must not be kept across
    // cheevos_free_patchdata.
    cheevos_patchdata_t *p = &cheevos_state.patchdata;
    for (uint32_t i = 0; i < p->core_count; i++)
        if (p->core[i].id == id)
            return &p->core[i];
    for (uint32_t i = 0; i < p->unofficial_count; i++)
        if (p->unofficial[i].id == id)
            return &p->unofficial[i];
    return nullptr;
}

static cheevos_leaderboard_t *cheevos_find_leaderboard(uint32_t id)
{
    cheevos_patchdata_t *p = &cheevos_state.patchdata;
    for (uint32_t i = 0; i < p->leaderboard_count; i++)
        if (p->leaderboards[i].id == id)
            return &p->leaderboards[i];
    return nullptr;
}

// The on-screen widgets are up: the achievements show their popups, trackers and indicators there.
static bool widgets_shown(void)
{
    // Asked again at each use, since the widgets can come and go while a game runs.
    return frontend_state_get_ptr()->widgets_active;
}

static void cheevos_runtime_remove_achievement(uint32_t id)
{
    ach_runtime_t *rt = &cheevos_state.runtime;
    // Walks from the last slot down, so the slots still to visit keep their index even if a
    // deactivation changes the end of the list. A slot may carry the id with no trigger left in
    // it, hence the second test, and the walk goes on after a match so that duplicates go too.
    for (uint32_t i = rt->trigger_count; i-- > 0;)
        if (rt->triggers[i].id == id && rt->triggers[i].trigger)
            ach_runtime_deactivate_achievement(rt, i);
    // A challenge that is no longer evaluated shows no indicator.
    if (widgets_shown())
        widgets_challenge_indicator_set((int32_t)id, nullptr);
}

static void cheevos_runtime_remove_lboard(uint32_t id)
{
    ach_runtime_t *rt = &cheevos_state.runtime;
    // Same downward walk as for the achievements, and for the same reason.
    for (uint32_t i = rt->lboard_count; i-- > 0;)
        if (rt->lboards[i].id == id && rt->lboards[i].lboard)
            ach_runtime_deactivate_lboard(rt, i);
    // Nor does an attempt that stopped running keep its tracker.
    if (widgets_shown())
        widgets_leaderboard_tracker_set((int32_t)id, nullptr);
}

// Takes down every tracker and challenge indicator of the loaded game: after a reset or an unload
// no attempt and no challenge is running, and the runtime tells nothing about them.
static void cheevos_clear_widgets(cheevos_state_t *state)
{
    if (!widgets_shown())
        return;
    // The ids come from the patch data, so this has to run before cheevos_free_patchdata;
    // afterwards there would be nothing left to name the widgets by.
    const cheevos_patchdata_t *p = &state->patchdata;
    for (uint32_t i = 0; i < p->leaderboard_count; i++)
        widgets_leaderboard_tracker_set((int32_t)p->leaderboards[i].id, nullptr);
    for (uint32_t i = 0; i < p->core_count; i++)
        widgets_challenge_indicator_set((int32_t)p->core[i].id, nullptr);
    for (uint32_t i = 0; i < p->unofficial_count; i++)
        widgets_challenge_indicator_set((int32_t)p->unofficial[i].id, nullptr);
}

/* ---- activation ---- */

static void cheevos_activate_achievement_list(cheevos_state_t *state, cheevos_achievement_t *list,
                                              uint32_t count, uint8_t unofficial)
{
    // Gives each definition to the runtime. One that it rejects loses its memaddr, and a null
    // memaddr is how later passes, here and on a change of mode, know to skip an entry. A bad
    // definition therefore costs one achievement and not the whole game.
    settings_t *settings = host_settings();
    for (uint32_t i = 0; i < count; i++)
    {
        cheevos_achievement_t *a = &list[i];
        if (!a->memaddr)
            continue;
        int rc = ach_runtime_activate_achievement(&state->runtime, a->id, a->memaddr);
        if (rc != ACH_OK)
        {
            char msg[256];
            snprintf(msg, sizeof(msg), "Could not activate achievement %u \"%s\": %s", a->id,
                     a->title ? a->title : "", ach_error_str(rc));
            if (settings && settings->bools.cheevos_verbose_enable)
                cheevos_message(msg, 240);
            // The definition is logged before it is freed, as the message prints it.
            log_error("[ACHIEVEMENTS]: %s: mem %s\n", msg, a->memaddr);
            free(a->memaddr);
            a->memaddr = nullptr;
            continue;
        }
        // Bit 1 means still locked in softcore, bit 2 still locked in hardcore, and 4 marks an
        // unofficial one. A core achievement starts at 3 and an unofficial one at 7;
        // cheevos_unlocked_callback and the award clear the low bits later.
        a->active = (uint8_t)(3 | unofficial);
    }
}

static void cheevos_activate_leaderboards(cheevos_state_t *state)
{
    // Leaderboards have no flags of their own: a non-null mem is all that says one may run.
    // Callers decide whether leaderboards are wanted at all, since nothing here looks at the mode.
    settings_t *settings = host_settings();
    cheevos_patchdata_t *p = &state->patchdata;
    for (uint32_t i = 0; i < p->leaderboard_count; i++)
    {
        cheevos_leaderboard_t *lb = &p->leaderboards[i];
        if (!lb->mem)
            continue;
        int rc = ach_runtime_activate_lboard(&state->runtime, lb->id, lb->mem);
        if (rc != ACH_OK)
        {
            char msg[256];
            snprintf(msg, sizeof(msg), "Could not activate leaderboard %u \"%s\": %s", lb->id,
                     lb->title ? lb->title : "", ach_error_str(rc));
            if (settings && settings->bools.cheevos_verbose_enable)
                cheevos_message(msg, 240);
            log_error("[ACHIEVEMENTS]: %s mem: %s\n", msg, lb->mem);
            free(lb->mem);
            lb->mem = nullptr;
        }
    }
}

static void cheevos_deactivate_leaderboards(cheevos_state_t *state)
{
    // Only the runtime's side is taken down. The definitions stay in the patch data, so that
    // cheevos_activate_leaderboards can start them again without a new download.
    cheevos_patchdata_t *p = &state->patchdata;
    for (uint32_t i = 0; i < p->leaderboard_count; i++)
        if (p->leaderboards[i].mem)
            cheevos_runtime_remove_lboard(p->leaderboards[i].id);
}

// Turns the service's answer into a running game: parse, map the memory, activate, check the
// addresses, and only then set loaded, which cheevos_do_frame waits for. Returns -1 when the
// answer cannot be used or the core exposes no memory. Returns 0 on success, and also for a game
// with nothing to run, in which case loaded is not set here.
int cheevos_activate_patchdata(cheevos_state_t *state, const char *response)
{
    settings_t *settings = host_settings();
    bool verbose = settings && settings->bools.cheevos_verbose_enable;
    cheevos_free_patchdata(&state->patchdata);
    if (cheevos_json_parse_patchdata(response, &state->patchdata) != 0)
    {
        char error[224];
        char msg[300];
        // The service's own error text is preferred when the answer has one. At most 223
        // characters of it follow a 35-character prefix, which fits in msg.
        if (cheevos_json_get_value(response, CHEEVOS_JSON_KEY_ERROR, error, sizeof(error)) == 0)
            snprintf(msg, sizeof(msg), "Error retrieving achievement data: %s", error);
        else
            snprintf(msg, sizeof(msg), "Error retrieving achievement data");
        cheevos_message(msg, 300, 2);
        log_error("[ACHIEVEMENTS]: %s\n", msg);
        return -1;
    }
    cheevos_patchdata_t *p = &state->patchdata;
    bool has_rp = p->richpresence_script && *p->richpresence_script;
    // A game known to the service but without any content is not an error: the patch data is
    // dropped and no memory is mapped for it.
    if (!p->core_count && !p->unofficial_count && !p->leaderboard_count && !has_rp)
    {
        cheevos_free_patchdata(p);
        return 0;
    }
    // Comes after the parse because the mapping needs the console id from the patch data.
    if (!cheevos_init_memory(state))
    {
        if (state->memory.total_size == 0)
        {
            log_error("[ACHIEVEMENTS]: No memory exposed by core.\n");
            state->core_supports_achievements = false;
            if (verbose)
                cheevos_message("Cannot activate achievements using this core", 240, 2);
            cheevos_free_patchdata(p);
            std::memset(&state->memory, 0, sizeof(state->memory));
            return -1;
        }
        // Regions declared without memory yet: the first frame registers again.
        state->memory.count = 0;
    }
    // Unofficial achievements are parsed either way but run only when the setting asks for them.
    // They carry the 4 that later keeps their award from being sent.
    cheevos_activate_achievement_list(state, p->core, p->core_count, 0);
    if (settings && settings->bools.cheevos_test_unofficial)
        cheevos_activate_achievement_list(state, p->unofficial, p->unofficial_count, 4);
    if (cheevos_hardcore_active() && state->leaderboards_enabled)
        cheevos_activate_leaderboards(state);
    if (has_rp)
    {
        // A script that fails to activate is only reported: the achievements go on, and
        // cheevos_ping falls back to the game's title.
        int rc = ach_runtime_activate_richpresence(&state->runtime, p->richpresence_script);
        if (rc != ACH_OK)
        {
            char msg[256];
            snprintf(msg, sizeof(msg), "Could not activate rich presence: %s", ach_error_str(rc));
            if (verbose)
                cheevos_message(msg, 240);
            log_error("[ACHIEVEMENTS]: %s\n", msg);
        }
    }
    // Skipped while no region is registered, because every address would then look invalid and the
    // definitions would be disabled. cheevos_do_frame makes the same check once the memory is
    // there.
    if (state->memory.count)
        ach_runtime_invalidate_addresses(&state->runtime, cheevos_address_has_memory,
                                         &state->memory);
    state->loaded = true;
    state->frames = 0;
    // The clock counts microseconds, so the first ping is due 30 seconds after loading.
    state->next_ping = cpu_features_get_time_usec() + 30 * 1000000LL;
    return 0;
}

// Records that the player already holds an achievement. The pointer argument carries a number, not
// an address: 1 for softcore, 2 for hardcore. An id that is not in the patch data is ignored.
void cheevos_unlocked_callback(uint32_t id, void *mode_ptr)
{
    unsigned mode = (unsigned)(uintptr_t)mode_ptr;
    cheevos_achievement_t *a = cheevos_find_achievement(id);
    if (!a)
        return;
    a->active &= (uint8_t)~mode;
    bool hardcore = cheevos_hardcore_active();
    // The achievement stops running only when it is unlocked in the mode in force. In hardcore, a
    // softcore unlock turns active from 3 into 2 and leaves it running, since the hardcore unlock
    // can still be earned.
    if ((mode == 2 && hardcore) || (mode == 1 && !hardcore))
    {
        cheevos_runtime_remove_achievement(id);
        log_info("[ACHIEVEMENTS]: Achievement %u deactivated: %s\n", id, a->title ? a->title : "");
    }
}

/* ---- events ---- */

static void cheevos_award_achievement(cheevos_achievement_t *a)
{
    log_info("[ACHIEVEMENTS]: Awarding achievement %u: %s (%s)\n", a->id, a->title, a->description);
    // Removed before anything else, so that it is awarded once.
    cheevos_runtime_remove_achievement(a->id);
    // Read once, so that the flags cleared below and the unlock sent to the service speak of the
    // same mode.
    bool hardcore = cheevos_hardcore_active();
    a->active &= (uint8_t)~1u;
    // A hardcore award clears both bits, 3 to 0. A softcore award leaves 2, which is the value
    // cheevos_activate_achievements looks for to run it again when hardcore comes into force.
    if (hardcore)
        a->active &= (uint8_t)~2u;
    a->unlock_time = cpu_features_get_time_usec();
    if (widgets_shown())
        widgets_achievement_push(a->title, a->badge);
    else
    {
        char msg[256];
        snprintf(msg, sizeof(msg), "Achievement Unlocked: %s", a->title);
        cheevos_message(msg, 120);
        cheevos_message(a->description, 180);
    }
    if (a->active & 4)
        return; // unofficial: announced, never sent
    settings_t *settings = host_settings();
    cheevos_http_request_t req;
    // A nonzero result means that no request was built. The unlock is then logged and not sent,
    // though the player has already seen it announced.
    if (ach_url_award_achievement(&req, cheevos_request_base(),
                                  settings ? settings->arrays.cheevos_username : "",
                                  cheevos_state.token, a->id, hardcore, cheevos_state.hash) != 0)
    {
        log_error("[ACHIEVEMENTS]: Buffer too small to create URL\n");
        return;
    }
    cheevos_send_request(&req, CHEEVOS_REQUEST_AWARD, a->id);
}

static void cheevos_format(char *out, int size, const cheevos_leaderboard_t *lb, int32_t value)
{
    ach_format_value(out, size, value, lb->format);
}

// The tracker of a running leaderboard attempt shows its value in the leaderboard's format.
static void cheevos_lboard_track(cheevos_leaderboard_t *lb, int32_t value)
{
    // The trackers have their own switch, so an attempt can run and be submitted without showing
    // its value.
    if (!widgets_shown() || !cheevos_state.leaderboard_trackers)
        return;
    char text[32];
    cheevos_format(text, sizeof(text), lb, value);
    widgets_leaderboard_tracker_set((int32_t)lb->id, text);
}

static void cheevos_lboard_started(cheevos_leaderboard_t *lb, int32_t value)
{
    log_info("[ACHIEVEMENTS]: Leaderboard %u started: %s\n", lb->id, lb->title);
    cheevos_lboard_track(lb, value);
    // Only the message depends on the notifications setting; the tracker has been dealt with
    // above.
    if (!cheevos_state.leaderboard_notifications)
        return;
    char msg[256];
    if (lb->description && *lb->description)
        snprintf(msg, sizeof(msg), "Leaderboard attempt started: %s - %s", lb->title,
                 lb->description);
    else
        snprintf(msg, sizeof(msg), "Leaderboard attempt started: %s", lb->title);
    cheevos_message(msg, 120);
}

static void cheevos_lboard_canceled(cheevos_leaderboard_t *lb)
{
    log_info("[ACHIEVEMENTS]: Leaderboard %u canceled: %s\n", lb->id, lb->title);
    // Taken down before the notifications test, because otherwise a player who turned messages off
    // would keep the tracker of a failed attempt.
    if (widgets_shown())
        widgets_leaderboard_tracker_set((int32_t)lb->id, nullptr);
    if (!cheevos_state.leaderboard_notifications)
        return;
    char msg[256];
    snprintf(msg, sizeof(msg), "Leaderboard attempt failed: %s", lb->title);
    cheevos_message(msg, 120);
}

static void cheevos_lboard_submit(cheevos_leaderboard_t *lb, int32_t value)
{
    char formatted[16];
    // The formatted text is for the log and the message only; the request below carries the raw
    // value.
    cheevos_format(formatted, sizeof(formatted), lb, value);
    log_info("[ACHIEVEMENTS]: Submitting %s for leaderboard %u\n", formatted, lb->id);
    char msg[256];
    snprintf(msg, sizeof(msg), "Submitted %s for %s", formatted, lb->title);
    cheevos_message(msg, 120);
    if (widgets_shown())
        widgets_leaderboard_tracker_set((int32_t)lb->id, nullptr);
    settings_t *settings = host_settings();
    cheevos_http_request_t req;
    if (ach_url_submit_lboard(&req, cheevos_request_base(),
                              settings ? settings->arrays.cheevos_username : "",
                              cheevos_state.token, lb->id, value) != 0)
    {
        log_error("[ACHIEVEMENTS]: Buffer too small to create URL\n");
        return;
    }
    cheevos_send_request(&req, CHEEVOS_REQUEST_LEADERBOARD, lb->id);
}

// Receives what ach_runtime_do_frame reports and finds the entry by its id in the patch data. An
// event whose id is not found there is dropped.
void cheevos_handle_event(const ach_runtime_event_t *event, void *ud)
{
    (void)ud;
    switch (event->type)
    {
        case ACH_RUNTIME_EVENT_ACHIEVEMENT_TRIGGERED:
            if (cheevos_achievement_t *a = cheevos_find_achievement(event->id))
                cheevos_award_achievement(a);
            break;
        case ACH_RUNTIME_EVENT_ACHIEVEMENT_DISABLED:
            if (cheevos_achievement_t *a = cheevos_find_achievement(event->id))
            {
                // The value of this event is the bad address, logged in hex. Clearing memaddr
                // afterwards keeps a later change of mode from activating the definition again.
                log_error("[ACHIEVEMENTS]: Achievement %u disabled (invalid address %06X): %s\n",
                          a->id, (unsigned)event->value, a->title);
                free(a->memaddr);
                a->memaddr = nullptr;
            }
            break;
        case ACH_RUNTIME_EVENT_LBOARD_STARTED:
            if (cheevos_leaderboard_t *lb = cheevos_find_leaderboard(event->id))
                cheevos_lboard_started(lb, event->value);
            break;
        case ACH_RUNTIME_EVENT_LBOARD_CANCELED:
            if (cheevos_leaderboard_t *lb = cheevos_find_leaderboard(event->id))
                cheevos_lboard_canceled(lb);
            break;
        case ACH_RUNTIME_EVENT_LBOARD_TRIGGERED:
            if (cheevos_leaderboard_t *lb = cheevos_find_leaderboard(event->id))
                cheevos_lboard_submit(lb, event->value);
            break;
        case ACH_RUNTIME_EVENT_LBOARD_DISABLED:
            if (cheevos_leaderboard_t *lb = cheevos_find_leaderboard(event->id))
            {
                // As with the achievements, a null mem keeps cheevos_activate_leaderboards from
                // starting this one again.
                log_error("[ACHIEVEMENTS]: Leaderboard %u disabled (invalid address %06X): %s\n",
                          lb->id, (unsigned)event->value, lb->title);
                free(lb->mem);
                lb->mem = nullptr;
            }
            break;
        case ACH_RUNTIME_EVENT_ACHIEVEMENT_PRIMED:
        {
            settings_t *settings = host_settings();
            cheevos_achievement_t *a = cheevos_find_achievement(event->id);
            if (a && widgets_shown() && settings && settings->bools.cheevos_challenge_indicators)
                widgets_challenge_indicator_set((int32_t)a->id, a->badge);
            break;
        }
        case ACH_RUNTIME_EVENT_ACHIEVEMENT_UNPRIMED:
            // Unlike the primed case this does not ask the setting, so an indicator shown before
            // the setting was turned off still goes away.
            if (widgets_shown() && cheevos_find_achievement(event->id))
                widgets_challenge_indicator_set((int32_t)event->id, nullptr);
            break;
        case ACH_RUNTIME_EVENT_LBOARD_UPDATED:
            if (cheevos_leaderboard_t *lb = cheevos_find_leaderboard(event->id))
                cheevos_lboard_track(lb, event->value);
            break;
        default:
            break;
    }
}

/* ---- per frame ---- */

// The periodic ping tells the service what the player is doing. Its rich presence text is
// evaluated here, on the main thread, and handed to the request.
static void cheevos_ping(void)
{
    settings_t *settings = host_settings();
    bool richpresence = settings && settings->bools.cheevos_richpresence_enable;
    char text[256] = "";
    if (richpresence)
    {
        // Without a script, or when the script gives no text, the title stands in, as in "Playing
        // " followed by the game's name. With rich presence off, the text stays empty.
        if (cheevos_state.runtime.richpresence)
            ach_runtime_get_richpresence(&cheevos_state.runtime, text, sizeof(text), cheevos_peek,
                                         nullptr);
        if (!text[0])
            snprintf(text, sizeof(text), "Playing %s",
                     cheevos_state.patchdata.title ? cheevos_state.patchdata.title : "");
    }
    // Set before the early return and before the request, so a ping that cannot be sent waits a
    // whole interval and is not tried again on the next frame. The interval is 120 seconds with
    // rich presence and 240 without.
    cheevos_state.next_ping = cpu_features_get_time_usec() + (richpresence ? 120 : 240) * 1000000LL;
    if (!cheevos_request_base()[0] || !cheevos_state.token[0])
        return;
    cheevos_http_request_t req;
    if (ach_url_ping(&req, cheevos_request_base(),
                     settings ? settings->arrays.cheevos_username : "", cheevos_state.token,
                     cheevos_state.patchdata.game_id, text) != 0)
    {
        log_error("[ACHIEVEMENTS]: buffer too small to create URL\n");
        return;
    }
    cheevos_send_request(&req, CHEEVOS_REQUEST_PING, cheevos_state.patchdata.game_id);
}

void cheevos_do_frame(void)
{
    // Taken before the test of loaded, so that the mailbox is served when no game is running too.
    cheevos_load_mailbox_take();
    // The exchange reads and clears the command in one step, so it runs once. There is a single
    // slot: of two commands queued between frames only the later one is carried out.
    int pending = cheevos_state.pending_command.exchange(CHEEVOS_PENDING_NONE);
    if (pending == CHEEVOS_PENDING_REWIND_INIT)
        cheevos_commands().rewind_init();
    else if (pending == CHEEVOS_PENDING_REWIND_DEINIT)
        cheevos_commands().rewind_deinit();
    if (!cheevos_state.loaded)
        return;
    // A count of 0 is the mark cheevos_activate_patchdata leaves when the regions had no memory
    // yet. This is the second and last try: if it fails, the game's achievements are unloaded.
    if (cheevos_state.memory.count == 0)
    {
        if (!cheevos_init_memory(&cheevos_state))
        {
            settings_t *settings = host_settings();
            cheevos_state.core_supports_achievements = false;
            log_error("[ACHIEVEMENTS]: No memory exposed by core\n");
            if (settings && settings->bools.cheevos_verbose_enable)
                cheevos_message("Cannot activate achievements using this core", 240, 2);
            // The unload also destroys the runtime and starts it afresh, so nothing below may go
            // on with this frame.
            cheevos_unload();
            return;
        }
        // Makes up for the address check that was skipped at activation.
        ach_runtime_invalidate_addresses(&cheevos_state.runtime, cheevos_address_has_memory,
                                         &cheevos_state.memory);
    }
    // cheevos_peek reads through cheevos_state.memory, so the regions must be registered before
    // this call.
    ach_runtime_do_frame(&cheevos_state.runtime, cheevos_handle_event, nullptr, cheevos_peek,
                         nullptr);
    cheevos_state.frames++;
    // Pings follow the clock and not the frame count, so fast-forward or a pause does not change
    // their interval.
    if (cpu_features_get_time_usec() >= cheevos_state.next_ping)
        cheevos_ping();
}

void cheevos_reset_game(bool widgets_ready)
{
    (void)widgets_ready;
    // The definitions stay active and only their progress is cleared. The patch data is kept too,
    // which cheevos_clear_widgets relies on.
    cheevos_state.frames = 0;
    ach_runtime_reset(&cheevos_state.runtime);
    cheevos_clear_widgets(&cheevos_state);
    // The core may have moved its memory.
    if (cheevos_state.memory.total_size)
        cheevos_init_memory(&cheevos_state);
}

void cheevos_unload(void)
{
    // The load is stopped before anything is torn down, so that it does not work on state that is
    // being freed.
    cheevos_load_cancel_and_wait();
    std::memset(&cheevos_state.memory, 0, sizeof(cheevos_state.memory));
    // Must come before the patch data is freed below, as the widgets are found by its ids.
    cheevos_clear_widgets(&cheevos_state);
    cheevos_menu_free_badges();
    std::free(cheevos_state.menu_items);
    cheevos_state.menu_items = nullptr;
    cheevos_state.menu_count = 0;
    cheevos_state.menu_capacity = 0;
    cheevos_free_patchdata(&cheevos_state.patchdata);
    cheevos_state.loaded = false;
    cheevos_state.frames = 0;
    // The pause ends with the game. It is cleared before the mode is read on the next line, so
    // hardcore_applied starts from what the settings alone ask for.
    cheevos_state.hardcore_paused = false;
    cheevos_state.hardcore_applied = cheevos_hardcore_active();
    // A rewind command queued for this game is dropped and not carried into the next one.
    cheevos_state.pending_command = CHEEVOS_PENDING_NONE;
    // Destroy releases what the runtime holds and init makes it usable again, so the next
    // activation finds an empty runtime.
    ach_runtime_destroy(&cheevos_state.runtime);
    ach_runtime_init(&cheevos_state.runtime);
    settings_t *settings = host_settings();
    // The session's token outlives the game only while the settings hold a token as well;
    // otherwise the next game needs a new login.
    if (!settings || !settings->arrays.cheevos_token[0])
        cheevos_state.token[0] = 0;
}

/* ---- hardcore mode and leaderboards ---- */

static void cheevos_activate_achievements(cheevos_state_t *state, cheevos_achievement_t *list,
                                          uint32_t count)
{
    // An achievement at 3 runs in both modes and one at 0 in neither, so both are left alone. An
    // unofficial one at 6 counts like a 2, because the mask drops its 4.
    bool hardcore = cheevos_hardcore_active();
    for (uint32_t i = 0; i < count; i++)
    {
        cheevos_achievement_t *a = &list[i];
        // Only what is unlocked in softcore but still locked in hardcore changes with the mode.
        if (!a->memaddr || (a->active & 3) != 2)
            continue;
        if (hardcore)
        {
            if (ach_runtime_activate_achievement(&state->runtime, a->id, a->memaddr) == ACH_OK)
                log_info("[ACHIEVEMENTS]: Achievement %u activated: %s\n", a->id, a->title);
        }
        else
        {
            cheevos_runtime_remove_achievement(a->id);
            log_info("[ACHIEVEMENTS]: Achievement %u deactivated: %s\n", a->id, a->title);
        }
    }
}

// Hardcore mode has just stopped being in force: its leaderboards stop and rewind may start again.
static void cheevos_hardcore_left(cheevos_state_t *state)
{
    settings_t *settings = host_settings();
    if (state->loaded)
        cheevos_deactivate_leaderboards(state);
    // Queued for the next cheevos_do_frame and not run here, so rewind is not started in the
    // middle of a change of mode.
    if (settings && settings->bools.rewind_enable)
        state->pending_command = CHEEVOS_PENDING_REWIND_INIT;
}

// Hardcore mode has just come into force: false when a disallowed setting or a cheat in force
// paused it again at once. Otherwise the game restarts with its leaderboards and rewind stops.
static bool cheevos_hardcore_entered(cheevos_state_t *state)
{
    settings_t *settings = host_settings();
    // When it finds a disallowed setting, the check itself calls cheevos_toggle_hardcore, which
    // pauses and applies the softcore state. The false returned here tells the caller that this
    // work is done.
    if (cheevos_check_disallowed_settings())
        return false;
    // A cheat in force pauses hardcore again at once (with the cheat manager's message).
    cheat_manager_apply_cheats();
    if (state->hardcore_paused)
        return false;
    log_info("[ACHIEVEMENTS]: Hardcore resumed\n");
    if (state->loaded)
    {
        cheevos_message("Achievements Hardcore Mode Enabled, save state & rewind were disabled.",
                        180);
        // cheevos_hardcore_left does not touch leaderboards_enabled, so a plain pause and resume
        // brings the same leaderboards back.
        if (state->leaderboards_enabled)
            cheevos_activate_leaderboards(state);
        cheevos_commands().reset();
    }
    if (settings && settings->bools.rewind_enable)
        state->pending_command = CHEEVOS_PENDING_REWIND_DEINIT;
    return true;
}

// The achievements that change with the mode follow the mode now in force.
static void cheevos_hardcore_apply(cheevos_state_t *state)
{
    settings_t *settings = host_settings();
    // Recorded even with no game loaded, since cheevos_follow_hardcore_setting compares against it
    // to notice that the settings changed the mode.
    state->hardcore_applied = cheevos_hardcore_active();
    if (state->loaded)
    {
        cheevos_activate_achievements(state, state->patchdata.core, state->patchdata.core_count);
        if (settings && settings->bools.cheevos_test_unofficial)
            cheevos_activate_achievements(state, state->patchdata.unofficial,
                                          state->patchdata.unofficial_count);
    }
}

// Flips the pause and not the setting. The flag changes first, because the steps that follow ask
// cheevos_hardcore_active and must see the new mode.
void cheevos_toggle_hardcore(cheevos_state_t *state)
{
    if (!state)
        return;
    if (!state->hardcore_paused)
    {
        state->hardcore_paused = true;
        log_info("[ACHIEVEMENTS]: Hardcore paused\n");
        cheevos_hardcore_left(state);
    }
    else
    {
        state->hardcore_paused = false;
        // On false, a nested call has already paused hardcore and applied it, so applying it here
        // would only repeat that.
        if (!cheevos_hardcore_entered(state))
            return;
    }
    cheevos_hardcore_apply(state);
}

// To be called after the settings change. A setting that asks for hardcore lifts a pause;
// otherwise the mode in force is compared with the one last applied. Switching the setting off
// while paused changes nothing, as both are already false.
void cheevos_follow_hardcore_setting(void)
{
    settings_t *settings = host_settings();
    cheevos_state_t *state = &cheevos_state;
    bool wanted =
        settings && settings->bools.cheevos_enable && settings->bools.cheevos_hardcore_mode_enable;
    bool active = cheevos_hardcore_active();
    if (wanted && state->hardcore_paused)
        cheevos_toggle_hardcore(state);
    else if (active != state->hardcore_applied)
    {
        // The setting itself switched hardcore mode on or off: the running game follows it as it
        // follows a pause or a resume.
        log_info("[ACHIEVEMENTS]: Hardcore %s by the settings\n", active ? "enabled" : "disabled");
        // Entering can be refused and is then not applied, while leaving always succeeds: the
        // comma expression runs cheevos_hardcore_left and yields true.
        if (active ? cheevos_hardcore_entered(state) : (cheevos_hardcore_left(state), true))
            cheevos_hardcore_apply(state);
    }
    // Runs last, because whether leaderboards are enabled depends on the mode just settled.
    cheevos_apply_leaderboard_setting();
}

void cheevos_pause_hardcore(void)
{
    settings_t *settings = host_settings();
    // The toggle works both ways, so this test is what makes the call a pause only: with hardcore
    // already paused or off, nothing happens.
    if (cheevos_hardcore_active() && settings && settings->bools.cheevos_hardcore_mode_enable)
        cheevos_toggle_hardcore(&cheevos_state);
}

// Compares the core's current options with the rules for that core and pauses hardcore at the
// first one that breaks them. Returns true only when it did so; false also covers hardcore not
// being active, a core without rules and a core without options.
bool cheevos_check_disallowed_settings(void)
{
    if (!cheevos_hardcore_active())
        return false;
    const char *name = core_system_get()->info.library_name;
    const ach_disallowed_setting_t *rules = ach_lookup_disallowed_settings(name);
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!rules || !opts)
        return false;
    for (size_t i = 0; i < opts->count; i++)
    {
        const core_option_t *o = &opts->options[i];
        // An option without a key or values, or whose index lies past its values, has no current
        // value to judge.
        if (!o->key || !o->values || o->index >= o->values->size)
            continue;
        const char *value = o->values->elems[o->index].data;
        if (ach_setting_matches(rules, o->key, value))
            continue;
        char msg[256];
        snprintf(msg, sizeof(msg), "Hardcore paused. Setting not allowed: %s=%s", o->key, value);
        log_info("[ACHIEVEMENTS]: %s\n", msg);
        // Hardcore is known to be active here, so the flag is not set and the toggle can only
        // pause.
        cheevos_toggle_hardcore(&cheevos_state);
        cheevos_message(msg, 240, 2);
        return true;
    }
    return false;
}

// A core option whose value in force changes may be one that hardcore mode disallows.
static void cheevos_core_option_changed(void)
{
    cheevos_check_disallowed_settings();
}

// Turns the text setting into three flags. Any text other than the three known ones turns
// leaderboards off, and so does having no settings. With "trackers", the trackers flag is set in
// either mode, but the leaderboards are enabled only in hardcore.
void cheevos_apply_leaderboard_setting(void)
{
    settings_t *settings = host_settings();
    const char *mode = settings ? settings->arrays.cheevos_leaderboards_enable : "";
    bool old_enabled = cheevos_state.leaderboards_enabled;
    bool hardcore = cheevos_hardcore_active();
    bool on = true;
    cheevos_state.leaderboard_notifications = cheevos_state.leaderboard_trackers = false;
    if (std::strcmp(mode, "true") == 0)
        cheevos_state.leaderboard_notifications = cheevos_state.leaderboard_trackers = true;
    else if (std::strcmp(mode, "trackers") == 0)
        cheevos_state.leaderboard_trackers = true;
    else if (std::strcmp(mode, "notifications") == 0)
        cheevos_state.leaderboard_notifications = true;
    else
        on = false;
    cheevos_state.leaderboards_enabled = on && hardcore;
    // The runtime is touched only when the enabled state really changes. Going from "true" to
    // "trackers" in hardcore thus silences the messages without ending a running attempt.
    if (cheevos_state.loaded && old_enabled != cheevos_state.leaderboards_enabled)
    {
        if (cheevos_state.leaderboards_enabled)
            cheevos_activate_leaderboards(&cheevos_state);
        else
            cheevos_deactivate_leaderboards(&cheevos_state);
    }
}

/* ---- progress in save states ---- */

size_t cheevos_progress_size(void)
{
    if (!cheevos_state.loaded)
        return 0;
    int n = ach_runtime_progress_size(&cheevos_state.runtime);
    // A negative result from the runtime counts as no progress, so that it does not become a huge
    // size.
    return n > 0 ? (size_t)n : 0;
}

bool cheevos_progress_serialize(uint8_t *buffer, size_t size)
{
    // The runtime is not told the buffer's size, so the comparison here is what keeps it from
    // writing past the end. With no game loaded need is 0 and nothing is written.
    size_t need = cheevos_progress_size();
    return need && size >= need &&
           ach_runtime_progress_serialize(&cheevos_state.runtime, buffer) == ACH_OK;
}

bool cheevos_progress_deserialize(const uint8_t *data, size_t size)
{
    // A state that carries progress may be loaded with no game active; the block is then ignored
    // and this is not a failure.
    if (!cheevos_state.loaded)
        return true;
    if (ach_runtime_progress_deserialize(&cheevos_state.runtime, data, size) == ACH_OK)
        return true;
    // Progress that could not be restored is cleared altogether, so that no attempt goes on from
    // values that do not belong to the loaded state.
    ach_runtime_reset(&cheevos_state.runtime);
    cheevos_clear_widgets(&cheevos_state);
    return false;
}

void cheevos_progress_reset(void)
{
    if (cheevos_state.loaded)
    {
        ach_runtime_reset(&cheevos_state.runtime);
        cheevos_clear_widgets(&cheevos_state);
    }
}

// The save states carry the achievements' progress, and hardcore mode forbids loading them.
static const savestate_achievement_hooks state_hooks = {
    cheevos_hardcore_active, cheevos_progress_size, cheevos_progress_serialize,
    cheevos_progress_deserialize, cheevos_progress_reset};
// Fills every empty slot of the hooks, so that callers can run a command without testing it first.
static void no_command(void) {}
static cheevos_command_hooks command_hooks = {no_command, no_command, no_command};

// Copies the hooks, so the caller's structure need not live on. Null clears all three, and a
// single null member becomes no_command while the others are kept.
void cheevos_set_command_hooks(const cheevos_command_hooks *hooks)
{
    cheevos_command_hooks h = hooks ? *hooks : cheevos_command_hooks{};
    command_hooks = {h.reset ? h.reset : no_command, h.rewind_init ? h.rewind_init : no_command,
                     h.rewind_deinit ? h.rewind_deinit : no_command};
}

const cheevos_command_hooks &cheevos_commands(void)
{
    return command_hooks;
}

void cheevos_install(void)
{
    core_options_set_value_changed_hook(cheevos_core_option_changed);
    // Only the address is handed over, which is why state_hooks is static.
    savestate_set_achievement_hooks(&state_hooks);
}
