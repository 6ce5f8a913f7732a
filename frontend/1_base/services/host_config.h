// The core host's side of the settings and the configuration files.
#ifndef QUORVANE_HOST_CONFIG_H
#define QUORVANE_HOST_CONFIG_H

#include "1_base/configuration/configuration.h"

#include "1_base/services/cli_overrides.h"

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
// Loads the configuration file, then takes the assets installed beside the program when the
// data folder's assets folder holds none (host_config_assets_resolve) and seeds its empty shader
// folder with the presets that ship (host_config_shaders_seed), unless the environment
// says QUORVANE_ASSETS_BESIDE_PROGRAM=0.
void host_config_load(void);
// Seeds the data folder's empty shader folder, when "video_shader_dir" is that one, with the
// shader presets that ship in the assets beside the program (app_seed_beside_program).
void host_config_shaders_seed(const char *program_dir);
// Points "assets_directory" at the assets beside the program (app_assets_dir_beside_program).
void host_config_assets_resolve(const char *program_dir);
bool host_config_load_override(void);
bool host_config_unload_override(void);
bool host_config_load_remap(void);
void host_config_remaps_reset(void);
void host_config_default_dirs_create(void);

#endif
