// The hasher's file and CD-image hooks over the frontend's interface streams and cdfs reader.
#ifndef QUORVANE_CHEEVOS_HASH_HOOKS_H
#define QUORVANE_CHEEVOS_HASH_HOOKS_H

#include <cstddef>
#include <cstdint>

void *cheevos_filereader_open(const char *path);
void cheevos_filereader_seek(void *handle, int64_t offset, int origin);
int64_t cheevos_filereader_tell(void *handle);
size_t cheevos_filereader_read(void *handle, void *buffer, size_t count);
void cheevos_filereader_close(void *handle);

void *cheevos_cdreader_open_track(const char *path, int32_t track);
size_t cheevos_cdreader_read_sector(void *handle, uint32_t sector, void *buffer, size_t count);
void cheevos_cdreader_close_track(void *handle);

// Installs the hooks above and the hasher's message hooks (errors always under the achievements
// tag, progress notes only when verbose is set).
void cheevos_hash_install_hooks(bool verbose);

#endif
