// What the platform driver reports about the machine: the operating system, memory and the
// distribution, read from uname, /proc/meminfo and /etc/os-release.
#ifndef APP_HOST_APP_SYSTEM_INFO_H
#define APP_HOST_APP_SYSTEM_INFO_H

#include <cstddef>
#include <cstdint>

void uwp_get_os(char *name, size_t size, int *major, int *minor);
uint64_t uwp_get_total_mem(void);
uint64_t uwp_get_used_mem(void);
void uwp_get_distribution_version(char *text, size_t size);

// The parsers behind them, over a file's text.
// A "Key:   N kB" line of a meminfo text in bytes; 0 when missing.
uint64_t meminfo_value_bytes(const char *text, const char *key);
// The unquoted value of a KEY=value line of an os-release text; empty when missing.
void os_release_value(const char *text, const char *key, char *out, size_t size);

#endif
