// The command line: options, usage, version and features texts, and what the command line fixed.
#ifndef QUORVANE_CLI_H
#define QUORVANE_CLI_H

// Declares the command line parser, the texts it can print, and the record of which settings the
// command line fixed, addressed by id.
struct frontend_state_t;
struct frontend_globals_t;

// Values run from 0 without gaps, up to 14 for the device id and 15 for the log file id. An entry
// inserted in the middle renumbers those after it.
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
    // The one id that also has a query per port, cli_device_override_is_set.
    CLI_OVERRIDE_DEVICE,
    CLI_OVERRIDE_LOG_TO_FILE
};

bool quorvane_parse_input(frontend_state_t *st, frontend_globals_t *globals, int argc, char *argv[]);
bool cli_setting_override_is_set(unsigned id);
void cli_setting_override_set(unsigned id, const void *data);
void cli_setting_override_unset(unsigned id, const void *data);
void cli_setting_override_unset_all(void);
void cli_print_usage(const char *prog);
void cli_print_version(void);
void cli_print_features(void);
// The per-port device bits of CLI_OVERRIDE_DEVICE.
bool cli_device_override_is_set(unsigned port);

#endif
