// What the command line fixed: the settings it overrides, which loading the configuration keeps.
#include "1_base/services/cli_overrides.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"

// Indexed directly by cli_override_id, whose last value, CLI_OVERRIDE_LOG_TO_FILE, is 15. An id
// added after it needs a larger array and new upper bounds in the functions below.
static bool cli_overrides[16];
// One bit per port, 0 to 15: ports 0 and 3 together give 0x9.
static unsigned cli_device_bits;

// The configuration layer keeps its own copy of the overrides it needs when it writes the file.
static int cli_config_id(unsigned id)
{
    switch (id)
    {
        case CLI_OVERRIDE_VERBOSITY:
            return CONFIG_CLI_VERBOSITY;
        case CLI_OVERRIDE_NETPLAY_IP_PORT:
            return CONFIG_CLI_NETPLAY_IP_PORT;
        case CLI_OVERRIDE_NETPLAY_STATELESS_MODE:
            return CONFIG_CLI_NETPLAY_STATELESS_MODE;
        case CLI_OVERRIDE_NETPLAY_CHECK_FRAMES:
            return CONFIG_CLI_NETPLAY_CHECK_FRAMES;
        case CLI_OVERRIDE_LOG_TO_FILE:
            return CONFIG_CLI_LOG_TO_FILE;
        case CLI_OVERRIDE_SAVE_PATH:
            return CONFIG_CLI_SAVE_PATH;
        case CLI_OVERRIDE_STATE_PATH:
            return CONFIG_CLI_STATE_PATH;
        default:
            break;
    }
    // No counterpart in the configuration layer; callers skip the forwarding on a negative value.
    return -1;
}

bool cli_setting_override_is_set(unsigned id)
{
    // Devices are tracked per port, so a question about CLI_OVERRIDE_DEVICE is answered by
    // cli_device_override_is_set instead.
    if (id == CLI_OVERRIDE_NONE || id == CLI_OVERRIDE_DEVICE || id > CLI_OVERRIDE_LOG_TO_FILE)
        return false;
    return cli_overrides[id];
}

bool cli_device_override_is_set(unsigned port)
{
    // The range test must come first, since shifting by the width of the type or more is
    // undefined.
    return port < 16 && (cli_device_bits & (1u << port));
}

void cli_setting_override_set(unsigned id, const void *data)
{
    if (id == CLI_OVERRIDE_DEVICE)
    {
        // Here data points to an unsigned port number; other ids ignore it. Null or a port above
        // 15 changes nothing.
        if (data && *(const unsigned *)data < 16)
            cli_device_bits |= 1u << *(const unsigned *)data;
        return;
    }
    if (id == CLI_OVERRIDE_NONE || id > CLI_OVERRIDE_LOG_TO_FILE)
        return;
    cli_overrides[id] = true;
    int cid = cli_config_id(id);
    if (cid >= 0)
        config_cli_override_set(cid, true);
    // These two overrides are mirrored in the frontend state, so set and unset must treat them
    // alike.
    frontend_state_t *st = frontend_state_get_ptr();
    if (id == CLI_OVERRIDE_CORE)
        st->core_path_override = true;
    if (id == CLI_OVERRIDE_VERBOSITY)
        st->has_set_verbosity = true;
}

void cli_setting_override_unset(unsigned id, const void *data)
{
    if (id == CLI_OVERRIDE_DEVICE)
    {
        if (data && *(const unsigned *)data < 16)
            cli_device_bits &= ~(1u << *(const unsigned *)data);
        return;
    }
    if (id == CLI_OVERRIDE_NONE || id > CLI_OVERRIDE_LOG_TO_FILE)
        return;
    cli_overrides[id] = false;
    int cid = cli_config_id(id);
    if (cid >= 0)
        config_cli_override_set(cid, false);
    frontend_state_t *st = frontend_state_get_ptr();
    if (id == CLI_OVERRIDE_CORE)
        st->core_path_override = false;
    if (id == CLI_OVERRIDE_VERBOSITY)
        st->has_set_verbosity = false;
}

void cli_setting_override_unset_all(void)
{
    // Going through the unset function also clears the copies in the configuration and the
    // frontend state. The device id is skipped because without a port it would do nothing.
    for (unsigned id = CLI_OVERRIDE_CORE; id <= CLI_OVERRIDE_LOG_TO_FILE; id++)
        if (id != CLI_OVERRIDE_DEVICE)
            cli_setting_override_unset(id, nullptr);
    cli_device_bits = 0;
    // The nickname has no cli_override_id, so the loop cannot reach it.
    config_cli_override_set(CONFIG_CLI_NETPLAY_NICKNAME, false);
}
