// Reading a file in the background through the non-blocking file interface: the shared handle of
// the file-reading tasks and their handler. Only the sound types are handled yet; their bytes go
// to the audio mixer's loader.
#ifndef QUORVANE_TASK_FILE_H
#define QUORVANE_TASK_FILE_H

#include <cstddef>

struct queued_task;
struct nbio_backend;

// File type codes handed to the file interface.
enum nbio_type
{
    NBIO_TYPE_NONE = 0,
    NBIO_TYPE_OGG = 5,
    NBIO_TYPE_FLAC = 6,
    NBIO_TYPE_MP3 = 7,
    NBIO_TYPE_MOD = 8,
    NBIO_TYPE_WAV = 9
};

struct nbio_handle_t
{
    const struct nbio_backend *intf;
    void *handle;
    unsigned type;
    bool read_started;
    bool is_finished;
    // Called once the file's bytes are in place (they stay the file interface's); false stops the
    // task.
    bool (*on_loaded)(nbio_handle_t *nbio, const void *buf, size_t len);
    void *data; // the owner's record
};

// The task handler: opens nothing itself (the handle comes open), reads the file, then hands it on.
void task_file_load_handler(queued_task *task);

#endif
