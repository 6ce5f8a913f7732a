// What the command line fixed: the settings it overrides and the ports whose device it chose.
#ifndef QUORVANE_CLI_OVERRIDES_H
#define QUORVANE_CLI_OVERRIDES_H

enum cli_override_id
{
    CLI_OVERRIDE_NONE = 0,
    CLI_OVERRIDE_CORE,
    CLI_OVERRIDE_VERBOSITY,
    CLI_OVERRIDE_CORE_DIRECTORY,
    CLI_OVERRIDE_SAVE_PATH,
    CLI_OVERRIDE_STATE_PATH,
    CLI_OVERRIDE_NETPLAY_MODE,
    CLI_OVERRIDE_NETPLAY_IP_ADDRESS,
    CLI_OVERRIDE_NETPLAY_IP_PORT,
    CLI_OVERRIDE_NETPLAY_STATELESS_MODE,
    CLI_OVERRIDE_NETPLAY_CHECK_FRAMES,
    CLI_OVERRIDE_UPS_PREF,
    CLI_OVERRIDE_BPS_PREF,
    CLI_OVERRIDE_IPS_PREF,
    CLI_OVERRIDE_DEVICE,
    CLI_OVERRIDE_LOG_TO_FILE
};

bool cli_setting_override_is_set(unsigned id);
void cli_setting_override_set(unsigned id, const void *data);
void cli_setting_override_unset(unsigned id, const void *data);
void cli_setting_override_unset_all(void);
// The per-port device bits of CLI_OVERRIDE_DEVICE.
bool cli_device_override_is_set(unsigned port);

#endif
