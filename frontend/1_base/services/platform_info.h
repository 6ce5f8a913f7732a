// Build information, the language of a locale and the platform driver's small services.
#ifndef QUORVANE_PLATFORM_INFO_H
#define QUORVANE_PLATFORM_INFO_H

#include <cstddef>
#include <cstdint>

// kind 1: processor features; kind 2: compiler. Always 0.
int frontend_get_build_info_features(uint64_t features, char *buf, size_t size);
int frontend_get_build_info(unsigned kind, char *buf, size_t size);
unsigned language_from_locale(const char *code);
const char *frontend_driver_arch_name(unsigned code);
bool frontend_driver_can_restart(void);
bool frontend_driver_restart(void);
// Writes the platform's architecture name ("N/A" without a driver or its operation; at least 7
// bytes); answers the platform driver record, or null.
const struct frontend_driver *frontend_driver_get_arch_name(char *buf, size_t size);
bool frontend_driver_can_set_brightness(void);
// -1: the platform lists no drives.
int frontend_driver_parse_drive_list(void *list, bool load);

// What a content load started from the menu or a playlist carries over from the running start.
struct content_environment_params
{
    const char *content_path;
    const char *sram_dir;
    const char *state_dir;
    const char *config_path;
    const char *core_path;
    bool verbose;
    bool no_content;
    bool touched;
};
// The default environment-get of a content load: fills params (a content_environment_params)
// from the running frontend; nothing without a record.
bool content_environment_fill(int *argc, char *argv[], void *args, void *params);

#endif
