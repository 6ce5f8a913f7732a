// Save data of the running content: the save-state container, the save and load tasks with their
// undo buffers, and the save RAM files.
#ifndef TASKS_TASK_SAVE_H
#define TASKS_TASK_SAVE_H

#include <cstddef>
#include <cstdint>

// The save-state container ("QVSTATE", version 1, blocks "MEM ", "ACHV" and "END ").
size_t content_state_container_size(void);
bool content_serialize_state(void *buffer, size_t size);
void *content_serialize_state_alloc(size_t *size);
bool content_deserialize_state(const void *buffer, size_t size);

// Save and load tasks. Every push copies the path and takes ownership of data; data may be null
// when the core allows background save states (the task then serialises the core itself).
bool task_push_save_state(const char *path, void *data, size_t size, bool autosave);
bool task_push_load_and_save_state(const char *path, void *data, size_t size, bool autosave);
bool task_push_undo_save_state(const char *path, void *data, size_t size);
bool content_load_state(const char *path, bool autoload);
bool content_save_state(const char *path, bool save_to_disk, bool autosave);
bool content_undo_load_state(void);
bool content_reset_savestate_backups(void);
// A save or load (but an automatic save) that finds another blocking task holding the task
// queue waits for its turn; this hands the waiting ones to the queue as it frees, in order (the
// run loop calls it at each frame). The save and load pushes fail only when their task cannot be
// made or too many wait: task_save_state_refusal() says why.
void task_save_state_waiting_run(void);
const char *task_save_state_refusal(void);
bool task_save_state_in_progress(void);
// Waits until no save task is queued or running (before the core goes away), for half a minute
// at most; false (and a line in the log) when one was still there.
bool task_save_state_wait(void);
// Runs the queue until every state load handed to it has been read and applied (or dropped), for
// five seconds at most; false (and a line in the log) when one was still there.
bool task_load_state_wait(void);
// Waits until every automatic save state handed to the queue has ended; true when none of them
// failed since the last call (the close-time save reports what really happened to its file).
bool task_save_state_wait_auto(void);

// The undo buffers (main thread only).
bool content_undo_load_has_data(void);
bool content_undo_save_has_data(void);
const char *content_undo_save_path(void);
// Hands the undo-save buffer to the caller (for task_push_undo_save_state); null when empty.
void *content_undo_save_take(size_t *size);

// Called on the main thread when a save task has put a state file in place (not for undo
// saves); the slot commands prune older slots from it.
typedef void (*save_state_written_t)(const char *path, bool autosave);
void task_save_state_set_written_hook(save_state_written_t hook);
// Takes the picture saved beside a state file (its thumbnail) when a save task has written one
// with thumbnails enabled; the screenshots install it (without them no thumbnail is taken).
typedef void (*save_state_thumbnail_t)(const char *state_path, bool has_valid_framebuffer);
void task_save_state_set_thumbnail_hook(save_state_thumbnail_t hook);

// The lock the run loop holds while the core runs a frame; a save task that serialises the core
// on the task worker takes it.
void content_frame_lock(void);
void content_frame_unlock(void);

// Save RAM.
bool content_load_ram_file(size_t index);
bool content_save_ram_file(size_t index, bool compress);
bool content_save_ram_recovery(const void *data, size_t size, unsigned type);
bool content_save_files(bool save_ram);
// Writes a whole file (through the chunked compressed stream when compress is set) to a temporary
// name renamed into place; false on any error, the old file then stays. A file that changed on
// disk since content_save_file_note or the last write of this path is kept aside first. A save
// file that content_load_ram_file loaded as the save of one part of the save RAM gets that part
// alone while the rest of the memory is as the load left it.
// A save file whose copy could not be kept aside when the save written back would replace it
// (said in the log and on screen then) is not written over until its path is loaded again:
// the write fails.
bool content_write_file(const char *path, const void *data, size_t size, bool compress);
// Whether the save file at path is held from being written over (see content_write_file).
bool content_save_file_held(const char *path);
// Remembers what the file at path is now (loading a save notes it).
void content_save_file_note(const char *path);

#endif
