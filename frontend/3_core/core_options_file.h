// The files that keep a core's option values: per game, per folder, per core, or global.
#ifndef QUORVANE_CORE_OPTIONS_FILE_H
#define QUORVANE_CORE_OPTIONS_FILE_H

#include <cstddef>

#include <vantric.h>

bool core_options_build_path(char *out, bool create, const char *dir_name, const char *file_name);
bool core_options_find_game_file(char **out);
bool core_options_find_folder_file(char **out);
void core_options_get_paths(char *options_path, char *src_path);
void core_options_init_from_variables(const vexa_variable *vars);
void core_options_init_from_definitions(const vexa_core_option_definition *defs);
void core_options_deinit(const char *override_path);
bool core_options_create_override_file(bool game);
bool core_options_remove_override_file(bool game);
void core_options_reset_to_defaults(void);
// The global options file ("core_options_path", else beside the main configuration file).
void core_options_global_path(char *out, size_t size);

#endif
