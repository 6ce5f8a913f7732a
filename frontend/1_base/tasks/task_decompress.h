// The archive extraction task: unpacks a zip archive ("zip" or "apk") into a folder, every entry
// or only those below one folder of the archive. Entries that would land outside the target
// (absolute names, ".." steps, backslash escapes) fail the extraction. Nothing is written through
// a link the target folder holds: a member whose way passes one (or a read-only file) is left out
// and the extraction reports it.
#ifndef TASKS_TASK_DECOMPRESS_H
#define TASKS_TASK_DECOMPRESS_H

#include <queues/task_queue.h>

// What the completion receives, with the error text when the extraction failed (the task's
// cleanup frees the record and its path).
struct decompress_task_data
{
    char *source_file;
    // The failure is one another try cannot mend: the archive cannot be read, a member was
    // refused, or the target folder holds links where members go. A cancelled extraction, or one
    // a full disk cut short, is not.
    bool lasting_failure;
};

queued_task *task_push_decompress(const char *source_file, const char *target_dir,
                                  const char *target_file, const char *subdir,
                                  const char *valid_ext, task_callback_t cb, void *user_data,
                                  void *frontend_data, bool mute);
// A whole-archive extraction of this source is queued or running.
bool task_decompress_finder(queued_task *task, void *user_data);
// True when an archive entry name stays inside the folder it is extracted to.
bool archive_entry_name_is_safe(const char *name);

#endif
