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

#endif
