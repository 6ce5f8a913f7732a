// Disc image identification for the database scan: data tracks of cue and gdi sheets, the system
// of a disc image from its magic bytes, and the serials of PlayStation, PlayStation Portable,
// GameCube and Wii images.
#ifndef TASKS_TASK_DATABASE_CUE_H
#define TASKS_TASK_DATABASE_CUE_H

#include <cstddef>
#include <cstdint>

#include <streams/interface_stream.h>

#define DISC_SERIAL_MAX 256
// Offset 0 with this size means the whole file, whatever its length.
#define DISC_WHOLE_FILE 0xFFFFFFFFull

long sheet_read_token(intf_stream_t *stream, char token[256]);

int cue_sheet_find_data_track(const char *cue_path, bool first_only, uint64_t *offset,
                              uint64_t *size, char *track_path, size_t track_path_size);
bool cue_sheet_next_file(intf_stream_t *stream, const char *cue_path, char *out, size_t out_size);
int gdi_sheet_find_data_track(const char *gdi_path, char *track_path, size_t track_path_size);
bool gdi_sheet_next_file(intf_stream_t *stream, const char *gdi_path, char *out, size_t out_size);

// 0 with one of "ps1", "pcecd", "scd", "gc", "psp"; -22 when none fits.
int disc_system_detect(intf_stream_t *stream, char *system, size_t system_size);
// Serials go into buffers of DISC_SERIAL_MAX characters.
bool disc_serial_ps1(intf_stream_t *stream, char *serial, bool sectors_2448);
bool disc_serial_psp(intf_stream_t *stream, char *serial);
bool disc_serial_gamecube(intf_stream_t *stream, char *serial);
bool disc_serial_wbfs(intf_stream_t *stream, char *serial);
bool stream_read_disc_serial(intf_stream_t *stream, char *serial);

bool file_read_disc_serial(const char *path, uint64_t offset, uint64_t size, char *serial);
bool file_range_crc32(const char *path, uint64_t offset, uint64_t size, uint32_t *crc);

bool cue_sheet_read_serial(const char *cue_path, char *serial);
bool cue_sheet_track_crc32(const char *cue_path, uint32_t *crc);
bool gdi_sheet_track_crc32(const char *gdi_path, uint32_t *crc);

#endif
