// Saving the configuration and its override layers, and the play-time accounting of content.
#ifndef QUORVANE_CONFIG_COMMANDS_H
#define QUORVANE_CONFIG_COMMANDS_H

bool command_config_save(unsigned type);
bool config_save_new(const char *dir, const char *current_path);
void runtime_log_add_session(const char *content, const char *core, const char *runtime_dir,
                             const char *playlist_dir, bool per_core);
void runtime_log_flush(bool per_core, bool aggregate, const char *runtime_dir,
                       const char *playlist_dir);
// The same, with the paths and switches of the settings in force.
void runtime_log_flush_current(void);
// The play time as "%02u hours, %02u minutes, %02u seconds" parts.
void runtime_split(unsigned long long usec, unsigned *hours, unsigned *minutes, unsigned *seconds);

#endif
