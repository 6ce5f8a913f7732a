// The core host's side of the settings and the configuration files.
#ifndef QUORVANE_HOST_CONFIG_H
#define QUORVANE_HOST_CONFIG_H

#include "configuration/configuration.h"

#include "host/services/cli_overrides.h"

settings_t *host_settings(void);
unsigned host_input_max_users(void);
unsigned host_user_language(void);
bool host_audio_muted(void);
void host_audio_mute_toggle(void);

// Copies the host's path buffers (configuration, appended files, core, base name) to the
// configuration layer, which reads them when it loads overrides and remaps.
void host_config_path_mirror(void);
char *host_config_dir_savefile(void);
char *host_config_dir_savestate(void);

void host_config_set_defaults(void);
void host_config_load(void);
bool host_config_load_override(void);
bool host_config_unload_override(void);
bool host_config_load_remap(void);
void host_config_remaps_reset(void);
void host_config_default_dirs_create(void);

#endif
