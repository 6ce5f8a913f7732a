// System services used by the core host: libraries, clock, files and folders.
#ifndef QUORVANE_HOST_SYS_H
#define QUORVANE_HOST_SYS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vantric.h>

void *host_dylib_load(const char *path);
void *host_dylib_proc(void *lib, const char *name);
void host_dylib_close(void *lib);
const char *host_dylib_error(void);

// The run loop's clock and its sleeps: the system's monotonic clock, or the clock a test hands
// over (both functions, or null for the system's again; the sleep may be called on any thread).
int64_t host_time_usec(void);
void host_sleep_ms(unsigned ms);
void host_clock_set(int64_t (*now)(void), void (*sleep_ms)(unsigned));

bool host_read_file(const char *path, std::vector<uint8_t> &out);
// The application's data folder, with a trailing separator.
const char *host_data_dir(void);
// Turns a relative path into an absolute one in place (bounded by size).
void host_path_make_absolute(char *path, size_t size);
// Creates the folder (and its parents) when missing; new folders are private to the user.
bool host_path_mkdir_private(const char *dir);

struct vexa_vfs_interface *host_vfs_interface(void);
void host_perf_interface_fill(vexa_perf_callback *cb);

#endif
