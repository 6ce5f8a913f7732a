// Back ends through which the machine's devices reach their bytes, the wall clock, the
// frontend's rumble motors and controller inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "api/kv64p_types.h"

struct storage_backend_interface
{
    uint8_t *(*data)(const void *storage);
    size_t (*size)(const void *storage);
    void (*save)(void *storage);
};

struct clock_backend_interface
{
    time_t (*get_time)(void *clock);
};

enum rumble_action
{
    RUMBLE_STOP,
    RUMBLE_START
};

struct rumble_backend_interface
{
    void (*exec)(void *rumble, rumble_action action);
};

struct controller_input_backend_interface
{
    kv64p_error (*get_input)(void *cin, uint32_t *input);
};

struct video_capture_backend_interface
{
    const char *name;
    kv64p_error (*init)(void **data, const char *device);
    void (*release)(void *data);
    kv64p_error (*open)(void *data, unsigned int width, unsigned int height);
    void (*close)(void *data);
    kv64p_error (*grab_image)(void *data, void *buffer);
};

// The capture back ends of this system ("dummy", which grabs black pictures), null-ended.
extern const video_capture_backend_interface *const g_video_capture_backend_interfaces[];
const video_capture_backend_interface *get_video_capture_backend(const char *name);

struct file_storage
{
    uint8_t *data;
    size_t size;
    char *filename;
};

extern const storage_backend_interface g_ifile_storage;
extern const storage_backend_interface g_ifile_storage_ro;
extern const storage_backend_interface g_isubfile_storage;
extern const storage_backend_interface g_ifile_storage_dd_sdk_dump;
extern const clock_backend_interface g_iclock_ctime_plus_delta;

// A buffer of size bytes (zeroed) filled from the start of the file; 0 when all size bytes were
// read, -1 when the buffer could not be had, else the reader's error (file_status_t, main/util.h).
// The buffer and a copy of the name stay in the record either way, for close_file_storage.
int open_file_storage(file_storage *fstorage, size_t size, const char *filename);
// Reads the whole file into a new storage buffer; 0 on success. With required_size, only a file of
// that size is read.
int open_rom_file_storage(file_storage *fstorage, const char *filename, size_t required_size = 0);
void close_file_storage(file_storage *fstorage);
uint8_t *file_storage_data(const void *storage);
size_t file_storage_size(const void *storage);

time_t ctime_plus_delta_get_time(void *delta);
