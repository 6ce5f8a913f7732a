// What a session takes from the running frontend when it starts: the core's serialisation quirks,
// its identity and entry points, the content's CRC, the passwords and the configured port devices.
#include "5_host/netplay/netplay_private.h"

#include <cstdio>
#include <cstring>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "3_core/core_impl.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"

namespace
{

// Both buffers have static storage because netplay_session_prepare hands out pointers to them,
// which have to stay valid after it returns.
char password[NETPLAY_PASS_LEN + 1];
char spectate_password[NETPLAY_PASS_LEN + 1];

// Looked up on each call and not cached, so the callbacks below use whatever core the frontend
// state holds at that moment.
core_entry_points &core(void)
{
    return frontend_state_get_ptr()->core;
}

// A core without the entry point gives false, the same result as a failed call.
bool core_serialize(void *data, size_t size)
{
    return core().vexa_serialize && core().vexa_serialize(data, size);
}

bool core_unserialize(const void *data, size_t size)
{
    return core().vexa_unserialize && core().vexa_unserialize(data, size);
}

void core_run_frame(void)
{
    if (core().vexa_run)
        core().vexa_run();
}

void core_reset(void)
{
    if (core().vexa_reset)
        core().vexa_reset();
}

void *core_save_ram(size_t *size)
{
    *size = 0;
    if (!core().vexa_get_memory_data || !core().vexa_get_memory_size)
        return nullptr;
    void *data = core().vexa_get_memory_data(VEXA_MEMORY_SAVE_RAM);
    if (!data)
        return nullptr;
    *size = core().vexa_get_memory_size(VEXA_MEMORY_SAVE_RAM);
    // A size of zero counts as no save RAM, so a non-null result comes with a non-zero size and
    // every null result with *size at 0.
    return *size ? data : nullptr;
}

void core_set_port_device(unsigned port, unsigned type)
{
    if (core().vexa_set_controller_port_device)
        core().vexa_set_controller_port_device(port, type);
}

void frontend_fast_forward(bool on)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Both flags are set before the driver call, which takes no argument to tell it the new mode.
    st->input_nonblock = on;
    st->fastmotion = on;
    driver_set_nonblock_state();
}

// No prompt is shown: the configured password answers the host's request for one. A client that
// has only the spectate password set (to watch a room that asks for it) answers with that one.
bool answer_with_setting(netplay_t *netplay, netplay_connection *conn)
{
    return netplay_handshake_password(netplay, conn, *password ? password : spectate_password);
}

} // namespace

uint64_t netplay_quirks_from_core(uint64_t core_quirks)
{
    uint64_t quirks = 0;
    // Bits above 0x7F also rule out states, so 0x80 gives NETPLAY_QUIRK_NO_STATES. The cast makes
    // the inverted mask 64 bits wide; without it, bits 32 and up would be missed. Bit 0x04 sets no
    // quirk, and several can combine: 0x12 gives NO_TRANSFER and LATE_INIT.
    if (core_quirks & (0x01u | 0x08u | ~(uint64_t)0x7F))
        quirks |= NETPLAY_QUIRK_NO_STATES;
    if (core_quirks & 0x10u)
        quirks |= NETPLAY_QUIRK_NO_TRANSFER;
    if (core_quirks & 0x02u)
        quirks |= NETPLAY_QUIRK_LATE_INIT;
    if (core_quirks & 0x20u)
        quirks |= NETPLAY_QUIRK_ENDIAN;
    if (core_quirks & 0x40u)
        quirks |= NETPLAY_QUIRK_PLATFORM;
    return quirks;
}

void netplay_session_prepare(const settings_t *settings)
{
    netplay_local_info *info = netplay_local_info_get();
    const vexa_system_info &sys = core_system_get()->info;
    info->content_crc = content_get_crc();
    // A null name becomes an empty string, since "%s" must not be given a null pointer. Longer
    // names are cut to the field and stay terminated.
    std::snprintf(info->core_name, sizeof(info->core_name), "%s",
                  sys.library_name ? sys.library_name : "");
    std::snprintf(info->core_version, sizeof(info->core_version), "%s",
                  sys.library_version ? sys.library_version : "");
    // These are copies, so a password changed in the settings takes effect here only at the next
    // call.
    std::snprintf(password, sizeof(password), "%s", settings->paths.netplay_password);
    std::snprintf(spectate_password, sizeof(spectate_password), "%s",
                  settings->paths.netplay_spectate_password);
    info->password = password;
    info->spectate_password = spectate_password;
    info->start_as_spectator = settings->bools.netplay_start_as_spectator;
    info->serialize = core_serialize;
    info->unserialize = core_unserialize;
    info->run_core = core_run_frame;
    info->reset_core = core_reset;
    info->save_ram = core_save_ram;
    info->set_port_device = core_set_port_device;
    info->ask_password = answer_with_setting;
    info->set_fast_forward = frontend_fast_forward;
}

void netplay_take_device_types(netplay_t *netplay, const settings_t *settings)
{
    for (unsigned d = 0; d < NETPLAY_MAX_DEVICES; d++)
    {
        // The settings are indexed only below CONFIG_MAX_USERS; any devices beyond that get
        // VEXA_DEVICE_NONE.
        uint32_t type =
            d < CONFIG_MAX_USERS ? settings->uints.input_vantric_device[d] : VEXA_DEVICE_NONE;
        netplay->device_types[d] = type;
        // The full type is stored, but comparisons use only the bits in VEXA_DEVICE_MASK. The
        // keyboard flag is set here and never cleared.
        if ((type & VEXA_DEVICE_MASK) == VEXA_DEVICE_KEYBOARD)
            netplay->has_keyboard = true;
        // An unsupported device is only warned about, and its type stays in device_types. The
        // message counts devices from 1.
        if ((type & VEXA_DEVICE_MASK) != VEXA_DEVICE_NONE && netplay_device_words(type) == 0)
            log_warn("Netplay does not support input device %u\n", d + 1);
    }
}
